#pragma once

#include "download/DownloadDetails.h"
#include "download/KWDownloadOperation.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DownloadDataStore;
class OldDownloadListImporter;
class SerialQueue;
class VexoBinding;

// Notifications of the download engine (platform/NotificationCenter). The
// events are posted on the main thread, with the record under "downloaddetail"
// (a DownloadDetailsPtr in a QVariant).
namespace DownloadNotification {
inline constexpr const char* kAddToDownloadListComplete = "kAddToDownloadListComplete";  // {"isDuplicate": bool}
inline constexpr const char* kDownloadCompleted = "kDownloadCompleted";  // + "isPopupDownloadNotification"
inline constexpr const char* kDownloadError = "kDownloadError";
inline constexpr const char* kDownloadProcess = "kDownloadProcess";
inline constexpr const char* kDownloadDeleted = "kDownloadDeleted";
// Posted by the settings window after it wrote the download settings.
inline constexpr const char* kDownloadSettingChanged = "kDownloadSettingChanged";
inline constexpr const char* kDetailKey = "downloaddetail";
// A request of an earlier run prepared again: nothing is announced for it.
inline constexpr const char* kReplayedRequestKey = "isReplayed";
}  // namespace DownloadNotification

// The application's one queue of downloads: which tasks run (at most the
// concurrency setting), wait or stay paused; the library's reports; new
// tasks; batch commands, deletion and start-up recovery; the list queries.
// Main thread, apart from `prepareToDownload` (a worker, one request at a
// time), `autoStartDownload` and `importFromOldDB` (any thread). The queue
// is guarded by one recursive lock; nothing holding it waits on the library
// or the disk.
class DownloadManager : public QObject {
    Q_OBJECT
public:
    // What the manager is given by the program.
    struct Services {
        VexoBinding* binding = nullptr;
        QString downloadFolder;  // ends with "/"
        QString deviceId;
        std::function<DownloadUserState()> user;
        // The download settings ("autoDownload", "downloadNotify",
        // "concurrenceDownloadNum", "downloadBitStream").
        std::function<QVariantMap()> settings;
        // Offline download is available in this run.
        std::function<bool()> available;
        // The download-end ping-back.
        std::function<void(const QVariantMap&)> sendDownloadEndLog;
        // A synchronous album-information query (worker threads).
        std::function<std::optional<QJsonObject>(const QString& albumId)> albumInfo;
        // A synchronous query of an album's video list (worker threads); by
        // default the album-information service.
        std::function<std::optional<QJsonArray>(const QString& albumId)> vidList;
        // Fetches a thumbnail address; `done` gets the body or nothing (main thread).
        std::function<void(const QString& url, std::function<void(std::optional<QByteArray>)> done)> fetchImage;
        // Milliseconds of a steady clock, for the progress writes.
        std::function<qint64()> clockMs;
    };

    // Progress reaches the store at most this often.
    static constexpr qint64 kProgressWriteIntervalMs = 3000;

    DownloadManager(DownloadDataStore* store, Services services, QObject* parent = nullptr);
    ~DownloadManager() override;

    // The manager the program made; null before.
    static DownloadManager* sharedDownloadManager();
    static void setSharedDownloadManager(DownloadManager* manager);

    DownloadDataStore* store() const { return m_store; }
    QString downloadFolder() const { return m_services.downloadFolder; }

    // ---- Settings -----------------------------------------------------------
    void downloadSettingChanged();
    void setMaxConcurrentCount(int count);
    int maxConcurrentCount() const;
    int bitStream() const;
    bool isAutoDownload() const;
    bool isPopupDownloadNotification() const;

    // ---- Queue and task control ----------------------------------------------
    void addDonwloadTask(const DownloadDetailsPtr& record);
    void startDownload(const DownloadDetailsPtr& record);
    void pauseDownload(const DownloadDetailsPtr& record, bool byUser);
    void autoStartDownloadNextVideo();
    void speedDownload(const DownloadDetailsPtr& record);
    // The records in each array, in array order.
    DownloadDetailsList pendingRecords() const;
    DownloadDetailsList downloadingRecords() const;
    DownloadDetailsList pausedRecords() const;
    // The record the manager holds for the key "albumId_tvid"; null if none.
    DownloadDetailsPtr detailsForKey(const QString& key) const;
    bool isMultiItemsOperation() const;

    // ---- New tasks -------------------------------------------------------------
    // {"task": [task dictionaries], "isFromOldDB": any}. Blocks on the album
    // service: worker threads only. Answers whether every task was taken
    // over (stored, or already there).
    bool prepareToDownload(const QVariantMap& request);
    std::optional<QJsonArray> getVidListByAlbumId(const QString& albumId) const;
    std::optional<QString> matchVidFromList(const QJsonArray& list, const QString& tvid) const;
    // Where a task's file goes: the name with "/" replaced by blanks and the
    // tvid, so two episodes of the same name never share a file.
    QString filePathForTask(const QVariantMap& task) const;
    // That file's name, without the folder.
    static QString fileNameForTask(const QVariantMap& task);

    // ---- Grouping ------------------------------------------------------------------
    static DownloadGroupedList prepareGroupArrary(const DownloadDetailsList& records);

    // ---- Batch commands, deletion, start-up and shutdown ----------------------------
    void deleteDownload(const DownloadDetailsPtr& record);
    void deleteDownload(const DownloadDetailsPtr& record, bool deleteFiles);
    void startDownloadWithMultiItems(const DownloadGroupedList& items, bool allSelected);
    void pauseDownloadWithMultiItems(const DownloadGroupedList& items, bool allSelected);
    void deleteDownloadWithMultiItems(const DownloadGroupedList& items, bool allSelected);
    // Unfinished records become "stopped by exit" and, with "autoDownload",
    // are queued again before it returns, oldest first. Any thread.
    void autoStartDownload();
    // Finished records whose file is gone are shown as failed (in memory).
    // Part of the start-up recovery; any thread.
    void markFinishedWithoutFile();
    // Shuts the library down; at termination, before saveDB.
    void stopAllDownloads();
    QString vexoVersion() const;

    // ---- Queries, speed, thumbnails ----------------------------------------------------
    DownloadDetailsList allDownloadVideos() const;
    DownloadGroupedList allDownloadVideosGrouped() const;
    DownloadGroupedList getAllDownloadVideosSortByItem(int sortItem, bool ascending) const;
    DownloadGroupedList getDownloadDetailsByStatus(int status) const;
    DownloadGroupedList getDownloadDetailsByStatusSortByItem(int status, int sortItem, bool ascending) const;
    DownloadGroupedList getDownloadDetailsByStatusAndCategoryId(int status, qint64 categoryId, bool isOtherCategory) const;
    DownloadGroupedList getDownloadDetailsByStatusAndCategoryIdSortByItem(int status, qint64 categoryId, int sortItem, bool ascending,
                                                   bool isOtherCategory) const;
    DownloadGroupedList getDownloadDetailsByCategoryId(qint64 categoryId) const;
    std::optional<DownloadDetailsList> getDownloadDetailsByEqualStatus(int status, qint64 categoryId,
                                                                       const QString& albumId, int sortItem) const;
    std::optional<DownloadDetailsList> getAllDownloadDetailsWithCategoryId(qint64 categoryId, const QString& albumId,
                                                                           int sortItem) const;
    int getDownloadCountByStatus(int status) const;
    int getDownloadCountByStatusAndCategoryId(int status, qint64 categoryId, bool isOtherCategory) const;
    double allDownloadVideoSize() const;
    // The sum of the running tasks' speeds.
    double averageDownloadSpeed() const;
    void saveDB();
    // Fetches the record's thumbnail beside its file when it is missing; returns at once.
    void downloadPic(const DownloadDetailsPtr& record);
    // The thumbnail of a record: its file path with "jpg" in place of "rvf".
    static QString thumbnailPath(const QString& filePath);
    // The picture address asked for: "_116_65" before the last ".jpg".
    static QString thumbnailUrl(const QString& picURL);

    // ---- Import of the previous client's list -----------------------------------------
    // Queues the one-time import of "down.db"; returns at once.
    void importFromOldDB();
    // Waits until the queued import has run (tests, shutdown).
    bool waitForImport(int timeoutMs = -1);

    // ---- The library's reports -----------------------------------------------------------
    void onComplete(const KWDownloadOperation::Ptr& operation);
    void onError(const KWDownloadOperation::Ptr& operation, const DownloadError& error);
    void onProcess(const KWDownloadOperation::Ptr& operation, quint64 total, quint64 position);

    // True when `path` lies inside the download folder (compared by component).
    bool isInDownloadFolder(const QString& path) const;

private:
    using OpList = QList<KWDownloadOperation::Ptr>;
    KWDownloadOperation::Ptr takeFrom(OpList& list, const DownloadDetailsPtr& record);
    static int indexIn(const OpList& list, const DownloadDetailsPtr& record);
    void startDownloadOpertation(const KWDownloadOperation::Ptr& operation);
    void setEntry(const DownloadDetailsPtr& record);
    void removeFiles(const DownloadDetailsPtr& record);
    void sendEndLog(const DownloadDetailsPtr& record, const QString& result);
    void postEvent(const char* name, const DownloadDetailsPtr& record, const QVariantMap& extra = {});
    int freeSlots() const;
    qint64 nowMs() const;
    KWDownloadOperation::Environment operationEnvironment() const;
    DownloadGroupedList grouped(const std::optional<DownloadDetailsList>& list) const;

    DownloadDataStore* m_store;
    Services m_services;
    mutable std::recursive_mutex m_lock;
    OpList m_pendingOPArray;
    OpList m_downloadingOPArray;
    OpList m_pausedOPArray;
    QMap<QString, DownloadDetailsPtr> m_downloadDetailsDic;
    int m_maxConcurrentCount = 0;
    int m_bitStream = 0;
    bool m_isAutoDownload = false;
    bool m_isPopupDownloadNotification = false;
    std::atomic<bool> m_isAutoStartDownloadNextVideo{true};
    bool m_isMultiItemsOperation = false;
    bool m_isDownloadNextItem = true;
    qint64 m_updateDBTime = 0;
    std::mutex m_prepareMutex;
    std::unique_ptr<SerialQueue> m_importQueue;
    std::unique_ptr<SerialQueue> m_fileQueue;
};

Q_DECLARE_METATYPE(DownloadDetailsPtr)
