#pragma once

#include "account/AccountSettings.h"
#include "account/LoginViewController.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <functional>
#include <memory>

class AccountCountdown;
class LoginWindowController;
class SignInSession;
class ThirdpartyLoginWindowController;
class UserInfoManager;

// What the account windows need from the program; app/ fills it.
struct AccountWindowsDeps {
    AccountSettings settings;
    LoginIdentity identity;
    SignInSession* session = nullptr;
    UserInfoManager* accounts = nullptr;
    std::function<void(const QUrl&)> openInBrowser;
    std::function<void(const QString& kind)> sendRegisterLog;
    // Runs before a login window opens (the history pop-up closes).
    std::function<void()> beforeLoginWindow;
    // A new countdown of one second a tick.
    std::function<std::unique_ptr<AccountCountdown>()> makeCountdown;
};

// The login, registration, other-service and welcome windows: one login and
// one registration window at a time, each a new controller per opening.
// Switching between them closes the one in front and opens the other after
// its run has ended, so no modal run is nested in another.
class AccountWindows : public QObject {
    Q_OBJECT
public:
    explicit AccountWindows(AccountWindowsDeps deps, QObject* parent = nullptr);
    ~AccountWindows() override;

    // Opens the login window for a sign-in source; returns when it has
    // closed. While another modal window is running, it opens once that run
    // has ended and this returns at once.
    void showLoginWindowFrom(const QString& source);
    qint64 showLoginWindow();
    qint64 showRegisterWindow();
    void closeLoginWindow();
    void closeRegisterWindow();
    qint64 showThirdpartyLoginWindow(const QUrl& url, const QSize& size);
    // The welcome after a registration; it opens once no modal run is in
    // progress, and these return at once.
    void showWelcomeWithNickName(const QString& nickName);
    void showWelcomeWithMailAddress(const QString& address);

    LoginWindowController* loginWindow() const { return m_loginWindow.get(); }
    LoginWindowController* registerWindow() const { return m_registerWindow.get(); }
    ThirdpartyLoginWindowController* thirdpartyLoginWindow() const { return m_thirdparty.get(); }

private:
    std::unique_ptr<LoginWindowController> makeWindow(int type);
    qint64 run(std::unique_ptr<LoginWindowController>& slot, int type);

    AccountWindowsDeps m_deps;
    std::unique_ptr<LoginWindowController> m_loginWindow;
    std::unique_ptr<LoginWindowController> m_registerWindow;
    std::unique_ptr<ThirdpartyLoginWindowController> m_thirdparty;
};
