#include "ui/Geometry.h"

#include <gtest/gtest.h>

TEST(Geometry, BottomLeftRectanglesBecomeTopLeftAndBack) {
    struct Case {
        QRectF bottomUp;
        qreal parentHeight;
        QRect topDown;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, 30, {0, 20, 10, 10}},     // an image at the view's origin sits at its lower edge
        {{10, 8, 20, 20}, 40, {10, 12, 20, 20}},
        {{0, 0, 100, 24}, 24, {0, 0, 100, 24}},    // filling the parent
        {{5, 30, 10, 10}, 30, {5, -10, 10, 10}},   // above the parent's top edge
        {{0, -4, 10, 4}, 20, {0, 20, 10, 4}},      // below its lower edge
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Geometry::fromBottomLeft(c.bottomUp, c.parentHeight), c.topDown);
        EXPECT_EQ(Geometry::fromBottomLeftF(c.bottomUp, c.parentHeight), QRectF(c.topDown));
        EXPECT_EQ(Geometry::toBottomLeft(QRectF(c.topDown), c.parentHeight), c.bottomUp);
    }
    // Fractional frames are kept for painting and rounded for widgets.
    EXPECT_EQ(Geometry::fromBottomLeftF({0.5, 1.5, 10, 10}, 20), QRectF(0.5, 8.5, 10, 10));
    EXPECT_EQ(Geometry::fromBottomLeft({0.4, 1.4, 10, 10}, 20), QRect(0, 9, 10, 10));
}

TEST(Geometry, PointsFlipTheSameWay) {
    EXPECT_EQ(Geometry::fromBottomLeft(QPointF(3, 0), 30), QPointF(3, 30));
    EXPECT_EQ(Geometry::fromBottomLeft(QPointF(3, 30), 30), QPointF(3, 0));
    EXPECT_EQ(Geometry::toBottomLeft(QPointF(7, 5), 30), QPointF(7, 25));
    EXPECT_EQ(Geometry::toBottomLeft(Geometry::fromBottomLeft(QPointF(1.5, 2.5), 9), 9), QPointF(1.5, 2.5));
}
