/*
 * Builds the form-encoded POST requests of the history services and a readable form of their
 * parameters for the log. Parameters keep the caller's order throughout.
 */
#include "history/FormPost.h"

#include "foundation/ServiceConfig.h"

#include <QStringList>
#include <QUrl>

namespace FormPost {

// Nothing is put between host and path, so the path must bring its own leading slash.
QString address(const QString& hostKey, const QString& path) { return ServiceConfig::instance().host(hostKey) + path; }

// Escaping comes before joining, so a separator inside a value cannot split a pair: a = "1&2"
// gives a=1%262.
QByteArray encode(const Params& params) {
    QStringList pairs;
    for (const auto& [name, value] : params) {
        pairs << ServiceConfig::percentEncoded(name) + u'=' + ServiceConfig::percentEncoded(value);
    }
    return pairs.join(u'&').toLatin1();
}

HttpRequest request(const QString& address, const Params& params, bool credential) {
    HttpRequest request = HttpRequest::formPost(QUrl(address), encode(params));
    request.ignoreCache = true;
    request.sendCookies = false;
    request.credential = credential;
    return request;
}

QString describe(const Params& params, const QString& hidden) {
    QStringList pairs;
    for (const auto& [name, value] : params) {
        if (name != hidden) pairs << name + QStringLiteral(": ") + value;
    }
    return u'{' + pairs.join(QStringLiteral(", ")) + u'}';
}

}  // namespace FormPost
