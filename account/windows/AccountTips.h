#pragma once

#include "ui/TipViewController.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class CurrentUserInfo;
class KWLog;

// The timers of the account checks; the program's run on the main event
// loop, tests advance a clock of their own.
class AccountTipTimers {
public:
    virtual ~AccountTipTimers() = default;
    // Runs `fire` after `ms` (again every `ms` when `repeat`); answers a
    // handle for cancel().
    virtual int schedule(qint64 ms, bool repeat, std::function<void()> fire) = 0;
    virtual void cancel(int handle) = 0;
};

// The account-security checks of a signed-in member and their tips under the
// login button: an abnormal sign-in elsewhere (checked daily) and no bound
// phone (checked weekly). At most one tip shows, the abnormal sign-in first;
// each hides itself after 600 s, and the next due tip then shows. The
// abnormal-sign-in query runs on a worker thread; the decision and the flags
// change on the main thread afterwards.
class AccountTips : public QObject, public TipViewDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kRemoteLoginPeriodMs = 86400LL * 1000;
    static constexpr qint64 kPhoneBindingPeriodMs = 604800LL * 1000;
    static constexpr qint64 kHideAfterMs = 600LL * 1000;
    static constexpr int kTopOffset = 43;
    enum Kind { RemoteLogin = 1, PhoneBinding = 2 };

    explicit AccountTips(QObject* parent = nullptr);
    ~AccountTips() override;

    void setTimers(std::unique_ptr<AccountTipTimers> timers);
    // The blocking query of the account service (run off the main thread);
    // by default Utils::isHasRemoteLogin.
    void setRemoteLoginQuery(std::function<bool()> query) { m_remoteLogin = std::move(query); }
    // Where the tip goes: the main window's content view and the login
    // button's frame in it.
    void setPlace(QWidget* contentView, std::function<QRect()> loginButtonFrame);
    void setUsageLog(KWLog* log) { m_usageLog = log; }
    // Tips open their pages through this (the browser by default).
    void setUrlOpener(TipViewController::UrlOpener opener) { m_opener = std::move(opener); }

    // The two repeating checks, first one day and one week from now.
    void checkLoginAccount();
    void judgeAccount(int kind);
    void showAccountTipView();
    void performShowAccountTipAction();
    void hideAccountTipView();
    // Sign-out: the shown tip goes, nothing follows.
    void removeAccountTip();

    TipViewController* accountTipViewController() const { return m_tip.get(); }

    void actionType(quint64 code, TipViewController* owner) override;
    void closeButtonClicked(TipViewController* owner) override;

Q_SIGNALS:
    // A remote-login answer was applied (tests wait for it).
    void remoteLoginChecked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeTip();
    void applyRemoteLogin(const std::shared_ptr<CurrentUserInfo>& user, bool remote);

    std::unique_ptr<AccountTipTimers> m_timers;
    std::function<bool()> m_remoteLogin;
    QPointer<QWidget> m_content;
    std::function<QRect()> m_loginButtonFrame;
    KWLog* m_usageLog = nullptr;
    TipViewController::UrlOpener m_opener;
    std::unique_ptr<TipViewController> m_tip;
    int m_hideHandle = -1;
    bool m_checksScheduled = false;
};
