#include "account/windows/AccountWindows.h"

#include "account/AccountCountdown.h"
#include "account/SignInSession.h"
#include "account/windows/LoginWindowController.h"
#include "account/windows/RegisterWelcome.h"
#include "account/windows/ThirdpartyLoginWindowController.h"
#include "ui/ModalRun.h"

AccountWindows::AccountWindows(AccountWindowsDeps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

AccountWindows::~AccountWindows() = default;

std::unique_ptr<LoginWindowController> AccountWindows::makeWindow(int type) {
    auto controller = std::make_unique<LoginViewController>(type, m_deps.settings, m_deps.identity, m_deps.session,
                                                            m_deps.accounts);
    if (m_deps.makeCountdown) controller->setCountdown(m_deps.makeCountdown());
    LoginViewHooks hooks;
    hooks.closeLoginWindow = [this] { closeLoginWindow(); };
    hooks.closeRegisterWindow = [this] { closeRegisterWindow(); };
    // The other window opens once the closing one's run has ended.
    hooks.showLoginWindow = [this] { ModalRun::afterRuns(this, [this] { showLoginWindow(); }); };
    hooks.showRegisterWindow = [this] { ModalRun::afterRuns(this, [this] { showRegisterWindow(); }); };
    hooks.showWelcomeWithNickName = [this](const QString& nickName) { showWelcomeWithNickName(nickName); };
    hooks.showWelcomeWithMailAddress = [this](const QString& address) { showWelcomeWithMailAddress(address); };
    hooks.openInBrowser = m_deps.openInBrowser;
    hooks.sendRegisterLog = m_deps.sendRegisterLog;
    controller->setHooks(std::move(hooks));
    auto window = std::make_unique<LoginWindowController>(std::move(controller));
    connect(window.get(), &LoginWindowController::thirdPartyLoginRequested, this,
            [this](const QUrl& url, const QSize& size) {
                ModalRun::afterRuns(this, [this, url, size] { showThirdpartyLoginWindow(url, size); });
            });
    return window;
}

qint64 AccountWindows::run(std::unique_ptr<LoginWindowController>& slot, int type) {
    // One window of a kind: a second request while it shows changes nothing.
    if (slot && slot->isRunning()) return LoginWindowController::kStopResponse;
    if (slot) slot.release()->deleteLater();  // it may still be on the stack of its own run
    slot = makeWindow(type);
    QPointer<LoginWindowController> window = slot.get();
    const qint64 code = type == LoginViewController::LoginWindowType ? window->showLoginWindow()
                                                                       : window->showRegisterWindow();
    return code;
}

void AccountWindows::showLoginWindowFrom(const QString& source) {
    if (m_deps.session) m_deps.session->setLoginFrom(source);
    if (ModalRun::runsInProgress() > 0) {
        ModalRun::afterRuns(this, [this, source] { showLoginWindowFrom(source); });
        return;
    }
    if (m_deps.beforeLoginWindow) m_deps.beforeLoginWindow();
    showLoginWindow();
}

qint64 AccountWindows::showLoginWindow() { return run(m_loginWindow, LoginViewController::LoginWindowType); }

qint64 AccountWindows::showRegisterWindow() { return run(m_registerWindow, LoginViewController::RegisterWindowType); }

void AccountWindows::closeLoginWindow() {
    if (m_loginWindow) m_loginWindow->closeLoginWindow();
}

void AccountWindows::closeRegisterWindow() {
    if (m_registerWindow) m_registerWindow->closeLoginWindow();
}

// The welcome comes from a registration reply while the registration window's
// run ends: it opens after that, so the sign-in that follows is not held up.
void AccountWindows::showWelcomeWithNickName(const QString& nickName) {
    ModalRun::afterRuns(this, [this, nickName] {
        RegisterWelcome welcome;
        if (m_deps.makeCountdown) welcome.setCountdown(m_deps.makeCountdown());
        if (m_deps.openInBrowser) welcome.setUrlOpener(m_deps.openInBrowser);
        welcome.showWindowwithNickName(nickName);
    });
}

void AccountWindows::showWelcomeWithMailAddress(const QString& address) {
    ModalRun::afterRuns(this, [this, address] {
        RegisterWelcome welcome;
        if (m_deps.openInBrowser) welcome.setUrlOpener(m_deps.openInBrowser);
        welcome.showWindowwithMailaddress(address);
    });
}

qint64 AccountWindows::showThirdpartyLoginWindow(const QUrl& url, const QSize& size) {
    if (m_thirdparty) m_thirdparty.release()->deleteLater();
    m_thirdparty = std::make_unique<ThirdpartyLoginWindowController>(m_deps.settings.accountHost);
    return m_thirdparty->showThirdpartyLoginWindow(url, size);
}
