/*
 * Draws pictures as round avatars on a transparent ground and loads them over HTTP for a callback.
 */
#include "account/windows/FacePicture.h"

#include "platform/HttpClient.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace FacePicture {

QPixmap round(const QImage& image, const QSize& size) {
    QPixmap out(size);
    // A new pixmap has undefined contents. The fill keeps the corners outside the circle clear and
    // gives a null image a fully transparent result.
    out.fill(Qt::transparent);
    if (image.isNull() || size.isEmpty()) return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(QPointF(0, 0), QSizeF(size)));
    p.setClipPath(circle);
    p.drawImage(QRect(QPoint(0, 0), size), image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    return out;
}

void fetch(const QString& address, QObject* context, std::function<void(const QImage&)> done) {
    const QUrl url(address);
    // done is not called on this path, so a caller must not wait for it. A failed request does
    // call it, with a null image.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) return;
    HttpClient::shared().send(
        HttpRequest::get(url),
        [done = std::move(done)](const HttpResponse& response) {
            done(response.isHttpSuccess() ? QImage::fromData(response.body) : QImage());
        },
        context);
}

}  // namespace FacePicture
