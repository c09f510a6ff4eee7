#include "account/QRCodeImage.h"

#include <QPainter>

#include <qrencode.h>

namespace {
constexpr int kQuietZone = 4;
}

QImage QRCodeImage::render(const QString& text, int width) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || width <= 0) return QImage();
    QRcode* code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (!code) return QImage();
    const int modules = code->width + 2 * kQuietZone;
    QImage image(width, width, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const double scale = double(width) / modules;
        for (int y = 0; y < code->width; ++y) {
            for (int x = 0; x < code->width; ++x) {
                if (!(code->data[y * code->width + x] & 1)) continue;
                const QPointF topLeft((x + kQuietZone) * scale, (y + kQuietZone) * scale);
                painter.drawRect(QRectF(topLeft, QSizeF(scale, scale)));
            }
        }
    }
    QRcode_free(code);
    return image;
}
