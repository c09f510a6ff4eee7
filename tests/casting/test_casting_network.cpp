// The casting stack against fake televisions on networks the tests make.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

#include <link.h>
#include <unistd.h>

#include "CastingRecorder.h"
#include "FakeUpnpDevice.h"
#include "NetLab.h"
#include "casting/CGUpnp.h"
#include "casting/CGUpnpMediaController.h"
#include "casting/KW_DLNAFramework/KW_ControlPoint.h"

namespace {

// Runs the casting stack against fake televisions on hosts the lab makes, and checks what the
// stack reports as well as what really reached the televisions. A test first puts its fakes on the
// network, then startStack() builds a CGUpnp with short timings and begins a search. The stack
// reports to the fixture's recorder, which the tests poll with waitUntil(). Sending comes after
// that, because a television must be listed before setCurrentDmr() can choose it. Blocking sends
// go through sendWaiting(). Local fakes are declared before the stack, so the stack is destroyed
// first.
KW_ControlPoint::Timings quickTimings() {
    KW_ControlPoint::Timings t;
    // Short periods let a test watch several rounds within a second or two. A test whose counts a
    // timer would disturb raises that one value, as the 60000 ms heartbeat and house-keeping
    // settings further down do.
    t.houseKeepingMs = 250;
    t.probeTimeoutMs = 1000;
    t.heartBeatMs = 400;
    t.searchPeriodMs = 300;
    return t;
}

// The recorder and the lab are members, so they outlive the locals of a test body that depend on
// them: the stack holds a plain pointer to the recorder, and the fakes stand on hosts that belong
// to the lab.
class CastingNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        // A skip in SetUp() also keeps the test body from running, so the tests can assume a
        // working lab.
        if (!NetLab::available(&why))
            GTEST_SKIP() << "casting network tests skipped: " << why.toStdString();
    }

    // The mode, timings and folders are all set before start() and search(), so the first search
    // already runs with them. The caller owns the stack, and destroying it must come before the
    // recorder goes.
    std::unique_ptr<CGUpnp> startStack(int mode, KW_ControlPoint::Timings timings = quickTimings()) {
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has one to
        // return.
        EXPECT_TRUE(FakeUpnpDevice::waitForAnnouncements());
        auto upnp = std::make_unique<CGUpnp>(CGUpnp::programFolders());
        upnp->setDocumentRoot(home.path());
        upnp->setResourceFolder(QStringLiteral(MC_RESOURCES_BUILD_DIR "/casting"));
        upnp->controlPoint()->setTimings(timings);
        upnp->setFindDeviceType(mode);
        upnp->start(&recorder, nullptr);
        upnp->search();
        return upnp;
    }

    // Answers from what the recorder was told, not from the stack's present list, and does not
    // look at recorder.removed. The pointer leads into recorder.added, so it must not be kept
    // across a change to that list. Null means no such device was reported; the comparison is case
    // sensitive.
    const CGUpnpDevice* listed(CGUpnp& upnp, const QString& udn) {
        for (const CGUpnpDevice& d : recorder.added)
            if (d.udn == udn)
                return &d;
        (void)upnp;
        return nullptr;
    }

    // Sends from a worker, as the player's command thread does, while the GUI
    // thread goes on.
    QString sendWaiting(CGUpnp& upnp, const QString& message, qint64 code) {
        // The async policy is needed: a deferred task would never become ready while being polled,
        // and would then run on the calling thread inside get(). The lambda holds references to
        // the arguments, which is sound because get() returns only after the worker is done.
        auto answer = std::async(std::launch::async,
                                 [&] { return upnp.mediaController()->sendRAVLOMessage(message, code); });
        waitUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
        return answer.get();
    }

    QTemporaryDir home;
    CastingRecorder recorder;
    NetLab lab;
};

// A television without a private port: every message goes by SOAP.
FakeTelevision::Options soapOnly() {
    FakeTelevision::Options o;
    // RAVLOPORT is left out here and listenPort is 0, so the stack has no private port to learn.
    // RAVLODEVICE alone still gets the television listed in mode 0.
    o.headers = {{QStringLiteral("RAVLODEVICE"), QStringLiteral("3")}};
    o.listenPort = 0;
    return o;
}

// Has neither the private headers nor RAVLO in its server string, and announces a MediaServer
// type. Mode 0 is expected to pass it over, and mode 1 to list it with kind -1.
FakeTelevision::Options plainRenderer() {
    FakeTelevision::Options o;
    o.serverId = QStringLiteral("Linux/6.1 UPnP/1.0 MediaRenderer/1.0");
    o.deviceType = QStringLiteral("urn:schemas-upnp-org:device:MediaServer:1");
    o.friendlyName = QStringLiteral("Not ours");
    o.headers = {};
    o.listenPort = 0;
    return o;
}

}  // namespace

TEST_F(CastingNetwork, FindsTelevisionsWithTheirPrivateHeadersPerMode) {
    struct Tv {
        QMap<QString, QString> headers;
        QString serverId;
        // A version of -1 and a port of 0 mean that no usable value was found in the headers.
        int kind0, version0, port0;  // in mode 0; kind0 -2: not listed
        bool listed1;                // in mode 1
    };
    const QString ravlo = QStringLiteral("Linux/6.1 UPnP/1.0 RAVLO/2.0");
    // The rows cover how headers are read. "70a" is not wholly a number, so the port is 0 and not
    // 70. A RAVLODEVICE of "OLD" gives kind 0, and the version 9 beside it is then not used
    // either. With no headers at all, the server string is enough for kind 0. Only the last row
    // names MediaRenderer in its server string, and it alone is expected in mode 1 too.
    const QList<Tv> tvs = {
        {{{"RAVLOPORT", "7070"}, {"RAVLODEVICE", "3"}, {"RAVLOVERSION", "12"}}, ravlo, 3, 12, 7070, false},
        {{{"RAVLOPORT", "70a"}, {"RAVLODEVICE", "5"}}, ravlo, 5, -1, 0, false},
        {{{"RAVLODEVICE", "OLD"}, {"RAVLOVERSION", "9"}}, ravlo, 0, -1, 0, false},
        {{}, ravlo, 0, -1, 0, false},
        {{{"RAVLODEVICE", "4"}}, QStringLiteral("RAVLO MediaRenderer/1.0"), 4, -1, 0, true},
    };
    std::vector<std::unique_ptr<FakeTelevision>> fakes;
    for (const Tv& tv : tvs) {
        FakeTelevision::Options o;
        o.headers = tv.headers;
        o.serverId = tv.serverId;
        o.listenPort = 0;
        fakes.push_back(std::make_unique<FakeTelevision>(lab.addHost(), o));
    }
    auto stranger = std::make_unique<FakeTelevision>(lab.addHost(), plainRenderer());

    for (int mode : {0, 1}) {
        // The stack of the previous round was destroyed at the end of the loop body, so nothing
        // still reports to the recorder being replaced here.
        recorder = CastingRecorder();
        auto upnp = startStack(mode);
        // Comes to 5 in mode 0, where no row has kind -2, and to 2 in mode 1: the last row and the
        // plain device.
        int expected = 0;
        for (const Tv& tv : tvs)
            expected += mode == 0 ? (tv.kind0 != -2) : tv.listed1;
        // Mode 1 also lists the plain device (no renderer services asked of a
        // type that is not a renderer's).
        expected += mode == 1 ? 1 : 0;
        ASSERT_TRUE(waitUntil([&] { return recorder.added.size() >= expected; })) << "mode " << mode;
        // The wait above ends as soon as enough devices are there. This pause gives a surplus one
        // time to appear, so that the exact count below can catch it.
        settle(800);
        QStringList names;
        for (const CGUpnpDevice& d : recorder.added)
            names << d.friendlyName + QLatin1Char('/') + d.udn;
        for (const CGUpnpDevice& d : recorder.removed)
            names << QStringLiteral("removed ") + d.udn;
        EXPECT_EQ(recorder.added.size(), expected) << "mode " << mode << ": " << names.join(QStringLiteral(", ")).toStdString();
        for (qsizetype i = 0; i < tvs.size(); ++i) {
            // The fakes were made in the order of the rows, so one index serves both lists.
            const CGUpnpDevice* d = listed(*upnp, fakes[i]->udn());
            const bool shouldList = mode == 0 ? tvs[i].kind0 != -2 : tvs[i].listed1;
            ASSERT_EQ(d != nullptr, shouldList) << "mode " << mode << " tv " << i;
            if (!d)
                continue;
            EXPECT_EQ(d->deviceName, tvs[i].kind0) << "tv " << i;
            EXPECT_EQ(d->deviceVersion, tvs[i].version0) << "tv " << i;
            KW_DeviceData data;
            ASSERT_TRUE(upnp->controlPoint()->getDevice(d->udn, &data));
            EXPECT_EQ(data.m_PrivatePort, tvs[i].port0) << "tv " << i;
            EXPECT_EQ(data.address, fakes[i]->host()->address()) << "tv " << i;
        }
        EXPECT_EQ(listed(*upnp, stranger->udn()) != nullptr, mode == 1);
        if (mode == 1) {
            const CGUpnpDevice* d = listed(*upnp, stranger->udn());
            ASSERT_NE(d, nullptr);
            // Kind -1 tells a foreign device from a RAVLO television that gave no usable kind,
            // which has 0.
            EXPECT_EQ(d->deviceName, -1);
        }
        upnp->stop();
    }
}

// Devices are on the local network: fetching their descriptions must not
// ask GIO for the desktop's proxy, which loads its proxy modules (libproxy
// and the libraries behind it) just as the first video starts.
TEST_F(CastingNetwork, DevicesAreReachedWithoutTheDesktopsProxyModules) {
    // Where the module is not at this path the test skips itself, since it would otherwise pass
    // without having shown anything.
    static constexpr const char* kModule = "/usr/lib/x86_64-linux-gnu/gio/modules/libgiolibproxy.so";
    // Walks the shared objects now loaded in this process. The callback must convert to a plain
    // function pointer and so can capture nothing; the result travels through the data pointer
    // instead.
    auto moduleLoaded = [] {
        bool found = false;
        ::dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                if (info->dlpi_name && QByteArray(info->dlpi_name).endsWith("/libgiolibproxy.so"))
                    *static_cast<bool*>(data) = true;
                // Zero lets the walk go on; any other value would end it.
                return 0;
            },
            &found);
        return found;
    };
    if (::access(kModule, F_OK) != 0)
        GTEST_SKIP() << "GIO's proxy module is not installed";
    // A module loaded earlier would still be found after this test's own work and could not be
    // told from one loaded by it.
    if (moduleLoaded())
        GTEST_SKIP() << "an earlier test in this process loaded the proxy module";
    FakeTelevision tv(lab.addHost(), FakeTelevision::Options());
    auto upnp = startStack(0);
    // Listed: its description was fetched over HTTP.
    ASSERT_TRUE(waitUntil([&] { return recorder.added.size() == 1; }));
    EXPECT_FALSE(moduleLoaded());
}

TEST_F(CastingNetwork, ARenamedTelevisionIsReportedOnce) {
    FakeTelevision tv(lab.addHost(), FakeTelevision::Options());
    auto upnp = startStack(0);
    ASSERT_TRUE(waitUntil([&] { return recorder.added.size() == 1; }));
    // The same name again and again is no news.
    settle(1000);
    EXPECT_TRUE(recorder.renamed.isEmpty());
    // The new name comes in a header of the television's answers, and the stack must notice it on
    // a device it already lists.
    tv.setHeader(QStringLiteral("MYNAME"), QStringLiteral("Bedroom"));
    ASSERT_TRUE(waitUntil([&] { return !recorder.renamed.isEmpty(); }));
    // Further answers carrying the same new name arrive in this second; a second report of it
    // would break the count below.
    settle(1000);
    ASSERT_EQ(recorder.renamed.size(), 1);
    EXPECT_EQ(recorder.renamed[0].friendlyName, QStringLiteral("Bedroom"));
    EXPECT_EQ(upnp->mediaController()->getRenderDevices().value(0).friendlyName, QStringLiteral("Bedroom"));
}

TEST_F(CastingNetwork, ATelevisionThatStopsAnsweringIsRemovedAfterTwoProbes) {
    FakeTelevision tv(lab.addHost(), FakeTelevision::Options());
    auto upnp = startStack(0);
    ASSERT_TRUE(waitUntil([&] { return recorder.added.size() == 1; }));
    upnp->mediaController()->setCurrentDmr(tv.udn());
    // Code 51 goes over the private port, which opens the connection whose disappearance is
    // checked at the end.
    EXPECT_EQ(sendWaiting(*upnp, QStringLiteral("{}"), 51), QStringLiteral("SUCCESS"));
    // Probes that succeed remove nothing: a pass begins only once the one
    // before has ended, so two more mean one whole pass went by.
    const int passes = upnp->controlPoint()->houseKeepingPasses();
    ASSERT_TRUE(waitUntil([&] { return upnp->controlPoint()->houseKeepingPasses() >= passes + 2; }));
    EXPECT_TRUE(recorder.removed.isEmpty());
    tv.stopHttp();
    ASSERT_TRUE(waitUntil([&] { return recorder.removed.size() == 1; }));
    EXPECT_EQ(recorder.removed[0].udn, tv.udn());
    EXPECT_TRUE(upnp->mediaController()->getRenderDevices().isEmpty());
    // The private connection to it went with it; so did the choice of it.
    EXPECT_TRUE(upnp->controlPoint()->privateConnectionPeer().isNull());
    EXPECT_TRUE(upnp->mediaController()->currentDmr().udn.isEmpty());
}

TEST_F(CastingNetwork, ASubscriptionThatCannotBeSentLetsHouseKeepingGoOn) {
    FakeTelevision tv(lab.addHost(), FakeTelevision::Options());
    auto upnp = startStack(0);
    ASSERT_TRUE(waitUntil([&] { return recorder.added.size() == 1; }));
    KW_ControlPoint* cp = upnp->controlPoint();
    // Both locals start at values the checks reject, so a lambda that did not run would show.
    // Reading them straight afterwards relies on call() returning only once the lambda has run.
    int result = 0;
    upnp->stack()->call([&] { result = cp->Subscribe(QStringLiteral("no-such-device"), QString(), false, false); });
    EXPECT_EQ(result, -1);
    int inFlight = -1;
    upnp->stack()->call([&] { inFlight = cp->subscriptionsInFlight(); });
    EXPECT_EQ(inFlight, 0);
    // The refused subscription must not stay counted as under way; a further completed pass shows
    // that house keeping was not held up by it.
    const int passes = cp->houseKeepingPasses();
    EXPECT_TRUE(waitUntil([&] { return cp->houseKeepingPasses() > passes; }));
}

TEST_F(CastingNetwork, SoapMessagesAndTheirAnswers) {
    FakeTelevision tv(lab.addHost(), soapOnly());
    auto upnp = startStack(0);
    ASSERT_TRUE(waitUntil([&] { return recorder.added.size() == 1; }));
    // The upper-case form must choose the same television, so identifiers are matched without
    // regard to case.
    upnp->mediaController()->setCurrentDmr(tv.udn().toUpper());

    struct Case {
        FakeTelevision::Reply reply;
        qint64 code;
        const char* answer;  // nullptr: no answer
    } cases[] = {
        {FakeTelevision::Reply::Result, -1, "{\"result\":\"true\"}"},
        // Without a private port a short code changes nothing: the text goes.
        {FakeTelevision::Reply::Result, 51, "{\"result\":\"true\"}"},
        {FakeTelevision::Reply::Fault, -1, nullptr},
        {FakeTelevision::Reply::NoResult, -1, nullptr},
    };
    // Serves as the number inside the message and as the count of messages expected so far. Since
    // each text differs, comparing with the last one received proves that this very message
    // arrived.
    int sent = 0;
    for (const Case& c : cases) {
        tv.setReply(c.reply);
        const QString message = QStringLiteral("{\"type\":\"sync\",\"n\":%1}").arg(sent);
        const QString answer = sendWaiting(*upnp, message, c.code);
        EXPECT_EQ(answer.isNull(), c.answer == nullptr) << sent;
        if (c.answer) {
            EXPECT_EQ(answer, QString::fromUtf8(c.answer)) << sent;
        }
        // Checked for the failing replies too: there the message did reach the television, and
        // only the answer is missing, which the sender sees as a null string.
        ASSERT_EQ(tv.messages().size(), sent + 1);
        EXPECT_EQ(tv.messages().last(), message);
        ++sent;
    }

    // Choosing a television that is not listed leaves none chosen: nothing
    // goes to the one chosen before.
    upnp->mediaController()->setCurrentDmr(QStringLiteral("not-a-listed-tv"));
    EXPECT_TRUE(sendWaiting(*upnp, QStringLiteral("{}"), -1).isNull());
    EXPECT_TRUE(upnp->mediaController()->sendRAVLOMessageAsync(QStringLiteral("{}"), -1).isNull());
    // Time for a message sent by mistake to arrive before the count is compared.
    settle(500);
    EXPECT_EQ(tv.messages().size(), sent);
}

TEST_F(CastingNetwork, ShortCodeLinesOnThePrivatePort) {
    FakeTelevision tv(lab.addHost(), FakeTelevision::Options());
    // The heartbeat is put off to a minute because its lines would be counted among those of the
    // test.
    auto upnp = startStack(0, [] {
        auto t = quickTimings();
        t.heartBeatMs = 60000;
        return t;
    }());
    ASSERT_TRUE(waitUntil([&] { return recorder.added.size() == 1; }));
    upnp->mediaController()->setCurrentDmr(tv.udn());
    // Codes travel as one byte: 51 goes as 0x33 and 54 as 0x36. Zero is sent as 0x7F, and a code
    // that is itself 0x7F is refused, as is 300, which does not fit in a byte. A refusal gives a
    // null answer and leaves the line count alone.
    struct Case {
        qint64 code;
        int byte;  // -1: refused
    } cases[] = {{51, 0x33}, {0, 0x7F}, {300, -1}, {0x7F, -1}, {54, 0x36}};
    int lines = 0;
    for (const Case& c : cases) {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QString answer = sendWaiting(*upnp, QStringLiteral("{\"type\":\"control\"}"), c.code);
        if (c.byte < 0) {
            EXPECT_TRUE(answer.isNull()) << c.code;
            continue;
        }
        EXPECT_EQ(answer, QStringLiteral("SUCCESS")) << c.code;
        ASSERT_TRUE(tv.waitForLines(++lines, 3000)) << c.code;
        // A line is the identifier, '#', a time in milliseconds, '#', and at its end the code byte
        // and a newline. Those last two bytes are cut off before splitting, as a code byte of 0x23
        // would itself be a '#'.
        const QByteArray line = tv.lines().last();
        const QList<QByteArray> parts = line.left(line.size() - 2).split('#');
        ASSERT_EQ(parts.size(), 3) << line.toStdString();
        EXPECT_EQ(parts[0], tv.udn().toUtf8());
        EXPECT_GE(parts[1].toLongLong(), before);
        EXPECT_EQ(uchar(line.at(line.size() - 2)), c.byte) << c.code;
        EXPECT_EQ(line.back(), '\n');
    }
    // Lets any late line from the refused codes show up before the final count.
    settle(300);
    EXPECT_EQ(tv.lines().size(), lines);
    // The text itself never went, and one connection carried every line.
    EXPECT_TRUE(tv.messages().isEmpty());
    EXPECT_EQ(tv.connectionsAccepted(), 1);
}

TEST_F(CastingNetwork, HeartbeatKeepsTheLineAndRepairsIt) {
    FakeTelevision tv(lab.addHost(), FakeTelevision::Options());
    auto upnp = startStack(0);
    ASSERT_TRUE(waitUntil([&] { return recorder.added.size() == 1; }));
    upnp->mediaController()->setCurrentDmr(tv.udn());
    ASSERT_EQ(sendWaiting(*upnp, QStringLiteral("{}"), 50), QStringLiteral("SUCCESS"));
    // Heartbeats are the lines whose next-to-last byte is 0x11. The message sent above has code
    // 50, which is 0x32, so it is not counted. The size check guards the index on very short
    // lines.
    auto heartbeats = [&] {
        int n = 0;
        for (const QByteArray& line : tv.lines())
            n += line.size() >= 2 && line.at(line.size() - 2) == 0x11;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return heartbeats() >= 2; }, 5000));
    EXPECT_EQ(tv.connectionsAccepted(), 1);
    // The television drops the connection: the next heartbeat fails, and the
    // connection is made again rather than left gone.
    tv.dropConnections();
    ASSERT_TRUE(waitUntil([&] { return tv.connectionsAccepted() >= 2; }, 5000));
    // Counted only after the new connection was accepted, so a higher number means that heartbeats
    // flow again and not just that a connection was made.
    const int before = heartbeats();
    ASSERT_TRUE(waitUntil([&] { return heartbeats() > before; }, 5000));
}

TEST_F(CastingNetwork, QueuedMessagesKeepOrderAndStampsAndAreBounded) {
    FakeTelevision tv(lab.addHost(), soapOnly());
    auto timings = quickTimings();
    // Just enough for the three messages queued below, so none of them may be refused even if
    // nothing has been sent yet.
    timings.queueLimit = 3;
    auto upnp = startStack(0, timings);
    ASSERT_TRUE(waitUntil([&] { return recorder.added.size() == 1; }));
    upnp->mediaController()->setCurrentDmr(tv.udn());
    QStringList stamps;
    for (int i = 0; i < 3; ++i)
        stamps << upnp->mediaController()->sendRAVLOMessageAsync(QStringLiteral("{\"n\":%1}").arg(i), -1);
    // A null stamp would mean the message was refused. The stamps must rise strictly even when the
    // three calls fall within one millisecond, since they are what pairs an answer with its
    // message.
    for (const QString& stamp : stamps) {
        ASSERT_FALSE(stamp.isNull());
        EXPECT_GE(stamp.size(), 16);
    }
    EXPECT_LT(stamps[0].toLongLong(), stamps[1].toLongLong());
    EXPECT_LT(stamps[1].toLongLong(), stamps[2].toLongLong());
    ASSERT_TRUE(waitUntil([&] { return recorder.answers.size() == 3; }));
    EXPECT_EQ(tv.messages(), (QStringList{"{\"n\":0}", "{\"n\":1}", "{\"n\":2}"}));
    // A recorded answer is a pair, with the text first and the stamp second.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(recorder.answers[i].second, stamps[i]);
        EXPECT_EQ(recorder.answers[i].first, QStringLiteral("{\"result\":\"true\"}"));
    }
    // A failed message still answers, with no result.
    tv.setReply(FakeTelevision::Reply::Fault);
    // The call itself still returns a stamp: that sending failed is learnt only from the answer.
    const QString failed = upnp->mediaController()->sendRAVLOMessageAsync(QStringLiteral("{}"), -1);
    ASSERT_TRUE(waitUntil([&] { return recorder.answers.size() == 4; }));
    EXPECT_EQ(recorder.answers[3].second, failed);
    EXPECT_TRUE(recorder.answers[3].first.isNull());
}

TEST_F(CastingNetwork, QueuedMessagesExpireAndTheQueueIsBounded) {
    FakeTelevision tv(lab.addHost(), soapOnly());
    auto timings = quickTimings();
    timings.queueLimit = 2;
    // A long tick leaves time to queue all three messages and move the clock before the queue is
    // first worked on.
    timings.asyncTickMs = 1500;
    // The clock function given to the stack keeps its own share of this value, so it stays valid
    // as long as the stack may call it. It is atomic because the stack may read it on another
    // thread while the test changes it.
    auto now = std::make_shared<std::atomic<qint64>>(QDateTime::currentMSecsSinceEpoch());
    ASSERT_TRUE(FakeUpnpDevice::waitForAnnouncements());
    auto upnp = std::make_unique<CGUpnp>(CGUpnp::programFolders());
    upnp->setResourceFolder(QStringLiteral(MC_RESOURCES_BUILD_DIR "/casting"));
    upnp->controlPoint()->setTimings(timings);
    // The clock has to be in place before start(), which is why this test builds the stack by hand
    // and does not use startStack().
    upnp->controlPoint()->setClock([now] { return now->load(); });
    upnp->start(&recorder, nullptr);
    upnp->search();
    ASSERT_TRUE(waitUntil([&] { return recorder.added.size() == 1; }));
    upnp->mediaController()->setCurrentDmr(tv.udn());
    const QString a = upnp->mediaController()->sendRAVLOMessageAsync(QStringLiteral("{\"n\":0}"), -1);
    const QString b = upnp->mediaController()->sendRAVLOMessageAsync(QStringLiteral("{\"n\":1}"), -1);
    const QString c = upnp->mediaController()->sendRAVLOMessageAsync(QStringLiteral("{\"n\":2}"), -1);
    // Moves the stack's time one second past the expiry without any real waiting.
    now->fetch_add(timings.queueExpiryMs + 1000);
    EXPECT_FALSE(a.isNull());
    EXPECT_FALSE(b.isNull());
    EXPECT_TRUE(c.isNull());  // the queue was full
    ASSERT_TRUE(waitUntil([&] { return recorder.answers.size() == 2; }));
    settle(500);
    // Both waited too long: answered without a result, and never sent.
    EXPECT_TRUE(tv.messages().isEmpty());
    EXPECT_EQ(recorder.answers[0].second, a);
    EXPECT_EQ(recorder.answers[1].second, b);
    EXPECT_TRUE(recorder.answers[0].first.isNull());
}

TEST_F(CastingNetwork, OnePeriodicSearchAtATime) {
    FakeTelevision tv(lab.addHost(), FakeTelevision::Options());
    auto upnp = startStack(0);
    // With the search made by startStack(), this is the fourth request, and they must share one
    // timer.
    for (int i = 0; i < 3; ++i)
        upnp->search();
    settle(200);
    // Taken after the pause, so that searches sent at once by the calls above are not counted. In
    // the 1500 ms that follow, one timer gives about 5 searches, within the bounds of 3 and 7 that
    // allow for a busy machine; four timers would give about 20.
    const int before = upnp->controlPoint()->searchesSent();
    settle(1500);
    // Every 300 ms, from one timer only.
    EXPECT_LE(upnp->controlPoint()->searchesSent() - before, 7);
    EXPECT_GE(upnp->controlPoint()->searchesSent() - before, 3);
}

TEST_F(CastingNetwork, TheSessionCookieReachesOnlyTheTelevisionNeverTheLog) {
    FakeTelevision tv(lab.addHost(), soapOnly());
    auto upnp = startStack(0);
    upnp->openLog(QStringLiteral("FINE"));
    ASSERT_TRUE(waitUntil([&] { return recorder.added.size() == 1; }));
    upnp->mediaController()->setCurrentDmr(tv.udn());
    const QString push = QStringLiteral(R"({"type" : "control","control" : "pushvideo", "value" : {"auth": "s3cr3t-cookie","res": "4"}})");
    // The same text goes once through the queue and once as a blocking send, as the two routes
    // write different log lines. Being equal, the two may arrive in either order.
    ASSERT_FALSE(upnp->mediaController()->sendRAVLOMessageAsync(push, -1).isNull());
    ASSERT_FALSE(sendWaiting(*upnp, push, -1).isNull());
    ASSERT_TRUE(waitUntil([&] { return recorder.answers.size() == 1; }));
    // The television gets the text unaltered, so whatever is held back from the log is held back
    // there alone.
    EXPECT_EQ(tv.messages(), (QStringList{push, push}));
    QFile log(upnp->kwLogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Shows that both sends were logged; without this, an empty log would satisfy the check for
    // the cookie. That check looks for just the beginning of the cookie, so a shortened form would
    // be found as well.
    EXPECT_TRUE(text.contains("[KW] S aACT 2")) << text.toStdString();
    EXPECT_TRUE(text.contains("[KW] S cACT 2")) << text.toStdString();
    EXPECT_FALSE(text.contains("s3cr3t")) << text.toStdString();
}

// A description the stack will not read whole: endless, or far larger than
// any device's, is refused; a long name is cut for the list.
TEST_F(CastingNetwork, OversizedDescriptionsAreRefusedAndLongNamesCut) {
    FakeTelevision::Options huge = soapOnly();
    // 307200 characters, so the description as a whole is larger still.
    huge.friendlyName = QString(300 * 1024, QLatin1Char('h'));
    FakeTelevision hugeTv(lab.addHost(), huge);
    FakeTelevision::Options longName = soapOnly();
    longName.friendlyName = QString(1000, QLatin1Char('n'));
    FakeTelevision longTv(lab.addHost(), longName);
    auto upnp = startStack(0);
    ASSERT_TRUE(waitUntil([&] { return listed(*upnp, longTv.udn()) != nullptr; }));
    EXPECT_EQ(listed(*upnp, longTv.udn())->friendlyName, QString(64, QLatin1Char('n')));
    // More time for the huge description, so that its absence is not merely lateness. The request
    // count below shows that it was asked for, which tells a refusal from a device not found.
    settle(1500);
    EXPECT_EQ(listed(*upnp, hugeTv.udn()), nullptr);
    EXPECT_GE(hugeTv.descriptionRequests(), 1);
}

// A device that leaves and comes back is known again from the description
// kept of it, without asking for it again.
TEST_F(CastingNetwork, ADeviceThatComesBackIsKnownWithoutItsDescriptionAgain) {
    FakeTelevision tv(lab.addHost(), soapOnly());
    // The probes (which ask for the description too) only far apart.
    KW_ControlPoint::Timings timings = quickTimings();
    timings.houseKeepingMs = 60000;
    auto upnp = startStack(0, timings);
    ASSERT_TRUE(waitUntil([&] { return listed(*upnp, tv.udn()) != nullptr; }));
    EXPECT_GE(tv.descriptionRequests(), 1);
    tv.withdraw();
    ASSERT_TRUE(waitUntil([&] {
        for (const CGUpnpDevice& d : recorder.removed)
            if (d.udn == tv.udn())
                return true;
        return false;
    }));
    // Lets requests already on their way finish before the count is taken.
    settle(300);
    const int asked = tv.descriptionRequests();
    // Without this the entry from the first discovery would satisfy the wait below at once, before
    // the device had come back.
    recorder.added.clear();
    tv.reappear();
    ASSERT_TRUE(waitUntil([&] { return listed(*upnp, tv.udn()) != nullptr; }));
    EXPECT_EQ(tv.descriptionRequests(), asked);
}
