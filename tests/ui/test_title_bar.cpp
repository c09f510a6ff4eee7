/*
 * Exercises the title bar by itself and then inside the main window. BarHost puts a bar at the top
 * of a plain widget for the tests of button placement, hover, clicks, title cutting, painting and
 * dragging, while MainWindowFrame builds a real main window and replaces the application hider
 * with a counter. Events are delivered directly to the widget under test, and the results are read
 * from button states, delegate counters, pixels or recorded notifications. Many expected
 * rectangles are bottom-up: their y is the distance from the parent's bottom edge, not from its
 * top.
 */
#include "ui/CustomMainWindow.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/TitleBar.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using dialogtest::bottomUpFrame;

namespace {

// Implements only the close operation, as some windows do.
struct CloseOnlyDelegate : PlayerTitlebarProtocol {
    int closes = 0;
    // Kept for comparison with the clicked button: the delegate is handed the button itself, not
    // the bar.
    QWidget* lastSender = nullptr;
    void onCloseButtonClicked(QWidget* sender) override {
        ++closes;
        lastSender = sender;
    }
};

// A window 400 high with a bar along its top edge. The window is the bar's parent and owns it, so
// bar is a plain pointer that is valid as long as window is.
struct BarHost {
    explicit BarHost(int barHeight, PlayerTitlebarProtocol* delegate = nullptr, int width = 600) {
        window = std::make_unique<QWidget>();
        window->resize(width, 400);
        // The rectangle is given bottom-up and converted: for a bar 30 high, y = 400 - 30 = 370
        // from the bottom becomes 0 from the top.
        bar = new TitleBar(Geometry::fromBottomLeft(QRectF(0, 400 - barHeight, width, barHeight), 400), 14, delegate,
                           window.get());
    }
    std::unique_ptr<QWidget> window;
    TitleBar* bar = nullptr;
};

}  // namespace

TEST(TitleBar, ButtonGroupIsPlacedByTheBarsHeight) {
    // The expected y is the gap below the group. In a bar of 30 it is centred, 30 - 7 - 16 = 7
    // above; in a bar of 50 it sits near the top, 50 - 28 - 16 = 6 above. Height 36 stands for the
    // heights without a placement of their own: it gets the values of 30, leaving 13 above, so the
    // group is not centred there.
    const struct {
        int height;
        QRectF group;
    } cases[] = {
        {30, {6, 7, 56, 16}},
        {40, {6, 12, 56, 16}},
        {50, {10, 28, 56, 16}},
        {36, {6, 7, 56, 16}},
    };
    for (const auto& c : cases) {
        BarHost host(c.height);
        SCOPED_TRACE(c.height);
        EXPECT_EQ(bottomUpFrame(host.bar->titleBarButtonView()), c.group);
        // Close, minimise, zoom from the left, in the group's coordinates.
        EXPECT_EQ(bottomUpFrame(host.bar->closeButton()), QRectF(0, 0, 16, 16));
        EXPECT_EQ(bottomUpFrame(host.bar->minimizeButton()), QRectF(20, 0, 16, 16));
        EXPECT_EQ(bottomUpFrame(host.bar->zoomButton()), QRectF(40, 0, 16, 16));
        EXPECT_EQ(host.bar->closeButton()->normalImgeName(), "close");
        EXPECT_EQ(host.bar->closeButton()->hotImgeName(), "close_h");
        EXPECT_EQ(host.bar->zoomButton()->hotImgeName(), "max_h");
    }
}

TEST(TitleBar, GroupStaysWhereItWasPlacedWhenTheBarGrows) {
    BarHost host(30);
    const QPoint placed = host.bar->titleBarButtonView()->pos();
    host.bar->resize(host.bar->width(), 50);
    // Not placed again for the new height: still 7 below the old top, not (10, 28).
    EXPECT_EQ(host.bar->titleBarButtonView()->pos(), placed);
    // The top-down position is unchanged at 30 - 7 - 16 = 7, so seen from the new bottom edge the
    // group is at 50 - 7 - 16 = 27.
    EXPECT_EQ(bottomUpFrame(host.bar->titleBarButtonView()), QRectF(6, 27, 56, 16));
}

TEST(TitleBar, FactoryNamesEachType) {
    const struct {
        int type;
        const char* normal;
        const char* hover;
    } cases[] = {{0, "max", "max_h"}, {1, "min", "min_h"}, {2, "close", "close_h"}, {3, "fullscreen", "fullscreen_h"}};
    for (const auto& c : cases) {
        // The button is created without a parent, so the test has to take ownership of the
        // returned pointer.
        std::unique_ptr<TitleBarButton> b(TitleBarButtonFactory::createTitleBarButton(QRect(1, 2, 16, 16), c.type));
        EXPECT_EQ(b->normalImgeName(), c.normal);
        EXPECT_EQ(b->hotImgeName(), c.hover);
        EXPECT_EQ(b->geometry(), QRect(1, 2, 16, 16));
    }
}

TEST(TitleBar, ButtonsHoverTogetherAcrossTheGroup) {
    BarHost host(30);
    TitleBarButtonView* group = host.bar->titleBarButtonView();
    // Reads the three states afresh on each call, in the order close, minimise, zoom. 0 is normal
    // and 1 is hover; a press gives 2, as a later test shows.
    const auto states = [&] {
        return std::vector<quint64>{host.bar->closeButton()->state(), host.bar->minimizeButton()->state(),
                                    host.bar->zoomButton()->state()};
    };
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // The event goes to the group, not to a button, yet the three buttons change together.
    QApplication::sendEvent(group, &enter);
    EXPECT_EQ(states(), (std::vector<quint64>{1, 1, 1}));

    // The pointer leaves the close button for the zoom button, inside the group.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(host.bar->closeButton(), &leave);
    EXPECT_EQ(host.bar->closeButton()->state(), 0u);
    // A leave on one button resets that button alone, so the next move inside the group has to
    // light it again. x = 45 lies on the zoom button, which spans 40 to 56.
    dialogtest::sendMouse(group, QEvent::MouseMove, QPoint(45, 8), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(states(), (std::vector<quint64>{1, 1, 1}));

    QApplication::sendEvent(group, &leave);
    EXPECT_EQ(states(), (std::vector<quint64>{0, 0, 0}));
}

TEST(TitleBar, ClicksReachOnlyTheOperationsTheDelegateHas) {
    CloseOnlyDelegate delegate;
    BarHost host(30, &delegate);
    host.window->show();
    QTest::mouseClick(host.bar->closeButton(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_EQ(delegate.lastSender, host.bar->closeButton());

    // Minimise and zoom only put the group back to normal.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // Puts the buttons into hover first; otherwise the zero states checked below could simply be
    // the initial ones.
    QApplication::sendEvent(host.bar->titleBarButtonView(), &enter);
    QTest::mouseClick(host.bar->zoomButton(), Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseClick(host.bar->minimizeButton(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_EQ(host.bar->closeButton()->state(), 0u);
    EXPECT_EQ(host.bar->minimizeButton()->state(), 0u);
    EXPECT_EQ(host.bar->zoomButton()->state(), 0u);
}

TEST(TitleBar, ReleaseOutsideTheButtonSendsNothing) {
    CloseOnlyDelegate delegate;
    BarHost host(30, &delegate);
    host.window->show();
    TitleBarButton* close = host.bar->closeButton();
    dialogtest::sendMouse(close, QEvent::MouseButtonPress, QPoint(8, 8), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(close->state(), 2u);
    // The release still goes to the pressed button, as Qt delivers it while the mouse is held, but
    // at x = 80, far outside its width of 16. The state returns to normal and the delegate is not
    // called.
    dialogtest::sendMouse(close, QEvent::MouseButtonRelease, QPoint(80, 8), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(close->state(), 0u);
    EXPECT_EQ(delegate.closes, 0);
}

TEST(TitleBar, LongTitlesAreCutAndEndWithDots) {
    const QFont font = TitleBar::titleFont(14);
    const QString title = QStringLiteral("一个相当长的视频标题用来测试截断");
    const qreal width = QFontMetricsF(font).horizontalAdvance(title);
    // Exactly as wide as allowed: drawn whole.
    EXPECT_EQ(TitleBar::fittedTitle(title, font, width), title);
    const QString cut = TitleBar::fittedTitle(title, font, width * 0.5);
    ASSERT_TRUE(cut.endsWith("..."));
    // The limit applies to the kept characters alone: the kept part is the longest beginning that
    // fits, and the three dots are added after it without being counted.
    const QString kept = cut.chopped(3);
    EXPECT_TRUE(title.startsWith(kept));
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(kept), width * 0.5);
    // One more character would not have fitted.
    EXPECT_GT(QFontMetricsF(font).horizontalAdvance(title.left(kept.size() + 1)), width * 0.5);
}

TEST(TitleBar, ANameOfAnyLengthIsCutInOneStep) {
    const QFont font = TitleBar::titleFont(14);
    // No time is measured here, but with these lengths a cut that dropped one character and
    // measured again each time would make the test very slow.
    for (int length : {20000, 300000}) {
        const QString title(length, QChar(0x5267));
        const QString cut = TitleBar::fittedTitle(title, font, 600);
        ASSERT_TRUE(cut.endsWith("...")) << length;
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(cut.chopped(3)), 600) << length;
        // cut is the kept part plus three dots, so cut.size() - 2 is one character more than was
        // kept. With 40 kept, cut has 43 and this measures 41, which must be too wide.
        EXPECT_GT(QFontMetricsF(font).horizontalAdvance(title.left(cut.size() - 2)), 600) << length;
    }
}

TEST(TitleBar, FortyHighBarsPaintSolidGreyAndOthersTheirImage) {
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    for (int height : {40, 30}) {
        BarHost host(height);
        host.bar->setBackground(red);
        const QImage shot = host.bar->grab().toImage();
        // The middle of a bar 600 wide is x = 300, well clear of the button group, which ends at 6
        // + 56 = 62.
        const QColor pixel = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        SCOPED_TRACE(height);
        EXPECT_EQ(pixel, height == 40 ? QColor(34, 34, 34) : QColor(Qt::red));
    }
}

TEST(TitleBar, ARepaintedStripShowsThePartOfTheImageThatLiesThere) {
    // Dark at the top, light at the bottom: a squeezed image shows in the strip.
    QImage gradient(1, 50, QImage::Format_RGB32);
    // Row y gets grey 5 * y, from 0 to 245, so no two rows are alike and a strip painted from the
    // wrong rows differs from the full picture.
    for (int y = 0; y < 50; ++y) gradient.setPixelColor(0, y, QColor(y * 5, y * 5, y * 5));
    BarHost host(50);
    host.bar->setBackground(gradient);
    const QImage whole = host.bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The strip under the search field that a closing drop-down lays bare.
    for (const QRect strip : {QRect(0, 41, 600, 9), QRect(100, 0, 50, 12)}) {
        QImage part(whole.size(), QImage::Format_RGB32);
        // Blue does not occur in the grey image, so a pixel the strip failed to paint cannot match
        // by chance.
        part.fill(Qt::blue);
        // The offset equals the strip's own top left corner, so painted pixels land at the same
        // coordinates as in the full picture and can be compared directly.
        host.bar->render(&part, strip.topLeft(), QRegion(strip), QWidget::RenderFlags());
        for (int y = strip.top(); y <= strip.bottom(); ++y) {
            const int x = strip.left() + 5;
            ASSERT_EQ(part.pixelColor(x, y), whole.pixelColor(x, y)) << "row " << y << " of strip " << strip.y();
        }
    }
}

TEST(TitleBar, DraggingMovesTheWindowExceptInFullScreen) {
    for (bool fullScreen : {false, true}) {
        BarHost host(30);
        host.window->move(100, 100);
        host.window->show();
        host.bar->setIsFullScreen(fullScreen);
        const QPoint before = host.window->pos();
        // Screen coordinates are used because the window moves under the pointer: a point relative
        // to the bar would shift with it. x = 200 keeps the press off the buttons.
        const QPoint start = host.bar->mapToGlobal(QPoint(200, 10));
        dialogtest::sendMouseAt(host.bar, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        dialogtest::sendMouseAt(host.bar, QEvent::MouseMove, start + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
        dialogtest::sendMouseAt(host.bar, QEvent::MouseButtonRelease, start + QPoint(30, 20), Qt::LeftButton,
                                Qt::NoButton);
        SCOPED_TRACE(fullScreen);
        EXPECT_EQ(host.bar->mouseDownCanMoveWindow(), !fullScreen);
        EXPECT_EQ(host.window->pos(), fullScreen ? before : before + QPoint(30, 20));
    }
}

// --- the main window frame ----------------------------------------------------------

class MainWindowFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // The hider is static and captures this fixture, so TearDown must replace it before the
        // fixture goes away.
        CustomMainWindow::setApplicationHider([this](QWidget* sender) {
            ++hides;
            hiddenBy = sender;
        });
        window = std::make_unique<CustomMainWindow>(QRect(0, 0, 800, 500));
        window->awakeFromNib();
    }
    void TearDown() override { CustomMainWindow::setApplicationHider({}); }

    std::unique_ptr<CustomMainWindow> window;
    int hides = 0;
    QWidget* hiddenBy = nullptr;
};

TEST_F(MainWindowFrame, TitleBarSpansTheTopEdgeAfterResizing) {
    EXPECT_EQ(bottomUpFrame(window->titleBar()), QRectF(0, 450, 800, 50));
    EXPECT_EQ(window->titleBar()->fontSize(), 15.0f);
    window->show();
    window->resize(1000, 700);
    // The bar keeps its height of 50 and moves with the top edge, 700 - 50 = 650. As its height
    // does not change, the group inside keeps its placement too.
    EXPECT_EQ(bottomUpFrame(window->titleBar()), QRectF(0, 650, 1000, 50));
    // The 50-high bar's group.
    EXPECT_EQ(bottomUpFrame(window->titleBar()->titleBarButtonView()), QRectF(10, 28, 56, 16));
}

TEST_F(MainWindowFrame, CloseButtonAnnouncesAndHidesTheApplicationOnly) {
    // Must exist before the click, since it can record only what is posted during its lifetime.
    dialogtest::NotificationRecorder willClose("MAINWINDOW_WILL_CLOSE");
    window->show();
    QTest::mouseClick(window->titleBar()->closeButton(), Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_EQ(willClose.count(), 1);
    EXPECT_EQ(willClose.seen()[0].object, window.get());
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(hiddenBy, window.get());
    // The window leaves hiding to the installed hider, which merely counts here, so it must still
    // be visible.
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowFrame, ZoomTogglesFullScreenAndTitleReachesTheBar) {
    window->show();
    // The sender plays no part in the toggle, so null will do; the second call leaves full screen
    // again.
    window->onZoomButtonClicked(nullptr);
    EXPECT_TRUE(window->isFullScreen());
    window->onZoomButtonClicked(nullptr);
    EXPECT_FALSE(window->isFullScreen());
    window->setTitle(QStringLiteral("沃澜星"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("沃澜星"));
    EXPECT_EQ(window->titleBar()->titleText(), QStringLiteral("沃澜星"));
}

TEST_F(MainWindowFrame, KeysThatReachTheWindowArePostedAndStopThere) {
    dialogtest::NotificationRecorder keys("MAIN_WINDOW_KEYDOWN");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, QStringLiteral("f"));
    QApplication::sendEvent(window.get(), &press);
    // QWidget's own key handler ignores the event, so an accepted one shows that the window
    // consumed it and it will not travel on to a parent.
    EXPECT_TRUE(press.isAccepted());
    ASSERT_EQ(keys.count(), 1);
    EXPECT_EQ(keys.seen()[0].object, window.get());
    const QVariantMap value = keys.seen()[0].userInfo.value("value").toMap();
    EXPECT_EQ(value.value("key").toInt(), int(Qt::Key_F));
    EXPECT_EQ(value.value("modifiers").toInt(), int(Qt::ControlModifier));
}

TEST(CornerRadiusWindow, IsBorderlessWhateverItIsAskedFor) {
    // The flags passed in ask for a title and leave out the frameless hint, so the hint found
    // below must have been added by the window itself.
    CornerRadiusWindow w(QRect(0, 0, 300, 200), nullptr, Qt::Window | Qt::WindowTitleHint);
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(w.size(), QSize(300, 200));
}
