/*
 * Checks when account tips appear, wait for one another and go away, without sitting through the
 * real periods. The fixture gives the tips a hand-driven timer, a query whose answer the test
 * picks, and a place in a content widget; the tests start checks and advance the clock. The clock
 * jumps at once, while the query runs on a worker and its answer has to be waited for. The
 * signed-in user is global state, set before each test and cleared after it.
 */
#include "account/windows/AccountTips.h"

#include "foundation/AppGlobals.h"
#include "foundation/UserInfo.h"
#include "tests/support/TestEnvironment.h"

#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>

namespace {

// A clock the test advances by hand.
class FakeTimers : public AccountTipTimers {
public:
    struct Entry {
        qint64 due;
        qint64 period;  // 0: once
        std::function<void()> fire;
    };
    int schedule(qint64 ms, bool repeat, std::function<void()> fire) override {
        m_entries[++m_next] = Entry{m_now + ms, repeat ? ms : 0, std::move(fire)};
        return m_next;
    }
    void cancel(int handle) override { m_entries.erase(handle); }
    // Fires whatever falls due up to and including the new time, earliest first, with the clock
    // set to each due time so that timers scheduled inside a callback count from there. A timer
    // repeating every 4 ms from 0 fires at 4 and 8 in advance(10) and is next due at 12.
    void advance(qint64 ms) {
        const qint64 end = m_now + ms;
        for (;;) {
            auto next = m_entries.end();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                // On equal due times the strict comparison keeps the lower handle, the one
                // scheduled first.
                if (it->second.due <= end && (next == m_entries.end() || it->second.due < next->second.due)) next = it;
            }
            if (next == m_entries.end()) break;
            m_now = next->second.due;
            // Copied out, and the entry moved on or erased before the call, because the callback
            // may itself schedule or cancel, even its own entry.
            const auto fire = next->second.fire;
            if (next->second.period) next->second.due += next->second.period;
            else m_entries.erase(next);
            fire();
        }
        m_now = end;
    }
    size_t pending() const { return m_entries.size(); }

private:
    std::map<int, Entry> m_entries;
    qint64 m_now = 0;
    int m_next = 0;
};

class AccountTipsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<FakeTimers>();
        // The ownership goes to tips on the next line; this plain pointer is kept to drive the
        // clock.
        timers = owned.get();
        tips.setTimers(std::move(owned));
        // A check may still run on its worker when the test ends: what it
        // touches lives as long as it does.
        tips.setRemoteLoginQuery([state = query] {
            state->thread = QThread::currentThread();
            ++state->queries;
            return state->remote.load();
        });
        tips.setUrlOpener([](const QString&) {});
        content.resize(1000, 600);
        content.show();
        tips.setPlace(&content, [] { return QRect(700, 8, 117, 30); });
        user = std::make_shared<CurrentUserInfo>();
        user->setIsMember(true);
        setCurrentUser(user);
        isSignedIn = true;
    }
    void TearDown() override {
        isSignedIn = false;
        setCurrentUser(nullptr);
    }
    // The remote-login check, waiting for its worker's answer.
    void checkRemoteLogin() {
        bool done = false;
        // Connected before the check starts so the signal cannot be missed, and disconnected
        // afterwards because the lambda refers to the local flag.
        auto c = QObject::connect(&tips, &AccountTips::remoteLoginChecked, [&] { done = true; });
        tips.judgeAccount(AccountTips::RemoteLogin);
        waitFor([&] { return done; });
        QObject::disconnect(c);
    }
    // -1 means no tip; the tests see 0 for remote login and 1 for phone binding.
    int shownType() const { return tips.accountTipViewController() ? int(tips.accountTipViewController()->type()) : -1; }

    QWidget content;
    AccountTips tips;
    FakeTimers* timers = nullptr;
    std::shared_ptr<CurrentUserInfo> user;
    struct RemoteLoginQuery {
        std::atomic<bool> remote{true};
        std::atomic<int> queries{0};
        std::atomic<QThread*> thread{nullptr};
    };
    // Has to be declared before the three references below, which are bound to its fields in
    // declaration order.
    const std::shared_ptr<RemoteLoginQuery> query = std::make_shared<RemoteLoginQuery>();
    std::atomic<bool>& remote = query->remote;
    std::atomic<int>& queries = query->queries;
    std::atomic<QThread*>& queryThread = query->thread;
};

}  // namespace

TEST_F(AccountTipsTest, RemoteLoginFirstThenPhoneBindingAfterTheHide) {
    tips.judgeAccount(AccountTips::PhoneBinding);
    ASSERT_EQ(shownType(), 1);
    // Due while the phone tip shows: it waits.
    checkRemoteLogin();
    EXPECT_EQ(shownType(), 1);
    EXPECT_TRUE(user->isHasRemoteLoginTip());
    timers->advance(AccountTips::kHideAfterMs - 1);
    EXPECT_EQ(shownType(), 1);
    // The last millisecond hides the phone tip and brings up the waiting one, which then gets a
    // full period of its own.
    timers->advance(1);
    EXPECT_EQ(shownType(), 0);
    EXPECT_FALSE(user->isHasRemoteLoginTip());
    timers->advance(AccountTips::kHideAfterMs);
    EXPECT_EQ(shownType(), -1);

    // Both due at once: the remote-login tip comes first.
    user->setIsHasRemoteLoginTip(true);
    user->setIsPhoneBindedTip(true);
    tips.showAccountTipView();
    EXPECT_EQ(shownType(), 0);
    // Closing it early shows the other at once and drops the earlier hide.
    tips.closeButtonClicked(tips.accountTipViewController());
    EXPECT_EQ(shownType(), 1);
    timers->advance(AccountTips::kHideAfterMs - 10);
    EXPECT_EQ(shownType(), 1);
    timers->advance(10);
    EXPECT_EQ(shownType(), -1);
}

TEST_F(AccountTipsTest, RemoteLoginQueryRunsOffTheMainThread) {
    checkRemoteLogin();
    EXPECT_EQ(queries.load(), 1);
    // A null thread would also differ from the current one, so it is ruled out first.
    ASSERT_NE(queryThread.load(), nullptr);
    EXPECT_NE(queryThread.load(), QThread::currentThread());
    EXPECT_EQ(shownType(), 0);
}

TEST_F(AccountTipsTest, NoQueryNorTipForNonMembersAndStaleAnswersDrop) {
    user->setIsMember(false);
    tips.judgeAccount(AccountTips::RemoteLogin);
    tips.judgeAccount(AccountTips::PhoneBinding);
    waitFor([] { return false; }, 50);
    EXPECT_EQ(queries.load(), 0);
    EXPECT_EQ(shownType(), -1);

    // Signed out while the query ran: nothing shows.
    user->setIsMember(true);
    bool done = false;
    QObject::connect(&tips, &AccountTips::remoteLoginChecked, [&] { done = true; });
    tips.judgeAccount(AccountTips::RemoteLogin);
    isSignedIn = false;
    setCurrentUser(nullptr);
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(shownType(), -1);
    EXPECT_FALSE(user->isHasRemoteLoginTip());
}

TEST_F(AccountTipsTest, ChecksRepeatDailyAndWeekly) {
    user->setPhoneNumber(QStringLiteral("13800000000"));
    remote = false;
    tips.checkLoginAccount();
    tips.checkLoginAccount();  // once per run
    timers->advance(AccountTips::kRemoteLoginPeriodMs - 1);
    waitFor([] { return false; }, 20);
    EXPECT_EQ(queries.load(), 0);
    timers->advance(1);
    ASSERT_TRUE(waitFor([&] { return queries.load() == 1; }));
    // One advance fires the daily check six times, so 1 + 6 = 7; a second schedule from the
    // repeated checkLoginAccount would push the count higher.
    timers->advance(6 * AccountTips::kRemoteLoginPeriodMs);
    ASSERT_TRUE(waitFor([&] { return queries.load() == 7; }));
    EXPECT_EQ(shownType(), -1);
    // The weekly check finds the phone gone.
    user->setPhoneNumber(std::nullopt);
    timers->advance(AccountTips::kPhoneBindingPeriodMs);
    EXPECT_EQ(shownType(), 1);
}

TEST_F(AccountTipsTest, TipUnderTheLoginButtonFollowsTheRightEdge) {
    tips.judgeAccount(AccountTips::PhoneBinding);
    ASSERT_EQ(shownType(), 1);
    QWidget* view = tips.accountTipViewController()->view();
    EXPECT_EQ(view->parentWidget(), &content);
    // Centred under the button place at x 700, width 117: a view 217 wide would start at 700 - 50
    // = 650.
    EXPECT_EQ(view->pos(), QPoint(700 - (view->width() - 117) / 2, AccountTips::kTopOffset));
    const int fromRight = content.width() - view->x();
    // The place callback still answers 700, yet the view has to move right by 200 to keep its
    // distance from the edge.
    content.resize(1200, 700);
    EXPECT_EQ(content.width() - view->x(), fromRight);
    EXPECT_EQ(view->y(), AccountTips::kTopOffset);
    // A delegate call from another tip changes nothing.
    TipViewController other(0);
    tips.closeButtonClicked(&other);
    EXPECT_EQ(shownType(), 1);
}
