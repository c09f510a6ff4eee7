// The bundled service simulator speaks the design: for each endpoint the
// program calls, the client's own code sends its request and reads the
// simulator's reply, and that reply holds every field the design names.

#include "account/LoginViewController.h"
#include "account/windows/LoginUserInfoViewController.h"
#include "download/DownloadDataStore.h"
#include "download/DownloadManager.h"
#include "download/VexoBinding.h"
#include "engines/krelsdk/KrelStreams.h"
#include "foundation/AppGlobals.h"
#include "foundation/CloudConfigureManager.h"
#include "foundation/PlayInfo.h"
#include "foundation/ServiceConfig.h"
#include "foundation/UpdateChecker.h"
#include "foundation/Utils.h"
#include "foundation/VideosAlbumEngine.h"
#include "history/FavouriteEngine.h"
#include "logging/KWLog.h"
#include "mainwindow/KwMainMenu.h"
#include "platform/HttpClient.h"
#include "platform/UserDefaults.h"
#include "player/overlays/ADMaskView.h"
#include "player/PlayerController.h"
#include "player/VideoInfoFetcher.h"
#include "search/SearchSuggestClient.h"
#include "tests/account/AccountFixture.h"
#include "tests/history/HistoryFixture.h"
#include "tests/support/Catalogue.h"
#include "tests/support/ServiceContract.h"
#include "tests/support/SimUpdateModule.h"
#include "tests/support/SimulatorFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Real client calls run against a local simulator, and contract::check compares the traffic with
// an entry giving the method, the path pattern and the expected keys or fields. Each entry also
// carries a closure that starts the call, and many of these closures report whether the client
// could use the reply. Callback-style calls are polled with waitFor, while blocking ones run
// through onWorker. The first tests cover video, player, configuration and usage-event requests;
// later ones build on the history and account fixtures. Several of those are chains, where the
// cookie, token or list item obtained in one check feeds the next.
class ServiceContractTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // A fatal failure in the base SetUp ends just that function, so it has to be tested for
        // here before going on.
        if (HasFatalFailure()) return;
        // Has to come before the test bodies, since many of their calls hand the reply back as a
        // return value and so wait for it inside the call.
        HttpClient::shared().acceptSyncRequests();
    }

    // An index outside the list gives an empty object, not a crash, because QJsonArray::at returns
    // an undefined value there. The tests use index 0 for the series and index 2 for the film.
    QJsonObject album(int i) const { return sim.catalogue().value("albums").toArray().at(i).toObject(); }
    QJsonObject firstEpisode(int albumIndex) const {
        return album(albumIndex).value("episodes").toArray().first().toObject();
    }
    // The catalogue's dated show.
    QJsonObject varietyShow() const {
        // Found by its type, so its place in the catalogue doesn't matter. With no such album the
        // result is empty, which the caller must test for.
        for (const QJsonValue& a : sim.catalogue().value("albums").toArray())
            if (a.toObject().value("videoType").toInt() == 2) return a.toObject();
        return {};
    }
    // The client's calls take ids as text, whereas the catalogue holds them as JSON values.
    static QString id(const QJsonValue& v) { return Catalogue::idText(v); }
    // The streams the engine resolves for an episode of the catalogue.
    KrelStreamSet streamsOf(const QJsonObject& episode, const KrelViewer& viewer = {}) {
        // Stays empty until the callback runs, so a set that reports an error ends the wait too.
        // If no answer comes in time, a default set goes back and the caller's own condition
        // decides the outcome.
        std::optional<KrelStreamSet> set;
        KrelStreams::resolveOverHttp(sim.baseUrl(), id(episode.value("tvId")), episode.value("vid").toString(), viewer,
                                     [&](const KrelStreamSet& s) { set = s; });
        waitFor([&] { return set.has_value(); });
        return set.value_or(KrelStreamSet{});
    }
};

}  // namespace

class ServiceContract : public ServiceContractTest {
protected:
    VideosAlbumEngine engine;
};

TEST_F(ServiceContract, EveryEndpointTheProgramCallsAnswersWhatTheDesignReads) {
    const QJsonObject series = album(0);
    const QJsonObject show = varietyShow();
    // Without a dated show, the variety entries would ask for empty ids and fail for a misleading
    // reason.
    ASSERT_FALSE(show.isEmpty());
    const QJsonObject seriesEpisode = firstEpisode(0);
    const QJsonObject showEpisode = show.value("episodes").toArray().first().toObject();
    const QString issueDate = showEpisode.value("issueDate").toString();

    const QStringList recommended{"albumId", "tvId", "name", "imageUrl", "channelId", "focus", "vid",
                                  "isPurchase", "velmProduced", "exclusive"};
    QStringList recommendFields{"attribute.eventId", "attribute.area", "attribute.bucket"};
    // The same ten names are expected on each listed video and on the reference video. For
    // example, albumId becomes both mixinVideos[].albumId and refer.albumId, which makes 23 fields
    // together with the three attributes.
    for (const QString& f : recommended) recommendFields << "mixinVideos[]." + f << "refer." + f;

    // An entry holds a label, the method, a pattern for the path, the reply's field paths and the
    // closure that makes the call. In a field path a dot enters an object and [] stands for the
    // elements of a list. The closures capture by reference and run in the loop after the table,
    // so the values they use must stay alive until then.
    const contract::Endpoint endpoints[] = {
        // Album and video-list client.
        {"album episode list", "GET", "/r/dolv/videos/album/[^/]+/json/",
         {"video[].album_id", "video[].tv_id", "video[].tv_name", "video[].video_image", "video[].category_id",
          "video[].desc", "video[].is_purchase", "video[].vid", "video[].effect"},
         [&] {
             // Empty means no answer yet, which keeps an unanswered call apart from an answer with
             // no videos. The count is read after the wait has succeeded, so it is never read
             // while empty.
             std::optional<int> count;
             engine.getAlbum(id(series.value("albumId")), [&](const QList<KVideoPtr>& v) { count = int(v.size()); }, {});
             return waitFor([&] { return count.has_value(); }) && *count > 0;
         }},
        {"variety episode list", "GET", "/r/dolv/videos/source/[^/]+/[^/]+/json/",
         {"video[].album_id", "video[].tv_id", "video[].tv_name", "video[].video_image", "video[].category_id",
          "video[].desc", "video[].vid"},
         [&] {
             std::optional<int> count;
             // A dated show is addressed by its source id, not its album id, together with an
             // episode and the category.
             engine.getVarietyAlbum(id(show.value("sourceId")), id(showEpisode.value("tvId")), id(show.value("categoryId")),
                                    [&](const QList<KVideoPtr>& v) { count = int(v.size()); }, {});
             return waitFor([&] { return count.has_value(); }) && *count > 0;
         }},
        {"recommendation list", "GET", "/recommend/videos", recommendFields,
         [&] {
             // The videos are ignored here, as the field list already covers them. What matters is
             // that the attributes reach the callback, since the usage event is built from them.
             std::optional<QVariantMap> attribute;
             engine.getRecommend(id(seriesEpisode.value("tvId")), "m_lizard", id(series.value("categoryId")), 6,
                                 [&](const QList<KVideoPtr>&, const QVariantMap& a) { attribute = a; }, {});
             return waitFor([&] { return attribute.has_value(); }) && attribute->contains("eventId");
         }},
        // Variety-show year, month and episode queries.
        {"variety years and months", "GET", "/sdlst/[^/]+/[^/]+/", {"code", "timestamp", "count", "data.*"},
         [&] {
             std::optional<QJsonValue> reply;
             // A separate flag is needed because the callback may deliver an empty optional.
             // Testing the reply alone could not tell a failed request from one still running.
             bool called = false;
             Utils::queryYearAndMonthInfoByChannelId(id(show.value("categoryId")), id(show.value("sourceId")),
                                                     [&](const std::optional<QJsonValue>& r) {
                                                         reply = r;
                                                         called = true;
                                                     });
             // Years and months come as an object in the envelope's data, whereas the issues of a
             // month, in the next entry, come as an array.
             return waitFor([&] { return called; }) && reply && Utils::envelopeData(*reply).isObject();
         }},
        {"variety issues of a month", "GET", "/sdvlst/[^/]+/[^/]+/[0-9]{6}/",
         {"code", "data[].tvId", "data[].tvYear", "data[].tvSbtitle", "data[].videoName", "data[].vid", "data[].desc",
          "data[].timeLength", "data[].tvPicUrl", "data[].mdown"},
         [&] {
             std::optional<QJsonValue> reply;
             bool called = false;
             // The year is the first four characters of the date and the month the two after the
             // first separator. An issue date of 2015-03-08 gives 2015 and 03, which fill the six
             // digits in the path, 201503.
             Utils::queryVarietyDetailInfoByChannelId(id(show.value("categoryId")), id(show.value("sourceId")),
                                                      issueDate.left(4), issueDate.mid(5, 2),
                                                      [&](const std::optional<QJsonValue>& r) {
                                                          reply = r;
                                                          called = true;
                                                      });
             return waitFor([&] { return called; }) && reply && Utils::envelopeData(*reply).isArray();
         }},
        // The album information the downloads read (the choosers, the search
        // tile, the old list's import).
        {"album information", "POST", "/r/dolv/album/b/[^/]+/json/",
         {"id", "name", "album.category_id", "album.mdown", "album.sets_count", "album.is_purchase",
          "video_list.video[].album_id", "video_list.video[].tv_id", "video_list.video[].is_purchase",
          "video_list.video[].mdown", "video_list.video[].vid", "video_list.video[].tv_name",
          "video_list.video[].short_title", "video_list.video[].play_length", "video_list.video[].video_image",
          "video_list.video[].desc", "video_list.video[].video_order", "video_list.video[].category_id"},
         [&] {
             std::optional<QJsonObject> info;
             // The result is read on the very next line, so this relies on onWorker coming back
             // after the job has finished. The same holds for the other closures that capture a
             // local result this way.
             onWorker([&] { info = Utils::queryAlbumInfoByAlbumIdUsingDolv(id(series.value("albumId"))); });
             return info && info->contains("video_list");
         }},
        {"album information of a dated show", "POST", "/r/dolv/album/b/[^/]+/json/",
         {"id", "name", "album.source_code", "album.category_id", "album.id", "album.name", "album.pic_url",
          "album.desc"},
         [&] {
             std::optional<QJsonObject> info;
             // The same call as for the series, but a dated show is recognised by the source code
             // in its album record, so the video list isn't asked for here.
             onWorker([&] { info = Utils::queryAlbumInfoByAlbumIdUsingDolv(id(show.value("albumId"))); });
             return info && info->value("album").toObject().contains("source_code");
         }},
        {"video ids by definition", "POST", "/r/dolv/videos/album/[^/]+/json/",
         {"video[].tv_id", "video[].vid_list.vid[].version", "video[].vid_list.vid[].video_id"},
         [&] {
             // The folder lies under the test's own home and is created before the store is opened
             // on it.
             QDir().mkpath(home.path() + "/download");
             DownloadDataStore store(home.path() + "/download");
             DownloadManager::Services services;
             services.downloadFolder = home.path() + "/download/";
             // Settings are supplied as a function, so the manager gets a fixed stream choice
             // without touching real preferences.
             services.settings = [] { return QVariantMap{{"downloadBitStream", 4}}; };
             // Declared after the store it points to, so it is destroyed first.
             DownloadManager manager(&store, services);
             std::optional<QJsonArray> list;
             onWorker([&] { list = manager.getVidListByAlbumId(id(series.value("albumId"))); });
             // Two steps are checked: the list has to arrive, and then the manager has to find a
             // video id in it for the series' first episode. The second step is skipped when there
             // is no list.
             return list && manager.matchVidFromList(*list, id(seriesEpisode.value("tvId"))).has_value();
         }},
        // The player: the video information and the album's list by order.
        {"video information (player)", "GET", "/vi/[^/]+/[^/]+/",
         {"st", "vn", "fl", "sid", "aid", "plg", "idl", "mdown", "exclusive", "c", "vu", "previewImageUrl", "s", "an"},
         [&] {
             // Fetching and reading are separate functions in the client. The raw bytes are
             // fetched first and then applied to a blank PlayInfo, which must be accepted for the
             // entry to pass.
             std::optional<QByteArray> data;
             onWorker([&] { data = VideoInfoFetcher::fetchViInfo(id(seriesEpisode.value("tvId")), seriesEpisode.value("vid").toString()); });
             if (!data) return false;
             PlayInfo info;
             return VideoInfoFetcher::applyVideoInfo(*data, info).accepted;
         }},
        {"album list by order (player)", "GET", "/r/dolv/album/b/[^/]+/json/",
         {"video_list.video[].tv_id", "video_list.video[].vid", "video_list.video[].video_order",
          "video_list.video[].tv_name", "video_list.video[].is_purchase", "video_list.video[].categoryId"},
         [&] {
             // This path is also used for the album information above, but with GET instead of
             // POST and another set of fields. The bytes must then convert into play information
             // for the same album id.
             std::optional<QByteArray> data;
             onWorker([&] { data = PlayerController::fetchAlbumList(id(series.value("albumId"))); });
             return data && PlayerController::playInfoFromAlbumList({{"albumid", id(series.value("albumId"))}}, *data);
         }},
        // The engine's play address, with a film's pre-roll, and the skip panel over advertisements.
        {"play address", "GET", "/m/[^/]+/[^/]+/",
         {"code", "data.url", "data.streams[].bid", "data.streams[].url", "data.streams[].width",
          "data.streams[].height", "data.pause_ad[].url", "data.pause_ad[].click_through_url"},
         [&] { return streamsOf(firstEpisode(0)).ok; }},
        {"play address of a film", "GET", "/m/[^/]+/[^/]+/",
         {"code", "data.url", "data.preroll.url", "data.preroll.duration", "data.preroll.click_through_url"},
         [&] { return !streamsOf(firstEpisode(2)).prerollUrl.isEmpty(); }},
        {"play address of a paid episode, signed out", "GET", "/m/[^/]+/[^/]+/",
         {"code", "data.url", "data.try_and_see.end", "data.try_and_see.tip_type"},
         [&] { return streamsOf(firstEpisode(2), {QStringLiteral("device-1"), QString()}).previewEndMs > 0; }},
        {"advertisement skip panel", "GET", "/mixin/resources/[0-9]+", {"items[].kvs.picurl", "items[].kvs.url"},
         [&] {
             UserDefaults defaults(home.path() + "/defaults.plist");
             ADMaskView mask(&defaults, {});
             // Nothing is returned by the request, so the result is observed through the skip
             // address, which is empty until the reply has been read.
             mask.requestResources();
             return waitFor([&] { return !mask.skipAdUrl().isEmpty(); });
         }},
        // Cloud files, the web-play policy and the page conversion.
        {"player cloud configuration", "GET", "/ext/common/mac/global_player_configure.json",
         {"version", "hard_soft_decode", "bitstreams", "player_error", "player_tips", "loading_image"},
         [&] {
             std::optional<QByteArray> data;
             onWorker([&] { data = CloudConfigureManager::downloadFromNet(CloudConfigureManager::remoteAddress()); });
             // The download hands back raw bytes, so an error page would also count as data.
             // Parsing it as a JSON object rules that out.
             return data && QJsonDocument::fromJson(*data).isObject();
         }},
        {"web-play policy", "GET", "/ext/common/mac/url2swf.json", {"version", "url2swf", "website_white_list"},
         [&] {
             // Emptied first, so a white list found afterwards must come from this update and not
             // from an earlier one.
             setUrl2swfConfig({});
             onWorker([] { Utils::updateCloudConfigForType(Utils::kCloudConfigWebPlayPolicy); });
             return !url2swfConfig().value("website_white_list").toString().isEmpty();
         }},
        {"download cloud setting", "GET", "/mixin/resources/205249812",
         {"items[].kvs.channelid", "items[].kvs.appverstart", "items[].kvs.appverend", "items[].kvs.switch"},
         [&] {
             // Starts at 1 because the simulator's answer is expected to give 0. Had the update
             // done nothing, the value would still be 1 and the entry would fail.
             setDownloadCloudSetting({{"switch", 1}});
             onWorker([] { Utils::updateCloudConfigForType(Utils::kCloudConfigDownloadSetting); });
             return downloadCloudSetting().value("switch").toInt() == 0;
         }},
        {"page conversion", "GET", "/PortOpen.php", {"code", "url"},
         [&] {
             std::optional<QString> address;
             // The page address is just an argument for the conversion; the request itself goes to
             // the simulator. An answer without an address fails as well as no answer.
             onWorker([&] { address = Utils::converURL2SWF("http://vidsite.example/watch/1.html"); });
             return address && !address->isEmpty();
         }},
        // The main window's menu files.
        {"main menu", "GET", "/mac/config/mac_main_menu.json", {"updateAt"},
         [&] {
             // This entry and the next use separate folders, so a file kept by one can't make the
             // other pass.
             KwMainMenu menu(home.path() + "/menu");
             QDir().mkpath(home.path() + "/menu");
             bool kept = false;
             onWorker([&] { kept = menu.refreshNow(); });
             return kept && menu.updateAt() > 0;
         }},
        {"main menu navigation", "GET", "/mac/config/mac_main_menu_nav.json", {"version", "tabs[].id", "tabs[].name"},
         [&] {
             KwMainMenu menu(home.path() + "/nav");
             QDir().mkpath(home.path() + "/nav");
             // The same refresh as in the entry above, this time judged by the navigation file.
             // Its tabs and version must both have been read.
             onWorker([&] { menu.refreshNow(); });
             return !menu.tabs().isEmpty() && !menu.version().isEmpty();
         }},
        // The update check.
        {"update check", "GET", "/mixin/resources/[0-9]+",
         {"items[].kvs.updateswitch", "items[].kvs.clientversion", "items[].kvs.clientversionend",
          "items[].kvs.latest_version", "items[].kvs.required_version", "items[].kvs.buttontext1",
          "items[].kvs.buttontext2", "items[].kvs.update_log"},
         [&] {
             // Sets an optional update on offer before the check, so that there is information to
             // read. The static cast relies on the module registered under this name being a
             // SimUpdateModule.
             static_cast<SimUpdateModule*>(sim.module("update"))->setOffer(SimUpdateModule::Offer::Optional);
             UpdateChecker checker;
             // Answers any alert at once with a fixed number, so no dialog waits for a user.
             checker.setPresenter([](const AlertRequest&) { return -1000; });
             // Drops the reminder job, so nothing is left to run after the local checker is gone.
             checker.setReminderScheduler([](int, std::function<void()>) {});
             checker.checkUpdate();
             return waitFor([&] { return !checker.mac_update_info().isEmpty(); });
         }},
        // The title bar's search suggestions.
        {"search suggestions", "GET", "/suggest", {"code", "data[].type", "data[].name"},
         [&] {
             SearchSuggestClient client;
             std::optional<int> count;
             // Uses the first character of the series' name, as if the user had just begun typing.
             // A name in the catalogue starts with it, so at least one suggestion is expected.
             client.fetch(series.value("albumName").toString().left(1),
                          [&](const QString&, const QList<SearchSuggestion>& s) { count = int(s.size()); });
             return waitFor([&] { return count.has_value(); }) && *count > 0;
         }},
    };
    // The requests happen here, in table order and against one simulator.
    for (const contract::Endpoint& e : endpoints) contract::check(sim, e);
}

// The usage events: the recommendation list's event carries the attributes
// the recommendation service gave, under the names the statistics read.
TEST_F(ServiceContract, TheRecommendationEventSendsTheListsAttributesAndTheCommonKeys) {
    // Set to a known value because the event must repeat it under the key u.
    deviceId = QStringLiteral("device-0001");
    isNetworkReachable = true;
    KWLog log;
    // The global holds the address of a local object, so it has to be reset before this test
    // returns.
    usageLogEvents.store(&log);
    const QJsonObject series = album(0);
    const QString referenceId = id(firstEpisode(0).value("tvId"));
    std::optional<QVariantMap> attribute;
    QStringList listed;
    // Receives the request that check matched, so values accepted with kAny can be compared once
    // the service's attributes are known.
    SimRequest sent;
    // Constant keys are compared by value. Those marked kAny just have to be present here, since
    // the event id, the bucket and the album list are unknown until the recommendations arrive.
    contract::check(sim, {"recommendation list event", "GET", "/b",
                          {{"pf", "1"}, {"p", "11"}, {"p1", "115"}, {"u", deviceId}, {"v", contract::kAny}, {"channelid", contract::kAny},
                           {"s1", "1"}, {"rn", contract::kAny}, {"t", "5"}, {"usract", "show"}, {"e", contract::kAny}, {"area", "m_lizard"},
                           {"bucket", contract::kAny}, {"albumlist", contract::kAny}},
                          {},
                          [&] {
                              // One call leads to two requests: the recommendation list and then
                              // the event reporting it. The entry describes the second, so the
                              // test proves that values from the first reply are carried over.
                              engine.getRecommend(referenceId, "m_lizard", id(series.value("categoryId")), 6,
                                                  [&](const QList<KVideoPtr>& videos, const QVariantMap& a) {
                                                      attribute = a;
                                                      for (const KVideoPtr& v : videos) listed << v->tvId();
                                                  }, {});
                          }},
                    &sent);
    // Comes ahead of the ASSERT below, which may return early and would otherwise leave the global
    // pointing at a destroyed log.
    usageLogEvents.store(nullptr);
    deviceId.clear();
    ASSERT_TRUE(attribute.has_value());
    EXPECT_EQ(sent.params.value("e"), attribute->value("eventId").toString());
    EXPECT_EQ(sent.params.value("bucket"), attribute->value("bucket").toString());
    EXPECT_FALSE(listed.isEmpty());
    // The ids go out in the order the callback received them, joined by commas, so three videos 1,
    // 2 and 3 would give 1,2,3.
    EXPECT_EQ(sent.params.value("albumlist"), listed.join(','));
}

// The play-record service: what the service keeps of an uploaded position comes back in full.
using PlayRecordContract = HistoryTest;

// The position is saved and uploaded before the list is fetched, so the service has a record to
// return. The wait after each step makes sure that the earlier request is over before the next
// begins.
TEST_F(PlayRecordContract, TheRecentRecordsHoldEveryFieldOfAServiceRecord) {
    const QJsonObject a = sim.catalogue().value("albums").toArray().first().toObject();
    const QJsonObject e = a.value("episodes").toArray().first().toObject();
    const QString albumId = Catalogue::idText(a.value("albumId")), tvId = Catalogue::idText(e.value("tvId"));
    save(albumId, tvId, 30000);
    ASSERT_TRUE(settle());
    // The last argument selects the anonymous user, which matches the urc path checked below.
    engine.uploadPlayRecord(tvId, 30.0f, QDateTime::fromSecsSinceEpoch(history_test::kStart), false);
    ASSERT_TRUE(settle());
    QStringList fields;
    // The names are those of a single record. The loop prefixes each with data[]. so that it is
    // looked up inside the returned list, and code is added for the envelope.
    for (const char* f : {"sourceId", "albumId", "albumName", "videoImageUrl", "albumImageUrl", "tvId", "videoName",
                          "videoId", "terminalId", "channelId", "videoDuration", "videoPlayTime", "bossStatus", "is3D",
                          "is1080P", "exclusive", "addtime"})
        fields << QStringLiteral("data[].") + f;
    // Both halves are needed: the fetch must report success, and the merged store must then hold
    // something.
    contract::check(sim, {"recent play records", "POST", "/apis/urc/getrc", QStringList{"code"} + fields,
                [&] { return fetchAndMerge(0, false) && !all(false).isEmpty(); }});
}

// What the play-record store sends on its own: uploads and removals, for both
// kinds of user; the simulator keeps what the upload names.
TEST_F(PlayRecordContract, UploadsAndRemovalsCarryTheKeysTheServiceReads) {
    using namespace history_test;
    // Runs the whole cycle of upload, removal and removal of all once for each kind of user, on
    // the same simulator.
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "anonymous");
        if (signedIn) signIn();
        else signOut();
        // The kind of user decides the path family, the identity key and its value together.
        // Signed in, the cookie goes under auth to the velmrc paths; anonymous, the device id goes
        // under ckuid to the urc paths.
        const QString family = signedIn ? "/apis/velmrc/" : "/apis/urc/";
        const QString identity = signedIn ? "auth" : "ckuid";
        // The key of the opposite kind must be absent from the request, so a client that sent both
        // identities would fail.
        const QString other = signedIn ? "ckuid" : "auth";
        const QString value = signedIn ? kCookie : kDevice;
        const QString user = signedIn ? signedInUser() : anonymousUser();
        // The text from qPrintable lives until the end of the full statement, which covers the
        // entire check, so the path may be built in place. The position 59.9 is expected as 59:
        // the fraction is dropped, not rounded.
        contract::check(sim, {"play-record upload", "POST", qPrintable(family + "setrc"),
                              {{"tvId", kSeriesEp1}, {"videoPlayTime", "59"}, {"terminalId", "12"}, {"agent_type", "81"},
                               {"ad", QString::number(kStart + 5)}, {identity, value}},
                              {other},
                              [&] { engine.uploadPlayRecord(kSeriesEp1, 59.9f, QDateTime::fromSecsSinceEpoch(kStart + 5), signedIn); }});
        // The check covers the request; the record on the service is read after the pending work
        // has settled.
        ASSERT_TRUE(settle());
        // Fatal, because the lines below take the first record of this list.
        ASSERT_EQ(module->records(user).size(), 1);
        EXPECT_EQ(Catalogue::idText(module->records(user).first().toObject().value("tvId")), kSeriesEp1);
        EXPECT_EQ(module->records(user).first().toObject().value("videoPlayTime").toInteger(), 59);
        contract::check(sim, {"play-record removal", "POST", qPrintable(family + "delrc"),
                              {{"tvId", kSeriesEp1}, {"com", "1"}, {"agent_type", "81"}, {identity, value}},
                              {other},
                              [&] { engine.deleteSinglePlayRecord(kSeriesEp1); }});
        ASSERT_TRUE(settle());
        // Shows that the removal took effect on the service, beyond having the right keys.
        EXPECT_TRUE(module->records(user).isEmpty());
        // The service's list is already empty at this point, yet the request must still be sent.
        contract::check(sim, {"play-record removal of all", "POST", qPrintable(family + "delall"),
                              {{"agent_type", "81"}, {identity, value}},
                              {other},
                              [&] { engine.deleteAllPlayRecord(); }});
        // Lets this user's requests finish before the next round changes the identity.
        ASSERT_TRUE(settle());
    }
}

// The favourites service: the list as the panel reads it, and the removals.
class FavouriteContract : public HistoryTest {
protected:
    FavouriteEngine favourites;
};

TEST_F(FavouriteContract, TheListHoldsEveryFieldOfAnItemAndTheRemovalsCarryTheirKeys) {
    using namespace history_test;
    // The list sits one level deeper than the play records: an outer data object holds an inner
    // data array.
    const QStringList fields{"code", "data.data[].channelId", "data.data[].terminalId", "data.data[].videoName",
                             "data.data[].albumName", "data.data[].albumId", "data.data[].tvId", "data.data[].videoId",
                             "data.data[].subType", "data.data[].subkey", "data.data[].purchaseType"};
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "anonymous");
        if (signedIn) signIn();
        else signOut();
        const QString identity = signedIn ? "authcookie" : "ckuid";
        const QString value = signedIn ? kCookie : kDevice;
        const QString user = signedIn ? signedInUser() : anonymousUser();
        // Builds a service-side favourite from a catalogue episode, with 7 as its subkey. The
        // second entry gets 8, so the two can be told apart after one of them is removed.
        const QJsonObject entry = SimPlayRecordModule::favouriteFor(sim.catalogue(), kFilmEp, 7, 1);
        ASSERT_FALSE(entry.isEmpty());
        module->setFavourites(user, {entry, SimPlayRecordModule::favouriteFor(sim.catalogue(), kSeriesEp2, 8, 1)});

        // Filled by the list check and used again further down, where the removal is given the
        // first item exactly as the client read it.
        QList<FavouriteItem> items;
        contract::check(sim, {"favourites list", "POST", signedIn ? "/apis/velmrc/getqd" : "/apis/urc/getqd", fields, [&] {
                                  bool done = false;
                                  favourites.getAllSubscriptions([&](const QList<FavouriteItem>& list) {
                                      items = list;
                                      done = true;
                                  }, {});
                                  // The flag marks that the callback ran, and the size shows that
                                  // neither entry was lost in reading.
                                  return waitFor([&] { return done; }) && items.size() == 2;
                              }});
        // Has to be fatal, as first() must not be called on an empty list.
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items.first().tvid, kFilmEp);
        EXPECT_EQ(items.first().albumid, kFilm);
        EXPECT_EQ(items.first().albumName, QStringLiteral("归途"));
        EXPECT_EQ(items.first().categoryId, 1);
        EXPECT_TRUE(items.first().isPurchase);
        EXPECT_EQ(items.first().subKey, 7);

        // Derived from whichever value identifies the user, the cookie or the device id, and
        // expected in both kinds of removal.
        const QString antiCsrf = FavouriteEngine::antiCsrf(value);
        bool removed = false;
        // Both kinds of user share this path and differ in the identity key alone. The subkey 7,
        // channel 1 and type 1 must come from the item passed in, so this also tests that the list
        // reading kept them.
        contract::check(sim, {"favourite removal", "POST", "/dingyue/api/unsubscribe.action",
                              {{identity, value}, {"antiCsrf", antiCsrf}, {"agent_type", "81"}, {"subKey", "7"},
                               {"channelId", "1"}, {"subType", "1"}},
                              {},
                              [&] { favourites.unSubscribe(items.first(), [&](const QList<FavouriteItem>&) { removed = true; }, {}); }});
        // The closure above doesn't wait, so the reply is awaited here before the service's list
        // is read. It also ensures that the callback has run while the local flag it writes to
        // still exists.
        ASSERT_TRUE(waitFor([&] { return removed; }));
        ASSERT_EQ(module->favourites(user).size(), 1);
        // The entry left must be the one with subkey 8, which proves that the removal hit the
        // right item.
        EXPECT_EQ(module->favourites(user).first().toObject().value("subkey").toInteger(), 8);

        bool cleared = false;
        // Unlike the single removal, this one has a path for each kind of user, and it names no
        // item.
        contract::check(sim, {"favourites removal of all", "POST",
                              signedIn ? "/apis/watchlater/deleteAllSubscriptions.action" : "/apis/uwl/deleteAllSubscriptions.action",
                              {{identity, value}, {"antiCsrf", antiCsrf}, {"agent_type", "81"}},
                              {},
                              [&] { favourites.deleteAllSubscriptions([&](const QList<FavouriteItem>&) { cleared = true; }, {}); }});
        ASSERT_TRUE(waitFor([&] { return cleared; }));
        EXPECT_TRUE(module->favourites(user).isEmpty());
    }
}

// The account service: the user information of a signed-in member.
class AccountContract : public AccountTest {
protected:
    // The sign-in window's view over the session, on a countdown the test moves.
    std::unique_ptr<LoginViewController> viewOf(int windowType, std::shared_ptr<ManualCountdown::State> countdown =
                                                                    std::make_shared<ManualCountdown::State>()) {
        // The view receives plain pointers to the fixture's session and accounts. Tests keep it in
        // a local variable, so it is gone before the fixture is torn down.
        auto view = std::make_unique<LoginViewController>(
            windowType, config, LoginIdentity{"device-1", std::nullopt, QString("aa:bb")}, session.get(),
            accounts.get());
        // The countdown object moves into the view, but its state is shared. A test that passed
        // the state in can therefore still see whether the countdown was started.
        view->setCountdown(std::make_unique<ManualCountdown>(std::move(countdown)));
        return view;
    }
    // Keeps what each sign-in reports.
    void keepSignIns() {
        // Has to run before a sign-in begins, because a notification posted earlier would not be
        // recorded. What arrives is the user information, from which the tests take the cookie.
        session->addNotifications();
        NotificationCenter::defaultCenter().addObserver("LOGINSUCCESS", &receiver,
                                                        [this](const Notification& n) { signIns << n.userInfo; });
    }
    QObject receiver;
    QList<QVariantMap> signIns;
};

TEST_F(AccountContract, TheUserInformationHoldsTheUserAndMembershipRecords) {
    auto user = std::make_shared<CurrentUserInfo>();
    // The new user is given just a cookie, so the membership tested below has to be filled in from
    // the service's reply.
    user->setAuthcookie(QStringLiteral("cookie-demo"));
    setCurrentUser(user);
    isSignedIn = true;
    contract::check(sim, {"user information", "GET", "/apis/user/info.action",
                {"code", "data.velm_vip_info.vipType", "data.velm_vip_info.status", "data.velm_vip_info.surplus",
                 "data.velm_vip_info.type", "data.userinfo.nickname", "data.userinfo.user_name", "data.userinfo.uid",
                 "data.userinfo.icon", "data.userinfo.phone"},
                [&] {
                    bool done = false;
                    session->fetchInfoByAuthcookieCompletion([&done] { done = true; });
                    // The completion shows that the call ended, not that it went well, so the
                    // membership is tested as well.
                    return waitFor([&] { return done; }) && currentUser()->isMember();
                }});
}

TEST_F(AccountContract, ThePasswordSignInAndTheCookieCheckAnswerWhatTheSessionReads) {
    keepSignIns();
    const std::unique_ptr<LoginViewController> viewPtr = viewOf(LoginViewController::LoginWindowType);
    LoginViewController& view = *viewPtr;
    contract::check(sim, {"password sign-in", "POST", "/apis/reglogin/pc_login.action",
                {"code", "data.authcookie", "data.userinfo.uid", "data.userinfo.nickname", "data.userinfo.user_name",
                 "data.userinfo.icon"},
                [&] {
                    // Goes through the view's own text and click handlers, as typing would, so the
                    // request is built from the fields the view has stored.
                    view.controlTextDidChange(LoginViewController::LoginAccount, "demo@ravlo.com");
                    view.controlTextDidChange(LoginViewController::LoginPassword, "goodpass1");
                    view.loginArrowClicked();
                    // The first entry is looked at after the wait has found one. An empty cookie
                    // counts as a failed sign-in even though the notification came.
                    return waitFor([&] { return !signIns.isEmpty(); }) &&
                           !signIns.first().value("authcookie").toString().isEmpty();
                }});

    // The remembered cookie is checked at the next start.
    isSignedIn = false;
    // Recreates the state at a start: automatic sign-in on, nobody signed in, and a user known
    // just by the cookie from the first check.
    autoLoginEnabled = true;
    auto user = std::make_shared<CurrentUserInfo>();
    // With no sign-in recorded, value(0) gives an empty map and so an empty cookie. The check
    // below then fails normally instead of reading past the end.
    user->setAuthcookie(signIns.value(0).value("authcookie").toString());
    setCurrentUser(user);
    contract::check(sim, {"cookie check", "GET", "/apis/user/authlogin.action", {"code"}, [&] {
                    session->checkRememberedCookie();
                    // The flag was lowered above, so its return to true has to come from the
                    // accepted cookie.
                    return waitFor([&] { return isSignedIn.load(); });
                }});
}

TEST_F(AccountContract, TheQrCodeSignInAndTheRemoteLoginCheckAnswerWhatTheClientReads) {
    keepSignIns();
    const std::unique_ptr<LoginViewController> viewPtr = viewOf(LoginViewController::LoginWindowType);
    LoginViewController& view = *viewPtr;
    contract::check(sim, {"QR sign-in token", "GET", "/apis/qrcode/gen_login_token.action", {"code", "data.token"}, [&] {
                              // Asks for a new token, which the view keeps. The same token is then
                              // confirmed on the simulator and polled for.
                              view.updateQRCode();
                              return waitFor([&] { return !view.qrToken().isEmpty(); });
                          }});
    // Plays the part of the phone that scans the code. It must happen before the poll, or the poll
    // would find a token nobody has confirmed.
    ASSERT_TRUE(accountSim->confirmToken(view.qrToken(), "demo@ravlo.com"));
    contract::check(sim, {"QR sign-in poll", "GET", "/apis/qrcode/is_token_login.action",
                          {"code", "data.authcookie", "data.userinfo.uid", "data.userinfo.nickname",
                           "data.userinfo.user_name", "data.userinfo.icon"},
                          [&] {
                              // The poll is called directly, so the test doesn't depend on a
                              // timer. Its reply must lead to the same notification as a password
                              // sign-in.
                              view.queryQRcodeLogin();
                              return waitFor([&] { return !signIns.isEmpty(); }) &&
                                     !signIns.first().value("authcookie").toString().isEmpty();
                          }});

    auto user = std::make_shared<CurrentUserInfo>();
    user->setAuthcookie(signIns.value(0).value("authcookie").toString());
    setCurrentUser(user);
    // Uses the path of the user information but reads another field. Either answer is fine, and
    // just a missing one fails, as the test is about the reply being readable.
    contract::check(sim, {"remote sign-in check", "GET", "/apis/user/info.action", {"code", "data.ablogin"}, [&] {
                              std::optional<bool> remote;
                              onWorker([&] { remote = Utils::isHasRemoteLogin(); });
                              return remote.has_value();
                          }});
}

TEST_F(AccountContract, TheRegistrationsRequestsCarryTheirKeysAndItsRepliesWhatTheClientReads) {
    // Kept outside the view so that the test can tell when the client has accepted the SMS reply.
    auto countdown = std::make_shared<ManualCountdown::State>();
    const std::unique_ptr<LoginViewController> viewPtr = viewOf(LoginViewController::RegisterWindowType, countdown);
    LoginViewController& view = *viewPtr;
    contract::check(sim, {"account check", "GET", "/apis/user/check_account.action", {"code", "data"}, [&] {
                              // This account already exists on the simulator, so the expected
                              // outcome is the error tip of type 1. Its appearance proves that the
                              // client read the answer.
                              view.controlTextDidChange(LoginViewController::RegisterAccount, "demo@ravlo.com");
                              view.checkAccount();
                              return waitFor([&] { return view.errorTip().shown && view.errorTip().type == 1; });
                          }});
    const QString phone = "13900000001";
    // Replaces the taken account with an unused phone number, which the two requests below must
    // both carry.
    view.controlTextDidChange(LoginViewController::RegisterAccount, phone);
    view.controlTextDidChange(LoginViewController::RegisterPassword, "a7c9e1gk");
    // The picture's code comes from the simulator's constant, because the simulator can accept
    // just the code it knows.
    view.controlTextDidChange(LoginViewController::ImageCode, SimAccountModule::kImageCode);
    // This form of entry lists the request's keys with their values, then the keys that must be
    // absent, the action, and last the reply's fields.
    contract::check(sim, {"SMS code", "GET", "/apis/phone/send_cellphone_authcode_vcode.action",
                          {{"agenttype", "81"}, {"requestType", "1"}, {"cellphoneNumber", phone}, {"serviceId", "2"},
                           {"vcode", SimAccountModule::kImageCode}},
                          {},
                          [&] { view.getPhoneMessageClicked(); },
                          {"code"}});
    // The check shows that the reply had its field, while the started countdown shows that the
    // client understood it. Registration goes on after that.
    ASSERT_TRUE(waitFor([&] { return countdown->started == 1; })) << "the client did not take the code as sent";
    view.controlTextDidChange(LoginViewController::SmsCode, SimAccountModule::kSmsCode);
    // The password is accepted with any value here, since the typed text is compared on the
    // simulator's side at the end. The two blank device values are single spaces, whereas gender
    // and uname are sent empty.
    contract::check(sim, {"phone registration", "POST", "/apis/reglogin/pc_cellphone_reg.action",
                          {{"cellphoneNumber", phone}, {"agenttype", "81"}, {"hid", " "}, {"mac", "aa:bb"}, {"port", "80"},
                           {"password", contract::kAny}, {"imei", " "}, {"authCode", SimAccountModule::kSmsCode},
                           {"gender", ""}, {"uname", ""}, {"serviceId", "2"}, {"textKey", "1"}},
                          {},
                          [&] { view.textFieldEnter(LoginViewController::SmsCode); },
                          {"code", "data.redirect"}});
    ASSERT_TRUE(waitFor([&] { return isSignedIn.load(); })) << "the client did not read the new user's cookie";
    // The simulator must end up with the password as typed, which shows that the form sent can be
    // turned back correctly. A missing account gives an empty password and a plain mismatch.
    EXPECT_EQ(accountSim->account(phone).value_or(SimAccountModule::Account{}).password, "a7c9e1gk");
}

// The user panel's sign-in of the service's mobile app with this session.
TEST_F(AccountContract, TheMobileAppSignInAnswersWhatTheUserPanelReads) {
    const auto demo = accountSim->account("demo@ravlo.com");
    ASSERT_TRUE(demo);
    auto user = std::make_shared<CurrentUserInfo>();
    // Uses the cookie the simulator holds for this account, so the panel's requests belong to a
    // user it knows.
    user->setAuthcookie(demo->cookie);
    setCurrentUser(user);
    isSignedIn = true;
    LoginUserInfoViewController panel(AccountSettings::fromServiceConfig(), QStringLiteral("device-1"));
    QStringList codes;
    int asked = 0;
    int hidden = 0;
    UserPanelHooks hooks;
    hooks.clearCookies = [] {};
    // Records the text to be shown as a code and answers at once with a plain image of the
    // requested width. The test needs the text alone, so no real code is drawn.
    hooks.fetchQRCode = [&](const QString& text, int width, std::function<void(const QImage&)> done) {
        codes << text;
        QImage image(width, width, QImage::Format_RGB32);
        image.fill(Qt::black);
        done(image);
    };
    // The first request is refused, which brings a new code.
    hooks.confirmMobileSignIn = [&] { return ++asked > 1; };
    // Runs delayed work immediately, so the test doesn't have to wait for the panel's intervals.
    hooks.runLater = [](int, std::function<void()> job) { job(); };
    hooks.hidePanel = [&] { ++hidden; };
    // Must come before the panel is used, as its first step already asks for a code image.
    panel.setHooks(hooks);
    // The mobile app opens the address of the code shown.
    const auto scanned = [&] {
        std::optional<int> status;
        // Opens the latest code's address, so after a refusal the replacement code is used and not
        // the old one. Anything but status 200 counts as a failed scan.
        onWorker([&] { status = HttpClient::shared().sendSync(HttpRequest::uncachedGet(QUrl(codes.last()))).status; });
        return status == 200;
    };

    contract::check(sim, {"mobile sign-in token", "GET", "/apis/qrcode/opt/gen_login_token.action", {"code", "data.token"}, [&] {
                              panel.showqrcodeView();
                              // The token isn't read directly; the first recorded code text shows
                              // that it arrived and was turned into an address.
                              return waitFor([&] { return !codes.isEmpty(); });
                          }});
    // The poll below asks whether someone has requested the sign-in, so the scan has to come
    // first.
    ASSERT_TRUE(scanned());
    contract::check(sim, {"mobile sign-in poll", "GET", "/apis/qrcode/opt/is_login_requested.action", {"code"}, [&] {
                              panel.queryQRcodeLogin();
                              // Two effects are expected from one poll: the user was asked once
                              // and refused, and a second code was then requested, making two in
                              // the list.
                              return waitFor([&] { return asked == 1 && codes.size() == 2; });
                          }});
    // The second code needs a scan of its own, since the first one belongs to the refused request.
    ASSERT_TRUE(scanned());
    contract::check(sim, {"mobile sign-in confirmation", "GET", "/apis/qrcode/opt/login_confirm.action", {"code"}, [&] {
                              // Called directly instead of through another poll. The panel hides
                              // itself once the service has accepted, so the hidden counter marks
                              // the end of the exchange.
                              panel.confirmLogin();
                              return waitFor([&] { return hidden == 1; });
                          }});
    // The flag is global, so it is lowered again for the tests that follow.
    isSignedIn = false;
}
