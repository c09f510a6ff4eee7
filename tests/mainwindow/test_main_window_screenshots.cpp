// Saves pictures of the main window with its title bar, frame and open
// program menu, in each theme, into $MC_SCREENSHOT_DIR (skipped when it is
// not set). Run under a display (xvfb-run) to see the page as well; the
// shadow is drawn as a desktop that composes windows shows it.
#include "app/AppDelegate.h"
#include "app/ProgramMenu.h"
#include "app/RecentFilesMenu.h"
#include "foundation/AppGlobals.h"
#include "foundation/ServiceConfig.h"
#include "foundation/ThemeManager.h"
#include "mainwindow/MainWindowController.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/TestEnvironment.h"
#include "ui/CustomMainWindow.h"
#include "ui/WindowShadow.h"

#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// The window over a plain desktop, with its menus where they opened.
QImage desktopShot(QWidget* window, const QList<QMenu*>& menus) {
    QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    for (QMenu* menu : menus) {
        if (menu->isVisible()) area |= QRect(menu->mapToGlobal(QPoint(0, 0)), menu->size());
    }
    area.adjust(-30, -30, 30, 30);
    const QPoint origin = area.topLeft();
    QImage shot(area.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(0x5a, 0x6e, 0x82));
    QPainter painter(&shot);
    painter.drawPixmap(window->mapToGlobal(QPoint(0, 0)) - origin, window->grab());
    for (QMenu* menu : menus) {
        if (menu->isVisible()) painter.drawPixmap(menu->mapToGlobal(QPoint(0, 0)) - origin, menu->grab());
    }
    return shot;
}

TEST(MainWindowScreenshots, SavedWhenAsked) {
    const QString dir = qEnvironmentVariable("MC_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "MC_SCREENSHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(dir));
    WindowShadow::setCompositingSource([] { return true; });
    const QString displayName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("视频客户端"));
    isMainPageLoaded = false;
    isOpenedWithFile = false;

    TestHome home;
    ServiceSimulator sim;
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath()));
    ServiceConfig::instance().reload();
    AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(waitFor([] { return isMainPageLoaded.load(); }, 30000));
    CustomMainWindow* window = mainWindowController->mainWindow();
    window->move(60, 40);
    delegate.recentFiles()->noteNewRecentDocument(QStringLiteral("/home/user/视频/旅行记录-第一集.mp4"));
    delegate.recentFiles()->noteNewRecentDocument(QStringLiteral("/home/user/Videos/holiday.mkv"));
    delegate.refreshPlayHistory();

    for (const char* name : {"BlackTheme", "WhiteTheme"}) {
        ThemeManager theme;
        theme.changeTheme(QString::fromLatin1(name), false);
        mainWindowController->applyTheme(theme);
        waitFor([] { return false; }, 1500);
        mainWindowController->showProgramMenu();
        QMenu* menu = delegate.programMenu()->menu();
        ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
        // The recent files open beside it.
        menu->setActiveAction(delegate.programMenu()->recentFilesAction());
        QMenu* recent = delegate.recentFiles()->subMenu();
        recent->popup(menu->mapToGlobal(menu->actionGeometry(delegate.programMenu()->recentFilesAction()).topRight()));
        waitFor([] { return false; }, 300);
        const QImage shot = desktopShot(window, {menu, recent});
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("main-window-%1.png").arg(QLatin1String(name)))));
        recent->hide();
        menu->hide();
    }
    WindowShadow::setCompositingSource({});
    QGuiApplication::setApplicationDisplayName(displayName);
    delegate.applicationWillTerminate();
}

}  // namespace
