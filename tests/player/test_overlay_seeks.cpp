// The overlays inside the player window against a recording engine: the
// slider's seek road with the try-and-see refusal, casting that never waits
// on the main thread, the control bar's play button and volume.
#include "player/PlayerWindowController.h"

#include "history/PlayRecordDBManager.h"
#include "engines/krelsdk/KrelPlayer.h"
#include "foundation/Extensions.h"
#include "foundation/KVideo.h"
#include "foundation/ServiceConfig.h"
#include "player/ScreenSaverInhibitor.h"
#include "platform/HttpClient.h"
#include "player/CastControl.h"
#include "player/PlayLoadingView.h"
#include "player/PlayerWindow.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/VolumeModel.h"
#include "tests/player/FakePlayerEngine.h"
#include "tests/player/PlayInfoFixtures.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

// Handling one event may post another, so a few passes are made. It does not wait for work still
// under way on another thread; for that the tests poll with waitFor.
void drainEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

PlayInfoPtr onlineInfo(const QString& tvId) {
    return testPlayInfo(tvId);
}

// A television that takes its time to answer.
class SlowTelevision : public BlockingCastCommands {
public:
    void seek(qint64 ms) override { wait(QStringLiteral("seek %1").arg(ms)); }
    void playPause() override { wait(QStringLiteral("playPause")); }
    void setVolume(int volume) override { wait(QStringLiteral("volume %1").arg(volume)); }
    // Stays answered from then on: commands held now are let go, and later ones pass straight
    // through. Tests that do not care about slowness call this before sending anything.
    void answer() {
        std::lock_guard lock(m_mutex);
        m_answered = true;
        m_cv.notify_all();
    }
    QStringList heard() const {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }
    // A command is with the television, waiting for its answer.
    bool holding() const {
        std::lock_guard lock(m_mutex);
        return m_holding;
    }

private:
    // The command is recorded after the answer, not when it arrives, so an empty heard() means
    // that none has been finished. wait_for gives the mutex up while it sleeps, which lets
    // answer(), heard() and holding() in from the test's thread.
    void wait(const QString& what) {
        std::unique_lock lock(m_mutex);
        m_holding = true;
        // The predicate covers an answer given before the wait began as well as a spurious
        // wake-up. The 3-second limit keeps a test that never answers from hanging the run.
        m_cv.wait_for(lock, std::chrono::seconds(3), [this] { return m_answered; });
        m_heard << what;
        m_holding = false;
    }
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_answered = false;
    bool m_holding = false;
    QStringList m_heard;
};

class OverlaySeekTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<PlayRecordDBManager>(home.path() + QStringLiteral("/PlayRecord.sqlite"));
        pwc = std::make_unique<PlayerWindowController>();
        // Runs for each engine the controller asks for, and engine then points at the newest one.
        // The controller owns it, so the pointer is good only as long as that engine is kept.
        pwc->setEngineFactory([this] {
            auto fake = std::make_unique<FakePlayerEngine>();
            engine = fake.get();
            return fake;
        });
        pwc->setPlayRecordStore(store.get());
        pwc->showWindow();
        pwc->playerWindow()->resize(600, 400);
        pwc->playMovieByInfo(onlineInfo(QStringLiteral("7")), false);
        frame = pwc->overlays();
        ASSERT_NE(frame, nullptr);
        connect();
        // Sized after the video has started and the overlays exist, so the tests' x positions have
        // a fixed meaning: value = (x - 17) * 1000 ms.
        slider()->resize(600, 33);
        // 566 points of track for 566000 ms: a second a point.
        engine->setState(16);
        engine->setCore(1);
        engine->setTimes(100000, 566000);
        slider()->setMaxValue(566000);
        // Starting the video has already made calls on the engine; they are dropped so that the
        // tests count their own.
        engine->clearCalls();
    }
    // Destroyed here while the store it was given and buyVip, which its signal handler writes to,
    // still exist. Left to the members' own order, buyVip would go before the controller.
    void TearDown() override { pwc.reset(); }

    // Has to be repeated for each new controller, since a connection ends with its sender.
    void connect() {
        QObject::connect(pwc.get(), &PlayerWindowController::buyVipViewRequested,
                         [this](const QString& reason) { buyVip << reason; });
    }
    PlaySlider* slider() const { return frame->slider(); }
    // Sends the limit in by the engine's own callback, so it takes the road a real one would. The
    // events are drained and endTime() checked, so a test cannot go on with a limit that has not
    // arrived.
    void setTryAndSeeEnd(qint64 ms) {
        engine->onEngineThread([ms](KrelPlayerProtocol* h) { h->OnTryAndSee(1, 0, ms, "{}"); });
        drainEvents();
        ASSERT_EQ(pwc->endTime(), ms);
    }
    // Press and release on the same point with no drag between: one seek at most, and not counted
    // as a drag in the usage events.
    void click(double x) {
        slider()->pointerPressed(QPointF(x, 10));
        slider()->pointerReleased(QPointF(x, 10));
    }

    TestHome home;
    std::unique_ptr<PlayRecordDBManager> store;
    std::unique_ptr<PlayerWindowController> pwc;
    FakePlayerEngine* engine = nullptr;
    OverlayFrame* frame = nullptr;
    QStringList buyVip;
};

// An end of 0 means no try-and-see limit is set. The core states used are 1 for playing and 2 for
// paused.
struct ReleaseSeekRow {
    const char* name;
    qint64 end;
    int core;
    double x;
    qint64 seek;  // -1: none
    bool resumed, refused;
};

class ReleaseSeekTest : public OverlaySeekTest, public ::testing::WithParamInterface<ReleaseSeekRow> {};

TEST_P(ReleaseSeekTest, ResumesWhenPausedAndRefusesPastTheTryAndSeeEnd) {
    const ReleaseSeekRow& row = GetParam();
    if (row.end) setTryAndSeeEnd(row.end);
    engine->setCore(row.core);
    // Cleared once the limit and state are in place, so the counts below belong to the click
    // alone.
    engine->clearCalls();
    buyVip.clear();
    click(row.x);
    EXPECT_EQ(engine->count(QStringLiteral("SeekTo")), row.seek < 0 ? 0 : 1);
    if (row.seek >= 0) { EXPECT_EQ(engine->lastArg(QStringLiteral("SeekTo")).toLongLong(), row.seek); }
    EXPECT_EQ(engine->count(QStringLiteral("Resume")), row.resumed ? 1 : 0);
    EXPECT_EQ(buyVip, row.refused ? QStringList{"2"} : QStringList{});
    // Refused: the slider goes back to where the video is.
    if (row.refused) { EXPECT_EQ(slider()->currentValue(), 100000); }
}

// x = 317 is 300 points into the track, 300000 ms, inside a preview of 360000; x = 417 is 400000
// and past it, so there is neither seek nor resume even though the video is paused. x = 900 is
// held at the duration. The row names become test names, which may contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReleaseSeekTest,
    ::testing::Values(ReleaseSeekRow{"playing", 0, 1, 317, 300000, false, false},
                      ReleaseSeekRow{"paused_the_seek_resumes", 0, 2, 317, 300000, true, false},
                      ReleaseSeekRow{"within_the_preview", 360000, 1, 317, 300000, false, false},
                      ReleaseSeekRow{"past_the_previews_end", 360000, 2, 417, -1, false, true},
                      ReleaseSeekRow{"past_the_end_of_the_track", 0, 1, 900, 566000, false, false}),
    [](const ::testing::TestParamInfo<ReleaseSeekRow>& info) { return std::string(info.param.name); });

TEST_F(OverlaySeekTest, TheTryAndSeeEndHoldsOnDragsStepsAndEverySeek) {
    setTryAndSeeEnd(360000);
    slider()->pointerPressed(QPointF(317, 10));
    // At x = 500 both the drawn value, 472000, and the posted one, 483000, lie past 360000. The
    // refusal comes during the drag, before any release, and puts the slider back to the engine's
    // 100000.
    slider()->pointerDragged(QPointF(500, 10));
    EXPECT_EQ(slider()->currentValue(), 100000);
    EXPECT_EQ(buyVip, QStringList{"2"});

    // The 15-second step of the slider's button, near the end.
    engine->setTimes(350000, 566000);
    // 350000 + 15000 = 365000 is past the end and refused; the step back gives 335000 and goes
    // through.
    slider()->step(true);
    EXPECT_EQ(engine->count(QStringLiteral("SeekTo")), 0);
    slider()->step(false);
    EXPECT_EQ(engine->lastArg(QStringLiteral("SeekTo")).toLongLong(), 335000);
    // Any other road (keys, thumbnails) goes through the same gate.
    EXPECT_FALSE(pwc->seekTo(360001, 2));
    // The end itself is still allowed, while one millisecond more is refused. The three refusals
    // counted next are the drag, the forward step and that seek to 360001.
    EXPECT_TRUE(pwc->seekTo(360000, 2));
    EXPECT_EQ(buyVip.size(), 3);
}

// While casting, the local engine is left alone: no seek, no volume, and no resume although it is
// paused. The preview's end does not apply either. The commands queue up behind a television that
// has not answered, and are expected later in the order they were given.
TEST_F(OverlaySeekTest, CastingSeeksTheTelevisionWithoutWaitingForIt) {
    auto tv = std::make_shared<SlowTelevision>();
    QueuedCastControl cast(tv);
    cast.setCasting(true);
    pwc->setCastControl(&cast);
    setTryAndSeeEnd(360000);
    engine->setCore(2);

    click(317);
    click(417);  // past the preview: the television plays the whole video
    slider()->pointerPressed(QPointF(317, 10));
    slider()->pointerDragged(QPointF(500, 10));
    // The drag sends nothing until this release, which gives one seek to (500 - 17) * 1000 =
    // 483000. A seek for each drag step would flood a slow television.
    slider()->pointerReleased(QPointF(500, 10));
    EXPECT_TRUE(pwc->seekTo(520000, 2));
    frame->controlBar()->volume()->setSoundValue(30);
    // The calls are back while the television has not answered any of them.
    EXPECT_TRUE(tv->heard().isEmpty());
    EXPECT_EQ(engine->count(QStringLiteral("SeekTo")), 0);
    EXPECT_EQ(engine->count(QStringLiteral("Resume")), 0);
    EXPECT_EQ(engine->count(QStringLiteral("SetVolume")), 0);
    EXPECT_EQ(buyVip, QStringList{});
    tv->answer();
    ASSERT_TRUE(cast.waitForDone(5000));
    EXPECT_EQ(tv->heard(), (QStringList{"seek 300000", "seek 400000", "seek 483000", "seek 520000", "volume 30"}));
    // cast is a local and goes before the fixture's controller does, so the controller has to let
    // go of it first.
    pwc->setCastControl(nullptr);
}

TEST_F(OverlaySeekTest, CastingStepsFromWhereTheTelevisionIs) {
    auto tv = std::make_shared<SlowTelevision>();
    tv->answer();
    QueuedCastControl cast(tv);
    cast.setCasting(true);
    cast.reportPosition(200000);
    pwc->setCastControl(&cast);
    // The step forward passes the preview's end: the television plays the whole video.
    setTryAndSeeEnd(210000);
    // Steps start from the position the television reported, 200000, and not from the engine's
    // 100000. Both take the same start, because a step does not move the reported position: 215000
    // forward, then 185000 back, not 200000.
    slider()->step(true);
    slider()->step(false);
    ASSERT_TRUE(cast.waitForDone(5000));
    EXPECT_EQ(tv->heard(), (QStringList{"seek 215000", "seek 185000"}));
    EXPECT_EQ(engine->count(QStringLiteral("SeekTo")), 0);
    EXPECT_EQ(buyVip, QStringList{});
    pwc->setCastControl(nullptr);
}

// Adding 15000 to a position one below the largest qint64 would overflow, which is undefined for
// signed numbers, so a step is held at the top of the range, and at the bottom going back.
TEST(CastControlSteps, AStepFromAPositionAtTheEndOfTheClockStaysThere) {
    auto tv = std::make_shared<SlowTelevision>();
    tv->answer();
    QueuedCastControl cast(tv);
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    constexpr qint64 bottom = std::numeric_limits<qint64>::min();
    cast.reportPosition(top - 1);
    cast.step(true);
    cast.reportPosition(bottom + 1);
    cast.step(false);
    ASSERT_TRUE(cast.waitForDone(5000));
    EXPECT_EQ(tv->heard(), (QStringList{QStringLiteral("seek %1").arg(top), QStringLiteral("seek %1").arg(bottom)}));
}

TEST(CastControlSteps, WithoutALocalEngineTheTelevisionStillSteps) {
    auto tv = std::make_shared<SlowTelevision>();
    tv->answer();
    QueuedCastControl cast(tv);
    cast.reportPosition(60000);
    PlayerWindowController pwc;
    pwc.setCastControl(&cast);
    // The control is attached but not casting, so this step must not reach the television. Had it
    // done so, the single entry expected at the end would be two.
    pwc.seekStep(true, 1);  // not casting and no engine: nothing to step
    cast.setCasting(true);
    pwc.seekStep(true, 1);
    ASSERT_TRUE(cast.waitForDone(5000));
    EXPECT_EQ(tv->heard(), QStringList{"seek 75000"});
    pwc.setCastControl(nullptr);
}

// Destroying the control waits for a running command only for a short set time. The television is
// held by a shared pointer, so the command that outlasts the control still has an object to finish
// on.
TEST(CastControlSteps, GoingAwayLeavesAHangingTelevisionCommandToFinishByItself) {
    auto tv = std::make_shared<SlowTelevision>();
    {
        QueuedCastControl cast(tv);
        cast.setDestructionWait(20);
        cast.seek(1000);
        // Makes sure the seek has really begun. Were the control destroyed before that, the seek
        // would still be in the queue and could be dropped like the volume after it.
        ASSERT_TRUE(waitFor([&] { return tv->holding(); }));
        cast.setVolume(5);  // still queued: dropped
    }
    // Gone while the television still holds the seek.
    EXPECT_TRUE(tv->heard().isEmpty());
    tv->answer();
    ASSERT_TRUE(waitFor([&] { return !tv->heard().isEmpty(); }));
    drainEvents();
    EXPECT_EQ(tv->heard(), QStringList{"seek 1000"});
}

// The idle rules and the slider put their delayed requests in one queue, told apart by owner.
// Leaving the slider may clear its own requests, but clearing checkToHideSubview too would leave
// the cursor and notice on screen after the last movement.
TEST_F(OverlaySeekTest, LeavingTheSliderCancelsOnlyItsOwnDelayedRequests) {
    frame->idle().pointerMoved(IdleHider::Surface::PlayerWindow);
    slider()->pointerEntered(QPointF(300, 10));
    ASSERT_TRUE(frame->requests().isPending(SliderEventHandler::kOwner, QStringLiteral("relayoutSliderWindow")));
    slider()->pointerExited();
    EXPECT_TRUE(frame->requests().isPending(IdleHider::kOwner, QStringLiteral("checkToHideSubview")));
    // The slider's compaction is asked for again, 5 s from the exit.
    EXPECT_TRUE(frame->requests().isPending(SliderEventHandler::kOwner, QStringLiteral("relayoutSliderWindow")));
}

// x = 317 stands for 300000 ms, hence "05:00". At 590 and 5 the pointer is in the button zones,
// where a time would mean nothing, so the time tip gives way to the tip of the forward or back
// step.
TEST_F(OverlaySeekTest, HoverShowsTheTimeTipAndTheStepTipsAtTheEnds) {
    slider()->pointerEntered(QPointF(317, 10));
    EXPECT_TRUE(frame->isSliderExpanded());
    ASSERT_FALSE(frame->timeTip()->isHidden());
    EXPECT_EQ(frame->timeTip()->textContent(), QStringLiteral("05:00"));
    slider()->pointerMoved(QPointF(590, 10));
    EXPECT_TRUE(frame->timeTip()->isHidden());
    EXPECT_EQ(frame->stepTip()->text(), QStringLiteral("快进(支持键盘和手势)"));
    slider()->pointerMoved(QPointF(5, 10));
    EXPECT_EQ(frame->stepTip()->text(), QStringLiteral("快退(支持键盘和手势)"));
    slider()->pointerExited();
    EXPECT_TRUE(frame->stepTip()->isHidden());
}

// Zero is sent to the engine as a mute and no volume, so exactly one call is expected. Any other
// volume first lifts the mute and then sets the level, given as two equal values, one per channel.
TEST_F(OverlaySeekTest, VolumeZeroMutesWithoutAVolumeAndThirtyUnmutesBothChannels) {
    frame->controlBar()->volume()->setSoundValue(0);
    EXPECT_EQ(engine->names(), QStringList{"SetMute"});
    EXPECT_TRUE(engine->lastArg(QStringLiteral("SetMute")).toBool());
    engine->clearCalls();
    frame->controlBar()->volume()->setSoundValue(30);
    EXPECT_EQ(engine->names(), (QStringList{"SetMute", "SetVolume"}));
    EXPECT_FALSE(engine->lastArg(QStringLiteral("SetMute")).toBool());
    EXPECT_EQ(engine->lastArg(QStringLiteral("SetVolume")).toList(), (QVariantList{30, 30}));
    // The next engine instance starts with it.
    EXPECT_EQ(pwc->soundVolume(), 30);
}

TEST_F(OverlaySeekTest, PlayingReportsFillTheSliderAndTheBar) {
    // The start of the content comes as a number and its end as a string, so both forms must be
    // understood. They are in seconds: 90 becomes a beginTime of 90000 ms.
    engine->setMovieJson({{"data", QVariantMap{{"vp", QVariantMap{{"bt", 90}, {"et", "0"}}}}}});
    // Set to zero so that the 566000 seen below can only have come from the engine's report.
    slider()->setMaxValue(0);
    EXPECT_TRUE(slider()->isHidden());  // until the movie plays
    engine->reportState(16);
    // The report does not take effect within the call, so the test polls for its result before
    // reading the rest.
    ASSERT_TRUE(waitFor([&] { return slider()->maxValue() == 566000; }));
    EXPECT_EQ(slider()->beginTime(), 90000);
    EXPECT_EQ(slider()->endTime(), 0);
    EXPECT_EQ(pwc->playinfo()->bt(), QStringLiteral("90"));
    EXPECT_TRUE(pwc->playinfo()->hasTitle());
    EXPECT_FALSE(slider()->isHidden());

    engine->reportCore(2);
    ASSERT_TRUE(waitFor([&] { return !frame->controlBar()->isPlaying(); }));
    engine->reportCore(1);
    ASSERT_TRUE(waitFor([&] { return frame->controlBar()->isPlaying(); }));

    // Emitted by hand to check the wiring from the controller to both overlays without waiting for
    // a timer. The bar gets texts in the hour form, the slider the raw milliseconds.
    Q_EMIT pwc->progressTick(3725000, 5025000, 3800000);
    EXPECT_EQ(frame->controlBar()->currentTimeText(), QStringLiteral("01:02:05"));
    EXPECT_EQ(frame->controlBar()->durationTimeText(), QStringLiteral("/01:23:45"));
    EXPECT_EQ(slider()->currentValue(), 3725000);
    EXPECT_TRUE(slider()->isOnPlaying());
}

TEST_F(OverlaySeekTest, ACompletedLocalOrDownloadedVideoShowsTheCompletionView) {
    auto info = onlineInfo(QStringLiteral("8"));
    // Having a filename is what makes the video a downloaded one, so the bar changes to that
    // type's buttons: next stays and quality goes.
    info->setFilename(QStringLiteral("clip.mp4"));
    pwc->playMovieByInfo(info, false);
    EXPECT_TRUE(frame->completionView()->isHidden());
    EXPECT_FALSE(frame->controlBar()->nextSerieButton()->isHidden());  // a downloaded file's buttons
    EXPECT_TRUE(frame->controlBar()->bitStreamButton()->isHidden());
    engine->setTimes(566000, 566000);
    pwc->handlePlayEnd();
    EXPECT_FALSE(frame->completionView()->isHidden());
    EXPECT_EQ(frame->controlBar()->currentTimeText(), QStringLiteral("09:26"));
    // Playing again hides the view and seeks the same engine back to 0. The "09:26" checked just
    // before is the full 566 s, so the bar did reach the end first.
    frame->completionView()->replay();
    EXPECT_TRUE(frame->completionView()->isHidden());
    EXPECT_EQ(engine->lastArg(QStringLiteral("SeekTo")).toLongLong(), 0);
}

// Pressing play when there is no engine, or when the movie has no duration yet, must not save a
// position of zero over the stored one. The record goes in as 50000 ms and is read back as 50 s.
TEST(OverlayPlayButton, WithoutAnEngineOrBeforeTheMovieOpensTheStoredPositionStays) {
    for (const bool withEngine : {false, true}) {
        TestHome home;
        PlayRecordDBManager store(home.path() + QStringLiteral("/PlayRecord.sqlite"));
        const PlayInfoPtr info = onlineInfo(QStringLiteral("9"));
        store.updatePlayRecord(*info, 50000.f);
        FakePlayerEngine* engine = nullptr;
        PlayerWindowController pwc;
        // The return type is spelled out because the two returns differ, a null pointer and a fake
        // engine; without it the lambda would not compile.
        pwc.setEngineFactory([&]() -> std::unique_ptr<PlayerEngine> {
            if (!withEngine) return nullptr;
            auto fake = std::make_unique<FakePlayerEngine>();
            engine = fake.get();
            return fake;
        });
        pwc.setPlayRecordStore(&store);
        pwc.showWindow();
        pwc.playMovieByInfo(onlineInfo(QStringLiteral("9")), false);
        if (engine) engine->reportWaiting(false);  // nothing opened yet: no duration
        drainEvents();
        // The bar's play button as a click gives it.
        pwc.overlays()->controlBar()->delegate()->playButtonClicked();
        // Saves finish on their own time. Reading the record before they are done could find the
        // old value and let a wrong save go unnoticed.
        ASSERT_TRUE(pwc.waitForPendingSaves(5000));
        const auto record = store.queryPlayrecordWithAlbumIdandTvid({QStringLiteral("100"), QStringLiteral("9")});
        ASSERT_TRUE(record) << withEngine;
        EXPECT_EQ(record->videoPlayTime, 50) << withEngine;
    }
}

}  // namespace

namespace {

// Serves pictures from a simulator within the test. The view is declared last and so is destroyed
// first, while the server and the home directory are still there.
class LoadingPictureTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.start()); }
    QString address(const char* name) const { return sim.baseUrl() + QStringLiteral("/img/") + QLatin1String(name); }

    TestHome home;
    ServiceSimulator sim;
    PlayLoadingView view;
};

TEST_F(LoadingPictureTest, TheBuiltInPictureShowsAtOnceAndTheCloudsReplacesIt) {
    PlayInfo paid;
    paid.setIsPurchase(true);
    int changes = 0;
    QObject::connect(&view, &PlayLoadingView::imageChanged, [&] { ++changes; });
    view.preparePicture(&paid, {{"vip", address("cloud-vip.png")}, {"default", address("cloud-default.png")}});
    // No events have been handled since the request, so this is what the view shows at once. The
    // pictures are told apart by size, and the one from the cloud is 160 by 90.
    EXPECT_EQ(view.image().size(), loadImage(QStringLiteral("vipLoading")).size());
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    EXPECT_EQ(view.image().size(), QSize(160, 90));
}

TEST_F(LoadingPictureTest, TheShippedPicturesComeFromTheHostsFilesStaticHost) {
    // Points the service addresses at the simulator. The configuration is held in memory, so it
    // has to be reloaded before the new file counts.
    ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath()));
    ServiceConfig::instance().reload();
    QFile shipped(QStringLiteral(MC_RESOURCES_BUILD_DIR "/global_player_configure.json"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QVariantMap pictures =
        QJsonDocument::fromJson(shipped.readAll()).object().value("loading_image").toObject().toVariantMap();
    PlayInfo paid;
    paid.setIsPurchase(true);
    view.preparePicture(&paid, pictures);
    ASSERT_TRUE(waitFor([] { return HttpClient::shared().operations().isEmpty(); }));
    EXPECT_EQ(sim.requestsTo("/ext/common/mac/loading/vip.png").size(), 1u);
    // ServiceConfig is one instance for the whole process: the file is removed and the settings
    // read again, so later tests do not go on asking this simulator.
    QFile::remove(ServiceConfig::instance().userFilePath());
    ServiceConfig::instance().reload();
}

TEST_F(LoadingPictureTest, ALaterRequestOrAFailedAddressKeepsTheBuiltInPicture) {
    PlayInfo paid;
    paid.setIsPurchase(true);
    int changes = 0;
    QObject::connect(&view, &PlayLoadingView::imageChanged, [&] { ++changes; });
    const QVariantMap cloud{{"vip", address("cloud-vip.png")}, {"default", address("cloud-default.png")}};
    // A local file follows before the paid video's picture arrives.
    view.preparePicture(&paid, cloud);
    // Follows at once, with no events handled between, so the first picture cannot have arrived
    // yet. When it does, it belongs to an outdated request and must be dropped; otherwise changes
    // would count it.
    view.preparePicture(nullptr, cloud);
    PlayInfo downloaded;
    // The filename outweighs the purchase mark: a downloaded video stays with the built-in picture
    // even though a cloud one for paid videos is offered.
    downloaded.setFilename(QStringLiteral("clip.mp4"));
    downloaded.setIsPurchase(true);
    view.preparePicture(&downloaded, cloud);
    PlayInfo unreachable;
    view.preparePicture(&unreachable, {{"default", QStringLiteral("http://127.0.0.1:1/loading.png")}});
    // Every answer is in once no request is in flight.
    ASSERT_TRUE(waitFor([] { return HttpClient::shared().operations().isEmpty(); }));
    drainEvents();
    EXPECT_EQ(changes, 0);
    // The last request was for a video without the purchase mark, so the default picture is what
    // remains, not the paid one used earlier.
    EXPECT_EQ(view.image().size(), loadImage(QStringLiteral("defaultLoading")).size());
}

}  // namespace

namespace {

// Counts the inhibits in force in an int outside itself, because the inhibitor takes ownership of
// this object and the test can no longer reach it.
class CountingScreenSaver : public ScreenSaverBackend {
public:
    explicit CountingScreenSaver(int* held) : m_held(held) {}
    void inhibit(const QString&, const QString&, CookieHandler done) override {
        ++*m_held;
        // Answers within the call, with the new count as the cookie, so the first one is 1 and not
        // 0.
        done(true, quint32(*m_held));
    }
    void uninhibit(quint32) override { --*m_held; }

private:
    int* m_held;
};

TEST_F(OverlaySeekTest, TheDisplayMaySleepWhileTheWindowIsMinimisedAndOnlyAPlayingVideoKeepsItAwakeAfter) {
    int held = 0;
    pwc->setScreenSaverInhibitor(std::make_unique<ScreenSaverInhibitor>(std::make_unique<CountingScreenSaver>(&held)));
    // Reported twice on purpose: a repeated "playing" must not take a second hold, since one
    // release would then leave the display awake for good.
    engine->reportCore(1);
    engine->reportCore(1);
    ASSERT_TRUE(waitFor([&] { return held == 1; }));
    PlayerWindow* window = pwc->playerWindow();
    struct Row {
        int core;
        int heldAfterRestore;
    } rows[] = {{1, 1}, {2, 0}};
    for (const Row& row : rows) {
        if (row.core == 2) engine->reportCore(2);
        // The state has to be in the controller before the window is minimised, because on
        // restoring it decides whether the hold is taken again: yes for core 1, no for core 2.
        ASSERT_TRUE(waitFor([&] { return pwc->GetPlayerCoreState() == row.core; }));
        window->setWindowState(Qt::WindowMinimized);
        drainEvents();
        EXPECT_EQ(held, 0) << row.core;
        window->setWindowState(Qt::WindowNoState);
        drainEvents();
        EXPECT_EQ(held, row.heldAfterRestore) << row.core;
    }
}

// What the usage log hears of the overlays, whole.
class UsageRecorder : public PlaybackEventListener {
public:
    // Keeps whole events of every kind; the tests pick out those they are about.
    void playbackEvent(const PlaybackEvent& event) override { heard.append(event); }
    QList<PlaybackEvent> heard;
};

// The parts of an event the overlays decide.
struct Usage {
    PlaybackEventKind kind;
    QString tvId;
    QString type;
    qint64 value;
};

// Makes episodes of one album with tvIds that follow each other: a count of 3 from "21" gives 21,
// 22 and 23. The orders start at 1, hence the - 1 when the id is worked out.
KVideoList episodes(int count, const QString& firstTvId = QStringLiteral("21")) {
    KVideoList list;
    for (int order = 1; order <= count; ++order) {
        auto video = std::make_shared<KVideo>();
        video->setTvId(QString::number(firstTvId.toInt() + order - 1));
        video->setAlbumId(QStringLiteral("100"));
        video->setVideoorder(order);
        video->setVidlist({KVid{QStringLiteral("v%1").arg(order), 2}});
        list << video;
    }
    return list;
}

// Each row does one thing and lists the exact events expected. Type "1" is a pause from the bar
// and "2" one from the picture; the value is 1 for pausing and 0 for resuming. A click on the
// slider without a drag gives no event. The lambdas reach engine and frame through this, so they
// find the new player after a row's restart.
TEST_F(OverlaySeekTest, TheBarAndTheSliderReportTheirUsage) {
    using K = PlaybackEventKind;
    struct Row {
        const char* name;
        std::function<void()> act;
        QList<Usage> want;
    };
    auto drag = [this](double x) {
        slider()->pointerPressed(QPointF(200, 10));
        slider()->pointerDragged(QPointF(x, 10));
        slider()->pointerReleased(QPointF(x, 10));
    };
    const Row rows[] = {
        {"pause_from_the_bar", [&] { engine->setCore(1); frame->controlBar()->delegate()->playButtonClicked(); },
         {{K::PauseClicked, "7", "1", 1}}},
        {"resume_from_the_bar", [&] { engine->setCore(2); frame->controlBar()->delegate()->playButtonClicked(); },
         {{K::PauseClicked, "7", "1", 0}}},
        {"pause_from_the_picture", [&] { engine->setCore(1); pwc->togglePlayStopInMovieViewOrKeyBoard(); },
         {{K::PauseClicked, "7", "2", 1}}},
        {"drag_and_release", [&] { drag(317); }, {{K::SliderDragged, "7", "1", 0}}},
        // Counted as a drag even where the preview refuses the seek.
        {"drag_past_the_preview", [&] { setTryAndSeeEnd(360000); drag(417); }, {{K::SliderDragged, "7", "1", 0}}},
        {"click_without_a_drag", [&] { click(317); }, {}},
        {"next_episode_is_the_new_ones",
         [&] {
             // Video 21 is playing and the list holds 21 to 23, so the event must name 22, the
             // episode moved to. Without a list there is nowhere to go, and the event names the
             // current video, 7.
             pwc->playMovieByInfo(onlineInfo(QStringLiteral("21")), false);
             pwc->setCurrentVideoList(episodes(3));
             frame->controlBar()->delegate()->nextSerieButtonClicked();
         },
         {{K::NextEpisodeClicked, "22", {}, 0}}},
        {"next_episode_without_a_list",
         [&] { pwc->setCurrentVideoList({}); frame->controlBar()->delegate()->nextSerieButtonClicked(); },
         {{K::NextEpisodeClicked, "7", {}, 0}}},
    };
    // The player reports other kinds as well; these three are compared, so that an unrelated event
    // does not fail a row.
    const QList<K> watched = {K::PauseClicked, K::SliderDragged, K::NextEpisodeClicked};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // For the first row the fixture has just been set up by the framework, so the restart is
        // left out.
        if (&row != rows) {  // each row from a fresh player
            TearDown();
            SetUp();
        }
        engine->reportWaiting(false);  // opened: the play button pauses
        drainEvents();
        UsageRecorder recorder;
        // Added after the setup and removed right after the action: the recorder hears this row's
        // events alone, and the controller is not left with a pointer to a local that is gone.
        pwc->addPlaybackEventListener(&recorder);
        row.act();
        pwc->removePlaybackEventListener(&recorder);
        QList<Usage> heard;
        for (const PlaybackEvent& e : recorder.heard) {
            if (watched.contains(e.kind)) heard << Usage{e.kind, e.video ? e.video->tvId() : QString(), e.type, e.value};
        }
        // Ends the test on a different count, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(heard.size(), row.want.size());
        for (qsizetype i = 0; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i].kind, row.want[i].kind);
            EXPECT_EQ(heard[i].tvId, row.want[i].tvId);
            EXPECT_EQ(heard[i].type, row.want[i].type);
            EXPECT_EQ(heard[i].value, row.want[i].value);
        }
    }
}

// The same drag that counts as one SliderDragged on the local engine. With the television casting,
// it goes there as a seek and must leave no usage event.
TEST_F(OverlaySeekTest, ASliderSeekOnTheTelevisionIsNotCounted) {
    auto tv = std::make_shared<SlowTelevision>();
    tv->answer();
    QueuedCastControl cast(tv);
    cast.setCasting(true);
    pwc->setCastControl(&cast);
    UsageRecorder recorder;
    pwc->addPlaybackEventListener(&recorder);
    slider()->pointerPressed(QPointF(200, 10));
    slider()->pointerDragged(QPointF(317, 10));
    slider()->pointerReleased(QPointF(317, 10));
    pwc->removePlaybackEventListener(&recorder);
    ASSERT_TRUE(cast.waitForDone(5000));
    pwc->setCastControl(nullptr);
    for (const auto& h : recorder.heard) EXPECT_NE(h.kind, PlaybackEventKind::SliderDragged);
}

// Playing a finished local file again is reported as a new local play with a source of its own:
// "06" from the bar, "05" from the completion view, not the "03" it was opened with. An online
// video seeks back to the start in the same way but reports no local play.
TEST_F(OverlaySeekTest, ALocalFilePlayedAgainFromItsEndIsReportedByWhereItCameFrom) {
    const QString path = home.path() + QStringLiteral("/movie.mkv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    struct Row {
        const char* name;
        bool local;
        bool fromBar;  // else the completion view's replay
        const char* source;
    } rows[] = {{"bar_at_the_end", true, true, "06"},
                {"completion_view", true, false, "05"},
                {"online_video_at_the_end", false, true, nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.local) {
            // The engine remembers calls from earlier rows, so the test waits for the count to
            // grow, not for it to be above zero.
            const int before = engine->count(QStringLiteral("PrepareMovie"));
            pwc->playLocalMovieByFilePath(path, QStringLiteral("03"));
            ASSERT_TRUE(waitFor([&] { return engine->count(QStringLiteral("PrepareMovie")) > before; }));
        } else {
            pwc->playMovieByInfo(onlineInfo(QStringLiteral("8")), false);
        }
        engine->setState(KrelPlayer::kStateEnded);
        // Cleared after the opening, and the recorder is added later still, so the seek and the
        // events below come from playing again.
        engine->clearCalls();
        UsageRecorder recorder;
        pwc->addPlaybackEventListener(&recorder);
        if (row.fromBar) {
            frame->controlBar()->delegate()->playButtonClicked();
        } else {
            frame->completionView()->replay();
        }
        pwc->removePlaybackEventListener(&recorder);
        EXPECT_EQ(engine->lastArg(QStringLiteral("SeekTo")).toLongLong(), 0);
        QStringList sources;
        for (const auto& h : recorder.heard) {
            if (h.kind == PlaybackEventKind::LocalPlayResult) {
                sources << h.localSource;
                EXPECT_EQ(h.type, QStringLiteral("0"));
            }
        }
        EXPECT_EQ(sources, row.source ? QStringList{QString::fromLatin1(row.source)} : QStringList{});
    }
}

// Despite its name, hideSeriesGuessBtn can show as well as hide. More than one episode enables
// next and shows the series button where the width allows, so at 500 next is on while series stays
// away. A list of one changes nothing.
TEST_F(OverlaySeekTest, TheEpisodeListDecidesTheEpisodeButtons) {
    struct Row {
        const char* name;
        bool film;
        int episodes;
        int width;
        bool seriesShown, nextEnabled;  // before: hidden and off
    } rows[] = {
        {"series_of_three", false, 3, 600, true, true},
        {"series_at_500_wide", false, 3, 500, false, true},
        {"one_entry_leaves_them", false, 1, 600, false, false},
        {"film", true, 3, 600, false, false},
    };
    PlayControlBar* bar = frame->controlBar();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto info = onlineInfo(QStringLiteral("21"));
        if (row.film) info->setCategoryId(1);  // a film
        pwc->playMovieByInfo(info, false);
        pwc->playerWindow()->resize(row.width, 400);
        pwc->setCurrentVideoList(episodes(row.episodes));
        // Both start hidden and off, so a true in the row has to be the work of the call below.
        bar->hideSeriesButton(true);
        bar->setNextSerieButtonState(false);
        frame->hideSeriesGuessBtn();
        EXPECT_EQ(!bar->seriesButton()->isHidden(), row.seriesShown);
        EXPECT_EQ(bar->nextSerieButton()->isEnabled(), row.nextEnabled);
    }
    // A film turns off what a series had turned on.
    auto film = onlineInfo(QStringLiteral("21"));
    film->setCategoryId(1);
    pwc->playMovieByInfo(film, false);
    pwc->setCurrentVideoList(episodes(3));
    // The film row in the table started with both already off and could not tell "turned off" from
    // "left alone". Here they start on, so the call itself must turn them off.
    bar->hideSeriesButton(false);
    bar->setNextSerieButtonState(true);
    frame->hideSeriesGuessBtn();
    EXPECT_TRUE(bar->seriesButton()->isHidden());
    EXPECT_FALSE(bar->nextSerieButton()->isEnabled());
}

// From 22 the next is 23, the last, where the button goes off. Called from 23 all the same, the
// step wraps to 21. A video that is not in the list, 99, also leads to the first, and in both
// cases the button is on again.
TEST_F(OverlaySeekTest, NextEpisodeWrapsToTheFirstAndTheButtonIsOffOnTheLast) {
    KVideoList list;
    for (int order = 1; order <= 3; ++order) {
        auto video = std::make_shared<KVideo>();
        video->setTvId(QString::number(20 + order));
        video->setAlbumId(QStringLiteral("100"));
        video->setVideoorder(order);
        video->setVidlist({KVid{QStringLiteral("v%1").arg(order), 2}});
        list << video;
    }
    pwc->setCurrentVideoList(list);
    struct Row {
        const char* from;
        const char* played;
        bool enabled;
    } rows[] = {{"22", "23", false}, {"23", "21", true}, {"99", "21", true}};
    PlayControlBar* bar = frame->controlBar();
    for (const Row& row : rows) {
        pwc->playMovieByInfo(onlineInfo(QString::fromLatin1(row.from)), false);
        // Given again once the row's video has started, so the step is decided by that video and
        // the full list, not by what the row before left behind.
        pwc->setCurrentVideoList(list);
        bar->delegate()->nextSerieButtonClicked();
        EXPECT_EQ(pwc->playinfo()->tvId(), QString::fromLatin1(row.played)) << row.from;
        EXPECT_EQ(bar->nextSerieButton()->isEnabled(), row.enabled) << row.from;
    }
}

}  // namespace
