/*
 * Asks the resource service for an update entry, decides whether the running version must or may
 * be updated, and shows the matching alert repeatedly. A usable reply is reduced to one entry in
 * m_macUpdateInfo, which processUpdateInfo filters, completes with defaults and compares with the
 * client's version. Each showing passes a full-screen test, a queued call and then the modal
 * alert, where m_alertShowing prevents a second one. The alert reads the stored entry anew each
 * time, so the defaults have to be filled in before the first showing.
 */
#include "foundation/UpdateChecker.h"

#include "foundation/AppGlobals.h"
#include "foundation/AppLog.h"
#include "platform/HttpClient.h"
#include "foundation/KWIdentifier.h"
#include "platform/NotificationCenter.h"
#include "foundation/ServiceConfig.h"
#include "platform/UserDefaults.h"
#include "foundation/Utils.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimer>

#include <exception>
#include <typeinfo>

namespace {

const QString kButtonText1 = QStringLiteral("buttontext1");
const QString kButtonUrl1 = QStringLiteral("buttonurl1");
const QString kButtonText2 = QStringLiteral("buttontext2");
const QString kButtonUrl2 = QStringLiteral("buttonurl2");
const QString kForceUpdateLog = QStringLiteral("force_update_log");
const QString kUpdateLog = QStringLiteral("update_log");

// Calling an empty std::function throws std::bad_function_call, so an unset test is caught here
// and counts as "no".
bool call(const std::function<bool()>& test) { return test && test(); }

// JSON null counts as absent.
bool isPresent(const QVariantMap& info, const QString& key) {
    const auto it = info.constFind(key);
    return it != info.constEnd() && !it->isNull();
}

}  // namespace

UpdateChecker::UpdateChecker(QObject* parent) : QObject(parent) {}

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::setClientIdentity(const QString& version, const QString& channelId) {
    m_version = version;
    m_channelId = channelId;
}

QString UpdateChecker::clientVersion() const {
    return m_version.isEmpty() ? KWIdentifier().kwVersion() : m_version;
}

QString UpdateChecker::clientChannelId() const {
    return m_channelId.isEmpty() ? KWIdentifier().kwChannelId() : m_channelId;
}

QUrl UpdateChecker::updateInfoUrl() const {
    // The flag is read at each call, so switching it affects the next check without a restart.
    const char* resource = UserDefaults::standard().boolForKey(QStringLiteral("isMixerDebugModel")) ? kDebugResourceId
                                                                                                   : kResourceId;
    const ServiceConfig& config = ServiceConfig::instance();
    return config.url(QStringLiteral("update"), QStringLiteral("/mixin/resources/") + QLatin1String(resource) +
                                                    QStringLiteral("?src=") +
                                                    ServiceConfig::percentEncoded(config.clientSourceKey()));
}

void UpdateChecker::checkUpdate() {
    const QUrl url = updateInfoUrl();
    qCInfo(lcApp).noquote() << QStringLiteral("check update: %1").arg(url.toString());
    HttpClient::shared().send(
        HttpRequest::get(url), [this](const HttpResponse& response) { handleReply(response); }, this);
}

void UpdateChecker::handleReply(const HttpResponse& response) {
    // A failed check leaves the earlier entry and a running reminder untouched. A status such as
    // 404 is logged as "HTTP status 404", a failed transfer with its own error text.
    if (!response.isHttpSuccess()) {
        const QString error = response.transferFailed() ? response.errorString
                                                        : QStringLiteral("HTTP status %1").arg(response.status);
        qCWarning(lcApp).noquote() << QStringLiteral("check update error%1").arg(error);
        return;
    }
    QJsonObject entry;
    try {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parseError);
        // Valid JSON may still be an array at its root, so a successful parse alone is not enough.
        if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
            const QString reason = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                                : QStringLiteral("not an object");
            qCWarning(lcApp).noquote() << QStringLiteral("check update : %1").arg(reason);
            return;
        }
        qCInfo(lcApp).noquote() << QStringLiteral("check update %1")
                                       .arg(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
        // The entry is items[0].kvs, and later items are not looked at. Absent members convert to
        // empty values, so a reply without items ends quietly just below, while a first item
        // without a "kvs" object is logged.
        const QJsonArray items = doc.object().value(QStringLiteral("items")).toArray();
        if (items.isEmpty()) return;
        const QJsonValue kvs = items.first().toObject().value(QStringLiteral("kvs"));
        if (!kvs.isObject()) {
            qCWarning(lcApp).noquote() << QStringLiteral("check update : %1").arg(QStringLiteral("no update entry"));
            return;
        }
        entry = kvs.toObject();
    } catch (const std::exception& e) {
        qCWarning(lcApp).noquote() << QStringLiteral("exception error:%1,%2")
                                          .arg(QString::fromLatin1(typeid(e).name()), QString::fromLocal8Bit(e.what()));
        return;
    }
    // The whole entry is replaced, so defaults filled into an earlier one do not carry over. A
    // JSON null becomes a null variant, which isPresent treats as absent.
    m_macUpdateInfo = entry.toVariantMap();
    processUpdateInfo();
}

UpdateChecker::Decision UpdateChecker::processUpdateInfo() {
    // A reference on purpose: the addresses removed and the defaults added below must end up in
    // the stored entry, from which runAlert reads them.
    QVariantMap& info = m_macUpdateInfo;
    // Only 0 lets the check go on, and an absent switch also reads as 0.
    if (info.value(QStringLiteral("updateswitch")).toInt() != 0) return Decision::None;
    // The list restricts the update only when it is present; without one, every channel qualifies.
    if (isPresent(info, QStringLiteral("clientchannelid")) &&
        !Utils::isChannelInList(info.value(QStringLiteral("clientchannelid")), clientChannelId()))
        return Decision::None;

    // Both bounds are inclusive: with 2.0.0 and 3.0.0, the versions 2.0.0 and 3.0.0 go on, while
    // 3.0.1 gives None.
    const QString version = clientVersion();
    // An absent bound reads as 0.0.0: no lower bound, and only 0.0.0 below the upper one.
    if (Utils::compareVersion(version, info.value(QStringLiteral("clientversion")).toString()) < 0) return Decision::None;
    if (Utils::compareVersion(version, info.value(QStringLiteral("clientversionend")).toString()) > 0)
        return Decision::None;

    const QVariant latest = info.value(QStringLiteral("latest_version"));
    // The version has to be a JSON string; an unquoted number such as 5.2 is refused like an empty
    // text.
    if (latest.metaType().id() != QMetaType::QString || latest.toString().isEmpty()) return Decision::None;
    if (!isPresent(info, QStringLiteral("required_version"))) return Decision::None;

    const ServiceConfig& config = ServiceConfig::instance();
    // Keeps what the service sent, even an empty text; only an absent or null key takes the
    // default.
    const auto fillDefault = [&info](const QString& key, const QString& value) {
        if (!isPresent(info, key)) info.insert(key, value);
    };
    // An address from the service that is not a web address is treated as missing.
    for (const QString& key : {kButtonUrl1, kButtonUrl2}) {
        // This has to run before the defaults are filled in, so that a removed address gets its
        // default like a missing one.
        if (isPresent(info, key) && !Utils::isWebAddress(info.value(key).toString())) {
            qCWarning(lcApp) << "update info: ignored" << key << "that is not a web address";
            info.remove(key);
        }
    }
    fillDefault(kButtonText1, QStringLiteral("Appstore"));
    fillDefault(kButtonUrl1, config.host(QStringLiteral("appStore")));
    fillDefault(kButtonText2, QStringLiteral("沃澜星网站"));
    fillDefault(kButtonUrl2, config.host(QStringLiteral("www")) + QStringLiteral("/mac/player/index.html"));
    fillDefault(kForceUpdateLog, QStringLiteral("发现新版本，请立即更新"));

    // The required version is tested first, since a client below both must get the forced alert.
    // With required 4.1.0 and latest 5.0.0, version 4.0.0 gives Forced, 4.5.0 gives Optional and
    // 5.0.0 gives None.
    if (Utils::compareVersion(version, info.value(QStringLiteral("required_version")).toString()) < 0) {
        showForceUpdateAlert();
        startReminder(kForcedReminderSeconds, &UpdateChecker::showForceUpdateAlert);
        return Decision::Forced;
    }
    if (Utils::compareVersion(version, latest.toString()) < 0) {
        showUpdateAlert();
        startReminder(kOptionalReminderSeconds, &UpdateChecker::showUpdateAlert);
        return Decision::Optional;
    }
    return Decision::None;
}

void UpdateChecker::startReminder(int intervalSeconds, void (UpdateChecker::*alert)()) {
    // A replaced scheduler may hold the tick longer than this object lives; the QPointer is null
    // by then and the tick does nothing.
    QPointer<UpdateChecker> self(this);
    std::function<void()> tick = [self, alert] {
        if (self) (self.data()->*alert)();
    };
    // Without this, a second decision would leave two reminders running. deleteLater lets a
    // timeout that is just being delivered finish before the timer goes.
    if (m_updateRemiderTimer) {
        m_updateRemiderTimer->stop();
        m_updateRemiderTimer->deleteLater();
        m_updateRemiderTimer = nullptr;
    }
    if (m_scheduler) {
        m_scheduler(intervalSeconds, std::move(tick));
        return;
    }
    m_updateRemiderTimer = new QTimer(this);
    // The timer counts in milliseconds: the daily 86400 seconds become 86400000, which still fits
    // an int.
    m_updateRemiderTimer->setInterval(intervalSeconds * 1000);
    connect(m_updateRemiderTimer, &QTimer::timeout, this, std::move(tick));
    m_updateRemiderTimer->start();
}

bool UpdateChecker::isAnyWindowFullScreen() const {
    return call(m_playerWindow.isFullScreen) || call(m_browserWindow.isFullScreen);
}

void UpdateChecker::showForceUpdateAlert() {
    if (isAnyWindowFullScreen()) return;  // the next reminder tries again
    // Queued even when called on the main thread, so processUpdateInfo can start the reminder and
    // return before the modal alert blocks.
    QMetaObject::invokeMethod(this, &UpdateChecker::showForceUpdateAlertOnMainThread, Qt::QueuedConnection);
}

void UpdateChecker::showUpdateAlert() {
    // Nothing is queued for later: after a skipped optional alert the next attempt comes with the
    // next reminder, up to a day on.
    if (isAnyWindowFullScreen()) return;
    QMetaObject::invokeMethod(this, &UpdateChecker::showUpdateAlertOnMainThread, Qt::QueuedConnection);
}

void UpdateChecker::showForceUpdateAlertOnMainThread() { runAlert(true); }

void UpdateChecker::showUpdateAlertOnMainThread() { runAlert(false); }

void UpdateChecker::runAlert(bool forced) {
    // A reminder that fires while the alert is still open does not stack another.
    if (m_alertShowing) return;
    m_alertShowing = true;
    ensureUpdatePopFront();
    // A copy, because a new reply may replace the stored entry while the alert is open, and the
    // buttons must open the addresses that belong to the texts shown.
    const QVariantMap info = m_macUpdateInfo;
    AlertRequest alert;
    alert.messageText = QStringLiteral("新版本提示");
    alert.informativeText = info.value(forced ? kForceUpdateLog : kUpdateLog).toString();
    alert.leftButtonText = info.value(kButtonText1).toString();
    alert.rightButtonText = info.value(kButtonText2).toString();
    alert.alertType = 2;
    alert.showCloseButton = !forced;
    const int answer = m_presenter ? m_presenter(alert) : showCustomAlert(alert);
    // Any other answer, such as -1000 from the close button, opens nothing and leaves the program
    // running until a reminder asks again.
    if (answer == kAlertRightButton || answer == kAlertLeftButton) {
        openAddress(info.value(answer == kAlertRightButton ? kButtonUrl2 : kButtonUrl1).toString());
        if (forced) {
            // The default way of quitting waits for the event loop, so the window state is
            // restored and the flag cleared first.
            if (m_terminator) m_terminator();
            else QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
    }
    resumeWindowStatusAfterUpdate();
    m_alertShowing = false;
}

void UpdateChecker::openAddress(const QString& address) {
    // Tested again because the default addresses are filled in after the filter in
    // processUpdateInfo, and an entry set from outside may not have passed it.
    if (!Utils::isWebAddress(address)) {
        qCWarning(lcApp) << "update alert: not opening an address that is not http or https";
        return;
    }
    if (m_opener) m_opener(address);
    else Utils::openSafari(address);
}

void UpdateChecker::ensureUpdatePopFront() {
    if (!isAlwaysOnTop) return;
    // A loaded player window is the only one looked at, pinned or not.
    if (call(m_playerWindow.isLoaded)) {
        // Only a window at the status level is lowered, as it would otherwise stay above the
        // alert.
        if (call(m_playerWindow.isAtStatusWindowLevel) && m_playerWindow.lowerForAlert) m_playerWindow.lowerForAlert();
        return;
    }
    if (call(m_browserWindow.isLoaded) && call(m_browserWindow.isAtStatusWindowLevel) && m_browserWindow.lowerForAlert)
        m_browserWindow.lowerForAlert();
}

void UpdateChecker::resumeWindowStatusAfterUpdate() {
    // Tests the same flag as ensureUpdatePopFront. The notification is posted even if no window
    // was lowered before the alert.
    if (!isAlwaysOnTop) return;
    NotificationCenter::defaultCenter().post(QStringLiteral("modalWindowClosed"));
}
