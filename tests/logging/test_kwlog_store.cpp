// The unsent-request store: upsert and delete, the resend when the network
// comes back, and what survives a restart.
#include "tests/logging/LoggingFixture.h"

#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>

using namespace logtest;

namespace {

void networkCameBack() {
    isNetworkReachable = true;
    NotificationCenter::defaultCenter().post("NETWORK_STATUS_CHANGE");
}

class StoreTest : public LoggingTest {
protected:
    QString keptUrl(const QString& query) const { return sim.baseUrl() + "/b?" + query; }
    // The addresses resent so far, sorted: the resends may go out in any order.
    QStringList sortedSentUrls() {
        QStringList sent;
        for (const SimRequest& r : statsRequests()) sent.append(urlOf(r));
        sent.sort();
        return sent;
    }
};

TEST_F(StoreTest, FileLiesInTheApplicationSupportFolder) {
    EXPECT_EQ(KWLogDBManager::defaultStorePath(), home.appSupportPath() + "KWLogRecords.sqlite");
    EXPECT_EQ(store->kwLogRecordDataURL().toLocalFile(), KWLogDBManager::defaultStorePath());
    EXPECT_TRUE(store->isPersistent());
    EXPECT_TRUE(QFileInfo::exists(KWLogDBManager::defaultStorePath()));
}

TEST_F(StoreTest, SaveIsAnUpsertByAddressAndDeleteRemovesIt) {
    const QString a = keptUrl("t=1"), b = keptUrl("t=2");
    store->saveKWLogInLocal(a);
    clockMs = kLaterMs;
    store->saveKWLogInLocal(a);
    store->saveKWLogInLocal(b);
    const QList<KWLogEntity> records = store->fetchAllPingbackUrls();
    ASSERT_EQ(records.size(), 2);
    for (const KWLogEntity& record : records) {
        EXPECT_EQ(record.sendDate.toMSecsSinceEpoch(), kLaterMs) << "the date of the last store";
    }

    store->deleteKWLogInLocal(keptUrl("t=3"));
    EXPECT_EQ(storedUrls(), (QStringList{a, b})) << "deleting an unknown address changes nothing";
    store->deleteKWLogInLocal(a);
    EXPECT_EQ(storedUrls(), QStringList{b});
}

TEST_F(StoreTest, KeptRequestsGoOutWhenTheNetworkReturns) {
    const QString a = keptUrl("t=1&rn=5"), b = keptUrl("t=2&rn=6");
    store->saveKWLogInLocal(a);
    store->saveKWLogInLocal(b);

    // Still offline: the notification sends nothing.
    isNetworkReachable = false;
    EXPECT_TRUE(sendsNothing([] { NotificationCenter::defaultCenter().post("NETWORK_STATUS_CHANGE"); }));
    EXPECT_EQ(storedUrls().size(), 2);

    sim.clearRequests();
    networkCameBack();
    ASSERT_TRUE(waitFor([&] { return statsRequests().size() == 2; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(sortedSentUrls(), (QStringList{a, b}));
    EXPECT_TRUE(storedUrls().isEmpty());
}

TEST_F(StoreTest, KeptRequestIsResentOnceAtATime) {
    const QString a = keptUrl("t=1");
    store->saveKWLogInLocal(a);
    // Slow replies keep the first resend in flight while the network is reported again.
    sim.setHandler("GET", "/b", [](const SimRequest&) {
        SimReply reply = SimReply::text("", 200, "text/plain");
        reply.delayMs = 200;
        return reply;
    });
    sim.clearRequests();
    networkCameBack();
    networkCameBack();
    networkCameBack();
    ASSERT_TRUE(settle());
    EXPECT_EQ(statsRequests().size(), 1u);
    EXPECT_TRUE(storedUrls().isEmpty());

    // Once that attempt has ended the address may be sent again.
    store->saveKWLogInLocal(a);
    sim.clearRequests();
    networkCameBack();
    ASSERT_TRUE(settle());
    EXPECT_EQ(statsRequests().size(), 1u);
}

TEST_F(StoreTest, RequestsKeptWhileTheServiceWasDownSurviveARestart) {
    const int port = sim.port();
    sim.stop();
    log->sendAdStartLog();
    log->sendVipEntryLog("1");
    ASSERT_TRUE(settle());
    const QStringList kept = storedUrls();
    ASSERT_EQ(kept.size(), 2);

    // A new run over the same file, the service back up: its store opens at
    // its own first failure, and only then does the network report resend.
    log.reset();
    store.reset();
    ASSERT_TRUE(sim.start(port));
    sim.clearRequests();
    int opened = 0;
    log = std::make_unique<KWLog>(KWLog::StoreOpener([&] {
                                      ++opened;
                                      openStore();
                                      return store.get();
                                  }),
                                  [this] { return clockMs; });
    networkCameBack();
    ASSERT_TRUE(settle());
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(statsRequests().empty()) << "nothing goes out before a failure of this run";

    log->sendExitLog();  // sent directly, never kept: opens nothing either
    ASSERT_TRUE(settle());
    EXPECT_EQ(opened, 0);
    sim.clearRequests();

    sim.stop();
    isNetworkReachable = false;
    log->sendVipEntryLog("2");
    ASSERT_TRUE(settle());
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(storedUrls().size(), 3);
    const QStringList all = storedUrls();
    ASSERT_TRUE(sim.start(port));
    sim.clearRequests();
    networkCameBack();
    ASSERT_TRUE(waitFor([&] { return statsRequests().size() == 3; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(sortedSentUrls(), all) << "sent unchanged";
    EXPECT_TRUE(storedUrls().isEmpty());
    EXPECT_EQ(opened, 1);
}

TEST_F(StoreTest, LoggerGivenTheAppWideStoreSendsWhatAnEarlierRunKept) {
    // This test's own run is the app-wide one.
    log.reset();
    store.reset();
    // What an earlier run kept in the default file.
    const QString a = keptUrl("t=14&rn=1");
    {
        KWLogDBManager earlier(KWLogDBManager::defaultStorePath());
        earlier.saveKWLogInLocal(a);
    }
    // Only this test uses the app-wide store, which outlives it.
    KWLogDBManager& shared = KWLogDBManager::sharedKWLogDBManager();
    KWLog appWide(&shared);
    if (shared.kwLogRecordDataURL().toLocalFile() != KWLogDBManager::defaultStorePath()) {
        GTEST_SKIP() << "the app-wide store was opened in another home earlier in this process";
    }
    EXPECT_EQ(shared.logger(), &appWide);
    sim.clearRequests();
    networkCameBack();
    ASSERT_TRUE(waitFor([&] { return statsRequests().size() == 1; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(urlOf(statsRequests().front()), a);
    EXPECT_TRUE(shared.fetchAllPingbackUrls().isEmpty());
}

TEST_F(StoreTest, UnopenableFileKeepsRecordsForThisRunOnly) {
    KWLogDBManager inMemory(home.path() + "/no/such/folder/KWLogRecords.sqlite");
    EXPECT_FALSE(inMemory.isPersistent());
    inMemory.saveKWLogInLocal(keptUrl("t=1"));
    ASSERT_EQ(inMemory.fetchAllPingbackUrls().size(), 1);
    inMemory.deleteKWLogInLocal(keptUrl("t=1"));
    EXPECT_TRUE(inMemory.fetchAllPingbackUrls().isEmpty());
}

TEST_F(StoreTest, ADamagedFileIsKeptAsideAndANewStoreKeepsRecordsAgain) {
    const QString path = home.path() + "/damaged/KWLogRecords.sqlite";
    QDir().mkpath(home.path() + "/damaged");
    {
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("SQLite format 3");
    }
    {
        KWLogDBManager reopened(path);
        EXPECT_TRUE(reopened.isPersistent());
        reopened.saveKWLogInLocal(keptUrl("t=1"));
    }
    KWLogDBManager nextStart(path);
    ASSERT_EQ(nextStart.fetchAllPingbackUrls().size(), 1);
    QFile kept(path + ".corrupt");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "SQLite format 3");
}

TEST_F(StoreTest, KeptAddressThatIsNoWebAddressIsDropped) {
    store->saveKWLogInLocal("file:///etc/passwd");
    store->saveKWLogInLocal("not a url");
    EXPECT_TRUE(sendsNothing([] { networkCameBack(); }));
    EXPECT_TRUE(storedUrls().isEmpty());
}

}  // namespace
