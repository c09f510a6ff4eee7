#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

// Status of a download record.
enum DownloadStatus : int {
    kDownloadWaiting = 1,
    kDownloadPausedByUser = 2,
    kDownloadStoppedByExit = 3,
    kDownloadFailed = 4,
    kDownloadDownloading = 5,
    kDownloadCompleted = 6,
};

// Keys of the task dictionary a download request is made of.
namespace TaskKey {
inline constexpr const char* kAlbumId = "album_id";
inline constexpr const char* kTvId = "tv_id";
inline constexpr const char* kVid = "vid";
inline constexpr const char* kTvName = "tv_name";
inline constexpr const char* kName = "name";
inline constexpr const char* kDefinite = "definite";
inline constexpr const char* kVideoOrder = "video_order";
inline constexpr const char* kCategoryId = "category_id";
inline constexpr const char* kDlsource = "dlsource";
inline constexpr const char* kPlayLength = "play_length";
inline constexpr const char* kVideoImage = "video_image";
inline constexpr const char* kDesc = "desc";
inline constexpr const char* kShortTitle = "short_title";
inline constexpr const char* kVideoType = "video_type";
inline constexpr const char* kTotalCount = "total_count";
inline constexpr const char* kFilePath = "filePath";
inline constexpr const char* kStatus = "status";
inline constexpr const char* kDownloadLen = "downloadLen";
inline constexpr const char* kFileLen = "fileLen";
}  // namespace TaskKey

// One stored download record. Records are shared: the store hands out one
// object per stored row, so every observer sees the same object. Changes of
// `downloadLen` and `currentStatus` are signalled on the thread that makes
// them (the main thread); views connect queued. Readers on other threads are
// safe: every field is read and written under the record's own lock.
class DownloadDetails : public QObject {
    Q_OBJECT
public:
    DownloadDetails();

    QString albumId() const;
    void setAlbumId(const QString& v);
    QString albumName() const;
    void setAlbumName(const QString& v);
    QString tvid() const;
    void setTvid(const QString& v);
    QString tvName() const;
    void setTvName(const QString& v);
    QString vid() const;
    void setVid(const QString& v);
    QString shortTitle() const;
    void setShortTitle(const QString& v);
    QString videoDesc() const;
    void setVideoDesc(const QString& v);
    QString picURL() const;
    void setPicURL(const QString& v);
    QString filePath() const;
    void setFilePath(const QString& v);
    QString dlsource() const;
    void setDlsource(const QString& v);
    // JSON object text with "videoType" and "totalCount"; empty when unset.
    QString reservied() const;
    void setReservied(const QString& v);

    qint64 categoryId() const;
    void setCategoryId(qint64 v);
    int currentStatus() const;
    void setCurrentStatus(int v);
    qint64 definite() const;
    void setDefinite(qint64 v);
    // Empty (invalid) until set; readers take it as 0.
    QVariant downloadLenValue() const;
    qint64 downloadLen() const;
    void setDownloadLen(qint64 v);
    QVariant fileLenValue() const;
    qint64 fileLen() const;
    void setFileLen(qint64 v);
    // Stored unchanged; nothing reads it back.
    QVariant duration() const;
    void setDuration(const QVariant& v);
    qint64 videoOrder() const;
    void setVideoOrder(qint64 v);
    // The creation instant, in UTC; the page shows it in local time.
    QDateTime addTime() const;
    void setAddTime(const QDateTime& v);

    // Why the last run failed, as the offline row says it; empty when the
    // design's general text fits. Kept in memory only.
    QString failureReason() const;
    void setFailureReason(const QString& v);

    // Store row id; 0 before the record is stored.
    qint64 storeId() const;
    void setStoreId(qint64 id);

    // "%albumId_%tvid", the key of the manager's record dictionary.
    QString key() const;
    static QString keyFor(const QString& albumId, const QString& tvid);

Q_SIGNALS:
    void downloadLenChanged(qint64 downloadLen);
    void currentStatusChanged(int currentStatus);

private:
    mutable std::mutex m_mutex;
    QString m_albumId, m_albumName, m_tvid, m_tvName, m_vid, m_shortTitle, m_videoDesc, m_picURL, m_filePath,
        m_dlsource, m_reservied, m_failureReason;
    qint64 m_categoryId = 0;
    int m_currentStatus = 0;
    qint64 m_definite = 0;
    QVariant m_downloadLen, m_fileLen, m_duration;
    qint64 m_videoOrder = 0;
    QDateTime m_addTime;
    qint64 m_storeId = 0;
};

using DownloadDetailsPtr = std::shared_ptr<DownloadDetails>;
using DownloadDetailsList = QList<DownloadDetailsPtr>;

// One album group of the offline list.
struct DownloadGroupDetails {
    QString albumId;
    QString albumName;
    qint64 categoryId = 0;
    int videoType = 0;  // 1 numbered episodes, 2 dated episodes
    int totalCount = 0;
    int containVideosCount = 0;
};

// One entry of a grouped list: a group header or a record.
struct DownloadListItem {
    std::shared_ptr<DownloadGroupDetails> group;
    DownloadDetailsPtr record;
    bool isGroup() const { return group != nullptr; }
};
using DownloadGroupedList = QList<DownloadListItem>;
