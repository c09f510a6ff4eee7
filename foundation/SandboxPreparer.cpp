/*
 * Compares the stored version with the bundle's at start, then copies shipped configuration files
 * over installed ones that are absent, unreadable or, for some files, older. prepare() drives it:
 * the version branch sets the flags, the copy steps fill m_record, and the current version is
 * stored last. JSON files go through copyByRule(), the property list through its own rule, and
 * both end in install(), which writes through m_writer. The play-record request is only marked as
 * pending; issuePendingPlayRecordRequest() has to be called afterwards to send it.
 */
#include "foundation/SandboxPreparer.h"

#include "foundation/AppGlobals.h"
#include "foundation/AppLog.h"
#include "platform/Bundle.h"
#include "foundation/CloudConfigureManager.h"
#include "platform/DamagedFile.h"
#include "platform/Dispatch.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "foundation/Utils.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

const QString kJSPlist = QStringLiteral("JSPlist.bin");
const QString kUrl2swf = QStringLiteral("url2swf.json");
const QString kPlayerConfigure = QStringLiteral("global_player_configure.json");
const QString kMainMenu = QStringLiteral("mac_main_menu.json");
const QString kMainMenuNav = QStringLiteral("mac_main_menu_nav.json");
const QString kDownloadCloudSetting = QStringLiteral("downloadCloudSetting.json");

// An empty file fails in the parser, so it gives no object just like a missing one. `error` is
// written only on failure.
std::optional<QJsonObject> readJsonObject(const QString& path, QString* error = nullptr) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error) *error = parseError.errorString();
        return std::nullopt;
    }
    // A file holding `[1,2]` parses without error, yet has no keys to look up.
    if (!doc.isObject()) {
        if (error) *error = QStringLiteral("top-level value is not an object");
        return std::nullopt;
    }
    return doc.object();
}

bool isPropertyListDictionary(const QString& path) {
    const std::optional<QVariant> root = PropertyList::readFile(path);
    return root && root->typeId() == QMetaType::QVariantMap;
}

// A numeric version such as 3 becomes "3", so it can be compared with a textual one. Any other
// kind of value counts as having no marker.
std::optional<QString> versionMarker(const QJsonObject& object) {
    const QJsonValue value = object.value(QLatin1String("version"));
    if (value.isString()) return value.toString();
    if (value.isDouble()) return value.toVariant().toString();
    return std::nullopt;
}

// Accepts 1700 as well as " 1700 "; text that is not a number gives no marker, which makes
// copyByRule() keep the installed file.
std::optional<double> timestampMarker(const QJsonObject& object) {
    const QJsonValue value = object.value(QLatin1String("updateAt"));
    if (value.isDouble()) return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok) return number;
    }
    return std::nullopt;
}

SandboxPreparer::FileWriter defaultWriter() {
    return [](const QString& path, const QByteArray& data, QString* error) {
        return Utils::writeFileAtomically(path, data, error);
    };
}

}  // namespace

SandboxPreparer::SandboxPreparer() : m_writer(defaultWriter()) {
    m_playerConfigurationRefresh = [] { CloudConfigureManager::instance().getUpdateInfoFromNet(); };
}

// An empty function falls back to the default, so install() can call m_writer without testing it.
void SandboxPreparer::setFileWriter(FileWriter writer) { m_writer = writer ? std::move(writer) : defaultWriter(); }

QString SandboxPreparer::installedPath(const QString& name) { return Utils::ZvdDocumentPath() + name; }

// The record is rebuilt on each call, so the returned reference shows the latest run only.
// m_playRecordRequestPending is not part of it and stays set until the request is issued.
const SandboxRecord& SandboxPreparer::prepare() {
    m_record = SandboxRecord();
    const QString current = Bundle::main().shortVersion();
    UserDefaults& defaults = UserDefaults::standard();
    const QVariant stored = defaults.objectForKey(QStringLiteral("CurrentVersion"));
    // A stored value that is not text is treated as absent, which leads to the first-run branch.
    const QString previous = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    m_record.currentVersion = current;
    m_record.previousVersion = previous;

    if (previous.isEmpty()) {
        m_record.run = SandboxRecord::Run::FirstRun;
        isNewVersionRun = true;
        isUpgradedFromPre420 = false;
    } else if (Utils::compareVersion(previous, current) != 0) {
        m_record.run = SandboxRecord::Run::VersionChanged;
        m_record.upgrade = true;
        isNewVersionRun = true;
        // Coming from "4.0.9" sets both the 4.1.0 and the 4.2.0 flag; coming from "4.1.5" sets
        // only the latter.
        if (Utils::compareVersion(previous, QStringLiteral("4.1.0")) < 0) {
            m_record.fromBelow410 = true;
            defaults.setObject(true, QStringLiteral("NEED_DOWNLOAD_PICS"));
            // The play-record engine does not exist yet: the delegate issues it after prepareGlobalData.
            m_playRecordRequestPending = true;
        }
        m_record.fromBelow420 = Utils::compareVersion(previous, QStringLiteral("4.2.0")) < 0;
        isUpgradedFromPre420 = m_record.fromBelow420;
    } else {
        m_record.run = SandboxRecord::Run::SameVersion;
        isNewVersionRun = false;
        isUpgradedFromPre420 = false;
    }

    // `upgrade` is false on a first run too, so a readable store already in the folder is kept
    // then; only a version change forces the replacement.
    copyJSPlistToLibrary(m_record.upgrade);
    copyURL2SWFJsonToLibrary();
    copyPlayerConfigurationToLibrary();
    copyMainMenuJsonToLibrary();
    copyDownloadConfigToLibrary();
    if (m_checkSupportDownload) m_checkSupportDownload();

    // Stored after the steps above: a start that ends before this point leaves the old version in
    // place, and the next start takes the same branch again.
    defaults.setObject(current, QStringLiteral("CurrentVersion"));
    defaults.synchronize();

    qCInfo(lcApp).noquote() << QStringLiteral("prepareSandbox version:%1 previous:%2 installed:%3")
                                   .arg(current, previous.isEmpty() ? QStringLiteral("none") : previous,
                                        m_record.installed.isEmpty() ? QStringLiteral("none")
                                                                     : m_record.installed.join(QLatin1Char(',')));
    return m_record;
}

void SandboxPreparer::issuePendingPlayRecordRequest() {
    // Without a hook the mark stays set, so a later call can still issue the request. With one,
    // the mark is cleared before dispatching, so a repeated call finds nothing to do.
    if (!m_playRecordRequestPending || !m_recentPlayRecordRequest) return;
    m_playRecordRequestPending = false;
    dispatchGlobal(m_recentPlayRecordRequest);
}

// Every copy from the bundle passes through here, so `installed` and `failed` in the record list
// the files in the order they were tried. An unreadable resource never reaches the writer and
// leaves `dest` untouched.
bool SandboxPreparer::install(const QString& name, const QString& dest) {
    QFile source(Bundle::main().pathForResource(name));
    QString error;
    bool ok = source.open(QIODevice::ReadOnly);
    if (!ok) {
        error = source.errorString();
    } else {
        ok = m_writer(dest, source.readAll(), &error);
    }
    if (ok) {
        m_record.installed << name;
    } else {
        m_record.failed << name;
        qCWarning(lcApp).noquote() << QStringLiteral("install %1 failed: %2").arg(name, error);
    }
    return ok;
}

// Copies when asked to replace or when no store exists; otherwise a readable store is left alone,
// since this file has no version or time marker to compare. The damage check is skipped when a
// copy is due anyway, and also when the bundle's own store does not read, as there would be
// nothing better to install.
void SandboxPreparer::copyJSPlistToLibrary(bool replace) {
    const QString dest = installedPath(kJSPlist);
    bool copy = replace || !QFileInfo::exists(dest);
    // A store that no longer reads is started afresh from the bundle's; the
    // damaged one is kept beside it.
    if (!copy && !isPropertyListDictionary(dest) && isPropertyListDictionary(Bundle::main().pathForResource(kJSPlist))) {
        const QFileInfo info(dest);
        // An empty file has no content worth keeping, so it is overwritten directly instead of
        // being moved aside.
        if (info.isFile() && info.size() == 0) {
            qCWarning(lcApp).noquote() << QStringLiteral("%1 is empty; the bundle's store takes its place").arg(dest);
        } else if (DamagedFile::moveAside(dest, info.isFile() ? QStringLiteral("not a property-list dictionary")
                                                                : QStringLiteral("not a file"))
                       .isEmpty()) {
            // The damaged store could not be moved aside, so it is left where it is rather than
            // overwritten.
            return;
        }
        copy = true;
    }
    if (!copy) return;
    if (install(kJSPlist, dest)) {
        // Narrows access to the owner alone, whatever permissions the writer gave the new file.
        QFile::setPermissions(dest, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return;
    }
    qCWarning(lcApp).noquote() << QStringLiteral("copyJSPlistToLibrary:%1").arg(QStringLiteral("copy of the bundle's store failed"));
    // The previous version's store must not outlive an upgrade.
    if (replace) QFile::remove(dest);
}

bool SandboxPreparer::copyResource(const QString& name, const QString& dest, bool compareVersion) {
    return copyByRule(name, dest, Marker::Version, compareVersion);
}

bool SandboxPreparer::copyResourceByTimestamp(const QString& name, const QString& dest, bool compareTimestamp) {
    return copyByRule(name, dest, Marker::UpdateAt, compareTimestamp);
}

// Decides between keeping and installing. True means that nothing failed, not that a file was
// copied: an up-to-date or unmarked installed file also returns true. With `compare` false, a
// readable installed file is kept even when the bundle's is newer.
bool SandboxPreparer::copyByRule(const QString& name, const QString& dest, Marker marker, bool compare) {
    if (!QFileInfo::exists(dest)) return install(name, dest);

    const std::optional<QJsonObject> shipped = readJsonObject(Bundle::main().pathForResource(name));
    QString damage;
    const std::optional<QJsonObject> installed = readJsonObject(dest, &damage);
    // An installed copy that no longer reads would be read as missing for
    // good; it is kept aside (and named in the log) and the bundle's copy
    // takes its place.
    if (!installed) {
        // With no readable copy in the bundle either, the damaged file stays, since replacing it
        // would gain nothing.
        if (!shipped) return true;
        // Replaces the error from reading, which for a directory would only say that it could not
        // be opened, with a clearer reason for the kept copy.
        if (!QFileInfo(dest).isFile()) damage = QStringLiteral("not a file");
        else if (damage.isEmpty() || QFileInfo(dest).size() == 0) damage = QStringLiteral("empty");
        // Installing now would overwrite the only copy of the damaged file, so a failed move ends
        // here and is reported as a failure.
        if (DamagedFile::moveAside(dest, damage).isEmpty()) return false;
        return install(name, dest);
    }
    if (!compare || !shipped) return true;

    bool older = false;
    if (marker == Marker::Version) {
        const auto installedVersion = versionMarker(*installed);
        const auto shippedVersion = versionMarker(*shipped);
        // Without a marker on both sides there is no order between the files, so the installed one
        // wins.
        if (!installedVersion || !shippedVersion) return true;
        // Versions compare by component: installed "1.9" against shipped "1.10" is older, because
        // 9 is less than 10. Equal versions are not copied again.
        older = Utils::compareVersion(*installedVersion, *shippedVersion) < 0;
    } else {
        const auto installedAt = timestampMarker(*installed);
        const auto shippedAt = timestampMarker(*shipped);
        if (!installedAt || !shippedAt) return true;
        older = *installedAt < *shippedAt;
    }
    // Written over the old copy, which stays in place when the write fails.
    return older ? install(name, dest) : true;
}

void SandboxPreparer::copyURL2SWFJsonToLibrary() {
    const QString dest = installedPath(kUrl2swf);
    copyResource(kUrl2swf, dest, false);
    QString error;
    // Read back from the installed file rather than the bundle, so an existing copy takes effect
    // and a failed installation shows up here.
    const std::optional<QJsonObject> policy = readJsonObject(dest, &error);
    if (!policy) {
        qCWarning(lcApp).noquote() << QStringLiteral("copyURL2SWFJsonToLibrary JSONObjectWithData error: %1").arg(error);
        // An empty map is published so that readers do not go on using settings from an earlier
        // call.
        setUrl2swfConfig(QVariantMap());
        return;
    }
    setUrl2swfConfig(policy->toVariantMap());
    m_record.url2swfLoaded = true;
}

void SandboxPreparer::copyPlayerConfigurationToLibrary() {
    copyResource(kPlayerConfigure, installedPath(kPlayerConfigure), true);
    // Runs after the copy so that a local file is in place first, and regardless of whether the
    // copy succeeded.
    if (m_playerConfigurationRefresh) m_playerConfigurationRefresh();
}

void SandboxPreparer::copyMainMenuJsonToLibrary() {
    copyResourceByTimestamp(kMainMenu, installedPath(kMainMenu), true);
    copyResource(kMainMenuNav, installedPath(kMainMenuNav), true);
    if (!m_channelNavigationRefresh) return;
    // The closure holds its own copy of the hook, so the delayed call needs neither this object
    // nor the hook that is set by then.
    Hook refresh = m_channelNavigationRefresh;
    // The delay is counted on the main queue, and only then does the work move to a background
    // queue, which keeps the hook off the main thread.
    dispatchMainAfter(m_channelNavigationDelayMs, [refresh] { dispatchGlobal(refresh); });
    m_record.channelNavigationRefreshScheduled = true;
}

// Follows the url2swf step: an installed file is kept without comparing versions, and whatever can
// be read from it is published, or an empty map if nothing can.
void SandboxPreparer::copyDownloadConfigToLibrary() {
    const QString dest = installedPath(kDownloadCloudSetting);
    copyResource(kDownloadCloudSetting, dest, false);
    QString error;
    const std::optional<QJsonObject> setting = readJsonObject(dest, &error);
    if (!setting) {
        qCWarning(lcApp).noquote() << QStringLiteral("copyDownloadConfigToLibrary JSONObjectWithData error: %1").arg(error);
        setDownloadCloudSetting(QVariantMap());
        return;
    }
    setDownloadCloudSetting(setting->toVariantMap());
    m_record.downloadCloudSettingLoaded = true;
}
