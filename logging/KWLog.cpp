/*
 * Turns an event's keys into one GET to the statistics host and decides what happens when that
 * request fails. eventParams lays the event's keys over the common set, requestUrlText makes the
 * address, and startRequest sends it; a failure then leads to resendRequest or into the store.
 * From there on the finished address text is what gets stored, resent and deleted, and m_resending
 * holds the addresses being resent. The members have no lock and rely on deferToMain to bring
 * callers onto the main thread.
 */
#include "logging/KWLog.h"

#include "foundation/AppGlobals.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "foundation/KWIdentifier.h"
#include "logging/KWLogDBManager.h"
#include "logging/LoggingLog.h"
#include "foundation/ServiceConfig.h"
#include "foundation/UserInfo.h"

#include <QDateTime>

#include <utility>
#include <QRandomGenerator>
#include <QUrl>

namespace {

constexpr int kRequestTimeoutMs = 30000;

HttpRequest getRequest(const QUrl& url) { return HttpRequest::uncachedGet(url, kRequestTimeoutMs); }

bool sendable(const QUrl& url) {
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace

// Delegates with a null store, so the constructor body has nothing to attach to; store() calls
// setLogger later, once the opener has run.
KWLog::KWLog(StoreOpener openStore, Clock clock, QObject* parent) : KWLog(static_cast<KWLogDBManager*>(nullptr), std::move(clock), parent) {
    m_openStore = std::move(openStore);
}

KWLog::KWLog(KWLogDBManager* store, Clock clock, QObject* parent)
    : QObject(parent), m_store(store), m_clock(std::move(clock)) {
    // Has to be in place before the ids are set below, because timeStamp goes through m_clock and
    // calling an empty std::function throws.
    if (!m_clock) m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    const KWIdentifier identity;
    m_pingbackDic.insert(QStringLiteral("pf"), QStringLiteral("1"));
    m_pingbackDic.insert(QStringLiteral("p"), QStringLiteral("11"));
    m_pingbackDic.insert(QStringLiteral("p1"), QStringLiteral("115"));
    m_pingbackDic.insert(QStringLiteral("u"), deviceId);
    m_pingbackDic.insert(QStringLiteral("v"), identity.kwVersion());
    m_pingbackDic.insert(QStringLiteral("channelid"), identity.kwChannelId());
    m_pingbackDic.insert(QStringLiteral("s1"), QStringLiteral("1"));
    m_pingbackDic.insert(QStringLiteral("pu"), QString());
    resetPUPingback();
    m_startupid = timeStamp();
    m_playid = timeStamp();
    if (m_store) m_store->setLogger(this);
}

KWLog::~KWLog() = default;

// ---- Common values -------------------------------------------------------

void KWLog::resetPUPingback() {
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    const std::optional<QString> userId = user ? user->userId() : std::nullopt;
    m_pingbackDic.insert(QStringLiteral("pu"), userId.value_or(QString()));
}

// Rounds to the nearest second instead of cutting off: 1700000000600 ms gives "1700000001".
QString KWLog::timeStamp() const { return QString::asprintf("%.0f", double(nowMs()) / 1000.0); }

double KWLog::timeStampMS() const { return double(nowMs()); }

QString KWLog::nowPlusOne() const { return QString::number(timeStamp().toLongLong() + 1); }

// With a start at 1700000000600 ms the start-up id is 1700000001, so 100 ms later the result is
// 1700000000700 - 1700000001000 = -300.
QString KWLog::ctm() const {
    // Measured from the start-up second, so it can be negative just after start.
    return QString::asprintf("%.0f", timeStampMS() - double(m_startupid.toLongLong()) * 1000.0);
}

QString KWLog::offline() const { return isNetworkReachable.load() ? QStringLiteral("1") : QStringLiteral("0"); }

QString KWLog::percentEscaped(const QString& text) { return ServiceConfig::percentEncoded(text); }

// QVariantMap iterates in key order, so equal sets give the same text. {"b": "x y", "a": 5}
// becomes a=5&b=x%20y, and an empty value still yields "key=".
QString KWLog::queryString(const QVariantMap& params) {
    QStringList pairs;
    pairs.reserve(params.size());
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        const QVariant& value = it.value();
        QString text;
        switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
            text = value.toString();
            break;
        default:
            text = percentEscaped(value.toString());
        }
        pairs.append(percentEscaped(it.key()) + QLatin1Char('=') + text);
    }
    return pairs.join(QLatin1Char('&'));
}

// Screen 0 is "display", screen 1 "display1", screen 2 "display2"; a 1920 by 1080 screen reads
// "1920*1080".
QVariantMap KWLog::environmentDisplayKeys(const QList<QSize>& screens) {
    QVariantMap keys;
    for (int i = 0; i < screens.size(); ++i) {
        const QString key = i == 0 ? QStringLiteral("display") : QStringLiteral("display%1").arg(i);
        keys.insert(key, QString::asprintf("%.f*%.f", double(screens[i].width()), double(screens[i].height())));
    }
    return keys;
}

QVariantMap KWLog::eventParams(const QVariantMap& own) {
    resetPUPingback();
    QVariantMap params = m_pingbackDic;
    for (auto it = own.constBegin(); it != own.constEnd(); ++it) params.insert(it.key(), it.value());
    // Inserted last so that an event cannot set its own "rn". The cast makes it a signed 32-bit
    // number, so it may be negative.
    params.insert(QStringLiteral("rn"), QString::number(qint32(QRandomGenerator::global()->generate())));
    return params;
}

bool KWLog::deferToMain(std::function<void()> fn) {
    if (isMainThread()) return false;
    // The callers' fn carries a raw this, so the guard skips it if the logger is destroyed before
    // the main thread gets to it.
    QPointer<KWLog> self(this);
    dispatchMain([self, fn = std::move(fn)] {
        if (self) fn();
    });
    return true;
}

// ---- Sending ---------------------------------------------------------------

KWLog::Outcome KWLog::outcomeOf(const HttpResponse& response) {
    // Tested first, so a cancelled request is neither retried nor kept. Statuses outside 200-299
    // and 400-599, a 304 for instance, also end as Ignored.
    if (response.cancelled) return Outcome::Ignored;
    if (response.transferFailed()) return Outcome::Failure;
    if (response.status >= 200 && response.status < 300) return Outcome::Success;
    if (response.status >= 400 && response.status < 600) return Outcome::Failure;
    return Outcome::Ignored;
}

QString KWLog::describe(const HttpResponse& response) {
    if (response.transferFailed()) return response.errorString;
    return QStringLiteral("HTTP status %1").arg(response.status);
}

QString KWLog::requestUrlText(const QVariantMap& params) {
    const QString host = ServiceConfig::instance().host(QStringLiteral("stats"));
    if (host.isEmpty()) return QString();
    // Kept in QUrl's own encoded form, so a kept address is sent again byte for byte.
    return QUrl(host + QStringLiteral("/b?") + queryString(params)).toString(QUrl::FullyEncoded);
}

KWLogDBManager* KWLog::store() {
    if (!m_store && m_openStore) {
        // Emptying m_openStore before the call means the opener runs at most once, even when it
        // returns null; keep() then does nothing.
        m_store = std::exchange(m_openStore, {})();
        if (m_store) m_store->setLogger(this);
    }
    return m_store;
}

void KWLog::keep(const QString& url) {
    if (KWLogDBManager* kept = store()) kept->saveKWLogInLocal(url);
}

void KWLog::startRequest(const QVariantMap& params) {
    if (deferToMain([=, this] { startRequest(params); })) return;
    const QString url = requestUrlText(params);
    if (url.isEmpty()) {
        qCWarning(lcLogging) << "no usage-statistics host is configured; event dropped";
        return;
    }
    qCInfo(lcLogging).noquote() << QStringLiteral("__log:%1").arg(url);
    HttpClient::shared().send(getRequest(QUrl(url)),
                              [this, url](const HttpResponse& response) {
                                  if (outcomeOf(response) != Outcome::Failure) return;
                                  qCWarning(lcLogging).noquote()
                                      << QStringLiteral("error :%1").arg(describe(response));
                                  // One immediate retry at most: resendRequest answers its own
                                  // failure by keeping the address, not by coming back here.
                                  if (isNetworkReachable.load()) resendRequest(url);
                                  else keep(url);
                              },
                              this);
}

void KWLog::resendRequest(const QString& url) {
    if (deferToMain([=, this] { resendRequest(url); })) return;
    const QUrl address(url);
    if (!sendable(address)) {
        // Never sendable, so never kept either.
        qCWarning(lcLogging) << "dropping a kept request that is not an http address";
        // Without the delete, the store would hand this address back at each return of the
        // network.
        if (KWLogDBManager* kept = store()) kept->deleteKWLogInLocal(url);
        return;
    }
    if (m_resending.contains(url)) return;
    m_resending.insert(url);
    HttpClient::shared().send(getRequest(address),
                              [this, url](const HttpResponse& response) {
                                  // Cleared before the outcome is looked at, so that the address
                                  // can be tried again whatever happened.
                                  m_resending.remove(url);
                                  switch (outcomeOf(response)) {
                                  case Outcome::Success:
                                      // For an immediate retry that was never stored, the delete
                                      // matches nothing.
                                      if (KWLogDBManager* kept = store()) kept->deleteKWLogInLocal(url);
                                      break;
                                  case Outcome::Failure:
                                      qCWarning(lcLogging).noquote()
                                          << QStringLiteral("error :%1").arg(describe(response));
                                      keep(url);
                                      break;
                                  // Leaves the store as it is: a kept record stays, and an
                                  // immediate retry is not added.
                                  case Outcome::Ignored:
                                      break;
                                  }
                              },
                              this);
}

// Has no deferToMain of its own, so callers must already be on the main thread. logFormat needs a
// %1 for the address.
void KWLog::sendDirect(const QVariantMap& own, const char* logFormat) {
    const QString url = requestUrlText(eventParams(own));
    if (url.isEmpty()) {
        qCWarning(lcLogging) << "no usage-statistics host is configured; event dropped";
        return;
    }
    qCInfo(lcLogging).noquote() << QString::fromLatin1(logFormat).arg(url);
    // Fire and forget: the reply and any failure are ignored, nothing is kept.
    HttpClient::shared().send(getRequest(QUrl(url)), {});
}
