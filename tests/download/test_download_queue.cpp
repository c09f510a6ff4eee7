// The queue over the real download module: limits, commands, completion,
// errors, progress writes and the start-up recovery.
#include "tests/download/DownloadTestSupport.h"
#include "tests/support/ServiceContract.h"

#include <future>
#include <thread>

namespace {

// Drives the real queue manager against a simulated download service and compares four views of a
// task: the record in memory, its stored columns, its files on disk and the requests the service
// received. A test queues tasks through the base fixture, gives the manager a command, then polls
// with waitFor wherever a result arrives from another thread. Settings and simulator limits are
// state shared within a test, so they are changed before the step that depends on them. List
// checks depend on order: downloadingRecords is newest first, pendingRecords has the next task to
// start at its front.
class DownloadQueueTest : public DownloadEngineTest {
protected:
    void SetUp() override {
        DownloadEngineTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // openManager would run on a half-built fixture.
        if (HasFatalFailure()) return;
        // Slow enough that running tasks are still running when looked at.
        download->setLevelOneLimit(4);
        openManager();
    }
    // A record that does not exist yet counts as not there yet, so this may be called before the
    // task has been stored. On timeout it returns false and does not fail the test by itself;
    // callers have to wrap it in an assertion.
    bool waitStatus(const Episode& e, int status, int ms = 20000) {
        return waitFor([&] { return record(e) && record(e)->currentStatus() == status; }, ms);
    }
    // Element i is episode(0, i), so a test that mixes both forms names the same video and meets
    // the same record.
    std::vector<Episode> episodes(int n) const {
        std::vector<Episode> out;
        for (int i = 0; i < n; ++i) out.push_back(episode(0, i));
        return out;
    }
    // Segment requests the simulator has had for an episode.
    int fetchesOf(const Episode& e) const {
        // The count covers all of the test's fetches so far, including those before a pause.
        // Callers therefore compare it with an earlier reading instead of a fixed number.
        int n = 0;
        for (const auto& f : download->fetches()) n += f.vid == e.vid ? 1 : 0;
        return n;
    }
    QVariantList tasks(const std::vector<Episode>& list) const {
        QVariantList out;
        for (const Episode& e : list) out << task(e);
        return out;
    }
};

// Three running tasks and a limit lowered to 1 leave e[0], the oldest, in its slot and send e[1]
// and e[2] back. Raising the limit to 3 must restart both without a user command.
TEST_F(DownloadQueueTest, LoweringTheLimitStopsTheNewestTasksAndRaisingStartsThem) {
    // Long enough that every task still runs when the limit changes.
    download->setLevelOneLimit(100);
    const auto e = episodes(3);
    for (const Episode& x : e) download->setEpisodeFile(x.tvId, sim.clipsDir() + "/clip-long.mp4");
    queue(tasks(e));
    ASSERT_EQ(tvids(manager->downloadingRecords()), (QStringList{e[2].tvId, e[1].tvId, e[0].tvId}));
    // Each task must have fetched something before the limit drops; otherwise a task that never
    // got going would pass for one that was stopped.
    ASSERT_TRUE(waitFor([&] { return fetchesOf(e[0]) && fetchesOf(e[1]) && fetchesOf(e[2]); }, 20000));
    manager->setMaxConcurrentCount(1);
    EXPECT_EQ(tvids(manager->downloadingRecords()), QStringList{e[0].tvId});
    // The displaced tasks read as paused by the user, yet they stand in the pending list. It is
    // their place in that list which lets the higher limit pick them up again below.
    EXPECT_EQ(tvids(manager->pendingRecords()), (QStringList{e[1].tvId, e[2].tvId}));
    EXPECT_EQ(record(e[1])->currentStatus(), kDownloadPausedByUser);
    EXPECT_EQ(record(e[2])->currentStatus(), kDownloadPausedByUser);
    EXPECT_EQ(record(e[0])->currentStatus(), kDownloadDownloading);

    // Their library tasks stop: while the one left runs on, they fetch nothing.
    ASSERT_TRUE(binding->waitIdle(10000));
    // Read only after the binding has gone idle, so that a request already under way at the stop
    // is part of the baseline and not taken for a later fetch.
    const int stopped1 = fetchesOf(e[1]), stopped2 = fetchesOf(e[2]);
    const int running = fetchesOf(e[0]);
    // Three more segments of the surviving task serve as the clock: they prove that enough time
    // passed for the stopped tasks to have fetched too, had they still been running.
    ASSERT_TRUE(waitFor([&] { return fetchesOf(e[0]) >= running + 3; }, 30000));
    EXPECT_EQ(fetchesOf(e[1]), stopped1);
    EXPECT_EQ(fetchesOf(e[2]), stopped2);

    manager->setMaxConcurrentCount(3);
    EXPECT_EQ(tvids(manager->downloadingRecords()), (QStringList{e[2].tvId, e[1].tvId, e[0].tvId}));
    EXPECT_TRUE(manager->pendingRecords().isEmpty());
    for (const Episode& x : e) EXPECT_EQ(record(x)->currentStatus(), kDownloadDownloading);
    // A status alone could change without any transfer; counts above the stopped baseline show
    // that the library tasks really run again.
    EXPECT_TRUE(waitFor([&] { return fetchesOf(e[1]) > stopped1 && fetchesOf(e[2]) > stopped2; }, 30000));
}

TEST_F(DownloadQueueTest, PauseResumeAndDeleteMoveTasksAndTheirFiles) {
    settings["concurrenceDownloadNum"] = 1;
    // Changing the settings map does not by itself tell the manager; this call makes it take up
    // the new slot count, and it has to come before the tasks are queued.
    manager->downloadSettingChanged();
    const auto e = episodes(2);
    queue(tasks(e));
    // Kept as pointers because a's path is still needed after its row has been deleted and can no
    // longer be looked up.
    const DownloadDetailsPtr a = record(e[0]), b = record(e[1]);
    ASSERT_EQ(a->currentStatus(), kDownloadDownloading);
    ASSERT_EQ(b->currentStatus(), kDownloadWaiting);

    manager->pauseDownload(a, true);
    EXPECT_EQ(a->currentStatus(), kDownloadPausedByUser);
    EXPECT_EQ(b->currentStatus(), kDownloadDownloading);
    // Read without waiting: the pause must have reached the database by the time the call returns.
    EXPECT_EQ(storedValue(e[0].tvId, "ZCURRENTSTATUS").toInt(), kDownloadPausedByUser);

    // The user's start takes the slot back; the newest running task waits.
    manager->startDownload(a);
    EXPECT_EQ(a->currentStatus(), kDownloadDownloading);
    EXPECT_EQ(b->currentStatus(), kDownloadWaiting);
    EXPECT_EQ(tvids(manager->pendingRecords()), QStringList{e[1].tvId});

    // The partial file must exist before the deletion, or the checks that it is gone would pass
    // without anything having been removed.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(a->filePath() + ".temp"); }, 10000));
    NotificationLog deleted("kDownloadDeleted");
    manager->deleteDownload(a);
    EXPECT_TRUE(store->queryVideosEntityWithTVID(e[0].tvId).isEmpty());
    EXPECT_EQ(deleted.records.size(), 1);
    // The waiting task takes the freed slot.
    EXPECT_EQ(b->currentStatus(), kDownloadDownloading);
    // Gives the library's work time to finish before the disk is looked at. The result is not
    // asserted, since b is running by now and may keep the binding busy; the file checks decide.
    binding->waitIdle(5000);
    EXPECT_FALSE(QFile::exists(a->filePath() + ".temp"));
    EXPECT_FALSE(QFile::exists(a->filePath() + ".tqs"));
    // An invalid QVariant is what is expected when no row is left to read from.
    EXPECT_EQ(storedValue(e[0].tvId, "ZTVID"), QVariant());
}

// What a deletion removes depends on the record's status. With all four files present, a task
// stopped by the exit loses .temp, .tqs and the picture but leaves P, which an unfinished download
// has not produced; a completed one loses P and its picture.
TEST_F(DownloadQueueTest, DeletionRemovesTheFilesOfTheRecordsStateOnly) {
    struct Case {
        int status;
        QStringList present;   // suffixes made beside P ("" is P itself)
        QStringList remaining;
    } cases[] = {
        {kDownloadCompleted, {"", ".jpg"}, {}},
        {kDownloadStoppedByExit, {"", ".temp", ".tqs", ".jpg"}, {""}},
        {kDownloadFailed, {".temp", ".tqs"}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Gives the ids 901, 902 and 903, so each case has a row and file names of its own and
        // nothing left by one case can affect the next.
        const QString tvid = "90" + QString::number(++n);
        bool dup = false;
        const DownloadDetailsPtr d = store->createDownloadDetails(
            {{"album_id", "a"}, {"tv_id", tvid}, {"vid", "v"}, {"status", c.status}, {"filePath", folder + "E-" + tvid + ".rvf"}},
            &dup);
        const QString p = d->filePath();
        // The picture's path is not P with .jpg added: the extension .rvf is replaced. The suffix
        // therefore stands for thumbnailPath here, while the others are simply appended.
        const auto file = [&p](const QString& suffix) { return suffix == ".jpg" ? DownloadManager::thumbnailPath(p) : p + suffix; };
        for (const QString& s : c.present) {
            QFile f(file(s));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        manager->deleteDownload(d);
        binding->waitIdle(5000);
        // Goes through all four suffixes, not just those created, so a file that the deletion
        // itself left behind would show as well.
        for (const QString& s : {QString(""), QString(".temp"), QString(".tqs"), QString(".jpg")})
            EXPECT_EQ(QFile::exists(file(s)), c.remaining.contains(s)) << s.toStdString();
        EXPECT_TRUE(store->queryVideosEntityWithTVID(tvid).isEmpty());
    }
}

TEST_F(DownloadQueueTest, AFileOutsideTheDownloadFolderIsNeverRemoved) {
    const QString outside = home.path() + "/precious.rvf";
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    bool dup = false;
    // The second path begins with the download folder's own text and then climbs out through "..",
    // so a check that merely compared the beginning of the path would accept it.
    for (const QString& path : {outside, folder + "../precious.rvf"}) {
        // Status 6 is a completed record, the state in which a deletion removes the file itself.
        // With an unfinished status the file would stay anyway and the test would prove nothing.
        const DownloadDetailsPtr d = store->createDownloadDetails(
            {{"album_id", "a"}, {"tv_id", path}, {"vid", "v"}, {"status", 6}, {"filePath", path}}, &dup);
        manager->deleteDownload(d);
        binding->waitIdle(5000);
        EXPECT_TRUE(QFile::exists(outside)) << path.toStdString();
    }
}

TEST_F(DownloadQueueTest, EpisodesOfTheSameNameGetFilesOfTheirOwn) {
    // With no slots the tasks stay waiting, so no running download touches the .temp files that
    // the test creates by hand.
    settings["concurrenceDownloadNum"] = 0;
    manager->downloadSettingChanged();
    Episode one = episode(0, 0), two = episode(0, 1);
    // The slash would otherwise act as a directory separator. The expected name has a space in its
    // place, and the id after it keeps the two equal names apart.
    one.name = two.name = "Episode/1";
    queue({task(one), task(two)});
    ASSERT_TRUE(record(one) && record(two));
    EXPECT_NE(record(one)->filePath(), record(two)->filePath());
    EXPECT_EQ(record(one)->filePath(), folder + "Episode 1-" + one.tvId + ".rvf");
    // Deleting one leaves the other's files.
    for (const QString& p : {record(one)->filePath(), record(two)->filePath()}) {
        QFile f(p + ".temp");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString kept = record(two)->filePath() + ".temp";
    manager->deleteDownload(record(one));
    binding->waitIdle(5000);
    EXPECT_TRUE(QFile::exists(kept));
}

TEST_F(DownloadQueueTest, ThumbnailGoesBesideTheFile) {
    settings["concurrenceDownloadNum"] = 0;
    manager->downloadSettingChanged();
    const Episode e = episode(0, 0);
    QVariantMap t = task(e);
    // The address is given without a size, but the request expected below carries _116_65 before
    // the extension: the manager asks for a scaled picture and stores it under the plain name.
    t["video_image"] = sim.baseUrl() + "/img/" + e.tvId + ".jpg";
    queue({t});
    const QString picture = DownloadManager::thumbnailPath(record(e)->filePath());
    EXPECT_EQ(picture, folder + e.name + "-" + e.tvId + ".jpg");
    // There are no slots here, so the picture has to be fetched when the task is queued and must
    // not depend on the download starting.
    EXPECT_TRUE(waitFor([&] { return QFile::exists(picture); }, 10000));
    EXPECT_FALSE(sim.requestsTo("/img/" + e.tvId + "_116_65.jpg").empty());
}

TEST_F(DownloadQueueTest, CompletionWritesTheStoreAndStartsTheNext) {
    // A high limit lets the downloads run to their end quickly, unlike the slow fixture default.
    download->setLevelOneLimit(2000);
    settings["concurrenceDownloadNum"] = 1;
    manager->downloadSettingChanged();
    NotificationLog completed("kDownloadCompleted");
    const auto e = episodes(2);
    // The next one's state as the first completion is told: it may finish
    // too before the test looks again.
    int nextAtFirstCompletion = -1;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver("kDownloadCompleted", &observer, [&](const Notification&) {
        // The negative start value marks that no completion has been told yet. Only the first one
        // is recorded; the second would overwrite it with the state of a finished task.
        if (nextAtFirstCompletion < 0) nextAtFirstCompletion = record(e[1])->currentStatus();
    });
    queue(tasks(e));
    ASSERT_TRUE(waitStatus(e[0], kDownloadCompleted));
    const QByteArray bytes = source(e[0]);
    EXPECT_EQ(storedValue(e[0].tvId, "ZCURRENTSTATUS").toInt(), kDownloadCompleted);
    // Downloaded length and file length must both equal the source size. Progress writes are
    // spaced in time, so the completion itself has to store the final values.
    EXPECT_EQ(storedValue(e[0].tvId, "ZDOWNLOADLEN").toLongLong(), bytes.size());
    EXPECT_EQ(storedValue(e[0].tvId, "ZFILELEN").toLongLong(), bytes.size());
    EXPECT_EQ(readFile(record(e[0])->filePath()), bytes);
    // The next task is already downloading when observers hear of the first completion, so the
    // slot is handed on before the notification goes out.
    EXPECT_EQ(nextAtFirstCompletion, kDownloadDownloading);
    ASSERT_TRUE(waitStatus(e[1], kDownloadCompleted));
    EXPECT_EQ(readFile(record(e[1])->filePath()), source(e[1]));
    // One notification for each task, in the order of completion, so the first entry must be the
    // very record of e[0].
    ASSERT_EQ(completed.records.size(), 2);
    EXPECT_EQ(completed.records.first(), record(e[0]));
    EXPECT_TRUE(completed.infos.first().value("isPopupDownloadNotification").toBool());
    ASSERT_FALSE(endLogs.isEmpty());
    EXPECT_EQ(endLogs.first().value("result"), "0");
}

TEST_F(DownloadQueueTest, AnErrorHoldsBackAdvancingUntilATaskCompletes) {
    download->setLevelOneLimit(2000);
    settings["concurrenceDownloadNum"] = 1;
    manager->downloadSettingChanged();
    NotificationLog errors("kDownloadError");
    // A video the play service does not know fails on every run.
    const Episode bad{episode(0, 0).albumId, "4242", QString(32, 'f'), "Broken", 1};
    const Episode good = episode(0, 1), later = episode(0, 2);
    // Queued first, then let run: the bad one starts, the others wait.
    manager->setMaxConcurrentCount(0);
    // With no slots all three are in line before anything runs. This fixes the order bad, good,
    // later, and raising the limit to 1 then starts the bad one for certain.
    queue({task(bad), task(good), task(later)});
    manager->setMaxConcurrentCount(1);
    ASSERT_EQ(record(bad)->currentStatus(), kDownloadDownloading);
    ASSERT_TRUE(waitFor([&] { return errors.records.size() == 1; }));
    // Runs whatever the failure has left on the main thread's event queue, so that a start
    // following the error would have happened before the lists are read.
    QCoreApplication::processEvents();
    // The failed task waits at the end; no waiting task starts by itself, not
    // even on a single pause.
    EXPECT_EQ(record(bad)->currentStatus(), kDownloadFailed);
    // The failed task goes behind those that were already waiting. At the front it would be the
    // next to run once the queue advances and could block the others.
    EXPECT_EQ(tvids(manager->pendingRecords()), (QStringList{good.tvId, later.tvId, bad.tvId}));
    EXPECT_TRUE(manager->downloadingRecords().isEmpty());
    manager->pauseDownload(record(later), true);
    EXPECT_TRUE(manager->downloadingRecords().isEmpty());
    EXPECT_EQ(record(good)->currentStatus(), kDownloadWaiting);

    // A user's start still runs; its completion lets the queue advance again,
    // the failed task included.
    manager->startDownload(record(good));
    EXPECT_EQ(record(good)->currentStatus(), kDownloadDownloading);
    ASSERT_TRUE(waitStatus(good, kDownloadCompleted));
    EXPECT_EQ(readFile(record(good)->filePath()), source(good));
    // With later paused, the failed task is the only one left in line. Its second error is the
    // sign that the completion let the queue advance.
    EXPECT_TRUE(waitFor([&] { return errors.records.size() == 2; }));
    EXPECT_EQ(record(later)->currentStatus(), kDownloadPausedByUser);
}

// Each case causes one kind of failure and compares the text kept on the record, which tells a
// failed file check from a refusal by the service.
TEST_F(DownloadQueueTest, AFailedRowSaysWhyWhereTheUserCanAct) {
    download->setLevelOneLimit(2000);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool knownVideo;
        QString text;
    } cases[] = {
        {"the segment check fails again and again", [this] { download->setWrongMd5(0); }, true, "离线失败，文件校验未通过"},
        {"the key service refuses", [this] { download->setRefuseKey(true); }, true, "离线失败，服务拒绝了下载"},
        {"the play service does not know the video", [] {}, false, "离线失败，服务拒绝了下载"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        NotificationLog errors("kDownloadError");
        // A new episode for each case, since one that is already known would be treated as a
        // duplicate and not run.
        Episode e = episode(1, n++);
        // Keeps the album but swaps in ids unknown to the simulator, so the failure comes from the
        // answer of the play service.
        if (!c.knownVideo) e = Episode{e.albumId, "4343", QString(32, 'e'), "Unknown", 1};
        queue({task(e)});
        ASSERT_TRUE(waitFor([&] { return errors.records.size() == 1; }, 30000));
        EXPECT_EQ(record(e)->currentStatus(), kDownloadFailed);
        EXPECT_EQ(record(e)->failureReason(), c.text);
        // The second and third cases expect the same text. A refusal left switched on would let
        // the third pass for the wrong reason.
        download->setRefuseKey(false);
        // A failed task goes back to the waiting line; removing it leaves the next case with its
        // own task alone, so a single error is counted there.
        manager->deleteDownload(record(e));
    }
}

TEST_F(DownloadQueueTest, WithoutTheLibraryTasksGiveTheirSlotsBackAndWaitForTheUser) {
    for (const bool withBinding : {false, true}) {
        SCOPED_TRACE(withBinding ? "the library file is missing" : "no library binding");
        // The manager is closed before the folder is removed because the database lies in it. Each
        // pass then starts with an empty store.
        closeManager();
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        if (withBinding) binding = std::make_unique<VexoBinding>(folder + "missing-library.so");
        openManager(false);
        NotificationLog errors("kDownloadError");
        const auto e = episodes(4);
        // Queued first, then let run: three start, in order.
        manager->setMaxConcurrentCount(0);
        // Queued with no slots, so that all four are in line before the first can fail.
        queue(tasks(e));
        manager->setMaxConcurrentCount(3);
        // The three started fail; the fourth is not started after them.
        ASSERT_TRUE(waitFor([&] { return errors.records.size() == 3; }, 20000));
        // A start of the fourth task would be posted to the main thread; turning the loop once
        // gives it the chance to show.
        QCoreApplication::processEvents();
        EXPECT_TRUE(manager->downloadingRecords().isEmpty()) << manager->downloadingRecords().size() << " still hold a slot";
        // e[3] never left the line and now stands at its front, while the three that failed were
        // put behind it one by one in the order they had started: 3, 0, 1, 2.
        EXPECT_EQ(tvids(manager->pendingRecords()), (QStringList{e[3].tvId, e[0].tvId, e[1].tvId, e[2].tvId}));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(record(e[i])->currentStatus(), kDownloadFailed);
        EXPECT_EQ(record(e[3])->currentStatus(), kDownloadWaiting);
        // Nothing the user can act on: the row keeps the general text.
        EXPECT_TRUE(record(e[0])->failureReason().isEmpty());
    }
}

TEST_F(DownloadQueueTest, TheSpeedOfTheRunningTasksIsReadWithoutWaitingForTheLibrary) {
    settings["concurrenceDownloadNum"] = 1;
    manager->downloadSettingChanged();
    const auto e = episodes(2);
    queue(tasks(e));
    ASSERT_TRUE(waitFor([&] { return manager->averageDownloadSpeed() > 0; }, 20000));

    // The library's thread busy: the last reading comes at once.
    std::promise<void> release;
    // Blocks the library's thread until the promise is fulfilled. share() turns the move-only
    // future into one that can be copied along with the lambda.
    binding->post([f = release.get_future().share()] { f.wait(); });
    // The release comes after this line, so a reading that waited for the library's thread would
    // hang here instead of returning the last value.
    EXPECT_GT(manager->averageDownloadSpeed(), 0);
    release.set_value();
    ASSERT_TRUE(binding->waitIdle(20000));

    // With one slot, pausing the first task starts the second, so both have to be paused before
    // nothing runs. The speed must then be 0 and not the last reading.
    manager->pauseDownload(record(e[0]), true);
    manager->pauseDownload(record(e[1]), true);
    EXPECT_EQ(manager->averageDownloadSpeed(), 0);
}

TEST_F(DownloadQueueTest, AMembersTaskAsksForItsTokenWithThePassportCookie) {
    download->setLevelOneLimit(2000);
    struct Case {
        const char* name;
        DownloadUserState user;
        // Whether a token request is expected. The middle case carries the same cookie as the
        // member, so being signed in with a cookie must not be enough to cause one.
        bool token;
    } cases[] = {
        {"signed out", {}, false},
        {"signed in, no member", {true, false, SimDownloadModule::kDefaultMemberCookie, "1001"}, false},
        {"member", {true, true, SimDownloadModule::kDefaultMemberCookie, "1001"}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        user = c.user;
        // Cleared for each case, so a request counted below belongs to this user state.
        sim.clearRequests();
        const Episode e = episode(0, n++);
        queue({task(e)});
        // Requests are looked at only after completion; earlier, a missing token request might
        // just not have been sent yet.
        ASSERT_TRUE(waitStatus(e, kDownloadCompleted));
        const auto tokens = sim.requestsTo("/vexo/token");
        EXPECT_EQ(!tokens.empty(), c.token);
        if (!tokens.empty()) {
            EXPECT_TRUE(tokens.front().headers.value("cookie").contains(SimDownloadModule::kDefaultMemberCookie));
        }
    }
}

// Progress reports are fed to the manager by hand with a clock set by the test, so the spacing of
// the store writes can be checked to the millisecond.
TEST_F(DownloadQueueTest, ProgressReachesTheStoreAtMostEveryThreeSecondsAndKeepsTheFirstSize) {
    bool dup = false;
    const DownloadDetailsPtr a = store->createDownloadDetails({{"album_id", "a"}, {"tv_id", "p1"}, {"vid", "v"}}, &dup);
    const DownloadDetailsPtr b = store->createDownloadDetails({{"album_id", "a"}, {"tv_id", "p2"}, {"vid", "v"}}, &dup);
    // The operations merely name the record a report belongs to; the test does not start them, so
    // no real progress mixes with the steps.
    const auto opA = KWDownloadOperation::initWithDetails(a, {binding.get(), "d", {}});
    const auto opB = KWDownloadOperation::initWithDetails(b, {binding.get(), "d", {}});
    NotificationLog progress("kDownloadProcess");
    struct Step {
        qint64 at;
        KWDownloadOperation::Ptr op;
        quint64 total, pos;
        // Values expected in the store after the step. The interval is shared by both tasks: A's
        // write at 3001 keeps B's report at 3500 out. At 6002, 3001 ms later, B is written, but
        // A's stored value stays 200 although its record already holds 300.
        qint64 storedA, storedB;
    } steps[] = {
        {1000, opA, 1000, 100, 0, 0},
        {3001, opA, 1200, 200, 200, 0},
        {3500, opB, 0, 50, 200, 0},  // no size yet
        {5000, opA, 1300, 300, 200, 0},
        {6002, opB, 700, 60, 200, 60},
        {6100, opA, 900, 250, 200, 60},  // backwards: downloadLen stays 300
        {6200, opB, 800, 70, 200, 60},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        // Set before the report, since the manager decides by this time whether to write.
        clockMs = s.at;
        manager->onProcess(s.op, s.total, s.pos);
        ++n;
        // Every report is told to observers, including those that are not written to the store;
        // the count must grow by one with each step.
        ASSERT_TRUE(waitFor([&] { return progress.records.size() == n; }));
        EXPECT_EQ(storedValue("p1", "ZDOWNLOADLEN").toLongLong(), s.storedA);
        EXPECT_EQ(storedValue("p2", "ZDOWNLOADLEN").toLongLong(), s.storedB);
    }
    EXPECT_EQ(a->downloadLen(), 300);
    // The size comes from the first report that has one, and stays.
    EXPECT_EQ(a->fileLen(), 1000);
    // B's first report has a total of 0 and is passed over, so 700 becomes its size and the later
    // 800 is ignored.
    EXPECT_EQ(b->fileLen(), 700);
}

TEST_F(DownloadQueueTest, StartUpMarksUnfinishedRecordsAndRestartsTheOldest) {
    for (bool autoDownload : {true, false}) {
        SCOPED_TRACE(autoDownload);
        closeManager();
        QFile::remove(folder + "Download.sqlite");
        // SQLite keeps recent changes in these two side files. Left behind, they would not match
        // the new database that openManager creates.
        QFile::remove(folder + "Download.sqlite-wal");
        QFile::remove(folder + "Download.sqlite-shm");
        settings["autoDownload"] = autoDownload;
        openManager();
        QDateTime when(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        // Each reading of the clock is ten seconds after the one before, so every record gets a
        // time of its own and the order from oldest to newest is certain.
        store->setClock([&when] { return when = when.addSecs(10); });
        const auto e = episodes(5);
        // Different unfinished statuses on purpose: after the restart all five must be stored
        // alike, whatever they were before.
        const int statuses[] = {5, 2, 1, 5, 1};
        for (int i = 0; i < 5; ++i) {
            QVariantMap t = task(e[i]);
            t["status"] = statuses[i];
            t["filePath"] = folder + e[i].tvId + ".rvf";
            bool dup = false;
            store->createDownloadDetails(t, &dup);
        }
        // Stands for leaving the program and starting it again; the rows are then read back from
        // the file.
        reopen();
        manager->autoStartDownload();
        // Stopped by the exit in the file; queued again at once when downloads start by themselves.
        for (const Episode& x : e) {
            // With automatic downloads the records in memory may already be waiting or running
            // again, so only the stored status can be checked for both settings.
            if (!autoDownload) {
                EXPECT_EQ(record(x)->currentStatus(), kDownloadStoppedByExit);
            }
            EXPECT_EQ(storedValue(x.tvId, "ZCURRENTSTATUS").toInt(), kDownloadStoppedByExit);
        }
        if (autoDownload) {
            // The three oldest take the three slots and the other two wait. The newest-first list
            // therefore reads e[2], e[1], e[0].
            ASSERT_TRUE(waitFor([&] { return manager->downloadingRecords().size() == 3; }));
            EXPECT_EQ(tvids(manager->downloadingRecords()), (QStringList{e[2].tvId, e[1].tvId, e[0].tvId}));
            EXPECT_EQ(tvids(manager->pendingRecords()), (QStringList{e[3].tvId, e[4].tvId}));
            EXPECT_EQ(record(e[3])->currentStatus(), kDownloadWaiting);
        } else {
            // Lets any start that was posted run first, so the empty lists prove that none was
            // made.
            QCoreApplication::processEvents();
            EXPECT_TRUE(manager->downloadingRecords().isEmpty());
            EXPECT_TRUE(manager->pendingRecords().isEmpty());
            // The user's start queues it.
            manager->startDownload(record(e[1]));
            EXPECT_EQ(record(e[1])->currentStatus(), kDownloadDownloading);
        }
    }
}

// The records the last exit left unfinished went back to waiting first: a
// download asked for after the start-up, prepared on its worker before the
// main thread has turned, waits behind them instead of passing them over.
TEST_F(DownloadQueueTest, TasksRecoveredAtStartUpStayAheadOfLaterOnes) {
    settings["autoDownload"] = true;
    settings["concurrenceDownloadNum"] = 1;
    manager->downloadSettingChanged();
    const auto recovered = episodes(3);
    for (const Episode& e : recovered) {
        QVariantMap t = task(e);
        t["status"] = kDownloadWaiting;
        t["filePath"] = folder + e.tvId + ".rvf";
        bool dup = false;
        store->createDownloadDetails(t, &dup);
    }
    // Turns the rows just made into leftovers of an earlier run, which the recovery has to find in
    // the file.
    reopen();
    std::vector<Episode> later;
    for (int i : {0, 1, 3, 4, 5}) later.push_back(episode(1, i));
    // One worker, as the program's start-up runs them: the recovery, then a request.
    std::thread startUp([&] {
        manager->autoStartDownload();
        manager->prepareToDownload({{"task", tasks(later)}});
    });
    // Joining blocks the main thread without turning its event loop. What the worker posts is
    // delivered only by processEvents below, when both the recovery and the request are already
    // done.
    startUp.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(tvids(manager->downloadingRecords()), QStringList{recovered[0].tvId});
    QStringList waiting{recovered[1].tvId, recovered[2].tvId};
    for (const Episode& e : later) waiting << e.tvId;
    EXPECT_EQ(tvids(manager->pendingRecords()), waiting);
}

TEST_F(DownloadQueueTest, BatchPauseLeavesSingleCommandsAdvancing) {
    settings["concurrenceDownloadNum"] = 1;
    manager->downloadSettingChanged();
    const auto e = episodes(3);
    queue(tasks(e));
    DownloadGroupedList all;
    // A list item holds either a group or a record; the null first member marks these as records.
    for (const Episode& x : e) all.append(DownloadListItem{nullptr, record(x)});
    manager->pauseDownloadWithMultiItems(all, true);
    // With one slot, pausing e[0] by itself would start e[1]. Within a batch no selected task may
    // move up into the slot that another one frees.
    for (const Episode& x : e) EXPECT_EQ(record(x)->currentStatus(), kDownloadPausedByUser);
    EXPECT_FALSE(manager->isMultiItemsOperation());
    // Two started by the user: the second pushes the first back to wait.
    manager->startDownload(record(e[0]));
    manager->startDownload(record(e[1]));
    EXPECT_EQ(record(e[0])->currentStatus(), kDownloadWaiting);
    // A single pause lets the waiting one run again.
    manager->pauseDownload(record(e[1]), true);
    EXPECT_EQ(record(e[0])->currentStatus(), kDownloadDownloading);
}

TEST_F(DownloadQueueTest, BatchDeleteRemovesTheWholeSelectionAndFillsTheSlots) {
    settings["concurrenceDownloadNum"] = 1;
    manager->downloadSettingChanged();
    const auto e = episodes(4);
    queue(tasks(e));
    // A record this run never handled is part of the selection too.
    bool dup = false;
    // Put straight into the store, so the manager has it in none of its queue lists and must still
    // delete it.
    const DownloadDetailsPtr old = store->createDownloadDetails(
        {{"album_id", "old"}, {"tv_id", "old1"}, {"vid", "v"}, {"status", 6}, {"filePath", folder + "old1.rvf"}}, &dup);
    // The first item is a group without a record. The batch has to pass over it and go on to the
    // records behind it.
    DownloadGroupedList selection{DownloadListItem{std::make_shared<DownloadGroupDetails>(), nullptr},
                                  DownloadListItem{nullptr, record(e[0])}, DownloadListItem{nullptr, record(e[1])},
                                  DownloadListItem{nullptr, old}};
    manager->deleteDownloadWithMultiItems(selection, false);
    EXPECT_TRUE(store->queryVideosEntityWithTVID("old1").isEmpty());
    EXPECT_TRUE(store->queryVideosEntityWithTVID(e[0].tvId).isEmpty());
    EXPECT_TRUE(store->queryVideosEntityWithTVID(e[1].tvId).isEmpty());
    EXPECT_FALSE(manager->isMultiItemsOperation());
    // The freed slot goes to e[2], the first waiting task outside the selection, and not to e[1],
    // which was next in line but is being deleted.
    EXPECT_EQ(tvids(manager->downloadingRecords()), QStringList{e[2].tvId});
    EXPECT_EQ(tvids(manager->pendingRecords()), QStringList{e[3].tvId});
}

TEST_F(DownloadQueueTest, BatchStartMakesRoomForTheSelectionWithoutItPushingItselfBack) {
    const auto e = episodes(5);
    queue(tasks(e));
    manager->pauseDownload(record(e[3]), true);
    manager->pauseDownload(record(e[4]), true);
    ASSERT_EQ(tvids(manager->downloadingRecords()), (QStringList{e[2].tvId, e[1].tvId, e[0].tvId}));
    // The newest running task is part of the selection: it keeps its slot.
    manager->startDownloadWithMultiItems({DownloadListItem{nullptr, record(e[3])}, DownloadListItem{nullptr, record(e[4])},
                                          DownloadListItem{nullptr, record(e[2])}},
                                         false);
    // e[2] is the newest running task and would normally be the first pushed back. As it is
    // selected, e[1] and e[0] give up their slots to e[3] and e[4].
    for (int i : {2, 3, 4}) EXPECT_EQ(record(e[i])->currentStatus(), kDownloadDownloading) << i;
    for (int i : {0, 1}) EXPECT_EQ(record(e[i])->currentStatus(), kDownloadWaiting) << i;
    EXPECT_FALSE(manager->isMultiItemsOperation());
}

TEST_F(DownloadQueueTest, TheAddedNotificationSaysWhetherEveryTaskWasThereAlready) {
    settings["concurrenceDownloadNum"] = 0;
    manager->downloadSettingChanged();
    const Episode one = episode(0, 0), two = episode(0, 1);
    queue({task(one)});
    QVariantMap noIds{{"tv_name", "nothing"}};
    struct Case {
        const char* name;
        QVariantList tasks;
        // True if the call brought nothing new. Tasks without ids add nothing, so a list of such
        // tasks also counts as duplicate.
        std::optional<bool> duplicate;  // nothing: no notification
    } cases[] = {
        {"every task known", {task(one)}, true},
        {"one new among known", {task(one), task(two)}, false},
        {"every task lacks an id", {noIds, noIds}, true},
        {"no tasks", {}, std::nullopt},
    };
    // The order of the cases matters: the second one adds episode two, which must be unknown until
    // then for its answer to be false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationLog added("kAddToDownloadListComplete");
        queue(c.tasks);
        ASSERT_EQ(added.infos.size(), c.duplicate ? 1 : 0);
        if (c.duplicate) {
            EXPECT_EQ(added.infos.first().value("isDuplicate").toBool(), *c.duplicate);
        }
    }
    // A task's own path in the folder and definition stay.
    QVariantMap own = task(episode(0, 2));
    own["filePath"] = folder + "mine.rvf";
    own["definite"] = 2;
    queue({own});
    EXPECT_EQ(record(episode(0, 2))->filePath(), folder + "mine.rvf");
    EXPECT_EQ(record(episode(0, 2))->definite(), 2);
    EXPECT_EQ(record(two)->definite(), 4);
}

TEST_F(DownloadQueueTest, NothingIsQueuedWhileOfflineDownloadIsUnavailable) {
    available = false;
    queue({task(episode(0, 0))});
    // No row may be written at all; a stored but waiting task would start later, once downloads
    // are available again.
    EXPECT_TRUE(store->allDownloadVideos().isEmpty());
}

TEST_F(DownloadQueueTest, APartialBatchPauseGivesTheFreedSlotsToTheWaiting) {
    settings["concurrenceDownloadNum"] = 2;
    manager->downloadSettingChanged();
    const auto e = episodes(5);
    queue(tasks(e));
    ASSERT_EQ(tvids(manager->downloadingRecords()), (QStringList{e[1].tvId, e[0].tvId}));
    // Both running tasks and a waiting one paused: two slots free, the two waiting take them.
    manager->pauseDownloadWithMultiItems({DownloadListItem{nullptr, record(e[0])}, DownloadListItem{nullptr, record(e[1])},
                                          DownloadListItem{nullptr, record(e[2])}},
                                         false);
    for (int i : {0, 1, 2}) EXPECT_EQ(record(e[i])->currentStatus(), kDownloadPausedByUser) << i;
    // e[2] headed the waiting line, so filling a slot after each single pause would have started
    // it. Filling them after the whole selection gives e[3] and then e[4].
    EXPECT_EQ(tvids(manager->downloadingRecords()), (QStringList{e[4].tvId, e[3].tvId}));
    EXPECT_TRUE(manager->pendingRecords().isEmpty());
}

TEST_F(DownloadQueueTest, ADuplicateTaskIsNotQueuedAgain) {
    settings["concurrenceDownloadNum"] = 1;
    manager->downloadSettingChanged();
    const Episode paused = episode(0, 0), running = episode(0, 1), waiting = episode(0, 2);
    // Paused while it waits, so no request of a run of its own can reach the
    // service late and be counted below.
    manager->setMaxConcurrentCount(0);
    queue({task(paused)});
    manager->pauseDownload(record(paused), true);
    manager->setMaxConcurrentCount(1);
    queue({task(running), task(waiting)});
    ASSERT_EQ(tvids(manager->downloadingRecords()), QStringList{running.tvId});
    ASSERT_TRUE(waitFor([&] { return fetchesOf(running) > 0; }, 20000));
    const auto plays = [this] { return sim.requestsTo("/vexo/play").size(); };
    // Taken once the running task has fetched a segment, so its own play request is already
    // counted and a later increase can only mean a new run.
    const auto played = plays();
    // The same three asked for again: nothing moves, nothing restarts.
    NotificationLog added("kAddToDownloadListComplete");
    queue({task(paused), task(running), task(waiting)});
    EXPECT_EQ(record(paused)->currentStatus(), kDownloadPausedByUser);
    EXPECT_EQ(tvids(manager->pausedRecords()), QStringList{paused.tvId});
    EXPECT_EQ(tvids(manager->downloadingRecords()), QStringList{running.tvId});
    EXPECT_EQ(tvids(manager->pendingRecords()), QStringList{waiting.tvId});
    EXPECT_EQ(store->queryVideosEntityWithTVID(paused.tvId).size(), 1);
    ASSERT_EQ(added.infos.size(), 1);
    EXPECT_TRUE(added.infos.first().value("isDuplicate").toBool());
    ASSERT_TRUE(binding->waitIdle(10000));
    // Compared after the binding is idle, so that a restart caused by the repeated request would
    // have reached the play service by now.
    EXPECT_EQ(plays(), played);
}

TEST_F(DownloadQueueTest, AFinishedRowWithoutItsFileIsListedAsFailedAtStartUp) {
    bool dup = false;
    const QString kept = folder + "kept.rvf";
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is left empty: its existence is what keeps the row completed, not its size.
    f.close();
    store->createDownloadDetails({{"album_id", "a"}, {"tv_id", "gone1"}, {"vid", "v"}, {"status", 6}, {"filePath", folder + "gone.rvf"}}, &dup);
    store->createDownloadDetails({{"album_id", "a"}, {"tv_id", "kept1"}, {"vid", "v"}, {"status", 6}, {"filePath", kept}}, &dup);
    reopen();
    manager->autoStartDownload();
    // value(0) returns a null pointer for an empty list, so a missing row fails the assertion
    // below instead of crashing the test.
    const DownloadDetailsPtr gone = store->queryVideosEntityWithTVID("gone1").value(0);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->currentStatus(), kDownloadFailed);
    EXPECT_EQ(gone->failureReason(), "离线失败，文件已不存在");
    EXPECT_EQ(store->queryVideosEntityWithTVID("kept1").value(0)->currentStatus(), kDownloadCompleted);
    // Just the row whose file exists is still counted as completed; the other has left that
    // status.
    EXPECT_EQ(manager->getDownloadCountByStatus(6), 1);
    // The user may fetch it again.
    manager->startDownload(gone);
    EXPECT_EQ(gone->currentStatus(), kDownloadDownloading);
}

TEST_F(DownloadQueueTest, TheDownloadServicesAnswerWhatTheLibraryReads) {
    download->setLevelOneLimit(2000);
    // Shared by all runs in this test, so each takes an episode not used before. A finished one
    // asked for again would be a duplicate and send no requests.
    int n = 0;
    // A download that finishes, by a member or by anyone.
    const auto finishes = [&](bool member) {
        // member is copied because it is a parameter of the outer lambda and gone once that
        // returns. The counter is taken by reference so that it moves on from run to run.
        return [&, member] {
            user = member ? DownloadUserState{true, true, SimDownloadModule::kDefaultMemberCookie, "1001"} : DownloadUserState{};
            const Episode e = episode(0, n++);
            queue({task(e)});
            return waitStatus(e, kDownloadCompleted);
        };
    };
    // Each entry names the answer fields the library needs and an action that makes it ask. Only
    // the token needs a member, as other users do not request one.
    const contract::Endpoint endpoints[] = {
        {"video-play service", "GET", "/vexo/play",
         {"code", "data.total", "data.segments[].url", "data.segments[].size", "data.segments[].md5"}, finishes(false)},
        {"key service", "GET", "/vexo/key", {"code", "data.key"}, finishes(false)},
        {"speed policy", "GET", "/vexo/policy", {"code", "data.limit"}, finishes(false)},
        {"membership token", "GET", "/vexo/token", {"code", "data.token"}, finishes(true)},
    };
    for (const contract::Endpoint& e : endpoints) contract::check(sim, e);

    // The statistics of a run: nothing of the answer is read. The run before
    // sends its "end" after its completion is told: that one is in first, so it
    // is not taken for this run's.
    const Episode before = episode(0, n - 1);
    ASSERT_TRUE(waitFor([&] {
        // Matches on the episode as well as on "end", since earlier runs have sent end reports of
        // their own.
        for (const SimRequest& r : sim.requestsTo("/vexo/stats"))
            if (r.params.value("t") == "end" && r.params.value("tvid") == before.tvId) return true;
        return false;
    }, 20000));
    // The last endpoint ran as a member; the statistics are checked for a signed-out user.
    user = DownloadUserState{};
    const Episode e = episode(0, n++);
    contract::check(sim, {"download statistics", "GET", "/vexo/stats",
                          {{"t", "start"}, {"tvid", e.tvId}, {"vid", e.vid}, {"uid", contract::kAny}, {"code", "0"}},
                          {},
                          [&] { queue({task(e)}); }});
    // The action above only queues the task. Waiting here lets the run finish before the fixture
    // is taken down.
    EXPECT_TRUE(waitStatus(e, kDownloadCompleted));
}

}  // namespace
