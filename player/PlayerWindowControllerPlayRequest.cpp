// The play request and what follows a video: an online, downloaded or local
// video started, its saved position looked up, the engine's load states
// turned into steps, and the next episode taken.

#include "player/PlayerWindowController.h"

#include "foundation/AppGlobals.h"
#include "foundation/KVideo.h"
#include "foundation/UserInfo.h"
#include "foundation/Utils.h"
#include "player/PlayerCasting.h"
#include "player/PlayerEngine.h"
#include "player/PlayerLog.h"
#include "player/PlayerWindowControllerShared.h"
#include "player/SubtitleController.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PreviewThumbnails.h"

#include <QFileInfo>
#include <QPointer>

using namespace player_window;

// --- starting a video --------------------------------------------------------------------

void PlayerWindowController::playMovieByInfo(const PlayInfoPtr& info, bool getVideoList) {
    playerWindow();
    // Without a tvid or a play source the request is not taken: the video before it keeps its
    // state, and the timer at the end is all that is started.
    if (info && !info->tvId().isEmpty() && !info->playSource().isEmpty()) {
        // The finished video's record goes out first, while m_playinfo and the local name still
        // describe it. Further down they belong to the new video.
        uploadPlayRecordAndSendPlayComleteLog();
        if (!m_localVideoName.isEmpty()) m_localVideoName.clear();
        // A local name left behind would make handlePlayEnd() treat this online video as a local
        // file.
        m_localVideoPath.clear();

        m_playinfo = info;
        // Stays false until prepareMovie() has passed the movie to the engine, which may be only
        // after the position lookup has answered.
        m_moviePrepared = false;
        // Raising the generation makes answers still on their way for the video before stale, as
        // their callbacks compare the number they captured with this one. It must happen before
        // fetchVIAndAlbum() and queryPlayrecord(), which take the new number along.
        ++m_generation;
        m_stateMachine.startRequest();
        m_playsource = info->playSource();
        announce(eventOf(PlaybackEventKind::PlayerInitialised));

        // One of three ways leads to a fitting instance: the pending first one is made now, one
        // with an outdated codec choice is released and made anew, or the present one is kept and
        // stopped if it is still busy.
        if (m_instancePending) {
            // The first instance, with the decoding this video needs.
            startPendingInstance();
            m_isKrelCodecTypeChanged = false;
        } else if (m_isKrelCodecTypeChanged) {
            releaseKrelplayer();
            initializeKrelPlayer(appinfoDic(), this);
            m_isKrelCodecTypeChanged = false;
        } else {
            const int state = GetPlayerState();
            if (state > KrelPlayer::kStateIdle && state != KrelPlayer::kStateEnded) stopKrelPlayer();
        }
        if (m_krelplayer) {
            // A kept instance may have been logged out by playLocalMovieByFilePath(), so the login
            // is renewed before an online video.
            reloginKrel();
        }

        initUI();
        hideViewsForInit();
        prepareLoadingView();
        fetchVIAndAlbum(getVideoList);
        // Without a new list the episodes and recommendations at hand stay in use. With one, the
        // old recommendations are emptied so they cannot follow the new list.
        if (getVideoList) {
            m_episodes.setWantsRecommendations(info->isGetRecommendVideolist());
            m_episodes.setRecommendations({});
        }

        // Two roads lead to prepareMovie(): directly with a start of 0, when no saved position is
        // wanted or the file is a downloaded one, or through the lookup, whose callback prepares
        // the movie.
        if (!info->isQueryPlaytime() || info->isRvfFile()) {
            info->setPlayTime(QStringLiteral("0"));
            prepareMovie();
        } else {
            queryPlayrecord(info);
        }
        startTimer();
        m_casting->videoStarted(true);
        return;
    }
    startTimer();
}

// Nothing is prepared here until the recorder answers. The callback holds a guarded pointer, the
// generation and the info, so it can find out whether the controller still exists and still wants
// this video.
void PlayerWindowController::queryPlayrecord(const PlayInfoPtr& info) {
    const quint64 generation = m_generation;
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    const QString vipType = user ? user->vipType().value_or(QString()) : QString();
    QPointer<PlayerWindowController> self = m_self;
    m_recorder->lookUpStartPosition(info, vipType, [self, generation, info](const QString& start) {
        // A newer request has started meanwhile: this lookup is stale.
        if (!self || !self->isCurrentRequest(generation) || self->m_playinfo != info) return;
        // prepareMovie() reads the start from the play info, so it has to be stored there first.
        info->setPlayTime(start);
        self->prepareMovie();
    });
}

// Builds the engine's description of an online or downloaded video. Local files get a smaller one
// in playLocalMovieByFilePath().
QVariantMap PlayerWindowController::movieDictionary(const PlayInfo& info, qint64 startTimeMs) {
    QVariantMap movie;
    movie.insert(QStringLiteral("album_id"), info.albumId());
    movie.insert(QStringLiteral("tvid"), info.tvId());
    movie.insert(QStringLiteral("start_time"), startTimeMs);
    movie.insert(QStringLiteral("is_member"), info.isPurchase());
    movie.insert(QStringLiteral("vid"), info.vid() ? info.vid()->video_id : QString());
    movie.insert(QStringLiteral("uuid"), currentDeviceId());
    movie.insert(QStringLiteral("type"), 1);
    if (info.isRvfFile()) {
        // For a downloaded video the file's path is added, and the second insert of type replaces
        // the 1 above with 6, since a map keeps one value for a key.
        movie.insert(QStringLiteral("filename"), Utils::downloadFilePath() + safeDownloadedFileName(info.filename()));
        movie.insert(QStringLiteral("type"), 6);
    }
    return movie;
}

// Checks the play info before the engine sees it. Each refusal logs and returns early, leaving
// m_moviePrepared as it was.
void PlayerWindowController::prepareMovie() {
    if (!m_playinfo) {
        qCWarning(lcPlayer) << "prepare movie is nil!";
        return;
    }
    const std::optional<KVid> vid = m_playinfo->vid();
    // The order of the tests matters: vid is an optional, and its video_id may be read only once
    // it is known to hold a value.
    if (m_playinfo->albumId().isEmpty() || m_playinfo->tvId().isEmpty() || !vid || vid->video_id.isEmpty()) {
        qCWarning(lcPlayer) << "playinfo albumId / tvId / vid.video_id is nil!";
        return;
    }
    // A stored name that the cleaning would change is refused outright. movieDictionary() uses the
    // cleaned name, so without this test the engine would be given a different file from the one
    // recorded.
    if (m_playinfo->isRvfFile() && safeDownloadedFileName(m_playinfo->filename()) != m_playinfo->filename()) {
        qCWarning(lcPlayer) << "downloaded file name refused:" << m_playinfo->filename();
        return;
    }
    const QVariantMap movie = movieDictionary(*m_playinfo, startTimeFromPlayTime(m_playinfo->playTime()));
    // No video information will bring the thumbnails of a downloaded video offline.
    if (m_playinfo->isRvfFile() && !isNetworkReachable.load() && m_overlays) {
        m_overlays->thumbnails()->preparePreviewImages(m_playinfo);
    }
    if (m_krelplayer) m_krelplayer->PrepareMovie(movie);
    m_moviePrepared = true;
}

// The current generation travels with the fetch, so raise it first when the video changes, as
// playMovieByInfo() and moveToNextEpisode() do.
void PlayerWindowController::fetchVIAndAlbum(bool getVideoList) {
    if (m_infoFetcher) m_infoFetcher->fetchVIAndAlbum(this, m_generation, getVideoList);
}

void PlayerWindowController::prepareNextMovie() {
    if (m_infoFetcher) m_infoFetcher->prepareNextMovie(this);
}

// False for a file played by its path, which has no play info; handlePlayEnd() therefore tests the
// local name as well.
bool PlayerWindowController::isDownloadedFile() const {
    return m_playinfo && m_playinfo->isRvfFile();
}


// Gives the current reply, or else the last one fetched if it belongs to the video now playing, or
// else an empty string. It does not start a request.
QString PlayerWindowController::currentPlayVideoInfo() const {
    if (!m_currentPlayVideoInfo.isEmpty()) return m_currentPlayVideoInfo;
    // Cleared for the views of a new video: the reply fetched for these ids
    // still holds. A request of its own would have to wait here, and the
    // client refuses to on the main thread.
    if (m_playinfo && !m_playinfo->tvId().isEmpty()) {
        const std::optional<KVid> vid = m_playinfo->vid();
        // Both ids have to match, because the same tvid with another vid is a different stream,
        // and its reply would not fit.
        if (vid && !vid->video_id.isEmpty() && m_fetchedVideoInfo.tvId == m_playinfo->tvId() &&
            m_fetchedVideoInfo.vid == vid->video_id) {
            return m_fetchedVideoInfo.reply;
        }
    }
    return QString();
}

// Stores the reply twice. The first copy may be cleared for a new video's views; the second
// carries the ids it was fetched for, so currentPlayVideoInfo() can still find it.
void PlayerWindowController::setCurrentPlayVideoInfo(const QString& reply) {
    m_currentPlayVideoInfo = reply;
    const std::optional<KVid> vid = m_playinfo ? m_playinfo->vid() : std::nullopt;
    m_fetchedVideoInfo = {m_playinfo ? m_playinfo->tvId() : QString(), vid ? vid->video_id : QString(), reply};
}

// --- state machine (main thread) -------------------------------------------------------------

void PlayerWindowController::handleLoadStateChanged(const QVariantMap& report) {
    const int state = report.value(QStringLiteral("loadState")).toInt();
    PlaybackFacts facts;
    facts.hasPlayInfo = bool(m_playinfo);
    facts.isDownloaded = isDownloadedFile();
    // After moveToNextEpisode() both pointers name the same episode. Comparing them keeps that
    // episode from being counted as its own successor until another is prepared.
    facts.hasNextEpisode = m_nextPlayInfo && m_nextPlayInfo != m_playinfo;
    facts.skipTitleTrailer = m_picture->isSkipTitleTrailer();
    // Made after the instance ended: dropped.
    const PlaybackStateMachine::Result result =
        m_stateMachine.onLoadState(state, report.contains(QStringLiteral("flagWeak")), facts);
    // A report the state machine does not handle ends here, without steps and without
    // loadStateHandled().
    if (!result.handled) return;
    // The steps run in the order the state machine gave, and an event is built when its turn
    // comes. Changes made by an earlier step, such as a new m_playinfo, are therefore already in
    // place for a later announcement.
    for (const PlaybackStep& step : result.steps) {
        PlaybackEvent event;
        switch (step.action) {
        case PlaybackAction::AnnounceStartPlay:
            event = eventOf(PlaybackEventKind::StartPlay);
            break;
        case PlaybackAction::AnnounceSkipTitleTrailer:
            event = eventOf(PlaybackEventKind::SkipTitleTrailer);
            break;
        case PlaybackAction::AnnouncePlayComplete:
            event = eventOf(PlaybackEventKind::PlayComplete);
            event.type = QStringLiteral("13");
            event.value = completedDuration();
            break;
        case PlaybackAction::AnnounceContinuation:
            event = eventOf(PlaybackEventKind::Continuation);
            event.isLongVideo = m_episodes.isLongVideo();
            event.guessYoulikeAttribute = m_episodes.guessYoulikeAttribute();
            event.videoOrder = m_episodes.videoOrder();
            event.nextAlbumId = m_nextPlayInfo ? m_nextPlayInfo->albumId() : QString();
            break;
        case PlaybackAction::AnnounceSuccessionInit:
            event = eventOf(PlaybackEventKind::PlayerInitialised);
            break;
        case PlaybackAction::NoteOtherState:
            qCDebug(lcPlayer) << "loadState" << state;
            continue;
        default:
            // Steps that act instead of announcing go to runStep(). The continue skips the
            // announcement below, which would otherwise send an event nobody filled in.
            runStep(step);
            continue;
        }
        event.succession = step.succession;
        announce(event);
    }
    // Sent once all the steps are done, so listeners find the controller in its new state.
    Q_EMIT loadStateHandled(state);
}

void PlayerWindowController::runStep(const PlaybackStep& step) {
    switch (step.action) {
    case PlaybackAction::AttachPictureAndStart:
        // The old video's duration is dropped here; EnablePreviewImages sets the new one once the
        // engine reports it.
        m_playingDurationMs = 0;
        if (m_krelplayer) {
            // The view is attached before the start, so the picture has a place to go from the
            // first frame.
            m_krelplayer->SetWindow(m_movieView);
            m_krelplayer->Start();
        }
        break;
    case PlaybackAction::SetWindowTitle:
        setPlayingWindowTitle();
        break;
    case PlaybackAction::NoteAdvertisement:
        qCInfo(lcPlayer) << "advertisement playing";
        break;
    case PlaybackAction::EnablePreviewImages:
        // A duration of 0 or less is not taken over, so m_playingDurationMs keeps the value it
        // had.
        if (m_krelplayer && m_krelplayer->GetDuration() > 0) m_playingDurationMs = m_krelplayer->GetDuration();
        qCDebug(lcPlayer).noquote() << (m_localVideoName.isEmpty() && m_playinfo
                                            ? QStringLiteral("playing tvid=%1").arg(m_playinfo->tvId())
                                            : QStringLiteral("playing a local file"));
        m_canShowPreviewImages = true;
        break;
    case PlaybackAction::ReadQualities:
        if (m_playinfo && m_krelplayer) {
            const QVariantMap query{{QStringLiteral("lang"), m_krelplayer->GetCurrentAudioTrack()},
                                    {QStringLiteral("type"), 0}};
            m_bitStreams = m_krelplayer->GetBitStreams(query);
            const int current = m_krelplayer->GetCurrentBitStream();
            // Stream numbers below 17, and 96, count as H264, the rest as H265: 10 gives H264 and
            // 17 gives H265. The cast turns a negative number into a very large one, so -1 gives
            // H265 as well.
            m_bitStreamType =
                (unsigned(current) < 17 || current == 96) ? QStringLiteral("H264") : QStringLiteral("H265");
            // Judged by the streams on offer, not by the one playing: having 18 or 5 in the list
            // is enough.
            if (m_bitStreams.contains(18) || m_bitStreams.contains(5)) m_playinfo->setIs1080P(true);
        }
        break;
    case PlaybackAction::PrepareNextMovie:
        prepareNextMovie();
        break;
    case PlaybackAction::SaveCompletedPosition:
        uploadPlayrecordWithComplete(true);
        break;
    case PlaybackAction::UpdateListAtCompletion:
        handlePlayComplete();
        break;
    case PlaybackAction::MoveToNextEpisode:
        moveToNextEpisode();
        break;
    case PlaybackAction::HandleEnd:
        handlePlayEnd();
        break;
    case PlaybackAction::NoteError:
        qCWarning(lcPlayer) << "loadState error!";
        break;
    default:
        break;
    }
}

// Changes which video the controller is showing without stopping the engine or calling
// prepareMovie(). m_nextPlayInfo must not be null, as its tvid is read right after it is taken
// over.
void PlayerWindowController::moveToNextEpisode() {
    // The next episode taken stays in nextPlayInfo until another is prepared.
    m_playinfo = m_nextPlayInfo;
    // Replies still on their way for the finished episode are stale now.
    ++m_generation;
    m_episodes.setVideoOrder(m_episodes.orderOf(m_playinfo->tvId()));
    // Comes after the new info and generation, so the reply belongs to the new episode. False
    // keeps the present episode list.
    fetchVIAndAlbum(false);
    hideViewsForInit();
    prepareLoadingView();
    setPlayingWindowTitle();
}

// completeEpisode() answers true when the list changed with this episode, and then the strip is
// filled again from the current one.
void PlayerWindowController::handlePlayComplete() {
    // The last episode of the list: the recommendations take its place.
    if (m_playinfo && m_episodes.completeEpisode(m_playinfo->tvId()) && m_overlays) {
        m_overlays->episodeStrip()->fillWithData(m_episodes.current());
    }
}

// The completion view is for local and downloaded files; an online video returns at once.
void PlayerWindowController::handlePlayEnd() {
    if (m_localVideoName.isEmpty() && !isDownloadedFile()) return;
    uploadPlayRecordAndSendPlayComleteLog();
    if (m_movieView) m_movieView->hide();
    if (m_loadingView) m_loadingView->hide();
    if (m_overlays && m_krelplayer) m_overlays->showCompletion(m_krelplayer->GetDuration());
}

// --- local files -------------------------------------------------------------------------------

void PlayerWindowController::playLocalMovieByFilePath(const QString& path, const QString& source) {
    playerWindow();
    // Comes before the resets below, while the members still describe the video being left.
    uploadPlayRecordAndSendPlayComleteLog();
    m_playinfo.reset();
    // With no next episode left over, hasNextEpisode is false when the local file ends, and no
    // online video is taken up after it.
    m_nextPlayInfo.reset();
    ++m_generation;
    m_moviePrepared = false;
    m_localSource = source;
    m_initWindow.start();
    m_localVideoPath = path;
    m_localVideoName = QFileInfo(path).fileName();

    // The file's key is read from the disk: the start is looked up off the
    // main thread, meanwhile the instance is made; the answer comes from the
    // event loop, after this function has returned.
    const quint64 generation = m_generation;
    QPointer<PlayerWindowController> self = m_self;
    m_recorder->lookUpLocalStartPosition(path, [self, generation, path](std::optional<qint64> startMs) {
        // The generation alone decides here, as a local file has no play info to compare.
        if (!self || !self->isCurrentRequest(generation)) return;
        QVariantMap movie;
        movie.insert(QStringLiteral("filename"), path);
        movie.insert(QStringLiteral("type"), 6);
        movie.insert(QStringLiteral("uuid"), currentDeviceId());
        // With no saved position the key is left out altogether. The cast to 32 bits holds up to
        // 2147483647 ms, a little under 25 days.
        if (startMs) movie.insert(QStringLiteral("start_time"), qint32(*startMs));
        // The engine is read when the answer comes, so this is the instance chosen or made below,
        // not the one that was there at the time of the call.
        if (self->m_krelplayer) self->m_krelplayer->PrepareMovie(movie);
        self->m_moviePrepared = true;
    });

    // The instance is chosen as in playMovieByInfo(), but the test is the view: if the software
    // view is already in use, its instance can be kept.
    if (m_instancePending) {
        // The first instance, decoding in software from the start.
        startPendingInstance();
    } else if (m_movieView == m_softDecodeMovieView) {
        const int state = GetPlayerState();
        if (state > KrelPlayer::kStateIdle && state != KrelPlayer::kStateEnded) stopKrelPlayer();
        // A kept instance may still be logged in from an online video; playMovieByInfo() logs it
        // in again when one follows.
        logoutKrel();
    } else {
        // Local files decode in software: a new instance on the other view.
        releaseKrelplayer();
        initializeKrelPlayer(appinfoDic(), this);
    }

    // The plug-in and the line's settings, once the instance for the file is there.
    m_subtitles->loadSubtitleWindow();
    m_subtitles->initSubtitleField();
    initUI();
    // A local file belongs to no series, so the list of the video before is emptied.
    m_episodes.setCurrent({});
    prepareLoadingView();

    startTimer();
    // False marks a local file; playMovieByInfo() passes true.
    m_casting->videoStarted(false);
}

// Seeks back in the file the engine already holds and reports the replay. The generation stays as
// it is, since the video has not changed.
void PlayerWindowController::replayLocalVideo() {
    if (m_krelplayer) m_krelplayer->SeekTo(0);
    announceLocalReplay(QStringLiteral("05"));
}
