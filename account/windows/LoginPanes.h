#pragma once

#include "account/LoginViewController.h"
#include "account/PasswordStrengthView.h"
#include "account/windows/CodeView.h"
#include "account/windows/LoginBaseView.h"
#include "account/windows/UserFaceView.h"
#include "ui/CheckBox.h"
#include "ui/ColorTextButton.h"
#include "ui/RoundCornerView.h"
#include "ui/SecureTextField.h"
#include "ui/TextField.h"

#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <functional>
#include <memory>

class UserInfo;

// The panes of a login window over its view controller's logic: the
// password-login pane with the remembered accounts' faces, the drop-down
// strip (auto-login, password recovery, registration), the QR-code and
// other-service pane, and the registration pane. The panes show the
// controller's state and hand it the user's input; their close and flip
// buttons go to the delegate (the login window).
class LoginPanes : public QObject, public LoginBaseViewDelegate, public CodeViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPaneWidth = 568;
    static constexpr int kLoginPaneHeight = 248;
    static constexpr int kRegisterPaneHeight = 365;
    static constexpr int kStripHeight = 102;
    static constexpr int kVerifyCodeRowHeight = 30;
    static constexpr int kFaceArea = 120;
    static constexpr int kFaceSlideMs = 300;

    // One other-service button of the QR-code pane.
    struct OtherService {
        const char* button;
        const char* caption;
        const char* normalImage;
        const char* hoverImage;
        int type;
        QSize windowSize;
    };
    static const QList<OtherService>& otherServices();
    // The account service's sign-in page for the service's type number.
    static QUrl otherServiceLoginUrl(const QString& accountHost, int type);

    explicit LoginPanes(LoginViewController& controller, QObject* parent = nullptr);
    ~LoginPanes() override;

    LoginViewController& controller() const { return m_controller; }
    void setLoginBaseViewDelegate(LoginBaseViewDelegate* delegate) { m_delegate = delegate; }

    LoginBaseView* loginView() const { return m_loginView; }
    QWidget* dropDownView() const { return m_dropDownView; }
    LoginBaseView* thirdPartyLoginView() const { return m_thirdPartyLoginView; }
    LoginBaseView* registerView() const { return m_registerView; }

    // ---- Password-login pane --------------------------------------------------
    TextField* loginUserAccount() const { return m_loginUserAccount; }
    SecureTextField* loginUserPassword() const { return m_loginUserPassword; }
    TextField* loginVerifyCode() const { return m_loginVerifyCode; }
    CodeView* loginVerifyCodeView() const { return m_loginVerifyCodeView; }
    ColorTextButton* loginArrow() const { return m_loginArrow; }
    ColorTextButton* qrcodeLogin() const { return m_qrcodeLogin; }
    ColorTextButton* dropButton() const { return m_dropButton; }
    ColorTextButton* errorMessageTip() const { return m_errorMessageTip; }
    RoundCornerView* roundCornerLoginView() const { return m_roundCornerLoginView; }
    CheckBox* autoLoginCheckBox() const { return m_autoLoginCheckBox; }
    CheckBox* findPasswordLink() const { return m_findPassword; }
    CheckBox* registerLink() const { return m_registerLink; }
    // The drop button: tag 1 with the "up" pictures (strip out), 0 "down".
    int dropButtonTag() const { return m_dropTag; }
    void loginDownOrUpClicked();

    // ---- Faces ------------------------------------------------------------------
    QWidget* userFaceContainerView() const { return m_userFaceContainerView; }
    QWidget* userBigFaceContainerView() const { return m_userBigFaceContainerView; }
    QWidget* userSmallFaceContainerView() const { return m_userSmallFaceContainerView; }
    UserFaceView* userFaceImage() const { return m_userFaceImage; }
    QList<UserSmallFaceView*> smallUserfaceArray() const;
    void setFaceSlideMs(int ms) { m_faceSlideMs = ms; }
    // Builds the faces from the remembered accounts (newest first).
    void initUserData();
    // 64 slides both views to the left (the strip comes in), 128 to the right.
    void transition(unsigned direction);
    void userFaceClicked(UserFaceView* face);
    void onFaceViewClicked(UserFaceView* face);
    void deleteAccount(UserSmallFaceView* tile);
    void useDefaultUserFace();
    // The origin of the strip's tile i (1 to 4), in the strip view.
    static QPoint tilePosition(int i);

    // ---- QR-code and other-service pane -----------------------------------------
    QWidget* qrcodeView() const { return m_qrcodeView; }
    QLabel* qrcodeImageView() const { return m_qrcodeImageView; }
    QLabel* updateQRCodeTip() const { return m_updateQRCodeTip; }
    ColorTextButton* otherServiceButton(int row) const { return m_serviceButtons.value(row); }
    void thirdPartyLoginClicked(int row);

    // ---- Registration pane --------------------------------------------------------
    TextField* registerUserAccount() const { return m_registerUserAccount; }
    SecureTextField* registerUserPassword() const { return m_registerUserPassword; }
    TextField* imageVerfiycodeForPhone() const { return m_imageCode; }
    CodeView* imagecodeForPhoneView() const { return m_imageCodeView; }
    TextField* code() const { return m_smsCode; }
    CodeView* codeView() const { return m_codeView; }
    ColorTextButton* phoneMessageButton() const { return m_codeView ? m_codeView->phoneMessageView() : nullptr; }
    ColorTextButton* phoneMessageCountDownTime() const { return m_countDown; }
    CheckBox* registerCheckBox() const { return m_registerCheckBox; }
    ColorTextButton* registerBtn() const { return m_registerBtn; }
    // The "登录" button back to the login window.
    ColorTextButton* loginLink() const { return m_loginLink; }
    ColorTextButton* termsLink() const { return m_termsLink; }
    PasswordStrengthView* passwordStrengthView() const { return m_passwordStrengthView; }

    // The field of a control of these panes, NoField for any other.
    LoginViewController::Field fieldOf(const QObject* control) const;
    QWidget* widgetOf(LoginViewController::Field field) const;

    void onCloseButtonClicked(QWidget* window) override;
    void onTransimiteButtonClicked(QWidget* window) override;
    // The SMS box's button: the controller asks the service for a code.
    void getPhoneMessageClicked() override;

    // Whether an account was typed in a login window during this run (the
    // remembered account then does not replace it); tests reset it.
    static void setAccountTypedThisRun(bool typed);

Q_SIGNALS:
    // The drop button was clicked (the window slides its strip).
    void dropButtonClicked();
    // The QR-code button of the password pane (the window flips).
    void qrcodeLoginClicked();
    // An other-service button: its sign-in page and window size.
    void thirdPartyLoginRequested(const QUrl& url, const QSize& size);
    // The password pane grew by the verification-code row.
    void loginPaneGrew(int by);

private:
    LoginBaseView* makePane(int height, const char* background, const char* switchNormal, const char* switchHover);
    void initLoginView();
    void initDropDownView();
    void initThirdPartyView();
    void initRegisterView();
    void connectController();
    void addNotification();
    void showErrorTip();
    void showLoginVerifyCodeRow();
    void layoutTiles();
    void makeBigFace(std::shared_ptr<UserInfo> info);
    QList<std::shared_ptr<UserInfo>> rememberedAccounts() const;
    void bindField(QLineEdit* edit, LoginViewController::Field field);

    LoginViewController& m_controller;
    LoginBaseViewDelegate* m_delegate = nullptr;

    QPointer<LoginBaseView> m_loginView, m_thirdPartyLoginView, m_registerView;
    QPointer<QWidget> m_dropDownView;

    QPointer<TextField> m_loginUserAccount, m_loginVerifyCode;
    QPointer<SecureTextField> m_loginUserPassword;
    QPointer<CodeView> m_loginVerifyCodeView;
    QPointer<ColorTextButton> m_loginArrow, m_qrcodeLogin, m_dropButton, m_errorMessageTip;
    QPointer<RoundCornerView> m_roundCornerLoginView;
    QPointer<CheckBox> m_autoLoginCheckBox, m_findPassword, m_registerLink;
    int m_dropTag = 1;

    QPointer<QWidget> m_userFaceContainerView, m_userBigFaceContainerView, m_userSmallFaceContainerView;
    QPointer<UserFaceView> m_userFaceImage;
    QList<QPointer<UserSmallFaceView>> m_smallUserfaceArray;
    int m_faceSlideMs = kFaceSlideMs;

    QPointer<QWidget> m_qrcodeView;
    QPointer<QLabel> m_qrcodeImageView, m_updateQRCodeTip;
    QList<ColorTextButton*> m_serviceButtons;

    QPointer<TextField> m_registerUserAccount, m_imageCode, m_smsCode;
    QPointer<SecureTextField> m_registerUserPassword;
    QPointer<CodeView> m_imageCodeView, m_codeView;
    QPointer<ColorTextButton> m_countDown, m_registerBtn, m_loginLink, m_termsLink, m_registerErrorTip;
    QPointer<CheckBox> m_registerCheckBox;
    QPointer<PasswordStrengthView> m_passwordStrengthView;
    QPointer<RoundCornerView> m_roundCornerRegisterView;
};
