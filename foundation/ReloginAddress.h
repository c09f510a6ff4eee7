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

// The address with its query and user information left out, for logs.
QString forLog(const QUrl& url);

}  // namespace ReloginAddress
