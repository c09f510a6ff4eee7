/*
 * Asks the web services about albums, videos and the signed-in account, and reads their replies.
 * The queries share one path: refuse an empty id, build an address with percent-encoded parts, let
 * fetch() send it and write the log, then decode the body as an envelope, a plain object or raw
 * text. An envelope is an object whose "code" is the success text and which has a "data" key. The
 * requests block the calling thread, so the main thread should use the asynchronous variant, which
 * works on a background queue and reports on the main one. Failures come back as nullopt or false.
 */
#include "foundation/Utils.h"

#include "foundation/AppGlobals.h"
#include "foundation/AppLog.h"
#include "platform/HttpClient.h"
#include "foundation/ServiceConfig.h"
#include "foundation/UserInfo.h"
#include "platform/Dispatch.h"

#include <QJsonArray>
#include <QPointer>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>
#include <QUrl>

namespace {

const char kSuccessCode[] = "A00000";
// 100 * 1000 ms, that is 100 seconds, for the calls that pass it.
constexpr int kLongTimeoutMs = 100 * 1000;

// Only a top-level object or array counts as a parsed reply.
std::optional<QJsonValue> parseContainer(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    if (doc.isObject()) return QJsonValue(doc.object());
    if (doc.isArray()) return QJsonValue(doc.array());
    return std::nullopt;
}

// The raw bytes are tried first, so "=" inside a proper JSON reply does no harm. With `var
// info={"a":1}` that attempt fails, "=" is found at index 8, and the text from index 9 on,
// `{"a":1}`, is parsed. A body with no "=" at all is given up.
std::optional<QJsonValue> parseReply(const QByteArray& body, const QString& text) {
    if (body.isEmpty()) return std::nullopt;
    if (auto whole = parseContainer(body)) return whole;
    // Some services answer "var name={...}": drop everything up to the first "=".
    const qsizetype assignment = text.indexOf(QLatin1Char('='));
    if (assignment < 0) return std::nullopt;
    return parseContainer(text.mid(assignment + 1).toUtf8());
}

// Sends the request and writes the operation's log lines. Nothing when the
// transfer failed or (with `noBodyLine`) the body is empty. `secret`, when
// given, is kept out of the log.
std::optional<HttpResponse> fetch(const QString& name, const HttpRequest& request, bool noBodyLine,
                                  const QString& secret = QString()) {
    // Blocks until the transfer ends. The HTTP status is logged but not judged: an error page with
    // a body is returned like any other reply, and the caller's parsing has to reject it.
    const HttpResponse response = HttpClient::shared().sendSync(request);
    if (response.transferFailed()) {
        QString reason = response.errorString;
        // The order matters. The full address is replaced first, by its form without the query;
        // masking the secret earlier would change the address inside the message, and it would no
        // longer be found. The last two steps catch the secret standing alone, plain or
        // percent-encoded.
        if (!secret.isEmpty()) {
            reason.replace(request.url.toString(), request.url.toString(QUrl::RemoveQuery));
            reason.replace(QString::fromUtf8(request.url.toEncoded()), request.url.toString(QUrl::RemoveQuery));
            reason.replace(secret, QStringLiteral("***"));
            reason.replace(ServiceConfig::percentEncoded(secret), QStringLiteral("***"));
        }
        qCWarning(lcApp).noquote() << QStringLiteral("%1 Httperror:%2%3").arg(name, reason).arg(response.errorCode);
        return std::nullopt;
    }
    qCInfo(lcApp).noquote() << QStringLiteral("%1 HttpResponseCode:%2").arg(name).arg(response.status);
    if (noBodyLine && response.body.isEmpty()) {
        qCWarning(lcApp).noquote() << QStringLiteral("%1 responseData is nil.").arg(name);
        return std::nullopt;
    }
    return response;
}

// Malformed bytes give nullopt instead of a text with replacement characters. The decoding happens
// when the result is turned into a QString, so hasError() has to be asked after that line.
std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

bool isMissing(const QString& id) { return id.isEmpty(); }

}  // namespace

// Bare bytes carry no charset, so the text for the "var name=" fallback is read as UTF-8. The
// overload below takes the text from the response instead.
std::optional<QJsonValue> Utils::parseResponsedDataToDictionary(const QByteArray& body) {
    return parseReply(body, QString::fromUtf8(body));
}

std::optional<QJsonValue> Utils::parseResponsedDataToDictionary(const HttpResponse& response) {
    if (response.body.isEmpty()) return std::nullopt;
    return parseReply(response.body, response.text());
}

// Stricter than parseReply(): no "var name=" fallback, and a top-level array gives nullopt.
std::optional<QJsonObject> Utils::replyObject(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) return std::nullopt;
    return doc.object();
}

// "code" must be a text, so a numeric code fails. "data" has to be present but may hold anything:
// {"code":"A00000","data":null} passes, and readers of the data must cope with null.
bool Utils::isSuccessEnvelope(const QJsonValue& reply) {
    if (!reply.isObject()) return false;
    const QJsonObject object = reply.toObject();
    const QJsonValue code = object.value(QLatin1String("code"));
    return code.isString() && code.toString() == QLatin1String(kSuccessCode) && object.contains(QLatin1String("data"));
}

// Call it after isSuccessEnvelope(). For a reply that is no object the result is an undefined
// value, not an error.
QJsonValue Utils::envelopeData(const QJsonValue& reply) {
    return reply.toObject().value(QLatin1String("data"));
}

// Returns the "data" part alone, whatever its type. An empty id, a failed transfer, an unreadable
// body and a refused envelope all look the same to the caller: nullopt.
std::optional<QJsonValue> Utils::queryAlbumInfoByAlbumId(const QString& albumId) {
    if (isMissing(albumId)) return std::nullopt;
    const QString name = QStringLiteral("queryAlbumInfoByAlbumId");
    const QUrl url = ServiceConfig::instance().url(
        QStringLiteral("videoInfo"),
        QStringLiteral("/a/%1?src=%2")
            .arg(ServiceConfig::percentEncoded(albumId),
                 ServiceConfig::percentEncoded(ServiceConfig::instance().clientSourceKey())));
    const auto response = fetch(name, HttpRequest::uncachedGet(url, kLongTimeoutMs), true);
    if (!response) return std::nullopt;
    const auto reply = parseResponsedDataToDictionary(*response);
    if (!reply || !isSuccessEnvelope(*reply)) return std::nullopt;
    return envelopeData(*reply);
}

// Hands back the body as text without parsing it or looking at its "code"; judging the content is
// left to the caller.
std::optional<QString> Utils::queryVideoInfoByTvid(const QString& tvid, const QString& vid) {
    if (isMissing(tvid) || isMissing(vid)) return std::nullopt;
    const QUrl url = ServiceConfig::instance().url(
        QStringLiteral("videoInfo"),
        QStringLiteral("/vi/%1/%2/?src=%3")
            .arg(ServiceConfig::percentEncoded(tvid), ServiceConfig::percentEncoded(vid),
                 ServiceConfig::percentEncoded(ServiceConfig::instance().clientSourceKey())));
    const auto response = fetch(QStringLiteral("queryVideoInfoByTvid"), HttpRequest::serviceFormPost(url), true);
    if (!response) return std::nullopt;
    return strictUtf8(response->body);
}

namespace {
QUrl dolvAlbumUrl(const QString& albumId) {
    return ServiceConfig::instance().url(
        QStringLiteral("albumInfo"),
        QStringLiteral("/r/dolv/album/b/%1/json/?src=%2")
            .arg(ServiceConfig::percentEncoded(albumId),
                 ServiceConfig::percentEncoded(ServiceConfig::instance().clientSourceKey())));
}
}  // namespace

// Sends the same request as queryAlbumInfoByAlbumIdUsingDolv(), but returns the unparsed text.
std::optional<QString> Utils::queryVideoInfoByAlbumIdUsingDolv(const QString& albumId) {
    if (isMissing(albumId)) return std::nullopt;
    const auto response = fetch(QStringLiteral("queryVideoInfoByAlbumIdUsingDolv"),
                                HttpRequest::serviceFormPost(dolvAlbumUrl(albumId)), true);
    if (!response) return std::nullopt;
    return strictUtf8(response->body);
}

std::optional<QJsonObject> Utils::queryAlbumInfoByAlbumIdUsingDolv(const QString& albumId) {
    if (isMissing(albumId)) return std::nullopt;
    const QString name = QStringLiteral("queryAlbumInfoByAlbumIdUsingDolv");
    const auto response = fetch(name, HttpRequest::serviceFormPost(dolvAlbumUrl(albumId)), true);
    if (!response) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(response->body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // A valid array parses without an error, so errorString() would have nothing useful to
        // say; that case needs its own reason.
        const QString reason = error.error != QJsonParseError::NoError ? error.errorString()
                                                                        : QStringLiteral("top-level value is not an object");
        qCWarning(lcApp).noquote() << QStringLiteral("%1 JSONObjectWithData error:%2").arg(name, reason);
        return std::nullopt;
    }
    return doc.object();
}

// False covers "not logged in remotely" as well as no user, no cookie, a failed request and an
// unreadable reply, so it cannot be taken as a definite no from the service.
bool Utils::isHasRemoteLogin() {
    // One reference for the whole call: sign-out on the main thread may drop it.
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    if (!user) return false;
    const std::optional<QString> cookie = user->authcookie();
    if (!cookie || cookie->isEmpty()) return false;

    // The cookie travels in the address: never over plain http, whatever the hosts file says.
    const QUrl url = ServiceConfig::urlOnHost(
        ServiceConfig::secureHost(ServiceConfig::instance().host(QStringLiteral("account"))),
        QStringLiteral("/apis/user/info.action?fields=ablogin&authcookie=%1").arg(ServiceConfig::percentEncoded(*cookie)));
    // The cookie is passed as the secret so that fetch() masks it in the error line. With
    // noBodyLine false an empty body gets through, and the parse below turns it into false.
    const auto response =
        fetch(QStringLiteral("isHasRemoteLogin"), HttpRequest::uncachedGet(url, kLongTimeoutMs), false, *cookie);
    if (!response) return false;

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(response->body, &error);
    // For a top-level array doc.object() is empty, so the envelope test fails as well.
    if (error.error != QJsonParseError::NoError || !isSuccessEnvelope(QJsonValue(doc.object()))) return false;

    const QJsonValue ablogin = envelopeData(QJsonValue(doc.object())).toObject().value(QLatin1String("ablogin"));
    // The flag is accepted as a boolean, a number or a text. As numbers, 1 and -1 mean true, while
    // 0.5 truncates to 0 and means false.
    if (ablogin.isBool()) return ablogin.toBool();
    if (ablogin.isDouble()) {
        const double value = ablogin.toDouble();
        return value >= 1.0 || value <= -1.0;  // the integer reading truncates toward zero
    }
    if (ablogin.isString()) return integerReading(ablogin.toString()) != 0;
    return false;
}

// Answers from the local user record without asking the service. Holding the shared pointer keeps
// that record alive between the null test and the read.
bool Utils::isPhoneBinded() {
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    return user && user->phoneNumber().has_value();
}

void Utils::clearCookie() { HttpClient::shared().clearCookies(); }

// `done` must be callable, since it is invoked without a test, and it gets nullopt when the query
// fails. A context that is destroyed in the meantime drops the call.
void Utils::queryAlbumInfoByAlbumIdUsingDolvAsync(const QString& albumId, QObject* context,
                                                  std::function<void(const std::optional<QJsonObject>&)> done) {
    QPointer<QObject> guard(context);
    // A QPointer is null both when no context was given and when the context has died. This flag
    // tells the two apart: without a context `done` still runs.
    const bool hasContext = context != nullptr;
    dispatchGlobal([albumId, guard, hasContext, done = std::move(done)] {
        const std::optional<QJsonObject> info = queryAlbumInfoByAlbumIdUsingDolv(albumId);
        dispatchMain([guard, hasContext, done, info] {
            // Tested on the main thread right before the call. The check holds for a context that
            // is destroyed on that same thread, because nothing can then delete it between the two
            // lines.
            if (hasContext && !guard) return;
            done(info);
        });
    });
}
