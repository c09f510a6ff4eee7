/*
 * Draws QR codes as PNG images for requests that carry the right salt. handle() checks the path,
 * the method, the parameters and the salt in that order, and only then has the code drawn, so a
 * refused request costs no drawing. The signing constant is read from the built hosts file on
 * first need and kept under a mutex.
 */
#include "tests/support/SimModule.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QUrl>

#include <qrencode.h>

#include <mutex>

namespace {

// The QR image service: "/qrcoder" draws the code of "data", "width" pixels
// wide, for a client that proves itself with "salt", the MD5 of the signing
// constant of the shipped hosts file followed by the percent-encoded data.
class SimQRCodeModule : public SimModule {
public:
    const char* name() const override { return "qrcode"; }

    std::optional<SimReply> handle(const SimRequest& request, const SimContext&) override {
        if (request.path != QLatin1String("/qrcoder")) return std::nullopt;
        if (request.method != QLatin1String("GET")) return SimReply::text("method not allowed", 405);
        const QString data = request.params.value("data");
        const int width = request.params.value("width").toInt();
        // A missing or non-numeric width reads as 0 and so fails the lower bound.
        if (data.isEmpty() || width < 16 || width > 1024) return SimReply::text("bad request", 400);
        // The data is percent-encoded again before hashing, so a client must encode it the same
        // way: "a b/c" becomes "a%20b%2Fc", with upper-case hex digits. The digest itself is
        // compared as lower-case hex.
        const QByteArray expected =
            QCryptographicHash::hash((constant() + QString::fromLatin1(QUrl::toPercentEncoding(data))).toUtf8(),
                                     QCryptographicHash::Md5)
                .toHex();
        if (request.params.value("salt").toLatin1() != expected) return SimReply::text("forbidden", 403);
        const QByteArray png = draw(data.toUtf8(), width);
        if (png.isEmpty()) return SimReply::text("cannot encode", 400);
        return SimReply::text(png, 200, "image/png");
    }

private:
    QString constant() {
        std::lock_guard lock(m_mutex);
        // Only a non-empty constant is kept; after a failed read the next request tries the file
        // again.
        if (m_constant.isEmpty()) {
            QFile f(QStringLiteral(MC_RESOURCES_BUILD_DIR "/hosts.json"));
            if (f.open(QIODevice::ReadOnly)) {
                m_constant = QJsonDocument::fromJson(f.readAll()).object().value("qrSigningConstant").toString();
            }
        }
        return m_constant;
    }

    static QByteArray draw(const QByteArray& text, int width) {
        // Version 0 lets the library choose the smallest code that fits. It returns null when it
        // cannot encode the text, for example when that is too long, and handle() turns the empty
        // result into a 400.
        QRcode* code = QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M);
        if (!code) return {};
        constexpr int kQuiet = 2;
        // A code 21 modules wide takes 25 with its margins; at a width of 250 each module is 10
        // pixels and the first starts at pixel 20.
        const int modules = code->width + 2 * kQuiet;
        QImage image(width, width, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            const double scale = double(width) / modules;
            for (int y = 0; y < code->width; ++y) {
                for (int x = 0; x < code->width; ++x) {
                    if (code->data[y * code->width + x] & 1) {
                        painter.drawRect(QRectF((x + kQuiet) * scale, (y + kQuiet) * scale, scale, scale));
                    }
                }
            }
        }
        QRcode_free(code);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return buffer.data();
    }

    std::mutex m_mutex;
    QString m_constant;
};

}  // namespace

std::unique_ptr<SimModule> makeSimQRCodeModule() { return std::make_unique<SimQRCodeModule>(); }
