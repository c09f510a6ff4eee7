// The play history of local files, keyed by content.

#include "history/LocalVideoAccessor.h"

#include "tests/support/TestEnvironment.h"
#include "foundation/Utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Exercises the SQLite store that remembers where local files were stopped, using real files in a
// temporary home. A file's key is computed from its content; played() saves a position under that
// key and resumeMs() computes the key again to look the position up, so the two meet even when the
// path has changed. Tests that need raw fields call the accessor directly with a map. Both helpers
// treat a file without a key as one that has no history.
class LocalVideoHistoryTest : public ::testing::Test {
protected:
    // Creates the parent folder first, so the file can be opened on a fresh home. The QFile closes
    // when the function returns, so the content is on disk before a caller computes the key.
    QString makeFile(const QString& name, const QByteArray& content) {
        const QString path = home.path() + "/videos/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // What the player does when a local file stops.
    bool played(const QString& path, int seconds, int duration = 600) {
        const std::optional<QString> key = LocalVideoAccessor::keyForFile(path);
        if (!key) return false;
        history.updateLocalVideoPlayHistory({{"md5", *key},
                                             {"name", QFileInfo(path).fileName()},
                                             {"path", path},
                                             {"playTime", QString::number(seconds)},
                                             {"durationTime", QString::number(duration)},
                                             {"updateTime", QDateTime::fromSecsSinceEpoch(1704067200 + seconds)}});
        return true;
    }
    // Where the player starts a file, in milliseconds.
    qint64 resumeMs(const QString& path) {
        const std::optional<QString> key = LocalVideoAccessor::keyForFile(path);
        if (!key) return 0;
        const auto item = history.queryPlayHistoryByMD5(*key);
        return item ? qint64(item->playTime.toDouble() * 1000) : 0;
    }

    // Must stay above history: members are built in order of declaration, and history's
    // initialiser asks for the default path, which has to be resolved after the test home is set
    // up.
    TestHome home;
    LocalVideoAccessor history{LocalVideoAccessor::defaultFilePath()};
};

TEST_F(LocalVideoHistoryTest, StoreFileSitsInTheApplicationSupportFolder) {
    EXPECT_EQ(LocalVideoAccessor::defaultFilePath(), Utils::ZvdDocumentPath() + "localVideoPlayHistory.sqlite");
    EXPECT_TRUE(history.isOpen());
    EXPECT_TRUE(QFileInfo::exists(LocalVideoAccessor::defaultFilePath()));
}

// Uses no fixture, because the fixture would open the store before the damaged file could be put
// in its place.
TEST(LocalVideoHistoryStore, ADamagedStoreIsKeptAsideAndNewPlaysAreRecordedAgain) {
    TestHome home;
    const QString path = LocalVideoAccessor::defaultFilePath();
    {
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray(8192, '\x17'));
    }
    {
        // The block ends the first accessor, so the entry read below has to come from the file and
        // not from an object still in memory.
        LocalVideoAccessor history(path);
        ASSERT_TRUE(history.isOpen());
        history.updateLocalVideoPlayHistory({{"md5", "key-1"}, {"path", "/videos/a.mp4"}, {"playTime", "12"}});
    }
    LocalVideoAccessor nextStart(path);
    ASSERT_TRUE(nextStart.queryPlayHistoryByMD5("key-1").has_value());
    EXPECT_EQ(nextStart.queryPlayHistoryByMD5("key-1")->playTime, "12");
    QFile kept(path + ".corrupt");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The set-aside copy must hold the original bytes unchanged, so that nothing of the damaged
    // store is lost.
    EXPECT_EQ(kept.readAll(), QByteArray(8192, '\x17'));
}

TEST_F(LocalVideoHistoryTest, RenamedFileResumesAndTakesTheNewName) {
    const QString first = makeFile("holiday.mp4", QByteArray(4096, 'a') + "tail");
    ASSERT_TRUE(played(first, 95));
    EXPECT_EQ(resumeMs(first), 95000);

    const QString renamed = home.path() + "/videos/moved/2024 trip.mp4";
    QDir().mkpath(QFileInfo(renamed).absolutePath());
    ASSERT_TRUE(QFile::rename(first, renamed));
    // Neither the folder nor the name takes part in the key, so the position saved under the old
    // path is found.
    EXPECT_EQ(resumeMs(renamed), 95000);

    ASSERT_TRUE(played(renamed, 130));
    const auto entries = history.localVideoPlayHistory();
    ASSERT_TRUE(entries.has_value());
    // The second play has the same key, so it overwrites the entry instead of adding one, and name
    // and path follow the file.
    ASSERT_EQ(entries->size(), 1);
    EXPECT_EQ(entries->first().videoName, "2024 trip.mp4");
    EXPECT_EQ(entries->first().videoPath, renamed);
    EXPECT_EQ(entries->first().playTime, "130");
    EXPECT_EQ(entries->first().durationTime, "600");
    EXPECT_EQ(entries->first().updateTime.toSecsSinceEpoch(), 1704067200 + 130);
}

TEST_F(LocalVideoHistoryTest, KeyFollowsContentAndSize) {
    // The inserted block makes the second file 2101248 bytes against 2097152, while its beginning
    // and end stay the same. A key taken from those ends alone would make the two files share a
    // position.
    const QByteArray big(2 * 1024 * 1024, 'x');
    QByteArray longer = big;
    longer.insert(1024 * 1024, QByteArray(4096, 'y'));  // same first and last KiB, other size
    const QString a = makeFile("a.mkv", big);
    const QString copy = makeFile("copy.mkv", big);
    const QString b = makeFile("b.mkv", longer);
    const QString small = makeFile("small.mkv", "short content");

    EXPECT_EQ(LocalVideoAccessor::keyForFile(a), LocalVideoAccessor::keyForFile(copy));
    EXPECT_NE(LocalVideoAccessor::keyForFile(a), LocalVideoAccessor::keyForFile(b));
    EXPECT_TRUE(LocalVideoAccessor::keyForFile(small).has_value());

    ASSERT_TRUE(played(a, 40));
    EXPECT_EQ(resumeMs(copy), 40000);  // identical content shares the entry
    EXPECT_EQ(resumeMs(b), 0);
}

TEST_F(LocalVideoHistoryTest, UnreadableFileGetsNoKeyAndNoEntry) {
    const QString locked = makeFile("locked.mp4", "content");
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // Removing the permissions does not stop root from reading. In that case the locked file is
    // replaced by an empty path, which the loop skips, and the missing file and the folder are
    // still checked.
    const bool readableAnyway = QFile(locked).open(QIODevice::ReadOnly);  // running as root
    for (const QString& path : {home.path() + "/missing.mp4", home.path(), readableAnyway ? QString() : locked}) {
        if (path.isEmpty()) continue;
        EXPECT_FALSE(LocalVideoAccessor::keyForFile(path).has_value()) << path.toStdString();
        EXPECT_FALSE(played(path, 10));
    }
    // An empty key and an absent key are both refused; otherwise unrelated files would end up
    // sharing one entry.
    history.updateLocalVideoPlayHistory({{"md5", ""}, {"name", "x"}, {"playTime", "5"}});
    history.updateLocalVideoPlayHistory({{"name", "y"}, {"playTime", "5"}});
    EXPECT_TRUE(history.localVideoPlayHistory()->isEmpty());
}

TEST_F(LocalVideoHistoryTest, SavingAgainUpdatesTheOneEntry) {
    const QString path = makeFile("film.avi", "film bytes");
    ASSERT_TRUE(played(path, 10));
    // Position 0 is stored like any other, so the entry stays in the list and the file starts from
    // the beginning next time.
    ASSERT_TRUE(played(path, 0));  // watched to the end
    const auto entries = history.localVideoPlayHistory();
    ASSERT_EQ(entries->size(), 1);
    EXPECT_EQ(entries->first().playTime, "0");
    EXPECT_EQ(resumeMs(path), 0);

    // An absent key clears its field.
    history.updateLocalVideoPlayHistory({{"md5", *LocalVideoAccessor::keyForFile(path)}, {"playTime", "3"}});
    const auto item = history.queryPlayHistoryByMD5(*LocalVideoAccessor::keyForFile(path));
    ASSERT_TRUE(item.has_value());
    EXPECT_TRUE(item->videoName.isNull());
    EXPECT_FALSE(item->updateTime.isValid());
}

TEST_F(LocalVideoHistoryTest, ListIsNewestFirstAndClearEmptiesIt) {
    const QString one = makeFile("one.mp4", "1");
    const QString two = makeFile("two.mp4", "22");
    // two.mp4 is saved at base plus 50 and one.mp4 at base plus 70, so one.mp4 has to come first.
    ASSERT_TRUE(played(two, 50));
    ASSERT_TRUE(played(one, 70));
    const auto entries = history.localVideoPlayHistory();
    ASSERT_EQ(entries->size(), 2);
    EXPECT_EQ(entries->at(0).videoName, "one.mp4");
    EXPECT_EQ(entries->at(1).videoName, "two.mp4");

    history.clearPlayHistory();
    EXPECT_EQ(resumeMs(one), 0);
    EXPECT_EQ(resumeMs(two), 0);
    const auto cleared = history.localVideoPlayHistory();
    // A cleared store gives an empty list, not a missing value.
    ASSERT_TRUE(cleared.has_value());
    EXPECT_TRUE(cleared->isEmpty());
}

TEST_F(LocalVideoHistoryTest, EntriesOutliveTheObject) {
    const QString path = makeFile("keep.mp4", "keep");
    ASSERT_TRUE(played(path, 33));
    // A second accessor on the default path, opened while the fixture's own is still alive, must
    // already see the entry.
    LocalVideoAccessor reopened;
    const auto item = reopened.queryPlayHistoryByMD5(*LocalVideoAccessor::keyForFile(path));
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->playTime, "33");
}

}  // namespace
