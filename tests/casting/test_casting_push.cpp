// A local file pushed to a renderer on a test-made network: the media
// server's answers to the renderer and to others, and the transport actions.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CastingRecorder.h"
#include "FakeUpnpDevice.h"
#include "NetLab.h"
#include "casting/CGLocalPushController.h"
#include "casting/CGUpnp.h"
#include "casting/KWDmsCore/KWDS_MediaServer.h"
#include "casting/KWDmsCore/KWPushController.h"
#include "casting/KW_DLNAFramework/KW_ControlPoint.h"

namespace {

// The HTTP status curl gets for `url` from inside `host`.
int statusFrom(NetLab::Host* host, const QString& url, const QString& method = QStringLiteral("GET")) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("status"));
    host->shell(QStringLiteral("curl -s --noproxy '*' -m 5 -X %1 -o /dev/null -w '%{http_code}' '%2' > '%3'")
                    .arg(method, url, out));
    QFile file(out);
    file.open(QIODevice::ReadOnly);
    return file.readAll().trimmed().toInt();
}

class CastingPush : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        if (!NetLab::available(&why))
            GTEST_SKIP() << "casting network tests skipped: " << why.toStdString();
        ASSERT_TRUE(QFile::copy(QStringLiteral(MC_CLIPS_DIR "/clip-a-1.mp4"), files.filePath(QStringLiteral("movie.mp4"))));
        rendererHost = lab.addHost();
        otherHost = lab.addHost();
        otherHost->shell(QStringLiteral("ip route add default via %1").arg(otherHost->peerSide().toString()));
        renderer = std::make_unique<FakeRenderer>(rendererHost);
        ASSERT_TRUE(FakeUpnpDevice::waitForAnnouncements());
        upnp = std::make_unique<CGUpnp>(CGUpnp::programFolders());
        upnp->setDocumentRoot(files.filePath(QStringLiteral("home")));
        upnp->setResourceFolder(QStringLiteral(MC_RESOURCES_BUILD_DIR "/casting"));
        KW_ControlPoint::Timings t;
        t.searchPeriodMs = 300;
        upnp->controlPoint()->setTimings(t);
        upnp->setFindDeviceType(1);
        KWPushController::Timings pt;
        pt.actionMs = 1500;
        pt.probeMs = 500;
        pt.probeRetryMs = 300;
        pt.playPollMs = 100;
        upnp->pushControllerCore()->setTimings(pt);
        upnp->start(&recorder, &recorder);
        upnp->search();
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& r : recorder.renderers)
                if (r.first == renderer->udn())
                    return true;
            return false;
        }));
    }

    void TearDown() override {
        upnp.reset();
        renderer.reset();
    }

    QString movie() const { return files.filePath(QStringLiteral("movie.mp4")); }

    QTemporaryDir files;
    CastingRecorder recorder;
    NetLab lab;
    NetLab::Host* rendererHost = nullptr;
    NetLab::Host* otherHost = nullptr;
    std::unique_ptr<FakeRenderer> renderer;
    std::unique_ptr<CGUpnp> upnp;
};

}  // namespace

TEST_F(CastingPush, RequestsThatCannotGoOut) {
    CGLocalPushController* push = upnp->pushController();
    EXPECT_EQ(push->PushFile(movie()), -1);  // nothing selected
    EXPECT_EQ(push->Play(), -1);
    EXPECT_EQ(push->SelectDMR(QStringLiteral("not-a-renderer")), -2);
    EXPECT_EQ(push->SelectDMR(QString()), -1);
    EXPECT_EQ(push->SelectDMR(renderer->udn().toUpper()), 0);
    EXPECT_EQ(push->PushFile(files.path()), -2);  // a folder
    EXPECT_EQ(push->PushFile(files.filePath(QStringLiteral("missing.mp4"))), -2);
    QFile odd(files.filePath(QStringLiteral("notes.unknownext")));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    odd.write("x");
    odd.close();
    EXPECT_EQ(push->PushFile(odd.fileName()), -5);
    // None of these made the server serve anything.
    EXPECT_TRUE(upnp->controlPoint() != nullptr);
    settle(200);
    EXPECT_TRUE(renderer->uri().isEmpty());
}

TEST_F(CastingPush, PlaysAFileOnTheRendererItWasPushedTo) {
    CGLocalPushController* push = upnp->pushController();
    ASSERT_EQ(push->SelectDMR(renderer->udn()), 0);
    ASSERT_EQ(push->PushFile(movie()), 0);
    ASSERT_TRUE(waitUntil([&] { return !recorder.pushes.isEmpty(); }));
    EXPECT_EQ(recorder.pushes[0].first, 0u);
    EXPECT_EQ(recorder.pushes[0].second, movie());

    const QString uri = renderer->uri();
    const QString base = QStringLiteral("http://%1:").arg(rendererHost->peerSide().toString());
    ASSERT_TRUE(uri.startsWith(base)) << uri.toStdString();
    EXPECT_TRUE(uri.endsWith(QStringLiteral("/DUMMY"))) << uri.toStdString();
    EXPECT_EQ(renderer->metadata(),
              QStringLiteral("<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                             "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                             "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
                             "xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\">"
                             "<item id=\"\" parentID=\"\" restricted=\"1\"><dc:title>movie.mp4</dc:title>"
                             "<upnp:genre>Unknown</upnp:genre>"
                             "<res protocolInfo=\"http-get:*:video/mp4:DLNA.ORG_OP=01;DLNA.ORG_CI=0;"
                             "DLNA.ORG_FLAGS=01700000000000000000000000000000\">%1</res>"
                             "<upnp:class>object.item.videoItem</upnp:class></item></DIDL-Lite>")
                  .arg(uri));

    // The renderer's ranged requests are answered; anyone else is refused.
    ASSERT_TRUE(waitUntil([&] { return renderer->fetches().size() == 2; }));
    for (const FakeRenderer::Fetch& f : renderer->fetches()) {
        EXPECT_EQ(f.status, 206) << f.range.toStdString();
        EXPECT_EQ(f.bytes, 100) << f.range.toStdString();
    }
    EXPECT_EQ(statusFrom(otherHost, uri), 403);
    EXPECT_EQ(statusFrom(rendererHost, uri, QStringLiteral("POST")), 405);
    EXPECT_EQ(statusFrom(rendererHost, uri, QStringLiteral("HEAD")), 200);
    const QString elsewhere = uri.left(uri.lastIndexOf(QLatin1Char('/'), uri.size() - 7)) + QStringLiteral("/other/DUMMY");
    EXPECT_EQ(statusFrom(rendererHost, elsewhere), 404);

    ASSERT_EQ(push->Play(), 0);
    ASSERT_TRUE(waitUntil([&] { return !recorder.plays.isEmpty(); }));
    EXPECT_EQ(recorder.plays[0], 0u);
    EXPECT_EQ(renderer->state(), QStringLiteral("PLAYING"));
    ASSERT_EQ(push->Pause(), 0);
    ASSERT_TRUE(waitUntil([&] { return renderer->state() == QLatin1String("PAUSED_PLAYBACK"); }));

    // Quick seeks each report the position they asked for.
    for (int seconds : {5, 75, 3725})
        ASSERT_EQ(push->Seek(seconds), 0);
    ASSERT_TRUE(waitUntil([&] { return recorder.seeks.size() == 3; }));
    EXPECT_EQ(renderer->seekTargets(), (QStringList{"00:00:05", "00:01:15", "01:02:05"}));
    QList<qint64> reported;
    for (const auto& s : recorder.seeks) {
        EXPECT_EQ(s.first, 0u);
        reported << s.second;
    }
    // In the order asked, since they reach the renderer one after another.
    EXPECT_EQ(reported, (QList<qint64>{5, 75, 3725}));

    ASSERT_EQ(push->GetPosition(), 0);
    ASSERT_TRUE(waitUntil([&] { return !recorder.positions.isEmpty(); }));
    EXPECT_EQ(recorder.positions[0], qMakePair(qint64(3725), qint64(3785)));
    ASSERT_EQ(push->GetTransportInfo(), 0);
    ASSERT_TRUE(waitUntil([&] { return !recorder.states.isEmpty(); }));
    EXPECT_EQ(recorder.states[0], QStringLiteral("PAUSED_PLAYBACK"));

    // The renderer's volume runs from 0 to 100.
    for (int volume : {40, 150, -3})
        ASSERT_EQ(push->SetVolume(volume), 0);
    ASSERT_TRUE(waitUntil([&] { return recorder.volumesSet.size() == 3; }));
    EXPECT_EQ(renderer->volumes(), (QList<int>{40, 100, 0}));

    // The cast is over: the file is served no more.
    ASSERT_EQ(push->Stop(), 0);
    ASSERT_TRUE(waitUntil([&] { return renderer->state() == QLatin1String("STOPPED"); }));
    EXPECT_EQ(statusFrom(rendererHost, uri), 404);
}

TEST_F(CastingPush, APushTheRendererRefusesServesNothing) {
    CGLocalPushController* push = upnp->pushController();
    ASSERT_EQ(push->SelectDMR(renderer->udn()), 0);
    renderer->stopHttp();
    ASSERT_EQ(push->PushFile(movie()), 0);
    ASSERT_TRUE(waitUntil([&] { return !recorder.pushes.isEmpty(); }));
    EXPECT_NE(recorder.pushes[0].first, 0u);
    EXPECT_TRUE(upnp->pushControllerCore()->mediaServer()->servedPath().isEmpty());
}

TEST_F(CastingPush, AFileIsServedOnlyOnceItsRendererWasFound) {
    CGLocalPushController* push = upnp->pushController();
    ASSERT_EQ(push->SelectDMR(renderer->udn()), 0);
    // Answers to searches still wait out their random delay after the
    // goodbye, and one would bring the renderer back (its description is
    // kept), so from here on only its announcements reach this side.
    ASSERT_EQ(rendererHost->shell(
                  QStringLiteral("ip route add blackhole %1/32").arg(rendererHost->peerSide().toString())),
              0);
    renderer->withdraw();
    ASSERT_TRUE(waitUntil([&] { return recorder.renderersGone.contains(renderer->udn()); }));
    EXPECT_EQ(push->PushFile(movie()), -3);
    EXPECT_TRUE(upnp->pushControllerCore()->mediaServer()->servedPath().isEmpty());
    EXPECT_EQ(push->Play(), -2);
}

TEST_F(CastingPush, TheStackStopsSafelyWhileAPushIsUnderWay) {
    // The actions still queued hold the renderer list; stopping must not free
    // it while the stack still has it among its listeners.
    CGLocalPushController* push = upnp->pushController();
    ASSERT_EQ(push->SelectDMR(renderer->udn()), 0);
    ASSERT_EQ(push->PushFile(movie()), 0);
    ASSERT_EQ(push->Play(), 0);
    upnp.reset();  // aborted on freed memory before
}

TEST_F(CastingPush, ASeekRightAfterPlayWaitsUntilTheRendererPlays) {
    // As real renderers do, it passes through TRANSITIONING and drops a seek
    // made before it plays.
    renderer->setStartDelay(700);
    CGLocalPushController* push = upnp->pushController();
    ASSERT_EQ(push->SelectDMR(renderer->udn()), 0);
    ASSERT_EQ(push->PushFile(movie()), 0);
    ASSERT_TRUE(waitUntil([&] { return !recorder.pushes.isEmpty(); }));
    ASSERT_EQ(push->Play(), 0);
    ASSERT_EQ(push->Seek(20), 0);
    ASSERT_TRUE(waitUntil([&] { return recorder.seeks.size() == 1; }));
    EXPECT_EQ(recorder.seeks[0], qMakePair(0u, qint64(20)));
    EXPECT_EQ(renderer->position(), 20);
    EXPECT_TRUE(renderer->droppedSeeks().isEmpty()) << renderer->droppedSeeks().join(' ').toStdString();
    // Once it has played, a seek goes out at once.
    ASSERT_EQ(push->Seek(40), 0);
    ASSERT_TRUE(waitUntil([&] { return recorder.seeks.size() == 2; }));
    EXPECT_EQ(renderer->position(), 40);
}

TEST_F(CastingPush, AHungRendererFailsItsActionsInTimeLeavesTheListAndComesBack) {
    CGLocalPushController* push = upnp->pushController();
    ASSERT_EQ(push->SelectDMR(renderer->udn()), 0);
    ASSERT_EQ(push->PushFile(movie()), 0);
    ASSERT_TRUE(waitUntil([&] { return !recorder.pushes.isEmpty(); }));
    ASSERT_EQ(push->Play(), 0);
    ASSERT_TRUE(waitUntil([&] { return !recorder.plays.isEmpty(); }));

    // Stopped: connections are still taken, nothing answers.
    renderer->freeze();
    ASSERT_EQ(push->GetPosition(), 0);
    ASSERT_EQ(push->Pause(), 0);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(push->GetTransportInfo(), 0);
        ASSERT_EQ(push->GetPosition(), 0);
    }
    // The position query fails after its time-out; the polls queued behind
    // it were replaced by the newest of each, which fail in their turn.
    // The waits are long for a loaded machine, and short of the minute an
    // action without a time-out of its own would wait.
    ASSERT_TRUE(waitUntil([&] { return recorder.positions.size() == 1; }, 10000));
    EXPECT_EQ(recorder.positions[0], qMakePair(qint64(0), qint64(0)));
    ASSERT_TRUE(waitUntil([&] { return recorder.renderersGone.contains(renderer->udn()); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !recorder.states.isEmpty(); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return recorder.positions.size() == 2; }, 15000));
    settle(1000);
    EXPECT_EQ(recorder.states, QList<QString>{QStringLiteral("UNKNOWN")});
    EXPECT_EQ(recorder.positions.size(), 2);
    EXPECT_EQ(push->Play(), -2);

    // Answering again, it is listed again.
    recorder.renderers.clear();
    renderer->thaw();
    ASSERT_TRUE(waitUntil([&] { return !recorder.renderers.isEmpty(); }));
    EXPECT_EQ(recorder.renderers[0].first, renderer->udn());
    EXPECT_EQ(push->GetTransportInfo(), 0);
}
