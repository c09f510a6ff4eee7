#pragma once

#include "download/DownloadDetails.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <vector>

class SerialQueue;
class SqliteDatabase;

// The download records, kept in "Download.sqlite" (table "ZDOWNLOADDETAILS",
// one "Z"+upper-case column per attribute, as the older products wrote it).
// Every record is loaded at opening and held as one shared object per row;
// queries answer from memory, and each change is written to the file on the
// store's own thread in the order made, so no caller waits on the disk.
// Every operation runs under one store lock; any thread may call.
class DownloadDataStore {
public:
    static constexpr const char* kFileName = "Download.sqlite";
    static constexpr const char* kTable = "ZDOWNLOADDETAILS";

    // Opens (or creates) the store in `downloadFolder`; a failure is logged
    // and the store works in memory.
    explicit DownloadDataStore(const QString& downloadFolder);
    ~DownloadDataStore();
    DownloadDataStore(const DownloadDataStore&) = delete;
    DownloadDataStore& operator=(const DownloadDataStore&) = delete;

    static QString downloadDataFilename() { return kFileName; }
    QString path() const { return m_path; }
    bool isOpen() const;

    // The record with the task's "tv_id" when one exists (`isDuplicate` set,
    // never cleared), else a new one filled from the task and stored.
    DownloadDetailsPtr createDownloadDetails(const QVariantMap& task, bool* isDuplicate);
    // Writes `downloadLen`, `currentStatus` and `fileLen` of every record with
    // the same album id and tvid.
    void updateDownloadDetails(const DownloadDetailsPtr& record);
    void deleteDownloadDetails(const DownloadDetailsPtr& record);

    // Sorted by album name descending, then add time ascending.
    DownloadDetailsList allDownloadVideos() const;
    // Sort key 0 album name, else add time.
    DownloadDetailsList getAllDownloadVideosSortByItem(int sortItem, bool ascending) const;
    // Status filters 1, 2, 5 (at most that status), 6 (completed), 9 (all);
    // any other filter answers nothing (logged).
    std::optional<DownloadDetailsList> getDownloadDetailsByStatus(int statusFilter) const;
    std::optional<DownloadDetailsList> getDownloadDetailsByStatusSortByItem(int statusFilter, int sortItem, bool ascending) const;
    std::optional<DownloadDetailsList> getDownloadDetailsByStatusAndCategoryId(int statusFilter, qint64 categoryId,
                                                                  bool isOtherCategory) const;
    std::optional<DownloadDetailsList> getDownloadDetailsByStatusAndCategoryIdSortByItem(int statusFilter, qint64 categoryId, int sortItem,
                                                                  bool ascending, bool isOtherCategory) const;
    DownloadDetailsList getDownloadDetailsByCategoryId(qint64 categoryId) const;
    // Order 2 sorts by episode order (dated albums newest first); nothing
    // when no record matches.
    std::optional<DownloadDetailsList> getDownloadDetailsByEqualStatus(int status, qint64 categoryId,
                                                                       const QString& albumId, int sortItem) const;
    std::optional<DownloadDetailsList> getAllDownloadDetailsWithCategoryId(qint64 categoryId, const QString& albumId,
                                                                           int sortItem) const;
    DownloadDetailsList queryVideosEntityWithTVID(const QString& tvid) const;
    DownloadDetailsList queryVideosEntityWithAlbumID(const QString& albumId, const QString& tvid) const;
    double allDownloadVideoSize() const;
    // Waits until every change made so far is in the file.
    bool save();

    // Fills a new record from a task dictionary (no store involved).
    static DownloadDetailsPtr detailsFromTask(const QVariantMap& task, const QDateTime& addTime);
    // "{}" or the compact object of "videoType" and "totalCount".
    static QString reserviedFromTask(const QVariantMap& task);

    // Tests: the clock stamping new records.
    void setClock(std::function<QDateTime()> clock);

private:
    struct Row;
    void openFile();
    void writeRow(const DownloadDetailsPtr& record);
    void removeRow(qint64 storeId);
    // On the writer only.
    bool deleteRowNow(qint64 storeId);
    void retryDeletes();
    static DownloadDetailsList sorted(DownloadDetailsList list, int sortItem, bool ascending);
    DownloadDetailsList filtered(const std::function<bool(const DownloadDetails&)>& keep) const;

    QString m_path;
    mutable std::recursive_mutex m_mutex;
    DownloadDetailsList m_records;
    qint64 m_nextId = 1;
    std::unique_ptr<SqliteDatabase> m_db;  // used on m_writer only, after opening
    std::unique_ptr<SerialQueue> m_writer;
    std::vector<qint64> m_pendingDeletes;  // writer only: deletions not yet in the file
    std::function<QDateTime()> m_clock;
};
