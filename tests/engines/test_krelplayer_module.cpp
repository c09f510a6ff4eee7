/*
 * Drives the process-wide, static side of KrelPlayer through start-up, P2P set-up and shutdown,
 * and checks the outcome from outside: folders on disk, the text of the log file and the getters.
 * The fixture supplies a temporary folder and the settings maps built on it. Its TearDown undoes
 * both the module and the P2P state, since that state would otherwise carry over into the next
 * test of the same process. Within a test the usual order is start-up, P2P where wanted, checks,
 * then module shutdown before P2P shutdown. The quick-quit test does its start-up in a child
 * process instead.
 */
#include "engines/krelsdk/KrelPlayer.h"

#include "engines/krelsdk/KrelLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A distinctive text, so that finding it in the log can mean just one thing: the value passed
// under "uuid" was written out.
const QString kDeviceId = QStringLiteral("D3V1CE-1D-5ECRET");

class KrelPlayerModuleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_tmp.isValid()); }
    // GoogleTest calls this after a failed ASSERT too. A test that has already shut down is no
    // problem, because both calls accept having nothing to do.
    void TearDown() override {
        KrelPlayer::UninitializeRavloPlayerModule();
        KrelPlayer::uninitialP2P();
    }

    // The trailing slash lets downloadPath() append directly. The download folder lies inside the
    // support folder, so where it exists the support folder does too.
    QString supportPath() const { return m_tmp.path() + QStringLiteral("/support/"); }
    QString downloadPath() const { return supportPath() + QStringLiteral("download/"); }

    // What start-up hands over.
    QVariantMap moduleSettings() const {
        // Builds a new map with the same values on each call, which is what lets a test compare
        // KrelPlayer::moduleSettings() with a second call. Two keys share the download folder, so
        // start-up has to cope with the same folder given twice.
        return {{QStringLiteral("platform"), QStringLiteral("P_PC_Mac")},
                {QStringLiteral("log_path_file"), supportPath()},
                {QStringLiteral("ad_cache_path"), downloadPath()},
                {QStringLiteral("config_path"), downloadPath()},
                {QStringLiteral("print_in_console"), 1}};
    }
    // An invalid QVariant leaves "max_cache_size" out of the map, while a quint64 of 0 is valid
    // and goes in. The two stand for different start-ups: key absent, and free space that could
    // not be read.
    QVariantMap p2pSettings(const QVariant& maxCacheSize) const {
        QVariantMap p2p{{QStringLiteral("local_cache_path"), m_tmp.path() + QStringLiteral("/p2p/cache/")},
                        {QStringLiteral("max_cache_file_size"), 1073741824},
                        {QStringLiteral("p2p_kernel_path"), m_tmp.path() + QStringLiteral("/p2p/kernel/")},
                        {QStringLiteral("platform"), QStringLiteral("P_PC_Mac")},
                        {QStringLiteral("type"), 0},
                        {QStringLiteral("uuid"), kDeviceId}};
        if (maxCacheSize.isValid()) {
            p2p.insert(QStringLiteral("max_cache_size"), maxCacheSize);
        }
        return p2p;
    }

    // A file that cannot be opened reads as empty text, which satisfies a "does not contain"
    // check. Pair such a check with one for text that must be there.
    static QString readLog(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_tmp;
};

TEST_F(KrelPlayerModuleTest, InitCreatesFoldersAndLogAndIgnoresSecondCall) {
    KrelPlayer::IntializeRavloPlayerModule(moduleSettings());

    EXPECT_TRUE(KrelPlayer::isModuleInitialized());
    EXPECT_TRUE(QFileInfo(supportPath()).isDir());
    EXPECT_TRUE(QFileInfo(downloadPath()).isDir());
    const QString logPath = QDir(supportPath()).filePath(QStringLiteral("baselib.log"));
    EXPECT_EQ(KrelPlayer::logFilePath(), logPath);
    EXPECT_TRUE(QFileInfo(logPath).isFile());
    EXPECT_EQ(KrelPlayer::moduleSettings(), moduleSettings());

    // A second start-up must not move the module elsewhere.
    QVariantMap other = moduleSettings();
    // Not created here, so its absence after the second start-up shows that the call left the disk
    // alone.
    const QString otherFolder = m_tmp.path() + QStringLiteral("/other/");
    other.insert(QStringLiteral("log_path_file"), otherFolder);
    other.insert(QStringLiteral("ad_cache_path"), otherFolder + QStringLiteral("ad/"));
    KrelPlayer::IntializeRavloPlayerModule(other);

    EXPECT_TRUE(KrelPlayer::isModuleInitialized());
    EXPECT_FALSE(QFileInfo::exists(otherFolder));
    EXPECT_EQ(KrelPlayer::moduleSettings(), moduleSettings());
    EXPECT_EQ(KrelPlayer::logFilePath(), logPath);
    EXPECT_TRUE(readLog(logPath).contains(QStringLiteral("ignored")));
}

TEST_F(KrelPlayerModuleTest, EachStartUpKeepsThePreviousRunsLogAsTheOlderOne) {
    const QString current = QDir(supportPath()).filePath(QStringLiteral("baselib.log"));
    const QString previous = QDir(supportPath()).filePath(QStringLiteral("baselib.old.log"));
    // In run 3 the older log must hold "line of run 2" and no longer "line of run 1". The lower
    // runs look for a "line of run 0" that is never written, so the third run is the one that
    // shows old logs being dropped.
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        KrelPlayer::IntializeRavloPlayerModule(moduleSettings());
        ASSERT_EQ(KrelPlayer::logFilePath(), current);
        KrelLog::info(QStringLiteral("line of run %1").arg(run));
        const QString log = readLog(current);
        EXPECT_TRUE(log.contains(QStringLiteral("line of run %1").arg(run)));
        EXPECT_FALSE(log.contains(QStringLiteral("line of run %1").arg(run - 1)));
        if (run == 1) {
            EXPECT_FALSE(QFileInfo::exists(previous));
        } else {
            // Only the run before, to its shutdown; the earlier ones are gone.
            const QString older = readLog(previous);
            EXPECT_TRUE(older.contains(QStringLiteral("line of run %1").arg(run - 1)));
            EXPECT_TRUE(older.contains(QStringLiteral("module shut down")));
            EXPECT_FALSE(older.contains(QStringLiteral("line of run %1").arg(run - 2)));
        }
        // Needed inside the loop: a start-up on a running module is ignored and would not begin a
        // new log.
        KrelPlayer::UninitializeRavloPlayerModule();
    }
}

TEST_F(KrelPlayerModuleTest, UnusableFolderKeysAreSkipped) {
    // Relative paths are refused: they would land in whatever folder the process runs from.
    const QString savedCwd = QDir::currentPath();
    // Makes the temporary folder the current one, so a relative path that was honoured by mistake
    // would create "rel" exactly where the loop looks for it. The current folder belongs to the
    // process and has to be put back before the fixture deletes this one.
    ASSERT_TRUE(QDir::setCurrent(m_tmp.path()));
    struct Case {
        const char* name;
        QVariantMap settings;
        bool expectLog;
        QString mustExist;  // a usable folder beside the unusable ones
    } cases[] = {
        {"no log folder", {{QStringLiteral("ad_cache_path"), downloadPath()}}, false, downloadPath()},
        {"relative folders",
         {{QStringLiteral("log_path_file"), supportPath()},
          {QStringLiteral("ad_cache_path"), QStringLiteral("rel/ad")},
          {QStringLiteral("config_path"), QStringLiteral("rel/config")}},
         true, supportPath()},
        {"empty folders",
         {{QStringLiteral("log_path_file"), QString()}, {QStringLiteral("config_path"), downloadPath()}},
         false, downloadPath()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KrelPlayer::IntializeRavloPlayerModule(c.settings);
        EXPECT_TRUE(KrelPlayer::isModuleInitialized());
        // Without a usable log folder the module still counts as initialized; it just has no log
        // file, and the path is empty.
        EXPECT_EQ(KrelPlayer::logFilePath().isEmpty(), !c.expectLog);
        EXPECT_FALSE(QFileInfo::exists(m_tmp.filePath(QStringLiteral("rel"))));
        EXPECT_TRUE(QFileInfo(c.mustExist).isDir());
        KrelPlayer::UninitializeRavloPlayerModule();
        EXPECT_FALSE(KrelPlayer::isModuleInitialized());
    }
    QDir::setCurrent(savedCwd);
}

TEST_F(KrelPlayerModuleTest, P2PCacheIsCappedBelowFreeSpace) {
    // Measured once, before the cases run, and used both as an input and as the limit the
    // resulting capacity must stay under.
    const qint64 free = QStorageInfo(m_tmp.path()).bytesAvailable();
    ASSERT_GT(free, 0);
    struct Case {
        const char* name;
        QVariant maxCacheSize;  // as start-up passes it
    } cases[] = {
        {"the free space", QVariant::fromValue(quint64(free))},
        {"free space unreadable", QVariant::fromValue(quint64(0))},
        {"absent", QVariant()},
        {"small", QVariant::fromValue(quint64(4096))},
        {"beyond the disk", QVariant::fromValue(quint64(free) * 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KrelPlayer::IntializeRavloPlayerModule(moduleSettings());
        KrelPlayer::initialP2P(p2pSettings(c.maxCacheSize));

        EXPECT_TRUE(QFileInfo(m_tmp.filePath(QStringLiteral("p2p/cache"))).isDir());
        EXPECT_TRUE(QFileInfo(m_tmp.filePath(QStringLiteral("p2p/kernel"))).isDir());
        const quint64 cap = KrelPlayer::p2pCacheCapacity();
        EXPECT_GT(cap, 0u);
        EXPECT_LT(cap, quint64(free));
        // An invalid QVariant converts to 0, so the absent and the unreadable case both skip the
        // upper bound. For "small" the capacity must lie between 1 and 4096.
        const quint64 requested = c.maxCacheSize.toULongLong();
        if (requested > 0) {
            EXPECT_LE(cap, requested);
        }

        // A second call changes nothing.
        KrelPlayer::initialP2P(p2pSettings(QVariant::fromValue(quint64(1))));
        // Had the second call counted, its request for 1 byte would have changed the capacity.
        EXPECT_EQ(KrelPlayer::p2pCacheCapacity(), cap);

        const QString log = readLog(KrelPlayer::logFilePath());
        EXPECT_TRUE(log.contains(QStringLiteral("P2P transfers are unavailable")));
        // The settings are logged by key, but the device id's value must stay out.
        EXPECT_TRUE(log.contains(QStringLiteral("uuid")));
        EXPECT_FALSE(log.contains(kDeviceId));

        KrelPlayer::UninitializeRavloPlayerModule();
        KrelPlayer::uninitialP2P();
        EXPECT_EQ(KrelPlayer::p2pCacheCapacity(), 0u);
    }
}

TEST_F(KrelPlayerModuleTest, ShutdownReleasesStateAndToleratesMissingStartUp) {
    // Termination without any start-up, and twice over.
    KrelPlayer::UninitializeRavloPlayerModule();
    KrelPlayer::uninitialP2P();

    KrelPlayer::IntializeRavloPlayerModule(moduleSettings());
    const QString logPath = KrelPlayer::logFilePath();
    KrelPlayer::UninitializeRavloPlayerModule();
    KrelPlayer::uninitialP2P();
    KrelPlayer::uninitialP2P();

    EXPECT_FALSE(KrelPlayer::isModuleInitialized());
    EXPECT_TRUE(KrelPlayer::moduleSettings().isEmpty());
    EXPECT_TRUE(KrelPlayer::logFilePath().isEmpty());
    EXPECT_EQ(KrelPlayer::p2pCacheCapacity(), 0u);
    // The user's folders outlive the module.
    EXPECT_TRUE(QFileInfo(downloadPath()).isDir());

    // With P2P on, its shutdown after the module's still reaches the log file.
    KrelPlayer::IntializeRavloPlayerModule(moduleSettings());
    EXPECT_TRUE(KrelPlayer::isModuleInitialized());
    KrelPlayer::initialP2P(p2pSettings(QVariant()));
    KrelPlayer::UninitializeRavloPlayerModule();
    // The log stays open while P2P is still on, and the later of the two shutdowns closes it.
    // Without P2P, as in the first half of this test, the module's shutdown closes it at once.
    EXPECT_EQ(KrelPlayer::logFilePath(), logPath);
    KrelPlayer::uninitialP2P();
    EXPECT_TRUE(KrelPlayer::logFilePath().isEmpty());
    EXPECT_TRUE(KrelPlayer::p2pSettings().isEmpty());
    // Uses the path saved earlier, as logFilePath() is empty by now.
    EXPECT_TRUE(readLog(logPath).contains(QStringLiteral("P2P shut down")));
}

TEST(KrelPlayerVersion, EngineLineThenCdnLine) {
    const QStringList lines = KrelPlayer::krelPlayerVersion().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    // Asks for at least two dotted numbers at the start: "1.2" passes, "1" does not. The pattern
    // has no end anchor, so more text may follow.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)+")).match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("0.0.0.0"));
}

// A quick quit while libmpv is still loading: the loader logs when it is
// done, so the exit must not take away what it uses before then.
TEST_F(KrelPlayerModuleTest, AQuitDuringTheLibraryLoadExitsCleanly) {
    // The "threadsafe" style runs the child as a fresh start of the test program, rather than
    // continuing from a fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Whether the exit meets the load halfway depends on timing, so several rounds give it more
    // chances.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EXIT(
            {
                QVariantMap settings = moduleSettings();
                settings.insert(QStringLiteral("print_in_console"), 0);
                KrelPlayer::IntializeRavloPlayerModule(settings);
                KrelPlayer::preloadMpv();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
