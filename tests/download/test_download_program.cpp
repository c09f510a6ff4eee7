// The download engine in a launch of the whole program.
#include "app/AppDownloads.h"
#include "download/DownloadDataStore.h"
#include "download/DownloadManager.h"
#include "foundation/Utils.h"
#include "platform/Sqlite.h"
#include "tests/mainwindow/LaunchFixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using DownloadProgramTest = LaunchTest;

TEST_F(DownloadProgramTest, TheManagerStartsOnAWorkerTakesThePlayersTasksAndSavesThemAtTheEnd) {
    launch();
    AppDownloads* downloads = delegate.downloads();
    ASSERT_NE(downloads, nullptr);
    // Nothing is loaded while the main page loads: the start-up waits for
    // the page's report, or a second, both on the event loop.
    EXPECT_FALSE(downloads->waitStarted(100));
    EXPECT_EQ(downloads->manager(), nullptr);
    ASSERT_TRUE(waitFor([&] { return downloads->waitStarted(5); }, 20000));
    DownloadManager* manager = downloads->manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(DownloadManager::sharedDownloadManager(), manager);
    EXPECT_EQ(manager->maxConcurrentCount(), 3);
    EXPECT_EQ(manager->bitStream(), 4);

    // A chooser hands its task over on the main thread; the chosen definition's
    // video id is still looked up, off that thread.
    sim.setReply("POST", "/r/dolv/videos/album/*",
                 SimReply::json(QJsonObject{{"video", QJsonArray{QJsonObject{
                                                          {"tv_id", 77},
                                                          {"vid_list", QJsonObject{{"vid", QJsonArray{
                                                                                               QJsonObject{{"version", 1}, {"video_id", "v1"}},
                                                                                               QJsonObject{{"version", 4}, {"video_id", "v4"}}}}}}}}}}));
    downloads->prepareToDownload({{"task", QVariantList{QVariantMap{
                                               {"album_id", "1"}, {"tv_id", "77"}, {"vid", "v77"}, {"tv_name", "Seventy-seven"}}}}});
    ASSERT_TRUE(waitFor([&] { return manager->allDownloadVideos().size() == 1; }, 20000));
    EXPECT_EQ(manager->allDownloadVideos().first()->vid(), "v4");
    EXPECT_EQ(sim.requestsTo("/r/dolv/videos/album/").size(), 1u);
    const QString file = Utils::downloadFilePath() + "Download.sqlite";

    delegate.applicationWillTerminate();
    SqliteDatabase db;
    ASSERT_TRUE(db.open(file));
    EXPECT_EQ(db.queryValue("SELECT ZTVNAME FROM ZDOWNLOADDETAILS WHERE ZTVID = '77'").value_or(QVariant()).toString(),
              "Seventy-seven");
}

TEST_F(DownloadProgramTest, ATaskHandedOverBeforeTheStartUpRanStartsItAndReachesTheManager) {
    launch();
    AppDownloads* downloads = delegate.downloads();
    ASSERT_NE(downloads, nullptr);
    ASSERT_EQ(downloads->manager(), nullptr);
    sim.setReply("POST", "/r/dolv/videos/album/*",
                 SimReply::json(QJsonObject{{"video", QJsonArray{QJsonObject{
                                                          {"tv_id", 78},
                                                          {"vid_list", QJsonObject{{"vid", QJsonArray{QJsonObject{
                                                                                               {"version", 4}, {"video_id", "v4"}}}}}}}}}}));
    downloads->prepareToDownload({{"task", QVariantList{QVariantMap{
                                               {"album_id", "1"}, {"tv_id", "78"}, {"vid", "v78"}, {"tv_name", "Seventy-eight"}}}}});
    // Waiting here blocks the event loop: only the task itself can have let it run.
    ASSERT_TRUE(downloads->waitStarted(20000));
    ASSERT_NE(downloads->manager(), nullptr);
    ASSERT_EQ(downloads->manager()->allDownloadVideos().size(), 1);
    EXPECT_EQ(downloads->manager()->allDownloadVideos().first()->tvid(), "78");
}

TEST_F(DownloadProgramTest, AShutdownBeforeTheStartUpRanDropsItAndLoadsNothing) {
    AppDownloads downloads(nullptr);
    bool settingsLoaded = false;
    downloads.start([&] { settingsLoaded = true; });
    QElapsedTimer clock;
    clock.start();
    downloads.shutdown();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(downloads.waitStarted(1000));
    EXPECT_FALSE(settingsLoaded);
    EXPECT_EQ(downloads.manager(), nullptr);
}

}  // namespace
