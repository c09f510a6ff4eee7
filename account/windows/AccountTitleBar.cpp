#include "account/windows/AccountTitleBar.h"

#include "foundation/AppGlobals.h"
#include "foundation/ThemeManager.h"
#include "foundation/UserInfo.h"

AccountTitleBar::AccountTitleBar(AccountSettings settings, QString deviceId, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_deviceId(std::move(deviceId)) {
    m_loginButton = new LoginButton();
    m_loginButton->resize(kSignedOutWidth, kHeight);
    connect(m_loginButton, &LoginButton::clicked, this, &AccountTitleBar::loginButtonClicked);
}

AccountTitleBar::~AccountTitleBar() {
    m_panel.reset();
    delete m_loginButton.data();
}

void AccountTitleBar::setContentView(QWidget* content) {
    m_content = content;
    m_tips.setPlace(content, [this] { return loginButtonFrame(); });
}

QRect AccountTitleBar::loginButtonFrame() const {
    if (!m_loginButton || !m_content) return {};
    return QRect(m_loginButton->mapTo(m_content->window(), QPoint(0, 0)) - m_content->mapTo(m_content->window(), QPoint(0, 0)),
                 m_loginButton->size());
}

void AccountTitleBar::applyTheme(ThemeManager& theme) {
    m_theme = &theme;
    m_loginButton->setFont(theme.fontForKey(QStringLiteral("MainWindowLogin")));
    m_loginButton->setNormalColor(theme.colorForKey(QStringLiteral("MainWindowLoginNormal")));
    m_loginButton->setHoverColor(theme.colorForKey(QStringLiteral("MainWindowLoginHover")));
    m_loginButton->setPushColor(theme.colorForKey(QStringLiteral("MainWindowLoginSelected")));
    m_loginButton->setDownNormal(theme.imageForKey(QStringLiteral("MainWIndowLoginDownNormal")),
                                 theme.imageForKey(QStringLiteral("MainWIndowLoginDownHover")));
    m_loginButton->setUpNormal(theme.imageForKey(QStringLiteral("MainWIndowLoginUpNormal")),
                               theme.imageForKey(QStringLiteral("MainWIndowLoginUpHover")));
    m_vipEntry.applyTheme(theme);
    if (m_panel) m_panel->setTheme(&theme);
}

void AccountTitleBar::setLoginButtonState(bool signedIn, const QString& nickName, const QString& faceFile,
                                          const QString& faceUrl) {
    m_loginButton->resize(signedIn ? kSignedInWidth : kSignedOutWidth, kHeight);
    m_loginButton->setState(signedIn, nickName, faceFile, faceUrl);
    m_vipEntry.initVipEntryBtn();
    if (!signedIn) hideloginUserInfoView();
    if (m_hooks.layoutTitleButtons) m_hooks.layoutTitleButtons();
}

void AccountTitleBar::hideloginUserInfoView() {
    if (!m_panel) return;
    m_panel->cancelTimer();
    // The panel may be in one of its own buttons' clicks.
    LoginUserInfoViewController* panel = m_panel.release();
    panel->view()->hide();
    panel->deleteLater();
    m_loginButton->setBackImageWithPopStatus(false);
}

void AccountTitleBar::loginButtonClicked() {
    const bool panelWasOpen = m_panel != nullptr;
    if (m_hooks.hidePopups) m_hooks.hidePopups();
    hideloginUserInfoView();
    if (panelWasOpen) return;
    if (!isSignedIn.load()) {
        if (m_hooks.showLoginWindowFrom) m_hooks.showLoginWindowFrom(QStringLiteral("1"));
        return;
    }
    m_panel = std::make_unique<LoginUserInfoViewController>(m_settings, m_deviceId);
    if (const auto user = currentUser()) m_panel->setAccount(user->nickName().value_or(QString()), QString());
    if (m_hooks.preparePanel) m_hooks.preparePanel(*m_panel);
    if (m_theme) m_panel->setTheme(m_theme);
    QWidget* view = m_panel->view();
    if (m_content) {
        view->setParent(m_content);
        const QRect button = loginButtonFrame();
        view->move(button.x() + (button.width() - view->width()) / 2, kPanelTop);
        view->show();
        view->raise();
    }
    m_loginButton->setBackImageWithPopStatus(true);
}
