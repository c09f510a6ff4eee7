#pragma once

#include "account/AccountSettings.h"
#include "account/windows/AccountTips.h"
#include "account/windows/LoginButton.h"
#include "account/windows/LoginUserInfoViewController.h"
#include "account/windows/VipEntry.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ThemeManager;

// The account's part of the main window's title bar: the login button with
// the user panel it opens, the membership entry beside it and the account
// tips under it.
class AccountTitleBar : public QObject {
    Q_OBJECT
public:
    static constexpr int kSignedInWidth = 117;
    static constexpr int kSignedOutWidth = 29;
    static constexpr int kHeight = 30;
    static constexpr int kPanelTop = 43;

    struct Hooks {
        std::function<void(const QString& source)> showLoginWindowFrom;
        // The main window's other pop-ups close (search, history, sub-tabs, filters).
        std::function<void()> hidePopups;
        std::function<void()> layoutTitleButtons;
        // What each new user panel gets: its hooks and countdown.
        std::function<void(LoginUserInfoViewController&)> preparePanel;
    };

    AccountTitleBar(AccountSettings settings, QString deviceId, QObject* parent = nullptr);
    ~AccountTitleBar() override;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    // The main window's content view, where the panel and the tips go.
    void setContentView(QWidget* content);
    void applyTheme(ThemeManager& theme);

    LoginButton* loginButton() const { return m_loginButton; }
    VipEntry& vipEntry() { return m_vipEntry; }
    AccountTips& tips() { return m_tips; }
    LoginUserInfoViewController* userPanel() const { return m_panel.get(); }

    void loginButtonClicked();
    void hideloginUserInfoView();
    // The session's: the login button signed in or out.
    void setLoginButtonState(bool signedIn, const QString& nickName, const QString& faceFile, const QString& faceUrl);
    // The login button's frame in the content view.
    QRect loginButtonFrame() const;

private:
    AccountSettings m_settings;
    QString m_deviceId;
    Hooks m_hooks;
    QPointer<QWidget> m_content;
    QPointer<LoginButton> m_loginButton;
    VipEntry m_vipEntry;
    AccountTips m_tips;
    std::unique_ptr<LoginUserInfoViewController> m_panel;
    ThemeManager* m_theme = nullptr;
};
