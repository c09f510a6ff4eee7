/*
 * Follows local files through the program: how a path is sorted by its extension, how the
 * recent-files menus are filled and cleared, and how the open panel hands over its choice. A menu
 * refresh is asynchronous: the reader answers later on the main thread, and isReadingHistory stays
 * true until then, so tests wait on it before they look at items. The fixture replaces the reader
 * and the clearer with a plain list, while the history tests use a real recorder over an SQLite
 * store. The code passed along with a path differs by origin: "04" from the recent files, "03"
 * from the open panel.
 */
#include "foundation/AppGlobals.h"
#include "app/AppMenuActions.h"
#include "player/LocalFileTypes.h"
#include "history/LocalVideoAccessor.h"
#include "app/RecentFilesMenu.h"
#include "tests/support/TestEnvironment.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "player/PositionRecorder.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMenu>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using Opened = std::vector<std::pair<QString, QString>>;

TEST(LocalFileTypes, VideosAndSubtitlesByExtensionInAnyCase) {
    enum Kind { Video, Subtitle, Neither };
    const struct {
        const char* path;
        Kind kind;
    } cases[] = {
        {"/v/a.mp4", Video},     {"/v/A.MP4", Video},       {"/v/x.RmVb", Video}, {"/v/clip.m2t", Video},
        {"/v/old.vob", Video},   {"/v/a.srt", Subtitle},    {"/v/a.SRT", Subtitle}, {"/v/a.Srt", Subtitle},
        {"/v/a.txt", Neither},   {"/v/mp4", Neither},       {"/v/.mp4", Neither},  {"/v/a.mp4.txt", Neither},
        {"/v/a.mp4/", Neither},  {"/v/a.", Neither},        {"", Neither},
    };
    // Both questions are asked of each path, so a subtitle must also be refused as a video. The
    // last extension decides, so "a.mp4.txt" is neither; "/v/.mp4" is a name with nothing before
    // the dot, and "/v/a.mp4/" ends in a folder separator.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LocalFileTypes::isVideoFile(c.path), c.kind == Video);
        EXPECT_EQ(LocalFileTypes::isSubtitleFile(c.path), c.kind == Subtitle);
    }
    EXPECT_EQ(LocalFileTypes::videoExtensions().size(), 21);
    EXPECT_EQ(LocalFileTypes::videoExtensions().first(), "mp4");
    EXPECT_EQ(LocalFileTypes::videoExtensions().last(), "vob");
}

// ---- recent files ----------------------------------------------------------------

struct MenuEntry {
    // A plain copy of what matters in a QAction, so that whole menus can be compared by value.
    QString text;
    QString data;
    bool enabled;
    bool separator;
    bool operator==(const MenuEntry&) const = default;
};

std::vector<MenuEntry> entriesOf(QMenu* menu) {
    std::vector<MenuEntry> entries;
    for (QAction* a : menu->actions()) {
        // A separator's text is blanked so that it always equals kSeparator.
        entries.push_back({a->isSeparator() ? QString() : a->text(), a->data().toString(), a->isEnabled(),
                           a->isSeparator()});
    }
    return entries;
}

const MenuEntry kSeparator{QString(), QString(), true, true};
const MenuEntry kOpenFile{QString::fromUtf8("打开文件"), QString(), true, false};

class RecentFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Answers later on the main thread, as the worker does.
        menu.setRecentFilesReader([this](RecentFilesMenu::PathsHandler done) {
            // The list is copied when the read is asked for, so a read posted before a clear still
            // brings the old paths, as a late answer from a worker would.
            dispatchMain([done, paths = recent] { done(paths); });
        });
        menu.setHistoryClearer([this] {
            ++cleared;
            recent.clear();
        });
        menu.setLocalFileTarget([this](const QString& path, const QString& type) { opened.emplace_back(path, type); });
    }
    void refreshAndWait() {
        menu.refreshPlayHistory();
        // The answer is posted to the main loop, so it arrives only while waitFor processes
        // events.
        ASSERT_TRUE(waitFor([this] { return !menu.isReadingHistory(); }));
    }
    QAction* itemWithData(const QString& path) {
        for (QAction* a : menu.subMenu()->actions()) {
            if (a->data().toString() == path) return a;
        }
        return nullptr;
    }

    QStringList recent;
    int cleared = 0;
    Opened opened;
    RecentFilesMenu menu;
};

TEST_F(RecentFilesTest, TenNewestFilesWithTheirPathsInTheItems) {
    // Two more files than the menu shows; the last two must be missing from it.
    for (int i = 0; i < 12; ++i) recent << QString("/videos/%1/file%2.mp4").arg(i).arg(i);
    // Exactly 20 characters, and 21.
    recent[0] = "/long/abcdefghijklmnop.mp4";
    recent[1] = "/long/abcdefghijklmnopq.mp4";
    refreshAndWait();

    const auto entries = entriesOf(menu.subMenu());
    // The open item and a separator, ten files, then a separator and the clear item.
    ASSERT_EQ(entries.size(), 2u + 10u + 2u);
    EXPECT_EQ(entries[0], kOpenFile);
    EXPECT_EQ(menu.subMenu()->actions()[0]->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(entries[1], kSeparator);
    EXPECT_EQ(entries[2], (MenuEntry{"abcdefghijklmnop.mp4", recent[0], true, false}));
    // The name has 21 characters: the first 20 stay (17 letters and ".mp") and three dots follow.
    // The data keeps the full path.
    EXPECT_EQ(entries[3], (MenuEntry{"abcdefghijklmnopq.mp...", recent[1], true, false}));
    for (int i = 2; i < 10; ++i) EXPECT_EQ(entries[2 + i].data, recent[i]);
    EXPECT_EQ(entries[12], kSeparator);
    EXPECT_EQ(entries[13], (MenuEntry{QString::fromUtf8("清空最近播放"), QString(), true, false}));

    // A cut title still plays the whole path.
    menu.historyMenuClick(itemWithData(recent[1]));
    EXPECT_EQ(opened, (Opened{{recent[1], "04"}}));
}

TEST_F(RecentFilesTest, ClearingEmptiesTheListAndDisablesTheItems) {
    recent = {"/v/a.mp4", "/v/b.mp4"};
    refreshAndWait();
    EXPECT_TRUE(menu.applicationDockMenu()->actions().first()->isEnabled());

    // The checks below run no event loop, so the menu has to be emptied within the trigger itself,
    // without waiting for another read.
    menu.subMenu()->actions().last()->trigger();
    EXPECT_EQ(cleared, 1);
    // The clear item shares the menu with the files but must not be taken for one.
    EXPECT_TRUE(opened.empty());
    const std::vector<MenuEntry> expected{
        kOpenFile, kSeparator, {QString::fromUtf8("暂无最近播放"), QString(), false, false}, kSeparator,
        {QString::fromUtf8("清空最近播放"), QString(), false, false}};
    EXPECT_EQ(entriesOf(menu.subMenu()), expected);

    const auto dock = entriesOf(menu.applicationDockMenu());
    EXPECT_EQ(dock, (std::vector<MenuEntry>{{QString::fromUtf8("清空最近播放"), QString(), false, false}}));
}

TEST(RecentFilesFromHistory, ListsTheLocalFileHistoryNewestFirst) {
    TestHome home;
    LocalVideoAccessor accessor(home.path() + "/history.sqlite");
    ASSERT_TRUE(accessor.isOpen());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The older file is written first, so listing in order of insertion would fail. The stamps lie
    // a minute apart and leave no tie.
    accessor.updateLocalVideoPlayHistory({{"md5", "k1"}, {"name", "old.mp4"}, {"path", "/v/old.mp4"},
                                          {"playTime", "5"}, {"updateTime", now.addSecs(-60)}});
    accessor.updateLocalVideoPlayHistory({{"md5", "k2"}, {"name", "new.mp4"}, {"path", "/v/new.mp4"},
                                          {"playTime", "5"}, {"updateTime", now}});
    PositionRecorder recorder(nullptr, &accessor);
    RecentFilesMenu menu;
    menu.setLocalVideoHistory(&recorder);
    menu.refreshPlayHistory();
    ASSERT_TRUE(waitFor([&] { return !menu.isReadingHistory(); }));
    const auto entries = entriesOf(menu.subMenu());
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[2].data, "/v/new.mp4");
    EXPECT_EQ(entries[3].data, "/v/old.mp4");

    menu.historyMenuClick(menu.subMenu()->actions().last());
    // The clear goes through the recorder's queue; reading the store before the queue has drained
    // could still find the rows.
    ASSERT_TRUE(recorder.waitForPendingWrites(5000));
    ASSERT_TRUE(waitFor([&] { return !menu.isReadingHistory(); }));
    // A failed read and an empty history are different results, so the read is checked before its
    // content.
    ASSERT_TRUE(accessor.localVideoPlayHistory());
    EXPECT_TRUE(accessor.localVideoPlayHistory()->isEmpty());
    // Open item, separator, the disabled "nothing played" item, separator, clear item.
    EXPECT_EQ(menu.subMenu()->actions().size(), 5);
}

// Holds the recorder's worker before each store operation until opened.
struct StoreGate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> operations{0};
    std::atomic<int> onMainThread{0};
    void pass() {
        // Counted before the wait, so an operation that is being held is already included.
        ++operations;
        if (isMainThread()) ++onMainThread;
        std::unique_lock lock(mutex);
        // The predicate lets an operation straight through an open gate and sends a spurious
        // wake-up back to waiting.
        cv.wait(lock, [this] { return open; });
    }
    void setOpen(bool value) {
        {
            // Changed under the mutex, so a worker between its check and its sleep cannot miss the
            // change.
            std::lock_guard lock(mutex);
            open = value;
        }
        cv.notify_all();
    }
};

TEST(RecentFilesFromHistory, MenusComeFromTheCacheAndAClearFollowsTheQueuedSaves) {
    TestHome home;
    LocalVideoAccessor accessor(home.path() + "/history.sqlite");
    ASSERT_TRUE(accessor.isOpen());
    const QString first = home.path() + "/first.mp4";
    const QString second = home.path() + "/second.mp4";
    for (const QString& path : {first, second}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file repeats its own path, so the two differ in content as well as in name.
        file.write(path.toUtf8().repeated(64));
    }
    // Declared before the recorder and so destroyed after it: the hook refers to the gate, and the
    // worker may still be in pass() while the recorder is going away.
    StoreGate gate;
    PositionRecorder recorder(nullptr, &accessor);
    recorder.setStoreHook([&gate] { gate.pass(); });
    // Opened before the recorder goes, whatever the test's outcome.
    const std::shared_ptr<void> opener(nullptr, [&gate](void*) { gate.setOpen(true); });
    RecentFilesMenu menu;
    menu.setLocalVideoHistory(&recorder);

    // The store is held with a save queued: the menus are built at once, from the cache.
    recorder.saveLocalPosition(first, 5000, 60000);
    // The read queues behind the held save. Until it answers, the menus show the cache, which is
    // still empty: a disabled dock item and five entries.
    menu.refreshPlayHistory();
    EXPECT_FALSE(menu.applicationDockMenu()->actions().first()->isEnabled());
    EXPECT_EQ(menu.subMenu()->actions().size(), 5);
    EXPECT_TRUE(menu.isReadingHistory());
    gate.setOpen(true);
    ASSERT_TRUE(waitFor([&] { return !menu.isReadingHistory(); }));
    EXPECT_EQ(menu.recentPaths(), QStringList{first}) << "read after the save asked before it";
    EXPECT_TRUE(menu.applicationDockMenu()->actions().first()->isEnabled());
    // The save and the read, one operation each; neither may run on the main thread, which would
    // freeze at the closed gate.
    EXPECT_EQ(gate.operations.load(), 2);
    EXPECT_EQ(gate.onMainThread.load(), 0);

    // A clear asked while a save is still queued leaves nothing behind.
    gate.setOpen(false);
    recorder.saveLocalPosition(second, 5000, 60000);
    // The queue now holds a save, a read and a clear, in that order. The read would find stored
    // rows, yet its answer must not refill a list that has been cleared since.
    menu.refreshPlayHistory();
    menu.historyMenuClick(menu.subMenu()->actions().last());
    // The gate is still closed, so the cached list is emptied at once and not when the store has
    // been cleared.
    EXPECT_TRUE(menu.recentPaths().isEmpty());
    gate.setOpen(true);
    ASSERT_TRUE(recorder.waitForPendingWrites(5000));
    ASSERT_TRUE(waitFor([&] { return !menu.isReadingHistory(); }));
    EXPECT_TRUE(menu.recentPaths().isEmpty()) << "the read asked before the clear is dropped";
    EXPECT_EQ(menu.subMenu()->actions().size(), 5);
    ASSERT_TRUE(accessor.localVideoPlayHistory());
    EXPECT_TRUE(accessor.localVideoPlayHistory()->isEmpty());
    EXPECT_EQ(gate.onMainThread.load(), 0);
}

// ---- the open panel ---------------------------------------------------------------

TEST(OpenPanel, StartsInTheLastFolderAndRemembersTheNewOne) {
    TestHome home;
    AppMenuActions actions;
    Opened opened;
    QStringList startFolders;
    std::optional<AppMenuActions::PickedFile> answer = AppMenuActions::PickedFile{"/v/dir/a.mkv", "/v/dir"};
    // The picker captures the answer by reference, so resetting it later makes the same picker act
    // as a cancelled panel.
    actions.setFilePicker([&](const QString& start, QWidget*) {
        startFolders << start;
        return answer;
    });
    actions.setLocalFileTarget([&](const QString& path, const QString& type) { opened.emplace_back(path, type); });

    actions.openFile();
    EXPECT_EQ(opened, (Opened{{"/v/dir/a.mkv", "03"}}));
    // The folder is saved by the choice itself, so the next panel can start there.
    EXPECT_EQ(UserDefaults::standard().stringForKey("CUSTOMSELECTDIRECTORY"), "/v/dir");

    answer.reset();
    actions.openFile();
    EXPECT_EQ(opened.size(), 1u) << "a cancelled panel does nothing";
    // With nothing remembered in the fresh test home the first panel starts in Downloads; the
    // second starts in the folder saved by the first.
    EXPECT_EQ(startFolders, (QStringList{QDir::homePath() + "/Downloads/", "/v/dir"}));
}

}  // namespace
