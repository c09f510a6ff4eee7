/*
 * Builds the main window and switches its content area between the web view and the offline view.
 * Tab clicks and back or forward end in showChannel(), which updates m_currentChannel, the tab bar
 * and the history, and then calls a function in the loaded page or loads the page anew. Script
 * calls go through performJSMethod(), which serves only the local page. m_skin mirrors the theme
 * and travels in page addresses, so a page loaded later starts with the right look. The window is
 * built transparent; showWindow() loads the page, starts the delayed jobs and makes it visible.
 */
#include "mainwindow/MainWindowController.h"

#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/Dispatch.h"
#include "mainwindow/BridgedWebPage.h"
#include "mainwindow/JSHandler.h"
#include "mainwindow/KwMainMenu.h"
#include "mainwindow/OfflinePageHost.h"
#include "mainwindow/TabController.h"
#include "logging/KWLog.h"
#include "foundation/ServiceConfig.h"
#include "mainwindow/MainWindowLog.h"
#include "foundation/AppGlobals.h"
#include "mainwindow/HistoryPanel.h"
#include "history/PlayRecordDBManager.h"
#include "history/PlayRecordEngine.h"
#include "foundation/ThemeManager.h"
#include "foundation/Utils.h"
#include "ui/CustomButton.h"
#include "ui/CustomMainWindow.h"
#include "ui/DialogTheme.h"
#include "ui/WindowEventFilters.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWidget>

namespace {

constexpr int kTitleBarHeight = 50;
constexpr int kMenuButtonSize = 20;
constexpr int kMenuButtonRightMargin = 14;
constexpr int kTitleButtonSpacing = 12;
constexpr int kTabBarHeight = 36;
// Measured in the content view, like the 50 px of the title bar, so the panel starts 7 px above
// the bar's lower edge.
constexpr int kHistoryViewTop = 43;
constexpr int kNavigationButtonsLeft = 90;

}  // namespace

// A null handler means the shared JSHandler. The web page itself is not created here but on the
// first call of page().
MainWindowController::MainWindowController(QObject* parent, JSHandler* handler)
    : QObject(parent), m_jsHandler(handler ? handler : &JSHandler::sharedJSHandler()) {
    m_window = std::make_unique<CustomMainWindow>(QRect(0, 0, 1100, 700));
    m_window->setObjectName("MainWindow");
    m_window->setWindowTitle(QGuiApplication::applicationDisplayName());
    m_window->setMinimumFrameSize(QSize(1000, 640));
    m_window->setHasShadow(true);

    // The page lies under the title bar, which the window adds on top.
    QWidget* content = m_window->contentView();
    content->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, kTitleBarHeight, 0, 0);
    layout->setSpacing(0);
    m_tabs = new TabController(content);
    m_tabs->view()->setFixedHeight(kTabBarHeight);
    layout->addWidget(m_tabs->view());
    connect(m_tabs, &TabController::channelSelected, this, &MainWindowController::switchToChannel);
    m_webView = new QWebEngineView(content);
    layout->addWidget(m_webView, 1);
    m_window->awakeFromNib();
    // The starting channel is recorded here because loadMainPage() does not do it; without it the
    // first channel would be missing from the way back.
    m_history.visit(m_currentChannel);

    // One sheet, set once per button: each further setStyleSheet on a polished button repolishes it.
    const QString titleButtonStyle = QStringLiteral(
        "QPushButton { border: 0; color: #9a9a9a; font-size: 14px; }"
        "QPushButton:hover { color: #3fb34f; } QPushButton:disabled { color: #555; }"
        "#BackButton, #ForwardButton { font-size: 22px; }"
        "#HistoryButton:checked, #FavoriteButton:checked { color: #3fb34f; }");
    auto titleButton = [this, &titleButtonStyle](const QString& text, const QString& name, const QString& tip) {
        auto* button = new QPushButton(text, m_window->titleBar());
        button->setObjectName(name);
        button->setToolTip(tip);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(titleButtonStyle);
        // Shown with the bar: showing it now would polish it (its sheet, its
        // font) before the page has started loading.
        return button;
    };
    m_backButton = titleButton(QStringLiteral("‹"), "BackButton", QStringLiteral("后退"));
    m_forwardButton = titleButton(QStringLiteral("›"), "ForwardButton", QStringLiteral("前进"));
    for (QPushButton* b : {m_backButton.data(), m_forwardButton.data()}) b->resize(22, 28);
    m_themeButton = titleButton(QStringLiteral("换肤"), "ThemeButton", QStringLiteral("切换皮肤"));
    connect(m_backButton, &QPushButton::clicked, this, &MainWindowController::goBack);
    connect(m_forwardButton, &QPushButton::clicked, this, &MainWindowController::goForward);
    connect(m_themeButton, &QPushButton::clicked, this, [this] {
        // The page's skin stands in when no theme manager is set. Anything other than WhiteTheme
        // switches to WhiteTheme.
        const QString current = m_theme ? m_theme->currentThemeName() : m_skin;
        changeTheme(current == QLatin1String("WhiteTheme") ? QStringLiteral("BlackTheme") : QStringLiteral("WhiteTheme"),
                    true);
    });
    // They stay off until showChannel() or loadOfflinePage() asks the history whether there is
    // somewhere to go.
    m_backButton->setEnabled(false);
    m_forwardButton->setEnabled(false);
    m_historyButton = titleButton(QStringLiteral("历史"), "HistoryButton", QStringLiteral("播放记录"));
    m_favoriteButton = titleButton(QStringLiteral("收藏"), "FavoriteButton", QStringLiteral("我的收藏"));
    for (QPushButton* b : {m_historyButton.data(), m_favoriteButton.data()}) b->setCheckable(true);
    connect(m_historyButton, &QPushButton::clicked, this, [this] { historyButtonClicked(m_historyButton); });
    connect(m_favoriteButton, &QPushButton::clicked, this, [this] { favoriteButtonClicked(m_favoriteButton); });
    m_historyView = new HistoryView(content);
    // Both observers capture this and are registered under it; the destructor relies on that to
    // remove them together.
    NotificationCenter::defaultCenter().addObserver("HISTORYVIEWHIDDEN", this,
                                                    [this](const Notification&) { resetHistoryOrFavouriteState(); });
    NotificationCenter::defaultCenter().addObserver("HISTORYVIEWNEEDRESIZE", this,
                                                    [this](const Notification&) { layoutHistoryView(); });

    m_menuButton = new ImageButton(m_window->titleBar());
    m_menuButton->setObjectName("ProgramMenuButton");
    // Enabled by setProgramMenu() once there is a menu to show.
    m_menuButton->setEnabled(false);
    connect(m_menuButton, &ImageButton::clicked, this, &MainWindowController::showProgramMenu);
    // Both objects are watched because eventFilter() needs the bar's resize as well as the
    // window's state change, and mouse presses on either.
    WindowEventFilters::install(m_window.get(), m_window->titleBar(), this);
    WindowEventFilters::install(m_window.get(), m_window.get(), this);
    // Placed at the first layout (see sizeTitleButtons).
    m_menuButton->show();

    connect(m_webView, &QWebEngineView::loadFinished, this, [this](bool) {
        if (m_usageLog && isShowingPage(QStringLiteral("search"))) m_usageLog->sendShowSearchResultPageLog();
    });

    // Transparent until showWindow() or setWindowHide(false) raises the opacity.
    m_window->setWindowOpacity(0.0);
}

MainWindowController::~MainWindowController() {
    // The observers hold a plain this, so a notification posted after this point must not find
    // them.
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString MainWindowController::mainPagePath() const { return JSHandler::localPagePath(); }

// The type, host and skin come first and the caller's items follow. Keys and values are encoded
// one by one before joining, so the separators in the query are the ones added here; StrictMode
// then takes the text as already encoded.
QUrl MainWindowController::pageUrl(const QString& pageType, const QList<QPair<QString, QString>>& extra) const {
    QList<QPair<QString, QString>> items{{"pageType", pageType},
                                         {"host", ServiceConfig::instance().host(QStringLiteral("www"))},
                                         {"skin", m_skin}};
    items += extra;
    QStringList pairs;
    for (const auto& [key, value] : items) {
        pairs << ServiceConfig::percentEncoded(key) + "=" + ServiceConfig::percentEncoded(value);
    }
    QUrl url = QUrl::fromLocalFile(mainPagePath());
    url.setQuery(pairs.join('&'), QUrl::StrictMode);
    return url;
}

BridgedWebPage* MainWindowController::page() const {
    // Created on first use, from const getters too. A link handler set before that moment waits in
    // m_linkHandler and is handed over here.
    if (!m_page) {
        m_page = BridgedWebPage::install(m_webView, m_jsHandler);
        m_page->setLinkHandler(m_linkHandler);
    }
    return m_page;
}

QWebEngineView* MainWindowController::webView() const {
    // Installs the bridged page before the view is given out, so a load started through this
    // getter runs in that page. loadPage() uses it for that reason.
    page();
    return m_webView;
}

bool MainWindowController::isShowingPage(const QString& pageType) const {
    // Asks without creating the page: before the first use nothing can be showing.
    if (!m_page) return false;
    // The address must be the local page as well; another site's page with the same pageType does
    // not count.
    return JSHandler::isLocalPage(m_webView->url()) && QUrlQuery(m_webView->url()).queryItemValue("pageType") == pageType;
}

void MainWindowController::loadPage(const QUrl& url) {
    qCInfo(lcMainWindow) << "load page" << url.toString(QUrl::RemoveQuery) << url.query().left(80);
    webView()->load(url);
}

void MainWindowController::setLinkHandler(std::function<bool(const QUrl&)> handler) {
    m_linkHandler = std::move(handler);
    // With no page yet, storing the handler is enough, as page() passes it on.
    if (m_page) m_page->setLinkHandler(m_linkHandler);
}

void MainWindowController::showWebView() {
    if (m_offlineView) m_offlineView->hide();
    m_webView->show();
}

void MainWindowController::showSearchResultPage(const QString& keyword, const QString& source) {
    // A search from the offline page shows its results in the page's place.
    showWebView();
    // The keyword is cut to 100 UTF-16 units. The current channel and the history stay as they
    // are; since the page type is now "search", the next channel switch loads the main page
    // instead of calling into this one.
    loadPage(pageUrl(QStringLiteral("search"), {{"keyword", keyword.left(100)}, {"source", source}}));
}

void MainWindowController::loadMainPage() {
    // Later calls of showWindow() must not reload the page and lose what the user has open.
    if (m_loaded) return;
    m_loaded = true;
    // Taken over directly, not through tellPageSkin(): the skin goes into the address built on the
    // next line, so no script call is needed.
    if (m_theme) m_skin = m_theme->currentThemeName();
    loadPage(pageUrl(QStringLiteral("main"), {{"channel", QString::number(m_currentChannel)}}));
}

void MainWindowController::showWindow(QObject*) {
    loadMainPage();
    scheduleStartupJobs();
    // A window hidden by setWindowHide() stays transparent even when shown. Repeated calls only
    // show and raise the window, because the two calls above each work once.
    m_window->setWindowOpacity(m_hidden ? 0.0 : 1.0);
    m_window->show();
    m_window->raise();
}

QWidget* MainWindowController::window() const { return m_window.get(); }

bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window->titleBar() && event->type() == QEvent::Resize) placeMenuButton();
    if (watched == m_window.get() && event->type() == QEvent::WindowStateChange) followFullScreen();
    // A press no control of the window took closes the offline page's filter drop-down.
    if (event->type() == QEvent::MouseButtonPress && (watched == m_window.get() || watched == m_window->titleBar())) {
        closeOfflineFilter();
    }
    // The base class returns false, so the watched objects still get the events acted on above.
    return QObject::eventFilter(watched, event);
}

void MainWindowController::followFullScreen() {
    // The bar does not move the window in full screen, and zoom reads "leave".
    const bool fullScreen = m_window->isFullScreen();
    m_window->setIsFullScreen(fullScreen);
    TitleBar* bar = m_window->titleBar();
    if (!bar) return;
    bar->setIsFullScreen(fullScreen);
    bar->zoomButton()->setHotImgeName(fullScreen ? QStringLiteral("max_exit") : QStringLiteral("max_h"));
}

void MainWindowController::placeMenuButton() { layoutTitleButtons(); }

// The order is the layout order, starting at the right edge. Entries can be null, for instance the
// account buttons before setAccountButtons(), so callers must check each one.
QList<QWidget*> MainWindowController::titleButtonsFromRight() const {
    return {m_menuButton.data(), m_themeButton.data(), m_favoriteButton.data(), m_historyButton.data(),
            m_loginButton.data(), m_vipEntry.data()};
}

void MainWindowController::setAccountButtons(QWidget* loginButton, QWidget* vipEntry, std::function<void()> closePanel) {
    QWidget* bar = m_window->titleBar();
    m_loginButton = loginButton;
    m_vipEntry = vipEntry;
    m_closeAccountPanel = std::move(closePanel);
    // Either button may be null. show() is needed because setParent() hides a widget.
    for (QWidget* w : {loginButton, vipEntry}) {
        if (!w || !bar) continue;
        w->setParent(bar);
        w->show();
    }
    layoutTitleButtons();
}

void MainWindowController::sizeTitleButtons() {
    // Done at the first layout and not in the constructor, since sizeHint() polishes a button. A
    // hint 28 px wide gives a button of 32 by 24.
    if (m_titleButtonsSized) return;
    m_titleButtonsSized = true;
    for (QPushButton* button : {m_themeButton.data(), m_historyButton.data(), m_favoriteButton.data()}) {
        if (button) button->resize(button->sizeHint().width() + 4, 24);
    }
}

void MainWindowController::layoutTitleButtons() {
    QWidget* bar = m_window->titleBar();
    if (!bar) return;
    sizeTitleButtons();
    // Works leftwards from the right edge: in a bar 1100 px wide, right starts at 1086, a 20 px
    // menu button lands at 1066, and the next button has to end at 1054.
    int right = bar->width() - kMenuButtonRightMargin;
    const int middle = bar->height() / 2;
    for (QWidget* button : titleButtonsFromRight()) {
        // Hidden buttons take no room, and the others close up. isVisibleTo() asks relative to the
        // bar, so this also works before the window is shown.
        if (!button || !button->isVisibleTo(bar)) continue;
        // A button that has no size yet gets the 20 by 20 default.
        const QSize size = button->size().isEmpty() ? QSize(kMenuButtonSize, kMenuButtonSize) : button->size();
        right -= size.width();
        button->setGeometry(right, middle - size.height() / 2, size.width(), size.height());
        right -= kTitleButtonSpacing;
    }
    // Back and forward sit right of the window buttons.
    int left = kNavigationButtonsLeft;
    for (QWidget* button : {static_cast<QWidget*>(m_backButton.data()), static_cast<QWidget*>(m_forwardButton.data())}) {
        if (!button) continue;
        button->move(left, middle - button->height() / 2);
        left += button->width() + 4;
    }
    if (m_searchView) {
        // The search field sits in the middle of the bar, clear of the buttons.
        const QSize hint = m_searchView->sizeHint();
        const int width = qBound(200, hint.width(), 320);
        const int height = qBound(24, hint.height(), 30);
        int x = (bar->width() - width) / 2;
        // right already lies one spacing left of the last button, so the gap becomes 24 px. With
        // right at 600 and a field 260 wide, x is at most 600 - 12 - 260 = 328.
        x = qMin(x, right - kTitleButtonSpacing - width);
        // The left limit of 160 is applied last and wins when the bar is too narrow for both
        // limits.
        m_searchView->setGeometry(qMax(x, 160), middle - height / 2, width, height);
    }
}

void MainWindowController::setSearchView(QWidget* view) {
    // Setting the same view again changes nothing. A replaced view is hidden but not deleted here,
    // and null just removes the field from the bar.
    if (m_searchView == view) return;
    if (m_searchView) m_searchView->hide();
    m_searchView = view;
    if (view) {
        view->setParent(m_window->titleBar());
        view->adjustSize();
        view->show();
    }
    layoutTitleButtons();
}

void MainWindowController::setProgramMenu(QMenu* menu) {
    m_programMenu = menu;
    // A null menu turns the button off again.
    if (m_menuButton) m_menuButton->setEnabled(menu != nullptr);
}

void MainWindowController::showProgramMenu() {
    if (!m_programMenu || !m_menuButton) return;
    closeOfflineFilter();
    // The menu's right edge lines up with the button's: with that edge at x = 1090 and a menu 200
    // px wide, the popup starts at 890, 4 px below the button.
    const QPoint under = m_menuButton->mapToGlobal(QPoint(m_menuButton->width(), m_menuButton->height() + 4));
    m_programMenu->popup(under - QPoint(m_programMenu->sizeHint().width(), 0));
}

void MainWindowController::applyTheme(ThemeManager& theme) {
    // The page follows the theme whoever switched it.
    tellPageSkin(theme.currentThemeName());
    // The bar keeps its present background when the theme brings no image for it.
    if (theme.imageStyles().contains(QStringLiteral("MainWindowTitleBar"))) {
        m_window->titleBar()->setBackground(theme.imageForKey(QStringLiteral("MainWindowTitleBar")));
        m_window->titleBar()->update();
    }
    QWidget* content = m_window->contentView();
    QPalette palette = content->palette();
    // This colour shows because the constructor turned on autoFillBackground for the content view.
    palette.setColor(QPalette::Window, DialogTheme::color(theme, QStringLiteral("MainWindowBk"), QColor(22, 22, 22)));
    content->setPalette(palette);
    const bool light = theme.currentThemeName() == QLatin1String("WhiteTheme");
    // The fallback colours depend on the light or dark theme, so a theme that lacks a key still
    // gives readable menus.
    m_tabs->setMenuColours(
        DialogTheme::color(theme, QStringLiteral("MainWindowBk"), light ? QColor(255, 255, 255) : QColor(22, 22, 22)),
        DialogTheme::color(theme, QStringLiteral("HistoryItemTextNormal"), light ? QColor(51, 51, 51) : QColor(210, 210, 210)),
        DialogTheme::color(theme, QStringLiteral("ScrollerBk"), light ? QColor(221, 221, 221) : QColor(60, 60, 60)),
        DialogTheme::color(theme, QStringLiteral("HistoryItemHover"), light ? QColor(240, 243, 240) : QColor(45, 45, 45)),
        DialogTheme::color(theme, QStringLiteral("HistoryItemTextHover"), QColor(63, 179, 79)));
    if (m_menuButton) {
        m_menuButton->setNormalImageName(theme.imagePathForKey(QStringLiteral("MainWindowMenuNormal")));
        m_menuButton->setHotImageName(theme.imagePathForKey(QStringLiteral("MainWindowMenuHover")));
        m_menuButton->setSelectImageName(theme.imagePathForKey(QStringLiteral("MainWindowMenuHover")));
        m_menuButton->update();
    }
    if (m_offlinePage) m_offlinePage->changeThemeStyle();
}

void MainWindowController::setWindowHide(bool hide) {
    m_hidden = hide;
    // Hiding works through opacity alone, and the window stays shown as far as Qt is concerned.
    // m_hidden lets a later showWindow() respect the choice.
    m_window->setWindowOpacity(hide ? 0.0 : 1.0);
}

void MainWindowController::performJSMethod(const QString& function, const QVariantList& arguments) {
    // The name is put into the script as code, not as a quoted value, so only a plain identifier
    // may pass.
    static const QRegularExpression name(QRegularExpression::anchoredPattern("[A-Za-z_$][A-Za-z0-9_$]*"));
    if (!name.match(function).hasMatch()) {
        qCWarning(lcMainWindow) << "refused page function" << function;
        return;
    }
    // Arguments travel as JSON, so no value can change the script.
    QByteArray args = QJsonDocument(QJsonArray::fromVariantList(arguments)).toJson(QJsonDocument::Compact);
    // Strips the array brackets to leave an argument list: ["5"] becomes "5", and an empty array
    // becomes nothing, which gives a call without arguments.
    args = args.mid(1, args.size() - 2);
    // A page that does not define the function ignores the call. Both placeholders are filled by
    // one arg() call, so a "%1" inside an argument is not replaced again.
    const QString script = QString("if (typeof window.%1 === 'function') { window.%1(%2); }")
                               .arg(function, QString::fromUtf8(args));
    // Only the bundled page gets them (the cookie among them), checked again
    // where the script runs, should the page have moved on meanwhile.
    if (!m_page) return;  // no page yet: nothing on it to call
    if (!JSHandler::isLocalPage(m_webView->url())) {
        qCWarning(lcMainWindow) << "page function" << function << "not called: the main view shows another page";
        return;
    }
    const QString here = m_webView->url().toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded);
    // Wrapped in a JSON array to get the address quoted for JavaScript; the [0] in the guard takes
    // it out again.
    const QByteArray page = QJsonDocument(QJsonArray{here}).toJson(QJsonDocument::Compact);
    // Both sides are compared without query and fragment, so a change of channel or skin in the
    // address does not block the call.
    const QString guarded = QString("if (location.href.split('#')[0].split('?')[0] === %1[0]) { %2 }")
                                .arg(QString::fromUtf8(page), script);
    // Runs asynchronously, and the result of the page's function is not collected.
    m_webView->page()->runJavaScript(guarded);
}

// Takes effect only before the first showWindow(), because scheduleStartupJobs() reads the delays
// once.
void MainWindowController::setStartupJobDelays(int downloadSettingMs, int playPolicyMs) {
    m_downloadSettingDelayMs = downloadSettingMs;
    m_playPolicyDelayMs = playPolicyMs;
}

void MainWindowController::scheduleStartupJobs() {
    if (m_jobsScheduled) return;
    m_jobsScheduled = true;
    // Recent records after 60 s (when signed in), the record upload after 600 s.
    if (playRecordEngine) playRecordEngine->scheduleRecentPlayRecordFetch();
    PlayRecordDBManager::sharedPlayRecordDBManager().scheduleUploadToServer();
    // With this as context object, Qt drops the timer if the controller is gone before it fires.
    // The update itself then runs on a background queue and uses nothing of the controller.
    QTimer::singleShot(m_downloadSettingDelayMs, this, [] {
        dispatchGlobal([] { Utils::updateCloudConfigForType(Utils::kCloudConfigDownloadSetting); });
    });
    QTimer::singleShot(m_playPolicyDelayMs, this, [] {
        dispatchGlobal([] { Utils::updateCloudConfigForType(Utils::kCloudConfigWebPlayPolicy); });
    });
}

void MainWindowController::setMainMenu(KwMainMenu* menu) {
    m_mainMenu = menu;
    // A null menu leaves the tabs already shown in place.
    if (!menu) return;
    QList<TabController::Tab> tabs, more;
    for (const KwMainMenu::Tab& t : menu->tabs()) tabs.append({t.id, t.name});
    for (const KwMainMenu::Tab& t : menu->moreTabs()) more.append({t.id, t.name});
    m_tabs->setTabs(tabs, more);
    // The tabs were just replaced, so the current channel has to be marked again.
    m_tabs->selectTab(m_currentChannel);
}

void MainWindowController::setSearchHooks(std::function<bool()> hidePopups, std::function<void()> resetField) {
    // The first hook returns whether the search field should be reset along with the popups;
    // hideAllPopupViews() acts on that answer.
    m_hideSearchPopups = std::move(hidePopups);
    m_resetSearchField = std::move(resetField);
}

void MainWindowController::switchToChannel(int channelId) { showChannel(channelId, true); }

// record is true for a channel the user picked and false when navigate() steps through the
// history. Popups close first, whichever page comes next.
void MainWindowController::showChannel(int channelId, bool record) {
    hideAllPopupViews();
    if (channelId == TabController::kOfflineChannel) {
        loadOfflinePage();
        return;
    }
    // Read before m_currentChannel changes; it is needed here and again for the search field
    // below.
    const bool wasOffline = m_currentChannel == TabController::kOfflineChannel;
    if (wasOffline && m_offlinePage) {
        // The page comes back without its drop-down, selection or batch buttons.
        m_offlinePage->checkToHideFilterView();
        m_offlinePage->uncheckSelectAll();
        m_offlinePage->hideBatchButtons();
    }
    m_currentChannel = channelId;
    if (record) m_history.visit(channelId);
    m_tabs->selectTab(channelId);
    showWebView();
    // If the main page is already loaded, a script call switches the channel in place. From a
    // search result or another page the main page is loaded with the channel in its address.
    if (isShowingPage(QStringLiteral("main"))) {
        performJSMethod(QStringLiteral("switchChannel"), {QString::number(channelId)});
    } else {
        loadPage(pageUrl(QStringLiteral("main"), {{"channel", QString::number(channelId)}}));
    }
    Q_EMIT currentChannelChanged(channelId);
    // Not done when coming from the offline page, where loadOfflinePage() has already reset the
    // field on entry.
    if (m_resetSearchField && !wasOffline) m_resetSearchField();
    // Asked only after the visit has been recorded, so the buttons match the new position.
    m_backButton->setEnabled(m_history.canGoBack());
    m_forwardButton->setEnabled(m_history.canGoForward());
}

void MainWindowController::loadOfflinePage() {
    if (m_usageLog) m_usageLog->sendShowOfflinePageLog();
    hideAllPopupViews();
    m_currentChannel = TabController::kOfflineChannel;
    m_history.visit(TabController::kOfflineChannel);
    if (m_resetSearchField) m_resetSearchField();
    m_tabs->selectTab(TabController::kOfflineChannel);
    m_tabs->handleOfflineTab(-1);
    Q_EMIT currentChannelChanged(TabController::kOfflineChannel);
    // Without an offline page the view is null and the web view stays visible, although tab,
    // history and channel have already moved.
    m_offlineView = m_offlinePage ? m_offlinePage->offlineDonwloadView() : nullptr;
    if (m_offlineView) {
        // In the web view's place in the layout: under the tab bar, which
        // stays where it is, and following the window's size.
        QWidget* content = m_window->contentView();
        // The cast holds because the constructor gave the content view a QVBoxLayout.
        auto* layout = static_cast<QVBoxLayout*>(content->layout());
        // Inserted on the first visit only; later visits find the view in the layout and just show
        // it.
        if (m_offlineView->parentWidget() != content || layout->indexOf(m_offlineView) < 0) {
            m_offlineView->setParent(content);
            layout->insertWidget(layout->indexOf(m_webView) + 1, m_offlineView, 1);
        }
        // Gives the view its place at once, before the layout runs: in a content view 700 px high
        // it starts at 86 (50 + 36) and is 614 high.
        m_offlineView->setGeometry(0, kTitleBarHeight + kTabBarHeight, content->width(),
                                   content->height() - kTitleBarHeight - kTabBarHeight);
        // A hidden widget takes no space in a layout, so the offline view gets the whole area;
        // showWebView() reverses this.
        m_webView->hide();
        m_offlineView->show();
        // The old selection is cleared before the filter and the data are refreshed, so the page
        // opens with nothing selected.
        m_offlinePage->uncheckSelectAll();
        m_offlinePage->cleanTheSelectedFilm();
        m_offlinePage->refreshCategoryFilterItemsArray();
        m_offlinePage->setDataWithNeedsDisplay();
    } else {
        qCInfo(lcMainWindow) << "the offline-download page is not built in";
    }
    m_backButton->setEnabled(m_history.canGoBack());
    m_forwardButton->setEnabled(m_history.canGoForward());
}

void MainWindowController::goBack() { navigate(m_history.back(), "1"); }

void MainWindowController::goForward() { navigate(m_history.forward(), "0"); }

void MainWindowController::navigate(int channel, const char* navType) {
    // Channel 0 means that there is no entry in that direction.
    if (!channel) return;
    if (m_usageLog) m_usageLog->sendNavigateBackAndForwardLog(QString::fromLatin1(navType));
    // Passes false so that showChannel() does not record a web channel again while stepping
    // through the history.
    showChannel(channel, false);
}

void MainWindowController::hideAllPopupViews() {
    m_tabs->setSubTabHidden(true);
    m_historyView->hide();
    // The second call in the condition does the closing; the field is reset only if it returns
    // true.
    if (m_hideSearchPopups && m_hideSearchPopups() && m_resetSearchField) m_resetSearchField();
    if (m_closeAccountPanel) m_closeAccountPanel();
}

void MainWindowController::changeTheme(const QString& name, bool shouldNotify) {
    // Only these two names are accepted; any other leaves theme, skin and page untouched.
    if (name != QLatin1String("BlackTheme") && name != QLatin1String("WhiteTheme")) return;
    // Read before the switch, so that choosing the theme already in use is not logged as a change.
    const QString before = m_theme ? m_theme->currentThemeName() : m_skin;
    if (m_theme) m_theme->changeTheme(name, shouldNotify);
    if (m_usageLog && before != name) {
        const bool toBlack = name == QLatin1String("BlackTheme");
        // Switching to BlackTheme sends "2" and then "1"; switching to WhiteTheme sends them the
        // other way round.
        m_usageLog->sendThemeChangeLog(toBlack ? QStringLiteral("2") : QStringLiteral("1"),
                                       toBlack ? QStringLiteral("1") : QStringLiteral("2"));
    }
    // Needed when no theme manager is set. If applyTheme() has already told the page, m_skin
    // equals the name and this call returns at once.
    tellPageSkin(name);
}

void MainWindowController::tellPageSkin(const QString& name) {
    if (name.isEmpty() || name == m_skin) return;
    // Stored before the call because the call may go nowhere, for example with no page loaded;
    // pageUrl() then carries the new skin in the next address.
    m_skin = name;
    performJSMethod(QStringLiteral("changeSkin"), {name});
}

void MainWindowController::setHistorySources(HistoryPanelSources sources, std::function<void()> recentRecordsFromService) {
    m_historyView->setTimerStarter(sources.startTimer);
    // The pages drop what the panel removed.
    QPointer<MainWindowController> self(this);
    auto tellPage = [self](const QString& function, const QVariantList& args) {
        if (self) self->performJSMethod(function, args);
    };
    // Each removal runs, then the page hears of it (no arguments: all of them).
    auto thenTell = [tellPage](std::function<void()>& removeAll, const char* function) {
        // An empty function stays empty, so a caller that tests for it still sees that the action
        // is missing.
        if (!removeAll) return;
        // The capture copies the old function before the variable is overwritten, so the wrapper
        // calls the original and not itself.
        removeAll = [removeAll, tellPage, function] {
            removeAll();
            tellPage(QString::fromLatin1(function), {});
        };
    };
    thenTell(sources.deleteAllRecords, "cancelPlayHistory");
    thenTell(sources.deleteAllFavourites, "cancelFavorite");
    if (auto remove = sources.deleteRecord) {
        sources.deleteRecord = [remove, tellPage](const PlayRecordEntity& r) {
            remove(r);
            // The two ids name the single record, unlike the call without arguments, which clears
            // the whole list in the page.
            tellPage(QStringLiteral("cancelPlayHistory"), {r.albumId, r.tvId});
        };
    }
    if (auto unsubscribe = sources.unsubscribe) {
        sources.unsubscribe = [unsubscribe, tellPage](const FavouriteItem& f) {
            unsubscribe(f);
            tellPage(QStringLiteral("cancelFavorite"), {f.albumid, f.tvid});
        };
    }
    m_historySources = std::move(sources);
    m_recentRecordsFromService = std::move(recentRecordsFromService);
}

FavouriteAndPlayHistoryViewController* MainWindowController::fvc() const { return m_historyView->panel(); }

void MainWindowController::historyButtonClicked(QObject*) {
    // Type 0 is the history and type 1 the favourites. A click on the open panel's own button
    // closes it; with the other panel open, openPanel() replaces it.
    if (m_historyView->isVisible() && m_historyView->type() == 0) {
        m_historyView->hide();
        return;
    }
    openPanel(0);
}

void MainWindowController::favoriteButtonClicked(QObject*) {
    if (m_historyView->isVisible() && m_historyView->type() == 1) {
        m_historyView->hide();
        return;
    }
    openPanel(1);
}

void MainWindowController::closeOfflineFilter() {
    if (m_offlinePage) m_offlinePage->checkToHideFilterView();
}

void MainWindowController::openPanel(int type) {
    closeOfflineFilter();
    m_tabs->setSubTabHidden(true);
    // The result is ignored here, so opening a panel closes the search popups but leaves the
    // field's text, unlike hideAllPopupViews().
    if (m_hideSearchPopups) m_hideSearchPopups();
    m_historyView->hide();
    resetHistoryOrFavouriteState();
    (type == 0 ? m_historyButton : m_favoriteButton)->setChecked(true);
    m_historyView->setType(type);
    // A new panel is made at each opening, so it starts with the current sources and theme.
    auto* panel = new FavouriteAndPlayHistoryViewController(type, m_historySources, m_theme);
    m_historyView->setPanel(panel);
    QPointer<FavouriteAndPlayHistoryViewController> weak(panel);
    if (type == 0) {
        // Without a filter function the records are read unfiltered.
        const bool longOnly = m_historySources.longVideoFilter && m_historySources.longVideoFilter();
        panel->readRecords(longOnly);
        // The records from readRecords() do not wait for the service, which is asked only while
        // the user is signed in.
        if (isSignedIn.load() && m_recentRecordsFromService) m_recentRecordsFromService();
    } else if (m_historySources.fetchFavourites) {
        // The favourites may arrive after another panel has taken this one's place; the guarded
        // pointer then drops them.
        m_historySources.fetchFavourites([weak](const HistoryPanelSources::Favourites& items) {
            if (!weak) return;
            weak->setShowItems(items);
            weak->refreshTable();
        });
    }
    // Must follow setPanel(), since the size comes from the panel.
    layoutHistoryView();
    m_historyView->show();
    m_historyView->raise();
    (type == 0 ? m_historyButton : m_favoriteButton)->setChecked(true);
}

void MainWindowController::layoutHistoryView() {
    FavouriteAndPlayHistoryViewController* panel = fvc();
    if (!panel) return;
    const QSize size = panel->viewSize();
    const QWidget* content = m_window->contentView();
    // Aligned to the right edge: a panel 300 px wide in a content view of 1100 starts at x = 800.
    // HISTORYVIEWNEEDRESIZE leads here again when the size has changed.
    m_historyView->setGeometry(content->width() - size.width(), kHistoryViewTop, size.width(), size.height());
}

void MainWindowController::resetHistoryOrFavouriteState() {
    if (m_historyButton) m_historyButton->setChecked(false);
    if (m_favoriteButton) m_favoriteButton->setChecked(false);
}
