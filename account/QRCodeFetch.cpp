/*
 * Obtains a QR picture over HTTP and falls back to drawing the same text locally. fetch() builds
 * the salted address, sends the request and passes the body through decoded() before handing the
 * picture on. A missing host, a failed request and an unusable body all lead to the one fallback,
 * QRCodeImage::render(). Nothing is kept between calls.
 */
#include "account/QRCodeFetch.h"

#include "account/QRCodeImage.h"
#include "foundation/AppLog.h"
#include "foundation/ServiceConfig.h"
#include "platform/HttpClient.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>

namespace {

// A QR code is a small picture: a larger reply is not one.
constexpr qsizetype kMaxImageBytes = 512 * 1024;
constexpr int kMaxImageSide = 1024;

QImage decoded(const QByteArray& body) {
    if (body.isEmpty() || body.size() > kMaxImageBytes) return QImage();
    QBuffer buffer;
    buffer.setData(body);
    QImageReader reader(&buffer);
    // The size is asked for before the pixels are decoded, so an oversized picture costs no
    // memory: 10000 x 10000 at four bytes a pixel would take 400 MB, however small the body. A
    // picture whose size the reader cannot tell is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide) return QImage();
    return reader.read();
}

}  // namespace

QString QRCodeFetch::salt(const QString& constant, const QString& data) {
    const QByteArray text = (constant + ServiceConfig::percentEncoded(data)).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

QUrl QRCodeFetch::address(const AccountSettings& settings, const QString& data, int width) {
    if (settings.qrImageHost.isEmpty()) return QUrl();
    // The salt covers the same percent-encoded text that the query carries, so both have to go
    // through ServiceConfig::percentEncoded().
    return ServiceConfig::urlOnHost(settings.qrImageHost,
                                    QStringLiteral("/qrcoder?data=") + ServiceConfig::percentEncoded(data) +
                                        QStringLiteral("&salt=") + salt(settings.qrSigningConstant, data) +
                                        QStringLiteral("&width=") + QString::number(width));
}

void QRCodeFetch::fetch(const AccountSettings& settings, const QString& data, int width, int drawnWidth,
                        QObject* context, std::function<void(const QImage&)> done) {
    // When the local drawing is null as well, `done` is not called, so a caller cannot count on an
    // answer.
    auto drawHere = [data, drawnWidth, done](const QString& why) {
        qCInfo(lcApp).noquote() << "QR image service:" << why << "- the code is drawn here";
        const QImage image = QRCodeImage::render(data, drawnWidth);
        if (!image.isNull()) done(image);
    };
    const QUrl url = address(settings, data, width);
    if (!url.isValid()) {
        drawHere(QStringLiteral("no host configured"));
        return;
    }
    HttpClient::shared().send(HttpRequest::uncachedGet(url), [drawHere, done](const HttpResponse& response) {
        // A cancelled request ends here, with neither a picture nor the fallback.
        if (response.cancelled) return;
        if (!response.isHttpSuccess()) {
            drawHere(response.transferFailed() ? response.errorString : QStringLiteral("status %1").arg(response.status));
            return;
        }
        const QImage image = decoded(response.body);
        if (image.isNull()) {
            drawHere(QStringLiteral("the reply is not a picture"));
            return;
        }
        done(image);
    }, context);
}
