#include "tests/ui/DialogTestSupport.h"
#include "ui/KView.h"
#include "ui/ModalWindow.h"

#include <QFontMetricsF>
#include <QTest>
#include <QTimer>

#include <QCloseEvent>

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using dialogtest::bottomUpFrame;

namespace {

// The close button of a window's bar.
ImageButton* closeButtonOf(ModalWindow& w) { return w.modalTitleBar()->buttonClose(); }

}  // namespace

TEST(ModalWindow, CodeBuiltWindowHasItsBarAndCloseButton) {
    ModalWindow w(QRect(0, 0, 400, 180));
    ASSERT_NE(w.modalTitleBar(), nullptr);
    EXPECT_EQ(bottomUpFrame(w.modalTitleBar()), QRectF(0, 144, 400, 36));
    EXPECT_EQ(bottomUpFrame(closeButtonOf(w)), QRectF(9, 10, 16, 16));
    EXPECT_EQ(w.titleBarHeight(), 36);
    EXPECT_EQ(w.modalTitleBar()->fontSize(), 14.0f);
    EXPECT_EQ(w.modalTitleBar()->titleAlignment(), 1);
    EXPECT_TRUE(w.modalTitleBar()->useOwerBackground());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    // Rounded content with the light fill.
    auto* content = qobject_cast<KView*>(w.contentView());
    ASSERT_NE(content, nullptr);
    EXPECT_NE(content->cornerRadius(), 0);
    EXPECT_EQ(content->backgroundColor(), QColor::fromRgbF(248 / 255.0, 248 / 255.0, 248 / 255.0));
}

TEST(ModalWindow, TitleBarHeightMovesBarAndCloseButton) {
    ModalWindow w(QRect(0, 0, 400, 180));
    w.setTitleBarHeight(50);
    EXPECT_EQ(bottomUpFrame(w.modalTitleBar()), QRectF(0, 130, 400, 50));
    EXPECT_EQ(bottomUpFrame(closeButtonOf(w)), QRectF(9, 17, 16, 16));
}

TEST(ModalWindow, ShadowModeMovesCloseButtonAndTitle) {
    ModalWindow w(QRect(0, 0, 400, 180));
    ModalTitleBar* bar = w.modalTitleBar();
    const QSizeF text(60, 17);
    const QPointF plain = bar->titleOrigin(text);
    EXPECT_EQ(plain.x(), 33);
    w.setUsewindowShadowBk(true);
    EXPECT_EQ(bottomUpFrame(closeButtonOf(w)), QRectF(23, 4, 16, 16));
    const QPointF shadowed = bar->titleOrigin(text);
    EXPECT_EQ(shadowed.x(), 47);
    EXPECT_DOUBLE_EQ(plain.y() - shadowed.y(), 6);
    // False after true undoes nothing.
    w.setUsewindowShadowBk(false);
    EXPECT_EQ(bottomUpFrame(closeButtonOf(w)), QRectF(23, 4, 16, 16));
}

TEST(ModalWindow, CentredTitleSitsInTheMiddle) {
    ModalWindow w(QRect(0, 0, 400, 180));
    w.setTitle(QStringLiteral("标题"), 2);
    EXPECT_EQ(w.modalTitleBar()->titleText(), QStringLiteral("标题"));
    EXPECT_EQ(w.modalTitleBar()->titleOrigin(QSizeF(100, 16)), QPointF(150, 10));
}

TEST(ModalWindow, BarColoursAreStoredButTheWindowBackgroundShows) {
    ModalWindow w(QRect(0, 0, 400, 180));
    w.setTitleBarBackgroundColor(Qt::red);
    EXPECT_EQ(w.modalTitleBar()->backgroundColor(), QColor(Qt::red));
    w.show();
    const QImage shot = w.grab().toImage();
    // The bar area shows the window's light grey, not red.
    EXPECT_EQ(shot.pixelColor(200, 30), QColor(248, 248, 248));
}

TEST(ModalWindow, EndCodesOfTheModalRun) {
    const struct {
        const char* name;
        std::function<void(ModalWindow&)> end;
        qint64 code;
    } cases[] = {
        {"close button", [](ModalWindow& w) { QTest::mouseClick(closeButtonOf(w), Qt::LeftButton, {}, QPoint(8, 8)); },
         -1000},
        {"closeWindow 0", [](ModalWindow& w) { w.closeWindow(0); }, 0},
        {"closeWindow 1001", [](ModalWindow& w) { w.closeWindow(1001); }, 1001},
        // Closed from outside, the window answers as its close button does.
        {"close()", [](ModalWindow& w) { w.close(); }, -1000},
        {"window manager close",
         [](ModalWindow& w) {
             QCloseEvent request;
             QCoreApplication::sendEvent(w.windowHandle(), &request);
         },
         -1000},
        // A closing window answers once: the first end code stays.
        {"closeWindow then close()",
         [](ModalWindow& w) {
             w.closeWindow(1000);
             w.close();
         },
         1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalWindow w(QRect(0, 0, 400, 180));
        dialogtest::whenModal([&](QWidget* modal) {
            EXPECT_EQ(modal, &w);
            c.end(w);
            // A run the close left going is ended with a code no case expects.
            QTimer::singleShot(2000, &w, [&w] { w.closeWindow(4242); });
        });
        EXPECT_EQ(w.showWindow(), c.code);
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(w.isRunningModal());
    }
}

// A window closed from outside ends its run at once, so work waiting for the
// runs to end (the next alert) starts from the main loop, not nested inside
// the closed window's run: alerts closed by later alerts never pile up.
TEST(ModalWindow, AClosedWindowLeavesNoRunBehind) {
    int opened = 0;
    int deepest = 0;
    std::function<void()> open = [&] {
        ++opened;
        ModalWindow w(QRect(0, 0, 400, 180));
        dialogtest::whenModal([&](QWidget*) {
            deepest = std::max(deepest, ModalRun::runsInProgress());
            w.close();
            if (opened < 6) ModalRun::afterRuns(QCoreApplication::instance(), open);
        });
        QTimer::singleShot(3000, &w, [&w] { w.closeWindow(4242); });
        EXPECT_EQ(w.showWindow(), -1000) << opened;
    };
    open();
    EXPECT_TRUE(waitFor([&] { return opened == 6 && ModalRun::runsInProgress() == 0; }, 10000));
    EXPECT_EQ(opened, 6);
    EXPECT_EQ(deepest, 1);
}

TEST(ModalWindow, CloseWithoutARunOnlyHides) {
    ModalWindow w(QRect(0, 0, 400, 180));
    w.show();
    w.closeWindow(1000);
    EXPECT_FALSE(w.isVisible());
}

TEST(ModalWindow, AttachViewTakesTheBarAndNoViewChangesNothing) {
    ModalWindow w(QRect(0, 0, 400, 180));
    QWidget* barParent = w.modalTitleBar()->parentWidget();
    w.setAttachView(nullptr);
    EXPECT_EQ(w.modalTitleBar()->parentWidget(), barParent);

    auto* view = new QWidget();
    w.setAttachView(view);
    EXPECT_EQ(view->parentWidget(), w.contentView());
    EXPECT_EQ(view->geometry(), QRect(0, 0, 400, 180));
    EXPECT_EQ(w.modalTitleBar()->parentWidget(), view);
    EXPECT_EQ(bottomUpFrame(w.modalTitleBar()), QRectF(0, 144, 400, 36));
}

TEST(ModalWindow, RoundedContentIsNotWrappedTwice) {
    ModalWindow w(QRect(0, 0, 400, 180));
    QWidget* content = w.contentView();
    w.prepareContentView();
    w.awakeFromNib();
    EXPECT_EQ(w.contentView(), content);
    // Woken up as from an interface description, it follows resizes.
    w.show();
    w.resize(500, 300);
    EXPECT_EQ(bottomUpFrame(w.modalTitleBar()), QRectF(0, 264, 500, 36));
}

TEST(SettingWindow, CentresExactlyOnTheScreensWholeFrame) {
    SettingWindow w(QRect(0, 0, 400, 300));
    w.centerIn(QRect(0, 0, 1440, 900));
    // Bottom-up origin (520, 300) on the 900-high screen.
    EXPECT_EQ(Geometry::toBottomLeft(QRectF(w.geometry()), 900).topLeft(), QPointF(520, 300));
}
