#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// What one start's version bookkeeping and configuration copies did.
struct SandboxRecord {
    enum class Run { FirstRun, SameVersion, VersionChanged };

    Run run = Run::FirstRun;
    QString currentVersion;   // the bundle's short version
    QString previousVersion;  // "CurrentVersion" before this start; empty on a first run
    bool upgrade = false;     // the version changed (a downgrade included)
    bool fromBelow410 = false;  // "NEED_DOWNLOAD_PICS" set, recent play records to be requested
    bool fromBelow420 = false;  // isUpgradedFromPre420
    QStringList installed;    // files copied from the bundle, in order
    QStringList failed;       // files whose copy failed
    bool url2swfLoaded = false;
    bool downloadCloudSettingLoaded = false;
    bool channelNavigationRefreshScheduled = false;
};

// At every start, before the app-wide objects exist: records which version ran
// last, performs the one-time upgrade steps and installs the configuration
// files shipped in the bundle into the application-support folder. Later
// subsystems' steps are hooks the application delegate sets.
class SandboxPreparer {
public:
    using Hook = std::function<void()>;
    // (path, bytes, error text) -> written; the default replaces the file atomically.
    using FileWriter = std::function<bool(const QString& path, const QByteArray& data, QString* error)>;

    static constexpr int kChannelNavigationDelayMs = 180 * 1000;

    SandboxPreparer();

    // Called at the end of prepare(), on the main thread (the delegate's checkSupportDownload).
    void setCheckSupportDownload(Hook hook) { m_checkSupportDownload = std::move(hook); }
    // Called after the player configuration is installed; the default starts
    // CloudConfigureManager::instance()'s refresh from the network.
    void setPlayerConfigurationRefresh(Hook hook) { m_playerConfigurationRefresh = std::move(hook); }
    // Run on a global background queue kChannelNavigationDelayMs after
    // prepare() (the channel navigation's refresh from the network).
    void setChannelNavigationRefresh(Hook hook) { m_channelNavigationRefresh = std::move(hook); }
    // Run on a global background queue by issuePendingPlayRecordRequest()
    // after an upgrade from below "4.1.0" (the recent play records, flag 0,
    // login status 0).
    void setRecentPlayRecordRequest(Hook hook) { m_recentPlayRecordRequest = std::move(hook); }
    void setChannelNavigationDelayMs(int ms) { m_channelNavigationDelayMs = ms; }
    void setFileWriter(FileWriter writer);

    // The whole procedure, in order; main thread.
    const SandboxRecord& prepare();
    // Once the play-record engine exists (right after prepareGlobalData):
    // issues the upgrade's play-record request, once; later calls do nothing.
    void issuePendingPlayRecordRequest();
    bool hasPendingPlayRecordRequest() const { return m_playRecordRequestPending; }
    const SandboxRecord& record() const { return m_record; }

    // The steps.
    void copyJSPlistToLibrary(bool replace);
    // The copy rule with "version" (compared component by component) or
    // "updateAt" (as a number) as the marker. An installed copy that no longer
    // reads is replaced whatever `compare` says. False when a copy failed.
    bool copyResource(const QString& name, const QString& dest, bool compareVersion);
    bool copyResourceByTimestamp(const QString& name, const QString& dest, bool compareTimestamp);
    void copyURL2SWFJsonToLibrary();
    void copyPlayerConfigurationToLibrary();
    void copyMainMenuJsonToLibrary();
    void copyDownloadConfigToLibrary();

private:
    enum class Marker { Version, UpdateAt };
    bool copyByRule(const QString& name, const QString& dest, Marker marker, bool compare);
    bool install(const QString& name, const QString& dest);
    static QString installedPath(const QString& name);

    SandboxRecord m_record;
    bool m_playRecordRequestPending = false;
    int m_channelNavigationDelayMs = kChannelNavigationDelayMs;
    Hook m_checkSupportDownload;
    Hook m_playerConfigurationRefresh;
    Hook m_channelNavigationRefresh;
    Hook m_recentPlayRecordRequest;
    FileWriter m_writer;
};
