// The local store: keys, positions, lists and the page's JSON text.

#include "tests/history/HistoryFixture.h"
#include "platform/Sqlite.h"
#include "tests/support/LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace history_test;

namespace {

using PlayRecordStoreTest = HistoryTest;

// Covers the local play-record database: how a position is stored and found again, which saves
// share a row, what the lists leave out, the JSON text handed to the page, and opening files that
// are damaged or foreign. Tests write through save() or updatePlayRecord() and read through the
// store's queries, with all() showing every row of one user, including hidden ones. The fixture's
// clock moves on with each save, which is what newest-first order rests on. Tests that replace the
// store close it first and connect the new one to the engine again.
TEST_F(PlayRecordStoreTest, ResumePointIsTheSavedPositionInWholeSeconds) {
    struct Case {
        float ms;
        double seconds;
    };
    // Fractions are cut off, not rounded: 59999 gives 59, where rounding would give 60. A negative
    // position becomes 0. The four saves hit the same row, so each also checks that the previous
    // value is overwritten.
    for (const Case c : {Case{59999, 59}, Case{0, 0}, Case{1000, 1}, Case{-5, 0}}) {
        save(kSeries, kSeriesEp1, c.ms);
        const auto found = store->queryPlayrecordWithAlbumIdandTvid({kSeries, kSeriesEp1});
        ASSERT_TRUE(found.has_value()) << c.ms;
        EXPECT_EQ(found->videoPlayTime, c.seconds) << c.ms;
    }
    EXPECT_FALSE(store->queryPlayrecordWithAlbumIdandTvid({kSeries, kSeriesEp2}).has_value());
    // The query needs both album and episode; the album alone finds nothing even though a record
    // for it exists.
    EXPECT_FALSE(store->queryPlayrecordWithAlbumIdandTvid({kSeries}).has_value());
}

TEST_F(PlayRecordStoreTest, ResumePointBelongsToTheCurrentUserAndHidesDeletedRecords) {
    save(kSeries, kSeriesEp1, 30000);
    signIn();
    // The record was saved signed out, so it must not show up as the resume point of the user who
    // has just signed in.
    EXPECT_FALSE(store->queryPlayrecordWithAlbumIdandTvid({kSeries, kSeriesEp1}).has_value());
    // Offline, the deletion can just mark the row. The lookup then has to skip a row that still
    // exists, which is the case wanted here.
    isNetworkReachable = false;
    save(kSeries, kSeriesEp1, 40000);
    ASSERT_EQ(store->queryPlayrecordWithAlbumIdandTvid({kSeries, kSeriesEp1})->videoPlayTime, 40);
    store->deletePlayRecordWithAlbumId(kSeries, kSeriesEp1);
    EXPECT_FALSE(store->queryPlayrecordWithAlbumIdandTvid({kSeries, kSeriesEp1}).has_value());
    // A later save of the album brings the record back.
    save(kSeries, kSeriesEp1, 50000);
    EXPECT_EQ(store->queryPlayrecordWithAlbumIdandTvid({kSeries, kSeriesEp1})->videoPlayTime, 50);
    signOut();
    // The anonymous record was untouched by the saves at 40 and 50 and by the deletion, because
    // rows of different users are separate.
    EXPECT_EQ(store->queryPlayrecordWithAlbumIdandTvid({kSeries, kSeriesEp1})->videoPlayTime, 30);
}

TEST_F(PlayRecordStoreTest, RecordsAreKeyedBySourceOrElseByAlbum) {
    struct Save {
        int source;  // 1 local, 0 service
        // A QVariant, because local saves give the source id as text and service records give it
        // as a number. The last case checks that "6000123" and 6000123 meet in one row.
        QVariant sourceId;
        QString albumId;
    };
    struct Case {
        const char* name;
        Save first;
        Save second;
        int records;
    };
    // A usable source id decides the row, whatever the album. "0", empty text, 0 and negative
    // numbers are no source, and then the album decides. So source 6000123 with albums 100 and 200
    // gives one row, while source 0 with the same albums gives two.
    const Case cases[] = {
        {"LocalZeroGoesByAlbum", {1, "0", "100"}, {1, "0", "100"}, 1},
        {"LocalZeroOtherAlbum", {1, "0", "100"}, {1, "0", "200"}, 2},
        {"LocalEmptyIsNoKey", {1, "", "100"}, {1, "", "200"}, 2},
        {"LocalSourceSharedByAlbums", {1, "6000123", "100"}, {1, "6000123", "200"}, 1},
        {"ServiceZeroGoesByAlbum", {0, 0, "100"}, {0, 0, "200"}, 2},
        {"ServiceNegativeGoesByAlbum", {0, -3, "100"}, {0, -3, "200"}, 2},
        {"ServicePositiveGoesBySource", {0, 6000123, "100"}, {0, 6000123, "200"}, 1},
        {"ServiceRecordMeetsLocalSource", {1, "6000123", "100"}, {0, 6000123, "200"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the same ids, so rows left by one would be updated by the next and spoil
        // its count. The check that follows makes sure that nothing was left.
        store->deleteAllPlayRecords();
        ASSERT_TRUE(all(false).isEmpty());
        for (const Save& s : {c.first, c.second}) {
            store->updatePlayRecord(QVariantMap{{"sourceId", s.sourceId},
                                                {"albumId", s.albumId},
                                                {"tvId", s.albumId + "01"},
                                                {"videoName", "name"},
                                                {"channelId", 6},
                                                {"videoPlayTime", 10},
                                                {"addtime", kStart}},
                                    s.source);
            ++clock;
        }
        EXPECT_EQ(all(false).size(), c.records);
    }
}

// Splits the fields in two: episode, position, duration, picture, quality, purchase and time
// follow the latest save, while album name, source, category and terminal stay as first stored.
TEST_F(PlayRecordStoreTest, NextEpisodeUpdatesTheAlbumsRecordAndKeepsWhatWasFirstStored) {
    save(kSeries, kSeriesEp2, 120000, 2);
    const QDateTime firstTime = all(false).first().addTime;

    // Category 5 is not a long one, so the checks below would notice if it replaced the stored 2
    // or switched off isLongVideo.
    auto next = request(kSeries, kSeriesEp3, 5);
    next->setAlbumName("renamed");
    next->setPicUrl("http://127.0.0.1/p3.jpg");
    next->setIs1080P(true);
    next->setIsPurchase(true);
    next->setDurationTime(1800);
    store->updatePlayRecord(*next, 30500);

    const QList<PlayRecordEntity> records = all(false);
    ASSERT_EQ(records.size(), 1);
    const PlayRecordEntity& r = records.first();
    EXPECT_EQ(r.tvId, kSeriesEp3);
    EXPECT_EQ(r.tvName, "episode " + kSeriesEp3);
    EXPECT_EQ(r.videoId, "vid" + kSeriesEp3);
    EXPECT_EQ(r.videoPlayTime, 30);
    EXPECT_EQ(r.videoDuration, 1800);
    EXPECT_EQ(r.albumImageUrl, "http://127.0.0.1/p3.jpg");
    EXPECT_TRUE(r.is1080P);
    EXPECT_TRUE(r.isPurchase);
    // The time moves forward, so continuing a series brings its album back to the top of the list.
    EXPECT_GT(r.addTime, firstTime);
    EXPECT_EQ(r.albumName, "album " + kSeries);
    EXPECT_EQ(r.sourceId, "0");
    EXPECT_EQ(r.categoryId, 2);
    EXPECT_EQ(r.terminalId, 12);
    EXPECT_TRUE(r.isLongVideo);
}

// Each request lacks one half of what identifies a position, and both must be dropped without
// leaving a row.
TEST_F(PlayRecordStoreTest, RequestWithoutAlbumOrEpisodeIsNotSaved) {
    store->updatePlayRecord(*request("", kSeriesEp1), 1000);
    store->updatePlayRecord(*request(kSeries, ""), 1000);
    EXPECT_TRUE(all(false).isEmpty());
}

TEST_F(PlayRecordStoreTest, LongVideoFilterHidesShortCategories) {
    const struct {
        const char* albumId;
        // Albums 2 and 3 have the short categories 5 and 7. The rest remain, and reversing their
        // order of saving gives 5, 4, 1.
        qint64 category;
    } saves[] = {{"1", 2}, {"2", 5}, {"3", 7}, {"4", 11}, {"5", 1}};
    for (const auto& s : saves) save(s.albumId, QString(s.albumId) + "01", 1000, s.category);

    const auto longOnly = store->fetechPlayRecordsByLoginStatus(false, true);
    ASSERT_TRUE(longOnly.has_value());
    QStringList ids;
    for (const auto& r : *longOnly) ids << r.albumId;
    EXPECT_EQ(ids, QStringList({"5", "4", "1"}));  // newest first
    EXPECT_EQ(store->fetechPlayRecordsByLoginStatus(false, false)->size(), 5);

    for (qint64 category : {1, 2, 3, 4, 6, 11}) EXPECT_TRUE(PlayRecordDBManager::isLongVideo(category)) << category;
    // Unknown, zero and negative categories count as short, so a record without a category is
    // hidden by the filter.
    for (qint64 category : {0, 5, 7, 12, -1}) EXPECT_FALSE(PlayRecordDBManager::isLongVideo(category)) << category;
}

TEST_F(PlayRecordStoreTest, ListsAreCappedAtTwentyNewestFirst) {
    // Of 25 saves the newest 20 are listed, from album 25 down to album 6; the five oldest are
    // left out.
    for (int i = 1; i <= 25; ++i) save(QString::number(i), QString::number(i) + "01", 1000);
    const auto list = store->fetechPlayRecordsByLoginStatus(false, false);
    ASSERT_EQ(list->size(), 20);
    EXPECT_EQ(list->first().albumId, "25");
    EXPECT_EQ(list->last().albumId, "6");
}

// Callers test for a missing value to learn that there is nothing to show, so a query that finds
// no rows must not return an empty list.
TEST_F(PlayRecordStoreTest, NoMatchIsNothingRatherThanAnEmptyList) {
    EXPECT_FALSE(store->fetechPlayRecordsByLoginStatus(false, false).has_value());
    EXPECT_FALSE(store->fetechPlayRecordsForJSAndFeedback(false, false).has_value());
    EXPECT_FALSE(store->fetechNeedUploadPlayRecordsByLoginStatus(false).has_value());

    // The store now has a row, but in a short category and for the anonymous user, so the
    // long-video filter and the signed-in query must still find nothing.
    save("1", "101", 1000, 5);
    EXPECT_FALSE(store->fetechPlayRecordsByLoginStatus(false, true).has_value());
    EXPECT_FALSE(store->fetechPlayRecordsForJSAndFeedback(false, true).has_value());
    EXPECT_FALSE(store->fetechPlayRecordsByLoginStatus(true, false).has_value());
    ASSERT_TRUE(store->fetechPlayRecordsForJSAndFeedback(false, false).has_value());
}

TEST_F(PlayRecordStoreTest, PageJsonOfTheAnonymousUser) {
    save(kSeries, kSeriesEp1, 65000, 2);
    // The last argument is an empty source id. It has to come out as an empty string, not as "0"
    // and not as a missing member.
    save(kFilm, kFilmEp, 1000, 1, "");
    const std::optional<QString> text = store->fetechPlayRecordsForJSAndFeedback(false, false);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->contains('\n'));  // pretty-printed

    const QJsonArray array = QJsonDocument::fromJson(text->toUtf8()).array();
    ASSERT_EQ(array.size(), 2);
    const QStringList members{"addTime", "albumId", "albumName", "tvId", "tvName", "videoId", "videoDuration",
                              "videoPlayTime", "channelId", "bossStatus", "videoImageUrl", "isLogin", "isOnline",
                              "terminalId", "needUpload", "hasDeleted", "isLongVideo", "sourceId", "userId",
                              "exclusive", "is1080P", "is3D"};
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        // Together with the loop over the names, the count shows that there are no further
        // members, so a field added to the JSON has to be added here as well.
        EXPECT_EQ(o.size(), 22);
        for (const QString& m : members) EXPECT_TRUE(o.contains(m)) << m.toStdString();
        // The type is checked before the value, because toString() would also give empty text for
        // a null or a number.
        EXPECT_TRUE(o.value("userId").isString());
        EXPECT_EQ(o.value("userId").toString(), "");
        EXPECT_FALSE(o.value("isLogin").toBool());
        EXPECT_FALSE(o.value("hasDeleted").toBool());
        EXPECT_TRUE(o.value("needUpload").toBool());
        EXPECT_TRUE(o.value("bossStatus").isBool());
        EXPECT_TRUE(o.value("videoImageUrl").isString());  // no picture: the empty string
    }
    // The film was saved second, so it comes first and its time is one step after the start of the
    // clock.
    const QJsonObject newest = array.at(0).toObject();
    EXPECT_EQ(newest.value("albumId").toString(), kFilm);
    EXPECT_EQ(newest.value("sourceId").toString(), "");
    EXPECT_EQ(newest.value("addTime").toInteger(), kStart + 1);
    const QJsonObject older = array.at(1).toObject();
    EXPECT_EQ(older.value("videoPlayTime").toDouble(), 65);
    EXPECT_EQ(older.value("videoDuration").toDouble(), 2400);
    EXPECT_EQ(older.value("channelId").toInteger(), 2);
    EXPECT_EQ(older.value("terminalId").toInteger(), 12);
    EXPECT_TRUE(older.value("isLongVideo").toBool());
    EXPECT_TRUE(older.value("isOnline").toBool());
}

TEST_F(PlayRecordStoreTest, StoreKeepsItsRecordsAcrossRuns) {
    save(kSeries, kSeriesEp1, 42000);
    // Closes the database before it is opened again, so the value found below was read from the
    // file.
    store.reset();
    store = std::make_unique<PlayRecordDBManager>(home.path() + "/PlayRecord/PlayRecord.sqlite");
    // The two refer to each other. Without the second call the engine would keep a pointer to the
    // store that was just destroyed.
    store->setEngine(&engine);
    engine.setStore(store.get());
    EXPECT_EQ(store->queryPlayrecordWithAlbumIdandTvid({kSeries, kSeriesEp1})->videoPlayTime, 42);
}

TEST_F(PlayRecordStoreTest, UnopenableStoreFindsNothingAndKeepsNothing) {
    // A plain file stands where the path needs a folder, so the database can't be created,
    // whatever permissions the tests run with.
    QFile blocker(home.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PlayRecordDBManager broken(home.path() + "/blocked/PlayRecord.sqlite");
    EXPECT_FALSE(broken.isOpen());
    // Saving into a store that failed to open must do nothing, not crash.
    broken.updatePlayRecord(*request(kSeries, kSeriesEp1), 1000);
    EXPECT_FALSE(broken.fetechPlayRecordsByLoginStatus(false, false).has_value());
}

TEST_F(PlayRecordStoreTest, ADamagedStoreIsKeptAsideAndNewPlaysAreRecordedAgain) {
    const QString path = home.path() + "/PlayRecord/PlayRecord.sqlite";
    save(kSeries, kSeriesEp1, 42000);
    // The store has to let go of the file before it is overwritten.
    store.reset();
    {
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("not a database");
    }
    // The first start sets the damaged file aside and records a play. The second must find that
    // play, which shows that the replacement is a valid store and is not set aside in its turn.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        store = std::make_unique<PlayRecordDBManager>(path);
        store->setEngine(&engine);
        engine.setStore(store.get());
        ASSERT_TRUE(store->isOpen());
        if (start == 0) save(kSeries, kSeriesEp2, 7000);
        EXPECT_EQ(store->queryPlayrecordWithAlbumIdandTvid({kSeries, kSeriesEp2})->videoPlayTime, 7);
        store.reset();
    }
    QFile kept(path + ".corrupt");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "not a database");
    // The loop left the pointer empty, so a store is opened again before the fixture is torn down.
    store = std::make_unique<PlayRecordDBManager>(path);
}

TEST_F(PlayRecordStoreTest, AStoreOfAnotherSchemaAtItsVersionIsKeptAsideAndNamedInTheLog) {
    const QString path = home.path() + "/PlayRecord/PlayRecord.sqlite";
    store.reset();
    ASSERT_TRUE(QFile::remove(path));
    {
        SqliteDatabase other;
        ASSERT_TRUE(other.open(path));
        // Same table name but other columns, with the version set to 1 below. The version number
        // alone would accept this file, so the store has to look at the columns too.
        ASSERT_TRUE(other.executeScript("CREATE TABLE PlayRecordEntity (id INTEGER, title TEXT); INSERT INTO PlayRecordEntity VALUES (1, 'theirs')"));
        ASSERT_TRUE(other.setUserVersion(1));
    }
    QStringList logged;
    {
        // The capture covers just the opening of the store, so the messages counted below come
        // from there and not from later saves.
        LogCapture log;
        store = std::make_unique<PlayRecordDBManager>(path);
        logged = log.messages();
    }
    store->setEngine(&engine);
    engine.setStore(store.get());
    ASSERT_TRUE(store->isOpen());
    save(kSeries, kSeriesEp2, 7000);
    EXPECT_EQ(store->queryPlayrecordWithAlbumIdandTvid({kSeries, kSeriesEp2})->videoPlayTime, 7);
    // Exactly one message must name the set-aside file, so that its owner can find it.
    EXPECT_TRUE(logged.filter(path + ".corrupt").size() == 1) << logged.join("\n").toStdString();
    SqliteDatabase kept;
    ASSERT_TRUE(kept.open(path + ".corrupt"));
    // The foreign row is still readable, so the file was moved aside whole and not converted or
    // emptied.
    EXPECT_EQ(kept.queryValue("SELECT title FROM PlayRecordEntity")->toString(), "theirs");
}

TEST_F(PlayRecordStoreTest, ReadsFromManyThreadsAreSerialised) {
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        threads << QThread::create([this, t] {
            for (int i = 0; i < 20; ++i) {
                // Thread t uses albums t * 100 to t * 100 + 19, so no two threads share a row and
                // 4 times 20 saves must leave 80. A smaller number would mean that saves were
                // lost.
                store->updatePlayRecord(*request(QString::number(t * 100 + i), "1", 2), float(i * 1000));
                store->queryPlayrecordWithAlbumIdandTvid({QString::number(t * 100 + i), "1"});
            }
        });
        threads.last()->start();
    }
    for (QThread* thread : threads) {
        // A thread object may be deleted only after it has finished. The time limit turns a
        // deadlock in the store into a failed test instead of a hang.
        ASSERT_TRUE(thread->wait(20000));
        delete thread;
    }
    EXPECT_EQ(all(false).size(), 80);
}

}  // namespace
