#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkCookieJar;
class QNetworkReply;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    static constexpr int kDefaultTimeoutMs = 60000;  // the platform's default time-out
    static constexpr const char* kFormContentType = "application/x-www-form-urlencoded";
    // The services' own form media type, written as they expect it.
    static constexpr const char* kServiceFormContentType = "application/x-www-form-urlencoded charset=utf-8";

    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    int timeoutMs = kDefaultTimeoutMs;
    bool ignoreCache = false;  // never answer from a local cache
    bool sendCookies = true;   // use the shared cookie store
    // Carries the sign-in cookie or a password: sent over https to every
    // host but loopback, whatever scheme the address names.
    bool credential = false;

    // The kinds of request the client sends; callers adjust the fields a
    // kind leaves open (cookies, cache) after construction.

    // A GET that a local cache may answer: JSON APIs, images.
    static HttpRequest get(const QUrl& url, int timeoutMs = kDefaultTimeoutMs);
    // A GET always answered by the network.
    static HttpRequest uncachedGet(const QUrl& url, int timeoutMs = kDefaultTimeoutMs);
    // A GET no cache may answer, ours or one on the way: configuration files.
    // `headers` go before the two no-cache ones.
    static HttpRequest configurationGet(const QUrl& url, const HttpHeaders& headers = {});
    // A GET carrying the services' form media type (some services want it on every request).
    static HttpRequest serviceFormGet(const QUrl& url, int timeoutMs = kDefaultTimeoutMs);
    // A POST of a URL-encoded form.
    static HttpRequest formPost(const QUrl& url, const QByteArray& body, int timeoutMs = kDefaultTimeoutMs);
    // A POST with the services' form media type; often without a body.
    static HttpRequest serviceFormPost(const QUrl& url, const QByteArray& body = {},
                                       int timeoutMs = kDefaultTimeoutMs);
    // A POST of a multipart form already encoded with `boundary` (HttpClient::multipartBody).
    static HttpRequest multipartPost(const QUrl& url, const QByteArray& boundary, const QByteArray& body,
                                     int timeoutMs = kDefaultTimeoutMs);

    static bool isLoopbackHost(const QString& host);
    // `url` with "https" in place of "http" (and port 80 dropped), unless its host is loopback.
    static QUrl secured(const QUrl& url);
    // The address this request goes to: `url`, secured when it carries a credential.
    QUrl target() const { return credential ? secured(url) : url; }
};

struct HttpResponse {
    // HTTP status code; 0 when no HTTP reply arrived (transfer failure).
    int status = 0;
    QByteArray body;
    HttpHeaders headers;
    bool fromCache = false;
    // Set only for transfer failures (no connection, time-out, TLS, cancelled).
    int errorCode = 0;
    QString errorString;
    bool cancelled = false;

    bool transferFailed() const { return status == 0; }
    bool isHttpSuccess() const { return status >= 200 && status < 300; }
    QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
    // Body decoded by the reply's declared character set, UTF-8 otherwise.
    QString text() const;
};

// One request in flight on the shared queue. Lives on the main thread and
// deletes itself after its completion ran (or after it was cancelled).
class HttpOperation : public QObject {
    Q_OBJECT
public:
    QUrl url() const { return m_url; }
    bool isCancelled() const { return m_cancelled; }
    bool isFinished() const { return m_finished; }
    // A cancelled operation calls no completion.
    void cancel();

private:
    friend class HttpClient;
    explicit HttpOperation(const QUrl& url, QObject* parent) : QObject(parent), m_url(url) {}
    QUrl m_url;
    QPointer<QNetworkReply> m_reply;
    bool m_cancelled = false;
    bool m_finished = false;
};

struct MultipartPart {
    QByteArray name;         // form field name
    QByteArray fileName;     // empty for a plain field
    QByteArray contentType;  // empty for a plain field
    QByteArray data;
};

class HttpClient {
public:
    using Completion = std::function<void(const HttpResponse&)>;

    static HttpClient& shared();

    // Asynchronous: must be called on the main thread; `done` runs on the main
    // thread from the event loop, in the order the replies finished, never
    // inside the reply's own slot. When `context` is destroyed first, `done`
    // is not called.
    // Null when refused (off the main thread, not http/https); `done` still gets the failure.
    HttpOperation* send(const HttpRequest& request, Completion done, QObject* context = nullptr);

    // Synchronous: blocks the calling thread until the reply, the time-out
    // or abortSyncRequests(). Refused on the main thread and after
    // abortSyncRequests() (answers a transfer failure at once).
    HttpResponse sendSync(const HttpRequest& request);

    // Shutdown: every synchronous request in flight ends at once as
    // cancelled, and later ones are refused, so no worker keeps the exit
    // waiting on the network. Any thread.
    void abortSyncRequests();
    // A new launch in the same process takes synchronous requests again.
    void acceptSyncRequests();

    // The operations queued or running on the shared queue (main thread only).
    QList<HttpOperation*> operations() const;

    QNetworkCookieJar* cookieJar();
    void clearCookies();
    int cookieCount() const;

    static QByteArray multipartBody(const QList<MultipartPart>& parts, const QByteArray& boundary);
    static QByteArray multipartContentType(const QByteArray& boundary);

    ~HttpClient();

private:
    HttpClient();
    struct Private;
    std::unique_ptr<Private> d;
};
