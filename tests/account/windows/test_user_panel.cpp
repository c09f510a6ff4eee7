/*
 * Checks the signed-in user's panel: its QR code face, the question asked when a phone requests
 * sign-in, and its links to the site. The simulator answers the token, poll and confirm requests,
 * while hooks replace the browser, the question, the delay and the drawing of the code. Tests send
 * countdown ticks by hand; a tick makes the panel poll, and the replies arrive through the event
 * loop, hence the waits. The fixture's counters and switches are shared by these handlers and
 * hooks.
 */
#include "account/windows/LoginUserInfoViewController.h"

#include "account/AccountCountdown.h"
#include "account/AccountSettings.h"
#include "foundation/AppGlobals.h"
#include "foundation/UserInfo.h"
#include "platform/NotificationCenter.h"
#include "tests/support/SimulatorFixture.h"
#include "ui/ModalRun.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

const QString kCookie = QStringLiteral("ck+/=&1");

class TickedCountdown : public AccountCountdown {
public:
    // Kept apart from the countdown because the panel owns that object and may be replaced during
    // a test. The fixture holds the same state, so it can still send ticks and see whether the
    // countdown runs.
    struct State {
        int started = 0;
        bool running = false;
        std::function<void(int)> tick;
    };
    explicit TickedCountdown(std::shared_ptr<State> s) : m_s(std::move(s)) {}
    void startTimer(int, std::function<void(int)> tick) override {
        ++m_s->started;
        m_s->running = true;
        m_s->tick = std::move(tick);
    }
    void cancelTimer() override { m_s->running = false; }
    bool isRunning() const override { return m_s->running; }

private:
    std::shared_ptr<State> m_s;
};

class UserPanelTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        if (HasFatalFailure()) return;
        auto user = std::make_shared<CurrentUserInfo>();
        user->setAuthcookie(kCookie);
        user->setVipType(QStringLiteral("3"));
        setCurrentUser(user);
        isSignedIn = true;
        // Numbers the tokens tok1, tok2 and so on, so a test can tell which code a request belongs
        // to and how many were fetched.
        sim.setHandler("GET", "/apis/qrcode/opt/gen_login_token.action", [this](const SimRequest&) {
            ++tokens;
            return SimReply::envelope(QJsonObject{{"token", QStringLiteral("tok%1").arg(tokens)}});
        });
        sim.setHandler("GET", "/apis/qrcode/opt/is_login_requested.action", [this](const SimRequest&) {
            // The switch plays the phone: while it is false the poll is answered with code P00501
            // and the panel goes on waiting; once true, the plain envelope means that a phone has
            // asked.
            return requested ? SimReply::envelope(QJsonObject{}) : SimReply::envelope(QJsonObject{}, "P00501");
        });
        sim.setHandler("GET", "/apis/qrcode/opt/login_confirm.action",
                       [](const SimRequest&) { return SimReply::envelope(QJsonObject{}); });
        makePanel();
    }
    void makePanel() {
        panel = std::make_unique<LoginUserInfoViewController>(AccountSettings::fromServiceConfig(),
                                                              QStringLiteral("dev/1"));
        panel->setCountdown(std::make_unique<TickedCountdown>(countdown));
        UserPanelHooks hooks;
        hooks.hidePanel = [this] { ++hidden; };
        hooks.openInBrowser = [this](const QUrl& url) { opened << url; };
        hooks.confirmMobileSignIn = [this] {
            ++asked;
            if (duringQuestion) duringQuestion();
            return agree;
        };
        hooks.clearCookies = [] {};
        // Runs the job at once and only records the delay, so closing after a confirmation needs
        // no real waiting.
        hooks.runLater = [this](int ms, std::function<void()> job) {
            laterMs = ms;
            job();
        };
        // Answers straight away with a plain image. What matters is the text, which is recorded to
        // show the address each code stands for.
        hooks.fetchQRCode = [this](const QString& text, int width, std::function<void(const QImage&)> done) {
            codes << text;
            QImage image(width, width, QImage::Format_RGB32);
            image.fill(Qt::black);
            done(image);
        };
        panel->setHooks(hooks);
    }
    void TearDown() override {
        // The panel goes first, while the user, the simulator and the fixture members used by its
        // hooks are all still there.
        panel.reset();
        isSignedIn = false;
        setCurrentUser(nullptr);
        SimulatorTest::TearDown();
    }
    size_t count(const char* path) const { return sim.requestsTo(QString::fromLatin1(path)).size(); }
    // Waits until the code of token `n` shows with its countdown started.
    bool codeShown(int n) {
        // The number of codes must match exactly, so a surplus code fails the wait as well. The
        // countdown must be running before a test sends ticks, since its callback is set when it
        // starts.
        return waitFor([&] { return codes.size() == n && countdown->running; });
    }
    void tick(int remaining) { countdown->tick(remaining); }

    std::unique_ptr<LoginUserInfoViewController> panel;
    std::shared_ptr<TickedCountdown::State> countdown = std::make_shared<TickedCountdown::State>();
    int tokens = 0;
    bool requested = false;
    bool agree = true;
    int asked = 0;
    std::function<void()> duringQuestion;  // runs while the user is asked
    int hidden = 0;
    int laterMs = 0;
    QList<QUrl> opened;
    QStringList codes;
};

}  // namespace

// Follows one code through its life: token, picture, a poll for each tick, and renewal when the
// countdown reaches zero.
TEST_F(UserPanelTest, CodeRenewedAtZeroAndPolledEveryTick) {
    EXPECT_TRUE(panel->bPersonView());
    panel->showqrcodeView();
    EXPECT_FALSE(panel->bPersonView());
    ASSERT_TRUE(codeShown(1));
    EXPECT_EQ(panel->qrToken(), "tok1");
    EXPECT_TRUE(codes[0].endsWith("/apis/qrcode/opt/request_login.action?agenttype=81&token=tok1"));
    EXPECT_TRUE(panel->gifView()->isHidden());

    const auto token = sim.requestsTo("/apis/qrcode/opt/gen_login_token.action");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].params.value("authcookie"), kCookie);
    EXPECT_EQ(token[0].params.value("device_name"), "dev/1");
    // The parameter reads back as the raw cookie while the query text does not contain it, which
    // shows that it travelled encoded.
    EXPECT_FALSE(token[0].query.contains(kCookie));  // percent-encoded

    tick(60);
    EXPECT_EQ(panel->updateTimeTip()->title(), QStringLiteral("60秒后为您更新二维码"));
    tick(59);
    // Two ticks have been sent, 60 and 59, so two polls are due.
    ASSERT_TRUE(waitFor([&] { return count("/apis/qrcode/opt/is_login_requested.action") == 2; }));
    // The tick that shows 0 still polls, then a new token and code follow.
    tick(0);
    ASSERT_TRUE(codeShown(2));
    EXPECT_EQ(panel->qrToken(), "tok2");
    EXPECT_EQ(countdown->started, 2);
    // That poll and the new token's request go out together: either may arrive first.
    ASSERT_TRUE(waitFor([&] { return count("/apis/qrcode/opt/is_login_requested.action") == 3; }));
    const auto polls = sim.requestsTo("/apis/qrcode/opt/is_login_requested.action");
    // The last poll still carries tok1 although the panel has moved on to tok2: the tick at zero
    // asks about the old code before the new one replaces it.
    EXPECT_EQ(polls.back().params.value("token"), "tok1");
    EXPECT_EQ(polls.back().params.value("authcookie"), kCookie);
}

TEST_F(UserPanelTest, LeavingTheQRFaceStopsAndDropsLateReplies) {
    panel->showqrcodeView();
    ASSERT_TRUE(codeShown(1));
    requested = true;
    // The reply cannot be handled before the event loop runs again, so the panel leaves the QR
    // face while this poll is still open.
    tick(60);  // a poll on its way that would find the phone
    panel->showperosnalView();
    EXPECT_TRUE(panel->bPersonView());
    EXPECT_FALSE(countdown->running);
    EXPECT_TRUE(panel->qrcodeView()->isHidden());
    EXPECT_FALSE(panel->personalcenterView()->isHidden());
    // The condition is never met, so this simply runs the event loop for 300 ms and gives a late
    // reply time to arrive before the checks that nothing followed.
    waitFor([&] { return false; }, 300);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(count("/apis/qrcode/opt/login_confirm.action"), 0u);
}

TEST_F(UserPanelTest, PhoneRequestIsAskedConfirmedOnceAndPollingStops) {
    struct Case {
        bool agree;
        size_t confirms;
        int hides;
        int tokens;
    };
    // Agreeing gives one confirmation, one hiding of the panel and no further token. Refusing
    // gives neither of the first two but fetches a second token, because the refused code is
    // replaced.
    for (const Case& c : {Case{true, 1, 1, 1}, Case{false, 0, 0, 2}}) {
        SCOPED_TRACE(c.agree);
        sim.clearRequests();
        tokens = 0;
        asked = 0;
        hidden = 0;
        codes.clear();
        requested = false;
        agree = c.agree;
        // Each case starts with a fresh panel, so a confirmation from the case before cannot carry
        // over. The counters and the record of codes are reset just before.
        makePanel();
        panel->showqrcodeView();
        ASSERT_TRUE(codeShown(1));
        requested = true;
        // Several polls in flight find the request.
        tick(60);
        tick(59);
        tick(58);
        ASSERT_TRUE(waitFor([&] { return asked > 0; }));
        waitFor([&] { return false; }, 300);
        // Three polls were sent and each is answered as requested, yet the user must be asked
        // once: the first answer that is handled settles the matter and the others are dropped.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(count("/apis/qrcode/opt/login_confirm.action"), c.confirms);
        if (c.agree) {
            ASSERT_TRUE(waitFor([&] { return hidden == c.hides; }));
            EXPECT_EQ(laterMs, LoginUserInfoViewController::kCloseAfterConfirmMs);
            EXPECT_FALSE(countdown->running);
            EXPECT_TRUE(panel->isConfirmed());
        } else {
            // A refused code is not offered again.
            ASSERT_TRUE(codeShown(c.tokens));
            EXPECT_EQ(hidden, 0);
        }
        EXPECT_EQ(tokens, c.tokens);
        const size_t polls = count("/apis/qrcode/opt/is_login_requested.action");
        // The three ticks account for all the polls, so none was added after the request was
        // found, whichever answer was given.
        EXPECT_EQ(polls, 3u);
    }
}

TEST_F(UserPanelTest, PhoneQuestionWaitsForOtherRunsAndSurvivesASignOut) {
    panel->showqrcodeView();
    ASSERT_TRUE(codeShown(1));
    requested = true;

    // The found request comes in while another window's modal run goes on:
    // the question opens once that run has ended, not nested in it.
    QWidget other;
    ModalRun run;
    int askedDuringRun = -1;
    QTimer::singleShot(0, [&] {
        tick(60);
        waitFor([&] { return count("/apis/qrcode/opt/is_login_requested.action") == 1; });
        waitFor([&] { return false; }, 300);
        // Taken just before the run is stopped, after the poll has arrived and its reply has had
        // 300 ms. A value of 0 then means that the question was held back, not that the request
        // was still missing.
        askedDuringRun = asked;
        run.stop(1);
    });
    EXPECT_EQ(run.exec(&other), 1);
    EXPECT_EQ(askedDuringRun, 0);

    // Signing out while the question shows ends the panel inside the
    // question's own loop; the answer then does nothing.
    QPointer<LoginUserInfoViewController> alive(panel.get());
    // Plays a question with an event loop of its own, in which the panel is destroyed. The hook
    // afterwards still returns agree, which is true, so the panel's code must notice that its
    // object has gone before it acts on the answer.
    duringQuestion = [&] {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            // Ownership is released first, so that deleteLater is the only one to delete the
            // panel; the fixture is left with a null pointer, which TearDown can reset without
            // harm.
            panel.release()->deleteLater();
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
        });
        loop.exec();
    };
    ASSERT_TRUE(waitFor([&] { return asked == 1; }));
    // The guarded pointer turns null when the panel is destroyed, which proves that the deletion
    // took place during the question and not at the end of the test.
    EXPECT_TRUE(alive.isNull());
    waitFor([&] { return false; }, 300);
    EXPECT_EQ(count("/apis/qrcode/opt/login_confirm.action"), 0u);
    // Still the first token: the answer neither confirmed the sign-in nor fetched a new code.
    EXPECT_EQ(tokens, 1);
}

TEST_F(UserPanelTest, PagesThroughReloginAndSignOutAfterClosing) {
    const AccountSettings settings{QStringLiteral("http://passport.example.test"), {}, {}, {}};
    const QUrl centre = LoginUserInfoViewController::personalCenterUrl(settings, "http://www.example.test", kCookie);
    const QUrl vip = LoginUserInfoViewController::vipCenterUrl(settings, "http://vip.example.test", kCookie);
    const QUrl game = LoginUserInfoViewController::gameCenterUrl(settings, "http://game.example.test", kCookie);
    // All three pages go through the relogin address, with the real target in openurl. The hosts
    // are passed in as http and both the outer address and the target come out as https.
    for (const auto& [url, target] : {std::pair{centre, QStringLiteral("https://www.example.test/u/")},
                                      std::pair{vip, QStringLiteral("https://vip.example.test/?fc=9f12526711a151c1&platform=a4a0ed248b35e60c")},
                                      std::pair{game, QStringLiteral("https://game.example.test/")}}) {
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_EQ(url.path(), "/user/relogin.php");
        EXPECT_EQ(QUrlQuery(url).queryItemValue("openurl", QUrl::FullyDecoded), target);
        EXPECT_EQ(QUrlQuery(url).queryItemValue("authcookie", QUrl::FullyDecoded), kCookie);
    }

    for (ColorTextButton* b :
         {panel->personalCenter(), panel->nickName(), panel->vipCenter(), panel->vipIcon(), panel->gameCenter()}) {
        Q_EMIT b->clicked();
    }
    // Every one of the five buttons hides the panel and opens one page, so both counts match the
    // number of clicks.
    EXPECT_EQ(hidden, 5);
    ASSERT_EQ(opened.size(), 5);
    EXPECT_EQ(opened.back().path(), "/user/relogin.php") << "the game site through the relogin page";

    QObject receiver;
    int hiddenAtLogout = -1;
    NotificationCenter::defaultCenter().addObserver("LOGOUT", &receiver,
                                                    [&](const Notification&) { hiddenAtLogout = hidden; });
    Q_EMIT panel->logout()->clicked();
    // The count is taken inside the LOGOUT observer. The five clicks above plus this one make 6,
    // so the panel was already hidden when the notification went out; hiding it afterwards would
    // give 5.
    EXPECT_EQ(hiddenAtLogout, 6);
}
