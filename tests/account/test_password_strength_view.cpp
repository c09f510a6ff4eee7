// The registration password's strength meter.
#include "account/PasswordStrengthView.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {
// The image starts transparent and the window background is left out of the rendering, so a pixel
// with any alpha was painted by the view itself.
QImage grab(PasswordStrengthView& view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
// Counts the columns from `from` up to but not including `to` that hold at least one painted
// pixel; the break keeps a column from counting twice.
int paintedColumns(const QImage& image, int from, int to) {
    int columns = 0;
    for (int x = from; x < to; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}
}  // namespace

TEST(PasswordStrengthViewTest, LevelZeroIsEmptyAndEachLevelShowsItsWordBesideTheBar) {
    PasswordStrengthView view;
    view.resize(70, 30);
    EXPECT_EQ(paintedColumns(grab(view), 0, 70), 0) << "an empty password draws nothing";
    const QRect bar = view.barRect(view.size(), 14);
    EXPECT_EQ(bar.left(), 0);
    EXPECT_EQ(bar.width(), 70 - 14 - 5);
    EXPECT_EQ(bar.top(), (30 - bar.height()) / 2);
    EXPECT_GT(bar.height(), 0) << "the bar picture is among the resources";
    // The bar covers columns 0 to 50 and the word starts at 70 - 14 = 56, so the two ranges
    // measured here can't mistake one for the other.
    for (unsigned level : {1u, 2u, 3u}) {
        SCOPED_TRACE(level);
        view.setPasswordStrengthLevel(level);
        const QImage image = grab(view);
        EXPECT_GT(paintedColumns(image, 0, 40), 35) << "the bar";
        EXPECT_GT(paintedColumns(image, 56, 70), 3) << "the word at the right end";
    }
    EXPECT_EQ(PasswordStrengthView::wordForLevel(1), "弱");
    EXPECT_EQ(PasswordStrengthView::wordForLevel(2), "中");
    EXPECT_EQ(PasswordStrengthView::wordForLevel(3), "强");
    view.setPasswordStrengthLevel(0);
    EXPECT_EQ(paintedColumns(grab(view), 0, 70), 0);
}
