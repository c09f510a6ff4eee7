/*
 * Runs a helper program that crashes on purpose and checks the reports it leaves behind from this
 * surviving process. Each helper records into the fixture's folder, and the shared CrashReporter
 * here, set to the same folder, lists, reads and purges what it finds. A report counts as pending
 * until it is purged, so tests that crash several times depend on purging or on exact counts. The
 * reporter is enabled in this process just where a test concerns enable() itself, and TearDown
 * disables it again.
 */
#include "platform/CrashReporter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// On Unix, QProcess gives the number of the killing signal as the exit code after a CrashExit, so
// code has to be read together with status.
struct HelperRun {
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = -1;
};

// The crash happens in a child process, so the test itself lives on to look at the result. A
// helper that outlasts 30 seconds is recorded as a failure, and the QProcess destructor then kills
// it.
HelperRun runHelper(const QString& folder, const char* mode) {
    QProcess helper;
    helper.start(QStringLiteral(MC_CRASH_HELPER), {folder, QString::fromLatin1(mode)});
    EXPECT_TRUE(helper.waitForFinished(30000)) << mode;
    return {helper.exitStatus(), helper.exitCode()};
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("crash"));
        // Names a subfolder that the test does not create itself, and the reading calls are then
        // made against it without enable() having run in this process.
        CrashReporter::shared().setFolder(folder);
    }
    void TearDown() override { CrashReporter::shared().disable(); }

    QTemporaryDir dir;
    QString folder;
};

TEST_F(CrashReporterTest, EachFatalSignalLeavesAReportAndKillsTheProcessWithThatSignal) {
    const struct {
        const char* mode;
        int signal;
    } cases[] = {
        {"null", SIGSEGV},  {"overflow", SIGSEGV}, {"thread", SIGSEGV}, {"segv", SIGSEGV},
        {"abort", SIGABRT}, {"bus", SIGBUS},       {"fpe", SIGFPE},     {"ill", SIGILL},
    };
    CrashReporter& reporter = CrashReporter::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The purge at the end of each round makes this hold, and it lets the count of 1 below
        // stand for this mode's report alone.
        ASSERT_FALSE(reporter.hasPendingReport());

        const HelperRun run = runHelper(folder, c.mode);
        // The default action ran after the report: the process died of the signal itself.
        EXPECT_EQ(run.status, QProcess::CrashExit);
        EXPECT_EQ(run.code, c.signal);

        const QStringList reports = reporter.pendingReportPaths();
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports.first().endsWith(QLatin1String(".crash")));
        const QByteArray text = readAll(reports.first());
        // For SIGSEGV on Linux this looks for "Signal: 11 (". The closing " (" keeps a number from
        // matching the first digits of a longer one.
        const QByteArray signalLine = "Signal: " + QByteArray::number(c.signal) + " (";
        EXPECT_TRUE(text.contains(signalLine)) << text.constData();
        EXPECT_TRUE(text.contains("Backtrace:\n")) << text.constData();
        // The frame that failed is named, so the backtrace is of the crashing thread.
        EXPECT_TRUE(text.contains("crashHelper")) << text.constData();
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());

        const auto pending = reporter.pendingReport();
        ASSERT_TRUE(pending.has_value());
        EXPECT_EQ(*pending, text);
        EXPECT_TRUE(reporter.purgePendingReport());
        EXPECT_FALSE(reporter.hasPendingReport());
    }
}

TEST_F(CrashReporterTest, ANormalExitLeavesNoReport) {
    const HelperRun run = runHelper(folder, "none");
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 0);
    CrashReporter& reporter = CrashReporter::shared();
    EXPECT_FALSE(reporter.hasPendingReport());
    QString error;
    // Having nothing to hand back is answered with an empty optional and a reason in the error
    // text.
    EXPECT_FALSE(reporter.pendingReport(&error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(CrashReporterTest, ReportsOfSeveralRunsAreHandedBackTogetherAndPurgedTogether) {
    runHelper(folder, "segv");
    runHelper(folder, "abort");
    CrashReporter& reporter = CrashReporter::shared();
    // Both helpers write into the same folder, so their reports need different names, or the
    // second would replace the first and the count would be 1.
    ASSERT_EQ(reporter.pendingReportPaths().size(), 2);
    const auto pending = reporter.pendingReport();
    ASSERT_TRUE(pending.has_value());
    EXPECT_TRUE(pending->contains("(SIGSEGV)"));
    EXPECT_TRUE(pending->contains("(SIGABRT)"));
    EXPECT_TRUE(reporter.purgePendingReport());
    EXPECT_TRUE(reporter.pendingReportPaths().isEmpty());
}

TEST_F(CrashReporterTest, ThisRunsOwnReportIsNeverPendingWhateverTheOrderOfCalls) {
    runHelper(folder, "segv");
    CrashReporter& reporter = CrashReporter::shared();
    ASSERT_TRUE(reporter.hasPendingReport());

    QString error;
    ASSERT_TRUE(reporter.enable(folder, &error)) << error.toStdString();
    EXPECT_TRUE(reporter.isEnabled());
    const QString own = reporter.reportPathOfThisRun();
    ASSERT_TRUE(own.startsWith(folder + QLatin1Char('/')));
    // Enabling does not hide the earlier report, nor create this run's.
    EXPECT_EQ(reporter.pendingReportPaths().size(), 1);
    EXPECT_FALSE(QFile::exists(own));

    // Makes the file at this run's report path by hand, since a real crash would end the test
    // process. The count must stay at 1, and the purge must remove the earlier report but leave
    // this file.
    QFile ownFile(own);
    ASSERT_TRUE(ownFile.open(QIODevice::WriteOnly));
    ownFile.write("this run");
    ownFile.close();
    EXPECT_EQ(reporter.pendingReportPaths().size(), 1);
    EXPECT_TRUE(reporter.purgePendingReport());
    EXPECT_FALSE(reporter.hasPendingReport());
    EXPECT_TRUE(QFile::exists(own));
}

TEST_F(CrashReporterTest, EnableFailsWhenTheFolderCannotBeMade) {
    // A regular file stands where the parent folder would have to be, so creating "file/crash"
    // fails whatever rights the user running the tests has.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(CrashReporter::shared().enable(blocker.fileName() + QStringLiteral("/crash"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(CrashReporter::shared().isEnabled());
}

}  // namespace
