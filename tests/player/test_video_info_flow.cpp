// The video-information and list fetch driven by the real player window
// controller, against the simulator and a recording engine.
#include "player/VideoInfoFetcher.h"

#include "foundation/AppGlobals.h"
#include "tests/player/FakePlayerEngine.h"
#include "player/KrelGLView.h"
#include "history/LocalVideoAccessor.h"
#include "history/PlayRecordDBManager.h"
#include "tests/player/PlayerTestSupport.h"
#include "player/PlayerWindowController.h"
#include "player/PlayerWindow.h"
#include "player/overlays/OverlayFrame.h"
#include "player/ScreenSaverInhibitor.h"
#include "foundation/VideosAlbumEngine.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// Plays catalogue videos through a real window controller and fetcher, then checks what reaches
// the request, the controller's lists and the engine's SetNextMovie call. The fixture supplies a
// fake engine, a screen saver backend that answers at once and databases under the test home. Each
// of its tests builds a request, plays it and mostly waits on counters raised by the fetcher's
// signals, because the replies arrive through the event loop. The last test stands apart: it takes
// the controller that PlayerController wires itself and drops a file on its picture.
class QuietSaver : public ScreenSaverBackend {
public:
    void inhibit(const QString&, const QString&, CookieHandler done) override { done(true, 1); }
    void uninhibit(quint32) override {}
};

class VideoInfoFlowTest : public PlayerSimTest {
protected:
    void SetUp() override {
        PlayerSimTest::SetUp();
        // A global flag that the offline test switches off, so it is set before each test and put
        // back in TearDown.
        isNetworkReachable = true;
        store = std::make_unique<PlayRecordDBManager>(home.path() + "/PlayRecord.sqlite");
        local = std::make_unique<LocalVideoAccessor>(home.path() + "/local.sqlite");
        pwc = std::make_unique<PlayerWindowController>();
        // The factory notes the raw pointer before ownership passes to the controller. The pointer
        // is good only while the controller keeps that engine.
        pwc->setEngineFactory([this] {
            auto fake = std::make_unique<FakePlayerEngine>();
            engine = fake.get();
            return fake;
        });
        // The fetcher is given the address of albums, so albums has to outlive the controller that
        // owns the fetcher. Its own raw pointer is taken before the move for the same reason as
        // the engine's.
        auto owned = std::make_unique<VideoInfoFetcher>(&albums);
        fetcher = owned.get();
        pwc->setInfoFetcher(std::move(owned));
        pwc->setPlayRecordStore(store.get());
        pwc->setLocalVideoAccessor(local.get());
        pwc->setScreenSaverInhibitor(std::make_unique<ScreenSaverInhibitor>(std::make_unique<QuietSaver>()));
        // Signals are only counted here. A test waits for a count and then reads the results from
        // the controller.
        QObject::connect(fetcher, &VideoInfoFetcher::videoListReady, [this](quint64, bool) { ++listsReady; });
        QObject::connect(fetcher, &VideoInfoFetcher::nextMoviePrepared, [this](quint64) { ++nextPrepared; });
        // Built but never shown: nothing here needs the picture.
        pwc->playerWindow();
        // Later code uses engine without a check, so a factory that has not run by now must stop
        // the test here.
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override {
        // The controller goes first, while the store, the accessor and the album engine it was
        // given pointers to still exist.
        pwc.reset();
        // The source is static and would carry over into the next test. The offline test's source
        // also captures a local list by reference, which is gone by now.
        VideoInfoFetcher::setFinishedDownloadsSource({});
        isNetworkReachable = true;
        PlayerSimTest::TearDown();
    }
    PlayInfoPtr request(qint64 tvId, qint64 category) {
        auto info = std::make_shared<PlayInfo>();
        QJsonObject album;
        // The lookup returns the episode and fills album as a second result, which gives the album
        // id below.
        const QJsonObject e = Catalogue::episode(sim.catalogue(), QString::number(tvId), &album);
        info->setAlbumId(Catalogue::idText(album.value("albumId")));
        info->setTvId(QString::number(tvId));
        info->setVid(KVid{e.value("vid").toString(), 2});
        // The list copies the vid just set, so setVid must come before this line.
        info->setVidlist({*info->vid()});
        info->setPlaySource("036000000");
        info->setCategoryId(category);
        info->setIsQueryPlaytime(false);
        return info;
    }
    // Plays `info` with the engine already past preparing.
    void play(const PlayInfoPtr& info) {
        pwc->playMovieByInfo(info, true);
        engine->setState(16);
    }
    // Looks only at the latest SetNextMovie call; earlier ones made during the same play are not
    // seen.
    QString nextTvId() const { return engine->lastArg("SetNextMovie").toMap().value("tvid").toString(); }

    VideosAlbumEngine albums;
    std::unique_ptr<PlayRecordDBManager> store;
    std::unique_ptr<LocalVideoAccessor> local;
    std::unique_ptr<PlayerWindowController> pwc;
    FakePlayerEngine* engine = nullptr;
    VideoInfoFetcher* fetcher = nullptr;
    // Both counters only grow. A test that plays more than once has to compare with an earlier
    // value or set the counter back to 0.
    int listsReady = 0;
    int nextPrepared = 0;
};

TEST_F(VideoInfoFlowTest, SeriesGetsItsInformationEpisodesAndNextEpisode) {
    const PlayInfoPtr info = request(seriesEpisode(2), 2);
    play(info);
    // The episode list, then the recommendations beside it (a series asks for both).
    ASSERT_TRUE(waitFor([this] { return nextPrepared >= 2; }, 15000));
    EXPECT_EQ(info->albumName(), QString::fromUtf8("山海长歌"));
    EXPECT_EQ(info->durationTime(), 4);
    EXPECT_TRUE(info->isDownload());
    EXPECT_TRUE(pwc->currentPlayVideoInfo().contains("\"st\":200"));
    EXPECT_EQ(pwc->currentVideoList().size(), 5);
    EXPECT_TRUE(pwc->isLongVideo());
    EXPECT_FALSE(pwc->recommendVideoList().isEmpty());
    EXPECT_EQ(info->area(), "c_squirrel");
    // Episode 2 is playing, so episode 3 must have been handed to the engine as the next one.
    EXPECT_EQ(nextTvId(), QString::number(seriesEpisode(3)));
    ASSERT_TRUE(pwc->nextPlayInfo());
    // The next item takes over the play source that request() gave the current one.
    EXPECT_EQ(pwc->nextPlayInfo()->playSource(), "036000000");
    EXPECT_EQ(engine->lastArg("SetNextMovie").toMap().value("start_time").toInt(), -1);
    // Type 1 goes with a next episode that is streamed; the offline test expects 6 for a
    // downloaded file.
    EXPECT_EQ(engine->lastArg("SetNextMovie").toMap().value("type").toInt(), 1);
    // Both lists were fetched by now, yet the video information was asked for only once.
    EXPECT_EQ(sim.requestsTo("/vi/").size(), 1u);
}

// The pages ask on the main thread, where no synchronous request may wait:
// the answer is the reply already fetched for the current video.
TEST_F(VideoInfoFlowTest, CurrentVideoInfoComesFromTheReplyFetchedForIt) {
    play(request(seriesEpisode(2), 2));
    ASSERT_TRUE(waitFor([this] { return !pwc->currentPlayVideoInfo().isEmpty(); }, 15000));
    const QString reply = pwc->currentPlayVideoInfo();
    EXPECT_TRUE(reply.contains("\"st\":200"));

    pwc->hideViewsForInit();  // the views of a new start clear the stored text
    // The count is taken after the stored text is cleared, so an equal count below proves that the
    // answer came without a new request.
    const size_t asked = sim.requestsTo("/vi/").size();
    EXPECT_EQ(pwc->currentPlayVideoInfo(), reply);
    EXPECT_EQ(sim.requestsTo("/vi/").size(), asked);

    // Another episode: not the reply of the one before, then its own.
    play(request(seriesEpisode(3), 2));
    // Read straight after play() with no wait between, since the new reply could fill the text as
    // soon as events run.
    EXPECT_EQ(pwc->currentPlayVideoInfo(), QString());
    ASSERT_TRUE(waitFor([this] { return !pwc->currentPlayVideoInfo().isEmpty(); }, 15000));
    EXPECT_NE(pwc->currentPlayVideoInfo(), reply);
    // Clearing the stored text again makes the next two checks read the kept reply, which must now
    // be the one for episode 3.
    pwc->hideViewsForInit();
    EXPECT_TRUE(pwc->currentPlayVideoInfo().contains("\"st\":200"));
    EXPECT_NE(pwc->currentPlayVideoInfo(), reply);
}

TEST_F(VideoInfoFlowTest, SingleFilmShowsRecommendations) {
    const qint64 film = 20286130101;
    const PlayInfoPtr info = request(film, 1);
    play(info);
    ASSERT_TRUE(waitFor([this] { return listsReady >= 1; }, 15000));
    EXPECT_FALSE(pwc->isLongVideo());
    EXPECT_EQ(info->area(), "c_squirrel") << "a film asks with the film area";
    const auto asked = sim.requestsTo("/recommend/videos");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().params.value("size"), "20");
    EXPECT_FALSE(pwc->guessYoulikeAttribute().isEmpty());
    EXPECT_FALSE(pwc->currentVideoList().isEmpty());
}

// The episode buttons follow the list once it has come.
TEST_F(VideoInfoFlowTest, TheArrivingEpisodeListSetsTheEpisodeButtons) {
    struct Row {
        const char* name;
        qint64 tvId, category;
        bool buttons;  // series shown and next-episode on; both start the other way
    } rows[] = {{"series", seriesEpisode(2), 2, true}, {"film", 20286130101, 1, false}};
    pwc->playerWindow()->resize(600, 400);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, so the second row must wait for a list beyond those already
        // counted.
        const int before = listsReady;
        play(request(row.tvId, row.category));
        OverlayFrame* frame = pwc->overlays();
        ASSERT_NE(frame, nullptr);
        PlayControlBar* bar = frame->controlBar();
        // Both buttons are first put in the state opposite to the expected one. For the series row
        // that means hidden and disabled, so a list that leaves them alone fails the checks.
        bar->hideSeriesButton(row.buttons);
        bar->setNextSerieButtonState(!row.buttons);
        ASSERT_TRUE(waitFor([&] { return listsReady > before; }, 15000));
        // The window is never shown, so isVisible() would be false for either row; isHidden()
        // reports the button's own setting.
        EXPECT_EQ(!bar->seriesButton()->isHidden(), row.buttons);
        EXPECT_EQ(bar->nextSerieButton()->isEnabled(), row.buttons);
    }
}

TEST_F(VideoInfoFlowTest, OfflineListComesFromFinishedDownloads) {
    isNetworkReachable = false;
    QList<std::pair<qint64, QString>> asked;
    VideoInfoFetcher::setFinishedDownloadsSource([&](qint64 category, const QString& album) {
        asked.append({category, album});
        return QList<FinishedDownloadEntry>{
            {album, "2", "第2集", {}, vidOf(seriesEpisode(2)), QString::number(seriesEpisode(2)), {}, "/dl/2.rvf", 2},
            {album, "2", "第4集", {}, vidOf(seriesEpisode(4)), QString::number(seriesEpisode(4)), {}, "/dl/4.rvf", 4},
        };
    });
    play(request(seriesEpisode(2), 2));
    ASSERT_TRUE(waitFor([this] { return listsReady >= 1; }, 15000));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], std::make_pair(qint64(2), QString::number(kSeriesAlbum)));
    EXPECT_TRUE(pwc->isLongVideo());
    ASSERT_EQ(pwc->currentVideoList().size(), 2);
    // The order counts places in the offline list, not episode numbers: with only episodes 2 and 4
    // downloaded, episode 4 is number 2.
    EXPECT_EQ(pwc->currentVideoList()[1]->videoorder(), 2);
    EXPECT_TRUE(sim.requestsTo("/r/dolv/").empty());
    // Episode 3 is not among the downloads, so the one after 2 is 4.
    EXPECT_EQ(nextTvId(), QString::number(seriesEpisode(4)));
    EXPECT_EQ(engine->lastArg("SetNextMovie").toMap().value("type").toInt(), 6) << "the next one is a file";

    // Without a download manager the offline list is empty, not made up.
    VideoInfoFetcher::setFinishedDownloadsSource({});
    // The first play already raised the counter, and without this the wait below would end at
    // once.
    listsReady = 0;
    play(request(seriesEpisode(3), 2));
    ASSERT_TRUE(waitFor([this] { return listsReady >= 1; }, 15000));
    EXPECT_TRUE(pwc->currentVideoList().isEmpty());
}

TEST_F(VideoInfoFlowTest, LateRepliesOfAnEarlierRequestAreDropped) {
    // The first request's video information arrives only after the second began.
    const PlayInfoPtr first = request(seriesEpisode(1), 2);
    const PlayInfoPtr second = request(20286120101, 4);
    // Only the first video's path gets this handler. The title and the album id 1 match neither
    // request, so a reply stored in the wrong place would show.
    sim.setHandler("GET", "/vi/" + first->tvId() + "/*", [](const SimRequest&) {
        SimReply reply = SimReply::json(QJsonObject{{"st", 200}, {"vn", "迟到的标题"}, {"aid", 1}});
        reply.delayMs = 300;
        return reply;
    });
    // The two plays follow each other without running events, so the second begins before the
    // delayed reply can be handled.
    play(first);
    play(second);
    ASSERT_TRUE(waitFor([this] { return sim.requestsTo("/vi/").size() == 2 && listsReady >= 1; }, 15000));
    // The condition is never true, so this just runs events for 500 ms, which outlasts the 300 ms
    // delay.
    waitFor([] { return false; }, 500);
    const QString late = QString::fromUtf8("迟到的标题");
    EXPECT_NE(first->tvName(), late);
    ASSERT_EQ(pwc->playinfo(), second);
    EXPECT_NE(second->tvName(), late) << "the late reply is not stored into the newer request";
    EXPECT_EQ(second->albumId(), "202861201");
    // The list on show must belong to the second request's album as well.
    for (const KVideoPtr& v : pwc->currentVideoList()) {
        EXPECT_EQ(v->albumIdText(), second->albumId());
    }
}

}  // namespace

namespace {

// The program's controller: the real window controller with this fetch, and
// files dropped on the picture checked like any other local file.
TEST(PlayerControllerWiring, DroppedFilesPassTheControllersChecks) {
    TestHome home;
    RecordingAlerts alerts;
    PlayerController controller;
    PlayerWindowController* pwc = controller.playerWindowController();
    ASSERT_NE(pwc, nullptr);
    // Nothing was injected yet, so this shows that PlayerController installs the fetcher by
    // itself.
    EXPECT_NE(dynamic_cast<VideoInfoFetcher*>(pwc->infoFetcher()), nullptr);
    // Replaced before playerWindow() is called, so that the window is built with the fake engine.
    pwc->setEngineFactory([] { return std::make_unique<FakePlayerEngine>(); });
    pwc->setScreenSaverInhibitor(std::make_unique<ScreenSaverInhibitor>(std::make_unique<QuietSaver>()));
    pwc->playerWindow();
    ASSERT_NE(pwc->hardDecodeMovieView(), nullptr);

    // The file really exists, so the refusal can only be due to its type.
    const QString notes = home.path() + "/notes.txt";
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    pwc->hardDecodeMovieView()->handleDroppedPaths({notes});
    ASSERT_EQ(alerts.requests.size(), 1u) << "refused without a confirmation";
    EXPECT_EQ(alerts.requests[0].informativeText, QString::fromUtf8("不支持播放该类型的文件"));
    EXPECT_TRUE(pwc->localVideoPath().isEmpty());
}

}  // namespace
