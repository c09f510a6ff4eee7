// The imports: the previous client's "down.db" and an older product's store.
#include "download/DownloadImportHelper.h"
#include "download/OldDownloadListImporter.h"
#include "tests/download/DownloadTestSupport.h"

#include <sqlite3.h>

#include <unistd.h>

namespace {

// Runs two import paths against real SQLite files and checks which records, files and sources are
// left. The first fixture writes an old list row by row, answers album requests from a simulated
// service and lets the manager import it. The second fills two sibling folders and drives a helper
// through preparation and move, acting as its delegate and noting what it is told. In both, rows
// and files must be on disk before the import is run, and results are read after it has ended.
// Much of the checking is about when the source may be deleted.
void exec(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

// One row of the old list: album, tv, vid, definite, name (null when empty), status, sizes, play length, time.
struct OldRow {
    const char* album;
    const char* tv;
    const char* vid;
    int definite;
    const char* name;
    int status;
    // 64 bits wide because the tests use sizes of 3000000000, beyond the 2147483647 a signed
    // 32-bit integer holds.
    qint64 fileLen, downloadLen, playLength, addTime;
};

class OldListImportTest : public DownloadEngineTest {
protected:
    void SetUp() override {
        DownloadEngineTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        settings["concurrenceDownloadNum"] = 0;  // nothing starts: only the records matter here
        // The album service knows A, B and the dated D; each request is counted.
        for (const char* album : {"A", "B", "D"}) {
            // The lambda copies the pointer, not the loop variable. It points to a string literal,
            // so it stays valid for requests that come long after the loop.
            sim.setHandler("POST", QString("/r/dolv/album/b/%1/json/").arg(album), [this, album](const SimRequest&) {
                ++albumRequests[album];
                // D differs from A and B by category 6 and a source code that is not 0. Its rows
                // are expected to take their order from the date in their name instead of from
                // video_order.
                const bool dated = QString(album) == "D";
                QJsonArray videos;
                for (int i = 1; i <= 3; ++i) {
                    // The vids have the form the rows carry, such as "A-vid2", and that entry has
                    // order 20 and short title "A short 2". The values differ per video, so a
                    // record filled from the wrong entry shows up.
                    videos.append(QJsonObject{{"vid", QString("%1-vid%2").arg(album).arg(i)},
                                              {"video_order", i * 10},
                                              {"short_title", QString("%1 short %2").arg(album).arg(i)},
                                              {"video_image", QString("http://127.0.0.1:1/%1-%2.jpg").arg(album).arg(i)}});
                }
                return SimReply::json(QJsonObject{
                    {"id", album},
                    {"name", QString("Album %1").arg(album)},
                    {"album", QJsonObject{{"category_id", dated ? 6 : 2}, {"source_code", dated ? 1234 : 0}}},
                    {"video_list", QJsonObject{{"video", videos}}}});
            });
        }
        // Comes last, so that the manager finds the settings and the album handlers in place from
        // its first moment.
        openManager(false);
    }
    // folder must end with a separator, since file names are appended to it directly here and in
    // the expected paths below.
    QString dbPath() const { return folder + "down.db"; }
    // Opens the list, creating it if needed, lets fill write to it and closes it again, so the
    // import later meets a complete file that no connection of the test holds open.
    void makeDb(const std::function<void(sqlite3*)>& fill) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &db), SQLITE_OK);
        fill(db);
        sqlite3_close(db);
    }
    static void addTable(sqlite3* db, const QString& name, const std::vector<OldRow>& rows, bool autoincrement = false) {
        // A table name cannot be bound as a parameter and has to be put into the SQL text, so it
        // goes through the importer's own quoting first. That allows a name such as my "list".
        const QString quoted = OldDownloadListImporter::quotedIdentifier(name);
        // With AUTOINCREMENT, SQLite adds its internal table sqlite_sequence to the file. Such a
        // list therefore holds a table that has none of the download columns.
        exec(db, QString("CREATE TABLE %1 (album_id TEXT, tv_id TEXT, vid TEXT, definite INTEGER, tv_name TEXT, "
                         "status INTEGER, filelen INTEGER, downloadlen INTEGER, playlength INTEGER, addtime INTEGER%2)")
                     .arg(quoted, autoincrement ? ", id INTEGER PRIMARY KEY AUTOINCREMENT" : ""));
        for (const OldRow& r : rows) {
            sqlite3_stmt* st = nullptr;
            const QString columns = "album_id, tv_id, vid, definite, tv_name, status, filelen, downloadlen, playlength, addtime";
            ASSERT_EQ(sqlite3_prepare_v2(db, QString("INSERT INTO %1 (%2) VALUES (?,?,?,?,?,?,?,?,?,?)").arg(quoted, columns).toUtf8().constData(),
                                         -1, &st, nullptr),
                      SQLITE_OK);
            // Parameters count from 1, and -1 lets SQLite read up to the terminating zero.
            // SQLITE_TRANSIENT makes it copy the text. An empty tv becomes empty text, not NULL.
            sqlite3_bind_text(st, 1, r.album, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, r.tv, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, r.vid, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 4, r.definite);
            // Keeps a missing name apart from an empty one: a null pointer is stored as SQL NULL,
            // which the row b2 uses.
            if (r.name) sqlite3_bind_text(st, 5, r.name, -1, SQLITE_TRANSIENT);
            else sqlite3_bind_null(st, 5);
            sqlite3_bind_int(st, 6, r.status);
            sqlite3_bind_int64(st, 7, r.fileLen);
            sqlite3_bind_int64(st, 8, r.downloadLen);
            sqlite3_bind_int64(st, 9, r.playLength);
            sqlite3_bind_int64(st, 10, r.addTime);
            ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
            // A statement that is still open would make sqlite3_close in makeDb fail with
            // SQLITE_BUSY and leave the connection open during the import.
            sqlite3_finalize(st);
        }
    }
    void runImport() {
        // Only starts the import. The wait below polls with a timeout of 0, so the main thread is
        // not blocked while the worker needs it, and gives up after 30 seconds.
        manager->importFromOldDB();
        // The import's preparation is a worker's; the main thread keeps serving.
        waitFor([&] { return manager->waitForImport(0); }, 30000);
    }
    // Gives null when the store has no such record, so the tests can check for absence as well as
    // for content.
    DownloadDetailsPtr byTvid(const QString& tvid) const {
        const auto found = store->queryVideosEntityWithTVID(tvid);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Requests per album id, counted by the handlers from SetUp. A reply set by a test takes the
    // handler's place, so that test asks sim for the count.
    QMap<QString, int> albumRequests;
};

TEST_F(OldListImportTest, EveryTableIsTakenOverAndThenTheListGoes) {
    // Would not survive a pass through a signed 32-bit integer, so a truncated length anywhere
    // between the old row and the new record fails the checks below.
    constexpr qint64 kBig = Q_INT64_C(3000000000);
    makeDb([&](sqlite3* db) {
        // Status 1 is a finished row and 0 an unfinished one. The order of the rows matters too:
        // b1 stands between a2 and a3, so A has to be asked for twice.
        addTable(db, "alpha", {{"A", "a1", "A-vid1", 4, "A one", 0, kBig, 100, 1500, 1700000000},
                               {"A", "a2", "A-vid2", 4, "A two", 1, kBig + 1, kBig + 1, 1600, 1700000001},
                               {"B", "b1", "B-vid1", 2, "B one", 1, 10, 10, 1700, 1700000002},
                               {"A", "a3", "A-vid3", 4, "A three", 1, 20, 20, 1800, 1700000003},
                               {"A", "", "A-vid9", 4, "no tv id", 1, 1, 1, 1, 1}});
        // The table with AUTOINCREMENT, so SQLite's own sqlite_sequence is in the list as well and
        // must not stop the import from finishing.
        addTable(db, "beta", {{"D", "d1", "D-vid1", 1, "2015-06-01 The show", 1, 30, 30, 1900, 1700000004}}, true);
        // A name with a quote in it is a name, not SQL.
        addTable(db, "my \"list\"", {{"B", "b2", "B-vid2", 2, nullptr, 1, 40, 40, 2000, 1700000005}});
    });
    // The finished rows' files, but b1's, which is gone.
    for (const char* name : {"A-a2-4.rvf", "A-a3-4.rvf", "D-d1-1.rvf", "B-b2-2.rvf"}) {
        // Names follow album, tv id and definite: row a2 of album A with definite 4 has the file
        // "A-a2-4.rvf". Empty files are enough for a row to count as finished.
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    runImport();
    // The list goes although b1's file is missing and one row has no tv id; neither counts as a
    // task that could not be taken over.
    EXPECT_FALSE(QFile::exists(dbPath()));
    // Consecutive rows of one album share its request: A, A, B, A make three.
    EXPECT_EQ(albumRequests.value("A"), 2);
    EXPECT_EQ(albumRequests.value("B"), 2);  // its rows of "alpha" and of the quoted table
    EXPECT_EQ(albumRequests.value("D"), 1);

    const DownloadDetailsPtr a1 = byTvid("a1"), a2 = byTvid("a2"), d1 = byTvid("d1"), b2 = byTvid("b2");
    ASSERT_TRUE(a1 && a2 && byTvid("b1") && byTvid("a3") && d1 && b2);
    // The row without a tv id is dropped, not stored under an empty key.
    EXPECT_TRUE(store->queryVideosEntityWithTVID("").isEmpty());
    EXPECT_EQ(a1->currentStatus(), kDownloadWaiting);  // unfinished: queued again (no slot here)
    EXPECT_EQ(a2->currentStatus(), kDownloadCompleted);
    // Finished in the old list, but without its file: fetched again, never listed as finished.
    EXPECT_EQ(byTvid("b1")->currentStatus(), kDownloadWaiting);
    EXPECT_EQ(a1->fileLen(), kBig);
    EXPECT_EQ(a2->downloadLen(), kBig + 1);
    EXPECT_EQ(a1->filePath(), folder + "A-a1-4.rvf");
    EXPECT_EQ(a1->dlsource(), "5");
    EXPECT_EQ(a1->albumName(), "Album A");
    EXPECT_EQ(a1->categoryId(), 2);
    EXPECT_EQ(a1->duration().toLongLong(), 1500);
    EXPECT_EQ(a2->videoOrder(), 20);
    EXPECT_EQ(a2->shortTitle(), "A short 2");
    // Built from the date in the name: 2015-06-01 gives 2015 * 10000 + 6 * 100 + 1 = 20150601,
    // where the reply's video_order for D-vid1 is 10. The short title from the reply is not used
    // either.
    EXPECT_EQ(d1->videoOrder(), 20150601);
    EXPECT_TRUE(d1->shortTitle().isEmpty());
    EXPECT_EQ(d1->categoryId(), 6);
    // A row without a name keeps its download.
    EXPECT_EQ(b2->currentStatus(), kDownloadCompleted);
    EXPECT_EQ(b2->filePath(), folder + "B-b2-2.rvf");
}

TEST_F(OldListImportTest, TheListStaysWhileItsTasksCannotBeTakenOver) {
    struct Case {
        const char* name;
        // Runs after the list is written and just before the import, so it can spoil one condition
        // for an otherwise good row.
        std::function<void()> arrange;
    } cases[] = {
        {"offline download unavailable", [this] { available = false; }},
        {"an album the service does not know", [this] { sim.setReply("POST", "/r/dolv/album/b/A/json/", SimReply::json(QJsonObject{{"code", "Q00001"}})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before is expected to leave its list in place, and creating "alpha" a second
        // time in that file would fail.
        QFile::remove(dbPath());
        makeDb([&](sqlite3* db) { addTable(db, "alpha", {{"A", "a1", "A-vid1", 4, "A one", 1, 10, 10, 1, 1}}); });
        c.arrange();
        runImport();
        EXPECT_TRUE(QFile::exists(dbPath()));
        EXPECT_EQ(byTvid("a1"), nullptr);
        // Undoes what either case arranged, so that the next one keeps its list for its own reason
        // and not for the last one's.
        available = true;
        sim.clearReplies();
    }
}

// 1e300 is a valid JSON number but far outside the range of a 64-bit integer. The rest of the
// reply must still be used, and since it has no video_list either, both rows come in without a
// matching video entry.
TEST_F(OldListImportTest, NumbersNoIntegerHoldsInTheAlbumReplyReadAsMissing) {
    sim.setReply("POST", "/r/dolv/album/b/A/json/",
                 SimReply::json(QJsonObject{{"id", 1e300}, {"name", "Album A"},
                                            {"album", QJsonObject{{"category_id", 2}, {"source_code", 1e300}}}}));
    makeDb([&](sqlite3* db) {
        addTable(db, "alpha", {{"A", "a1", "A-vid1", 4, "A one", 1, 10, 10, 1, 1}, {"A", "a2", "A-vid2", 4, "A two", 1, 10, 10, 1, 1}});
    });
    runImport();
    EXPECT_FALSE(QFile::exists(dbPath()));
    ASSERT_TRUE(byTvid("a1") && byTvid("a2"));
    EXPECT_EQ(byTvid("a1")->albumName(), "Album A");
    // Its id is not the row's: the second row asks again.
    EXPECT_EQ(sim.requestsTo("/r/dolv/album/b/A/json/").size(), 2u);
}

// An import that finds nothing to take over must not count as a completed one, or it would delete
// a list it could not read any task from.
TEST_F(OldListImportTest, AListWithoutTablesStays) {
    makeDb([](sqlite3*) {});
    runImport();
    EXPECT_TRUE(QFile::exists(dbPath()));
    EXPECT_TRUE(store->allDownloadVideos().isEmpty());
}

// ---- An older product's downloads ------------------------------------------------------

class OlderProductImportTest : public ::testing::Test, public DownloadImportDelegate {
protected:
    // The two folders are siblings under one base, each with its own store. They must exist before
    // the store is made, because SQLite creates a file but not the folders above it.
    void SetUp() override {
        base = home.path() + "/support/";
        ours = base + "com.ravlo.player/download/";
        older = base + "com.ravlo.morvane/download/";
        QDir().mkpath(ours);
        QDir().mkpath(older);
        store = std::make_unique<DownloadDataStore>(ours);
    }
    // Called once the preparation has found rows to move, with their number. When there are none,
    // or the folder is refused, the tests expect prepared to stay at -1.
    void dataPrepared(DownloadImportHelper*, quint64 needMove) override { prepared = int(needMove); }
    // Called as rows are dealt with, with a running count. Cancelling from in here asks the helper
    // to stop while it is still inside its own callback; cancelAfter is -1 by default and then
    // matches no row.
    void moveData(DownloadImportHelper* h, quint64 didMove, quint64) override {
        moved << int(didMove);
        if (int(didMove) == cancelAfter) h->cancelMove();
        if (afterRow) afterRow(int(didMove));
    }
    // The result is noted before atEnd runs. A cancelled move does not get here, which is why
    // result can stay at -1.
    void moveDataComplete(DownloadImportHelper*, quint64 didMove, int code) override {
        result = code;
        movedCount = int(didMove);
        if (atEnd) atEnd();
    }
    // The older store, written in the same layout as ours.
    void olderRows(const std::vector<QVariantMap>& rows) {
        // A store of its own on the older folder, saved and then destroyed at the end of this
        // function, so the import finds the rows in the file and no other user of it.
        DownloadDataStore old(older);
        bool dup = false;
        for (const QVariantMap& r : rows) old.createDownloadDetails(r, &dup);
        old.save();
    }
    static void writeFile(const QString& path, qint64 size = 16) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Large files are only given their length, so 3 GB need not be written. Small ones are
        // filled with 'x', which lets a test compare their content.
        if (size > 1024) ASSERT_TRUE(f.resize(size));  // sparse
        else f.write(QByteArray(int(size), 'x'));
    }
    // Goes through the import in its two phases: importFromOldApp looks for rows, and startMove
    // follows only if some were announced. Path, delay and delegate must be set before the first
    // phase begins. A refusal or an empty result is already reported by that phase.
    void run(const QString& chosen) {
        helper = std::make_unique<DownloadImportHelper>(ours, store.get());
        helper->setRowDelayMs(0);
        helper->setDelegate(this);
        helper->setDefaultSelectedPath(older);
        helper->importFromOldApp(chosen);
        helper->waitIdle();
        // prepared is written on the import's thread, so it can be read only after waitIdle.
        if (prepared > 0) {
            helper->startMove();
            helper->waitIdle();
        }
    }
    // Both lengths are the same for every row, so even an unfinished one claims to be complete. A
    // downloadLen of 0 after the import therefore comes from the import itself.
    QVariantMap row(const QString& tvid, int status, const QString& file, qint64 fileLen = 16) const {
        return {{"album_id", "old"}, {"tv_id", tvid}, {"vid", "v" + tvid}, {"tv_name", "Old " + tvid},
                {"status", status}, {"filePath", file}, {"fileLen", fileLen}, {"downloadLen", fileLen}};
    }
    DownloadDetailsPtr byTvid(const QString& tvid) const {
        const auto found = store->queryVideosEntityWithTVID(tvid);
        return found.isEmpty() ? nullptr : found.first();
    }

    TestHome home;
    QString base, ours, older;
    std::unique_ptr<DownloadDataStore> store;
    // Declared after the store, and so destroyed before it: the helper holds a plain pointer to
    // the store.
    std::unique_ptr<DownloadImportHelper> helper;
    // -1 means that the callback has not come, which keeps "not told" apart from a count or code
    // of 0.
    int prepared = -1, result = -1, movedCount = -1, cancelAfter = -1;
    QList<int> moved;
    // On the import's thread, after each row and at the reported end.
    std::function<void(int)> afterRow;
    std::function<void()> atEnd;
};

// Of five older rows, 100 is known here, so four are prepared. 201, 202 and 203 come in and are
// counted 1, 2, 3. 204 meets a file of its name, gets no record and no count, and keeps the older
// folder in place.
TEST_F(OlderProductImportTest, MovesWhatIsMissingAndKeepsTheFolderWhenAFileCannotMove) {
    constexpr qint64 kBig = Q_INT64_C(3000000000);
    bool dup = false;
    store->createDownloadDetails({{"album_id", "x"}, {"tv_id", "100"}, {"vid", "v"}}, &dup);
    store->save();
    writeFile(older + "done.rvf");
    writeFile(older + "big.rvf", kBig);
    writeFile(older + "stuck.rvf");
    writeFile(ours + "stuck.rvf");  // a file of that name is here already: the move fails
    olderRows({row("100", 6, older + "present.rvf"), row("201", 6, older + "done.rvf"),
               row("202", 5, older + "missing.rvf"), row("203", 6, older + "big.rvf", kBig),
               row("204", 6, older + "stuck.rvf")});
    // The product's folder is enough as a choice, without the "download" below it and without a
    // closing separator.
    run(base + "com.ravlo.morvane");
    EXPECT_EQ(prepared, 4);
    EXPECT_EQ(movedCount, 3);
    EXPECT_EQ(result, DownloadImportHelper::kResultPartly);
    EXPECT_EQ(moved, (QList<int>{1, 2, 3}));
    EXPECT_TRUE(QDir(older).exists());
    EXPECT_TRUE(QFile::exists(older + "stuck.rvf"));
    EXPECT_EQ(byTvid("204"), nullptr);
    // What did not come in, and why, for the user to read.
    const auto left = helper->notImported();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].name, "Old 204");
    EXPECT_EQ(left[0].reason, QStringLiteral("离线文件夹中已有同名文件"));
    // False although the older folder is still there, so this flag must not be read as telling
    // whether the folder exists.
    EXPECT_FALSE(helper->olderFolderKept());

    const DownloadDetailsPtr done = byTvid("201"), missing = byTvid("202"), big = byTvid("203");
    ASSERT_TRUE(done && missing && big);
    EXPECT_EQ(done->currentStatus(), kDownloadCompleted);
    EXPECT_EQ(done->filePath(), ours + "done.rvf");
    EXPECT_TRUE(QFile::exists(ours + "done.rvf"));
    // An unfinished row without its file still counts as moved. It is stored as paused with length
    // 0, so the download starts from the beginning.
    EXPECT_EQ(missing->currentStatus(), kDownloadPausedByUser);
    EXPECT_EQ(missing->downloadLen(), 0);
    EXPECT_EQ(big->fileLen(), kBig);
    EXPECT_EQ(QFileInfo(ours + "big.rvf").size(), kBig);
}

// The opposite of a partial move: with one finished row and its file moved, nothing is left
// behind, and the older folder goes together with its store.
TEST_F(OlderProductImportTest, RemovesTheOlderFolderOnlyWhenEverythingIsHere) {
    writeFile(older + "done.rvf");
    olderRows({row("301", 6, older + "done.rvf")});
    run(older);
    EXPECT_EQ(result, DownloadImportHelper::kResultMoved);
    EXPECT_FALSE(QDir(older).exists());
    EXPECT_TRUE(QFile::exists(ours + "done.rvf"));
}

TEST_F(OlderProductImportTest, NothingToMoveLeavesFilesThatAreNotHere) {
    bool dup = false;
    // The record is made here without a file, so the older row has nothing to add although its
    // file exists only in the older folder.
    store->createDownloadDetails({{"album_id", "x"}, {"tv_id", "401"}, {"vid", "v"}}, &dup);
    store->save();
    writeFile(older + "only-there.rvf");
    olderRows({row("401", 6, older + "only-there.rvf")});
    run(older);
    EXPECT_EQ(result, DownloadImportHelper::kResultNothingToMove);
    // Its video is known here, but its file is not: the folder stays.
    EXPECT_TRUE(QFile::exists(older + "only-there.rvf"));
}

// "com.ravlo.morv" is the beginning of the offered folder's name, so a plain text comparison of
// prefixes would accept it. The refusal is reported as a result, before anything is prepared.
TEST_F(OlderProductImportTest, AFolderIsChosenByWholeComponents) {
    olderRows({row("501", 6, older + "a.rvf")});
    // A prefix of the offered folder's name is not one of its folders.
    run(base + "com.ravlo.morv");
    EXPECT_EQ(result, DownloadImportHelper::kResultRefused);
    EXPECT_EQ(prepared, -1);
    EXPECT_EQ(byTvid("501"), nullptr);
}

TEST_F(OlderProductImportTest, AFinishedRowWithoutItsFileIsNoSuccess) {
    writeFile(older + "here.rvf");
    olderRows({row("601", 6, older + "here.rvf"), row("602", 6, older + "gone.rvf")});
    run(older);
    EXPECT_EQ(result, DownloadImportHelper::kResultPartly);
    EXPECT_EQ(movedCount, 1);
    // Both rows are reported as they are dealt with, while the final count holds successes only:
    // 602 gets a record but does not add to movedCount.
    EXPECT_EQ(moved, (QList<int>{1, 2}));
    const DownloadDetailsPtr here = byTvid("601"), gone = byTvid("602");
    ASSERT_TRUE(here && gone);
    EXPECT_EQ(here->currentStatus(), kDownloadCompleted);
    // Listed as failed, so it can be fetched again; never finished without its file.
    EXPECT_EQ(gone->currentStatus(), kDownloadFailed);
    EXPECT_EQ(gone->downloadLen(), 0);
    EXPECT_EQ(gone->filePath(), ours + "gone.rvf");
    // The older product's store stays where the import did not take everything.
    EXPECT_TRUE(QFile::exists(older + "Download.sqlite"));
    const auto left = helper->notImported();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].name, "Old 602");
    EXPECT_EQ(left[0].reason, QStringLiteral("文件已不存在，已列为离线失败"));
}

TEST_F(OlderProductImportTest, ARowWithoutItsFileGetsAPathOfItsOwnHere) {
    // Here already: a file of that name, another download's part, and the
    // name this program would give one of the rows.
    writeFile(ours + "taken.rvf");
    writeFile(ours + "Old 956-956.rvf");
    bool dup = false;
    // No file is written for this record, so 954 finds its name free on disk and taken in the
    // store alone. Both have to be checked.
    store->createDownloadDetails({{"album_id", "x"}, {"tv_id", "950"}, {"vid", "v"}, {"status", 1}, {"filePath", ours + "part.rvf"}},
                                 &dup);
    store->save();
    // Covers a path that is absent, next to 951, whose path is there but empty.
    QVariantMap noPath = row("955", 5, "");
    noPath.remove("filePath");
    olderRows({row("951", 5, ""), noPath, row("952", 5, older + "taken.rvf"), row("953", 6, older + "taken.rvf"),
               row("954", 5, older + "part.rvf"), row("956", 5, older + "taken.rvf"), row("957", 5, older + "free.rvf")});
    run(older);
    // A row whose own file name is not free gets its name and tv id instead: "Old 952" and "952"
    // give "Old 952-952.rvf". For 956 that name is taken as well, so "-2" is added.
    struct Case {
        const char* tvid;
        QString path;
        int status;
    } cases[] = {
        {"951", ours + "Old 951-951.rvf", kDownloadPausedByUser},  // an empty path
        {"955", ours + "Old 955-955.rvf", kDownloadPausedByUser},  // no path at all
        {"952", ours + "Old 952-952.rvf", kDownloadPausedByUser},  // a file of its name is here
        {"953", ours + "Old 953-953.rvf", kDownloadFailed},        // finished there, its name taken here
        {"954", ours + "Old 954-954.rvf", kDownloadPausedByUser},  // a record here has its name
        {"956", ours + "Old 956-956-2.rvf", kDownloadPausedByUser},
        {"957", ours + "free.rvf", kDownloadPausedByUser},  // its own name is free
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tvid);
        const DownloadDetailsPtr d = byTvid(c.tvid);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->filePath().toStdString(), c.path.toStdString());
        EXPECT_EQ(d->currentStatus(), c.status);
    }
    // Three rows wanted this name. The file that was here first still has its 16 bytes, so none of
    // them wrote over it.
    EXPECT_EQ(readFile(ours + "taken.rvf"), QByteArray(16, 'x'));
}

TEST_F(OlderProductImportTest, TheRecordsAreInOurFileWhenTheEndIsReported) {
    writeFile(older + "done.rvf");
    olderRows({row("1001", 6, older + "done.rvf")});
    // Another connection holds our file's write lock until the row is made,
    // so the store's write of it comes late.
    SqliteDatabase locker;
    ASSERT_TRUE(locker.open(ours + "Download.sqlite"));
    // Takes the write lock at once, not at the first write, so the store cannot commit to this
    // file until the rollback.
    ASSERT_TRUE(locker.execute("BEGIN IMMEDIATE"));
    afterRow = [&](int) { locker.execute("ROLLBACK"); };
    std::optional<QVariant> storedAtEnd;
    // Runs inside the completion callback and reads through a connection of its own, so it sees
    // what is committed to the file at that moment and not what the store holds in memory. The
    // local variables it uses outlive it, because run waits for the helper to be idle.
    atEnd = [&] {
        SqliteDatabase reader;
        if (reader.open(ours + "Download.sqlite", SqliteDatabase::Options{.wal = false, .create = false, .readOnly = true}))
            storedAtEnd = reader.queryValue("SELECT ZTVID FROM ZDOWNLOADDETAILS WHERE ZTVID = '1001'");
    };
    run(older);
    EXPECT_EQ(result, DownloadImportHelper::kResultMoved);
    ASSERT_TRUE(storedAtEnd.has_value()) << "no row in the file as the end was told";
    EXPECT_EQ(storedAtEnd->toString(), "1001");
}

// Status 6 alone keeps its state and its 16 bytes. The others become paused with length 0, yet
// their files are moved too, as the last check shows.
TEST_F(OlderProductImportTest, OnlyAFinishedRowKeepsItsStatusAndLength) {
    struct Case { int status; int expectedStatus; qint64 expectedLen; };
    const std::vector<Case> cases{{6, kDownloadCompleted, 16}, {1, kDownloadPausedByUser, 0}, {3, kDownloadPausedByUser, 0},
                                  {4, kDownloadPausedByUser, 0}, {5, kDownloadPausedByUser, 0}};
    std::vector<QVariantMap> rows;
    for (const Case& c : cases) {
        const QString name = QString("s%1.rvf").arg(c.status);
        writeFile(older + name);
        rows.push_back(row(QString("7%1").arg(c.status), c.status, older + name));
    }
    olderRows(rows);
    run(older);
    EXPECT_EQ(result, DownloadImportHelper::kResultMoved);
    for (const Case& c : cases) {
        const DownloadDetailsPtr d = byTvid(QString("7%1").arg(c.status));
        ASSERT_TRUE(d) << c.status;
        EXPECT_EQ(d->currentStatus(), c.expectedStatus) << c.status;
        EXPECT_EQ(d->downloadLen(), c.expectedLen) << c.status;
        EXPECT_TRUE(QFile::exists(d->filePath())) << c.status;
    }
}

// The cancel comes from within the report of row 1. That row stays imported with its file, the
// other two remain untouched in the older folder, and no completion is reported.
TEST_F(OlderProductImportTest, ACancelAfterTheFirstRowKeepsItAndReportsNoResult) {
    for (const char* name : {"c1.rvf", "c2.rvf", "c3.rvf"}) writeFile(older + name);
    olderRows({row("801", 6, older + "c1.rvf"), row("802", 6, older + "c2.rvf"), row("803", 6, older + "c3.rvf")});
    cancelAfter = 1;
    run(older);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(moved, QList<int>{1});
    EXPECT_NE(byTvid("801"), nullptr);
    EXPECT_EQ(byTvid("802"), nullptr);
    EXPECT_EQ(byTvid("803"), nullptr);
    EXPECT_TRUE(QFile::exists(ours + "c1.rvf"));
    EXPECT_TRUE(QFile::exists(older + "c2.rvf"));
    EXPECT_TRUE(QDir(older).exists());
}

// As text "100" sorts before "99", as a number after it. A search that mixes the two orders would
// miss the record here and prepare row 100 a second time.
TEST_F(OlderProductImportTest, TvidsAreComparedAsTexts) {
    bool dup = false;
    for (const char* tvid : {"99", "100"}) store->createDownloadDetails({{"album_id", "x"}, {"tv_id", tvid}, {"vid", "v"}}, &dup);
    store->save();
    olderRows({row("100", 6, older + "a.rvf")});
    run(older);
    EXPECT_EQ(prepared, -1);
    EXPECT_EQ(result, DownloadImportHelper::kResultNothingToMove);
}

TEST_F(OlderProductImportTest, NothingToMoveRemovesTheFolderOnlyWhenItsStoreGaveRows) {
    // No older store: nothing is removed.
    writeFile(older + "stray.rvf");
    run(older);
    EXPECT_EQ(result, DownloadImportHelper::kResultNothingToMove);
    EXPECT_TRUE(QFile::exists(older + "stray.rvf"));

    // Every older video is here already, with its file: the older folder goes.
    bool dup = false;
    store->createDownloadDetails({{"album_id", "x"}, {"tv_id", "901"}, {"vid", "v"}}, &dup);
    store->save();
    // Leaves just same.rvf beside the older store, a file that is here too, so nothing would be
    // lost with the folder.
    QFile::remove(older + "stray.rvf");
    writeFile(older + "same.rvf");
    writeFile(ours + "same.rvf");
    olderRows({row("901", 6, older + "same.rvf")});
    // Both runs end with the same code, so without the reset the first run's value could pass for
    // the second's.
    result = -1;
    run(older);
    EXPECT_EQ(result, DownloadImportHelper::kResultNothingToMove);
    EXPECT_FALSE(QDir(older).exists());
}

TEST_F(OlderProductImportTest, AFolderOfNeitherOlderProductGetsNoReport) {
    const QString other = base + "org.other/download/";
    QDir().mkpath(other);
    // Set up by hand because run offers the older product's folder as the default, while here the
    // foreign folder itself is the one offered. Even so there is no callback, unlike the refusal
    // above, which reports a result.
    helper = std::make_unique<DownloadImportHelper>(ours, store.get());
    helper->setRowDelayMs(0);
    helper->setDelegate(this);
    helper->setDefaultSelectedPath(other);
    helper->importFromOldApp(other);
    helper->waitIdle();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(prepared, -1);
    EXPECT_TRUE(QDir(other).exists());
}

}  // namespace
