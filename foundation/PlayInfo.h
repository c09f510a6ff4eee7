#pragma once

#include "foundation/KVid.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>
#include <mutex>
#include <optional>

class KVideo;

// One play request: the video to play and what the player learns about it on
// the way. Holders share one object, so a change made by the player window is
// seen by every holder; each field is read and written as a whole value under
// a small lock. Texts are null when unset.
class PlayInfo {
public:
    PlayInfo() = default;
    PlayInfo(const PlayInfo&) = delete;
    PlayInfo& operator=(const PlayInfo&) = delete;

    // A request for the entry's episode (its version-2 video id); the caller
    // sets the play source.
    static std::shared_ptr<PlayInfo> createFromKVideo(const KVideo& video);

    // A downloaded file is played.
    bool isRvfFile() const;
    bool isMovie() const;
    bool isSingleVideo() const;
    // The player asks for a recommendation list beside the episode list.
    bool isGetRecommendVideolist() const;
    bool isShortVideo() const;

    // Album id; replaced by the video-information reply.
    QString albumId() const;
    void setAlbumId(const QString& albumId);
    // Episode id.
    QString tvId() const;
    void setTvId(const QString& tvId);
    // The video id that is played (version 2).
    std::optional<KVid> vid() const;
    void setVid(const std::optional<KVid>& vid);
    // Every video id known for the episode.
    QList<KVid> vidlist() const;
    void setVidlist(const QList<KVid>& vidlist);
    // Play-source code of the entry point.
    QString playSource() const;
    void setPlaySource(const QString& playSource);
    // Start position in seconds: "0" the beginning, "-0.001" no saved record.
    QString playTime() const;
    void setPlayTime(const QString& playTime);
    // Channel (category) id.
    qint64 categoryId() const;
    void setCategoryId(qint64 categoryId);
    // Recommendation area.
    QString area() const;
    void setArea(const QString& area);
    // Episode title.
    QString tvName() const;
    void setTvName(const QString& tvName);
    // Picture address of the episode.
    QString picUrl() const;
    void setPicUrl(const QString& picUrl);
    // File name of a downloaded video in the download folder.
    QString filename() const;
    void setFilename(const QString& filename);
    // Address of the preview thumbnails.
    QString previewUrl() const;
    void setPreviewUrl(const QString& previewUrl);
    // No video runs longer than this; a longer duration from outside is refused.
    static constexpr qint32 kLongestDurationSeconds = 24 * 3600;
    // Duration in seconds.
    qint32 durationTime() const;
    void setDurationTime(qint32 durationTime);
    bool isDownload() const;
    void setIsDownload(bool isDownload);
    // The video-information reply for this video has been applied.
    bool hasVideoInfo() const;
    void setHasVideoInfo(bool has);
    // Paid episode.
    bool isPurchase() const;
    void setIsPurchase(bool isPurchase);
    // Look up the saved position before the movie is prepared.
    bool isQueryPlaytime() const;
    void setIsQueryPlaytime(bool isQueryPlaytime);
    bool isOnlyVIPDownload() const;
    void setIsOnlyVIPDownload(bool isOnlyVIPDownload);
    // Opening titles that can be skipped.
    bool hasTitle() const;
    void setHasTitle(bool hasTitle);
    // Closing trailer that can be skipped.
    bool hasTrailer() const;
    void setHasTrailer(bool hasTrailer);
    bool isExclusive() const;
    void setIsExclusive(bool isExclusive);
    bool is1080P() const;
    void setIs1080P(bool is1080P);
    bool is3D() const;
    void setIs3D(bool is3D);
    // Source id of a variety-show album; "0" for an ordinary album.
    QString sourceId() const;
    void setSourceId(const QString& sourceId);
    // Watch-focus points.
    QVariantList watchFocus() const;
    void setWatchFocus(const QVariantList& watchFocus);
    // End of the opening titles.
    QString bt() const;
    void setBt(const QString& bt);
    // Start of the closing trailer.
    QString et() const;
    void setEt(const QString& et);
    // The video's page address.
    QString playUrl() const;
    void setPlayUrl(const QString& playUrl);
    // Album (or variety-source) name.
    QString albumName() const;
    void setAlbumName(const QString& albumName);
    // Type of the loading picture.
    qint64 loadingType() const;
    void setLoadingType(qint64 loadingType);

private:
    mutable std::mutex m_mutex;
    QString m_albumId;
    QString m_tvId;
    std::optional<KVid> m_vid;
    QList<KVid> m_vidlist;
    QString m_playSource;
    QString m_playTime = QStringLiteral("0");
    qint64 m_categoryId = 0;
    QString m_area;
    QString m_tvName;
    QString m_picUrl;
    QString m_filename;
    QString m_previewUrl;
    qint32 m_durationTime = 0;
    bool m_isDownload = false;
    bool m_hasVideoInfo = false;
    bool m_isPurchase = false;
    bool m_isQueryPlaytime = true;
    bool m_isOnlyVIPDownload = false;
    bool m_hasTitle = false;
    bool m_hasTrailer = false;
    bool m_isExclusive = false;
    bool m_is1080P = false;
    bool m_is3D = false;
    QString m_sourceId = QStringLiteral("0");
    QVariantList m_watchFocus;
    QString m_bt;
    QString m_et;
    QString m_playUrl;
    QString m_albumName;
    qint64 m_loadingType = 0;
};

using PlayInfoPtr = std::shared_ptr<PlayInfo>;
