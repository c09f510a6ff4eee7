/*
 * Checks a check box whose value flips on the press and not on the release. A table of event
 * sequences drives fresh boxes, and after each event the value, the picture, the mouse state and
 * the click count are compared. Pictures are solid colours, so a single pixel tells which one is
 * showing. The remaining tests cover what a click handler reads, when a stored picture becomes
 * visible, the cursor and the drawn icon.
 */
#include "ui/CheckBox.h"

#include "tests/ui/UiTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

using namespace uitest;

namespace {

// All six colours must differ, or a wrong picture could pass for the right one.
const QColor kUnchecked(200, 0, 0), kUncheckedHover(0, 200, 0), kUncheckedDown(0, 0, 200);
const QColor kChecked(0, 200, 200), kCheckedHover(200, 0, 200), kCheckedDown(200, 200, 0);

// The colour of the picture shown; invalid when none.
QColor shown(const CheckBox& box) { return box.image().isNull() ? QColor() : box.image().pixelColor(0, 0); }

// One event and the full expectation after it. Steps build on each other within a case, so
// inserting one changes what the later ones should expect.
struct Step {
    Mouse event;
    bool checked;
    QColor picture;
    // 1 after entry and 2 after a press. A release leaves it at 2, and only leaving brings it back
    // to 0.
    int state;
    // A running total for the case, not the clicks of this step.
    int clicks;
};

struct Case {
    const char* label;
    bool enabled;
    // When false, null images are passed for both hover looks, and entry or release inside then
    // leaves the current picture alone.
    bool hoverPictures;
    std::vector<Step> steps;
};

}  // namespace

TEST(CheckBox, MouseEventsToggleOnThePressAndShowTheLookOfTheValue) {
    const Case cases[] = {
        {"click inside", true, true,
         {{Mouse::Enter, false, kUncheckedHover, 1, 0},
          {Mouse::Down, true, kCheckedDown, 2, 1},
          {Mouse::UpInside, true, kCheckedHover, 2, 1},  // the base release is not run
          {Mouse::Leave, true, kChecked, 0, 1},
          {Mouse::Enter, true, kCheckedHover, 1, 1},
          {Mouse::Down, false, kUncheckedDown, 2, 2},
          {Mouse::UpInside, false, kUncheckedHover, 2, 2}}},
        {"press, release outside", true, true,
         {{Mouse::Enter, false, kUncheckedHover, 1, 0},
          {Mouse::Down, true, kCheckedDown, 2, 1},
          {Mouse::UpOutside, true, kChecked, 2, 1},  // the new value stands, in its normal look
          {Mouse::Leave, true, kChecked, 0, 1}}},
        {"disabled keeps its value", false, true,
         {{Mouse::Enter, false, kUncheckedHover, 1, 0},
          {Mouse::Down, false, kUncheckedDown, 2, 0},
          {Mouse::UpInside, false, kUncheckedHover, 2, 0},
          {Mouse::Leave, false, kUnchecked, 0, 0}}},
        {"without hover pictures entry keeps the picture", true, false,
         {{Mouse::Enter, false, kUnchecked, 1, 0},
          {Mouse::Down, true, kCheckedDown, 2, 1},
          {Mouse::UpInside, true, kCheckedDown, 2, 1},
          {Mouse::Leave, true, kChecked, 0, 1}}},
    };
    for (const Case& c : cases) {
        CheckBox box;
        box.resize(80, 20);
        box.setEnabled(c.enabled);
        const QImage none;
        box.setUnCheckImage(solid(kUnchecked, 14), c.hoverPictures ? solid(kUncheckedHover, 14) : none,
                            solid(kUncheckedDown, 14), solid(kChecked, 14),
                            c.hoverPictures ? solid(kCheckedHover, 14) : none, solid(kCheckedDown, 14));
        // Puts up the first picture, as storing pictures shows none. It comes before the spy, so
        // the count starts at zero whatever this call does.
        box.setChecked(false);
        QSignalSpy clicked(&box, &CheckBox::clicked);
        for (const Step& step : c.steps) {
            send(&box, step.event);
            EXPECT_EQ(box.checked(), step.checked) << c.label << " after " << name(step.event);
            EXPECT_EQ(shown(box), step.picture) << c.label << " after " << name(step.event) << ": " << str(shown(box));
            EXPECT_EQ(box.state(), step.state) << c.label << " after " << name(step.event);
            EXPECT_EQ(clicked.count(), step.clicks) << c.label << " after " << name(step.event);
        }
    }
}

TEST(CheckBox, TheActionHandlerReadsTheInvertedValue) {
    CheckBox box;
    box.resize(80, 20);
    std::vector<bool> seen;
    // Reads the box during the signal, which proves the value has flipped before handlers run. Two
    // presses give true, then false; the release between them adds no entry.
    QObject::connect(&box, &CheckBox::clicked, [&] { seen.push_back(box.checked()); });
    send(&box, Mouse::Down);
    send(&box, Mouse::UpInside);
    send(&box, Mouse::Down);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    box.setChecked(true);  // sends nothing
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(box.checked());
}

TEST(CheckBox, PicturesFollowSetCheckedOnly) {
    CheckBox box;
    box.setUnCheckImage(solid(kUnchecked, 14), solid(kUncheckedHover, 14), solid(kUncheckedDown, 14),
                        solid(kChecked, 14), solid(kCheckedHover, 14), solid(kCheckedDown, 14));
    // Storing the six pictures must not display one; the display changes with the next setChecked.
    EXPECT_TRUE(box.image().isNull());
    box.setChecked(false);
    EXPECT_EQ(shown(box), kUnchecked);
    box.setChecked(true);
    EXPECT_EQ(shown(box), kChecked);
    // Uses a colour unlike the one on display, so an immediate refresh would be noticed.
    box.setCheckedImage(solid(kUncheckedDown, 14));  // plain storing
    EXPECT_EQ(shown(box), kChecked);

    // An unset picture clears the icon on exit and in setChecked.
    CheckBox bare;
    // Shows a picture directly, without storing one for any look, so leaving has only an unset
    // picture to switch to.
    bare.setImage(solid(kChecked, 14));
    send(&bare, Mouse::Leave);
    EXPECT_TRUE(bare.image().isNull());
}

TEST(CheckBox, HandCursorOnEntryEvenWithoutHandStyle) {
    CheckBox box;
    box.resize(80, 20);
    box.setUseHandStyle(false);
    send(&box, Mouse::Enter);
    EXPECT_EQ(box.cursor().shape(), Qt::PointingHandCursor);
    // Leaving must restore the arrow, so the hand does not stick after entry set it.
    send(&box, Mouse::Leave);
    EXPECT_EQ(box.cursor().shape(), Qt::ArrowCursor);
}

TEST(CheckBox, DrawsThePushedPictureAsItsIcon) {
    CheckBox box;
    box.resize(80, 20);
    box.setInnerSpace(4);
    box.setUnCheckImage(solid(kUnchecked, 14), QImage(), QImage(), solid(kChecked, 14), QImage(), QImage());
    box.setChecked(true);
    QImage image = render(&box);
    // In a box 20 high the icon covers rows 3 to 16, as (20 - 14) / 2 = 3. Row 10 is therefore
    // inside it and row 2 above it.
    EXPECT_EQ(image.pixelColor(7, 10), kChecked);  // a 14-point square at the left, centred
    EXPECT_EQ(image.pixelColor(7, 2).alpha(), 0);
    box.setChecked(false);
    image = render(&box);
    EXPECT_EQ(image.pixelColor(7, 10), kUnchecked);
}
