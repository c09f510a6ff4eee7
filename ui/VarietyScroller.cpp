/*
 * Paints a scroll bar as a flat track with a knob on top, without groove or arrows. paintEvent()
 * fills the exposed area, then hands its painter to drawKnob(). With a valid knob colour the knob
 * is a rounded shape placed by knobRect(); otherwise the shared style draws it.
 */
#include "ui/VarietyScroller.h"

#include "ui/ScrollerStyle.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

namespace {

constexpr int kKnobInset = 4;

QRectF transposed(const QRectF& r) { return QRectF(r.y(), r.x(), r.height(), r.width()); }

}  // namespace

VarietyScroller::VarietyScroller(QWidget* parent) : QScrollBar(parent) { setUp(); }

VarietyScroller::VarietyScroller(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    setUp();
}

void VarietyScroller::setUp() { setStyle(ScrollerStyle::shared()); }

QColor VarietyScroller::standardScrollBarColor() const { return palette().color(QPalette::Window); }

QRect VarietyScroller::knobRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void VarietyScroller::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), m_backgroundColor.isValid() ? m_backgroundColor : standardScrollBarColor());
    drawKnob(painter);
}

void VarietyScroller::drawKnob(QPainter& painter) {
    if (!m_knobBackgroundColor.isValid()) {
        // The style's knob alone: no groove, no arrows.
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_ScrollBarSlider;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        return;
    }
    const bool vertical = orientation() == Qt::Vertical;
    // The inset is worked out as for a vertical bar, so a horizontal knob is swapped in and back.
    // One at (30, 0) sized 40 by 16 becomes (0, 30) sized 16 by 40, narrows to (4, 30) sized 8 by
    // 40, and returns as (30, 4) sized 40 by 8.
    const QRectF knob = vertical ? QRectF(knobRect()) : transposed(knobRect());
    QRectF shape(kKnobInset, knob.y(), knob.width() - 2 * kKnobInset, knob.height());
    if (!vertical) shape = transposed(shape);

    QPainterPath path;
    path.addRoundedRect(shape, 5, 5);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, m_knobBackgroundColor);
}
