/*
 * Checks where the application keeps its files and which calls create folders on the way. The
 * fixture supplies a home and a bundle with a known identifier, so an expected path is the data
 * home, the identifier and a suffix from a table. Some calls create their folder together with its
 * parent, while others give a path and leave the disk alone. A folder that cannot be created shows
 * in the log and not in the returned path.
 */
#include "foundation/Utils.h"

#include "tests/foundation/UtilsTestHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

const QString kIdentifier = QStringLiteral("org.example.fixture");

class PathsTest : public ::testing::Test {
protected:
    TestHome home;
    FixtureBundle bundle{kIdentifier, QStringLiteral("4.2.0")};
    // The folder as the bundle names it, read from the Info file.
    QString folder() const { return home.dataHome() + "/" + kIdentifier + "/"; }
};

TEST_F(PathsTest, DocumentFolderIsCreatedAndEndsWithSeparator) {
    // The folder has to be missing at first, or the test could not show that the call creates it.
    ASSERT_FALSE(QFileInfo::exists(folder()));
    const QString path = Utils::ZvdDocumentPath();
    EXPECT_EQ(path, folder());
    EXPECT_TRUE(path.endsWith('/'));
    EXPECT_TRUE(QFileInfo(path).isDir());
    // Later calls give the same text and accept the existing folder.
    EXPECT_EQ(Utils::ZvdDocumentPath(), path);
}

// One row for a call under test; the expected path is folder() followed by suffix.
struct SubPath {
    const char* name;
    std::function<QString()> op;
    const char* suffix;
};

TEST_F(PathsTest, SubFoldersAreCreatedWithTheirParent) {
    const SubPath cases[] = {
        {"downloadFilePath", Utils::downloadFilePath, "download/"},
        {"playRecordDBFilePath", Utils::playRecordDBFilePath, "PlayRecord/"},
        {"previewImagesFilePath", Utils::previewImagesFilePath, "previewImages/"},
        {"p2pKernelPath", Utils::p2pKernelPath, "p2p/"},
    };
    for (const SubPath& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the parent away before each row, so that a call has to create both levels and
        // cannot rely on what the row before it left.
        QDir(folder()).removeRecursively();
        const QString path = c.op();
        EXPECT_EQ(path, folder() + c.suffix);
        EXPECT_TRUE(QFileInfo(path).isDir());
    }
}

TEST_F(PathsTest, PathOnlyOperationsCreateNothing) {
    const SubPath cases[] = {
        {"imageCacheFilePath", Utils::imageCacheFilePath, "ImageCache/"},
        {"kwLogFilePath", Utils::kwLogFilePath, "kw_log.log"},
        {"playRecordFilePath", Utils::playRecordFilePath, "playRecord.dat"},
        {"toUpdateSetFilePath", Utils::toUpdateSetFilePath, "toupdate.dat"},
        {"offlineSandboxDocPath", Utils::offlineSandboxDocPath, "offline"},
        {"offlineHtmlFilePath", Utils::offlineHtmlFilePath, "offline/offline.html"},
    };
    for (const SubPath& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.op();
        EXPECT_EQ(path, folder() + c.suffix);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // folder() already ends with a separator, and joining the rest must not add a second one.
    EXPECT_FALSE(Utils::offlineHtmlFilePath().contains("//"));
}

TEST_F(PathsTest, OfflineBundleIsNamedAfterTheVersion) {
    const struct {
        const char* version;
        const char* fileName;
    } cases[] = {{"4.2.0", "offline_4.2.0.zip"}, {"5.1.12", "offline_5.1.12.zip"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Rewrites the Info file of the same bundle, so the second row fails if the version is
        // remembered from the first.
        bundle.writeInfo(kIdentifier, c.version);
        EXPECT_EQ(Utils::offlineBundleFilePath(), bundle.path() + "/" + c.fileName);
    }
}

TEST_F(PathsTest, FolderThatCannotBeCreatedIsLoggedAndReturned) {
    // A plain file where the application-support folder's parent should be.
    ASSERT_TRUE(writeBytes(home.dataHome() + "/" + kIdentifier, "x"));
    LogCapture log;
    // The returned path is the same as on success, so a caller cannot learn of the failure from
    // it.
    EXPECT_EQ(Utils::downloadFilePath(), folder() + "download/");
    EXPECT_TRUE(log.contains("file err:"));
}

TEST_F(PathsTest, ConcurrentFirstCallsLogNothing) {
    LogCapture log;
    std::vector<std::thread> threads;
    // Sized before the threads start: each thread writes its own element, which needs no lock as
    // long as the vector does not grow.
    std::vector<QString> results(8);
    for (int i = 0; i < 8; ++i) threads.emplace_back([&results, i] { results[i] = Utils::previewImagesFilePath(); });
    for (auto& t : threads) t.join();
    for (const QString& r : results) EXPECT_EQ(r, folder() + "previewImages/");
    // Several threads may find the folder missing and try to create it together. Losing that race
    // must not count as an error, since the folder exists in the end.
    EXPECT_FALSE(log.contains("file err:"));
}

TEST_F(PathsTest, MaxCacheSizeReadsTheFileSystem) {
    const auto existing = Utils::maxCacheSize(home.path());
    ASSERT_TRUE(existing.has_value());
    EXPECT_GT(*existing, 0u);

    LogCapture log;
    // A missing folder gives no value instead of 0, so a failure cannot be taken for a size.
    EXPECT_FALSE(Utils::maxCacheSize(home.path() + "/no/such/folder").has_value());
    EXPECT_TRUE(log.contains("ERROR: "));
}

}  // namespace
