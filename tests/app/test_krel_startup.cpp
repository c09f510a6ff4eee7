/*
 * Checks which settings reach the Krel player at start-up, and when its P2P cache is switched on.
 * The fixture writes a cloud configuration as JSON into the test home; initializeKrel decides from
 * it, or from ready-made inputs, and the tests read the result back through KrelPlayer's static
 * getters. Those settings are shared by the whole process, so each start has to be followed by
 * uninitializeKrel before the next one.
 */
#include "app/KrelStartup.h"

#include "foundation/CloudConfigureManager.h"
#include "foundation/KWIdentifier.h"
#include "engines/krelsdk/KrelPlayer.h"
#include "tests/support/TestEnvironment.h"
#include "foundation/Utils.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Teardown uninitializes even after a failed assertion, so settings left by one test cannot reach
// the next.
class KrelStartupTest : public ::testing::Test {
protected:
    void TearDown() override { KrelStartup::uninitializeKrel(); }

    // A cloud configuration holding `decode` under "hard_soft_decode" (left
    // out when undefined).
    std::unique_ptr<CloudConfigureManager> cloudWith(const QJsonValue& decode) {
        QJsonObject document{{"version", 1}};
        // Undefined means "key absent"; a null value would still be written, as null.
        if (!decode.isUndefined()) document.insert("hard_soft_decode", decode);
        const QString path = home.path() + "/cloud.json";
        QFile file(path);
        // One test calls this several times with the same path, so the previous case's text has to
        // be truncated away.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(document).toJson());
        // Closing flushes the buffered JSON to disk before the manager is given the path.
        file.close();
        return std::make_unique<CloudConfigureManager>(path);
    }

    TestHome home;
};

TEST_F(KrelStartupTest, ModuleSettingsNameTheFoldersAndTheirTypes) {
    const QVariantMap module = KrelStartup::moduleSettings("/d/", "/d/download/");
    EXPECT_EQ(module, (QVariantMap{{"platform", "P_PC_Mac"}, {"log_path_file", "/d/"},
                                   {"ad_cache_path", "/d/download/"}, {"config_path", "/d/download/"},
                                   {"print_in_console", 1}}));
    // The map comparison above takes numerically equal variants of different types as equal, so
    // the type needs its own check.
    EXPECT_EQ(module.value("print_in_console").typeId(), QMetaType::Int);

    const QVariantMap p2p = KrelStartup::p2pSettings("/d/download/", 5000000000ULL, "abc");
    EXPECT_EQ(p2p.size(), 7);
    EXPECT_EQ(p2p.value("local_cache_path"), "/d/download/");
    EXPECT_EQ(p2p.value("p2p_kernel_path"), "/d/download/");
    EXPECT_EQ(p2p.value("max_cache_file_size"), 1073741824);
    EXPECT_EQ(p2p.value("max_cache_file_size").typeId(), QMetaType::Int);
    EXPECT_EQ(p2p.value("max_cache_size").typeId(), QMetaType::ULongLong);
    // 5000000000 is above 4294967295, the largest 32-bit value, so a narrowing on the way would
    // show here.
    EXPECT_EQ(p2p.value("max_cache_size").toULongLong(), 5000000000ULL);
    EXPECT_EQ(p2p.value("platform"), "P_PC_Mac");
    EXPECT_EQ(p2p.value("type"), 0);
    EXPECT_EQ(p2p.value("uuid"), "abc");
}

TEST_F(KrelStartupTest, P2PCacheOnlyWhenTheChannelsFirstEntrySaysVeld) {
    const QString channel = KWIdentifier().kwChannelId();
    ASSERT_FALSE(channel.isEmpty());
    auto entry = [](const QString& id, const QJsonValue& veld) { return QJsonObject{{"channel_id", id}, {"veld", veld}}; };
    struct Case {
        const char* name;
        QJsonValue decode;
        bool p2p;
    };
    const Case cases[] = {
        {"veld true", QJsonArray{entry("0", false), entry(channel, true)}, true},
        {"veld 1", QJsonArray{entry(channel, 1)}, true},
        {"only the first entry of the channel counts", QJsonArray{entry(channel, 0), entry(channel, true)}, false},
        {"veld false", QJsonArray{entry(channel, false)}, false},
        {"another channel", QJsonArray{entry(channel + "9", true)}, false},
        {"a number is not the channel's text", QJsonArray{QJsonObject{{"channel_id", channel.toInt()}, {"veld", true}}}, false},
        {"no list", QJsonValue(QJsonValue::Undefined), false},
    };
    // The number 1 counts as true. With the entries 0 and then true for the same channel the
    // result is false, because the search stops at the first match.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cloud = cloudWith(c.decode);
        // The free space comes from this function, not from the disk, so 123456789 must turn up
        // again as max_cache_size below.
        const bool started = KrelStartup::initializeKrel(*cloud, [](const QString&) { return quint64(123456789); });
        EXPECT_EQ(started, c.p2p);
        // The module settings are handed over whether or not P2P starts.
        EXPECT_EQ(KrelPlayer::moduleSettings(),
                  KrelStartup::moduleSettings(Utils::ZvdDocumentPath(), Utils::downloadFilePath()));
        EXPECT_EQ(KrelPlayer::p2pSettings().isEmpty(), !c.p2p);
        if (c.p2p) {
            EXPECT_EQ(KrelPlayer::p2pSettings().value("max_cache_size").toULongLong(), 123456789ULL);
            EXPECT_EQ(KrelPlayer::p2pSettings().value("local_cache_path"), Utils::downloadFilePath());
        }
        KrelStartup::uninitializeKrel();
        EXPECT_TRUE(KrelPlayer::p2pSettings().isEmpty());
    }
}

TEST_F(KrelStartupTest, FoldersAreMadeAndUnreadableFreeSpaceIsZero) {
    KrelStartup::Inputs inputs;
    inputs.documentPath = home.path() + "/support/";
    inputs.downloadPath = home.path() + "/support/download/";
    inputs.deviceId = "0123456789abcdef0123456789abcdef";
    inputs.p2pEnabled = true;
    // An empty optional means the free space could not be read; P2P still starts, with a cache
    // size of 0.
    EXPECT_TRUE(KrelStartup::initializeKrel(inputs, [](const QString&) { return std::optional<quint64>(); }));
    EXPECT_TRUE(QDir(inputs.documentPath).exists());
    EXPECT_TRUE(QDir(inputs.downloadPath).exists());
    EXPECT_EQ(KrelPlayer::p2pSettings().value("max_cache_size").toULongLong(), 0u);
    EXPECT_EQ(KrelPlayer::p2pSettings().value("uuid"), inputs.deviceId);
}

}  // namespace
