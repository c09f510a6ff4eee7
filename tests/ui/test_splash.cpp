#include "foundation/AppGlobals.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/SplashController.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Holds the time-out the controller starts, to fire it at will.
struct ManualTimer {
    int startedMs = -1;
    std::function<void()> fire;
    SplashController::TimerStarter starter() {
        return [this](int ms, std::function<void()> f) {
            startedMs = ms;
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

    ManualTimer timer;
    SplashController splash;
};

}  // namespace

TEST_F(SplashTimeout, PageNotLoadedInTimeClosesSplashAndAsksForTheMainWindow) {
    dialogtest::NotificationRecorder failed("JS_LOAD_FAIL");
    QSignalSpy requested(&splash, &SplashController::mainWindowRequested);
    splash.showWindow();
    EXPECT_EQ(timer.startedMs, 15000);
    EXPECT_TRUE(splash.window()->isVisible());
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
        isMainPageLoaded = false;
        dialogtest::NotificationRecorder failed("JS_LOAD_FAIL");
        QSignalSpy requested(&splash, &SplashController::mainWindowRequested);
        splash.showWindow();
        c.before(splash);
        timer.fire();
        EXPECT_EQ(requested.count(), 0);
        EXPECT_EQ(failed.count(), 0);
    }
}

TEST_F(SplashTimeout, ShortIntervalWithTheRealTimer) {
    SplashController real;
    real.setTimeoutMs(20);
    QSignalSpy requested(&real, &SplashController::mainWindowRequested);
    real.showWindow();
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
