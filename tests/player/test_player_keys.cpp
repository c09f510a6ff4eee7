// The player's keys, trackpad gestures and 15-second seeks.
#include "player/CastControl.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/VolumeModel.h"
#include "platform/NotificationCenter.h"
#include "tests/player/FakeEngineWindow.h"
#include "tests/player/FakePlayerEngine.h"
#include "tests/support/TestEnvironment.h"
#include "player/PlayerKeyHandler.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Drives PlayerKeyHandler with key codes, seek requests and trackpad scrolls and compares the
// actions it takes with those expected. One recording object plays both the player and the cast
// renderer: a test sets its public fields to describe the situation, and the calls it records go
// into a single log, so their order across both roles is checked too. Seek targets, key codes and
// gesture decisions are also tested as plain return values. The last test instead sends Qt events
// and notifications to a player window with a fake engine behind it.
constexpr int kPlaying = 16;
// This and kRunning are values for coreState(), which is separate from the player state: a paused
// movie in these tests is state 16 with core 2.
constexpr int kPaused = 2;
constexpr int kRunning = 1;

// Records what the keys do, in one line per action.
class RecordingTarget : public PlayerInputTarget, public CastControl {
public:
    QStringList log;
    int state = kPlaying;
    int core = kRunning;
    qint64 position = 100000;
    qint64 duration = 600000;
    // Kept apart from position because the two serve different checks: the preview limit is held
    // against the slider, while the seek itself starts from position.
    qint64 slider = 100000;
    // Zero means no preview limit. With it, a right arrow at 100000 simply seeks.
    qint64 end = 0;
    bool purchaseShown = false;
    bool fullScreen = false;
    bool online = true;
    // The underscore is needed because casting() already takes the plain name in this class.
    bool casting_ = false;
    bool noticeShown = false;

    int playerState() const override { return state; }
    int coreState() const override { return core; }
    qint64 enginePosition() const override { return position; }
    qint64 engineDuration() const override { return duration; }
    qint64 sliderValue() const override { return slider; }
    qint64 endTime() const override { return end; }
    bool isPurchaseViewShown() const override { return purchaseShown; }
    bool isFullScreen() const override { return fullScreen; }
    bool isOnline() const override { return online; }
    bool isSkipTitleNoticeShown() const override { return noticeShown; }
    // Returned even when casting_ is false, so isCasting() is what tells whether a renderer is in
    // use. The method is const but hands out a mutable pointer, hence the const_cast; the tests
    // create their targets as non-const objects, so writing through it is well defined.
    CastControl* casting() const override { return const_cast<RecordingTarget*>(this); }

    void togglePlayStop() override { log << "toggle"; }
    void toggleResume() override { log << "resume"; }
    void seekTo(qint64 ms) override { log << QStringLiteral("seek %1").arg(ms); }
    void setLastSeek(int source, bool forward) override {
        log << QStringLiteral("source %1 %2").arg(source).arg(forward ? "fwd" : "back");
    }
    void setSliderValue(qint64 ms) override { log << QStringLiteral("slider %1").arg(ms); }
    void showBuyVipView(const QString& reason) override { log << "buy " + reason; }
    void hideSkipTitleNotice() override { log << "hide notice"; }
    void exitFullScreen(const QString& source) override { log << "exit full screen " + source; }
    void closeWindow() override { log << "close"; }
    void miniaturise() override { log << "miniaturise"; }
    void changeVolume(int delta) override { log << QStringLiteral("volume %1").arg(delta); }
    // A seek on a local cast asks for the renderer's position and then sets 53 or 54 here, the
    // same numbers an online cast sends as its short code.
    void setControlCode(int code) override { log << QStringLiteral("control code %1").arg(code); }

    bool isCasting() const override { return casting_; }
    // This and playPause() write lines that no test expects, so a key taking the generic route
    // instead of a cast message or a push call fails the comparison.
    void seek(qint64) override { log << "generic seek"; }
    void playPause() override { log << "generic play pause"; }
    void setVolume(int) override {}
    // The reply callback is dropped, so the tests see what was sent and not what an answer would
    // lead to.
    void sendRavloMessage(const QByteArray& json, int shortCode, std::function<void(const QByteArray&)>) override {
        log << QStringLiteral("cast %1 %2").arg(shortCode).arg(QString::fromUtf8(json));
    }
    void pushPause() override { log << "push pause"; }
    void pushPlay() override { log << "push play"; }
    void pushGetPosition() override { log << "push position"; }
    qint64 lastPosition() const override { return 0; }
};

// Turned into target fields by the parameterised test: Preview sets an end time, both cast modes
// set casting_, and CastLocal also clears online.
enum class Mode { Plain, Preview, CastOnline, CastLocal };

// One row of the key table. The last three fields have defaults, so an ordinary row stops at the
// expected log. The braces fill the fields in order, so a row that needs purchaseShown has to
// spell out core and slider first.
struct KeyCase {
    const char* name;
    Mode mode;
    int key;
    QStringList expected;
    int core = kRunning;
    qint64 slider = 100000;
    bool purchaseShown = false;
};

// Taken from the handler itself, so the cast rows check which message goes with which code and not
// how the message is worded.
const QString kClick = QString::fromUtf8(PlayerKeyHandler::clickMessage());
const QString kSeek = QString::fromUtf8(PlayerKeyHandler::seekMessage());

class PlayerKeys : public ::testing::TestWithParam<KeyCase> {};

// Compares the whole log after a single key, so an extra or misplaced action fails as surely as a
// missing one. An empty list means the key must do nothing.
TEST_P(PlayerKeys, ActAsTheTableSays) {
    const KeyCase& c = GetParam();
    RecordingTarget target;
    target.core = c.core;
    target.slider = c.slider;
    target.purchaseShown = c.purchaseShown;
    // The default slider of 100000 lies well before this end, so a Preview row is inside the
    // preview unless it moves the slider itself.
    if (c.mode == Mode::Preview) target.end = 360000;
    target.casting_ = c.mode == Mode::CastOnline || c.mode == Mode::CastLocal;
    target.online = c.mode != Mode::CastLocal;
    PlayerKeyHandler keys(target);
    keys.keyDown(c.key);
    EXPECT_EQ(target.log, c.expected) << c.name;
}

using K = PlayerKeyHandler;

// From position 100000, left lands on 85000 and right on 115000, and a paused core is resumed
// after the seek. In preview with the slider at 350000, right would reach 365000, past the end at
// 360000, so the slider goes back to 100000 and the purchase view opens instead of a seek. With
// the slider on 360000, space and left do nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayerKeys,
    ::testing::Values(
        KeyCase{"space", Mode::Plain, K::Space, {"toggle"}},
        KeyCase{"space in preview before its end", Mode::Preview, K::Space, {"toggle"}},
        KeyCase{"space in preview past its end", Mode::Preview, K::Space, {}, kRunning, 360000},
        KeyCase{"space under the purchase page", Mode::Preview, K::Space, {}, kRunning, 100000, true},
        KeyCase{"space cast online", Mode::CastOnline, K::Space, {"cast 50 " + kClick}},
        KeyCase{"space cast local", Mode::CastLocal, K::Space, {"push play"}},
        KeyCase{"left", Mode::Plain, K::Left, {"source 2 back", "seek 85000"}},
        KeyCase{"left paused resumes", Mode::Plain, K::Left, {"source 2 back", "seek 85000", "resume"}, kPaused},
        KeyCase{"left in preview", Mode::Preview, K::Left, {"source 2 back", "seek 85000"}},
        KeyCase{"left in preview past its end", Mode::Preview, K::Left, {}, kRunning, 360000},
        KeyCase{"left cast online", Mode::CastOnline, K::Left, {"cast 53 " + kSeek}},
        KeyCase{"left cast local", Mode::CastLocal, K::Left, {"push position", "control code 53"}},
        KeyCase{"right", Mode::Plain, K::Right, {"source 2 fwd", "seek 115000"}},
        KeyCase{"right paused resumes", Mode::Plain, K::Right, {"source 2 fwd", "seek 115000", "resume"}, kPaused},
        KeyCase{"right near the preview's end", Mode::Preview, K::Right, {"slider 100000", "buy 2"}, kRunning, 350000},
        KeyCase{"right in preview", Mode::Preview, K::Right, {"source 2 fwd", "seek 115000"}},
        KeyCase{"right under the purchase page", Mode::Plain, K::Right, {}, kRunning, 100000, true},
        KeyCase{"right cast online", Mode::CastOnline, K::Right, {"cast 54 " + kSeek}},
        KeyCase{"right cast local", Mode::CastLocal, K::Right, {"push position", "control code 54"}},
        KeyCase{"escape, not full screen", Mode::Plain, K::Escape, {}},
        KeyCase{"w", Mode::Plain, K::W, {"close"}},
        KeyCase{"w cast", Mode::CastOnline, K::W, {"close"}},
        KeyCase{"m", Mode::Plain, K::M, {"miniaturise"}},
        KeyCase{"m cast", Mode::CastLocal, K::M, {"miniaturise"}},
        KeyCase{"down", Mode::Plain, K::Down, {"volume -20"}},
        KeyCase{"up cast", Mode::CastOnline, K::Up, {"volume 20"}},
        KeyCase{"another letter", Mode::Plain, 0, {}},
        KeyCase{"another letter cast", Mode::CastOnline, 0, {}}));

// KeyCase has no field for full screen, so the acting half of Escape is checked here; its row in
// the table expects an empty log.
TEST(PlayerKeysMore, EscapeLeavesFullScreenWithSourceFour) {
    RecordingTarget target;
    target.fullScreen = true;
    PlayerKeyHandler(target).keyDown(K::Escape);
    EXPECT_EQ(target.log, QStringList{"exit full screen 4"});
}

// Nothing in the target changes between the presses, so the alternation has to come from what the
// handler remembers. That is why one handler takes all three, and why the first press is expected
// to push play.
TEST(PlayerKeysMore, SpaceFlipsTheCastRendererOnEveryPress) {
    RecordingTarget target;
    target.casting_ = true;
    target.online = false;
    PlayerKeyHandler keys(target);
    keys.keyDown(K::Space);
    keys.keyDown(K::Space);
    keys.keyDown(K::Space);
    EXPECT_EQ(target.log, (QStringList{"push play", "push pause", "push play"}));
}

// A Qt key without a code gives -1. The table's "another letter" rows use 0, which must not
// trigger anything either.
TEST(PlayerKeysMore, QtKeysMapToTheCodesAndOnlyThese) {
    EXPECT_EQ(K::keyCodeForQtKey(Qt::Key_W), K::W);
    EXPECT_EQ(K::keyCodeForQtKey(Qt::Key_M), K::M);
    EXPECT_EQ(K::keyCodeForQtKey(Qt::Key_Space), K::Space);
    EXPECT_EQ(K::keyCodeForQtKey(Qt::Key_Q), -1);
    EXPECT_EQ(K::keyCodeForQtKey(Qt::Key_Return), -1);
}

struct SeekCase {
    qint64 position;
    qint64 delta;
    qint64 duration;
    qint64 target;
};

// The sum is held between 0 and the duration: 10000 - 15000 = -5000 becomes 0, and 595000 + 15000
// = 610000 becomes 600000. The last two rows land exactly on a bound, 15000 - 15000 and 585000 +
// 15000.
TEST(PlayerSeek, ClampsInsideTheMovie) {
    for (const SeekCase& c : {SeekCase{10000, -15000, 600000, 0}, SeekCase{595000, 15000, 600000, 600000},
                              SeekCase{100000, 15000, 600000, 115000}, SeekCase{0, -15000, 600000, 0},
                              SeekCase{15000, -15000, 600000, 0}, SeekCase{585000, 15000, 600000, 600000}}) {
        EXPECT_EQ(K::seekTarget(c.position, c.delta, c.duration), c.target) << c.position << " " << c.delta;
    }
}

// The player state is the gate, not the core state: five states other than 16 give no seek, while
// state 16 with a paused core still does.
TEST(PlayerSeek, OnlyWhileTheMoviePlays) {
    RecordingTarget target;
    for (int state : {0, 2, 8, 32, 128}) {
        target.state = state;
        PlayerKeyHandler(target).seekForwardOrBackTime(15000);
    }
    EXPECT_TRUE(target.log.isEmpty()) << target.log.join(", ").toStdString();
    target.state = kPlaying;
    target.core = kPaused;
    PlayerKeyHandler(target).seekForwardOrBackTime(-15000);
    // The seek stands alone here, with no source line and no resume although the core is paused.
    // Those lines belong to the keys and swipes that lead to a seek.
    EXPECT_EQ(target.log, QStringList{"seek 85000"});
}

// The same facts would stop the right arrow: 355000 + 15000 = 370000 is past the end at 360000.
// The buttons seek all the same, leave the core paused and report source 1 where the arrows report
// 2.
TEST(PlayerSeek, SliderButtonsNeitherResumeNorCheckThePreview) {
    RecordingTarget target;
    target.core = kPaused;
    target.end = 360000;
    target.slider = 355000;
    PlayerKeyHandler keys(target);
    keys.forwardOrBackButton(true);
    keys.forwardOrBackButton(false);
    // Both seeks start from 100000, because the recorded seekTo() does not move position.
    EXPECT_EQ(target.log, (QStringList{"source 1 fwd", "seek 115000", "source 1 back", "seek 85000"}));
    target.log.clear();
    target.casting_ = true;
    keys.forwardOrBackButton(true);
    // While casting, the button sends what the right arrow sends and sets no source.
    EXPECT_EQ(target.log, QStringList{"cast 54 " + kSeek});
}

struct GestureCase {
    float x;
    float y;
    bool inverted;
    K::Gesture gesture;
};

// The longer axis decides: (1, -30) is volume and (40, 3) is a seek. Equal distances, such as (20,
// 20) or (0, 0), give None. Without inversion a positive y is up and a positive x is back; the
// inverted flag reverses both axes.
TEST(PlayerGestures, Decision) {
    using G = K::Gesture;
    for (const GestureCase& c : {GestureCase{1, -30, false, G::VolumeDown}, GestureCase{1, 30, false, G::VolumeUp},
                                 GestureCase{1, 30, true, G::VolumeDown}, GestureCase{-1, -30, true, G::VolumeUp},
                                 GestureCase{40, 3, false, G::Back}, GestureCase{-40, 3, false, G::Forward},
                                 GestureCase{40, 3, true, G::Forward}, GestureCase{-40, -3, true, G::Back},
                                 GestureCase{20, 20, false, G::None}, GestureCase{-20, 20, false, G::None},
                                 GestureCase{0, 0, false, G::None}}) {
        EXPECT_EQ(K::decideGesture(c.x, c.y, c.inverted), c.gesture) << c.x << " " << c.y << " " << c.inverted;
    }
}

TEST(PlayerGestures, OneStepPerSwipeHoweverLong) {
    using P = K::ScrollPhase;
    RecordingTarget target;
    PlayerKeyHandler keys(target);
    keys.scroll(P::Began, 0, 0, false);
    // Adds up to 25 across and 600 up, yet the whole swipe may give just one volume step of 20.
    for (int i = 0; i < 50; ++i) keys.scroll(P::Changed, 0.5f, 12, false);
    // The end of a swipe must also clear its totals. The next one has no Began, and if 25 and 600
    // were still there its 2 across would be outweighed and read as volume again.
    keys.scroll(P::Ended, 0, 0, false);
    // A short horizontal one seeks by exactly 15 s.
    keys.scroll(P::Changed, 2, 0, false);
    keys.scroll(P::Ended, 0, 0, false);
    EXPECT_EQ(target.log, (QStringList{"volume 20", "source 3 back", "seek 85000"}));
}

TEST(PlayerGestures, WheelWithoutPhasesAndIdleEnginesChangeNothing) {
    using P = K::ScrollPhase;
    RecordingTarget target;
    PlayerKeyHandler keys(target);
    // However far the wheel turns, here 10 times 120, nothing may happen, since these events never
    // form a swipe with a Changed and an Ended phase.
    for (int i = 0; i < 10; ++i) keys.scroll(P::None, 0, 120, false);
    keys.scroll(P::Other, 0, 120, false);
    EXPECT_TRUE(target.log.isEmpty());
    // Swiping with scroll events switched off, or not playing.
    keys.scroll(P::Changed, 0, 40, false, false);
    // The fifth argument is the switch for scroll events; the swipes that do act leave it out.
    keys.scroll(P::Ended, 0, 0, false, false);
    // Outside state 16 a swipe is ignored just as a seek is; 40 up would otherwise be one volume
    // step.
    target.state = 8;
    keys.scroll(P::Changed, 0, 40, false);
    keys.scroll(P::Ended, 0, 0, false);
    EXPECT_TRUE(target.log.isEmpty()) << target.log.join(", ").toStdString();
}

// A forward swipe on a paused core resumes first, where the right arrow resumes after its seek.
// Here 350000 + 15000 = 365000 passes the end at 360000, so no seek follows: the slider returns to
// the position, 100000, and the purchase view opens.
TEST(PlayerGestures, ForwardSwipeResumesFirstAndStopsAtThePreviewEnd) {
    using P = K::ScrollPhase;
    RecordingTarget target;
    target.core = kPaused;
    target.end = 360000;
    target.slider = 350000;
    PlayerKeyHandler keys(target);
    keys.scroll(P::Changed, -30, 1, false);
    keys.scroll(P::Ended, 0, 0, false);
    EXPECT_EQ(target.log, (QStringList{"resume", "slider 100000", "buy 2"}));
    target.log.clear();
    // Without a preview end the same swipe seeks, and the notice is hidden after that.
    target.end = 0;
    target.core = kRunning;
    target.noticeShown = true;
    keys.scroll(P::Changed, -30, 1, false);
    keys.scroll(P::Ended, 0, 0, false);
    EXPECT_EQ(target.log, (QStringList{"source 3 fwd", "seek 115000", "hide notice"}));
}

TEST(PlayerWindowKeys, OnlyThePlayerWindowsKeysReachThePlayer) {
    TestHome home;
    // Handed to useFakeEngine() to be filled in. The ASSERT after showWindow() ends the test
    // before a null pointer could be used.
    FakePlayerEngine* engine = nullptr;
    PlayerWindowController pwc;
    useFakeEngine(pwc, engine);
    pwc.showWindow();
    ASSERT_NE(engine, nullptr);
    engine->setState(16);
    // From 10000, left would reach -5000 and is held at 0, and right gives 25000. The second sum
    // holds because the fake engine's position stays at 10000 after the first seek.
    engine->setTimes(10000, 60000);
    // The in-app browser posts the same name with its own window.
    QWidget browser;
    const QVariantMap right{{"value", QVariantMap{{"key", int(Qt::Key_Right)}, {"modifiers", 0}}}};
    NotificationCenter::defaultCenter().post("PLAYER_WINDOW_KEYDOWN", &browser, right);
    EXPECT_EQ(engine->count("SeekTo"), 0);
    // The player window's own key press, as the window posts it.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier);
    // sendEvent() delivers before it returns, so the engine's calls can be read on the next line.
    QCoreApplication::sendEvent(pwc.playerWindow(), &left);
    EXPECT_EQ(engine->lastArg("SeekTo").toLongLong(), 0);
    // Same name and same data as the browser's post; only the sender differs, and now the key
    // counts.
    NotificationCenter::defaultCenter().post("PLAYER_WINDOW_KEYDOWN", pwc.playerWindow(), right);
    EXPECT_EQ(engine->lastArg("SeekTo").toLongLong(), 25000);
    // Down lowers the volume by 20, on the control bar and the engine.
    pwc.overlays()->controlBar()->volume()->setSoundValue(100);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(pwc.playerWindow(), &down);
    // The arguments of the call come as a list with the volume first: 100 - 20 = 80.
    EXPECT_EQ(engine->lastArg("SetVolume").toList().value(0).toInt(), 80);
    EXPECT_EQ(pwc.soundVolume(), 80);

    // A trackpad swipe down in the window: one volume step.
    const auto wheel = [&](Qt::ScrollPhase phase, QPoint pixels) {
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), pixels, pixels, Qt::NoButton, Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(pwc.playerWindow(), &event);
    };
    // The two updates total 60 down but are one swipe, so the volume goes from 80 to 60 and not to
    // 40.
    wheel(Qt::ScrollBegin, {});
    wheel(Qt::ScrollUpdate, {1, -30});
    wheel(Qt::ScrollUpdate, {0, -30});
    wheel(Qt::ScrollEnd, {});
    EXPECT_EQ(engine->lastArg("SetVolume").toList().value(0).toInt(), 60);
    // A mouse wheel has no phases.
    const int volumeCalls = engine->count("SetVolume");
    // The calls are counted because the last argument alone would not show a further call with the
    // same volume.
    wheel(Qt::NoScrollPhase, {0, -120});
    EXPECT_EQ(engine->count("SetVolume"), volumeCalls);
}

}  // namespace
