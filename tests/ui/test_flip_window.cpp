/*
 * Checks the flip that turns one window away and another in to take its place. Durations, turn
 * angles and the back-face rule are tested as plain values, without running a flip. Other tests
 * show a real window, start a flip and either wait for it to end or give it 60 seconds, so that it
 * stands almost still while they inspect the snapshots. Expected window rectangles are written
 * bottom-up and converted with the screen's height.
 */
#include "ui/FlipWindow.h"
#include "ui/Geometry.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One report to the delegate. The pointer is kept to compare identity; the tests do not read
// through it later.
struct Stop {
    QAbstractAnimation* animation;
    bool finished;
};

class RecordingDelegate : public FlipWindowAnimaitonDelegate {
public:
    std::vector<Stop> stops;
    // What the snapshots showed when the flip ended.
    std::vector<qreal> endRotations;
    // The angle is read inside the callback, because a finished flip has no animation window left
    // to ask afterwards. An animation of another kind adds a stop but no angle.
    void animationDidStop(QAbstractAnimation* animation, bool finished) override {
        stops.push_back({animation, finished});
        if (auto* property = qobject_cast<QPropertyAnimation*>(animation)) {
            endRotations.push_back(property->targetObject()->property("rotationY").toReal());
        }
    }
};

qreal screenHeight() { return QGuiApplication::primaryScreen()->geometry().height(); }

// Two windows placed with bottom-up screen coordinates.
struct TwoWindows {
    // Only `from` is shown and placed. `to` gets just a size, since the flip decides where it
    // goes.
    QWidget from;
    QWidget to;
    TwoWindows() {
        from.setGeometry(Geometry::fromBottomLeft(QRectF(100, 100, 400, 300), screenHeight()));
        to.resize(568, 248);
        from.show();
        // EXPECT rather than ASSERT, as a fatal assertion cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&from));
    }
};

}  // namespace

TEST(FlipWindowTest, DefaultsToTwoSecondsTurningRight) {
    FlipWindow flip;
    EXPECT_EQ(flip.duration(), 2.0);
    EXPECT_TRUE(flip.flipRight());
    EXPECT_EQ(flip.delegate(), nullptr);
}

struct DurationCase {
    Qt::KeyboardModifiers modifiers;
    double flipSeconds;  // each turn lasts half the effective duration
};

class FlipDurationTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(FlipDurationTest, ShiftSlowsTheFlipTenTimes) {
    const DurationCase c = GetParam();
    // With Shift, 2 seconds become 20, so each of the two turns lasts 10. Control changes nothing,
    // alone or with Shift.
    EXPECT_DOUBLE_EQ(FlipWindow::effectiveDuration(2.0, c.modifiers) * 0.5, c.flipSeconds);
}

INSTANTIATE_TEST_SUITE_P(Modifiers, FlipDurationTest,
                         ::testing::Values(DurationCase{Qt::NoModifier, 1.0}, DurationCase{Qt::ShiftModifier, 10.0},
                                           DurationCase{Qt::ShiftModifier | Qt::ControlModifier, 10.0},
                                           DurationCase{Qt::ControlModifier, 1.0}));

// `front` is the side that turns away, starting at 0; the other side ends at 0, facing the viewer.
// Angles are in radians.
struct TurnCase {
    bool right;
    bool front;
    qreal from;
    qreal to;
};

class FlipTurnTest : public ::testing::TestWithParam<TurnCase> {};

TEST_P(FlipTurnTest, TurnsHalfARoundEasedInAndOut) {
    const TurnCase c = GetParam();
    FlipWindow flip;
    const auto animation = flip.animationWithDuration(0.5, c.front, c.right);
    EXPECT_EQ(animation->propertyName(), QByteArray("rotationY"));
    EXPECT_DOUBLE_EQ(animation->startValue().toReal(), c.from);
    EXPECT_DOUBLE_EQ(animation->endValue().toReal(), c.to);
    EXPECT_EQ(animation->duration(), 500);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::BezierSpline);
    // Slow at both ends, fast in the middle.
    EXPECT_LT(animation->easingCurve().valueForProgress(0.1), 0.1);
    // Together with the check at 0.1 this rules out a linear curve, which would give exactly 0.1
    // and 0.9.
    EXPECT_GT(animation->easingCurve().valueForProgress(0.9), 0.9);
}

// For one direction both sides turn the same way by half a round and stay opposite each other.
// Turning right, the front is at pi/2 midway while the back is at -pi/2.
INSTANTIATE_TEST_SUITE_P(Directions, FlipTurnTest,
                         ::testing::Values(TurnCase{true, true, 0, M_PI}, TurnCase{true, false, -M_PI, 0},
                                           TurnCase{false, true, 0, -M_PI}, TurnCase{false, false, M_PI, 0}));

TEST(FlipWindowTest, PlacesTheAnimationWindowAndTheTargetAroundTheFromWindow) {
    TwoWindows windows;
    FlipWindow flip;
    flip.setDuration(60);  // stays mid-flip while we look
    flip.flip(&windows.from, &windows.to);
    ASSERT_NE(flip.animationWindow(), nullptr);

    const qreal h = screenHeight();
    // Centred on `from`, whose middle is (300, 250). The width of 618 leaves 25 on either side of
    // the 568 wide target, and the height of 400 leaves 50 above and below the 300 high `from`.
    // The negative x shows that the window is not pushed back onto the screen.
    EXPECT_EQ(flip.animationWindow()->geometry(), Geometry::fromBottomLeft(QRectF(-9, 50, 618, 400), h));
    // Centred sideways on `from` (300 - 284 = 16) with the top edges level: 152 + 248 = 400 = 100
    // + 300.
    EXPECT_EQ(windows.to.geometry(), Geometry::fromBottomLeft(QRectF(16, 152, 568, 248), h));
    EXPECT_EQ(flip.targetWindow(), &windows.to);

    // Each snapshot covers its window exactly; the target's lies above.
    auto* view = static_cast<FlipAnimationView*>(flip.animationWindow());
    ASSERT_EQ(view->layers().size(), 2);
    // Layer frames are relative to the animation window, so the screen positions are shifted by
    // its corner.
    const QPoint origin = view->geometry().topLeft();
    EXPECT_EQ(view->layers()[0]->frame(), QRectF(windows.from.geometry().translated(-origin)));
    EXPECT_EQ(view->layers()[1]->frame(), QRectF(windows.to.geometry().translated(-origin)));
    EXPECT_EQ(view->perspectiveDistance(), 2000);
}

TEST(FlipWindowTest, ShowsTheTargetOnlyWhenTheFlipFinished) {
    TwoWindows windows;
    FlipWindow flip;
    RecordingDelegate delegate;
    flip.setDelegate(&delegate);
    flip.setDuration(0.1);  // two 50 ms turns
    flip.flip(&windows.from, &windows.to);

    // Both real windows are hidden as soon as flip returns; only the snapshots show until the end.
    EXPECT_FALSE(windows.from.isVisible());
    EXPECT_FALSE(windows.to.isVisible());
    ASSERT_NE(flip.animationWindow(), nullptr);
    EXPECT_TRUE(flip.animationWindow()->isVisible());

    ASSERT_TRUE(waitFor([&] { return !delegate.stops.empty(); }, 3000));
    // Two turns run, but the delegate hears of the flip once.
    ASSERT_EQ(delegate.stops.size(), 1u);
    EXPECT_TRUE(delegate.stops[0].finished);
    ASSERT_EQ(delegate.endRotations.size(), 1u);
    EXPECT_DOUBLE_EQ(delegate.endRotations[0], 0.0);  // the target faces the viewer
    EXPECT_TRUE(windows.to.isVisible());
    EXPECT_FALSE(windows.from.isVisible());
    EXPECT_EQ(flip.animationWindow(), nullptr);
    EXPECT_EQ(flip.targetWindow(), nullptr);
    EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == &windows.to; }, 2000));

    // Idle again: the same object flips back.
    flip.flip(&windows.to, &windows.from);
    // The count must reach 2, because the first flip's report is still in the list.
    EXPECT_TRUE(waitFor([&] { return delegate.stops.size() == 2; }, 3000));
    EXPECT_TRUE(windows.from.isVisible());
    EXPECT_FALSE(windows.to.isVisible());
}

TEST(FlipWindowTest, AFlipThatStopsShortLeavesTheAnimationUpAndSaysSo) {
    TwoWindows windows;
    FlipWindow flip;
    RecordingDelegate delegate;
    flip.setDelegate(&delegate);
    flip.setDuration(60);
    flip.flip(&windows.from, &windows.to);

    auto* view = static_cast<FlipAnimationView*>(flip.animationWindow());
    ASSERT_NE(view, nullptr);
    QPropertyAnimation* back = nullptr;
    for (auto* animation : view->findChildren<QPropertyAnimation*>()) {
        EXPECT_EQ(animation->objectName(), QStringLiteral("flipWnd"));
        // Of the two turns, the one on the target's snapshot is the one whose end the delegate
        // hears about.
        if (animation->targetObject() == view->layers()[1]) back = animation;
    }
    ASSERT_NE(back, nullptr);
    // Stopping reports at once, so the checks below need no wait. The turn is far from its 30
    // seconds, hence not finished.
    back->stop();

    ASSERT_EQ(delegate.stops.size(), 1u);
    EXPECT_EQ(delegate.stops[0].animation, back);
    EXPECT_FALSE(delegate.stops[0].finished);
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(windows.to.isVisible());
    EXPECT_EQ(flip.animationWindow(), view);
}

TEST(FlipWindowTest, FinishesWithoutADelegate) {
    TwoWindows windows;
    FlipWindow flip;
    // Two turns of 10 ms. With no delegate to ask, the target becoming visible is the sign that
    // the flip has ended.
    flip.setDuration(0.02);
    flip.flip(&windows.from, &windows.to);
    EXPECT_TRUE(waitFor([&] { return windows.to.isVisible(); }, 3000));
    EXPECT_EQ(flip.animationWindow(), nullptr);
}

// A layer faces the viewer while the cosine of its angle is positive: 0.5 at pi/3 either way, just
// below zero at pi/2 + 0.01. The exact quarter turn is left out.
TEST(FlipLayerTest, BackFaceIsInvisiblePastAQuarterTurn) {
    struct Case {
        qreal angle;
        bool visible;
    };
    FlipLayer layer{QPixmap(10, 10)};
    for (const Case c : {Case{0, true}, Case{M_PI / 3, true}, Case{M_PI / 2 + 0.01, false}, Case{M_PI, false},
                         Case{-M_PI, false}, Case{-M_PI / 3, true}}) {
        layer.setRotationY(c.angle);
        EXPECT_EQ(layer.isFacingViewer(), c.visible) << c.angle;
    }
    EXPECT_FALSE(layer.isDoubleSided());
}
