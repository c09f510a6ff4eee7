#pragma once

#include "mainwindow/HistoryPanel.h"
#include "mainwindow/NavigationHistory.h"
#include <QPushButton>
#include "ui/CustomButton.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>

class BridgedWebPage;
class CustomMainWindow;
class JSHandler;
class KWLog;
class HistoryView;
class FavouriteAndPlayHistoryViewController;
class KwMainMenu;
class OfflinePageHost;
class QPushButton;
class TabController;
class QWebChannel;
class QWebEngineView;
class QWidget;
class ThemeManager;

// The main window: the service's catalogue as local web pages, reaching the
// native side through the bridge object "JSHandler". The window is a
// CustomMainWindow: its own title bar (with the program menu's button at its
// right end), a shadow and a resize indicator.
class MainWindowController : public QObject {
    Q_OBJECT
public:
    // `handler`: the bridge (the shared one when null).
    explicit MainWindowController(QObject* parent = nullptr, JSHandler* handler = nullptr);
    ~MainWindowController() override;

    // Shows the window; it starts fully transparent until setWindowHide(false).
    void showWindow(QObject* sender = nullptr);
    // Starts the main page's load, once; showWindow starts it too.
    void loadMainPage();
    QWidget* window() const;
    CustomMainWindow* mainWindow() const { return m_window.get(); }
    // The view with its bridged page, made at first use (see page()).
    QWebEngineView* webView() const;

    // The program menu, opened by the button at the title bar's right end
    // (not owned).
    void setProgramMenu(QMenu* menu);
    QMenu* programMenu() const { return m_programMenu; }
    ImageButton* menuButton() const { return m_menuButton; }
    // Opens the program menu under its button.
    void showProgramMenu();

    // The title bar's background, the window's colour and the menu button's
    // pictures of the theme.
    void applyTheme(ThemeManager& theme);

    // Opacity 0 (hide) or 1.
    void setWindowHide(bool hide);
    bool isWindowHidden() const { return m_hidden; }

    // Calls a function of the main page with the arguments, each passed as JSON.
    void performJSMethod(const QString& function, const QVariantList& arguments);

    QString mainPagePath() const;
    // The bundled page in a mode, its parameters percent-encoded in the query.
    QUrl pageUrl(const QString& pageType, const QList<QPair<QString, QString>>& extra = {}) const;
    // Made at first use: the web engine and its processes start with it, and
    // a launch with a file never shows the main page.
    BridgedWebPage* page() const;

    // Where links and new windows of the pages go (see BridgedWebPage), and
    // the bridge's "openUrl".
    void setLinkHandler(std::function<bool(const QUrl&)> handler);
    // The search field, placed in the title bar.
    void setSearchView(QWidget* view);
    QWidget* searchView() const { return m_searchView; }
    // Places the title bar's buttons from its right end, then the search field.
    void layoutTitleButtons();
    // The account's login button and membership entry, left of the history
    // button; `closePanel` closes the user panel with the other pop-ups.
    void setAccountButtons(QWidget* loginButton, QWidget* vipEntry, std::function<void()> closePanel);
    // The result page for a keyword, shown as text.
    void showSearchResultPage(const QString& keyword, const QString& source);

    // ---- Channels, offline page, back and forward, theme -------------------
    TabController* tabController() const { return m_tabs; }
    int currentChannelType() const { return m_currentChannel; }
    // Tabs from the navigation file, hint words from the menu file.
    void setMainMenu(KwMainMenu* menu);
    void setUsageLog(KWLog* log) { m_usageLog = log; }
    void setTheme(ThemeManager* theme) { m_theme = theme; }
    // The download pages register the offline page.
    void setOfflinePage(OfflinePageHost* page) { m_offlinePage = page; }
    // The search field's: hides its drop-downs (true when one was shown) and
    // puts the channel's hint word back.
    void setSearchHooks(std::function<bool()> hidePopups, std::function<void()> resetField);
    // Shows a channel's page (104: the offline page), with its history entry.
    void switchToChannel(int channelId);
    void loadOfflinePage();
    void goBack();
    void goForward();
    void hideAllPopupViews();
    // Before each pop-up of the window's own (history, favourites, the login
    // window, the membership entry, the program menu) and on a press on the
    // window: the offline page's filter drop-down closes.
    void closeOfflineFilter();
    // Switches to `name` ("BlackTheme" or "WhiteTheme"), tells the page ("changeSkin").
    void changeTheme(const QString& name, bool shouldNotify);
    QWidget* offlineView() const { return m_offlineView; }

    // ---- History and favourites pop-up ----------------------------------------
    void setHistorySources(HistoryPanelSources sources, std::function<void()> recentRecordsFromService);
    void historyButtonClicked(QObject* sender = nullptr);
    void favoriteButtonClicked(QObject* sender = nullptr);
    // The pop-up takes the panel's size, its top 43 points below the window's top.
    void layoutHistoryView();
    void resetHistoryOrFavouriteState();
    HistoryView* historyView() const { return m_historyView; }
    FavouriteAndPlayHistoryViewController* fvc() const;
    QPushButton* historyButton() const { return m_historyButton; }
    QPushButton* favoriteButton() const { return m_favoriteButton; }

    // One-shot jobs after the window first shows: the recent play records and
    // the record upload, the download cloud setting after 120 s, the
    // other-sites play policy after 300 s. Tests shorten the last two.
    void setStartupJobDelays(int downloadSettingMs, int playPolicyMs);
    void scheduleStartupJobs();

Q_SIGNALS:
    // Another channel is shown (104 the offline page).
    void currentChannelChanged(int channelId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The web view in the page's place, the offline page hidden.
    void showWebView();
    void loadPage(const QUrl& url);
    // The main view shows the bundled page in that mode.
    bool isShowingPage(const QString& pageType) const;
    void placeMenuButton();
    // The text buttons are sized at their first layout, not when made:
    // measuring their text loads the window's fonts, which the launch then
    // does after the main page has started loading.
    void sizeTitleButtons();
    QList<QWidget*> titleButtonsFromRight() const;
    // The title bar and its zoom button follow the window's full screen.
    void followFullScreen();

    std::unique_ptr<CustomMainWindow> m_window;
    QPointer<ImageButton> m_menuButton;
    QPointer<QMenu> m_programMenu;
    QWebEngineView* m_webView = nullptr;
    mutable BridgedWebPage* m_page = nullptr;
    std::function<bool(const QUrl&)> m_linkHandler;
    JSHandler* m_jsHandler = nullptr;
    QPointer<QWidget> m_searchView;
    QString m_skin = QStringLiteral("BlackTheme");
    int m_currentChannel = 101;
    void showChannel(int channelId, bool record);
    // Back ("1") or forward ("0") to `channel`; nothing when there is none.
    void navigate(int channel, const char* navType);
    TabController* m_tabs = nullptr;
    KwMainMenu* m_mainMenu = nullptr;
    KWLog* m_usageLog = nullptr;
    ThemeManager* m_theme = nullptr;
    OfflinePageHost* m_offlinePage = nullptr;
    QPointer<QWidget> m_offlineView;
    NavigationHistory m_history;
    std::function<bool()> m_hideSearchPopups;
    std::function<void()> m_resetSearchField;
    QPointer<QPushButton> m_backButton;
    QPointer<QPushButton> m_forwardButton;
    QPointer<QPushButton> m_themeButton;
    QPointer<QPushButton> m_historyButton;
    QPointer<QPushButton> m_favoriteButton;
    QPointer<QWidget> m_loginButton;
    QPointer<QWidget> m_vipEntry;
    std::function<void()> m_closeAccountPanel;
    HistoryView* m_historyView = nullptr;
    HistoryPanelSources m_historySources;
    std::function<void()> m_recentRecordsFromService;
    void openPanel(int type);
    void tellPageSkin(const QString& name);
    bool m_hidden = true;
    bool m_loaded = false;
    bool m_titleButtonsSized = false;
    bool m_jobsScheduled = false;
    int m_downloadSettingDelayMs = 120 * 1000;
    int m_playPolicyDelayMs = 300 * 1000;
};
