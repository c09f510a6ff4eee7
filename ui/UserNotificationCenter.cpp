/*
 * Sends banners to the desktop's notification server with asynchronous D-Bus calls and relays what
 * comes back to one delegate. deliverNotification() may drop a banner before sending it; otherwise
 * the server's reply supplies the id under which the banner enters m_delivered. The two signal
 * handlers look banners up by that id: an activation leaves the entry in place, while the close
 * signal removes it. Signals about ids not in the list have no effect.
 */
#include "ui/UserNotificationCenter.h"

#include "ui/UiLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

// A QPointer, so a replacement that is destroyed reads as null and the session centre takes over
// again.
QPointer<UserNotificationCenter>& replacement() {
    static QPointer<UserNotificationCenter> center;
    return center;
}

}  // namespace

bool UserNotificationCenterDelegate::shouldPresentNotification(UserNotificationCenter*, const UserNotification&) {
    return false;
}

void UserNotificationCenterDelegate::didDeliverNotification(UserNotificationCenter*, const UserNotification&) {}

void UserNotificationCenterDelegate::didActivateNotification(UserNotificationCenter*, const UserNotification&) {}

UserNotificationCenter::UserNotificationCenter(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus) {
    if (!m_bus.isConnected()) return;
    // The empty service name accepts the signal from whichever sender. The slots are found by
    // their signature text, so it must match the declarations in the header.
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

UserNotificationCenter::~UserNotificationCenter() = default;

UserNotificationCenter* UserNotificationCenter::defaultUserNotificationCenter() {
    if (replacement()) return replacement();
    static UserNotificationCenter* session = new UserNotificationCenter(QDBusConnection::sessionBus());
    return session;
}

void UserNotificationCenter::setDefaultUserNotificationCenter(UserNotificationCenter* center) {
    replacement() = center;
}

bool UserNotificationCenter::isAvailable() const { return m_bus.isConnected(); }

void UserNotificationCenter::deliverNotification(const UserNotification& given) {
    if (!isAvailable()) {
        static bool told = false;
        if (!told) qCDebug(lcUi) << "no session bus; notifications are not shown";
        told = true;
        return;
    }
    UserNotification notification = given;
    if (notification.identifier.isEmpty()) notification.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // The desktop shows banners whatever window is in front; the delegate
    // decides while the application is active, as the user is looking at it.
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // Having no delegate counts as a refusal, so nothing is shown while the application is active.
    if (active && !(m_delegate && m_delegate->shouldPresentNotification(this, notification))) {
        qCDebug(lcUi) << "notification not presented while active";
        return;
    }

    // Empty parts are skipped so that no stray line break appears: "A" and "B" become two lines,
    // "A" alone stays one.
    QStringList bodyLines;
    if (!notification.subtitle.isEmpty()) bodyLines << notification.subtitle;
    if (!notification.informativeText.isEmpty()) bodyLines << notification.informativeText;

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The order and types of these arguments form Notify's signature, hence the explicit uint and
    // int. 0 replaces no earlier banner and -1 leaves the timeout to the server. The actions are
    // key and label pairs; a click on the banner itself reports the "default" key.
    call << QGuiApplication::applicationDisplayName() << uint(0) << QGuiApplication::desktopFileName()
         << notification.title << bodyLines.join(QLatin1Char('\n'))
         << QStringList{kDefaultAction, QString()} << QVariantMap() << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Runs once the reply arrives, after this method has returned, so the notification is captured
    // by value. Passing the centre as context drops the connection if it is destroyed first.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notification](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qCDebug(lcUi) << "notification not shown:" << reply.error().name();
            return;
        }
        UserNotification delivered = notification;
        delivered.serverId = reply.value();
        m_delivered.append(delivered);
        if (m_delegate) m_delegate->didDeliverNotification(this, delivered);
    });
}

void UserNotificationCenter::onActionInvoked(uint id, const QString& actionKey) {
    if (actionKey != kDefaultAction) return;
    for (const UserNotification& notification : std::as_const(m_delivered)) {
        if (notification.serverId != id) continue;
        // Copied so that the delegate's argument stays valid even if the list changes during the
        // call.
        const UserNotification activated = notification;
        if (m_delegate) m_delegate->didActivateNotification(this, activated);
        return;
    }
}

void UserNotificationCenter::onNotificationClosed(uint id, uint) {
    m_delivered.erase(std::remove_if(m_delivered.begin(), m_delivered.end(),
                                     [id](const UserNotification& n) { return n.serverId == id; }),
                      m_delivered.end());
}
