// The player window playing a generated clip, with its control bar and
// slider; saved into $MC_SCREENSHOT_DIR when it is set. Run under a display
// (xvfb-run) to see the picture as well.
#include "player/PlayerWindowController.h"

#include "history/LocalVideoAccessor.h"
#include "player/PlayerEngine.h"
#include "player/PlayerWindow.h"
#include "player/ScreenSaverInhibitor.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/TopToolBarView.h"
#include "player/overlays/PlayerChrome.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class NoScreenSaver : public ScreenSaverBackend {
public:
    void inhibit(const QString&, const QString&, CookieHandler done) override { done(true, 1); }
    void uninhibit(quint32) override {}
};

// A generated clip playing in the window, paused 1.2 s in.
class PlayerWindowScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        const QString clip = QDir(ServiceSimulator::defaultClipsDir()).filePath(QStringLiteral("clip-a-1.mp4"));
        ASSERT_TRUE(QFile::exists(clip));
        pwc.setLocalVideoAccessor(&accessor);
        pwc.setScreenSaverInhibitor(std::make_unique<ScreenSaverInhibitor>(std::make_unique<NoScreenSaver>()));
        pwc.setProgressInterval(50);
        pwc.showWindow();
        window = pwc.playerWindow();
        window->resize(800, 480);
        window->move(40, 40);
        pwc.playLocalMovieByFilePath(clip, QStringLiteral("03"));
        frame = pwc.overlays();
        ASSERT_TRUE(waitFor([&] { return frame->slider()->isOnPlaying() && frame->slider()->currentValue() > 1200; },
                            15000));
        pwc.krelplayer()->Pause(true);
        ASSERT_TRUE(waitFor([&] { return !frame->controlBar()->isPlaying(); }, 5000));
    }
    void TearDown() override { pwc.releaseKrelplayer(); }
    // Into $MC_SCREENSHOT_DIR when it is set.
    void save(const QString& name) {
        const QString dir = qEnvironmentVariable("MC_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        ASSERT_TRUE(QDir().mkpath(dir));
        const QImage shot = Screenshots::grab(window);
        EXPECT_TRUE(shot.save(QDir(dir).filePath(name)));
        // Nothing of it in the desktop style's default looks.
        EXPECT_EQ(Screenshots::defaultLookPatches(shot), 0) << name.toStdString();
    }

    TestHome home;
    LocalVideoAccessor accessor;
    PlayerWindowController pwc;
    PlayerWindow* window = nullptr;
    OverlayFrame* frame = nullptr;
};

TEST_F(PlayerWindowScreenshots, PlayingClipWithItsControlBarAndSlider) {

    // The pointer over the slider: the expanded strip with its time tip.
    PlaySlider* slider = frame->slider();
    slider->pointerEntered(QPointF(slider->width() * 0.6, 12));
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(frame->controlBar()->isHidden());
    EXPECT_EQ(frame->controlBar()->geometry(), OverlayFrame::controlBarFrame(window->size()));
    EXPECT_FALSE(slider->isHidden());
    EXPECT_TRUE(frame->isSliderExpanded());
    EXPECT_FALSE(frame->timeTip()->isHidden());
    EXPECT_EQ(frame->controlBar()->durationTimeText(), QStringLiteral("/00:04"));
    EXPECT_TRUE(frame->controlBar()->nextSerieButton()->isHidden());  // a local file
    EXPECT_FALSE(frame->controlBar()->subtitleButton()->isHidden());

    save(QStringLiteral("player-window-playing.png"));
}

TEST_F(PlayerWindowScreenshots, FullScreenWithTheTopToolBar) {

    PlayerChrome* chrome = pwc.chrome();
    const QRect screen(0, 0, 1280, 720);
    PlayerChrome::Hooks hooks;
    hooks.screenFrame = [screen] { return screen; };
    chrome->setHooks(hooks);
    chrome->fullScreen().enterFullScreen(QStringLiteral("2"));
    // Paused, the bars stay and the top tool bar waits for the video to play.
    EXPECT_FALSE(frame->controlBar()->isHidden());
    EXPECT_FALSE(frame->slider()->isHidden());
    EXPECT_TRUE(chrome->topToolBar()->isHidden());
    // As the pointer brings it back once it plays.
    chrome->fullScreen().showTopToolBar();
    // The tip of a resumed file over the bars.
    Q_EMIT pwc.playerTipRequested(QStringLiteral("continue_play"), QStringLiteral(" 00:01 "));
    chrome->topToolBar()->updateSystemTime();
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(window->geometry(), screen);
    EXPECT_FALSE(chrome->topToolBar()->isHidden());
    EXPECT_EQ(chrome->topToolBar()->geometry(), QRect(0, 0, 1280, TopToolBarView::kHeight));
    EXPECT_EQ(chrome->topToolBar()->titleText(), QStringLiteral("clip-a-1"));
    EXPECT_FALSE(chrome->topToolBar()->clockText().isEmpty());
    EXPECT_TRUE(window->titleBar()->isHidden());

    save(QStringLiteral("player-full-screen.png"));
    chrome->fullScreen().exitFullScreen(QStringLiteral("1"));
    EXPECT_EQ(window->size(), QSize(800, 480));
}

}  // namespace
