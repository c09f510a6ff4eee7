/*
 * Drives the cloud configuration manager against a simulated server and checks which document it
 * ends up serving, in memory and on disk. The fixture supplies a home folder, a writable copy of
 * the bundled resources and the server. A test writes a data copy first, because the manager reads
 * it on construction, then sets the server's reply and runs a refresh on a worker thread. Later
 * groups cover construction from unreadable files and the lookups made on a loaded document, such
 * as channel switches and error messages.
 */
#include "foundation/CloudConfigureManager.h"

#include "tests/foundation/CloudTestSupport.h"
#include "foundation/Utils.h"
#include "tests/foundation/UtilsTestHelpers.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace cloudtest;

namespace {

// GoogleTest builds a new fixture for each test, so replies, files and recorded requests do not
// carry over between tests. Within one test they do, which is why the table-driven loops below set
// their state again for each case.
class CloudConfigureTest : public ::testing::Test {
protected:
    // Only the path is set here and no file is made. A test that builds a manager straight away
    // therefore starts without a data copy.
    void SetUp() override { dataPath = home.appSupportPath() + "global_player_configure.json"; }
    // Writes the data copy before building the manager, since construction is when the file is
    // read. EXPECT is used because the ASSERT macros need a function returning void.
    std::unique_ptr<CloudConfigureManager> managerWithData(const QByteArray& data) {
        EXPECT_TRUE(writeBytesTo(dataPath, data));
        return std::make_unique<CloudConfigureManager>(dataPath);
    }
    // A manager without a document gives an empty string here, because value_or supplies an empty
    // map. Comparisons then fail with a readable message instead of throwing.
    static QString versionOf(const CloudConfigureManager& m) {
        return m.configurationInfo().value_or(QVariantMap()).value("version").toString();
    }
    // Sets the reply to GET on the configuration path. It stays in force until it is set again, so
    // a loop must call this for each case.
    void serveRemote(const QByteArray& body, int status = 200) {
        hosts.sim.setReply("GET", SimConfigModule::kPlayerConfigurePath, SimReply::text(body, status, "application/json"));
    }

    TestHome home;
    ResourceCopy bundle;
    SimulatorHosts hosts;
    // Where the manager looks for its data copy. The ".corrupt" name that an unreadable copy
    // receives is derived from it.
    QString dataPath;
};

// ---- Refresh ---------------------------------------------------------------

TEST_F(CloudConfigureTest, RefreshTakesOnlyAHigherVersion) {
    // The local document every case starts from. A reply has to carry a version above 1.0.3 to
    // replace it.
    const QByteArray data = json({{"version", "1.0.3"}, {"bitstreams", QJsonArray{}}});
    const struct {
        const char* name;
        QByteArray body;
        int status;
        // Serves as both the expected return value and the choice of document: true means the
        // reply's body must be in memory and on disk, false means the old data must be in both.
        bool taken;
    } cases[] = {
        {"equal version", json({{"version", "1.0.3"}}), 200, false},
        {"higher version", json({{"version", "1.0.4"}, {"bitstreams", QJsonArray{QJsonObject{{"value", 4}}}}}), 200,
         true},
        {"lower version", json({{"version", "1.0.2"}}), 200, false},
        {"two-digit component", json({{"version", "1.0.10"}}), 200, true},
        // Base 255 would read "2.0" as 510, below 65,283.
        {"shorter but higher", json({{"version", "2.0"}}), 200, true},
        {"no version", json({{"bitstreams", QJsonArray{}}}), 200, false},
        {"version not a text", json({{"version", 2}}), 200, false},
        {"status 404", json({{"version", "1.0.9"}}), 404, false},
        {"not JSON", "<html>502</html>", 200, false},
        {"not an object", "[{\"version\": \"1.0.9\"}]", 200, false},
    };
    // The manager is built anew for each case. Otherwise the accepted 1.0.4 would be the version
    // that the later cases are compared with, and "1.0.10" would no longer be tested against
    // 1.0.3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = managerWithData(data);
        serveRemote(c.body, c.status);
        LogCapture log;

        // The refresh blocks until the reply is in, so it runs on a worker, and runOnWorker hands
        // its result back to the test.
        const bool taken = runOnWorker([&] { return manager->updateFromNet(); });

        EXPECT_EQ(taken, c.taken);
        // The status is logged for refused replies too, for example 404, and for a 200 whose body
        // is not JSON.
        EXPECT_TRUE(log.contains(QString("getUpdateInfoFromNet HttpResponseCode:%1").arg(c.status)));
        // Parsing the chosen bytes gives the expected map. When "1.0.10" is served, the whole
        // document becomes just that one key, because the reply replaces the old document and is
        // not merged into it.
        const QJsonObject expected = QJsonDocument::fromJson(c.taken ? c.body : data).object();
        EXPECT_EQ(manager->configurationInfo(), expected.toVariantMap());
        // The fetched bytes are written unchanged.
        EXPECT_EQ(readBytes(dataPath), c.taken ? c.body : data);
        // No backup may remain after a refresh, whether or not the reply was taken.
        EXPECT_FALSE(QFileInfo::exists(manager->backupPath()));
    }
}

// No reply is set here, so the simulator answers with its own default document.
TEST_F(CloudConfigureTest, RequestBypassesCaches) {
    auto manager = managerWithData(json({{"version", "1.0.0"}}));
    runOnWorker([&] { return manager->updateFromNet(); });
    const auto requests = hosts.sim.requestsTo(SimConfigModule::kPlayerConfigurePath);
    // Must be an ASSERT, since the next lines index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].headers.value("cache-control"), "no-cache");
    // The simulator's own document is higher than this data copy.
    EXPECT_EQ(versionOf(*manager), SimConfigModule::defaultPlayerConfigure().value("version").toString());
}

// With the simulator stopped there is no HTTP status at all, so the failure is reported through
// the transfer error line, and the old document stays current.
TEST_F(CloudConfigureTest, TransferFailureChangesNothing) {
    auto manager = managerWithData(json({{"version", "1.0.0"}}));
    hosts.sim.stop();
    LogCapture log;
    EXPECT_FALSE(runOnWorker([&] { return manager->updateFromNet(); }));
    EXPECT_TRUE(log.contains("DownloadFromNet " + CloudConfigureManager::remoteAddress() + " Httperror:"));
    EXPECT_EQ(versionOf(*manager), "1.0.0");
}

// Replaces the manager's file writer with one that fails, to check that the old file survives a
// write that goes wrong halfway.
TEST_F(CloudConfigureTest, AFailedWriteKeepsTheOldFileAndNoBackup) {
    const QByteArray data = json({{"version", "1.0.3"}});
    const struct {
        const char* name;
        bool damages;  // the writer truncates the file before failing
    } writers[] = {{"plain failure", false}, {"failure after damage", true}};
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        auto manager = managerWithData(data);
        // Copied to a local so that the writer, which the manager keeps, holds the value itself
        // and no reference to the loop's row.
        const bool damages = w.damages;
        manager->setFileWriter([damages](const QString& path, const QByteArray&, QString* error) {
            // Leaves a cut-off file behind, as a full disk could. The old bytes can then only be
            // back if the manager restores them.
            if (damages) writeBytesTo(path, "{\"vers");
            *error = "No space left on device";
            return false;
        });
        serveRemote(json({{"version", "1.0.4"}}));
        LogCapture log;

        runOnWorker([&] { return manager->updateFromNet(); });

        // In the second case the file held a fragment a moment ago, so equality here shows a
        // restore and not merely an untouched file.
        EXPECT_EQ(readBytes(dataPath), data);
        EXPECT_FALSE(QFileInfo::exists(manager->backupPath()));
        EXPECT_TRUE(log.contains("No space left on device"));
        // The new document stays current for this run.
        EXPECT_EQ(versionOf(*manager), "1.0.4");
    }
}

// Covers the variant that returns before the reply arrives. The test has to poll for the new
// version.
TEST_F(CloudConfigureTest, AsynchronousRefreshPublishesTheNewDocument) {
    auto manager = managerWithData(json({{"version", "1.0.3"}}));
    // Held across the refresh to check that publishing 1.0.4 leaves a document already given to a
    // caller at 1.0.3.
    const auto before = manager->configurationInfo();
    serveRemote(json({{"version", "1.0.4"}, {"bitstreams", QJsonArray{}}}));
    manager->getUpdateInfoFromNet();
    ASSERT_TRUE(waitFor([&] { return versionOf(*manager) == "1.0.4"; }));
    // A document handed out earlier is never changed.
    EXPECT_EQ(before.value().value("version").toString(), "1.0.3");
    // Starts another refresh and destroys the manager at once. Because destruction waits for it,
    // the request count read afterwards is final.
    manager->getUpdateInfoFromNet();
    manager.reset();  // waits for the second refresh
    EXPECT_EQ(hosts.sim.requestsTo(SimConfigModule::kPlayerConfigurePath).size(), 2u);
}

// ---- Creation ----------------------------------------------------------------

TEST_F(CloudConfigureTest, AnUnreadableDataCopyIsKeptAsideAndTheBundleCopyServed) {
    // Each row damages the data copy in its own way and names the bytes that must be found under
    // the ".corrupt" name. The folder case has no bytes, so its entry is empty.
    const struct {
        const char* name;
        std::function<bool()> damage;
        QByteArray kept;
    } cases[] = {
        {"cut short", [this] { return writeBytesTo(dataPath, "{\"version\": \"1.0."); }, "{\"version\": \"1.0."},
        {"not an object", [this] { return writeBytesTo(dataPath, "[1]"); }, "[1]"},
        {"a folder in its place", [this] { return QDir().mkpath(dataPath + "/inside"); }, QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case leaves its ".corrupt" entry behind. Both a file and a folder are
        // cleared, because the kept copy can be either.
        QFile::remove(dataPath + ".corrupt");
        QDir(dataPath + ".corrupt").removeRecursively();
        ASSERT_TRUE(c.damage());
        LogCapture log;
        CloudConfigureManager manager(dataPath);
        EXPECT_TRUE(log.contains("player configure JSONObjectWithData error: "));
        EXPECT_TRUE(log.contains(dataPath + ".corrupt")) << log.messages().join("\n").toStdString();
        // The damaged copy is moved, not duplicated. The last case depends on this too, as a
        // folder can only be made at the path once the file is gone.
        EXPECT_FALSE(QFileInfo::exists(dataPath));
        ASSERT_TRUE(QFileInfo::exists(dataPath + ".corrupt"));
        if (!c.kept.isEmpty()) { EXPECT_EQ(readBytes(dataPath + ".corrupt"), c.kept); }
        // The document served is the bundle's, compared key by key with the file in the resource
        // copy.
        EXPECT_EQ(manager.configurationInfo(), jsonObjectAt(bundle.path("global_player_configure.json")).toVariantMap());
    }
}

TEST_F(CloudConfigureTest, AfterAnUnreadableDataCopyOnlyANewerDocumentIsWritten) {
    // The cut-off text is moved aside during construction, which leaves the data path empty while
    // the bundle's document is in use.
    auto manager = managerWithData("{\"version\": \"1.0.");
    EXPECT_FALSE(QFileInfo::exists(dataPath));
    // Nothing reaches the data folder until a newer document arrives.
    serveRemote(json({{"version", "1.0.3"}}));
    // 1.0.3 is not above the bundle's version, so the refresh writes nothing and the bundle's
    // document is not copied into the data folder either.
    runOnWorker([&] { return manager->updateFromNet(); });
    EXPECT_FALSE(QFileInfo::exists(dataPath));
    const QByteArray newer = json({{"version", "9.0.0"}});
    serveRemote(newer);
    runOnWorker([&] { return manager->updateFromNet(); });
    EXPECT_EQ(readBytes(dataPath), newer);
}

// The bundle copy is spoiled before the manager is built, and no data copy exists. The readers
// must then answer with false or an empty value.
TEST_F(CloudConfigureTest, WithBothCopiesUnreadableNoDocumentAndNoRefresh) {
    ASSERT_TRUE(bundle.write("global_player_configure.json", "not json"));
    CloudConfigureManager manager(dataPath);
    EXPECT_FALSE(manager.configurationInfo().has_value());
    EXPECT_FALSE(manager.isVeldEnabled());
    EXPECT_TRUE(manager.bitstreams().isEmpty());
    EXPECT_TRUE(manager.playerErrorFor(1001, "").isEmpty());

    serveRemote(json({{"version", "9.0.0"}}));
    // Without a current document even version 9.0.0 is not taken, and no file appears.
    EXPECT_FALSE(runOnWorker([&] { return manager.updateFromNet(); }));
    EXPECT_FALSE(QFileInfo::exists(dataPath));
}

// ---- What the player reads ------------------------------------------------------

TEST_F(CloudConfigureTest, ShippedDocumentServesTheProgramsChannel) {
    // No data copy: the bundle's serves, for the Info file's "ChannelId".
    CloudConfigureManager manager(dataPath);
    // ASSERT stops the test here if nothing was loaded, since the checks below would all fail for
    // that one reason.
    ASSERT_TRUE(manager.configurationInfo().has_value());
    ASSERT_EQ(Bundle::main().infoValue("ChannelId").toString(), QString(MC_CHANNEL_ID));
    EXPECT_TRUE(manager.hardSoftDecodeForChannel().has_value());
    EXPECT_FALSE(manager.bitstreams().isEmpty());
    // The shipped list is checked entry by entry: a stream must have a name, and its type must be
    // one of the two exact spellings.
    for (const QVariant& b : manager.bitstreams()) {
        const QVariantMap stream = b.toMap();
        EXPECT_TRUE(stream.value("type") == "H264" || stream.value("type") == "H265");
        EXPECT_FALSE(stream.value("name").toString().isEmpty());
    }
    for (const char* tip : {"continue_play", "skip_ad", "drag_subtitle", "h264_changing_bitstream",
                            "h265_changing_bitstream", "h264_changed_bitstream", "h265_changed_bitstream"}) {
        EXPECT_TRUE(manager.playerTip(tip).contains("on")) << tip;
    }
    for (const char* kind : {"default", "vip", "zizhiju", "dubo"}) {
        EXPECT_TRUE(Utils::isWebAddress(manager.loadingImage(kind))) << kind;
    }
    // A code and an empty server code still have to yield some text to show to the user.
    EXPECT_FALSE(manager.playerErrorFor(-42, "").value("error_message").toString().isEmpty());
}

TEST_F(CloudConfigureTest, Readers) {
    // Built so that a wrong matching rule gives a visibly different answer: channel "7" appears
    // twice with opposite switches, channel 8 is a number, and error 5 has both a specific and a
    // general entry.
    const QJsonObject document{
        {"version", "1.0.0"},
        {"hard_soft_decode", QJsonArray{QJsonObject{{"channel_id", "7"}, {"veld", true}, {"hard_decode", false}},
                                        QJsonObject{{"channel_id", "7"}, {"veld", false}, {"hard_decode", true}},
                                        QJsonObject{{"channel_id", 8}, {"veld", true}, {"hard_decode", true}}}},
        {"player_error",
         QJsonObject{{"error_list", QJsonArray{QJsonObject{{"krel_errorcode", 5}, {"server_errorcode", "A1"},
                                                           {"error_message", "five-a1"}},
                                               QJsonObject{{"krel_errorcode", 5}, {"server_errorcode", ""},
                                                           {"error_message", "five-any"}},
                                               QJsonObject{{"krel_errorcode", 6}, {"server_errorcode", "B2"},
                                                           {"error_message", "six-b2"}}}},
                     {"default", QJsonObject{{"error_message", "fallback"}}}}},
    };
    auto manager = managerWithData(json(document));

    // The first entry of a channel applies; a number never names a channel.
    EXPECT_TRUE(manager->isVeldEnabled("7"));
    // The second entry for "7" has hard_decode true, so taking the last entry or combining the two
    // would fail here.
    EXPECT_FALSE(manager->isHardDecodeEnabled("7"));
    EXPECT_FALSE(manager->isVeldEnabled("8"));
    // The whole channel must match: "7" is listed, but "70" is not.
    EXPECT_FALSE(manager->isVeldEnabled("70"));

    // The lookup prefers the exact pair, then the same code with an empty server code, then the
    // default. 5 with "Z9" gives "five-any", while 6 with "A1" has no general entry and gives
    // "fallback", even though "A1" is listed under 5.
    const struct {
        qint64 krel;
        const char* server;
        const char* message;
    } errors[] = {
        {5, "A1", "five-a1"}, {5, "Z9", "five-any"}, {5, "", "five-any"},
        {6, "B2", "six-b2"},  {6, "A1", "fallback"}, {7, "", "fallback"},
    };
    for (const auto& e : errors) {
        EXPECT_EQ(manager->playerErrorFor(e.krel, e.server).value("error_message").toString(), QString(e.message))
            << e.krel << " " << e.server;
    }
}

}  // namespace
