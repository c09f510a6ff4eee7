/*
 * Connects the download engine to its windows: the offline page, the choosers, the settings and
 * import windows, the completion notices and the alert after an addition. The constructor builds
 * one set of service callbacks, gives copies to each consumer and registers the page host, the
 * choosers and two notification observers; the destructor takes these back. The offline page
 * itself is made on first demand, so progress, status and theme changes are dropped until it
 * exists. Callbacks look up the global controllers when they run, not when they are made, and skip
 * their work if one is null.
 */
#include "app/AppDownloadWindows.h"

#include "app/AppDownloads.h"
#include "download/DownloadDataStore.h"
#include "download/DownloadManager.h"
#include "download/DownloadImportHelper.h"
#include "download/windows/DownloadChooserWindows.h"
#include "download/windows/DownloadImportWindow.h"
#include "download/windows/DownloadNotifyTipManager.h"
#include "download/windows/DownloadSetting.h"
#include "download/windows/DownloadThemeManager.h"
#include "download/windows/ManagerOfflineSource.h"
#include "download/windows/OfflineDownloadController.h"
#include "mainwindow/OfflinePageHost.h"
#include "foundation/AlertHook.h"
#include "foundation/AppGlobals.h"
#include "foundation/ServiceConfig.h"
#include "foundation/ThemeManager.h"
#include "foundation/UserInfo.h"
#include "foundation/Utils.h"
#include "logging/KWLog.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/TabController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "player/PlayerController.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"

#include <QFileDialog>
#include <QThreadPool>
#include <QTimer>

namespace {

// Compared with the main window's currentChannelType() to tell whether the offline page is the one
// on show.
constexpr int kOfflineChannel = 104;

// The callbacks keep a plain pointer to the engine, and copies of them live on in the page, the
// choosers and the hooks, so the engine must outlive them all.
DownloadWindowServices servicesFor(AppDownloads& downloads, AppDownloadWindows::PurchaseOpener purchase) {
    DownloadWindowServices s;
    AppDownloads* d = &downloads;
    s.prepareToDownload = [d](const QVariantMap& request) { d->prepareToDownload(request); };
    s.sendStartDownloadLog = [](const QString& count, const QString& source, const QString& channel) {
        if (usageLogger) usageLogger->sendStartDownloadLogWithCount(count, source, channel);
    };
    s.playMovieByDic = [](const QVariantMap& dic) {
        if (playerController) playerController->playMovieByDic(dic);
    };
    s.showBuyVIPWindow = std::move(purchase);
    // The store answers from the records it holds, without the disk.
    s.isDownloaded = [d](const QString& tvId) {
        // The manager is asked for on each call because it appears only once the download start-up
        // has run. Without a manager or a store the answer is false.
        DownloadManager* m = d->manager();
        return m && m->store() && !m->store()->queryVideosEntityWithTVID(tvId).isEmpty();
    };
    return s;
}

}  // namespace

// The main window's handle on the offline page, which it builds at first use.
class AppDownloadWindows::PageHost : public OfflinePageHost {
public:
    explicit PageHost(AppDownloadWindows& owner) : m_owner(owner) {}
    // This call and the next four go through offlinePage(), so whichever comes first builds the
    // page. The remaining three overrides look at m_page directly and do nothing while it is null.
    QWidget* offlineDonwloadView() override { return m_owner.offlinePage()->offlineDonwloadView(); }
    void uncheckSelectAll() override { m_owner.offlinePage()->uncheckSelectAll(); }
    void cleanTheSelectedFilm() override { m_owner.offlinePage()->cleanTheSelectedFilm(); }
    void refreshCategoryFilterItemsArray() override { m_owner.offlinePage()->refreshCategoryFilterItemsArray(); }
    void setDataWithNeedsDisplay() override { m_owner.offlinePage()->setDataWithNeedsDisplay(); }
    // Asked before every pop-up of the window: the page is not built for them.
    void checkToHideFilterView() override {
        if (m_owner.m_page) m_owner.m_page->checkToHideFilterView();
    }
    void hideBatchButtons() override {
        if (m_owner.m_page) m_owner.m_page->hideBatchButtons();
    }
    // The page's colours are read again first: their own observer may come
    // after the main window's.
    void changeThemeStyle() override {
        if (!m_owner.m_page) return;
        m_owner.m_theme->initThemeStyle();
        m_owner.m_page->changeThemeStyle();
    }

private:
    // The owner holds this host in m_pageHost, so the reference stays valid for the host's whole
    // life.
    AppDownloadWindows& m_owner;
};

AppDownloadWindows::AppDownloadWindows(AppDownloads& downloads, PurchaseOpener purchase, QObject* parent)
    : QObject(parent), m_downloads(downloads) {
    const DownloadWindowServices services = servicesFor(downloads, std::move(purchase));

    // The source gets a function instead of the manager itself, since the manager may not exist
    // yet when this object is constructed.
    m_source = std::make_unique<ManagerOfflineSource>([d = &downloads] { return d->manager(); });
    OfflineDownloadController::Hooks hooks;
    // Only the right button, the delete one, counts as consent; any other result of the alert
    // keeps the video.
    hooks.confirmDeleteFinished = [](const QString& name) {
        return showCustomAlert(QStringLiteral("确定删除已完成的离线视频吗？"),
                               QStringLiteral("“%1”将从离线列表和磁盘中删除").arg(name), QStringLiteral("取消"),
                               QStringLiteral("删除"), 2) == kAlertRightButton;
    };
    // The services are captured by value because the hook is called long after the constructor's
    // local has gone. Each call makes a fresh settings window.
    hooks.showSettingWindow = [services] {
        DownloadSetting setting(services);
        setting.showSettingWindow();
    };
    hooks.olderDownloadsExist = [] { return DownloadImportWindow::olderDownloadsExist(Utils::downloadFilePath()); };
    hooks.showImportWindow = [this] { showImportWindow(); };
    hooks.downloadMore = [d = &downloads](const QVariantMap& dic) { d->downloadFromDictionary(dic, 4); };
    hooks.hideMainWindowPopups = [] {
        if (mainWindowController) mainWindowController->hideAllPopupViews();
    };
    hooks.sendClickToPlayLog = [] {
        if (usageLogger) usageLogger->sendOfflinePageClickToPlayLog();
    };
    hooks.sendSpeedDownloadClickLog = [] {
        if (usageLogger) usageLogger->sendOfflinePageSpeedDownloadClick();
    };
    hooks.lastSpeedTrial = []() -> std::optional<QDateTime> {
        const QDateTime d = UserDefaults::standard().objectForKey(QStringLiteral("TrySpeedDownload")).toDateTime();
        // A missing or unreadable stored value turns into an invalid date, which is reported as no
        // earlier trial.
        return d.isValid() ? std::optional<QDateTime>(d) : std::nullopt;
    };
    hooks.setLastSpeedTrial = [](const QDateTime& d) {
        UserDefaults::standard().setObject(d, QStringLiteral("TrySpeedDownload"));
    };
    hooks.speedUpPage = [] {
        const auto user = currentUser();
        // The cookie is passed on only when the signed-in flag is set and a user object exists;
        // otherwise the link is built without one.
        const std::optional<QString> cookie =
            isSignedIn.load() && user ? user->authcookie() : std::optional<QString>();
        return SpeedUpLink::pageToOpen(ServiceConfig::instance().host(QStringLiteral("vip")),
                                       ServiceConfig::instance().host(QStringLiteral("account")), cookie);
    };
    // The theme manager is made before the page, which receives a reference to it. This also
    // guarantees that m_theme is set whenever m_page is.
    m_makePage = [this, services, hooks] {
        m_theme = std::make_unique<DownloadThemeManager>(ThemeManager::sharedThemeManager());
        return std::make_unique<OfflineDownloadController>(*m_source, *m_theme, services, hooks);
    };
    // Before the page exists there are no rows to move; it reads the records when built.
    m_source->onProgress = [this](const QString& a, const QString& t, qint64 len, qint64 file) {
        if (m_page) m_page->recordProgressed(a, t, len, file);
    };
    m_source->onStatus = [this](const QString& a, const QString& t, int status, const QString& failureText) {
        if (m_page) m_page->recordStatusChanged(a, t, status, failureText);
    };
    m_pageHost = std::make_unique<PageHost>(*this);
    // Registered after m_makePage is set, since the main window can ask for the page from here on.
    // This happens only if the main window already exists at construction.
    if (mainWindowController) mainWindowController->setOfflinePage(m_pageHost.get());

    m_series = std::make_unique<DownloadPopupWindowController>(services);
    downloadPopupWindowController = m_series.get();
    m_variety = std::make_unique<VarietyDownloadManager>(services);
    // The choosers work on the series and variety windows by reference, so both are made first.
    m_choosers = std::make_unique<DownloadChooserWindows>(*m_series, *m_variety, services);
    downloads.setChoosers(m_choosers.get());

    // The three hooks are matched by position, so their order must follow the members of Hooks: is
    // the main window out of sight, is the player full screen, and bring the offline page forward.
    m_notices = std::make_unique<DownloadNotifyTipManager>(
        NotifyTip::sharedNotifyTip(),
        DownloadNotifyTipManager::Hooks{
            [] {
                QWidget* w = mainWindowController ? mainWindowController->window() : nullptr;
                // Having no main window at all counts as out of sight, the same as minimized or
                // hidden.
                return !w || w->isMinimized() || !w->isVisible();
            },
            [] {
                PlayerWindow* w = playerController ? playerController->playerWindowController()->playerWindow() : nullptr;
                return w && w->isFullScreen();
            },
            [] {
                if (!mainWindowController) return;
                // Forward also from the dock, where a notice is counted; not made active.
                QWidget* w = mainWindowController->window();
                // Clears only the minimized bit, so a maximized window comes back maximized: flags
                // 3 (minimized 1 plus maximized 2) become 2.
                w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
                w->show();
                w->raise();
                mainWindowController->loadOfflinePage();
            }});

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Posted from the manager's worker; the alert waits for the main thread's turn.
    center.addObserver(QString::fromLatin1(DownloadNotification::kAddToDownloadListComplete), this,
                       [this](const Notification& n) {
                           // The flag is read out here so that the queued call carries a plain
                           // bool. A missing key reads as false and leads to the ordinary alert.
                           // With this object as the context, a call still queued when it is
                           // destroyed is dropped.
                           const bool duplicate = n.userInfo.value(QStringLiteral("isDuplicate")).toBool();
                           QMetaObject::invokeMethod(this, [this, duplicate] { showAddedAlert(duplicate); },
                                                     Qt::QueuedConnection);
                       });
    center.addObserver(QString::fromLatin1(DownloadNotification::kDownloadCompleted), this,
                       [this](const Notification& n) { downloadCompleted(n.userInfo); });
}

// The observers go first so that no notification reaches a half-destroyed object. The borrowed
// pointers are withdrawn in the body, while the members they point to still exist. The global
// series pointer is cleared only if it is still ours, so another owner's value survives.
AppDownloadWindows::~AppDownloadWindows() {
    NotificationCenter::defaultCenter().removeObserver(this);
    m_downloads.setChoosers(nullptr);
    if (mainWindowController) mainWindowController->setOfflinePage(nullptr);
    if (downloadPopupWindowController == m_series.get()) downloadPopupWindowController = nullptr;
}

// Builds the page on the first call and returns the same one afterwards. The object keeps
// ownership, so callers must not delete it.
OfflineDownloadController* AppDownloadWindows::offlinePage() {
    if (!m_page) m_page = m_makePage();
    return m_page.get();
}

void AppDownloadWindows::hideDockTip() { m_notices->hideDockTip(); }

// Does nothing without a store, since the import helper writes to it. The window takes ownership
// of the helper and both end with this call, while the store is only borrowed.
void AppDownloadWindows::showImportWindow() {
    DownloadDataStore* store = m_downloads.store();
    if (!store) return;
    DownloadImportWindow::Hooks hooks;
    hooks.chooseFolder = [](QWidget* parent, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("选择旧版的离线视频文件夹"), start);
    };
    hooks.imported = [this] {
        if (m_page) m_page->setDataWithNeedsDisplay();
    };
    hooks.theme = &ThemeManager::sharedThemeManager();
    DownloadImportWindow import(std::make_unique<DownloadImportHelper>(Utils::downloadFilePath(), store), hooks);
    import.showWindow();
    // The list is read again after showWindow() returns, whether or not the imported hook ran. An
    // unbuilt page needs no refresh.
    if (m_page) m_page->setDataWithNeedsDisplay();
}

// The left button leads to the offline page in the main window. Any other answer stays where the
// user is, refreshes the list if it is on show and posts kModalWindowClosed; the left-button path
// returns before that post.
void AppDownloadWindows::showAddedAlert(bool duplicate) {
    const int answer = duplicate ? downloadDuplicateAlert() : downloadOkAlert();
    if (answer == kAlertLeftButton) {
        if (!mainWindowController) return;
        mainWindowController->tabController()->handleOfflineTab(-1);
        mainWindowController->loadOfflinePage();
        // The player gives way and the on-top flag is cleared before the main window is raised, so
        // that a pinned player does not stay in front of it.
        if (playerController) playerController->playerWindowController()->giveWayToMainWindow();
        isAlwaysOnTop.store(false);
        mainWindowController->window()->show();
        mainWindowController->window()->raise();
        return;
    }
    if (m_page && mainWindowController && mainWindowController->currentChannelType() == kOfflineChannel)
        m_page->setDataWithNeedsDisplay();
    NotificationCenter::defaultCenter().post(kModalWindowClosed);
}

void AppDownloadWindows::downloadCompleted(const QVariantMap& userInfo) {
    // A completion whose details lack this flag, or carry it as false, gives neither a notice nor
    // a tab change.
    if (!userInfo.value(QStringLiteral("isPopupDownloadNotification")).toBool()) return;
    // If the key is absent or holds another type, the record is null and the notice goes out with
    // an empty name.
    const auto record = userInfo.value(QString::fromLatin1(DownloadNotification::kDetailKey)).value<DownloadDetailsPtr>();
    m_notices->downloadCompleteWithName(record ? record->tvName() : QString());
    // The tab is updated only while another channel is on show; with channel 104 open the user is
    // already on the offline page.
    if (mainWindowController && mainWindowController->currentChannelType() != kOfflineChannel)
        mainWindowController->tabController()->handleOfflineTab(2);
}
