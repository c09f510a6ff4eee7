#pragma once

#include "account/AccountSettings.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class CredentialStore;
class CurrentUserInfo;
class DataStorage;
class QThreadPool;
class UserInfoManager;

// What the session reaches outside the account code; app/ fills it. Every
// hook may be left empty.
struct SessionHooks {
    // A function of the main page ("setAuthCookie", "clientLogin", "clientLogout").
    std::function<void(const QString& function, const QVariantList& arguments)> callPage;
    std::function<void()> mergePlayRecord;
    std::function<void()> loginKrel;
    std::function<void()> logoutKrel;
    std::function<void()> layoutTitleButtons;
    std::function<void()> initVipEntryBtn;
    // The login button: signed in, nickname, local face file, face address.
    std::function<void(bool, const QString&, const QString&, const QString&)> setLoginButtonState;
    std::function<void()> closeLoginWindow;
    // Opens the login window with a login source; returns when it has closed.
    std::function<void(const QString& source)> showLoginWindowFrom;
    // The account checks: 1 remote login, 2 phone binding.
    std::function<void(int kind)> judgeAccount;
    // Removes a shown account tip.
    std::function<void()> hideAccountTip;
    // Deletes the shared HTTP cookie store's cookies.
    std::function<void()> clearCookies;
    std::function<void(const QString& loginFrom, const QString& userType)> sendLoginLog;
    std::function<void()> sendLogoutLog;
};

// The signed-in session: the sign-in handler of "LOGINSUCCESS", the sign-out
// of "LOGOUT" and of the page bridge, the start-up sign-in with the
// remembered cookie, the refresh of the user's information and membership,
// and the sign-out when the service reports the password changed. It writes
// the app-wide session state (signed-in flag, current user) on the main
// thread.
//
// The cookie is remembered (credential store, "ISAUTOLOGIN") only when the
// user asked for auto-login; without it nothing of the session outlives the
// run. It never goes to the log, and requests carrying it use the secure
// account host.
class SignInSession : public QObject {
    Q_OBJECT
public:
    SignInSession(DataStorage& settings, CredentialStore& credentials, UserInfoManager& accounts,
                  AccountSettings config, QObject* parent = nullptr);
    ~SignInSession() override;

    void setHooks(SessionHooks hooks) { m_hooks = std::move(hooks); }
    const SessionHooks& hooks() const { return m_hooks; }
    // How the 10-second delay before the account checks is scheduled; tests
    // run it at once.
    void setDelayedRunner(std::function<void(int ms, std::function<void()>)> runner) {
        m_delayed = std::move(runner);
    }

    // Observes "LOGINSUCCESS" and "LOGOUT" on the default center.
    void addNotifications();

    // Start-up: reads the remembered cookie into the current user (with
    // auto-login on), off the GUI thread, and checks it with the service (the
    // start-up sign-in) once it is in.
    void loadRememberedSession();
    void checkRememberedCookie();

    // "LOGINSUCCESS" with its user information.
    void login(const QVariantMap& userInfo);
    // "LOGOUT", the page bridge's sign-out.
    void logout();
    void fetchInfoByAuthcookie();
    // `completion` runs once, after a reply with "A00000" was applied.
    void fetchInfoByAuthcookieCompletion(std::function<void()> completion);
    // The password was changed elsewhere: the remembered session goes and the
    // login window opens, after the current reply handler has returned.
    void passwordModified();
    // The session of an account just registered with a phone number.
    void loginAction(const QString& authcookie);

    // The login source of the last request to open the login window.
    void setLoginFrom(const QString& source) { m_loginFrom = source; }
    QString loginFrom() const { return m_loginFrom; }

    // At exit: a session the user did not ask to remember leaves no cookie
    // behind, neither in the credential store nor in the settings file.
    void applicationWillTerminate();
    // Waits for the credential store writes queued so far.
    void waitForStoreWrites();

    // The membership rule: `isMember`, `vipStatus` and `vipType` of the user
    // from a "velm_vip_info" record.
    static void applyMembership(CurrentUserInfo& user, const QJsonObject& record);
    static QString vipTypeFor(const QJsonObject& record);

Q_SIGNALS:
    // The signed-in state or the user's information changed.
    void sessionChanged();

private:
    void onUserInfoReply(const QByteArray& body, const std::function<void()>& completion);
    void onRememberedCookie(const std::optional<QString>& cookie, quint64 epoch);
    void rememberCookie(const QString& cookie);
    void forgetCookie();
    void storeWrite(std::function<void(CredentialStore&)> write);
    void runLater(int ms, std::function<void()> job);
    void callPage(const QString& function, const QVariantList& arguments = {});
    QUrl cookieUrl(const QString& path, const QString& cookie) const;

    DataStorage& m_settings;
    CredentialStore& m_credentials;
    UserInfoManager& m_accounts;
    AccountSettings m_config;
    SessionHooks m_hooks;
    std::function<void(int, std::function<void()>)> m_delayed;
    std::unique_ptr<QThreadPool> m_storeQueue;
    QString m_loginFrom;
    // The remembered cookie is being read; a check asked meanwhile runs once it is in.
    bool m_rememberedPending = false;
    bool m_checkWanted = false;
    // Bumped by every sign-in and sign-out.
    quint64 m_epoch = 0;
};
