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
#include "mainwindow/HistoryPanel.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/TabController.h"
#include "tests/support/Screenshots.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/TestEnvironment.h"
#include "ui/CustomMainWindow.h"
#include "ui/WindowShadow.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QToolTip>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// The window over a plain desktop, with its menus where they opened.
QImage desktopShot(QWidget* window, const QList<QMenu*>& menus) {
    // Works in screen coordinates, because the menus are windows of their own and may reach beyond
    // the main window. Each visible menu widens the area; a hidden one is left out here and when
    // drawing.
    QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    for (QMenu* menu : menus) {
        if (menu->isVisible()) area |= QRect(menu->mapToGlobal(QPoint(0, 0)), menu->size());
    }
    // Leaves 30 pixels of desktop on each side.
    area.adjust(-30, -30, 30, 30);
    // Taken from each screen position to get a position in the picture. With the window at (60,
    // 40) and no menu further left or above, the origin is (30, 10) and the window is drawn at
    // (30, 30).
    const QPoint origin = area.topLeft();
    QImage shot(area.size(), QImage::Format_ARGB32_Premultiplied);
    // Filled first, so that whatever the window leaves transparent shows this colour and not
    // random memory.
    shot.fill(QColor(0x5a, 0x6e, 0x82));
    QPainter painter(&shot);
    // grab() renders the widget itself and not the screen, so other windows in front do not
    // matter. The menus are drawn afterwards to lie on top.
    painter.drawPixmap(window->mapToGlobal(QPoint(0, 0)) - origin, window->grab());
    for (QMenu* menu : menus) {
        if (menu->isVisible()) painter.drawPixmap(menu->mapToGlobal(QPoint(0, 0)) - origin, menu->grab());
    }
    return shot;
}

// Saved, and nothing of it in the desktop style's default looks.
bool saveChecked(const QImage& shot, const QString& path) {
    // EXPECT and not a return, so the picture is saved even when the check fails and can be looked
    // at. The result speaks for the saving alone.
    EXPECT_EQ(Screenshots::defaultLookPatches(shot), 0) << path.toStdString();
    return shot.save(path);
}

// The program launched in-process against the simulator, its page loaded and
// its window at a known place.
struct ScreenshotRun {
    // Members are destroyed in reverse order, so the delegate goes first, then the simulator it
    // talks to, and the home directory last.
    TestHome home;
    ServiceSimulator sim;
    AppDelegate delegate;
    bool launch() {
        // Left true by an earlier launch in the same process, this flag would end the wait below
        // before the new page has loaded.
        isMainPageLoaded = false;
        isOpenedWithFile = false;
        // The simulator has to run before its addresses can be written, and the reload has to come
        // before the delegate starts, or the program would start with the old addresses.
        if (!sim.start() || !sim.writeHostsFile(ServiceConfig::instance().userFilePath())) return false;
        ServiceConfig::instance().reload();
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        // The page loads asynchronously, so launch() processes events for up to 30 seconds and
        // reports a timeout as false.
        if (!waitFor([] { return isMainPageLoaded.load(); }, 30000)) return false;
        mainWindowController->mainWindow()->move(60, 40);
        return true;
    }
};

TEST(MainWindowScreenshots, SavedWhenAsked) {
    const QString dir = qEnvironmentVariable("MC_SCREENSHOT_DIR");
    // Skips before anything global is changed, so there is nothing to restore.
    if (dir.isEmpty()) GTEST_SKIP() << "MC_SCREENSHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(dir));
    // Makes the shadow be drawn whether or not the display composes windows. The empty source at
    // the end removes this answer again.
    WindowShadow::setCompositingSource([] { return true; });
    // Kept because the name is global to the application and is put back at the end.
    const QString displayName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("视频客户端"));
    ScreenshotRun run;
    ASSERT_TRUE(run.launch());
    AppDelegate& delegate = run.delegate;
    // The controller is reached through a global, so it is read after launch() has succeeded.
    CustomMainWindow* window = mainWindowController->mainWindow();
    // Two invented entries, one with a Chinese path and one with a Latin one, so that the submenu
    // has something to draw. They must be noted before the menu opens.
    delegate.recentFiles()->noteNewRecentDocument(QStringLiteral("/home/user/视频/旅行记录-第一集.mp4"));
    delegate.recentFiles()->noteNewRecentDocument(QStringLiteral("/home/user/Videos/holiday.mkv"));
    delegate.refreshPlayHistory();

    for (const char* name : {"BlackTheme", "WhiteTheme"}) {
        SCOPED_TRACE(name);
        // As the theme button does: the change is told to every window.
        mainWindowController->changeTheme(QString::fromLatin1(name), true);
        const ThemeManager& theme = ThemeManager::sharedThemeManager();
        // The condition is never true, so this is simply a pause of 1.5 seconds that lets the
        // window and its page repaint. The result is ignored on purpose, here and in the same
        // calls below.
        waitFor([] { return false; }, 1500);
        mainWindowController->showProgramMenu();
        QMenu* menu = delegate.programMenu()->menu();
        ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
        // The recent files open beside it.
        menu->setActiveAction(delegate.programMenu()->recentFilesAction());
        QMenu* recent = delegate.recentFiles()->subMenu();
        // Placed by hand at the top right corner of its entry, so it opens at a known place
        // without a pointer hovering over the menu.
        recent->popup(menu->mapToGlobal(menu->actionGeometry(delegate.programMenu()->recentFilesAction()).topRight()));
        waitFor([] { return false; }, 300);
        const QImage shot = desktopShot(window, {menu, recent});
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("main-window-%1.png").arg(QLatin1String(name)))));
        // The menu and its submenu in the theme's colours, not the desktop's.
        for (QMenu* m : {menu, recent}) {
            // Each menu is grabbed alone. Its background covers more of it than any text or line
            // does, so the most frequent colour is the one to compare with the theme.
            const QImage drawn = Screenshots::grab(m);
            EXPECT_EQ(Screenshots::mostCommon(drawn), theme.colorForKey(QStringLiteral("MenuBk"))) << m->title().toStdString();
            EXPECT_EQ(Screenshots::defaultLookPatches(drawn), 0) << m->title().toStdString();
        }
        // Both are hidden before the tool tip is shown and before the next theme is applied.
        recent->hide();
        menu->hide();
        // A tool tip of the program.
        QToolTip::showText(window->mapToGlobal(QPoint(120, 120)), QStringLiteral("点击复制"), window);
        // Qt keeps the tool tip's class private, so the tip is looked for among the top-level
        // windows by its class name. Polling allows for a tip that does not show at once.
        QWidget* tip = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
            }
            return tip != nullptr;
        }));
        const QImage tipShot = Screenshots::grab(tip);
        Screenshots::save(tipShot, QStringLiteral("tool-tip-main-window-%1").arg(QLatin1String(name)));
        EXPECT_EQ(Screenshots::mostCommon(tipShot), theme.colorForKey(QStringLiteral("ToolTipBk")));
        // Otherwise the next theme's search could find this tip, still in the old colours.
        QToolTip::hideText();
    }
    // Global state goes back to where the next test expects it, and the program is told to end
    // last, while its windows still exist.
    mainWindowController->changeTheme(QStringLiteral("BlackTheme"), true);
    WindowShadow::setCompositingSource({});
    QGuiApplication::setApplicationDisplayName(displayName);
    delegate.applicationWillTerminate();
}

// The home page from the simulator's catalogue and the history pop-up over
// it, in each theme.
TEST(MainWindowScreenshots, HomePageAndHistoryPopupSavedWhenAsked) {
    const QString dir = qEnvironmentVariable("MC_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "MC_SCREENSHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(dir));
    WindowShadow::setCompositingSource([] { return true; });
    ScreenshotRun run;
    ASSERT_TRUE(run.launch());
    AppDelegate& delegate = run.delegate;
    CustomMainWindow* window = mainWindowController->mainWindow();
    QWebEnginePage* page = mainWindowController->webView()->page();
    auto pageReady = [&] {
        bool done = false, ready = false;
        // The length test is needed because every() is true for an empty list: a page whose tiles
        // are not there yet would count as ready.
        page->runJavaScript("var imgs = document.querySelectorAll('.tile img');"
                            "imgs.length > 0 && Array.prototype.every.call(imgs, function (i) { return i.complete; })",
                            [&](const QVariant& v) { ready = v.toBool(); done = true; });
        waitFor([&] { return done; }, 5000);
        return ready;
    };
    ASSERT_TRUE(waitFor(pageReady, 20000));

    // A few records to list.
    HistoryPanelSources sources;
    // Answers at once from memory, so the list does not depend on a server or on the flag it is
    // asked with.
    sources.fetchRecords = [](bool, std::function<void(HistoryPanelSources::Records)> done) {
        HistoryPanelSources::Records records;
        const char* names[] = {"山海长歌 第3集", "星星探险队 第2集", "归途", "周末欢乐汇 20240330期：春日歌会"};
        for (int i = 0; i < 4; ++i) {
            PlayRecordEntity r;
            r.albumId = QString::number(i);
            r.tvName = QString::fromUtf8(names[i]);
            // The third record has a play time of 0 and the others 600, so that the picture shows
            // both kinds of row.
            r.videoPlayTime = i == 2 ? 0 : 600;
            records.append(r);
        }
        done(records);
    };
    // Read by reference at each fetch, so the loop below can switch between a filled and an empty
    // list without setting the sources again.
    bool noFavourites = false;
    sources.fetchFavourites = [&noFavourites](std::function<void(HistoryPanelSources::Favourites)> done) {
        HistoryPanelSources::Favourites favourites;
        for (const char* album : {"山海长歌", "星星探险队"}) {
            // Leaves on the first pass, so done() gets an empty list; it is still called.
            if (noFavourites) break;
            FavouriteItem f;
            // The size before appending plus one: "1" for the first album and "2" for the second.
            f.albumid = QString::number(favourites.size() + 1);
            f.albumName = QString::fromUtf8(album);
            favourites.append(f);
        }
        done(favourites);
    };
    mainWindowController->setHistorySources(sources, {});

    for (const char* name : {"BlackTheme", "WhiteTheme"}) {
        mainWindowController->changeTheme(QString::fromLatin1(name), true);
        waitFor([] { return false; }, 1500);
        // No menus are passed. The history and favourites pop-ups below are not passed either and
        // appear in the picture as part of the window.
        EXPECT_TRUE(saveChecked(desktopShot(window, {}),
            QDir(dir).filePath(QStringLiteral("home-page-%1.png").arg(QLatin1String(name)))));
        mainWindowController->historyButtonClicked();
        waitFor([] { return false; }, 500);
        EXPECT_TRUE(saveChecked(desktopShot(window, {}),
            QDir(dir).filePath(QStringLiteral("history-popup-%1.png").arg(QLatin1String(name)))));
        mainWindowController->historyView()->hide();
        // Filled first, then empty. The names differ by a part: favourites-BlackTheme.png and
        // favourites-empty-BlackTheme.png.
        for (bool empty : {false, true}) {
            // Must be set before the click, which is what fetches the list.
            noFavourites = empty;
            mainWindowController->favoriteButtonClicked();
            waitFor([] { return false; }, 500);
            EXPECT_TRUE(saveChecked(desktopShot(window, {}), QDir(dir).filePath(
                QStringLiteral("favourites-%1%2.png").arg(empty ? "empty-" : "", QLatin1String(name)))));
            mainWindowController->historyView()->hide();
        }
        // The channel menu behind "更多".
        mainWindowController->tabController()->setSubTabHidden(false);
        waitFor([] { return false; }, 500);
        // This one is a menu with a window of its own, so it has to be passed to be drawn.
        EXPECT_TRUE(saveChecked(desktopShot(window, {mainWindowController->tabController()->subTabView()}),
            QDir(dir).filePath(QStringLiteral("more-menu-%1.png").arg(QLatin1String(name)))));
        mainWindowController->tabController()->setSubTabHidden(true);
        // The result page for a keyword.
        mainWindowController->showSearchResultPage(QStringLiteral("山海"), QStringLiteral("1"));
        ASSERT_TRUE(waitFor(pageReady, 20000));
        waitFor([] { return false; }, 500);
        EXPECT_TRUE(saveChecked(desktopShot(window, {}),
            QDir(dir).filePath(QStringLiteral("search-result-%1.png").arg(QLatin1String(name)))));
        // Goes back to channel 101, so that the next theme's home page picture does not show the
        // search results. Waiting for its tiles keeps the next pass from starting on a half-loaded
        // page.
        mainWindowController->switchToChannel(101);
        ASSERT_TRUE(waitFor(pageReady, 20000));
    }
    mainWindowController->changeTheme(QStringLiteral("BlackTheme"), true);
    WindowShadow::setCompositingSource({});
    delegate.applicationWillTerminate();
}

}  // namespace
