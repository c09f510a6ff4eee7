/*
 * Runs a separate browser window that is built the first time it is needed, then hidden on close
 * and reused. loadRequest() chooses the address and shows the window, the page object decides on
 * navigation requests, and a close event comes back through windowWillClose(), which resets the
 * state. Pinning is spread over three values that must be kept in step: the window's stay-on-top
 * flag, the shared isAlwaysOnTop, and m_isTop, which remembers a pin given up while another window
 * is in front. Window and page hold the controller by QPointer, so a late event finds null once it
 * is gone.
 */
#include "mainwindow/SafariPlugInWindowController.h"

#include "foundation/AppGlobals.h"
#include "foundation/Utils.h"
#include "logging/KWLog.h"
#include "mainwindow/LinkRouter.h"
#include "mainwindow/MainWindowLog.h"
#include "platform/NotificationCenter.h"
#include "ui/AlwaysOnTop.h"
#include "ui/CustomButton.h"
#include "ui/FeedbackWindowController.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

namespace {
constexpr int kTitleBarHeight = 30;
}

// Key presses are posted under the player's name with this window as the
// object, so the player can tell they are not its own.
class SafariPlugInWindowController::BrowserWindow : public QWidget {
public:
    explicit BrowserWindow(SafariPlugInWindowController* owner) : m_owner(owner) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Only keys that the web view leaves unhandled bubble up to this widget. The values are Qt
        // key codes and modifier bits.
        QVariantMap value{{QStringLiteral("key"), e->key()},
                          {QStringLiteral("modifiers"), int(e->modifiers())},
                          {QStringLiteral("text"), e->text()}};
        NotificationCenter::defaultCenter().post(QStringLiteral("PLAYER_WINDOW_KEYDOWN"), this,
                                                 {{QStringLiteral("value"), value}});
        e->accept();
    }
    void closeEvent(QCloseEvent* e) override {
        // The state is reset before the event is accepted, while the window is still there to be
        // unpinned. Closing then only hides it.
        if (m_owner) m_owner->windowWillClose();
        e->accept();
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // The title buttons are placed by coordinates and not by a layout, so they would stay
        // behind at the old right edge without this call.
        if (m_owner) m_owner->layoutTitleButtons();
    }

private:
    QPointer<SafariPlugInWindowController> m_owner;
};

// Other sites' pages: links that are videos of the service go to the player,
// other schemes than http and https are never followed, and a page asking for
// a new window opens in this one.
class SafariPlugInWindowController::BrowserPage : public QWebEnginePage {
public:
    BrowserPage(SafariPlugInWindowController* owner, QObject* parent) : QWebEnginePage(parent), m_owner(owner) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        // The blank page a closed window is left on.
        if (url == QUrl(QStringLiteral("about:blank"))) return true;
        // Only the scheme goes to the log, not the address itself.
        if (!Utils::isWebAddress(url.toString())) {
            qCInfo(lcMainWindow).noquote() << "browser: refused a" << url.scheme() << "address";
            return false;
        }
        // Just a click in the main frame is offered to the interceptor, so redirects, embedded
        // frames and loadRequest() itself are not diverted. False here means the link has been
        // taken and the page stays where it is.
        if (isMainFrame && type == NavigationTypeLinkClicked && m_owner && m_owner->interceptLink(url)) return false;
        return true;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return this; }

private:
    QPointer<SafariPlugInWindowController> m_owner;
};

SafariPlugInWindowController::SafariPlugInWindowController(QObject* parent) : QObject(parent) {
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("modalWindowClosed"), this,
                                                    [this](const Notification&) { modalWindowClosed(); });
}

// The window has no Qt parent, so it is deleted here and takes its child widgets with it. The
// observer goes first because its lambda captures this.
SafariPlugInWindowController::~SafariPlugInWindowController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    m_closing = true;
    delete m_window.data();
}

// Builds the window when there is none, which includes the case where it was destroyed elsewhere
// and the QPointer went null.
QWidget* SafariPlugInWindowController::window() {
    if (!m_window) loadWindow();
    return m_window;
}

void SafariPlugInWindowController::loadWindow() {
    auto* window = new BrowserWindow(this);
    window->setObjectName(QStringLiteral("SafariPlugInWindow"));
    // A closed window must survive, since m_window and the button pointers are used again by the
    // next loadRequest().
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(1000, 640);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_titleBar = new QWidget(window);
    m_titleBar->setObjectName(QStringLiteral("SafariPlugInTitleBar"));
    m_titleBar->setFixedHeight(kTitleBarHeight);
    layout->addWidget(m_titleBar);
    m_webView = new QWebEngineView(window);
    m_webView->setPage(new BrowserPage(this, m_webView));
    connect(m_webView, &QWebEngineView::titleChanged, window, &QWidget::setWindowTitle);
    layout->addWidget(m_webView, 1);

    m_feedbackButton = new ImageButton(m_titleBar);
    m_feedbackButton->setObjectName(QStringLiteral("SafariPlugInFeedbackButton"));
    m_feedbackButton->setNormalImageName(QStringLiteral("feedback_icon"));
    m_feedbackButton->setHotImageName(QStringLiteral("feedback_icon_hover"));
    connect(m_feedbackButton, &ImageButton::clicked, this, &SafariPlugInWindowController::feedbackButtonClicked);
    m_topButton = new ImageButton(m_titleBar);
    m_topButton->setObjectName(QStringLiteral("SafariPlugInTopButton"));
    // A new window is not pinned, so the button starts with the unpinned images whatever
    // isAlwaysOnTop says.
    const AlwaysOnTop::Change unpinned = AlwaysOnTop::look(false);
    m_topButton->setNormalImageName(unpinned.image);
    m_topButton->setHotImageName(unpinned.hoverImage);
    connect(m_topButton, &ImageButton::clicked, this, &SafariPlugInWindowController::topButtonClicked);
    // Set before the first placement so that the buttons are measured from the window's width; the
    // title bar has not been laid out yet.
    m_window = window;
    layoutTitleButtons();
}

// Counts back from the right edge. At a width of 1000 the feedback button lands at x 970, y 8 and
// the top button at x 934, y 6.
void SafariPlugInWindowController::layoutTitleButtons() {
    if (!m_titleBar || !m_feedbackButton || !m_topButton) return;
    const int maxX = m_window ? m_window->width() : m_titleBar->width();
    // Frames in Qt coordinates of the title bar: y measured from its top.
    m_feedbackButton->setGeometry(maxX - 30, kTitleBarHeight - 7 - 15, 16, 15);
    m_topButton->setGeometry(maxX - m_feedbackButton->width() - 50, kTitleBarHeight - 8 - 16, 16, 16);
}

bool SafariPlugInWindowController::isFullScreen() const {
    return m_window && m_window->isFullScreen();
}

void SafariPlugInWindowController::loadRequest(const QUrl& page, const QString& playerAddress) {
    // Must come first: it creates m_webView, which is used below without a check.
    QWidget* shown = window();
    m_page = page;
    m_needClose = !playerAddress.isEmpty();
    const QUrl target = m_needClose ? QUrl(playerAddress) : page;
    // Only a site's own page is logged; a converted player address is not.
    if (!m_needClose && m_log) m_log->sendPlayThirdPartyContentsLog(m_playSource, LinkRouter::siteId(page), false);
    m_webView->setUrl(target);
    isBrowserWindowActive = true;
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void SafariPlugInWindowController::closeWindow() {
    // A hidden window is skipped, so windowWillClose() does not run again for a window that is
    // already closed.
    if (m_window && m_window->isVisible()) m_window->close();
}

void SafariPlugInWindowController::windowWillClose() {
    // Closing unpins the window and frees the flag for the player, only when
    // the flag is the browser's: the player window may hold it.
    const bool held = isAlwaysOnTop && (isAtStatusWindowLevel() || m_isTop);
    // A window still at the top level goes through the button's own path, which also resets the
    // images and sends the log. One that was lowered for a form only has the shared flag cleared
    // below.
    if (held && isAtStatusWindowLevel()) topButtonClicked();
    if (held) isAlwaysOnTop = false;
    isBrowserWindowActive = false;
    m_needClose = false;
    // Otherwise the next "modalWindowClosed" would pin a window that has been closed.
    m_isTop = false;
    // The hidden window lives on, so its page is unloaded to keep sound or video from running in
    // it.
    if (m_webView && !m_closing) m_webView->setUrl(QUrl(QStringLiteral("about:blank")));
}

bool SafariPlugInWindowController::isAtStatusWindowLevel() const {
    return m_window && (m_window->windowFlags() & Qt::WindowStaysOnTopHint);
}

void SafariPlugInWindowController::setPinned(bool pinned) {
    if (!m_window) return;
    // Changing a shown window's flags hides it; it comes back as it was.
    const bool visible = m_window->isVisible();
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, pinned);
    if (visible) m_window->show();
}

// isAlwaysOnTop is left as it is, so the shared flag stays claimed while the window is down.
void SafariPlugInWindowController::lowerForWindowInFront() {
    if (!isAtStatusWindowLevel()) return;
    setPinned(false);
    m_isTop = true;
}

void SafariPlugInWindowController::modalWindowClosed() {
    // The notification is not tied to one form, so it is ignored unless this window was lowered
    // before.
    if (!m_isTop) return;
    m_isTop = false;
    setPinned(true);
}

void SafariPlugInWindowController::topButtonClicked() {
    if (!m_window) return;
    // The decision takes both this window's level and the shared flag, which another window may
    // hold. An empty result leaves level, images and flag alone and sends no log.
    const std::optional<AlwaysOnTop::Change> change = AlwaysOnTop::click(isAtStatusWindowLevel(), isAlwaysOnTop);
    if (change) {
        setPinned(change->pinned);
        m_topButton->setNormalImageName(change->image);
        m_topButton->setHotImageName(change->hoverImage);
        isAlwaysOnTop = change->pinned;
        // No album here: the event carries "r" and "c1" empty.
        if (m_log) m_log->sendSetTopButtonLog(QString(), QString(), change->pinned ? 1 : 0);
    }
    m_topButton->update();
}

void SafariPlugInWindowController::feedbackButtonClicked() {
    // A pinned window steps down for the form and goes back up when it closes.
    lowerForWindowInFront();
    const QString entry = QStringLiteral("outplayUIR");
    // A runner that has been set takes the place of the real form. Either way the window was
    // lowered first, so that the closing notification finds m_isTop set.
    if (m_feedbackRunner) {
        m_feedbackRunner(entry);
        return;
    }
    FeedbackWindowController form(entry);
    form.runModal();
}

bool SafariPlugInWindowController::interceptLink(const QUrl& url) {
    // With no interceptor set the answer is false and the browser follows the link itself.
    return m_interceptor && m_interceptor(url);
}
