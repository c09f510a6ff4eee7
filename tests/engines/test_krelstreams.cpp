#include "engines/krelsdk/KrelStreams.h"

#include <gtest/gtest.h>

namespace {

TEST(KrelStreamReply, ReadsTheServiceAnswer) {
    const QByteArray reply =
        "var ipadUrl={\"code\":\"A00000\",\"data\":{\"tvId\":101,\"vid\":\"ab12\","
        "\"url\":\"http://127.0.0.1:5/clips/clip-a-2.mp4\",\"vp\":{\"bt\":\"12\",\"et\":300},"
        "\"streams\":[{\"bid\":4,\"url\":\"http://127.0.0.1:5/clips/clip-a-4.mp4\",\"width\":640,\"height\":360},"
        "{\"bid\":1,\"url\":\"http://127.0.0.1:5/clips/clip-a-1.mp4\",\"width\":160,\"height\":90},"
        "{\"bid\":2,\"url\":\"http://127.0.0.1:5/clips/clip-a-2.mp4\",\"width\":320,\"height\":180}],"
        "\"preroll\":{\"url\":\"https://127.0.0.1:5/ad.mp4\",\"duration\":1500,\"click_through_url\":\"http://127.0.0.1:5/shop\"},"
        "\"try_and_see\":{\"end\":360000,\"tip_type\":\"2\"}}};";
    const KrelStreamSet set = KrelStreamSet::parse(reply);

    ASSERT_TRUE(set.ok);
    EXPECT_EQ(set.serverCode, QStringLiteral("A00000"));
    ASSERT_EQ(set.streams.size(), 3);
    // Ascending, whatever order the service lists them in.
    EXPECT_EQ(set.streams[0].bitStream, 1);
    EXPECT_EQ(set.streams[2].bitStream, 4);
    EXPECT_EQ(set.streams[2].width, 640);
    EXPECT_EQ(set.defaultUrl, QStringLiteral("http://127.0.0.1:5/clips/clip-a-2.mp4"));
    EXPECT_EQ(set.prerollUrl, QStringLiteral("https://127.0.0.1:5/ad.mp4"));
    EXPECT_EQ(set.prerollDurationMs, 1500);
    EXPECT_EQ(set.prerollClickUrl, QStringLiteral("http://127.0.0.1:5/shop"));
    EXPECT_EQ(set.data.value(QStringLiteral("vp")).toMap().value(QStringLiteral("bt")).toString(), QStringLiteral("12"));
    EXPECT_EQ(set.previewEndMs, 360000);
    EXPECT_EQ(set.previewTipType, QStringLiteral("2"));
    // A reply without a free preview plays the whole movie.
    EXPECT_EQ(KrelStreamSet::parse(R"({"code":"A00000","data":{"url":"http://127.0.0.1/a.mp4"}})").previewEndMs, 0);
}

TEST(KrelStreamReply, RefusesWhatCannotBePlayedSafely) {
    struct Case {
        const char* name;
        QByteArray reply;
        bool ok;
        QString serverCode;
        int streams;
        bool preroll;
    } cases[] = {
        {"bare JSON", R"({"code":"A00000","data":{"url":"http://127.0.0.1/a.mp4"}})", true, "A00000", 0, false},
        {"refused", R"(var ipadUrl={"code":"A00001"})", false, "A00001", 0, false},
        {"not JSON", "<html>502</html>", false, "", 0, false},
        {"empty", "", false, "", 0, false},
        {"script before the assignment", R"(alert(1);var ipadUrl={"code":"A00000","data":{"url":"http://127.0.0.1/a.mp4"}})",
         false, "", 0, false},
        // Local files and other protocols named by a reply are dropped.
        {"other schemes",
         R"({"code":"A00000","data":{"url":"file:///etc/passwd","streams":[{"bid":1,"url":"av://lavfi:sine"},)"
         R"({"bid":2,"url":"http://127.0.0.1/b.mp4"}],"preroll":{"url":"file:///tmp/ad.mp4"}}})",
         true, "A00000", 1, false},
        {"nothing playable", R"({"code":"A00000","data":{"streams":[{"bid":1,"url":"edl://x"}]}})", false, "A00000", 0, false},
        {"duplicate bit streams",
         R"({"code":"A00000","data":{"streams":[{"bid":1,"url":"http://127.0.0.1/1.mp4"},{"bid":1,"url":"http://127.0.0.1/x.mp4"}]}})",
         true, "A00000", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KrelStreamSet set = KrelStreamSet::parse(c.reply);
        EXPECT_EQ(set.ok, c.ok);
        EXPECT_EQ(set.serverCode, c.serverCode);
        EXPECT_EQ(set.streams.size(), c.streams);
        EXPECT_EQ(!set.prerollUrl.isEmpty(), c.preroll);
        for (const KrelStream& s : set.streams) {
            EXPECT_TRUE(s.url.startsWith(QStringLiteral("http://")));
        }
        EXPECT_FALSE(set.defaultUrl.startsWith(QStringLiteral("file:")));
    }
}

TEST(KrelStreamReply, PauseAdvertisementsWithWebAddressesOnly) {
    const KrelStreamSet set = KrelStreamSet::parse(
        R"({"code":"A00000","data":{"url":"http://127.0.0.1/a.mp4","pause_ad":[)"
        R"({"ad_id":1,"url":"file:///etc/passwd"},)"
        R"({"ad_id":2,"url":"http://127.0.0.1/p.png","click_through_url":"javascript:void"},)"
        R"({"ad_id":3,"url":"https://127.0.0.1/q.png","click_through_url":"https://127.0.0.1/shop"}]}})");
    EXPECT_EQ(set.pauseAdJson,
              QByteArray(R"({"pause_ad":[{"ad_id":2,"url":"http://127.0.0.1/p.png"},)"
                         R"({"ad_id":3,"click_through_url":"https://127.0.0.1/shop","url":"https://127.0.0.1/q.png"}]})"));
    EXPECT_TRUE(KrelStreamSet::parse(R"({"code":"A00000","data":{"url":"http://127.0.0.1/a.mp4"}})").pauseAdJson.isEmpty());
}

TEST(KrelStreamReply, OnlyPlainIdsGoIntoRequestPaths) {
    EXPECT_TRUE(KrelStreams::isSafeId(QStringLiteral("20260110101")));
    EXPECT_TRUE(KrelStreams::isSafeId(QStringLiteral("9f86d081884c7d659a2feaa0c55ad015")));
    for (const char* bad : {"", "..", "1/2", "1?x=2", "a b", "%2e%2e", "1#frag"}) {
        EXPECT_FALSE(KrelStreams::isSafeId(QString::fromLatin1(bad))) << bad;
    }
}

} // namespace

TEST(KrelStreamRequest, TheCookieGoesOverHttpsToEveryHostButLoopback) {
    struct Case {
        const char* host;
        const char* cookie;
        const char* url;
    };
    const Case cases[] = {
        {"http://cache.video.example.test", "ck", "https://cache.video.example.test/m/11/v1/?uuid=dev"},
        {"http://cache.video.example.test:80", "ck", "https://cache.video.example.test/m/11/v1/?uuid=dev"},
        {"http://10.1.2.3:8080", "ck", "https://10.1.2.3:8080/m/11/v1/?uuid=dev"},
        {"https://cache.video.example.test", "ck", "https://cache.video.example.test/m/11/v1/?uuid=dev"},
        {"http://cache.video.example.test", "", "http://cache.video.example.test/m/11/v1/?uuid=dev"},
        {"http://127.0.0.1:8080", "ck", "http://127.0.0.1:8080/m/11/v1/?uuid=dev"},
        {"http://localhost:8080", "ck", "http://localhost:8080/m/11/v1/?uuid=dev"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KrelStreams::requestUrl(c.host, "11", "v1", KrelViewer{"dev", c.cookie}).toString(), c.url)
            << c.host << " " << c.cookie;
    }
}
