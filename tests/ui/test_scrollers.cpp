/*
 * Draws two scroll bars, a scroll view and a progress bar into images and checks to the pixel
 * where knob, track, frame and fill end. The scroll bar tests with a knob share setUpScroller,
 * which fixes range and page step so that the knob's place depends on the value alone. Strongly
 * different colours for knob and track make a column belong clearly to one or the other. The
 * progress bar gets one-colour images for the same reason, so that the change from fill to track
 * can be found exactly.
 */
#include "ui/CScrollView.h"
#include "ui/KWScroller.h"
#include "ui/ProgressIndicator.h"
#include "ui/VarietyScroller.h"
#include "tests/ui/ViewsTestUtil.h"

#include <QFrame>
#include <QScrollArea>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

const QColor kTrack(0x20, 0x40, 0x60);
const QColor kKnob(0xf0, 0xa0, 0x10);

// A vertical scroller of `width` x 100 whose knob is half its length.
template <typename Scroller>
void setUpScroller(Scroller& scroller, int width, int value) {
    // The knob's share of the length is page step / (range + page step): 100 / (100 + 100) is
    // half, so 50 of 100 pixels.
    scroller.setRange(0, 100);
    scroller.setPageStep(100);
    scroller.resize(width, 100);
    // The value comes after the range because Qt clamps it to the range in force. Set first, 100
    // would be cut to 99 by the default range of 0 to 99.
    scroller.setValue(value);
}

}  // namespace

TEST(KWScrollerTest, IsEightWideForEveryControlSizeAndStyle) {
    EXPECT_EQ(KWScroller::scrollerWidth(), 8);
    for (int size : {0, 1, 2, 3}) {
        for (int style : {0, 1}) EXPECT_EQ(KWScroller::scrollerWidth(size, style), 8) << size << "/" << style;
    }
    KWScroller scroller(Qt::Vertical);
    EXPECT_TRUE(scroller.isOpaque());

    // A scroll area gives it exactly that much room.
    QScrollArea area;
    // The area takes ownership of the bar.
    area.setVerticalScrollBar(new KWScroller(Qt::Vertical));
    // Keeps the bar in the layout whatever the content's size.
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    content->resize(100, 1000);
    area.setWidget(content);
    area.resize(200, 200);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // Read once the window is exposed, when the area has laid out its bars.
    EXPECT_EQ(area.verticalScrollBar()->width(), 8);
}

// Height does not appear here because the tests use a length of 100 and a knob of 50. The painted
// columns are listed apart from the knob's rectangle, since the knob is painted narrower than
// that.
struct KnobCase {
    int width;
    int value;
    int knobTop;       // the knob covers [knobTop, knobTop + 50)
    int paintedLeft;   // painted columns [paintedLeft, paintedRight)
    int paintedRight;
};

class KWScrollerKnobTest : public ::testing::TestWithParam<KnobCase> {};

TEST_P(KWScrollerKnobTest, PaintsASevenWideKnobWhereTheScrollPositionPutsIt) {
    const KnobCase c = GetParam();
    KWScroller scroller(Qt::Vertical);
    scroller.setBackgroundColor(kTrack);
    scroller.setKnobBackgroundColor(kKnob);
    setUpScroller(scroller, c.width, c.value);
    // The knob's rectangle spans the full width of the bar; the inset is a matter of painting and
    // is checked column by column below.
    EXPECT_EQ(scroller.knobRect(), QRect(0, c.knobTop, c.width, 50));

    const QImage image = grabImage(scroller);
    const int middle = c.knobTop + 25;
    for (int x = 0; x < c.width; ++x) {
        // In a bar 8 wide columns 0 to 6 carry the knob and column 7 stays track. In one 12 wide
        // it is columns 2 to 8.
        const bool inKnob = x >= c.paintedLeft && x < c.paintedRight;
        EXPECT_TRUE(pixelIs(image, x, middle, inKnob ? kKnob : kTrack)) << "column " << x;
    }
    // The slot outside the knob shows the track colour.
    const int outside = c.knobTop + 50 <= 80 ? 90 : 10;
    EXPECT_TRUE(pixelIs(image, c.width / 2, outside, kTrack));
}

// The free length is 100 - 50 = 50 pixels, so the value 50 out of 100 puts the knob's top at 25,
// and 100 puts it at 50.
INSTANTIATE_TEST_SUITE_P(Positions, KWScrollerKnobTest,
                         ::testing::Values(KnobCase{8, 0, 0, 0, 7},     // knob 8 wide starts at x 0
                                           KnobCase{8, 100, 50, 0, 7},  // scrolled to the end
                                           KnobCase{8, 50, 25, 0, 7},
                                           KnobCase{12, 0, 0, 2, 9}));  // (12 - 8) / 2 = 2

TEST(KWScrollerTest, ColourSetAfterDrawingShowsAtTheNextRedraw) {
    KWScroller scroller(Qt::Vertical);
    scroller.setBackgroundColor(kTrack);
    scroller.setKnobBackgroundColor(kKnob);
    setUpScroller(scroller, 8, 0);
    // Draws once in the old colour, so the check below would notice if something kept from that
    // drawing were used again.
    grabImage(scroller);
    scroller.setKnobBackgroundColor(Qt::green);
    EXPECT_TRUE(pixelIs(grabImage(scroller), 3, 25, Qt::green));
}

TEST(VarietyScrollerTest, KnobIsInsetFourFromEachSide) {
    VarietyScroller scroller(Qt::Vertical);
    scroller.setBackgroundColor(kTrack);
    scroller.setKnobBackgroundColor(kKnob);
    setUpScroller(scroller, 12, 0);
    // The columns below are worked out from a knob rectangle 12 wide, so the test stops here if
    // that does not hold.
    ASSERT_EQ(scroller.knobRect().width(), 12);

    const QImage image = grabImage(scroller);
    for (int x = 0; x < 12; ++x) {
        const bool inKnob = x >= 4 && x < 8;  // 12 - 8 = 4 wide, from x 4
        EXPECT_TRUE(pixelIs(image, x, 25, inKnob ? kKnob : kTrack)) << "column " << x;
    }
    // Row 75 is below the knob, which ends at 50.
    EXPECT_TRUE(pixelIs(image, 6, 75, kTrack));
}

TEST(VarietyScrollerTest, WithoutColoursUsesTheStandardTrackAndKnob) {
    VarietyScroller scroller(Qt::Vertical);
    setUpScroller(scroller, 16, 0);
    const QImage image = grabImage(scroller);
    // The expected colour is asked from the scroller itself, not fixed here.
    const QColor standard = scroller.standardScrollBarColor();
    // Below the knob only the track shows.
    EXPECT_TRUE(pixelIs(image, 8, 80, standard, 2));

    // The style's own knob is drawn over the track.
    bool knobDrawn = false;
    // The knob's shape and colours are left to the style, so one pixel in its 50 rows that differs
    // from the track is enough. Both loops stop at the first one.
    for (int y = 0; y < 50 && !knobDrawn; ++y) {
        for (int x = 0; x < 16 && !knobDrawn; ++x) knobDrawn = !sameColor(image.pixelColor(x, y), standard, 2);
    }
    EXPECT_TRUE(knobDrawn);
}

TEST(CScrollViewTest, DrawsNoFrameOfItsOwnButShowsItsContent) {
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.resize(120, 120);

    auto* view = new CScrollView(&window);
    // A black frame 3 wide is asked for on purpose, so that it would be plain to see if the view
    // drew it.
    view->setFrameStyle(QFrame::Box | QFrame::Plain);
    view->setLineWidth(3);
    QPalette framePalette = view->palette();
    // A plain box frame is drawn in the WindowText colour.
    framePalette.setColor(QPalette::WindowText, Qt::black);
    view->setPalette(framePalette);
    view->setGeometry(10, 10, 100, 100);
    auto* content = new QWidget;
    // A child widget does not fill its own background by default, so the red would not show
    // without this.
    content->setAutoFillBackground(true);
    QPalette contentPalette = content->palette();
    contentPalette.setColor(QPalette::Window, Qt::red);
    content->setPalette(contentPalette);
    // Even with the frame taken off, 100 - 2 * 3 = 94 pixels are left, so the content fits without
    // scroll bars.
    content->resize(90, 90);
    view->setWidget(content);

    const QImage image = grabImage(window);
    // The view starts at x 10, so a frame 3 wide would cover columns 10 to 12. White here is the
    // window showing through.
    EXPECT_TRUE(pixelIs(image, 11, 50, Qt::white));  // where the box frame would be
    EXPECT_TRUE(pixelIs(image, 50, 50, Qt::red));    // the content
}

// --- ProgressIndicator ------------------------------------------------------

namespace {

const QColor kTrackImage(0xff, 0, 0);
const QColor kFillImage(0, 0xff, 0);

// The end pieces are 4 wide and the middle is a single column to be spread between them. With one
// colour for all three, the joints are invisible and only the border between fill and track can be
// seen.
void useSolidImages(ProgressIndicator& bar) {
    bar.setBackgroundLeft(solidImage(4, 10, kTrackImage));
    bar.setBackgroundMiddle(solidImage(1, 10, kTrackImage));
    bar.setBackgroundRight(solidImage(4, 10, kTrackImage));
    bar.setFrongroundLeft(solidImage(4, 10, kFillImage));
    bar.setFrongroundMiddle(solidImage(1, 10, kFillImage));
    bar.setFrongroundRight(solidImage(4, 10, kFillImage));
}

}  // namespace

TEST(ProgressIndicatorTest, StartsAtZeroOfHundredWithItsDefaultImages) {
    ProgressIndicator bar;
    EXPECT_EQ(bar.doubleValue(), 0);
    EXPECT_EQ(bar.minValue(), 0);
    EXPECT_EQ(bar.maxValue(), 100);
    for (const QImage& image : {bar.backgroundLeft(), bar.backgroundMiddle(), bar.backgroundRight(),
                                bar.frongroundLeft(), bar.frongroundMiddle(), bar.frongroundRight()}) {
        EXPECT_FALSE(image.isNull());
    }
}

// Keeps the value set apart from the value read back, because input outside 0 to 100 is changed on
// the way in.
struct FillCase {
    double value;
    double maxValue;
    double stored;
    int filledWidth;  // of a 200 wide bar
};

class ProgressFillTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(ProgressFillTest, FillsValueHundredthsOfTheTrack) {
    const FillCase c = GetParam();
    ProgressIndicator bar;
    useSolidImages(bar);
    bar.resize(200, 10);
    // Set before the value, so that clamping to it would be noticed: with a maximum of 1 the value
    // 50 must still be stored as 50.
    bar.setMaxValue(c.maxValue);
    bar.setDoubleValue(c.value);
    EXPECT_EQ(bar.doubleValue(), c.stored);

    const QImage image = grabImage(bar);
    if (c.filledWidth > 0) {
        EXPECT_TRUE(pixelIs(image, 0, 5, kFillImage));
        // Checks the last filled column, with the first one after it below: 25 hundredths of 200
        // are 50 pixels, so column 49 is fill and column 50 is track.
        EXPECT_TRUE(pixelIs(image, c.filledWidth - 1, 5, kFillImage));
    }
    // A full bar has no track left, and column 200 would lie outside the image.
    if (c.filledWidth < 200) {
        EXPECT_TRUE(pixelIs(image, c.filledWidth, 5, kTrackImage));
        EXPECT_TRUE(pixelIs(image, 199, 5, kTrackImage));
    }
}

// NaN needs a case of its own because comparisons with it are false, so a plain check against the
// two limits lets it through. It must end up as 0.
INSTANTIATE_TEST_SUITE_P(
    Values, ProgressFillTest,
    ::testing::Values(FillCase{25, 100, 25, 50}, FillCase{0, 100, 0, 0}, FillCase{100, 100, 100, 200},
                      FillCase{50, 1000, 50, 100},   // maxValue does not enter the drawing
                      FillCase{50, 1, 50, 100},
                      FillCase{150, 100, 100, 200},  // clamped: never paints past the track
                      FillCase{-20, 100, 0, 0},
                      FillCase{std::numeric_limits<double>::quiet_NaN(), 100, 0, 0}));
