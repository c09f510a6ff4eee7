/*
 * Paints a short text over a stretched background image and lets mouse events through to the
 * widgets beneath.
 */
#include "player/overlays/TimeTipView.h"

#include "foundation/Extensions.h"

#include <QPainter>

TimeTipView::TimeTipView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(66, 24);
}

void TimeTipView::setTextContent(const QString& text) {
    m_text = text;
    update();
}

void TimeTipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage back = loadImage(QStringLiteral("timeBk"));
    if (!back.isNull()) painter.drawImage(QRectF(rect()), back);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Taking 4 off the bottom lifts the centred text by 2: in the 24-high tip its middle is at 10.
    painter.drawText(rect().adjusted(textInset(m_text), 0, 0, -4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                     m_text);
}
