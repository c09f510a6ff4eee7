// The player window playing a generated clip, with its control bar and
// slider; saved into $MC_SCREENSHOT_DIR when it is set. Run under a display
// (xvfb-run) to see the picture as well.
#include "player/PlayerWindowController.h"

#include "history/LocalVideoAccessor.h"
#include "player/PlayerEngine.h"
#include "player/PlayerWindow.h"
#include "player/ScreenSaverInhibitor.h"
#include "player/overlays/OverlayFrame.h"
#include "tests/support/ServiceSimulator.h"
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

TEST(PlayerWindowScreenshots, PlayingClipWithItsControlBarAndSlider) {
    TestHome home;
    const QString clip = QDir(ServiceSimulator::defaultClipsDir()).filePath(QStringLiteral("clip-a-1.mp4"));
    ASSERT_TRUE(QFile::exists(clip));
    LocalVideoAccessor accessor;
    PlayerWindowController pwc;
    pwc.setLocalVideoAccessor(&accessor);
    pwc.setScreenSaverInhibitor(std::make_unique<ScreenSaverInhibitor>(std::make_unique<NoScreenSaver>()));
    pwc.setProgressInterval(50);
    pwc.showWindow();
    PlayerWindow* window = pwc.playerWindow();
    window->resize(800, 480);
    window->move(40, 40);
    pwc.playLocalMovieByFilePath(clip, QStringLiteral("03"));
    OverlayFrame* frame = pwc.overlays();
    ASSERT_TRUE(waitFor([&] { return frame->slider()->isOnPlaying() && frame->slider()->currentValue() > 1200; },
                        15000));
    pwc.krelplayer()->Pause(true);
    ASSERT_TRUE(waitFor([&] { return !frame->controlBar()->isPlaying(); }, 5000));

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

    const QString dir = qEnvironmentVariable("MC_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(dir));
        const QImage shot = window->grab().toImage();
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("player-window-playing.png"))));
    }
    pwc.releaseKrelplayer();
}

}  // namespace
