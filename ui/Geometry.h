#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

// The one place where geometry given with the origin at the bottom-left of the
// parent (y grows upwards) meets Qt's top-left origin (y grows downwards).
// Use it for every frame, point or drawing position stated bottom-up, e.g.
//   button->setGeometry(Geometry::fromBottomLeft({10, 8, 20, 20}, bar->height()));
// places a 20 x 20 button 10 from the left and 8 above the bar's lower edge.
namespace Geometry {

// A rectangle whose (x, y) is its lower-left corner, measured from the
// parent's lower-left corner, as a Qt rectangle inside a parent `parentHeight`
// high. Rounded to whole pixels for widget geometry.
QRect fromBottomLeft(const QRectF& r, qreal parentHeight);
// The same without rounding, for painting.
QRectF fromBottomLeftF(const QRectF& r, qreal parentHeight);
// The reverse: a Qt rectangle as a bottom-up one.
QRectF toBottomLeft(const QRectF& r, qreal parentHeight);

// Points flip the same way (the mapping is its own inverse).
QPointF fromBottomLeft(const QPointF& p, qreal parentHeight);
QPointF toBottomLeft(const QPointF& p, qreal parentHeight);

}  // namespace Geometry
