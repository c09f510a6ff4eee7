/*
 * Runs the login or registration window as one application-modal run and, on request, turns it
 * into a second window and back. The constructor takes views from m_panes, puts them in a
 * frameless window and connects the panes' signals and notifications. present() then blocks in
 * m_run while clicks, notifications and queued timers drive the other methods. m_current names the
 * window in front, m_flipping locks out a second flip, and closeLoginWindow() sets m_closed for
 * good and ends the run.
 */
#include "account/windows/LoginWindowController.h"

#include "account/LoginViewController.h"
#include "account/windows/LoginPanes.h"
#include "platform/NotificationCenter.h"
#include "ui/WindowPlacement.h"

#include <QPropertyAnimation>
#include <QTimer>

namespace {

// `name` is the window's own name; the task bar and window switcher show
// `title`, which is what the user opened.
std::unique_ptr<QWidget> borderlessWindow(const QString& name, const QString& title) {
    auto w = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setObjectName(name);
    w->setWindowTitle(title);
    return w;
}

}  // namespace

// The panes must exist before buildMainWindow(), which takes its views from them, and before
// addNotification(), which registers them as the sender to listen to.
LoginWindowController::LoginWindowController(std::unique_ptr<LoginViewController> controller, QObject* parent)
    : QObject(parent), m_controller(std::move(controller)) {
    m_panes = std::make_unique<LoginPanes>(*m_controller);
    m_panes->setLoginBaseViewDelegate(this);
    m_runLater = [this](int ms, std::function<void()> job) { QTimer::singleShot(ms, this, std::move(job)); };
    const bool login = windowType() == LoginViewController::LoginWindowType;
    buildMainWindow(login ? static_cast<QWidget*>(m_panes->loginView()) : m_panes->registerView());
    connect(m_panes.get(), &LoginPanes::thirdPartyLoginRequested, this, [this](const QUrl& url, const QSize& size) {
        // The login windows close first; the service's window opens after this run.
        closeLoginWindow();
        Q_EMIT thirdPartyLoginRequested(url, size);
    });
    // stripTuckedY() and stripOutY() both follow the pane's height, so the strip moves by the same
    // amount to keep its place against the pane's lower edge.
    connect(m_panes.get(), &LoginPanes::loginPaneGrew, this, [this](int by) {
        m_mainWindow->resize(m_mainWindow->width(), m_mainWindow->height() + by);
        m_mainWindow->move(m_mainWindow->x(), m_mainWindow->y());
        if (QWidget* strip = dropDownWindow()) strip->move(0, strip->y() + by);
    });
    // Its own view controller's QR sign-in, not anyone's.
    connect(m_controller.get(), &LoginViewController::qrLoginSucceeded, this,
            &LoginWindowController::closeThirdpartyWindow);
    addNotification();
}

// The views must be detached before m_panes is reset, because dropDownWindow() answers null
// without panes, and before the windows are destroyed, because a QWidget deletes its children. The
// observers go first so that no notification arrives during the teardown.
LoginWindowController::~LoginWindowController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    m_run.stop(int(kStopResponse));
    m_flip.reset();
    // The panes' views live in these windows: they go with the panes first.
    if (m_pane) m_pane->setParent(nullptr);
    if (QWidget* strip = dropDownWindow()) strip->setParent(nullptr);
    if (m_panes && m_panes->thirdPartyLoginView()) m_panes->thirdPartyLoginView()->setParent(nullptr);
    m_panes.reset();
}

int LoginWindowController::windowType() const { return m_controller->windowType(); }

void LoginWindowController::addNotification() {
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(QStringLiteral("loginDownOrUpClicked"), this,
                       [this](const Notification&) { loginDownOrUpClicked(); }, m_panes.get());
    center.addObserver(QStringLiteral("onTransimiteButtonClicked"), this,
                       [this](const Notification&) { onTransimiteButtonClicked(nullptr); }, m_panes.get());
}

void LoginWindowController::buildMainWindow(QWidget* pane) {
    const bool login = windowType() == LoginViewController::LoginWindowType;
    m_mainWindow = login ? borderlessWindow(QStringLiteral("loginWindow"), QStringLiteral("登录"))
                         : borderlessWindow(QStringLiteral("registerWindow"), QStringLiteral("注册帐号"));
    m_pane = pane;
    QWidget* strip = login ? m_panes->dropDownView() : nullptr;
    const int paneHeight = pane->height();
    // With a pane 300 high and a strip 102 high, the window is 360 high and the strip's top starts
    // at 300 - 27 - 102 = 171, hidden behind the raised pane.
    m_mainWindow->resize(pane->width(), paneHeight + (strip ? kStripShown : 0));
    if (strip) {
        strip->setParent(m_mainWindow.get());
        strip->move(0, paneHeight - kStripTucked - strip->height());
        strip->show();
    }
    pane->setParent(m_mainWindow.get());
    pane->move(0, 0);
    pane->show();
    pane->raise();
    m_current = m_mainWindow.get();
}

QWidget* LoginWindowController::dropDownWindow() const { return m_panes ? m_panes->dropDownView() : nullptr; }

int LoginWindowController::stripTuckedY() const {
    const QWidget* strip = dropDownWindow();
    return m_pane && strip ? m_pane->height() - kStripTucked - strip->height() : 0;
}

// For a pane 300 high this gives 300 + 60 - 102 = 258, so the strip ends at 360, the window's
// lower edge. It dereferences the strip, so call it only when dropDownWindow() is not null.
int LoginWindowController::stripOutY() const { return m_pane ? m_pane->height() + kStripShown - dropDownWindow()->height() : 0; }

bool LoginWindowController::isFlipping() const { return m_flipping; }

void LoginWindowController::ensureThirdPartyWindow() {
    if (m_thirdPartyWindow) return;
    m_thirdPartyWindow = borderlessWindow(QStringLiteral("thirdPartyloginWindow"), QStringLiteral("登录"));
    QWidget* pane = m_panes->thirdPartyLoginView();
    m_thirdPartyWindow->resize(pane->size());
    pane->setParent(m_thirdPartyWindow.get());
    pane->move(0, 0);
    pane->show();
}

// Answers -1000 at once for a closed controller, since m_closed is never cleared, and also while
// the run is going, so a second call does not nest another loop.
qint64 LoginWindowController::present() {
    if (m_closed || m_run.isRunning()) return kStopResponse;
    // Over the window the user asked from.
    WindowPlacement::centreOn(m_mainWindow.get(), WindowPlacement::ownerFor(m_mainWindow.get()));
    m_current = m_mainWindow.get();
    if (QWidget* field = m_panes->widgetOf(windowType() == LoginViewController::LoginWindowType
                                               ? LoginViewController::LoginAccount
                                               : LoginViewController::RegisterAccount)) {
        // Queued so that the focus is set once the modal loop is turning; the timer drops the call
        // if the field is deleted first.
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
    }
    return m_run.exec(m_mainWindow.get(), [this] { onCloseButtonClicked(nullptr); });
}

qint64 LoginWindowController::showLoginWindow() {
    if (windowType() != LoginViewController::LoginWindowType) return showRegisterWindow();
    // The window opens with the strip sliding out.
    if (QWidget* strip = dropDownWindow()) strip->move(0, stripTuckedY());
    // present() blocks, so the opening slide has to be queued before it and runs inside the modal
    // loop.
    QTimer::singleShot(0, this, [this] {
        if (!m_closed && m_panes->dropButtonTag() == 1) loginDownOrUpClicked();
    });
    return present();
}

qint64 LoginWindowController::showRegisterWindow() { return present(); }

// Toggles by the strip's exact position. For a pane 300 high, 171 slides to 258, while any other
// position, such as 258 or a slide stopped at 200, goes to 171. No start value is set, so the
// animation begins where the strip is.
void LoginWindowController::loginDownOrUpClicked() {
    QWidget* strip = dropDownWindow();
    if (m_closed || !strip) return;
    const int target = strip->y() == stripTuckedY() ? stripOutY() : stripTuckedY();
    if (m_stripAnimation) m_stripAnimation->stop();
    auto* animation = new QPropertyAnimation(strip, "pos", this);
    animation->setDuration(m_stripSlideMs);
    animation->setEndValue(QPoint(0, target));
    m_stripAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The direction comes from m_current, not from the sender. m_current names the target as soon as
// the flip has been started, and animationDidStop() relies on that to know which side was reached.
void LoginWindowController::onTransimiteButtonClicked(QWidget*) {
    if (m_closed || m_flipping || !m_current) return;
    const bool toThirdParty = m_current == m_mainWindow.get();
    m_controller->cancelTimer();
    if (!toThirdParty) m_controller->leaveQRPane();
    ensureThirdPartyWindow();
    QWidget* target = toThirdParty ? m_thirdPartyWindow.get() : m_mainWindow.get();
    // Modal within the same run: the window in front changes, the run does not.
    target->setWindowModality(Qt::ApplicationModal);
    m_flip = std::make_unique<FlipWindow>();
    m_flip->setDuration(m_flipDuration);
    m_flip->setFlipRight(target == m_mainWindow.get());
    m_flip->setDelegate(this);
    m_flipping = true;
    m_flip->flip(m_current, target);
    m_current = target;
}

// An interrupted animation is ignored. A finished one unlocks the next flip, and the QR code is
// updated only on arrival at the second window.
void LoginWindowController::animationDidStop(QAbstractAnimation*, bool finished) {
    if (!finished) return;
    m_flipping = false;
    if (m_closed) return;
    if (m_current == m_thirdPartyWindow.get()) m_controller->updateQRCode();
    Q_EMIT flipFinished();
}

void LoginWindowController::onCloseButtonClicked(QWidget*) { closeLoginWindow(); }

// During the wait the controller may be destroyed, which the QPointer covers, or closed by other
// means, in which case closeLoginWindow() returns at once.
void LoginWindowController::closeThirdpartyWindow() {
    QPointer<LoginWindowController> self(this);
    m_runLater(kCloseAfterQRLoginMs, [self] {
        if (self) self->closeLoginWindow();
    });
}

// m_closed is set first so that a call coming back here during the teardown returns at once. The
// run is stopped last, when the windows are already hidden, and the blocked showLoginWindow() or
// showRegisterWindow() then returns.
void LoginWindowController::closeLoginWindow() {
    if (m_closed) return;
    m_closed = true;
    // A closed window observes nothing and hears no late reply.
    NotificationCenter::defaultCenter().removeObserver(this);
    m_controller->cancelTimer();
    m_controller->windowWillClose();
    if (m_stripAnimation) m_stripAnimation->stop();
    m_flip.reset();
    m_flipping = false;
    if (m_thirdPartyWindow) m_thirdPartyWindow->hide();
    m_mainWindow->hide();
    m_run.stop(int(kStopResponse));
}
