/*
 * Rectangles and points are mirrored vertically within the parent's height, with one formula for
 * both directions.
 */
#include "ui/Geometry.h"

namespace Geometry {

QRectF fromBottomLeftF(const QRectF& r, qreal parentHeight) {
    // In a parent 40 high, y 8 and height 20 give 40 - 8 - 20 = 12; applied again, 12 gives 8.
    return QRectF(r.x(), parentHeight - r.y() - r.height(), r.width(), r.height());
}

QRect fromBottomLeft(const QRectF& r, qreal parentHeight) {
    return fromBottomLeftF(r, parentHeight).toRect();
}

QRectF toBottomLeft(const QRectF& r, qreal parentHeight) {
    // Flipping is symmetric: the top-left rectangle's bottom edge becomes its y.
    return fromBottomLeftF(r, parentHeight);
}

QPointF fromBottomLeft(const QPointF& p, qreal parentHeight) {
    return QPointF(p.x(), parentHeight - p.y());
}

QPointF toBottomLeft(const QPointF& p, qreal parentHeight) {
    return fromBottomLeft(p, parentHeight);
}

}  // namespace Geometry
