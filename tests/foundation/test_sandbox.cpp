/*
 * Checks the start-up step that fills the application-support folder with the files shipped in the
 * bundle. prepare compares the stored CurrentVersion with the version of the bundle to classify
 * the run, sets process-wide flags, copies files by rules that depend on the file, loads two
 * settings and calls the hooks. A test arranges the stored version and the installed copies first,
 * calls prepare, and then reads the record, the files, the defaults and the flags. The refresh of
 * the player configuration is replaced by a counter or an empty closure, except in the last test,
 * which lets it reach simulated hosts.
 */
#include "foundation/SandboxPreparer.h"

#include "foundation/AppGlobals.h"
#include "tests/foundation/CloudTestSupport.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "foundation/Utils.h"
#include "tests/foundation/UtilsTestHelpers.h"

#include <QDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

#include <unistd.h>

using namespace cloudtest;

namespace {

// The order matters: the first-run test compares this list as a whole with record.installed, so it
// has to follow the order in which prepare installs the files.
const QStringList kShippedFiles = {"JSPlist.bin",        "url2swf.json",           "global_player_configure.json",
                                   "mac_main_menu.json", "mac_main_menu_nav.json", "downloadCloudSetting.json"};

// Reads as a valid property list and differs from the shipped store, so comparing bytes shows
// whether the store was kept or replaced.
const QByteArray kOwnStore =
    PropertyList::toXml(QVariantMap{{"lastChannel", QString::fromUtf8("电视剧")}});

class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        preparer.setCheckSupportDownload([this] {
            ++checks;
            // Keeps the setting as it is at the moment of the call, so a test can tell whether it
            // was loaded before the check.
            settingAtCheck = downloadCloudSetting();
        });
        preparer.setPlayerConfigurationRefresh([this] {
            ++refreshes;
            // Notes whether the file is already in place when the refresh begins, which could not
            // be seen after prepare has returned.
            playerConfigInstalledAtRefresh = QFileInfo::exists(installed("global_player_configure.json"));
        });
        preparer.setRecentPlayRecordRequest([this] { ++playRecordRequests; });
    }
    void TearDown() override {
        // Work left on the pool could still use the fixture or the globals reset below, so it gets
        // up to 5 seconds to finish first.
        QThreadPool::globalInstance()->waitForDone(5000);
        // These settings and flags belong to the process and would otherwise carry over into the
        // next test.
        setUrl2swfConfig({});
        setDownloadCloudSetting({});
        isNewVersionRun = false;
        isUpgradedFromPre420 = false;
    }
    QString installed(const QString& name) const { return home.appSupportPath() + name; }
    // Puts the shipped files in place byte for byte, so that on an unchanged version prepare finds
    // nothing to copy.
    void installAll() {
        for (const QString& name : kShippedFiles) {
            ASSERT_TRUE(writeBytesTo(installed(name), readBytes(bundle.path(name)).value()));
        }
    }

    // Declared first, so the home exists before the bundle and the preparer are built and is
    // destroyed after them.
    TestHome home;
    ResourceCopy bundle{"4.2.0"};
    SandboxPreparer preparer;
    int checks = 0;
    int refreshes = 0;
    bool playerConfigInstalledAtRefresh = false;
    QVariantMap settingAtCheck;
    std::atomic<int> playRecordRequests{0};
};

// ---- Classifying the run ---------------------------------------------------

TEST_F(SandboxTest, RunTable) {
    // Versions compare by numeric parts, so 4.2 and 4.2.0 are the same version. A change in either
    // direction counts as an upgrade, even the step from 4.3.0 down to 4.2.1, whereas a first run
    // is a new-version run but no upgrade. pre420 follows from the previous version: 4.1.10 is
    // below 4.2.0 and sets it. The pictures are needed after 4.0.5 but not after 4.1.2 or 4.1.10.
    const struct {
        const char* name;
        const char* previous;  // nullptr: first run
        const char* current;
        SandboxRecord::Run run;
        bool upgrade;
        bool newVersionRun;
        bool pre420;
        bool needPics;  // "NEED_DOWNLOAD_PICS" YES (else left as it was)
    } cases[] = {
        {"first run", nullptr, "4.2.0", SandboxRecord::Run::FirstRun, false, true, false, false},
        {"upgrade from 4.0.5", "4.0.5", "4.2.0", SandboxRecord::Run::VersionChanged, true, true, true, true},
        {"upgrade from 4.1.2", "4.1.2", "4.2.0", SandboxRecord::Run::VersionChanged, true, true, true, false},
        {"upgrade from 4.2.0", "4.2.0", "4.2.1", SandboxRecord::Run::VersionChanged, true, true, false, false},
        {"downgrade", "4.3.0", "4.2.1", SandboxRecord::Run::VersionChanged, true, true, false, false},
        {"same version", "4.2.0", "4.2.0", SandboxRecord::Run::SameVersion, false, false, false, false},
        {"same version, short form", "4.2", "4.2.0", SandboxRecord::Run::SameVersion, false, false, false, false},
        {"4.1.10 is above 4.1.9, not below 4.1.0", "4.1.10", "4.2.0", SandboxRecord::Run::VersionChanged, true, true,
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own home, so the files installed by one row are not found by the next.
        TestHome caseHome;
        bundle.setVersion(c.current);
        SandboxPreparer p;
        std::atomic<int> requests{0};
        p.setRecentPlayRecordRequest([&] { ++requests; });
        p.setPlayerConfigurationRefresh([] {});
        UserDefaults& defaults = UserDefaults::standard();
        if (c.previous) {
            defaults.setObject(QString(c.previous), "CurrentVersion");
            // Starts as false, so a true value afterwards must have been written by prepare.
            defaults.setObject(false, "NEED_DOWNLOAD_PICS");
            ASSERT_TRUE(writeBytesTo(caseHome.appSupportPath() + "JSPlist.bin", kOwnStore));
        }
        // The flags are written in every case, not left from an earlier run.
        isNewVersionRun = !c.newVersionRun;
        isUpgradedFromPre420 = !c.pre420;

        const SandboxRecord record = p.prepare();

        EXPECT_EQ(record.run, c.run);
        EXPECT_EQ(record.upgrade, c.upgrade);
        EXPECT_EQ(isNewVersionRun.load(), c.newVersionRun);
        EXPECT_EQ(isUpgradedFromPre420.load(), c.pre420);
        EXPECT_EQ(record.previousVersion, QString(c.previous ? c.previous : ""));
        // The stored text takes the spelling of the bundle even when the version counts as
        // unchanged: 4.2 becomes 4.2.0.
        EXPECT_EQ(defaults.stringForKey("CurrentVersion"), QString(c.current));
        if (c.previous) {
            EXPECT_EQ(defaults.boolForKey("NEED_DOWNLOAD_PICS"), c.needPics);
        } else {
            // A first run must not create the key at all, which is stricter than leaving it false.
            EXPECT_FALSE(defaults.contains("NEED_DOWNLOAD_PICS"));
        }
        // The store is replaced whenever the version changed, and only then.
        const QByteArray store = readBytes(caseHome.appSupportPath() + "JSPlist.bin").value_or("");
        const bool storeReplaced = store == readBytes(bundle.path("JSPlist.bin")).value();
        EXPECT_EQ(storeReplaced, c.run != SandboxRecord::Run::SameVersion);

        // The play-record request waits for the engine and is issued once.
        EXPECT_EQ(p.hasPendingPlayRecordRequest(), c.needPics);
        p.issuePendingPlayRecordRequest();
        // The first call has used up the pending request, so this one must do nothing and the
        // count stays at 1.
        p.issuePendingPlayRecordRequest();
        // The request is handed to the pool, so a count read at once could miss it, or miss a
        // second one issued by mistake.
        QThreadPool::globalInstance()->waitForDone(5000);
        EXPECT_EQ(requests.load(), c.needPics ? 1 : 0);
    }
}

TEST_F(SandboxTest, FirstRunInstallsEveryFileAndReadsTheSettings) {
    const SandboxRecord& record = preparer.prepare();

    EXPECT_EQ(record.installed, kShippedFiles);
    EXPECT_TRUE(record.failed.isEmpty());
    for (const QString& name : kShippedFiles) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(readBytes(installed(name)), readBytes(bundle.path(name)));
    }
    // The shipped files have the shapes their readers take.
    EXPECT_TRUE(PropertyList::readFile(installed("JSPlist.bin")).value_or(QVariant()).typeId() == QMetaType::QVariantMap);
    EXPECT_TRUE(record.url2swfLoaded);
    EXPECT_EQ(url2swfConfig(), jsonObjectAt(bundle.path("url2swf.json")).toVariantMap());
    // Looks at the shipped data as well as the loading: an empty list would still pass the
    // comparison above, because both sides would be equally empty.
    EXPECT_FALSE(url2swfConfig().value("website_white_list").toString().isEmpty());
    EXPECT_TRUE(record.downloadCloudSettingLoaded);
    EXPECT_EQ(downloadCloudSetting().value("switch").toInt(), 0);
    EXPECT_FALSE(jsonObjectAt(bundle.path("global_player_configure.json")).value("version").toString().isEmpty());
    EXPECT_FALSE(jsonObjectAt(bundle.path("mac_main_menu_nav.json")).value("version").toString().isEmpty());
    EXPECT_TRUE(jsonObjectAt(bundle.path("mac_main_menu.json")).value("updateAt").isDouble());

    // The cloud refresh starts after its file is installed; the download check
    // comes last, with the setting already read.
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(playerConfigInstalledAtRefresh);
    EXPECT_EQ(checks, 1);
    // Were the check to run before the setting is loaded, the hook would have kept a map without
    // the shipped values.
    EXPECT_EQ(settingAtCheck, downloadCloudSetting());
}

TEST_F(SandboxTest, SameVersionWithEverythingInstalledCopiesNothing) {
    installAll();
    UserDefaults::standard().setObject(QString("4.2.0"), "CurrentVersion");
    const SandboxRecord& record = preparer.prepare();
    EXPECT_TRUE(record.installed.isEmpty());
    EXPECT_TRUE(record.failed.isEmpty());
    // The check and the refresh run even though nothing was copied, so they must not be tied to a
    // copy.
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(refreshes, 1);
}

// ---- The copy rule -------------------------------------------------------

TEST_F(SandboxTest, CopyRuleByMarker) {
    // Cut off inside the version text, so it does not parse although the beginning of a version
    // can be seen in it.
    const QByteArray broken = "{\"version\": \"1.0.";
    // The player configuration and the navigation menu go by a dotted version, the main menu by
    // the number in updateAt, and the policy and the download setting are kept as long as they
    // parse. The shipped copy wins when its marker is strictly higher, or when the installed copy
    // no longer parses and the shipped one does. A version missing on either side keeps the
    // installed copy. updateAt may be numeric text with a fraction: 100.5 is below 200, so that
    // menu is replaced.
    const struct {
        const char* name;
        const char* file;
        QByteArray installedCopy;
        QByteArray shippedCopy;
        bool replaced;
    } cases[] = {
        {"1.0.10 is above 1.0.9", "global_player_configure.json", json({{"version", "1.0.10"}}),
         json({{"version", "1.0.9"}}), false},
        {"older version", "global_player_configure.json", json({{"version", "1.0.2"}}), json({{"version", "1.0.3"}}),
         true},
        {"equal version", "global_player_configure.json", json({{"version", "1.0.3"}}), json({{"version", "1.0.3"}}),
         false},
        // In base 255 "2.0" would read 510, below 65,283.
        {"2.0 is above 1.0.3", "global_player_configure.json", json({{"version", "2.0"}}),
         json({{"version", "1.0.3"}}), false},
        // In base 255 both read 65,280.
        {"1.0.255 is below 1.1.0", "global_player_configure.json", json({{"version", "1.0.255"}}),
         json({{"version", "1.1.0"}}), true},
        {"installed without version", "global_player_configure.json", json({{"bitstreams", 1}}),
         json({{"version", "9.0.0"}}), false},
        {"shipped without version", "global_player_configure.json", json({{"version", "1.0.0"}}),
         json({{"bitstreams", 1}}), false},
        {"installed no longer parses", "global_player_configure.json", broken, json({{"version", "1.0.0"}}), true},
        {"installed is not an object", "global_player_configure.json", "[1, 2]", json({{"version", "1.0.0"}}), true},
        {"nav older", "mac_main_menu_nav.json", json({{"version", "1.0.0"}}), json({{"version", "1.0.1"}}), true},
        {"nav newer", "mac_main_menu_nav.json", json({{"version", "1.1.0"}}), json({{"version", "1.0.9"}}), false},
        {"menu older", "mac_main_menu.json", json({{"updateAt", 100}}), json({{"updateAt", 200}}), true},
        {"menu newer", "mac_main_menu.json", json({{"updateAt", 200}}), json({{"updateAt", 100}}), false},
        {"menu numeric text", "mac_main_menu.json", json({{"updateAt", "300"}}), json({{"updateAt", 200}}), false},
        {"menu numeric text, older", "mac_main_menu.json", json({{"updateAt", "100.5"}}), json({{"updateAt", 200}}),
         true},
        {"menu without updateAt", "mac_main_menu.json", json({{"menu", 1}}), json({{"updateAt", 200}}), false},
        {"policy however old", "url2swf.json", json({{"version", "0.0.1"}}), json({{"version", "9.9.9"}}), false},
        {"policy no longer parses", "url2swf.json", broken, json({{"version", "1.0.0"}}), true},
        {"download setting kept", "downloadCloudSetting.json", json({{"switch", 1}}), json({{"switch", 0}}), false},
        {"download setting no longer parses", "downloadCloudSetting.json", "", json({{"switch", 0}}), true},
        {"both broken: left alone", "global_player_configure.json", broken, broken, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHome caseHome;
        ResourceCopy caseBundle("4.2.0");
        ASSERT_TRUE(caseBundle.write(c.file, c.shippedCopy));
        ASSERT_TRUE(writeBytesTo(caseHome.appSupportPath() + c.file, c.installedCopy));
        // Equal to the version of the bundle, so the run counts as unchanged and the rule for the
        // file itself decides.
        UserDefaults::standard().setObject(QString("4.2.0"), "CurrentVersion");
        SandboxPreparer p;
        p.setPlayerConfigurationRefresh([] {});

        p.prepare();

        // The fallback text matches no row, so a file that has disappeared is told apart from an
        // empty one.
        const QByteArray now = readBytes(caseHome.appSupportPath() + c.file).value_or("missing");
        EXPECT_EQ(now, c.replaced ? c.shippedCopy : c.installedCopy);
        // The other files were not put in place and may be installed as well, so this looks for
        // one name and does not compare the whole list.
        EXPECT_EQ(p.record().installed.contains(c.file), c.replaced);
    }
}

TEST_F(SandboxTest, AFailedReplacementLeavesTheOldCopyInPlace) {
    installAll();
    // Has to be below the shipped version, otherwise prepare would have no reason to replace the
    // file and the failing writer would not be used.
    const QByteArray old = json({{"version", "1.0.0"}});
    ASSERT_TRUE(writeBytesTo(installed("global_player_configure.json"), old));
    UserDefaults::standard().setObject(QString("4.2.0"), "CurrentVersion");
    // Fails for one file and writes the others as usual, so the test can see that a single failure
    // does not spread.
    preparer.setFileWriter([](const QString& path, const QByteArray& data, QString* error) {
        if (path.endsWith("global_player_configure.json")) {
            *error = "disk full";
            return false;
        }
        return Utils::writeFileAtomically(path, data, error);
    });

    const SandboxRecord& record = preparer.prepare();

    EXPECT_EQ(record.failed, QStringList{"global_player_configure.json"});
    // Holds as long as the old copy is not removed before the new one has been written.
    EXPECT_EQ(readBytes(installed("global_player_configure.json")), old);
    // The rest of the procedure still ran.
    EXPECT_TRUE(record.downloadCloudSettingLoaded);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(UserDefaults::standard().stringForKey("CurrentVersion"), QString("4.2.0"));
}

TEST_F(SandboxTest, ADamagedConfigurationCopyIsKeptAsideNamedAndReplacedFromTheBundle) {
    enum class Damage { Random, Truncated, Empty, Folder, Unreadable };
    const struct {
        const char* name;
        Damage damage;
    } damages[] = {{"random", Damage::Random}, {"truncated", Damage::Truncated}, {"empty", Damage::Empty},
                   {"a folder", Damage::Folder}, {"unreadable", Damage::Unreadable}};
    // Goes through the five JSON files with each kind of damage. The store JSPlist.bin is left out
    // because it follows its own rules, tested separately below.
    for (const char* file : {"url2swf.json", "global_player_configure.json", "mac_main_menu.json",
                             "mac_main_menu_nav.json", "downloadCloudSetting.json"}) {
        for (const auto& d : damages) {
            // The owner of every file reads it whatever its mode says.
            if (d.damage == Damage::Unreadable && ::geteuid() == 0) continue;
            SCOPED_TRACE(std::string(file) + ", " + d.name);
            TestHome caseHome;
            ResourceCopy caseBundle("4.2.0");
            const QString path = caseHome.appSupportPath() + file;
            const QByteArray shipped = readBytes(caseBundle.path(file)).value();
            QByteArray kept;
            switch (d.damage) {
            case Damage::Random:
                // A fixed pattern instead of real random bytes, so that each run sees the same
                // content: i = 0 gives 13, and i = 1 gives 7932 % 256 = 252.
                for (int i = 0; i < 300; ++i) kept.append(char((i * 7919 + 13) % 256));
                break;
            case Damage::Truncated:
                // Half of a JSON object has lost its closing brace, so it cannot parse.
                kept = shipped.left(shipped.size() / 2);
                break;
            case Damage::Empty:
                break;
            case Damage::Folder:
                // A folder with content under the name of the file cannot be overwritten as a file
                // could, so it has to be moved aside as a whole.
                ASSERT_TRUE(QDir().mkpath(path + "/inside"));
                break;
            case Damage::Unreadable:
                // The content is intact and the permissions alone are wrong; it is remembered so
                // that the copy set aside can be compared with it.
                kept = shipped;
                break;
            }
            if (d.damage != Damage::Folder) {
                ASSERT_TRUE(writeBytesTo(path, kept));
            }
            if (d.damage == Damage::Unreadable) {
                // Done after writing, because the file could not be opened for writing once its
                // permissions are gone.
                ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
            }
            UserDefaults::standard().setObject(QString("4.2.0"), "CurrentVersion");
            SandboxPreparer p;
            p.setPlayerConfigurationRefresh([] {});
            LogCapture log;

            const SandboxRecord& record = p.prepare();

            EXPECT_EQ(readBytes(path), shipped);
            EXPECT_TRUE(record.installed.contains(file));
            const QString aside = path + ".corrupt";
            if (d.damage == Damage::Folder) {
                // The inner folder shows that the content moved along with the outer one and was
                // not deleted.
                EXPECT_TRUE(QFileInfo(aside + "/inside").isDir());
            } else {
                // The copy set aside may still lack the permissions taken away above, so they are
                // given back before it is read.
                QFile::setPermissions(aside, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                EXPECT_EQ(readBytes(aside), kept);
            }
            EXPECT_TRUE(log.contains(aside));
            // The loaded flag shows that the replacement happened before the settings were read,
            // within the same call of prepare.
            if (QString(file) == "url2swf.json") {
                EXPECT_TRUE(record.url2swfLoaded);
            }
            if (QString(file) == "downloadCloudSetting.json") {
                EXPECT_TRUE(record.downloadCloudSettingLoaded);
            }
        }
    }
}

TEST_F(SandboxTest, ScriptBridgeStore) {
    // Kept on the same version; a store that no longer reads is started afresh.
    UserDefaults::standard().setObject(QString("4.2.0"), "CurrentVersion");
    ASSERT_TRUE(writeBytesTo(installed("JSPlist.bin"), kOwnStore));
    preparer.prepare();
    EXPECT_EQ(readBytes(installed("JSPlist.bin")), kOwnStore);

    {
        // The tags are opened but not closed, so this does not read as a property list.
        ASSERT_TRUE(writeBytesTo(installed("JSPlist.bin"), "<plist><dict><key>"));
        LogCapture damageLog;
        // The same preparer is used again, so prepare has to look at the files afresh and not rely
        // on what its first call found.
        preparer.prepare();
        EXPECT_EQ(readBytes(installed("JSPlist.bin")), readBytes(bundle.path("JSPlist.bin")));
        // Masks the read bits of the group and of others; both must be clear, so a restored store
        // cannot be read by them.
        EXPECT_EQ(QFileInfo(installed("JSPlist.bin")).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                  QFileDevice::Permissions());
        // The damaged store is kept beside it, and said so.
        EXPECT_EQ(readBytes(installed("JSPlist.bin.corrupt")), QByteArray("<plist><dict><key>"));
        EXPECT_TRUE(damageLog.contains(installed("JSPlist.bin.corrupt")));
    }
    {
        // An empty store has nothing to keep, but is named.
        ASSERT_TRUE(writeBytesTo(installed("JSPlist.bin"), QByteArray()));
        LogCapture emptyLog;
        preparer.prepare();
        EXPECT_EQ(readBytes(installed("JSPlist.bin")), readBytes(bundle.path("JSPlist.bin")));
        EXPECT_TRUE(emptyLog.contains(installed("JSPlist.bin") + " is empty"));
    }

    // On an upgrade whose copy fails, the old store does not survive.
    ASSERT_TRUE(writeBytesTo(installed("JSPlist.bin"), kOwnStore));
    // Below the 4.2.0 of the bundle, so this is a version change, on which the store is replaced
    // although it still parses.
    UserDefaults::standard().setObject(QString("4.1.0"), "CurrentVersion");
    preparer.setFileWriter([](const QString& path, const QByteArray& data, QString* error) {
        // Refuses the store before anything is written and passes the other files to the normal
        // writer.
        return !path.endsWith("JSPlist.bin") && Utils::writeFileAtomically(path, data, error);
    });
    LogCapture log;
    preparer.prepare();
    // The opposite of the rule for the configuration files, whose old copy stays when its
    // replacement fails. Code that copies both kinds has to keep the two rules apart.
    EXPECT_FALSE(QFileInfo::exists(installed("JSPlist.bin")));
    EXPECT_TRUE(log.contains("copyJSPlistToLibrary:"));
}

// ---- Deferred steps ------------------------------------------------------

TEST_F(SandboxTest, ChannelNavigationRefreshRunsLaterOnABackgroundQueue) {
    // Both flags start at the value that fails the test, so the hook must really have run to
    // change them.
    std::atomic<bool> ran{false};
    std::atomic<bool> onMain{true};
    // A delay above zero lets the check right after prepare still find ran false; without one the
    // hook could already have run on its own thread.
    preparer.setChannelNavigationDelayMs(30);
    preparer.setChannelNavigationRefresh([&] {
        // Written before ran, so the value is settled once the test sees ran become true.
        onMain = isMainThread();
        ran = true;
    });

    EXPECT_TRUE(preparer.prepare().channelNavigationRefreshScheduled);
    EXPECT_FALSE(ran.load());
    ASSERT_TRUE(waitFor([&] { return ran.load(); }));
    EXPECT_FALSE(onMain.load());
}

TEST_F(SandboxTest, StartsThePlayerConfigurationRefreshByDefault) {
    // Has to exist before prepare is called, because the default refresh sends a request that the
    // simulator must receive.
    SimulatorHosts hosts;
    // A new preparer is needed, as the one in the fixture has a counter in place of the default
    // refresh.
    SandboxPreparer p;
    p.prepare();
    ASSERT_TRUE(waitFor([&] { return !hosts.sim.requestsTo(SimConfigModule::kPlayerConfigurePath).empty(); }));
    // Lets the refresh finish before the simulated hosts are destroyed at the end of the test.
    QThreadPool::globalInstance()->waitForDone(5000);
}

}  // namespace
