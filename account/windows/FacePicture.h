#pragma once

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

namespace FacePicture {

// The picture scaled to fill `size` and clipped to a circle.
QPixmap round(const QImage& image, const QSize& size);

// Fetches a picture from an http or https address with the shared HTTP
// client; `done` gets it on the main thread (a null image on failure) unless
// `context` is gone. Other addresses are not fetched and get nothing.
void fetch(const QString& address, QObject* context, std::function<void(const QImage&)> done);

}  // namespace FacePicture
