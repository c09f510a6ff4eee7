// The program as a person starts it: offscreen with an empty home, against the
// simulator; a second launch hands its arguments over; SIGTERM shuts it down.
#include "ServiceSimulator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include "TestEnvironment.h"

namespace {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(sim.start());
        ASSERT_TRUE(sim.writeHostsFile(configHome() + "/com.ravlo.player/hosts.json"));
    }

    QString dataHome() const { return home.path() + "/data"; }
    QString configHome() const { return home.path() + "/config"; }
    QString support() const { return dataHome() + "/com.ravlo.player/"; }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", dataHome());
        env.insert("XDG_CONFIG_HOME", configHome());
        env.insert("XDG_CACHE_HOME", home.path() + "/cache");
        env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        QDir().mkpath(home.path() + "/run");
        return env;
    }

    void startProgram(QProcess& p, const QStringList& args = {}) {
        p.setProcessEnvironment(environment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(MC_PROGRAM_PATH, args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    static bool waitForOutput(QProcess& p, QByteArray& seen, const QByteArray& text, int ms = 60000) {
        return waitFor([&] {
            seen += p.readAll();
            return seen.contains(text) || p.state() == QProcess::NotRunning;
        }, ms) && seen.contains(text);
    }

    QTemporaryDir home;
    ServiceSimulator sim;
};

TEST_F(ProgramTest, StartsLoadsItsPageAndShutsDownInOrderOnSigterm) {
    QProcess p;
    QByteArray out;
    startProgram(p);
    ASSERT_TRUE(waitForOutput(p, out, "elapse :")) << out.toStdString();
    for (const char* sub : {"download", "PlayRecord", "previewImages", "p2p"}) {
        EXPECT_TRUE(QFileInfo(support() + sub).isDir()) << sub;
    }
    EXPECT_TRUE(QFileInfo::exists(support() + "appData.plist"));
    EXPECT_TRUE(QFileInfo::exists(configHome() + "/com.ravlo.player/UserDefaults.ini"));

    ::kill(p.processId(), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    out += p.readAll();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("shutdown complete")) << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(support() + "JSPlist.bin"));
}

TEST_F(ProgramTest, ASecondLaunchHandsItsArgumentsToTheRunningProgram) {
    QProcess first;
    QByteArray out;
    startProgram(first);
    ASSERT_TRUE(waitForOutput(first, out, "elapse :")) << out.toStdString();

    QTemporaryDir clips;
    const QString clip = clips.path() + "/片段.mp4";
    QFile(clip).open(QIODevice::WriteOnly);
    const QStringList handed[] = {{"ravlo://com.ravlo.morvane/launchtype=1;albumid=202861101"}, {clip}};
    for (const QStringList& args : handed) {
        QProcess second;
        QByteArray secondOut;
        startProgram(second, args);
        ASSERT_TRUE(second.waitForFinished(30000));
        secondOut = second.readAll();
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(secondOut.contains("handed over")) << secondOut.toStdString();
    }
    ASSERT_TRUE(waitForOutput(first, out, "received file")) << out.toStdString();
    EXPECT_TRUE(out.contains("received address")) << out.toStdString();

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
}

}  // namespace
