#pragma once

#include "account/AccountSettings.h"

#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AccountCountdown;
struct HttpRequest;
struct HttpResponse;
class SignInSession;
class UserInfoManager;

// The windows the login view reaches; the login window fills them.
struct LoginViewHooks {
    // The window held in the login-window or registration-window reference.
    std::function<void()> closeLoginWindow;
    std::function<void()> closeRegisterWindow;
    // Open a new login or registration window (the main window's operations).
    std::function<void()> showLoginWindow;
    std::function<void()> showRegisterWindow;
    // The registration welcome; both return when the window has closed.
    std::function<void(const QString& nickName)> showWelcomeWithNickName;
    std::function<void(const QString& mailAddress)> showWelcomeWithMailAddress;
    // A page in the user's default browser.
    std::function<void(const QUrl& url)> openInBrowser;
    // The registration usage event: "2" phone, "1" other.
    std::function<void(const QString& kind)> sendRegisterLog;
};

// Who this computer is, for the sign-in and registration requests.
struct LoginIdentity {
    QString deviceId;
    std::optional<QString> diskSerial;
    std::optional<QString> macAddress;
};

// The logic of a login view: the password sign-in of the login pane, the QR
// code sign-in, and the registration pane with its password feedback. The
// panes (account/windows/) show its state, pass it the user's input and
// follow its signals; the controller holds no widget.
//
// A sign-in in flight is not sent twice; the typed password is dropped
// after each attempt and never restored into a later window; replies that
// arrive after the window closed, or after the QR pane was left, are dropped.
class LoginViewController : public QObject {
    Q_OBJECT
public:
    enum WindowType { LoginWindowType = 0, RegisterWindowType = 1 };
    enum Field {
        NoField,
        LoginAccount,
        LoginPassword,
        LoginVerifyCode,
        LoginArrow,
        RegisterAccount,
        RegisterPassword,
        ImageCode,  // the image code typed in the registration pane
        SmsCode,
    };
    Q_ENUM(Field)
    enum Pane { LoginPane, RegisterPane };

    struct ErrorTip {
        bool shown = false;
        unsigned type = 0;
        QString text;
        Pane pane = LoginPane;
    };

    static constexpr int kPasswordLimit = 20;
    static constexpr int kAccountLimit = 30;
    static constexpr int kQRCodeSeconds = 60;
    static constexpr int kSmsSeconds = 60;
    static constexpr int kQRCodeWidth = 164;
    // The width asked of the QR image service.
    static constexpr int kQRCodeRequestWidth = 82;

    // `session` and `accounts` are not owned and may be null in tests of a
    // pane alone.
    LoginViewController(int windowType, AccountSettings settings, LoginIdentity identity, SignInSession* session,
                        UserInfoManager* accounts, QObject* parent = nullptr);
    ~LoginViewController() override;

    void setHooks(LoginViewHooks hooks) { m_hooks = std::move(hooks); }
    // Replaces the once-a-second countdown (tests drive it by hand).
    void setCountdown(std::unique_ptr<AccountCountdown> countdown);
    UserInfoManager* accounts() const { return m_accounts; }

    int windowType() const { return m_windowType; }
    QString qc005() const { return m_qc005; }
    static QString makeQC005(const QString& deviceId, double secondsSince1970);

    // ---- Field state, as the panes show it -------------------------------------
    QString text(Field field) const;
    bool isLoginArrowEnabled() const { return m_loginArrowEnabled; }
    bool isAutoLoginChecked() const { return m_autoLogin; }
    void setAutoLoginChecked(bool checked) { m_autoLogin = checked; }
    bool bShowloginVerifycode() const { return m_showLoginVerifyCode; }
    ErrorTip errorTip() const { return m_errorTip; }
    bool isLoginInFlight() const { return m_loginInFlight; }
    // The account field's text at the last change in any login view of the run.
    static QString lastTypedAccount();

    // ---- Input from the panes ---------------------------------------------------
    // Text changes and the end of editing of a field.
    void controlTextDidChange(Field field, const QString& text);
    void controlTextDidEndEditing(Field field);
    // Return and Tab in a control.
    void textFieldEnter(Field field);
    void textFieldTab(Field field);
    // Sets a field's text without the handlers of a change (a face click
    // choosing another account, the pane's own set-up).
    void setText(Field field, const QString& text);

    // ---- Password sign-in -------------------------------------------------------
    void loginArrowClicked();
    void showLoginVerifyCode();
    // The image-code address of a code box: 0 login, 1 registration SMS box,
    // 2 registration image box; an invalid address for another kind.
    QUrl codeImageUrl(unsigned kind) const;
    void setCodeImageURL(unsigned kind);
    void updateErrorMessageTip(unsigned type, const std::optional<QString>& message, bool needLocation);
    // A floating message in the login pane (`inLoginWindow`) or the
    // registration pane.
    void updateErrorTipWithMessage(const std::optional<QString>& message, bool inLoginWindow);
    // The user information "LOGINSUCCESS" carries for a sign-in reply's data.
    static QVariantMap signInResult(const QJsonObject& data, const QString& isAutoLogin, const QString& userType);

    // ---- QR-code sign-in --------------------------------------------------------
    void updateQRCode();
    void generateQRCode(const QString& token);
    // The code of the token on show has come.
    void showQRCode(const QImage& image);
    void queryQRcodeLogin();
    void weixinCount(int remaining);
    // Stops the countdown, whichever use it has, and resets the SMS controls.
    void cancelTimer();
    void getPhoneMessageCountDownTime(int remaining);
    // The window flips away from the QR pane: its replies are dropped.
    void leaveQRPane();
    QString qrToken() const { return m_qrToken; }
    QImage qrCodeImage() const { return m_qrImage; }
    QString qrCodeTip() const { return m_qrTip; }
    bool isQRLoginSucceeded() const { return m_qrSucceeded; }
    // The address the QR code shows for a token.
    QString qrSignInAddress(const QString& token) const;

    // ---- Registration -----------------------------------------------------------
    void registerAccountClicked();
    void loginBtnClicked();
    void findPasswordClicked();
    void readPolicy();
    void checkAccount();
    void checkCode();
    void checkPasswordStrength();
    void checkPasswordValidate();
    unsigned getResgisgerTipTypeByPassword(const QString& password) const;
    void getPhoneMessageClicked();
    void registerBtnClicked();
    void registerAction();
    void registerSuccess(const std::optional<QString>& cookie, bool usingPhone);
    void showRegisterWelcome(const std::optional<QString>& cookie, bool usingPhone);
    void loginAction(const QString& cookie);
    void agreePolicy();
    void setAgreementChecked(bool checked);
    bool isAgreementChecked() const { return m_agreement; }
    bool isRegisterEnabled() const { return m_agreement; }
    bool isPhoneMessageEnabled() const { return m_phoneMessageEnabled; }
    bool isCountDownLabelShown() const { return m_countDownShown; }
    QString countDownLabelText() const { return m_countDownText; }
    unsigned passwordStrengthLevel() const { return m_strengthLevel; }
    // The "authcookie" of a registration reply's "redirect" address.
    static std::optional<QString> authcookieFromRedirect(const QString& redirect);

    // The window closes: the countdown stops and later replies are dropped.
    void windowWillClose();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void fieldTextChanged(LoginViewController::Field field, const QString& text);
    void loginArrowEnabledChanged(bool enabled);
    void loginInFlightChanged(bool inFlight);
    void errorTipChanged();
    void focusRequested(LoginViewController::Field field);
    // The login pane gains its verification-code row (once).
    void loginVerifyCodeShown();
    void codeImageUrlChanged(unsigned kind, const QUrl& url);
    void qrCodeChanged();
    void qrCodeTipChanged(const QString& text);
    void qrLoginSucceeded();
    void countDownLabelChanged(bool shown, const QString& text);
    void phoneMessageEnabledChanged(bool enabled);
    void passwordStrengthLevelChanged(unsigned level);
    void registerEnabledChanged(bool enabled);

private:
    void onLoginReply(const HttpResponse& response, const QString& account, quint64 epoch);
    void onRegisterReply(const QJsonObject& reply, bool usingPhone);
    // Sends `request`; a reply with "code" reaches `onReply` while the window
    // is open, a failure is logged after `failureTag`.
    void sendForReply(const HttpRequest& request, const char* failureTag, std::function<void(const QJsonObject&)> onReply);
    void setLoginArrowEnabled(bool enabled);
    void setLoginInFlight(bool inFlight);
    void setPhoneMessageEnabled(bool enabled);
    void setCountDownLabel(bool shown, const QString& text);
    void requestFocus(Field field);
    QString fieldText(Field field) const;
    QString& fieldRef(Field field);
    bool isLive(quint64 epoch) const { return !m_closed && epoch == m_epoch; }
    AccountCountdown& countdown();
    void sendAccountCheck(std::function<void(const QJsonObject&)> onReply);

    int m_windowType;
    AccountSettings m_settings;
    LoginIdentity m_identity;
    SignInSession* m_session;
    UserInfoManager* m_accounts;
    LoginViewHooks m_hooks;
    std::unique_ptr<AccountCountdown> m_countdown;
    QString m_qc005;

    QString m_loginAccount, m_loginPassword, m_loginVerifyCode;
    QString m_registerAccount, m_registerPassword, m_imageCode, m_smsCode;
    QString m_none;
    bool m_loginArrowEnabled = false;
    bool m_autoLogin = true;
    bool m_showLoginVerifyCode = false;
    bool m_loginInFlight = false;
    ErrorTip m_errorTip;

    QString m_qrToken;
    QImage m_qrImage;
    QString m_qrTip;
    bool m_qrSucceeded = false;
    // Bumped by every new token and by leaving the QR pane: older replies drop.
    quint64 m_qrEpoch = 0;

    bool m_agreement = true;
    bool m_phoneMessageEnabled = true;
    bool m_countDownShown = false;
    QString m_countDownText;
    unsigned m_strengthLevel = 0;

    quint64 m_epoch = 0;
    bool m_closed = false;
};
