#include "ui/TextFieldCell.h"

#include <QFontMetricsF>

QRectF VerticallyCenteredTextFieldCell::drawingRectForBounds(const QRectF& bounds) const {
    QRectF rect = baseDrawingRectForBounds(bounds);
    if (m_editing) return rect;
    const float surplus = float(rect.height()) - float(cellSizeForBounds(bounds).height());
    if (surplus > 0) {
        rect.setHeight(rect.height() - surplus);
        rect.moveTop(rect.top() + surplus / 2);
    }
    return rect;
}

QRectF VerticallyCenteredTextFieldCell::editorRectForFrame(const QRectF& frame) {
    const QRectF centred = drawingRectForBounds(frame);
    // Placing the editor asks for the drawing rectangle again; the flag keeps
    // that second request from moving the rectangle once more.
    m_editing = true;
    const QRectF placed = drawingRectForBounds(centred);
    m_editing = false;
    return placed;
}

QSizeF VerticallyCenteredTextFieldCell::cellSizeForBounds(const QRectF& bounds) const {
    return QSizeF(bounds.width(), QFontMetricsF(m_font).height());
}
