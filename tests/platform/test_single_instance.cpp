#include "platform/SingleInstance.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QEventLoop>
#include <QTimer>
#include <QtEndian>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The second launch runs on its own thread: handing over blocks until the
    // first instance, served by this thread's event loop, acknowledges.
    std::future<bool> handOverFromSecondLaunch(const QStringList& arguments, int timeoutMs = 3000) {
        return std::async(std::launch::async, [name = serverName, arguments, timeoutMs] {
            SingleInstance second(name);
            return second.handOver(arguments, timeoutMs, timeoutMs) == SingleInstance::HandOverResult::Delivered;
        });
    }

    template <typename T>
    static bool finished(std::future<T>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    QTemporaryDir dir;
    const QString serverName = dir.path() + "/instance";
};

TEST_F(SingleInstanceTest, SecondLaunchHandsItsArgumentsToTheFirst) {
    SingleInstance first(serverName);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);
    QThread* deliveredOn = nullptr;
    QObject::connect(&first, &SingleInstance::argumentsReceived, &first,
                     [&](const QStringList&) { deliveredOn = QThread::currentThread(); }, Qt::DirectConnection);

    const QStringList arguments{"ravlo://play?videoId=1024&from=web", "/home/user/视频/海上钢琴师 1080p.mkv"};
    std::future<bool> handedOver = handOverFromSecondLaunch(arguments);
    ASSERT_TRUE(waitFor([&] { return finished(handedOver); }));
    EXPECT_TRUE(handedOver.get());
    ASSERT_TRUE(waitFor([&] { return received.count() == 1; }));
    EXPECT_EQ(received.at(0).at(0).toStringList(), arguments);
    EXPECT_EQ(deliveredOn, QThread::currentThread());
}

TEST_F(SingleInstanceTest, HandOverFailsWhenNobodyListens) {
    SingleInstance second(serverName);
    EXPECT_EQ(second.handOver({"ravlo://x"}, 500), SingleInstance::HandOverResult::NoProgram);
}

TEST_F(SingleInstanceTest, HandOverFailsWithoutAcknowledgement) {
    QLocalServer silent;  // accepts and reads, never answers
    ASSERT_TRUE(silent.listen(serverName));
    auto handedOver = std::async(std::launch::async, [name = serverName] {
        return SingleInstance(name).handOver({"ravlo://x"}, 300, 300);
    });
    ASSERT_TRUE(waitFor([&] { return finished(handedOver); }));
    // A program is there: this launch must not become a second one.
    EXPECT_EQ(handedOver.get(), SingleInstance::HandOverResult::Failed);
}

// A program that closes a connection without an answer is quitting, not
// busy: the launch is told so, with every argument it has still to hand over.
TEST_F(SingleInstanceTest, AConnectionClosedUnansweredIsNoBusyProgram) {
    const struct {
        const char* name;
        bool readFirst;
    } cases[] = {{"closed before reading", false}, {"closed after reading the request", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(serverName);
        QLocalServer quitting;
        ASSERT_TRUE(quitting.listen(serverName));
        bool closed = false;
        QObject::connect(&quitting, &QLocalServer::newConnection, &quitting, [&] {
            QLocalSocket* peer = quitting.nextPendingConnection();
            if (c.readFirst) {
                QObject::connect(peer, &QLocalSocket::readyRead, peer, [&, peer] {
                    peer->readAll();
                    peer->abort();
                    closed = true;
                });
            } else {
                peer->abort();
                closed = true;
            }
        });
        QStringList unsent;
        auto handedOver = std::async(std::launch::async, [name = serverName, &unsent] {
            return SingleInstance(name).handOver({"/videos/a.mp4", "ravlo://b"}, 2000, 5000, nullptr, "/", &unsent);
        });
        ASSERT_TRUE(waitFor([&] { return finished(handedOver); }));
        EXPECT_TRUE(closed);
        EXPECT_EQ(handedOver.get(), SingleInstance::HandOverResult::Closed);
        EXPECT_EQ(unsent, (QStringList{"/videos/a.mp4", "ravlo://b"}));
    }
}

// A stopped program: the launch gives up waiting and says the request was
// not taken; once the program goes on it must not open it after all.
TEST_F(SingleInstanceTest, ARequestGivenUpByItsLaunchIsNotOpenedWhenTheProgramResumes) {
    SingleInstance first(serverName);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);
    // This thread runs no events meanwhile: the program is stopped.
    auto givenUp = std::async(std::launch::async, [name = serverName] {
        return SingleInstance(name).handOver({"/videos/given-up.mp4"}, 2000, 300);
    });
    ASSERT_EQ(givenUp.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(givenUp.get(), SingleInstance::HandOverResult::Failed);
    // Resumed: the queued connection is read first, then a new launch's.
    std::future<bool> next = handOverFromSecondLaunch({"/videos/next.mp4"});
    ASSERT_TRUE(waitFor([&] { return finished(next); }));
    EXPECT_TRUE(next.get());
    ASSERT_TRUE(waitFor([&] { return received.count() >= 1; }));
    ASSERT_TRUE(waitFor([&] { return first.connectionCount() == 0; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{"/videos/next.mp4"});
}

TEST_F(SingleInstanceTest, StaleSocketIsReplaced) {
    // A socket file left behind by a crashed instance.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(serverName);
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    memcpy(addr.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(serverName));

    SingleInstance first(serverName);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);
    std::future<bool> handedOver = handOverFromSecondLaunch({"/tmp/a.mp4"});
    ASSERT_TRUE(waitFor([&] { return finished(handedOver); }));
    EXPECT_TRUE(handedOver.get());
    EXPECT_TRUE(waitFor([&] { return received.count() == 1; }));
}

TEST_F(SingleInstanceTest, LiveInstanceIsNotDisplacedAndSocketIsPrivate) {
    SingleInstance first(serverName);
    ASSERT_TRUE(first.listen());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(serverName).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;

    // The probe of a live socket must be answered, so it runs off this thread.
    std::future<bool> secondListened = std::async(std::launch::async, [name = serverName] {
        SingleInstance second(name);
        return second.listen();
    });
    ASSERT_TRUE(waitFor([&] { return finished(secondListened); }));
    EXPECT_FALSE(secondListened.get());

    QSignalSpy received(&first, &SingleInstance::argumentsReceived);
    std::future<bool> handedOver = handOverFromSecondLaunch({"ravlo://still-here"});
    ASSERT_TRUE(waitFor([&] { return finished(handedOver); }));
    EXPECT_TRUE(handedOver.get());
    EXPECT_TRUE(waitFor([&] { return received.count() == 1; }));
}

TEST_F(SingleInstanceTest, MalformedMessagesAreDroppedWithoutAcknowledgement) {
    SingleInstance first(serverName);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    auto prefixed = [](quint32 size, const QByteArray& payload) {
        QByteArray message(4, '\0');
        qToBigEndian<quint32>(size, message.data());
        return message + payload;
    };
    struct Case { const char* label; QByteArray bytes; };
    const Case cases[] = {
        {"garbage payload", prefixed(5, "abcde")},
        {"trailing bytes", prefixed(9, QByteArray::fromHex("00000000") + "extra")},
        {"oversized prefix", prefixed(0xFFFFFFFFu, "x")},
        {"absurd element count", prefixed(8, QByteArray::fromHex("FFFFFFFF00000000"))},
    };
    for (const Case& c : cases) {
        QLocalSocket client;
        client.connectToServer(serverName);
        ASSERT_TRUE(client.waitForConnected(1000)) << c.label;
        client.write(c.bytes);
        client.flush();
        // The server drops the connection; nothing comes back.
        EXPECT_TRUE(waitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, 3000)) << c.label;
        EXPECT_EQ(client.bytesAvailable(), 0) << c.label;
    }
    EXPECT_EQ(received.count(), 0);

    std::future<bool> handedOver = handOverFromSecondLaunch({"ravlo://after-garbage"});
    ASSERT_TRUE(waitFor([&] { return finished(handedOver); }));
    EXPECT_TRUE(handedOver.get());
    EXPECT_TRUE(waitFor([&] { return received.count() == 1; }));
}

// The receiver of a hand-over may run a modal loop (a refused file's alert).
// Delivered from the event loop, not inside the socket's own signal, the
// loop still serves the connection: the rest of a split hand-over is read and
// acknowledged, and the connection may go (and be freed) meanwhile.
TEST_F(SingleInstanceTest, AReceiverMayRunALoopWhileTheHandOverGoesOn) {
    const SingleInstance::Limits small{8, 256, 5000};
    SingleInstance first(serverName);
    first.setLimits(small);
    ASSERT_TRUE(first.listen());
    const QStringList arguments{QString(150, 'a'), QString(150, 'b')};  // two messages
    ASSERT_EQ(SingleInstance::splitIntoMessages(arguments, small.maxMessageBytes, nullptr).size(), 2);

    std::future<SingleInstance::HandOverResult> handedOver;
    QStringList received;
    bool servedDuringTheLoop = false;
    QObject::connect(&first, &SingleInstance::argumentsReceived, &first, [&](const QStringList& a) {
        const bool firstMessage = received.isEmpty();
        received << a;
        if (!firstMessage) return;
        // As an alert would: wait in a nested loop until the second launch has gone.
        QEventLoop alert;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &alert, [&] {
            if (finished(handedOver) && first.connectionCount() == 0) alert.quit();
        });
        poll.start(5);
        QTimer::singleShot(2000, &alert, &QEventLoop::quit);
        alert.exec();
        servedDuringTheLoop = finished(handedOver) && first.connectionCount() == 0;
    });
    handedOver = std::async(std::launch::async, [name = serverName, arguments, small] {
        SingleInstance second(name);
        second.setLimits(small);
        return second.handOver(arguments, 3000, 3000);
    });
    ASSERT_TRUE(waitFor([&] { return finished(handedOver) && received.size() == 2; }, 8000));
    EXPECT_TRUE(servedDuringTheLoop);
    EXPECT_EQ(handedOver.get(), SingleInstance::HandOverResult::Delivered);
    EXPECT_EQ(received, arguments);
}

TEST_F(SingleInstanceTest, ConnectionsBytesAndIdleTimeAreBounded) {
    SingleInstance first(serverName);
    first.setLimits({/*maxConnections*/ 3, /*maxMessageBytes*/ 1024, /*idleTimeoutMs*/ 600});
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);

    // Idle connections beyond the limit are refused; the others time out.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 6; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(serverName);
        ASSERT_TRUE(idle.back()->waitForConnected(1000));
    }
    ASSERT_TRUE(waitFor([&] {
        int dropped = 0;
        for (auto& s : idle) dropped += s->state() == QLocalSocket::UnconnectedState;
        return dropped >= 3;
    }, 1000));
    EXPECT_EQ(first.connectionCount(), 3) << "the others refused at once, before the idle time";
    ASSERT_TRUE(waitFor([&] { return first.connectionCount() == 0; }, 3000)) << "idle ones time out";
    for (auto& s : idle) EXPECT_TRUE(waitFor([&] { return s->state() == QLocalSocket::UnconnectedState; }, 1000));

    // A message over the size limit is dropped before it is buffered whole.
    QLocalSocket big;
    big.connectToServer(serverName);
    ASSERT_TRUE(big.waitForConnected(1000));
    QByteArray prefix(4, '\0');
    qToBigEndian<quint32>(2000, prefix.data());
    big.write(prefix + QByteArray(100, 'x'));
    big.flush();
    EXPECT_TRUE(waitFor([&] { return big.state() == QLocalSocket::UnconnectedState; }, 1000));

    // Within the limits a hand-over still goes through.
    std::future<bool> handedOver = handOverFromSecondLaunch({"ravlo://after-the-limits"});
    ASSERT_TRUE(waitFor([&] { return finished(handedOver); }));
    EXPECT_TRUE(handedOver.get());
    EXPECT_TRUE(waitFor([&] { return received.count() == 1; }));
    EXPECT_EQ(received.count(), 1);
}

TEST_F(SingleInstanceTest, ALongHandOverIsSplitAndAnOverlongArgumentRefused) {
    constexpr qint64 kLimit = 512;
    SingleInstance first(serverName);
    first.setLimits({8, kLimit, 5000});
    ASSERT_TRUE(first.listen());
    QStringList all;
    QObject::connect(&first, &SingleInstance::argumentsReceived, &first, [&](const QStringList& a) { all << a; });

    QStringList arguments;
    for (int i = 0; i < 20; ++i) arguments << QString("/videos/%1/%2.mp4").arg(i).arg(QString(30, QChar(0x7247)));
    const QString overlong(600, QLatin1Char('a'));
    arguments.insert(7, overlong);
    auto handedOver = std::async(std::launch::async, [name = serverName, arguments] {
        SingleInstance second(name);
        second.setLimits({8, kLimit, 5000});
        QStringList refused;
        const auto result = second.handOver(arguments, 3000, 3000, &refused);
        return std::make_pair(result, refused);
    });
    ASSERT_TRUE(waitFor([&] { return finished(handedOver); }));
    const auto [result, refused] = handedOver.get();
    EXPECT_EQ(result, SingleInstance::HandOverResult::Delivered);
    EXPECT_EQ(refused, QStringList{overlong});
    QStringList expected = arguments;
    expected.removeAt(7);
    EXPECT_TRUE(waitFor([&] { return all.size() == expected.size(); }));
    EXPECT_EQ(all, expected);

    QStringList none;
    const QList<QStringList> messages = SingleInstance::splitIntoMessages(arguments, kLimit, &none);
    EXPECT_GT(messages.size(), 1);
    EXPECT_EQ(SingleInstance::splitIntoMessages({}, kLimit, &none), QList<QStringList>{QStringList()})
        << "a launch without arguments is handed over too";
}

// A program busy for longer than the old two seconds still gets the request.
TEST_F(SingleInstanceTest, ABusyProgramIsWaitedFor) {
    QLocalServer busy;
    ASSERT_TRUE(busy.listen(serverName));
    QLocalSocket* peer = nullptr;
    QObject::connect(&busy, &QLocalServer::newConnection, [&] { peer = busy.nextPendingConnection(); });
    auto handedOver = std::async(std::launch::async, [name = serverName] {
        return SingleInstance(name).handOver({"ravlo://x"}, 1000, 5000);
    });
    ASSERT_TRUE(waitFor([&] { return peer && peer->bytesAvailable() > 0; }));
    waitFor([] { return false; }, 400);  // busy
    EXPECT_FALSE(finished(handedOver));
    peer->putChar('\x06');
    peer->flush();
    ASSERT_TRUE(waitFor([&] { return finished(handedOver); }));
    EXPECT_EQ(handedOver.get(), SingleInstance::HandOverResult::Delivered);
}

// Idle connections up to the limit, held open: a real launch still gets
// through, and the count of connections stays within the limit.
TEST_F(SingleInstanceTest, IdleConnectionsNeverKeepARealLaunchOut) {
    SingleInstance first(serverName);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::argumentsReceived);
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < first.limits().maxConnections; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(serverName);
        ASSERT_TRUE(idle.back()->waitForConnected(1000));
    }
    ASSERT_TRUE(waitFor([&] { return first.connectionCount() == first.limits().maxConnections; }));
    for (int launch = 0; launch < 3; ++launch) {
        std::future<bool> handedOver = handOverFromSecondLaunch({QString("/videos/%1.mp4").arg(launch)});
        ASSERT_TRUE(waitFor([&] { return finished(handedOver); })) << launch;
        EXPECT_TRUE(handedOver.get()) << launch;
    }
    EXPECT_TRUE(waitFor([&] { return received.count() == 3; }));
    EXPECT_LE(first.connectionCount(), first.limits().maxConnections);
}

// The lock decides, not the socket: while another holds it nobody takes the
// socket over, even one that nobody answers on.
TEST_F(SingleInstanceTest, WhileTheLockIsHeldTheSocketIsNeverTaken) {
    QLocalServer silent;  // a program whose loop is held
    ASSERT_TRUE(silent.listen(serverName));
    const int lock = ::open(QFile::encodeName(SingleInstance::lockPath(serverName)).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(serverName).constData(), &before), 0);

    auto election = std::async(std::launch::async, [name = serverName] {
        return SingleInstance(name).elect({"/videos/a.mp4"}, "/", 300, 300);
    });
    ASSERT_TRUE(waitFor([&] { return finished(election); }));
    EXPECT_EQ(election.get(), SingleInstance::Election::NotTaken);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(serverName).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the socket was replaced";
    EXPECT_FALSE(SingleInstance(serverName).listen());

    // Its holder gone, the next launch is the program and replaces the socket.
    ::close(lock);
    SingleInstance next(serverName);
    EXPECT_EQ(next.elect({}, "/", 300, 300), SingleInstance::Election::Program);
    EXPECT_TRUE(next.holdsLock());
}

// Many launches at once, as many double-clicks or a script make them: with
// no program running, one becomes the program and the others hand over to
// it; with the program busy (stopped), the queue fills and every launch gives
// up after its wait without starting a second program or touching the
// socket; a program killed leaves a socket the next launch replaces.
class ElectionTest : public SingleInstanceTest {
protected:
    void SetUp() override {
        SingleInstanceTest::SetUp();
        barrier = ::open(QFile::encodeName(barrierPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(barrier, 0);
    }
    void TearDown() override {
        for (auto& p : launches) {
            if (p->state() != QProcess::NotRunning) {
                ::kill(pid_t(p->processId()), SIGCONT);
                p->kill();
                p->waitForFinished(5000);
            }
        }
        if (barrier >= 0) ::close(barrier);
    }

    // `count` launches held at the barrier, then let go together.
    void launchAtOnce(int count, int waitMs, int ackMs, const QString& argument) {
        ASSERT_EQ(::flock(barrier, LOCK_EX), 0);
        const size_t from = launches.size();
        for (int i = 0; i < count; ++i) {
            launches.push_back(std::make_unique<QProcess>());
            launches.back()->setProcessChannelMode(QProcess::MergedChannels);
            launches.back()->start(MC_ELECTION_HELPER, {serverName, barrierPath, QString::number(waitMs),
                                                        QString::number(ackMs), argument});
        }
        ASSERT_TRUE(waitFor([&] {
            for (size_t i = from; i < launches.size(); ++i) {
                outputs.resize(launches.size());
                outputs[i] += launches[i]->readAll();
                if (!outputs[i].contains("waiting")) return false;
            }
            return true;
        }, 60000));
        ASSERT_EQ(::flock(barrier, LOCK_UN), 0);
    }
    bool allEndedBut(const QProcess* kept, int ms) {
        return waitFor([&] {
            for (auto& p : launches) {
                if (p.get() != kept && p->state() != QProcess::NotRunning) return false;
            }
            return true;
        }, ms);
    }
    int count(const QByteArray& line) {
        int n = 0;
        for (size_t i = 0; i < launches.size(); ++i) {
            outputs[i] += launches[i]->readAll();
            n += outputs[i].split('\n').count(line);
        }
        return n;
    }
    QProcess* program() {
        for (size_t i = 0; i < launches.size(); ++i) {
            if (outputs[i].split('\n').contains("program")) return launches[i].get();
        }
        return nullptr;
    }

    const QString barrierPath = dir.path() + "/barrier";
    int barrier = -1;
    std::vector<std::unique_ptr<QProcess>> launches;
    std::vector<QByteArray> outputs;
};

TEST_F(ElectionTest, ManyLaunchesAtOnceMakeOneProgramBusyOrNot) {
    // None running.
    constexpr int kAtOnce = 12;
    launchAtOnce(kAtOnce, 20000, 20000, QString::number(kAtOnce - 1));
    ASSERT_TRUE(waitFor([&] { return count("program") + count("handed over") == kAtOnce; }, 60000))
        << count("program") << " programs, " << count("handed over") << " handed over";
    EXPECT_EQ(count("program"), 1);
    QProcess* first = program();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitFor([&] { return count("received") == kAtOnce - 1; }, 20000));
    ASSERT_TRUE(waitFor([&] { return first->state() == QProcess::NotRunning; }, 10000));
    EXPECT_FALSE(QFile::exists(serverName)) << "the program leaves no socket behind";
    EXPECT_FALSE(QFile::exists(SingleInstance::lockPath(serverName))) << "nor its lock";
    launches.clear();
    outputs.clear();

    // Busy: the program stopped, the queue full.
    launchAtOnce(1, 2000, 2000, "1000");
    ASSERT_TRUE(waitFor([&] { return count("program") == 1; }, 20000));
    QProcess* busy = launches.front().get();
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(serverName).constData(), &before), 0);
    ASSERT_EQ(::kill(pid_t(busy->processId()), SIGSTOP), 0);
    constexpr int kStorm = 60;
    launchAtOnce(kStorm, 1500, 1500, "/videos/a.mp4");
    ASSERT_TRUE(allEndedBut(busy, 60000));
    EXPECT_EQ(count("program"), 1) << "a second program started";
    EXPECT_EQ(count("not taken"), kStorm);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(serverName).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the live program's socket was replaced";
    // Awake again, it takes the next launch, and that one only: the stormed
    // ones were told "not taken", and queued before it, they were read first.
    ASSERT_EQ(::kill(pid_t(busy->processId()), SIGCONT), 0);
    launchAtOnce(1, 5000, 5000, "/videos/b.mp4");
    ASSERT_TRUE(allEndedBut(busy, 20000));
    EXPECT_EQ(count("handed over"), 1);
    ASSERT_TRUE(waitFor([&] { return count("received") >= 1; }, 10000));
    EXPECT_EQ(count("received"), 1);

    // Killed: its socket is left, its lock is not; the next launch is the program.
    busy->kill();
    ASSERT_TRUE(waitFor([&] { return busy->state() == QProcess::NotRunning; }, 5000));
    ASSERT_TRUE(QFile::exists(serverName));
    launchAtOnce(1, 2000, 2000, "0");
    ASSERT_TRUE(waitFor([&] { return count("program") == 2; }, 20000));
}

// Launches at a quitting program: it holds the lock and its socket still
// queues connections, which it closes unanswered as it ends. No launch gives
// up; they elect the next program among themselves.
TEST_F(ElectionTest, LaunchesDuringTheProgramsQuitElectTheNext) {
    constexpr int kLaunches = 10;
    const int lock = ::open(QFile::encodeName(SingleInstance::lockPath(serverName)).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(serverName);
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 64), 0);

    launchAtOnce(kLaunches, 20000, 20000, QString::number(kLaunches - 1));
    // Every launch reaches the quitting program, which closes each
    // connection unanswered, then ends as a program ends.
    std::atomic<int> closedUnanswered{0};
    std::thread quitting([&] {
        while (closedUnanswered < kLaunches) {
            const int peer = ::accept(listener, nullptr, nullptr);
            if (peer < 0) break;
            ::close(peer);
            ++closedUnanswered;
        }
        ::close(listener);
        ::unlink(path.constData());
        ::unlink(QFile::encodeName(SingleInstance::lockPath(serverName)).constData());
        ::close(lock);
    });
    const bool elected = waitFor([&] { return count("program") + count("handed over") + count("not taken") == kLaunches; },
                                 60000);
    if (closedUnanswered < kLaunches) ::shutdown(listener, SHUT_RDWR);
    quitting.join();
    ASSERT_TRUE(elected) << count("program") << " programs, " << count("handed over") << " handed over";
    EXPECT_EQ(closedUnanswered, kLaunches);
    EXPECT_EQ(count("not taken"), 0);
    EXPECT_EQ(count("program"), 1);
    EXPECT_EQ(count("handed over"), kLaunches - 1);
    EXPECT_TRUE(waitFor([&] { return count("received") == kLaunches - 1; }, 20000));
}

TEST(SingleInstanceName, BareNamesLiveInThePrivateRuntimeFolder) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const bool had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    {
        SingleInstance instance(QString("mc-test-%1").arg(::getpid()));
        EXPECT_TRUE(instance.listen());
        EXPECT_TRUE(QFile::exists(runtime.path() + QString("/mc-test-%1").arg(::getpid())));
    }
    if (had) qputenv("XDG_RUNTIME_DIR", saved);
    else qunsetenv("XDG_RUNTIME_DIR");
}

TEST(SingleInstanceName, OnePerUserAndDataFolder) {
    QString first, again, other;
    {
        TestHome home;
        first = SingleInstance::defaultServerName();
        again = SingleInstance::defaultServerName();
    }
    {
        TestHome home;
        other = SingleInstance::defaultServerName();
    }
    EXPECT_TRUE(first.startsWith(QString("com.ravlo.player-%1-").arg(::getuid()))) << first.toStdString();
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
}

}  // namespace
