#pragma once

#include "account/AccountSettings.h"
#include "ui/ColorTextButton.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class AccountCountdown;
#include "ui/GifView.h"
class QJsonObject;
class ThemeManager;

// What the user panel reaches outside itself; app/ fills it.
struct UserPanelHooks {
    // The main window closes the panel (it cancels the countdown first).
    std::function<void()> hidePanel;
    std::function<void(const QUrl&)> openInBrowser;
    // Asks whether the phone that scanned the code may sign in; true: yes.
    std::function<bool()> confirmMobileSignIn;
    // Deletes the shared HTTP cookie store's cookies before each request.
    std::function<void()> clearCookies;
    // Runs `job` after `ms` on the main thread (the close after a confirmation).
    std::function<void(int ms, std::function<void()> job)> runLater;
    // The code of a text, asked `width` pixels wide (of the QR image service);
    // `done` gets it on the GUI thread.
    std::function<void(const QString& text, int width, std::function<void(const QImage&)> done)> fetchQRCode;
};

// The panel that drops down under the login button of a signed-in user. The
// personal face shows the face picture, nickname, membership badge and the
// account pages; the QR face shows a code through which the service's mobile
// app signs in with this computer's session. While the code shows, the
// account service is asked each second whether a phone asked to sign in
// with it; when one has, the user is asked, the sign-in is confirmed once
// and the asking stops. The code is renewed every 60 seconds.
class LoginUserInfoViewController : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 200;
    static constexpr int kQRCodeSeconds = 60;
    static constexpr int kQRCodeWidth = 112;
    // The width asked of the QR image service.
    static constexpr int kQRCodeRequestWidth = 80;
    static constexpr int kCloseAfterConfirmMs = 3000;

    LoginUserInfoViewController(AccountSettings settings, QString deviceId, QObject* parent = nullptr);
    ~LoginUserInfoViewController() override;

    void setHooks(UserPanelHooks hooks) { m_hooks = std::move(hooks); }
    void setCountdown(std::unique_ptr<AccountCountdown> countdown);
    void setTheme(ThemeManager* theme);
    // The face picture and nickname of the account that signed in last.
    void setAccount(const QString& nickName, const QString& faceImagePath);

    QWidget* view() const { return m_view; }

    // ---- Personal face ----------------------------------------------------------
    void personalCenterClicked();
    void vipButtonClicked();
    // The game site of the service's sister brand.
    void gameButtonClicked();
    void loginOutButtonClicked();
    // The relogin address of an account page for the current user's cookie.
    static QUrl personalCenterUrl(const AccountSettings& settings, const QString& wwwHost, const QString& cookie);
    static QUrl vipCenterUrl(const AccountSettings& settings, const QString& vipHost, const QString& cookie);
    static QUrl gameCenterUrl(const AccountSettings& settings, const QString& gameHost, const QString& cookie);

    // ---- The two faces ----------------------------------------------------------
    void showqrcodeView();
    void showperosnalView();
    bool bPersonView() const { return m_bPersonView; }
    void initThemeStyle();

    // ---- Mobile-app sign-in -----------------------------------------------------
    void updateQRCode();
    // Shows the code that came for the token on show and starts its countdown.
    void showQRCode(const QImage& image);
    void generateQRCode(const QString& token);
    void queryQRcodeLogin();
    void confirmLogin();
    void qrcodeCount(int remaining);
    void cancelTimer();
    QString qrToken() const { return m_qrToken; }
    // The address the code shows for a token (no credential in it).
    QString loginAddress(const QString& token) const;
    bool isPolling() const;
    bool isConfirmed() const { return m_confirmed; }

    // The controls, for the main window's placement and for tests.
    ColorTextButton* userFaceView() const { return m_userFaceView; }
    ColorTextButton* nickName() const { return m_nickName; }
    ColorTextButton* vipIcon() const { return m_vipIcon; }
    ColorTextButton* personalCenter() const { return m_personalCenter; }
    ColorTextButton* vipCenter() const { return m_vipCenter; }
    ColorTextButton* gameCenter() const { return m_gameCenter; }
    ColorTextButton* logout() const { return m_logout; }
    ColorTextButton* qrcodeButton() const { return m_qrcodeButton; }
    ColorTextButton* returnButton() const { return m_returnButton; }
    QLabel* qrcodeImageView() const { return m_qrcodeImageView; }
    ColorTextButton* updateTimeTip() const { return m_updateTimeTip; }
    ColorTextButton* scanAppTip() const { return m_scanAppTip; }
    QWidget* personalcenterView() const { return m_personalcenterView; }
    QWidget* qrcodeView() const { return m_qrcodeView; }
    GifView* gifView() const { return m_gifView; }
    QString backgroundImagePath() const;

private:
    void awakeFromNib();
    void send(const QUrl& url, std::function<void(const QJsonObject&)> onSuccess);
    void clearCookies();
    QString authCookie() const;
    // Closes the panel, then opens `url` in the default browser.
    void openPage(const QUrl& url);

    AccountSettings m_settings;
    QString m_deviceId;
    UserPanelHooks m_hooks;
    std::unique_ptr<AccountCountdown> m_countdown;
    ThemeManager* m_theme = nullptr;

    QPointer<QWidget> m_view;
    QPointer<ColorTextButton> m_userFaceView, m_nickName, m_vipIcon, m_personalCenter, m_vipCenter, m_gameCenter, m_logout,
        m_qrcodeButton, m_returnButton, m_updateTimeTip, m_scanAppTip;
    QPointer<QLabel> m_qrcodeImageView, m_divlineOne, m_divlineTwo, m_faceImage;
    QPointer<QWidget> m_personalcenterView, m_qrcodeView;
    QPointer<GifView> m_gifView;

    QString m_qrToken;
    bool m_bPersonView = true;
    QString m_loginInfoBk, m_loginqrcodeBk;
    QColor m_codeBroder = QColor(68, 68, 68), m_codeContent = QColor(187, 187, 187);
    // Bumped by every new code and by leaving the QR face: older replies drop.
    quint64 m_epoch = 0;
    bool m_asking = false;
    bool m_confirmed = false;
};
