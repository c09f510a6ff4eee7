// The TCP-probe network monitor against a local listening socket.
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "tests/support/TestEnvironment.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// Each row builds a monitor from the string alone and reads back what it parsed; nothing is
// probed. Without an explicit port the scheme decides: 443 for https, 80 for http or a bare name.
// The bare "::1" must stay whole with port 80, its last colon not taken as a port separator, while
// "[::1]:9000" loses its brackets and yields 9000.
TEST(ReachabilityHost, TakesHostAndPortFromAUrlOrABareName) {
    const struct {
        const char* given;
        const char* host;
        quint16 port;
    } cases[] = {
        {"http://127.0.0.1:4567", "127.0.0.1", 4567},
        {"http://www.example.test/path?q=1", "www.example.test", 80},
        {"https://secure.example.test", "secure.example.test", 443},
        {"https://secure.example.test:8443/", "secure.example.test", 8443},
        {"HTTP://Upper.Example.Test", "upper.example.test", 80},
        {"www.example.test", "www.example.test", 80},
        {"www.example.test:8080", "www.example.test", 8080},
        {"127.0.0.1", "127.0.0.1", 80},
        {"http://[::1]:9000/", "::1", 9000},
        {"::1", "::1", 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        Reachability r(QString::fromLatin1(c.given));
        EXPECT_EQ(r.hostName(), QString::fromLatin1(c.host));
        EXPECT_EQ(r.port(), c.port);
    }
}

// Keeps two records of the same changes, one from the Qt signal and one from the notification, so
// a test can check that both channels agree.
class ReachabilityProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Accepted probes are dropped at once so the backlog never fills.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // One newConnection signal may stand for several queued sockets, so the queue is
            // drained until it returns null.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                s->abort();
                s->deleteLater();
            }
        });
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        // The system picks the port. It is kept because serverPort() gives 0 once the server
        // closes, and the tests listen again on the port the monitor probes.
        port = server.serverPort();

        monitor = std::make_unique<Reachability>(QStringLiteral("http://127.0.0.1:%1").arg(port));
        monitor->setUseSystemMonitor(false);
        monitor->setProbeInterval(20);
        QObject::connect(monitor.get(), &Reachability::statusChanged, [this](int s) { signalled.push_back(s); });
        NotificationCenter::defaultCenter().addObserver(
            Reachability::kReachabilityChangedNotification, &observer, [this](const Notification& n) {
                // Reads the status during delivery, so it must already be updated when the
                // notification is posted.
                if (n.object == monitor.get()) posted.push_back(monitor->currentStatus());
            });
    }
    // The center is shared by the whole process and the callback captures this fixture, so it must
    // go before the members do.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(&observer); }

    // The count is cumulative over the test: pass 2 for the second change, not 1.
    bool waitForReports(size_t n) { return waitFor([&] { return posted.size() >= n; }, 5000); }
    // Lets several probe periods pass, so a repeated report would show.
    void settle() { waitFor([] { return false; }, 200); }

    QTcpServer server;
    quint16 port = 0;
    QObject observer;
    std::unique_ptr<Reachability> monitor;
    std::vector<int> signalled;
    std::vector<int> posted;
};

TEST_F(ReachabilityProbeTest, ReportsEachChangeOnceAsTheHostComesAndGoes) {
    EXPECT_FALSE(monitor->hasReported());
    ASSERT_TRUE(monitor->startNotifier());
    ASSERT_TRUE(waitForReports(1));
    EXPECT_TRUE(monitor->hasReported());
    EXPECT_EQ(monitor->currentStatus(), Reachability::Reachable);
    settle();
    EXPECT_EQ(posted, std::vector<int>({Reachability::Reachable}));

    server.close();
    ASSERT_TRUE(waitForReports(2));
    EXPECT_EQ(monitor->currentStatus(), Reachability::NotReachable);
    settle();

    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(waitForReports(3));
    settle();

    const std::vector<int> expected = {Reachability::Reachable, Reachability::NotReachable, Reachability::Reachable};
    // Comparing whole sequences catches a duplicate or a missing report as well as a wrong order.
    EXPECT_EQ(posted, expected);
    EXPECT_EQ(signalled, expected);
}

TEST_F(ReachabilityProbeTest, FirstResultIsReportedEvenWhenNotReachable) {
    server.close();
    ASSERT_TRUE(monitor->startNotifier());
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(monitor->currentStatus(), Reachability::NotReachable);

    // Nothing is reported once stopped.
    monitor->stopNotifier();
    // The host's return would be a change to Reachable, so a monitor still probing would add a
    // second entry while settling.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
    settle();
    EXPECT_EQ(posted, std::vector<int>({Reachability::NotReachable}));
}

}  // namespace
