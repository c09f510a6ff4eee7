#include "app/AppAccountActions.h"

#include "account/SignInSession.h"
#include "foundation/AppLog.h"

AppAccountActions::AppAccountActions(SignInSession* session) : m_session(session) {}

void AppAccountActions::showLoginWindowFrom(const QString& source) {
    if (m_session) m_session->setLoginFrom(source);
    if (m_opener) m_opener(source);
    else qCInfo(lcApp) << "no login window to show";
}

void AppAccountActions::logout() {
    if (m_session) m_session->logout();
}

void AppAccountActions::fetchInfoByAuthcookie() {
    if (m_session) m_session->fetchInfoByAuthcookie();
}

bool AppAccountActions::isBuyVipWindowLoaded() { return m_buyVipLoaded && m_buyVipLoaded(); }

void AppAccountActions::openVipOrderPage() {
    // The page that asks is the one on show: the modal purchase window's when
    // it is up (it blocks the player), else the player's purchase page.
    if (m_orderPage && m_orderPage()) return;
    if (m_playerOrderPage) m_playerOrderPage();
}
