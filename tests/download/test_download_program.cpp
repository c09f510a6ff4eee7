// The download engine in a launch of the whole program.
#include "app/AppDownloads.h"
#include "download/DownloadDataStore.h"
#include "download/DownloadManager.h"
#include "download/DownloadRequestJournal.h"
#include "foundation/AppGlobals.h"
#include "foundation/Utils.h"
#include "platform/NotificationCenter.h"
#include "platform/Sqlite.h"
#include "tests/mainwindow/LaunchFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <thread>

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

namespace {
// The files of `from` as they are now, into `to` (emptied first).
void copyFolder(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile::copy(file, to + "/" + QFileInfo(file).fileName());
    }
}
}  // namespace

// Twenty picks confirmed a moment before the program is killed: what the disk
// holds once the hand-over has returned brings every one of them into the
// store at the next start, and nothing is told of them then.
TEST_F(DownloadProgramTest, PicksHandedOverAreKeptThroughAKillAndStoredAtTheNextStart) {
    isDownloadSupported.store(true);
    QVariantList tasks;
    for (int k = 1; k <= 20; ++k)
        tasks << QVariantMap{{"album_id", "9"}, {"tv_id", QString::number(900 + k)}, {"vid", QString("v%1").arg(k)},
                             {"tv_name", QString("Pick %1").arg(k)}, {"video_order", k}};
    const QString folder = Utils::downloadFilePath();
    const QString atTheKill = home.dataHome() + "/at-the-kill";
    {
        AppDownloads first(nullptr);
        // Its start-up has not come to the picks when the program dies.
        std::atomic<bool> goOn{false};
        first.start([&] {
            while (!goOn) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        first.prepareToDownload({{"task", tasks}});
        copyFolder(folder, atTheKill);
        goOn = true;
        first.shutdown();
    }
    copyFolder(atTheKill, folder);
    QStringList announced;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver(DownloadNotification::kAddToDownloadListComplete, &receiver,
                                                    [&](const Notification&) { announced << "added"; });
    AppDownloads next(nullptr);
    next.start({});
    next.release();
    ASSERT_TRUE(next.waitStarted(30000));
    ASSERT_NE(next.manager(), nullptr);
    QStringList stored;
    for (const DownloadDetailsPtr& d : next.manager()->allDownloadVideos()) stored << d->tvid();
    EXPECT_EQ(stored.size(), 20) << stored.join(',').toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(announced.isEmpty());
    // Stored, they leave the file.
    EXPECT_FALSE(QFile::exists(DownloadRequestJournal::pathIn(folder)));
    next.shutdown();
    isDownloadSupported.store(false);
}

// The file keeps whole requests only, and those of an earlier run apart.
TEST(DownloadRequestJournal, KeepsRequestsUntilTheyAreStored) {
    TestHome home;
    const QString path = home.appSupportPath() + "journal/DownloadRequests.json";
    const QVariantMap a{{"task", QVariantList{QVariantMap{{"tv_id", "1"}, {"video_type", 1}}}}};
    const QVariantMap b{{"task", QVariantList{QVariantMap{{"tv_id", "2"}}}}};
    qint64 idA = 0;
    {
        DownloadRequestJournal j(path);
        EXPECT_TRUE(j.takeLeftByEarlierRun().isEmpty());
        idA = j.add(a);
        const qint64 idB = j.add(b);
        j.remove(idB);
    }
    DownloadRequestJournal again(path);
    const auto left = again.takeLeftByEarlierRun();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].id, idA);
    EXPECT_EQ(left[0].request.value("task").toList().value(0).toMap().value("tv_id"), "1");
    EXPECT_TRUE(again.takeLeftByEarlierRun().isEmpty());
    // A request of this run gets a number of its own and is not an earlier run's.
    const qint64 idC = again.add(b);
    EXPECT_NE(idC, idA);
    again.remove(idA);
    again.remove(idC);
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
