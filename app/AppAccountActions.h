#pragma once

#include "mainwindow/JSBridgeServices.h"

#include <QPointer>

#include <functional>

class SignInSession;

// The script bridge's account operations, on the sign-in session.
class AppAccountActions : public JSAccountActions {
public:
    explicit AppAccountActions(SignInSession* session);

    // The login window, once there is one; returns when it has closed.
    void setLoginWindowOpener(std::function<void(const QString& source)> opener) { m_opener = std::move(opener); }
    void setBuyVipWindowLoaded(std::function<bool()> loaded) { m_buyVipLoaded = std::move(loaded); }
    // Each answers whether its page was on show and went on to its order page.
    void setVipOrderPageOpener(std::function<bool()> opener) { m_orderPage = std::move(opener); }
    void setPlayerOrderPageOpener(std::function<bool()> opener) { m_playerOrderPage = std::move(opener); }

    void showLoginWindowFrom(const QString& source) override;
    void logout() override;
    void fetchInfoByAuthcookie() override;
    bool isBuyVipWindowLoaded() override;
    void openVipOrderPage() override;

private:
    QPointer<SignInSession> m_session;
    std::function<void(const QString&)> m_opener;
    std::function<bool()> m_buyVipLoaded;
    std::function<bool()> m_orderPage;
    std::function<bool()> m_playerOrderPage;
};
