// Casting from the player window through the real casting stack, to a fake
// television of the service and a fake renderer on networks the test makes.
#include "casting/CGLocalPushController.h"
#include "casting/CGUpnp.h"
#include "casting/CGUpnpMediaController.h"
#include "casting/KW_DLNAFramework/KW_ControlPoint.h"
#include "plugins/devicewindow/DLNADeviceWindow.h"
#include "player/DeviceWindowLoader.h"
#include "casting/player/PlayerCastStack.h"
#include "foundation/ThemeManager.h"
#include "platform/UserDefaults.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PlayControlBar.h"
#include "ui/ColorTextButton.h"
#include "foundation/AppGlobals.h"
#include "player/CastMessages.h"
#include "player/DLNAScreenView.h"
#include "player/PlayerCasting.h"
#include "player/PlayerKeyHandler.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "tests/player/FakeEngineWindow.h"
#include "tests/player/FakePlayerEngine.h"
#include "tests/support/TestEnvironment.h"

#include "FakeUpnpDevice.h"
#include "NetLab.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

bool waitLong(const std::function<bool()>& done) { return waitFor(done, 20000); }

class CastingFromThePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        if (!NetLab::available(&why)) GTEST_SKIP() << "casting network tests skipped: " << why.toStdString();
        auto upnp = std::make_unique<CGUpnp>(CGUpnp::programFolders());
        upnp->setDocumentRoot(home.path());
        upnp->setResourceFolder(QStringLiteral(MC_RESOURCES_BUILD_DIR "/casting"));
        KW_ControlPoint::Timings t;
        t.houseKeepingMs = 250;
        t.probeTimeoutMs = 300;
        t.heartBeatMs = 400;
        t.searchPeriodMs = 300;
        upnp->controlPoint()->setTimings(t);
        upnp->setFindDeviceType(0);
        stack = std::make_shared<PlayerCastStack>(std::move(upnp));
        pwc = std::make_unique<PlayerWindowController>();
        useFakeEngine(*pwc, engine);
        pwc->casting().setStack(stack);
        pwc->showWindow();
        pwc->playerWindow()->resize(800, 500);
    }
    void TearDown() override {
        if (pwc) pwc->closePlayerWindow();
        waitFor([] { return false; }, 300);
        pwc.reset();
    }
    // The device window's search, until `count` devices are listed; it
    // begins once the devices' start-up goodbyes are out, so none takes a
    // listed device away again.
    bool find(int count) {
        if (!FakeUpnpDevice::waitForAnnouncements()) return false;
        pwc->casting().searchDLNADevice();
        return waitLong([&] { return pwc->casting().devices().size() >= count; });
    }
    // The play key acts on what the player last heard from the renderer,
    // which its next poll tells; an answer sent while the renderer was still
    // starting may be on its way yet. Forgotten here, it is true again only
    // once an answer says it plays.
    bool waitUntilThePlayerHearsItPlays() {
        pwc->casting().setRendererPlaying(false);
        return waitLong([&] { return pwc->casting().isRendererPlaying(); });
    }
    // A generated clip plays here, `atMs` in.
    void playLocal(qint64 atMs) {
        const QString path = home.path() + QStringLiteral("/clip.mp4");
        ASSERT_TRUE(QFile::copy(QStringLiteral(MC_CLIPS_DIR "/clip-a-1.mp4"), path));
        pwc->playLocalMovieByFilePath(path, QStringLiteral("03"));
        ASSERT_TRUE(waitFor([&] { return engine->count(QStringLiteral("PrepareMovie")) > 0; }));
        engine->setState(16);
        engine->setCore(1);
        engine->setTimes(atMs, 600000);
    }
    // A local file playing here `atMs` in, cast to the one renderer found.
    void castLocalToTheRenderer(qint64 atMs) {
        playLocal(atMs);
        ASSERT_TRUE(find(1));
        cast(pwc->casting().devices().entries().first());
        ASSERT_TRUE(pwc->isCasting());
    }
    QString cast(const CastDeviceList::Entry& e) {
        pwc->casting().DLNAToDevice({{"deviceName", e.deviceName}, {"deviceUDN", e.deviceUDN}, {"deviceUUID", e.deviceUUID}});
        waitLong([&] { return pwc->isCasting(); });
        return e.deviceName;
    }

    TestHome home;
    NetLab lab;
    std::shared_ptr<PlayerCastStack> stack;
    std::unique_ptr<PlayerWindowController> pwc;
    FakePlayerEngine* engine = nullptr;
};

QJsonObject json(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// The program's facade goes before the player's stack that borrows it; once
// stopped or gone, nothing reaches the stack's callbacks.
TEST(CastingFacade, StopClearsTheDelegatesAndABorrowingStackOutlivesIt) {
    auto upnp = std::make_unique<CGUpnp>(CGUpnp::programFolders());
    auto stack = std::make_shared<PlayerCastStack>(upnp.get());
    upnp->mediaController()->setDelegate(stack.get());
    upnp->pushController()->SetDelegate(stack.get());
    ASSERT_EQ(upnp->pushController()->delegate(), stack.get());
    upnp->stop();
    EXPECT_EQ(upnp->mediaController()->delegate(), nullptr);
    EXPECT_EQ(upnp->pushController()->delegate(), nullptr);
    upnp->mediaController()->setDelegate(stack.get());
    upnp.reset();
    stack.reset();
}

TEST_F(CastingFromThePlayer, AnOnlineVideoIsPushedDrivenAndBroughtBack) {
    FakeTelevision::Options o;
    // No private port: every message goes as the action's text.
    o.headers = {{QStringLiteral("RAVLODEVICE"), QStringLiteral("3")}};
    o.listenPort = 0;
    FakeTelevision tv(lab.addHost(), o);
    isSignedIn.store(false);
    pwc->playMovieByInfo(onlineVideo(QStringLiteral("202861101"), QStringLiteral("20286110101")), false);
    engine->setState(16);
    engine->setCore(1);
    engine->setTimes(754000, 3600000);
    ASSERT_TRUE(find(1));
    const CastDeviceList::Entry entry = pwc->casting().devices().entries().first();
    EXPECT_EQ(CastDeviceList::key(entry.deviceUDN), CastDeviceList::key(tv.udn()));
    cast(entry);
    ASSERT_TRUE(pwc->isCasting());
    ASSERT_TRUE(waitLong([&] { return !tv.messages().isEmpty(); }));
    const QJsonObject push = json(tv.messages().first());
    EXPECT_EQ(push.value("control").toString(), QStringLiteral("pushvideo"));
    const QJsonObject value = push.value("value").toObject();
    EXPECT_EQ(value.value("aid").toString(), QStringLiteral("202861101"));
    EXPECT_EQ(value.value("tvid").toString(), QStringLiteral("20286110101"));
    EXPECT_EQ(value.value("history").toString(), QStringLiteral("754000"));
    EXPECT_EQ(value.value("auth").toString(), QString());

    // The controls reach the television; the engine stays paused.
    engine->clearCalls();
    pwc->keyHandler().keyDown(PlayerKeyHandler::Space);
    pwc->keyHandler().keyDown(PlayerKeyHandler::Right);
    pwc->seekTo(317000, 0);
    ASSERT_TRUE(waitLong([&] { return tv.messages().contains(QString::fromUtf8(CastMessages::seekTo(317000))); }));
    EXPECT_TRUE(tv.messages().contains(QString::fromUtf8(CastMessages::click())));
    EXPECT_TRUE(tv.messages().contains(QString::fromUtf8(CastMessages::stepSeek())));
    EXPECT_EQ(engine->count(QStringLiteral("SeekTo")), 0);

    // Back on the computer, five seconds before where the television was.
    tv.setReply(FakeTelevision::Reply::Result, QStringLiteral(R"({"value":{"time_stamp":65000}})"));
    pwc->casting().stopDLNAToMac();
    EXPECT_FALSE(pwc->isCasting());
    ASSERT_TRUE(waitLong([&] { return engine->count(QStringLiteral("SeekTo")) > 0; }));
    EXPECT_EQ(engine->lastArg(QStringLiteral("SeekTo")).toLongLong(), 60000);
    ASSERT_TRUE(waitLong([&] { return tv.messages().contains(QString::fromUtf8(CastMessages::goBack())); }));
    EXPECT_EQ(engine->count(QStringLiteral("Resume")), 1);
}

TEST_F(CastingFromThePlayer, ALocalFilePlaysOnTheRendererAndComesBackNearItsPosition) {
    FakeRenderer renderer(lab.addHost(), QStringLiteral("书房"));
    // It drops a seek made before it plays, as real renderers do.
    renderer.setStartDelay(600);
    ASSERT_NO_FATAL_FAILURE(castLocalToTheRenderer(90000));
    // Played there from where it was here.
    ASSERT_TRUE(waitLong([&] { return renderer.state() == QLatin1String("PLAYING"); }));
    ASSERT_TRUE(waitLong([&] { return renderer.seekTargets().contains(QStringLiteral("00:01:30")); }));
    EXPECT_EQ(renderer.position(), 90);
    EXPECT_TRUE(renderer.droppedSeeks().isEmpty());
    EXPECT_FALSE(renderer.fetches().isEmpty());

    // Paused from the control bar's key, then seventy-five seconds in.
    ASSERT_TRUE(waitUntilThePlayerHearsItPlays());
    pwc->keyHandler().keyDown(PlayerKeyHandler::Space);
    ASSERT_TRUE(waitLong([&] { return renderer.state() == QLatin1String("PAUSED_PLAYBACK"); })) << renderer.state().toStdString();
    pwc->seekTo(75000, 0);
    ASSERT_TRUE(waitLong([&] { return renderer.seekTargets().contains(QStringLiteral("00:01:15")); }));

    // Returning stops the renderer and resumes here five seconds earlier.
    engine->clearCalls();
    pwc->casting().stopDLNAToMac();
    ASSERT_TRUE(waitLong([&] { return engine->count(QStringLiteral("SeekTo")) > 0; }));
    EXPECT_EQ(engine->lastArg(QStringLiteral("SeekTo")).toLongLong(), 70000);
    ASSERT_TRUE(waitLong([&] { return renderer.state() == QLatin1String("STOPPED"); }));
}

// As a user meets it: a local file at 0:20, the control bar's casting button,
// the renderer picked in the device window; it plays there from 0:20 (a real
// renderer drops a seek before it plays), then pause, a seek and the return.
TEST_F(CastingFromThePlayer, JourneyALocalFileCastAtTwentySecondsPlaysThereAndComesBack) {
    ThemeManager theme;
    DeviceWindowLoader host(theme, QString());
    DLNADeviceWindowController* window = nullptr;
    pwc->casting().setDeviceWindowFactory([&] {
        auto made = std::make_unique<DLNADeviceWindowController>(host);
        window = made.get();
        return made;
    });
    FakeRenderer renderer(lab.addHost(), QStringLiteral("书房"));
    renderer.setStartDelay(600);
    playLocal(20000);
    ASSERT_TRUE(find(1));

    bool picked = false;
    QTimer::singleShot(0, [&] {
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->window()->rows().size(), 1);
        Q_EMIT window->window()->rows().at(0)->clicked();
        picked = true;
    });
    QElapsedTimer sinceCast;
    sinceCast.start();
    Q_EMIT pwc->overlays()->controlBar()->expendScreenButton()->clicked();
    ASSERT_TRUE(picked);
    ASSERT_TRUE(waitLong([&] { return pwc->isCasting(); }));
    ASSERT_TRUE(waitLong([&] { return renderer.position() == 20 && renderer.state() == QLatin1String("PLAYING"); }));
    // Noted, not held to: the network of a loaded machine sets the time.
    RecordProperty("ms_until_playing_at_20s", int(sinceCast.elapsed()));
    EXPECT_TRUE(renderer.droppedSeeks().isEmpty());
    EXPECT_EQ(engine->count(QStringLiteral("SeekTo")), 0);

    ASSERT_TRUE(waitUntilThePlayerHearsItPlays());
    pwc->keyHandler().keyDown(PlayerKeyHandler::Space);
    ASSERT_TRUE(waitLong([&] { return renderer.state() == QLatin1String("PAUSED_PLAYBACK"); }));
    pwc->seekTo(45000, 0);
    ASSERT_TRUE(waitLong([&] { return renderer.position() == 45; }));

    engine->clearCalls();
    Q_EMIT pwc->casting().screen()->returnToMacButton()->clicked();
    ASSERT_TRUE(waitLong([&] { return engine->count(QStringLiteral("SeekTo")) > 0; }));
    EXPECT_FALSE(pwc->isCasting());
    EXPECT_EQ(engine->lastArg(QStringLiteral("SeekTo")).toLongLong(), 40000);
    ASSERT_TRUE(waitLong([&] { return renderer.state() == QLatin1String("STOPPED"); }));
}

// The other kind of real renderer: "PLAYING" at once after Play, a seek
// before it can seek answered 200 OK and dropped, its duration known only
// once it can. It still starts where the video was here, and the control
// bar's clock goes on with it.
TEST_F(CastingFromThePlayer, ARendererThatSaysItPlaysBeforeItCanSeekStartsAtTheLocalPosition) {
    FakeRenderer renderer(lab.addHost(), QStringLiteral("书房"));
    renderer.setEagerStart(1500);
    ASSERT_NO_FATAL_FAILURE(castLocalToTheRenderer(20000));
    ASSERT_TRUE(waitLong([&] { return renderer.seekTargets().contains(QStringLiteral("00:00:20")); }));
    EXPECT_FALSE(renderer.droppedSeeks().isEmpty());
    const qint64 at = renderer.position();
    EXPECT_GE(at, 20);
    EXPECT_LE(at, 22);
    ASSERT_TRUE(waitLong([&] { return !pwc->casting().isHoldingStart(); }));
    PlayControlBar* bar = pwc->overlays()->controlBar();
    ASSERT_TRUE(waitLong([&] { return bar->currentTimeText() >= QStringLiteral("00:22"); })) << bar->currentTimeText().toStdString();
    EXPECT_LE(bar->currentTimeText(), QStringLiteral("00:40"));
    // Where the television is, not where the video stopped here.
    EXPECT_EQ(engine->count(QStringLiteral("SeekTo")), 0);
}

// A renderer that reports "2583333333333:0:0": a time past what milliseconds
// hold is no position, for the clock nor for a step from it.
TEST_F(CastingFromThePlayer, ARendererPositionPastWhatAClockHoldsMovesNothing) {
    FakeRenderer renderer(lab.addHost(), QStringLiteral("书房"));
    ASSERT_NO_FATAL_FAILURE(castLocalToTheRenderer(30000));
    ASSERT_TRUE(waitLong([&] { return renderer.seekTargets().contains(QStringLiteral("00:00:30")); }));
    PlayControlBar* bar = pwc->overlays()->controlBar();
    ASSERT_TRUE(waitLong([&] { return bar->currentTimeText() == QStringLiteral("00:30"); }));
    renderer.setReportedPosition(QStringLiteral("2583333333333:0:0"));
    const qsizetype seeks = renderer.seekTargets().size();
    const qsizetype asked = renderer.actions().count(QStringLiteral("GetPositionInfo"));
    pwc->keyHandler().keyDown(PlayerKeyHandler::Right);
    // The step's question and a few of the clock's have been answered.
    ASSERT_TRUE(waitLong([&] { return renderer.actions().count(QStringLiteral("GetPositionInfo")) >= asked + 4; }));
    EXPECT_EQ(renderer.seekTargets().size(), seeks) << renderer.seekTargets().join(" ").toStdString();
    EXPECT_EQ(bar->currentTimeText(), QStringLiteral("00:30"));
    EXPECT_TRUE(pwc->isCasting());
}

// A renderer that hangs leaves the list, and the casting screen says the
// connection is lost; answering again it is back, and so is the screen's tip.
TEST_F(CastingFromThePlayer, AHungRendererThatAnswersAgainTakesTheLostTipAway) {
    FakeRenderer renderer(lab.addHost(), QStringLiteral("书房"));
    ASSERT_NO_FATAL_FAILURE(castLocalToTheRenderer(20000));
    ASSERT_TRUE(waitLong([&] { return renderer.seekTargets().contains(QStringLiteral("00:00:20")); }));
    DLNAScreenView* screen = pwc->casting().screen();
    renderer.freeze();
    ASSERT_TRUE(waitLong([&] {
        return screen->tip() == QStringLiteral("连接已失效，暂时无法控制已投屏的设备，可尝试退出后重新连接");
    }));
    EXPECT_TRUE(pwc->casting().devices().entries().isEmpty());
    renderer.thaw();
    ASSERT_TRUE(waitLong([&] { return !pwc->casting().devices().entries().isEmpty(); }));
    EXPECT_EQ(screen->tip(), QStringLiteral("请确保电视支持此类格式的视频播放"));
    EXPECT_TRUE(pwc->isCasting());
}

TEST_F(CastingFromThePlayer, ATelevisionThatGoesAwayLeavesTheLostTip) {
    FakeTelevision::Options o;
    o.headers = {{QStringLiteral("RAVLODEVICE"), QStringLiteral("3")}};
    o.listenPort = 0;
    auto tv = std::make_unique<FakeTelevision>(lab.addHost(), o);
    pwc->playMovieByInfo(onlineVideo(QStringLiteral("1"), QStringLiteral("11")), false);
    engine->setState(16);
    ASSERT_TRUE(find(1));
    cast(pwc->casting().devices().entries().first());
    ASSERT_TRUE(pwc->isCasting());
    tv->withdraw();
    ASSERT_TRUE(waitLong([&] { return pwc->casting().devices().size() == 0; }));
    EXPECT_EQ(pwc->casting().screen()->tip(), QString::fromUtf8(DLNAScreenView::kLostTip));
    EXPECT_TRUE(pwc->isCasting());
}

}  // namespace
