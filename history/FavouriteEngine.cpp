/*
 * Lists, removes and clears a user's subscriptions through form posts. Each request takes the
 * identity once, builds its parameters from it and goes through one shared sender, which passes a
 * fresh answer either to the success handler or to the error handler. Being signed in or not
 * decides the identifying field and, for listing and clearing, also the address. Nothing is kept
 * here between calls, so a caller gets the current list only by asking for it again.
 */
#include "history/FavouriteEngine.h"

#include "foundation/AppGlobals.h"
#include "platform/Crypto.h"
#include "history/FormPost.h"
#include "history/HistoryLog.h"
#include "foundation/UserInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

const QString kAgentType = QStringLiteral("81");

// `name` is the form field that identifies the user and `value` its content; `signedIn` also goes
// to FormPost::request. All three belong together, so a request should take them from one
// identity() call.
struct Identity {
    bool signedIn;
    QString name;
    QString value;
};

Identity identity() {
    // The flag and the user are read separately, so the user may be null even when the flag is
    // set. The value is then empty while the request still takes the signed-in form.
    if (isSignedIn.load()) {
        const auto user = currentUser();
        return {true, QStringLiteral("authcookie"), user ? user->authcookie().value_or(QString()) : QString()};
    }
    return {false, QStringLiteral("ckuid"), deviceId};
}

// The reply object when the service reports success.
std::optional<QJsonObject> successReply(const HttpResponse& response) {
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    // The code has to be a JSON string: toString() gives an empty string for a missing or numeric
    // code, which counts as no success, as does a body that is not an object.
    if (!doc.isObject() || doc.object().value(QLatin1String("code")).toString() != QLatin1String("A00000")) {
        return std::nullopt;
    }
    return doc.object();
}

}  // namespace

FavouriteEngine::FavouriteEngine(QObject* parent) : HttpEngine(parent) {}

// The hash covers the UTF-8 bytes of the same identity value the request carries, so both must
// come from one Identity.
QString FavouriteEngine::antiCsrf(const QString& identity) { return Crypto::md5Hex(identity.toUtf8()); }

namespace {

// Sends one request; `onSuccess` gets the reply of a fresh successful answer,
// every other answer goes to `onError`.
template <typename Send>
QPointer<HttpOperation> sendFavourite(Send send, const HttpRequest& request, const char* what,
                                      std::function<void(const QJsonObject&)> onSuccess,
                                      FavouriteEngine::ErrorHandler onError) {
    // The handlers move into the completion because the answer can arrive after the calling method
    // has returned. `what` is kept as a bare pointer, so callers have to pass a string literal or
    // other text that lives as long.
    return send(request, [what, onSuccess = std::move(onSuccess), onError = std::move(onError)](const HttpResponse& response) {
        // A cached answer ends here without calling either handler.
        if (response.fromCache) return;
        if (!HttpEngine::isFailure(response)) {
            if (const auto reply = successReply(response)) {
                onSuccess(*reply);
                return;
            }
        }
        qCWarning(lcHistory).noquote() << what << "failed:"
                                       << (HttpEngine::isFailure(response) ? HttpEngine::errorText(response)
                                                                           : QStringLiteral("not a success reply"));
        // The response may be one that isFailure() accepts, such as a reply with another code, so
        // a handler cannot count on an HTTP error status.
        if (onError) onError(response);
    });
}

}  // namespace

QPointer<HttpOperation> FavouriteEngine::getAllSubscriptions(ListHandler onDone, ErrorHandler onError) {
    const Identity id = identity();
    const QString url = id.signedIn ? FormPost::address(QStringLiteral("favourite"), QStringLiteral("/apis/velmrc/getqd"))
                                    : FormPost::address(QStringLiteral("favouriteAnonymous"), QStringLiteral("/apis/urc/getqd"));
    const FormPost::Params params{{id.name, id.value}, {QStringLiteral("agent_type"), kAgentType}};
    // The lambda gives the free function access to this object's sendRequest. It is called before
    // sendFavourite returns and is not kept in the completion.
    return sendFavourite(
        [this](const HttpRequest& r, HttpClient::Completion done) { return sendRequest(r, std::move(done)); },
        FormPost::request(url, params, id.signedIn), "getAllSubscriptions",
        [onDone](const QJsonObject& reply) {
            QList<FavouriteItem> items;
            // A missing or mistyped level reads as an empty object or array, so a success reply
            // without entries still calls `onDone`, with an empty list.
            const QJsonArray entries =
                reply.value(QLatin1String("data")).toObject().value(QLatin1String("data")).toArray();
            for (const QJsonValue& entry : entries) items.append(FavouriteItem::fromEntry(entry.toObject()));
            if (onDone) onDone(items);
        },
        std::move(onError));
}

// On success `onDone` gets an empty list, which reports the removal and not what is left. A caller
// that shows the list has to drop the item itself or call getAllSubscriptions again.
QPointer<HttpOperation> FavouriteEngine::unSubscribe(const FavouriteItem& item, ListHandler onDone,
                                                     ErrorHandler onError) {
    const Identity id = identity();
    const FormPost::Params params{
        {id.name, id.value},
        {QStringLiteral("antiCsrf"), antiCsrf(id.value)},
        {QStringLiteral("agent_type"), kAgentType},
        {QStringLiteral("subKey"), QString::number(item.subKey)},
        {QStringLiteral("channelId"), QString::number(item.categoryId)},
        {QStringLiteral("subType"), QString::number(item.subType)},
    };
    // Both kinds of identity use the same address here; only the identity parameters and the flag
    // passed to FormPost::request differ.
    return sendFavourite(
        [this](const HttpRequest& r, HttpClient::Completion done) { return sendRequest(r, std::move(done)); },
        FormPost::request(FormPost::address(QStringLiteral("subscription"), QStringLiteral("/dingyue/api/unsubscribe.action")),
                          params, id.signedIn),
        "unSubscribe", [onDone](const QJsonObject&) { if (onDone) onDone({}); }, std::move(onError));
}

QPointer<HttpOperation> FavouriteEngine::deleteAllSubscriptions(ListHandler onDone, ErrorHandler onError) {
    const Identity id = identity();
    const QString url =
        id.signedIn
            ? FormPost::address(QStringLiteral("favourite"), QStringLiteral("/apis/watchlater/deleteAllSubscriptions.action"))
            : FormPost::address(QStringLiteral("favouriteAnonymous"), QStringLiteral("/apis/uwl/deleteAllSubscriptions.action"));
    // No item is named, unlike in unSubscribe: the identity alone tells whose subscriptions are
    // meant.
    const FormPost::Params params{
        {id.name, id.value},
        {QStringLiteral("antiCsrf"), antiCsrf(id.value)},
        {QStringLiteral("agent_type"), kAgentType},
    };
    return sendFavourite(
        [this](const HttpRequest& r, HttpClient::Completion done) { return sendRequest(r, std::move(done)); },
        FormPost::request(url, params, id.signedIn), "deleteAllSubscriptions",
        [onDone](const QJsonObject&) { if (onDone) onDone({}); }, std::move(onError));
}
