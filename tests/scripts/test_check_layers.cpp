// The layer check on small fixture trees: it passes the order the tree keeps
// and names the file and include of every breach.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Writes a small source tree into a temporary folder, runs the layer check on it as a separate
// process and compares the exit status and error output. Each test starts from the lawful tree
// and, except for the first, adds one breach to it, so whatever is reported must come from that
// one file. The folder goes away with the Fixture.
struct Fixture {
    QTemporaryDir dir;

    void write(const QString& path, const QByteArray& text) {
        const QString full = dir.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        // Opening for writing empties a file that is already there, so a test can replace one of
        // the lawful files.
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Exit status and what the check printed.
    std::pair<int, QString> check() {
        QProcess p;
        // MC_CHECK_LAYERS has to be a string literal giving the program to run; the tree's root is
        // its only argument.
        p.start(QStringLiteral(MC_CHECK_LAYERS), {dir.path()});
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }
};

// A tree that keeps the order: downward includes, own folder, allowed sibling,
// tests free to include anything.
void writeLawfulTree(Fixture& f) {
    f.write("platform/Log.h", "#pragma once\n#include <QString>\n");
    f.write("engines/krelsdk/KrelPlayer.h", "#include \"platform/Log.h\"\n");
    f.write("foundation/Utils.h", "#include \"platform/Log.h\"\n#include \"engines/krelsdk/KrelPlayer.h\"\n");
    // Headers such as ui/TitleBar.h are named but never written, so the check has to work from the
    // include text alone.
    f.write("ui/TitleBar.cpp", "#include \"ui/TitleBar.h\"\n#include \"foundation/Utils.h\"\n");
    f.write("player/Window.cpp", "#include \"ui/TitleBar.h\"\n#include \"history/Store.h\"\n");
    f.write("player/overlays/Bar.cpp", "#include \"player/Window.h\"\n");
    // "x.moc" names no folder and is still lawful, unlike "Utils.h" in the breaches below.
    f.write("mainwindow/Main.cpp", "#include \"player/Window.h\"\n#include \"x.moc\"\n");
    f.write("app/AppDelegate.cpp", "#include \"mainwindow/Main.h\"\n#include \"app/Menu.h\"\n");
    f.write("tests/player/test_window.cpp", "#include \"app/AppDelegate.h\"\n#include \"local.h\"\n");
}

}  // namespace

TEST(LayerCheck, PassesATreeThatKeepsTheOrder) {
    Fixture f;
    writeLawfulTree(f);
    auto [status, out] = f.check();
    EXPECT_EQ(status, 0) << out.toStdString();
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
}

TEST(LayerCheck, FailsOnEachBreachNamingFileAndInclude) {
    struct Case {
        const char* file;
        const char* include;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // upward: a lower floor reaching a higher one
        {"foundation/Utils.cpp", "player/Window.h", "foundation/Utils.cpp: includes \"player/Window.h\""},
        {"platform/Http.cpp", "foundation/Utils.h", "platform/Http.cpp: includes \"foundation/Utils.h\""},
        {"player/Window.cpp", "app/AppDelegate.h", "player/Window.cpp: includes \"app/AppDelegate.h\""},
        // forbidden siblings
        {"ui/TitleBar.cpp", "logging/KWLog.h", "ui/TitleBar.cpp: includes \"logging/KWLog.h\""},
        {"player/Window.cpp", "mainwindow/Main.h", "player/Window.cpp: includes \"mainwindow/Main.h\""},
        {"engines/krelsdk/A.cpp", "engines/nelvar/B.h", "engines/krelsdk/A.cpp: includes \"engines/nelvar/B.h\""},
        // a project include that does not name its folder
        {"history/Store.cpp", "Utils.h", "history/Store.cpp: includes \"Utils.h\" without naming its folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Fixture f;
        writeLawfulTree(f);
        // Where the lawful tree already has this file, as with player/Window.cpp, its text is
        // replaced and the breach is the only include left.
        f.write(c.file, QByteArray("#include \"") + c.include + "\"\n");
        auto [status, out] = f.check();
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.expected))) << out.toStdString();
        // One line of output means that the breach is reported once and no lawful file is blamed.
        EXPECT_EQ(out.count('\n'), 1) << out.toStdString();
    }
}

TEST(LayerCheck, FailsOnAFolderOutsideTheOrder) {
    Fixture f;
    writeLawfulTree(f);
    // The include itself would be lawful from a known higher folder; only the unknown folder name
    // is at fault.
    f.write("gadgets/Gadget.cpp", "#include \"foundation/Utils.h\"\n");
    auto [status, out] = f.check();
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(out.contains("gadgets/Gadget.cpp: folder gadgets is not in the layer order")) << out.toStdString();
}
