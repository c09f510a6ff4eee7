/*
 * Turns a play request, given as a dictionary or a local path, into a call on the window port. A
 * dictionary with direct ids becomes a PlayInfo at once. Otherwise the album's episode list is
 * fetched and parsed on a worker thread, and the result goes back to the main thread to be played.
 * Both roads end in playMovie, while local files pass their own checks in playLocalMovie. A shared
 * request counter ties the roads together: a fetch that comes back after a newer accepted request
 * finds a higher number there and is dropped.
 */
#include "player/PlayerController.h"

#include "foundation/AlertHook.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "foundation/KVid.h"
#include "player/LocalFileTypes.h"
#include "player/PlayValues.h"
#include "player/PlayerLog.h"
#include "player/PlayerWindowController.h"
#include "foundation/ServiceConfig.h"
#include "player/VideoInfoFetcher.h"
#include "foundation/VideosAlbumEngine.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// A file name from outside, cut to a sane length for the log.
QString nameForLog(const QString& path) {
    constexpr int kLength = 200;
    const QString name = QFileInfo(path).fileName();
    // A name of exactly 200 characters stays whole; one of 250 is cut to its first 200 and ends in
    // "...(250 characters)", so the log still tells the real length.
    return name.size() <= kLength ? name : name.left(kLength) + QStringLiteral("...(%1 characters)").arg(name.size());
}

constexpr int kAlbumListTimeoutMs = 10 * 1000;

const QString kAlbumId = QStringLiteral("albumid");
const QString kTvId = QStringLiteral("tvid");
const QString kVid = QStringLiteral("vid");
const QString kChannelId = QStringLiteral("channelid");
const QString kPlaySource = QStringLiteral("playsource");
const QString kArea = QStringLiteral("area");
const QString kName = QStringLiteral("name");
const QString kPictureUrl = QStringLiteral("purl");
const QString kFilename = QStringLiteral("filename");
const QString kIsQueryPlaytime = QStringLiteral("isQueryPlaytime");
const QString kIsPurchase = QStringLiteral("ispurchase");
const QString kLoadingType = QStringLiteral("loadingType");
const QString kTvIndex = QStringLiteral("tvIndex");

// The program's port onto the one player window controller.
class ControllerPort : public PlayerWindowPort {
public:
    explicit ControllerPort(std::unique_ptr<PlayerWindowController> controller)
        : m_controller(std::move(controller)) {}
    void showWindow() override { m_controller->showWindow(); }
    void playMovieByInfo(const PlayInfoPtr& info, bool getVideoList) override {
        m_controller->playMovieByInfo(info, getVideoList);
    }
    void playLocalMovieByFilePath(const QString& path, const QString& type) override {
        m_controller->playLocalMovieByFilePath(path, type);
    }
    // Lends the controller without giving it away: the pointer is valid only as long as this port
    // lives.
    PlayerWindowController* controller() const override { return m_controller.get(); }

private:
    std::unique_ptr<PlayerWindowController> m_controller;
};

std::unique_ptr<PlayerWindowPort> makeControllerPort(VideosAlbumEngine* albums) {
    auto controller = std::make_unique<PlayerWindowController>();
    controller->setInfoFetcher(std::make_unique<VideoInfoFetcher>(albums));
    return std::make_unique<ControllerPort>(std::move(controller));
}

QString textValue(const QVariantMap& dictionary, const QString& key) {
    return PlayValues::textOf(dictionary.value(key));
}

// The episode to play: by "video_order" (`byOrder`) or by "tv_id"; the first
// episode when nothing matches.
QJsonObject chooseEpisode(const QJsonArray& episodes, bool byOrder, qint64 targetOrder, const QString& tvId) {
    for (const QJsonValue& value : episodes) {
        const QJsonObject episode = value.toObject();
        if (byOrder) {
            // The list is ordered or it is not: an unnumbered entry ends the search.
            if (!episode.contains(QLatin1String("video_order"))) break;
            // With target 3 and entries numbered 1, 2, 3 the third is returned. With 1, 2, then an
            // entry without a number, the search stops there and the first episode is played.
            if (PlayValues::integerOf(episode.value(QLatin1String("video_order"))) == targetOrder) return episode;
        } else if (PlayValues::textOf(episode.value(QLatin1String("tv_id"))) == tvId) {
            return episode;
        }
    }
    // Needs a non-empty list, since first() may not be called on an empty array;
    // playInfoFromAlbumList returns before this when there are no episodes.
    return episodes.first().toObject();
}

}  // namespace

PlayerController::PlayerController(QObject* parent) : PlayerController(makeControllerPort(nullptr), parent) {}

PlayerController::PlayerController(VideosAlbumEngine* albums, QObject* parent)
    : PlayerController(makeControllerPort(albums), parent) {}

// The other two constructors end here. The counter is held by a shared pointer because the fetch
// lambdas keep a reference to it that must not depend on this object's lifetime.
PlayerController::PlayerController(std::unique_ptr<PlayerWindowPort> window, QObject* parent)
    : QObject(parent),
      m_window(std::move(window)),
      m_albumListFetcher(&PlayerController::fetchAlbumList),
      m_requestGeneration(std::make_shared<std::atomic<quint64>>(0)) {
    // Files dropped on the picture come back here, to the same checks as any other local file.
    if (PlayerWindowController* controller = playerWindowController()) {
        // The handler is handed to another object, so it holds a guarded pointer: a call that
        // comes after this controller is gone does nothing.
        QPointer<PlayerController> self(this);
        controller->setLocalFilePlayer([self](const QString& path, const QString& source) {
            if (self) self->playLocalMovie(path, source);
        });
    }
}

PlayerController::~PlayerController() = default;

PlayerWindowController* PlayerController::playerWindowController() const {
    return m_window ? m_window->controller() : nullptr;
}

// An empty function restores the built-in fetch, so the member is never empty and fetchVideoInfo
// can call it unchecked. Fetches already started keep the copy they took.
void PlayerController::setAlbumListFetcher(AlbumListFetcher fetcher) {
    m_albumListFetcher = fetcher ? std::move(fetcher) : AlbumListFetcher(&PlayerController::fetchAlbumList);
}

void PlayerController::show() {
    if (m_window) m_window->showWindow();
}

// Looks only at whether the keys are present, so a key with an empty value still counts. "albumid"
// is not looked at here, because playMovieByDic has already refused dictionaries without it.
bool PlayerController::hasDirectIds(const QVariantMap& dictionary) {
    return dictionary.contains(kVid) && dictionary.contains(kTvId) && dictionary.contains(kChannelId);
}

PlayInfoPtr PlayerController::playInfoFromDictionary(const QVariantMap& dictionary) {
    auto info = std::make_shared<PlayInfo>();
    info->setAlbumId(textValue(dictionary, kAlbumId));
    info->setTvId(textValue(dictionary, kTvId));
    const KVid vid{textValue(dictionary, kVid), 2};
    info->setVid(vid);
    // The list holds just the one vid that was asked for, so the current vid and the list agree.
    info->setVidlist({vid});
    info->setPlaySource(textValue(dictionary, kPlaySource));
    info->setCategoryId(PlayValues::integerOf(dictionary.value(kChannelId)));
    info->setArea(textValue(dictionary, kArea));
    // The picture, like "isQueryPlaytime" below, is set only when its key is present, which leaves
    // the PlayInfo's own default otherwise. The other fields are set in either case, from an
    // invalid QVariant when the key is absent.
    if (dictionary.contains(kPictureUrl)) info->setPicUrl(textValue(dictionary, kPictureUrl));
    info->setFilename(textValue(dictionary, kFilename));
    info->setTvName(textValue(dictionary, kName));
    if (dictionary.contains(kIsQueryPlaytime)) {
        info->setIsQueryPlaytime(PlayValues::boolOf(dictionary.value(kIsQueryPlaytime)));
    }
    info->setIsPurchase(PlayValues::boolOf(dictionary.value(kIsPurchase)));
    info->setLoadingType(PlayValues::integerOf(dictionary.value(kLoadingType)));
    return info;
}

// Works on its arguments alone, with no member state, because fetchVideoInfo calls it on a worker
// thread.
PlayInfoPtr PlayerController::playInfoFromAlbumList(const QVariantMap& dictionary, const QByteArray& reply) {
    // Broken JSON needs no check of its own: it gives a null document, each lookup below then
    // gives an empty object or array, and the empty list returns null.
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    const QJsonArray episodes = document.object()
                                    .value(QLatin1String("video_list"))
                                    .toObject()
                                    .value(QLatin1String("video"))
                                    .toArray();
    if (episodes.isEmpty()) return nullptr;

    auto info = std::make_shared<PlayInfo>();
    // Album id, play source and area are taken from the request; the ids, title, picture and
    // purchase flag further down come from the chosen episode.
    info->setAlbumId(textValue(dictionary, kAlbumId));
    info->setPlaySource(textValue(dictionary, kPlaySource));
    info->setArea(textValue(dictionary, kArea));
    info->setFilename(QStringLiteral(""));

    QJsonObject episode;
    // "tvIndex" wins over "tvid" when both are given.
    if (dictionary.contains(kTvIndex)) {
        episode = chooseEpisode(episodes, true, PlayValues::integerOf(dictionary.value(kTvIndex)), QString());
    } else if (!dictionary.contains(kTvId)) {
        // With neither key the search is for order 0. In a list numbered 1, 2, 3 nothing matches,
        // so the first episode plays.
        episode = chooseEpisode(episodes, true, 0, QString());
    } else {
        episode = chooseEpisode(episodes, false, 0, textValue(dictionary, kTvId));
    }

    info->setIsPurchase(PlayValues::boolOf(episode.value(QLatin1String("is_purchase"))));
    info->setCategoryId(PlayValues::integerOf(episode.value(QLatin1String("categoryId"))));
    info->setTvId(PlayValues::textOf(episode.value(QLatin1String("tv_id"))));
    info->setTvName(episode.value(QLatin1String("tv_name")).toString());
    if (episode.contains(QLatin1String("video_image"))) {
        info->setPicUrl(VideosAlbumEngine::sizedImageAddress(episode.value(QLatin1String("video_image")).toString()));
    }
    const KVid vid{PlayValues::textOf(episode.value(QLatin1String("vid"))), 2};
    info->setVid(vid);
    info->setVidlist({vid});
    return info;
}

// Blocks the calling thread until the reply or the time-out, which is why fetchVideoInfo runs it
// through dispatchGlobal.
std::optional<QByteArray> PlayerController::fetchAlbumList(const QString& albumId) {
    const ServiceConfig& config = ServiceConfig::instance();
    // Both markers are filled by one arg() call on purpose. An encoded id such as "a%2Fb" contains
    // "%2", which a second, chained arg() would take for its own marker and overwrite.
    const QUrl url = config.url(QStringLiteral("albumInfo"),
                                QStringLiteral("/r/dolv/album/b/%1/json/?src=%2")
                                    .arg(ServiceConfig::percentEncoded(albumId),
                                         ServiceConfig::percentEncoded(config.clientSourceKey())));
    const HttpResponse response = HttpClient::shared().sendSync(HttpRequest::get(url, kAlbumListTimeoutMs));
    // An empty body counts as no reply. A body without episodes passes here and is refused by
    // playInfoFromAlbumList.
    if (response.transferFailed() || response.body.isEmpty()) return std::nullopt;
    return response.body;
}

void PlayerController::playMovieByDic(const QVariantMap& dictionary) {
    if (!dictionary.contains(kAlbumId)) {
        qCInfo(lcPlayer).noquote() << "play movie by dic has no albumid then do not play";
        return;
    }
    // The engine loads while the video information is fetched.
    loadEngine();
    if (hasDirectIds(dictionary)) {
        // A newer request also outdates any episode-list fetch still running.
        m_requestGeneration->fetch_add(1);
        playMovie(playInfoFromDictionary(dictionary));
        return;
    }
    fetchVideoInfo(dictionary);
}

void PlayerController::fetchVideoInfo(const QVariantMap& dictionary) {
    // fetch_add returns the value before the increase, hence the + 1. If the counter was 4, this
    // request is number 5; a later one makes it 6, and 5 no longer matches when the reply arrives.
    const quint64 generation = m_requestGeneration->fetch_add(1) + 1;
    const std::shared_ptr<std::atomic<quint64>> newest = m_requestGeneration;
    // The worker gets its own copy, so setAlbumListFetcher can replace the member on the main
    // thread while a fetch is running.
    const AlbumListFetcher fetcher = m_albumListFetcher;
    QPointer<PlayerController> self(this);
    const QString albumId = textValue(dictionary, kAlbumId);
    // Raised before the work is queued, so the fetch is already counted when this method returns.
    ++m_fetchesInFlight;

    // The worker uses copies only and does not touch `self`. The guarded pointer is tested back on
    // the main thread, where this object lives and where it cannot vanish between the test and the
    // use.
    dispatchGlobal([=]() {
        const std::optional<QByteArray> reply = fetcher(albumId);
        PlayInfoPtr info;
        if (reply && !reply->isEmpty()) info = playInfoFromAlbumList(dictionary, *reply);
        if (!info) {
            qCInfo(lcPlayer).noquote()
                << QStringLiteral("play albumid=%1 error, no video list then do not play").arg(albumId);
        }
        dispatchMain([=]() {
            if (!self) return;
            // Lowered before the signal, so a receiver of fetchDropped already sees the new count.
            --self->m_fetchesInFlight;
            // The number is compared here and not on the worker, because a newer request may still
            // arrive while this block waits in the main queue.
            if (!info || newest->load() != generation) {
                Q_EMIT self->fetchDropped(albumId);
                return;
            }
            self->playMovie(info);
        });
    });
}

void PlayerController::loadEngine() {
    if (m_engineLoader) m_engineLoader();
}

void PlayerController::closeBrowserIfAsked() {
    if (m_browserCloser) m_browserCloser();
}

// Common end of the direct and the fetch road. The window is shown before the video is handed
// over, since showing it empties the episode list and hides the overlays; the other way round it
// would undo what the new video had set up.
void PlayerController::playMovie(const PlayInfoPtr& info) {
    if (!info || !m_window) return;
    closeBrowserIfAsked();
    show();
    m_window->playMovieByInfo(info, true);
}

// The checks come before anything is changed, so a refused file leaves the window, the browser and
// a running episode-list fetch as they were.
void PlayerController::playLocalMovie(const QString& path, const QString& type) {
    // isFile() is false for a folder as well as for a missing path, so both get the same alert.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        qCInfo(lcPlayer).noquote() << "refused a local file that is missing or not a file:" << nameForLog(path);
        showCustomAlert(QStringLiteral("播放失败"), QStringLiteral("该视频路径不存在或已变更"), QString(),
                        QStringLiteral("确定"), 2);
        return;
    }
    if (!LocalFileTypes::isVideoFile(path)) {
        qCInfo(lcPlayer).noquote() << "refused a local file that is not a video:" << nameForLog(path);
        showCustomAlert(QStringLiteral("播放失败"), QStringLiteral("不支持播放该类型的文件"), QString(),
                        QStringLiteral("确定"), 2);
        return;
    }
    if (!m_window) return;
    loadEngine();
    // Outdates an episode-list fetch still running, which would otherwise replace this file with
    // its own video when it came back.
    m_requestGeneration->fetch_add(1);
    closeBrowserIfAsked();
    show();
    m_window->playLocalMovieByFilePath(path, type);
}
