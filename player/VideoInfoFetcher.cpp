/*
 * Completes a play request from the video-information reply, then works out the list beside the
 * video and the episode that follows. Control enters at fetchVIAndAlbum, passes through onViOk to
 * fetchVideoList, and goes on along the album, variety and recommendation replies until
 * onVideoListOk announces a list and prepareNextMovie picks from it. The steps share the request
 * object held by the window controller: applyVideoInfo writes the album and source ids that the
 * list steps read, so the order matters. Each asynchronous reply is checked against the request
 * generation before it is stored.
 */
#include "player/VideoInfoFetcher.h"

#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PreviewThumbnails.h"

#include "foundation/AppGlobals.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "player/EpisodeList.h"
#include "player/PlayValues.h"
#include "player/PlayerDownloadRoutes.h"
#include "player/PlayerEngine.h"
#include "player/PlayerLog.h"
#include "ui/TextCut.h"
#include "player/PlayerWindowController.h"
#include "foundation/ServiceConfig.h"
#include "foundation/Utils.h"
#include "foundation/VideosAlbumEngine.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUrl>

#include <mutex>

namespace {

constexpr int kVideoInfoTimeoutMs = 10 * 1000;
constexpr qint64 kRecommendCount = 20;
constexpr qsizetype kVarietyListLimit = 20;

// Guards the source below. Both statics live inside functions, so they are built on first use and
// are ready even for a caller that runs during static initialisation.
std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

VideoInfoFetcher::FinishedDownloadsSource& finishedDownloadsSource() {
    static VideoInfoFetcher::FinishedDownloadsSource source;
    return source;
}

// The source is copied under the lock and called after the lock is released, so a slow source
// doesn't hold up the setter and one that installs another source doesn't deadlock.
QList<FinishedDownloadEntry> finishedDownloads(qint64 categoryId, const QString& albumId) {
    VideoInfoFetcher::FinishedDownloadsSource source;
    {
        std::lock_guard lock(sourceMutex());
        source = finishedDownloadsSource();
    }
    // Without a download manager there is nothing downloaded to list.
    return source ? source(categoryId, albumId) : QList<FinishedDownloadEntry>();
}

// Failure handler shared by the album, variety and recommendation requests. It only logs: no
// further list step follows, and the list already stored in the controller stays.
void logAlbumFailure(const HttpResponse& failure) {
    qCWarning(lcPlayer).noquote() << QStringLiteral("can't get album! error: %1!").arg(HttpEngine::errorText(failure));
}

// The members of the reply: the object itself, or its "data" when it comes
// wrapped in the service envelope.
QJsonObject replyMembers(const QByteArray& data) {
    const std::optional<QJsonValue> parsed = Utils::parseResponsedDataToDictionary(data);
    // An unreadable reply becomes an empty object, which applyVideoInfo then refuses because it
    // has no status.
    if (!parsed || !parsed->isObject()) return {};
    const QJsonObject object = parsed->toObject();
    // A top-level "st" wins: {"st":200,"data":{}} is used whole, while {"data":{"st":200}} is
    // unwrapped to the inner object.
    if (!object.contains(QLatin1String("st")) && object.value(QLatin1String("data")).isObject()) {
        return object.value(QLatin1String("data")).toObject();
    }
    return object;
}

// States from 3 up pass, apart from the completed and ended states and 65535, which the lower
// bound alone would let through.
bool isPlayableState(int state) {
    return state >= 3 && state != KrelPlayer::kStateCompleted && state != KrelPlayer::kStateEnded && state != 65535;
}

}  // namespace

VideoInfoFetcher::VideoInfoFetcher(VideosAlbumEngine* engine, QObject* parent)
    : QObject(parent), m_engine(engine), m_videoInfoRequest(&VideoInfoFetcher::fetchViInfo) {}

VideoInfoFetcher::~VideoInfoFetcher() = default;

void VideoInfoFetcher::setVideoInfoRequest(VideoInfoRequest request) {
    // An empty function puts the default back, so m_videoInfoRequest can be called without a test,
    // as the worker in fetchVIAndAlbum does.
    m_videoInfoRequest = request ? std::move(request) : VideoInfoRequest(&VideoInfoFetcher::fetchViInfo);
}

void VideoInfoFetcher::setFinishedDownloadsSource(FinishedDownloadsSource source) {
    std::lock_guard lock(sourceMutex());
    finishedDownloadsSource() = std::move(source);
}

// The engine handed in is held weakly: once it is destroyed the pointer reads null and the fetcher
// turns to one of its own, created on first need and deleted with this object as its parent.
VideosAlbumEngine* VideoInfoFetcher::engine() {
    if (m_engine) return m_engine;
    if (!m_ownEngine) m_ownEngine = new VideosAlbumEngine(this);
    return m_ownEngine;
}

void VideoInfoFetcher::cancelAllNetworkForPlay() { engine()->cancelAllNetworkForPlay(); }

// ---- video information ------------------------------------------------------

std::optional<QByteArray> VideoInfoFetcher::fetchViInfo(const QString& tvId, const QString& vid) {
    const ServiceConfig& config = ServiceConfig::instance();
    const QUrl url = config.url(QStringLiteral("videoInfo"),
                                QStringLiteral("/vi/%1/%2/?src=%3")
                                    .arg(ServiceConfig::percentEncoded(tvId), ServiceConfig::percentEncoded(vid),
                                         ServiceConfig::percentEncoded(config.clientSourceKey())));
    const HttpResponse response = HttpClient::shared().sendSync(HttpRequest::get(url, kVideoInfoTimeoutMs));
    // Only a failed transfer gives no value. Any other body is passed on as it came, and
    // applyVideoInfo judges it by its "st" member.
    if (response.transferFailed()) return std::nullopt;
    return response.body;
}

VideoInfoFetcher::VideoInfoResult VideoInfoFetcher::applyVideoInfo(const QByteArray& data, PlayInfo& info) {
    VideoInfoResult result;
    const QJsonObject reply = replyMembers(data);
    // A missing or unusable status counts as 0, so the reply is refused before anything in info is
    // changed.
    result.status = PlayValues::integerIn<int>(reply.value(QLatin1String("st"))).value_or(0);
    if (result.status != 200) {
        qCInfo(lcPlayer).noquote()
            << QStringLiteral("st:%1 != 200 (200表示正常,其他状态，数据不用检测)").arg(result.status);
        return result;
    }
    result.accepted = true;
    // A member the reply lacks leaves what the request had.
    auto has = [&reply](const char* key) { return reply.contains(QLatin1String(key)); };
    auto value = [&reply](const char* key) { return reply.value(QLatin1String(key)); };

    if (has("fl")) info.setWatchFocus(value("fl").toArray().toVariantList());
    if (has("sid")) info.setSourceId(PlayValues::textOf(value("sid")));
    if (has("aid")) info.setAlbumId(PlayValues::textOf(value("aid")));
    // Lengths from 0 up to and including kLongestDurationSeconds are taken. Anything else leaves
    // the earlier length in place, and a warning is logged only when the reply did carry the
    // member.
    if (const auto duration = PlayValues::integerIn<qint32>(value("plg"));
        duration && *duration >= 0 && *duration <= PlayInfo::kLongestDurationSeconds) {
        info.setDurationTime(*duration);
    } else if (has("plg")) {
        qCWarning(lcPlayer) << "video information: a duration no video has, ignored";
    }
    // A paid episode is never offered for download.
    info.setIsDownload(!info.isPurchase() && PlayValues::boolOf(value("idl")));
    if (has("mdown")) info.setIsOnlyVIPDownload(PlayValues::boolOf(value("mdown")));
    if (has("exclusive")) info.setIsExclusive(PlayValues::boolOf(value("exclusive")));
    if (const auto category = PlayValues::integerIn(value("c"))) info.setCategoryId(*category);
    if (has("vu")) info.setPlayUrl(value("vu").toString());
    if (has("vpic")) info.setPicUrl(value("vpic").toString());
    if (has("previewImageUrl")) info.setPreviewUrl(value("previewImageUrl").toString());
    // Reads the source id as it now stands, so "sid" has to be stored before this point. With
    // source id "0" the name comes from "an", with another id from "s".
    const char* nameKey = info.sourceId() != QLatin1String("0") ? "s" : "an";
    // Names are capped here, before any view lays them out.
    if (has(nameKey)) info.setAlbumName(TextCut::capped(value(nameKey).toString()));

    info.setHasVideoInfo(true);

    const QString title = TextCut::capped(value("vn").toString());
    // A missing or empty title keeps the old one. An equal title leaves titleChanged false, which
    // spares onViOk from setting the window title again.
    if (!title.isEmpty() && title != info.tvName()) {
        info.setTvName(title);
        result.titleChanged = true;
    }
    return result;
}

void VideoInfoFetcher::fetchVIAndAlbum(PlayerWindowController* owner, quint64 generation, bool getVideoList) {
    if (!owner) return;
    // Runs before the request is looked at, so earlier fetches are cancelled even when the window
    // has nothing to play.
    cancelAllNetworkForPlay();
    const PlayInfoPtr info = owner->playinfo();
    if (!info) return;
    const QString tvId = info->tvId();
    const std::optional<KVid> vid = info->vid();
    // What the worker needs is copied here, so the blocking request on the other thread reads
    // neither the fetcher nor the play request.
    const VideoInfoRequest request = m_videoInfoRequest;
    QPointer<VideoInfoFetcher> self(this);
    QPointer<PlayerWindowController> target(owner);

    dispatchGlobal([=]() {
        const std::optional<QByteArray> data = request(tvId, vid ? vid->video_id : QString());
        dispatchMain([=]() {
            // Back on the main thread the weak pointers can be tested. The generation check drops
            // a reply when the window has started another request in the meantime.
            if (!self || !target || !target->isCurrentRequest(generation)) return;
            // The window may have closed meanwhile and dropped its request.
            if (!target->playinfo()) return;
            self->onViOk(target, generation, data);
            // Has to follow onViOk, since the reply may just have supplied the album and source
            // ids. It also runs after a failed or refused reply, provided the request already had
            // an album id.
            if (getVideoList && !target->playinfo()->albumId().isEmpty()) self->fetchVideoList(target, generation);
        });
    });
}

void VideoInfoFetcher::onViOk(PlayerWindowController* owner, quint64 generation, const std::optional<QByteArray>& data) {
    if (!data) return;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The raw text is kept even if the status makes applyVideoInfo refuse the reply; a failed
    // transfer leaves the previous text.
    owner->setCurrentPlayVideoInfo(decoder(*data));
    const VideoInfoResult result = applyVideoInfo(*data, *owner->playinfo());
    if (!result.accepted) return;
    if (result.titleChanged) owner->setPlayingWindowTitle();
    // A download asked for before this video's information came in goes now.
    owner->downloadRoutes().videoInfoIn(owner->playinfo());
    OverlayFrame* overlays = owner->overlays();
    if (overlays && !owner->playinfo()->previewUrl().isEmpty()) {
        overlays->thumbnails()->preparePreviewImages(owner->playinfo());
    }
    Q_EMIT videoInfoApplied(generation, result.titleChanged);
}

// ---- the list beside the video ---------------------------------------------

QList<KVideoPtr> VideoInfoFetcher::offlineVideoList(const QList<FinishedDownloadEntry>& downloads) {
    QList<KVideoPtr> list;
    qint64 order = 0;
    for (const FinishedDownloadEntry& record : downloads) {
        KVideoPtr video = KVideoBuilders::createFromDownloadDetails(record);
        video->setVideoorder(++order);
        list.append(video);
    }
    return list;
}

QList<KVideoPtr> VideoInfoFetcher::varietyListWithPlaying(const QList<KVideoPtr>& list, const PlayInfo& playing) {
    QList<KVideoPtr> result = list;
    // A list that already holds the playing episode is returned as it is, with its own numbering.
    if (KVideoLookup::findVideoOrder(result, playing.tvId()) != -1) return result;
    // Makes room for the entry put in front: 25 entries are cut to 19 and end up as 20, while 5
    // entries simply become 6.
    if (result.size() >= kVarietyListLimit) result.resize(kVarietyListLimit - 1);
    result.prepend(KVideoBuilders::createFromPlayInfo(playing));
    qint64 order = 0;
    // The list is a copy, but its entries are pointers, so the new numbers also show in the list
    // the caller passed in.
    for (const KVideoPtr& video : result) video->setVideoorder(++order);
    return result;
}

KVideoPtr VideoInfoFetcher::nextEpisode(const QString& tvId, const QList<KVideoPtr>& currentList,
                                        const QList<KVideoPtr>& recommendList) {
    return EpisodeList::nextEpisode(tvId, currentList, recommendList);
}

void VideoInfoFetcher::fetchVideoList(PlayerWindowController* owner, quint64 generation) {
    const PlayInfoPtr info = owner->playinfo();
    if (!info) return;
    QPointer<VideoInfoFetcher> self(this);
    QPointer<PlayerWindowController> target(owner);
    // Online, the album reply decides in albumListCameBack what kind of list is shown. Offline,
    // the finished downloads are the list and no request is made.
    if (isNetworkReachable) {
        engine()->getAlbum(
            info->albumId(),
            [self, target, generation](const QList<KVideoPtr>& list) {
                if (self && target && target->isCurrentRequest(generation))
                    self->albumListCameBack(target, generation, list);
            },
            &logAlbumFailure);
        return;
    }
    // The downloads source has to be called on the main thread. The work is handed over by
    // dispatchMain, so the window and its generation are checked again when it runs.
    dispatchMain([self, target, generation, info]() {
        if (!self || !target || !target->isCurrentRequest(generation)) return;
        target->setIsLongVideo(true);
        target->setCurrentVideoList(offlineVideoList(finishedDownloads(info->categoryId(), info->albumId())));
        self->onVideoListOk(target, generation, true);
    });
}

void VideoInfoFetcher::albumListCameBack(PlayerWindowController* owner, quint64 generation,
                                         const QList<KVideoPtr>& list) {
    const PlayInfoPtr info = owner->playinfo();
    if (!info) return;
    owner->setCurrentVideoList(list);
    // One entry or none isn't worth a list beside the video. The search then goes on to the
    // variety issues if there is a source id other than "0", otherwise straight to
    // recommendations.
    if (list.size() > 1) {
        owner->setIsLongVideo(true);
        for (const KVideoPtr& video : list) video->setLoadingType(info->loadingType());
        onVideoListOk(owner, generation, false);
        return;
    }
    QPointer<VideoInfoFetcher> self(this);
    QPointer<PlayerWindowController> target(owner);
    if (info->sourceId() != QLatin1String("0")) {
        engine()->getVarietyAlbum(
            info->sourceId(), info->tvId(), QString::number(info->categoryId()),
            [self, target, generation](const QList<KVideoPtr>& varieties) {
                if (self && target && target->isCurrentRequest(generation))
                    self->varietyListCameBack(target, generation, varieties);
            },
            &logAlbumFailure);
        return;
    }
    owner->setIsLongVideo(false);
    // Clears the attribute of an earlier list first, so that it doesn't linger if the
    // recommendation request fails.
    owner->setGuessYoulikeAttribute({});
    fetchRecommendWithCount(owner, generation, kRecommendCount,
                            [self, target, generation](const QList<KVideoPtr>& videos, const QVariantMap& attribute) {
                                if (self && target && target->isCurrentRequest(generation))
                                    self->recommendationsCameBack(target, generation, videos, attribute);
                            });
}

void VideoInfoFetcher::varietyListCameBack(PlayerWindowController* owner, quint64 generation,
                                           const QList<KVideoPtr>& list) {
    const PlayInfoPtr info = owner->playinfo();
    if (!info) return;
    owner->setCurrentVideoList(list);
    // Counts the issues as they arrived, before the playing episode is added: a reply with a
    // single issue goes on to recommendations, even though adding the playing one could make two.
    if (list.size() > 1) {
        owner->setIsLongVideo(true);
        const QList<KVideoPtr> shown = varietyListWithPlaying(list, *info);
        for (const KVideoPtr& video : shown) video->setLoadingType(info->loadingType());
        owner->setCurrentVideoList(shown);
        onVideoListOk(owner, generation, false);
        return;
    }
    owner->setIsLongVideo(false);
    owner->setGuessYoulikeAttribute({});
    QPointer<VideoInfoFetcher> self(this);
    QPointer<PlayerWindowController> target(owner);
    fetchRecommendWithCount(owner, generation, kRecommendCount,
                            [self, target, generation](const QList<KVideoPtr>& videos, const QVariantMap& attribute) {
                                if (self && target && target->isCurrentRequest(generation))
                                    self->recommendationsCameBack(target, generation, videos, attribute);
                            });
}

void VideoInfoFetcher::noteGuessYouLike(PlayerWindowController* owner, const QVariantMap& attribute) {
    owner->usageLog().noteGuessYouLike(attribute);
}

void VideoInfoFetcher::recommendationsCameBack(PlayerWindowController* owner, quint64 generation,
                                               const QList<KVideoPtr>& list, const QVariantMap& attribute) {
    owner->setCurrentVideoList(list);
    // List and attribute are both stored before onVideoListOk emits videoListReady, so its
    // listeners find the two from the same reply.
    owner->setGuessYoulikeAttribute(attribute);
    noteGuessYouLike(owner, attribute);
    onVideoListOk(owner, generation, true);
}

void VideoInfoFetcher::fetchRecommendWithCount(
    PlayerWindowController* owner, quint64 generation, qint64 count,
    std::function<void(const QList<KVideoPtr>&, const QVariantMap&)> done) {
    // The generation isn't checked here; each callback passed as done carries its own copy and
    // does the check when the reply arrives.
    Q_UNUSED(generation);
    const PlayInfoPtr info = owner->playinfo();
    if (!info) return;
    // Writes into the shared play request, so the changed area stays there for later
    // recommendation requests of the same episode.
    if (info->isMovie() || owner->isGetRecommendVideolist()) info->setArea(QStringLiteral("c_squirrel"));
    engine()->getRecommend(info->tvId(), info->area(), QString::number(info->categoryId()), count, std::move(done),
                           &logAlbumFailure);
}

void VideoInfoFetcher::onVideoListOk(PlayerWindowController* owner, quint64 generation, bool isRecommendOrDownloads) {
    // Callers store the list in the controller before coming here, because the strip and
    // prepareNextMovie read it from there rather than take it as an argument.
    Q_EMIT videoListReady(generation, isRecommendOrDownloads);
    if (OverlayFrame* overlays = owner->overlays()) {
        overlays->hideSeriesGuessBtn();
        overlays->episodeStrip()->fillWithData(owner->currentVideoList());
    }
    prepareNextMovie(owner);
    // The next episode has been prepared from the current list by now. When recommendations are
    // wanted too, they are fetched afterwards and the choice is made again, as nextEpisode takes
    // both lists.
    if (!owner->isGetRecommendVideolist()) return;
    QPointer<VideoInfoFetcher> self(this);
    QPointer<PlayerWindowController> target(owner);
    fetchRecommendWithCount(owner, generation, kRecommendCount,
                            [self, target, generation](const QList<KVideoPtr>& videos, const QVariantMap& attribute) {
                                if (!self || !target || !target->isCurrentRequest(generation)) return;
                                target->setRecommendVideoList(videos);
                                target->setGuessYoulikeAttribute(attribute);
                                noteGuessYouLike(target, attribute);
                                self->prepareNextMovie(target);
                            });
}

void VideoInfoFetcher::prepareNextMovie(PlayerWindowController* owner) {
    // Leaving early here, or below when no entry follows, keeps whatever next request the
    // controller already holds.
    if (!owner || !isPlayableState(owner->GetPlayerState())) return;
    const PlayInfoPtr current = owner->playinfo();
    if (!current || current->tvId().isEmpty()) return;
    const KVideoPtr entry = nextEpisode(current->tvId(), owner->currentVideoList(), owner->recommendVideoList());
    if (!entry) return;

    const PlayInfoPtr next = PlayInfo::createFromKVideo(*entry);
    // The next request takes over the play source of the current one and starts at time "0". Both
    // are set before the dictionary for the engine is built from it.
    next->setPlaySource(owner->playsource());
    next->setPlayTime(QStringLiteral("0"));
    owner->setNextPlayInfo(next);
    const QVariantMap movie = PlayerWindowController::movieDictionary(*next, -1);
    // Only an offline RVF file has its preview images prepared at this point, ahead of its turn to
    // play.
    if (next->isRvfFile() && !isNetworkReachable) {
        if (OverlayFrame* overlays = owner->overlays()) overlays->thumbnails()->preparePreviewImages(next);
        Q_EMIT previewImagesWanted(owner->requestGeneration());
    }
    if (PlayerEngine* engine = owner->krelplayer()) engine->SetNextMovie(movie);
    Q_EMIT nextMoviePrepared(owner->requestGeneration());
}
