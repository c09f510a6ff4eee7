/*
 * Checks the cloud-file helpers in Utils: refreshing the web-play policy and the download setting,
 * matching channels and sites against lists, and converting a page address into a clip address.
 * The policy and the setting live in process-wide state, so the fixture sets them before each test
 * and clears them afterwards. A refresh runs on a worker against the simulated server and is
 * judged by three things: the value in memory, the file in the home folder and the log. Page
 * conversion reads the same policy, which decides whether a request is sent and whether the
 * converted address is accepted.
 */
#include "foundation/Utils.h"

#include "foundation/AppGlobals.h"
#include "tests/foundation/CloudTestSupport.h"
#include "foundation/KWIdentifier.h"
#include "tests/foundation/UtilsTestHelpers.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <atomic>

using namespace cloudtest;

namespace {

// Base of the refresh and the conversion tests. It holds the simulated server, the home folder and
// the paths of the two files that a refresh may write.
class CloudFilesTest : public ::testing::Test {
protected:
    // The order matters: the identity is checked first, then the global state is set, and the
    // recorded requests are dropped last so that counts start at zero.
    void SetUp() override {
        // The version ranges and channel rules below are written for version 4.2.0 on channel
        // 1001. With any other identity their expected results would mean nothing, so the test
        // stops here.
        ASSERT_EQ(KWIdentifier().kwVersion(), "4.2.0");
        ASSERT_EQ(KWIdentifier().kwChannelId(), "1001");
        policyPath = home.appSupportPath() + "url2swf.json";
        settingPath = home.appSupportPath() + "downloadCloudSetting.json";
        // The baseline that replies are compared with: version 1.0.2 with conversion on, since a
        // url2swf value of 0 allows it.
        setUrl2swfConfig(QVariantMap{{"version", "1.0.2"}, {"url2swf", 0}, {"website_white_list", "vidsite.example"}});
        // The extra "note" key is there to show that an update changes only "switch" and keeps the
        // rest of the setting.
        setDownloadCloudSetting(QVariantMap{{"switch", 0}, {"note", "kept"}});
        // Permits one retry of the download request. The flag is global and is used up by the
        // first failure, so it has to be set again for each test.
        downloadCloudRetry = true;
        hosts.sim.clearRequests();
    }
    // These values outlive the fixture, so they are emptied for whatever test runs next in the
    // same process.
    void TearDown() override {
        setUrl2swfConfig({});
        setDownloadCloudSetting({});
        downloadCloudRetry = false;
    }
    // Runs one refresh to its end on a worker thread. The lambda returns 0 merely to give
    // runOnWorker a result to hand back.
    void update(int type) {
        runOnWorker([type] {
            Utils::updateCloudConfigForType(type);
            return 0;
        });
    }
    size_t requestsTo(const char* path) const { return hosts.sim.requestsTo(path).size(); }

    TestHome home;
    // Sets the application version of the resource copy, which must agree with the one SetUp
    // asserts.
    ResourceCopy bundle{"4.2.0"};
    SimulatorHosts hosts;
    QString policyPath;
    QString settingPath;
};

// ---- Web-play policy ---------------------------------------------------------

TEST_F(CloudFilesTest, WebPlayPolicyIsReplacedOnlyByAHigherVersion) {
    // The policy from SetUp, kept so that it can be put back before each case and compared with
    // when a reply is refused.
    const QVariantMap current = url2swfConfig();
    const struct {
        const char* name;
        QByteArray body;
        int status;
        // True means that the reply's document must be in memory and its exact bytes on disk.
        // False means that memory is unchanged and no file exists.
        bool replaced;
    } cases[] = {
        {"higher", json({{"version", "1.0.3"}, {"url2swf", 1}}), 200, true},
        {"equal", json({{"version", "1.0.2"}, {"url2swf", 1}}), 200, false},
        {"lower", json({{"version", "1.0.1"}, {"url2swf", 1}}), 200, false},
        {"two-digit component", json({{"version", "1.0.10"}}), 200, true},
        // Base 255 would read "2" as 2, below 65,282.
        {"shorter but higher", json({{"version", "2"}}), 200, true},
        {"no version", json({{"url2swf", 1}}), 200, false},
        {"version not a text", json({{"version", 9}}), 200, false},
        {"status 404", json({{"version", "9.0.0"}}), 404, false},
        {"not JSON", "var x = {\"version\": \"9.0.0\"}", 200, false},
        {"empty body", "", 200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted reply would otherwise raise the version for the next case, leave its file
        // behind and add to the request count.
        setUrl2swfConfig(current);
        QFile::remove(policyPath);
        hosts.sim.clearRequests();
        hosts.sim.setReply("GET", SimConfigModule::kWebPlayPolicyPath, SimReply::text(c.body, c.status, "application/json"));
        LogCapture log;

        update(Utils::kCloudConfigWebPlayPolicy);

        // Never retried.
        EXPECT_EQ(requestsTo(SimConfigModule::kWebPlayPolicyPath), 1u);
        if (c.replaced) {
            // The reply takes the place of the whole policy. After "1.0.10" the map holds only the
            // version, and the old white list is gone.
            EXPECT_EQ(url2swfConfig(), QJsonDocument::fromJson(c.body).object().toVariantMap());
            EXPECT_EQ(readBytes(policyPath), c.body);
            EXPECT_TRUE(log.contains("updateSafariPlayPolicy writeSucceed"));
        } else {
            EXPECT_EQ(url2swfConfig(), current);
            // The file was removed before the refresh, so its absence shows that a refused reply
            // writes nothing at all.
            EXPECT_FALSE(QFileInfo::exists(policyPath));
        }
        // An empty body is logged through the same line as a bad status, so that case reports an
        // "error" with the number 200.
        if (c.status != 200 || c.body.isEmpty()) {
            EXPECT_TRUE(log.contains(QString("updateCloudConfigForType HttpResponseCode error :%1").arg(c.status)));
        }
    }
}

TEST_F(CloudFilesTest, WebPlayPolicyRequest) {
    // Uses the simulator's default reply, because only the request matters here.
    update(Utils::kCloudConfigWebPlayPolicy);
    const auto requests = hosts.sim.requestsTo(SimConfigModule::kWebPlayPolicyPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/x-www-form-urlencoded charset=utf-8");
    EXPECT_EQ(requests[0].headers.value("cache-control"), "no-cache");
}

TEST_F(CloudFilesTest, UnwritablePolicyFileKeepsTheNewPolicyInMemory) {
    // A folder at the file's path makes the write fail without touching permissions.
    ASSERT_TRUE(QDir().mkpath(policyPath));
    hosts.sim.setReply("GET", SimConfigModule::kWebPlayPolicyPath, SimReply::json({{"version", "1.0.3"}}));
    LogCapture log;
    update(Utils::kCloudConfigWebPlayPolicy);
    // Memory is updated even though the file cannot be written, so the new policy holds for the
    // current run.
    EXPECT_EQ(url2swfConfig().value("version").toString(), "1.0.3");
    EXPECT_TRUE(log.contains("updateSafariPlayPolicy error: "));
    // The failed write must not remove or replace what stands in its way.
    EXPECT_TRUE(QFileInfo(policyPath).isDir());
}

// ---- Download cloud setting --------------------------------------------------

QJsonObject item(const QJsonValue& channel, const char* start, const char* end, const QJsonValue& value) {
    // The channel and the switch are taken as JSON values so that a case can pass a number, a text
    // or nothing.
    QJsonObject kvs{{"channelid", channel}, {"appverstart", start}, {"appverend", end}};
    // An Undefined value leaves the key out altogether, which is how the rule without a switch is
    // built.
    if (!value.isUndefined()) kvs.insert("switch", value);
    return QJsonObject{{"kvs", kvs}};
}

TEST_F(CloudFilesTest, DownloadCloudRules) {
    const QJsonValue none(QJsonValue::Undefined);
    // The first rule whose channel equals "1001" decides, and later ones are not read. If 4.2.0
    // lies in its range, its switch is taken and the file is written. If not, nothing is written.
    // If no rule names the channel, the switch stays at 0 but the file is still written.
    const struct {
        const char* name;
        QByteArray body;
        bool written;
        // A QVariant, because the switch is stored with the type the reply gave it: 1 stays a
        // number and "1" stays a text.
        QVariant switchAfter;
    } cases[] = {
        {"first rule switches off", json({{"items", QJsonArray{item("1001", "4.0.0", "4.9.9", 1)}}}), true, 1},
        {"later rules of the channel are not read",
         json({{"items", QJsonArray{item("1001", "4.0.0", "4.9.9", 0), item("1001", "4.0.0", "4.9.9", 1)}}}), true, 0},
        {"first rule of the channel is out of range",
         json({{"items", QJsonArray{item("1001", "4.0.0", "4.1.9", 1), item("1001", "4.0.0", "4.9.9", 1)}}}), false, 0},
        {"application older than the rule", json({{"items", QJsonArray{item("1001", "4.3.0", "4.9.9", 1)}}}), false, 0},
        {"bounds are inclusive", json({{"items", QJsonArray{item("1001", "4.2.0", "4.2.0", 1)}}}), true, 1},
        {"4.2.0 is inside 4.1.10 to 4.10.0", json({{"items", QJsonArray{item("1001", "4.1.10", "4.10.0", 1)}}}), true, 1},
        {"other channels are skipped",
         json({{"items", QJsonArray{item("2001", "4.0.0", "4.9.9", 1), item("1001", "4.0.0", "4.9.9", 3)}}}), true, 3},
        {"no rule of the channel", json({{"items", QJsonArray{item("2001", "4.0.0", "4.9.9", 1)}}}), true, 0},
        {"a number is not the channel", json({{"items", QJsonArray{item(1001, "4.0.0", "4.9.9", 1)}}}), true, 0},
        {"a list is not the channel", json({{"items", QJsonArray{item("1002,1001", "4.0.0", "4.9.9", 1)}}}), true, 0},
        {"the channel with blanks is not the channel",
         json({{"items", QJsonArray{item(" 1001", "4.0.0", "4.9.9", 1), item("1001", "4.0.0", "4.9.9", 3)}}}), true, 3},
        {"channel as a substring", json({{"items", QJsonArray{item("10011,2001", "4.0.0", "4.9.9", 1)}}}), true, 0},
        {"switch as the reply holds it", json({{"items", QJsonArray{item("1001", "4.0.0", "4.9.9", "1")}}}), true, "1"},
        {"rule without switch", json({{"items", QJsonArray{item("1001", "4.0.0", "4.9.9", none)}}}), true, 0},
        {"no items", json({{"other", 1}}), true, 0},
        {"items not a list", json({{"items", "x"}}), true, 0},
        {"not JSON", "<html></html>", true, 0},
    };
    // Versions are compared component by component. For 4.1.10 to 4.10.0, the middle numbers give
    // 1 < 2 < 10, so 4.2.0 is inside, whereas a plain text comparison would put "4.10.0" before
    // "4.2.0".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting and file are reset for each case, so that a switch of 1 or a file from the case
        // before cannot pass for this one's result.
        setDownloadCloudSetting(QVariantMap{{"switch", 0}, {"note", "kept"}});
        QFile::remove(settingPath);
        // Set to true beforehand so that the check at the end of the loop would notice a refresh
        // that switches it off, including the cases that end with switch 1.
        isDownloadSupported = true;
        hosts.sim.setReply("GET", SimConfigModule::kDownloadCloudPath, SimReply::text(c.body, 200, "application/json"));
        LogCapture log;

        update(Utils::kCloudConfigDownloadSetting);

        const QVariantMap expected{{"switch", c.switchAfter}, {"note", "kept"}};
        // Both sides are turned into JSON objects so that the comparison keeps JSON types apart:
        // the text "1" does not equal the number 1.
        EXPECT_EQ(QJsonObject::fromVariantMap(downloadCloudSetting()), QJsonObject::fromVariantMap(expected));
        // Separates the two outcomes that look alike in memory: an out-of-range rule and a reply
        // without a rule both leave 0, but only the latter writes the file.
        EXPECT_EQ(QFileInfo::exists(settingPath), c.written);
        if (c.written) {
            EXPECT_EQ(jsonObjectAt(settingPath), QJsonObject::fromVariantMap(expected));
            EXPECT_TRUE(log.contains("downloadCloudConfigForType write Succeed"));
        }
        // Availability is decided at start-up only.
        EXPECT_TRUE(isDownloadSupported.load());
    }
}

TEST_F(CloudFilesTest, DownloadCloudRequest) {
    // Only the recommendation list's host is the simulator: the setting is asked there.
    ServiceSimulator elsewhere;
    // A second server stands in for the other hosts, so a request sent to the wrong host is
    // recorded there and not lost.
    ASSERT_TRUE(elsewhere.start());
    QMap<QString, QString> away;
    // These five service keys are pointed away. The one that the download setting uses keeps the
    // first simulator's address.
    for (const char* key : {"resource", "static", "www", "albumInfo", "videoInfo"}) away.insert(key, elsewhere.baseUrl());
    ASSERT_TRUE(hosts.sim.writeHostsFile(ServiceConfig::instance().userFilePath(), away));
    // The hosts file is rewritten after the configuration was loaded, so it has to be read again
    // before the refresh.
    ServiceConfig::instance().reload();
    update(Utils::kCloudConfigDownloadSetting);
    EXPECT_TRUE(elsewhere.requestsTo(SimConfigModule::kDownloadCloudPath).empty());
    const auto requests = hosts.sim.requestsTo(SimConfigModule::kDownloadCloudPath);
    ASSERT_EQ(requests.size(), 1u);
    // The source parameter must carry the client's key from the service configuration.
    EXPECT_EQ(requests[0].params.value("src"), ServiceConfig::instance().clientSourceKey());
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/x-www-form-urlencoded charset=utf-8");
    // The simulator's default rule leaves the setting as it is, and the file is written.
    EXPECT_EQ(downloadCloudSetting().value("switch").toInt(), 0);
    EXPECT_TRUE(QFileInfo::exists(settingPath));
}

TEST_F(CloudFilesTest, DownloadCloudIsRetriedOncePerRun) {
    // A 404 counts as a failed request, and this reply stays in force for the retry as well.
    hosts.sim.setReply("GET", SimConfigModule::kDownloadCloudPath, SimReply::text("not found", 404));
    LogCapture log;
    update(Utils::kCloudConfigDownloadSetting);
    // One request plus one retry. The retry fails too, but the flag has been cleared by then, so
    // it does not start another.
    EXPECT_EQ(requestsTo(SimConfigModule::kDownloadCloudPath), 2u);
    EXPECT_EQ(log.messages().filter("retry to get download cloud configure").size(), 1);
    EXPECT_FALSE(downloadCloudRetry.load());
    EXPECT_FALSE(QFileInfo::exists(settingPath));

    // A later refresh in the same run is sent just once, which brings the total from 2 to 3 and
    // adds no further retry line to the log.
    update(Utils::kCloudConfigDownloadSetting);
    EXPECT_EQ(requestsTo(SimConfigModule::kDownloadCloudPath), 3u);
    EXPECT_EQ(log.messages().filter("retry to get download cloud configure").size(), 1);
}

TEST_F(CloudFilesTest, DownloadCloudRetrySucceeds) {
    // Atomic because the handler may be called on a thread other than the one that reads the
    // count.
    std::atomic<int> calls{0};
    hosts.sim.setHandler("GET", SimConfigModule::kDownloadCloudPath, [&](const SimRequest&) {
        // The first answer has status 200 but no body, which shows that an empty body also
        // triggers the retry.
        if (calls++ == 0) return SimReply::text("", 200);
        return SimReply::json({{"items", QJsonArray{item("1001", "4.0.0", "4.9.9", 1)}}});
    });
    update(Utils::kCloudConfigDownloadSetting);
    EXPECT_EQ(calls.load(), 2);
    // The value comes from the second reply, so the retry's answer is processed like a first one,
    // up to writing the file.
    EXPECT_EQ(downloadCloudSetting().value("switch").toInt(), 1);
    EXPECT_EQ(jsonObjectAt(settingPath).value("switch").toInt(), 1);
}

TEST_F(CloudFilesTest, TransferFailureIsRetriedAndLogged) {
    hosts.sim.stop();
    LogCapture log;
    update(Utils::kCloudConfigDownloadSetting);
    // The retry also applies when no connection is made: the first attempt and its retry log one
    // line each.
    EXPECT_EQ(log.messages().filter("updateCloudConfigForType Httperror:").size(), 2);
    EXPECT_FALSE(QFileInfo::exists(settingPath));
}

TEST_F(CloudFilesTest, WithoutADownloadSettingNothingIsWritten) {
    // Without a setting in memory there is nothing to change. The rule below matches and would set
    // the switch to 1, yet no setting may be created from it.
    setDownloadCloudSetting({});
    hosts.sim.setReply("GET", SimConfigModule::kDownloadCloudPath,
                       SimReply::json({{"items", QJsonArray{item("1001", "4.0.0", "4.9.9", 1)}}}));
    update(Utils::kCloudConfigDownloadSetting);
    EXPECT_TRUE(downloadCloudSetting().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(settingPath));
}

// ---- Channel lists -------------------------------------------------------------

TEST(ChannelList, OneOfItsEntries) {
    // A text list is split at commas, blanks around an entry are dropped, and an entry must equal
    // the channel in full. So "1001,1002" does not contain "100", and the empty entry after the
    // comma in "1001," does not match an empty channel. A list of texts works too, but numbers do
    // not match, alone or in a list.
    const struct {
        QVariant list;
        const char* channel;
        bool in;
    } cases[] = {
        {QString("1001"), "1001", true},
        {QString("1001,1002"), "1002", true},
        {QString(" 1001 , 1002 "), "1001", true},
        {QString("1001,1002"), "100", false},
        {QString("10011"), "1001", false},
        {QString("21001"), "1001", false},
        {QString("1001,"), "", false},
        {QString(""), "1001", false},
        {QVariantList{QString("7"), QString("1001")}, "1001", true},
        {QVariantList{1001.0}, "1001", false},
        {1001.0, "1001", false},
        {QVariant(), "1001", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utils::isChannelInList(c.list, c.channel), c.in) << c.list.toString().toStdString() << " / " << c.channel;
    }
}

// ---- Site white list -------------------------------------------------------------

TEST(SiteWhiteList, HostOrASubDomainOfIt) {
    const struct {
        QVariant list;
        const char* address;
        bool listed;
    } cases[] = {
        {QString("vidsite.example,clipshare.example"), "http://www.clipshare.example/v/1.html", true},
        {QString("vidsite.example,clipshare.example"), "https://vidsite.example/", true},
        {QString("vidsite.example,clipshare.example"), "http://VIDSITE.example/x", true},
        {QString("vidsite.example,clipshare.example"), "http://other.example/v/1.html", false},
        {QString("vidsite.example"), "http://notvidsite.example/", false},
        {QString("vidsite.example"), "http://vidsite.example.evil.example/", false},
        {QString("vidsite.example"), "http://evil.example/?go=vidsite.example", false},
        {QString("vidsite.example"), "http://evil.example/vidsite.example/", false},
        {QString("vidsite.example,"), "http://other.example/", false},
        {QString(",,"), "http://other.example/", false},
        {QString(" vidsite.example , .clipshare.example"), "http://m.clipshare.example/", true},
        {QString("vidsite.example"), "not an address", false},
        {QVariantList{QString("vidsite.example")}, "http://vidsite.example/", false},
        {QVariant(), "http://vidsite.example/", false},
    };
    for (const auto& c : cases) {
        QVariantMap policy{{"version", "1.0.0"}};
        // An invalid variant leaves the key out of the policy, to cover a policy that has no white
        // list.
        if (c.list.isValid()) policy.insert("website_white_list", c.list);
        // The function takes no list argument and reads the global policy, so each case has to
        // install its own.
        setUrl2swfConfig(policy);
        EXPECT_EQ(Utils::isWriteListWebsite(c.address), c.listed) << c.address;
    }
    // This test has no fixture to tidy up after it, so it empties the global policy itself.
    setUrl2swfConfig({});
}

TEST(WebAddress, OnlyHttpAndHttps) {
    EXPECT_TRUE(Utils::isWebAddress("http://a.example/x"));
    EXPECT_TRUE(Utils::isWebAddress("HTTPS://a.example"));
    for (const char* address : {"javascript:alert(1)", "file:///etc/passwd", "ftp://a.example/", "http://", "/clips/a.mp4",
                                "mediaclient://play?albumid=1", ""}) {
        EXPECT_FALSE(Utils::isWebAddress(address)) << address;
    }
}

// ---- Page conversion ---------------------------------------------------------------

class PageConversionTest : public CloudFilesTest {
protected:
    // Conversion waits for the server's reply, so it runs on a worker. An empty optional means
    // that the page was not converted.
    std::optional<QString> convert(const QString& address) {
        return runOnWorker([address] { return Utils::converURL2SWF(address); });
    }
    void listSites(const QVariant& url2swf) {
        QVariantMap policy{{"version", "1.0.0"}, {"website_white_list", "vidsite.example,clipshare.example,127.0.0.1"}};
        // An invalid variant leaves the key out, which counts as conversion being allowed.
        if (url2swf.isValid()) policy.insert("url2swf", url2swf);
        setUrl2swfConfig(policy);
    }
};

TEST_F(PageConversionTest, ListedPageIsConvertedWithoutItsQuery) {
    // No url2swf key is set, so the successful conversion below also shows that only an explicit
    // value turns it off.
    listSites(QVariant());
    const auto result = convert("http://www.vidsite.example/v/1.html?from=home&x=1");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, hosts.sim.baseUrl() + "/clips/clip-a-2.mp4");
    const auto requests = hosts.sim.requestsTo(SimConfigModule::kConversionPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].params.value("act"), "GetSwfByUrl");
    // The part from the question mark on is cut before sending, so "?from=home&x=1" does not reach
    // the server.
    EXPECT_EQ(requests[0].params.value("url"), "http://www.vidsite.example/v/1.html");
    // Exactly "act" and "url" are sent. A page query that leaked through would show up as an
    // additional parameter.
    EXPECT_EQ(requests[0].params.size(), 2);
}

TEST_F(PageConversionTest, PageAddressIsOneQueryValue) {
    listSites(0);
    // The address has no question mark, so nothing is cut. Its "&" and "#" must be encoded, or
    // "act=Other" would arrive as a parameter of its own and the end of the address would be lost.
    convert("http://vidsite.example/a&act=Other&b=c#x");
    const auto requests = hosts.sim.requestsTo(SimConfigModule::kConversionPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].params.value("act"), "GetSwfByUrl");
    EXPECT_EQ(requests[0].params.value("url"), "http://vidsite.example/a&act=Other&b=c#x");
}

TEST_F(PageConversionTest, NoRequestWhenOffOrNotListed) {
    // The switch works in reverse: 1 turns conversion off, as a number or as text, and 0 leaves it
    // on. The rows with 0 are refused because of their address.
    const struct {
        const char* name;
        QVariant url2swf;
        const char* address;
    } cases[] = {
        {"conversion off", 1, "http://vidsite.example/v/1.html"},
        {"conversion off as text", QString("1"), "http://vidsite.example/v/1.html"},
        {"not listed", 0, "http://other.example/v/1.html"},
        {"listed name in the query only", 0, "http://other.example/v?site=vidsite.example"},
        {"not a web page", 0, "file:///home/vidsite.example/a.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listSites(c.url2swf);
        EXPECT_FALSE(convert(c.address).has_value());
    }
    // Checked once after the loop. The requests are not cleared between cases, so a request sent
    // by any of them is still recorded here.
    EXPECT_TRUE(hosts.sim.requestsTo(SimConfigModule::kConversionPath).empty());
}

TEST_F(PageConversionTest, Replies) {
    // Lies on the simulator's host, which is on the white list, so the address passes and the rows
    // differ only in what they mean to test.
    const QString clip = hosts.sim.baseUrl() + "/clips/clip-b-1.mp4";
    const struct {
        const char* name;
        SimReply reply;
        std::optional<QString> result;
        // The expected log text, or null for a conversion that succeeds. It tells apart the
        // refusals, which all return the same empty result.
        const char* logLine;
    } cases[] = {
        {"code as text", SimReply::json({{"code", "0"}, {"url", clip}}), clip, nullptr},
        {"no code", SimReply::json({{"url", clip}}), clip, nullptr},
        {"code error", SimReply::json({{"code", 3}, {"url", clip}}), std::nullopt, "converURL2SWF CODE ERROR 3"},
        {"empty url", SimReply::json({{"code", 0}, {"url", ""}}), std::nullopt, "converURL2SWF URL IS EMPTY!"},
        {"no url", SimReply::json({{"code", 0}}), std::nullopt, "converURL2SWF URL IS EMPTY!"},
        {"not JSON", SimReply::text("<html>404</html>", 404), std::nullopt, "converURL2SWF URL IS EMPTY!"},
        {"no body", SimReply::text("", 200), std::nullopt, "converURL2SWF responseData is nil."},
        {"script address", SimReply::json({{"code", 0}, {"url", "javascript:alert(1)"}}), std::nullopt,
         "converURL2SWF URL refused"},
        {"local file", SimReply::json({{"code", 0}, {"url", "file:///etc/passwd"}}), std::nullopt,
         "converURL2SWF URL refused"},
        {"converted address on a host that is not white-listed",
         SimReply::json({{"code", 0}, {"url", "http://other.example/clips/clip-b-1.mp4"}}), std::nullopt,
         "converURL2SWF URL refused"},
    };
    listSites(0);
    // A code other than 0 wins over a usable url, while a reply without a code is accepted. A 404
    // page is not caught by its status: it parses to no url and ends in the empty-url message. An
    // address that is not a web address, or is on an unlisted host, is refused after the reply.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hosts.sim.setReply("GET", SimConfigModule::kConversionPath, c.reply);
        LogCapture log;
        EXPECT_EQ(convert("http://vidsite.example/v/2.html"), c.result);
        if (c.logLine) {
            EXPECT_TRUE(log.contains(c.logLine));
        }
    }
}

TEST_F(PageConversionTest, GivesUpAfterOneSecond) {
    listSites(0);
    SimReply slow = SimReply::json({{"code", 0}, {"url", "http://a.example/x.mp4"}});
    // The reply comes after four seconds, well beyond the one-second limit that the conversion
    // keeps.
    slow.delayMs = 4000;
    hosts.sim.setReply("GET", SimConfigModule::kConversionPath, slow);
    LogCapture log;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(convert("http://vidsite.example/v/3.html").has_value());
    // The bound lies between the two times: enough slack above one second for a slow machine, but
    // below the four seconds that waiting for the reply would take.
    EXPECT_LT(timer.elapsed(), 3000);
    // Shows that the request itself was given up, as opposed to a reply that came in and was
    // refused.
    EXPECT_TRUE(log.contains("converURL2SWF request error: "));
}

}  // namespace
