/*
 * Renders two painted views into images and compares single pixels with the expected fill, border,
 * row lines, rounding and picture. Sizes are fixed first, so the pixel positions follow by simple
 * arithmetic from the chosen width and height. Row lines are written as bottom-up y values and
 * turned into top-down pixel rows by lineRows before they are looked up. The redraw test works
 * differently: it shows the view in a real window and counts paint events, because a grab would
 * cause a paint by itself.
 */
#include "ui/Geometry.h"
#include "ui/KView.h"
#include "ui/RoundCornerView.h"
#include "tests/support/TestEnvironment.h"
#include "tests/ui/ViewsTestUtil.h"

#include <QTest>

#include <cmath>
#include <vector>

namespace {

const QColor kFill(0xff, 0xff, 0xff);
const QColor kBorder(0xd0, 0x10, 0x10);

// Qt pixel rows of the row lines, from their bottom-up y positions.
std::vector<int> lineRows(const std::vector<double>& bottomUp, qreal height) {
    std::vector<int> rows;
    // The floor picks the pixel row that holds the line's centre: in a view 90 high, y 44.5 from
    // the bottom is 45.5 from the top, which is row 45.
    for (double y : bottomUp) rows.push_back(int(std::floor(Geometry::fromBottomLeft(QPointF(0, y), height).y())));
    return rows;
}

}  // namespace

TEST(RoundCornerViewTest, StartsWithItsDocumentedLook) {
    RoundCornerView view;
    EXPECT_EQ(view.borderColor(), QColor(Qt::black));
    EXPECT_EQ(view.borderWidth(), 1.0);
    // Colour channels are stored as integers, so a fraction read back is compared with a small
    // tolerance.
    EXPECT_NEAR(view.backgroundColor().redF(), 0.9686, 1e-3);
    EXPECT_EQ(view.backgroundColor().alphaF(), 1.0);
    EXPECT_TRUE(view.backgroundImage().isNull());
    EXPECT_EQ(view.sectionNumber(), 1u);
    EXPECT_EQ(RoundCornerView::kCornerRadius, 4.0);
}

// One section count with the lines it must give. Two sections have one line between them and three
// have two; 0 sections draw like 1, with none.
struct SectionCase {
    quint64 sections;
    std::vector<double> linesAt;  // bottom-up y of each line
};

class RoundCornerSectionsTest : public ::testing::TestWithParam<SectionCase> {};

TEST_P(RoundCornerSectionsTest, DrawsEqualRowsWithHalfWidthLines) {
    const SectionCase c = GetParam();
    RoundCornerView view;
    view.resize(100, 90);
    view.setBackgroundColor(kFill);
    view.setBorderColor(kBorder, 4.0);  // lines 2 wide
    view.setSectionNumber(c.sections);

    const QImage image = grabImage(view);
    const std::vector<int> rows = lineRows(c.linesAt, 90);
    for (int row : rows) {
        EXPECT_TRUE(pixelIs(image, 50, row, kBorder)) << "line row " << row;
        // Column 5 lies just inside the 4 wide frame border, so this shows that the line runs on
        // to the frame and is not just a piece in the middle.
        EXPECT_TRUE(pixelIs(image, 5, row, kBorder)) << "line row " << row;
    }
    // Away from the lines and the 4 wide frame border the fill shows.
    for (int y = 6; y < 84; ++y) {
        bool nearLine = false;
        for (int row : rows) nearLine = nearLine || std::abs(y - row) <= 1;
        if (!nearLine) {
            EXPECT_TRUE(pixelIs(image, 50, y, kFill)) << "row " << y;
        }
    }
    // The frame border runs along the edges.
    EXPECT_TRUE(pixelIs(image, 50, 1, kBorder));
    EXPECT_TRUE(pixelIs(image, 1, 45, kBorder));
    // Read after the grab, as the frame border is set by drawing.
    EXPECT_EQ(view.layerBorderColor(), kBorder);
    EXPECT_EQ(view.layerBorderWidth(), 4.0);
}

// Three sections in a height of 90 are 30 high each, and their lines sit half a unit below the
// multiples of 30, at 29.5 and 59.5. These become pixel rows 60 and 30.
INSTANTIATE_TEST_SUITE_P(Sections, RoundCornerSectionsTest,
                         ::testing::Values(SectionCase{1, {}}, SectionCase{0, {}}, SectionCase{2, {44.5}},
                                           SectionCase{3, {29.5, 59.5}}));

TEST(RoundCornerViewTest, WithoutBorderColourDrawsOnlyTheFillAndKeepsTheFrameBorder) {
    RoundCornerView fresh;
    fresh.resize(100, 90);
    fresh.setBackgroundColor(kFill);
    // An invalid QColor stands for having no border colour.
    fresh.setBorderColor(QColor());
    fresh.setSectionNumber(3);
    QImage image = grabImage(fresh);
    EXPECT_TRUE(pixelIs(image, 50, 0, kFill));
    // With three sections a line would cross row 60, so fill here means that the line was left
    // out.
    EXPECT_TRUE(pixelIs(image, 50, 60, kFill));
    EXPECT_EQ(fresh.layerBorderWidth(), 0.0);

    // A border set by an earlier drawing stays; the row lines do not come back.
    RoundCornerView drawn;
    drawn.resize(100, 90);
    drawn.setBackgroundColor(kFill);
    drawn.setBorderColor(kBorder, 4.0);
    // The picture is dropped; the grab is here for the drawing, which sets the frame border.
    // Without it this view would be in the same state as the fresh one above.
    grabImage(drawn);
    drawn.setBorderColor(QColor());
    drawn.setSectionNumber(3);
    image = grabImage(drawn);
    EXPECT_TRUE(pixelIs(image, 50, 1, kBorder));
    EXPECT_TRUE(pixelIs(image, 50, 60, kFill));
    // Rows 30 and 60 are where the two lines of three sections would be, so both are checked.
    EXPECT_TRUE(pixelIs(image, 50, 30, kFill));
}

TEST(RoundCornerViewTest, BackgroundPictureHidesTheColourUntilRemoved) {
    RoundCornerView view;
    view.resize(60, 60);
    view.setBorderColor(QColor());
    view.setBackgroundColor(kFill);
    view.setBackgroundImage(solidImage(3, 3, Qt::blue));
    EXPECT_TRUE(pixelIs(grabImage(view), 30, 30, Qt::blue));
    // A null image takes the picture away, and the colour set before it shows again without being
    // set anew.
    view.setBackgroundImage(QImage());
    EXPECT_TRUE(pixelIs(grabImage(view), 30, 30, kFill));
}

TEST(RoundCornerViewTest, CornersAreRounded) {
    RoundCornerView view;
    view.resize(60, 60);
    view.setBorderColor(QColor());
    view.setBackgroundColor(Qt::blue);
    const QImage image = grabImage(view);
    EXPECT_FALSE(sameColor(image.pixelColor(0, 0), Qt::blue));
    // With a radius of 4 the arc meets the straight top edge at x 4, so this pixel is full colour
    // while the one at the corner is cut.
    EXPECT_TRUE(pixelIs(image, 4, 0, Qt::blue));
}

// --- KView --------------------------------------------------------------------

TEST(KViewTest, FreshViewShowsDarkGrey) {
    KView view;
    view.resize(40, 40);
    const QImage image = grabImage(view);
    EXPECT_TRUE(pixelIs(image, 20, 20, QColor(22, 22, 22), 1));
    EXPECT_TRUE(pixelIs(image, 0, 0, QColor(22, 22, 22), 1));  // no clip without a radius
}

TEST(KViewTest, AnyRadiusClipsWithRadiusFive) {
    // A new view is built per call, so the second radius cannot profit from anything the first one
    // left behind.
    auto render = [](double radius) {
        KView view;
        view.resize(40, 40);
        view.setBackgroundColor(Qt::red);
        view.setCornerRadius(radius);
        return grabImage(view);
    };
    const QImage one = render(1);
    const QImage twelve = render(12);
    // Whole images are compared. A true radius of 12 would cut pixel (5, 0) away, yet it must be
    // red below, as a radius of 5 leaves it.
    EXPECT_EQ(one, twelve);
    EXPECT_FALSE(sameColor(one.pixelColor(0, 0), Qt::red));
    EXPECT_TRUE(pixelIs(one, 20, 20, Qt::red));
    EXPECT_TRUE(pixelIs(one, 5, 0, Qt::red));
}

TEST(KViewTest, ContentsPictureIsDrawnOverTheWholeArea) {
    KView view;
    view.resize(40, 40);
    view.setBackgroundColor(Qt::red);
    view.setContents(solidImage(2, 2, Qt::blue));
    const QImage image = grabImage(view);
    EXPECT_TRUE(pixelIs(image, 1, 1, Qt::blue));
    // The picture is 2 x 2, so it can reach this far corner only by being spread over the view;
    // pixel (1, 1) alone would not prove that.
    EXPECT_TRUE(pixelIs(image, 38, 38, Qt::blue));
}

namespace {

// Counts the paint events and then hands them on, so the view still draws as a KView does.
class CountingKView : public KView {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        KView::paintEvent(event);
    }
};

}  // namespace

TEST(KViewTest, AddingASubviewRedrawsButSettersDoNot) {
    CountingKView view;
    view.resize(40, 40);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Paints still pending from showing the window are worked off before the counter is cleared;
    // otherwise they would be blamed on the setters.
    QCoreApplication::processEvents();

    view.paints = 0;
    view.setBackgroundColor(Qt::green);
    view.setCornerRadius(3);
    QCoreApplication::processEvents();
    // The second round catches a repaint that was only posted while the first one ran.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.paints, 0);

    // The child starts without a parent. Once added it belongs to the view, which deletes it.
    auto* child = new QWidget;
    child->resize(10, 10);
    view.addSubview(child);
    EXPECT_EQ(child->parentWidget(), &view);
    // Qt leaves a child hidden when it is given to a parent that is already on screen, so adding
    // it has to show it as well.
    EXPECT_TRUE(child->isVisible());
    // The redraw arrives through the event loop, hence a wait and not a direct check.
    EXPECT_TRUE(waitFor([&] { return view.paints > 0; }, 2000));
}
