// The description fetch against a local server that answers each way a
// device may: whole, in chunks, without end, not at all.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include "CastingRecorder.h"
#include "casting/KW_DLNAFramework/KW_DescriptionFetch.h"

namespace {

// One fetch of a local server's description and what it reported.
struct Outcome {
    bool done = false;
    std::optional<QByteArray> body;
    QString error;
    QObject context;
    void fetch(quint16 port, const KW_DescriptionFetch::Limits& limits) {
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/device.xml").arg(port));
        KW_DescriptionFetch::get(url, limits, &context, [this](const std::optional<QByteArray>& b, const QString& e) {
            done = true;
            body = b;
            error = e;
        });
    }
};

struct FetchRow {
    const char* name;
    QByteArray answer;   // written at once
    bool endless;        // then chunks without end
    bool closes;         // then the connection is closed
    std::optional<QByteArray> body;
    const char* error;   // contained in the reason
};

class DescriptionFetch : public ::testing::TestWithParam<FetchRow> {};

TEST_P(DescriptionFetch, TakesOnlyACompleteAnswerWithinItsLimits) {
    const FetchRow& row = GetParam();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> peers;
    QTimer feeder;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = server.nextPendingConnection();
        peers << peer;
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [&, peer] {
            peer->readAll();
            peer->write(row.answer);
            if (row.endless)
                QObject::connect(&feeder, &QTimer::timeout, peer, [peer] { peer->write("400\r\n" + QByteArray(1024, 'x') + "\r\n"); });
            if (row.closes)
                peer->disconnectFromHost();
        });
    });
    feeder.start(5);
    KW_DescriptionFetch::Limits limits;
    limits.connectMs = 1000;
    limits.ioMs = 400;
    limits.maxBytes = 8 * 1024;
    Outcome got;
    got.fetch(server.serverPort(), limits);
    ASSERT_TRUE(waitUntil([&] { return got.done; }, 5000));
    EXPECT_EQ(got.body, row.body);
    EXPECT_TRUE(got.error.contains(QLatin1String(row.error))) << got.error.toStdString();
}

const QByteArray kOk = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, DescriptionFetch,
    ::testing::Values(
        FetchRow{"with_a_length", kOk + "Content-Length: 5\r\n\r\n<a/>\n", false, false, QByteArray("<a/>\n"), ""},
        FetchRow{"chunked", kOk + "Transfer-Encoding: chunked\r\n\r\n3\r\n<a/\r\n2\r\n>\n\r\n0\r\n\r\n", false, false,
                 QByteArray("<a/>\n"), ""},
        FetchRow{"until_closed", kOk + "\r\n<a/>", false, true, QByteArray("<a/>"), ""},
        FetchRow{"endless_chunks", kOk + "Transfer-Encoding: chunked\r\n\r\n", true, false, std::nullopt, "larger than"},
        FetchRow{"too_long_a_length", kOk + "Content-Length: 100000\r\n\r\n" + QByteArray(9000, 'x'), false, false,
                 std::nullopt, "larger than"},
        FetchRow{"silent", QByteArray(), false, false, std::nullopt, "no answer"},
        FetchRow{"cut_short", kOk + "Content-Length: 50\r\n\r\n<a/>", false, true, std::nullopt, "cut short"},
        FetchRow{"not_found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, false, std::nullopt,
                 "status 404"}),
    [](const ::testing::TestParamInfo<FetchRow>& info) { return std::string(info.param.name); });

// Without limits of its own a fetch takes an answer of 256 KiB, headers
// included, and refuses one byte more.
TEST(DescriptionFetchSize, TheWholeAnswerMayBe256KiB) {
    for (const qint64 extra : {0, 1}) {
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: ";
        // The length's own digits count: 6 of them for any body of this size.
        const qint64 bodySize = 256 * 1024 + extra - head.size() - 6 - 4;
        const QByteArray answer = head + QByteArray::number(bodySize) + "\r\n\r\n" + QByteArray(bodySize, 'x');
        ASSERT_EQ(answer.size(), 256 * 1024 + extra);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [&, peer] {
                peer->readAll();
                peer->write(answer);
            });
        });
        Outcome got;
        got.fetch(server.serverPort(), {});
        ASSERT_TRUE(waitUntil([&] { return got.done; }, 5000));
        EXPECT_EQ(got.body.has_value(), extra == 0) << extra << " " << got.error.toStdString();
        if (got.body) {
            EXPECT_EQ(got.body->size(), bodySize);
        }
    }
}

// A clock the test moves by hand: a fetch's timers fire, at once and in
// order, when it passes their deadlines.
class ManualClock {
public:
    class Timer : public KW_FetchTimer {
    public:
        explicit Timer(ManualClock& clock) : m_clock(clock) { m_clock.m_timers << this; }
        ~Timer() override { m_clock.m_timers.removeOne(this); }
        void start(int ms) override { m_deadline = m_clock.m_now + ms; }
        void stop() override { m_deadline = -1; }

    private:
        friend class ManualClock;
        ManualClock& m_clock;
        qint64 m_deadline = -1;
    };
    std::unique_ptr<KW_FetchTimer> make() { return std::make_unique<Timer>(*this); }
    void advance(qint64 ms) {
        m_now += ms;
        for (Timer* t : QList<Timer*>(m_timers)) {
            if (m_timers.contains(t) && t->m_deadline >= 0 && t->m_deadline <= m_now) {
                t->m_deadline = -1;
                if (t->onTimeout)
                    t->onTimeout();
            }
        }
    }

private:
    qint64 m_now = 0;
    QList<Timer*> m_timers;
};

struct WaitRow {
    const char* name;
    bool connected;      // the clock moves once the request has reached the device
    qint64 heldMs;       // how long the device keeps the fetch waiting
    const char* error;   // empty: the answer that follows is taken
};

class DescriptionFetchWaits : public ::testing::TestWithParam<WaitRow> {};

// Without limits of its own a fetch waits 3000 ms for the connection and
// 5000 ms for the answer, and not a millisecond longer.
TEST_P(DescriptionFetchWaits, TheDefaultTimeOutsAreThreeAndFiveSeconds) {
    const WaitRow& row = GetParam();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket* peer = nullptr;
    bool asked = false;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [&] {
            peer->readAll();
            asked = true;
        });
    });
    ManualClock clock;
    KW_DescriptionFetch::Limits limits;
    limits.makeTimer = [&] { return clock.make(); };
    Outcome got;
    got.fetch(server.serverPort(), limits);
    // No event has run yet, so the connection is still being made.
    if (row.connected) {
        ASSERT_TRUE(waitUntil([&] { return asked; }, 5000));
    }
    clock.advance(row.heldMs);
    if (*row.error) {
        EXPECT_TRUE(got.done);
        EXPECT_EQ(got.body, std::nullopt);
        EXPECT_EQ(got.error, QLatin1String(row.error));
        return;
    }
    EXPECT_FALSE(got.done) << got.error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return asked; }, 5000));
    peer->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n<a/>\n");
    ASSERT_TRUE(waitUntil([&] { return got.done; }, 5000));
    EXPECT_EQ(got.body, QByteArray("<a/>\n")) << got.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, DescriptionFetchWaits,
                         ::testing::Values(WaitRow{"connecting_2999ms", false, 2999, ""},
                                           WaitRow{"connecting_3000ms", false, 3000, "no connection"},
                                           WaitRow{"silent_4999ms", true, 4999, ""},
                                           WaitRow{"silent_5000ms", true, 5000, "no answer"}),
                         [](const ::testing::TestParamInfo<WaitRow>& info) { return std::string(info.param.name); });

TEST(DescriptionFetchAddress, NothingButHttpIsAsked) {
    bool done = false;
    QString error;
    QObject context;
    KW_DescriptionFetch::get(QUrl(QStringLiteral("file:///etc/passwd")), {}, &context,
                             [&](const std::optional<QByteArray>& b, const QString& e) {
                                 done = !b;
                                 error = e;
                             });
    ASSERT_TRUE(waitUntil([&] { return done; }, 2000));
    EXPECT_EQ(error, QStringLiteral("not an http address"));
}

}  // namespace
