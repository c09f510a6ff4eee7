// The program menu: its items and their actions, the tray's menu following the
// recent files, and the shortcuts in the windows they are added to.
#include "app/AppMenuActions.h"
#include "app/ProgramMenu.h"
#include "app/RecentFilesMenu.h"
#include "platform/Dispatch.h"
#include "tests/support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fakes stand in for the history reader, the file picker, the dialogs and the quit call, and each
// one counts or records its use. The fixture wires them to a recent-files menu and an action
// object, and the program menu is built on both. A test changes the history list, refreshes, waits
// for the read to finish and then compares the menus with the expected items. The history has to
// be set before the refresh, as the reader copies it when asked.
struct Item {
    QString text;
    QKeySequence shortcut = {};
    bool enabled = true;
    bool separator = false;
    bool submenu = false;
    bool operator==(const Item&) const = default;
};

// Flattens a menu into comparable values. A separator's text is blanked so that it equals
// kSeparator whatever its action holds, and a submenu counts merely as present, so its identity
// has to be checked separately.
std::vector<Item> itemsOf(const QMenu* menu) {
    std::vector<Item> items;
    for (QAction* a : menu->actions()) {
        items.push_back({a->isSeparator() ? QString() : a->text(), a->shortcut(), a->isEnabled(), a->isSeparator(),
                         a->menu() != nullptr});
    }
    return items;
}

const Item kSeparator{QString(), {}, true, true, false};

class ProgramMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Answers later on the main thread, as the worker does.
        recent.setRecentFilesReader([this](RecentFilesMenu::PathsHandler done) {
            dispatchMain([done, paths = history] { done(paths); });
        });
        recent.setHistoryClearer([this] {
            ++cleared;
            history.clear();
        });
        recent.setLocalFileTarget([this](const QString& path, const QString& type) { played << path + " " + type; });
        // Returns no file, as a cancelled panel would, so opening stops after the parent window is
        // recorded.
        actions.setFilePicker([this](const QString&, QWidget* parent) -> std::optional<AppMenuActions::PickedFile> {
            pickerParents.push_back(parent);
            return std::nullopt;
        });
        actions.setAboutRunner([this] { ++abouts; });
        actions.setFeedbackRunner([this] { ++feedbacks; });
        actions.setFloatingWindowLowerer([this] { ++lowered; });
        actions.setTerminator([this] { ++quits; });
        refreshAndWait();
    }

    // Spins the event loop until the reader's posted answer has been taken in. An ASSERT in a
    // helper ends just the helper, so a timeout is reported but the test goes on.
    void refreshAndWait() {
        recent.refreshPlayHistory();
        ASSERT_TRUE(waitFor([this] { return !recent.isReadingHistory(); }));
    }

    // The program menu's items, as every place shows them.
    std::vector<Item> programItems() const {
        const QString name = QApplication::applicationDisplayName();
        return {{QStringLiteral("打开文件"), QKeySequence(Qt::CTRL | Qt::Key_O)},
                {QStringLiteral("最近播放"), {}, true, false, true},
                kSeparator,
                {QStringLiteral("帮助")},
                {QStringLiteral("意见反馈")},
                {QStringLiteral("关于") + name},
                kSeparator,
                {QStringLiteral("退出") + name, QKeySequence(Qt::CTRL | Qt::Key_Q)}};
    }

    QStringList history;
    int cleared = 0;
    QStringList played;
    std::vector<QWidget*> pickerParents;
    int abouts = 0;
    int feedbacks = 0;
    int lowered = 0;
    int quits = 0;
    // Declared before the menu, which takes the addresses of these two objects and is destroyed
    // ahead of them.
    RecentFilesMenu recent;
    AppMenuActions actions;
    ProgramMenu menu{&recent, &actions};
};

TEST_F(ProgramMenuTest, HoldsTheMainMenusItemsAndReachesTheirActions) {
    EXPECT_EQ(itemsOf(menu.menu()), programItems());
    EXPECT_EQ(menu.recentFilesAction()->menu(), recent.subMenu());

    menu.openFileAction()->trigger();
    EXPECT_EQ(pickerParents.size(), 1u) << "the open panel";
    menu.aboutAction()->trigger();
    menu.feedbackAction()->trigger();
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(feedbacks, 1);
    // Opening a file ran earlier and adds nothing here, so two means one for each dialog.
    EXPECT_EQ(lowered, 2) << "a pinned window goes down before each dialog";
    menu.quitAction()->trigger();
    EXPECT_EQ(quits, 1);

    // A recent file plays from the submenu shown under the program menu.
    history = {"/v/a.mp4"};
    refreshAndWait();
    // Two other entries come first in the submenu, so the first file sits at index 2.
    QAction* file = recent.subMenu()->actions().at(2);
    ASSERT_EQ(file->data().toString(), "/v/a.mp4");
    file->trigger();
    EXPECT_EQ(played, QStringList{"/v/a.mp4 04"});
}

TEST_F(ProgramMenuTest, TrayMenuPutsTheDockItemFirstAndFollowsTheRecentFiles) {
    // The expected tray is the clear item, a separator, then the program menu's items. That puts
    // the recent-files item, second in the program menu, at index 3.
    const auto trayItems = [this](bool clearEnabled) {
        std::vector<Item> items{{QStringLiteral("清空最近播放"), {}, clearEnabled}, kSeparator};
        for (const Item& item : programItems()) items.push_back(item);
        return items;
    };
    EXPECT_EQ(itemsOf(menu.trayMenu()), trayItems(false));

    history = {"/v/a.mp4", "/v/b.mp4"};
    refreshAndWait();
    // The wait above ends with the read; the tray needs a further turn of the event loop to
    // rebuild.
    QCoreApplication::processEvents();
    EXPECT_EQ(itemsOf(menu.trayMenu()), trayItems(true)) << "rebuilt when the recent files change";

    menu.trayMenu()->actions().first()->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(itemsOf(menu.trayMenu()), trayItems(false));
    // The tray's recent-files submenu is the program menu's own.
    EXPECT_EQ(menu.trayMenu()->actions().at(3)->menu(), recent.subMenu());
}

TEST_F(ProgramMenuTest, StartedFileLeadsTheListUntilCleared) {
    history = {"/v/old.mp4", "/v/new.mp4"};
    refreshAndWait();
    recent.noteNewRecentDocument("/v/new.mp4");
    recent.noteNewRecentDocument("/v/started.mp4");
    // The noted file moves to the front instead of appearing twice, and the one started last
    // leads.
    EXPECT_EQ(recent.recentPaths(), (QStringList{"/v/started.mp4", "/v/new.mp4", "/v/old.mp4"}));
    // Deliberately not waited for: the reader's answer is still queued, and the started file must
    // lead meanwhile.
    recent.refreshPlayHistory();
    EXPECT_EQ(recent.subMenu()->actions().at(2)->data().toString(), "/v/started.mp4");

    recent.historyMenuClick(recent.subMenu()->actions().last());
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(recent.recentPaths().isEmpty());
    EXPECT_FALSE(recent.applicationDockMenu()->actions().first()->isEnabled());
}

TEST_F(ProgramMenuTest, ShortcutsWorkInEachWindowTheyAreAddedTo) {
    QWidget main;
    QWidget player;
    menu.addShortcutsTo(&main);
    menu.addShortcutsTo(&player);
    menu.addShortcutsTo(&player);  // once is enough
    EXPECT_EQ(player.actions().size(), 2);
    for (QWidget* window : {&main, &player}) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // The counters run on from the first window to the second, so each round compares with its
        // own starting values.
        const std::size_t panels = pickerParents.size();
        const int quitsBefore = quits;
        QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(pickerParents.size(), panels + 1);
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(quits, quitsBefore + 1);
        // Hidden so that the next window can become the active one and receive the keys.
        window->hide();
    }
}

}  // namespace
