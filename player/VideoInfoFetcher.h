#pragma once

#include "foundation/PlayInfo.h"
#include "player/PlayModels.h"
#include "player/PlayerInfoFetcher.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class PlayerWindowController;
class VideosAlbumEngine;

// The video information of the playing episode and the list beside it: the
// album's episodes, a variety show's dated issues, the finished downloads
// when offline, or recommendations. Results are stored into the player window
// controller on the main thread, and only while the request they were fetched
// for is still its current one.
class VideoInfoFetcher : public QObject, public PlayerInfoFetcher {
    Q_OBJECT
public:
    // The video-information reply for (tvId, vid); runs on a worker thread.
    using VideoInfoRequest = std::function<std::optional<QByteArray>(const QString& tvId, const QString& vid)>;
    // The finished downloads of (category, album) in episode order; main
    // thread. Set by the download manager; unset gives none.
    using FinishedDownloadsSource =
        std::function<QList<FinishedDownloadEntry>(qint64 categoryId, const QString& albumId)>;

    // What the video-information reply did to the request.
    struct VideoInfoResult {
        bool accepted = false;  // "st" was 200
        int status = 0;
        bool titleChanged = false;
    };

    // `engine`: the album engine the lists come from; null: one of its own.
    explicit VideoInfoFetcher(VideosAlbumEngine* engine = nullptr, QObject* parent = nullptr);
    ~VideoInfoFetcher() override;

    // -- PlayerInfoFetcher --
    void fetchVIAndAlbum(PlayerWindowController* owner, quint64 generation, bool getVideoList) override;
    void prepareNextMovie(PlayerWindowController* owner) override;
    void cancelAllNetworkForPlay() override;

    void setVideoInfoRequest(VideoInfoRequest request);
    static void setFinishedDownloadsSource(FinishedDownloadsSource source);

    // The synchronous GET of "/vi/<tvId>/<vid>/" (10 s); worker threads only.
    static std::optional<QByteArray> fetchViInfo(const QString& tvId, const QString& vid);
    // Stores the reply's members into `info`.
    static VideoInfoResult applyVideoInfo(const QByteArray& data, PlayInfo& info);

    // The offline list: one entry per finished download, numbered from 1.
    static QList<KVideoPtr> offlineVideoList(const QList<FinishedDownloadEntry>& downloads);
    // A variety list with the playing episode at its head when it lacks it
    // (at most 20 entries), renumbered from 1.
    static QList<KVideoPtr> varietyListWithPlaying(const QList<KVideoPtr>& list, const PlayInfo& playing);
    // The entry to follow `tvId`: the next by order, the first after the last
    // (from the recommendations when there are any).
    static KVideoPtr nextEpisode(const QString& tvId, const QList<KVideoPtr>& currentList,
                                 const QList<KVideoPtr>& recommendList);

Q_SIGNALS:
    // For the overlays: the reply was stored (watch focus, download button,
    // preview thumbnails follow from the request).
    void videoInfoApplied(quint64 generation, bool titleChanged);
    // The list beside the video is ready in the controller; `isRecommendOrDownloads`
    // is true for recommendations and finished downloads.
    void videoListReady(quint64 generation, bool isRecommendOrDownloads);
    // The next episode was handed to the engine.
    void nextMoviePrepared(quint64 generation);
    // Offline, a downloaded file follows: its thumbnails should be prepared again.
    void previewImagesWanted(quint64 generation);

private:
    VideosAlbumEngine* engine();
    void onViOk(PlayerWindowController* owner, quint64 generation, const std::optional<QByteArray>& data);
    void fetchVideoList(PlayerWindowController* owner, quint64 generation);
    void albumListCameBack(PlayerWindowController* owner, quint64 generation, const QList<KVideoPtr>& list);
    void varietyListCameBack(PlayerWindowController* owner, quint64 generation, const QList<KVideoPtr>& list);
    void recommendationsCameBack(PlayerWindowController* owner, quint64 generation, const QList<KVideoPtr>& list,
                                 const QVariantMap& attribute);
    void fetchRecommendWithCount(PlayerWindowController* owner, quint64 generation, qint64 count,
                                 std::function<void(const QList<KVideoPtr>&, const QVariantMap&)> done);
    void onVideoListOk(PlayerWindowController* owner, quint64 generation, bool isRecommendOrDownloads);
    static void noteGuessYouLike(PlayerWindowController* owner, const QVariantMap& attribute);

    QPointer<VideosAlbumEngine> m_engine;
    VideosAlbumEngine* m_ownEngine = nullptr;
    VideoInfoRequest m_videoInfoRequest;
};
