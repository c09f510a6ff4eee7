// Casting from the player window: the cast states, what goes to the
// television or renderer, what its answers do, and the device window; with
// a recording stack and the recording engine.
#include "player/PlayerCasting.h"

#include "foundation/AppGlobals.h"
#include "foundation/UserInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "player/CastMessages.h"
#include "foundation/DLNADeviceWindowDelegate.h"
#include "player/DLNAScreenView.h"
#include "player/PlayerKeyHandler.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "player/QualitySwitcher.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PlayerChrome.h"
#include "player/overlays/QualityChooser.h"
#include "player/overlays/PlaySlider.h"
#include "player/overlays/VolumeModel.h"
#include "tests/player/FakeEngineWindow.h"
#include "tests/player/FakePlayerEngine.h"
#include "tests/player/PlayInfoFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Drives the casting part of a PlayerWindowController with a stack, device window, usage listener
// and engine that record what reaches them. Casting calls hand their work to the stack away from
// the main thread, so a test calls settle() before it reads the recorded lines, and pass() moves a
// hand-set clock to make delayed work due. Answers travel the other way: the test calls
// messageAnswered, filePushed, positionReported or transportReported as a device would cause them.
// CastingTest starts a video at 100 of 600 seconds, and castOnline or castLocal brings it into a
// running cast. Online videos go to televisions known by UDN, local files to renderers known by
// UUID.
void drainEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The stack, recording each call as a line; it can hold every call until let go.
class RecordingStack : public CastStack {
public:
    QStringList calls() const {
        // The lines are written on another thread while a test reads them, so the reader gets a
        // copy made under the mutex.
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }
    // While held, a call blocks inside record() before its line is added, so calls() shows nothing
    // of it. Letting go wakes the waiting thread, and the lines then appear in order.
    void hold(bool held) {
        std::lock_guard lock(m_mutex);
        m_held = held;
        m_cv.notify_all();
    }
    // Null until start() has run, and read without the mutex, so settle first.
    CastStackEvents* events() const { return m_events.get(); }

    // A test sets these two while the stack's calls may be reading them on another thread, hence
    // the atomics.
    std::atomic<bool> queueRefuses{false};
    std::atomic<int> pushResult{0};
    QByteArray answer = "SUCCESS";

    void start(std::shared_ptr<CastStackEvents> events) override {
        // Stored before the line is recorded, so a test that sees "start" in calls() can rely on
        // events() being set.
        m_events = events;
        record("start");
    }
    void stop() override { record("stop"); }
    void search() override { record("search"); }
    void openLog() override { record("openLog"); }
    void setCurrentTelevision(const QString& udn) override { record("tv " + udn); }
    // A television that never answers a blocking message (until reached).
    void setUnreachable(bool unreachable) {
        std::lock_guard lock(m_mutex);
        m_unreachable = unreachable;
        m_cv.notify_all();
    }
    std::optional<QByteArray> sendMessage(const QByteArray& json, int shortCode) override {
        {
            // The inner block gives the mutex back before record() takes it again; std::mutex is
            // not recursive, so holding it across the call would deadlock. An unreachable
            // television blocks the caller here for at most five seconds, and the "send" line
            // appears only after the wait.
            std::unique_lock lock(m_mutex);
            m_cv.wait_for(lock, std::chrono::seconds(5), [this] { return !m_unreachable; });
        }
        record(QStringLiteral("send %1 %2").arg(shortCode).arg(QString::fromUtf8(json)));
        return answer;
    }
    std::optional<QString> sendMessageAsync(const QByteArray& json, int shortCode) override {
        // Recorded before the refusal is looked at, so a refused message still leaves its line but
        // uses up no stamp. Stamps count accepted messages: the first is "stamp-1", and clear()
        // does not start them over.
        record(QStringLiteral("async %1 %2").arg(shortCode).arg(QString::fromUtf8(json)));
        if (queueRefuses) return std::nullopt;
        return QStringLiteral("stamp-%1").arg(++m_stamps);
    }
    int selectRenderer(const QString& uuid) override { return record("select " + uuid); }
    int pushFile(const QString& path) override {
        record("push " + path);
        // The one renderer command whose result a test can change. A non-zero value such as -3
        // stands for a push refused at once, as opposed to one that fails later through
        // filePushed.
        return pushResult;
    }
    int play() override { return record("play"); }
    int pause() override { return record("pause"); }
    int stopPush() override { return record("stop push"); }
    int seek(qint64 seconds) override { return record(QStringLiteral("seek %1").arg(seconds)); }
    int getPosition() override { return record("position"); }
    int setVolume(int volume) override { return record(QStringLiteral("volume %1").arg(volume)); }
    int getTransportInfo() override { return record("transport"); }

    bool onMainThread = false;

private:
    int record(const QString& line) {
        std::unique_lock lock(m_mutex);
        // Gives up after five seconds, so a test that forgets to let go ends with odd results
        // instead of hanging.
        m_cv.wait_for(lock, std::chrono::seconds(5), [this] { return !m_held; });
        // Once set it stays set, so a single check at the end of a test covers the calls made
        // before it.
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) onMainThread = true;
        m_calls << line;
        return 0;
    }
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_held = false;
    bool m_unreachable = false;
    QStringList m_calls;
    int m_stamps = 0;
    std::shared_ptr<CastStackEvents> m_events;
};

// What the device windows were told, across the instances made.
struct WindowLog {
    QList<int> listSizes;
    int shown = 0;
    int resets = 0;
    int made = 0;
    // Left empty by these tests, which hand the chosen entry to DLNAToDevice themselves.
    QVariantMap selected;
};

// Refers to a log kept by the fixture, because each opening may build a new window and the counts
// have to survive the old one. The log must outlive the windows.
class FakeDeviceWindow : public DLNADeviceWindowDelegate {
public:
    explicit FakeDeviceWindow(WindowLog& log) : m_log(log) { ++m_log.made; }
    void setDeviceList(const QVariantList& devices) override { m_log.listSizes << int(devices.size()); }
    int showModalWindow() override { return ++m_log.shown; }
    QVariantMap selectDevice() const override { return m_log.selected; }
    void showLostConnectView() override {}
    void resetDevice() override { ++m_log.resets; }

private:
    WindowLog& m_log;
};

// Writes each casting event as name, album id, value and type, and ignores the other kinds. A
// local file has no album and gets "-"; an empty type disappears in the trim. So a start of album
// 100 reads "start 100 0", and a stop with type 3 reads "stop 100 0 3".
struct UsageRecorder : PlaybackEventListener {
    QStringList heard;
    void playbackEvent(const PlaybackEvent& e) override {
        const char* name = nullptr;
        switch (e.kind) {
        case PlaybackEventKind::CastSearch: name = "search"; break;
        case PlaybackEventKind::CastDevicesShown: name = "shown"; break;
        case PlaybackEventKind::CastStart: name = "start"; break;
        case PlaybackEventKind::CastSuccess: name = "success"; break;
        case PlaybackEventKind::CastStop: name = "stop"; break;
        default: return;
        }
        heard << QStringLiteral("%1 %2 %3 %4")
                     .arg(QString::fromLatin1(name), e.video ? e.video->albumId() : QStringLiteral("-"))
                     .arg(e.value)
                     .arg(e.type)
                     .trimmed();
    }
};

// An entry as the device window would return it. A television is given with its UDN and an empty
// UUID, a renderer the other way round, and that decides which kind of cast is tried.
QVariantMap choice(const QString& name, const QString& udn, const QString& uuid) {
    return {{"deviceName", name}, {"deviceUDN", udn}, {"deviceUUID", uuid}};
}

const QString kTv = QStringLiteral("uuid:tv-0001");
const QString kRenderer = QStringLiteral("uuid:dmr-0002");

class CastingTest : public ::testing::Test {
protected:
    void SetUp() override {
        pwc = std::make_unique<PlayerWindowController>();
        useFakeEngine(*pwc, engine);
        // Time stands still unless pass() moves it, so the delays can be tested to the
        // millisecond.
        pwc->casting().setClock([this] { return now; });
        pwc->casting().setStack(stack);
        pwc->casting().setDeviceWindowFactory([this] { return std::make_unique<FakeDeviceWindow>(windows); });
        // The quotation mark inside the cookie makes the push comparison depend on its being
        // escaped correctly in the JSON text.
        pwc->casting().setAuthCookieSource([] { return QStringLiteral("cookie\"1"); });
        pwc->addPlaybackEventListener(&usage);
        // The progress tick's sync messages only where a test asks for them.
        pwc->setProgressInterval(3600000);
        pwc->showWindow();
        pwc->playerWindow()->resize(800, 500);
        pwc->playMovieByInfo(testPlayInfo(QStringLiteral("77")), false);
        engine->setState(16);
        engine->setCore(1);
        // The position of 100 seconds comes back in many expectations: as 100000 in the online
        // push and as "seek 100" for a renderer.
        engine->setTimes(100000, 600000);
        // Qualities 2 and 4 are on offer and 4 is current, which is the last field of the expected
        // push.
        engine->setBitStreams({2, 4}, 4);
        settle();
    }
    void TearDown() override {
        // One test destroys the controller itself, hence the check. Events still queued are run
        // afterwards, while the rest of the fixture is alive.
        if (pwc) pwc->removePlaybackEventListener(&usage);
        pwc.reset();
        drainEvents();
    }
    // The order matters: the stack is finished first, then whatever it posted to the main thread
    // is handled. A timeout marks the test as failed but leaves only this helper, so the test body
    // goes on.
    void settle() {
        ASSERT_TRUE(pwc->casting().waitForStack(5000));
        drainEvents();
    }
    // Moves the clock in one jump and runs what has become due by then; nothing really waits. The
    // stack's part of that work still needs a settle().
    void pass(qint64 ms) {
        now += ms;
        pwc->casting().requests().runDue();
    }
    // Casts to `entry` and lets the screen come up.
    void castTo(const QVariantMap& entry) {
        pwc->casting().DLNAToDevice(entry);
        pass(PlayerCasting::kShowScreenMs);
        settle();
    }
    // Leaves the recorders empty, so a test's lists hold just what follows the start of the cast.
    // The push itself has already taken "stamp-1".
    void castOnline() {
        pwc->casting().televisionAdded(kTv, QStringLiteral("客厅"), 2);
        pwc->casting().expendScreenButtonClicked();
        castTo(choice(QStringLiteral("客厅"), kTv, QString()));
        ASSERT_TRUE(pwc->isCasting());
        stack->clear();
        engine->clearCalls();
        usage.heard.clear();
    }
    QString localFile() {
        const QString path = home.path() + QStringLiteral("/clip.mp4");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write("x");
        return path;
    }
    // Stops short of the push report: the file is handed over and the screen is up, but nothing
    // plays until the test calls filePushed. Unlike castOnline it keeps the stack's lines, so
    // tests clear them or look at the tail.
    void castLocal() {
        path = localFile();
        pwc->playLocalMovieByFilePath(path, QStringLiteral("03"));
        // A local file is prepared some time after the call, so the engine's state is set only
        // once that has happened.
        ASSERT_TRUE(waitFor([&] { return engine->count(QStringLiteral("PrepareMovie")) > 0; }));
        engine->setState(16);
        engine->setCore(1);
        engine->setTimes(100000, 600000);
        pwc->casting().rendererAdded(kRenderer, QStringLiteral("书房"), 0);
        pwc->casting().expendScreenButtonClicked();
        // Cleared before the cast, not after it, so the "start" event remains for a test to see.
        usage.heard.clear();
        castTo(choice(QStringLiteral("书房"), QString(), kRenderer));
        ASSERT_TRUE(pwc->isCasting());
    }
    DLNAScreenView* screen() const { return pwc->casting().screen(); }

    TestHome home;
    qint64 now = 0;
    std::shared_ptr<RecordingStack> stack = std::make_shared<RecordingStack>();
    WindowLog windows;
    UsageRecorder usage;
    std::unique_ptr<PlayerWindowController> pwc;
    FakePlayerEngine* engine = nullptr;
    QString path;
};

TEST_F(CastingTest, TheFirstVideoStartsTheStackOnceAndAnOnlineOneReopensTheLog) {
    EXPECT_EQ(stack->calls(), (QStringList{"start", "openLog"}));
    pwc->playMovieByInfo(testPlayInfo(QStringLiteral("78")), false);
    settle();
    EXPECT_EQ(stack->calls(), (QStringList{"start", "openLog", "openLog"}));
    // Not one of the calls so far reached the stack on the main thread, where a slow network would
    // freeze the window.
    EXPECT_FALSE(stack->onMainThread);
}

TEST_F(CastingTest, ALocalFileThatStartsTheStackOpensTheLogOnce) {
    pwc->closePlayerWindow();
    // Long enough for the delayed stop after closing, so the file below finds a stopped stack and
    // has to start it.
    pass(1000);
    settle();
    stack->clear();
    pwc->showWindow();
    const QString file = localFile();
    pwc->playLocalMovieByFilePath(file, QStringLiteral("03"));
    settle();
    EXPECT_EQ(stack->calls(), (QStringList{"start", "openLog"}));
    pwc->playLocalMovieByFilePath(file, QStringLiteral("03"));
    settle();
    // A second local file adds nothing, whereas a second online video asks for the log again.
    EXPECT_EQ(stack->calls(), (QStringList{"start", "openLog"}));
}

TEST_F(CastingTest, AnOnlineCastPushesTheVideoAndShowsTheScreenAfterAFifthOfASecond) {
    pwc->casting().televisionAdded(kTv, QStringLiteral("客厅"), 2);
    stack->clear();
    pwc->casting().DLNAToDevice(choice(QStringLiteral("客厅"), kTv, QString()));
    // Paused at once, without the user's pause.
    EXPECT_EQ(engine->lastArg(QStringLiteral("Pause")).toBool(), false);
    EXPECT_FALSE(pwc->isCasting());
    // Stops one millisecond short of the delay, and the single millisecond after it brings the
    // screen up: 199 + 1 = 200.
    pass(199);
    EXPECT_FALSE(pwc->isCasting());
    pass(1);
    EXPECT_TRUE(pwc->isCasting());
    settle();
    // Filled from the fixture: album 100, episode 77, the position in milliseconds, the cookie and
    // the current quality. The television is selected first, because a message carries no address
    // of its own.
    CastMessages::PushVideo video{QStringLiteral("100"), QStringLiteral("77"), 100000, QStringLiteral("cookie\"1"), 4};
    EXPECT_EQ(stack->calls(),
              (QStringList{"tv " + kTv, "async -1 " + QString::fromUtf8(CastMessages::pushVideo(video))}));
    // The stamp returned for the push is kept, and it is how the answer further down is recognised
    // as the push's own.
    EXPECT_EQ(pwc->casting().startDLNACode(), QStringLiteral("stamp-1"));
    EXPECT_EQ(screen()->deviceName(), QStringLiteral("客厅"));
    EXPECT_EQ(screen()->tvName(), QStringLiteral("Episode 77"));
    EXPECT_EQ(screen()->tip(), QString::fromUtf8(DLNAScreenView::kOnlineTip));
    EXPECT_TRUE(screen()->isSupportDLNA());
    EXPECT_FALSE(pwc->movieView()->isPictureShown());
    EXPECT_EQ(screen()->geometry(), pwc->movieView()->geometry());
    EXPECT_EQ(usage.heard, QStringList{"start 100 0"});
    // The answer to the push is the success.
    pwc->casting().messageAnswered(QByteArray("{}"), QStringLiteral("stamp-1"));
    EXPECT_EQ(usage.heard.last(), QStringLiteral("success 100 0"));
}

TEST_F(CastingTest, OnlyATelevisionTheDiscoveryReportedGetsTheVideo) {
    // A choice naming a television never reported is not one of the
    // service's: nothing, the cookie least of all, is sent.
    pwc->casting().DLNAToDevice(choice(QStringLiteral("假的"), QStringLiteral("uuid:forged"), QString()));
    pass(200);
    settle();
    // The screen still appears, but as unsupported, and no start event is heard.
    EXPECT_TRUE(pwc->isCasting());
    EXPECT_FALSE(screen()->isSupportDLNA());
    for (const QString& line : stack->calls()) EXPECT_FALSE(line.contains(QStringLiteral("pushvideo"))) << line.toStdString();
    EXPECT_TRUE(usage.heard.isEmpty());
}

// Stands apart from the fixture because CastingTest replaces the cookie source and this test needs
// the built-in one.
TEST(CastingCookie, TheProgramsSourceSendsNoCookieWhenSignedOut) {
    TestHome home;
    auto stack = std::make_shared<RecordingStack>();
    FakePlayerEngine* engine = nullptr;
    PlayerWindowController pwc;
    useFakeEngine(pwc, engine);
    qint64 now = 0;
    pwc.casting().setClock([&now] { return now; });
    pwc.casting().setStack(stack);
    pwc.showWindow();
    pwc.playMovieByInfo(testPlayInfo(QStringLiteral("5")), false);
    auto user = std::make_shared<CurrentUserInfo>();
    // The cookie is present in both rounds; the signed-in flag alone changes, so an empty "auth"
    // in the first round shows that the flag is respected.
    user->setAuthcookie(QStringLiteral("secret"));
    setCurrentUser(user);
    pwc.casting().televisionAdded(kTv, QStringLiteral("客厅"), 2);
    ASSERT_TRUE(pwc.casting().waitForStack(5000));
    for (bool signedIn : {false, true}) {
        isSignedIn.store(signedIn);
        stack->clear();
        pwc.casting().DLNAToDevice(choice(QStringLiteral("客厅"), kTv, QString()));
        ASSERT_TRUE(pwc.casting().waitForStack(5000));
        const QString pushed = stack->calls().value(1);
        EXPECT_TRUE(pushed.contains(signedIn ? QStringLiteral(R"("auth": "secret")") : QStringLiteral(R"("auth": "")")))
            << pushed.toStdString();
    }
    // Both are process-wide, so they are put back for the tests that follow.
    isSignedIn.store(false);
    setCurrentUser(nullptr);
    drainEvents();
}

TEST_F(CastingTest, ControlsWhileCastingOnlineGoToTheTelevision) {
    castOnline();
    pwc->keyHandler().keyDown(PlayerKeyHandler::Space);
    pwc->keyHandler().keyDown(PlayerKeyHandler::Right);
    pwc->overlays()->slider()->step(false);
    pwc->overlays()->controlBar()->volume()->setSoundValue(30);
    pwc->seekTo(317000, 0);
    settle();
    // One line for each control above, in the order used. Both steps send the same stepSeek text,
    // so the direction lies in the short code: 54 for forward and 53 for back.
    EXPECT_EQ(stack->calls(), (QStringList{"send 50 " + QString::fromUtf8(CastMessages::click()),
                                           "send 54 " + QString::fromUtf8(CastMessages::stepSeek()),
                                           "send 53 " + QString::fromUtf8(CastMessages::stepSeek()),
                                           "send -1 " + QString::fromUtf8(CastMessages::setVolume(30)),
                                           "send -1 " + QString::fromUtf8(CastMessages::seekTo(317000))}));
    // While casting, the local engine must not follow these controls, or the paused picture would
    // move along with the television.
    for (const char* local : {"Resume", "SeekTo", "SetVolume", "Pause"}) {
        EXPECT_EQ(engine->count(QString::fromLatin1(local)), 0) << local;
    }
    // A quality: the television is asked, the local engine switches too.
    stack->clear();
    pwc->qualitySwitcher().switchBitStreams(2);
    settle();
    EXPECT_EQ(stack->calls(), QStringList{"send -1 " + QString::fromUtf8(CastMessages::changeQuality(2))});
    EXPECT_EQ(engine->count(QStringLiteral("SwitchBitStream")), 1);
}

TEST_F(CastingTest, NothingWaitsForASlowTelevision) {
    castOnline();
    // From here on the stack swallows every call without finishing it. If one of the four actions
    // below waited for its result, the test would stand still until the five second limit.
    stack->hold(true);
    pwc->overlays()->controlBar()->volume()->setSoundValue(20);
    pwc->keyHandler().keyDown(PlayerKeyHandler::Left);
    pwc->seekTo(5000, 0);
    pwc->qualitySwitcher().switchBitStreams(2);
    // Back at once, while the television has heard none of it.
    EXPECT_TRUE(stack->calls().isEmpty());
    stack->hold(false);
    settle();
    // Volume, step, seek and quality, none lost while the television was silent.
    EXPECT_EQ(stack->calls().size(), 4);
    EXPECT_FALSE(stack->onMainThread);
}

TEST_F(CastingTest, TheProgressTickFollowsTheTelevisionInsteadOfTheSlider) {
    castOnline();
    pwc->setProgressInterval(5);
    // The timer is restarted so that the short interval takes effect.
    pwc->cancelTimer();
    pwc->startTimer();
    QSignalSpy ticks(pwc.get(), &PlayerWindowController::progressTick);
    ASSERT_TRUE(waitFor([&] {
        pwc->casting().waitForStack(100);
        // The tick keeps repeating, so the number of sync messages is open and the test asks only
        // that one is there.
        return stack->calls().contains("async -1 " + QString::fromUtf8(CastMessages::sync()));
    }));
    EXPECT_EQ(ticks.count(), 0);
}

struct PositionRow {
    const char* name;
    QByteArray reply;
    qint64 seek;  // -1: none
};

class PositionReplies : public CastingTest, public ::testing::WithParamInterface<PositionRow> {};

// The position is asked for before the television is told to go back, and local playback resumes
// without waiting for the answer. The answer is matched by its stamp and then moves the resumed
// video.
TEST_P(PositionReplies, BringTheVideoBackFiveSecondsEarlier) {
    castOnline();
    NotificationCenter::defaultCenter().post(QStringLiteral("STOP_DLNA_TO_MAC"));
    settle();
    EXPECT_EQ(stack->calls(), (QStringList{"async -1 " + QString::fromUtf8(CastMessages::getPosition()),
                                           "send 51 " + QString::fromUtf8(CastMessages::goBack())}));
    EXPECT_FALSE(pwc->isCasting());
    EXPECT_TRUE(pwc->movieView()->isPictureShown());
    EXPECT_EQ(engine->count(QStringLiteral("Resume")), 1);
    EXPECT_EQ(usage.heard, QStringList{"stop 100 0 1"});
    EXPECT_EQ(windows.resets, 1);
    // Forgets the calls of the return itself, so a SeekTo counted below can only come from the
    // reply.
    engine->clearCalls();
    pwc->casting().messageAnswered(GetParam().reply, pwc->casting().stopDLNAToMacCode());
    if (GetParam().seek < 0) {
        EXPECT_EQ(engine->count(QStringLiteral("SeekTo")), 0);
    } else {
        EXPECT_EQ(engine->lastArg(QStringLiteral("SeekTo")).toLongLong(), GetParam().seek);
    }
}

// Five seconds are taken off and the result stops at 0: 65000 gives 60000, while 3000 would give
// -2000 and becomes 0. The smallest 64-bit number must end at 0 too, although plain subtraction
// would overflow. The time may be a number or text, and the value an object or JSON inside a
// string. A reply without a usable time causes no seek, which is different from a seek to 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, PositionReplies,
    ::testing::Values(PositionRow{"near_the_start", R"({"value":{"time_stamp":3000}})", 0},
                      PositionRow{"a_minute_in", R"({"value":{"time_stamp":65000}})", 60000},
                      PositionRow{"as_text", R"({"value":{"time_stamp":"65000"}})", 60000},
                      PositionRow{"value_as_json_text", R"({"value":"{\"time_stamp\":65000}"})", 60000},
                      PositionRow{"not_json_keeps_the_position", "garbage", -1},
                      PositionRow{"far_before_the_start", R"({"value":{"time_stamp":-9223372036854775808}})", 0},
                      PositionRow{"no_time_keeps_the_position", R"({"value":{}})", -1}),
    [](const ::testing::TestParamInfo<PositionRow>& info) { return std::string(info.param.name); });

struct SyncRow {
    const char* name;
    QByteArray reply;
    bool hidden;
    int button;  // 1 playing, 0 paused, -1 unchanged
};

class SyncReplies : public CastingTest, public ::testing::WithParamInterface<SyncRow> {};

TEST_P(SyncReplies, SetThePlayButtonForTheCurrentEpisodeOnly) {
    castOnline();
    PlayControlBar* bar = pwc->overlays()->controlBar();
    // A known look to start from, the opposite of what the row expects.
    bar->refreshPlayButton(GetParam().button != 1);
    const bool before = bar->isPlaying();
    if (GetParam().hidden) screen()->hide();
    // The stamp belongs to neither the push nor the return, so the reply is treated as an answer
    // to a sync message.
    pwc->casting().messageAnswered(GetParam().reply, QStringLiteral("stamp-other"));
    if (GetParam().button < 0) {
        EXPECT_EQ(bar->isPlaying(), before);
    } else {
        EXPECT_EQ(bar->isPlaying(), GetParam().button == 1);
    }
}

// The episode on screen is 77, and its id is accepted as a number or as text. A play_state of 1
// means playing and 2 paused. A reply about 78, one that arrives while the screen is hidden, or
// broken JSON leaves the button as it was.
INSTANTIATE_TEST_SUITE_P(
    Rows, SyncReplies,
    ::testing::Values(SyncRow{"playing", R"({"value":{"video_id":77,"play_state":1}})", false, 1},
                      SyncRow{"paused", R"({"value":{"video_id":"77","play_state":2}})", false, 0},
                      SyncRow{"value_as_json_text", R"({"value":"{\"video_id\":\"77\",\"play_state\":1}"})", false, 1},
                      SyncRow{"another_episode", R"({"value":{"video_id":78,"play_state":1}})", false, -1},
                      SyncRow{"screen_hidden", R"({"value":{"video_id":77,"play_state":1}})", true, -1},
                      SyncRow{"not_json", "{", false, -1}),
    [](const ::testing::TestParamInfo<SyncRow>& info) { return std::string(info.param.name); });

TEST_F(CastingTest, AfterAnUnsupportedChoiceNobodyIsMessaged) {
    castOnline();
    // A device seen only as a renderer cannot take an online video.
    pwc->casting().rendererAdded(kRenderer, QStringLiteral("书房"), 0);
    castTo(choice(QStringLiteral("书房"), QString(), kRenderer));
    EXPECT_TRUE(pwc->isCasting());
    EXPECT_FALSE(screen()->isSupportDLNA());
    EXPECT_EQ(screen()->lines().value(0).text, QStringLiteral("暂不支持此类型的视频在书房上的投屏"));
    // The television left hears go back, then the stack forgets it.
    EXPECT_EQ(stack->calls(), (QStringList{"send 51 " + QString::fromUtf8(CastMessages::goBack()), "tv "}));
    // Type 3 marks a cast that ended because another device was chosen, even though the new device
    // cannot take the video.
    EXPECT_EQ(usage.heard, QStringList{"stop 100 0 3"});
    stack->clear();
    pwc->keyHandler().keyDown(PlayerKeyHandler::Space);
    // Leaving the unsupported screen still resumes the local video, but there is no television to
    // send a go-back to or ask for a position.
    pwc->casting().stopDLNAToMac();
    settle();
    EXPECT_TRUE(stack->calls().isEmpty()) << stack->calls().join(" | ").toStdString();
    EXPECT_EQ(engine->count(QStringLiteral("Resume")), 1);
}

TEST_F(CastingTest, CastingToAnotherTelevisionSendsGoBackToTheOldOneFirst) {
    castOnline();
    const QString other = QStringLiteral("uuid:tv-0003");
    pwc->casting().televisionAdded(other, QStringLiteral("卧室"), 2);
    castTo(choice(QStringLiteral("卧室"), other, QString()));
    // sendMessage names no receiver; the message goes to whichever television was selected last.
    // The go-back therefore has to be sent before the selection changes, or the new television
    // would get it and the old one would play on.
    const QStringList calls = stack->calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0], "send 51 " + QString::fromUtf8(CastMessages::goBack()));
    EXPECT_EQ(calls[1], "tv " + other);
    EXPECT_TRUE(calls[2].startsWith(QStringLiteral("async -1 {\"type\" : \"control\",\"control\" : \"pushvideo\"")));
    // The old cast's stop comes before the new start, so the two never overlap in the usage
    // events.
    EXPECT_EQ(usage.heard, (QStringList{"stop 100 0 3", "start 100 0"}));
}

TEST_F(CastingTest, ATelevisionVanishingMidCastLeavesTheScreenWithTheLostTip) {
    // Shares its name with the cast's television and differs in the UDN, so a match by name would
    // take the wrong one for lost.
    const QString twin = QStringLiteral("uuid:tv-0009");
    pwc->casting().televisionAdded(twin, QStringLiteral("客厅"), 2);
    castOnline();
    ASSERT_EQ(pwc->casting().devices().size(), 2);
    // The other television of the same name goes: the cast's own stays.
    pwc->casting().televisionRemoved(twin);
    EXPECT_EQ(screen()->tip(), QString::fromUtf8(DLNAScreenView::kOnlineTip));
    ASSERT_EQ(pwc->casting().devices().size(), 1);
    EXPECT_EQ(pwc->casting().devices().entries().first().deviceUDN, kTv);
    // Through the stack's own thread, as the stack reports.
    std::thread([&] { stack->events()->televisionRemoved(kTv); }).join();
    // The report is made on a foreign thread and takes effect on the main one, so it is not
    // visible before the events are run.
    drainEvents();
    EXPECT_EQ(screen()->tip(), QString::fromUtf8(DLNAScreenView::kLostTip));
    EXPECT_TRUE(pwc->isCasting());
    EXPECT_EQ(pwc->casting().devices().size(), 0);
}

TEST_F(CastingTest, ClosingThePlayerDuringACastSendsGoBackAndStopsTheStackLater) {
    castOnline();
    pwc->closePlayerWindow();
    settle();
    EXPECT_EQ(stack->calls(), QStringList{"send 51 " + QString::fromUtf8(CastMessages::goBack())});
    EXPECT_EQ(usage.heard, QStringList{"stop 100 0 2"});
    EXPECT_FALSE(pwc->isCasting());
    EXPECT_EQ(pwc->casting().devices().size(), 0);
    // 99 milliseconds after closing the stack still runs; one more makes the stop due.
    pass(99);
    settle();
    EXPECT_FALSE(stack->calls().contains("stop"));
    pass(1);
    settle();
    EXPECT_EQ(stack->calls().last(), QStringLiteral("stop"));
    // The next video starts it again.
    pwc->showWindow();
    pwc->playMovieByInfo(testPlayInfo(QStringLiteral("79")), false);
    settle();
    EXPECT_TRUE(stack->calls().contains("start"));
    // The list was cleared after the cast began, so this one start is the restart and not the
    // first.
    EXPECT_EQ(stack->calls().count("start"), 1);
}

TEST_F(CastingTest, QuittingDuringACastWaitsForNoUnreachableTelevision) {
    castOnline();
    stack->setUnreachable(true);
    QElapsedTimer elapsed;
    elapsed.start();
    // Quitting sends the go-back through the queue, as "async 51", whereas closing the window uses
    // the blocking "send 51". With the television unreachable the blocking form would hold its
    // caller for up to five seconds.
    pwc->casting().applicationWillTerminate();
    // Destroying the controller is part of the measured time, because that is where waiting for
    // unfinished stack work would show.
    pwc.reset();
    EXPECT_LT(elapsed.elapsed(), 1000);
    EXPECT_EQ(stack->calls(), QStringList{"async 51 " + QString::fromUtf8(CastMessages::goBack())});
    stack->setUnreachable(false);
}

TEST_F(CastingTest, AnotherVideoEndsTheCastStateWithoutTellingTheTelevision) {
    castOnline();
    pwc->playMovieByInfo(testPlayInfo(QStringLiteral("80")), false);
    settle();
    EXPECT_FALSE(pwc->isCasting());
    // No go-back is sent; opening the log belongs to the new online video and not to the end of
    // the cast.
    EXPECT_EQ(stack->calls(), QStringList{"openLog"});
}

TEST_F(CastingTest, TheOnlinePushThatIsNotQueuedShowsAnErrorAndPlaysOnLocally) {
    pwc->casting().televisionAdded(kTv, QStringLiteral("客厅"), 2);
    stack->queueRefuses = true;
    QSignalSpy failed(&pwc->casting(), &PlayerCasting::castFailed);
    pwc->casting().DLNAToDevice(choice(QStringLiteral("客厅"), kTv, QString()));
    settle();
    // The refusal is known before the screen's delay has passed. Letting that delay run out shows
    // that the screen does not come up afterwards.
    pass(200);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(pwc->isCasting());
    EXPECT_TRUE(pwc->movieView()->isPictureShown());
    EXPECT_EQ(engine->count(QStringLiteral("Resume")), 1);
    // The chosen television is forgotten again, so later controls stay with the local engine.
    EXPECT_EQ(pwc->casting().castTelevision(), QString());
}

TEST_F(CastingTest, ALocalFileIsPushedAndPlaysFromTheLocalPositionOnlyOnceThePushSucceeded) {
    castLocal();
    // Only the last two lines matter, since castLocal leaves the earlier ones in place.
    EXPECT_EQ(stack->calls().mid(stack->calls().size() - 2), (QStringList{"select " + kRenderer, "push " + path}));
    EXPECT_EQ(screen()->tvName(), QStringLiteral("clip.mp4"));
    EXPECT_EQ(screen()->tip(), QString::fromUtf8(DLNAScreenView::kLocalTip));
    EXPECT_EQ(usage.heard, QStringList{"start - 0"});
    stack->clear();
    // A report for another file does nothing.
    pwc->casting().filePushed(0, kRenderer, path + QStringLiteral(".other"));
    settle();
    EXPECT_TRUE(stack->calls().isEmpty());
    pwc->casting().filePushed(0, kRenderer, path);
    settle();
    // The engine's 100000 milliseconds become whole seconds for the renderer. Play goes first and
    // the seek follows it.
    EXPECT_EQ(stack->calls(), (QStringList{"play", "seek 100"}));
    EXPECT_EQ(usage.heard.last(), QStringLiteral("success - 0"));
}

TEST_F(CastingTest, AFailedLocalPushShowsTheErrorAndLeavesLocalPlayback) {
    // The first round has the push refused in its return value, the second accepts it and reports
    // the failure later. Both must end in the same state.
    for (bool refusedAtOnce : {true, false}) {
        SCOPED_TRACE(refusedAtOnce);
        stack->pushResult = refusedAtOnce ? -3 : 0;
        QSignalSpy failed(&pwc->casting(), &PlayerCasting::castFailed);
        // Each round counts its own calls. An old PrepareMovie would also end the wait below too
        // early, and an old Resume would spoil the count of one.
        engine->clearCalls();
        if (refusedAtOnce) {
            // Written out instead of using castLocal, which insists that the cast comes up; here
            // it must not.
            path = localFile();
            pwc->playLocalMovieByFilePath(path, QStringLiteral("03"));
            ASSERT_TRUE(waitFor([&] { return engine->count(QStringLiteral("PrepareMovie")) > 0; }));
            engine->setCore(1);
            pwc->casting().rendererAdded(kRenderer, QStringLiteral("书房"), 0);
            pwc->casting().DLNAToDevice(choice(QStringLiteral("书房"), QString(), kRenderer));
            settle();
            pass(200);
        } else {
            castLocal();
            stack->clear();
            pwc->casting().filePushed(quint32(-1), kRenderer, path);
            settle();
        }
        EXPECT_EQ(failed.count(), 1);
        EXPECT_FALSE(pwc->isCasting());
        EXPECT_EQ(engine->count(QStringLiteral("Resume")), 1);
        for (const QString& line : stack->calls()) EXPECT_FALSE(line == "play" || line.startsWith("seek")) << line.toStdString();
        EXPECT_FALSE(usage.heard.contains(QStringLiteral("success - 0")));
        usage.heard.clear();
    }
}

struct StepRow {
    const char* name;
    int key;          // the key pressed (or the return to the computer, 0)
    qint64 absolute;  // the renderer's position, whole seconds
    QStringList renderer;
    qint64 engineSeek;  // -1: none
};

class LocalPositions : public CastingTest, public ::testing::WithParamInterface<StepRow> {};

TEST_P(LocalPositions, CompleteTheWaitingStep) {
    castLocal();
    stack->clear();
    engine->clearCalls();
    usage.heard.clear();
    const StepRow& row = GetParam();
    if (row.key) {
        pwc->keyHandler().keyDown(row.key);
    } else {
        pwc->casting().stopDLNAToMac();
    }
    settle();
    // A renderer is sought to an absolute time, so a step first asks where it is and waits. The
    // same question serves the return to the computer.
    ASSERT_EQ(stack->calls(), QStringList{"position"});
    stack->clear();
    pwc->casting().positionReported(0, kRenderer, row.absolute, 600);
    settle();
    EXPECT_EQ(stack->calls(), row.renderer);
    if (row.engineSeek < 0) {
        EXPECT_EQ(engine->count(QStringLiteral("SeekTo")), 0);
    } else {
        EXPECT_EQ(engine->lastArg(QStringLiteral("SeekTo")).toLongLong(), row.engineSeek);
        // A return that carries a position also reports its stop, with "-" for the missing album.
        EXPECT_EQ(usage.heard, QStringList{"stop - 0 2"});
    }
    // The step is done: the clock's next answer moves nothing.
    stack->clear();
    pwc->casting().positionReported(0, kRenderer, 30, 600);
    settle();
    EXPECT_TRUE(stack->calls().isEmpty()) << stack->calls().join(" | ").toStdString();
}

// A step is 15 seconds and stops at 0: 40 back gives 25, 10 back gives 0 and 10 forward gives 25.
// A return goes 5 seconds earlier and is in milliseconds for the engine: 65 gives 60000 and 3
// gives 0. The huge time is about 9.3e15 seconds, and times 1000 it would pass the 64-bit limit of
// about 9.22e18. It counts as no position, so there is no seek, but the push is still stopped.
INSTANTIATE_TEST_SUITE_P(
    Rows, LocalPositions,
    ::testing::Values(StepRow{"back_at_10", PlayerKeyHandler::Left, 10, {"seek 0"}, -1},
                      StepRow{"back_at_40", PlayerKeyHandler::Left, 40, {"seek 25"}, -1},
                      StepRow{"forward_at_10", PlayerKeyHandler::Right, 10, {"seek 25"}, -1},
                      StepRow{"return_at_3", 0, 3, {"stop push"}, 0},
                      StepRow{"return_at_65", 0, 65, {"stop push"}, 60000},
                      // "2583333333333:0:0", as one renderer reports: no position.
                      StepRow{"forward_at_a_time_no_clock_holds", PlayerKeyHandler::Right, 2583333333333LL * 3600, {}, -1},
                      StepRow{"return_at_a_time_no_clock_holds", 0, 2583333333333LL * 3600, {"stop push"}, -1}),
    [](const ::testing::TestParamInfo<StepRow>& info) { return std::string(info.param.name); });

TEST_F(CastingTest, TheRendererTransportStateDrivesThePlayButtonAndTheToggle) {
    castLocal();
    stack->clear();
    PlayControlBar* bar = pwc->overlays()->controlBar();
    pwc->casting().transportReported(0, kRenderer, QStringLiteral("PLAYING"));
    EXPECT_TRUE(bar->isPlaying());
    // The toggle follows the state the renderer last reported: pause after PLAYING, and play from
    // the button once PAUSED_PLAYBACK has come.
    pwc->keyHandler().keyDown(PlayerKeyHandler::Space);
    pwc->casting().transportReported(0, kRenderer, QStringLiteral("PAUSED_PLAYBACK"));
    EXPECT_FALSE(bar->isPlaying());
    bar->delegate()->playButtonClicked();
    pwc->overlays()->controlBar()->volume()->setSoundValue(40);
    pwc->seekTo(90500, 0);
    settle();
    // The seek of 90500 milliseconds is cut to 90 whole seconds.
    EXPECT_EQ(stack->calls(), (QStringList{"pause", "play", "volume 40", "seek 90"}));
    // The engine's own reports leave the button alone while casting.
    engine->reportCore(2);
    drainEvents();
    EXPECT_FALSE(bar->isPlaying());
    pwc->casting().transportReported(0, kRenderer, QStringLiteral("PLAYING"));
    // This is the telling report: the button now shows playing, and the engine's state 2 must not
    // turn it back.
    engine->reportCore(2);
    drainEvents();
    EXPECT_TRUE(bar->isPlaying());
}

TEST_F(CastingTest, TheDeviceWindowGetsTheListAndTheSearchRefreshesIt) {
    pwc->casting().televisionAdded(kTv, QStringLiteral("客厅"), 2);
    pwc->casting().rendererAdded(kRenderer, QStringLiteral("书房"), 0);
    // An open quality list closes first.
    pwc->overlays()->qualityList()->setAnimationDuration(0);
    pwc->overlays()->toggleQualityList();
    ASSERT_TRUE(pwc->overlays()->qualityList()->isOpen());
    pwc->overlays()->controlBar()->delegate()->expendScreenButtonClicked();
    EXPECT_FALSE(pwc->overlays()->qualityList()->isOpen());
    EXPECT_EQ(windows.made, 1);
    EXPECT_EQ(windows.listSizes, QList<int>{2});
    EXPECT_EQ(windows.shown, 1);
    NotificationCenter::defaultCenter().post(QStringLiteral("SEARCH_DLNA_DEVICE"));
    settle();
    EXPECT_TRUE(stack->calls().contains("search"));
    // Found while the search runs. The open window does not hear of it until the search time is
    // over, when the list grows from 2 to 3.
    pwc->casting().televisionAdded(QStringLiteral("uuid:tv-0005"), QStringLiteral("卧室"), 2);
    pass(PlayerCasting::kSearchMs - 1);
    EXPECT_EQ(windows.listSizes.size(), 1);
    pass(1);
    EXPECT_EQ(windows.listSizes, (QList<int>{2, 3}));
    // From the casting screen: a new window, source "2".
    NotificationCenter::defaultCenter().post(QStringLiteral("SHOW_DLNA_DEVICE_WINDOW"));
    EXPECT_EQ(windows.made, 2);
    // In a "shown" line the count of listed devices comes first and the way there second: 1 for
    // the control bar's button, 3 for a finished search and 2 for the casting screen.
    EXPECT_EQ(usage.heard, (QStringList{"search 100 2", "shown 100 2 1", "shown 100 3 3", "shown 100 3 2"}));
}

TEST_F(CastingTest, TheBubbleIsOfferedOnEveryReportUntilDismissed) {
    // The dismissal is stored in the defaults, so a leftover from elsewhere would keep the bubble
    // away.
    UserDefaults::standard().removeObjectForKey(QString::fromLatin1(PlayerCasting::kBubbleKey));
    QSignalSpy bubble(&pwc->casting(), &PlayerCasting::bubbleWanted);
    // Window, bar and button are shown and the button enabled before a device is reported, because
    // the offer is made at the moment of the report.
    pwc->playerWindow()->show();
    pwc->overlays()->controlBar()->show();
    pwc->overlays()->controlBar()->expendScreenButton()->show();
    pwc->overlays()->controlBar()->setExpendScreenButtonState(true);
    pwc->casting().televisionAdded(kTv, QStringLiteral("客厅"), 2);
    pwc->casting().rendererAdded(kRenderer, QStringLiteral("书房"), 0);
    ASSERT_EQ(bubble.count(), 2);
    EXPECT_EQ(bubble.first().first().toString(), QStringLiteral("有可投屏的设备，试试看"));
    // The bubble itself, over the casting button.
    ASSERT_NE(pwc->chrome(), nullptr);
    BubbleTipView* view = pwc->chrome()->bubble();
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(view->tipType(), 1);
    // A disabled button (an advertisement plays) waits for a later report.
    pwc->overlays()->controlBar()->setExpendScreenButtonState(false);
    pwc->casting().rendererAdded(QStringLiteral("uuid:dmr-7"), QStringLiteral("阳台"), 0);
    EXPECT_EQ(bubble.count(), 2);
    // A click on the button while it shows dismisses it for good.
    QSignalSpy dismissed(&pwc->casting(), &PlayerCasting::bubbleDismissed);
    pwc->overlays()->controlBar()->setExpendScreenButtonState(true);
    pwc->casting().expendScreenButtonClicked();
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_TRUE(view->isHidden());
    // The stored key outlives the view, which is why the renderer reported below raises no new
    // offer.
    EXPECT_TRUE(UserDefaults::standard().objectForKey(QString::fromLatin1(PlayerCasting::kBubbleKey)).isValid());
    pwc->casting().rendererAdded(QStringLiteral("uuid:dmr-8"), QStringLiteral("厨房"), 0);
    EXPECT_EQ(bubble.count(), 2);
}

// Some renderers say "PLAYING" at once after Play but drop the seek that
// follows until they can seek: the start position is asked for and sought
// again until the renderer is there.
struct HoldRow {
    const char* name;
    QList<qint64> heard;  // the renderer's answer at each check, seconds (-1: none)
    int seeks;            // the seeks sent, the first one included
    bool holding;         // still confirming after the answers
};

class StartPositions : public CastingTest, public ::testing::WithParamInterface<HoldRow> {};

TEST_P(StartPositions, AreSoughtAgainUntilTheRendererIsThere) {
    castLocal();
    stack->clear();
    int seeks = 0;
    // The calls since the last look, the start position's seeks counted.
    const auto take = [&] {
        // Settles before reading and clears afterwards, so each look returns just the new lines
        // while the seeks add up across looks.
        settle();
        const QStringList calls = stack->calls();
        stack->clear();
        seeks += int(calls.count(QStringLiteral("seek 100")));
        return calls;
    };
    pwc->casting().filePushed(0, kRenderer, path);
    ASSERT_EQ(take(), (QStringList{"play", "seek 100"}));
    for (qint64 at : GetParam().heard) {
        pass(CastStartHold::kCheckMs);
        ASSERT_EQ(take(), QStringList{"position"});
        // A negative entry leaves the question unanswered. An answer of 0 comes with a duration of
        // 0, like a renderer that has not opened the file yet.
        if (at >= 0) pwc->casting().positionReported(0, kRenderer, at, at > 0 ? 600 : 0);
        // Picks up a seek the answer may have caused, so that the next round finds nothing but its
        // own "position".
        take();
    }
    EXPECT_EQ(pwc->casting().isHoldingStart(), GetParam().holding);
    // Held or given up, nothing more is asked.
    pass(CastStartHold::kHoldMs);
    take();
    pass(CastStartHold::kCheckMs);
    EXPECT_TRUE(take().isEmpty());
    EXPECT_FALSE(pwc->casting().isHoldingStart());
    EXPECT_EQ(seeks, GetParam().seeks);
}

// The checks come twice as often as the repeated seeks. In the last row the fifteen answers of 0
// cause a new seek at checks 2, 4 and so on up to 14, seven in all, and with the first one that
// makes eight. A renderer at 101 has passed the start and counts as there. Silence causes no seek:
// the third row of questions answered with 0 is the first that does in "silent_at_first".
INSTANTIATE_TEST_SUITE_P(
    Rows, StartPositions,
    ::testing::Values(HoldRow{"there_at_once", {100}, 1, false},
                      HoldRow{"played_on_from_there", {101}, 1, false},
                      // At 0 after the first check, again at the second: sought again once, a second after the first.
                      HoldRow{"dropped_then_taken", {0, 0, 100}, 2, false},
                      HoldRow{"silent_at_first", {-1, -1, 0, 100}, 2, false},
                      // Never there: sought again every second until the hold gives up.
                      HoldRow{"never_there", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, true}),
    [](const ::testing::TestParamInfo<HoldRow>& info) { return std::string(info.param.name); });

TEST_F(CastingTest, TheUsersOwnSeekEndsTheStartHold) {
    castLocal();
    pwc->casting().filePushed(0, kRenderer, path);
    settle();
    ASSERT_TRUE(pwc->casting().isHoldingStart());
    // The user's target replaces the start position. Were the hold still active, the answer of 0
    // below would pull the renderer back to 100.
    pwc->seekTo(300000, 0);
    settle();
    stack->clear();
    pass(CastStartHold::kCheckMs);
    pwc->casting().positionReported(0, kRenderer, 0, 600);
    settle();
    EXPECT_FALSE(pwc->casting().isHoldingStart());
    EXPECT_FALSE(stack->calls().contains(QStringLiteral("seek 100")));
}

TEST_F(CastingTest, TheClockFollowsTheRendererWhileCasting) {
    castLocal();
    PlayControlBar* bar = pwc->overlays()->controlBar();
    pwc->casting().filePushed(0, kRenderer, path);
    // At 100 the renderer has reached its start, so no repeated seek gets in the way of what
    // follows.
    pwc->casting().positionReported(0, kRenderer, 100, 600);
    stack->clear();
    pwc->setProgressInterval(5);
    pwc->cancelTimer();
    pwc->startTimer();
    // Each tick asks for the renderer's state and position.
    ASSERT_TRUE(waitFor([&] {
        pwc->casting().waitForStack(100);
        return stack->calls().contains("position");
    }));
    EXPECT_TRUE(stack->calls().contains("transport"));
    // The fast ticks are switched off again before the clock is read, so the reports below are the
    // only thing moving it.
    pwc->setProgressInterval(3600000);
    pwc->cancelTimer();
    pwc->casting().positionReported(0, kRenderer, 154, 600);
    // 154 seconds are 2 × 60 + 34; the slider holds the same time in milliseconds.
    EXPECT_EQ(bar->currentTimeText(), QStringLiteral("02:34"));
    EXPECT_EQ(pwc->overlays()->slider()->currentValue(), 154000.0);
    // Another renderer's word, or a time no clock holds, moves nothing.
    pwc->casting().positionReported(0, QStringLiteral("uuid:dmr-other"), 20, 600);
    pwc->casting().positionReported(0, kRenderer, 2583333333333LL * 3600, 0);
    EXPECT_EQ(bar->currentTimeText(), QStringLiteral("02:34"));
}

TEST_F(CastingTest, AnotherRendererStartsWhereTheFirstWas) {
    castLocal();
    pwc->casting().filePushed(0, kRenderer, path);
    pwc->casting().positionReported(0, kRenderer, 100, 600);
    pass(54000);
    // The last position known from the first renderer, and the one the second has to begin with.
    // The late 160 below carries the first renderer's id and must not replace it.
    pwc->casting().positionReported(0, kRenderer, 154, 600);
    const QString other = QStringLiteral("uuid:dmr-0005");
    pwc->casting().rendererAdded(other, QStringLiteral("卧室"), 0);
    castTo(choice(QStringLiteral("卧室"), QString(), other));
    stack->clear();
    // The first renderer's last word, late, is not the second one's.
    pwc->casting().positionReported(0, kRenderer, 160, 600);
    pwc->casting().filePushed(0, other, path);
    settle();
    // The local engine was paused at 100 s when the first cast began.
    EXPECT_EQ(stack->calls(), (QStringList{"play", "seek 154"}));
}

TEST_F(CastingTest, AnotherRendererChosenWhileTheFirstWasStartingGoesToTheSameStart) {
    castLocal();
    pwc->casting().filePushed(0, kRenderer, path);
    // The first renderer has not reported a position yet. The engine's time is moved to 3 seconds
    // so that a start wrongly taken from it would show as "seek 3" instead of "seek 100".
    engine->setTimes(3000, 600000);
    const QString other = QStringLiteral("uuid:dmr-0005");
    pwc->casting().rendererAdded(other, QStringLiteral("卧室"), 0);
    castTo(choice(QStringLiteral("卧室"), QString(), other));
    stack->clear();
    pwc->casting().filePushed(0, other, path);
    settle();
    EXPECT_EQ(stack->calls(), (QStringList{"play", "seek 100"}));
}

struct ComebackRow {
    const char* name;
    bool online;
};

class DeviceComebacks : public CastingTest, public ::testing::WithParamInterface<ComebackRow> {};

TEST_P(DeviceComebacks, TakeTheLostTipAway) {
    if (GetParam().online) {
        castOnline();
        pwc->casting().televisionRemoved(kTv);
    } else {
        castLocal();
        pwc->casting().rendererRemoved(kRenderer);
    }
    ASSERT_EQ(screen()->tip(), QStringLiteral("连接已失效，暂时无法控制已投屏的设备，可尝试退出后重新连接"));
    // Another device coming leaves the tip.
    pwc->casting().rendererAdded(QStringLiteral("uuid:dmr-9"), QStringLiteral("阳台"), 0);
    pwc->casting().televisionAdded(QStringLiteral("uuid:tv-9"), QStringLiteral("阳台"), 2);
    EXPECT_EQ(screen()->tip(), QStringLiteral("连接已失效，暂时无法控制已投屏的设备，可尝试退出后重新连接"));
    if (GetParam().online) {
        pwc->casting().televisionAdded(kTv, QStringLiteral("客厅"), 2);
        EXPECT_EQ(screen()->tip(), QStringLiteral("如未能成功播放可以尝试重新连接"));
    } else {
        // The id comes back in upper case and must still be recognised as the same renderer, so
        // ids are compared without regard to case.
        pwc->casting().rendererAdded(kRenderer.toUpper(), QStringLiteral("书房"), 0);
        EXPECT_EQ(screen()->tip(), QStringLiteral("请确保电视支持此类格式的视频播放"));
    }
    EXPECT_TRUE(pwc->isCasting());
}

INSTANTIATE_TEST_SUITE_P(Rows, DeviceComebacks,
                         ::testing::Values(ComebackRow{"television", true}, ComebackRow{"renderer", false}),
                         [](const ::testing::TestParamInfo<ComebackRow>& info) { return std::string(info.param.name); });

}  // namespace
