#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <mutex>

// Where the service's web APIs live and the client source key sent with their
// requests. The shipped "hosts.json" gives the defaults; the user's own
// hosts.json in the config folder overrides them key by key (tests and the
// demo point every host at the local simulator that way).
class ServiceConfig {
public:
    static ServiceConfig& instance();

    // Base address with scheme and without a trailing "/"; empty when unknown.
    QString host(const QString& key) const;
    QString clientSourceKey() const;
    // A text setting at the file's top level (beside "hosts"); empty when absent.
    QString setting(const QString& key) const;
    // host(hostKey) followed by `encodedPathAndQuery`, whose values are
    // percent-encoded already: strict parsing keeps them as sent.
    QUrl url(const QString& hostKey, const QString& encodedPathAndQuery) const;
    // An address on one of the shipped hosts, moved to the host now configured
    // under the same key, so that the user's hosts file moves the shipped
    // configuration's addresses as well; any other address as it is.
    QUrl rehosted(const QUrl& address) const;

    // `host` (as host() gives it) followed by `encodedPathAndQuery`, parsed
    // strictly; invalid when the host is empty.
    static QUrl urlOnHost(const QString& host, const QString& encodedPathAndQuery);
    // The host with https (port 80 dropped) and without a trailing "/": the
    // scheme for requests carrying the user's cookie or password. A host on
    // this machine keeps its scheme, as nothing it gets crosses a network.
    // Empty for a host that is not a valid address.
    static QString secureHost(const QString& hostUrl);
    // "localhost" or a loopback address.
    static bool isLoopbackHost(const QString& name);

    // Reads the shipped file and then the user file again.
    void reload();
    QString userFilePath() const;

    // Every byte of the UTF-8 text percent-encoded except A-Z a-z 0-9 - . _ ~,
    // so that outside values cannot change a service path or query.
    static QString percentEncoded(const QString& value);

private:
    ServiceConfig() = default;
    void loadLocked() const;

    mutable std::mutex m_mutex;
    mutable bool m_loaded = false;
    mutable QJsonObject m_config;
    mutable QJsonObject m_shippedHosts;
};
