/*
 * Drives UpdateChecker from the update information to its visible effects: the decision, the
 * alert, the opened address, the termination and the reminder. The fixture replaces the outward
 * steps with callbacks that record what happened, so no dialog opens and no process ends. Most
 * tests hand the information over directly through decide(), while the last two fetch it from the
 * service simulator. Alerts arrive through the event queue after the decision has been returned,
 * so the tests settle() before they look at them. The recorded reminder callback is called by hand
 * in place of waiting an hour or a day.
 */
#include "foundation/UpdateChecker.h"

#include "foundation/AppGlobals.h"
#include "platform/NotificationCenter.h"
#include "foundation/ServiceConfig.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/SimUpdateModule.h"
#include "platform/UserDefaults.h"
#include "tests/foundation/UtilsTestHelpers.h"

#include <QJsonArray>
#include <QTimer>

#include <gtest/gtest.h>

#include <utility>

namespace {

using Decision = UpdateChecker::Decision;

class UpdateCheckTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so this one has to
        // stop by itself before using the simulator.
        if (HasFatalFailure()) return;
        // Gives null if the module is absent or of another type, which the assertion catches. The
        // pointer is borrowed from the simulator.
        update = dynamic_cast<SimUpdateModule*>(sim.module("update"));
        ASSERT_NE(update, nullptr);

        // Every expectation below is relative to version 4.2.0 on channel "100".
        checker.setClientIdentity("4.2.0", "100");
        // Stands in for the dialog: it keeps the request, runs the hook while the alert counts as
        // open, and returns the button the test chose in advance.
        checker.setPresenter([this](const AlertRequest& alert) {
            alerts.push_back(alert);
            // One go: a hook that opens another alert must not recurse forever.
            if (auto hook = std::exchange(duringAlert, nullptr)) hook();
            return answer;
        });
        checker.setAddressOpener([this](const QString& address) { opened << address; });
        checker.setTerminator([this] { ++terminations; });
        // Keeps the interval and the callback instead of starting a timer, so that a test can fire
        // the reminder at will.
        checker.setReminderScheduler([this](int seconds, std::function<void()> tick) {
            reminderSeconds << seconds;
            reminder = std::move(tick);
        });
    }
    void TearDown() override {
        // This flag is global and would carry over into the next test, even when an assertion
        // ended the current one early.
        isAlwaysOnTop = false;
        SimulatorTest::TearDown();
    }

    // Processes the queued alert hand-over.
    void settle() { waitFor([] { return false; }, 50); }

    // Returns the decision only after the queue has been processed, so callers can check the alert
    // and its consequences right away.
    Decision decide(const QVariantMap& info) {
        checker.setMac_update_info(info);
        const Decision decision = checker.processUpdateInfo();
        settle();
        return decision;
    }

    // The switch value 0 lets the update through and the range 4.0.0 to 4.9.9 contains 4.2.0, so
    // the outcome rests on the two arguments alone.
    static QVariantMap entry(const QString& latest, const QString& required) {
        return {{"updateswitch", 0},         {"clientversion", "4.0.0"}, {"clientversionend", "4.9.9"},
                {"latest_version", latest},  {"required_version", required}};
    }

    SimUpdateModule* update = nullptr;
    UpdateChecker checker;
    std::vector<AlertRequest> alerts;
    // Runs inside the next alert only; the presenter clears it before calling it.
    std::function<void()> duringAlert;
    // The answer for a closed alert: no address is opened and nothing is terminated.
    int answer = -1000;
    QStringList opened;
    int terminations = 0;
    QList<int> reminderSeconds;
    std::function<void()> reminder;
};

TEST_F(UpdateCheckTest, DecisionTable) {
    // Works on a copy, so the base entries stay unchanged between rows. An invalid QVariant
    // removes the key, which lets a row tell an absent value from an empty one.
    const auto with = [](QVariantMap info, const QString& key, const QVariant& value) {
        if (value.isValid()) info.insert(key, value);
        else info.remove(key);
        return info;
    };
    // 4.2.0 is below the required 4.3.0, so this entry forces the update unless a row's change
    // prevents it.
    const QVariantMap forced = entry("4.3.0", "4.3.0");
    // The required version equals the client's own, which satisfies it; only the newer latest
    // version remains, as an offer.
    const QVariantMap optional = entry("4.3.0", "4.2.0");
    // Both range bounds are inclusive. A missing lower bound leaves the range open, but a missing
    // upper bound means no update. Channel ids are compared whole after trimming: "1001,1002"
    // contains the text "100" but not that channel. Without a channel list, all channels qualify.
    const struct {
        const char* name;
        QVariantMap info;
        Decision expected;
    } cases[] = {
        {"below required", forced, Decision::Forced},
        {"equal to required, below latest", optional, Decision::Optional},
        {"equal to latest", entry("4.2.0", "4.1.0"), Decision::None},
        {"above latest", entry("4.1.0", "4.1.0"), Decision::None},
        // Component by component: 4.2.0 is below 4.10.0, though not as text.
        {"numeric order: below latest 4.10.0", entry("4.10.0", "4.1.0"), Decision::Optional},
        {"numeric order: below required 4.10.0", entry("4.10.0", "4.10.0"), Decision::Forced},
        {"numeric order: upper bound 4.10.0", with(forced, "clientversionend", "4.10.0"), Decision::Forced},
        {"switch off", with(forced, "updateswitch", 1), Decision::None},
        {"switch off as text", with(forced, "updateswitch", "1"), Decision::None},
        {"switch absent", with(forced, "updateswitch", QVariant()), Decision::Forced},
        {"channel list naming the channel", with(forced, "clientchannelid", "1001,100"), Decision::Forced},
        {"channel list with blanks", with(forced, "clientchannelid", "1001, 100 "), Decision::Forced},
        {"channel array", with(forced, "clientchannelid", QVariantList{"1001", "100"}), Decision::Forced},
        {"channel only inside another id", with(forced, "clientchannelid", "1001,1002"), Decision::None},
        {"other channel", with(forced, "clientchannelid", "200"), Decision::None},
        {"version below the range", with(forced, "clientversion", "4.2.1"), Decision::None},
        {"version at the lower bound", with(forced, "clientversion", "4.2.0"), Decision::Forced},
        {"version above the range", with(forced, "clientversionend", "4.1.9"), Decision::None},
        {"version at the upper bound", with(forced, "clientversionend", "4.2.0"), Decision::Forced},
        {"no upper bound given", with(forced, "clientversionend", QVariant()), Decision::None},
        {"no lower bound given", with(forced, "clientversion", QVariant()), Decision::Forced},
        {"latest absent", with(forced, "latest_version", QVariant()), Decision::None},
        {"latest empty", with(forced, "latest_version", ""), Decision::None},
        {"required absent", with(forced, "required_version", QVariant()), Decision::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, and each expects exactly one alert or none.
        alerts.clear();
        reminderSeconds.clear();
        EXPECT_EQ(decide(c.info), c.expected);
        switch (c.expected) {
        case Decision::None:
            EXPECT_TRUE(alerts.empty());
            // Without an update no reminder is scheduled either, so nothing would bring the alert
            // back later.
            EXPECT_TRUE(reminderSeconds.isEmpty());
            break;
        case Decision::Forced:
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_FALSE(alerts[0].showCloseButton);
            // A forced update returns every hour and cannot be dismissed with a close button; an
            // optional one returns after 86400 seconds, a day.
            EXPECT_EQ(reminderSeconds, QList<int>{3600});
            break;
        case Decision::Optional:
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_TRUE(alerts[0].showCloseButton);
            EXPECT_EQ(reminderSeconds, QList<int>{86400});
            break;
        }
    }
}

TEST_F(UpdateCheckTest, AlertsAndTheirButtons) {
    // These two addresses are the fallbacks for the left and the right button when the service
    // sends none that can be used.
    const QString appStore = ServiceConfig::instance().host("appStore");
    const QString site = ServiceConfig::instance().host("www") + "/mac/player/index.html";
    ASSERT_FALSE(appStore.isEmpty());
    QVariantMap custom = entry("4.3.0", "4.3.0");
    custom.insert("buttonurl1", "https://example.org/left");
    custom.insert("buttonurl2", "http://example.org/right");
    // Only web addresses are taken from the service; with any other scheme the button opens its
    // default address.
    QVariantMap unsafe = entry("4.3.0", "4.3.0");
    unsafe.insert("buttonurl1", "file:///etc/passwd");
    unsafe.insert("buttonurl2", "javascript:alert(1)");
    const struct {
        const char* name;
        QVariantMap info;
        // 1000 is the right button, which uses "buttonurl2", and 1001 the left, which uses
        // "buttonurl1"; -1000 means closed.
        int answer;
        QStringList opened;
        // Pressing either button of a forced update ends the application; closing that alert, or
        // any answer to an optional one, does not.
        int terminations;
    } cases[] = {
        {"forced, right button", entry("4.3.0", "4.3.0"), 1000, {site}, 1},
        {"forced, left button", entry("4.3.0", "4.3.0"), 1001, {appStore}, 1},
        {"forced, closed", entry("4.3.0", "4.3.0"), -1000, {}, 0},
        {"optional, right button", entry("4.3.0", "4.1.0"), 1000, {site}, 0},
        {"optional, left button", entry("4.3.0", "4.1.0"), 1001, {appStore}, 0},
        {"optional, closed", entry("4.3.0", "4.1.0"), -1000, {}, 0},
        {"addresses from the service", custom, 1001, {"https://example.org/left"}, 1},
        {"addresses from the service, right", custom, 1000, {"http://example.org/right"}, 1},
        {"no web address: left falls back", unsafe, 1001, {appStore}, 1},
        {"no web address: right falls back", unsafe, 1000, {site}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        opened.clear();
        terminations = 0;
        // Set before decide(), because the presenter returns it while the queue is being
        // processed.
        answer = c.answer;
        decide(c.info);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(terminations, c.terminations);
    }

    // Texts: the defaults of absent keys, the service's otherwise.
    alerts.clear();
    answer = -1000;
    decide(entry("4.3.0", "4.3.0"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, QString::fromUtf8("新版本提示"));
    EXPECT_EQ(alerts[0].informativeText, QString::fromUtf8("发现新版本，请立即更新"));
    EXPECT_EQ(alerts[0].leftButtonText, "Appstore");
    EXPECT_EQ(alerts[0].rightButtonText, QString::fromUtf8("沃澜星网站"));
    EXPECT_EQ(alerts[0].alertType, 2);

    alerts.clear();
    QVariantMap texts = entry("4.3.0", "4.1.0");
    texts.insert("update_log", "fixes");
    texts.insert("buttontext1", "Later");
    texts.insert("buttontext2", "Get it");
    decide(texts);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].informativeText, "fixes");
    EXPECT_EQ(alerts[0].leftButtonText, "Later");
    EXPECT_EQ(alerts[0].rightButtonText, "Get it");
    EXPECT_EQ(alerts[0].alertType, 2);
}

TEST_F(UpdateCheckTest, FullScreenSkipsTheAlertUntilALaterReminder) {
    bool playerFull = true;
    bool browserFull = false;
    // The four functions tell whether the window is loaded, whether it is full screen and whether
    // it is at status level, and lower it. The flags are captured by reference, so later changes
    // to them reach the checker.
    checker.setPlayerWindow({[] { return true; }, [&] { return playerFull; }, {}, {}});
    checker.setBrowserWindow({[] { return true; }, [&] { return browserFull; }, {}, {}});

    // Full screen holds back only the alert; the decision and the reminder are the same as usual.
    EXPECT_EQ(decide(entry("4.3.0", "4.3.0")), Decision::Forced);
    EXPECT_TRUE(alerts.empty());
    ASSERT_TRUE(reminder);

    reminder();
    settle();
    EXPECT_TRUE(alerts.empty());

    // Either window in full screen is enough to hold the alert back, so the browser is now tested
    // alone.
    playerFull = false;
    browserFull = true;
    reminder();
    settle();
    EXPECT_TRUE(alerts.empty());

    browserFull = false;
    reminder();
    settle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(alerts[0].showCloseButton);
    // Showing an alert does not use up the reminder: the same callback brings a second one.
    reminder();
    settle();
    EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(UpdateCheckTest, AReminderDuringAnOpenAlertDoesNotStackAnother) {
    decide(entry("4.3.0", "4.3.0"));
    ASSERT_EQ(alerts.size(), 1u);
    // Fires the reminder while the first alert is still open and processes the queue, which is
    // when a nested alert would appear. One alert came from decide() and one comes from the call
    // below; a stacked one would make three.
    duringAlert = [this] {
        reminder();
        settle();
    };
    reminder();
    settle();
    EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(UpdateCheckTest, TheDefaultReminderIsARepeatingTimerOfTheDecidedInterval) {
    const struct {
        QVariantMap info;
        int intervalMs;
    } cases[] = {{entry("4.3.0", "4.3.0"), 3600 * 1000}, {entry("4.3.0", "4.1.0"), 86400 * 1000}};
    for (const auto& c : cases) {
        // Gets no reminder scheduler, so the checker falls back on its own timer.
        UpdateChecker plain;
        plain.setClientIdentity("4.2.0", "100");
        plain.setPresenter([](const AlertRequest&) { return -1000; });
        plain.setMac_update_info(c.info);
        plain.processUpdateInfo();
        ASSERT_NE(plain.updateRemiderTimer(), nullptr);
        // QTimer counts in milliseconds: 3600 seconds become 3,600,000 and a day 86,400,000, which
        // still fits an int.
        EXPECT_EQ(plain.updateRemiderTimer()->interval(), c.intervalMs);
        EXPECT_FALSE(plain.updateRemiderTimer()->isSingleShot());
        EXPECT_TRUE(plain.updateRemiderTimer()->isActive());
    }
}

TEST_F(UpdateCheckTest, PinnedWindowsAreLoweredAroundTheAlert) {
    struct Window {
        bool loaded;
        bool atStatusLevel;
        int lowered = 0;
    };
    // Applies only while windows are kept on top. A loaded player is the only one considered, so a
    // pinned browser beside it is left alone; the browser counts when no player is loaded. The
    // closing notification is posted once even if no window had to be lowered.
    const struct {
        const char* name;
        bool alwaysOnTop;
        Window player;
        Window browser;
        int playerLowered;
        int browserLowered;
        int closedPosts;
    } cases[] = {
        {"not always on top", false, {true, true}, {true, true}, 0, 0, 0},
        {"player pinned", true, {true, true}, {true, true}, 1, 0, 1},
        {"player loaded, not pinned; browser pinned", true, {true, false}, {true, true}, 0, 0, 1},
        {"no player; browser pinned", true, {false, false}, {true, true}, 0, 1, 1},
        {"no player; browser not pinned", true, {false, false}, {true, false}, 0, 0, 1},
    };
    QObject receiver;
    int closedPosts = 0;
    NotificationCenter::defaultCenter().addObserver("modalWindowClosed", &receiver,
                                                    [&](const Notification&) { ++closedPosts; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies, because the table is constant and the lowering hook counts in the window itself.
        Window player = c.player;
        Window browser = c.browser;
        // The hooks refer to the window passed in, which therefore has to live as long as the
        // checker holds them.
        const auto hooks = [](Window& w) {
            return UpdateChecker::FloatingWindow{[&w] { return w.loaded; }, [] { return false; },
                                                 [&w] { return w.atStatusLevel; }, [&w] { ++w.lowered; }};
        };
        checker.setPlayerWindow(hooks(player));
        checker.setBrowserWindow(hooks(browser));
        isAlwaysOnTop = c.alwaysOnTop;
        closedPosts = 0;
        // No sum of counts can be -1, so the comparison below also fails if the hook never ran.
        int loweredBeforeAlert = -1;
        // Looks at the order from inside the open alert: the windows are already lowered by then,
        // and the closing notification is still to come.
        duringAlert = [&] {
            loweredBeforeAlert = player.lowered + browser.lowered;
            EXPECT_EQ(closedPosts, 0);
        };
        alerts.clear();
        decide(entry("4.3.0", "4.1.0"));
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(player.lowered, c.playerLowered);
        EXPECT_EQ(browser.lowered, c.browserLowered);
        EXPECT_EQ(loweredBeforeAlert, c.playerLowered + c.browserLowered);
        EXPECT_EQ(closedPosts, c.closedPosts);
        // Drops the hooks before the two windows they refer to go out of scope at the end of the
        // round.
        checker.setPlayerWindow({});
        checker.setBrowserWindow({});
    }
}

TEST_F(UpdateCheckTest, CheckUpdateFetchesTheInformationOfTheResourceService) {
    const struct {
        const char* name;
        SimUpdateModule::Offer offer;
        Decision expected;
    } cases[] = {
        {"forced", SimUpdateModule::Offer::Forced, Decision::Forced},
        {"optional", SimUpdateModule::Offer::Optional, Decision::Optional},
        {"none", SimUpdateModule::Offer::None, Decision::None},
        {"no entry", SimUpdateModule::Offer::NoEntry, Decision::None},
    };
    const QString query = "src=" + ServiceConfig::percentEncoded(ServiceConfig::instance().clientSourceKey());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new checker for each row starts without information from the row before, which the "no
        // entry" case depends on.
        UpdateChecker fetching;
        fetching.setClientIdentity("4.2.0", "100");
        std::vector<AlertRequest> shown;
        fetching.setPresenter([&](const AlertRequest& a) {
            shown.push_back(a);
            return -1000;
        });
        QList<int> intervals;
        fetching.setReminderScheduler([&](int seconds, std::function<void()>) { intervals << seconds; });
        update->setOffer(c.offer);
        // Removes the requests of earlier rows, so that exactly one is expected below.
        sim.clearRequests();
        // Starts before the request, so the line that marks the processed reply cannot be missed.
        LogCapture log;

        fetching.checkUpdate();
        // The reply arrives asynchronously and its log line tells when it has been read; the
        // settle() after it lets a queued alert through.
        ASSERT_TRUE(waitFor([&] { return log.contains("check update {"); }));
        settle();
        const auto requests = sim.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].path, "/mixin/resources/204341912");
        EXPECT_EQ(requests[0].query, query);
        // An offer of None still delivers information that merely leads to no update; only a
        // missing entry leaves it empty.
        EXPECT_EQ(fetching.mac_update_info().isEmpty(), c.offer == SimUpdateModule::Offer::NoEntry);
        EXPECT_EQ(shown.size(), c.expected == Decision::None ? 0u : 1u);
        const QList<int> expectedIntervals = c.expected == Decision::Forced     ? QList<int>{3600}
                                             : c.expected == Decision::Optional ? QList<int>{86400}
                                                                                : QList<int>{};
        EXPECT_EQ(intervals, expectedIntervals);
    }

    // The debug mode of the resource service reads another resource.
    UserDefaults::standard().setObject(true, "isMixerDebugModel");
    // The address follows the setting as it is at the time of the call, since the checker was
    // constructed before the setting changed.
    EXPECT_EQ(checker.updateInfoUrl().path(), "/mixin/resources/204446012");
}

TEST_F(UpdateCheckTest, AFailedOrUnreadableReplyShowsNothing) {
    // The rows fail at different depths: the HTTP status, the JSON syntax, and a well-formed
    // document whose "kvs" is the number 3 instead of an object.
    const struct {
        const char* name;
        SimReply reply;
        const char* logged;
    } cases[] = {
        {"server error", SimReply::text("oops", 500), "check update error"},
        {"not JSON", SimReply::text("<html></html>", 200), "check update : "},
        {"kvs not an object", SimReply::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"kvs", 3}}}}}),
         "check update : "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setReply("GET", "/mixin/resources/204341912", c.reply);
        LogCapture log;
        checker.checkUpdate();
        // An alert that never comes cannot be waited for, so the log line marks the end of the
        // handling and settle() leaves time for a wrongly queued one.
        ASSERT_TRUE(waitFor([&] { return log.contains(c.logged); }));
        settle();
        EXPECT_TRUE(alerts.empty());
        // One checker serves all rows, so this also shows that no failed reply leaves anything
        // behind for the next.
        EXPECT_TRUE(checker.mac_update_info().isEmpty());
    }
}

}  // namespace
