#include "player/PlayerController.h"

#include "tests/player/PlayerTestSupport.h"
#include "tests/support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// Member order matters: the controller owns a window that writes into the log through a pointer,
// and members are destroyed in reverse, so the log declared before the controller outlives it.
class PlayerControllerTest : public PlayerSimTest {
protected:
    void SetUp() override {
        PlayerSimTest::SetUp();
        controller = std::make_unique<PlayerController>(std::make_unique<RecordingPlayerWindow>(&window));
        // Replaces the engine load with a counter, so a test can tell whether and how often a
        // request asked for the engine.
        controller->setEngineLoader([this] { ++engineLoads; });
    }
    // Requests that start no fetch leave the count at zero, so the wait also suits the direct and
    // dropped roads. A false result means the time ran out, and callers assert on it because the
    // log would not yet be final.
    bool waitForFetches() {
        return waitFor([this] { return controller->fetchesInFlight() == 0; }, 15000);
    }
    // The album id is left off the path, so a list request counts whichever album it names.
    std::vector<SimRequest> albumListRequests() const { return sim.requestsTo("/r/dolv/album/b/"); }

    RecordingPlayerWindow::Log window;
    std::unique_ptr<PlayerController> controller;
    int engineLoads = 0;
};

// ---- the roads of a play dictionary -------------------------------------------

TEST_F(PlayerControllerTest, EachDictionaryTakesItsRoad) {
    // Direct plays from the dictionary alone, Fetch costs exactly one album list request, and
    // Dropped neither loads the engine nor sends a list request.
    enum class Road { Direct, Fetch, Dropped };
    struct Case {
        const char* name;
        QVariantMap dictionary;
        Road road;
        qint64 playedTvId;  // 0: nothing plays
    };
    const QString album = QString::number(kSeriesAlbum);
    const QString tv3 = QString::number(seriesEpisode(3));
    // Fetch cases pin how an episode is chosen. With tvIndex "-1" and the tvid of episode 3,
    // tvIndex is used and tvid ignored; no entry has order -1, so the choice falls back to episode
    // 1. The direct cases need tvid, vid and channelid together, and channelid may be text or a
    // number.
    const Case cases[] = {
        {"albumid only: no order 0, so the first episode", {{"albumid", album}, {"playsource", "036000000"}},
         Road::Fetch, seriesEpisode(1)},
        {"tvid without vid: that episode", {{"albumid", album}, {"tvid", tv3}}, Road::Fetch, seriesEpisode(3)},
        {"tvid matching nothing: the first episode", {{"albumid", album}, {"tvid", "999"}}, Road::Fetch,
         seriesEpisode(1)},
        {"tvIndex -1 wins over tvid", {{"albumid", album}, {"tvid", tv3}, {"tvIndex", "-1"}}, Road::Fetch,
         seriesEpisode(1)},
        {"tvIndex picks by order", {{"albumid", album}, {"tvIndex", 4}}, Road::Fetch, seriesEpisode(4)},
        {"channelid alone is not enough", {{"albumid", album}, {"channelid", "2"}}, Road::Fetch, seriesEpisode(1)},
        {"tvid, vid and channelid play at once",
         {{"albumid", album}, {"tvid", tv3}, {"vid", "0123abcd"}, {"channelid", "2"}, {"playsource", "1"}},
         Road::Direct, seriesEpisode(3)},
        {"a downloaded file",
         {{"albumid", album}, {"tvid", tv3}, {"vid", "0123abcd"}, {"channelid", 2}, {"filename", "a.rvf"}},
         Road::Direct, seriesEpisode(3)},
        {"missing albumid", {{"tvid", tv3}, {"vid", "0123abcd"}, {"channelid", "2"}}, Road::Dropped, 0},
        {"unknown album", {{"albumid", "1"}}, Road::Fetch, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One controller serves all the cases, so the window log, server log and engine counter
        // are emptied each round; otherwise the counts below would include earlier cases.
        window = {};
        sim.clearRequests();
        engineLoads = 0;
        controller->playMovieByDic(c.dictionary);
        // The engine starts loading at the request, before any fetch.
        EXPECT_EQ(engineLoads, c.road == Road::Dropped ? 0 : 1);
        ASSERT_TRUE(waitForFetches());
        EXPECT_EQ(albumListRequests().size(), c.road == Road::Fetch ? 1u : 0u);
        if (c.playedTvId == 0) {
            EXPECT_TRUE(window.calls.isEmpty()) << "nothing is shown";
            // The checks below read the first played entry, which does not exist here. An unknown
            // album gets this far after a real fetch, while a missing albumid sends nothing.
            continue;
        }
        // The window must be shown before playback is handed to it; the list comparison checks the
        // order as well as the absence of further calls.
        ASSERT_EQ(window.calls, (QStringList{"show", "play"}));
        const PlayInfoPtr& info = window.played.front();
        EXPECT_TRUE(window.getVideoList.front());
        EXPECT_EQ(info->albumId(), album);
        EXPECT_EQ(info->tvId(), QString::number(c.playedTvId));
        ASSERT_TRUE(info->vid());
        EXPECT_EQ(info->vid()->version, 2);
        // Whichever road was taken, the list of vids holds just the one being played.
        EXPECT_EQ(info->vidlist(), QList<KVid>{*info->vid()});
        EXPECT_EQ(info->categoryId(), 2);
        // On the fetch road the vid, name and picture come from the chosen list entry, while
        // playsource is carried over from the dictionary. On the direct road the vid is the
        // dictionary's own "0123abcd".
        if (c.road == Road::Fetch) {
            EXPECT_EQ(info->vid()->video_id, vidOf(c.playedTvId));
            EXPECT_EQ(info->tvName(), episode(c.playedTvId).value("name").toString());
            EXPECT_TRUE(info->picUrl().endsWith(QString::number(c.playedTvId) + "_116_65.jpg")) << info->picUrl().toStdString();
            // Qt tells an empty string from a null one, and an online request must carry the
            // empty, non-null form.
            EXPECT_TRUE(info->filename().isEmpty() && !info->filename().isNull()) << "an online request";
            EXPECT_TRUE(info->isQueryPlaytime());
            EXPECT_EQ(info->playSource(), c.dictionary.value("playsource").toString());
        } else {
            EXPECT_EQ(info->vid()->video_id, "0123abcd");
            EXPECT_EQ(info->isRvfFile(), c.dictionary.contains("filename"));
        }
    }
}

TEST_F(PlayerControllerTest, AlbumListRequestIsAGetWithTheSourceKey) {
    controller->playMovieByDic({{"albumid", QString::number(kSeriesAlbum)}});
    ASSERT_TRUE(waitForFetches());
    const auto requests = albumListRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/r/dolv/album/b/" + QString::number(kSeriesAlbum) + "/json/");
    EXPECT_EQ(requests[0].query, srcQuery());
}

TEST_F(PlayerControllerTest, HostileAlbumIdStaysInsideItsPathSegment) {
    const QString hostile = "1/../../x?src=evil&y=1#frag";
    controller->playMovieByDic({{"albumid", hostile}});
    ASSERT_TRUE(waitForFetches());
    // Looks at every request rather than just album list ones, so a path that "../.." had moved
    // elsewhere would still be seen.
    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The value holds its own "?", "&" and "#". Left unescaped, "src=evil" would land in the query
    // and "#" would cut off the trailing "/json/"; both comparisons would then fail.
    EXPECT_EQ(requests[0].query, srcQuery()) << "nothing of the value became a query";
    EXPECT_EQ(requests[0].path, "/r/dolv/album/b/" + hostile + "/json/") << "the server saw it as one segment";
    EXPECT_TRUE(window.calls.isEmpty());
}

TEST_F(PlayerControllerTest, FailedOrEmptyListsShowNothing) {
    const QString album = QString::number(kSeriesAlbum);
    const QString path = "/r/dolv/album/b/" + album + "/json/";
    // Four ways to end up without an episode: a body that is not JSON despite status 200, an empty
    // video array, an object with no video_list, and an error status with no body.
    const SimReply replies[] = {
        SimReply::text("<html>busy</html>", 200),
        SimReply::json(QJsonObject{{"video_list", QJsonObject{{"video", QJsonArray{}}}}}),
        SimReply::json(QJsonObject{{"code", "A00000"}}),
        SimReply::text("", 503),
    };
    for (const SimReply& reply : replies) {
        sim.setReply("GET", path, reply);
        controller->playMovieByDic({{"albumid", album}});
        // Each fetch has to finish before the next reply is installed, or a request could be
        // answered with the wrong one.
        ASSERT_TRUE(waitForFetches());
    }
    // One request per round shows that a failure is not retried and does not stop later requests
    // from fetching.
    EXPECT_EQ(albumListRequests().size(), 4u);
    EXPECT_TRUE(window.calls.isEmpty());
}

// A fetch still running when a newer request is made must not replace it.
TEST_F(PlayerControllerTest, NewerRequestWinsOverASlowFetch) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // Holds the first fetch open until the test releases it. The fetch has to run off the calling
    // thread, since otherwise the first play call would block here and the release would not be
    // reached. The lambda uses the test's locals by reference, so it must finish before they go
    // out of scope.
    controller->setAlbumListFetcher([&](const QString& albumId) -> std::optional<QByteArray> {
        std::unique_lock lock(mutex);
        // The predicate covers a fetch that starts late: if the release was already set and
        // notified, the wait returns at once instead of missing the signal.
        released.wait(lock, [&] { return release; });
        const QJsonObject episodeEntry{{"tv_id", 11}, {"vid", "v11"}, {"video_order", 1}, {"categoryId", 2}};
        return QJsonDocument(QJsonObject{{"video_list", QJsonObject{{"video", QJsonArray{episodeEntry}}}}})
            .toJson();
    });
    controller->playMovieByDic({{"albumid", "10"}});
    // Has all the ids for the direct road, so it plays while album 10 is still being fetched.
    controller->playMovieByDic({{"albumid", "20"}, {"tvid", "21"}, {"vid", "v21"}, {"channelid", "2"}});
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(waitForFetches());
    // The late reply holds a playable episode 11, so a controller that did not discard it would
    // log a second play here.
    ASSERT_EQ(window.played.size(), 1u);
    EXPECT_EQ(window.played[0]->tvId(), "21");
}

// ---- building the request ----------------------------------------------------------

TEST(PlayDictionary, DirectRoadFields) {
    // The album id and channel are doubles on purpose: the id must turn into text without a
    // decimal point or exponent.
    const QVariantMap base{{"albumid", 202861101.0}, {"tvid", "20286110102"}, {"vid", "ab"}, {"channelid", 2.0}};
    const PlayInfoPtr plain = PlayerController::playInfoFromDictionary(base);
    EXPECT_EQ(plain->albumId(), "202861101") << "a number id reads as its digits";
    EXPECT_EQ(plain->categoryId(), 2);
    EXPECT_TRUE(plain->isQueryPlaytime()) << "absent keeps the look-up";
    EXPECT_FALSE(plain->isPurchase());
    EXPECT_EQ(plain->loadingType(), 0);
    EXPECT_TRUE(plain->picUrl().isNull()) << "no purl leaves the picture unset";
    EXPECT_FALSE(plain->isRvfFile());

    QVariantMap full = base;
    // Flags and numbers arrive as text here, so "0" has to read as false and "3" as 3.
    full.insert({{"isQueryPlaytime", "0"}, {"ispurchase", "1"}, {"loadingType", "3"}, {"purl", "http://p/a.jpg"},
                 {"name", "第2集"}, {"area", "t_area"}, {"playsource", "036000000"}, {"playtime", "99"}});
    const PlayInfoPtr info = PlayerController::playInfoFromDictionary(full);
    EXPECT_FALSE(info->isQueryPlaytime());
    EXPECT_TRUE(info->isPurchase());
    EXPECT_EQ(info->loadingType(), 3);
    EXPECT_EQ(info->picUrl(), "http://p/a.jpg");
    EXPECT_EQ(info->tvName(), QString::fromUtf8("第2集"));
    EXPECT_EQ(info->area(), "t_area");
    EXPECT_EQ(info->playSource(), "036000000");
    EXPECT_EQ(info->playTime(), "0") << "\"playtime\" is never read";
}

TEST(PlayDictionary, EpisodeChoiceFromTheList) {
    // The vid is built from the tv_id, 6 giving "v6", so a test can tell that both were taken from
    // the same entry. An undefined order leaves video_order out altogether.
    auto entry = [](QJsonValue tvId, QJsonValue order, const char* image = "http://h/a.jpg") {
        QJsonObject o{{"tv_id", tvId}, {"vid", "v" + tvId.toVariant().toString()}, {"video_image", image}};
        if (!order.isUndefined()) o.insert("video_order", order);
        return o;
    };
    auto reply = [](const QJsonArray& videos) {
        return QJsonDocument(QJsonObject{{"video_list", QJsonObject{{"video", videos}}}}).toJson();
    };
    struct Case {
        const char* name;
        QVariantMap dictionary;
        QJsonArray videos;
        const char* tvId;
    };
    // Without tvIndex or tvid the wanted order is 0, and an entry lacking an order counts as a
    // match: 5 is taken before the walk reaches 6, whose order really is 0. The text "06" differs
    // from "6", so that case falls back to the first entry, 5.
    const Case cases[] = {
        {"order 0 is chosen without tvid", {{"albumid", "1"}},
         {entry(5, 1), entry(6, 0), entry(7, 2)}, "6"},
        {"an entry without order ends the walk", {{"albumid", "1"}},
         {entry(5, QJsonValue::Undefined), entry(6, 0)}, "5"},
        {"order given as text", {{"albumid", "1"}, {"tvIndex", "2"}},
         {entry(5, "1"), entry(6, "2")}, "6"},
        {"tvid compares as text", {{"albumid", "1"}, {"tvid", "6"}},
         {entry(5, 1), entry(6, 2)}, "6"},
        {"tvid with a leading zero matches nothing", {{"albumid", "1"}, {"tvid", "06"}},
         {entry(5, 1), entry(6, 2)}, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayInfoPtr info = PlayerController::playInfoFromAlbumList(c.dictionary, reply(c.videos));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->tvId(), c.tvId);
        EXPECT_EQ(info->vid()->video_id, QString("v") + c.tvId);
    }

    // The size suffix goes in front of the final ".jpg" only, so a doubled extension keeps its
    // first one, and an address with another ending is left unchanged.
    const struct {
        const char* image;
        const char* expected;
    } pictures[] = {
        {"http://h/a.jpg", "http://h/a_116_65.jpg"},
        {"http://h/a.jpg.jpg", "http://h/a.jpg_116_65.jpg"},
        {"http://h/a.png", "http://h/a.png"},
    };
    for (const auto& p : pictures) {
        const PlayInfoPtr info = PlayerController::playInfoFromAlbumList({{"albumid", "1"}}, reply({entry(5, 0, p.image)}));
        EXPECT_EQ(info->picUrl(), p.expected);
    }
    // No episodes and unreadable input both give a null pointer, so callers must test the result
    // before using it.
    EXPECT_FALSE(PlayerController::playInfoFromAlbumList({{"albumid", "1"}}, reply({})));
    EXPECT_FALSE(PlayerController::playInfoFromAlbumList({{"albumid", "1"}}, "not json"));
}

// ---- local files ---------------------------------------------------------------------

TEST(PlayLocalMovie, OnlyExistingVideoFilesPlay) {
    TestHome home;
    RecordingAlerts alerts;
    RecordingPlayerWindow::Log log;
    PlayerController controller(std::make_unique<RecordingPlayerWindow>(&log));
    int engineLoads = 0;
    controller.setEngineLoader([&engineLoads] { ++engineLoads; });
    const QString folder = home.path();
    for (const char* name : {"film.mp4", "Film.MKV", "notes.txt", "film.srt"}) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A single byte is enough, because acceptance depends on the path and its extension and
        // not on real video content.
        file.write("x");
    }
    struct Case {
        QString path;
        bool plays;
        const char* informative;  // the alert when refused
    };
    // Existence is judged first and needs a regular file, so a folder and an empty path get the
    // same message as a missing file. The type is judged next by extension, ignoring case:
    // "Film.MKV" plays, while the subtitle file is refused.
    const Case cases[] = {
        {folder + "/film.mp4", true, nullptr},
        {folder + "/Film.MKV", true, nullptr},
        {folder + "/gone.mp4", false, "该视频路径不存在或已变更"},
        {QString(), false, "该视频路径不存在或已变更"},
        {folder, false, "该视频路径不存在或已变更"},
        {folder + "/notes.txt", false, "不支持播放该类型的文件"},
        {folder + "/film.srt", false, "不支持播放该类型的文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        log = {};
        alerts.requests.clear();
        engineLoads = 0;
        // Created anew in each round, so the count below covers this one call.
        LogCapture capture;
        controller.playLocalMovie(c.path, "02");
        // Every refusal says so in the log, once.
        EXPECT_EQ(capture.messages().filter("refused a local file").size(), c.plays ? 0 : 1)
            << capture.messages().join("\n").toStdString();
        // Only a file that plays loads the engine.
        EXPECT_EQ(engineLoads, c.plays ? 1 : 0);
        if (c.plays) {
            EXPECT_EQ(log.calls, (QStringList{"show", "local"}));
            // Both the path and the second argument reach the window unchanged.
            EXPECT_EQ(log.localFiles.front(), std::make_pair(c.path, QString("02")));
            EXPECT_TRUE(alerts.requests.empty());
            continue;
        }
        EXPECT_TRUE(log.calls.isEmpty()) << "the player window is not shown";
        ASSERT_EQ(alerts.requests.size(), 1u);
        EXPECT_EQ(alerts.requests[0].messageText, QString::fromUtf8("播放失败"));
        EXPECT_EQ(alerts.requests[0].informativeText, QString::fromUtf8(c.informative));
        // The refusal offers a single button, on the right; the left one stays without text.
        EXPECT_TRUE(alerts.requests[0].leftButtonText.isEmpty());
        EXPECT_EQ(alerts.requests[0].rightButtonText, QString::fromUtf8("确定"));
        EXPECT_EQ(alerts.requests[0].alertType, 2);
    }
}

TEST(PlayLocalMovie, BrowserIsAskedToCloseBeforeThePlayerShows) {
    TestHome home;
    RecordingPlayerWindow::Log log;
    PlayerController controller(std::make_unique<RecordingPlayerWindow>(&log));
    // Writes into the same log as the window, which makes the order between closing the browser
    // and showing the player visible.
    controller.setInAppBrowserCloser([&log] { log.calls << "browser"; });
    const QString path = home.path() + "/a.mp4";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    controller.playLocalMovie(path, "01");
    controller.playMovie(PlayerController::playInfoFromDictionary({{"albumid", "1"}}));
    // Local files and online requests both ask the browser to close, once per play and ahead of
    // "show".
    EXPECT_EQ(log.calls, (QStringList{"browser", "show", "local", "browser", "show", "play"}));
}

}  // namespace
