/*
 * Runs whole sign-in and registration windows in their modal run and acts on them from inside it.
 * Showing a window blocks until it is closed, so each script is queued beforehand and the checks
 * come either in the script or after the run has ended. Covered are the flip to the QR-code window
 * and back, the place where a window opens, the sliding strip, which notifications a window
 * listens to, and the hand-over to another service's page.
 */
#include "tests/account/windows/LoginWindowFixture.h"

#include "platform/NotificationCenter.h"
#include "ui/ModalRun.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs `script` inside the window's modal run, then closes the window.
qint64 runScripted(LoginWindowController& w, std::function<void()> script, bool registration = false) {
    // A zero timer fires only once an event loop runs, and that is the loop the show call below
    // starts. Queued after that call, the script would never run, because the call does not return
    // until the window is closed.
    QTimer::singleShot(0, [&w, script] {
        script();
        w.closeLoginWindow();
    });
    return registration ? w.showRegisterWindow() : w.showLoginWindow();
}

// Flips to the QR-code window (made at the first flip) or back to the main window.
bool flipTo(LoginWindowController& w, bool thirdParty) {
    w.onTransimiteButtonClicked(nullptr);
    // The target is fetched anew at each poll because the QR-code window does not exist before the
    // first flip. The flip counts as done only when the animation is over and the target is both
    // current and visible.
    return waitFor([&] {
        QWidget* target = thirdParty ? w.thirdPartyLoginWindow() : w.mainWindow();
        return target && !w.isFlipping() && w.currentActiveWindow() == target && target->isVisible();
    });
}

}  // namespace

TEST_F(LoginWindowTest, FlipsThereAndBackWithinOneRunAndCloseAnswersMinus1000) {
    for (int type : {int(LoginViewController::LoginWindowType), int(LoginViewController::RegisterWindowType)}) {
        SCOPED_TRACE(type);
        // The count of code requests below is per window type, so those of the previous round are
        // dropped.
        sim.clearRequests();
        LoginWindowController& w = makeWindow(type);
        int runsDuringFlips = 0;
        bool ok = true;
        const qint64 code = runScripted(
            w,
            [&] {
                ok = waitFor([&] { return w.mainWindow()->isVisible(); });
                // Two rounds bring two arrivals at the QR pane, hence two requests for a code
                // later on. After a failure the remaining steps are skipped but the script still
                // ends, so the window is closed and the run returns.
                for (int round = 0; round < 2 && ok; ++round) {
                    ok = flipTo(w, true);
                    ok = ok && !w.mainWindow()->isVisible();
                    // Sampled after each flip, keeping the highest value, so one nested run
                    // anywhere shows in the result.
                    runsDuringFlips = std::max(runsDuringFlips, ModalRun::runsInProgress());
                    ok = ok && flipTo(w, false);
                    ok = ok && !w.thirdPartyLoginWindow()->isVisible();
                    runsDuringFlips = std::max(runsDuringFlips, ModalRun::runsInProgress());
                }
                // Flipping must not have ended the run; the close that follows the script does
                // that.
                ok = ok && w.isRunning();
            },
            type == LoginViewController::RegisterWindowType);
        EXPECT_TRUE(ok);
        EXPECT_EQ(code, LoginWindowController::kStopResponse);
        EXPECT_EQ(runsDuringFlips, 1);  // no loop nested in another
        EXPECT_FALSE(w.mainWindow()->isVisible());
        // Each arrival at the QR pane asked for a fresh code.
        EXPECT_EQ(sim.requestsTo("/apis/qrcode/gen_login_token.action").size(), 2u);
        // The task bar shows what the user opened, never the window's own name.
        EXPECT_EQ(w.mainWindow()->windowTitle(), type == 0 ? QStringLiteral("登录") : QStringLiteral("注册帐号"));
        EXPECT_EQ(w.mainWindow()->objectName(),
                  type == 0 ? QStringLiteral("loginWindow") : QStringLiteral("registerWindow"));
        EXPECT_EQ(w.thirdPartyLoginWindow()->windowTitle(), QStringLiteral("登录"));
        EXPECT_EQ(w.thirdPartyLoginWindow()->objectName(), QStringLiteral("thirdPartyloginWindow"));
    }
}

// The sign-in and registration windows open over the window the user asked
// from, not in the middle of the screen.
TEST_F(LoginWindowTest, OpensCentredOnTheWindowItWasAskedFrom) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget asking;
    // Kept near the corner of the screen, so its centre, about (320, 230) from that corner, is not
    // the centre of an ordinary screen.
    asking.setGeometry(area.left() + 10, area.top() + 20, 620, 420);
    asking.show();
    for (int type : {int(LoginViewController::LoginWindowType), int(LoginViewController::RegisterWindowType)}) {
        SCOPED_TRACE(type);
        asking.activateWindow();
        // Activation comes from the window system and takes time, and the login window must be
        // made and shown only after it.
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &asking; }));
        LoginWindowController& w = makeWindow(type);
        QPoint centre;
        // The position is read during the run, while the window is still open.
        runScripted(
            w, [&] { centre = w.mainWindow()->frameGeometry().center(); },
            type == LoginViewController::RegisterWindowType);
        // The limit of 4 is on the horizontal and vertical offsets added together, which leaves
        // room for rounding but not for a wrong parent.
        EXPECT_LE((centre - asking.frameGeometry().center()).manhattanLength(), 4) << centre.x() << "," << centre.y();
    }
}

TEST_F(LoginWindowTest, StripOpensOutAndTheDropButtonToggles) {
    LoginWindowController& w = makeWindow();
    QWidget* strip = w.dropDownWindow();
    ASSERT_NE(strip, nullptr);
    // The way out covers the part hidden behind the pane plus the part that shows.
    EXPECT_EQ(w.stripOutY() - w.stripTuckedY(), LoginWindowController::kStripShown + LoginWindowController::kStripTucked);
    std::vector<int> positions;
    std::vector<int> tags;
    runScripted(w, [&] {
        // The strip slides out by itself when the window opens, so the first position is taken
        // without a click.
        waitFor([&] { return strip->y() == w.stripOutY(); });
        positions.push_back(strip->y());
        tags.push_back(w.panes().dropButtonTag());
        for (int i = 0; i < 2; ++i) {
            w.panes().loginDownOrUpClicked();
            // The first click tucks the strip away and the second brings it out again.
            const int target = i == 0 ? w.stripTuckedY() : w.stripOutY();
            waitFor([&] { return strip->y() == target; });
            positions.push_back(strip->y());
            tags.push_back(w.panes().dropButtonTag());
        }
        // A click while it slides sends it back behind the pane.
        w.setStripSlideMs(400);
        w.panes().loginDownOrUpClicked();
        // The second click has to land during the slide, so this waits until the strip has left
        // its place. The slide was slowed to 400 ms to leave time for that.
        waitFor([&] { return strip->y() != w.stripOutY(); }, 1000);
        w.panes().loginDownOrUpClicked();
        waitFor([&] { return strip->y() == w.stripTuckedY(); }, 2000);
        positions.push_back(strip->y());
    });
    EXPECT_EQ(positions, (std::vector<int>{w.stripOutY(), w.stripTuckedY(), w.stripOutY(), w.stripTuckedY()}));
    // One value fewer than the positions, as none is taken after the interrupted slide: 1 while
    // the strip is out, 0 while it is tucked away.
    EXPECT_EQ(tags, (std::vector<int>{1, 0, 1}));
}

// All windows share one notification centre, so each has to tell its own panes from others by the
// sender of the notification.
TEST_F(LoginWindowTest, OnlyItsOwnPanesReachAWindowAndAClosedOneHearsNothing) {
    LoginWindowController& closed = makeWindow();
    // An empty script opens the window and closes it at once. The object remains, so its panes can
    // still be named as a sender.
    runScripted(closed, [] {});
    ASSERT_TRUE(closed.isClosed());

    LoginWindowController& open = makeWindow();
    // Made but never run; it serves only as a foreign sender.
    LoginWindowController& other = makeWindow();
    bool ok = false;
    runScripted(open, [&] {
        waitFor([&] { return open.mainWindow()->isVisible(); });
        // Another window's flip request and a closed window's own change nothing here.
        NotificationCenter::defaultCenter().post("onTransimiteButtonClicked", &other.panes());
        NotificationCenter::defaultCenter().post("onTransimiteButtonClicked", &closed.panes());
        NotificationCenter::defaultCenter().post("loginDownOrUpClicked", &closed.panes());
        // A QR sign-in reported for anyone closes no window.
        NotificationCenter::defaultCenter().post("closeThirdpartyWindow");
        // The condition is never met, so this is a plain wait of 200 ms that lets a wrongly
        // started flip or close show itself.
        waitFor([] { return false; }, 200);
        ok = open.currentActiveWindow() == open.mainWindow() && !open.isFlipping() && open.isRunning() &&
             closed.currentActiveWindow() == closed.mainWindow() && !closed.mainWindow()->isVisible();
        // Its own pane's QR-code button does flip it.
        Q_EMIT open.panes().qrcodeLogin()->clicked();
        // Shows that the silence above was a matter of the sender, and that this window does react
        // to flip requests.
        ok = ok && waitFor([&] { return open.currentActiveWindow() == open.thirdPartyLoginWindow() && !open.isFlipping(); });
    });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(closed.isRunning());
}

TEST_F(LoginWindowTest, OtherServiceButtonClosesTheWindowAndAsksForItsPage) {
    LoginWindowController& w = makeWindow();
    QUrl asked;
    QSize size;
    QObject::connect(&w, &LoginWindowController::thirdPartyLoginRequested, [&](const QUrl& u, const QSize& s) {
        asked = u;
        size = s;
    });
    // Queued by hand instead of through runScripted(), which would close the window itself and
    // hide whether the button does.
    QTimer::singleShot(0, [&] {
        waitFor([&] { return w.mainWindow()->isVisible(); });
        flipTo(w, true);
        Q_EMIT w.panes().otherServiceButton(2)->clicked();  // QQ
    });
    // Returns only because the button closed the window, and with the same answer as an ordinary
    // close.
    EXPECT_EQ(w.showLoginWindow(), LoginWindowController::kStopResponse);
    EXPECT_FALSE(w.thirdPartyLoginWindow()->isVisible());
    EXPECT_EQ(size, QSize(524, 684));
    EXPECT_EQ(asked.path(), "/apis/thirdparty/login.action");
    // Address and size belong to the same row of the service table: type 4 with 524 by 684.
    EXPECT_EQ(asked.query(), "type=4&agenttype=81&isapp=1");
}
