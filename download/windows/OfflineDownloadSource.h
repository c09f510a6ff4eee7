#pragma once

#include "download/DownloadDetails.h"

#include <QDateTime>
#include <QList>
#include <QString>

// What the offline page shows of one download record; records are matched
// by the pair (albumId, tvid).
struct OfflineRecord {
    QString albumId, tvid, vid, tvName, filePath;
    int categoryId = 0;
    QDateTime addTime;
    qint64 fileLen = 0;
    qint64 downloadLen = 0;
    int currentStatus = kDownloadWaiting;
    QString failureText;  // why it failed, when the row can say so
    bool sameRecord(const OfflineRecord& o) const { return albumId == o.albumId && tvid == o.tvid; }
};

// An album row of the grouped list; its members follow it directly.
struct OfflineGroup {
    QString albumId, albumName;
    int categoryId = 0;
    int videoType = 0;  // 1 numbered episodes, 2 date-numbered
    int totalCount = 0;
    int containVideosCount = 0;
};

struct OfflineRow {
    bool isGroup = false;
    OfflineGroup group;
    OfflineRecord record;
};

// The download manager as the offline page uses it; app/ fills it with the
// download engine.
class OfflineDownloadSource {
public:
    virtual ~OfflineDownloadSource() = default;
    // Status 9 all, 6 completed, 5 unfinished; category 0 all; sort item 0
    // album name, 1 add time. Grouped: each album row before its records.
    virtual QList<OfflineRow> downloadList(int status, int categoryId, int sortItem, bool ascending,
                                           bool otherCategory) = 0;
    virtual int downloadCount(int status, int categoryId, bool otherCategory) = 0;
    virtual double averageDownloadSpeed() = 0;  // kilobytes per second
    virtual qint64 allDownloadVideoSize() = 0;  // bytes
    virtual void startDownload(const OfflineRecord& record) = 0;
    virtual void pauseDownload(const OfflineRecord& record) = 0;
    virtual void speedDownload(const OfflineRecord& record) = 0;
    virtual void deleteDownload(const OfflineRecord& record) = 0;
    virtual void startDownloads(const QList<OfflineRecord>& records, bool allSelected) = 0;
    virtual void pauseDownloads(const QList<OfflineRecord>& records, bool allSelected) = 0;
    virtual void deleteDownloads(const QList<OfflineRecord>& records, bool allSelected) = 0;
};
