/*
 * Draws button cells into transparent images and checks the result by pixel, alongside the cell's
 * own layout rectangles. Each case sets colours, images or modes first, then the mouse state and
 * the enabled and selected flags, and then draws. Transparent pixels show where nothing was
 * painted. The tests cover how the look is chosen, the fallbacks for unset colours and images, the
 * placing of icon and title, and the ways a background image is cut up and stretched. The last
 * test covers the plain record of image names and state.
 */
#include "ui/ColorButtonCell.h"

#include "tests/ui/UiTestSupport.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

// Starts from full transparency, so an alpha of 0 afterwards means the cell left that pixel alone.
// The cell gets no widget, so these tests rely on the cell's own settings. At the default size the
// centre is (30, 12), the point most checks read.
QImage draw(ColorButtonCell& cell, int width = 60, int height = 24) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cell.drawWithFrame(painter, QRectF(0, 0, width, height), nullptr);
    return image;
}

// A pixel of exactly this colour at full opacity, as in a glyph's interior.
bool hasSolidPixel(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour.rgba()) return true;
    return false;
}

// Fills differ only in red and texts only in green, so a mix-up between the two groups, or within
// one, shows in the compared value.
const QColor kNormalFill(10, 0, 0), kHoverFill(20, 0, 0), kDisableFill(30, 0, 0), kSelectedFill(40, 0, 0);
const QColor kNormalText(0, 10, 0), kHoverText(0, 20, 0), kDisableText(0, 30, 0), kPushText(0, 40, 0);

void pushAllColours(ColorButtonCell& cell) {
    cell.setNormalBackgroundColor(kNormalFill);
    cell.setHoverBackgroundColor(kHoverFill);
    cell.setDisableBackgroundColor(kDisableFill);
    cell.setSelectedBackgroundColor(kSelectedFill);
    cell.setNormalColor(kNormalText);
    cell.setHoverColor(kHoverText);
    cell.setDisableColor(kDisableText);
    cell.setPushColor(kPushText);
}

}  // namespace

TEST(ColorButtonCell, LookPrecedenceSelectedOverDisabledOverMouse) {
    struct Case {
        int state;
        bool enabled;
        bool selected;
        QColor fill;  // invalid: nothing painted
        QColor text;
    };
    // Selection wins over everything: state 1, disabled and selected still gives the selected fill
    // with the push text colour. Disabled comes next and ignores the mouse state, so state 2 looks
    // the same as state 0. Only an enabled, unselected cell follows the mouse.
    const Case cases[] = {
        {0, true, false, kNormalFill, kNormalText},
        {1, true, false, kHoverFill, kHoverText},
        {2, true, false, kHoverFill, kHoverText},  // pushed looks like hover
        {0, false, false, kDisableFill, kDisableText},
        {2, false, false, kDisableFill, kDisableText},
        {0, true, true, kSelectedFill, kPushText},
        {1, false, true, kSelectedFill, kPushText},
        {7, true, false, QColor(), kNormalText},  // an unknown state chooses nothing; the text colour stays
    };
    for (const Case& c : cases) {
        ColorButtonCell cell;
        pushAllColours(cell);
        cell.setButtonstate(c.state);
        cell.setEnabled(c.enabled);
        cell.setBClick(c.selected);
        const QImage image = draw(cell);
        const QColor centre = image.pixelColor(30, 12);
        if (c.fill.isValid()) EXPECT_EQ(centre, c.fill) << c.state << c.enabled << c.selected;
        else EXPECT_EQ(centre.alpha(), 0) << c.state;
        // Read after drawing, so these are the colours that the draw ended with.
        EXPECT_EQ(cell.drawTextColor(), c.text) << c.state << c.enabled << c.selected;
        EXPECT_EQ(cell.textColor(), c.text);
    }
}

TEST(ColorButtonCell, UnsetColourForTheLookFallsBackToNormalThenBlack) {
    struct Case {
        int state;
        bool enabled;
        bool selected;
        bool withNormal;
        QColor text;
    };
    // The hover colour is set in every case and must never be the answer. State 1 with selection
    // and no push colour gives the normal text colour, and black once that is missing too. The
    // fallback does not step down to the look that the mouse state would have given.
    const Case cases[] = {
        {1, true, true, true, kNormalText},   // selected without a push colour: normal, not hover
        {1, false, false, true, kNormalText}, // disabled without a disable colour
        {0, true, false, false, Qt::black},
        {1, true, true, false, Qt::black},
    };
    for (const Case& c : cases) {
        ColorButtonCell cell;
        if (c.withNormal) cell.setNormalColor(kNormalText);
        cell.setHoverColor(kHoverText);
        cell.setButtonstate(c.state);
        cell.setEnabled(c.enabled);
        cell.setBClick(c.selected);
        draw(cell);
        EXPECT_EQ(cell.drawTextColor(), c.text) << c.state << c.enabled << c.selected << c.withNormal;
    }
}

TEST(ColorButtonCell, BareCellDrawsABlackCentredTitleOnly) {
    ColorButtonCell cell;
    QFont font;
    font.setPixelSize(20);
    font.setBold(true);
    cell.setFont(font);
    cell.setTitle("H");
    // A larger frame than the default leaves room for the 20-pixel bold letter, whose strokes are
    // thick enough to contain fully opaque pixels.
    const QImage image = draw(cell, 80, 40);
    EXPECT_TRUE(hasSolidPixel(image, Qt::black));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);   // no fill, no border
    EXPECT_EQ(image.pixelColor(79, 39).alpha(), 0);

    // The drawing uses the same frame size as this layout query. The title box is as wide as the
    // text advance and as high as the font, with the spare space split evenly on both sides, so a
    // text 14 wide would start at (80 - 14) / 2 = 33.
    const QRectF title = cell.titleRectInBand(cell.titleBandInFrame(QRectF(0, 0, 80, 40)));
    const QFontMetricsF metrics(font);
    EXPECT_DOUBLE_EQ(title.width(), metrics.horizontalAdvance("H"));
    EXPECT_DOUBLE_EQ(title.x(), (80 - title.width()) / 2);
    EXPECT_DOUBLE_EQ(title.y(), (40 - metrics.height()) / 2);
}

TEST(ColorButtonCell, TitleIsDrawnInThePushedColour) {
    ColorButtonCell cell;
    QFont font;
    font.setPixelSize(28);
    font.setBold(true);
    cell.setFont(font);
    cell.setTitle("H");
    cell.setNormalColor(QColor(200, 10, 10));
    cell.setHoverColor(QColor(10, 200, 10));
    EXPECT_TRUE(hasSolidPixel(draw(cell, 80, 40), QColor(200, 10, 10)));
    cell.setButtonstate(1);
    const QImage hovered = draw(cell, 80, 40);
    EXPECT_TRUE(hasSolidPixel(hovered, QColor(10, 200, 10)));
    // The old colour must be gone as well, which rules out both titles being drawn over each
    // other.
    EXPECT_FALSE(hasSolidPixel(hovered, QColor(200, 10, 10)));
}

TEST(ColorButtonCell, BorderAndFillOverTheBackgroundImage) {
    // Must outlive the drawing below, because the directory and the picture in it are deleted when
    // this object goes out of scope.
    QTemporaryDir dir;
    const QString picture = dir.path() + "/back.png";
    ASSERT_TRUE(solid(Qt::blue, 8).save(picture));
    ColorButtonCell cell;
    cell.setNormalImageName(picture);
    EXPECT_EQ(draw(cell).pixelColor(30, 12), QColor(Qt::blue));  // stretched over the frame

    cell.setNormalBackgroundColor(kNormalFill);
    cell.setNormalBorderColor(QColor(0, 0, 99));
    const QImage image = draw(cell);
    EXPECT_EQ(image.pixelColor(30, 12), kNormalFill);  // the fill covers the image
    // The four corners and two edge midpoints. The last column and row of a 60 by 24 image are 59
    // and 23, so a border drawn one pixel too far would miss them.
    for (const QPoint p : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 23), QPoint(59, 23), QPoint(30, 0), QPoint(0, 12)})
        EXPECT_EQ(image.pixelColor(p), QColor(0, 0, 99)) << p.x() << "," << p.y();
    // One step in from the corner is fill again, so the border is exactly one pixel wide there.
    EXPECT_EQ(image.pixelColor(1, 1), kNormalFill);
}

// The background is remembered from look to look, so the order of states and draws matters here. A
// look without a name keeps whatever image is current, while a look whose name cannot be loaded
// clears it.
TEST(ColorButtonCell, BackgroundImageNamesByLook) {
    QTemporaryDir dir;
    const QString normal = dir.path() + "/normal.png", hot = dir.path() + "/hot.png";
    ASSERT_TRUE(solid(Qt::red, 4).save(normal));
    ASSERT_TRUE(solid(Qt::green, 4).save(hot));

    // Only the normal name: hovering keeps the normal image.
    ColorButtonCell onlyNormal;
    onlyNormal.setNormalImageName(normal);
    onlyNormal.setButtonstate(1);
    EXPECT_EQ(draw(onlyNormal).pixelColor(30, 12).alpha(), 0);  // nothing drawn before any named look
    // Visiting state 0 brings in the red image. The same state 1 that drew nothing before now
    // shows red.
    onlyNormal.setButtonstate(0);
    EXPECT_EQ(draw(onlyNormal).pixelColor(30, 12), QColor(Qt::red));
    onlyNormal.setButtonstate(1);
    EXPECT_EQ(draw(onlyNormal).pixelColor(30, 12), QColor(Qt::red));

    // Only the hover name: the hover image stays after the mouse leaves.
    ColorButtonCell onlyHot;
    onlyHot.setHoverImageName(hot);
    onlyHot.setButtonstate(1);
    EXPECT_EQ(draw(onlyHot).pixelColor(30, 12), QColor(Qt::green));
    onlyHot.setButtonstate(0);
    EXPECT_EQ(draw(onlyHot).pixelColor(30, 12), QColor(Qt::green));

    // A name that loads nothing empties the background.
    onlyHot.setNormalImageName(dir.path() + "/missing.png");
    // The cell is still in state 0, the look whose name was just set, so the green image kept
    // until now has to disappear.
    EXPECT_EQ(draw(onlyHot).pixelColor(30, 12).alpha(), 0);
    EXPECT_TRUE(onlyHot.backImage().isNull());
}

TEST(ColorButtonCell, IconAndTitleLayout) {
    struct Case {
        bool icon;
        float innerSpace;
        double leftPadding;
    };
    // Covers an icon with a gap, an icon with padding, padding alone and neither. Gap and padding
    // are never both set, so these cases do not fix how the two would combine.
    const Case cases[] = {{true, 4, 0}, {true, 0, 10}, {false, 0, 10}, {false, 0, 0}};
    for (const Case& c : cases) {
        ColorButtonCell cell;
        cell.setTitle("Title");
        cell.setInnerSpace(c.innerSpace);
        cell.setTextLeftPadding(c.leftPadding);
        if (c.icon) {
            QImage icon = solid(Qt::red, 167);  // 16.7 points wide
            // 167 pixels at a ratio of 10 measure 16.7 points, a fraction that shows whether the
            // size is cut or rounded.
            icon.setDevicePixelRatio(10);
            cell.setImage(icon);
        }
        const QRectF frame(0, 0, 100, 30);
        const QRectF band = cell.titleBandInFrame(frame);
        const QRectF title = cell.titleRectInBand(band);
        const QFontMetricsF metrics(cell.titleFont());
        if (c.icon) {
            // The 16.7 points are cut to 16, where rounding would give 17. Centring in a height of
            // 30 gives (30 - 16) / 2 = 7.
            EXPECT_EQ(cell.iconRectInFrame(frame), QRectF(0, 7, 16, 16));
            // One point higher than without an icon: the band starts at y = -1.
            EXPECT_EQ(band, QRectF(16 + c.innerSpace, -1, 100 - 16 - c.innerSpace, 30));
            // Padding replaces the start of the band and is not added to it. With padding 10 the
            // title starts at 10, although the band begins at 16; without padding and with a gap
            // of 4 it starts at 20.
            EXPECT_DOUBLE_EQ(title.x(), c.leftPadding ? c.leftPadding : 16 + c.innerSpace);
            EXPECT_DOUBLE_EQ(title.y(), -1 + (30 - metrics.height()) / 2);
        } else {
            EXPECT_TRUE(cell.iconRectInFrame(frame).isNull());
            EXPECT_EQ(band, frame);
            // Zero padding means centred, not flush left. Any other value is taken as the distance
            // from the left edge.
            EXPECT_DOUBLE_EQ(title.x(), c.leftPadding ? c.leftPadding : (100 - metrics.horizontalAdvance("Title")) / 2);
            EXPECT_DOUBLE_EQ(title.y(), (30 - metrics.height()) / 2);
        }
    }

    ColorButtonCell drawn;
    drawn.setImage(solid(QColor(1, 2, 3), 16));
    const QImage image = draw(drawn, 60, 30);
    EXPECT_EQ(image.pixelColor(8, 15), QColor(1, 2, 3));
    EXPECT_EQ(image.pixelColor(8, 6).alpha(), 0);  // the square is centred: rows 7 to 22
}

TEST(ColorButtonCell, AlternateTitleInHoverAndPushedStatesWhenSet) {
    struct Case {
        int state;
        QString alternate;
        QString shown;
    };
    // States 1 and 2 use the alternate title only if it has text; state 0 never does.
    const Case cases[] = {
        {0, "Alt", "Title"}, {1, "Alt", "Alt"}, {2, "Alt", "Alt"}, {1, "", "Title"}, {2, "", "Title"},
    };
    for (const Case& c : cases) {
        ColorButtonCell cell;
        cell.setTitle("Title");
        cell.setAlternateTitle(c.alternate);
        cell.setButtonstate(c.state);
        EXPECT_EQ(cell.displayTitle(), c.shown) << c.state;
    }
}

TEST(ColorButtonCell, ThreePartImageStretchesOnlyTheMiddle) {
    // A 66 x 20 source: red start cap, green middle, blue end cap.
    QImage source(66, 20, QImage::Format_ARGB32);
    source.fill(Qt::green);
    // Each temporary painter ends with its statement, so the image is released before the next
    // painter opens on it.
    QPainter(&source).fillRect(0, 0, 10, 20, Qt::red);
    QPainter(&source).fillRect(56, 0, 10, 20, Qt::blue);
    ColorButtonCell cell;
    cell.setBackImage(source);
    // Source rectangles for start, middle and end, together covering the full width: 10 + 46 + 10
    // = 66.
    cell.setThreePartImage({0, 0, 10, 20}, {10, 0, 46, 20}, {56, 0, 10, 20});
    const QImage image = draw(cell, 100, 24);
    struct Case {
        int x;
        QColor colour;
    };
    // At 100 wide the caps keep their 10 pixels and the middle grows from 46 to 80. The probes sit
    // on both sides of each seam, 9 and 10, then 89 and 90, so a shift of one pixel fails.
    const Case cases[] = {{0, Qt::red}, {9, Qt::red}, {10, Qt::green}, {50, Qt::green}, {89, Qt::green},
                          {90, Qt::blue}, {99, Qt::blue}};
    for (const Case& c : cases) {
        EXPECT_EQ(image.pixelColor(c.x, 0), c.colour) << c.x;
        EXPECT_EQ(image.pixelColor(c.x, 23), c.colour) << c.x;  // each piece 24 high
    }
}

TEST(ColorButtonCell, CapInsetModeDrawsOnlyThePiecesItsInsetsAllow) {
    // Top rows of the image blue, bottom rows red, the rest green.
    QImage source(20, 20, QImage::Format_ARGB32);
    source.fill(Qt::green);
    QPainter(&source).fillRect(0, 0, 20, 4, Qt::blue);
    QPainter(&source).fillRect(0, 16, 20, 4, Qt::red);

    ColorButtonCell leftOnly;
    leftOnly.setBackImage(source);
    // The second value is the left inset. With the others at zero only the left strip is drawn,
    // columns 0 to 4, which is why column 5 is the first one expected to be empty.
    leftOnly.resizableImageWithCapInsets({0, 5, 0, 0});
    const QImage left = draw(leftOnly, 60, 40);
    EXPECT_EQ(left.pixelColor(2, 20), QColor(Qt::green));
    EXPECT_EQ(left.pixelColor(2, 0), QColor(Qt::blue));    // the left edge piece covers the full height
    EXPECT_EQ(left.pixelColor(2, 39), QColor(Qt::red));
    EXPECT_EQ(left.pixelColor(5, 20).alpha(), 0);          // nothing else
    EXPECT_EQ(left.pixelColor(50, 20).alpha(), 0);

    ColorButtonCell all;
    all.setBackImage(source);
    // With every inset above zero the edges, the corners and the centre are all drawn. The
    // coloured bands are 4 rows high like the insets, so each edge piece carries one plain colour.
    all.resizableImageWithCapInsets({4, 4, 4, 4});
    const QImage image = draw(all, 60, 40);
    // The image's lower band runs along the button's lower edge, its upper band along the top.
    EXPECT_EQ(image.pixelColor(30, 39), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(30, 0), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(30, 20), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(0, 39), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(59, 0), QColor(Qt::blue));
}

TEST(ColorButtonCell, NinePartModeDrawsNoBackgroundUntilAnotherModeIsChosen) {
    ColorButtonCell cell;
    // Drawn once in plain mode first, to prove that the image is there and that the blank result
    // later comes from the mode.
    cell.setBackImage(solid(Qt::red, 8));
    EXPECT_EQ(draw(cell).pixelColor(30, 12), QColor(Qt::red));
    const QRectF r(0, 0, 1, 1);
    // One rectangle serves for all nine parts, since this mode paints none of them.
    cell.setNinePartImage(r, r, r, r, r, r, r, r, r);
    EXPECT_TRUE(cell.drawNinePartImage());
    EXPECT_TRUE(isBlank(draw(cell)));
    // Choosing this mode switches the nine-part flag off even with zero insets, so the two modes
    // are not on together after this call.
    cell.resizableImageWithCapInsets({0, 0, 0, 0});
    EXPECT_FALSE(cell.drawNinePartImage());
    EXPECT_TRUE(cell.resizableImage());
}

TEST(StateImages, FreshRecordHasNoNamesAndState0) {
    StateImages images;
    // Null is stricter than empty for a QString: a name set to "" would fail here, so a fresh
    // record can be told from one given an empty name.
    EXPECT_TRUE(images.normalimg().isNull());
    EXPECT_TRUE(images.hotimage().isNull());
    EXPECT_TRUE(images.selectedimage().isNull());
    EXPECT_TRUE(images.disableimage().isNull());
    EXPECT_EQ(images.state(), 0u);
    images.setHotimage("hot");
    images.setState(2);
    EXPECT_EQ(images.hotimage(), "hot");
    EXPECT_EQ(images.state(), 2u);
}
