/*
 * Exercises the about window through its controller: which version rows show, how the extra part
 * unfolds, how a modal run ends and how dragging moves the window. Version texts come from sources
 * set on the controller class, so they are put in place before a controller is created and are
 * cleared after each test. The modal tests queue their action first, because the call that runs
 * the window returns only once it has closed.
 */
#include "ui/AboutWindowController.h"
#include "tests/ui/DialogTestSupport.h"
#include "foundation/KWIdentifier.h"

#include <QTest>

#include <QCloseEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class AboutWindow : public ::testing::Test {
protected:
    // The sources are static and outlive a controller. The tests install lambdas that hold
    // references to loop variables, so a source left in place would reach into a dead stack frame
    // during a later test.
    void TearDown() override {
        AboutWindowController::setEngineVersionSource({});
        AboutWindowController::setDownloadModuleVersionSource({});
    }
};

}  // namespace

TEST_F(AboutWindow, VersionRowsForEachEngineText) {
    // The second line appears only when the text has exactly two lines and that line is not
    // 0.0.0.0. Three lines, A, B and C, show A and no second row.
    const struct {
        const char* name;
        QString engine;
        QString engineShown;
        bool cdnShown;
        QString cdnShownText;
    } cases[] = {
        {"two lines", QStringLiteral("4.2.0 (libmpv 2.1)\n1.8.3.7"), QStringLiteral("4.2.0 (libmpv 2.1)"), true,
         QStringLiteral("1.8.3.7")},
        {"no CDN component", QStringLiteral("4.2.0 (libmpv 2.1)\n0.0.0.0"), QStringLiteral("4.2.0 (libmpv 2.1)"),
         false, QString()},
        {"one line", QStringLiteral("4.2.0"), QStringLiteral("4.2.0"), false, QString()},
        {"three lines", QStringLiteral("A\nB\nC"), QStringLiteral("A"), false, QString()},
        {"empty", QString(), QString(), false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AboutWindowController::setEngineVersionSource([&] { return c.engine; });
        AboutWindowController about;
        about.window();
        EXPECT_EQ(about.krelVersion()->text(), c.engineShown);
        EXPECT_EQ(!about.veld()->isHidden(), c.cdnShown);
        EXPECT_EQ(!about.veldVersion()->isHidden(), c.cdnShown);
        EXPECT_EQ(about.veldVersion()->text(), c.cdnShownText);
        EXPECT_TRUE(about.dllVersionView()->isHidden());
    }
}

TEST_F(AboutWindow, RealEngineTextHasNoCdnRow) {
    AboutWindowController about;
    about.window();
    EXPECT_FALSE(about.krelVersion()->text().isEmpty());
    EXPECT_TRUE(about.veld()->isHidden());
    EXPECT_EQ(about.appVersion()->text(), KWIdentifier().kwVersion());
}

TEST_F(AboutWindow, DownloadModuleRowOnlyWithAVersion) {
    // The empty string stands for no version, which must hide both the label and its value.
    for (const QString& version : {QString(), QStringLiteral("2.3.1")}) {
        AboutWindowController::setDownloadModuleVersionSource([&] { return version; });
        AboutWindowController about;
        about.window();
        EXPECT_EQ(about.vexo()->isHidden(), version.isEmpty());
        EXPECT_EQ(about.vexoVersion()->isHidden(), version.isEmpty());
        EXPECT_EQ(about.vexoVersion()->text(), version);
    }
}

TEST_F(AboutWindow, MoreGrowsDownwardAndBackExactly) {
    AboutWindowController about;
    QWidget* w = about.window();
    // A known starting frame lets the last check compare the whole rectangle, so any drift after
    // unfolding and folding back would show.
    w->setGeometry(200, 150, AboutWindowController::kWidth, AboutWindowController::kHeight);
    const QRect loaded = w->geometry();
    about.moreInfo();
    EXPECT_TRUE(about.isShow());
    EXPECT_FALSE(about.dllVersionView()->isHidden());
    // The top edge stays; the bottom goes 70 lower.
    EXPECT_EQ(w->geometry().top(), loaded.top());
    EXPECT_EQ(w->geometry().height(), loaded.height() + 70);
    about.moreInfo();
    EXPECT_FALSE(about.isShow());
    EXPECT_TRUE(about.dllVersionView()->isHidden());
    EXPECT_EQ(w->geometry(), loaded);
}

TEST_F(AboutWindow, CloseEndsTheModalRunAndPostsOnce) {
    dialogtest::NotificationRecorder closed("modalWindowClosed");
    AboutWindowController about;
    dialogtest::whenModal([&](QWidget* modal) {
        EXPECT_EQ(modal, about.window());
        QTest::mousePress(about.closeBtn(), Qt::LeftButton);
    });
    about.runModal();
    EXPECT_FALSE(about.isRunningModal());
    EXPECT_FALSE(about.window()->isVisible());
    // Stops the test here when nothing was recorded, since the next lines index the first entry.
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.seen()[0].object, nullptr);
    EXPECT_TRUE(closed.seen()[0].userInfo.isEmpty());
}

// Alt+F4 or the window manager's close button answers as the close button does.
TEST_F(AboutWindow, AWindowManagerCloseEndsTheModalRunAndPostsOnce) {
    dialogtest::NotificationRecorder closed("modalWindowClosed");
    AboutWindowController about;
    bool leftRunning = false;
    dialogtest::whenModal([&](QWidget* modal) {
        QCloseEvent request;
        // The request goes to the native window handle, so it takes the route of a close from
        // outside and not that of the button.
        QCoreApplication::sendEvent(modal->windowHandle(), &request);
        // Keeps a failure from hanging the test: if the run is still going after two seconds, this
        // marks it and closes the window itself. With the controller as context, the timer does
        // nothing once the controller is gone.
        QTimer::singleShot(2000, &about, [&] {
            leftRunning = true;
            about.closeWindow();
        });
    });
    about.runModal();
    EXPECT_FALSE(leftRunning);
    EXPECT_FALSE(about.isRunningModal());
    EXPECT_FALSE(about.window()->isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(AboutWindow, DraggingKeepsThePointUnderThePointer) {
    AboutWindowController about;
    QWidget* w = about.window();
    w->move(300, 200);
    w->show();
    // With the window at (300, 200) this is (340, 260), so the stored grab offset is (40, 60).
    // Moving the pointer to (365, 245) must put the window at (325, 185).
    const QPoint start = w->mapToGlobal(QPoint(40, 60));
    dialogtest::sendMouseAt(w, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(about.dragStartPoint(), start - w->pos());
    // A move is caused by no button, so the held one appears only in the button set.
    dialogtest::sendMouseAt(w, QEvent::MouseMove, start + QPoint(25, -15), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w->pos(), QPoint(325, 185));
    EXPECT_EQ(w->mapToGlobal(QPoint(40, 60)), start + QPoint(25, -15));
}
