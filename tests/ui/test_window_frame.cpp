// The frames of the main window and the dialogs: the resize indicator, the
// shadow where the desktop composes windows, and the dialogs coming forward
// as alert panels.
#include "tests/support/TestEnvironment.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/AlertPanelAnimation.h"
#include "ui/CustomMainWindow.h"
#include "ui/ModalWindow.h"
#include "ui/WindowEventFilters.h"
#include "ui/WindowShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QSizeGrip>

#include <gtest/gtest.h>

using dialogtest::bottomUpFrame;

namespace {

// The desktop composes windows while this lives.
class Compositing {
public:
    // Installs a process-wide answer and captures the flag by value. Declare it before the window
    // under test: locals are destroyed in reverse order, so the answer then stays in place until
    // the window is gone.
    explicit Compositing(bool on) {
        WindowShadow::setCompositingSource([on] { return on; });
    }
    // Clears the source so that the answer chosen here does not carry over into the next test.
    ~Compositing() { WindowShadow::setCompositingSource({}); }
};

TEST(WindowFrame, MainWindowShowsItsResizeIndicatorInTheFramesCornerDialogsNone) {
    CustomMainWindow main(QRect(0, 0, 800, 500));
    main.awakeFromNib();
    main.show();
    QSizeGrip* grip = main.resizeIndicator();
    ASSERT_NE(grip, nullptr);
    EXPECT_TRUE(grip->isVisible());
    // frameRect() is in the window's own coordinates, as is the grip's geometry, so the two
    // corners can be compared directly.
    EXPECT_EQ(grip->geometry().bottomRight(), main.frameRect().bottomRight());
    main.resize(1000, 700);
    // QRect's bottom right is the last pixel inside, hence 1000 - 1 and 700 - 1.
    EXPECT_EQ(grip->geometry().bottomRight(), QPoint(999, 699)) << "it follows the resize";

    ModalWindow dialog(QRect(0, 0, 400, 180));
    dialog.show();
    EXPECT_FALSE(dialog.showsResizeIndicator());
    // The dialog does have a grip object; it is merely not shown, which is why it can be
    // dereferenced here.
    EXPECT_FALSE(dialog.resizeIndicator()->isVisible());
}

TEST(WindowFrame, ShadowOnlyWhereTheDesktopComposesWindows) {
    for (const bool composes : {false, true}) {
        SCOPED_TRACE(composes);
        Compositing desktop(composes);
        CustomMainWindow w(QRect(100, 100, 800, 500));
        w.setHasShadow(true);
        w.awakeFromNib();
        w.show();
        const QMargins margins = composes ? WindowShadow::margins() : QMargins();
        EXPECT_EQ(w.shadowMargins(), margins);
        // The frame keeps its size and place; the window grows around it.
        EXPECT_EQ(w.frameSize(), QSize(800, 500));
        EXPECT_EQ(w.size(), QSize(800, 500).grownBy(margins));
        // Adding the window's position turns the frame into screen coordinates. With a shadow the
        // window itself starts further up and left by the margins, so that the frame stays at
        // (100, 100).
        EXPECT_EQ(w.frameRect().translated(w.pos()).topLeft(), QPoint(100, 100));
        EXPECT_EQ(w.contentView()->geometry(), w.frameRect());
        EXPECT_EQ(bottomUpFrame(w.titleBar()), QRectF(0, 450, 800, 50));

        // Takes the size of the frame, not of the window, so the same call gives the same frame
        // with and without margins.
        w.resizeFrame(QSize(1000, 700));
        EXPECT_EQ(w.frameSize(), QSize(1000, 700));
        EXPECT_EQ(bottomUpFrame(w.titleBar()), QRectF(0, 650, 1000, 50));

        const QImage shot = w.grab().toImage();
        if (composes) {
            // Dark just outside the frame's bottom edge, clear at the window's corner.
            const QPoint belowFrame(w.frameRect().center().x(), w.frameRect().bottom() + 2);
            EXPECT_GT(shot.pixelColor(belowFrame).alpha(), 0);
            EXPECT_EQ(shot.pixelColor(0, 0).alpha(), 0);
        }
    }
}

TEST(WindowFrame, NoShadowInFullScreen) {
    Compositing desktop(true);
    CustomMainWindow w(QRect(0, 0, 800, 500));
    w.setHasShadow(true);
    w.awakeFromNib();
    w.show();
    // Makes sure there is a shadow to lose; without it the check after the toggle would pass even
    // if full screen changed nothing.
    ASSERT_FALSE(w.shadowMargins().isNull());
    w.toggleFullScreen();
    EXPECT_TRUE(w.shadowMargins().isNull());
    EXPECT_EQ(w.contentView()->geometry(), w.rect());
    w.toggleFullScreen();
    EXPECT_EQ(w.shadowMargins(), WindowShadow::margins());
}

TEST(WindowFrame, APressInTheShadowMarginResizesRatherThanMoves) {
    Compositing desktop(true);
    CustomMainWindow w(QRect(0, 0, 400, 300));
    w.setHasShadow(true);
    w.show();
    const QPoint start = w.pos();
    // A press in the margin starts the window system's resize; where none
    // is offered, the window neither moves nor takes the press as a drag.
    dialogtest::sendMouse(&w, QEvent::MouseButtonPress, QPoint(2, 150), Qt::LeftButton, Qt::LeftButton);
    // Moves 28 pixels with the left button held, from x = 2 to x = 30. Had the press been taken as
    // a window drag, the position would change by that amount.
    dialogtest::sendMouse(&w, QEvent::MouseMove, QPoint(30, 150), Qt::NoButton, Qt::LeftButton);
    dialogtest::sendMouse(&w, QEvent::MouseButtonRelease, QPoint(30, 150), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(w.pos(), start);
}

TEST(WindowFrame, DialogsAreShadowedUnlessTheirPictureBringsTheShadow) {
    Compositing desktop(true);
    ModalWindow dialog(QRect(0, 0, 400, 180));
    EXPECT_TRUE(dialog.hasShadow());
    EXPECT_EQ(dialog.shadowMargins(), WindowShadow::margins());
    // The frame stays 400 by 180 while the margins go, so it is the window around it that gets
    // smaller.
    dialog.setUsewindowShadowBk(true);
    EXPECT_FALSE(dialog.hasShadow());
    EXPECT_TRUE(dialog.shadowMargins().isNull());
    EXPECT_EQ(dialog.frameSize(), QSize(400, 180));
}

TEST(AlertPanelAnimation, GrowsAboutTheMiddle) {
    // The start rectangle shares its centre with the final one. For 400 by 200 at 0.9 the size is
    // 360 by 180, and half of the lost 40 and 20 moves the corner from (100, 100) to (120, 110).
    // In the last row the lost height of 119 is odd: its half is cut to 59, giving y = 20 + 59 =
    // 79.
    const struct {
        QRect finalGeometry;
        qreal scale;
        QRect start;
    } cases[] = {
        {QRect(100, 100, 400, 200), 0.9, QRect(120, 110, 360, 180)},
        {QRect(0, 0, 100, 100), 1.0, QRect(0, 0, 100, 100)},
        {QRect(10, 20, 468, 238), 0.5, QRect(127, 79, 234, 119)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AlertPanelAnimation::startGeometry(c.finalGeometry, c.scale), c.start);
    }
}

TEST(AlertPanelAnimation, DialogFadesInAndEndsAtItsFrameWhereWindowsAreComposed) {
    for (const bool composes : {false, true}) {
        SCOPED_TRACE(composes);
        Compositing desktop(composes);
        ModalWindow dialog(QRect(300, 200, 400, 180));
        dialog.alertPanelAnimation()->setDuration(60);
        dialog.show();
        // Without composition show() starts no animation, and the dialog must already be opaque
        // and in its final place when the checks below run.
        EXPECT_EQ(dialog.alertPanelAnimation()->isRunning(), composes);
        if (composes) {
            EXPECT_LT(dialog.windowOpacity(), 1.0);
            ASSERT_TRUE(waitFor([&] { return !dialog.alertPanelAnimation()->isRunning(); }, 2000));
        }
        EXPECT_EQ(dialog.windowOpacity(), 1.0);
        EXPECT_EQ(dialog.frameRect().translated(dialog.pos()), QRect(300, 200, 400, 180));
        // The title bar is 36 high, so its bottom-up y in the finished frame is 180 - 36 = 144.
        EXPECT_EQ(bottomUpFrame(dialog.modalTitleBar()), QRectF(0, 144, 400, 36));
    }
}

TEST(AlertPanelAnimation, ClosingMidWayLeavesTheWindowWhole) {
    Compositing desktop(true);
    ModalWindow dialog(QRect(300, 200, 400, 180));
    // Ten seconds, so the animation is certainly still under way when closeWindow runs and has to
    // be stopped by it.
    dialog.alertPanelAnimation()->setDuration(10000);
    dialog.show();
    ASSERT_TRUE(dialog.alertPanelAnimation()->isRunning());
    dialog.closeWindow(0);
    EXPECT_FALSE(dialog.alertPanelAnimation()->isRunning());
    // Stopping alone would leave the opacity and geometry of the moment; closing has to set the
    // final values as well.
    EXPECT_EQ(dialog.windowOpacity(), 1.0);
    EXPECT_EQ(dialog.frameRect().translated(dialog.pos()), QRect(300, 200, 400, 180));
}


// The shadow fills the rings around the frame and nothing inside it: outside
// the frame's edge, the same pixels as subtracting the frame from each ring,
// for the splash's margins and the main window's.
TEST(WindowFrame, TheShadowLiesAroundTheFrameAndLeavesItClear) {
    for (const QMargins& margins : {QMargins(8, 6, 8, 10), WindowShadow::margins()}) {
        const QRectF frame(30, 30, 200, 120);
        const qreal radius = 10;
        QImage drawn(260, 200, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image's pixels are read.
            QPainter painter(&drawn);
            WindowShadow::paint(painter, frame, radius, margins);
        }
        QImage subtracted(drawn.size(), drawn.format());
        subtracted.fill(Qt::transparent);
        {
            QPainter painter(&subtracted);
            painter.setRenderHint(QPainter::Antialiasing);
            // The reference drawing takes the largest margin as the number of rings and shifts
            // them down by half the difference of bottom and top. For margins 8, 6, 8, 10 the
            // depth is 10 and the drop 2, so the outermost ring reaches 10 to the sides, 8 above
            // and 12 below.
            const int depth = qMax(qMax(margins.left(), margins.right()), qMax(margins.top(), margins.bottom()));
            const qreal drop = (margins.bottom() - margins.top()) / 2.0;
            QPainterPath inside;
            inside.addRoundedRect(frame, radius, radius);
            for (int i = depth; i > 0; --i) {
                QPainterPath ring;
                ring.addRoundedRect(frame.adjusted(-i, -i + drop, i, i + drop), radius + i, radius + i);
                // The rings overlap, so pixels near the frame lie under more of them and come out
                // darker. With depth 10 each adds alpha 90 / 10 = 9; qMax keeps at least 1 where
                // the integer division would give 0.
                painter.fillPath(ring.subtracted(inside), QColor(0, 0, 0, qMax(1, 90 / depth)));
            }
        }
        int worst = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                // The frame's own edge is covered by what the window paints next.
                if (frame.adjusted(-1, -1, 1, 1).contains(QPointF(x + 0.5, y + 0.5))) continue;
                worst = qMax(worst, qAbs(qAlpha(drawn.pixel(x, y)) - qAlpha(subtracted.pixel(x, y))));
            }
        }
        // Allows a small difference in alpha from rounding between the two ways of filling. The
        // frame's interior was skipped in the loop, so the checks below sample it separately.
        EXPECT_LE(worst, 2) << "margins " << margins.left() << "," << margins.top();
        EXPECT_EQ(qAlpha(drawn.pixel(frame.center().toPoint())), 0) << "the frame stays clear";
        EXPECT_EQ(qAlpha(drawn.pixel(int(frame.left()) + 2, int(frame.center().y()))), 0);
        EXPECT_GT(qAlpha(drawn.pixel(int(frame.left()) - 2, int(frame.center().y()))), 0) << "the rim is shaded";
    }
}

}  // namespace

namespace {

// Counts the events it sees, and those it sees once its window is no
// longer a whole CustomMainWindow.
class WindowReader : public QObject {
public:
    explicit WindowReader(QWidget* window) : m_window(window) {}
    bool eventFilter(QObject*, QEvent*) override {
        ++seen;
        // While a window is being destroyed, its dynamic type falls back to the base class once
        // its own destructor has finished. From then on the cast yields null although the pointer
        // is not, and that marks an event seen too late.
        if (m_window && !dynamic_cast<CustomMainWindow*>(m_window)) ++seenHalfDestroyed;
        return false;
    }
    int seen = 0;
    int seenHalfDestroyed = 0;

private:
    QWidget* m_window;
};

TEST(WindowFrame, FiltersOnAWindowStopBeforeItsDestructionBegins) {
    auto* window = new CustomMainWindow(QRect(0, 0, 400, 300));
    window->awakeFromNib();
    auto* child = new QWidget(window);
    WindowReader reader(window);
    WindowEventFilters::install(window, window, &reader);
    WindowEventFilters::install(window, child, &reader);
    // A filter on the application sees events for its other objects as well, so it would also
    // catch those sent while the window is being torn down.
    WindowEventFilters::install(window, qApp, &reader);
    window->show();
    child->show();
    child->hide();
    EXPECT_GT(reader.seen, 0);
    // Shown again so that the deletion below has a visible child to hide, which produces events at
    // the critical time.
    child->show();
    delete window;  // hides and deletes the child on its way
    EXPECT_EQ(reader.seenHalfDestroyed, 0);

    // A filter without a window stays.
    WindowReader plainReader(nullptr);
    QWidget plain;
    WindowEventFilters::install(nullptr, &plain, &plainReader);
    plain.show();
    EXPECT_GT(plainReader.seen, 0);
    // This filter is tied to no window that would end it, so the test takes it off itself.
    plain.removeEventFilter(&plainReader);
}

}  // namespace
