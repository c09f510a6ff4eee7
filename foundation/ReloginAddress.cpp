/*
 * Builds the address that signs a page in with the authorisation cookie, and trims addresses for
 * logging so that a cookie held in the query is not written out.
 */
#include "foundation/ReloginAddress.h"

#include "foundation/ServiceConfig.h"

namespace ReloginAddress {

QString secureHost(const QString& hostUrl) { return ServiceConfig::secureHost(hostUrl); }

QUrl make(const QString& accountHost, const QString& target, const QString& authCookie) {
    const QString account = secureHost(accountHost);
    // Without this check the text would begin at "/user", which parses as a valid relative address
    // and would pass the test below.
    if (account.isEmpty()) return {};
    const QString text = account + QStringLiteral("/user/relogin.php?openurl=") +
                         ServiceConfig::percentEncoded(target) + QStringLiteral("&authcookie=") +
                         ServiceConfig::percentEncoded(authCookie);
    const QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QString forLog(const QUrl& url) { return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment); }

}  // namespace ReloginAddress
