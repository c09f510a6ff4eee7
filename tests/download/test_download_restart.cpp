// Downloads survive the program's end: a quit, and a SIGKILL in the middle.
#include "tests/download/DownloadTestSupport.h"

#include <atomic>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

// Checks that downloads outlive the program that began them and that their records reach the
// SQLite file in time. The fixture points three episodes at one long clip and compares each
// finished file with its source bytes. One test closes and reopens the manager in this process,
// while another starts a child program, kills it and starts a second one on the same folder. The
// two between them hold the database's write lock from a second connection, so that what happens
// before a record is written can be told from what happens after.
extern char** environ;

namespace {

class DownloadRestartTest : public DownloadEngineTest {
protected:
    void SetUp() override {
        DownloadEngineTest::SetUp();
        if (HasFatalFailure()) return;
        download->setSegmentSize(128 * 1024);
        for (int i = 0; i < 3; ++i) {
            episodes.push_back(episode(0, i));
            download->setEpisodeFile(episodes.back().tvId, sim.clipsDir() + "/clip-long.mp4");
        }
    }
    void expectAllComplete() {
        // An ASSERT in a helper returns from the helper alone, so the calling test goes on.
        // `store` must be open by now, which the kill test has to see to itself.
        ASSERT_TRUE(store);
        for (const Episode& e : episodes) {
            SCOPED_TRACE(e.tvId.toStdString());
            const DownloadDetailsPtr d = record(e);
            ASSERT_TRUE(d);
            EXPECT_EQ(d->currentStatus(), kDownloadCompleted);
            EXPECT_EQ(readFile(d->filePath()), source(e));
            EXPECT_FALSE(QFile::exists(d->filePath() + ".temp"));
        }
    }
    pid_t spawn(const QStringList& args) {
        std::vector<std::string> strings{DOWNLOAD_CHILD_PATH};
        for (const QString& a : args) strings.push_back(a.toStdString());
        // Pointers are taken only after `strings` is full, because a later push_back could move
        // the strings and leave them dangling. The list must end with a null pointer.
        std::vector<char*> argv;
        for (std::string& s : strings) argv.push_back(s.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        return pid;
    }
    QString statDomain() const { return "127.0.0.1:" + QString::number(sim.port()); }
    // Prepares `request` on a worker while another connection holds the store
    // file's write lock, so the store's writes wait; once `made` holds,
    // `whileLocked` runs and the lock goes. `atAnswer` runs on the worker as
    // the preparation returns. False when `made` never held.
    bool prepareWithTheFileLocked(const QVariantMap& request, const std::function<bool()>& made,
                                  const std::function<void()>& whileLocked, const std::function<void()>& atAnswer) {
        SqliteDatabase other;
        // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write.
        if (!other.open(folder + "Download.sqlite") || !other.execute("BEGIN IMMEDIATE")) return false;
        std::atomic<bool> answered{false};
        std::thread preparing([&] {
            manager->prepareToDownload(request);
            if (atAnswer) atAnswer();
            answered = true;
        });
        const bool held = waitFor(made, 20000);
        if (held && whileLocked) whileLocked();
        // The lock must go before the join, also when `made` never held, or the worker could still
        // be waiting for it.
        other.execute("ROLLBACK");
        waitFor([&] { return answered.load(); }, 30000);
        preparing.join();
        return held;
    }
    std::vector<Episode> episodes;
};

TEST_F(DownloadRestartTest, AQuitInTheMiddleResumesAtTheNextStart) {
    download->setLevelOneLimit(600);
    openManager();
    QVariantList tasks;
    for (const Episode& e : episodes) tasks << task(e);
    queue(tasks);
    ASSERT_TRUE(waitFor([&] { return record(episodes[0])->downloadLen() > 0; }, 20000));
    closeManager();
    download->setLevelOneLimit(4000);
    openManager();
    manager->autoStartDownload();
    ASSERT_TRUE(waitFor([&] {
        for (const Episode& e : episodes) if (record(e)->currentStatus() != kDownloadCompleted) return false;
        return true;
    }, 60000));
    expectAllComplete();
}

TEST_F(DownloadRestartTest, ANewDownloadBeginsOnlyOnceItsRecordIsInTheFile) {
    openManager();
    QVariantList tasks;
    for (const Episode& e : episodes) tasks << task(e);
    // Filled while the lock is still held and checked after the worker has ended.
    DownloadDetailsList runningBeforeWritten;
    // Every record is made, none of them in the file yet: nothing runs.
    ASSERT_TRUE(prepareWithTheFileLocked(
        {{"task", tasks}}, [&] { return record(episodes.back()) != nullptr; },
        [&] { runningBeforeWritten = manager->downloadingRecords(); }, {}));
    EXPECT_TRUE(runningBeforeWritten.isEmpty()) << runningBeforeWritten.size() << " began before their records were written";
    // Once written, they run.
    EXPECT_EQ(manager->downloadingRecords().size(), 3);
    for (const Episode& e : episodes) EXPECT_EQ(storedValue(e.tvId, "ZTVID").toString(), e.tvId);
}

TEST_F(DownloadRestartTest, TasksTakenOverFinishedAreInTheFileWhenThePreparationAnswers) {
    openManager();
    // Finished in an older list: nothing starts, and the list goes once the answer is yes.
    QVariantMap finished = task(episodes[0]);
    finished["status"] = kDownloadCompleted;
    // Stays empty if the reader could not open the file, which the test tells apart from a value.
    std::optional<QVariant> storedAtAnswer;
    ASSERT_TRUE(prepareWithTheFileLocked(
        {{"task", QVariantList{finished}}, {"isFromOldDB", true}}, [&] { return record(episodes[0]) != nullptr; }, {},
        [&] {
            // A connection of its own sees what is committed to the file, not what the store has
            // in memory.
            SqliteDatabase reader;
            if (reader.open(folder + "Download.sqlite", SqliteDatabase::Options{.wal = false, .create = false, .readOnly = true}))
                storedAtAnswer = reader.queryValue("SELECT ZTVID FROM ZDOWNLOADDETAILS WHERE ZTVID = ?", {episodes[0].tvId});
        }));
    ASSERT_TRUE(storedAtAnswer.has_value()) << "the preparation answered before its record was written";
    EXPECT_EQ(storedAtAnswer->toString(), episodes[0].tvId);
}

TEST_F(DownloadRestartTest, AKilledProgramFinishesEveryDownloadAfterItsRestart) {
    download->setLevelOneLimit(800);
    QStringList args{folder, statDomain(), "queue"};
    for (const Episode& e : episodes) args << e.albumId << e.tvId << e.vid << e.name;
    const pid_t first = spawn(args);
    ASSERT_GT(first, 0);
    // Killed once some bytes of every download are on the disk.
    const bool midway = waitFor([&] {
        int started = 0;
        // Each comparison adds 0 or 1, so empty temp files are not counted.
        for (const QString& f : QDir(folder).entryList({"*.rvf.temp"}, QDir::Files)) started += QFileInfo(folder + f).size() > 0;
        return started == 3;
    }, 30000);
    // Killed and reaped before `midway` is asserted, so a failed wait leaves no child running.
    kill(first, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    ASSERT_TRUE(midway) << "the downloads never got going";
    ASSERT_TRUE(WIFSIGNALED(status));

    download->setLevelOneLimit(4000);
    const pid_t second = spawn({folder, statDomain(), "resume"});
    ASSERT_GT(second, 0);
    bool exited = false;
    waitFor([&] {
        // WNOHANG gives 0 while the child runs. The call that returns its pid also reaps it, so
        // `exited` must stop further waits.
        exited = waitpid(second, &status, WNOHANG) == second;
        return exited;
    }, 90000);
    if (!exited) {
        // An overdue child is ended here, and `status` then describes the kill. That is why
        // `exited` is tested first below.
        kill(second, SIGKILL);
        waitpid(second, &status, 0);
    }
    ASSERT_TRUE(exited && WIFEXITED(status)) << "the restarted program did not finish";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Opened only once the second child has ended, so the records read are the ones it left in the
    // file.
    store = std::make_unique<DownloadDataStore>(folder);
    expectAllComplete();
}

}  // namespace
