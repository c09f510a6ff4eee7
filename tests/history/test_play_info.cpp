// The play request shared by the player and the play-record store.

#include "foundation/KVideo.h"
#include "foundation/PlayInfo.h"

#include <gtest/gtest.h>

namespace {

// Pins down the values a play request starts with, the categories its predicates accept, and what
// it takes over when built from a list entry. The objects are plain values in memory, so no test
// depends on a service, a store or another test. Positions and source ids are text, and "0" stands
// for their unset state.
TEST(PlayInfoTest, FreshRequestDefaults) {
    const PlayInfo info;
    EXPECT_FALSE(info.isRvfFile());
    EXPECT_TRUE(info.isQueryPlaytime());
    EXPECT_EQ(info.playTime(), "0");
    EXPECT_EQ(info.sourceId(), "0");
    EXPECT_FALSE(info.vid().has_value());
    EXPECT_TRUE(info.albumId().isNull());
}

TEST(PlayInfoTest, CategoryPredicates) {
    struct Case {
        qint64 category;
        bool movie, recommend, shortVideo;
    };
    // The groups overlap: 15 is both recommended and short, 1 is both movie and short, while 11
    // and 14 belong to none of the three.
    const Case cases[] = {
        {1, true, false, true},   {2, false, true, false},  {6, false, true, false}, {11, false, false, false},
        {14, false, false, false}, {28, false, false, true}, {15, false, true, true},
    };
    for (const Case& c : cases) {
        PlayInfo info;
        info.setCategoryId(c.category);
        EXPECT_EQ(info.isMovie(), c.movie) << c.category;
        EXPECT_EQ(info.isGetRecommendVideolist(), c.recommend) << c.category;
        EXPECT_EQ(info.isShortVideo(), c.shortVideo) << c.category;
    }
    PlayInfo single;
    single.setCategoryId(111);
    EXPECT_TRUE(single.isSingleVideo());
    // An empty name counts as no file; any code that clears the name relies on this.
    single.setFilename("");
    EXPECT_FALSE(single.isRvfFile());
    single.setFilename("a.mp4");
    EXPECT_TRUE(single.isRvfFile());
}

TEST(PlayInfoTest, FromListEntry) {
    KVideo video;
    // Set as a number here and read back as text below.
    video.setAlbumId(qint64(202861101));
    video.setTvId("20286110102");
    video.setTvName("第2集");
    video.setCategoryId(2);
    video.setVideoImage("http://127.0.0.1/p.jpg");
    video.setIsPurchase(true);
    video.setLoadingType(3);
    video.setVidlist({KVid{"v1", 1}, KVid{"v2", 2}});
    video.setFilePath("/home/u/download/series/ep2.rvf");

    const auto info = PlayInfo::createFromKVideo(video);
    EXPECT_EQ(info->albumId(), "202861101");
    EXPECT_EQ(info->tvId(), "20286110102");
    ASSERT_TRUE(info->vid().has_value());
    EXPECT_EQ(info->vid()->video_id, "v2");
    EXPECT_EQ(info->vidlist().size(), 2);
    EXPECT_EQ(info->picUrl(), "http://127.0.0.1/p.jpg");
    EXPECT_TRUE(info->isPurchase());
    EXPECT_EQ(info->loadingType(), 3);
    // Just the last part of the path is kept, without the folders.
    EXPECT_EQ(info->filename(), "ep2.rvf");
    EXPECT_EQ(info->playTime(), "0");

    // Having a stream list is not enough to select a stream: without a file path, vid stays empty.
    KVideo online;
    online.setVidlist({KVid{"v1", 1}});
    const auto onlineInfo = PlayInfo::createFromKVideo(online);
    EXPECT_FALSE(onlineInfo->vid().has_value());
    EXPECT_FALSE(onlineInfo->isRvfFile());
}

}  // namespace
