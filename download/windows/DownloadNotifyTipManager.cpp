/*
 * Keeps the count on the tray badge and raises the notice for each finished download; activating
 * the notice clears the count and opens the offline page.
 */
#include "download/windows/DownloadNotifyTipManager.h"

DownloadNotifyTipManager::DownloadNotifyTipManager(NotifyTip* tip, Hooks hooks, QObject* parent)
    : QObject(parent), m_tip(tip), m_hooks(std::move(hooks)) {
    setTipNumber(0);
}

void DownloadNotifyTipManager::setTipNumber(quint64 n) {
    m_tipNumber = n;
    // Zero is sent as an empty text, so no "0" is passed to the badge.
    if (m_tip) m_tip->showNotificaitonInDock(n == 0 ? QString() : QString::number(n));
}

void DownloadNotifyTipManager::downloadCompleteWithName(const QString& tvName) {
    // Counted before the full-screen check, so a download that gets no notice still reaches the
    // badge.
    if (m_hooks.mainWindowHidden && m_hooks.mainWindowHidden()) setTipNumber(m_tipNumber + 1);
    if (m_hooks.playerFullScreen && m_hooks.playerFullScreen()) return;
    if (!m_tip) return;
    m_tip->setDelegate(this);
    m_tip->showUserNotificationTitle(QStringLiteral("沃澜星"), QStringLiteral("离线完成提示"), tvName);
}

void DownloadNotifyTipManager::didActivateNotification(UserNotificationCenter*, const UserNotification&) {
    setTipNumber(0);
    if (m_hooks.showMainWindowOnOfflinePage) m_hooks.showMainWindowOnOfflinePage();
}
