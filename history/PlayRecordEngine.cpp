/*
 * Builds the form requests for play records, sends them on the main thread and turns the answers
 * into calls on the store. A request operation picks a family of host, path and identity,
 * assembles its parameters and hands them to post(), which counts uploads and deletions until they
 * are answered. mergePlayRecord() relies on that count: it lets the store send its pending work
 * first and fetches the service's list once the count is zero. The count and the put-off fetch
 * belong to the main thread and have no lock; only the last upload address is guarded by the
 * mutex.
 */
#include "history/PlayRecordEngine.h"

#include "platform/Numbers.h"
#include "foundation/AppGlobals.h"
#include "platform/Dispatch.h"
#include "history/FormPost.h"
#include "history/HistoryLog.h"
#include "platform/NotificationCenter.h"
#include "history/PlayRecordDBManager.h"
#include "foundation/UserInfo.h"
#include "foundation/Utils.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace {

const QString kSignedInHost = QStringLiteral("playRecord");
const QString kAnonymousHost = QStringLiteral("playRecordAnonymous");
const QString kAgentType = QStringLiteral("81");
const QString kThisTerminal = QStringLiteral("12");

struct Family {
    bool signedIn;
    QString host;
    QString prefix;
    QString identityName;
    QString identityValue;
};

// Host, path and identity are chosen together, so a request cannot mix the two families. A missing
// user or cookie gives an empty identity value, and the request is still built.
Family family(bool signedIn) {
    if (signedIn) {
        const auto user = currentUser();
        return {true, kSignedInHost, QStringLiteral("/apis/velmrc/"), QStringLiteral("auth"),
                user ? user->authcookie().value_or(QString()) : QString()};
    }
    return {false, kAnonymousHost, QStringLiteral("/apis/urc/"), QStringLiteral("ckuid"), deviceId};
}

// For a signed-in user "setrc" gives the path "/apis/velmrc/setrc"; the prefix already ends in a
// slash.
QString address(const Family& f, const char* operation) {
    return FormPost::address(f.host, f.prefix + QLatin1String(operation));
}

// The reply's object when it is JSON with a "code"; nothing otherwise.
std::optional<QJsonObject> replyObject(const HttpResponse& response) {
    if (HttpEngine::isFailure(response)) return std::nullopt;
    std::optional<QJsonObject> reply = Utils::replyObject(response.body);
    if (!reply || !reply->contains(QLatin1String("code"))) return std::nullopt;
    return reply;
}

// A delivered reply is not enough: "code" must be the text "A00000". A numeric code reads as an
// empty string here and so counts as a refusal.
bool succeeded(const HttpResponse& response) {
    const auto reply = replyObject(response);
    return reply && reply->value(QLatin1String("code")).toString() == QLatin1String("A00000");
}

QString wholeSeconds(double seconds) {
    return QString::number(Numbers::integerOf<qint64>(seconds).value_or(0));
}

}  // namespace

PlayRecordEngine::PlayRecordEngine(QObject* parent) : HttpEngine(parent) {}

// Reply handlers read the pointer when the answer arrives, not when the request is sent, so the
// store must outlive those answers or be unset first.
void PlayRecordEngine::setStore(PlayRecordDBManager* store) { m_store = store; }


QString PlayRecordEngine::URL_UPLOAD_PLAYRECORD() const {
    std::lock_guard lock(m_mutex);
    return m_lastUploadUrl;
}

QPointer<HttpOperation> PlayRecordEngine::post(const HttpRequest& request, bool isWrite, ResponseHandler onReply) {
    // Captures copies, because off the main thread it runs after post() has returned.
    auto send = [this, request, isWrite, onReply]() -> QPointer<HttpOperation> {
        if (isWrite) ++m_pendingWrites;
        return sendRequest(request, [this, isWrite, onReply](const HttpResponse& response) {
            // The outcome reaches the store before the write is counted as finished, so a fetch
            // started by writeFinished() merges into a store that already knows it.
            if (onReply) onReply(response);
            if (isWrite) writeFinished();
        });
    };
    if (isMainThread()) return send();
    // The engine may be destroyed before the main thread gets to this; the guard is tested before
    // send uses its captured this.
    const QPointer<PlayRecordEngine> guard(this);
    dispatchMain([guard, send] {
        if (guard) send();
    });
    return nullptr;
}

void PlayRecordEngine::writeFinished() {
    if (m_pendingWrites > 0) --m_pendingWrites;
    if (m_pendingWrites == 0 && m_fetchAfterWrites) {
        // Cleared before the fetch, so one merge leads to one fetch however many writes follow.
        // The fetch is not a write and leaves the count alone.
        m_fetchAfterWrites = false;
        getRecentlyPlayRecordByFlag(0, isSignedIn.load());
    }
}

QPointer<HttpOperation> PlayRecordEngine::uploadPlayRecord(const QString& tvId, float playTime,
                                                           const QDateTime& updateTime, bool loginStatus) {
    const Family f = family(loginStatus && isSignedIn.load());
    const QString ad = QString::number(updateTime.isValid() ? updateTime.toSecsSinceEpoch() : 0);
    FormPost::Params params{{QStringLiteral("tvId"), tvId}};
    if (!f.signedIn) params.append({f.identityName, f.identityValue});
    params.append({QStringLiteral("videoPlayTime"), wholeSeconds(playTime)});
    params.append({QStringLiteral("terminalId"), kThisTerminal});
    if (f.signedIn) params.append({f.identityName, f.identityValue});
    params.append({QStringLiteral("agent_type"), kAgentType});
    params.append({QStringLiteral("ad"), ad});

    const QString url = address(f, "setrc");
    {
        // Uploads may be started from several threads, and the address may be read from another.
        std::lock_guard lock(m_mutex);
        m_lastUploadUrl = url;
    }
    qCInfo(lcHistory).noquote() << QStringLiteral("playrecord:%1").arg(FormPost::describe(params, QStringLiteral("auth")));

    // The outcome is reported under the family really used: with loginStatus true but the
    // signed-in flag clear, the request goes out anonymously and is reported as false.
    const bool reportedStatus = f.signedIn;
    return post(FormPost::request(url, params, f.signedIn), true,
                [this, tvId, reportedStatus, updateTime](const HttpResponse& response) {
        // A cached answer does not show that the service took this position, so neither outcome is
        // recorded. post() still counts the write as answered.
        if (response.fromCache) return;
        if (response.transferFailed()) qCWarning(lcHistory) << "fail to upload playrecord";
        if (!m_store) return;
        if (succeeded(response)) m_store->successToUploadByInterface(tvId, reportedStatus, updateTime);
        else m_store->failedToUploadByInterface(tvId, reportedStatus);
    });
}

QPointer<HttpOperation> PlayRecordEngine::getRecentlyPlayRecordByFlag(int flag, bool loginStatus) {
    const Family f = family(loginStatus && isSignedIn.load());
    const FormPost::Params params{
        {f.identityName, f.identityValue},
        {QStringLiteral("only_long"), flag == 0 ? QStringLiteral("0") : QStringLiteral("1")},
        {QStringLiteral("agent_type"), kAgentType},
        {QStringLiteral("limit"), QStringLiteral("20")},
    };
    return post(FormPost::request(address(f, "getrc"), params, f.signedIn), false, [this](const HttpResponse& response) {
        if (response.fromCache) return;
        if (isFailure(response)) {
            qCWarning(lcHistory).noquote() << QStringLiteral("getRecentlyPlayRecordByFlag ERROR: %1").arg(errorText(response));
            return;
        }
        const auto reply = replyObject(response);
        // A refused fetch leaves the store untouched and posts no notification.
        if (!reply || reply->value(QLatin1String("code")).toString() != QLatin1String("A00000")) return;
        // A missing or non-array "data" reads as an empty array: nothing is merged, but the
        // notification below is still posted.
        for (const QJsonValue& element : reply->value(QLatin1String("data")).toArray()) {
            if (element.isObject() && m_store) m_store->updatePlayRecord(element.toObject().toVariantMap(), 0);
        }
        // Posted once after the whole loop, so observers reading the list then see all merged
        // records.
        NotificationCenter::defaultCenter().post(QStringLiteral("RECORD_DB_UPDATE_DONE"));
    });
}

QPointer<HttpOperation> PlayRecordEngine::deleteSinglePlayRecord(const QString& tvId) {
    const Family f = family(isSignedIn.load());
    const FormPost::Params params{
        {f.identityName, f.identityValue},
        {QStringLiteral("tvId"), tvId},
        {QStringLiteral("com"), QStringLiteral("1")},
        {QStringLiteral("agent_type"), kAgentType},
    };
    const bool reportedStatus = f.signedIn;
    return post(FormPost::request(address(f, "delrc"), params, f.signedIn), true,
                [this, tvId, reportedStatus](const HttpResponse& response) {
                    if (response.fromCache) return;
                    // Only logs; control goes on to report the outcome to the store, unlike in
                    // deleteAllPlayRecord(), which returns here.
                    if (response.transferFailed()) {
                        qCWarning(lcHistory).noquote()
                            << QStringLiteral("deleteSinglePlayRecord ERROR:%1").arg(errorText(response));
                    }
                    if (!m_store) return;
                    if (succeeded(response)) m_store->successToDeleteByInterface(tvId, reportedStatus);
                    else m_store->failedToDeleteByInterface(tvId, reportedStatus);
                });
}

QPointer<HttpOperation> PlayRecordEngine::deleteAllPlayRecord() {
    const Family f = family(isSignedIn.load());
    const FormPost::Params params{
        {f.identityName, f.identityValue},
        {QStringLiteral("agent_type"), kAgentType},
    };
    // The store keeps the records marked until the service confirms; what it
    // fails to delete goes out one by one in the next upload pass.
    const QString userId = PlayRecordDBManager::currentUserId();
    // Fixed at sending along with the user id, since somebody else may be signed in by the time
    // the answer arrives.
    const bool signedIn = f.signedIn;
    return post(FormPost::request(address(f, "delall"), params, f.signedIn), true,
                [this, userId, signedIn](const HttpResponse& response) {
                    if (response.fromCache) return;
                    if (response.transferFailed()) {
                        qCWarning(lcHistory).noquote()
                            << QStringLiteral("deleteAllPlayRecord ERROR:%1").arg(errorText(response));
                        return;
                    }
                    if (signedIn && succeeded(response) && m_store) m_store->successToDeleteAllByInterface(userId);
                });
}

// Moves itself to the main thread first, because it reads and sets the unlocked write count and
// fetch flag.
void PlayRecordEngine::mergePlayRecord() {
    if (!isMainThread()) {
        const QPointer<PlayRecordEngine> guard(this);
        dispatchMain([guard] {
            if (guard) guard->mergePlayRecord();
        });
        return;
    }
    // Pending deletions and uploads go out before the fetch; otherwise the service's list could
    // still hold records deleted here and positions older than the local ones.
    if (m_store) m_store->uploadToServer();
    // Requests the pass queued from here were counted at once; any it handed
    // over from another thread arrive before this runs.
    const QPointer<PlayRecordEngine> guard(this);
    dispatchMain([guard] {
        if (!guard) return;
        // With two uploads unanswered the flag is set, their answers take the count from 2 to 0,
        // and writeFinished() then starts the fetch. With none pending it starts now.
        if (guard->m_pendingWrites == 0) guard->getRecentlyPlayRecordByFlag(0, isSignedIn.load());
        else guard->m_fetchAfterWrites = true;
    });
}

void PlayRecordEngine::scheduleRecentPlayRecordFetch(int delayMs) {
    const QPointer<PlayRecordEngine> guard(this);
    dispatchMainAfter(delayMs, [guard] {
        // The flag is tested when the delay ends, so signing out in the meantime drops the fetch.
        if (guard && isSignedIn.load()) guard->getRecentlyPlayRecordByFlag(0, true);
    });
}
