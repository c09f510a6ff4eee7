#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class AccountTitleBar;
class AccountWindows;
class AppAccountActions;
class BuyVIPWindowController;
class MainWindowController;
class SignInSession;
class UserInfoManager;

// The account windows wired into the program: the login windows for the
// session and the bridge, the title bar's login button, user panel,
// membership entry and tips, and the purchase window for its requests.
class AppAccountWindows : public QObject {
    Q_OBJECT
public:
    AppAccountWindows(SignInSession& session, UserInfoManager& accounts, AppAccountActions& actions,
                      MainWindowController* main, QObject* parent = nullptr);
    ~AppAccountWindows() override;

    AccountWindows& windows() const { return *m_windows; }
    AccountTitleBar& titleBar() const { return *m_titleBar; }
    BuyVIPWindowController& purchaseWindow() const { return *m_purchase; }

private:
    QPointer<SignInSession> m_session;
    AppAccountActions& m_actions;
    QPointer<MainWindowController> m_main;
    std::unique_ptr<AccountWindows> m_windows;
    std::unique_ptr<AccountTitleBar> m_titleBar;
    std::unique_ptr<BuyVIPWindowController> m_purchase;
};
