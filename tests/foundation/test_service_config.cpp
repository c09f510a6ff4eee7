/*
 * Checks how a shared configuration object merges a shipped hosts.json from the bundle with one in
 * the user's config folder. Each fixture test writes or removes one of these files, calls
 * reload(), and reads hosts and the source key back through the singleton. Since that object
 * outlives the tests, the fixture must put it back afterwards. The final test needs no files, as
 * it calls a static encoder directly.
 */
#include "foundation/ServiceConfig.h"

#include "tests/foundation/UtilsTestHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The videoInfo host ends in a slash on purpose: the tests expect it back without one, so they
// also cover trimming.
const QByteArray kShipped = R"({
  "clientSourceKey": "shippedkey",
  "hosts": {
    "www": "http://www.example.test",
    "videoInfo": "http://video.example.test/",
    "account": "https://account.example.test"
  }
})";

class ServiceConfigTest : public ::testing::Test {
protected:
    // The file has to be in place before reload(), or the singleton would still hold what it
    // loaded earlier.
    void SetUp() override {
        ASSERT_TRUE(bundle.writeFile("hosts.json", kShipped));
        config().reload();
    }
    // reload() comes last because it must see both the user file gone and the resource path reset.
    void TearDown() override {
        QFile::remove(config().userFilePath());
        // Leave the shipped configuration loaded for later tests.
        Bundle::main().setResourcePath(QString());
        config().reload();
    }
    static ServiceConfig& config() { return ServiceConfig::instance(); }
    // Only writes the file; callers must call reload() to make it count. A failed ASSERT here
    // leaves this helper but not the calling test.
    void writeUserFile(const QByteArray& text) {
        const QString path = config().userFilePath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_TRUE(writeBytes(path, text));
    }

    TestHome home;
    FixtureBundle bundle;
};

TEST_F(ServiceConfigTest, UserFileLivesInTheConfigFolder) {
    EXPECT_EQ(config().userFilePath(), home.configHome() + "/" MC_BUNDLE_IDENTIFIER "/hosts.json");
}

TEST_F(ServiceConfigTest, UserFileOverridesPerKey) {
    struct Expect {
        const char* key;
        const char* host;
    };
    const struct {
        const char* name;
        const char* userFile;  // null: no user file
        const char* sourceKey;
        // Lists just the keys worth checking per case. An unknown host is expected as empty text,
        // and QString's comparison does not tell null from empty.
        std::vector<Expect> hosts;
    } cases[] = {
        {"shipped only", nullptr, "shippedkey",
         {{"www", "http://www.example.test"}, {"videoInfo", "http://video.example.test"},
          {"account", "https://account.example.test"}, {"unknown", ""}}},
        {"one host replaced", R"({"hosts": {"www": "http://127.0.0.1:8080/"}})", "shippedkey",
         {{"www", "http://127.0.0.1:8080"}, {"account", "https://account.example.test"}}},
        {"host added", R"({"hosts": {"extra": "http://extra.test"}})", "shippedkey",
         {{"extra", "http://extra.test"}, {"www", "http://www.example.test"}}},
        {"source key replaced", R"({"clientSourceKey": "userkey"})", "userkey",
         {{"www", "http://www.example.test"}}},
        {"user file does not parse", "{\"hosts\": {\"www\": ", "shippedkey", {{"www", "http://www.example.test"}}},
        {"user file is an array", R"([{"hosts": {"www": "http://x"}}])", "shippedkey",
         {{"www", "http://www.example.test"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's file, so that a null userFile really means that none exists.
        QFile::remove(config().userFilePath());
        if (c.userFile) writeUserFile(c.userFile);
        config().reload();
        EXPECT_EQ(config().clientSourceKey(), QString::fromUtf8(c.sourceKey));
        for (const Expect& e : c.hosts) EXPECT_EQ(config().host(e.key), QString::fromUtf8(e.host)) << e.key;
    }
}

TEST_F(ServiceConfigTest, HostsThatAreNoTextsAreLoggedAndTheShippedOnesHold) {
    const struct {
        const char* name;
        const char* userFile;
        const char* logged;
    } cases[] = {
        {"a number", R"({"hosts": {"www": 8080, "account": "https://a.test"}})", "www"},
        {"an object", R"({"hosts": {"www": {"host": "x"}, "account": "https://a.test"}})", "www"},
        {"null", R"({"hosts": {"www": null, "account": "https://a.test"}})", "www"},
        {"hosts is no object", R"({"hosts": ["http://x"]})", "\"hosts\" is no object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeUserFile(c.userFile);
        // Made anew for each case and before reload(), so a message from an earlier case cannot
        // satisfy the checks below.
        LogCapture log;
        config().reload();
        EXPECT_EQ(config().host("www"), "http://www.example.test");
        EXPECT_EQ(config().host("videoInfo"), "http://video.example.test");
        EXPECT_TRUE(log.contains(config().userFilePath()));
        EXPECT_TRUE(log.contains(c.logged)) << log.messages().join("\n").toStdString();
    }
    // One bad entry costs only itself: www is the number 1 and is refused, while account beside it
    // still takes the user's value.
    writeUserFile(R"({"hosts": {"www": 1, "account": "https://a.test"}})");
    config().reload();
    EXPECT_EQ(config().host("account"), "https://a.test");
}

// SetUp has already loaded the shipped values, so this also shows that reload() drops old entries
// when the file is gone.
TEST_F(ServiceConfigTest, MissingShippedFileLeavesEverythingUnknown) {
    QFile::remove(bundle.path() + "/hosts.json");
    config().reload();
    EXPECT_EQ(config().host("www"), QString());
    EXPECT_EQ(config().clientSourceKey(), QString());
}

TEST_F(ServiceConfigTest, ReadsAreSafeWhileReloading) {
    writeUserFile(R"({"hosts": {"www": "http://127.0.0.1:1"}})");
    // Must run before the readers start, as they would otherwise see the shipped www host and
    // count it as wrong.
    config().reload();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                // The host comes from the user file and the key from the shipped one. Neither
                // changes across reloads, so a different value means a reader saw a half-loaded
                // state.
                if (config().host("www") != "http://127.0.0.1:1") ++wrong;
                if (config().clientSourceKey() != "shippedkey") ++wrong;
            }
        });
    }
    for (int i = 0; i < 50; ++i) config().reload();
    // The readers loop until this is set, so joining them first would hang.
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(wrong, 0);
}

// Bytes outside the unreserved set become %XX with upper-case digits, taken from the UTF-8 form:
// one character stored as E4 B8 AD gives %E4%B8%AD. The percent sign is encoded too, so text that
// is already encoded would be encoded twice.
TEST(ServiceConfigEncoding, PercentEncodesAllButUnreserved) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"12/../x?y", "12%2F..%2Fx%3Fy"},
        {"a b&c=d#e+f", "a%20b%26c%3Dd%23e%2Bf"},
        {"100%", "100%25"},
        {"\xe4\xb8\xad", "%E4%B8%AD"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServiceConfig::percentEncoded(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

}  // namespace
