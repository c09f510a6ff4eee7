#pragma once

#include "ui/CustomButton.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class CustomMainWindow;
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
    explicit MainWindowController(QObject* parent = nullptr);
    ~MainWindowController() override;

    // Shows the window; it starts fully transparent until setWindowHide(false).
    void showWindow(QObject* sender = nullptr);
    QWidget* window() const;
    CustomMainWindow* mainWindow() const { return m_window.get(); }
    QWebEngineView* webView() const { return m_webView; }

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

    // The search field, placed in the title bar left of the menu button.
    void setSearchView(QWidget* view);
    // Every link that leaves the local pages goes to this handler.
    void setLinkHandler(std::function<bool(const QUrl&)> handler) { m_linkHandler = std::move(handler); }
    // The result page of a search for `keyword`.
    void showSearchResultPage(const QString& keyword, const QString& source);

    // One-shot jobs after the window first shows: the recent play records and
    // the record upload, the download cloud setting after 120 s, the
    // other-sites play policy after 300 s. Tests shorten the last two.
    void setStartupJobDelays(int downloadSettingMs, int playPolicyMs);
    void scheduleStartupJobs();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateChannelForUrl();
    void placeMenuButton();
    // The title bar and its zoom button follow the window's full screen.
    void followFullScreen();

    std::unique_ptr<CustomMainWindow> m_window;
    QPointer<ImageButton> m_menuButton;
    QPointer<QMenu> m_programMenu;
    QPointer<QWidget> m_searchView;
    std::function<bool(const QUrl&)> m_linkHandler;
    QWebEngineView* m_webView = nullptr;
    QWebChannel* m_channel = nullptr;
    bool m_hidden = true;
    bool m_loaded = false;
    bool m_jobsScheduled = false;
    int m_downloadSettingDelayMs = 120 * 1000;
    int m_playPolicyDelayMs = 300 * 1000;
};
