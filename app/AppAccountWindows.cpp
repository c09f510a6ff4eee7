/*
 * Builds the login windows, the title bar's account controls and the purchase window, and joins
 * them to the session, the script bridge's actions and the main window through callbacks. Requests
 * to sign in, from the title bar, the session or the bridge, all end in the same login windows,
 * while the session's state changes flow back to the title bar. The callbacks hold plain pointers
 * to the objects owned here, so the destructor empties those given to the session, the actions and
 * the main window before the owned objects go.
 */
#include "app/AppAccountWindows.h"

#include "account/AccountCountdown.h"
#include "account/AccountSettings.h"
#include "account/QRCodeFetch.h"
#include "account/SignInSession.h"
#include "account/UserInfoManager.h"
#include "account/windows/AccountTitleBar.h"
#include "account/windows/AccountWindows.h"
#include "account/windows/BuyVIPWindowController.h"
#include "app/AppAccountActions.h"
#include "foundation/AlertHook.h"
#include "foundation/AppGlobals.h"
#include "foundation/KWIdentifier.h"
#include "foundation/ThemeManager.h"
#include "foundation/UserInfo.h"
#include "foundation/Utils.h"
#include "logging/KWLog.h"
#include "mainwindow/JSBridgeInstaller.h"
#include "mainwindow/ServicePageBridge.h"
#include "mainwindow/MainWindowController.h"
#include "platform/NotificationCenter.h"
#include "ui/CustomMainWindow.h"

#include <QDesktopServices>
#include <QPointer>
#include <QTimer>

// The main window may be null; the account objects are then still built and wired, but the title
// bar gets no content view, theme or place in the window. The device id, the identity object and
// the usage logger are read from globals here, so they must be set before construction.
AppAccountWindows::AppAccountWindows(SignInSession& session, UserInfoManager& accounts, AppAccountActions& actions,
                                     MainWindowController* main, QObject* parent)
    : QObject(parent), m_session(&session), m_actions(actions), m_main(main) {
    const AccountSettings settings = AccountSettings::fromServiceConfig();
    auto openInBrowser = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // Callbacks below may run after the main window is gone, so they test this guarded pointer
    // first.
    QPointer<MainWindowController> mainWindow = main;

    AccountWindowsDeps deps;
    deps.settings = settings;
    deps.identity = LoginIdentity{deviceId, appIdentity ? appIdentity->GetDiskSerialNum() : std::nullopt,
                                  appIdentity ? std::optional<QString>(appIdentity->GetHWMACAddress()) : std::nullopt};
    deps.session = &session;
    deps.accounts = &accounts;
    deps.openInBrowser = openInBrowser;
    KWLog* logger = usageLogger;
    // The logger's address is copied now: a logger assigned to the global later would not be used
    // here.
    deps.sendRegisterLog = [logger](const QString& kind) {
        if (logger) logger->sendRegisterSuccessLog(kind);
    };
    // The window's pop-ups, the offline page's filter drop-down among them,
    // close before each of the account's.
    const std::function<void()> beforePopup = [mainWindow] {
        if (!mainWindow) return;
        mainWindow->closeOfflineFilter();
        mainWindow->hideAllPopupViews();
    };
    deps.beforeLoginWindow = beforePopup;
    deps.makeCountdown = [] { return std::unique_ptr<AccountCountdown>(std::make_unique<SecondsCountdown>()); };
    m_windows = std::make_unique<AccountWindows>(std::move(deps));

    m_titleBar = std::make_unique<AccountTitleBar>(settings, deviceId);
    // The title bar's hooks keep this pointer. Members are destroyed in reverse order of
    // declaration, so the title bar goes before the login windows it points to.
    AccountWindows* windows = m_windows.get();
    AccountTitleBar::Hooks bar;
    bar.showLoginWindowFrom = [windows](const QString& source) { windows->showLoginWindowFrom(source); };
    bar.hidePopups = beforePopup;
    bar.layoutTitleButtons = [mainWindow] {
        if (mainWindow) mainWindow->layoutTitleButtons();
    };
    UserInfoManager* remembered = &accounts;
    AccountTitleBar* titleBar = m_titleBar.get();
    // Fits out a panel the title bar hands over: its hooks and countdown first, then the
    // remembered account.
    bar.preparePanel = [titleBar, remembered, openInBrowser, settings](LoginUserInfoViewController& panel) {
        UserPanelHooks hooks;
        hooks.hidePanel = [titleBar] { titleBar->hideloginUserInfoView(); };
        hooks.openInBrowser = openInBrowser;
        hooks.confirmMobileSignIn = [] {
            // Only the right button, the confirming one, counts as consent; any other result
            // refuses the phone's sign-in.
            return showCustomAlert(QStringLiteral("手机APP请求使用本机的帐号登录"),
                                   QStringLiteral("确认后手机将登录当前帐号，如非本人操作请取消。"),
                                   QStringLiteral("取消"), QStringLiteral("确认登录"), 2) == kAlertRightButton;
        };
        hooks.clearCookies = [] { Utils::clearCookie(); };
        // The panel is the timer's context object, so a job still waiting when the panel is
        // destroyed never runs.
        hooks.runLater = [&panel](int ms, std::function<void()> job) { QTimer::singleShot(ms, &panel, std::move(job)); };
        hooks.fetchQRCode = [settings, &panel](const QString& text, int width, std::function<void(const QImage&)> done) {
            QRCodeFetch::fetch(settings, text, width, LoginUserInfoViewController::kQRCodeWidth - 8, &panel,
                               std::move(done));
        };
        panel.setHooks(std::move(hooks));
        panel.setCountdown(std::make_unique<SecondsCountdown>());
        // With no remembered user the panel's account is left untouched; a missing nickname or
        // picture path is passed as an empty string.
        if (const auto last = remembered->currentUserInfo()) {
            panel.setAccount(last->nickName().value_or(QString()), last->faceImagePath().value_or(QString()));
        }
    };
    m_titleBar->setHooks(std::move(bar));
    m_titleBar->vipEntry().setUsageLog(usageLogger);
    m_titleBar->vipEntry().setHidePopups(beforePopup);
    m_titleBar->tips().setUsageLog(usageLogger);
    if (main) {
        m_titleBar->setContentView(main->mainWindow()->contentView());
        m_titleBar->applyTheme(ThemeManager::sharedThemeManager());
        main->setAccountButtons(m_titleBar->loginButton(), m_titleBar->vipEntry().button(),
                                [titleBar] { titleBar->hideloginUserInfoView(); });
        NotificationCenter::defaultCenter().addObserver(kThemeManagerShouldChangeTheme, this, [titleBar](const Notification&) {
            titleBar->applyTheme(ThemeManager::sharedThemeManager());
        });
    }
    // The button starts out signed out; the session reports later changes through the hooks set
    // below.
    m_titleBar->setLoginButtonState(false, QString(), QString(), QString());
    m_titleBar->tips().checkLoginAccount();

    m_purchase = std::make_unique<BuyVIPWindowController>();
    // The bundled page gets the whole bridge, the service's order pages the purchase calls.
    m_purchase->setBridgeInstaller(installPurchaseBridge);
    // The bridge installer is already in place, so a window opened by a request can have its
    // bridge.
    m_purchase->observeRequests();

    // The session's present hooks are taken and extended. Starting from an empty set would drop
    // those installed earlier, such as the page calls and the sign-in logs.
    SessionHooks hooks = session.hooks();
    hooks.initVipEntryBtn = [titleBar] { titleBar->vipEntry().initVipEntryBtn(); };
    hooks.setLoginButtonState = [titleBar](bool signedIn, const QString& nick, const QString& face,
                                           const QString& url) { titleBar->setLoginButtonState(signedIn, nick, face, url); };
    hooks.closeLoginWindow = [windows] { windows->closeLoginWindow(); };
    hooks.showLoginWindowFrom = [windows](const QString& source) { windows->showLoginWindowFrom(source); };
    hooks.judgeAccount = [titleBar](int kind) { titleBar->tips().judgeAccount(kind); };
    hooks.hideAccountTip = [titleBar] { titleBar->tips().removeAccountTip(); };
    session.setHooks(std::move(hooks));

    actions.setLoginWindowOpener([windows](const QString& source) { windows->showLoginWindowFrom(source); });
    BuyVIPWindowController* purchase = m_purchase.get();
    actions.setBuyVipWindowLoaded([purchase] { return purchase->isWindowLoaded(); });
    // The answer matters: on false, the actions go on to try the player's purchase page.
    actions.setVipOrderPageOpener([purchase] { return purchase->showOrderPage(); });
}

// The actions are held by reference and must still exist here, whereas the session and the main
// window may already be gone and are tested first. The player's order page opener is not set by
// this class, so it stays.
AppAccountWindows::~AppAccountWindows() {
    // What outlives these windows no longer reaches them.
    if (m_main) m_main->setAccountButtons(nullptr, nullptr, {});
    if (m_session) {
        // Only the six hooks set by the constructor are emptied; the session keeps the rest for
        // its own remaining work.
        SessionHooks hooks = m_session->hooks();
        hooks.initVipEntryBtn = {};
        hooks.setLoginButtonState = {};
        hooks.closeLoginWindow = {};
        hooks.showLoginWindowFrom = {};
        hooks.judgeAccount = {};
        hooks.hideAccountTip = {};
        m_session->setHooks(std::move(hooks));
    }
    m_actions.setLoginWindowOpener({});
    m_actions.setBuyVipWindowLoaded({});
    m_actions.setVipOrderPageOpener({});
}
