#include "account/AccountSettings.h"

#include "foundation/ServiceConfig.h"

#include <QHostAddress>

namespace {
bool isLoopbackHost(const QString& name) {
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}
}  // namespace

AccountSettings AccountSettings::fromServiceConfig() {
    const ServiceConfig& config = ServiceConfig::instance();
    AccountSettings settings;
    settings.accountHost = config.host(QStringLiteral("account"));
    settings.publicKeyPem = config.setting(QStringLiteral("accountPublicKey"));
    settings.qrSigningConstant = config.setting(QStringLiteral("qrSigningConstant"));
    return settings;
}

QString AccountSettings::secureHost(const QString& hostUrl) {
    QUrl url(hostUrl);
    if (!url.isValid() || url.host().isEmpty()) return QString();
    if (!isLoopbackHost(url.host())) {
        url.setScheme(QStringLiteral("https"));
        if (url.port() == 80) url.setPort(-1);
    }
    QString text = url.toString(QUrl::StripTrailingSlash);
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

QString AccountSettings::secureAccountHost() const { return secureHost(accountHost); }

QUrl AccountSettings::secureUrl(const QString& encodedPathAndQuery) const {
    const QString host = secureAccountHost();
    if (host.isEmpty()) return QUrl();
    return QUrl::fromEncoded((host + encodedPathAndQuery).toUtf8(), QUrl::StrictMode);
}

QUrl AccountSettings::plainUrl(const QString& encodedPathAndQuery) const {
    if (accountHost.isEmpty()) return QUrl();
    return QUrl::fromEncoded((accountHost + encodedPathAndQuery).toUtf8(), QUrl::StrictMode);
}
