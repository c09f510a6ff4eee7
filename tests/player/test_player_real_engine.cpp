// The player window over the real engine, playing a generated clip without
// video output.
#include "player/PlayerWindowController.h"

#include "foundation/AppGlobals.h"
#include "history/LocalVideoAccessor.h"
#include "player/PlayerEngine.h"
#include "player/SubtitleController.h"
#include "platform/NotificationCenter.h"
#include "player/ScreenSaverInhibitor.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Longest time one wait may take, in milliseconds. It is well above the roughly 4 s the clip
// lasts, so a wait for the clip's end still has room when playback runs in real time.
constexpr int kWaitMs = 10000;

// Grants every request inside the call itself, with cookie 1, so isHeld() follows the playback
// state without a desktop session behind it.
class NoScreenSaver : public ScreenSaverBackend {
public:
    void inhibit(const QString&, const QString&, CookieHandler done) override { done(true, 1); }
    void uninhibit(quint32) override {}
};

// No engine factory is set here, so the controller makes its own engine. Its signals become
// strings in one list, such as "state:16", "core:2" and "start", on which the tests check order
// and repetition. `home` is declared first, so it is made before the accessor and the controller
// and destroyed after them.
class PlayerRealEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        clip = QDir(ServiceSimulator::defaultClipsDir()).filePath(QStringLiteral("clip-a-1.mp4"));
        ASSERT_TRUE(QFile::exists(clip));
        accessor = std::make_unique<LocalVideoAccessor>();
        pwc = std::make_unique<PlayerWindowController>();
        pwc->setLocalVideoAccessor(accessor.get());
        pwc->setScreenSaverInhibitor(std::make_unique<ScreenSaverInhibitor>(std::make_unique<NoScreenSaver>()));
        // Connected before the window is shown, so nothing is missed. The lambdas have no context
        // object and run inside the emit, which keeps the entries in the order of the signals.
        QObject::connect(pwc.get(), &PlayerWindowController::loadStateHandled,
                         [this](int state) { events << QStringLiteral("state:%1").arg(state); });
        QObject::connect(pwc.get(), &PlayerWindowController::coreStateHandled,
                         [this](int core) { events << QStringLiteral("core:%1").arg(core); });
        QObject::connect(pwc.get(), &PlayerWindowController::playerStarted,
                         [this] { events << QStringLiteral("start"); });
        pwc->showWindow();
    }
    void TearDown() override {
        pwc->releaseKrelplayer();
        pwc.reset();
    }

    // Counts from the last clear of `events`, not from the call. An event that has already come
    // once must be asked for with times = 2 to wait for its next occurrence.
    bool waitForEvent(const QString& event, int times = 1) {
        return waitFor([&] { return events.count(event) >= times; }, kWaitMs);
    }
    // Gives nullopt both when the clip yields no key and when the key has no record, so callers
    // assert a value before reading it.
    std::optional<LocalVideoItem> stored() {
        // A second connection: what the file itself holds.
        LocalVideoAccessor reader(LocalVideoAccessor::defaultFilePath());
        const auto key = LocalVideoAccessor::keyForFile(clip);
        return key ? reader.queryPlayHistoryByMD5(*key) : std::nullopt;
    }

    TestHome home;
    QString clip;
    std::unique_ptr<LocalVideoAccessor> accessor;
    std::unique_ptr<PlayerWindowController> pwc;
    QStringList events;
};

TEST_F(PlayerRealEngineTest, LocalClipPlaysPausesSeeksCompletesAndRemembersItsPosition) {
    pwc->playLocalMovieByFilePath(clip, QStringLiteral("03"));
    ASSERT_TRUE(waitForEvent(QStringLiteral("start"))) << events.join(' ').toStdString();
    ASSERT_TRUE(waitFor([&] { return !pwc->isIngroePause(); }, kWaitMs));
    EXPECT_NEAR(pwc->krelplayer()->GetDuration(), 4000, 150);
    EXPECT_EQ(pwc->GetPlayerState(), 16);

    pwc->togglePlayStopInMovieViewOrKeyBoard();  // pause
    ASSERT_TRUE(waitForEvent(QStringLiteral("core:2"))) << events.join(' ').toStdString();
    pwc->togglePlayStopInMovieViewOrKeyBoard();  // resume
    // The first "core:1" came when playback began, so resuming is proved by the second one.
    ASSERT_TRUE(waitForEvent(QStringLiteral("core:1"), 2)) << events.join(' ').toStdString();
    EXPECT_TRUE(pwc->screenSaverInhibitor()->isHeld());

    pwc->krelplayer()->SeekTo(2000);
    // A seek takes effect later than the call. Pausing before the engine reports the new time
    // could freeze the clip at its old position.
    ASSERT_TRUE(waitFor([&] { return pwc->krelplayer()->GetCurrentPlayerTime() >= 2000; }, kWaitMs));
    pwc->krelplayer()->Pause(true);
    ASSERT_TRUE(waitForEvent(QStringLiteral("core:2"), 2));
    EXPECT_FALSE(pwc->screenSaverInhibitor()->isHeld());
    // Read after the pause has been reported, so the value no longer moves before the close stores
    // it.
    const int position = pwc->krelplayer()->GetCurrentPlayerTime();

    pwc->closePlayerWindow();
    // The close hands its save to a worker. Without this wait the second connection could read the
    // file before the record is in it.
    ASSERT_TRUE(pwc->waitForPendingSaves());
    const std::optional<LocalVideoItem> paused = stored();
    ASSERT_TRUE(paused);
    // Whole seconds are stored: a pause at 2040 ms gives 2040 / 1000 = 2. The next check also
    // requires that the pause came less than a second after the seek.
    EXPECT_EQ(paused->playTime, QString::number(position / 1000));
    EXPECT_EQ(paused->playTime, QStringLiteral("2"));
    EXPECT_EQ(paused->durationTime, QStringLiteral("4"));
    EXPECT_EQ(paused->videoPath, clip);

    const QStringList expected = {"state:2", "core:1", "state:16", "start", "core:2", "core:1", "core:2"};
    QStringList flow;
    for (const QString& e : events) {
        // "core:3" is left out because its place in the sequence is not part of what is checked.
        // Just the first seven remaining entries are compared, since closing may add more.
        if (e != QLatin1String("core:3")) flow << e;
    }
    EXPECT_EQ(flow.mid(0, expected.size()), expected) << events.join(' ').toStdString();

    // Opened again it resumes there, and played to its end it is finished.
    events.clear();
    pwc->showWindow();
    pwc->playLocalMovieByFilePath(clip, QStringLiteral("03"));
    ASSERT_TRUE(waitForEvent(QStringLiteral("start"))) << events.join(' ').toStdString();
    // The stored "2" stands for 2000 ms. The bound leaves 100 ms for an engine that lands a little
    // early, yet rules out a start from zero.
    EXPECT_GE(pwc->krelplayer()->GetCurrentPlayerTime(), 1900);
    pwc->krelplayer()->SeekTo(3700);
    // The end that follows the completion (the stop of the first round may still report its own).
    ASSERT_TRUE(waitFor(
        [&] {
            // In a log "state:128 state:32 state:128" the search begins at index 1 and finds index
            // 2. The check for a negative index matters: indexOf(…, -1) would start at the last
            // entry and could accept the leftover end of the first round.
            const qsizetype completed = events.indexOf(QStringLiteral("state:32"));
            return completed >= 0 && events.indexOf(QStringLiteral("state:128"), completed) > completed;
        },
        kWaitMs))
        << events.join(' ').toStdString();
    EXPECT_FALSE(pwc->movieView()->isPictureShown());
    ASSERT_TRUE(pwc->waitForPendingSaves());
    const std::optional<LocalVideoItem> finished = stored();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->playTime, QStringLiteral("0"));
}

TEST_F(PlayerRealEngineTest, GeneratedSubtitleLinesShowAtTheirTimes) {
    const QString srt = home.path() + QStringLiteral("/clip-a-1.srt");
    QFile file(srt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first line lasts from 300 to 1500 ms and the second from 2000 to 3000 ms. The checks
    // below allow 100 ms of slack at the early side.
    file.write("1\n00:00:00,300 --> 00:00:01,500\n\xE7\xAC\xAC\xE4\xB8\x80\xE8\xA1\x8C\n\n"
               "2\n00:00:02,000 --> 00:00:03,000\n\xE7\xAC\xAC\xE4\xBA\x8C\xE8\xA1\x8C\n\n");
    file.close();
    pwc->playLocalMovieByFilePath(clip, QStringLiteral("03"));
    ASSERT_TRUE(waitForEvent(QStringLiteral("start"))) << events.join(' ').toStdString();
    // Back to the start once the file is in, as a viewer would after choosing it.
    NotificationCenter::defaultCenter().post(QStringLiteral("LOAD_SUBTITLE_FILE"), nullptr,
                                             {{QStringLiteral("bookmark"), srt.toUtf8()}});
    pwc->krelplayer()->SeekTo(0);

    SubtitleController& subtitles = pwc->subtitles();
    // The label may not exist yet, so the pointer is tested first.
    const auto lineShown = [&](const QString& text) {
        return subtitles.field() && !subtitles.field()->isHidden() && subtitles.field()->text() == text;
    };
    // The line came up between the poll before it was seen and the one that
    // saw it: the window must overlap the line's time, however slow a poll is.
    struct Seen {
        int before = 0;
        int at = 0;
    };
    const auto waitForLine = [&](const QString& text, Seen& seen) {
        // Gives `before` a real time even if the line is up at the first poll. If polls at 280 and
        // 320 ms find it missing and then shown, `before` is 280 and `at` is 320.
        seen.at = pwc->krelplayer()->GetCurrentPlayerTime();
        return waitFor(
            [&] {
                seen.before = seen.at;
                seen.at = pwc->krelplayer()->GetCurrentPlayerTime();
                return lineShown(text);
            },
            kWaitMs);
    };
    Seen first;
    ASSERT_TRUE(waitForLine(QString::fromUtf8("第一行"), first));
    EXPECT_GE(first.at, 200);
    EXPECT_LE(first.before, 1500);
    Seen second;
    ASSERT_TRUE(waitForLine(QString::fromUtf8("第二行"), second));
    EXPECT_GE(second.at, 1900);
    EXPECT_LE(second.before, 3000);
    ASSERT_TRUE(waitFor([&] { return subtitles.field()->isHidden(); }, kWaitMs));
    // Shows that the label was hidden by the end of the second line at 3000 ms and not earlier.
    EXPECT_GE(pwc->krelplayer()->GetCurrentPlayerTime(), 2900);
    // The line is drawn over the video view.
    const QWidget* view = pwc->movieView();
    EXPECT_EQ(subtitles.field()->parentWidget(), view);
}

} // namespace
