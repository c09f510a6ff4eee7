#pragma once

#include "account/windows/LoginBaseView.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class AccountCountdown;
class ModalWindow;

// The small modal window after a registration: for a mobile number a welcome
// line with the nickname and a three-second countdown, after which (or on
// "立即登录" or the close button) it closes; for an e-mail address the button
// "立即去邮箱验证", which opens the address's web-mail site.
class RegisterWelcome : public QObject, public LoginBaseViewDelegate {
    Q_OBJECT
public:
    static constexpr int kSeconds = 3;

    explicit RegisterWelcome(QObject* parent = nullptr);
    ~RegisterWelcome() override;

    void setCountdown(std::unique_ptr<AccountCountdown> countdown);
    void setUrlOpener(std::function<void(const QUrl&)> opener) { m_open = std::move(opener); }

    qint64 showWindowwithNickName(const QString& nickName);
    qint64 showWindowwithMailaddress(const QString& address);
    // The web-mail site of the address's provider, or an empty address.
    static QUrl webMailFor(const QString& address);

    void loginClicked();
    void activateButtonClicked();
    void countDown(int remaining);

    void onCloseButtonClicked(QWidget* window) override;

    ModalWindow* window() const;
    LoginBaseView* phoneWelcomeView() const { return m_phoneWelcomeView; }
    LoginBaseView* mailWelcomeView() const { return m_mailWelcomeView; }
    QLabel* welcomeTip() const { return m_welcomeTip; }
    QLabel* timeTip() const { return m_timeTip; }
    ColorTextButton* loginBtn() const { return m_loginBtn; }
    ColorTextButton* activateBtn() const { return m_activateBtn; }
    QUrl mailAdress() const { return m_mailAdress; }

private:
    void cancelTimer();

    std::unique_ptr<ModalWindow> m_window;
    std::unique_ptr<AccountCountdown> m_countdown;
    std::function<void(const QUrl&)> m_open;
    QPointer<LoginBaseView> m_phoneWelcomeView, m_mailWelcomeView;
    QPointer<QLabel> m_welcomeTip, m_timeTip, m_mailTip;
    QPointer<ColorTextButton> m_loginBtn, m_activateBtn, m_mailLoginBtn;
    QUrl m_mailAdress;
};
