// The player window's overlay controls on their own: time text, the control
// bar's buttons, the volume, the slider's arithmetic, the completion view and
// the idle rules under a clock the test moves.
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "player/overlays/ControlBarLayout.h"
#include "player/overlays/DelayedRequests.h"
#include "player/overlays/IdleHider.h"
#include "player/overlays/PlayCompleteTipView.h"
#include "player/overlays/PlayControlBar.h"
#include "player/overlays/PlaySlider.h"
#include "player/overlays/PlayerControllerDelegate.h"
#include "player/overlays/SliderGeometry.h"
#include "player/overlays/TimeText.h"
#include "player/overlays/VolumeModel.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Rows cover both sides of the hour: with Auto, 3599 stays "59:59" and 3600 becomes "01:00:00".
// Never drops the hour instead of folding it into the minutes, so 5025 s (1 h 23 min 45 s) reads
// "23:45" and not "83:45". Zero is a valid time with a text, while a negative one has none.
TEST(TimeText, FormsAroundTheHourAndTheNegativeOnes) {
    struct Row {
        qint64 seconds;
        TimeTextHours hours;
        const char* text;  // null: no text
    } rows[] = {
        {75, TimeTextHours::Auto, "01:15"},          {3725, TimeTextHours::Auto, "01:02:05"},
        {59, TimeTextHours::Auto, "00:59"},          {3600, TimeTextHours::Auto, "01:00:00"},
        {3599, TimeTextHours::Auto, "59:59"},        {5, TimeTextHours::Always, "00:00:05"},
        {5025, TimeTextHours::Never, "23:45"},       {-1, TimeTextHours::Auto, nullptr},
        {-61, TimeTextHours::Always, nullptr},       {0, TimeTextHours::Never, "00:00"},
    };
    for (const Row& row : rows) {
        const QString text = timeText(row.seconds, row.hours);
        if (!row.text) {
            // A null QString is asked for, which is stricter than an empty one: QString tells the
            // two apart, and callers can test for "no time" this way.
            EXPECT_TRUE(text.isNull()) << row.seconds;
        } else {
            EXPECT_EQ(text, QString::fromLatin1(row.text)) << row.seconds;
        }
    }
    // Milliseconds are cut down to whole seconds, not rounded: 59.99 s must still read "00:59",
    // where rounding would show "01:00".
    EXPECT_EQ(timeTextForMs(59990), QStringLiteral("00:59"));
}

// Writes down one short word per click, in order, so a test compares the whole sequence and
// notices an extra or misplaced call as well as a lacking one. The words are the tests' own: the
// expendScreen button is logged as "cast" and the bitStream button as "quality".
class RecordingDelegate : public PlayerControllerDelegate {
public:
    void setButtonClicked() override { clicks << "set"; }
    void playButtonClicked() override { clicks << "play"; }
    void nextSerieButtonClicked() override { clicks << "next"; }
    void downloadButtonClicked() override { clicks << "download"; }
    void maximizeButtonClicked() override { clicks << "maximize"; }
    void subtitleButtonClicked() override { clicks << "subtitle"; }
    void expendScreenButtonClicked() override { clicks << "cast"; }
    void seriesButtonClicked() override { clicks << "series"; }
    void bitStreamButtonClicked() override { clicks << "quality"; }
    void handleChangedSoundValue(qint64 volume) override { volumes << volume; }
    QStringList clicks;
    QList<qint64> volumes;
};

class ControlBarTest : public ::testing::Test {
protected:
    ControlBarTest() : defaults(dir.path() + QStringLiteral("/defaults.plist")) {}

    // Builds a bar in the order the tests rely on: the offline answer and the width are in place
    // before prepareButtonsWithType applies the rules of the type. The bars of one test share the
    // fixture's defaults, which is how a second bar can find the volume a first one stored.
    std::unique_ptr<PlayControlBar> bar(int width, bool offline, qint64 type) {
        auto b = std::make_unique<PlayControlBar>(&defaults);
        // Captured by value because the bar outlives this call and may ask again later, when the
        // parameter no longer exists.
        b->setOfflineDownloadTest([offline] { return offline; });
        b->resize(width, PlayControlBar::kHeight);
        b->show();
        b->prepareButtonsWithType(type);
        return b;
    }
    // The right-hand buttons that show, in a fixed order.
    static QString shown(const PlayControlBar& b) {
        // Joins the names of the buttons that show into one string, so a table row can state the
        // whole expected set and a button too many fails as surely as one too few.
        QStringList out;
        const std::pair<const char*, QWidget*> buttons[] = {
            {"next", b.nextSerieButton()},  {"series", b.seriesButton()}, {"subtitle", b.subtitleButton()},
            {"quality", b.bitStreamButton()}, {"set", b.setButton()},     {"download", b.downloadButton()},
            {"cast", b.expendScreenButton()}};
        for (const auto& [name, button] : buttons) {
            // isHidden() tells whether the button itself was hidden. isVisible() would also depend
            // on its parents being on screen.
            if (!button->isHidden()) out << QString::fromLatin1(name);
        }
        return out.join(QLatin1Char(' '));
    }

    // Declared before defaults on purpose: members are built in this order, so the directory
    // exists when the constructor takes its path, and defaults is destroyed before the directory
    // is removed.
    QTemporaryDir dir;
    UserDefaults defaults;
};

// Pairs of widths pin the limits from both sides. For type 0, set appears at 515 but not at 514,
// and cast at 690 but not at 689. Download needs the offline answer as well as the width: at 900
// without it the button stays away while cast still shows. Type 2 has neither next nor series, so
// below 500 nothing is left.
TEST_F(ControlBarTest, ButtonsByTypeWidthAndOfflineDownload) {
    struct Row {
        qint64 type;
        int width;
        bool offline;
        const char* shown;
    } rows[] = {
        {0, 689, true, "next series quality set download"},
        {0, 690, true, "next series quality set download cast"},
        {0, 499, true, "next"},
        {0, 514, true, "next series"},
        {0, 515, true, "next series set"},
        {0, 610, true, "next series quality set"},
        {0, 650, true, "next series quality set download"},
        {0, 900, false, "next series quality set cast"},
        {1, 539, true, "next series"},
        {1, 540, true, "next series cast"},
        {2, 499, true, ""},
        {2, 500, true, "subtitle"},
        {2, 540, true, "subtitle cast"},
        {7, 540, true, "next series cast"},  // any other type is a downloaded file
    };
    for (const Row& row : rows) {
        auto b = bar(row.width, row.offline, row.type);
        EXPECT_EQ(shown(*b), QString::fromLatin1(row.shown)) << row.type << " " << row.width << " " << row.offline;
    }
}

TEST_F(ControlBarTest, AResizeReappliesTheWidthRulesOfTheStoredType) {
    auto b = bar(800, true, 0);
    // Hidden by hand first, so that its return at 600 can only come from the resize putting the
    // rules in force again. At 600 quality is still missing, as the table above has it from 610,
    // and no second prepareButtonsWithType is needed.
    b->hideSeriesButton(true);
    b->resize(600, PlayControlBar::kHeight);
    EXPECT_EQ(shown(*b), QStringLiteral("next series set"));
    b->resize(480, PlayControlBar::kHeight);
    EXPECT_EQ(shown(*b), QStringLiteral("next"));
}

// Checks the cast button's place against its neighbours instead of fixed coordinates. Its left
// edge lies 42 points left of the reference button's, and its lower edge is measured against the
// level button. The two differ for type 0 with offline download, where download gives the x and
// quality the height; without it quality gives both.
TEST_F(ControlBarTest, CastingButtonOriginFollowsItsReferenceButton) {
    struct Row {
        qint64 type;
        bool offline;
        // Plain function pointers, which lambdas without captures convert to. The return type has
        // to match exactly, hence the explicit -> QWidget* on each row's lambdas.
        QWidget* (*reference)(const PlayControlBar&);
        QWidget* (*level)(const PlayControlBar&);
        int lift;
    } rows[] = {
        {0, true, [](const PlayControlBar& b) -> QWidget* { return b.downloadButton(); },
         [](const PlayControlBar& b) -> QWidget* { return b.bitStreamButton(); }, 2},
        {0, false, [](const PlayControlBar& b) -> QWidget* { return b.bitStreamButton(); },
         [](const PlayControlBar& b) -> QWidget* { return b.bitStreamButton(); }, 2},
        {1, true, [](const PlayControlBar& b) -> QWidget* { return b.volumeButton(); },
         [](const PlayControlBar& b) -> QWidget* { return b.volumeButton(); }, 0},
        {2, true, [](const PlayControlBar& b) -> QWidget* { return b.subtitleButton(); },
         [](const PlayControlBar& b) -> QWidget* { return b.subtitleButton(); }, 2},
    };
    for (const Row& row : rows) {
        auto b = bar(800, row.offline, row.type);
        // Taken while the bar is 800 wide. QRect::bottom() is y + height - 1, so the comparison
        // below adds 1 to the level button's bottom before taking off the lift; y grows downwards,
        // so a lift is subtracted.
        const QRect cast = b->expendScreenButton()->geometry();
        EXPECT_EQ(cast.x(), row.reference(*b)->x() - 42) << row.type << row.offline;
        // Its lower edge level with the reference's, or 2 points above it.
        EXPECT_EQ(cast.y() + cast.height(), row.level(*b)->geometry().bottom() + 1 - row.lift) << row.type;
        // The bar's right edge moving takes it along, at the same distance.
        const int fromRight = b->width() - cast.x();
        b->resize(1000, PlayControlBar::kHeight);
        EXPECT_EQ(b->width() - b->expendScreenButton()->x(), fromRight);
    }
}

// The form of the current time follows the duration, not its own size: under an hour-long video
// 5000 ms reads "00:00:05", so the text keeps its width while playing. One millisecond less than
// the hour, 3599999, keeps both texts in the short form.
TEST_F(ControlBarTest, TimesAroundTheHourAndANewVideoStartsAtZero) {
    auto b = bar(800, true, 0);
    b->setDurationTime(3599999);
    b->setCurrentTime(3599999);
    EXPECT_EQ(b->durationTimeText(), QStringLiteral("/59:59"));
    EXPECT_EQ(b->currentTimeText(), QStringLiteral("59:59"));
    b->setDurationTime(3600000);
    b->setCurrentTime(5000);
    EXPECT_EQ(b->durationTimeText(), QStringLiteral("/01:00:00"));
    EXPECT_EQ(b->currentTimeText(), QStringLiteral("00:00:05"));
    b->setDurationTime(5025000);
    EXPECT_EQ(b->durationTimeText(), QStringLiteral("/01:23:45"));
    // Preparing the buttons again is what marks a new video here: both texts fall back to zero,
    // and the hour form left by the 5025000 ms video goes with them.
    b->prepareButtonsWithType(0);
    EXPECT_EQ(b->currentTimeText(), QStringLiteral("00:00"));
    EXPECT_EQ(b->durationTimeText(), QStringLiteral("/00:00"));
    b->setDurationTime(60000);
    // A position past the duration is shown as it comes, not held at 01:00: 61999 ms is cut to 61
    // s, which reads "01:01".
    b->setCurrentTime(61999);
    EXPECT_EQ(b->currentTimeText(), QStringLiteral("01:01"));
}

TEST_F(ControlBarTest, ClicksReachTheDelegateAndTheBackgroundPostsItsNotification) {
    auto b = bar(800, true, 0);
    RecordingDelegate delegate;
    b->setDelegate(&delegate);
    b->show();
    int posted = 0;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("CLICK_PLAY_CONTROL_WINDOW"), &receiver,
                                                    [&](const Notification&) { ++posted; });
    // Delivers a press straight to the widget, with no release after it, so the buttons are
    // expected to act on the way down. sendEvent returns after the handler has run, so results can
    // be checked at once without an event loop.
    auto press = [](QWidget* w, QPoint at) {
        QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(w, &down);
    };
    press(b->playButton(), QPoint(5, 5));
    press(b->setButton(), QPoint(5, 5));
    EXPECT_EQ(delegate.clicks, (QStringList{"play", "set"}));
    // A press on a button must stop there. If it went on to the bar behind, one click would both
    // play and post the background's notification.
    EXPECT_EQ(posted, 0);
    // sendEvent does no hit testing: the bar itself gets this press, whatever child lies at that
    // point, so this stands for a click on its background.
    press(b.get(), QPoint(400, 4));
    EXPECT_EQ(posted, 1);
}

TEST_F(ControlBarTest, VolumeReachesTheDelegateTruncatedAndIsKept) {
    auto b = bar(800, true, 0);
    EXPECT_EQ(b->soundVolume(), 40);  // nothing stored yet
    RecordingDelegate delegate;
    b->setDelegate(&delegate);
    // 57.9 must arrive as 57 at the delegate and in the defaults alike; rounding would make both
    // 58. Two steps of 20 from there give 97, and a third would reach 117 but stops at 100.
    b->volume()->setSoundValue(57.9);
    EXPECT_EQ(delegate.volumes, QList<qint64>{57});
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("SOUNDVALUE")), 57);
    b->handleSoundValue(+20);
    b->handleSoundValue(+20);
    EXPECT_EQ(b->soundVolume(), 97);
    b->handleSoundValue(+20);
    EXPECT_EQ(b->soundVolume(), 100);
    // A new bar starts where the last left off.
    EXPECT_EQ(bar(800, true, 0)->soundVolume(), 100);
}

// Gives each test a store of its own in a new temporary directory, so "nothing stored yet" is a
// real starting point. Models built within one test share the store, which lets a second model
// stand for the next start of the player.
class VolumeTest : public ::testing::Test {
protected:
    VolumeTest() : defaults(dir.path() + QStringLiteral("/defaults.plist")) {}
    QTemporaryDir dir;
    UserDefaults defaults;
};

TEST_F(VolumeTest, LevelsAndStepsWithinTheScale) {
    // A limit belongs to the level above it: 32.9 is level 1 and 33 level 2, 65.9 is level 2 and
    // 66 level 3. Level 0 takes in a trace such as 0.004, but 0.3 already counts as sound.
    const std::pair<double, int> levels[] = {{0, 0}, {0.004, 0}, {0.3, 1}, {32.9, 1}, {33, 2},
                                             {50, 2}, {65.9, 2}, {66, 3}, {100, 3}};
    for (const auto& [value, level] : levels) EXPECT_EQ(VolumeModel::levelOf(value), level) << value;
    VolumeModel model(&defaults);
    // Steps are held at the ends instead of being refused: 90 + 20 gives 100 and 10 - 20 gives 0.
    // Reaching 0 by stepping counts as muted, just as a call to mute() does.
    model.setSoundValue(90);
    model.step(20);
    EXPECT_EQ(model.soundValue(), 100);
    model.setSoundValue(10);
    model.step(-20);
    EXPECT_EQ(model.soundValue(), 0);
    EXPECT_TRUE(model.isMuted());
    // From the pointer on an 81-point track, held within the scale.
    EXPECT_EQ(VolumeModel::valueAt(-5, 81), 0);
    EXPECT_EQ(VolumeModel::valueAt(200, 81), 100);
    EXPECT_EQ(VolumeModel::valueAt(40.5, 81), 50);
    // A track without length gives 0. Dividing by it would give infinity, which holding within the
    // scale would turn into full volume.
    EXPECT_EQ(VolumeModel::valueAt(10, 0), 0);
}

// Muting and unmuting are heard as ordinary volume changes: the listener gets 70, 0 and 70, one
// signal for each call. The store holds 0 while muted, so the 70 to come back to has to be kept
// apart from SOUNDVALUE.
TEST_F(VolumeTest, MuteAndUnmuteGiveTheVolumeBack) {
    VolumeModel model(&defaults);
    QList<qint64> heard;
    QObject::connect(&model, &VolumeModel::volumeChanged, [&](qint64 v) { heard << v; });
    model.setSoundValue(70);
    model.mute();
    EXPECT_EQ(model.level(), 0);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("SOUNDVALUE")), 0);
    model.unmute();
    EXPECT_EQ(model.soundValue(), 70);
    EXPECT_EQ(heard, (QList<qint64>{70, 0, 70}));
    // A mute at 0.3 keeps the volume saved before.
    model.setSoundValue(0.3);
    // By the levels above 0.3 is still sound, but as a whole number it is 0. Were it saved as the
    // volume to return to, unmuting could give silence; the 70 from the earlier mute is expected
    // instead.
    model.mute();
    model.unmute();
    EXPECT_EQ(model.soundValue(), 70);
}

// The inner block ends the first model before the second is built, so the defaults are all that
// passes between them. Restoring gives 0, since the mute was stored, and unmuting still finds 70,
// so the volume from before the mute must be stored too.
TEST_F(VolumeTest, UnmuteAfterARestartRestoresTheVolumeFromBeforeTheMute) {
    {
        VolumeModel first(&defaults);
        first.restore();
        EXPECT_EQ(first.soundValue(), 40);
        first.setSoundValue(70);
        first.mute();
    }
    VolumeModel second(&defaults);
    second.restore();
    EXPECT_EQ(second.soundValue(), 0);
    second.unmute();
    EXPECT_EQ(second.soundValue(), 70);
}

TEST_F(VolumeTest, UnmuteWithNothingSavedGivesFifty) {
    // A stored 0 with no earlier volume beside it. This is not the same as an empty store, which
    // restores to 40: here the 0 is taken as a mute, and unmuting has to choose a volume of its
    // own, 50.
    defaults.setObject(0, QStringLiteral("SOUNDVALUE"));
    VolumeModel model(&defaults);
    model.restore();
    EXPECT_TRUE(model.isMuted());
    model.unmute();
    EXPECT_EQ(model.soundValue(), 50);
    EXPECT_EQ(model.level(), 2);
}

// The track runs from 17 to 583, leaving 17 points at either end for the step buttons: zone -1 on
// the left, 1 on the right and 0 between. Both track ends belong to the track. Hovering has a
// floor of 5000 ms below which it gives 0, and a release outside the slider is held at the nearer
// end.
TEST(SliderGeometry, ZonesAndValuesOnA600PointSlider) {
    using namespace SliderGeometry;
    const std::pair<double, int> zones[] = {{0, -1}, {16, -1}, {17, 0}, {300, 0}, {583, 0}, {584, 1}, {600, 1}};
    for (const auto& [x, zone] : zones) EXPECT_EQ(zoneAt(x, 600), zone) << x;
    // 566 points of track for 566000 ms: a second a point.
    EXPECT_DOUBLE_EQ(valueAt(17, 600, 566000), 0);
    EXPECT_DOUBLE_EQ(valueAt(583, 600, 566000), 566000);
    EXPECT_DOUBLE_EQ(hoverValueAt(21, 600, 566000), 0);      // 4000 ms: under the floor
    EXPECT_DOUBLE_EQ(hoverValueAt(22, 600, 566000), 5000);   // the floor itself shows
    EXPECT_DOUBLE_EQ(releaseValueAt(700, 600, 566000), 566000);
    EXPECT_DOUBLE_EQ(releaseValueAt(-40, 600, 566000), 0);
}

// A drag gives two values. At x = 300 the posted one is (300 - 17) * 1000 = 283000, and the drawn
// one is 11 points less, 272000. At x = 20 the drawn point would fall left of the track, so
// everything goes to the start: postedX is 17 and postedValue 0, though 20 itself lies on the
// track.
TEST(SliderGeometry, DragTrailsThePointerAndIsHeldAtBothEnds) {
    using namespace SliderGeometry;
    struct Row {
        double x;
        double current, postedX, postedValue;
    } rows[] = {
        {300, 272000, 300, 283000},     // drawn 11 points behind, posted under the pointer
        {900, 566000, 583, 566000},     // past the right end
        {20, 0, 17, 0},                 // past the left end (within the 11 points)
        {-50, 0, 17, 0},
    };
    for (const Row& row : rows) {
        const Drag d = dragAt(row.x, 600, 566000);
        EXPECT_DOUBLE_EQ(d.currentValue, row.current) << row.x;
        EXPECT_DOUBLE_EQ(d.postedX, row.postedX) << row.x;
        EXPECT_DOUBLE_EQ(d.postedValue, row.postedValue) << row.x;
    }
}

TEST(SliderGeometry, NoDurationOrNoTrackGivesZeroNotNaN) {
    using namespace SliderGeometry;
    // The two 17-point ends use up a width of 34 entirely, and at 20 or 0 the track length would
    // be negative. Together with a zero duration these are the cases where a plain division gives
    // NaN or infinity, which would then reach the drawing code.
    for (const double width : {600.0, 34.0, 20.0, 0.0}) {
        for (const double max : {0.0, 1000.0}) {
            for (const double x : {-10.0, 0.0, 17.0, 300.0}) {
                const Drag d = dragAt(x, width, max);
                for (const double v : {valueAt(x, width, max), hoverValueAt(x, width, max),
                                       releaseValueAt(x, width, max), d.currentValue, d.postedValue,
                                       xOfTime(500, width, max), ratio(500, max)}) {
                    EXPECT_TRUE(std::isfinite(v)) << width << " " << max << " " << x;
                }
                // Of these combinations, only a 600-point slider with a duration has a track to
                // read a value from; for all the others the answer must be exactly 0, not merely
                // finite.
                if (max == 0 || width <= 34) {
                    EXPECT_EQ(valueAt(x, width, max), 0);
                }
            }
        }
    }
}

// Notifications of one name posted by `sender`, while the object lives.
struct Posted {
    // The notification center is shared by the whole process, so the observer is narrowed to one
    // sender to keep other sliders' posts out. The lambda holds this, so the object must stay
    // where it was built; its QObject member already forbids copying.
    Posted(const char* name, QObject* sender) {
        NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(name), &receiver, [this](const Notification& n) { infos << n.userInfo; }, sender);
    }
    QObject receiver;
    QList<QVariantMap> infos;
};

TEST(PlaySliderInput, EntryDragAndReleaseOnA600PointSlider) {
    PlaySlider slider;
    slider.resize(600, 33);
    slider.setMaxValue(566000);
    Posted entered("PLAY_SLIDER_MOUSEENTERED", &slider), dragged("PLAY_SLIDER_DRAGGED", &slider),
        released("PLAY_SLIDER_MOUSEUP", &slider), down("PLAY_SLIDER_MOUSEDOWN", &slider);

    // x = 20 is 3 points into the track, 3000 ms, which is under the 5000 ms floor and so is
    // posted as 0. x = 30 is 13 points in and is posted as 13000.
    slider.pointerEntered(QPointF(20, 10));
    slider.pointerEntered(QPointF(30, 10));
    // Stops the test here if the count is wrong, because the next lines index into the list.
    ASSERT_EQ(entered.infos.size(), 2);
    EXPECT_EQ(entered.infos[0].value("FLOATVALUE").toDouble(), 0);
    EXPECT_EQ(entered.infos[1].value("FLOATVALUE").toDouble(), 13000);
    EXPECT_EQ(entered.infos[1].value("forwardBackFlag").toInt(), 0);
    EXPECT_TRUE(slider.sliderMouseEntered());

    // A press in a button zone moves nothing but still starts a drag.
    slider.pointerPressed(QPointF(10, 10));
    EXPECT_TRUE(down.infos.isEmpty());
    EXPECT_EQ(slider.currentValue(), 0);
    // Past the right end the value is held at 566000 and the point at x = 583. The pointer's y of
    // 10 from the top becomes 33 - 10 = 23 once measured from the bottom.
    slider.pointerDragged(QPointF(900, 10));
    ASSERT_EQ(dragged.infos.size(), 1);
    EXPECT_EQ(slider.currentValue(), 566000);
    // The point is carried with the origin at the bottom left.
    EXPECT_EQ(PlaySlider::pointFromText(dragged.infos[0].value("POINT").toString()), QPointF(583, 23));
    EXPECT_EQ(dragged.infos[0].value("FLOATVALUE").toDouble(), 566000);
    // Released left of the slider: the value is still taken, held at 0, but the notification says
    // the pointer was outside, and the drag is over.
    slider.pointerReleased(QPointF(-30, 10));
    ASSERT_EQ(released.infos.size(), 1);
    EXPECT_FALSE(released.infos[0].value("inSliderBar").toBool());
    EXPECT_EQ(slider.currentValue(), 0);
    EXPECT_FALSE(slider.sliderMouseCanDrag());

    // Clears the hover state without an exit event ever having arrived, and puts the forward
    // button away with it.
    slider.reset();
    EXPECT_FALSE(slider.sliderMouseEntered());
    EXPECT_TRUE(slider.forwardButton()->isHidden());
}

// maxValue is left unset, so no position can be turned into a time. Pointer input must then stay
// silent instead of posting a meaningless time, and setting a current value of 1000 leaves it at
// 0.
TEST(PlaySliderInput, NoDurationPostsNoMovementAndDrawsWithoutNaN) {
    PlaySlider slider;
    slider.resize(600, 16);
    Posted moved("PLAY_SLIDER_MOUSEMOVED", &slider), dragged("PLAY_SLIDER_DRAGGED", &slider);
    slider.fillWatchFocus({QVariantMap{{"t", 600}, {"c", "高能"}}});
    slider.setBeginTime(90000);
    slider.setIsOnPlaying(true);
    slider.setCurrentValue(1000);
    slider.pointerMoved(QPointF(300, 8));
    slider.pointerPressed(QPointF(300, 8));
    slider.pointerDragged(QPointF(320, 8));
    EXPECT_TRUE(moved.infos.isEmpty());
    EXPECT_TRUE(dragged.infos.isEmpty());
    EXPECT_EQ(slider.currentValue(), 0);
    EXPECT_EQ(slider.progress(), 0);
    // grab() renders the widget into a pixmap at once, so the layout and paint code run with a
    // zero duration without a window on screen. A highlight placed by dividing by that duration
    // would show up in the x checked next.
    slider.grab();
    for (const WatchFocus* point : slider.watchFocus()) EXPECT_GE(point->x(), 0);

    // With a duration a highlight at half the video sits mid-track.
    slider.setMaxValue(1200000);
    // Rendered again so the highlights are placed by the new duration. The highlight's t of 600 is
    // in seconds, half of 1200000 ms, so its centre belongs at 17 + 566 / 2 = 300. The tolerance
    // of 1 allows for whole-point geometry.
    slider.grab();
    ASSERT_EQ(slider.watchFocus().size(), 1);
    const QRect point = slider.watchFocus().first()->geometry();
    EXPECT_NEAR(point.x() + point.width() / 2.0, 300, 1);
    EXPECT_FALSE(slider.titlePoint()->isHidden());
}

// Both limits are exclusive: a width of 400 hides the buttons however high the view is, 401 by 171
// shows them, and a height of 170 takes them away again.
TEST(CompletionView, ButtonsOnlyAbove400By170AtTheirPlaces) {
    PlayCompleteTipView view;
    view.show();
    view.resize(400, 300);
    EXPECT_TRUE(view.replayButton()->isHidden());
    view.resize(401, 171);
    EXPECT_FALSE(view.replayButton()->isHidden());
    EXPECT_FALSE(view.openFileButton()->isHidden());
    // Worked out from a size alone, so the last check needs no view. The two 140-point buttons
    // stand 50 apart, 330 in all, and are centred across: (401 - 330) / 2 = 35.5, and the second
    // starts at 35.5 + 190 = 225.5.
    const PlayCompleteTipView::Layout layout = PlayCompleteTipView::layoutFor(QSizeF(401, 171));
    ASSERT_TRUE(layout.buttons);
    // (35.5, 32.5) and (225.5, 32.5) from the bottom left.
    EXPECT_EQ(layout.replay.x(), 35.5);
    // The layout's y grows downwards, so the distance from the bottom is height minus bottom().
    // For a QRectF that is y + height, without the one-point difference QRect has.
    EXPECT_EQ(171 - layout.replay.bottom(), 32.5);
    EXPECT_EQ(layout.openFile.x(), 225.5);
    EXPECT_EQ(171 - layout.openFile.bottom(), 32.5);
    EXPECT_EQ(layout.replay.size(), QSizeF(140, 34));
    EXPECT_FALSE(PlayCompleteTipView::layoutFor(QSizeF(401, 170)).buttons);
}

TEST(CompletionView, ReplayHidesTheViewBeforeItsNotification) {
    PlayCompleteTipView view;
    view.show();
    // Sampled inside the observer, because once replay() has returned the view is hidden in either
    // order. An observer that starts playback again must not find the completion view still in the
    // way.
    bool hiddenWhenPosted = false;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("REPLAYLOCALVIDEO"), &receiver,
                                                    [&](const Notification&) { hiddenWhenPosted = view.isHidden(); });
    view.replay();
    EXPECT_TRUE(hiddenWhenPosted);
}

// The window as the idle rules see it.
class FakeIdleHost : public IdleHost {
public:
    bool isFullScreen() const override { return fullScreen; }
    bool isPictureShown() const override { return picture; }
    int playerState() const override { return state; }
    bool isSliderDragged() const override { return dragging; }
    bool isNoticeShown() const override { return notice; }
    // The setters change the same flags the getters read, so a later step of the idle rules sees
    // what an earlier one did, as it would with a real window.
    void hideNotice() override { notice = false; }
    void compactSlider() override { ++compacted; }
    void hideCursorUntilMoved() override { cursorHidden = true; }
    bool isControlBarShown() const override { return bar; }
    void showControlBar(bool shown) override { bar = shown; }
    bool isSliderShown() const override { return slider; }
    void showSlider(bool shown) override { slider = shown; }
    void hideTips() override { tipsHidden = true; }
    void makePlayerWindowKey() override { ++keyed; }
    bool isPaused() const override { return paused; }
    bool arePreviewImagesShown() const override { return thumbnails; }
    void closeQualityList() override { qualityListOpen = false; }
    bool isTopToolBarShown() const override { return toolBar; }
    void showTopToolBar(bool shown) override { toolBar = shown; }
    void hideBubble() override { bubble = false; }
    void relayoutTipsStrip() override { ++stripPlaced; }

    // Whatever the rules can hide starts out shown, and the marks for things done start out false
    // or zero, so a change in a flag is the work of the rules. State 16 is the one the rows below
    // call playing.
    bool fullScreen = false, picture = true, dragging = false, notice = true, bar = true, slider = true;
    bool cursorHidden = false, tipsHidden = false, paused = false, thumbnails = false;
    bool qualityListOpen = true, toolBar = true, bubble = true;
    int state = 16, compacted = 0, keyed = 0, stripPlaced = 0;
};

// The surface moved over decides what happens later. Movement over the video leads to hiding the
// cursor and the notice; movement over the control bar in a window leads to nothing. In full
// screen the bars go too, but a paused or ended video keeps its bar and slider while losing the
// tool bar and the bubble. Thumbnails on show hold everything back.
TEST(IdleHiding, FiveSecondsAfterTheLastMovementInAndOutOfFullScreen) {
    struct Row {
        const char* name;
        bool fullScreen;
        int state;
        bool paused;
        bool thumbnails;
        bool dragging;
        IdleHider::Surface movedOver;
        // After 5 s:
        bool cursorHidden, compacted, noticeHidden, barShown, sliderShown, listClosed, toolBarShown, bubbleShown;
    } rows[] = {
        {"window, over the video", false, 16, false, false, false, IdleHider::Surface::PlayerWindow,
         true, true, true, true, true, true, true, true},
        {"window, dragging", false, 16, false, false, true, IdleHider::Surface::PlayerWindow,
         true, false, true, true, true, true, true, true},
        {"window, only over the bar", false, 16, false, false, false, IdleHider::Surface::ControlBar,
         false, false, false, true, true, false, true, true},
        {"full screen, playing", true, 16, false, false, false, IdleHider::Surface::PlayerWindow,
         true, false, true, false, false, true, false, false},
        {"full screen, paused", true, 16, true, false, false, IdleHider::Surface::PlayerWindow,
         true, false, true, true, true, true, false, false},
        {"full screen, ended", true, 128, false, false, false, IdleHider::Surface::PlayerWindow,
         true, false, true, true, true, true, false, false},
        {"full screen, thumbnails shown", true, 16, false, true, false, IdleHider::Surface::Slider,
         false, false, false, true, true, false, true, true},
        {"full screen, over the bar", true, 16, false, false, false, IdleHider::Surface::ControlBar,
         false, false, false, false, false, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qint64 now = 0;
        // The clock is read through a reference, so assigning to now moves time. Nothing runs by
        // itself: due requests wait for runDue(), which keeps the test exact and free of real
        // waiting.
        DelayedRequests requests([&now] { return now; });
        FakeIdleHost host;
        host.fullScreen = row.fullScreen;
        host.state = row.state;
        host.paused = row.paused;
        host.thumbnails = row.thumbnails;
        host.dragging = row.dragging;
        IdleHider idle(&host, &requests);
        idle.pointerMoved(row.movedOver);
        // One millisecond early nothing may have happened yet; at 5000 exactly the requests are
        // due.
        now = 4999;
        requests.runDue();
        EXPECT_FALSE(host.cursorHidden);
        EXPECT_TRUE(host.qualityListOpen);
        now = 5000;
        requests.runDue();
        EXPECT_EQ(host.cursorHidden, row.cursorHidden);
        EXPECT_EQ(host.compacted > 0, row.compacted);
        EXPECT_EQ(!host.notice, row.noticeHidden);
        EXPECT_EQ(host.bar, row.barShown);
        EXPECT_EQ(host.slider, row.sliderShown);
        EXPECT_EQ(!host.qualityListOpen, row.listClosed);
        EXPECT_EQ(host.toolBar, row.toolBarShown);
        EXPECT_EQ(host.bubble, row.bubbleShown);
        // Worked out from the row instead of listed: the tips strip is placed again where the
        // full-screen hiding really ran, so neither in a window nor while thumbnails hold it back.
        EXPECT_EQ(host.stripPlaced > 0, row.fullScreen && !row.thumbnails && row.movedOver != IdleHider::Surface::Slider);
    }
}

TEST(IdleHiding, APausedVideoInFullScreenGetsItsToolBarBackOnlyWhenItPlays) {
    qint64 now = 0;
    DelayedRequests requests([&now] { return now; });
    FakeIdleHost host;
    host.fullScreen = true;
    host.paused = true;
    IdleHider idle(&host, &requests);
    // Called directly, without the five-second delay, to reach the starting point: tool bar gone,
    // control bar kept because the video is paused. The next movement must leave the tool bar
    // away, and the same movement after playing resumes brings it back.
    idle.checkToHidePlayControlWindow();
    ASSERT_FALSE(host.toolBar);
    ASSERT_TRUE(host.bar);
    idle.pointerMoved(IdleHider::Surface::PlayerWindow);
    EXPECT_FALSE(host.toolBar);
    host.paused = false;
    idle.pointerMoved(IdleHider::Surface::PlayerWindow);
    EXPECT_TRUE(host.toolBar);
}

// State 8 is the advertisement: the control bar comes back but the slider does not, so the viewer
// gets no way to seek past it. With no picture shown, movement brings back neither. No clock is
// moved here, since showing happens within pointerMoved itself.
TEST(IdleHiding, MovementInFullScreenBringsTheBarsBackButNotTheSliderDuringAnAdvertisement) {
    struct Row {
        int state;
        bool picture;
        bool bar, slider;
    } rows[] = {{16, true, true, true}, {8, true, true, false}, {16, false, false, false}};
    for (const Row& row : rows) {
        qint64 now = 0;
        DelayedRequests requests([&now] { return now; });
        FakeIdleHost host;
        host.fullScreen = true;
        host.bar = host.slider = false;
        host.state = row.state;
        host.picture = row.picture;
        IdleHider idle(&host, &requests);
        idle.pointerMoved(IdleHider::Surface::Slider);
        EXPECT_EQ(host.bar, row.bar) << row.state << row.picture;
        EXPECT_EQ(host.slider, row.slider) << row.state << row.picture;
    }
}

// The second movement at 4000 replaces the request due at 5000 with one due at 9000, so 8999 still
// finds the cursor shown.
TEST(IdleHiding, EachMovementPushesTheStepBack) {
    qint64 now = 0;
    DelayedRequests requests([&now] { return now; });
    FakeIdleHost host;
    IdleHider idle(&host, &requests);
    idle.pointerMoved(IdleHider::Surface::PlayerWindow);
    now = 4000;
    idle.pointerMoved(IdleHider::Surface::PlayerWindow);
    now = 8999;
    requests.runDue();
    EXPECT_FALSE(host.cursorHidden);
    now = 9000;
    requests.runDue();
    EXPECT_TRUE(host.cursorHidden);
    // Exactly one compaction proves that the first request was taken out of the queue. Left beside
    // the second, both would have been due by now and the count would be 2.
    EXPECT_EQ(host.compacted, 1);
}

}  // namespace
