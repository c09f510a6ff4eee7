// The casting tool a person tries the stack with, run as its own process on a
// network the test makes, against a fake television and a fake renderer.
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

#include "CastingRecorder.h"
#include "FakeUpnpDevice.h"
#include "NetLab.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Puts a fake television and a fake renderer on hosts of their own in a NetLab, then lets each
// test run the tool and watch both its output and the state of the fakes.
class CastingTool : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        if (!NetLab::available(&why))
            GTEST_SKIP() << "casting network tests skipped: " << why.toStdString();
        FakeTelevision::Options o;
        o.headers = {{QStringLiteral("RAVLODEVICE"), QStringLiteral("3")}};
        o.listenPort = 0;
        o.friendlyName = QStringLiteral("客厅");
        tv = std::make_unique<FakeTelevision>(lab.addHost(), o);
        renderer = std::make_unique<FakeRenderer>(lab.addHost(), QStringLiteral("书房"));
        renderer->setStartDelay(300);
        // The tool must not start before the fakes are announcing themselves, so a failure here
        // ends the test before its body.
        ASSERT_TRUE(FakeUpnpDevice::waitForAnnouncements());
    }
    void TearDown() override {
        // Reached with the tool still running when a test gave up halfway; the process must not
        // outlive the network it works on.
        if (tool.state() != QProcess::NotRunning) {
            tool.kill();
            tool.waitForFinished(3000);
        }
    }
    void start(const QStringList& args) {
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral(MC_CAST_TOOL),
                   QStringList{QStringLiteral("--resources"), QStringLiteral(MC_RESOURCES_BUILD_DIR "/casting")} + args);
        ASSERT_TRUE(tool.waitForStarted(5000));
    }
    // Reading empties the process's buffer, so the text is gathered in seen. A line that arrives
    // in two parts can then still be matched.
    QString output() {
        seen += QString::fromLocal8Bit(tool.readAll());
        return seen;
    }

    // Members are destroyed in reverse order: the process first, then the fakes, then the network
    // they stand on, and the home last.
    TestHome home;
    NetLab lab;
    std::unique_ptr<FakeTelevision> tv;
    std::unique_ptr<FakeRenderer> renderer;
    QProcess tool;
    QString seen;
};

TEST_F(CastingTool, ListsWhatTheDeviceWindowWouldList) {
    start({QStringLiteral("--wait"), QStringLiteral("4"), QStringLiteral("list")});
    ASSERT_TRUE(waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 15000));
    const QString text = output();
    EXPECT_TRUE(text.contains(QStringLiteral("客厅\t%1\t").arg(tv->udn()))) << text.toStdString();
    // The renderer has "-" in the column after the name and its udn one further on, where the
    // television's udn comes directly after the name.
    EXPECT_TRUE(text.contains(QStringLiteral("书房\t-\t%1\t").arg(renderer->udn()))) << text.toStdString();
}

TEST_F(CastingTool, PushIsDrivenFromItsInputAndAnInterruptStopsTheRenderer) {
    const QString clip = home.path() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(QFile::copy(QStringLiteral(MC_CLIPS_DIR "/clip-a-1.mp4"), clip));
    start({QStringLiteral("--wait"), QStringLiteral("10"), QStringLiteral("push"), renderer->udn(), clip});
    // Commands are written only after the prompt is out, and each one waits for the renderer to
    // show the effect of the one before.
    ASSERT_TRUE(waitUntil([&] { return output().contains(QStringLiteral("commands:")); }, 15000)) << seen.toStdString();
    ASSERT_TRUE(waitUntil([&] { return renderer->state() == QLatin1String("PLAYING"); }));
    tool.write("seek 20\n");
    ASSERT_TRUE(waitUntil([&] { return renderer->position() == 20; })) << output().toStdString();
    tool.write("pause\n");
    ASSERT_TRUE(waitUntil([&] { return renderer->state() == QLatin1String("PAUSED_PLAYBACK"); }));
    tool.write("play\n");
    ASSERT_TRUE(waitUntil([&] { return renderer->state() == QLatin1String("PLAYING"); }));

    ::kill(pid_t(tool.processId()), SIGINT);
    ASSERT_TRUE(waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    // 128 plus 2, the number of SIGINT: the shell convention for an interrupted program. The tool
    // must catch the signal and return this itself, since dying from it would be reported as a
    // crash exit.
    EXPECT_EQ(tool.exitCode(), 130);
    EXPECT_EQ(renderer->state(), QStringLiteral("STOPPED"));
}

}  // namespace
