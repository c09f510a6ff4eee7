// The download engine in a launch of the whole program.
#include "app/AppDownloads.h"
#include "download/DownloadDataStore.h"
#include "download/DownloadManager.h"
#include "foundation/Utils.h"
#include "platform/Sqlite.h"
#include "tests/mainwindow/LaunchFixture.h"

#include <QJsonArray>
#include <QJsonObject>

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

}  // namespace
