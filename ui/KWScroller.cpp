/*
 * The scroller paints its own track and knob, while QScrollBar keeps the value and range and the
 * style supplies the knob's rectangle. The track must be drawn before the knob, which it would
 * otherwise cover. Both use the same painter, so a knob without a colour takes the brush the track
 * left behind.
 */
#include "ui/KWScroller.h"

#include "ui/ScrollerStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

namespace {

constexpr int kScrollerWidth = 8;

// The knob drawing is stated for a vertical scroller; a horizontal one uses
// the same rule with the axes exchanged.
QRectF transposed(const QRectF& r) { return QRectF(r.y(), r.x(), r.height(), r.width()); }

}  // namespace

KWScroller::KWScroller(QWidget* parent) : QScrollBar(parent) { setUp(); }

KWScroller::KWScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
    setUp();
}

void KWScroller::setUp() {
    // A widget does not take ownership of its style, so many scrollers can use this one object.
    setStyle(ScrollerStyle::shared());
    // Qt no longer fills the background before painting, so the track has to keep covering the
    // whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int KWScroller::scrollerWidth() { return kScrollerWidth; }

int KWScroller::scrollerWidth(int, int) { return kScrollerWidth; }

QSize KWScroller::sizeHint() const {
    const QSize base = QScrollBar::sizeHint();
    return orientation() == Qt::Vertical ? QSize(kScrollerWidth, base.height())
                                         : QSize(base.width(), kScrollerWidth);
}

QRect KWScroller::knobRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void KWScroller::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(foregroundRole()));
    drawKnobSlotInRect(painter, rect(), false);
    drawKnob(painter);
}

void KWScroller::drawKnobSlotInRect(QPainter& painter, const QRectF& slot, bool) {
    if (m_backgroundColor.isValid()) painter.setBrush(m_backgroundColor);
    painter.fillRect(slot, painter.brush());
}

void KWScroller::drawKnob(QPainter& painter) {
    const bool vertical = orientation() == Qt::Vertical;
    const QRectF knob = vertical ? QRectF(knobRect()) : transposed(knobRect());
    // The knob's x is not used: the shape is centred by width alone. A knob 12 wide and 40 high at
    // y 30 gives x 2, y 30, width 7, height 40. In a horizontal scroller the same numbers are
    // swapped back to x 30, y 2, width 40, height 7.
    QRectF shape((knob.width() - kScrollerWidth) / 2, knob.y(), kScrollerWidth - 1, knob.height());
    if (!vertical) shape = transposed(shape);

    QPainterPath path;
    path.addRoundedRect(shape, 5, 5);
    if (m_knobBackgroundColor.isValid()) painter.setBrush(m_knobBackgroundColor);
    painter.fillPath(path, painter.brush());
}
