#pragma once

// A logger and its store in a fresh home, sending to the in-process simulator,
// with a clock the test moves by hand.

#include "foundation/AppGlobals.h"
#include "platform/HttpClient.h"
#include "foundation/KWIdentifier.h"
#include "logging/KWLog.h"
#include "logging/KWLogDBManager.h"
#include "foundation/ServiceConfig.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TestEnvironment.h"
#include "foundation/UserInfo.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace logtest {

// 2023-11-14 22:13:20 UTC: the start-up second.
constexpr qint64 kStartMs = 1700000000000;
// 100.4 s later, when most events are built.
constexpr qint64 kLaterMs = 1700000100400;
inline const QString kStartup = QStringLiteral("1700000000");
inline const QString kNow = QStringLiteral("1700000100");
inline const QString kNowPlusOne = QStringLiteral("1700000101");
inline const QString kCtm = QStringLiteral("100400");
inline const QString kDevice = QStringLiteral("dev-0001");

inline const QStringList kCommonKeys = {"pf", "p", "p1", "u", "v", "channelid", "s1", "pu"};

using Params = std::map<QString, QString>;

inline Params toParams(const QMap<QString, QString>& map) {
    Params out;
    for (auto it = map.begin(); it != map.end(); ++it) out[it.key()] = it.value();
    return out;
}

// The event's own keys: everything but the common set and "rn".
inline Params ownKeys(const SimRequest& request) {
    Params own = toParams(request.params);
    for (const QString& key : kCommonKeys) own.erase(key);
    own.erase("rn");
    return own;
}

// Waits until no request of the shared HTTP client is queued or running.
inline bool settle(int timeoutMs = 5000) {
    return waitFor([] { return HttpClient::shared().operations().isEmpty(); }, timeoutMs);
}

class LoggingTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        if (HasFatalFailure()) return;
        deviceId = kDevice;
        isNetworkReachable = true;
        isOpenedWithFile = false;
        setCurrentUser(nullptr);
        clockMs = kStartMs;
        openStore();
        makeLogger();
    }

    void TearDown() override {
        settle();
        log.reset();
        store.reset();
        sim.stop();
        setCurrentUser(nullptr);
        deviceId.clear();
        isNetworkReachable = false;
        SimulatorTest::TearDown();
    }

    void openStore() {
        store = std::make_unique<KWLogDBManager>(KWLogDBManager::defaultStorePath(),
                                                 [this] { return QDateTime::fromMSecsSinceEpoch(clockMs, Qt::UTC); });
    }
    void makeLogger() { log = std::make_unique<KWLog>(store.get(), [this] { return clockMs; }); }

    std::vector<SimRequest> statsRequests() const { return sim.requestsTo("/b"); }

    // Fires one event and returns the request the simulator received for it.
    SimRequest capture(const std::function<void()>& fire) {
        sim.clearRequests();
        fire();
        EXPECT_TRUE(waitFor([this] { return !statsRequests().empty(); })) << "no request arrived";
        settle();
        const auto requests = statsRequests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? SimRequest{} : requests.back();
    }

    // True when the event sent nothing: events are handed to the client at once.
    bool sendsNothing(const std::function<void()>& fire) {
        sim.clearRequests();
        fire();
        const bool nothingQueued = HttpClient::shared().operations().isEmpty();
        settle();
        return nothingQueued && statsRequests().empty();
    }

    QStringList storedUrls() {
        QStringList urls;
        for (const KWLogEntity& record : store->fetchAllPingbackUrls()) urls.append(record.pingbackUrl);
        urls.sort();
        return urls;
    }

    QString urlOf(const SimRequest& request) const { return sim.baseUrl() + request.target(); }

    static std::shared_ptr<CurrentUserInfo> user(const std::optional<QString>& userId) {
        auto info = std::make_shared<CurrentUserInfo>();
        info->setUserId(userId);
        info->setAuthcookie(QStringLiteral("cookie-of-") + userId.value_or(QStringLiteral("nobody")));
        return info;
    }

    qint64 clockMs = kStartMs;
    std::unique_ptr<KWLogDBManager> store;
    std::unique_ptr<KWLog> log;
};

}  // namespace logtest
