// The download engine in a launch of the whole program.
#include "app/AppDownloads.h"
#include "download/DownloadDataStore.h"
#include "download/DownloadManager.h"
#include "foundation/Utils.h"
#include "platform/Sqlite.h"
#include "tests/mainwindow/LaunchFixture.h"

#include <thread>

namespace {

using DownloadProgramTest = LaunchTest;

TEST_F(DownloadProgramTest, TheManagerStartsOnAWorkerTakesThePlayersTasksAndSavesThemAtTheEnd) {
    launch();
    AppDownloads* downloads = delegate.downloads();
    ASSERT_NE(downloads, nullptr);
    ASSERT_TRUE(downloads->waitStarted(20000));
    DownloadManager* manager = downloads->manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(DownloadManager::sharedDownloadManager(), manager);
    EXPECT_EQ(manager->maxConcurrentCount(), 3);
    EXPECT_EQ(manager->bitStream(), 4);

    // The player window hands its task over from a worker.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        downloads->prepareToDownload({{"task", QVariantList{QVariantMap{
                                                   {"album_id", "1"}, {"tv_id", "77"}, {"vid", "v77"}, {"tv_name", "Seventy-seven"}}}}});
        done = true;
    });
    waitFor([&] { return done.load(); }, 20000);
    worker.join();
    ASSERT_EQ(manager->allDownloadVideos().size(), 1);
    const QString file = Utils::downloadFilePath() + "Download.sqlite";

    delegate.applicationWillTerminate();
    SqliteDatabase db;
    ASSERT_TRUE(db.open(file));
    EXPECT_EQ(db.queryValue("SELECT ZTVNAME FROM ZDOWNLOADDETAILS WHERE ZTVID = '77'").value_or(QVariant()).toString(),
              "Seventy-seven");
}

}  // namespace
