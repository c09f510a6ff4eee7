#pragma once

#include <QString>
#include <QUrl>

// What the account code needs of the configuration: the account service's
// host, the service's RSA public key for passwords and the QR signing
// constant. Read from the hosts file (ServiceConfig), handed to the account
// classes by app/.
struct AccountSettings {
    // Base address of the account service, without a trailing "/".
    QString accountHost;
    // PEM SubjectPublicKeyInfo text of the service's password key.
    QString publicKeyPem;
    // The image service's signing constant (31 lower-case hexadecimal digits).
    QString qrSigningConstant;
    // Base address of the QR image service, without a trailing "/".
    QString qrImageHost;

    static AccountSettings fromServiceConfig();

    // The account host with https: every request carrying the cookie or a
    // password goes there. A service on this machine keeps its own scheme,
    // as no cookie crosses a network to reach it.
    QString secureAccountHost() const;
    // secureAccountHost() + path (the path's query values encoded already).
    QUrl secureUrl(const QString& encodedPathAndQuery) const;
    // The configured host as it is (requests carrying no credential).
    QUrl plainUrl(const QString& encodedPathAndQuery) const;

    static QString secureHost(const QString& hostUrl);
};
