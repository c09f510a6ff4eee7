/*
 * Paints one digit by stretching its named image over the widget, or writes the number in white
 * where the image is null; the image cache is shared by all instances.
 */
#include "player/overlays/LedNumberView.h"

#include "ui/NamedImageCache.h"

#include <QPainter>

LedNumberView::LedNumberView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(7, 12);
}

void LedNumberView::paintEvent(QPaintEvent*) {
    static NamedImageCache images;
    QPainter painter(this);
    const QImage& image = images.image(QStringLiteral("led%1").arg(m_number));
    if (!image.isNull()) {
        painter.drawImage(rect(), image);
        return;
    }
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
}
