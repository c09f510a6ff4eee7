#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class PreviewImageManager;
class AppAccountActions;
class AppAccountWindows;
class AppBridgeServices;
class AppDownloads;
class AppDownloadWindows;
class CastingModuleLoader;
class DeviceWindowLoader;
class CredentialStore;
class SignInSession;
class UserInfoManager;
class LaunchRequest;
class LinkRouter;
class RecentSearches;
class SearchFieldController;
class QTimer;
class Reachability;
class AppMenuActions;
class OpenRequestHandler;
class ProgramMenu;
class QSystemTrayIcon;
class RecentFilesMenu;
class SandboxPreparer;
class SplashController;
class UpdateChecker;

// The application delegate: the start-up and shutdown sequences, activation,
// and the hand-over of addresses and files from later launches.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    void applicationWillBecomeActive();
    void applicationDidBecomeActive();
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    void prepareSandbox();
    void startMainPage();
    void prepareGlobalData();
    void loadDownloadSetting();
    void checkSupportDownload();
    void reachabilityChanged(Reachability* monitor);
    void ensureMainWindowFront();
    void refreshPlayHistory();

    // What a launch asks for: this one's (before launch finishes) or a
    // later launch's hand-over. An empty request brings the program forward.
    void handleLaunchRequest(const LaunchRequest& request);
    // A later launch's hand-over, as it came over the socket.
    void handleArguments(const QStringList& arguments, const QString& workingFolder = QString());

    bool isLaunched() const { return m_isLaunched; }
    qint64 jsstart() const { return m_jsstart; }
    Reachability* reachability() const { return m_reachability; }
    SandboxPreparer* sandbox() const { return m_sandbox.get(); }
    // The casting module: opened by the player with its first video, stopped
    // at termination.
    CastingModuleLoader* casting() const { return m_casting.get(); }
    UpdateChecker* updateChecker() const { return m_updateChecker; }
    SplashController* splash() const { return m_splash; }
    OpenRequestHandler* openRequests() const { return m_openRequests; }
    RecentFilesMenu* recentFiles() const { return m_recentFiles; }
    AppMenuActions* menuActions() const { return m_menuActions; }
    ProgramMenu* programMenu() const { return m_programMenu; }
    // The one tray icon: the program menu and the badge; shown where the
    // desktop has a tray.
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    int updateChecksScheduled() const { return m_updateChecksScheduled; }
    LinkRouter* linkRouter() const { return m_linkRouter; }
    SearchFieldController* searchField() const { return m_searchField; }
    // The download engine; its manager exists once the download start-up ran.
    AppDownloads* downloads() const { return m_downloads.get(); }
    AppDownloadWindows* downloadWindows() const { return m_downloadWindows.get(); }
    SignInSession* signInSession() const { return m_session; }
    UserInfoManager* rememberedAccounts() const { return m_accounts; }
    AppAccountWindows* accountWindows() const { return m_accountWindows.get(); }

    // Milliseconds since 2001-01-01 00:00:00 UTC, the reference date of
    // the stored times.
    static qint64 millisecondsSinceReferenceDate(const QDateTime& when);

    // Tests replace the clock and shorten the reachability probe.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setReachabilityProbeInterval(int ms) { m_probeIntervalMs = ms; }
    // Tests fire the splash's time-out themselves.
    void setSplashTimerStarter(std::function<void(int, std::function<void()>)> starter) {
        m_splashTimerStarter = std::move(starter);
    }

private:
    void onMainPageLoaded(QObject* webView);
    // Starts the network monitor `ms` from now unless it runs by then.
    void startReachabilityMonitorAfter(int ms);
    // Lets the download start-up run after `ms` milliseconds (once).
    void releaseDownloadsAfter(int ms);
    // The splash gave up waiting for the page: the main window shows.
    void onSplashTimedOut();
    // The program menu behind the main window's title-bar button and on the
    // tray, its actions' targets and its shortcuts in the main and player
    // windows.
    void wireMenus();
    // The program menu and the tool tips follow the theme.
    void wirePlainWidgetTheme();
    void wireTray();
    // The main window follows the theme.
    void wireMainWindowTheme();
    // A local file that started playing enters the recent files.
    void noteStartedLocalFile();
    // The update alerts see the player window: none over a full-screen
    // player, a pinned one lowered first.
    void wireUpdateHooks();
    // Open requests reach the player controller; the main window comes back
    // for a scheme address.
    void wireOpenRequests();
    // The script bridge reaches playback, the records, the logger and the alert.
    void wireBridge();
    // The feedback form sends the recent play records of whoever is signed in.
    void wireFeedback();
    // Links leaving the pages: the player, the in-app browser (made on first
    // use) or the system browser.
    void wireLinkPolicy();
    // The title bar's search field, its result page and its recent searches.
    void wireSearch();
    // Download requests of the pages, the player window and the URL scheme.
    void wireDownloads();
    // The sign-in session over the credential store, its reach into the
    // page, the player and the records, and the bridge's account calls.
    void wireAccount();
    // Lowers a pinned player or browser window before a window opens in front of it.
    static void lowerFloatingWindows();
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }

    std::unique_ptr<SandboxPreparer> m_sandbox;
    std::unique_ptr<CastingModuleLoader> m_casting;
    std::unique_ptr<DeviceWindowLoader> m_deviceWindows;
    std::unique_ptr<AppBridgeServices> m_bridgeServices;
    std::unique_ptr<AppDownloads> m_downloads;
    std::unique_ptr<AppDownloadWindows> m_downloadWindows;
    std::unique_ptr<CredentialStore> m_credentials;
    std::unique_ptr<AppAccountActions> m_accountActions;
    std::unique_ptr<AppAccountWindows> m_accountWindows;
    UserInfoManager* m_accounts = nullptr;
    SignInSession* m_session = nullptr;
    SplashController* m_splash = nullptr;
    OpenRequestHandler* m_openRequests = nullptr;
    RecentFilesMenu* m_recentFiles = nullptr;
    AppMenuActions* m_menuActions = nullptr;
    ProgramMenu* m_programMenu = nullptr;
    std::function<void(int, std::function<void()>)> m_splashTimerStarter;
    QSystemTrayIcon* m_tray = nullptr;
    UpdateChecker* m_updateChecker = nullptr;
    LinkRouter* m_linkRouter = nullptr;
    std::unique_ptr<RecentSearches> m_recentSearches;
    std::shared_ptr<PreviewImageManager> m_previewImages;
    SearchFieldController* m_searchField = nullptr;
    QDateTime m_appStartDate;
    qint64 m_jsstart = 0;
    bool m_isLaunched = false;
    bool m_terminated = false;
    Reachability* m_reachability = nullptr;
    QTimer* m_updateCheckTimer = nullptr;
    int m_updateChecksScheduled = 0;
    int m_probeIntervalMs = 0;
    std::function<QDateTime()> m_clock;
};
