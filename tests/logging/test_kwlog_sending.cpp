// The common parameter set, the query encoding, and what happens to a request
// that fails.
#include "tests/logging/LoggingFixture.h"

#include "platform/NotificationCenter.h"

#include <QUrlQuery>

#include <atomic>
#include <thread>

using namespace logtest;

namespace {

// ---- Common parameter set ----------------------------------------------------

TEST_F(LoggingTest, CommonSetFollowsSignInAndSignOut) {
    const KWIdentifier identity;
    const struct {
        const char* name;
        std::shared_ptr<CurrentUserInfo> user;
        QString pu;
    } steps[] = {
        {"before any sign-in", nullptr, ""},
        {"signed in", user(QStringLiteral("4242")), "4242"},
        {"signed in as another user", user(QStringLiteral("77")), "77"},
        {"user record without an id", user(std::nullopt), ""},
        {"signed out", nullptr, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        setCurrentUser(step.user);
        const SimRequest r = capture([&] { log->sendAdStartLog(); });
        const Params expected = {
            {"pf", "1"},  {"p", "11"},  {"p1", "115"},  {"u", kDevice},
            {"v", identity.kwVersion()}, {"channelid", identity.kwChannelId()},
            {"s1", "1"},  {"pu", step.pu},
        };
        for (const auto& [key, value] : expected) EXPECT_EQ(r.params.value(key), value) << key.toStdString();
        EXPECT_TRUE(r.params.contains("pu"));
        EXPECT_EQ(log->pingbackDic().value("pu").toString(), step.pu);
        bool ok = false;
        r.params.value("rn").toInt(&ok);
        EXPECT_TRUE(ok) << "rn is a signed 32-bit decimal";
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.path, "/b");
        EXPECT_TRUE(r.body.isEmpty());
    }
}

TEST_F(LoggingTest, TimeValuesCountFromTheStartupSecond) {
    EXPECT_EQ(log->startupid(), kStartup);
    EXPECT_EQ(log->playid(), kStartup);
    clockMs = kLaterMs;
    EXPECT_EQ(log->timeStamp(), kNow);
    EXPECT_DOUBLE_EQ(log->timeStampMS(), double(kLaterMs));
    EXPECT_EQ(capture([&] { log->sendAdStartLog(); }).params.value("ctm"), kCtm);

    // Started in the second half of a second, the start-up second is the next
    // one, so "ctm" is negative at first.
    clockMs = kStartMs + 600;
    KWLog early(store.get(), [this] { return clockMs; });
    EXPECT_EQ(early.startupid(), "1700000001");
    EXPECT_EQ(capture([&] { early.sendAdStartLog(); }).params.value("ctm"), "-400");
}

// ---- Encoding ----------------------------------------------------------------

TEST_F(LoggingTest, SpecialCharactersReachTheServerEscaped) {
    const struct {
        QString value;
        QString escaped;
    } cases[] = {
        {"a&b", "a%26b"},     {"a=b", "a%3Db"}, {"a/b", "a%2Fb"},     {"a?b", "a%3Fb"},
        {"a+b", "a%2Bb"},     {"a b", "a%20b"}, {"a%b", "a%25b"},     {"a#b", "a%23b"},
        {QString::fromUtf8("开通VIP"), "%E5%BC%80%E9%80%9AVIP"},
        {"k=v&pu=evil", "k%3Dv%26pu%3Devil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        const SimRequest r = capture([&] { log->sendVipEntryLog(c.value); });
        EXPECT_EQ(r.params.value("clicktype"), c.value);
        EXPECT_EQ(r.params.value("pu"), "") << "a value never splits into further pairs";
        EXPECT_TRUE(r.query.split('&').contains("clicktype=" + c.escaped)) << r.query.toStdString();
    }
}

TEST(KWLogQuery, KeysAreEscapedAndNumbersWrittenAsDecimals) {
    const QVariantMap params{{"a b", "x"}, {"n", qint64(-42)}, {"c", quint64(18446744073709551615ull)}};
    const QStringList pairs = KWLog::queryString(params).split('&');
    EXPECT_EQ(pairs.size(), 3);
    EXPECT_TRUE(pairs.contains("a%20b=x"));
    EXPECT_TRUE(pairs.contains("n=-42"));
    EXPECT_TRUE(pairs.contains("c=18446744073709551615"));
    EXPECT_FALSE(KWLog::queryString(params).endsWith('&'));
    EXPECT_EQ(KWLog::queryString({}), "");
}

// ---- Failure, retry and store ------------------------------------------------

TEST_F(LoggingTest, FailedRequestIsRetriedOnlineAndKeptOffline) {
    const struct {
        const char* name;
        bool reachable;
        int secondStatus;  // the immediate retry online, the later resend offline
        bool keptAtLast;
    } cases[] = {
        {"online, retry succeeds", true, 200, false},
        {"online, retry fails", true, 500, true},
        {"offline, resend succeeds", false, 200, false},
        {"offline, resend fails", false, 500, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& url : storedUrls()) store->deleteKWLogInLocal(url);
        std::atomic<int> calls{0};
        sim.setHandler("GET", "/b", [&calls, &c](const SimRequest&) {
            return SimReply::text("", calls++ == 0 ? 500 : c.secondStatus, "text/plain");
        });
        isNetworkReachable = c.reachable;
        clockMs = kStartMs;
        sim.clearRequests();
        log->sendAdStartLog();
        ASSERT_TRUE(waitFor([&] { return !statsRequests().empty(); }));
        settle();
        const SimRequest first = statsRequests().front();
        const QString url = urlOf(first);

        if (c.reachable) {
            EXPECT_EQ(statsRequests()[1].target(), first.target()) << "the retry is the identical URL";
        } else {
            settle();
            EXPECT_EQ(statsRequests().size(), 1u) << "no retry while offline";
            ASSERT_EQ(storedUrls(), QStringList{url});
            // The network comes back later.
            clockMs = kLaterMs;
            isNetworkReachable = true;
            NotificationCenter::defaultCenter().post("NETWORK_STATUS_CHANGE");
            ASSERT_TRUE(waitFor([&] { return statsRequests().size() == 2; }));
            settle();
            EXPECT_EQ(statsRequests()[1].target(), first.target()) << "a kept request goes out unchanged";
        }
        EXPECT_EQ(statsRequests().size(), 2u);
        EXPECT_EQ(storedUrls(), c.keptAtLast ? QStringList{url} : QStringList{});
        if (c.keptAtLast && !c.reachable) {
            EXPECT_EQ(store->fetchAllPingbackUrls().value(0).sendDate.toMSecsSinceEpoch(), kLaterMs)
                << "a failed resend renews the store date";
        }
        sim.clearReplies();
    }
}

TEST_F(LoggingTest, UnreachableServerKeepsTheRequest) {
    sim.stop();
    isNetworkReachable = true;
    log->sendAdStartLog();
    ASSERT_TRUE(settle());
    const QStringList kept = storedUrls();
    ASSERT_EQ(kept.size(), 1);
    const QUrl url(kept.first());
    EXPECT_EQ(url.path(), "/b");
    EXPECT_EQ(QUrlQuery(url).queryItemValue("type"), "104");
}

TEST_F(LoggingTest, DirectEventsAreNeverKept) {
    const struct {
        const char* name;
        std::function<void(ServiceSimulator&)> breakService;
    } failures[] = {
        {"server error", [](ServiceSimulator& s) { s.setReply("GET", "/b", SimReply::text("", 500, "text/plain")); }},
        {"server down", [](ServiceSimulator& s) { s.stop(); }},
    };
    for (const auto& failure : failures) {
        for (bool reachable : {true, false}) {
            SCOPED_TRACE(std::string(failure.name) + (reachable ? ", online" : ", offline"));
            failure.breakService(sim);
            isNetworkReachable = reachable;
            sim.clearRequests();
            log->sendExitLog();
            log->sendCrashPingback();
            ASSERT_TRUE(settle());
            EXPECT_TRUE(storedUrls().isEmpty());
            if (sim.isRunning()) {
                EXPECT_EQ(statsRequests().size(), 2u) << "sent once each, never retried";
            }
        }
    }
}

TEST_F(LoggingTest, ExitAndCrashEventKeys) {
    clockMs = kLaterMs;
    EXPECT_EQ(ownKeys(capture([&] { log->sendExitLog(); })),
              (Params{{"t", "14"}, {"exittype", "1"}, {"r", "0"}, {"e", kNow}, {"se", kStartup}}));

    // At start-up no play is remembered.
    EXPECT_EQ(ownKeys(capture([&] { log->sendCrashPingback(); })),
              (Params{{"t", "11"}, {"type", "11"}, {"e", kStartup}, {"r", "0"}}));

    clockMs = kStartMs + 50000;
    log->sendInitPlayerLog("src", "a1", "tv1", false, false);
    settle();
    EXPECT_EQ(ownKeys(capture([&] { log->sendCrashPingback(); })),
              (Params{{"t", "11"}, {"type", "11"}, {"e", "1700000050"}, {"r", "tv1"}}));
    EXPECT_FALSE(log->lastCrashTvId().has_value()) << "the crash report clears the remembered episode";
    EXPECT_EQ(capture([&] { log->sendCrashPingback(); }).params.value("r"), "0");
}

TEST_F(LoggingTest, EventsFromOtherThreadsAreSentFromTheMainThread) {
    log->sendInitPlayerLog("src", "a1", "tv1", false, false);
    settle();
    sim.clearRequests();
    std::thread worker([this] {
        log->sendCrashPingback();
        log->sendPlayTimingLog("30", true);
    });
    worker.join();
    ASSERT_TRUE(waitFor([&] { return statsRequests().size() == 2; }));
    settle();
    // Their order on the wire is not defined.
    std::map<QString, QString> episodeByClass;
    for (const SimRequest& r : statsRequests()) episodeByClass[r.params.value("t")] = r.params.value("r");
    EXPECT_EQ(episodeByClass, (Params{{"11", "tv1"}, {"2", "tv1"}}));
}

}  // namespace
