#pragma once

#include "platform/HttpClient.h"

#include <QList>
#include <QPair>
#include <QString>

// Requests of the play-record and favourites services: form-encoded POSTs
// that identify the user by their parameters alone. They do not use the
// cookie store shared with the web pages, so the pages' cookies neither
// travel with them nor get cleared for them.
namespace FormPost {

using Params = QList<QPair<QString, QString>>;

// "<host of hostKey><path>"; the path is a constant of the caller.
QString address(const QString& hostKey, const QString& path);
QByteArray encode(const Params& params);
// `credential`: the params hold the sign-in cookie, so the request goes over https.
HttpRequest request(const QString& address, const Params& params, bool credential);
// "{name: value, ...}" for the log, without the values of `hidden`.
QString describe(const Params& params, const QString& hidden = QString());

}  // namespace FormPost
