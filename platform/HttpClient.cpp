#include "platform/HttpClient.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QThreadStorage>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <set>

namespace {

// The one cookie store, shared by the main-thread manager and the synchronous
// requests of worker threads.
class SharedCookieJar : public QNetworkCookieJar {
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override {
        std::lock_guard lock(m_mutex);
        return QNetworkCookieJar::cookiesForUrl(url);
    }
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override {
        std::lock_guard lock(m_mutex);
        return QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    }
    bool insertCookie(const QNetworkCookie& cookie) override {
        std::lock_guard lock(m_mutex);
        return QNetworkCookieJar::insertCookie(cookie);
    }
    bool updateCookie(const QNetworkCookie& cookie) override {
        std::lock_guard lock(m_mutex);
        return QNetworkCookieJar::updateCookie(cookie);
    }
    bool deleteCookie(const QNetworkCookie& cookie) override {
        std::lock_guard lock(m_mutex);
        return QNetworkCookieJar::deleteCookie(cookie);
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        setAllCookies({});
    }
    int count() const {
        std::lock_guard lock(m_mutex);
        return int(allCookies().size());
    }

private:
    // Recursive: the base class calls the other virtuals from within.
    mutable std::recursive_mutex m_mutex;
};

bool hasLineBreak(const QByteArray& text) {
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// The URL without its query or user info: queries may carry tokens.
QString loggable(const QUrl& url) {
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

// A synchronous request waiting in its thread's loop.
struct SyncWait {
    QAbstractEventDispatcher* dispatcher = nullptr;
    std::atomic<bool> aborted{false};
};

HttpResponse transferFailure(int code, const QString& text) {
    HttpResponse response;
    response.errorCode = code;
    response.errorString = text;
    return response;
}

QNetworkRequest buildRequest(const HttpRequest& request) {
    QNetworkRequest qr(request.target());
    for (const auto& header : request.headers) {
        // A line break would let a value inject further headers.
        if (header.first.isEmpty() || hasLineBreak(header.first) || hasLineBreak(header.second)) {
            qCWarning(lcPlatform) << "http: dropped a malformed header" << header.first.left(64);
            continue;
        }
        qr.setRawHeader(header.first, header.second);
    }
    qr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (request.ignoreCache)
        qr.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return qr;
}

QNetworkReply* start(QNetworkAccessManager* nam, const QNetworkRequest& qr, const HttpRequest& request) {
    const QByteArray method = request.method.toUpper();
    if (method == "GET" && request.body.isEmpty()) return nam->get(qr);
    if (method == "HEAD") return nam->head(qr);
    return nam->sendCustomRequest(qr, method, request.body);
}

HttpResponse readReply(QNetworkReply* reply) {
    HttpResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    response.status = status.isValid() ? status.toInt() : 0;
    response.fromCache = reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
    if (response.status != 0) {
        // An HTTP error status is an answer, not a transfer failure.
        response.body = reply->readAll();
        response.headers = reply->rawHeaderPairs();
    } else {
        response.errorCode = reply->error() != QNetworkReply::NoError ? int(reply->error()) : -1;
        response.errorString = reply->errorString();
    }
    return response;
}

bool supportedScheme(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace

// ---- HttpResponse ----

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return QByteArray();
}

QString HttpResponse::text() const {
    const QByteArray type = header("Content-Type");
    const int at = type.toLower().indexOf("charset=");
    if (at >= 0) {
        QByteArray charset = type.mid(at + 8);
        const int end = charset.indexOf(';');
        if (end >= 0) charset.truncate(end);
        charset = charset.trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
        if (!charset.isEmpty()) {
            QStringDecoder decoder(charset.constData());
            if (decoder.isValid()) return decoder.decode(body);
        }
    }
    return QString::fromUtf8(body);
}

// ---- HttpOperation ----

void HttpOperation::cancel() {
    if (m_cancelled) return;
    m_cancelled = true;
    // abort() finishes the reply at once; the finish handler sees the flag.
    // A finished reply's answer may still wait in the queue: the flag drops it.
    if (!m_finished && m_reply) m_reply->abort();
}

// ---- HttpClient ----

struct HttpClient::Private {
    std::unique_ptr<SharedCookieJar> jar = std::make_unique<SharedCookieJar>();
    // Main-thread objects, owned by the application object.
    QPointer<QObject> root;
    QPointer<QNetworkAccessManager> nam;
    QList<QPointer<HttpOperation>> operations;
    QThreadStorage<QNetworkAccessManager*> localManagers;
    std::mutex syncMutex;
    std::set<SyncWait*> syncWaits;
    bool syncRefused = false;

    void ensureMain() {
        if (root) return;
        root = new QObject(QCoreApplication::instance());
        nam = new QNetworkAccessManager(root);
        nam->setCookieJar(jar.get());
        // The jar outlives any one manager; the client owns it.
        if (jar->parent()) jar->setParent(nullptr);
        operations.clear();
    }

    QNetworkAccessManager* localManager() {
        if (!localManagers.hasLocalData()) {
            auto* manager = new QNetworkAccessManager;
            localManagers.setLocalData(manager);
        }
        return localManagers.localData();
    }
};

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() : d(std::make_unique<Private>()) {}

HttpClient::~HttpClient() {
    // The manager, if still alive, must not keep a pointer to the jar freed here.
    if (d->nam) d->nam->setCookieJar(nullptr);
}

HttpOperation* HttpClient::send(const HttpRequest& request, Completion done, QObject* context) {
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    auto answerLater = [done, guard, hasContext](HttpResponse response) {
        dispatchMain([done, guard, hasContext, response] {
            if (hasContext && !guard) return;
            if (done) done(response);
        });
    };

    if (!isMainThread()) {
        qCWarning(lcPlatform) << "http send off the main thread" << loggable(request.url);
        answerLater(transferFailure(-1, QStringLiteral("send off the main thread")));
        return nullptr;
    }
    if (!supportedScheme(request.url)) {
        qCWarning(lcPlatform) << "http: refused address" << loggable(request.url);
        answerLater(transferFailure(QNetworkReply::ProtocolUnknownError, QStringLiteral("unsupported address")));
        return nullptr;
    }
    d->ensureMain();

    auto* operation = new HttpOperation(request.url, d->root);
    d->operations.append(operation);

    QNetworkRequest qr = buildRequest(request);
    if (request.timeoutMs > 0) qr.setTransferTimeout(request.timeoutMs);
    if (!request.sendCookies) {
        qr.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        qr.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }

    QNetworkReply* reply = start(d->nam, qr, request);
    reply->setParent(operation);
    operation->m_reply = reply;
    const QByteArray method = request.method;

    QObject::connect(reply, &QNetworkReply::finished, operation, [this, operation, reply, done, guard, hasContext,
                                                                  method] {
        if (operation->m_finished) return;
        operation->m_finished = true;

        HttpResponse response = readReply(reply);
        if (operation->m_cancelled) {
            d->operations.removeAll(operation);
            operation->deleteLater();
            return;
        }
        if (response.transferFailed()) {
            // A transfer time-out surfaces as a cancellation nobody asked for.
            if (reply->error() == QNetworkReply::OperationCanceledError) {
                response.errorCode = QNetworkReply::TimeoutError;
                response.errorString = QStringLiteral("the request timed out");
            }
            qCWarning(lcPlatform) << "http" << method << loggable(reply->request().url()) << "failed:"
                                  << response.errorCode << response.errorString;
        }
        // Answered from the event loop once this slot has returned: a
        // completion may run a modal loop, which must not nest in the reply's slot.
        // It stays listed until then: its answer is still to come, and a cancel drops it.
        QPointer<HttpOperation> answered(operation);
        dispatchMain([this, answered, done, guard, hasContext, response] {
            if (!answered) return;
            d->operations.removeAll(answered);
            answered->deleteLater();
            if (answered->m_cancelled || (hasContext && !guard)) return;
            if (done) done(response);
        });
    });
    return operation;
}

HttpResponse HttpClient::sendSync(const HttpRequest& request) {
    if (isMainThread()) {
        qCWarning(lcPlatform) << "sendSync on the main thread";
        return transferFailure(-1, QStringLiteral("sendSync on the main thread"));
    }
    // Without the application object a new manager would outlive its owner:
    // the main thread's storage is freed with that object only, and a worker
    // started after its teardown is no longer joined before this client goes.
    if (!QCoreApplication::instance()) {
        qCWarning(lcPlatform) << "sendSync without an application" << loggable(request.url);
        HttpResponse refused = transferFailure(QNetworkReply::OperationCanceledError, QStringLiteral("shutting down"));
        refused.cancelled = true;
        return refused;
    }
    if (!supportedScheme(request.url)) {
        qCWarning(lcPlatform) << "http: refused address" << loggable(request.url);
        return transferFailure(QNetworkReply::ProtocolUnknownError, QStringLiteral("unsupported address"));
    }

    QNetworkAccessManager* nam = d->localManager();
    QNetworkRequest qr = buildRequest(request);
    // This thread's manager has no access to the shared jar; cookies go by hand.
    qr.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    qr.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (request.sendCookies && !qr.hasRawHeader("Cookie")) {
        const QList<QNetworkCookie> cookies = d->jar->cookiesForUrl(request.target());
        if (!cookies.isEmpty()) qr.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
    }

    // Made first: a thread Qt did not start gets its event dispatcher here.
    QEventLoop loop;
    SyncWait wait;
    wait.dispatcher = QAbstractEventDispatcher::instance();
    {
        std::lock_guard lock(d->syncMutex);
        if (d->syncRefused) {
            HttpResponse refused = transferFailure(QNetworkReply::OperationCanceledError, QStringLiteral("shutting down"));
            refused.cancelled = true;
            return refused;
        }
        d->syncWaits.insert(&wait);
    }

    std::unique_ptr<QNetworkReply> reply(start(nam, qr, request));
    // The loop below ends by its own checks, not by events alone: once the
    // application object is being destroyed, Qt stops delivering events to
    // worker threads, and neither the reply's end nor the timer would arrive.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    bool aborted = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { timedOut = true; });
    QDeadlineTimer deadline(QDeadlineTimer::Forever);
    if (request.timeoutMs > 0) {
        deadline.setRemainingTime(request.timeoutMs, Qt::PreciseTimer);
        // Repeats: it wakes the loop at the deadline even when its event is not delivered.
        timer.start(request.timeoutMs);
    }
    while (!reply->isFinished()) {
        if (wait.aborted) {
            aborted = true;
            reply->abort();
            break;
        }
        if (timedOut || deadline.hasExpired()) {
            timedOut = true;
            reply->abort();
            break;
        }
        loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    }
    timer.stop();
    {
        std::lock_guard lock(d->syncMutex);
        d->syncWaits.erase(&wait);
    }

    HttpResponse response = readReply(reply.get());
    if (aborted) {
        response = transferFailure(QNetworkReply::OperationCanceledError, QStringLiteral("cancelled at shutdown"));
        response.cancelled = true;
    } else if (timedOut && response.transferFailed()) {
        response.errorCode = QNetworkReply::TimeoutError;
        response.errorString = QStringLiteral("the request timed out");
    }
    if (response.transferFailed()) {
        qCWarning(lcPlatform) << "http sync" << request.method << loggable(request.url) << "failed:"
                              << response.errorCode << response.errorString;
    } else if (request.sendCookies) {
        const auto cookies = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
        if (!cookies.isEmpty()) d->jar->setCookiesFromUrl(cookies, reply->url());
    }
    return response;
}

void HttpClient::abortSyncRequests() {
    std::lock_guard lock(d->syncMutex);
    d->syncRefused = true;
    for (SyncWait* wait : d->syncWaits) {
        wait->aborted = true;
        if (wait->dispatcher) wait->dispatcher->wakeUp();
    }
}

void HttpClient::acceptSyncRequests() {
    std::lock_guard lock(d->syncMutex);
    d->syncRefused = false;
}

QList<HttpOperation*> HttpClient::operations() const {
    QList<HttpOperation*> list;
    if (!isMainThread()) {
        qCWarning(lcPlatform) << "http operations() off the main thread";
        return list;
    }
    for (const auto& op : d->operations) {
        if (op && !op->m_cancelled) list.append(op.data());
    }
    return list;
}

QNetworkCookieJar* HttpClient::cookieJar() { return d->jar.get(); }

void HttpClient::clearCookies() { d->jar->clear(); }

int HttpClient::cookieCount() const { return d->jar->count(); }

QByteArray HttpClient::multipartBody(const QList<MultipartPart>& parts, const QByteArray& boundary) {
    QByteArray out;
    for (const auto& part : parts) {
        // Names go into a quoted header parameter: refuse anything that could break out of it.
        if (hasLineBreak(part.name) || part.name.contains('"') || hasLineBreak(part.fileName) ||
            part.fileName.contains('"') || hasLineBreak(part.contentType)) {
            qCWarning(lcPlatform) << "http multipart: dropped a part with an unsafe name";
            continue;
        }
        out += "--" + boundary + "\r\n";
        out += "Content-Disposition: form-data; name=\"" + part.name + '"';
        if (!part.fileName.isEmpty()) out += "; filename=\"" + part.fileName + '"';
        out += "\r\n";
        if (!part.contentType.isEmpty()) out += "Content-Type: " + part.contentType + "\r\n";
        out += "\r\n";
        out += part.data;
        out += "\r\n";
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

QByteArray HttpClient::multipartContentType(const QByteArray& boundary) {
    return "multipart/form-data; boundary=" + boundary;
}
