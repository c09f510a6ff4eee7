/*
 * Builds each kind of request as a plain value and works out the https form of an address. The GET
 * kinds grow from get() and the POST kinds from typedPost(), which itself starts from get(), so a
 * field that a kind leaves alone keeps the struct's default. Nothing is sent here.
 */
#include "platform/HttpClient.h"

#include <QHostAddress>

namespace {

// Expects `body` already encoded to match `contentType`; neither is checked against the other.
HttpRequest typedPost(const QUrl& url, const QByteArray& contentType, const QByteArray& body, int timeoutMs) {
    HttpRequest request = HttpRequest::get(url, timeoutMs);
    request.method = "POST";
    request.headers.append({QByteArray("Content-Type"), contentType});
    request.body = body;
    return request;
}

}  // namespace

HttpRequest HttpRequest::get(const QUrl& url, int timeoutMs) {
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.timeoutMs = timeoutMs;
    return request;
}

HttpRequest HttpRequest::uncachedGet(const QUrl& url, int timeoutMs) {
    HttpRequest request = get(url, timeoutMs);
    request.ignoreCache = true;
    return request;
}

HttpRequest HttpRequest::configurationGet(const QUrl& url, const HttpHeaders& headers) {
    HttpRequest request = uncachedGet(url);
    request.headers = headers;
    // Appended after the caller's headers, so assigning `headers` above cannot wipe them out.
    request.headers.append({QByteArray("Cache-Control"), QByteArray("no-cache")});
    request.headers.append({QByteArray("Pragma"), QByteArray("no-cache")});
    return request;
}

HttpRequest HttpRequest::serviceFormGet(const QUrl& url, int timeoutMs) {
    HttpRequest request = get(url, timeoutMs);
    request.headers.append({QByteArray("Content-Type"), QByteArray(kServiceFormContentType)});
    return request;
}

HttpRequest HttpRequest::formPost(const QUrl& url, const QByteArray& body, int timeoutMs) {
    return typedPost(url, kFormContentType, body, timeoutMs);
}

HttpRequest HttpRequest::serviceFormPost(const QUrl& url, const QByteArray& body, int timeoutMs) {
    return typedPost(url, kServiceFormContentType, body, timeoutMs);
}

HttpRequest HttpRequest::multipartPost(const QUrl& url, const QByteArray& boundary, const QByteArray& body,
                                       int timeoutMs) {
    HttpRequest request = typedPost(url, HttpClient::multipartContentType(boundary), body, timeoutMs);
    // Counts encoded bytes, not characters, so `body` must not change after this.
    request.headers.append({QByteArray("Content-Length"), QByteArray::number(body.size())});
    return request;
}

bool HttpRequest::isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl HttpRequest::secured(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || isLoopbackHost(url.host())) return url;
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) return url;
    QUrl secure = url;
    secure.setScheme(QStringLiteral("https"));
    if (secure.port() == 80) secure.setPort(-1);
    return secure;
}
