#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>

// Sends the report of the previous run's crash: at start-up the crash event
// goes to the usage statistics, and a little later the report and the tail of
// the base log are zipped and posted to the crash-report host. A report stays
// pending until an upload of it succeeded, but not for ever: after
// kMaxFailedUploads failed uploads, or once older than kMaxReportAgeDays, it
// is dropped with a log line.
class CrashReportEngine {
public:
    static CrashReportEngine& sharedBugReportEngine();

    static constexpr int kCollectionDelayMs = 5000;
    static constexpr qint64 kBaseLogTailBytes = 204800;
    static constexpr int kUploadTimeoutMs = 100 * 1000;
    static constexpr int kMaxFailedUploads = 3;
    static constexpr int kMaxReportAgeDays = 7;
    static const QByteArray kBoundary;
    // User default holding the nine-character salt the service checks "mkey" with.
    static const QString kSaltDefaultsKey;

    // Start-up entry, on a global background queue: reports past their age
    // are dropped; when a report is pending the collection is scheduled after
    // the collection delay, and the crash event is sent unless every pending
    // report was counted at an earlier start; crash recording is enabled in
    // any case.
    void dealWithCrash();

    // The collection and upload of the pending report. Blocks on the upload:
    // background threads only. True when uploaded, and only then purged; a
    // failed upload is counted against each report it carried. A pending
    // report without data is purged as there is nothing to send.
    bool collectAndUploadPendingReport();

    // Posts the archive; blocks until the reply (background threads only).
    // False when the file is missing or unreadable, on a transfer failure or
    // on a status other than 2xx.
    bool startCrashReport(const QString& archivePath);

    // The upload body: the file part "velm_f" named by the archive's path,
    // the archive's bytes, then the "mkey" field with the key.
    static QByteArray makePreFileData(const QString& archivePath, const QByteArray& boundary);
    static QByteArray makePostFileData(const QString& key, const QByteArray& boundary);
    // MD5 of the archive's file name followed by the salt.
    static QString crashReportKey(const QString& archiveFileName);
    static QString crashReportSalt();
    // "Mac_<system>_<version>_<channel>_<date>", blanks turned into "_" and
    // path separators kept out.
    static QString collectionFolderName(const QString& systemVersion, const QString& version,
                                        const QString& channelId, const QDateTime& when);
    // Where the crash reporter keeps its reports.
    static QString reportsFolder();

    void setCollectionDelayMs(int ms) { m_delayMs = ms; }
    void setClock(std::function<QDateTime()> clock);
    // Called on the collecting thread when a scheduled collection ended.
    void setCollectionFinishedHandler(std::function<void(bool uploaded)> handler);

private:
    CrashReportEngine() = default;
    QDateTime now() const;
    // Failed uploads per pending report, by file name.
    static QString failedUploadsFilePath();
    static QMap<QString, int> failedUploads();
    static void setFailedUploads(const QMap<QString, int>& counts);
    void dropExpiredReports();
    void noteFailedUpload(const QStringList& reports);

    std::atomic<int> m_delayMs{kCollectionDelayMs};
    std::atomic<bool> m_collecting{false};
    mutable std::mutex m_mutex;
    std::function<QDateTime()> m_clock;
    std::function<void(bool)> m_finished;
};
