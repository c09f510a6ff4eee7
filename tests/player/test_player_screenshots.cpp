// Pictures of the player window's purchase page and subtitle line, saved
// only when MC_SCREENSHOT_DIR names a folder (run under a display to see them).
#include "player/PlayerWindowController.h"

#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "player/PaidGate.h"
#include "player/PlayerWindow.h"
#include "player/SubtitleController.h"
#include "tests/player/FakeEngineWindow.h"
#include "tests/player/FakePlayerEngine.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// The waits and the saving of the images are checked, while the look of the pictures is left to
// whoever opens them. Each picture gets a controller of its own, so nothing carries over from the
// purchase page to the subtitle.
TEST(PlayerScreenshots, SavedWhenAsked) {
    const QString dir = qEnvironmentVariable("MC_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "MC_SCREENSHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(dir));
    TestHome home;

    {
        // The purchase page over an online video.
        PlayerWindowController pwc;
        FakePlayerEngine* engine = nullptr;
        useFakeEngine(pwc, engine);
        pwc.paidGate().setClientPagePath(Bundle::main().pathForResource("web/client.html"));
        pwc.showWindow();
        pwc.playerWindow()->resize(800, 480);
        pwc.playMovieByInfo(onlineVideo("202861101", "20286110101"), false);
        engine->setState(16);
        pwc.paidGate().showBuyVipView("2");
        // Posted by hand, with the gate's web view as the sender, so the gate hears of a loaded
        // page at a known moment.
        NotificationCenter::defaultCenter().post("JS_LOAD_COMPLETE", pwc.paidGate().webView());
        // The condition never holds, so this is a plain 3 s wait that keeps events running while
        // the page is drawn. Its false result is expected and ignored.
        waitFor([] { return false; }, 3000);
        EXPECT_TRUE(pwc.playerWindow()->grab().save(dir + "/player-purchase-page.png"));
    }
    {
        // A subtitle line over a local clip.
        PlayerWindowController pwc;
        // This controller keeps its own engine, as a real frame is wanted behind the text.
        pwc.showWindow();
        pwc.playerWindow()->resize(800, 480);
        const QString clip = QDir(ServiceSimulator::defaultClipsDir()).filePath("clip-a-4.mp4");
        pwc.playLocalMovieByFilePath(clip, "03");
        const QString srt = home.path() + "/clip.srt";
        QFile file(srt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1\n00:00:00,000 --> 00:00:04,000\n\xE8\xBF\x99\xE6\x98\xAF\xE4\xB8\x80\xE8\xA1\x8C\xE5\xAD\x97\xE5\xB9\x95 A subtitle line\n\n");
        file.close();
        ASSERT_TRUE(waitFor([&] { return pwc.GetPlayerState() == 16; }, 10000));
        NotificationCenter::defaultCenter().post("LOAD_SUBTITLE_FILE", nullptr, {{"bookmark", srt.toUtf8()}});
        // 500 ms lies well inside the subtitle's span of 0 to 4000 ms.
        pwc.krelplayer()->SeekTo(500);
        ASSERT_TRUE(waitFor([&] { return pwc.subtitles().field() && !pwc.subtitles().field()->isHidden(); }, 10000));
        // Paused so the clip cannot run past the line during the 800 ms given to painting.
        pwc.togglePause();
        waitFor([] { return false; }, 800);
        EXPECT_TRUE(pwc.playerWindow()->grab().save(dir + "/player-subtitle.png"));
        pwc.releaseKrelplayer();
    }
}

}  // namespace
