// The program as a person starts it: offscreen with an empty home, against the
// simulator; a second launch hands its arguments over; SIGTERM shuts it down.
#include "tests/support/Catalogue.h"
#include "tests/support/ServiceSimulator.h"
#include "platform/SingleInstance.h"
#include "platform/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/support/TestEnvironment.h"

namespace {

// Drives the built program and its launcher as child processes and judges them by their output,
// exit codes, and the files and SQLite databases they leave in a temporary home. SetUp writes the
// configuration, environment() points the child's folders into that home, startProgram() launches,
// and waitForOutput() gathers output in a buffer the test keeps. Tests that hand over or signal
// first wait for "elapse :", their sign that start-up is far enough along. Databases are read once
// the child has exited. The last test needs no fixture: it inspects which libraries the program is
// linked to.
class ProgramTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test launches a program
    // without a valid home, a started simulator and both configuration files.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(sim.start());
        ASSERT_TRUE(sim.writeHostsFile(configHome() + "/com.ravlo.player/hosts.json"));
        ASSERT_TRUE(sim.writePlayerConfigureFile(support() + "global_player_configure.json"));
    }

    QString dataHome() const { return home.path() + "/data"; }
    QString configHome() const { return home.path() + "/config"; }
    // Ends in a slash, unlike dataHome() and configHome(), so callers append a file name directly.
    QString support() const { return dataHome() + "/com.ravlo.player/"; }

    // Keeps the system environment, so PATH and the like still work, and overrides what would lead
    // the child to the real user's folders or screen. It also has a side effect: it creates the
    // runtime folder.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", dataHome());
        env.insert("XDG_CONFIG_HOME", configHome());
        env.insert("XDG_CACHE_HOME", home.path() + "/cache");
        env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The launch that asks for the xcb platform relies on this: without DISPLAY there is
        // nothing for it to connect to.
        env.remove("DISPLAY");
        // The hand-over socket and its lock file live here, so the folder must exist before either
        // side uses them. mkpath() also succeeds when the folder is already there, so repeated
        // calls do no harm.
        QDir().mkpath(home.path() + "/run");
        return env;
    }

    // The caller owns the process, and destroying a QProcess that still runs kills the child, so a
    // test that stops early leaves no program behind. The ASSERT returns from this helper only,
    // not from the calling test.
    void startProgram(QProcess& p, const QStringList& args = {}, const QString& path = MC_PROGRAM_PATH) {
        p.setProcessEnvironment(environment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(path, args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // The command the desktop entry runs.
    void startLauncher(QProcess& p, const QStringList& args = {}) { startProgram(p, args, MC_LAUNCHER_PATH); }

    // Appends what has arrived to `seen` before searching, so a text split over two reads, "ela"
    // then "pse :", is still found. It gives up early when the process has ended. Text already in
    // `seen` satisfies the wait at once, so a repeated message has to be counted instead, as the
    // second-launch test does.
    static bool waitForOutput(QProcess& p, QByteArray& seen, const QByteArray& text, int ms = 60000) {
        return waitFor([&] {
            seen += p.readAll();
            return seen.contains(text) || p.state() == QProcess::NotRunning;
        }, ms) && seen.contains(text);
    }

    // Starts the program, hands `request` over by a second launch, waits until
    // the engine reports `playing` and ends the run with SIGTERM.
    void playHandedOverThenTerminate(const QString& request, const QByteArray& playing, QByteArray& out) {
        QProcess first;
        // startProgram() sets the environment itself and would drop the extra logging rule, so
        // this launch is spelled out.
        QProcessEnvironment env = environment();
        env.insert("QT_LOGGING_RULES", "mc.player.debug=true");
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(MC_PROGRAM_PATH, {});
        ASSERT_TRUE(first.waitForStarted(10000));
        ASSERT_TRUE(waitForOutput(first, out, "elapse :")) << out.toStdString();

        QProcess second;
        startLauncher(second, {request});
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_TRUE(second.readAll().contains("handed over"));

        ASSERT_TRUE(waitForOutput(first, out, playing, 20000)) << out.toStdString();
        ::kill(first.processId(), SIGTERM);
        ASSERT_TRUE(first.waitForFinished(30000));
        // The final lines arrive after the last wait has read the output. Without this read the
        // shutdown message could be missing from `out`.
        out += first.readAll();
        EXPECT_EQ(first.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("shutdown complete")) << out.toStdString();
    }

    // Where the program in this test's home listens for hand-overs.
    QString handOverSocketPath() const {
        // The name is computed in the test process, so XDG_DATA_HOME is switched for the call to
        // the data folder the child is given.
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        const QString name = SingleInstance::defaultServerName();
        qputenv("XDG_DATA_HOME", saved);
        // An absolute path, since a bare name would not lead the test process into this home's
        // runtime folder.
        return home.path() + "/run/" + name;
    }

    // A database that cannot be opened gives an empty list, the same as a query without rows.
    // Callers therefore assert the exact row count before they index the result.
    QList<QVariantMap> rows(const QString& file, const QString& sql) const {
        SqliteDatabase db;
        if (!db.open(support() + file)) return {};
        return db.query(sql);
    }

    // Declared before the simulator, so it is destroyed after it: the folder is removed once the
    // simulator is gone. GoogleTest builds a new fixture for each test, so no data passes between
    // tests.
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
    // Tells an orderly exit from death by the signal: under SIGTERM's default action QProcess
    // would report CrashExit.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("shutdown complete")) << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(support() + "JSPlist.bin"));
    // What the shutdown did: the engine module went down.
    QFile engineLog(support() + "baselib.log");
    ASSERT_TRUE(engineLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(engineLog.readAll().contains("module shut down"));
}

TEST_F(ProgramTest, ExitsAtOnceWhileItsRequestsWaitOnASilentService) {
    // Every service host accepts and never answers.
    QTcpServer silent;
    // With no port given, the system picks a free one; serverPort() supplies it for the rewritten
    // host table below.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection()) {
            // The sockets stay open until the server is destroyed, so a request stays pending
            // instead of failing on a closed connection.
            socket->setParent(&silent);
            ++connections;
        }
    });
    // Starts from the simulator's own table, so the other keys and the host names stay and just
    // the addresses change.
    QJsonObject root = QJsonDocument::fromJson(sim.hostsFileJson()).object();
    QJsonObject hosts = root.value("hosts").toObject();
    for (auto it = hosts.begin(); it != hosts.end(); ++it) it.value() = QString("http://127.0.0.1:%1").arg(silent.serverPort());
    // `hosts` is a copy, as QJsonObject is a value type; without putting it back the changes would
    // be lost.
    root.insert("hosts", hosts);
    QFile file(configHome() + "/com.ravlo.player/hosts.json");
    // Replaces the file SetUp wrote, which has to happen before the program starts.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(root).toJson());
    file.close();

    QProcess p;
    QByteArray out;
    startProgram(p);
    ASSERT_TRUE(waitForOutput(p, out, "elapse :")) << out.toStdString();
    // Makes sure at least one request is really under way; otherwise a quick exit would prove
    // nothing.
    ASSERT_TRUE(waitFor([&] { return connections > 0; }, 10000));
    ::kill(p.processId(), SIGTERM);
    ASSERT_TRUE(waitForOutput(p, out, "shutdown complete", 10000)) << out.toStdString();
    QElapsedTimer clock;
    // Started after the "shutdown complete" message, so it measures just the time from that
    // message to the end of the process, where a pending request could still hold it up.
    clock.start();
    const bool exited = p.waitForFinished(5000);
    if (!exited) p.kill(), p.waitForFinished(1000);
    EXPECT_TRUE(exited);
    // Far below the requests' own 60 s time-out.
    EXPECT_LT(clock.elapsed(), 1000 * kSanitizerSlowdown) << out.toStdString();
}

TEST_F(ProgramTest, ASecondLaunchHandsItsArgumentsToTheRunningProgram) {
    QProcess first;
    QByteArray out;
    startProgram(first);
    ASSERT_TRUE(waitForOutput(first, out, "elapse :")) << out.toStdString();

    QTemporaryDir clips;
    // The non-ASCII name also checks that a path survives the command line and the hand-over
    // unchanged.
    const QString clip = clips.path() + "/片段.mp4";
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(clip).open(QIODevice::WriteOnly);
    const QStringList handed[] = {{"ravlo://com.ravlo.morvane/launchtype=1;albumid=202861101"}, {clip}};
    // By the program itself and by the launcher of the desktop entry.
    for (const QString& path : {QStringLiteral(MC_PROGRAM_PATH), QStringLiteral(MC_LAUNCHER_PATH)}) {
        // Two programs times two argument lists make four launches, of which two carry the clip.
        for (const QStringList& args : handed) {
            QProcess second;
            startProgram(second, args, path);
            ASSERT_TRUE(second.waitForFinished(30000));
            const QByteArray secondOut = second.readAll();
            EXPECT_EQ(second.exitCode(), 0) << path.toStdString();
            EXPECT_TRUE(secondOut.contains("handed over")) << secondOut.toStdString();
        }
    }
    ASSERT_TRUE(waitForOutput(first, out, "received file")) << out.toStdString();
    // Needs no wait of its own: in each round the address is handed over before the file.
    EXPECT_TRUE(out.contains("received address")) << out.toStdString();
    // A relative name is read in the folder of the launch that gave it, once.
    for (const QString& path : {QStringLiteral(MC_PROGRAM_PATH), QStringLiteral(MC_LAUNCHER_PATH)}) {
        QProcess second;
        second.setWorkingDirectory(clips.path());
        // The first two arguments both name the clip, one relative and one as a URL on this host;
        // the third names another host and must be refused.
        startProgram(second, {"片段.mp4", "file://localhost" + clip, "file://elsewhere/a.mp4"}, path);
        ASSERT_TRUE(second.waitForFinished(30000));
    }
    const QByteArray file = ("received file " + clip).toUtf8();
    ASSERT_TRUE(waitFor([&] {
        out += first.readAll();
        // Two from the absolute paths above, plus two launches with two spellings each: 2 + 2 × 2
        // = 6.
        return out.count(file) >= 2 + 4;
    }, 20000)) << out.toStdString();
    // One refusal for each of the two launches. The exact count also catches an argument that is
    // handled twice.
    EXPECT_EQ(out.count("file refused: on another host"), 2) << out.toStdString();

    // The program hands over before it sets up the toolkit: a launch from
    // where no display can be opened still hands its file over.
    QProcess displayless;
    QProcessEnvironment env = environment();
    // environment() removed DISPLAY, so a program that created its Qt application first would fail
    // here before handing anything over.
    env.insert("QT_QPA_PLATFORM", "xcb");
    displayless.setProcessEnvironment(env);
    displayless.setProcessChannelMode(QProcess::MergedChannels);
    displayless.start(MC_PROGRAM_PATH, {clip});
    ASSERT_TRUE(displayless.waitForFinished(30000));
    const QByteArray displaylessOut = displayless.readAll();
    EXPECT_EQ(displayless.exitCode(), 0) << displaylessOut.toStdString();
    EXPECT_TRUE(displaylessOut.contains("handed over")) << displaylessOut.toStdString();
    EXPECT_TRUE(waitFor([&] {
        out += first.readAll();
        return out.count(file) >= 2 + 4 + 1;
    }, 20000)) << out.toStdString();

    // On Unix terminate() sends SIGTERM, the same signal the other tests send with kill().
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
}

// A program that holds the socket but does not take the hand-over is still
// the program: a later launch says so and exits, never starting a second one
// on the same data.
TEST_F(ProgramTest, ALaunchThatCannotHandOverExitsInsteadOfStartingASecondProgram) {
    environment();  // makes the runtime folder
    // The program holds its lock for the whole run.
    const int lock = ::open(QFile::encodeName(handOverSocketPath() + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    // An flock belongs to the open file description, so a child that opens the file itself finds
    // it locked. O_CLOEXEC keeps the descriptor from being inherited by the launched programs.
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    QLocalServer refusing;
    refusing.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(refusing.listen(handOverSocketPath())) << refusing.errorString().toStdString();
    QObject::connect(&refusing, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* peer = refusing.nextPendingConnection()) {
            peer->abort();  // takes nothing, acknowledges nothing
            peer->deleteLater();
        }
    });
    for (const QString& path : {QStringLiteral(MC_PROGRAM_PATH), QStringLiteral(MC_LAUNCHER_PATH)}) {
        QProcess second;
        startProgram(second, {ServiceSimulator::defaultClipsDir() + "/clip-a-1.mp4"}, path);
        // The refusing server lives in this process and needs its event loop to run.
        // waitForFinished() would block that loop, and the peer would never be turned away.
        ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 20000))
            << "a second program started";
        const QByteArray out = second.readAll();
        EXPECT_NE(second.exitCode(), 0);
        EXPECT_TRUE(out.contains("not starting a second one")) << out.toStdString();
        EXPECT_FALSE(out.contains("launch time")) << out.toStdString();
    }
    ::close(lock);
}

// With no program running, the launcher starts the program in its own place.
TEST_F(ProgramTest, TheLauncherStartsTheProgramWhenNoneRuns) {
    QProcess first;
    QByteArray out;
    startLauncher(first);
    ASSERT_TRUE(waitForOutput(first, out, "elapse :")) << out.toStdString();
    QProcess second;
    startLauncher(second, {"ravlo://com.ravlo.morvane/launchtype=1;albumid=202861101"});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_TRUE(second.readAll().contains("handed over"));
    ASSERT_TRUE(waitForOutput(first, out, "received address")) << out.toStdString();
    // The signal goes to the process id QProcess started, so a clean exit here depends on the
    // launcher having become the program.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
}

// Arguments too many for one message go over in several; the running program
// gets them all and logs each cut to a sane length.
TEST_F(ProgramTest, AHandOverTooLongForOneMessageIsSplit) {
    QProcess first;
    QByteArray out;
    startProgram(first);
    ASSERT_TRUE(waitForOutput(first, out, "elapse :")) << out.toStdString();

    // Each argument has 60,011 characters, below Linux's limit of 128 KiB for a single one. Ten
    // make 600,110 characters, or 1,200,220 bytes at two bytes each, against 1,048,576 in 1 MiB.
    QStringList arguments;
    // Over 1 MiB as one message.
    for (int i = 0; i < 10; ++i) arguments << QString("/missing/%1-").arg(i) + QString(60000, QLatin1Char('x'));
    QProcess second;
    startProgram(second, arguments);
    ASSERT_TRUE(second.waitForFinished(30000));
    const QByteArray secondOut = second.readAll();
    EXPECT_EQ(second.exitCode(), 0) << secondOut.toStdString();
    EXPECT_TRUE(secondOut.contains("handed over")) << secondOut.toStdString();

    // Waits for the last argument, then looks for all ten in the same buffer, so it counts on the
    // parts being handled in order.
    ASSERT_TRUE(waitForOutput(first, out, "received file /missing/9-")) << out.left(4000).toStdString();
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(out.contains(QString("received file /missing/%1-").arg(i).toUtf8())) << i;
    // An argument logged uncut would make a line of over 60,000 bytes.
    for (const QByteArray& line : out.split('\n')) EXPECT_LT(line.size(), 1000) << line.left(200).toStdString();
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
}

TEST_F(ProgramTest, AHandedOverClipPlaysAndItsPositionIsKeptAtShutdown) {
    const QString clip = ServiceSimulator::defaultClipsDir() + "/clip-a-1.mp4";
    ASSERT_TRUE(QFileInfo(clip).isFile()) << clip.toStdString();
    QByteArray out;
    playHandedOverThenTerminate(clip, "playing a local file", out);
    // An ASSERT that fails in the helper ends just the helper. Without this check the test would
    // go on to read the database of a run that had already failed.
    if (HasFatalFailure()) return;

    const QList<QVariantMap> items =
        rows("localVideoPlayHistory.sqlite", "SELECT videoPath, playTime, durationTime FROM LocalVideoItem");
    ASSERT_EQ(items.size(), 1) << out.toStdString();
    EXPECT_EQ(items[0].value("videoPath").toString(), clip);
    const int duration = items[0].value("durationTime").toInt();
    const int played = items[0].value("playTime").toInt();
    EXPECT_GT(duration, 0);
    // Stopped part-way: a resume point, not the finished mark 0.
    EXPECT_GE(played, 1);
    // With a duration of 30, played values from 1 to 29 pass, while 0 and 30 fail.
    EXPECT_LT(played, duration);
}

TEST_F(ProgramTest, AHandedOverEpisodePlaysAndItsRecordIsKeptAtShutdown) {
    // Takes the ids from the simulator's own catalogue, so the address names an episode it knows.
    // The album must have at least one episode, as first() may not be called on an empty array.
    const QJsonObject episode =
        Catalogue::album(sim.catalogue(), "202861101").value("episodes").toArray().first().toObject();
    const QString tvId = Catalogue::idText(episode.value("tvId"));
    const QString vid = episode.value("vid").toString();
    ASSERT_FALSE(tvId.isEmpty());
    const QString address = "ravlo://com.ravlo.morvane/launchtype=1;albumid=202861101;tvid=" + tvId +
                            ";vid=" + vid + ";channelid=2;playsource=1";
    QByteArray out;
    playHandedOverThenTerminate(address, "playing tvid=" + tvId.toUtf8(), out);
    if (HasFatalFailure()) return;

    const QList<QVariantMap> records = rows("PlayRecord/PlayRecord.sqlite",
                                            "SELECT albumId, tvId, videoId, videoPlayTime FROM PlayRecordEntity");
    ASSERT_EQ(records.size(), 1) << out.toStdString();
    EXPECT_EQ(records[0].value("albumId").toString(), "202861101");
    EXPECT_EQ(records[0].value("tvId").toString(), tvId);
    EXPECT_EQ(records[0].value("videoId").toString(), vid);
    EXPECT_GT(records[0].value("videoPlayTime").toDouble(), 0.0) << "closed part-way, not finished";

    bool streamsResolved = false;
    // Compares just the start of the path, so whatever follows the two ids does not matter.
    for (const SimRequest& r : sim.requestsTo("/m/")) streamsResolved |= r.path.startsWith("/m/" + tvId + "/" + vid);
    EXPECT_TRUE(streamsResolved);
    bool playEvent = false;
    for (const SimRequest& r : sim.requestsTo("/b")) {
        // The path is compared in full to keep out longer ones that begin the same way, and the id
        // ties the event to this episode.
        playEvent |= r.path == "/b" && r.params.value("t") == "1" && r.params.value("r") == tvId;
    }
    EXPECT_TRUE(playEvent) << "the play-success event reached the stats service";
}

// Casting and the keyring are opened when first used: their libraries (GUPnP,
// libsoup, libsecret, GIO under them) must not load with the program, before
// its first window.
TEST(ProgramStartUp, LoadsNoCastingOrKeyringLibraryBeforeMain) {
    QProcess ldd;
    // ldd lists direct and indirect link-time dependencies. Libraries opened later at run time do
    // not appear, which is the difference this test rests on.
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(MC_PROGRAM_PATH)});
    ASSERT_TRUE(ldd.waitForFinished(20000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    // Guards the checks below: empty or failed ldd output contains none of the names and would let
    // them pass.
    ASSERT_TRUE(libraries.contains(QStringLiteral("libQt6Core"))) << libraries.toStdString();
    for (const char* library : {"libgupnp", "libgssdp", "libsoup", "libsecret", "libgio-2.0"}) {
        EXPECT_FALSE(libraries.contains(QLatin1String(library))) << library;
    }
}

}  // namespace
