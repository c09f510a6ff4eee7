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
#include <QTemporaryDir>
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

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        registerCustomAlertPresenter();
        handler.setLocalFileTarget(
            [this](const QString& path, const QString& type) { player.playLocalMovie(path, type); });
        handler.launchFinished();
        ASSERT_TRUE(program.listen());
        QObject::connect(&program, &SingleInstance::argumentsReceived, &handler, [this](const QStringList&) {
            ++delivered;
        });
        QObject::connect(&program, &SingleInstance::argumentsReceived, &handler,
                         [this](const QStringList& arguments) {
                             handler.handleRequest(LaunchRequest::fromArguments(arguments));
                         });
    }
    void TearDown() override { setAlertPresenter({}); }

    // A second launch, on its own thread as it is its own process.
    void handOver(const QStringList& paths) {
        launch = std::async(std::launch::async, [name = serverName, paths] {
            return SingleInstance(name).handOver(paths, 2000, 5000);
        });
    }
    bool launchDone() { return launch.valid() && launch.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // The alert of the latest hand-over is on screen.
    MessageBox* alertOf(int handOvers) {
        auto* box = qobject_cast<MessageBox*>(QApplication::activeModalWidget());
        if (delivered != handOvers || !launchDone() || !box || !box->isVisible()) return nullptr;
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
};

TEST_F(HandOverTest, RefusedFilesHandedOverAgainAndAgainLeaveOneAlertAndNoLoopBehind) {
    constexpr int kRefused = 25;
    int handOvers = 0;
    int deepest = 0;
    bool answeredOnce = false;
    bool done = false;
    std::vector<SingleInstance::HandOverResult> results;
    // Driven from a timer, which also runs inside the alerts' own loops.
    QElapsedTimer clock;
    clock.start();
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        deepest = std::max(deepest, ModalRun::runsInProgress());
        if (deepest > 1 || clock.elapsed() > 20000) {
            // Loops left running would never return to this test: end them all.
            driver.stop();
            done = true;
            QCoreApplication::exit();
            return;
        }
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
            driver.stop();
        }
    });
    driver.start(2);
    ASSERT_TRUE(waitFor([&] { return done && ModalRun::runsInProgress() == 0; }, 60000)) << handOvers;
    EXPECT_EQ(results.size(), size_t(kRefused + 1));
    for (auto r : results) EXPECT_EQ(r, SingleInstance::HandOverResult::Delivered);
    EXPECT_EQ(deepest, 1) << "alerts closed by a hand-over leave no modal loop running";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(waitFor([this] { return program.connectionCount() == 0; }));
}

}  // namespace
