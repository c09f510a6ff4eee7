// The download store against its SQLite file.
#include "tests/download/DownloadTestSupport.h"

#include <ctime>
#include <thread>

namespace {

// Puts the download store to work on a real SQLite file in a folder of its own. Tests make records
// from task maps through `add`, then often call `reopen`, so that what they read back comes from
// the file and not from memory. The fixture supplies the store's clock, and `add` moves it
// forward, which gives each record a known time. Other tests cover a table of an earlier layout,
// duplicate ids, status filters, sort orders and the thread a record belongs to. The task id table
// needs no store at all.
class DownloadStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = home.path() + "/download/";
        QDir().mkpath(folder);
        store = std::make_unique<DownloadDataStore>(folder);
        // The lambda reads `now` at each call, so moving the member moves the store's clock.
        store->setClock([this] { return now; });
    }
    DownloadDetailsPtr add(const QVariantMap& task) {
        // The first record is stamped 08:01 and the second 08:02, so that sorting by time has one
        // right answer.
        now = now.addSecs(60);
        bool duplicate = false;
        return store->createDownloadDetails(task, &duplicate);
    }
    void reopen() {
        // The old store has to close before the new one opens the file. Assigning directly would
        // build the new one first. The new store is not given the test's clock, so a test that
        // checks times of later records must set it again.
        store.reset();
        store = std::make_unique<DownloadDataStore>(folder);
    }
    // Declared before the store and therefore destroyed after it, so the folder outlasts the open
    // database.
    TestHome home;
    QString folder;
    QDateTime now = QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
    std::unique_ptr<DownloadDataStore> store;
};

TEST_F(DownloadStoreTest, RecordsSurviveReopeningWithEveryField) {
    // Taken before `add` moves the clock, hence the 60 seconds added in the check below.
    const QDateTime before = now;
    // Both lengths lie above 2147483647, so a 32-bit step anywhere on the way to the file and back
    // would show. No status is given, and the record must come out as waiting.
    add({{"album_id", "a1"}, {"name", "Album"}, {"tv_id", "t1"}, {"vid", "v1"}, {"tv_name", "One"},
         {"definite", "5"}, {"video_order", 3}, {"category_id", "2"}, {"play_length", 1234},
         {"video_image", "http://x/p.jpg"}, {"desc", "d"}, {"short_title", "s"}, {"filePath", folder + "One-t1.rvf"},
         {"dlsource", "1"}, {"video_type", 2}, {"total_count", 12}, {"fileLen", Q_INT64_C(3000000000)},
         {"downloadLen", Q_INT64_C(2500000000)}});
    reopen();
    const DownloadDetailsList all = store->allDownloadVideos();
    ASSERT_EQ(all.size(), 1);
    const DownloadDetailsPtr d = all.first();
    EXPECT_EQ(d->albumId(), "a1");
    EXPECT_EQ(d->albumName(), "Album");
    EXPECT_EQ(d->tvName(), "One");
    EXPECT_EQ(d->definite(), 5);
    EXPECT_EQ(d->videoOrder(), 3);
    EXPECT_EQ(d->categoryId(), 2);
    EXPECT_EQ(d->duration().toInt(), 1234);
    EXPECT_EQ(d->currentStatus(), kDownloadWaiting);
    EXPECT_EQ(d->fileLen(), Q_INT64_C(3000000000));
    EXPECT_EQ(d->downloadLen(), Q_INT64_C(2500000000));
    // video_type and total_count have no getter checked here, they are packed into this JSON text.
    // Its keys come in alphabetical order, as QJsonObject keeps them.
    EXPECT_EQ(d->reservied(), R"({"totalCount":12,"videoType":2})");
    EXPECT_EQ(d->filePath(), folder + "One-t1.rvf");
    // The true instant, not shifted by the time zone.
    EXPECT_EQ(d->addTime(), before.addSecs(60));
    // The sum is over the full lengths, not over the 2500000000 bytes already loaded.
    EXPECT_DOUBLE_EQ(store->allDownloadVideoSize(), 3000000000.0);
}

TEST_F(DownloadStoreTest, AddTimeIsTheInstantWhateverTheTimeZone) {
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Asia/Shanghai");
    // The C library takes over a changed TZ only when told. Shanghai is eight hours ahead of UTC,
    // so an instant stored as local time would come back 28800000 ms off.
    tzset();
    const DownloadDetailsPtr d = add({{"album_id", "a"}, {"tv_id", "t"}, {"vid", "v"}});
    // Copied after `add`, so it is the time the record was stamped with.
    const QDateTime stamped = now;
    reopen();
    EXPECT_EQ(store->queryVideosEntityWithTVID("t").first()->addTime().toMSecsSinceEpoch(), stamped.toMSecsSinceEpoch());
    EXPECT_EQ(d->addTime().toMSecsSinceEpoch(), stamped.toMSecsSinceEpoch());
    // A variable that was not set before is removed again, not left behind as an empty one. The
    // checks above are EXPECTs, which do not return early, so the zone is put back even when they
    // fail.
    if (saved.isNull()) qunsetenv("TZ");
    else qputenv("TZ", saved);
    tzset();
}

TEST_F(DownloadStoreTest, AFileOfAnEarlierVersionOpensWithItsRows) {
    // The store made by SetUp has the file open and must let go of it before the file is replaced.
    store.reset();
    QFile::remove(folder + "Download.sqlite");
    {
        // The block closes this connection before the store opens the same file.
        SqliteDatabase db;
        ASSERT_TRUE(db.open(folder + "Download.sqlite"));
        // The object store's own columns, and no "ZDLSOURCE" or "ZRESERVIED" yet.
        ASSERT_TRUE(db.executeScript("CREATE TABLE ZDOWNLOADDETAILS (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
                                     "ZALBUMID VARCHAR, ZTVID VARCHAR, ZVID VARCHAR, ZTVNAME VARCHAR, ZCURRENTSTATUS INTEGER, "
                                     "ZFILELEN INTEGER, ZDOWNLOADLEN INTEGER, ZCATEGORYID INTEGER, ZDEFINITE INTEGER, "
                                     "ZVIDEOORDER INTEGER, ZALBUMNAME VARCHAR, ZPICURL VARCHAR, ZSHORTTITLE VARCHAR, "
                                     "ZVIDEODESC VARCHAR, ZFILEPATH VARCHAR, ZDURATION FLOAT, ZADDTIME TIMESTAMP);"
                                     "INSERT INTO ZDOWNLOADDETAILS (Z_PK, Z_ENT, Z_OPT, ZALBUMID, ZTVID, ZVID, ZTVNAME, "
                                     "ZCURRENTSTATUS, ZFILELEN, ZDOWNLOADLEN, ZADDTIME) "
                                     "VALUES (7, 1, 1, 'a', 'old', 'v', 'Old one', 6, 3000000000, 3000000000, 700000000);"));
    }
    store = std::make_unique<DownloadDataStore>(folder);
    store->setClock([this] { return now; });
    const DownloadDetailsList found = store->queryVideosEntityWithTVID("old");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first()->tvName(), "Old one");
    EXPECT_EQ(found.first()->fileLen(), Q_INT64_C(3000000000));
    // The column counts seconds from the start of 2001 in UTC, not from 1970. 700000000 therefore
    // means 2023-03-08 20:26:40 UTC.
    EXPECT_EQ(found.first()->addTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addSecs(700000000));
    // Giving a dlsource shows that the column missing from the old table has been added and can be
    // written.
    add({{"album_id", "a"}, {"tv_id", "new"}, {"vid", "v"}, {"dlsource", "1"}});
    reopen();
    EXPECT_EQ(store->allDownloadVideos().size(), 2);
    EXPECT_EQ(store->queryVideosEntityWithTVID("new").first()->dlsource(), "1");
}

TEST_F(DownloadStoreTest, CreationFindsAnExistingTvidAndLeavesTheFileAlone) {
    const DownloadDetailsPtr first = add({{"album_id", "a1"}, {"tv_id", "t1"}, {"vid", "v1"}, {"tv_name", "One"}});
    // Written out first, so the bytes read next already hold the record.
    store->save();
    const QByteArray file = readFile(folder + "Download.sqlite");
    bool duplicate = false;
    // Only the tv_id matches. Album, vid and name differ, and the existing record must come back
    // as the same object with its own values.
    const DownloadDetailsPtr again =
        store->createDownloadDetails({{"album_id", "other"}, {"tv_id", "t1"}, {"vid", "v9"}, {"tv_name", "Else"}}, &duplicate);
    EXPECT_TRUE(duplicate);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->albumId(), "a1");
    store->save();
    EXPECT_EQ(readFile(folder + "Download.sqlite"), file);
}

TEST_F(DownloadStoreTest, TaskValuesBecomeRecordValues) {
    struct Case {
        QVariantMap extra;
        QString reservied;
        qint64 definite;
        // Without lengths in the task the values stay invalid instead of becoming 0, so an unknown
        // size can be told from an empty one.
        bool hasLengths;
    } cases[] = {
        {{}, "{}", 0, false},
        {{{"video_type", 2}}, R"({"videoType":2})", 0, false},
        {{{"definite", "5"}}, "{}", 5, false},
        {{{"definite", 5}}, "{}", 5, false},
        {{{"fileLen", 10}, {"downloadLen", 4}}, "{}", 0, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case needs a tv_id of its own, since a repeated one would return the earlier
        // record.
        QVariantMap task{{"album_id", "a"}, {"tv_id", QString::number(++n)}, {"vid", "v"}};
        task.insert(c.extra);
        const DownloadDetailsPtr d = add(task);
        SCOPED_TRACE(n);
        EXPECT_EQ(d->reservied(), c.reservied);
        EXPECT_EQ(d->definite(), c.definite);
        EXPECT_EQ(d->videoOrder(), 0);
        EXPECT_EQ(d->fileLenValue().isValid(), c.hasLengths);
        EXPECT_EQ(d->downloadLenValue().isValid(), c.hasLengths);
    }
}

TEST_F(DownloadStoreTest, StatusFiltersAndCategories) {
    int n = 0;
    // Six statuses in three categories make 18 records, three for each status and six for each
    // category.
    for (int status : {1, 2, 3, 4, 5, 6}) {
        for (int category : {2, 32, 33}) {
            add({{"album_id", "a"}, {"tv_id", QString::number(++n)}, {"vid", "v"}, {"status", status},
                 {"category_id", category}});
        }
    }
    // An empty count stands for a filter that gives no list at all, even for 3 and 4, which exist
    // as statuses. Filter 9 takes all 18 records, 5 takes five statuses (15) and 2 takes two (6).
    // Category 0 does not narrow the result, and `other` turns the category round: all but 32
    // leaves 12.
    struct Case {
        int filter;
        qint64 category;
        bool other;
        std::optional<int> count;
    } cases[] = {
        {9, 0, false, 18}, {5, 0, false, 15}, {6, 0, false, 3},  {1, 0, false, 3},      {2, 0, false, 6},
        {9, 32, false, 6}, {9, 32, true, 12}, {5, 33, false, 5}, {3, 0, false, std::nullopt},
        {4, 0, false, std::nullopt}, {7, 0, false, std::nullopt}, {8, 0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.filter << " " << c.category << " " << c.other);
        const auto list = store->getDownloadDetailsByStatusAndCategoryId(c.filter, c.category, c.other);
        // Must be an ASSERT, because the list is dereferenced next.
        ASSERT_EQ(list.has_value(), c.count.has_value());
        if (c.count) {
            EXPECT_EQ(list->size(), *c.count);
        }
    }
}

TEST_F(DownloadStoreTest, AlbumQueryOrdersEpisodesAndDatedEpisodesNewestFirst) {
    // Added out of order, so the order of insertion cannot pass for a sorted result.
    for (int order : {3, 1, 2}) add({{"album_id", "series"}, {"tv_id", "s" + QString::number(order)}, {"vid", "v"},
                                      {"video_order", order}, {"status", 6}, {"category_id", 2}});
    // Here video_order is a date written as a number, such as 20240105 for 5 January 2024, so
    // descending numbers mean newest first.
    for (int order : {20240105, 20231231, 20240201}) add({{"album_id", "show"}, {"tv_id", "d" + QString::number(order)},
                                                           {"vid", "v"}, {"video_order", order}, {"status", 6},
                                                           {"category_id", 6}});
    // A missing list becomes an empty one, which fails the comparison instead of crashing.
    const auto orders = [](const std::optional<DownloadDetailsList>& list) {
        QList<qint64> out;
        if (list) for (const auto& d : *list) out << d->videoOrder();
        return out;
    };
    EXPECT_EQ(orders(store->getDownloadDetailsByEqualStatus(6, 2, "series", 2)), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(orders(store->getDownloadDetailsByEqualStatus(6, 6, "show", 2)),
              (QList<qint64>{20240201, 20240105, 20231231}));
    // When nothing matches, the answer is no list and not an empty one.
    EXPECT_FALSE(store->getDownloadDetailsByEqualStatus(5, 2, "series", 2).has_value());
    // An album id is a value, never query text.
    EXPECT_FALSE(store->getAllDownloadDetailsWithCategoryId(2, "series' OR '1'='1", 2).has_value());
}

TEST_F(DownloadStoreTest, UpdateAndDeleteReachTheFile) {
    const DownloadDetailsPtr d = add({{"album_id", "a"}, {"tv_id", "t"}, {"vid", "v"}});
    // A second record, to show that the deletion takes one row and not the table.
    add({{"album_id", "a"}, {"tv_id", "u"}, {"vid", "v"}});
    d->setCurrentStatus(kDownloadCompleted);
    d->setFileLen(Q_INT64_C(4000000000));
    d->setDownloadLen(Q_INT64_C(4000000000));
    // The setters alone change the object; this call is what has to bring the changes into the
    // file, as no save() follows.
    store->updateDownloadDetails(d);
    reopen();
    DownloadDetailsList found = store->queryVideosEntityWithTVID("t");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first()->currentStatus(), kDownloadCompleted);
    EXPECT_EQ(found.first()->downloadLen(), Q_INT64_C(4000000000));
    // Uses the record of the reopened store, since `d` came from the one already closed.
    store->deleteDownloadDetails(found.first());
    reopen();
    EXPECT_TRUE(store->queryVideosEntityWithTVID("t").isEmpty());
    EXPECT_EQ(store->allDownloadVideos().size(), 1);
}

TEST_F(DownloadStoreTest, RecordsMadeOnAWorkerLiveOnTheMainThread) {
    DownloadDetailsPtr made;
    std::thread worker([&] { made = add({{"album_id", "a"}, {"tv_id", "w"}, {"vid", "v"}}); });
    // `made` is written by the worker and may be read only after the join.
    worker.join();
    ASSERT_TRUE(made);
    // A QObject belongs by default to the thread that made it. Left on the worker, which has
    // ended, it would get no queued calls.
    EXPECT_EQ(made->thread(), QCoreApplication::instance()->thread());
}

TEST(DownloadTaskId, TheTvidNamesTheTaskWhenItHasTwoCharacters) {
    // "7" has one character, so the album id names the task. "77" has two and is used itself.
    struct Case {
        const char* albumId;
        const char* tvid;
        const char* kwpid;
    } cases[] = {{"a1", "", "a1_12"}, {"a1", "7", "a1_12"}, {"a1", "77", "77_12"}, {"a1", "12345", "12345_12"}};
    for (const Case& c : cases) EXPECT_EQ(KWDownloadOperation::kwpidFor(c.albumId, c.tvid), c.kwpid) << c.tvid;
}

TEST_F(DownloadStoreTest, SortsByAlbumNameOrAddTime) {
    // By name the records run A, B, Z, which are 3, 1, 2; by time they run 1, 2, 3. Item 0 sorts
    // by name and item 1 by time, and false means descending. The plain list comes by name,
    // descending.
    add({{"album_id", "1"}, {"tv_id", "1"}, {"vid", "v"}, {"name", "B"}});
    add({{"album_id", "2"}, {"tv_id", "2"}, {"vid", "v"}, {"name", "Z"}});
    add({{"album_id", "3"}, {"tv_id", "3"}, {"vid", "v"}, {"name", "A"}});
    EXPECT_EQ(tvidsOf(store->allDownloadVideos()), (QStringList{"2", "1", "3"}));
    EXPECT_EQ(tvidsOf(store->getAllDownloadVideosSortByItem(0, false)), (QStringList{"2", "1", "3"}));
    EXPECT_EQ(tvidsOf(store->getAllDownloadVideosSortByItem(1, true)), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(tvidsOf(store->getAllDownloadVideosSortByItem(1, false)), (QStringList{"3", "2", "1"}));
}

}  // namespace
