/*
 * Checks the welcome window that follows a registration, in its nickname and mail forms, and the
 * moment at which it opens. The direct show calls block until the window closes, so the actions of
 * each test are queued with a zero timer and run inside the window's own loop. The last test goes
 * through AccountWindows, whose welcome calls return at once and open the window later.
 */
#include "account/windows/RegisterWelcome.h"

#include "account/AccountCountdown.h"
#include "account/windows/AccountWindows.h"
#include "tests/support/TestEnvironment.h"
#include "ui/ModalRun.h"
#include "ui/ModalWindow.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A countdown moved by hand: it ignores the interval and keeps the callback, so a test can send
// each remaining value without waiting for real seconds.
class StepCountdown : public AccountCountdown {
public:
    std::function<void(int)> tick;
    bool running = false;
    void startTimer(int, std::function<void(int)> t) override {
        tick = std::move(t);
        running = true;
    }
    void cancelTimer() override { running = false; }
    bool isRunning() const override { return running; }
};

}  // namespace

TEST(RegisterWelcomeTest, CountdownShowsThreeTwoOneThenCloses) {
    RegisterWelcome welcome;
    auto owned = std::make_unique<StepCountdown>();
    // The window takes ownership of the countdown, so a plain pointer is kept for driving it. It
    // is good for as long as the window lives.
    StepCountdown* countdown = owned.get();
    welcome.setCountdown(std::move(owned));
    QStringList shown;
    QTimer::singleShot(0, [&] {
        for (int n : {3, 2, 1, 0}) {
            countdown->tick(n);
            shown << welcome.timeTip()->text();
        }
    });
    EXPECT_EQ(welcome.showWindowwithNickName(QStringLiteral("小明")), ModalWindow::kStopResponse);
    EXPECT_EQ(welcome.welcomeTip()->text(), QStringLiteral("注册成功！欢迎你 小明"));
    // The tick of 0 closes the window without writing a new text, so the label still reads "1" at
    // the fourth reading.
    EXPECT_EQ(shown, (QStringList{"3", "2", "1", "1"}));
    EXPECT_FALSE(countdown->running);
    EXPECT_FALSE(welcome.window()->isVisible());
}

TEST(RegisterWelcomeTest, MailSiteByDomainAndTheCloseButtonAlwaysCloses) {
    struct Case {
        const char* address;
        bool enabled;
    };
    // The first address checks that the domain is matched without regard to case; the last has a
    // domain with no known mail site, so its button is disabled and the window is left by the
    // close button.
    for (const Case& c : {Case{"Someone@QQ.COM", true}, Case{"x@googlemail.com", true}, Case{"x@example.org", false}}) {
        SCOPED_TRACE(c.address);
        RegisterWelcome welcome;
        QList<QUrl> opened;
        welcome.setUrlOpener([&](const QUrl& url) { opened << url; });
        QTimer::singleShot(0, [&] {
            if (c.enabled) Q_EMIT welcome.activateBtn()->clicked();
            else welcome.mailWelcomeView()->closeBtnClicked();
        });
        EXPECT_EQ(welcome.showWindowwithMailaddress(QString::fromLatin1(c.address)), ModalWindow::kStopResponse);
        EXPECT_EQ(welcome.activateBtn()->isEnabled(), c.enabled);
        EXPECT_EQ(opened.size(), c.enabled ? 1 : 0);
    }
    EXPECT_EQ(RegisterWelcome::webMailFor("a@gmail.com"), RegisterWelcome::webMailFor("a@googlemail.com"));
}

TEST(RegisterWelcomeTest, OpensAfterTheEndingRegistrationRunAndTheCallReturnsAtOnce) {
    for (const bool byNickName : {true, false}) {
        SCOPED_TRACE(byNickName);
        AccountWindows windows(AccountWindowsDeps{});
        QWidget registration;
        ModalRun run;
        bool returned = false;
        bool returnedWhenShown = false;
        // Stays at -1 until a modal window other than the registration is seen, so the first
        // sighting is recorded and later ticks leave it alone.
        int runsWhenShown = -1;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == &registration) return;
            if (runsWhenShown < 0) {
                runsWhenShown = ModalRun::runsInProgress();
                returnedWhenShown = returned;
            }
            modal->close();
        });
        watch.start();
        // The registration reply: the window's run is ending when the welcome is asked for.
        QTimer::singleShot(0, [&] {
            if (byNickName) windows.showWelcomeWithNickName(QStringLiteral("小明"));
            else windows.showWelcomeWithMailAddress(QStringLiteral("someone@qq.com"));
            // Set as soon as the welcome call comes back. Had that call blocked, the timer would
            // have seen the window while this was still false.
            returned = true;
            run.stop(1);
        });
        EXPECT_EQ(run.exec(&registration), 1);
        ASSERT_TRUE(waitFor([&] { return runsWhenShown >= 0; }));
        EXPECT_TRUE(returnedWhenShown);
        // If the welcome had opened inside the registration's run, both would be counted and this
        // would be 2.
        EXPECT_EQ(runsWhenShown, 1);  // its own run only
        EXPECT_TRUE(waitFor([] { return ModalRun::runsInProgress() == 0; }));
    }
}
