// Quality switching, the quality button's title, the picture settings and
// the downloads asked for from the player.
#include "tests/player/FakePlayerEngine.h"

#include "foundation/UserInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "player/PictureSettings.h"
#include "player/CastControl.h"
#include "player/PlayerDownloadRoutes.h"
#include "player/PlayerDownloadSink.h"
#include "player/QualitySwitcher.h"
#include "player/VideoInfoFetcher.h"

#include <QObject>
#include <QThreadPool>

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// A television that answers only when the test says so.
class LateTelevision : public CastControl {
public:
    bool casting = true;
    QList<QByteArray> sent;
    // Holds the newest reply handler alone; each message overwrites it. A test that wants to
    // answer an older message has to copy the handler first.
    std::function<void(const QByteArray&)> pending;
    bool isCasting() const override { return casting; }
    void seek(qint64) override {}
    void playPause() override {}
    void setVolume(int) override {}
    void sendRavloMessage(const QByteArray& json, int, std::function<void(const QByteArray&)> reply) override {
        sent << json;
        pending = std::move(reply);
    }
    void pushPause() override {}
    void pushPlay() override {}
    void pushGetPosition() override {}
    qint64 lastPosition() const override { return 0; }
};

// A switcher whose hooks write to one log, so a test can check both which hooks ran and in what
// order. The hooks capture this, so the fixture must stay where it was built.
struct QualityFixture {
    FakePlayerEngine engine;
    LateTelevision tv;
    QStringList log;
    QVariantList cloud{QVariantMap{{"value", 2}, {"name", "高清 540P"}}, QVariantMap{{"value", 4}, {"name", "超清 720P"}}};
    // The hooks are given by position, so their order here has to follow the fields of Hooks. The
    // engine, television, log and cloud list are declared first and so outlive the switcher.
    QualitySwitcher switcher{QualitySwitcher::Hooks{
        [this] { return &engine; },
        [this] { return &tv; },
        [this] { log << "save"; },
        [this](int b) { log << QStringLiteral("event %1").arg(b); },
        [this] { log << "hide tips"; },
        [this] { log << "close list"; },
        [this](const QString& title) { log << "title " + title; },
        [this] { return cloud; }}};
};

TEST(QualitySwitch, NotCastingSavesReportsAndSwitches) {
    QualityFixture f;
    f.tv.casting = false;
    f.switcher.switchBitStreams(4);
    f.switcher.switchBitStreams(QualitySwitcher::kAutomatic);
    // Switching to stream 4 gives save, event, hide tips and close list. The automatic choice runs
    // the same steps without the event, which leaves seven entries instead of eight.
    EXPECT_EQ(f.log, (QStringList{"save", "event 4", "hide tips", "close list", "save", "hide tips", "close list"}));
    EXPECT_EQ(f.engine.names(), (QStringList{"SwitchBitStream", "SwitchBitStream"}));
    // The automatic choice goes to the engine as -1000, not as a stream number.
    EXPECT_EQ(f.engine.lastArg("SwitchBitStream").toInt(), -1000);
    EXPECT_TRUE(f.tv.sent.isEmpty());
}

TEST(QualitySwitch, WhileCastingNothingWaitsForTheTelevision) {
    QualityFixture f;
    f.switcher.switchBitStreams(4);
    // The engine has switched and the list closed before any answer came.
    EXPECT_EQ(f.engine.count("SwitchBitStream"), 1);
    // While casting, the choice is not saved, no event is sent and the tips stay; closing the list
    // is the one hook that runs before the answer.
    EXPECT_EQ(f.log, QStringList{"close list"});
    ASSERT_EQ(f.tv.sent.size(), 1);
    // Compared byte for byte, including the single space after "value": and the stream number
    // written as a string. Rebuilding this with a JSON writer could change the spacing.
    EXPECT_EQ(f.tv.sent.first(),
              QByteArray(R"({"type":"changeres","control":"unknown","version":"1.0","value": {"res":"4"}})"));
    f.tv.pending(R"({"value":{"result":"true"}})");
    // The title is the cloud list's name for the stream asked for, here 4, and it is set once the
    // television confirms.
    EXPECT_EQ(f.log.last(), "title 超清 720P");
}

// A television that answers only when let go, on the casting worker.
class HeldTelevision : public BlockingCastCommands {
public:
    void seek(qint64) override {}
    void playPause() override {}
    void setVolume(int) override {}
    // Runs on the casting worker and blocks there until release() or for 5 s at most, so a failing
    // test still ends. The wait gives up the mutex, which lets release() take it from the main
    // thread.
    QByteArray sendRavloMessage(const QByteArray& json, int shortCode) override {
        std::unique_lock lock(mutex);
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        received = json;
        code = shortCode;
        // The predicate covers a release() that comes before the worker gets here: letGo is
        // already true and the wait returns at once.
        released.wait_for(lock, std::chrono::seconds(5), [this] { return letGo; });
        return R"({"value":{"result":"true"}})";
    }
    void release() {
        std::lock_guard lock(mutex);
        letGo = true;
        released.notify_all();
    }
    std::mutex mutex;
    std::condition_variable released;
    bool letGo = false;
    // Starts as true so that the test fails unless the call really came in on another thread.
    bool onMain = true;
    QByteArray received;
    int code = 0;
};

TEST(QualitySwitch, TheMainThreadNeverWaitsForTheTelevision) {
    auto tv = std::make_shared<HeldTelevision>();
    // Turns the blocking commands into queued ones. The television is shared with the test, which
    // needs it to let the worker go.
    QueuedCastControl cast(tv);
    cast.setCasting(true);
    FakePlayerEngine engine;
    QStringList log;
    // The save, event and tips hooks are left empty because switching while casting does not call
    // them.
    QualitySwitcher switcher({[&] { return &engine; }, [&] { return &cast; }, {}, {}, {}, [&] { log << "close list"; },
                              [&](const QString& title) { log << "title " + title; },
                              [] { return QVariantList{QVariantMap{{"value", 4}, {"name", "超清"}}}; }});
    switcher.switchBitStreams(4);
    EXPECT_EQ(engine.count("SwitchBitStream"), 1);
    // The television is still held at this point, so a switcher that waited for it would not have
    // closed the list yet.
    EXPECT_EQ(log, QStringList{"close list"});
    tv->release();
    ASSERT_TRUE(cast.waitForDone(5000));
    // waitForDone covers the worker alone. The title is set back on the main thread, whose events
    // have to be run before the second log entry appears.
    ASSERT_TRUE(waitFor([&] { return log.size() == 2; }, 5000));
    EXPECT_EQ(log.last(), "title 超清");
    EXPECT_FALSE(tv->onMain);
    EXPECT_EQ(tv->code, -1);
}

TEST(QualitySwitch, TelevisionAnswersThatDoNotConfirmLeaveTheTitle) {
    // No answer, unreadable text, a refusal, and a boolean true in place of the string "true":
    // none of them counts as a confirmation, so the log holds no title.
    for (const QByteArray& answer : {QByteArray(), QByteArray("not json"), QByteArray(R"({"value":{"result":"false"}})"),
                                     QByteArray(R"({"value":{"result":true}})")}) {
        QualityFixture f;
        f.switcher.switchBitStreams(2);
        f.tv.pending(answer);
        EXPECT_EQ(f.log, QStringList{"close list"}) << answer.toStdString();
    }
    // Only the newest switch's answer counts.
    QualityFixture f;
    f.switcher.switchBitStreams(2);
    // A copy, because the next switch overwrites pending.
    auto first = f.tv.pending;
    f.switcher.switchBitStreams(4);
    // A confirmation for stream 2 that arrives after the switch to 4 is dropped; otherwise the
    // button would name a stream no longer chosen.
    first(R"({"value":{"result":"true"}})");
    EXPECT_EQ(f.log, (QStringList{"close list", "close list"}));
}

struct TitleCase {
    int current;
    bool cloudList;
    const char* title;  // null: none
};

TEST(QualityButton, Title) {
    const QVariantList cloud{QVariantMap{{"value", 2}, {"name", "高清 540P"}}, QVariantMap{{"value", 5}, {"name", "蓝光"}}};
    // With a cloud list its names alone count: 96 has no entry there and gets no title, though
    // without a list it is 极速. The built-in names serve only when the list is empty, and a number
    // unknown to them, such as 7, gives none.
    for (const TitleCase& c : {TitleCase{2, true, "高清 540P"}, TitleCase{5, true, "蓝光"}, TitleCase{96, true, nullptr},
                               TitleCase{0, true, nullptr}, TitleCase{96, false, "极速"}, TitleCase{10, false, "4K"},
                               TitleCase{4, false, "超清720P"}, TitleCase{7, false, nullptr}}) {
        const std::optional<QString> title = QualitySwitcher::buttonTitle(c.current, c.cloudList ? cloud : QVariantList());
        if (c.title) {
            // The fallback text makes a missing title show up as a readable mismatch instead of an
            // access to an empty optional.
            EXPECT_EQ(title.value_or("(none)"), QString::fromUtf8(c.title)) << c.current;
        } else {
            EXPECT_FALSE(title.has_value()) << c.current;
        }
    }
}

struct ZoomCase {
    int zoom;
    int scale;
    int percent;
    int engineScale;
};

TEST(PictureZoom, Table) {
    // Zoom 0, 1 and 2 give 50, 75 and 100 percent and pass the stored scale on. Any other value,
    // such as 3, 7 or -1, gives 100 percent and sends scale 3 whatever was stored: zoom 7 with
    // scale 2 sends 100 and 3.
    for (const ZoomCase& c : {ZoomCase{0, 2, 50, 2}, ZoomCase{1, 1, 75, 1}, ZoomCase{2, 0, 100, 0},
                              ZoomCase{3, 1, 100, 3}, ZoomCase{7, 2, 100, 3}, ZoomCase{-1, 0, 100, 3}}) {
        FakePlayerEngine engine;
        int events = 0;
        PictureSettings settings({[&] { return &engine; }, [&] { ++events; }});
        settings.setVideoScale(c.scale);
        settings.setPlayerZoom(c.zoom);
        // One Zoom followed by one SetVideoScale for the two calls above: storing the scale does
        // not reach the engine, setting the zoom sends both.
        EXPECT_EQ(engine.names(), (QStringList{"Zoom", "SetVideoScale"})) << c.zoom;
        EXPECT_EQ(engine.lastArg("Zoom").toInt(), c.percent) << c.zoom;
        EXPECT_EQ(engine.lastArg("SetVideoScale").toInt(), c.engineScale) << c.zoom;
        // One event for the two calls together.
        EXPECT_EQ(events, 1);
    }
}

TEST(PictureSettingsStore, ChoicesReachTheEngineAndTheDefaults) {
    FakePlayerEngine engine;
    PictureSettings settings({[&] { return &engine; }, {}});
    settings.setSkipTitleTrailer(false);
    settings.setPlayerScale(2);
    // The one skip setting drives two engine calls, titles first and then the trailer.
    EXPECT_EQ(engine.names(), (QStringList{"SetSkipTitles", "SetSkipTrailer", "SetVideoScale"}));
    EXPECT_EQ(UserDefaults::standard().integerForKey("ISSKIPTITLETRAILER"), 0);
    EXPECT_EQ(UserDefaults::standard().integerForKey("VIDEOSCALE"), 2);
    // A second object with no hooks, so its values can come from the stored defaults and from
    // nowhere else.
    PictureSettings again({});
    again.load();
    EXPECT_FALSE(again.isSkipTitleTrailer());
    EXPECT_EQ(again.videoScale(), 2);
    settings.setSkipTitleTrailer(true);
    // The two objects share nothing but the defaults, so the second sees the change after it loads
    // again.
    again.load();
    EXPECT_TRUE(again.isSkipTitleTrailer());
}

// --- downloads from the player --------------------------------------------------------

class RecordingSink : public PlayerDownloadSink {
public:
    // Each chooser request is kept with the source number that came with it.
    std::vector<std::pair<QVariantMap, int>> chooser;
    std::vector<QVariantMap> tasks;
    bool onWorker = false;
    void downloadFromDictionary(const QVariantMap& request, int source) override { chooser.emplace_back(request, source); }
    void prepareToDownload(const QVariantMap& request) override {
        // Notes the thread at the moment of the call, so a test can tell a direct hand-over from
        // one through a worker.
        onWorker = !isMainThread();
        tasks.push_back(request);
    }
    static bool isMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
};

// A complete episode with source id "7". A different id from the default "0" matters, since an
// episode still at the default would be held back until its video information is in.
PlayInfoPtr episode(bool memberOnly) {
    auto info = std::make_shared<PlayInfo>();
    info->setAlbumId("202861101");
    info->setTvId("20286110103");
    info->setTvName("第3集");
    info->setAlbumName("剧集");
    info->setPicUrl("http://127.0.0.1/p.jpg");
    info->setCategoryId(2);
    info->setSourceId("7");
    info->setVid(KVid{"vid3"});
    info->setIsOnlyVIPDownload(memberOnly);
    return info;
}

std::shared_ptr<CurrentUserInfo> user(const char* vipType, const char* vipStatus) {
    auto u = std::make_shared<CurrentUserInfo>();
    u->setVipType(QString::fromLatin1(vipType));
    u->setVipStatus(QString::fromLatin1(vipStatus));
    return u;
}

// One row: what is asked for, who asks, and the route expected. The user's type and status are
// strings, as the user record stores them.
struct RouteCase {
    const char* name;
    bool longVideo;
    bool memberOnly;
    const char* vipType;
    const char* vipStatus;
    PlayerDownloadRoutes::Route route;
};

TEST(PlayerDownloads, Routes) {
    using R = PlayerDownloadRoutes::Route;
    // The series row is member only and the user no member, yet it goes to the chooser: membership
    // is not asked there. For a single member-only video both values count: type "1" with status
    // "1" passes, while status "2" or type "0" leads to the offer.
    for (const RouteCase& c : {RouteCase{"series", true, true, "0", "0", R::SeriesChooser},
                               RouteCase{"single, open to all", false, false, "0", "0", R::SingleTask},
                               RouteCase{"member only, member", false, true, "1", "1", R::SingleTask},
                               RouteCase{"member only, lapsed", false, true, "1", "2", R::MembershipOffer},
                               RouteCase{"member only, no membership", false, true, "0", "1", R::MembershipOffer}}) {
        RecordingSink sink;
        QStringList log;
        QVariantMap offer;
        QObject receiver;
        // The name is matched as text, so its spelling here has to stay the same as where it is
        // posted.
        NotificationCenter::defaultCenter().addObserver("SHOW_BUY_VIP_WINODW", &receiver,
                                                        [&](const Notification& n) { offer = n.userInfo; });
        PlayerDownloadRoutes routes({&sink, [] { return true; }, [&] { log << "lower"; }, [&] { log << "event"; }, {}});
        // The request takes a plain pointer to the user, so this variable has to live until the
        // routing is done.
        const std::shared_ptr<CurrentUserInfo> u = user(c.vipType, c.vipStatus);
        PlayerDownloadRoutes::Request request{episode(c.memberOnly), c.longVideo, 2, 61000, "4", u.get()};
        EXPECT_EQ(routes.downloadMovie(request), c.route) << c.name;
        switch (c.route) {
        case R::SeriesChooser:
            ASSERT_EQ(sink.chooser.size(), 1u);
            // The chooser gets source 0. It receives the category as the text "2" under channelId,
            // but the order as a number.
            EXPECT_EQ(sink.chooser[0].second, 0);
            EXPECT_EQ(sink.chooser[0].first.value("channelId"), "2");
            EXPECT_EQ(sink.chooser[0].first.value("videoOrder").toLongLong(), 2);
            EXPECT_EQ(sink.chooser[0].first.value("vid"), "vid3");
            EXPECT_EQ(sink.chooser[0].first.value("sourceCode"), "7");
            EXPECT_EQ(log, QStringList{"lower"});
            break;
        case R::SingleTask: {
            ASSERT_EQ(sink.tasks.size(), 1u) << c.name;
            // The sink gets a list of tasks even for a single video, here with one entry. Most of
            // its values are text; the length stays a number in milliseconds.
            const QVariantList list = sink.tasks[0].value("task").toList();
            ASSERT_EQ(list.size(), 1);
            const QVariantMap task = list[0].toMap();
            EXPECT_EQ(task.value("dlsource"), "5");
            EXPECT_EQ(task.value("play_length").toLongLong(), 61000);
            EXPECT_EQ(task.value("definite"), "4");
            EXPECT_EQ(task.value("video_order"), "2");
            EXPECT_EQ(task.value("category_id"), "2");
            EXPECT_EQ(task.value("total_count").toInt(), 1);
            // The event belongs to the single task alone; the chooser route above logs just the
            // lowering.
            EXPECT_EQ(log, (QStringList{"lower", "event"}));
            break;
        }
        case R::MembershipOffer:
            EXPECT_EQ(offer.value("albumId"), "202861101") << c.name;
            EXPECT_TRUE(sink.tasks.empty());
            break;
        // No row expects these two; they are listed so that the switch names every route, and a
        // wrong route has already failed the comparison above.
        case R::None:
        case R::WaitingForVideoInfo:
            break;
        }
    }
}

TEST(PlayerDownloads, NothingWhileUnavailableOrWithoutDownloads) {
    RecordingSink sink;
    int lowered = 0;
    PlayerDownloadRoutes unavailable({&sink, [] { return false; }, [&] { ++lowered; }, {}, {}});
    // No user is needed here, because the video is open to all.
    PlayerDownloadRoutes::Request request{episode(false), false, 1, 1000, "4", nullptr};
    EXPECT_EQ(unavailable.downloadMovie(request), PlayerDownloadRoutes::Route::None);
    // Available this time, but with nowhere to send a download. In both cases the window must not
    // be lowered for a press that leads to nothing.
    PlayerDownloadRoutes noSink({nullptr, [] { return true; }, [&] { ++lowered; }, {}, {}});
    EXPECT_EQ(noSink.downloadMovie(request), PlayerDownloadRoutes::Route::None);
    EXPECT_EQ(lowered, 0);
    EXPECT_TRUE(sink.tasks.empty() && sink.chooser.empty());
}

// The sink takes the task off the main thread itself (the program's does it
// behind its start-up), so the route hands it over at once.
TEST(PlayerDownloads, TheTaskIsHandedOverAtOnce) {
    RecordingSink sink;
    PlayerDownloadRoutes routes({&sink, [] { return true; }, {}, {}, {}});
    PlayerDownloadRoutes::Request request{episode(false), false, 1, 1000, "4", nullptr};
    ASSERT_EQ(routes.downloadMovie(request), PlayerDownloadRoutes::Route::SingleTask);
    ASSERT_EQ(sink.tasks.size(), 1u);
    // The hand-over happens inside downloadMovie on the caller's thread, so the task is there when
    // it returns.
    EXPECT_FALSE(sink.onWorker);
}

// The next issue of a dated show has just started and its video information
// is still on its way: until it is in, the issue has the default source id
// "0" and would go to the series chooser, under another album. The press
// waits for the information of the video shown and is routed on it.
TEST(PlayerDownloads, APressBeforeTheVideoInformationIsRoutedOnIt) {
    RecordingSink sink;
    auto shown = std::make_shared<PlayInfo>();
    shown->setAlbumId("206001201");
    shown->setTvId("20600120125");
    shown->setTvName("20240323期：老街寻味");
    shown->setCategoryId(6);
    shown->setVid(KVid{"vid25"});
    // press needs the routes and the last hook of the routes needs press. The pointer breaks that
    // circle, and it has to be set before the first press.
    PlayerDownloadRoutes* routes = nullptr;
    // Builds the request anew from shown each time, so a repeated press sees whatever information
    // has been filled in since.
    const auto press = [&] { return routes->downloadMovie({shown, true, 2, 4000, "4", nullptr}); };
    PlayerDownloadRoutes r({&sink, [] { return true; }, {}, {}, [&] { press(); }});
    routes = &r;
    EXPECT_EQ(press(), PlayerDownloadRoutes::Route::WaitingForVideoInfo);
    EXPECT_TRUE(sink.chooser.empty());
    // Another video's information does not release it.
    r.videoInfoIn(std::make_shared<PlayInfo>());
    EXPECT_TRUE(sink.chooser.empty());
    const QByteArray info = R"({"st": 200, "sid": 6000123, "aid": 206001201, "c": 6, "s": "周末欢乐汇"})";
    // Fills shown in place: sid becomes the source id and s the album name, which are the values
    // the chooser request carries below.
    ASSERT_TRUE(VideoInfoFetcher::applyVideoInfo(info, *shown).accepted);
    EXPECT_TRUE(shown->hasVideoInfo());
    // Releases the waiting press by calling the last hook, which routes it again, now as far as
    // the chooser.
    r.videoInfoIn(shown);
    ASSERT_EQ(sink.chooser.size(), 1u);
    EXPECT_EQ(sink.chooser[0].first.value("sourceCode"), "6000123");
    EXPECT_EQ(sink.chooser[0].first.value("albumName"), QStringLiteral("周末欢乐汇"));
    // The first release used up the waiting press, so repeating the news adds no second request.
    r.videoInfoIn(shown);  // once only
    EXPECT_EQ(sink.chooser.size(), 1u);
    // With the information in, a press goes at once.
    EXPECT_EQ(press(), PlayerDownloadRoutes::Route::SeriesChooser);
    EXPECT_EQ(sink.chooser.size(), 2u);
}

}  // namespace
