#pragma once

#include "ui/CustomButton.h"

#include <QObject>
#include <QWebEngineView>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class KWLog;
class QWidget;

// The in-app browser: a window of its own for pages of other sites, with an
// always-on-top button (sharing the process-wide isAlwaysOnTop with the player
// window) and a feedback button. Its pages never get the script bridge. The
// window is built on first use of window(); isWindowLoaded() asks without
// building it. Main thread.
class SafariPlugInWindowController : public QObject {
    Q_OBJECT
public:
    explicit SafariPlugInWindowController(QObject* parent = nullptr);
    ~SafariPlugInWindowController() override;

    QWidget* window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    bool isFullScreen() const;
    QWebEngineView* webView() const { return m_webView; }
    ImageButton* topButton() const { return m_topButton; }
    ImageButton* feedbackButton() const { return m_feedbackButton; }

    // Shows the window with `playerAddress` when the conversion gave one (the
    // window then plays a video and asks to be closed before the player
    // starts one), else with the page itself.
    void loadRequest(const QUrl& page, const QString& playerAddress = QString());
    bool needClose() const { return m_needClose; }
    QUrl currentPage() const { return m_page; }
    void closeWindow();

    // Pinned: the window at the status level.
    bool isAtStatusWindowLevel() const;
    // Lowered for a window opening in front of it: the level goes back up on
    // "modalWindowClosed".
    void setIsTop(bool isTop) { m_isTop = isTop; }
    bool isTop() const { return m_isTop; }
    void lowerForWindowInFront();
    void modalWindowClosed();

    void topButtonClicked();
    void feedbackButtonClicked();

    void setUsageLog(KWLog* log) { m_log = log; }
    // The play source sent with a page of another site shown as it is.
    void setPlaySource(const QString& source) { m_playSource = source; }
    const QString& playSource() const { return m_playSource; }
    // Links clicked in the browser: true when the handler took the link (a
    // video of the service), so the browser does not follow it.
    void setLinkInterceptor(std::function<bool(const QUrl&)> interceptor) { m_interceptor = std::move(interceptor); }
    // Runs the feedback form modally with its entry; the real form unless replaced.
    void setFeedbackRunner(std::function<void(const QString& entry)> runner) { m_feedbackRunner = std::move(runner); }

    // The window is closing (its close button, or closeWindow).
    void windowWillClose();

private:
    void loadWindow();
    void layoutTitleButtons();
    void setPinned(bool pinned);
    bool interceptLink(const QUrl& url);

    class BrowserWindow;
    class BrowserPage;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_titleBar;
    QPointer<QWebEngineView> m_webView;
    QPointer<ImageButton> m_topButton;
    QPointer<ImageButton> m_feedbackButton;
    QUrl m_page;
    QString m_playSource;
    bool m_needClose = false;
    bool m_isTop = false;
    bool m_closing = false;
    KWLog* m_log = nullptr;
    std::function<bool(const QUrl&)> m_interceptor;
    std::function<void(const QString&)> m_feedbackRunner;
};
