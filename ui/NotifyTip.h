#pragma once

#include "ui/UserNotificationCenter.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>

class QSystemTrayIcon;

// Receives the notification centre's reports through NotifyTip.
class NotifyTipDelegate {
public:
    virtual ~NotifyTipDelegate() = default;
    virtual void didDeliverNotification(UserNotificationCenter* center, const UserNotification& notification) = 0;
    virtual void didActivateNotification(UserNotificationCenter* center, const UserNotification& notification) = 0;
};

// The one access point to desktop notifications and to the badge on the
// application's tray icon. Main thread only.
class NotifyTip : public QObject, public UserNotificationCenterDelegate {
    Q_OBJECT
public:
    static NotifyTip* sharedNotifyTip();

    // Takes over the default centre's reports and shows the banner now.
    void showUserNotificationTitle(const QString& title, const QString& subTitle, const QString& informativeText);
    // The badge text on the tray icon; empty or null removes the badge.
    void showNotificaitonInDock(const QString& text);
    QString dockBadgeLabel() const { return m_badgeLabel; }

    NotifyTipDelegate* delegate() const { return m_delegate; }
    void setDelegate(NotifyTipDelegate* delegate) { m_delegate = delegate; }

    // The tray icon that carries the badge (not owned); its current icon is
    // the picture under the badge. Without one, a tray icon of our own shows
    // while a badge is set, where the desktop has a tray.
    void setTrayIcon(QSystemTrayIcon* icon);
    QSystemTrayIcon* trayIcon() const;

    // The program's icon: the window icon, else the installed one.
    static QIcon applicationIcon();

    // `base` with the badge text drawn in a red pill at its top-right corner;
    // `base` unchanged for an empty text.
    static QImage badgedImage(const QImage& base, const QString& text);

    // Banners show also while the application is in front.
    bool shouldPresentNotification(UserNotificationCenter* center, const UserNotification& notification) override;
    void didDeliverNotification(UserNotificationCenter* center, const UserNotification& notification) override;
    void didActivateNotification(UserNotificationCenter* center, const UserNotification& notification) override;

private:
    NotifyTip() = default;
    void updateTrayIcon();

    NotifyTipDelegate* m_delegate = nullptr;
    QString m_badgeLabel;
    QPointer<QSystemTrayIcon> m_attachedTray;
    QIcon m_attachedBaseIcon;
    QPointer<QSystemTrayIcon> m_ownTray;
};
