#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

class UserNotificationCenter;

// One banner: its texts, a process-unique identifier, and the id the
// notification server gave it once delivered (0 before).
struct UserNotification {
    QString identifier;
    QString title;
    QString subtitle;
    QString informativeText;
    quint32 serverId = 0;
};

// Reports of the centre; every operation is optional (the defaults present
// nothing while the application is active and ignore the reports).
class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // Asked only while the application is active.
    virtual bool shouldPresentNotification(UserNotificationCenter* center, const UserNotification& notification);
    virtual void didDeliverNotification(UserNotificationCenter* center, const UserNotification& notification);
    virtual void didActivateNotification(UserNotificationCenter* center, const UserNotification& notification);
};

// Desktop notifications (org.freedesktop.Notifications) over one D-Bus
// connection. Without a bus nothing is shown and nothing is reported.
class UserNotificationCenter : public QObject {
    Q_OBJECT
public:
    explicit UserNotificationCenter(const QDBusConnection& bus, QObject* parent = nullptr);
    ~UserNotificationCenter() override;

    // The centre on the session bus, made on first use; tests may put another
    // in its place (null restores the session centre).
    static UserNotificationCenter* defaultUserNotificationCenter();
    static void setDefaultUserNotificationCenter(UserNotificationCenter* center);

    bool isAvailable() const;

    UserNotificationCenterDelegate* delegate() const { return m_delegate; }
    void setDelegate(UserNotificationCenterDelegate* delegate) { m_delegate = delegate; }

    // Shows the banner now; its delivery is reported when the server took it.
    void deliverNotification(const UserNotification& notification);
    // Delivered and not yet closed.
    QList<UserNotification> deliveredNotifications() const { return m_delivered; }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    UserNotificationCenterDelegate* m_delegate = nullptr;
    QList<UserNotification> m_delivered;
};
