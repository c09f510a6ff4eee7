#include "app/AppDelegate.h"

#include "foundation/AppGlobals.h"
#include "foundation/AppLog.h"
#include "account/CredentialStore.h"
#include "account/SignInSession.h"
#include "account/UserInfoManager.h"
#include "account/windows/BuyVIPWindowController.h"
#include "app/AppAccountActions.h"
#include "app/AppAccountWindows.h"
#include "app/AppBridgeServices.h"
#include "app/AppDownloads.h"
#include "app/AppDownloadWindows.h"
#include "download/DownloadEngine.h"
#include "app/AppHistorySources.h"
#include "app/AppMenuActions.h"
#include "foundation/CrashReportEngine.h"
#include "ui/CustomAlert.h"
#include "ui/CustomMainWindow.h"
#include "foundation/DataStorage.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "history/FavouriteEngine.h"
#include "mainwindow/JSHandler.h"
#include "mainwindow/LinkRouter.h"
#include "mainwindow/SafariPlugInWindowController.h"
#include "search/RecentSearches.h"
#include "search/SearchFieldController.h"
#include "mainwindow/BridgedWebPage.h"
#include "mainwindow/KwMainMenu.h"
#include "foundation/KWIdentifier.h"
#include "logging/KWLog.h"
#include "logging/KWLogDBManager.h"
#include "app/KrelStartup.h"
#include "app/LaunchRequest.h"
#include "history/LocalVideoAccessor.h"
#include "mainwindow/MainWindowController.h"
#include "platform/NotificationCenter.h"
#include "app/OpenRequestHandler.h"
#include "app/ProgramMenu.h"
#include "ui/FeedbackWindowController.h"
#include "ui/NotifyTip.h"
#include "ui/PlainWidgetTheme.h"
#include "history/PlayRecordDBManager.h"
#include "history/PlayRecordEngine.h"
#include "player/DeviceWindowLoader.h"
#include "player/PreviewImageManager.h"
#include "player/PlayerController.h"
#include "player/PlayerWindow.h"
#include "player/PlayerCasting.h"
#include "player/PlayerWindowController.h"
#include "player/SubtitleController.h"
#include "casting/player/CastingModuleLoader.h"
#include "mainwindow/ServicePageBridge.h"
#include "app/RecentFilesMenu.h"
#include "platform/Reachability.h"
#include "foundation/SandboxPreparer.h"
#include "foundation/ServiceConfig.h"
#include "ui/SplashController.h"
#include "ui/TitleBar.h"
#include "foundation/ThemeManager.h"
#include "foundation/UpdateChecker.h"
#include "platform/UserDefaults.h"
#include "foundation/UserInfo.h"
#include "foundation/Utils.h"
#include "foundation/VideosAlbumEngine.h"

#include <QApplication>
#include <QFontDatabase>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

namespace {
constexpr int kUpdateCheckDelayMs = 300 * 1000;
// The network monitor's start behind a loading main page: at the latest,
// and once the page has loaded.
constexpr int kMonitorBehindPageMs = 1000;
constexpr int kMonitorAfterPageMs = 200;
}

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate() {
    NotificationCenter::defaultCenter().removeObserver(this);
    // Nothing reaches the download engine once it goes.
    m_downloadWindows.reset();
    if (m_downloads) {
        JSHandler::sharedJSHandler().setDownloadRouting(nullptr);
        if (playerController) playerController->playerWindowController()->setDownloadSink(nullptr);
        m_downloads.reset();
    }
    // The field uses the recent searches this delegate owns.
    delete m_searchField;
    // The session writes into the credential store this delegate owns.
    if (m_accountActions) JSHandler::sharedJSHandler().setAccountActions(nullptr);
    delete m_session;
    if (sharedSafariPlugIn && sharedSafariPlugIn->parent() == this) delete sharedSafariPlugIn.data();
    // The app-wide objects made as its children go with it: no reference may outlive them.
    const auto forget = [this](auto*& object) {
        if (object && object->parent() == this) object = nullptr;
    };
    forget(albumEngine);
    forget(playRecordEngine);
    forget(favouriteEngine);
    forget(mainWindowController);
    // Its cast stack borrows the casting facade, a member: it goes first.
    if (playerController && playerController->parent() == this) {
        delete playerController;
        playerController = nullptr;
    }
    previewImageManager.store(nullptr, std::memory_order_release);
}

qint64 AppDelegate::millisecondsSinceReferenceDate(const QDateTime& when) {
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference.msecsTo(when);
}

void AppDelegate::applicationWillFinishLaunching() {
    m_appStartDate = now();
    // Addresses and files may arrive from here on; they wait for the launch.
    m_openRequests = new OpenRequestHandler(this);
}

void AppDelegate::applicationDidFinishLaunching() {
    if (!m_appStartDate.isValid()) m_appStartDate = now();
    // An earlier run's shutdown in this process refused them.
    HttpClient::shared().acceptSyncRequests();
    isNetworkReachable = true;
    isAlwaysOnTop = false;
    // With a file to play, libmpv loads from the start of the launch, beside
    // it: its libraries open one by one, so the launch's thread starts and
    // plug-in loads never wait for the whole tree.
    if (isOpenedWithFile) KrelStartup::loadEngineLibrary();
    // The font database (fontconfig's set-up and every installed font) fills
    // on a worker while the launch does its other work; the first text a
    // window lays out would otherwise fill it on the GUI thread.
    dispatchGlobal([] { QFontDatabase::families(); });
    // Likewise the window frame's pictures, and with them Qt's SVG plug-in.
    dispatchGlobal([] { TitleBar::preloadPictures(); });

    prepareSandbox();
    // The splash's content is drawn on a worker while the web engine starts
    // below; the window itself comes once the page is loading.
    if (!isOpenedWithFile) {
        m_splash = new SplashController(this);
        m_splash->applyTheme(ThemeManager::sharedThemeManager());
        if (m_splashTimerStarter) m_splash->setTimerStarter(m_splashTimerStarter);
        // Should the page never report, the splash gives way to the main window.
        connect(m_splash, &SplashController::mainWindowRequested, this, &AppDelegate::onSplashTimedOut);
    }
    startMainPage();
    if (m_splash) m_splash->showWindow();

    prepareGlobalData();
    wireOpenRequests();
    // Nothing is opened or sent until a video starts.
    m_casting = std::make_unique<CastingModuleLoader>(
        Bundle::main().libraryPath(QStringLiteral("libmccasting.so")),
        CastingModuleFolders{Bundle::main().pathForResource(QStringLiteral("casting")), Utils::ZvdDocumentPath()});

    if (!isOpenedWithFile && mainWindowController) {
        mainWindowController->showWindow(this);
        ensureMainWindowFront();
    }
    // Built once the page has begun loading, still before the window's first paint.
    wireSearch();

    const double launchMs = double(m_appStartDate.msecsTo(now()));
    qCInfo(lcApp).noquote() << "launch time" << QString::asprintf("%.f", launchMs) << "ms";
    usageLogger->sendStartupLog(QString::asprintf("%.f", launchMs));
    usageLogger->sendEnvironmentLog();

    wireMainWindowTheme();
    wireMenus();
    wirePlainWidgetTheme();
    refreshPlayHistory();
    wireTray();

    // The main window has loaded: the remembered cookie signs in.
    if (m_session) m_session->checkRememberedCookie();

    m_isLaunched = true;
    m_openRequests->launchFinished();
    m_jsstart = millisecondsSinceReferenceDate(now());

    m_reachability = new Reachability(ServiceConfig::instance().host("www"), this);
    if (m_probeIntervalMs > 0) {
        m_reachability->setUseSystemMonitor(false);
        m_reachability->setProbeInterval(m_probeIntervalMs);
    }
    NotificationCenter::defaultCenter().addObserver(
        Reachability::kReachabilityChangedNotification, this,
        [this](const Notification& n) { reachabilityChanged(qobject_cast<Reachability*>(n.object)); },
        m_reachability);

    NotificationCenter::defaultCenter().addObserver("NOTIFICATION_REFRESHHISTORY", this, [this](const Notification&) {
        noteStartedLocalFile();
        refreshPlayHistory();
    });

    // The monitor starts reporting once start-up has returned to the loop.
    // Its system back-end loads plug-ins on the GUI thread (some 8 ms), so
    // behind the main page's load it waits for the page, a second at most;
    // the flag says reachable until it reports.
    startReachabilityMonitorAfter(isOpenedWithFile ? 0 : kMonitorBehindPageMs);

    // The download start-up, on a worker: settings, the manager, the old
    // list's import, the recovery of unfinished downloads. Like the monitor
    // it runs once the main page has loaded, a second at most from here.
    if (isDownloadSupported && m_downloads) {
        m_downloads->start([this] { loadDownloadSetting(); });
        releaseDownloadsAfter(kMonitorBehindPageMs);
    }

    // Only the first page-complete report acts.
    NotificationCenter::defaultCenter().addObserver("JS_LOAD_COMPLETE", this,
                                                    [this](const Notification& n) { onMainPageLoaded(n.object); });

    KrelStartup::initializeKrel();

    dispatchGlobal([] { CrashReportEngine::sharedBugReportEngine().dealWithCrash(); });

}

void AppDelegate::prepareSandbox() {
    // The folder and its created sub-folders, the settings file and the user
    // defaults exist from the first run on.
    Utils::downloadFilePath();
    Utils::playRecordDBFilePath();
    Utils::previewImagesFilePath();
    Utils::p2pKernelPath();
    DataStorage::sharedInstance();
    UserDefaults::standard().synchronize();

    m_sandbox = std::make_unique<SandboxPreparer>();
    m_sandbox->setCheckSupportDownload([this] { checkSupportDownload(); });
    m_sandbox->setChannelNavigationRefresh([] { KwMainMenu::instance().refreshNow(); });
    m_sandbox->setRecentPlayRecordRequest([] {
        if (playRecordEngine) playRecordEngine->getRecentlyPlayRecordByFlag(0, false);
    });
    m_sandbox->prepare();
    registerCustomAlertPresenter(&ThemeManager::sharedThemeManager());
}

void AppDelegate::startMainPage() {
    // The page starts loading before the rest of the launch, which runs while
    // its web engine processes start. None of its calls is handled before the
    // launch returns to the event loop, by when the bridge is wired. Its menu
    // files come from the sandbox. With a file to play it waits.
    mainWindowController = new MainWindowController(this);
    mainWindowController->setTheme(&ThemeManager::sharedThemeManager());
    if (!isOpenedWithFile) mainWindowController->loadMainPage();
}

void AppDelegate::prepareGlobalData() {
    appIdentity = new KWIdentifier();
    deviceId = appIdentity->uniqueGlobalDeviceIdentifier();

    albumEngine = new VideosAlbumEngine(this);

    playRecordEngine = new PlayRecordEngine(this);
    // Opened now, so the store hears the first network report and uploads.
    PlayRecordDBManager& playRecords = PlayRecordDBManager::sharedPlayRecordDBManager();
    playRecordEngine->setStore(&playRecords);
    playRecords.setEngine(playRecordEngine);

    localVideoAccessor = new LocalVideoAccessor();

    favouriteEngine = new FavouriteEngine(this);

    playerController = new PlayerController(albumEngine, this);
    // libmpv and its libraries load at the first play, not before.
    playerController->setEngineLoader(&KrelStartup::loadEngineLibrary);
    PlayerWindowController* playerWindow = playerController->playerWindowController();
    playerWindow->setPlayRecordStore(&playRecords);
    playerWindow->setLocalVideoAccessor(localVideoAccessor);
    // The preview sprites' store; its out-of-date sprites go once per start.
    m_previewImages = std::make_shared<PreviewImageManager>(Utils::previewImagesFilePath());
    playerWindow->setPreviewImageStore(m_previewImages);
    previewImageManager.store(m_previewImages.get(), std::memory_order_release);
    dispatchGlobal([store = m_previewImages] { store->deleteOutofDataPreviewImages(); });
    // The purchase page in the player window talks to the bridge like the main page.
    playerWindow->setBridgeInstaller(installPurchaseBridge);
    playerWindow->setServicePageBridgeInstaller(installPurchaseBridge);
    playerWindow->subtitles().setWindowPalette(
        [] { return PlainWidgetTheme::panelPalette(ThemeManager::sharedThemeManager()); });
    // Casting: the player window drives the program's facade from when it
    // loads (not at all with MC_NO_CASTING set, as the tests run it: it would
    // search the machine's networks); a new device window each time one is
    // shown, from its plug-in.
    playerWindow->casting().setStackFactory([this]() -> std::shared_ptr<CastStack> {
        if (qEnvironmentVariableIsSet("MC_NO_CASTING") || !m_casting) return nullptr;
        return m_casting->makeStack();
    });
    m_deviceWindows = std::make_unique<DeviceWindowLoader>(ThemeManager::sharedThemeManager(), Bundle::main().pluginsPath());
    playerWindow->casting().setDeviceWindowFactory([windows = m_deviceWindows.get()] { return windows->make(); });
    // Positions of online videos go back to the main page ("playEnd").
    playerController->playerWindowController()->setPageCaller([](const QString& function, const QVariantList& args) {
        if (mainWindowController) mainWindowController->performJSMethod(function, args);
    });

    // The logger's store opens at this run's first failed request (or first
    // completed resend); only then do the requests an earlier run kept go
    // out, at the next network report.
    usageLogger = new KWLog(KWLog::StoreOpener([] { return &KWLogDBManager::sharedKWLogDBManager(); }));
    playerWindow->setUsageLog(usageLogger);
    usageLogEvents = usageLogger;
    wireBridge();
    wireDownloads();

    setCurrentUser(std::make_shared<CurrentUserInfo>());
    wireAccount();

    historyLongVideoFilter = true;
    isCellHoverEnabled = true;

    m_sandbox->issuePendingPlayRecordRequest();
    m_updateChecker = new UpdateChecker(this);
    wireUpdateHooks();
    wireFeedback();
    wireLinkPolicy();
}

void AppDelegate::wireBridge() {
    m_bridgeServices = std::make_unique<AppBridgeServices>(playerController,
                                                           &PlayRecordDBManager::sharedPlayRecordDBManager(), usageLogger);
    JSHandler& bridge = JSHandler::sharedJSHandler();
    bridge.setServices(m_bridgeServices.get());
    bridge.startPeriodicStoreWrite();
    if (mainWindowController) {
        mainWindowController->setUsageLog(usageLogger);
        QPointer<MainWindowController> main = mainWindowController;
        main->setMainMenu(&KwMainMenu::instance());
        main->setHistorySources(
            makeHistoryPanelSources(&PlayRecordDBManager::sharedPlayRecordDBManager(), favouriteEngine, playerController),
            [] {
                if (playRecordEngine) playRecordEngine->getRecentlyPlayRecordByFlag(historyLongVideoFilter.load() ? 1 : 0, true);
            });
        // The bridge's "openUrl" takes the road of the pages' links.
        m_bridgeServices->setLinkHandler([main](const QUrl& url) { return main && main->page()->routeLink(url); });
        NotificationCenter::defaultCenter().addObserver(KwMainMenu::kMainMenuChangedNotification, this,
                                                        [main](const Notification&) {
                                                            if (main) main->setMainMenu(&KwMainMenu::instance());
                                                        });
    }
}

void AppDelegate::wireDownloads() {
    m_downloads = std::make_unique<AppDownloads>(usageLogger);
    JSHandler::sharedJSHandler().setDownloadRouting(m_downloads.get());
    if (playerController) playerController->playerWindowController()->setDownloadSink(m_downloads.get());
    // The account windows come later in the start-up; the offer reaches them when it is made.
    m_downloadWindows = std::make_unique<AppDownloadWindows>(*m_downloads, [this](const QString& popType, int source) {
        return m_accountWindows ? m_accountWindows->purchaseWindow().showBuyVIPWebView(popType, source) : qint64(0);
    });
    // The URL scheme's download request reaches the local service's client, which does nothing.
    if (m_openRequests) {
        m_openRequests->setDownloadTarget([](const QVariantMap& request) {
            DownloadEngine::sharedDownloadEngine().downloadWithDic(request, nullptr, 1);
        });
    }
}

void AppDelegate::wireAccount() {
    m_credentials = makeSystemCredentialStore(defaultCredentialFilePath());
    m_accounts = new UserInfoManager(DataStorage::sharedInstance(), Utils::downloadFilePath(), this);
    m_session = new SignInSession(DataStorage::sharedInstance(), *m_credentials, *m_accounts,
                                  AccountSettings::fromServiceConfig(), this);
    QPointer<MainWindowController> main = mainWindowController;
    QPointer<PlayerController> player = playerController;
    SessionHooks hooks;
    hooks.callPage = [main](const QString& function, const QVariantList& arguments) {
        if (main) main->performJSMethod(function, arguments);
    };
    hooks.mergePlayRecord = [] {
        if (playRecordEngine) playRecordEngine->mergePlayRecord();
    };
    hooks.loginKrel = [player] {
        if (player) player->playerWindowController()->loginKrel();
    };
    hooks.logoutKrel = [player] {
        if (player) player->playerWindowController()->logoutKrel();
    };
    hooks.layoutTitleButtons = [main] {
        if (main) main->layoutTitleButtons();
    };
    hooks.clearCookies = [] { Utils::clearCookie(); };
    KWLog* logger = usageLogger;
    hooks.sendLoginLog = [logger](const QString& from, const QString& type) {
        if (logger) logger->sendLoginLog(from, type);
    };
    hooks.sendLogoutLog = [logger] {
        if (logger) logger->sendLogoutLog();
    };
    m_session->setHooks(std::move(hooks));
    m_session->addNotifications();
    m_session->loadRememberedSession();
    m_accountActions = std::make_unique<AppAccountActions>(m_session);
    // The player's purchase page goes on to the order page of the episode it stopped.
    m_accountActions->setPlayerOrderPageOpener([] {
        return playerController && playerController->playerWindowController()->paidGate().showOrderPage();
    });
    JSHandler::sharedJSHandler().setAccountActions(m_accountActions.get());
    m_accountWindows =
        std::make_unique<AppAccountWindows>(*m_session, *m_accounts, *m_accountActions, mainWindowController);
}

void AppDelegate::lowerFloatingWindows() {
    if (playerController) playerController->playerWindowController()->lowerForWindowInFront();
    if (sharedSafariPlugIn) sharedSafariPlugIn->lowerForWindowInFront();
}

void AppDelegate::wireLinkPolicy() {
    if (!mainWindowController || !playerController) return;
    m_linkRouter = new LinkRouter({}, this);
    m_linkRouter->setUsageLog(usageLogger);
    PlayerController* player = playerController;
    m_linkRouter->setPlayTarget([player](const QVariantMap& dictionary) { player->playMovieByDic(dictionary); });
    QPointer<LinkRouter> router = m_linkRouter;
    m_linkRouter->setBrowserTarget([this, router](const QUrl& page, const QString& playerAddress) {
        if (!sharedSafariPlugIn) {
            auto* browser = new SafariPlugInWindowController(this);
            browser->setUsageLog(usageLogger);
            // Its pages all come from the main window's links.
            browser->setPlaySource(LinkRouter::kPlaySource);
            // Links in the browser follow the same policy.
            browser->setLinkInterceptor([router](const QUrl& url) { return !router || router->handleFromBrowser(url); });
            sharedSafariPlugIn = browser;
        }
        sharedSafariPlugIn->loadRequest(page, playerAddress);
    });
    player->setInAppBrowserCloser([] {
        if (sharedSafariPlugIn && sharedSafariPlugIn->needClose()) sharedSafariPlugIn->closeWindow();
    });
    mainWindowController->setLinkHandler([router](const QUrl& url) { return router && router->handle(url); });
}

void AppDelegate::wireSearch() {
    if (!mainWindowController) return;
    m_recentSearches = std::make_unique<RecentSearches>(UserDefaults::standard());
    m_searchField = new SearchFieldController(*m_recentSearches, UserDefaults::standard());
    QPointer<MainWindowController> main = mainWindowController;
    m_searchField->setPopupParent(main->mainWindow()->contentView());
    m_searchField->setUsageLog(usageLogger);
    m_searchField->setResultPageOpener([main](const QString& keyword, const QString& source) {
        if (main) main->showSearchResultPage(keyword, source);
    });
    if (PlayerController* player = playerController) {
        m_searchField->setPlayTarget([player](const QVariantMap& dictionary) { player->playMovieByDic(dictionary); });
    }
    m_searchField->setSearchPageOnTop([main] {
        return main && QUrlQuery(main->webView()->url()).queryItemValue("pageType") == QLatin1String("search");
    });
    // A search closes the window's pop-ups first, as a channel switch does.
    m_searchField->setBeforeSearch([main] {
        if (main) main->hideAllPopupViews();
    });
    m_searchField->applyTheme(ThemeManager::sharedThemeManager());
    main->setSearchView(m_searchField->view());
    // The field's drop-downs close with the window's pop-ups; its hint word
    // and hot words come from the menu files.
    QPointer<SearchFieldController> field = m_searchField;
    main->setSearchHooks([field] { return field && field->hidePopups(); },
                         [field] {
                             if (field) field->resetSearchField();
                         });
    auto followMenu = [field, main] {
        if (!field || !main) return;
        field->setHintWord(KwMainMenu::instance().hintWord(main->currentChannelType()));
        field->setHotWords(KwMainMenu::instance().hotWords());
    };
    followMenu();
    connect(main, &MainWindowController::currentChannelChanged, m_searchField, [followMenu](int) { followMenu(); });
    NotificationCenter::defaultCenter().addObserver(KwMainMenu::kMainMenuChangedNotification, m_searchField,
                                                    [followMenu](const Notification&) { followMenu(); });
}

void AppDelegate::wireUpdateHooks() {
    if (!playerController) return;
    // Asking the controller for its window would build it: only a loaded one counts.
    QPointer<PlayerWindowController> controller = playerController->playerWindowController();
    auto loaded = [controller] { return controller && controller->isWindowLoaded(); };
    UpdateChecker::FloatingWindow player;
    player.isLoaded = loaded;
    player.isFullScreen = [controller, loaded] { return loaded() && controller->window()->isFullScreen(); };
    player.isAtStatusWindowLevel = [controller, loaded] { return loaded() && controller->isAtStatusWindowLevel(); };
    player.lowerForAlert = [] { lowerFloatingWindows(); };
    m_updateChecker->setPlayerWindow(std::move(player));
    // The browser is made on first use: an absent one is neither loaded nor pinned.
    UpdateChecker::FloatingWindow browser;
    browser.isLoaded = [] { return sharedSafariPlugIn && sharedSafariPlugIn->isWindowLoaded(); };
    browser.isFullScreen = [] { return sharedSafariPlugIn && sharedSafariPlugIn->isFullScreen(); };
    browser.isAtStatusWindowLevel = [] { return sharedSafariPlugIn && sharedSafariPlugIn->isAtStatusWindowLevel(); };
    browser.lowerForAlert = [] { lowerFloatingWindows(); };
    m_updateChecker->setBrowserWindow(std::move(browser));
}

void AppDelegate::wireFeedback() {
    FeedbackWindowController::setPlayRecordsSource([](bool longVideosOnly) {
        return PlayRecordDBManager::sharedPlayRecordDBManager().fetechPlayRecordsForJSAndFeedback(isSignedIn.load(),
                                                                                                 longVideosOnly);
    });
}

void AppDelegate::wireOpenRequests() {
    if (!m_openRequests || !mainWindowController || !playerController) return;
    PlayerController* player = playerController;
    m_openRequests->setPlayTarget([player](const QVariantMap& dictionary) { player->playMovieByDic(dictionary); });
    m_openRequests->setLocalFileTarget(
        [player](const QString& path, const QString& type) { player->playLocalMovie(path, type); });
    QPointer<MainWindowController> main = mainWindowController;
    m_openRequests->setMainWindowRestorer([main] {
        if (!main) return;
        QWidget* window = main->window();
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
    });
}

void AppDelegate::wireMainWindowTheme() {
    if (!mainWindowController) return;
    QPointer<MainWindowController> main = mainWindowController;
    main->applyTheme(ThemeManager::sharedThemeManager());
    QPointer<SearchFieldController> search = m_searchField;
    NotificationCenter::defaultCenter().addObserver(kThemeManagerShouldChangeTheme, this,
                                                    [main, search](const Notification&) {
        if (main) main->applyTheme(ThemeManager::sharedThemeManager());
        if (search) search->applyTheme(ThemeManager::sharedThemeManager());
    });
}

void AppDelegate::wirePlainWidgetTheme() {
    QPointer<ProgramMenu> menu = m_programMenu;
    auto apply = [menu] {
        const ThemeManager& theme = ThemeManager::sharedThemeManager();
        if (menu) menu->applyTheme(theme);
        PlainWidgetTheme::applyToToolTips(theme);
    };
    apply();
    NotificationCenter::defaultCenter().addObserver(kThemeManagerShouldChangeTheme, this,
                                                    [apply](const Notification&) { apply(); });
}

void AppDelegate::wireMenus() {
    m_menuActions = new AppMenuActions(this);
    m_recentFiles = new RecentFilesMenu(this);
    if (PlayerController* controller = playerController) {
        // Read and cleared in order with the positions being saved.
        m_recentFiles->setLocalVideoHistory(controller->playerWindowController()->positionRecorder());
        auto playLocal = [controller](const QString& path, const QString& type) {
            controller->playLocalMovie(path, type);
        };
        m_menuActions->setLocalFileTarget(playLocal);
        m_recentFiles->setLocalFileTarget(playLocal);
    }
    m_programMenu = new ProgramMenu(m_recentFiles, m_menuActions, this);
    QPointer<MainWindowController> main = mainWindowController;
    QPointer<PlayerWindowController> player = playerController ? playerController->playerWindowController() : nullptr;
    // The open panel comes over the window the user is in.
    m_menuActions->setParentWindowSource([main, player]() -> QWidget* {
        if (isPlayerWindowActive && player) return player->window();
        return main ? main->window() : nullptr;
    });
    m_menuActions->setFloatingWindowLowerer([] { lowerFloatingWindows(); });
    if (main) {
        main->setProgramMenu(m_programMenu->menu());
        m_programMenu->addShortcutsTo(main->window());
    }
    if (player) {
        // The player window is built when it is first needed.
        if (player->isWindowLoaded()) m_programMenu->addShortcutsTo(player->window());
        connect(player, &PlayerWindowController::windowLoaded, m_programMenu,
                [menu = m_programMenu](PlayerWindow* window) { menu->addShortcutsTo(window); });
    }
}

void AppDelegate::wireTray() {
    // One tray icon for the program menu and the badge, also where no tray
    // shows it, so the badge never makes a second.
    m_tray = new QSystemTrayIcon(NotifyTip::applicationIcon(), this);
    m_tray->setContextMenu(m_programMenu->trayMenu());
    if (QSystemTrayIcon::isSystemTrayAvailable()) m_tray->show();
    NotifyTip::sharedNotifyTip()->setTrayIcon(m_tray);
}

void AppDelegate::noteStartedLocalFile() {
    if (!m_recentFiles || !playerController) return;
    PlayerWindowController* controller = playerController->playerWindowController();
    if (controller->isWindowLoaded()) m_recentFiles->noteNewRecentDocument(controller->localVideoPath());
}

void AppDelegate::onSplashTimedOut() {
    if (!mainWindowController) return;
    mainWindowController->setWindowHide(false);
    mainWindowController->window()->show();
}

void AppDelegate::loadDownloadSetting() {
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.isDictionary("downloadSetting")) {
        setDownloadSettings(defaults.dictionaryForKey("downloadSetting"));
    } else {
        setDownloadSettings(QVariantMap{{"downloadBitStream", 4},
                                        {"concurrenceDownloadNum", 3},
                                        {"autoDownload", true},
                                        {"downloadNotify", true}});
    }
}

void AppDelegate::checkSupportDownload() {
    // Absent or unreadable reads 0, as any integer reading of a text does.
    const QVariant value = downloadCloudSetting().value("switch");
    const qint64 reading = value.typeId() == QMetaType::QString ? Utils::integerReading(value.toString())
                                                                : value.toLongLong();
    isDownloadSupported = reading == 0;
    downloadCloudRetry = true;
}

void AppDelegate::reachabilityChanged(Reachability* monitor) {
    if (!monitor) return;
    const int status = monitor->currentStatus();
    qCInfo(lcApp) << "notify:" << Reachability::kReachabilityChangedNotification << "status" << status;
    if (status == Reachability::NotReachable) {
        isNetworkReachable = false;
        return;
    }
    isNetworkReachable = true;
    NotificationCenter::defaultCenter().post("NETWORK_STATUS_CHANGE");
}

namespace {

// A window in a modal run stays in front of the windows it blocks, or the
// user would face a main window that takes no input.
void keepModalWindowFront() {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->raise();
}

}  // namespace

void AppDelegate::ensureMainWindowFront() {
    if (!mainWindowController) return;
    QWidget* window = mainWindowController->window();
    window->raise();
    window->activateWindow();
    keepModalWindowFront();
}

void AppDelegate::applicationWillBecomeActive() {
    if (m_openRequests) m_openRequests->onDownloadActionFromEvent();
    ensureMainWindowFront();
}

void AppDelegate::applicationDidBecomeActive() {
    if (isPlayerWindowActive && playerController) {
        if (QWidget* window = playerController->playerWindowController()->window()) {
            window->raise();
            window->activateWindow();
            keepModalWindowFront();
            return;
        }
    }
    if (isBrowserWindowActive && sharedSafariPlugIn && sharedSafariPlugIn->isWindowLoaded()) {
        sharedSafariPlugIn->window()->raise();
        keepModalWindowFront();
        return;
    }
    if (mainWindowController) mainWindowController->window()->raise();
    keepModalWindowFront();
}

void AppDelegate::refreshPlayHistory() {
    if (m_recentFiles) m_recentFiles->refreshPlayHistory();
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (m_downloadWindows) m_downloadWindows->hideDockTip();
    if (hasVisibleWindows) applicationDidBecomeActive();
    return true;
}

void AppDelegate::handleLaunchRequest(const LaunchRequest& request) {
    if (request.isEmpty() && request.emptyArguments() == 0) {
        // A launch without arguments is a click on the program's icon.
        const bool visible = mainWindowController && mainWindowController->window()->isVisible();
        applicationShouldHandleReopen(visible);
        return;
    }
    if (m_openRequests) m_openRequests->handleRequest(request);
}

void AppDelegate::handleArguments(const QStringList& arguments, const QString& workingFolder) {
    handleLaunchRequest(LaunchRequest::fromArguments(arguments, workingFolder));
}

void AppDelegate::startReachabilityMonitorAfter(int ms) {
    QPointer<Reachability> monitor = m_reachability;
    // Started once: a second call finds it running.
    dispatchMainAfter(ms, [monitor] {
        if (monitor) monitor->startNotifier();
    });
}

void AppDelegate::releaseDownloadsAfter(int ms) {
    QPointer<AppDelegate> self = this;
    dispatchMainAfter(ms, [self] {
        if (self && self->m_downloads) self->m_downloads->release();
    });
}

void AppDelegate::onMainPageLoaded(QObject* view) {
    // Other pages (the player's purchase page) report too; only the main one starts things.
    if (!mainWindowController || view != mainWindowController->webView()) return;
    if (isMainPageLoaded) return;
    const qint64 elapsed = millisecondsSinceReferenceDate(now()) - m_jsstart;
    const QString elapsedText = QString::asprintf("%lu", static_cast<unsigned long>(elapsed));
    qCInfo(lcApp).noquote() << "elapse :" << elapsedText;
    if (usageLogger) usageLogger->sendJSCompleteLog(elapsedText, "ok");
    isMainPageLoaded = true;
    if (mainWindowController) {
        if (isOpenedWithFile) {
            mainWindowController->window()->hide();
        } else {
            if (m_splash) m_splash->close();
            mainWindowController->setWindowHide(false);
            mainWindowController->window()->show();
        }
    }
    // After the window's first paint.
    startReachabilityMonitorAfter(kMonitorAfterPageMs);
    releaseDownloadsAfter(kMonitorAfterPageMs);
    m_updateCheckTimer = new QTimer(this);
    m_updateCheckTimer->setSingleShot(true);
    m_updateCheckTimer->setInterval(kUpdateCheckDelayMs);
    connect(m_updateCheckTimer, &QTimer::timeout, m_updateChecker, &UpdateChecker::checkUpdate);
    m_updateCheckTimer->start();
    ++m_updateChecksScheduled;
}

void AppDelegate::applicationWillTerminate() {
    if (m_terminated) return;
    m_terminated = true;
    // Workers waiting on the network end now: the exit waits for them.
    HttpClient::shared().abortSyncRequests();

    JSHandler::sharedJSHandler().writeJSData2File();

    if (usageLogger) usageLogger->sendExitLog();

    if (playerController) {
        // A cast ends with the program; its last word is queued, not awaited.
        playerController->playerWindowController()->casting().applicationWillTerminate();
        // Closing saves the playing video's position whatever path ended the run.
        playerController->playerWindowController()->closePlayerWindow();
        playerController->playerWindowController()->releaseKrelplayer();
        // The position saved at the close reaches the store before the run ends.
        playerController->playerWindowController()->waitForPendingSaves();
    }

    // Serving and discovery end at once; nothing waits for a television.
    if (m_casting) m_casting->stop();

    // The engine module and its cache, also when the cache never started.
    KrelStartup::uninitializeKrel();

    if (m_downloads) m_downloads->shutdown();

    // A session not to be remembered leaves no cookie behind, in the page or elsewhere.
    if (m_session) m_session->applicationWillTerminate();

    if (m_searchField) m_searchField->saveRecentSearchData();

    UserDefaults::standard().removeObjectForKey("SELECTDLNADEVICE");
    UserDefaults::standard().synchronize();
    qCInfo(lcApp) << "shutdown complete";
}
