#pragma once

#include "account/AccountSettings.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// The QR image of a sign-in address, drawn by the service's QR image service
// ("/qrcoder" with "data", "salt" and "width"). The salt, the MD5 of the
// service's signing constant followed by the percent-encoded address, tells
// the service the request comes from this client.
namespace QRCodeFetch {

// Lower-case hexadecimal MD5 of `constant` + the percent-encoded `data`.
QString salt(const QString& constant, const QString& data);
// The image request; invalid without an image service host.
QUrl address(const AccountSettings& settings, const QString& data, int width);
// Asks for the image; `done` runs on the GUI thread while `context` lives.
// Where the service gives no image (no host, a failed request, a reply that
// is not a picture) the code is drawn here, `drawnWidth` pixels wide, and
// the log says so.
void fetch(const AccountSettings& settings, const QString& data, int width, int drawnWidth, QObject* context,
           std::function<void(const QImage&)> done);

}  // namespace QRCodeFetch
