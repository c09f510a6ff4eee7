#include "account/QRCodeImage.h"

#include "platform/SystemLibrary.h"

#include <QPainter>

#include <qrencode.h>

namespace {

constexpr int kQuietZone = 4;

// libqrencode is opened at the first QR code instead of being linked, so it
// does not load with the program; its header gives the types only.
struct QREncodeApi {
    decltype(&QRcode_encodeString8bit) encode = nullptr;
    decltype(&QRcode_free) release = nullptr;
};

// Null when libqrencode is not there (said once).
const QREncodeApi* qrencode() {
    return SystemLibrary::functions<QREncodeApi>(
        "libqrencode.so.4", "the QR code", [](const SystemLibrary& l, QREncodeApi& a) {
            return l.resolve("QRcode_encodeString8bit", a.encode) &&
                   l.resolve("QRcode_free", a.release);
        });
}

}  // namespace

QImage QRCodeImage::render(const QString& text, int width) {
    const QByteArray bytes = text.toUtf8();
    const QREncodeApi* api = qrencode();
    if (bytes.isEmpty() || width <= 0 || !api) return QImage();
    QRcode* code = api->encode(bytes.constData(), 0, QR_ECLEVEL_M);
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
    api->release(code);
    return image;
}
