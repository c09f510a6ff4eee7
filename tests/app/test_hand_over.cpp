// A later launch hands files to the running program while a refused file's
// alert is up: the real socket, open-request handler, player controller and
// alert, wired as the program wires them.
#include "app/LaunchRequest.h"
#include "app/OpenRequestHandler.h"
#include "foundation/AlertHook.h"
#include "platform/SingleInstance.h"
#include "player/PlayerController.h"
#include "tests/support/TestEnvironment.h"
#include "ui/CustomAlert.h"
#include "ui/MessageBox.h"
#include "ui/ModalRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

namespace {

class NoPlayerWindow : public PlayerWindowPort {
public:
    void showWindow() override {}
    void playMovieByInfo(const PlayInfoPtr&, bool) override {}
    void playLocalMovieByFilePath(const QString&, const QString&) override {}
};

// With true, the program is slow after each acknowledgement, as on a loaded
// machine: the launch is over before the request is read.
class HandOverTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        registerCustomAlertPresenter();
        handler.setLocalFileTarget(
            [this](const QString& path, const QString& type) {
                ++played;
                player.playLocalMovie(path, type);
            });
        handler.launchFinished();
        ASSERT_TRUE(program.listen());
        QObject::connect(&program, &SingleInstance::argumentsReceived, &handler, [this](const QStringList&) {
            ++delivered;
        });
        QObject::connect(&program, &SingleInstance::argumentsReceived, &handler,
                         [this](const QStringList& arguments) {
                             handler.handleRequest(LaunchRequest::fromArguments(arguments));
                         });
        if (GetParam()) {
            auto* server = program.findChild<QLocalServer*>();
            ASSERT_NE(server, nullptr);
            QObject::connect(server, &QLocalServer::newConnection, server, [server] {
                for (QLocalSocket* socket : server->findChildren<QLocalSocket*>()) {
                    if (socket->property("slowed").toBool()) continue;
                    socket->setProperty("slowed", true);
                    QObject::connect(socket, &QLocalSocket::readyRead, socket, [] { QThread::msleep(5); });
                }
            });
        }
    }
    void TearDown() override { setAlertPresenter({}); }

    // A second launch, on its own thread as it is its own process.
    void handOver(const QStringList& paths) {
        handedOverFiles += int(paths.size());
        launch = std::async(std::launch::async, [name = serverName, paths] {
            return SingleInstance(name).handOver(paths, 2000, 5000);
        });
    }
    bool launchDone() { return launch.valid() && launch.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // The alert of the latest hand-over is on screen. A request is delivered
    // a turn before its file reaches the player, which first closes the
    // alert before it: until then the alert up is the previous one.
    MessageBox* alertOf(int handOvers) {
        auto* box = qobject_cast<MessageBox*>(QApplication::activeModalWidget());
        if (delivered != handOvers || played != handedOverFiles || !launchDone() || !box || !box->isVisible())
            return nullptr;
        return box;
    }

    QTemporaryDir dir;
    const QString serverName = dir.path() + "/instance";
    TestHome home;
    PlayerController player{std::make_unique<NoPlayerWindow>()};
    OpenRequestHandler handler;
    SingleInstance program{serverName};
    std::future<SingleInstance::HandOverResult> launch;
    int delivered = 0;
    int handedOverFiles = 0;
    int played = 0;  // files that reached the player
};

TEST_P(HandOverTest, RefusedFilesHandedOverAgainAndAgainLeaveOneAlertAndNoLoopBehind) {
    constexpr int kRefused = 25;
    int handOvers = 0;
    int deepest = 0;
    bool answeredOnce = false;
    bool done = false;
    bool gaveUp = false;
    bool timedOut = false;
    int runsAtGivingUp = 0;
    std::vector<SingleInstance::HandOverResult> results;
    // Driven from a timer, which also runs inside the alerts' own loops. It
    // runs to the end of the test: the waits below process events, and an
    // alert coming up after the last answer would hold them in its loop, out
    // of reach of their own time-outs, with nothing left to end it.
    QElapsedTimer clock;
    clock.start();
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        deepest = std::max(deepest, ModalRun::runsInProgress());
        if (!gaveUp && (deepest > 1 || clock.elapsed() > 20000)) {
            gaveUp = true;
            runsAtGivingUp = ModalRun::runsInProgress();
            timedOut = deepest <= 1;
        }
        if (gaveUp) {
            // Loops left running would never return to this test: end them all.
            if (ModalRun::runsInProgress() > 0) QCoreApplication::exit();
            return;
        }
        if (done) return;
        if (handOvers == 0) {
            handOver({dir.path() + "/missing-0.mp4"});
            handOvers = 1;
            return;
        }
        MessageBox* box = alertOf(handOvers);
        if (!box) return;
        results.push_back(launch.get());
        if (handOvers < kRefused) {
            // Each hand-over closes the alert the one before it left up.
            // Some launches hand over several files at once.
            QStringList paths{dir.path() + QString("/missing-%1.mp4").arg(handOvers)};
            if (handOvers % 5 == 0) paths << dir.path() + "/a" << dir.path() + "/b.mp4";
            handOver(paths);
            ++handOvers;
        } else if (!answeredOnce) {
            // Answered; then handed over again (a folder, refused too) and answered again.
            answeredOnce = true;
            box->closeWindow(MessageBox::kRightAnswer);
            handOver({dir.path()});
            ++handOvers;
        } else {
            box->closeWindow(MessageBox::kRightAnswer);
            done = true;
        }
    });
    driver.start(2);
    ASSERT_TRUE(waitFor([&] { return (done || gaveUp) && ModalRun::runsInProgress() == 0; }, 60000))
        << "modal runs still in progress: " << ModalRun::runsInProgress() << "; hand-overs: " << handOvers;
    ASSERT_FALSE(timedOut) << "not over after 20 s; hand-overs: " << handOvers << ", delivered: " << delivered
                           << ", last answered: " << done << ", modal runs: " << runsAtGivingUp;
    EXPECT_EQ(results.size(), size_t(kRefused + 1));
    for (auto r : results) EXPECT_EQ(r, SingleInstance::HandOverResult::Delivered);
    EXPECT_EQ(deepest, 1) << "alerts closed by a hand-over leave no modal loop running";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(waitFor([this] { return program.connectionCount() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Program, HandOverTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SlowAfterAcknowledging" : "Prompt"; });

}  // namespace
