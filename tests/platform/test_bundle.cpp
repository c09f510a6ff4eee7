/*
 * Points the shared Bundle at a temporary folder, writes Info.plist files there and checks the
 * paths and values it answers with. The override sits in the process-wide Bundle::main(), so the
 * fixture sets it before each test and clears it afterwards. The last test uses no fixture and
 * depends on that override being gone, since it expects the build tree's own resources.
 */
#include "platform/Bundle.h"

#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Bundle::main().setResourcePath(dir.path());
    }
    // Without this the shared bundle would keep pointing at a folder that QTemporaryDir deletes
    // along with the fixture.
    void TearDown() override { Bundle::main().setResourcePath(QString()); }

    void writeInfo(const QVariantMap& info) {
        ASSERT_TRUE(PropertyList::writeFile(dir.path() + "/Info.plist", info));
    }

    QTemporaryDir dir;
};

TEST_F(BundleTest, OverridePointsResourcesAtTheFolder) {
    EXPECT_EQ(Bundle::main().resourcePath(), QDir::cleanPath(dir.path()));
    EXPECT_EQ(Bundle::main().pathForResource("web/index.html"), QDir::cleanPath(dir.path()) + "/web/index.html");
}

TEST_F(BundleTest, InfoIsReadAtEachCall) {
    writeInfo({{"CFBundleIdentifier", "org.example.fixture"},
               {"CFBundleShortVersionString", "9.8.7"},
               {"ChannelId", "2002"}});
    EXPECT_EQ(Bundle::main().bundleIdentifier(), "org.example.fixture");
    EXPECT_EQ(Bundle::main().shortVersion(), "9.8.7");
    EXPECT_EQ(Bundle::main().infoValue("ChannelId").toString(), "2002");

    // This replaces the whole file, so a value kept from the first read would still give 2002
    // here.
    writeInfo({{"ChannelId", "3003"}});
    EXPECT_EQ(Bundle::main().infoValue("ChannelId").toString(), "3003");
}

TEST_F(BundleTest, MissingKeysOrFileFallBackToTheBuildValues) {
    writeInfo({{"ChannelId", "2002"}});
    EXPECT_EQ(Bundle::main().bundleIdentifier(), MC_BUNDLE_IDENTIFIER);
    EXPECT_EQ(Bundle::main().shortVersion(), MC_VERSION);
    EXPECT_FALSE(Bundle::main().infoValue("NoSuchKey").isValid());

    // With the file gone, ChannelId, which was readable a moment ago, has to turn invalid, while
    // the identifier still comes from the build macro.
    QFile::remove(dir.path() + "/Info.plist");
    EXPECT_EQ(Bundle::main().bundleIdentifier(), MC_BUNDLE_IDENTIFIER);
    EXPECT_FALSE(Bundle::main().infoValue("ChannelId").isValid());
}

TEST(BundleDefault, FindsTheBuildTreeInfoFile) {
    // Tests run from tests/bin, so the resources come from the build tree.
    const Bundle& bundle = Bundle::main();
    EXPECT_EQ(bundle.resourcePath(), QDir::cleanPath(MC_RESOURCES_BUILD_DIR));
    EXPECT_EQ(bundle.bundleIdentifier(), "com.ravlo.player");
    EXPECT_EQ(bundle.infoValue("ChannelId").toString(), MC_CHANNEL_ID);
    EXPECT_EQ(bundle.shortVersion(), MC_VERSION);
    EXPECT_TRUE(bundle.pluginsPath().endsWith("/lib/plugins")) << bundle.pluginsPath().toStdString();
    EXPECT_TRUE(QDir::isAbsolutePath(bundle.pluginsPath()));
}

}  // namespace
