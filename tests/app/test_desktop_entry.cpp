// The installed desktop entry starts the installed program (through its
// hand-over command) wherever the prefix lies, on PATH or not.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Installs the desktop part under `prefix`; the exit code of cmake.
int installDesktopEntry(const QString& prefix, QByteArray* output = nullptr) {
    QProcess cmake;
    // The install script reports on the error channel, so the two channels are merged and one
    // readAll gives the caller the refusal text as well.
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(MC_CMAKE_COMMAND, {"--install", MC_BUILD_DIR, "--prefix", prefix, "--component", "desktop"});
    // False both when cmake cannot be started and when 60 seconds run out; -1 then stands for "no
    // exit code", and the output is left as it was.
    if (!cmake.waitForFinished(60000)) return -1;
    if (output) *output = cmake.readAll();
    return cmake.exitStatus() == QProcess::NormalExit ? cmake.exitCode() : -1;
}

QByteArray execLine(const QString& entryPath) {
    QFile entry(entryPath);
    if (!entry.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : entry.readAll().split('\n')) {
        if (line.startsWith("Exec=")) return line;
    }
    return {};
}

TEST(DesktopEntry, NamesTheInstalledProgramByItsFullPath) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The second prefix holds a space, which is why the program path in the entry has to be
    // quoted.
    for (const QString& prefix : {root.path() + "/opt/mc", root.path() + "/opt/media client"}) {
        SCOPED_TRACE(prefix.toStdString());
        QByteArray output;
        ASSERT_EQ(installDesktopEntry(prefix, &output), 0) << output.constData();
        // For a prefix /tmp/x/opt/mc the whole line is Exec="/tmp/x/opt/mc/bin/mediaclient-open"
        // %U.
        EXPECT_EQ(execLine(prefix + "/share/applications/mediaclient.desktop"),
                  "Exec=\"" + prefix.toUtf8() + "/bin/mediaclient-open\" %U");
    }
}

TEST(DesktopEntry, APrefixTheEntryCannotCarryIsRefused) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString prefix = root.path() + "/opt/$HOME";
    QByteArray output;
    EXPECT_NE(installDesktopEntry(prefix, &output), 0);
    EXPECT_TRUE(output.contains("desktop entry cannot carry")) << output.constData();
    // A non-zero exit code is not enough: no entry may be left behind at the prefix.
    EXPECT_FALSE(QFile::exists(prefix + "/share/applications/mediaclient.desktop"));
}

}  // namespace
