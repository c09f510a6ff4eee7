/*
 * Checks how the splash closes when the main page does not load in time, and that content drawn
 * ahead on a worker thread looks the same as the window's own drawing. The time-out tests replace
 * the controller's timer with ManualTimer, which keeps the callback so the test can fire it by
 * hand, without waiting 15 seconds. What firing does depends on the global flag isMainPageLoaded,
 * so the fixture clears it before and after each test. The drawing tests compare whole images of
 * two windows with the same settings.
 */
#include "foundation/AppGlobals.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/SplashController.h"

#include <QPainter>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Holds the time-out the controller starts, to fire it at will.
struct ManualTimer {
    // Stays -1 until a time-out has been started.
    int startedMs = -1;
    std::function<void()> fire;
    SplashController::TimerStarter starter() {
        // The returned function holds a pointer to this object, which must therefore stay in place
        // and outlive the controller using it.
        return [this](int ms, std::function<void()> f) {
            startedMs = ms;
            // A later start replaces the callback kept from an earlier one.
            fire = std::move(f);
        };
    }
};

class SplashTimeout : public ::testing::Test {
protected:
    void SetUp() override {
        isMainPageLoaded = false;
        splash.setTimerStarter(timer.starter());
    }
    void TearDown() override { isMainPageLoaded = false; }

    // Declared before the controller and so destroyed after it, because the controller's starter
    // points back to this object.
    ManualTimer timer;
    SplashController splash;
};

}  // namespace

TEST_F(SplashTimeout, PageNotLoadedInTimeClosesSplashAndAsksForTheMainWindow) {
    // The recorder and the spy are in place before the window is shown, so nothing sent early is
    // missed.
    dialogtest::NotificationRecorder failed("JS_LOAD_FAIL");
    QSignalSpy requested(&splash, &SplashController::mainWindowRequested);
    splash.showWindow();
    EXPECT_EQ(timer.startedMs, 15000);
    EXPECT_TRUE(splash.window()->isVisible());
    // Calling an empty std::function throws, so the test stops here if no time-out was started.
    ASSERT_TRUE(timer.fire);
    timer.fire();
    EXPECT_FALSE(splash.window()->isVisible());
    EXPECT_TRUE(splash.isClosed());
    EXPECT_EQ(requested.count(), 1);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.seen()[0].object, &splash);
}

TEST_F(SplashTimeout, NothingHappensOnceThePageLoadedOrTheSplashClosed) {
    const struct {
        const char* name;
        std::function<void(SplashController&)> before;
    } cases[] = {
        {"page loaded", [](SplashController&) { isMainPageLoaded = true; }},
        {"splash closed", [](SplashController& s) { s.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case sets the flag. Left on, it would keep the second one quiet and hide
        // whether closing alone is enough.
        isMainPageLoaded = false;
        dialogtest::NotificationRecorder failed("JS_LOAD_FAIL");
        QSignalSpy requested(&splash, &SplashController::mainWindowRequested);
        splash.showWindow();
        c.before(splash);
        // Closing does not take the kept callback away, so it still runs here and has to find out
        // for itself that there is nothing left to do.
        timer.fire();
        EXPECT_EQ(requested.count(), 0);
        EXPECT_EQ(failed.count(), 0);
    }
}

TEST_F(SplashTimeout, ShortIntervalWithTheRealTimer) {
    SplashController real;
    // The interval has to be set before showWindow(), which starts the timer. No starter is given,
    // so the controller's own timer runs.
    real.setTimeoutMs(20);
    QSignalSpy requested(&real, &SplashController::mainWindowRequested);
    real.showWindow();
    // wait() runs an event loop until the signal arrives, for at most 2 seconds.
    EXPECT_TRUE(requested.wait(2000));
    EXPECT_FALSE(real.window()->isVisible());
}

TEST(SplashWindow, BackgroundIsSeeThrough) {
    SplashController splash;
    SplashWindow* w = splash.window();
    EXPECT_EQ(SplashWindow::background().alpha(), 0);
    EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    const QImage shot = w->grab().toImage();
    // The corner lies outside the drawn card.
    EXPECT_EQ(shot.pixelColor(0, 0).alpha(), 0);
}

namespace {

// Images in different formats do not compare as equal, so the shots are brought to a common one.
QImage shotOf(SplashWindow& w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// Waits for the worker's drawing: until then a paint draws for itself.
QImage preparedShotOf(SplashWindow& w) {
    QImage shot;
    // The number of rounds is limited so that the test cannot hang. If it runs out, the last shot
    // is returned and the caller's check of hasPreparedContent() reports it.
    for (int i = 0; i < 500; ++i) {
        QThreadPool::globalInstance()->waitForDone(10);
        shot = shotOf(w);
        if (!w.hasPreparedContent()) break;
    }
    return shot;
}

}  // namespace

TEST(SplashWindow, ContentDrawnAheadOnAWorkerMatchesTheWindowsOwnDrawing) {
    QImage picture(420, 260, QImage::Format_ARGB32_Premultiplied);
    // The pixels of a new QImage are uninitialised, so they are cleared before part of it is
    // painted.
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the picture is copied into the cases.
        QPainter p(&picture);
        p.fillRect(QRect(40, 30, 300, 180), QColor(200, 40, 40));
    }
    const struct {
        const char* name;
        QImage picture;
    } cases[] = {{"the name on a card", QImage()}, {"a picture", picture}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second window never prepares anything, so its shot is the reference.
        SplashWindow ahead, own;
        for (SplashWindow* w : {&ahead, &own}) {
            w->awakeFromNib();
            w->setTextColor(QColor(10, 200, 30));
            // The null picture of the first case is not set, which leaves the window with its
            // default content.
            if (!c.picture.isNull()) w->setPicture(c.picture);
        }
        ahead.prepareContent();
        const QImage drawn = preparedShotOf(ahead);
        EXPECT_FALSE(ahead.hasPreparedContent());
        EXPECT_EQ(drawn, shotOf(own));
        EXPECT_EQ(drawn.pixelColor(0, 0).alpha(), 0);
        // Drawn once, it serves later paints as well.
        EXPECT_EQ(shotOf(ahead), drawn);
    }
}

TEST(SplashWindow, AChangeAfterTheDrawingStartedIsShown) {
    SplashWindow w, expected;
    for (SplashWindow* x : {&w, &expected}) x->awakeFromNib();
    w.setTextColor(QColor(10, 200, 30));
    w.prepareContent();
    // The worker was started with the first colour, so its result is out of date from here on and
    // must not reach the screen.
    w.setTextColor(QColor(250, 250, 0));
    expected.setTextColor(QColor(250, 250, 0));
    // Lets the worker finish first. Otherwise the shot could be right merely because the outdated
    // drawing had not arrived yet.
    QThreadPool::globalInstance()->waitForDone(5000);
    EXPECT_EQ(shotOf(w), shotOf(expected));
}
