// Channel navigation: the menu files' compare rules, back and forward, and the
// offline page's steps, and the title buttons' look.
#include "foundation/AppGlobals.h"
#include "mainwindow/KwMainMenu.h"
#include "foundation/ThemeManager.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/NavigationHistory.h"
#include "mainwindow/OfflinePageHost.h"
#include "mainwindow/TabController.h"
#include "tests/support/TestEnvironment.h"
#include "ui/CustomMainWindow.h"
#include "ui/TitleBar.h"

#include <QJsonArray>
#include <QWebEngineView>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A menu file that passes the schema check, so a test varies just the updateAt. It takes any JSON
// value because numbers, numeric text and numbers out of range are all tried.
QJsonObject menu(const QJsonValue& updateAt) {
    return QJsonObject{{"updateAt", updateAt},
                       {"channels", QJsonArray{QJsonObject{{"id", 2}, {"name", "电视剧"}, {"hint", "剧"}, {"page", "main"}}}},
                       {"hotWords", QJsonArray{"孤城"}}};
}
// The same for the navigation file, which is compared by version text instead of a time.
QJsonObject nav(const QString& version) {
    return QJsonObject{{"version", version}, {"tabs", QJsonArray{QJsonObject{{"id", 2}, {"name", "电视剧"}}}}};
}

TEST(MainMenuFiles, CompareRules) {
    // kept is the expected answer: whether the fetched file should replace the installed one.
    struct Case {
        const char* what;
        QJsonObject fetched, installed;
        bool kept;
    };
    // The fetched time must be strictly later: 100 against 100 is not kept. Text is read as a
    // number, so "300" beats 100. A file that breaks the schema loses even with 500, while an
    // unreadable installed file loses to any valid one, even with updateAt 1.
    const std::vector<Case> menus = {
        {"later", menu(200), menu(100), true},
        {"same", menu(100), menu(100), false},
        {"earlier", menu(99), menu(100), false},
        {"numeric text, later", menu("300"), menu(100), true},
        {"no updateAt", QJsonObject{{"channels", QJsonArray{}}}, menu(100), false},
        {"installed unreadable", menu(1), QJsonObject{}, true},
        {"channel without a page", QJsonObject{{"updateAt", 500}, {"channels", QJsonArray{QJsonObject{{"id", 2}, {"name", "x"}}}}},
         menu(100), false},
        {"hot words not texts", QJsonObject{{"updateAt", 500}, {"channels", QJsonArray{}}, {"hotWords", QJsonArray{1}}},
         menu(100), false},
    };
    for (const Case& c : menus) EXPECT_EQ(KwMainMenu::isNewerMenu(c.fetched, c.installed), c.kept) << c.what;
    // Versions are compared part by part as numbers: 1.10 beats 1.9.9 because 10 is greater than
    // 9, although as text it would sort first. A text that is no version, or a tab without a name,
    // is turned down whatever the number.
    const std::vector<Case> navs = {
        {"higher", nav("1.0.1"), nav("1.0.0"), true},
        {"higher by a part", nav("1.10"), nav("1.9.9"), true},
        {"same", nav("1.0.0"), nav("1.0.0"), false},
        {"lower", nav("0.9"), nav("1.0.0"), false},
        {"not a version", nav("new"), nav("1.0.0"), false},
        {"tab without a name", QJsonObject{{"version", "9"}, {"tabs", QJsonArray{QJsonObject{{"id", 1}}}}}, nav("1"), false},
    };
    for (const Case& c : navs) EXPECT_EQ(KwMainMenu::isNewerNavigation(c.fetched, c.installed), c.kept) << c.what;
}

// Converting a double that the integer type cannot hold is undefined in C++, so the range has to
// be checked first. Both signs and the text form must end up as 0.
TEST(MainMenuFiles, AnUpdateTimeNoIntegerHoldsReadsAsNone) {
    for (const QJsonValue& updateAt : {QJsonValue(1e300), QJsonValue(-1e300), QJsonValue("1e300")}) {
        TestHome home;
        QTemporaryDir dir;
        QFile f(dir.filePath(KwMainMenu::kMenuFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(menu(updateAt)).toJson());
        // Closed before reading, because the data may still be in the file's buffer.
        f.close();
        EXPECT_EQ(KwMainMenu(dir.path()).updateAt(), 0) << updateAt.toVariant().toString().toStdString();
    }
}

// One refresh is given a newer menu and an older navigation file, so both outcomes show in a
// single call.
TEST(MainMenuFiles, RefreshKeepsOnlyNewerFilesAndSaysSo) {
    TestHome home;
    QTemporaryDir dir;
    // The file is closed when the lambda returns, so it is complete on disk before a KwMainMenu
    // reads it.
    auto write = [&](const char* name, const QJsonObject& o) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(o).toJson());
    };
    write(KwMainMenu::kMenuFile, menu(100));
    write(KwMainMenu::kNavigationFile, nav("1.0.0"));
    KwMainMenu mainMenu(dir.path());
    EXPECT_EQ(mainMenu.hintWord(2), "剧");
    QStringList asked;
    // Keyed by the host name the fetcher is asked for. The menu's 200 beats the installed 100, and
    // 0.9 loses to 1.0.0. The fetcher reads this map by reference, so new replies can be set
    // later.
    QMap<QString, QByteArray> replies{{"resource", QJsonDocument(menu(200)).toJson()},
                                      {"static", QJsonDocument(nav("0.9")).toJson()}};
    mainMenu.setFetcher([&](const QString& host, const QString& path) -> std::optional<QByteArray> {
        asked << host + path;
        return replies.value(host);
    });
    // True although one of the two files was turned down: a single kept file is enough.
    EXPECT_TRUE(mainMenu.refreshNow());
    EXPECT_EQ(asked, (QStringList{"resource/mac/config/mac_main_menu.json", "static/mac/config/mac_main_menu_nav.json"}));
    EXPECT_EQ(mainMenu.updateAt(), 200);
    EXPECT_EQ(mainMenu.version(), "1.0.0");
    // A second object reads the same directory, which shows that the new menu was written and the
    // old navigation file left alone.
    KwMainMenu reread(dir.path());
    EXPECT_EQ(reread.updateAt(), 200) << "the kept file is on disk";
    EXPECT_EQ(reread.version(), "1.0.0");
    // Broken replies change nothing.
    replies = {{"resource", "{not json"}, {"static", QByteArray()}};
    // One reply is not JSON and the other is empty; with neither kept the answer is false and the
    // words loaded earlier remain.
    EXPECT_FALSE(mainMenu.refreshNow());
    EXPECT_EQ(mainMenu.hotWords(), QStringList{"孤城"});
}

// Reads the resources of the build itself, so a mistake in the shipped files fails here and not in
// the running program.
TEST(MainMenuFiles, TheShippedFilesFollowTheSchema) {
    KwMainMenu shipped(QStringLiteral(MC_RESOURCES_BUILD_DIR));
    EXPECT_FALSE(shipped.channels().isEmpty());
    EXPECT_FALSE(shipped.tabs().isEmpty());
    EXPECT_FALSE(shipped.hotWords().isEmpty());
    // ASSERT because the next line reads the optional. 104 is the channel that loadOfflinePage()
    // makes current.
    ASSERT_TRUE(shipped.channel(104).has_value());
    EXPECT_EQ(shipped.channel(104)->page, "offline");
}

TEST(Navigation, BackAndForward) {
    NavigationHistory h;
    struct Step {
        char op;  // v visit, b back, f forward
        int arg;
        int expected;  // current afterwards
    };
    // Visiting 2 twice adds one entry, so the list is 101, 2, 1. Two steps back reach 101 and a
    // third stays there. Forward gives 2, and visiting 6 then drops the 1 ahead and leaves 101, 2,
    // 6, so the last forward has nowhere to go.
    const std::vector<Step> steps = {{'v', 101, 101}, {'v', 2, 2}, {'v', 2, 2}, {'v', 1, 1}, {'b', 0, 2},
                                     {'b', 0, 101}, {'b', 0, 101}, {'f', 0, 2}, {'v', 6, 6}, {'f', 0, 6}};
    for (const Step& s : steps) {
        if (s.op == 'v') h.visit(s.arg);
        if (s.op == 'b') h.back();
        if (s.op == 'f') h.forward();
        EXPECT_EQ(h.current(), s.expected);
    }
    EXPECT_FALSE(h.canGoForward()) << "visiting drops what lay ahead";
    // back() returns the channel it moved to, and 0 when there is nothing before the current one.
    // The steps above show that current() keeps its value in that case.
    EXPECT_EQ(h.back(), 2);
    EXPECT_EQ(h.back(), 101);
    EXPECT_EQ(h.back(), 0);
}

// Writes down the name of each call, so a test can compare the order in which the window drives
// the page. The window takes the view as a child, and the view is a plain member, so the page must
// be declared after the controller: it is then destroyed first and leaves its parent before the
// parent deletes its children.
class RecordingOfflinePage : public OfflinePageHost {
public:
    QStringList steps;
    QWidget view;
    QWidget* offlineDonwloadView() override {
        steps << "view";
        return &view;
    }
    void uncheckSelectAll() override { steps << "uncheckSelectAll"; }
    void cleanTheSelectedFilm() override { steps << "cleanTheSelectedFilm"; }
    void refreshCategoryFilterItemsArray() override { steps << "refreshCategoryFilterItemsArray"; }
    void setDataWithNeedsDisplay() override { steps << "setDataWithNeedsDisplay"; }
    void checkToHideFilterView() override { steps << "checkToHideFilterView"; }
    void hideBatchButtons() override { steps << "hideBatchButtons"; }
    void changeThemeStyle() override { steps << "changeThemeStyle"; }
};

TEST(Navigation, LoadOfflinePageRunsItsStepsInOrder) {
    TestHome home;
    MainWindowController controller;
    RecordingOfflinePage page;
    QStringList steps;
    controller.setOfflinePage(&page);
    // The hooks write into the test's own list, which the page's steps are appended to after
    // loading.
    controller.setSearchHooks([&] { steps << "hideSearchPopups"; return false; }, [&] { steps << "resetSearchField"; });
    KwMainMenu shipped(QStringLiteral(MC_RESOURCES_BUILD_DIR));
    controller.setMainMenu(&shipped);
    // The count goes up by one for each of these calls, not by the number passed: 3 and then 0
    // give 2.
    controller.tabController()->handleOfflineTab(3);
    controller.tabController()->handleOfflineTab(0);
    EXPECT_EQ(controller.tabController()->offlineCount(), 2);

    controller.loadOfflinePage();
    steps += page.steps;
    EXPECT_EQ(steps, (QStringList{"hideSearchPopups", "resetSearchField", "view", "uncheckSelectAll",
                                  "cleanTheSelectedFilm", "refreshCategoryFilterItemsArray", "setDataWithNeedsDisplay"}));
    EXPECT_EQ(controller.currentChannelType(), 104);
    EXPECT_EQ(controller.tabController()->selectedTab(), 104);
    // Opening the page counts as having seen the new downloads, so the count starts over.
    EXPECT_EQ(controller.tabController()->offlineCount(), 0);
    EXPECT_EQ(page.view.parentWidget(), controller.mainWindow()->contentView());
    // The web view is hidden and not destroyed, since going back shows it again.
    EXPECT_TRUE(controller.webView()->isHidden());

    // Back leaves it for the channel before.
    controller.goBack();
    // No channel was visited before the offline page, so 101 is where the controller starts.
    EXPECT_EQ(controller.currentChannelType(), 101);
    EXPECT_FALSE(controller.webView()->isHidden());
    EXPECT_TRUE(page.view.isHidden());
}

// The page's filter drop-down closes before each pop-up of the window and on
// a press on the window; leaving the page for a channel also puts away its
// selection and batch buttons.
TEST(Navigation, TheWindowClosesTheOfflinePagesDropDownAndPutsAwayItsBatchButtons) {
    TestHome home;
    MainWindowController controller;
    RecordingOfflinePage page;
    controller.setOfflinePage(&page);
    KwMainMenu shipped(QStringLiteral(MC_RESOURCES_BUILD_DIR));
    controller.setMainMenu(&shipped);
    QMenu programMenu;
    programMenu.addAction(QStringLiteral("意见反馈"));
    // Given by the test because no program is launched here; without it showProgramMenu() would
    // have no menu to open.
    controller.setProgramMenu(&programMenu);
    controller.mainWindow()->show();
    controller.loadOfflinePage();
    const QStringList closes{"checkToHideFilterView"};
    struct Case {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"history", [&] { controller.historyButtonClicked(); }},
        {"favourites", [&] { controller.favoriteButtonClicked(); }},
        {"program menu", [&] { controller.showProgramMenu(); }},
        {"press on the window",
         [&] {
             QWidget* window = controller.mainWindow();
             // Sent straight to the window and not to a child under that point. It lies in the
             // middle, 4 pixels above the bottom edge.
             QTest::mousePress(window, Qt::LeftButton, {}, QPoint(window->width() / 2, window->height() - 4));
         }},
        {"press on the title bar",
         [&] { QTest::mousePress(controller.mainWindow()->titleBar(), Qt::LeftButton, {}, QPoint(300, 10)); }},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty record, so a close left over from the case before cannot
        // satisfy it.
        page.steps.clear();
        c.act();
        // Looks at the first step alone: the drop-down has to close before anything else happens,
        // and later steps are left open. If nothing was recorded the slice is empty and the check
        // fails.
        EXPECT_EQ(page.steps.mid(0, 1), closes) << c.name;
        // Closes what the case opened, so that the next one starts from a bare window.
        programMenu.hide();
        controller.hideAllPopupViews();
    }
    page.steps.clear();
    controller.switchToChannel(101);
    // The order counts: the drop-down closes first, then the selection is cleared and the batch
    // buttons are hidden.
    EXPECT_EQ(page.steps, (QStringList{"checkToHideFilterView", "uncheckSelectAll", "hideBatchButtons"}));
    page.steps.clear();
    controller.switchToChannel(102);
    EXPECT_TRUE(page.steps.isEmpty()) << "from one web channel to another the page is left alone";
}

TEST(Navigation, TheOfflinePageLiesUnderTheTabsAndASearchFromItShowsItsResults) {
    TestHome home;
    MainWindowController controller;
    RecordingOfflinePage page;
    controller.setOfflinePage(&page);
    KwMainMenu shipped(QStringLiteral(MC_RESOURCES_BUILD_DIR));
    controller.setMainMenu(&shipped);
    QWidget* window = controller.mainWindow();
    window->show();
    QWidget* tabs = controller.tabController()->view();
    QCoreApplication::processEvents();
    // Remembered before the offline page opens, to show that the page takes the web view's place
    // without moving the tabs.
    const QRect tabsBefore = tabs->geometry();
    ASSERT_TRUE(tabs->isVisible());

    controller.loadOfflinePage();
    QCoreApplication::processEvents();
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_EQ(tabs->geometry(), tabsBefore);
    EXPECT_TRUE(page.view.isVisible());
    // QRect's bottom() is the last row inside, so one more is the first row below. Tabs of height
    // 40 at 0 end at row 39 and the page starts at 40.
    EXPECT_EQ(page.view.y(), tabsBefore.bottom() + 1);
    // For the same reason the last row of the page is the content height minus 1.
    EXPECT_EQ(page.view.geometry().bottom(), controller.mainWindow()->contentView()->height() - 1);
    // The page follows the window's size.
    window->resize(window->width() + 120, window->height() + 80);
    // Lets the resize be handled before the geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(page.view.width(), controller.mainWindow()->contentView()->width());
    EXPECT_EQ(page.view.geometry().bottom(), controller.mainWindow()->contentView()->height() - 1);

    // A search started there shows its results, not a page behind the offline one.
    controller.showSearchResultPage(QString::fromUtf8("山海情"), "1");
    EXPECT_TRUE(controller.webView()->isVisible());
    EXPECT_FALSE(page.view.isVisible());
    EXPECT_TRUE(tabs->isVisible());
    // And a tab leads back to a channel.
    controller.loadOfflinePage();
    controller.switchToChannel(101);
    EXPECT_EQ(controller.currentChannelType(), 101);
    EXPECT_TRUE(controller.webView()->isVisible());
    EXPECT_FALSE(page.view.isVisible());
}

TEST(Navigation, TheMoreMenuIsDrawnInTheWindowsTheme) {
    TestHome home;
    MainWindowController controller;
    KwMainMenu shipped(QStringLiteral(MC_RESOURCES_BUILD_DIR));
    controller.setMainMenu(&shipped);
    QMenu* more = controller.tabController()->subTabView();
    // A menu without entries would have no useful size to grab, so the colour check would mean
    // nothing.
    ASSERT_FALSE(more->actions().isEmpty());
    for (const char* name : {"BlackTheme", "WhiteTheme"}) {
        SCOPED_TRACE(name);
        // A theme of its own, handed to the controller directly, so the shared theme of the
        // program is not changed.
        ThemeManager theme;
        theme.changeTheme(QString::fromLatin1(name), false);
        controller.applyTheme(theme);
        // The menu is never opened here, so it has to be given its natural size before it can be
        // grabbed.
        more->resize(more->sizeHint());
        const QImage picture = more->grab().toImage();
        // Inside its border, beside the first item's text: the window's background colour.
        EXPECT_EQ(QColor(picture.pixel(3, 3)).rgb(), theme.colorForKey("MainWindowBk").rgb());
    }
}

TEST(Navigation, TheMorePopUpPausesTheListsHoverWhileThePointerIsOverIt) {
    TestHome home;
    MainWindowController controller;
    KwMainMenu shipped(QStringLiteral(MC_RESOURCES_BUILD_DIR));
    controller.setMainMenu(&shipped);
    QMenu* more = controller.tabController()->subTabView();
    ASSERT_FALSE(more->actions().isEmpty()) << "the shipped navigation has sub-tabs";
    // Starts enabled, so that the first Enter has something to switch off.
    isCellHoverEnabled = true;
    // The second Enter is followed by Hide and not by Leave: a menu that closes under the pointer
    // must switch the hover back on, or the lists would stay without it.
    struct Step {
        QEvent::Type event;
        bool enabled;
    } steps[] = {{QEvent::Enter, false}, {QEvent::Leave, true}, {QEvent::Enter, false}, {QEvent::Hide, true}};
    for (const Step& s : steps) {
        QEvent e(s.event);
        QCoreApplication::sendEvent(more, &e);
        EXPECT_EQ(isCellHoverEnabled.load(), s.enabled) << int(s.event);
    }
    // A sub-tab chosen there shows its channel and marks the "more" tab.
    more->actions().first()->trigger();
    // 3 is the channel of the first sub-tab in the shipped navigation, so this number changes
    // together with that file.
    EXPECT_EQ(controller.currentChannelType(), 3);
    EXPECT_EQ(controller.tabController()->selectedTab(), 3);
}

// The title buttons share one style sheet: arrows large, the rest small, a
// checked history or favourite button green, a disabled arrow dimmed.
TEST(Navigation, TitleButtonsKeepTheirLook) {
    TestHome home;
    MainWindowController controller;
    QWidget* bar = controller.mainWindow()->titleBar();
    auto button = [&](const char* name) {
        auto* b = bar->findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        // Style sheets take effect when a widget is polished, normally on its first show. The
        // window is not shown in this test, so the font would otherwise be read without its style.
        b->ensurePolished();
        return b;
    };
    // Looks for one pixel of exactly this colour. The edges of text are blended, but the inside of
    // a stroke has the pure colour. The mask leaves out the alpha byte.
    auto shows = [](QPushButton* b, QRgb colour) {
        const QImage image = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) return true;
        return false;
    };
    const struct {
        const char* name;
        int pixelSize;
    } sizes[] = {{"BackButton", 22}, {"ForwardButton", 22}, {"ThemeButton", 14}, {"HistoryButton", 14},
                 {"FavoriteButton", 14}};
    for (const auto& s : sizes) EXPECT_EQ(button(s.name)->font().pixelSize(), s.pixelSize) << s.name;

    const QRgb green = qRgb(0x3f, 0xb3, 0x4f);
    for (const char* name : {"HistoryButton", "FavoriteButton"}) {
        QPushButton* b = button(name);
        // Checked before and after, so the green is known to come from the checked state and not
        // from the button's usual look.
        EXPECT_FALSE(shows(b, green)) << name;
        b->setChecked(true);
        EXPECT_TRUE(shows(b, green)) << name;
        b->setChecked(false);
    }
    QPushButton* back = button("BackButton");
    // There is nothing to go back to in a new controller. The dimmed colour belongs to the
    // disabled state, so the next check needs this to hold.
    ASSERT_FALSE(back->isEnabled());
    EXPECT_TRUE(shows(back, qRgb(0x55, 0x55, 0x55)));
    EXPECT_TRUE(shows(button("ThemeButton"), qRgb(0x9a, 0x9a, 0x9a)));
}


// The text buttons fit their text and stand right to left from the menu
// button without overlapping, once the window shows: they are sized and
// placed at the first layout, while the window is still hidden.
TEST(Navigation, TitleButtonsFitTheirTextAndStandInARow) {
    TestHome home;
    MainWindowController controller;
    controller.window()->show();
    QWidget* bar = controller.mainWindow()->titleBar();
    ASSERT_TRUE(bar->isVisible());
    // The walk starts at the rightmost button and goes left, comparing each one with its
    // right-hand neighbour.
    QWidget* previous = bar->findChild<QWidget*>(QStringLiteral("ProgramMenuButton"));
    ASSERT_NE(previous, nullptr);
    for (const char* name : {"ThemeButton", "FavoriteButton", "HistoryButton"}) {
        auto* b = bar->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_TRUE(b->isVisible()) << name;
        // A button narrower than its size hint would cut its text.
        EXPECT_GE(b->width(), b->sizeHint().width()) << name;
        // right() is the last column inside, so buttons that touch still pass: 99 is less than
        // 100. One shared column would fail.
        EXPECT_LT(b->geometry().right(), previous->geometry().left()) << name;
        previous = b;
    }
}

}  // namespace
