#include "account/windows/AccountTips.h"

#include "foundation/AppGlobals.h"
#include "foundation/UserInfo.h"
#include "foundation/Utils.h"
#include "logging/KWLog.h"
#include "platform/Dispatch.h"

#include <QHash>
#include <QResizeEvent>
#include <QTimer>

namespace {

class EventLoopTimers : public AccountTipTimers {
public:
    ~EventLoopTimers() override { qDeleteAll(m_timers); }
    int schedule(qint64 ms, bool repeat, std::function<void()> fire) override {
        auto* timer = new QTimer();
        timer->setSingleShot(!repeat);
        timer->setTimerType(Qt::VeryCoarseTimer);
        timer->setInterval(std::chrono::milliseconds(ms));
        const int handle = ++m_next;
        QObject::connect(timer, &QTimer::timeout, [this, handle, repeat, fire = std::move(fire)] {
            if (!repeat) cancel(handle);
            fire();
        });
        m_timers.insert(handle, timer);
        timer->start();
        return handle;
    }
    void cancel(int handle) override {
        if (QTimer* timer = m_timers.take(handle)) timer->deleteLater();
    }

private:
    QHash<int, QTimer*> m_timers;
    int m_next = 0;
};

}  // namespace

AccountTips::AccountTips(QObject* parent) : QObject(parent), m_timers(std::make_unique<EventLoopTimers>()) {
    m_remoteLogin = [] { return Utils::isHasRemoteLogin(); };
}

AccountTips::~AccountTips() = default;

void AccountTips::setTimers(std::unique_ptr<AccountTipTimers> timers) {
    if (timers) m_timers = std::move(timers);
}

void AccountTips::setPlace(QWidget* contentView, std::function<QRect()> loginButtonFrame) {
    if (m_content) m_content->removeEventFilter(this);
    m_content = contentView;
    if (m_content) m_content->installEventFilter(this);
    m_loginButtonFrame = std::move(loginButtonFrame);
}

void AccountTips::checkLoginAccount() {
    if (m_checksScheduled) return;
    m_checksScheduled = true;
    m_timers->schedule(kRemoteLoginPeriodMs, true, [this] { judgeAccount(RemoteLogin); });
    m_timers->schedule(kPhoneBindingPeriodMs, true, [this] { judgeAccount(PhoneBinding); });
}

void AccountTips::judgeAccount(int kind) {
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    if (!isSignedIn.load() || !user || !user->isMember()) return;
    if (kind == RemoteLogin) {
        // The query may wait up to 100 s for the service: never on this thread.
        QPointer<AccountTips> self(this);
        std::function<bool()> query = m_remoteLogin;
        dispatchGlobal([self, user, query] {
            const bool remote = query && query();
            dispatchMain([self, user, remote] {
                if (self) self->applyRemoteLogin(user, remote);
            });
        });
        return;
    }
    if (kind == PhoneBinding) {
        if (Utils::isPhoneBinded()) return;
        user->setIsPhoneBindedTip(true);
        showAccountTipView();
    }
}

void AccountTips::applyRemoteLogin(const std::shared_ptr<CurrentUserInfo>& user, bool remote) {
    // Signed out (or someone else signed in) while the query ran: the answer is stale.
    if (remote && isSignedIn.load() && currentUser() == user && user->isMember()) {
        user->setIsHasRemoteLoginTip(true);
        showAccountTipView();
    }
    Q_EMIT remoteLoginChecked();
}

void AccountTips::showAccountTipView() {
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    if (m_tip || !user) return;
    QString shown;
    if (user->isHasRemoteLoginTip()) {
        user->setIsHasRemoteLoginTip(false);
        m_tip = std::make_unique<TipViewController>(0);
        shown = QStringLiteral("9");
    } else if (user->isPhoneBindedTip()) {
        user->setIsPhoneBindedTip(false);
        m_tip = std::make_unique<TipViewController>(1);
        shown = QStringLiteral("10");
    } else {
        return;
    }
    if (m_opener) m_tip->setUrlOpener(m_opener);
    if (m_usageLog) m_usageLog->sendShowAccountTipLog(shown);
    performShowAccountTipAction();
    m_hideHandle = m_timers->schedule(kHideAfterMs, false, [this] {
        m_hideHandle = -1;
        hideAccountTipView();
    });
}

void AccountTips::performShowAccountTipAction() {
    if (!m_tip) return;
    QWidget* view = m_tip->view();
    view->setParent(nullptr);
    if (!m_content) return;
    view->setParent(m_content);
    placeTip();
    view->show();
    view->raise();
    m_tip->setDelegate(this);
}

void AccountTips::placeTip() {
    if (!m_tip || !m_content) return;
    QWidget* view = m_tip->view();
    const QRect button = m_loginButtonFrame ? m_loginButtonFrame() : QRect();
    // Centred under the login button, its top 43 points below the window's top.
    view->move(button.x() - (view->width() - button.width()) / 2, kTopOffset);
}

bool AccountTips::eventFilter(QObject* watched, QEvent* event) {
    // The login button keeps its distance from the window's right edge; so does the tip.
    if (watched == m_content && event->type() == QEvent::Resize && m_tip) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        QWidget* view = m_tip->view();
        view->move(view->x() + resize->size().width() - resize->oldSize().width(), kTopOffset);
    }
    return QObject::eventFilter(watched, event);
}

void AccountTips::removeAccountTip() {
    if (m_hideHandle >= 0) m_timers->cancel(m_hideHandle);
    m_hideHandle = -1;
    if (!m_tip) return;
    // The tip may be in its own button's click: it goes once that returns.
    TipViewController* tip = m_tip.release();
    tip->setDelegate(nullptr);
    tip->view()->hide();
    tip->deleteLater();
}

void AccountTips::hideAccountTipView() {
    removeAccountTip();
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    if (user && (user->isHasRemoteLoginTip() || user->isPhoneBindedTip())) showAccountTipView();
}

void AccountTips::actionType(quint64, TipViewController* owner) {
    if (owner && owner == m_tip.get()) hideAccountTipView();
}

void AccountTips::closeButtonClicked(TipViewController* owner) {
    if (owner && owner == m_tip.get()) hideAccountTipView();
}
