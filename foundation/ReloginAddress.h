#pragma once

#include <QString>
#include <QUrl>

// Addresses that carry the user's authorisation cookie: the account
// service's relogin page, which opens another page of the service signed in
// with the program's session.
namespace ReloginAddress {

// The host with the https scheme (port 80 dropped); a host on this machine
// keeps its configured scheme, since its cookie never crosses a network.
// Empty for a host that is not a valid address.
QString secureHost(const QString& hostUrl);

// `accountHost`/user/relogin.php?openurl=<target>&authcookie=<cookie>, both
// values percent-encoded whole, over secureHost(). Invalid when the account
// host is unknown.
QUrl make(const QString& accountHost, const QString& target, const QString& authCookie);

// The relogin address leading to the main site's roles tip for an album
// (`code` the refusal's code); every value percent-encoded, the cookie in the
// tip's own query too. Invalid when either host is unknown.
QUrl rolesTip(const QString& accountHost, const QString& mainHost, const QString& authCookie, const QString& code,
              const QString& albumId, qint32 random);

// The address with its query and user information left out, for logs.
QString forLog(const QUrl& url);

}  // namespace ReloginAddress
