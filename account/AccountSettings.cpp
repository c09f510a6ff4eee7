/*
 * Copies the account settings out of the process-wide service configuration and builds request
 * addresses from them. Both address builders use the same joining function and differ only in the
 * host they hand it.
 */
#include "account/AccountSettings.h"

#include "foundation/ServiceConfig.h"

AccountSettings AccountSettings::fromServiceConfig() {
    const ServiceConfig& config = ServiceConfig::instance();
    AccountSettings settings;
    settings.accountHost = config.host(QStringLiteral("account"));
    settings.publicKeyPem = config.setting(QStringLiteral("accountPublicKey"));
    settings.qrSigningConstant = config.setting(QStringLiteral("qrSigningConstant"));
    settings.qrImageHost = config.host(QStringLiteral("qrcode"));
    return settings;
}

QString AccountSettings::secureHost(const QString& hostUrl) { return ServiceConfig::secureHost(hostUrl); }

QString AccountSettings::secureAccountHost() const { return secureHost(accountHost); }

// The secured host is worked out again on each call, so accountHost itself stays as configured for
// plainUrl.
QUrl AccountSettings::secureUrl(const QString& encodedPathAndQuery) const {
    return ServiceConfig::urlOnHost(secureAccountHost(), encodedPathAndQuery);
}

QUrl AccountSettings::plainUrl(const QString& encodedPathAndQuery) const {
    return ServiceConfig::urlOnHost(accountHost, encodedPathAndQuery);
}
