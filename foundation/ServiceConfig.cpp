/*
 * Answers where each service lives from two JSON files, the user's laid over the shipped one, and
 * builds or rewrites addresses from the result. The files are read on first use, or again through
 * reload(), and the merged object is kept under m_mutex. The shipped hosts are also kept unmerged,
 * because rehosted() needs them to recognise an address that has to move. The static helpers use
 * none of this state and take no lock.
 */
#include "foundation/ServiceConfig.h"

#include "foundation/AppLog.h"
#include "platform/Bundle.h"
#include "platform/HttpClient.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Decides whether a missing file is worth a warning: the user's file is optional, the shipped one
// is not.
enum class Source { Shipped, User };

// Nothing when the file is missing; a file that does not hold a JSON object is
// logged and ignored.
QJsonObject readConfigFile(const QString& path, Source source) {
    QFile file(path);
    if (!file.exists()) {
        if (source == Source::Shipped) qCWarning(lcApp) << "hosts file missing:" << path;
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcApp) << "hosts file unreadable, ignored:" << path << file.errorString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcApp) << "hosts file does not parse, ignored:" << path << error.errorString();
        return {};
    }
    return doc.object();
}

// "hosts" is merged entry by entry, while any other key replaces the shipped value whole. With
// shipped hosts a and b and a user file naming only b, a keeps its shipped address.
void mergeInto(QJsonObject& base, const QJsonObject& overrides, const QString& path) {
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        if (it.key() == QLatin1String("hosts")) {
            if (!it.value().isObject()) {
                qCWarning(lcApp) << "hosts file's \"hosts\" is no object, ignored:" << path;
                continue;
            }
            QJsonObject hosts = base.value(QLatin1String("hosts")).toObject();
            const QJsonObject userHosts = it.value().toObject();
            for (auto h = userHosts.begin(); h != userHosts.end(); ++h) {
                // A host that is no text would leave its service without an address.
                if (!h.value().isString()) {
                    qCWarning(lcApp) << "hosts file names" << h.key() << "by no text, ignored:" << path;
                    continue;
                }
                hosts.insert(h.key(), h.value());
            }
            // `hosts` is a copy of the nested object, so the changes take effect only once it is
            // put back.
            base.insert(QLatin1String("hosts"), hosts);
        } else {
            base.insert(it.key(), it.value());
        }
    }
}

}  // namespace

ServiceConfig& ServiceConfig::instance() {
    static ServiceConfig config;
    return config;
}

QString ServiceConfig::userFilePath() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/" MC_BUNDLE_IDENTIFIER "/hosts.json");
}

// The caller must hold m_mutex. It is const, with mutable members, so that the const getters can
// load on first use.
void ServiceConfig::loadLocked() const {
    QJsonObject config = readConfigFile(Bundle::main().pathForResource(QStringLiteral("hosts.json")), Source::Shipped);
    // Taken before the merge, which would otherwise overwrite the shipped addresses with the
    // user's.
    m_shippedHosts = config.value(QLatin1String("hosts")).toObject();
    mergeInto(config, readConfigFile(userFilePath(), Source::User), userFilePath());
    m_config = config;
    m_loaded = true;
}

void ServiceConfig::reload() {
    std::lock_guard<std::mutex> lock(m_mutex);
    loadLocked();
}

// Takes no lock itself: host() locks m_mutex, which is not recursive, so holding it here would
// deadlock.
QUrl ServiceConfig::url(const QString& hostKey, const QString& encodedPathAndQuery) const {
    return urlOnHost(host(hostKey), encodedPathAndQuery);
}

// Looks for a shipped host with the same scheme, host and port, then swaps that base for the one
// configured under the same key. An address that matches none is returned unchanged.
QUrl ServiceConfig::rehosted(const QUrl& address) const {
    if (!address.isValid() || address.host().isEmpty()) return address;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_loaded) loadLocked();
    const QJsonObject hosts = m_config.value(QLatin1String("hosts")).toObject();
    for (auto it = m_shippedHosts.begin(); it != m_shippedHosts.end(); ++it) {
        // An unset port reads as -1, so an address that spells out port 80 does not match a
        // shipped host that leaves it out.
        const QUrl shipped(it.value().toString().trimmed());
        if (shipped.scheme() != address.scheme() || shipped.host().compare(address.host(), Qt::CaseInsensitive) != 0
            || shipped.port() != address.port()) {
            continue;
        }
        // Only the host moves: the shipped host's own path prefix stays part of the address.
        QString current = hosts.value(it.key()).toString().trimmed();
        while (current.endsWith(QLatin1Char('/'))) current.chop(1);
        QString shippedBase = it.value().toString().trimmed();
        while (shippedBase.endsWith(QLatin1Char('/'))) shippedBase.chop(1);
        const QString text = address.toString(QUrl::FullyEncoded);
        // Goes on to the next key instead of giving up, since several keys may share a host and
        // differ only in their path prefix.
        if (current.isEmpty() || !text.startsWith(shippedBase)) continue;
        // What follows the shipped base, path and query alike, is carried over in its encoded
        // form, so percent-encoded values are not encoded twice.
        return QUrl::fromEncoded((current + text.mid(shippedBase.size())).toUtf8(), QUrl::StrictMode);
    }
    return address;
}

QUrl ServiceConfig::urlOnHost(const QString& host, const QString& encodedPathAndQuery) {
    // A path with no host before it would still parse as a valid relative address, so an unknown
    // host is turned into an invalid one here.
    if (host.isEmpty()) return QUrl();
    return QUrl::fromEncoded((host + encodedPathAndQuery).toUtf8(), QUrl::StrictMode);
}

bool ServiceConfig::isLoopbackHost(const QString& name) { return HttpRequest::isLoopbackHost(name); }

// Plain http on port 80 becomes https without a port, while port 8080 is kept. A bare name without
// a scheme parses as a path, has no host and gives an empty result.
QString ServiceConfig::secureHost(const QString& hostUrl) {
    QUrl url(hostUrl);
    if (!url.isValid() || url.host().isEmpty()) return QString();
    if (!isLoopbackHost(url.host())) {
        url.setScheme(QStringLiteral("https"));
        // An explicit port 80 would survive the scheme change and send https to the plain http
        // port; -1 selects the default of the scheme.
        if (url.port() == 80) url.setPort(-1);
    }
    // Trailing slashes are removed so that a path beginning with "/" can be appended without
    // doubling it.
    QString text = url.toString(QUrl::StripTrailingSlash);
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

QString ServiceConfig::host(const QString& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_loaded) loadLocked();
    // An unknown key, or a value that is not text, falls through these conversions to an empty
    // string.
    QString value = m_config.value(QLatin1String("hosts")).toObject().value(key).toString().trimmed();
    while (value.endsWith(QLatin1Char('/'))) value.chop(1);
    return value;
}

QString ServiceConfig::clientSourceKey() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_loaded) loadLocked();
    return m_config.value(QLatin1String("clientSourceKey")).toString();
}

QString ServiceConfig::setting(const QString& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_loaded) loadLocked();
    return m_config.value(key).toString();
}

// "a&b=c" becomes "a%26b%3Dc", so it stays a single query value. The result is plain ASCII, which
// makes the Latin-1 conversion lossless.
QString ServiceConfig::percentEncoded(const QString& value) {
    // QUrl::toPercentEncoding leaves exactly the unreserved characters alone.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
