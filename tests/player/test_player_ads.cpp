// The player's advertisements: the engine's callbacks turned into engine
// commands, view changes and usage events; the pause advertisement's reports
// and the click-through addresses.
#include "tests/player/FakeEngineWindow.h"
#include "tests/player/FakePlayerEngine.h"

#include "player/AdController.h"
#include "player/AdOverlayPort.h"
#include "player/PlayerWindowController.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PlayControlBar.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

namespace {

class RecordingOverlay : public AdOverlayPort {
public:
    QStringList log;
    // Both flags follow the latest show or hide call, so the controller's visibility questions get
    // answers that agree with the log.
    bool overlayVisible = false;
    bool pauseVisible = false;
    void showAdOverlay(int seconds) override {
        overlayVisible = true;
        log << QStringLiteral("overlay %1").arg(seconds);
    }
    void setAdClickUrl(const QUrl& url) override { log << "click url " + url.toString(); }
    void hideAdOverlay() override {
        overlayVisible = false;
        log << "hide overlay";
    }
    bool isAdOverlayVisible() const override { return overlayVisible; }
    void showSkipPanel() override { log << "skip panel"; }
    void layoutForFullScreenAd(bool running) override { log << (running ? "full screen ad" : "full screen movie"); }
    void setAdSensitiveButtonsEnabled(bool enabled) override { log << (enabled ? "buttons on" : "buttons off"); }
    void setDownloadButtonEnabled(bool enabled) override { log << (enabled ? "download on" : "download off"); }
    void hidePreviewImages() override { log << "hide previews"; }
    // The picture itself is dropped and the advertisement is identified by its id alone, so a
    // numeric 7001 is logged as "pause ad 7001".
    void showPauseAd(const QImage&, const QVariantMap& info) override {
        pauseVisible = true;
        log << "pause ad " + info.value("ad_id").toString();
    }
    void hidePauseAd() override {
        pauseVisible = false;
        log << "hide pause ad";
    }
    bool isPauseAdVisible() const override { return pauseVisible; }
};

// The hooks capture this, so a fixture must stay where it was built and not be moved or copied.
// The controller is declared last and is therefore destroyed first, while the engine, overlay and
// lists its hooks refer to still exist.
struct AdFixture {
    FakePlayerEngine engine;
    RecordingOverlay overlay;
    QStringList events;
    QList<QUrl> opened;
    bool fullScreen = false;
    int width = 640;
    int core = 2;
    bool pictureLoads = true;
    std::unique_ptr<AdController> ads;

    AdFixture() {
        AdController::Hooks hooks;
        hooks.engine = [this] { return &engine; };
        hooks.toMain = [](std::function<void()> work) {
            // The queued connection makes the work wait until the application's thread processes
            // events, even when it is posted from that same thread. It needs a living
            // QCoreApplication as the receiver.
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
        };
        hooks.overlay = [this] { return &overlay; };
        hooks.isFullScreen = [this] { return fullScreen; };
        hooks.videoViewWidth = [this] { return width; };
        hooks.coreState = [this] { return core; };
        hooks.togglePause = [this] { events << "pause"; };
        hooks.toggleResume = [this] { events << "resume"; };
        hooks.applyCustomZoom = [this] { events << "custom zoom"; };
        hooks.isDownloadable = [] { return true; };
        hooks.announceAdStart = [this] { events << "ad start event"; };
        hooks.announceAdEnd = [this] { events << "ad end event"; };
        // The answer is given before the hook returns, so a test sees the finished result as soon
        // as the callback helper is done. A failed download is handed over as a null image.
        hooks.loadPicture = [this](const QUrl& url, std::function<void(const QImage&)> done) {
            events << "load " + url.toString();
            QImage image;
            if (pictureLoads) {
                image = QImage(4, 4, QImage::Format_RGB32);
                image.fill(Qt::red);
            }
            done(image);
        };
        hooks.openUrl = [this](const QUrl& url) { opened << url; };
        ads = std::make_unique<AdController>(std::move(hooks));
    }

    // The callback as the engine makes it: on a thread of its own, with
    // pointers valid only during the call.
    void callback(int type, int event, int slot) {
        // Joining first keeps event and slot alive for the whole call and makes sure the work is
        // already queued when processEvents runs. Without that order a test could read the log
        // before the callback had any effect.
        std::thread([&] { ads->onAdCallBack(type, &event, &slot); }).join();
        QCoreApplication::processEvents();
    }
    void pauseAdText(const QByteArray& json) {
        // Type 4 carries text instead of an event number, and there is no slot. The cast only fits
        // the callback's non-const parameter; the bytes belong to the caller and outlive the
        // joined thread.
        std::thread([&] { ads->onAdCallBack(4, const_cast<char*>(json.constData()), nullptr); }).join();
        QCoreApplication::processEvents();
    }
    // Keeps the engine calls whose names start with "Ad", in call order. Other calls, such as the
    // Zoom sent for a full screen advertisement, would otherwise upset the exact comparisons.
    QStringList adCommands() const {
        QStringList out;
        for (const QString& name : engine.names()) {
            if (name.startsWith("Ad")) out << name;
        }
        return out;
    }
};

const QByteArray kPauseAd =
    R"({"pause_ad":[{"ad_id":7001,"url":"http://127.0.0.1:9/ads/pause.png","click_through_url":"https://127.0.0.1:9/landing"}]})";

struct SequenceCase {
    const char* name;
    bool fullScreen;
    std::vector<std::array<int, 2>> callbacks;  // {event, slot} of type 0
    QStringList views;
    QStringList events;
    QStringList commands;
};

class AdSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(AdSequence, CallbacksBecomeCommandsViewsAndEvents) {
    const SequenceCase& c = GetParam();
    AdFixture f;
    f.fullScreen = c.fullScreen;
    // The answers must be in place before the callbacks, because the start callback asks the
    // engine for both. 15300 milliseconds become the "overlay 15" of the table.
    f.engine.setAdAnswers(15300, "https://127.0.0.1:9/advertiser");
    for (const auto& [event, slot] : c.callbacks) f.callback(0, event, slot);
    EXPECT_EQ(f.overlay.log, c.views) << c.name;
    EXPECT_EQ(f.events, c.events) << c.name;
    EXPECT_EQ(f.adCommands(), c.commands) << c.name;
    EXPECT_TRUE(f.opened.isEmpty());
}

const QString kClickUrl = "click url https://127.0.0.1:9/advertiser";

// In each pair the first number is the event, 1 for a start and 0 for an end, and the second is
// the slot. Full screen adds a layout change before the overlay appears and another after it is
// hidden, with the custom zoom coming back before the end event. Slot 2 gets the same views as
// slot 0 but announces just its end. An end in slot 1 leaves all three lists empty here because no
// pause advertisement was showing, so there is nothing to hide or report.
INSTANTIATE_TEST_SUITE_P(
    Table, AdSequence,
    ::testing::Values(
        SequenceCase{"pre-roll start and end", false, {{1, 0}, {0, 0}},
                     {"overlay 15", kClickUrl, "hide previews", "buttons off", "hide overlay", "download on",
                      "buttons on"},
                     {"ad start event", "ad end event"},
                     {"Ad0", "Ad3"}},
        SequenceCase{"full screen", true, {{1, 0}, {0, 0}},
                     {"full screen ad", "overlay 15", kClickUrl, "hide previews", "buttons off", "hide overlay",
                      "full screen movie", "download on", "buttons on"},
                     {"ad start event", "custom zoom", "ad end event"},
                     {"Ad0", "Ad3"}},
        SequenceCase{"another stream slot: no start event", false, {{1, 2}, {0, 2}},
                     {"overlay 15", kClickUrl, "hide previews", "buttons off", "hide overlay", "download on",
                      "buttons on"},
                     {"ad end event"},
                     {"Ad0", "Ad3"}},
        SequenceCase{"pause slot ends: only the pause advertisement", false, {{0, 1}}, {}, {}, {}},
        SequenceCase{"other event codes", false, {{5, 0}, {-1, 1}}, {}, {}, {}}));

TEST(AdController, FullScreenAdvertisementZoomsTheEngineToAHundred) {
    AdFixture f;
    f.fullScreen = true;
    f.callback(0, 1, 0);
    // Zoom does not begin with "Ad", so the command column of the table above cannot show it and
    // it is checked here.
    EXPECT_EQ(f.engine.lastArg("Zoom").toInt(), 100);
}

TEST(AdController, CountDownInWholeSeconds) {
    AdFixture f;
    // Milliseconds are cut down, not rounded: 999 gives 0 and 15300 gives 15.
    for (auto [ms, seconds] : {std::pair{999, 0}, std::pair{1000, 1}, std::pair{15300, 15}, std::pair{0, 0}}) {
        f.engine.setAdAnswers(ms, {});
        EXPECT_EQ(f.ads->getAdCountDownTime(), seconds) << ms;
    }
}

TEST(AdController, ClickThroughAddressesAreWebAddressesOnly) {
    AdFixture f;
    struct Case {
        QByteArray text;
        bool kept;
    };
    // Three of the eight are kept: the https one, the http one with a query, and the upper-case
    // one, since QUrl lowers the scheme when it parses. "not an address" parses as a relative
    // path, so a successful parse alone is not enough to accept a text.
    for (const Case& c : {Case{"https://127.0.0.1:9/a", true}, Case{"http://127.0.0.1:9/a?b=1", true},
                          Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
                          Case{"ravlo://play?x=1", false}, Case{"", false}, Case{"not an address", false},
                          Case{"HTTPS://127.0.0.1:9/upper", true}}) {
        f.engine.setAdAnswers(0, c.text);
        EXPECT_EQ(f.ads->getADClickUrl(false).isValid(), c.kept) << c.text.toStdString();
        // The click must come to the same verdict as the question before it, so a refused address
        // opens nothing.
        f.ads->adClicked();
    }
    // Only the clicks opened anything, and only the web addresses.
    ASSERT_EQ(f.opened.size(), 3);
    EXPECT_EQ(f.opened[0], QUrl("https://127.0.0.1:9/a"));
    // One Ad2 for each of the eight addresses, whether or not it was accepted: the command goes
    // out before the address matters.
    EXPECT_EQ(f.engine.count("Ad2"), 8);
}

TEST(AdController, SkipPanelCommandsInOrder) {
    AdFixture f;
    f.ads->skipAdButtonClicked();
    f.ads->continueAdWhenCloseSkipAdView();
    f.ads->sendClickSkipAdViewPingback();
    EXPECT_EQ(f.events, (QStringList{"pause", "resume"}));
    EXPECT_EQ(f.overlay.log, QStringList{"skip panel"});
    // Three calls produce four commands, and the list fixes their order across the calls as well
    // as within them.
    EXPECT_EQ(f.adCommands(), (QStringList{"Ad1", "Ad7", "Ad8", "Ad9"}));
}

struct ReportCase {
    QVariantMap info;
    int action;
    const char* json;
};

// The report is built as ad_id, action_type, url, failure, and stops at the first entry the
// information lacks. Without a url it ends after action_type, and without an ad_id it is "{}" even
// though a url is there. The id keeps its type, 7001 as a number and "a7" as text; failure is 3
// for action 3 and -1 for action 1.
TEST(PauseAdReport, EntriesInOrderUpToTheFirstMissing) {
    for (const ReportCase& c :
         {ReportCase{{{"ad_id", 7001}, {"url", "http://x/p.png"}}, 1,
                     R"({"ad_id":7001,"action_type":1,"url":"http://x/p.png","failure":-1})"},
          ReportCase{{{"ad_id", "a7"}, {"url", "http://x/p.png"}}, 3,
                     R"({"ad_id":"a7","action_type":3,"url":"http://x/p.png","failure":3})"},
          ReportCase{{{"ad_id", 7001}}, 2, R"({"ad_id":7001,"action_type":2})"},
          ReportCase{{{"url", "http://x/p.png"}}, 4, "{}"}}) {
        // The comparison is byte for byte, so the order of the keys counts. A QJsonObject would
        // sort them and put action_type before ad_id.
        EXPECT_EQ(AdController::pauseAdReport(c.info, c.action), QByteArray(c.json));
    }
}

TEST(PauseAd, ShownWhilePausedInAWideViewAndReported) {
    AdFixture f;
    // The fixture's defaults, a width of 640 and core state 2, are what lets the advertisement
    // show. The picture arrives at once, so the report of action 1 has gone out by the time this
    // returns.
    f.pauseAdText(kPauseAd);
    EXPECT_EQ(f.overlay.log, QStringList{"pause ad 7001"});
    EXPECT_EQ(f.engine.lastArg("Ad13").toString(),
              R"({"ad_id":7001,"action_type":1,"url":"http://127.0.0.1:9/ads/pause.png","failure":-1})");
    // The engine ends it: hidden and reported as 4.
    f.callback(0, 0, 1);
    EXPECT_EQ(f.overlay.log.last(), "hide pause ad");
    EXPECT_TRUE(f.engine.lastArg("Ad13").toString().contains(R"("action_type":4)"));
    // The picture clicked: reported as 2 and the advertiser's page opens.
    f.ads->pauseAdClicked();
    EXPECT_TRUE(f.engine.lastArg("Ad13").toString().contains(R"("action_type":2)"));
    // The click comes after the advertisement was hidden, so its report and landing page have to
    // come from information that outlives the view.
    EXPECT_EQ(f.opened, QList<QUrl>{QUrl("https://127.0.0.1:9/landing")});
}

TEST(PauseAd, AFailedPictureIsReportedAndNothingShows) {
    AdFixture f;
    f.pictureLoads = false;
    f.pauseAdText(kPauseAd);
    EXPECT_TRUE(f.overlay.log.isEmpty());
    EXPECT_EQ(f.engine.lastArg("Ad13").toString(),
              R"({"ad_id":7001,"action_type":3,"url":"http://127.0.0.1:9/ads/pause.png","failure":3})");
}

TEST(PauseAd, NarrowOrPlayingViewsShowNothingAndOpenNothing) {
    // Each pair breaks one condition and keeps the other: 500 is too narrow although core is 2,
    // and 640 is wide enough but core is 1.
    for (auto [width, core] : {std::pair{500, 2}, std::pair{640, 1}}) {
        AdFixture f;
        f.width = width;
        f.core = core;
        f.pauseAdText(kPauseAd);
        EXPECT_TRUE(f.overlay.log.isEmpty());
        EXPECT_EQ(f.engine.count("Ad13"), 0);
        // Without a click no advertiser's page opens.
        EXPECT_TRUE(f.opened.isEmpty()) << width;
        // The information is taken over even when nothing is shown, which is what later reports
        // are built from.
        EXPECT_EQ(f.ads->adPingbackInfo().value("ad_id").toInt(), 7001);
    }
}

TEST(PauseAd, UnusableTextsKeepThePreviousAdvertisement) {
    AdFixture f;
    // A narrow view keeps pictures and reports out of the way, so the loop looks purely at which
    // information is held.
    f.width = 300;
    f.pauseAdText(kPauseAd);
    for (const QByteArray& text : {QByteArray("not json"), QByteArray(R"({"pause_ad":[]})"), QByteArray("{}")}) {
        f.pauseAdText(text);
        EXPECT_EQ(f.ads->adPingbackInfo().value("ad_id").toInt(), 7001) << text.toStdString();
    }
    // A picture address that is not a web address never loads.
    f.width = 640;
    // The entry replaces the old one because it is well formed, but its picture is refused before
    // the load hook is reached. It is then reported like a failed download, with failure 3.
    f.pauseAdText(R"({"pause_ad":[{"ad_id":9,"url":"file:///etc/hosts"}]})");
    EXPECT_FALSE(f.events.join(",").contains("load"));
    EXPECT_TRUE(f.engine.lastArg("Ad13").toString().contains(R"("failure":3)"));
    // Never any information: no report at all.
    AdFixture empty;
    empty.ads->sendPausedAdPingback(1);
    EXPECT_EQ(empty.engine.count("Ad13"), 0);
}

TEST(PlayerWindowAds, AnAdvertisementTurnsTheControlBarsButtonsOffAndOn) {
    TestHome home;
    FakePlayerEngine* engine = nullptr;
    PlayerWindowController pwc;
    useFakeEngine(pwc, engine);
    QStringList events;
    struct Listener : PlaybackEventListener {
        QStringList* events;
        void playbackEvent(const PlaybackEvent& e) override {
            if (e.kind == PlaybackEventKind::AdStart) *events << "start";
            if (e.kind == PlaybackEventKind::AdEnd) *events << "end";
        }
    } listener;
    listener.events = &events;
    pwc.addPlaybackEventListener(&listener);
    pwc.showWindow();
    pwc.playMovieByInfo(onlineVideo("1", "101"), false);
    engine->setAdAnswers(5000, "https://127.0.0.1:9/advertiser");
    PlayControlBar* bar = pwc.overlays()->controlBar();
    const auto adCallback = [&](int event, int slot) {
        // The callback receives the addresses of this lambda's own parameters, so it has to be
        // finished before the lambda returns. The processEvents that follows lets work queued to
        // the main thread reach the buttons.
        engine->onEngineThread([&](KrelPlayerProtocol* h) { h->OnAdCallBack(0, &event, &slot); });
        QCoreApplication::processEvents();
    };
    adCallback(1, 0);
    EXPECT_FALSE(bar->bitStreamButton()->isEnabled());
    EXPECT_FALSE(bar->setButton()->isEnabled());
    EXPECT_FALSE(bar->expendScreenButton()->isEnabled());
    adCallback(0, 0);
    EXPECT_TRUE(bar->bitStreamButton()->isEnabled());
    EXPECT_TRUE(bar->setButton()->isEnabled());
    EXPECT_TRUE(bar->expendScreenButton()->isEnabled());
    EXPECT_EQ(events, (QStringList{"start", "end"}));
    // The countdown was asked for on the engine's thread, at the start.
    EXPECT_EQ(engine->count("Ad0"), 1);
    // The listener is declared after the controller and so is destroyed before it. Removing it
    // here keeps the controller from holding a pointer to a dead object while it shuts down.
    pwc.removePlaybackEventListener(&listener);
}

}  // namespace
