// The download folder on a small file system of its own that fills up: a
// deletion the store cannot write, and a download that cannot be written.
#include "tests/download/DownloadTestSupport.h"

#include <QDir>
#include <QProcess>

#include <cerrno>
#include <sys/mount.h>
#include <unistd.h>

namespace {

class FullDiskTest : public DownloadEngineTest {
protected:
    void SetUp() override {
        DownloadEngineTest::SetUp();
        if (HasFatalFailure()) return;
        if (geteuid() != 0 || mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, "size=4m") != 0)
            GTEST_SKIP() << "needs to mount a small tmpfs (root): " << strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        closeManager();
        if (mounted) umount2(folder.toLocal8Bit().constData(), MNT_DETACH);
        DownloadEngineTest::TearDown();
    }
    // Takes every free byte of the folder's file system.
    void fillDisk() {
        QFile filler(folder + "filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Append));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        // The last partial block, byte by byte.
        while (filler.write("f", 1) == 1 && filler.flush()) {
        }
    }
    void freeDisk() { ASSERT_TRUE(QFile::remove(folder + "filler")); }
    // The stored row of a tvid as another reader of the file sees it.
    bool rowInFile(const QString& tvid) {
        SqliteDatabase db;
        SqliteDatabase::Options options;
        options.create = false;
        if (!db.open(folder + "Download.sqlite", options)) return false;
        return db.queryValue("SELECT ZTVID FROM ZDOWNLOADDETAILS WHERE ZTVID = ?", {tvid}).has_value();
    }

    bool mounted = false;
};

TEST_F(FullDiskTest, ADeletionTheDiskRefusedIsWrittenOnceThereIsRoomAndTheRowNeverComesBack) {
    openManager(false);
    const QString file = folder + "done.rvf";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1024, 'v'));
    }
    bool dup = false;
    const DownloadDetailsPtr done = store->createDownloadDetails(
        {{"album_id", "a"}, {"tv_id", "done1"}, {"vid", "v"}, {"status", 6}, {"filePath", file}}, &dup);
    ASSERT_TRUE(store->save());
    ASSERT_TRUE(rowInFile("done1"));

    fillDisk();
    manager->deleteDownload(done);
    store->save();
    EXPECT_TRUE(store->queryVideosEntityWithTVID("done1").isEmpty());
    // The disk refused the deletion: the row is still in the file.
    ASSERT_TRUE(rowInFile("done1"));

    freeDisk();
    store->save();
    EXPECT_FALSE(rowInFile("done1"));
    reopen(false);
    EXPECT_TRUE(store->queryVideosEntityWithTVID("done1").isEmpty());
}

TEST_F(FullDiskTest, ADeletionThatNeverReachedTheFileLeavesNoFinishedRowWithoutItsFile) {
    openManager(false);
    const QString file = folder + "done.rvf";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    bool dup = false;
    const DownloadDetailsPtr done = store->createDownloadDetails(
        {{"album_id", "a"}, {"tv_id", "done2"}, {"vid", "v"}, {"status", 6}, {"filePath", file}}, &dup);
    ASSERT_TRUE(store->save());
    fillDisk();
    manager->deleteDownload(done);
    // The program ends while the disk is still full.
    closeManager();
    ASSERT_FALSE(QFile::exists(file));
    freeDisk();
    openManager(false);
    manager->autoStartDownload();
    const DownloadDetailsList rows = store->queryVideosEntityWithTVID("done2");
    for (const DownloadDetailsPtr& d : rows) EXPECT_NE(d->currentStatus(), kDownloadCompleted);
    EXPECT_EQ(manager->getDownloadCountByStatus(6), 0);
}

TEST_F(FullDiskTest, ADownloadThatCannotBeWrittenSaysTheDiskIsFull) {
    download->setLevelOneLimit(2000);
    openManager();
    NotificationLog errors("kDownloadError");
    const Episode e = episode(0, 0);
    ASSERT_TRUE(store->save());
    fillDisk();
    queue({task(e)});
    ASSERT_NE(record(e), nullptr);
    ASSERT_TRUE(waitFor([&] { return !errors.records.isEmpty(); }, 30000));
    EXPECT_EQ(record(e)->currentStatus(), kDownloadFailed);
    EXPECT_EQ(record(e)->failureReason(), "离线失败，磁盘空间不足或无法写入");
}

}  // namespace
