/*
 * Checks how a service reply about a video is written into a PlayInfo, and how lists of videos are
 * built, numbered and searched. Replies are mostly put together in place and handed to
 * applyVideoInfo, which changes only what the reply validly supplies; one test fetches its reply
 * from a simulated service first. The list tests feed small KVideo lists to the list functions and
 * compare ids and numbers, because the number of an entry, counted from 1, decides what plays
 * next.
 */
#include "player/VideoInfoFetcher.h"

#include "player/PlayModels.h"
#include "tests/player/PlayerTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <future>

namespace {

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// The number is taken as given, so a test can build lists with gaps or with the same id twice.
KVideoPtr entry(const QString& tvId, qint64 order) {
    auto video = std::make_shared<KVideo>();
    video->setTvId(tvId);
    video->setVideoorder(order);
    video->setVidlist({KVid{"v" + tvId, 2}});
    return video;
}

// Ids and numbers run together from 1: t1, t2 and so on. Another prefix keeps a second list apart
// from the first.
QList<KVideoPtr> numbered(int count, const QString& prefix = "t") {
    QList<KVideoPtr> list;
    for (int i = 1; i <= count; ++i) list << entry(prefix + QString::number(i), i);
    return list;
}

QStringList tvIds(const QList<KVideoPtr>& list) {
    QStringList ids;
    for (const KVideoPtr& v : list) ids << v->tvId() + "@" + QString::number(v->videoorder());
    return ids;
}

// ---- the reply -------------------------------------------------------------------

TEST(VideoInfoReply, StoresItsMembersIntoTheRequest) {
    // "aid" is a floating point number in JSON but must come out as plain digits, "202861101",
    // with no exponent or decimals. The "sid" of 0 marks an ordinary album, so its name comes from
    // "an" although "s" is there as well.
    const QJsonObject reply{
        {"st", 200}, {"vn", "新标题"}, {"fl", QJsonArray{QJsonObject{{"t", 30}, {"c", "高能"}}}},
        {"sid", 0}, {"aid", 202861101.0}, {"plg", 2700}, {"idl", true}, {"mdown", true},
        {"exclusive", true}, {"c", 2}, {"vu", "http://h/v.html"}, {"vpic", "http://h/p.jpg"},
        {"previewImageUrl", "http://h/prev.jpg"}, {"s", "节目源"}, {"an", "山海长歌"},
    };
    PlayInfo info;
    info.setTvName("旧标题");
    const auto result = VideoInfoFetcher::applyVideoInfo(json(reply), info);
    EXPECT_TRUE(result.accepted);
    EXPECT_TRUE(result.titleChanged);
    EXPECT_EQ(info.tvName(), QString::fromUtf8("新标题"));
    ASSERT_EQ(info.watchFocus().size(), 1);
    EXPECT_EQ(info.watchFocus()[0].toMap().value("t").toInt(), 30);
    EXPECT_EQ(info.sourceId(), "0");
    EXPECT_EQ(info.albumId(), "202861101");
    EXPECT_EQ(info.durationTime(), 2700);
    EXPECT_TRUE(info.isDownload());
    EXPECT_TRUE(info.isOnlyVIPDownload());
    EXPECT_TRUE(info.isExclusive());
    EXPECT_EQ(info.categoryId(), 2);
    EXPECT_EQ(info.playUrl(), "http://h/v.html");
    EXPECT_EQ(info.picUrl(), "http://h/p.jpg");
    EXPECT_EQ(info.previewUrl(), "http://h/prev.jpg");
    EXPECT_EQ(info.albumName(), QString::fromUtf8("山海长歌")) << "an ordinary album is named by \"an\"";
}

TEST(VideoInfoReply, EdgeCases) {
    struct Case {
        const char* name;
        QByteArray data;
        bool purchase;
        bool accepted;
        std::function<void(const PlayInfo&)> check;
    };
    // Several rows test number limits. 4294967496 is 2 to the power of 32 plus 200, so cutting it
    // to 32 bits would give a false status of 200. 3e9 is beyond a 32-bit int and counts as
    // missing, while 2147483647 fits one and is still refused as a duration. A bad member is
    // skipped alone and the reply stays accepted; only a bad status or unreadable data refuses the
    // whole reply.
    const Case cases[] = {
        {"st not 200 stores nothing", json({{"st", 404}, {"aid", 9}, {"vn", "x"}}), false, false,
         [](const PlayInfo& i) { EXPECT_EQ(i.albumId(), "1"); EXPECT_EQ(i.tvName(), "old"); }},
        {"not JSON", "<html>", false, false, [](const PlayInfo& i) { EXPECT_EQ(i.albumId(), "1"); }},
        {"a paid episode is never downloadable", json({{"st", 200}, {"idl", true}}), true, true,
         [](const PlayInfo& i) { EXPECT_FALSE(i.isDownload()); }},
        {"an empty title keeps the old one", json({{"st", 200}, {"vn", ""}}), false, true,
         [](const PlayInfo& i) { EXPECT_EQ(i.tvName(), "old"); }},
        {"a variety source is named by \"s\"", json({{"st", 200}, {"sid", 6000123}, {"s", "源"}, {"an", "专辑"}}),
         false, true,
         [](const PlayInfo& i) {
             EXPECT_EQ(i.sourceId(), "6000123");
             EXPECT_EQ(i.albumName(), QString::fromUtf8("源"));
         }},
        {"a script assignment in front", "var tvInfoJs=" + json({{"st", 200}, {"c", 6}}), false, true,
         [](const PlayInfo& i) { EXPECT_EQ(i.categoryId(), 6); }},
        {"wrapped in the envelope", json({{"code", "A00000"}, {"data", QJsonObject{{"st", 200}, {"plg", 4}}}}),
         false, true, [](const PlayInfo& i) { EXPECT_EQ(i.durationTime(), 4); }},
        {"an st too large for a number is no status", R"({"st":1e300,"aid":9})", false, false,
         [](const PlayInfo& i) { EXPECT_EQ(i.albumId(), "1"); }},
        {"an st that would wrap to 200 is no status", R"({"st":4294967496,"aid":9})", false, false,
         [](const PlayInfo& i) { EXPECT_EQ(i.albumId(), "1"); }},
        {"numbers out of range are missing", R"({"st":200,"plg":3e9,"c":-1e300})", false, true,
         [](const PlayInfo& i) {
             // The request never set these two, so the values of a fresh PlayInfo show that
             // nothing was stored.
             EXPECT_EQ(i.durationTime(), PlayInfo().durationTime());
             EXPECT_EQ(i.categoryId(), PlayInfo().categoryId());
         }},
        {"a duration no video has is refused", R"({"st":200,"plg":2147483647})", false, true,
         [](const PlayInfo& i) { EXPECT_EQ(i.durationTime(), PlayInfo().durationTime()); }},
        {"a negative duration is refused", R"({"st":200,"plg":-60})", false, true,
         [](const PlayInfo& i) { EXPECT_EQ(i.durationTime(), PlayInfo().durationTime()); }},
        {"a day long video keeps its duration", R"({"st":200,"plg":86400})", false, true,
         [](const PlayInfo& i) { EXPECT_EQ(i.durationTime(), 86400); }},
        {"absent members keep the request's values", json({{"st", 200}}), false, true,
         [](const PlayInfo& i) {
             EXPECT_EQ(i.albumId(), "1");
             EXPECT_EQ(i.picUrl(), "http://old/p.jpg");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayInfo info;
        info.setAlbumId("1");
        info.setTvName("old");
        info.setPicUrl("http://old/p.jpg");
        // Set before the reply is applied, because a paid video stays not downloadable even when
        // "idl" is true.
        info.setIsPurchase(c.purchase);
        const auto result = VideoInfoFetcher::applyVideoInfo(c.data, info);
        EXPECT_EQ(result.accepted, c.accepted);
        // This holds for every row: a title appears only in the refused reply and, empty, in the
        // one that keeps the old title.
        EXPECT_FALSE(result.titleChanged);
        c.check(info);
    }
}

TEST(VideoInfo, NamesOfAnyLengthAreCappedBeforeAnyViewHasThem) {
    for (int length : {20000, 300000}) {
        PlayInfo info;
        const QByteArray data = QJsonDocument(QJsonObject{{"st", 200}, {"vn", QString(length, 'v')},
                                                          {"an", QString(length, 'a')}}).toJson();
        const auto result = VideoInfoFetcher::applyVideoInfo(data, info);
        EXPECT_TRUE(result.titleChanged);
        // Both names are cut to their first 1024 characters, whatever length came in.
        EXPECT_EQ(info.tvName(), QString(1024, 'v')) << length;
        EXPECT_EQ(info.albumName(), QString(1024, 'a')) << length;
    }
}

class VideoInfoServiceTest : public PlayerSimTest {};

TEST_F(VideoInfoServiceTest, GetFromTheServiceWithEncodedIds) {
    const qint64 tv = seriesEpisode(2);
    auto fetch = [](QString tvId, QString vid) {
        // The fetch runs on a worker thread and get() waits for it, so the test receives the
        // finished reply.
        return std::async(std::launch::async, [=] { return VideoInfoFetcher::fetchViInfo(tvId, vid); }).get();
    };
    const std::optional<QByteArray> data = fetch(QString::number(tv), vidOf(tv));
    ASSERT_TRUE(data);
    PlayInfo info;
    const auto result = VideoInfoFetcher::applyVideoInfo(*data, info);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(info.albumId(), QString::number(kSeriesAlbum));
    EXPECT_EQ(info.tvName(), episode(tv).value("name").toString());
    EXPECT_TRUE(info.isDownload());

    const auto requests = sim.requestsTo("/vi/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].query, srcQuery());

    sim.clearRequests();
    // The ids hold characters that have a meaning in a URL. They must arrive inside the path, with
    // the query unchanged, which shows they were encoded. All requests are looked at, not just
    // those to "/vi/", so one that strayed to another path would be noticed.
    fetch("1?src=x&a=", "../../r/dolv");
    const auto hostile = sim.requests();
    ASSERT_EQ(hostile.size(), 1u);
    EXPECT_EQ(hostile[0].query, srcQuery());
    EXPECT_EQ(hostile[0].path, "/vi/1?src=x&a=/../../r/dolv/");
}

// ---- lists -----------------------------------------------------------------------

TEST(VideoLists, OfflineListIsNumberedFromOne) {
    const QList<FinishedDownloadEntry> downloads{
        {"100", "2", "第3集", "http://p/3.jpg", "v3", "103", "d3", "/dl/103.rvf", 3},
        {"100", "2", "第5集", QString(), "v5", "105", "d5", "/dl/105.rvf", 5},
    };
    const QList<KVideoPtr> list = VideoInfoFetcher::offlineVideoList(downloads);
    // The downloads are episodes 3 and 5, but the list numbers them 1 and 2 by their place,
    // leaving no gap for the search for the next entry.
    EXPECT_EQ(tvIds(list), (QStringList{"103@1", "105@2"}));
    EXPECT_EQ(list[0]->categoryId(), 2);
    EXPECT_EQ(list[0]->filePath(), "/dl/103.rvf");
    EXPECT_EQ(list[0]->vidlist(), (QList<KVid>{KVid{"v3", 2}}));
    EXPECT_TRUE(list[1]->videoImage().isEmpty());
    const PlayInfoPtr next = PlayInfo::createFromKVideo(*list[1]);
    EXPECT_EQ(next->filename(), "105.rvf") << "a finished download plays as a file";
    EXPECT_TRUE(VideoInfoFetcher::offlineVideoList({}).isEmpty());
}

TEST(VideoLists, VarietyListGetsThePlayingIssueAtItsHead) {
    PlayInfo playing;
    playing.setTvId("new");
    playing.setTvName("最新一期");
    playing.setAlbumId("9");
    // The playing issue goes in front and everything is numbered anew. The list holds 20 at most,
    // so t20 drops out of a full one, while 3 entries simply become 4. An issue already in the
    // list, like t2 below, leaves it as it was.
    const QList<KVideoPtr> full = VideoInfoFetcher::varietyListWithPlaying(numbered(20), playing);
    ASSERT_EQ(full.size(), 20);
    EXPECT_EQ(full.first()->tvId(), "new");
    EXPECT_EQ(full.first()->desc(), QString::fromUtf8("最新一期"));
    EXPECT_TRUE(full.first()->isRecommended());
    EXPECT_EQ(full.last()->tvId(), "t19") << "the 20th entry makes room";
    for (int i = 0; i < full.size(); ++i) EXPECT_EQ(full[i]->videoorder(), i + 1);

    EXPECT_EQ(VideoInfoFetcher::varietyListWithPlaying(numbered(3), playing).size(), 4);
    playing.setTvId("t2");
    EXPECT_EQ(tvIds(VideoInfoFetcher::varietyListWithPlaying(numbered(3), playing)),
              (QStringList{"t1@1", "t2@2", "t3@3"}));
}

TEST(VideoLists, NextEpisodeChoice) {
    const QList<KVideoPtr> episodes = numbered(5);
    const QList<KVideoPtr> recommended = numbered(3, "r");
    struct Case {
        const char* playing;
        bool withRecommendations;
        const char* next;  // empty: none
    };
    // The entry with the next number follows. After the last one, or when the playing id is not in
    // the list, the first recommendation comes, and without recommendations the episode numbered
    // 1.
    const Case cases[] = {
        {"t2", false, "t3"}, {"t5", false, "t1"}, {"t5", true, "r1"}, {"gone", false, "t1"},
        {"gone", true, "r1"}, {"t4", true, "t5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playing);
        const KVideoPtr next =
            VideoInfoFetcher::nextEpisode(c.playing, episodes, c.withRecommendations ? recommended : QList<KVideoPtr>());
        ASSERT_TRUE(next);
        EXPECT_EQ(next->tvId(), c.next);
    }
    EXPECT_FALSE(VideoInfoFetcher::nextEpisode("t1", {}, {}));
    // "b" has number 3 and there is no 4, so the search falls back to number 1, which is missing
    // too. The result is null and not simply the first entry.
    EXPECT_FALSE(VideoInfoFetcher::nextEpisode("b", {entry("a", 2), entry("b", 3)}, {})) << "no entry numbered 1";
}

TEST(VideoLists, LookupsStopAtTheFirstMatch) {
    // "a" is there twice, so the search by id gives its first number, 1, while the search by
    // number 3 still reaches the second one.
    const QList<KVideoPtr> list{entry("a", 1), entry("b", 2), entry("a", 3)};
    EXPECT_EQ(KVideoLookup::findVideoOrder(list, "a"), 1);
    EXPECT_EQ(KVideoLookup::findVideoOrder(list, "z"), -1);
    EXPECT_EQ(KVideoLookup::findVideoOrder({}, "a"), -1);
    EXPECT_EQ(KVideoLookup::findVideo(list, 3)->tvId(), "a");
    EXPECT_FALSE(KVideoLookup::findVideo(list, 0));
    const QList<KVid> vids{{"x", 1}, {"y", 2}, {"z", 2}};
    EXPECT_EQ(KVideoLookup::findVid(vids, 2)->video_id, "y");
    EXPECT_FALSE(KVideoLookup::findVid(vids, 3));
}

}  // namespace
