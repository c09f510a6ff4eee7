/*
 * Takes a recorded crash through its whole life: the report is zipped with a log, posted as a
 * multipart form to a simulated service, then purged on success or kept after a failure. The
 * fixture points the service configuration at the simulator, fixes the engine's clock and counts
 * finished collections, so a test starts a collection and waits for that counter to rise. The
 * engine and the crash reporter are shared objects that outlive a test, which is why TearDown has
 * to undo what SetUp set. The two plain tests at the end check the form's bytes and the naming
 * without an upload.
 */
#include "foundation/CrashReportEngine.h"

#include "platform/CrashReporter.h"
#include "platform/Crypto.h"
#include "foundation/KWIdentifier.h"
#include "foundation/ServiceConfig.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/CrashUploadBytes.h"
#include "tests/support/RawHttpSink.h"
#include "tests/support/SimCrashModule.h"
#include "tests/support/ZipEntries.h"
#include "foundation/UsageLogEvents.h"
#include "platform/UserDefaults.h"
#include "tests/foundation/UtilsTestHelpers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Counts crash pingbacks and ignores the other events. Instances live on a test body's stack while
// the global usageLogEvents points at them, so that pointer has to be reset before the next test.
class CountingEvents : public UsageLogEvents {
public:
    void sendStartupLog(const QString&) override {}
    void sendEnvironmentLog() override {}
    void sendJSCompleteLog(const QString&, const QString&) override {}
    void sendExitLog() override {}
    void sendCrashPingback() override { ++crashPingbacks; }
    void sendGetRecommendListLog(const QVariant&, const QString&, const QVariantMap&) override {}
    void sendAccountTipClickedLog(const QString&, const QString&) override {}
    // Atomic, so that an increment made on another thread can be read by the test without a data
    // race.
    std::atomic<int> crashPingbacks{0};
};

// The engine's "now" in the fixture's tests. Being fixed, it makes the folder name predictable:
// this value ends it with _2015-06-01-08-30-00.
const QDateTime kCrashTime(QDate(2015, 6, 1), QTime(8, 30, 0), Qt::UTC);

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the simulator has to run before its address can be written to the
        // hosts file, and the configuration sees that file only once it is reloaded.
        ASSERT_TRUE(sim.start());
        ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath()));
        ServiceConfig::instance().reload();
        // The cast gives null if the simulator has no module of this type under that name; the
        // assertion then stops the test before any use of the pointer.
        crash = dynamic_cast<SimCrashModule*>(sim.module("crash"));
        ASSERT_NE(crash, nullptr);
        engine.setCollectionDelayMs(0);
        engine.setClock([] { return kCrashTime; });
        engine.setCollectionFinishedHandler([this](bool uploaded) {
            // The result is stored before the counter rises. Waiters wake on the counter and then
            // read lastUploaded, so the opposite order could hand them the result of the previous
            // collection.
            lastUploaded = uploaded;
            ++collections;
        });
        // Gives the reporter the engine's own folder, so that tests can ask about pending reports
        // without first enabling recording.
        CrashReporter::shared().setFolder(CrashReportEngine::reportsFolder());
    }
    void TearDown() override {
        CrashReporter::shared().disable();
        engine.setCollectionDelayMs(CrashReportEngine::kCollectionDelayMs);
        engine.setClock(nullptr);
        // The handler holds this fixture's address, and the shared engine lives on after the
        // fixture is destroyed.
        engine.setCollectionFinishedHandler(nullptr);
        usageLogEvents = nullptr;
        // The file has to go before the reload; otherwise the simulator's address would be read in
        // again and carried into the next test.
        QFile::remove(ServiceConfig::instance().userFilePath());
        ServiceConfig::instance().reload();
    }

    // A child process that enables crash recording and dies of SIGSEGV.
    void crashAChild() {
        const QString folder = CrashReportEngine::reportsFolder();
        const pid_t child = fork();
        // A failed ASSERT in this helper leaves only the helper, not the calling test.
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A core size limit of zero keeps the deliberate crash from leaving a core file
            // behind.
            const rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            if (CrashReporter::shared().enable(folder)) std::raise(SIGSEGV);
            // Reached if recording could not be enabled or the signal did not kill the child.
            // _exit skips the exit handlers and static destructors copied from the parent, and 99
            // then shows up in the parent's failure message.
            _exit(99);
        }
        int status = 0;
        // Waiting reaps the child and also guarantees that it has finished with the report file
        // before the test looks for it.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // True only if a signal ended the process, so the recorder must still let SIGSEGV kill the
        // child after writing the report; a normal exit from its handler would fail here.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
        ASSERT_EQ(WTERMSIG(status), SIGSEGV);
    }

    // Plants a report without a real crash. The file's modification time is the real present,
    // which is later than the engine's fixed clock, so the report is not too old unless a test
    // sets that time back. The fixed name reappears in the expected log messages.
    void writePendingReport(const QByteArray& text) {
        QDir().mkpath(CrashReportEngine::reportsFolder());
        ASSERT_TRUE(writeBytes(CrashReportEngine::reportsFolder() + "/20150601-083000-1.crash", text));
    }

    bool runScheduledCollection() {
        // Read before the engine is started: with a delay of 0 the collection might finish before
        // a later read, and the wait would then miss it. Comparing with this value also lets one
        // test run several collections.
        const int before = collections;
        engine.dealWithCrash();
        // False means that no collection finished within 30 seconds.
        return waitFor([&] { return collections > before; }, 30000);
    }

    // Built with the engine's own naming function, so tests using it check only that the name is
    // used consistently; the format itself is pinned by literals in FolderNameAndKey.
    static QString expectedName() {
        const KWIdentifier identity;
        return CrashReportEngine::collectionFolderName(identity.getSystemVersion(), identity.kwVersion(),
                                                       identity.kwChannelId(), kCrashTime);
    }

    // Declared first, so it is constructed before the simulator and destroyed after it.
    TestHome home;
    ServiceSimulator sim;
    SimCrashModule* crash = nullptr;
    CrashReportEngine& engine = CrashReportEngine::sharedBugReportEngine();
    std::atomic<int> collections{0};
    std::atomic<bool> lastUploaded{false};
};

TEST_F(CrashReportTest, ACrashIsZippedAndUploadedAtTheNextStartThenPurged) {
    crashAChild();
    CrashReporter& reporter = CrashReporter::shared();
    ASSERT_TRUE(reporter.hasPendingReport());
    // Copied now, because the successful upload below purges the report and the copy is needed to
    // check the archive.
    const QByteArray report = reporter.pendingReport().value_or(QByteArray());
    ASSERT_TRUE(report.contains("Signal: 11 (SIGSEGV)"));
    const QByteArray baseLog = "engine log line\n";
    ASSERT_TRUE(writeBytes(home.appSupportPath() + "baselib.old.log", baseLog));

    CountingEvents events;
    usageLogEvents = &events;
    ASSERT_TRUE(runScheduledCollection());
    EXPECT_EQ(events.crashPingbacks, 1);
    EXPECT_TRUE(lastUploaded);
    // Starting a collection also switches recording on, so a crash in this run is recorded too.
    EXPECT_TRUE(reporter.isEnabled());
    EXPECT_FALSE(reporter.hasPendingReport());

    const std::vector<SimCrashModule::Upload> uploads = crash->uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const SimCrashModule::Upload& upload = uploads.front();
    EXPECT_EQ(upload.request.method, "POST");
    EXPECT_EQ(upload.request.path, "/upload");
    EXPECT_EQ(upload.request.headers.value("content-type"),
              "multipart/form-data; boundary=---------------------------7b4a6d158c9");

    // The archive goes by its full path, and the key is computed over its file name.
    const QString name = expectedName();
    const QString archivePath = home.appSupportPath() + name + ".zip";
    EXPECT_TRUE(name.startsWith("Mac_"));
    EXPECT_TRUE(name.endsWith("_2015-06-01-08-30-00"));
    const SimFormPart* file = upload.part("velm_f");
    const SimFormPart* key = upload.part("mkey");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(file->fileName, archivePath);
    EXPECT_EQ(file->contentType, "application/octet-stream");
    EXPECT_EQ(key->fileName, "");
    // The field ends at the first of the two line ends after the key.
    EXPECT_EQ(key->data, Crypto::md5Hex(name + ".zip" + CrashReportEngine::crashReportSalt()).toUtf8() + "\r\n");
    // The announced length must equal the head, the archive and the tail together. The parsed key
    // still carries one line end, which chopped(2) takes off, because makePostFileData adds its
    // own.
    EXPECT_EQ(upload.request.headers.value("content-length"),
              QString::number(CrashReportEngine::makePreFileData(archivePath, upload.boundary).size() +
                              file->data.size() +
                              CrashReportEngine::makePostFileData(QString::fromUtf8(key->data.chopped(2)), upload.boundary).size()));

    const QMap<QString, QByteArray> entries = zipEntries(file->data);
    // QMap returns its keys sorted: the folder entry comes first as the shortest prefix, then the
    // .crash file, whose name starts with "M", ahead of "baselib", since capitals sort before
    // small letters.
    EXPECT_EQ(entries.keys(), (QStringList{name + "/", name + "/" + name + ".crash", name + "/baselib.old.log"}));
    EXPECT_EQ(entries.value(name + "/" + name + ".crash"), report);
    EXPECT_EQ(entries.value(name + "/baselib.old.log"), baseLog);

    // Nothing of the collection is left behind.
    EXPECT_FALSE(QFileInfo::exists(home.appSupportPath() + name));
    EXPECT_FALSE(QFileInfo::exists(home.appSupportPath() + name + ".zip"));
}

// Uses a raw sink in place of the simulator's form parser, so that the bytes on the wire are
// compared and not a parsed reading of them.
TEST_F(CrashReportTest, TheUploadIsTheExactMultipartBody) {
    RawHttpSink sink;
    ASSERT_TRUE(sink.start());
    ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath(), {{"crash", sink.url()}}));
    // SetUp has already loaded the simulator's address for "crash"; without a second reload the
    // upload would still go there.
    ServiceConfig::instance().reload();
    writePendingReport("Signal: 11 (SIGSEGV)\n");

    ASSERT_TRUE(runScheduledCollection());
    EXPECT_TRUE(lastUploaded);
    ASSERT_TRUE(sink.isComplete());
    EXPECT_EQ(sink.requestLine(), "POST /upload HTTP/1.1");
    const QByteArray boundary = "---------------------------7b4a6d158c9";
    EXPECT_EQ(sink.header("content-type"), "multipart/form-data; boundary=" + boundary);
    const QByteArray body = sink.body();
    EXPECT_EQ(sink.header("content-length"), QByteArray::number(body.size()));

    // The key over the archive's file name and the service's salt.
    const QByteArray archivePath = (home.appSupportPath() + expectedName() + ".zip").toUtf8();
    // The salt is written out here, whereas the first test asks the engine for it, so a changed
    // default salt fails this test.
    const QByteArray mkey = Crypto::md5Hex(expectedName() + ".zip" + "r7Vq2mXk9").toUtf8();
    ASSERT_EQ(mkey.size(), 32);
    const QByteArray head = crashUploadHead(archivePath);
    const QByteArray tail = crashUploadTail(mkey);
    ASSERT_TRUE(body.startsWith(head)) << body.left(head.size()).constData();
    ASSERT_TRUE(body.endsWith(tail)) << body.right(tail.size()).constData();
    // What lies between head and tail is the archive. With a head of 200 bytes, a tail of 150 and
    // a body of 1000, this takes 650 bytes from offset 200.
    const QByteArray archive = body.mid(head.size(), body.size() - head.size() - tail.size());
    const QMap<QString, QByteArray> entries = zipEntries(archive);
    EXPECT_EQ(entries.value(expectedName() + "/" + expectedName() + ".crash"), "Signal: 11 (SIGSEGV)\n");
}

TEST_F(CrashReportTest, AFailedUploadKeepsTheReportForTheNextStart) {
    writePendingReport("Signal: 6 (SIGABRT)\n");
    CrashReporter& reporter = CrashReporter::shared();

    crash->setStatus(500);
    ASSERT_TRUE(runScheduledCollection());
    EXPECT_FALSE(lastUploaded);
    EXPECT_TRUE(reporter.hasPendingReport());
    // The service did receive the form, but the 500 makes it a failure: the report stays while the
    // folder and the archive are removed, so each attempt builds a new archive.
    EXPECT_EQ(crash->uploads().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(home.appSupportPath() + expectedName()));
    EXPECT_FALSE(QFileInfo::exists(home.appSupportPath() + expectedName() + ".zip"));

    // No service at all.
    const int port = sim.port();
    sim.stop();
    ASSERT_TRUE(runScheduledCollection());
    EXPECT_FALSE(lastUploaded);
    EXPECT_TRUE(reporter.hasPendingReport());

    ASSERT_TRUE(sim.start(port));
    crash->setStatus(200);
    ASSERT_TRUE(runScheduledCollection());
    EXPECT_TRUE(lastUploaded);
    EXPECT_FALSE(reporter.hasPendingReport());
    // Two and not three: the attempt made while the simulator was stopped never arrived. The
    // accepted one comes last.
    ASSERT_EQ(crash->uploads().size(), 2u);
    const QMap<QString, QByteArray> entries = zipEntries(crash->uploads().back().part("velm_f")->data);
    EXPECT_EQ(entries.value(expectedName() + "/" + expectedName() + ".crash"), "Signal: 6 (SIGABRT)\n");
}

TEST_F(CrashReportTest, AReportTheServiceKeepsRefusingIsDroppedAfterThreeUploadsAndCountedOnce) {
    writePendingReport("Signal: 11 (SIGSEGV)\n");
    CrashReporter& reporter = CrashReporter::shared();
    CountingEvents events;
    usageLogEvents = &events;
    crash->setStatus(500);
    LogCapture log;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(runScheduledCollection());
        EXPECT_FALSE(lastUploaded);
        EXPECT_EQ(crash->uploads().size(), size_t(start));
        // Still pending after the first and second refusal, gone after the third.
        EXPECT_EQ(reporter.hasPendingReport(), start < 3);
    }
    EXPECT_EQ(events.crashPingbacks, 1) << "one crash, counted at the start after it";
    EXPECT_TRUE(log.contains("crash report 20150601-083000-1.crash dropped after 3 failed uploads"));

    // The next start has nothing to send; a new crash is counted and sent again.
    engine.dealWithCrash();
    // No collection is expected, so there is no counter change to wait for. The predicate never
    // holds, and the full 100 ms pass in which a wrongly started collection could show up.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(collections, 3);
    crash->setStatus(200);
    crashAChild();
    ASSERT_TRUE(runScheduledCollection());
    EXPECT_TRUE(lastUploaded);
    EXPECT_EQ(events.crashPingbacks, 2);
    // After the delivery no record of earlier failures may remain.
    EXPECT_FALSE(QFileInfo::exists(CrashReportEngine::reportsFolder() + "/failed-uploads.json"));
}

TEST_F(CrashReportTest, AReportOlderThanSevenDaysIsDroppedUnsent) {
    const struct {
        const char* name;
        int ageHours;
        bool sent;
    } cases[] = {{"six days", 6 * 24, true}, {"just under seven days", 7 * 24 - 1, true}, {"eight days", 8 * 24, false}};
    CountingEvents events;
    usageLogEvents = &events;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        crash->clearUploads();
        events.crashPingbacks = 0;
        writePendingReport("report");
        QFile report(CrashReportEngine::reportsFolder() + "/20150601-083000-1.crash");
        ASSERT_TRUE(report.open(QIODevice::ReadWrite));
        // Set after the text has been written, since writing would move the modification time
        // again. Six days become -3600 * 144 = -518400 seconds from the engine's clock.
        ASSERT_TRUE(report.setFileTime(kCrashTime.addSecs(-3600 * c.ageHours), QFileDevice::FileModificationTime));
        report.close();
        LogCapture log;
        const int before = collections;
        engine.dealWithCrash();
        // A dropped report may never raise the counter, so that case waits only 200 ms instead of
        // 30 seconds.
        waitFor([&] { return collections > before; }, c.sent ? 30000 : 200);
        EXPECT_EQ(crash->uploads().size(), c.sent ? 1u : 0u);
        EXPECT_EQ(events.crashPingbacks, c.sent ? 1 : 0);
        // Holds in every case: a sent report is purged and an old one is dropped.
        EXPECT_FALSE(CrashReporter::shared().hasPendingReport());
        EXPECT_EQ(log.contains("crash report 20150601-083000-1.crash dropped: older than 7 days"), !c.sent);
    }
}

TEST_F(CrashReportTest, WithoutAPendingReportNothingIsSentAndRecordingIsStillEnabled) {
    CountingEvents events;
    usageLogEvents = &events;
    engine.dealWithCrash();
    // Checked before any waiting, so recording must be on by the time dealWithCrash returns.
    EXPECT_TRUE(CrashReporter::shared().isEnabled());
    waitFor([] { return false; }, 200);
    EXPECT_EQ(events.crashPingbacks, 0);
    EXPECT_EQ(collections, 0);
    EXPECT_TRUE(crash->uploads().empty());
    EXPECT_TRUE(QDir(home.appSupportPath()).entryList({"Mac_*"}).isEmpty());

    // A null usage logger is simply not told.
    usageLogEvents = nullptr;
    writePendingReport("report");
    ASSERT_TRUE(runScheduledCollection());
    EXPECT_TRUE(lastUploaded);
}

TEST_F(CrashReportTest, OnlyTheTailOfALongBaseLogIsSent) {
    const qint64 limit = CrashReportEngine::kBaseLogTailBytes;
    const struct {
        const char* name;
        qint64 size;  // -1: no base log
    } cases[] = {
        {"shorter than the limit", limit - 1},
        {"exactly the limit", limit},
        {"longer than the limit", limit + 1},
        {"no base log", -1},
    };
    const QString logPath = home.appSupportPath() + "baselib.old.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        crash->clearUploads();
        // Clears the log of the previous case; without this the last case would still find one.
        QFile::remove(logPath);
        QByteArray log;
        // The alphabet repeats every 26 bytes, so a shifted cut is visible: at limit + 1 the right
        // tail starts with "b", while keeping the beginning instead would start with "a".
        for (qint64 i = 0; i < c.size; ++i) log += char('a' + i % 26);
        if (c.size >= 0) {
            ASSERT_TRUE(writeBytes(logPath, log));
        }
        writePendingReport("report");

        // Calls the collection directly on a worker thread and takes its result, bypassing the
        // scheduling in dealWithCrash.
        ASSERT_TRUE(runOnWorker([this] { return engine.collectAndUploadPendingReport(); }));
        ASSERT_EQ(crash->uploads().size(), 1u);
        const QMap<QString, QByteArray> entries = zipEntries(crash->uploads().front().part("velm_f")->data);
        const QString entry = expectedName() + "/baselib.old.log";
        if (c.size < 0) {
            EXPECT_FALSE(entries.contains(entry));
        } else {
            // right() returns the whole array when it is no longer than the limit, so one
            // expectation covers the shorter, equal and longer logs.
            EXPECT_EQ(entries.value(entry), log.right(limit));
        }
    }
}

TEST(CrashReportBody, PiecesAroundTheArchive) {
    const QByteArray boundary = "---------------------------7b4a6d158c9";
    // A delimiter line is "--" followed by the boundary, hence two more dashes here than in the
    // boundary itself.
    EXPECT_EQ(CrashReportEngine::makePreFileData("/home/u/.local/share/a b/Mac_x.zip", boundary),
              QByteArray("-----------------------------7b4a6d158c9\r\n"
                         "Content-Disposition: form-data; name=\"velm_f\"; filename=\"/home/u/.local/share/a b/Mac_x.zip\"\r\n"
                         "Content-Type: application/octet-stream\r\n"
                         "\r\n"));
    // A quote or line break cannot end the header value early.
    EXPECT_EQ(CrashReportEngine::makePreFileData("/tmp/a\"b\r\nc.zip", "B"),
              QByteArray("--B\r\n"
                         "Content-Disposition: form-data; name=\"velm_f\"; filename=\"/tmp/a%22b%0D%0Ac.zip\"\r\n"
                         "Content-Type: application/octet-stream\r\n"
                         "\r\n"));
    // The key is followed by two line ends. The second belongs to the closing delimiter, so a
    // parser leaves the first in the field, which is why the upload test expects a trailing line
    // end in the key's data.
    EXPECT_EQ(CrashReportEngine::makePostFileData("0123456789abcdef0123456789abcdef", boundary),
              QByteArray("\r\n"
                         "-----------------------------7b4a6d158c9\r\n"
                         "Content-Disposition: form-data; name=\"mkey\"\r\n"
                         "\r\n"
                         "0123456789abcdef0123456789abcdef\r\n"
                         "\r\n"
                         "-----------------------------7b4a6d158c9--\r\n"));
}

TEST(CrashReportNames, FolderNameAndKey) {
    const struct {
        const char* system;
        const char* channel;
        const char* expected;
    } cases[] = {
        {"10.9.5", "1001", "Mac_10.9.5_4.2.0_1001_2015-06-01-08-30-00"},
        {"Debian 12", "1001", "Mac_Debian_12_4.2.0_1001_2015-06-01-08-30-00"},
        {"12", "a/../b", "Mac_12_4.2.0_a_.._b_2015-06-01-08-30-00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        // Spaces and slashes become "_" while dots stay: "a/../b" turns into "a_.._b", one path
        // component that cannot lead into another folder.
        EXPECT_EQ(CrashReportEngine::collectionFolderName(c.system, "4.2.0", c.channel, kCrashTime), c.expected);
    }

    TestHome home;
    EXPECT_EQ(CrashReportEngine::crashReportSalt().size(), 9);
    // The key is over the name with "_", and follows a configured salt.
    UserDefaults::standard().setObject("abcdefghi", CrashReportEngine::kSaltDefaultsKey);
    // The salt follows the file name directly, with no separator, before hashing.
    EXPECT_EQ(CrashReportEngine::crashReportKey("Mac_Debian_12.zip"), Crypto::md5Hex(QString("Mac_Debian_12.zipabcdefghi")));
}

}  // namespace
