// What start-up wires, shown through the running delegate: the program menu
// from the main window and the tray, its shortcuts in the main and player
// windows, the update alert and the player window, the feedback form's
// records, the one tray icon, the scheme address restoring the main window,
// the splash's time-out and a started local file in the recent files; and
// the main window's own frame.
#include "app/AppDelegate.h"
#include "app/AppMenuActions.h"
#include "app/OpenRequestHandler.h"
#include "app/ProgramMenu.h"
#include "app/RecentFilesMenu.h"
#include "foundation/AppGlobals.h"
#include "foundation/ServiceConfig.h"
#include "foundation/ThemeManager.h"
#include "foundation/UpdateChecker.h"
#include "history/PlayRecordDBManager.h"
#include "mainwindow/LinkRouter.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/SafariPlugInWindowController.h"
#include "mainwindow/HistoryPanel.h"
#include "mainwindow/KwMainMenu.h"
#include "mainwindow/TabController.h"
#include "platform/NotificationCenter.h"
#include "player/PlayerController.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "platform/UserDefaults.h"
#include "search/RecentSearches.h"
#include "search/SearchFieldController.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/TestEnvironment.h"
#include "tests/mainwindow/LaunchFixture.h"
#include "ui/CustomButton.h"
#include "ui/CustomMainWindow.h"
#include "ui/FeedbackWindowController.h"
#include "ui/NotifyTip.h"
#include "ui/TitleBar.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

class WiringTest : public LaunchTest {
protected:
    void TearDown() override {
        LaunchTest::TearDown();
        isAlwaysOnTop = false;
    }

    PlayerWindowController* player() { return playerController->playerWindowController(); }

    // The menu's file picker and quitting, counted with the window the
    // panel would open over.
    void countMenuActions() {
        delegate.menuActions()->setFilePicker([this](const QString&, QWidget* parent) {
            panelParents << parent;
            return std::optional<AppMenuActions::PickedFile>();
        });
        delegate.menuActions()->setTerminator([this] { ++quits; });
        delegate.menuActions()->setAboutRunner([this] { ++abouts; });
        delegate.menuActions()->setFeedbackRunner([this] { ++feedbacks; });
    }

    static bool activate(QWidget* window) {
        window->show();
        window->raise();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    QList<QWidget*> panelParents;
    int quits = 0;
    int abouts = 0;
    int feedbacks = 0;
};

QAction* actionTitled(const QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions()) {
        if (a->text() == title) return a;
    }
    return nullptr;
}

TEST_F(WiringTest, MenuOpensFromTheMainWindowAndTheTrayAndReachesItsItems) {
    launch();
    countMenuActions();
    ProgramMenu* programMenu = delegate.programMenu();
    ASSERT_NE(programMenu, nullptr);
    ImageButton* button = mainWindowController->menuButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parentWidget(), mainWindowController->mainWindow()->titleBar());
    ASSERT_TRUE(activate(mainWindowController->window()));
    mainWindowController->setWindowHide(false);

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(waitFor([&] { return programMenu->menu()->isVisible(); }));
    programMenu->menu()->hide();

    ASSERT_NE(delegate.trayIcon(), nullptr);
    EXPECT_EQ(delegate.trayIcon()->contextMenu(), programMenu->trayMenu());
    // The tray shows its menu where the pointer clicked it.
    programMenu->trayMenu()->popup(QPoint(200, 200));
    ASSERT_TRUE(waitFor([&] { return programMenu->trayMenu()->isVisible(); }));
    programMenu->trayMenu()->hide();
    for (QMenu* menu : {programMenu->menu(), programMenu->trayMenu()}) {
        SCOPED_TRACE(menu == programMenu->menu() ? "title bar" : "tray");
        const int panels = panelParents.size();
        ASSERT_NE(actionTitled(menu, QStringLiteral("打开文件")), nullptr);
        actionTitled(menu, QStringLiteral("打开文件"))->trigger();
        EXPECT_EQ(panelParents.size(), panels + 1);
        EXPECT_EQ(panelParents.last(), mainWindowController->window()) << "over the main window";
        QAction* recent = actionTitled(menu, ProgramMenu::recentFilesTitle());
        ASSERT_NE(recent, nullptr);
        EXPECT_EQ(recent->menu(), delegate.recentFiles()->subMenu());
        const int aboutsBefore = abouts;
        const int feedbacksBefore = feedbacks;
        actionTitled(menu, ProgramMenu::aboutTitle())->trigger();
        actionTitled(menu, ProgramMenu::feedbackTitle())->trigger();
        EXPECT_EQ(abouts, aboutsBefore + 1);
        EXPECT_EQ(feedbacks, feedbacksBefore + 1);
    }
}

TEST_F(WiringTest, OpenAndQuitShortcutsWorkInTheMainAndThePlayerWindow) {
    launch();
    countMenuActions();
    QWidget* main = mainWindowController->window();
    ASSERT_TRUE(activate(main));
    QTest::keyClick(main, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(main, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(panelParents.size(), 1);
    EXPECT_EQ(panelParents[0], main);
    EXPECT_EQ(quits, 1);

    // The player window is built when first needed; its keys reach the menu too.
    player()->showWindow();
    QWidget* playerWindow = player()->window();
    ASSERT_TRUE(activate(playerWindow));
    QTest::keyClick(playerWindow, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(playerWindow, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(panelParents.size(), 2);
    EXPECT_EQ(panelParents[1], playerWindow) << "the panel comes over the active player";
    EXPECT_EQ(quits, 2);
    player()->closePlayerWindow();
}

TEST_F(WiringTest, UpdateAlertWaitsWhileThePlayerIsInFullScreenAndLowersAPinnedOne) {
    launch();
    int alerts = 0;
    bool pinnedDuringAlert = true;
    UpdateChecker* checker = delegate.updateChecker();
    checker->setPresenter([&](const AlertRequest&) {
        ++alerts;
        pinnedDuringAlert = player()->isAtStatusWindowLevel();
        return -1000;
    });
    checker->setMac_update_info({{"latest_version", "999.0.0"}, {"required_version", "0.0.1"}});

    player()->showWindow();
    PlayerWindow* window = player()->window();
    window->onZoomButtonClicked(nullptr);
    ASSERT_TRUE(window->isFullScreen());
    checker->showUpdateAlert();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts, 0) << "no alert over a full-screen player";

    window->onZoomButtonClicked(nullptr);
    ASSERT_FALSE(window->isFullScreen());
    // Pinned on top: lowered for the alert, pinned again once it closed.
    isAlwaysOnTop = true;
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->show();
    checker->showUpdateAlert();
    ASSERT_TRUE(waitFor([&] { return alerts == 1; }));
    EXPECT_FALSE(pinnedDuringAlert);
    EXPECT_TRUE(player()->isAtStatusWindowLevel());
    EXPECT_FALSE(player()->isTop());
    player()->closePlayerWindow();
}

TEST_F(WiringTest, FeedbackFormCarriesTheRecordsOfWhoeverIsSignedIn) {
    launch();
    PlayRecordDBManager& store = PlayRecordDBManager::sharedPlayRecordDBManager();
    store.deleteAllPlayRecords();
    isSignedIn = false;
    store.updatePlayRecord(QVariantMap{{"albumId", "202861101"},
                                       {"tvId", "20286110101"},
                                       {"videoName", "name"},
                                       {"channelId", 2},
                                       {"videoPlayTime", 10}},
                           1);
    {
        FeedbackWindowController signedOut(QStringLiteral("statusbar"));
        signedOut.window();
        ASSERT_TRUE(signedOut.playRecords().has_value());
        EXPECT_TRUE(signedOut.playRecords()->contains("20286110101"));
    }
    // Signed in, the form asks for the signed-in user's records, which this one is not.
    isSignedIn = true;
    {
        FeedbackWindowController signedIn(QStringLiteral("statusbar"));
        signedIn.window();
        EXPECT_FALSE(signedIn.playRecords().value_or(QString()).contains("20286110101"));
    }
    isSignedIn = false;
    store.deleteAllPlayRecords();
}

TEST_F(WiringTest, TheBadgeGoesOnTheOneTrayIcon) {
    launch();
    NotifyTip* tip = NotifyTip::sharedNotifyTip();
    ASSERT_NE(delegate.trayIcon(), nullptr);
    EXPECT_EQ(tip->trayIcon(), delegate.trayIcon());
    const QImage before = delegate.trayIcon()->icon().pixmap(64, 64).toImage();
    tip->showNotificaitonInDock(QStringLiteral("3"));
    EXPECT_EQ(tip->trayIcon(), delegate.trayIcon());
    EXPECT_NE(delegate.trayIcon()->icon().pixmap(64, 64).toImage(), before) << "the badge is drawn on it";
    EXPECT_TRUE(tip->findChildren<QSystemTrayIcon*>().isEmpty()) << "no second tray icon";
    tip->showNotificaitonInDock(QString());
}

TEST_F(WiringTest, ASchemeAddressBringsAMinimisedMainWindowBack) {
    launch();
    ASSERT_TRUE(waitForPage());
    QWidget* main = mainWindowController->window();
    main->showMinimized();
    ASSERT_TRUE(main->isMinimized());
    delegate.handleArguments({"ravlo://com.ravlo.morvane/launchtype=2;albumid=202861101;tvid=1;vid=2"});
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(main->isVisible());
}

TEST_F(WiringTest, SplashTimeOutShowsTheMainWindow) {
    std::function<void()> fire;
    delegate.setSplashTimerStarter([&](int, std::function<void()> f) { fire = std::move(f); });
    launch();
    ASSERT_TRUE(fire);
    ASSERT_TRUE(mainWindowController->isWindowHidden());
    fire();
    EXPECT_FALSE(mainWindowController->isWindowHidden());
    EXPECT_TRUE(mainWindowController->window()->isVisible());
}

TEST_F(WiringTest, ALocalFileEntersTheRecentFilesWhenItStarts) {
    const QString clip = QDir(ServiceSimulator::defaultClipsDir()).filePath(QStringLiteral("clip-a-1.mp4"));
    ASSERT_TRUE(QFileInfo::exists(clip));
    launch();
    bool started = false;
    QObject::connect(player(), &PlayerWindowController::playerStarted, [&] { started = true; });
    playerController->playLocalMovie(clip, QStringLiteral("03"));
    ASSERT_TRUE(waitFor([&] { return started; }, 15000));
    // Still playing: the history has not kept it yet, the recent files have.
    EXPECT_EQ(delegate.recentFiles()->recentPaths().value(0), clip);
    EXPECT_EQ(delegate.recentFiles()->subMenu()->actions().value(2)->data().toString(), clip);
    player()->closePlayerWindow();
}

TEST_F(WiringTest, AWhiteListedPageOpensTheBrowserWhichGoesWhenAVideoPlays) {
    launch();
    EXPECT_TRUE(sharedSafariPlugIn.isNull()) << "made on first use only";
    // The simulator converts the white-listed site's pages into its own clip,
    // so the browser loads nothing but the clip.
    setUrl2swfConfig({{"version", "1.0.0"}, {"url2swf", 0}, {"website_white_list", "vidsite.example,127.0.0.1"}});
    const QUrl page("http://www.vidsite.example/v/1.html?siteId=4");
    ASSERT_TRUE(delegate.linkRouter()->handle(page));
    ASSERT_TRUE(waitFor([] { return !sharedSafariPlugIn.isNull() && sharedSafariPlugIn->isWindowLoaded(); }));
    EXPECT_TRUE(sharedSafariPlugIn->window()->isVisible());
    EXPECT_TRUE(sharedSafariPlugIn->needClose());
    // Its pages come from the main window's links: the main window's source.
    EXPECT_EQ(sharedSafariPlugIn->playSource(), "2");
    EXPECT_TRUE(isBrowserWindowActive);
    EXPECT_EQ(sharedSafariPlugIn->webView()->url(), QUrl(sim.baseUrl() + "/clips/clip-a-2.mp4"));

    // A pinned browser steps down for a dialog of the menu, and back up after it.
    sharedSafariPlugIn->topButtonClicked();
    ASSERT_TRUE(sharedSafariPlugIn->isAtStatusWindowLevel());
    countMenuActions();
    delegate.menuActions()->aboutApp();
    EXPECT_FALSE(sharedSafariPlugIn->isAtStatusWindowLevel());
    NotificationCenter::defaultCenter().post("modalWindowClosed");
    EXPECT_TRUE(sharedSafariPlugIn->isAtStatusWindowLevel());

    // A video asked for: the browser playing one closes first.
    playerController->playMovieByDic({{"albumid", "202301"}, {"tvid", "20230101"}, {"vid", "x"}, {"channelid", "2"}});
    EXPECT_FALSE(sharedSafariPlugIn->window()->isVisible());
    EXPECT_FALSE(isBrowserWindowActive);
    EXPECT_FALSE(isAlwaysOnTop);
    player()->closePlayerWindow();
    setUrl2swfConfig({});
}

TEST_F(WiringTest, RecentSearchesOutliveTheRun) {
    launch();
    SearchFieldController* search = delegate.searchField();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->view()->window(), mainWindowController->window()) << "in the main window's title bar";
    for (const char* word : {"first", "second", "first"}) {
        search->field()->setText(QString::fromLatin1(word));
        search->searchFieldClicked();
    }
    delegate.applicationWillTerminate();
    const UserDefaults reread(UserDefaults::standard().filePath());
    EXPECT_EQ(reread.objectForKey(RecentSearches::kDefaultsKey).toStringList(), (QStringList{"first", "second"}));
}

TEST(MainWindow, IsACustomMainWindowWhoseBarFollowsFullScreen) {
    TestHome home;
    MainWindowController controller;
    CustomMainWindow* window = controller.mainWindow();
    TitleBar* bar = window->titleBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(window->frameSize(), QSize(1100, 700));
    EXPECT_TRUE(window->hasShadow());
    EXPECT_TRUE(window->showsResizeIndicator());
    EXPECT_EQ(bar->height(), 50);
    EXPECT_EQ(bar->width(), 1100);
    window->show();
    // The channel tabs lie under the bar and the page under them; the menu
    // button sits at the bar's right end.
    EXPECT_EQ(controller.tabController()->view()->geometry().top(), 50);
    EXPECT_EQ(controller.webView()->geometry().top(), controller.tabController()->view()->geometry().bottom() + 1);
    EXPECT_EQ(controller.menuButton()->geometry().right(), 1100 - 14 - 1);
    EXPECT_FALSE(controller.menuButton()->isEnabled()) << "no menu yet";

    window->onZoomButtonClicked(nullptr);
    ASSERT_TRUE(window->isFullScreen());
    EXPECT_TRUE(window->isFullScreenMode());
    EXPECT_FALSE(bar->mouseDownCanMoveWindow());
    EXPECT_EQ(bar->zoomButton()->hotImgeName(), "max_exit");
    EXPECT_EQ(controller.menuButton()->geometry().right(), bar->width() - 14 - 1) << "it follows the bar";
    window->onZoomButtonClicked(nullptr);
    EXPECT_FALSE(window->isFullScreenMode());
    EXPECT_TRUE(bar->mouseDownCanMoveWindow());
    EXPECT_EQ(bar->zoomButton()->hotImgeName(), "max_h");
}

}  // namespace

namespace {

class CatalogueClickTest : public LaunchTest {};

// The value of a script in the page, waiting for the page to answer.
QVariant pageScript(QWebEnginePage* page, const QString& script) {
    QVariant value;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& v) {
        value = v;
        done = true;
    });
    waitFor([&] { return done; }, 5000);
    return value;
}

// The home page draws the service's catalogue; a click on an episode's tile
// plays it in the player window.
TEST_F(CatalogueClickTest, AClickOnATilePlaysTheEpisode) {
    launch();
    ASSERT_TRUE(waitForPage());
    QWebEnginePage* page = mainWindowController->webView()->page();
    auto tileCount = [&] {
        return pageScript(page, "document.querySelectorAll('.tile[data-tvid=\"20286110102\"]').length").toInt();
    };
    ASSERT_TRUE(waitFor([&] { return tileCount() > 0; }, 20000)) << "the catalogue never arrived";
    EXPECT_FALSE(sim.requestsTo("/client/channel/101").empty());

    PlayerWindowController* player = playerController->playerWindowController();
    bool playing = false;
    QObject::connect(player, &PlayerWindowController::loadStateHandled, [&](int state) {
        if (state == KrelPlayer::kStateMoviePlaying) playing = true;
    });
    page->runJavaScript("document.querySelector('.tile[data-tvid=\"20286110102\"]').click()");
    ASSERT_TRUE(waitFor([&] { return player->isWindowLoaded() && player->playinfo(); }, 20000));
    EXPECT_EQ(player->playinfo()->tvId(), "20286110102");
    EXPECT_EQ(player->playinfo()->albumId(), "202861101");
    EXPECT_TRUE(waitFor([&] { return playing; }, 30000)) << "the episode never started";
    EXPECT_TRUE(player->window()->isVisible());

    // Closing saves the position and reports it to the home page ("playEnd").
    player->closePlayerWindow();
    EXPECT_TRUE(waitFor([&] {
        return pageScript(page, "document.body.getAttribute('data-play-end') || ''").toString() == "20286110102";
    }, 10000));
    // The home page lists it to continue; deleted from the history pop-up, it goes there too.
    auto continueTiles = [&] {
        return pageScript(page, "document.querySelectorAll('.history .tile[data-tvid=\"20286110102\"]').length").toInt();
    };
    EXPECT_TRUE(waitFor([&] { return continueTiles() == 1; }, 10000));
    mainWindowController->historyButtonClicked();
    ASSERT_TRUE(waitFor([&] { return mainWindowController->fvc() && mainWindowController->fvc()->itemCount() == 1; }, 10000));
    mainWindowController->fvc()->deleteWithIndex(0);
    EXPECT_TRUE(waitFor([&] { return continueTiles() == 0; }, 10000));
}

}  // namespace

namespace {

class TitleBarActionsTest : public LaunchTest {
protected:
    QList<QMap<QString, QString>> events(const QString& type) const {
        QList<QMap<QString, QString>> found;
        for (const SimRequest& r : sim.requestsTo("/b")) {
            if (r.params.value("t") == "11" && r.params.value("type") == type) found << r.params;
        }
        return found;
    }
    QString pageValue(const QString& script) {
        return pageScript(mainWindowController->webView()->page(), script).toString();
    }
};

// The theme button switches the theme, tells the page and reports the switch;
// back and forward walk the channels and report their direction.
TEST_F(TitleBarActionsTest, ThemeBackAndForward) {
    launch();
    ASSERT_TRUE(waitForPage());
    QPushButton* themeButton = mainWindowController->mainWindow()->findChild<QPushButton*>("ThemeButton");
    ASSERT_NE(themeButton, nullptr);
    themeButton->click();
    EXPECT_EQ(ThemeManager::sharedThemeManager().currentThemeName(), "WhiteTheme");
    ASSERT_TRUE(waitFor([&] { return pageValue("document.body.className") == "skin-WhiteTheme"; }, 10000));
    ASSERT_TRUE(waitFor([&] { return !events("113").isEmpty(); }, 10000));
    EXPECT_EQ(events("113").first().value("skinbef"), "1");
    EXPECT_EQ(events("113").first().value("skinaft"), "2");
    themeButton->click();
    EXPECT_EQ(ThemeManager::sharedThemeManager().currentThemeName(), "BlackTheme");
    ASSERT_TRUE(waitFor([&] { return events("113").size() == 2; }, 10000));
    EXPECT_EQ(events("113").last().value("skinbef"), "2");
    EXPECT_EQ(events("113").last().value("skinaft"), "1");

    // Channel tabs go through the page function; back and forward follow them.
    QPushButton* films = mainWindowController->mainWindow()->findChild<QPushButton*>("ChannelTab1");
    ASSERT_NE(films, nullptr);
    films->click();
    EXPECT_EQ(mainWindowController->currentChannelType(), 1);
    ASSERT_TRUE(waitFor([&] { return !sim.requestsTo("/client/channel/1").empty(); }, 10000));
    // The search field takes the channel's hint word.
    ASSERT_NE(delegate.searchField(), nullptr);
    EXPECT_FALSE(KwMainMenu::instance().hintWord(1).isEmpty());
    EXPECT_EQ(delegate.searchField()->hintWord(), KwMainMenu::instance().hintWord(1));
    mainWindowController->goBack();
    EXPECT_EQ(mainWindowController->currentChannelType(), 101);
    // Each event is a request of its own: wait, so the two arrive in order.
    ASSERT_TRUE(waitFor([&] { return events("107").size() == 1; }, 10000));
    mainWindowController->goForward();
    EXPECT_EQ(mainWindowController->currentChannelType(), 1);
    ASSERT_TRUE(waitFor([&] { return events("107").size() == 2; }, 10000));
    EXPECT_EQ(events("107").at(0).value("navtype"), "1");
    EXPECT_EQ(events("107").at(1).value("navtype"), "0");

    // The result page reports each time it has loaded.
    auto resultPageEvents = [&] {
        int n = 0;
        for (const auto& e : events("108")) n += e.value("r") == "3";
        return n;
    };
    EXPECT_EQ(resultPageEvents(), 0);
    mainWindowController->showSearchResultPage(QStringLiteral("山海"), QStringLiteral("1"));
    EXPECT_TRUE(waitFor([&] { return resultPageEvents() == 1; }, 10000));

    // Two tabs clicked at once from the result page: the second is not lost
    // while the channel page is still loading.
    mainWindowController->switchToChannel(1);
    mainWindowController->switchToChannel(2);
    EXPECT_TRUE(waitFor([&] { return !sim.requestsTo("/client/channel/2").empty(); }, 10000));
    EXPECT_EQ(mainWindowController->currentChannelType(), 2);

    // A theme switched elsewhere reaches the page too.
    ThemeManager::sharedThemeManager().changeTheme("WhiteTheme", true);
    EXPECT_TRUE(waitFor([&] { return pageValue("document.body.className") == "skin-WhiteTheme"; }, 10000));
    ThemeManager::sharedThemeManager().changeTheme("BlackTheme", true);
}

}  // namespace
