/*
 * Checks the video record: its starting values, the storing of its fields, the text form of the
 * album id and the sharing of one record. Records are held by shared pointer, so a change made
 * through one holder shows through the others. The journal may also be replaced on one thread
 * while another reads it.
 */
#include "foundation/KVideo.h"

#include <QList>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

TEST(KVideo, NewRecordStartsEmpty) {
    KVideo video;
    EXPECT_EQ(video.loadingType(), 0);
    EXPECT_TRUE(video.filePath().isEmpty());
    EXPECT_FALSE(video.filePath().isNull()) << "filePath starts as the empty text, not none";
    EXPECT_TRUE(video.vidlist().isEmpty());
    EXPECT_FALSE(video.isRecommended());
    EXPECT_FALSE(video.isPurchase());
    EXPECT_TRUE(video.journal().isNull());
    EXPECT_TRUE(video.tvId().isNull());
    EXPECT_TRUE(video.tvName().isNull());
    EXPECT_FALSE(video.albumId().isValid());
    EXPECT_EQ(video.videoorder(), 0);
    EXPECT_EQ(video.categoryId(), 0);
}

TEST(KVideo, FieldsRoundTrip) {
    KVideo video;
    video.setTvId("tv1");
    video.setVideoorder(7);
    video.setIsRecommended(true);
    video.setVidlist({KVid{"v1", 2}});
    video.setLoadingType(3);
    EXPECT_EQ(video.tvId(), "tv1");
    EXPECT_EQ(video.videoorder(), 7);
    EXPECT_TRUE(video.isRecommended());
    ASSERT_EQ(video.vidlist().size(), 1);
    EXPECT_EQ(video.vidlist().first(), (KVid{"v1", 2}));
    EXPECT_EQ(video.loadingType(), 3);
}

TEST(KVideo, AlbumIdFormatsAsTheReplyHeldIt) {
    struct Case {
        QVariant value;
        QString text;
    };
    // A double prints without decimals, so 202301.0 gives 202301. true prints as 1, where
    // QVariant's own text would be the word true, and an invalid value gives empty text.
    const Case cases[] = {
        {QVariant(qint64(202301)), "202301"},
        {QVariant(202301.0), "202301"},
        {QVariant(QString("a202")), "a202"},
        {QVariant(true), "1"},
        {QVariant(), ""},
    };
    for (const Case& c : cases) {
        KVideo video;
        video.setAlbumId(c.value);
        EXPECT_EQ(video.albumIdText(), c.text) << c.value.toString().toStdString();
        EXPECT_EQ(video.albumId(), c.value);
    }
}

TEST(KVideo, JournalSetLaterIsSeenThroughTheList) {
    QList<KVideoPtr> list{std::make_shared<KVideo>(), std::make_shared<KVideo>()};
    // Copies the pointer and not the record, so the list and held refer to the same video.
    KVideoPtr held = list.at(1);
    held->setJournal("2024-05-01");
    EXPECT_EQ(list.at(1)->journal(), "2024-05-01");
    EXPECT_TRUE(list.at(0)->journal().isNull());
}

TEST(KVideo, JournalReplacedFromAnotherThreadIsAlwaysWhole) {
    auto video = std::make_shared<KVideo>();
    // The texts differ in length and letter, so a mixture of both would equal neither.
    const QString a(500, QChar('a'));
    const QString b(700, QChar('b'));
    // Set before the writer starts, so that the first read already finds one of the two texts.
    video->setJournal(a);
    std::atomic<bool> stop{false};
    QThread* writer = QThread::create([&] {
        for (int i = 0; !stop.load(); ++i) video->setJournal(i % 2 ? a : b);
    });
    writer->start();
    for (int i = 0; i < 20000; ++i) {
        const QString seen = video->journal();
        ASSERT_TRUE(seen == a || seen == b);
    }
    stop = true;
    // The writer uses local variables by reference and must have ended before they go; a QThread
    // must not be deleted while it runs.
    writer->wait();
    delete writer;
}
