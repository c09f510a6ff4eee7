#pragma once

#include "ui/NotifyTip.h"

#include <QObject>
#include <QString>

#include <functional>

// Counts completed downloads on the tray badge while the main window is out
// of sight and shows a desktop notice unless the player fills the screen; a
// click on the notice brings the main window forward on the offline page.
class DownloadNotifyTipManager : public QObject, public NotifyTipDelegate {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> mainWindowHidden;  // miniaturized or not visible
        std::function<bool()> playerFullScreen;
        std::function<void()> showMainWindowOnOfflinePage;
    };
    DownloadNotifyTipManager(NotifyTip* tip, Hooks hooks, QObject* parent = nullptr);

    // One completed download, by its episode name.
    void downloadCompleteWithName(const QString& tvName);
    quint64 tipNumber() const { return m_tipNumber; }
    void setTipNumber(quint64 n);
    void hideDockTip() { setTipNumber(0); }

    void didDeliverNotification(UserNotificationCenter*, const UserNotification&) override {}
    void didActivateNotification(UserNotificationCenter*, const UserNotification&) override;

private:
    NotifyTip* m_tip;
    Hooks m_hooks;
    quint64 m_tipNumber = 0;
};
