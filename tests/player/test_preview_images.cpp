// The preview-image store, the sprites cut into seek-preview thumbnails and
// the row of thumbnails over the slider.
#include "player/PreviewImageManager.h"
#include "player/overlays/DelayedRequests.h"
#include "player/overlays/PreviewSprites.h"
#include "player/overlays/PreviewThumbnails.h"
#include "platform/NotificationCenter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The fixtures' clock starts at this fixed UTC moment, so record ages are exact to the millisecond
// and don't depend on when the tests run.
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The store gets a clock that reads `now` at each call, so a test ages records by assigning `now`
// before or after a write. Because that clock holds `this`, a fixture must stay where it was
// built. The folder is declared before the store, which takes its path from it and goes away
// first.
struct StoreFixture {
    QTemporaryDir dir;
    QDateTime now = kNow;
    std::shared_ptr<PreviewImageManager> store =
        std::make_shared<PreviewImageManager>(dir.path() + "/", [this] { return now; });

    // Indices count from 0 while addresses and file names count from 1: index 0 of 4711 has an
    // address ending in _1.jpg and the file 4711_1.jpg. The last field, the date, stays empty for
    // the store to fill.
    PreviewImage record(const QString& tvid, int index, int count) const {
        return PreviewImage{tvid, index, QStringLiteral("http://h/p_160_90_%1.jpg").arg(index + 1), count,
                            PreviewImageManager::imageName(tvid, index), {}};
    }
    QString file(const QString& name) const { return dir.path() + "/" + name; }
    // The assertion inside ends this helper alone, not the test that called it. The default single
    // byte is enough where a test asks just whether the file exists.
    void touch(const QString& name, const QByteArray& bytes = "x") const {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// PNG loses nothing, so a pixel read back can be compared with the exact colour, even though the
// tests serve and store these bytes under .jpg names.
QByteArray pictureOf(const QColor& colour) {
    QImage image(PreviewSprites::kSpriteWidth, PreviewSprites::kSpriteHeight, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// No answer and an empty list both become an empty vector, so a case without an answer can simply
// expect {}. The order of the records is kept, which lets the callers check the sorting too.
std::vector<int> indicesOf(const std::optional<QList<PreviewImage>>& records) {
    std::vector<int> out;
    if (records) {
        for (const PreviewImage& r : *records) out.push_back(r.imageIndex);
    }
    return out;
}

// A set is complete when its indices run from 0 to count - 1. The shifted case has three records
// with a count of 3, yet index 0 is missing, so counting records alone would wrongly accept it.
TEST(PreviewImageStore, AnswersAVideoOnlyWhenItsSetIsComplete) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> records;  // index, count
        std::vector<int> answered;
    };
    for (const Case& c : {
             // Written as 2, 0, 1 and expected as 0, 1, 2: the answer comes in index order, not in
             // the order of writing.
             Case{"three of three", {{2, 3}, {0, 3}, {1, 3}}, {0, 1, 2}},
             Case{"a gap", {{0, 3}, {2, 3}}, {}},
             Case{"a count of 0", {{0, 0}}, {}},
             Case{"as many as counted but shifted", {{1, 3}, {2, 3}, {3, 3}}, {}},
             Case{"none", {}, {}},
         }) {
        SCOPED_TRACE(c.name);
        StoreFixture f;
        for (const auto& [index, count] : c.records) f.store->updatePreviewImage(f.record("4711", index, count));
        // This other video has a complete set of its own, so a lookup that failed to filter by
        // video would show up in the cases that expect nothing.
        f.store->updatePreviewImage(f.record("other", 0, 1));
        EXPECT_EQ(indicesOf(f.store->getPreviewImageByTVID("4711")), c.answered);
    }
}

// Video and index together identify a record. The first write, index 0 of 2, is an incomplete set;
// the second says index 0 of 1, so the answer holds exactly one record and a leftover duplicate
// would be noticed.
TEST(PreviewImageStore, AWriteReplacesTheRecordOfItsSprite) {
    StoreFixture f;
    f.store->updatePreviewImage(f.record("4711", 0, 2));
    f.now = kNow.addSecs(60);
    PreviewImage again = f.record("4711", 0, 1);
    again.url = "http://h/new_160_90_1.jpg";
    f.store->updatePreviewImage(again);
    const auto records = f.store->getPreviewImageByTVID("4711");
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1);
    EXPECT_EQ(records->first().url, "http://h/new_160_90_1.jpg");
    EXPECT_EQ(records->first().count, 1);
    // The record was passed in without a date, so this value comes from the store's clock at the
    // second write, 60 seconds after the first.
    EXPECT_EQ(records->first().date, kNow.addSecs(60));
}

TEST(PreviewImageStore, PurgesWhatIsStrictlyOlderThanSevenDays) {
    struct Case {
        const char* name;
        qint64 ageMs;
        bool fileThere;
        bool purged;
    };
    // The limit is kept in seconds but the cases need milliseconds, to put one record exactly on
    // the limit and another a single millisecond past it.
    const qint64 week = PreviewImageManager::kKeepSeconds * 1000;
    for (const Case& c : {
             Case{"exactly seven days", week, true, false},
             Case{"a millisecond more", week + 1, true, true},
             Case{"eight days", week + 86400000, true, true},
             Case{"eight days, its file already gone", week + 86400000, false, true},
             Case{"a day", 86400000, true, false},
         }) {
        SCOPED_TRACE(c.name);
        StoreFixture f;
        // The clock is set back before the write, which gives the record its age, and set to the
        // present again before the purge. Without the second step the record would have an age of
        // zero.
        f.now = kNow.addMSecs(-c.ageMs);
        f.store->updatePreviewImage(f.record("4711", 0, 1));
        if (c.fileThere) f.touch("4711_1.jpg");
        f.now = kNow;
        f.store->deleteOutofDataPreviewImages();
        EXPECT_EQ(f.store->getPreviewImageByTVID("4711").has_value(), !c.purged);
        // The file must share the fate of its record. In the case where the file is already gone,
        // the record must still be purged, so a failed removal may not stop the work.
        EXPECT_EQ(QFile::exists(f.file("4711_1.jpg")), c.fileThere && !c.purged);
    }
}

TEST(PreviewImageStore, NamesFilesOnlyFromSafeVideoIds) {
    // These ids hold separators, dots or a space, or are empty. An empty name is the answer that
    // says no file may be made for the id.
    for (const char* bad : {"../../etc/passwd", "a/b", "", "..", "a b", "x.jpg"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(PreviewImageManager::imageName(bad, 0).isEmpty());
    }
    EXPECT_EQ(PreviewImageManager::imageName("100200301", 2), "100200301_3.jpg");
    StoreFixture f;
    // The lookup takes a bare file name and puts it in the store's folder; a name with a relative
    // or absolute directory part gives an empty path.
    EXPECT_TRUE(f.store->filePath("../4711_1.jpg").isEmpty());
    EXPECT_TRUE(f.store->filePath("/tmp/4711_1.jpg").isEmpty());
    EXPECT_EQ(f.store->filePath("4711_1.jpg"), f.file("4711_1.jpg"));

    // A record that would point outside the folder is never written, so the
    // purge cannot remove a file there.
    f.now = kNow.addDays(-30);
    // Both temporary folders are made in the same parent, so "../" plus this folder's name leads
    // from the store's folder to the file below.
    QTemporaryDir outside;
    QFile victim(outside.path() + "/keep_1.jpg");
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.close();
    // Id and file name both carry the relative path, and with a count of 1 the record would be a
    // complete set. It is written with a clock 30 days back, well past the seven-day limit, so the
    // purge would act on it had it been stored.
    PreviewImage evil{"../" + QFileInfo(outside.path()).fileName() + "/keep", 0, "http://h/x.jpg", 1,
                      "../" + QFileInfo(outside.path()).fileName() + "/keep_1.jpg", {}};
    f.store->updatePreviewImage(evil);
    f.now = kNow;
    f.store->deleteOutofDataPreviewImages();
    EXPECT_TRUE(victim.exists());
}

// Eight threads write, read and purge at once, each under its own video id, and each must end with
// its ten records. The clock is shared but no thread changes it, so the purges see records of age
// zero and have nothing to remove.
TEST(PreviewImageStore, SerialisesUsesFromSeveralThreads) {
    StoreFixture f;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&f, t] {
            for (int i = 0; i < 10; ++i) {
                f.store->updatePreviewImage(f.record(QString::number(t), i, 10));
                // The answer is dropped on purpose: the set is incomplete until the tenth write,
                // and the call is here to overlap with the other threads' writes.
                f.store->getPreviewImageByTVID(QString::number(t));
                f.store->deleteOutofDataPreviewImages();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(indicesOf(f.store->getPreviewImageByTVID(QString::number(t))).size(), 10u);
}

TEST(PreviewImageStore, WithoutItsFileKeepsAnsweringForTheRun) {
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The folder is a file: no store file can be made there.
    PreviewImageManager store(dir.path() + "/blocked/");
    // With a count of 1 this single record is a complete set, so the lookup can answer it although
    // nothing could be stored under that path.
    store.updatePreviewImage(PreviewImage{"4711", 0, "http://h/a.jpg", 1, "4711_1.jpg", {}});
    EXPECT_EQ(indicesOf(store.getPreviewImageByTVID("4711")), std::vector<int>{0});
}

// --- sprites ----------------------------------------------------------------------------------

TEST(PreviewSprites, Geometry) {
    // One sprite covers 1000 seconds and a started one counts in full: 2500 s needs 3, and 86400 s
    // needs 87. Beyond one day, or at zero and below, the count is 0, which also keeps a huge
    // duration from asking for millions of sprites.
    for (const auto& [seconds, count] : std::vector<std::pair<qint64, int>>{
             {2500, 3}, {2000, 2}, {1, 1}, {0, 0}, {86400, 87}, {86401, 0}, {2147483647, 0}, {-5, 0}}) {
        EXPECT_EQ(PreviewSprites::spriteCount(seconds), count) << seconds;
    }
    struct Case {
        int time;
        int sprite;
        QRect rect;
    };
    // A sprite holds ten by ten pictures of 160 by 90, one for each 10 s. These rectangles count y
    // from the bottom, so the first row is at 810. Second 999 is picture 99, column 9 of row 9: x
    // = 1440, y = 810 - 9 * 90 = 0. At -10 the division gives sprite 0 but column -1, hence x =
    // -160.
    for (const Case& c : {Case{0, 0, {0, 810, 160, 90}}, Case{999, 0, {1440, 0, 160, 90}},
                          Case{1000, 1, {0, 810, 160, 90}}, Case{1015, 1, {160, 810, 160, 90}},
                          Case{-10, 0, {-160, 810, 160, 90}}}) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(PreviewSprites::spriteIndexForTime(c.time), c.sprite);
        EXPECT_EQ(PreviewSprites::rectForTime(c.time), c.rect);
    }
    // The image's own rows count from the top.
    EXPECT_EQ(PreviewSprites::imageRectForTime(0), QRect(0, 0, 160, 90));
    // Picture 99 again, now measured from the top: row 9 starts at 9 * 90 = 810, where the other
    // rectangle had 0.
    EXPECT_EQ(PreviewSprites::imageRectForTime(999), QRect(1440, 810, 160, 90));
}

TEST(PreviewSprites, AddressesInsertTheNumberBeforeTheLastJpg) {
    struct Case {
        const char* preview;
        int n;
        const char* address;
    };
    // The sprite number in the address is n + 1. A query after the ending is kept behind the
    // inserted part, and of two endings just the last one is split.
    for (const Case& c : {Case{"http://h/abc.jpg", 0, "http://h/abc_160_90_1.jpg"},
                          Case{"http://h/abc.jpg", 1, "http://h/abc_160_90_2.jpg"},
                          Case{"http://h/a.jpg.jpg", 0, "http://h/a.jpg_160_90_1.jpg"},
                          Case{"http://h/a.jpg?v=1", 2, "http://h/a_160_90_3.jpg?v=1"}}) {
        EXPECT_EQ(PreviewSprites::spriteAddress(c.preview, c.n), QString(c.address)) << c.preview;
    }
    // Without a .jpg there is no place for the number, so the result is no address at all instead
    // of a guess.
    EXPECT_FALSE(PreviewSprites::spriteAddress("http://h/abc.png", 0));
}

// Sprites with a queue of background work the test runs itself and a
// network that answers from a table.
struct SpritesFixture : StoreFixture {
    // Work collects here until settle() runs it, on the test's own thread. A test can also take it
    // out and run it late to choose the order in which builds finish.
    std::vector<std::function<void()>> background;
    QHash<QString, QByteArray> served;
    QStringList fetched;
    PreviewSprites sprites{store};

    SpritesFixture() {
        sprites.setBackground([this](std::function<void()> work) { background.push_back(std::move(work)); });
        sprites.setFetch([this](const QUrl& url, QObject*, std::function<void(std::optional<QByteArray>)> done) {
            fetched << url.toString();
            const auto it = served.constFind(url.toString());
            std::optional<QByteArray> body;
            // An address missing from the table leaves the body unset, which is how these tests
            // play a failed download.
            if (it != served.constEnd()) body = *it;
            // The reply is posted, not called from within the fetch, so the code under test has
            // returned from its request before the answer arrives, as with a real network.
            dispatchLater(std::move(done), body);
        });
    }
    // Static, so that the row test can send replies for its own sprites the same way. A reply runs
    // when the main thread next processes events.
    static void dispatchLater(std::function<void(std::optional<QByteArray>)> done, std::optional<QByteArray> body) {
        QMetaObject::invokeMethod(
            qApp, [done = std::move(done), body] { done(body); }, Qt::QueuedConnection);
    }
    // Runs the queued work (and what it queues) and the main thread's replies.
    void settle() {
        // Finished work can lead to a download, and its reply can queue further work, so one pass
        // is not enough. Ten rounds bound the loop without a test having to know how many steps a
        // build takes.
        for (int round = 0; round < 10; ++round) {
            std::vector<std::function<void()>> work;
            // The queue is emptied before its work runs, because that work may append to it, and
            // appending to a vector during a loop over it would invalidate the iterators.
            work.swap(background);
            for (auto& w : work) w();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }
    static PlayInfoPtr video(const QString& tvId, qint32 seconds, const QString& preview) {
        auto info = std::make_shared<PlayInfo>();
        info->setTvId(tvId);
        info->setDurationTime(seconds);
        info->setPreviewUrl(preview);
        return info;
    }
};

TEST(PreviewSprites, TakesTheSpritesFromThePreviewAddressAndKeepsThemOnDisk) {
    SpritesFixture f;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int n = 0; n < 3; ++n) f.served.insert(QStringLiteral("http://h/p_160_90_%1.jpg").arg(n + 1), pictureOf(colours[n]));
    // 2500 seconds need three sprites, so the address p.jpg must lead to exactly the three served
    // ones, _1 to _3.
    f.sprites.preparePreviewImages(SpritesFixture::video("4711", 2500, "http://h/p.jpg"));
    f.settle();
    EXPECT_EQ(f.sprites.bigImageCount(), 3);
    EXPECT_EQ(f.fetched, (QStringList{"http://h/p_160_90_1.jpg", "http://h/p_160_90_2.jpg", "http://h/p_160_90_3.jpg"}));
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        // Second n * 1000 + 5 lies in sprite n. Each sprite is filled with one colour, so any
        // pixel tells which sprite answered.
        EXPECT_EQ(f.sprites.bigImageByTime(n * 1000 + 5).pixelColor(5, 5), colours[n]);
        EXPECT_TRUE(QFile::exists(f.file(QStringLiteral("4711_%1.jpg").arg(n + 1))));
    }
    const auto records = f.store->getPreviewImageByTVID("4711");
    ASSERT_TRUE(records);
    EXPECT_EQ(indicesOf(records), (std::vector<int>{0, 1, 2}));
    // The count goes into each record, since the store answers a video only if its records add up
    // to that count.
    for (const PreviewImage& r : *records) EXPECT_EQ(r.count, 3);
    // Three sprites cover seconds 0 to 2999, so second 3000 is the first without a picture.
    EXPECT_TRUE(f.sprites.bigImageByTime(3000).isNull());

    // Passing no video clears the list, so pictures of the last video can't show up under the next
    // one.
    f.sprites.preparePreviewImages(nullptr);
    EXPECT_EQ(f.sprites.bigImageCount(), 0);
    EXPECT_TRUE(f.sprites.bigImageByTime(0).isNull());
}

// Sprite 1 has a record but no file. The video's own address differs from the stored ones, which
// shows that a complete stored set is used with the addresses in its records.
TEST(PreviewSprites, AStoredSetLoadsFromDiskAndRepairsAMissingFileAtItsPlace) {
    SpritesFixture f;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int n = 0; n < 3; ++n) {
        f.store->updatePreviewImage(f.record("4711", n, 3));
        if (n != 1) f.touch(QStringLiteral("4711_%1.jpg").arg(n + 1), pictureOf(colours[n]));
    }
    // Yellow, not the green of the colour table, so the check below can tell that this sprite came
    // from the network.
    f.served.insert("http://h/p_160_90_2.jpg", pictureOf(Qt::yellow));
    f.sprites.preparePreviewImages(SpritesFixture::video("4711", 2500, "http://h/other.jpg"));
    f.settle();
    EXPECT_EQ(f.fetched, QStringList{"http://h/p_160_90_2.jpg"});
    EXPECT_EQ(f.sprites.bigImageByTime(10).pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(f.sprites.bigImageByTime(1010).pixelColor(5, 5), QColor(Qt::yellow));
    EXPECT_EQ(f.sprites.bigImageByTime(2010).pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_TRUE(QFile::exists(f.file("4711_2.jpg")));
    const auto records = f.store->getPreviewImageByTVID("4711");
    ASSERT_TRUE(records);
    EXPECT_EQ(records->at(1).imageIndex, 1);
    // Index and count must survive the repair. A changed count would make the set incomplete and
    // cost a full download the next time.
    EXPECT_EQ(records->at(1).count, 3);
}

// The middle file exists but can't be decoded, and its address isn't served either. Its place must
// stay empty: a sprite is found by time / 1000, so closing the gap would move blue from seconds
// 2000 to 2999 down to 1000 to 1999.
TEST(PreviewSprites, AnUnreadableSpriteKeepsTheLaterOnesInTheirPlaces) {
    SpritesFixture f;
    for (int n = 0; n < 3; ++n) f.store->updatePreviewImage(f.record("4711", n, 3));
    f.touch("4711_1.jpg", pictureOf(Qt::red));
    f.touch("4711_2.jpg", "not a picture");
    f.touch("4711_3.jpg", pictureOf(Qt::blue));
    f.sprites.preparePreviewImages(SpritesFixture::video("4711", 2500, QString()));
    f.settle();
    EXPECT_EQ(f.sprites.listSize(), 3);
    EXPECT_FALSE(f.sprites.hasImageAt(1));
    EXPECT_EQ(f.sprites.bigImageByTime(2010).pixelColor(5, 5), QColor(Qt::blue));
}

TEST(PreviewSprites, ALateBuildNeverLandsInANewerVideosList) {
    SpritesFixture f;
    f.served.insert("http://h/a_160_90_1.jpg", pictureOf(Qt::red));
    f.served.insert("http://h/b_160_90_1.jpg", pictureOf(Qt::green));
    f.sprites.preparePreviewImages(SpritesFixture::video("1", 2500, "http://h/a.jpg"));
    std::vector<std::function<void()>> first;
    // Taking the queue away holds back the first video's build while the second video, one sprite
    // for 500 s, is prepared and finished.
    first.swap(f.background);
    f.sprites.preparePreviewImages(SpritesFixture::video("2", 500, "http://h/b.jpg"));
    f.settle();
    // The first video's build finishes only now.
    for (auto& work : first) work();
    f.settle();
    EXPECT_EQ(f.sprites.bigImageCount(), 1);
    EXPECT_EQ(f.sprites.listSize(), 1);
    EXPECT_EQ(f.sprites.bigImageByTime(0).pixelColor(5, 5), QColor(Qt::green));
    // The late build must notice that its video has been replaced before it asks the network;
    // dropping its result afterwards would not pass here.
    EXPECT_FALSE(f.fetched.contains("http://h/a_160_90_1.jpg"));
}

TEST(PreviewSprites, NothingWithoutAPreviewAddressOrAJpg) {
    for (const char* preview : {"", "http://h/p.png"}) {
        SpritesFixture f;
        f.sprites.preparePreviewImages(SpritesFixture::video("4711", 2500, preview));
        f.settle();
        EXPECT_EQ(f.sprites.listSize(), 0) << preview;
        EXPECT_TRUE(f.fetched.isEmpty());
    }
}

TEST(PreviewSprites, NothingForADurationOrAStoredSetNoVideoHas) {
    // A duration past a day, from the service or a copy of its record.
    SpritesFixture f;
    // This is the largest value the duration field can hold. The sprite count for it is 0, so
    // neither list entries nor requests may follow.
    f.sprites.preparePreviewImages(SpritesFixture::video("4711", 2147483647, "http://h/p.jpg"));
    f.settle();
    EXPECT_EQ(f.sprites.listSize(), 0);
    EXPECT_TRUE(f.fetched.isEmpty());
    // A stored set of more sprites than a day's video has is made again from the address.
    for (int n = 0; n < 200; ++n) f.store->updatePreviewImage(f.record("4712", n, 200));
    // The 200 records form a complete set, so the store would answer it, but a day's video has at
    // most 87 sprites. The list must come from the address: 2500 s gives three sprites and three
    // requests.
    f.sprites.preparePreviewImages(SpritesFixture::video("4712", 2500, "http://h/q.jpg"));
    f.settle();
    EXPECT_EQ(f.sprites.listSize(), 3);
    EXPECT_EQ(f.fetched.size(), 3);
}

// --- the row ----------------------------------------------------------------------------------

TEST(PreviewRow, LayoutAtWidth800) {
    // The 162-wide tiles are placed so that the selected one is centred on the pointer: at 400 it
    // starts at 319, and 319 + 81 = 400. It shows 125 s rounded down to 120, with neighbours 10 s
    // apart. Enlarging to 210 adds 24 on both sides, so 319 becomes 295. At the edges the enlarged
    // tile is held back, to x = -4 on the left and a right end of 804 = 594 + 210.
    struct Case {
        const char* name;
        double px, ms;
        std::vector<int> xs, times;
        int selected;
        QRectF enlarged;
    };
    for (const Case& c : {
             Case{"middle", 400, 125000, {-5, 157, 319, 481, 643, 805}, {100, 110, 120, 130, 140, 150}, 2,
                  {295, -4, 210, 149}},
             Case{"left edge", 50, 125000, {-4, 158, 320, 482, 644, 806}, {120, 130, 140, 150, 160, 170}, 0,
                  {-4, -4, 210, 149}},
             Case{"second tile", 100, 125000, {-143, 19, 181, 343, 505, 667}, {110, 120, 130, 140, 150, 160}, 1,
                  {-5, -4, 210, 149}},
             Case{"right edge", 700, 125000, {-172, -10, 152, 314, 476, 638}, {70, 80, 90, 100, 110, 120}, 5,
                  {594, -4, 210, 149}},
             // Before the start the tiles stay at the first picture.
             Case{"at the start", 100, 0, {-143, 19, 181, 343, 505, 667}, {0, 0, 10, 20, 30, 40}, 1,
                  {-5, -4, 210, 149}},
         }) {
        SCOPED_TRACE(c.name);
        const PreviewRowLayout row = PreviewRowLayout::make(800, c.px, c.ms, std::nullopt, 3600);
        EXPECT_EQ(row.count, 6);
        EXPECT_EQ(row.selected, c.selected);
        std::vector<int> xs, times;
        for (const auto& tile : row.tiles) {
            xs.push_back(tile.x);
            times.push_back(tile.time);
        }
        EXPECT_EQ(xs, c.xs);
        EXPECT_EQ(times, c.times);
        EXPECT_EQ(row.enlarged, c.enlarged);
    }
}

TEST(PreviewRow, TileTimesStayWithinTheVideo) {
    // 130 s: the last picture is the one of 120 s.
    const PreviewRowLayout row = PreviewRowLayout::make(800, 400, 125000, std::nullopt, 130);
    std::vector<int> times;
    for (const auto& tile : row.tiles) times.push_back(tile.time);
    // The selected tile, at place 2, shows 120. The three after it would be 130, 140 and 150, past
    // the last picture, so they repeat 120.
    EXPECT_EQ(times, (std::vector<int>{100, 110, 120, 120, 120, 120}));
}

TEST(PreviewRow, TheSelectedTipCarriesTheTimeAndANearHighlight) {
    const QString info = QStringLiteral("一二三四五六七八九十甲乙丙丁戊己庚辛壬癸");  // 20 characters
    struct Case {
        const char* name;
        std::optional<PreviewFocus> focus;
        QString tip;
    };
    // The tip carries the exact second under the pointer, 75, not the tile's 70. A highlight is
    // added when it is near, as at 3 s but not at 6 s, and cut to 13 characters plus dots if
    // longer. Without one the space after the time stays.
    for (const Case& c : {Case{"none", std::nullopt, "01:15 "},
                          Case{"3 s away", PreviewFocus{78, info}, "01:15 " + info.left(13) + "..."},
                          Case{"6 s away", PreviewFocus{81, info}, "01:15 "},
                          Case{"short", PreviewFocus{75, "高光"}, "01:15 高光"}}) {
        SCOPED_TRACE(c.name);
        const PreviewRowLayout row = PreviewRowLayout::make(800, 400, 75000, c.focus, 3600);
        EXPECT_EQ(row.tiles.at(size_t(row.selected)).tip, c.tip);
        // Other tiles show their own time: the selected tile stands for 70 s, and two places to
        // its left makes 50 s.
        EXPECT_EQ(row.tiles.at(0).tip, "00:50");
    }
}

TEST(PreviewRow, ShowsHoversAndClicksOverTheSlider) {
    SpritesFixture f;
    f.served.insert("http://h/p_160_90_1.jpg", pictureOf(Qt::red));
    QWidget window;
    window.resize(800, 500);
    // A clock that stands at 0, so no delay can run out by itself during the test.
    DelayedRequests requests([] { return qint64(0); });
    PreviewImageViewController row(&window, f.store, &requests);
    // The row owns its own sprites, so they have to be connected to the fixture's queue and table
    // separately; the fixture's sprites stay unused here.
    row.sprites().setBackground([&f](std::function<void()> work) { f.background.push_back(std::move(work)); });
    row.sprites().setFetch([&f](const QUrl& url, QObject* c, std::function<void(std::optional<QByteArray>)> done) {
        f.fetched << url.toString();
        SpritesFixture::dispatchLater(std::move(done), f.served.value(url.toString()));
    });
    row.placeContentView(800, 400);
    window.show();

    // Without sprites nothing shows.
    int shown = 0;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver("PREVIEW_IMAGES_HAS_SHOWN", &receiver,
                                                    [&shown](const Notification&) { ++shown; });
    // The pointer is at x = 400 and the time is 125000 ms, the same input as the "middle" layout
    // case, so tile 2 is the selected one.
    const QVariantMap at400{{"POINT", "{400, 10}"}, {"FLOATVALUE", 125000.0}};
    row.layoutRow(800, at400);
    EXPECT_TRUE(row.isHidden());
    EXPECT_EQ(shown, 0);

    // 900 seconds fit in one sprite, which holds the pictures for all six tiles, 100 to 150 s.
    row.preparePreviewImages(SpritesFixture::video("4711", 900, "http://h/p.jpg"));
    f.settle();
    row.layoutRow(800, at400);
    EXPECT_FALSE(row.isHidden());
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(row.showViewList().size(), 6);
    PreviewImageView* selected = row.showViewList().at(2);
    EXPECT_TRUE(selected->isSeleted());
    // The row's frames count y from the bottom, the widget's geometry from the top, against a
    // height of 145: 145 - (-4 + 149) = 0 for the enlarged tile and 145 - (0 + 94) = 51 for a
    // plain one.
    EXPECT_EQ(selected->rowFrame(), QRectF(295, -4, 210, 149));
    EXPECT_EQ(selected->geometry(), QRect(295, 0, 210, 149));
    EXPECT_EQ(row.showViewList().at(0)->geometry(), QRect(-5, 51, 162, 94));
    EXPECT_TRUE(selected->hasPicture());

    // Entering tile 4 enlarges it and shrinks tile 2 back.
    PreviewImageView* fourth = row.showViewList().at(4);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(fourth, &enter);
    // Tile 4 starts at 643 and grows by 24 to each side, as the selected tile did in the layout.
    EXPECT_EQ(fourth->rowFrame(), QRectF(643 - 24, -4, 210, 149));
    EXPECT_FALSE(selected->isSeleted());
    EXPECT_EQ(selected->rowFrame(), QRectF(319, 0, 162, 94));

    // A click posts the tile, which stands for its multiple of 10 s.
    QObject* clicked = nullptr;
    NotificationCenter::defaultCenter().addObserver("PREVIEW_IMAGE_MOUSEUP", &receiver,
                                                    [&clicked](const Notification& n) { clicked = n.object; });
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // A release is sent without a press before it, and that is enough to post the tile.
    QCoreApplication::sendEvent(selected, &release);
    EXPECT_EQ(clicked, selected);
    // The seek goes to the tile's own picture, 120 s in milliseconds, not to the 125000 the row
    // was laid out for.
    EXPECT_EQ(selected->seekTime(), 120000);
    // The notification centre is shared by the whole process, and the handlers write to locals of
    // this test, so they must be removed before those go away.
    NotificationCenter::defaultCenter().removeObserver(&receiver);
}

}  // namespace
