#pragma once

#include "engines/krelsdk/KrelPlayerProtocol.h"
#include "foundation/PlayInfo.h"
#include "player/EpisodeList.h"
#include "player/KrelGLView.h"
#include "player/PlayLoadingView.h"
#include "player/PlaybackEvents.h"
#include "player/PlaybackStateMachine.h"
#include "player/PaidGate.h"
#include "player/PictureSettings.h"
#include "player/PlaybackUsageLog.h"
#include "player/PlayerInfoFetcher.h"
#include "player/PositionRecorder.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CastControl;
class PlayerCasting;
class KVideo;
class KWLog;
class OverlayFrame;
class PlayerChrome;
class LocalVideoAccessor;
class PlayRecordDBManager;
class AdController;
class AdOverlayPort;
class ControlBarAdPort;
class PlayerDownloadRoutes;
class PlayerDownloadSink;
class PlayerEngine;
class PlayerInputTarget;
class PlayerKeyHandler;
class QualitySwitcher;
class QWebEngineView;
class QWheelEvent;
class SubtitleController;
class PlayerWindow;
class PreviewImageManager;
class QTimer;
class ScreenSaverInhibitor;

using KVideoList = QList<std::shared_ptr<KVideo>>;

// The controller of the one player window. The player controller makes it
// once and reuses it for every video; the window is built the first time it
// is needed and only hidden when it closes. The controller owns the one
// engine object and the engine instances started on it.
//
// The work is done by parts it owns: the playback state machine turns the
// engine's state reports into steps, the position recorder looks up and saves
// positions off the main thread, the episode list chooses what follows, and
// the listeners (the usage log) hear of what happened.
//
// Everything here runs on the main thread. The engine calls back on its own
// threads (KrelPlayerProtocol); every callback is carried to the main thread
// before it touches the window or the controller's state.
//
// Every play request gets a generation number; work that comes back late for
// an older request (the saved-position lookup, the video-information reply,
// the episode lists) is dropped when a newer request has started.
class PlayerWindowController : public QObject, public KrelPlayerProtocol {
    Q_OBJECT
public:
    // Makes the engine object when the window loads; tests hand in a fake.
    using EngineFactory = std::function<std::unique_ptr<PlayerEngine>()>;

    explicit PlayerWindowController(QObject* parent = nullptr);
    ~PlayerWindowController() override;

    // Must be set before the window first loads (before showWindow() or the
    // first play request); by default the engine is a KrelPlayer.
    void setEngineFactory(EngineFactory factory);
    // The stores positions go to; without one nothing is saved there.
    void setPlayRecordStore(PlayRecordDBManager* store) { m_recorder->setPlayRecordStore(store); }
    void setLocalVideoAccessor(LocalVideoAccessor* accessor) { m_recorder->setLocalVideoAccessor(accessor); }
    PositionRecorder* positionRecorder() const { return m_recorder.get(); }
    // Waits (at most `timeoutMs`) for the positions still being saved; the
    // end of the run calls it once the window has closed.
    bool waitForPendingSaves(int timeoutMs = 5000) { return m_recorder->waitForPendingWrites(timeoutMs); }
    // The usage logger the player's usage events go to; none: none are sent.
    void setUsageLog(KWLog* log) { m_usageLog.setLog(log); }
    PlaybackUsageLog& usageLog() { return m_usageLog; }
    // Hears every playback event after the usage log; not owned, must outlive
    // the controller or be removed.
    void addPlaybackEventListener(PlaybackEventListener* listener);
    void removePlaybackEventListener(PlaybackEventListener* listener);
    // A usage event of the overlays, about the current video; `type` as the
    // kind gives it.
    void announceOverlayEvent(PlaybackEventKind kind, const QString& type = {}, qint64 value = 0);
    // The local file played again from its end: `source` its usage code.
    void announceLocalReplay(const QString& source);
    // Plays a file dropped on the picture once the user confirmed it (the
    // player controller's playLocalMovie); unset: played here directly.
    using LocalFilePlayer = std::function<void(const QString& path, const QString& source)>;
    void setLocalFilePlayer(LocalFilePlayer player) { m_localFilePlayer = std::move(player); }
    // A file the user chose (dropped or picked): through that player.
    void playChosenLocalFile(const QString& path, const QString& source);
    // The video-information and episode-list fetch (made by the player
    // controller's side); none means nothing is fetched.
    void setInfoFetcher(std::unique_ptr<PlayerInfoFetcher> fetcher);
    PlayerInfoFetcher* infoFetcher() const { return m_infoFetcher.get(); }

    // -- the window -----------------------------------------------------
    // Builds the window and the engine object on first use.
    PlayerWindow* playerWindow();
    PlayerWindow* window() { return playerWindow(); }
    bool isWindowLoaded() const { return m_windowLoaded; }
    // Shows the window and brings it to the front; hides the overlays of the
    // previous video and empties the episode list.
    void showWindow();
    // Leaves full screen and closes the player window (the video stops, its
    // position is saved).
    void closePlayerWindow();
    // Pinned above the other windows (the status-window level).
    bool isAtStatusWindowLevel() const;
    // A window about to open in front: the pinned window goes to the normal
    // level and isTop is recorded, so "modalWindowClosed" pins it again.
    void lowerForWindowInFront();
    bool isTop() const { return m_isTop; }
    void setIsTop(bool isTop) { m_isTop = isTop; }
    // "modalWindowClosed": pinned again when isTop was recorded.
    void modalWindowClosed();
    // The main window is brought in front for the user ("查看列表" of the
    // added-download alert): full screen ends and a pinned window goes to the
    // normal level for good, its button showing it unpinned.
    void giveWayToMainWindow();
    // The video view bound to the engine (one of the two below).
    KrelGLView* movieView() const { return m_movieView; }
    KrelGLView* hardDecodeMovieView() const { return m_hardDecodeMovieView; }
    KrelGLView* softDecodeMovieView() const { return m_softDecodeMovieView; }
    // Frames the pictures, the loading view and the overlays for the window's
    // size and what it shows (run on every resize).
    void layoutViews();

    // -- playing --------------------------------------------------------
    // An online or downloaded video; `getVideoList` fetches the episode list
    // too (a new album). Needs a non-empty tvId and playSource.
    void playMovieByInfo(const PlayInfoPtr& info, bool getVideoList);
    // A local file; `source` is the two-digit source code ("01" ...).
    void playLocalMovieByFilePath(const QString& path, const QString& source);
    // "REPLAYLOCALVIDEO": the finished file plays again from its start.
    void replayLocalVideo();
    // Hands the current request to the engine again (after a purchase, a
    // sign-in, a retry or a settings change).
    void prepareMovie();

    // -- the engine -----------------------------------------------------
    // Starts an engine instance with `settings` (normally appinfoDic()).
    void initializeKrelPlayer(const QVariantMap& settings, KrelPlayerProtocol* handler);
    // Ends the engine instance; reports it makes afterwards are dropped.
    // The application delegate calls it when the application terminates.
    void releaseKrelplayer();
    // Stops the movie of the current instance.
    void stopKrelPlayer();
    // The engine settings used whenever an instance is started.
    QVariantMap appinfoDic();
    // What appinfoDic() reads: the control bar's sound volume (0-100), the
    // H265 choice, the picture scale and the titles/trailer skipping.
    int soundVolume() const { return m_volume; }
    void setSoundVolume(int volume) { m_volume = volume; }
    void setHasSelectedH265(bool selected) { m_hasSelectedH265 = selected; }
    bool hasSelectedH265() const { return m_hasSelectedH265; }
    int videoScale() const { return m_picture->videoScale(); }
    void setVideoScale(int scale) { m_picture->setVideoScale(scale); }
    bool isSkipTitleTrailer() const { return m_picture->isSkipTitleTrailer(); }
    void setIsSkipTitleTrailer(bool skip) { m_picture->setIsSkipTitleTrailer(skip); }
    int krelCodecType() const { return m_krelCodecType; }
    // Source and direction of the last 15-second seek, for its usage event.
    void setLastSeek(int source, bool forward) { m_lastSeekSource = source; m_isForwardSeek = forward; }
    // The engine login dictionary of the signed-in user.
    QVariantMap krelLoginUserInfo() const;
    // After a sign-in; before sign-out.
    void reloginKrel();
    void loginKrel();
    void logoutKrel();
    // The player state (low 16 bits) and core state of the engine; 0 without
    // an engine object.
    int GetPlayerState() const;
    int GetPlayerCoreState() const;
    // The engine object; null before the window loads.
    PlayerEngine* krelplayer() const { return m_krelplayer.get(); }

    // -- pause, resume, progress ---------------------------------------
    void startTimer();
    void cancelTimer();
    // `source` names where the pause came from in its usage event.
    void togglePlayStopInMovieViewOrKeyBoard(const QString& source = QStringLiteral("2"));
    void togglePause();
    void toggleResume();
    // The one road of every seek: a target beyond the try-and-see end is
    // refused (false; the purchase page is asked for with "2"), otherwise the
    // television is sought while casting and the engine else.
    bool seekTo(qint64 ms, int source);
    // One 15-second step forward or back, through seekTo().
    void seekStep(bool forward, int source);
    // What the handlers drive while casting: the window's own casting unless
    // another is set (not owned; none: the window's own again).
    void setCastControl(CastControl* cast) { m_cast = cast; }
    CastControl* castControl() const;
    bool isCasting() const;
    // The window's casting: devices, device window, casting screen.
    PlayerCasting& casting() { return *m_casting; }
    // Ends a running cast (the program is terminating).
    void stopDLNA();
    // The overlays of the window (control bar, slider, completion view);
    // null before the window loads.
    OverlayFrame* overlays() const { return m_overlays.get(); }
    // The notices, full screen, advertisement views, button tips, title
    // buttons and settings dialog; null before the window loads.
    PlayerChrome* chrome() const { return m_chrome.get(); }
    // Intervals of the progress timer (0.4 s) and the position timer (120 s).
    void setProgressInterval(int ms) { m_progressIntervalMs = ms; }
    void setPlayRecordInterval(int ms) { m_playRecordIntervalMs = ms; }

    // -- positions ------------------------------------------------------
    void uploadPlayrecordWithComplete(bool complete);
    void uploadPlayRecordAndSendPlayComleteLog();
    // The "playEnd" report of the current video left at `positionMs`;
    // nothing when it lacks what the page needs.
    std::optional<QString> playEndReport(qint64 positionMs) const;
    // How the page function "playEnd" is called (the main window sets it);
    // unset: no page report.
    using PageCaller = std::function<void(const QString& function, const QVariantList& args)>;
    void setPageCaller(PageCaller caller) { m_pageCaller = std::move(caller); }
    // The stored position of a video left at `positionMs` of `durationMs`:
    // 0 when finished, else at least 1000; nothing while the duration is not
    // known (the movie was never prepared), so no resume point is lost.
    static std::optional<qint64> storedPosition(qint64 positionMs, qint64 durationMs) {
        return PositionRecorder::storedPosition(positionMs, durationMs);
    }

    // -- the current video ----------------------------------------------
    PlayInfoPtr playinfo() const { return m_playinfo; }
    PlayInfoPtr nextPlayInfo() const { return m_nextPlayInfo; }
    void setNextPlayInfo(const PlayInfoPtr& info) { m_nextPlayInfo = info; }
    QString playsource() const { return m_playsource; }
    QString localVideoPath() const { return m_localVideoPath; }
    QString localVideoName() const { return m_localVideoName; }
    qint64 videoOrder() const { return m_episodes.videoOrder(); }
    void setVideoOrder(qint64 order) { m_episodes.setVideoOrder(order); }
    bool isSuccession() const { return m_stateMachine.isSuccession(); }
    // The generation of the newest play request, and whether `generation`
    // still is it.
    quint64 requestGeneration() const { return m_generation; }
    bool isCurrentRequest(quint64 generation) const { return generation == m_generation; }
    // The video-information reply of the current video, for the pages: the
    // stored reply, else the one fetched for the current video's ids; "" while
    // none came. Never a request of its own (this is the main thread).
    QString currentPlayVideoInfo() const;
    // The reply of the current video (the info fetcher stores it).
    void setCurrentPlayVideoInfo(const QString& reply);

    // The lists beside the video (filled by the info fetcher).
    KVideoList currentVideoList() const { return m_episodes.current(); }
    void setCurrentVideoList(const KVideoList& list) { m_episodes.setCurrent(list); }
    KVideoList recommendVideoList() const { return m_episodes.recommendations(); }
    void setRecommendVideoList(const KVideoList& list) { m_episodes.setRecommendations(list); }
    bool isGetRecommendVideolist() const { return m_episodes.wantsRecommendations(); }
    bool isLongVideo() const { return m_episodes.isLongVideo(); }
    void setIsLongVideo(bool isLong) { m_episodes.setIsLongVideo(isLong); }
    QVariantMap guessYoulikeAttribute() const { return m_episodes.guessYoulikeAttribute(); }
    void setGuessYoulikeAttribute(const QVariantMap& attribute) { m_episodes.setGuessYoulikeAttribute(attribute); }

    // The movie dictionary of `info` for the engine ("album_id", "tvid",
    // "start_time", "is_member", "vid", "uuid", "type", "filename").
    static QVariantMap movieDictionary(const PlayInfo& info, qint64 startTimeMs);
    // "0" gives 0, "-0.001" gives -1: seconds as a float, times 1000, truncated.
    static qint64 startTimeFromPlayTime(const QString& playTime) {
        return PositionRecorder::startTimeFromPlayTime(playTime);
    }

    // Window, miniaturised-window and top-bar titles.
    void setPlayingWindowTitle();
    // Resets the slider and preview thumbnails for a new video.
    void initUI();
    // Hides what belongs to the previous video; places and shows the loading
    // picture for the current one.
    void hideViewsForInit();
    void prepareLoadingView();
    PlayLoadingView* loadingView() const { return m_loadingView; }
    // The error alert: a retry prepares the same video again, anything else
    // closes the window.
    void showErrorAndCloseWindow(const QString& message, bool tryAgain);
    // The quality ids the engine offered when the movie started, and the
    // codec text they were given ("H264" or "H265").
    QList<int> bitStreams() const { return m_bitStreams; }
    QString bitStreamType() const { return m_bitStreamType; }
    int customBitStream() const { return m_customBitStream; }
    qint64 endTime() const { return m_endTime; }
    bool isIngroePause() const { return m_isIngroePause; }
    void setIsIngroePause(bool ignore) { m_isIngroePause = ignore; }
    void setIsKrelWaiting(bool waiting) { m_isKrelWaiting = waiting; }

    // -- input, quality, downloads, advertisements, paid content, subtitles --
    // The parts below are made with the controller; app/ hands in what they
    // reach outside the player (none: nothing is downloaded).
    void setDownloadSink(PlayerDownloadSink* sink);
    // The clock of the overlays' delayed requests (milliseconds, never going
    // back); none: the monotonic clock. Set before the window loads.
    void setOverlayClock(std::function<qint64()> clock) { m_overlayClock = std::move(clock); }
    // Where the preview sprites are kept on disk; none: nothing is kept.
    // Set before the window loads.
    void setPreviewImageStore(std::shared_ptr<PreviewImageManager> store) { m_previewImageStore = std::move(store); }
    std::shared_ptr<PreviewImageManager> previewImageStore() const { return m_previewImageStore; }
    void setAdOverlay(AdOverlayPort* overlay) { m_adOverlay = overlay; }
    void setBridgeInstaller(std::function<void(QWebEngineView*)> installer) { m_paidGate->setBridgeInstaller(std::move(installer)); }
    void setServicePageBridgeInstaller(std::function<void(QWebEngineView*)> installer) {
        m_paidGate->setServicePageBridgeInstaller(std::move(installer));
    }
    PlayerKeyHandler& keyHandler() { return *m_keys; }
    QualitySwitcher& qualitySwitcher() { return *m_quality; }
    PictureSettings& pictureSettings() { return *m_picture; }
    PlayerDownloadRoutes& downloadRoutes() { return *m_downloads; }
    AdController& adController() { return *m_ads; }
    PaidGate& paidGate() { return *m_paidGate; }
    SubtitleController& subtitles() { return *m_subtitles; }
    // The sound volume, changed by the keys and the trackpad (0-100).
    void handleSoundValue(int delta);
    // The current video from its start ("SEEKTOHEAD", a replay).
    void rePlay();
    // The quality button's title for the quality the engine plays.
    void initDefinitionBtn();
    // "LOGOUT": while playing the engine signs out; paid content offers the purchase page.
    void logout();
    // "DOWNLOADMOVIE" and the control bar's download button.
    void downloadMovie();
    // The scroll events of the player window.
    void scrollLocalWheel(QWheelEvent* event);
    // The step waiting for the position of a cast local file (53 back, 54 forward).
    int controlCode() const;
    void setControlCode(int code);
    // The desktop lets scroll events swipe (the trackpad gestures).
    void setSwipeWithScrollEnabled(bool enabled) { m_swipeWithScroll = enabled; }
    // The tips that follow the start of playback come this much later (1 s).
    void setStartTipDelay(int ms) { m_startTipDelayMs = ms; }
    bool isKrelWaiting() const { return m_isKrelWaiting; }

    // -- state machine (main thread) -------------------------------------
    void handleLoadStateChanged(const QVariantMap& report);
    void handlePlayComplete();
    void handlePlayEnd();
    bool completeToEndState() const { return m_stateMachine.completeToEndState(); }

    // -- engine callbacks (engine thread) ---------------------------------
    void OnPlayerStateChanged(int state) override;
    void OnCorePlayerStateChanged(int coreState) override;
    void OnWaiting(bool waiting) override;
    void OnSeekSuccess(qint64 positionMs) override;
    void OnCuePoint(int) override {}
    void OnStateChanged(int, int) override {}
    void OnVideoRenderAreaChanged(int, int, int, int) override {}
    void OnBitStreamChanging(int from, int to, int durationMs) override;
    void OnBitStreamChanged(int from, int to) override;
    void OnTryAndSee(int kind, qint64 a, qint64 b, const char* json) override;
    void OnError(const QVariantMap& error) override;
    void OnPlayerStart() override;
    void OnPlayLogicChanged(int kind, int* param1, const char* param2) override;
    void onSendPingBack(int kind, qint64 value) override;
    void OnAdCallBack(int type, void* param1, void* param2) override;
    void onSubtitle(const char* text, int flag) override;

    // The display-sleep inhibit (tests read it).
    ScreenSaverInhibitor* screenSaverInhibitor() const { return m_inhibitor.get(); }
    void setScreenSaverInhibitor(std::unique_ptr<ScreenSaverInhibitor> inhibitor);

Q_SIGNALS:
    // The window was built (on its first use).
    void windowLoaded(PlayerWindow* window);
    // A state report was handled on the main thread (after its work).
    void loadStateHandled(int state);
    void coreStateHandled(int coreState);
    // The engine reported that the movie itself started playing.
    void playerStarted();
    // An engine error reached the window: the text shown (empty: silence).
    void playerErrorShown(const QString& message, bool tryAgain);
    // The purchase page is wanted ("2": the try-and-see preview has ended).
    void buyVipViewRequested(const QString& reason);
    // One tick of the progress timer while the movie plays (milliseconds).
    void progressTick(qint64 position, qint64 duration, qint64 bufferEnd);
    // A tip of the tip strip ("test_see_begin", "skip_ad", "drag_subtitle", ...).
    void playerTipRequested(const QString& key, const QString& appended);
    // Playback started at a position past its first second: the resume notice.
    void resumeNoticeRequested();
    // The quality button's title (empty: none).
    void bitStreamTitleChanged(const QString& title);

private:
    void windowDidLoad();
    // The first instance starts with the first video, so its decoding is
    // chosen for it.
    void startPendingInstance();
    void runStep(const PlaybackStep& step);
    void moveToNextEpisode();
    PlaybackEvent eventOf(PlaybackEventKind kind) const;
    PlaybackEvent localPlayEvent(const QString& source, const QString& result) const;
    void announce(const PlaybackEvent& event);
    void windowWillClose();
    void queryPlayrecord(const PlayInfoPtr& info);
    void onCoreState(int coreState);
    void onWaitingMain(bool waiting);
    void checkToHideMovieView();
    void onSeekMain();
    void onPlayLogicMain(const QByteArray& text);
    void onTryAndSeeMain(int kind, qint64 b, const std::optional<QByteArray>& json);
    void onBitStreamChangedMain(int to);
    // The tips strip's notice of a quality switch begun or done.
    void askBitStreamTip(int to, bool done);
    void onErrorMain(const QVariantMap& error);
    void onPlayerStartMain();
    void onPingBackMain(int kind, qint64 value);
    void updateProgress();
    // The tips near the end of the video or of its free preview.
    void askForEndTips(qint64 position, qint64 duration);
    // The duration of the movie that just completed, for its play-complete event.
    qint64 completedDuration() const;
    void uploadPlayRecordPre2Minutes();
    void stopPlayRecordTimer();
    void saveRawPosition();
    void fetchVIAndAlbum(bool getVideoList);
    void prepareNextMovie();
    int chooseCodecType() const;
    bool isDownloadedFile() const;
    void callMain(std::function<void(PlayerWindowController*)> work);
    // Makes the parts of the input, quality, download, advertisement, paid
    // content and subtitle handling, and registers their notifications.
    void makeParts();
    void addNotification();
    void announceKind(PlaybackEventKind kind, qint64 value = 0);
    // The free-preview or skip-advertisement tip when playback starts.
    void showStartTips();
    // The quality list after the engine switched to `current`.
    void refillQualityList(int current);

    QPointer<PlayerWindowController> m_self;
    EngineFactory m_engineFactory;
    std::unique_ptr<PlayerEngine> m_krelplayer;
    // The window loaded; its engine instance starts with the first video.
    bool m_instancePending = false;
    LocalFilePlayer m_localFilePlayer;
    bool m_isTop = false;
    std::unique_ptr<PositionRecorder> m_recorder;
    PlaybackStateMachine m_stateMachine;
    EpisodeList m_episodes;
    PlaybackUsageLog m_usageLog;
    std::vector<PlaybackEventListener*> m_listeners;
    std::unique_ptr<PlayerInfoFetcher> m_infoFetcher;
    std::unique_ptr<ScreenSaverInhibitor> m_inhibitor;
    PageCaller m_pageCaller;
    CastControl* m_cast = nullptr;
    std::unique_ptr<OverlayFrame> m_overlays;
    std::unique_ptr<PlayerChrome> m_chrome;

    QPointer<PlayerWindow> m_playerWindow;
    QPointer<KrelGLView> m_movieView;
    QPointer<KrelGLView> m_hardDecodeMovieView;
    QPointer<KrelGLView> m_softDecodeMovieView;
    QPointer<PlayLoadingView> m_loadingView;
    bool m_windowLoaded = false;

    QTimer* m_timer = nullptr;
    QTimer* m_playRecordTimer = nullptr;
    QTimer* m_hideMovieTimer = nullptr;
    int m_progressIntervalMs = 400;
    int m_playRecordIntervalMs = 120000;

    PlayInfoPtr m_playinfo;
    PlayInfoPtr m_nextPlayInfo;
    quint64 m_generation = 0;
    // The engine was asked to open the current video: until then its times
    // are still those of the video before, and must not be stored for this one.
    bool m_moviePrepared = false;
    // The duration the engine last gave for the movie playing (0: none yet).
    qint64 m_playingDurationMs = 0;
    QString m_playsource;
    QString m_localVideoPath;
    QString m_localVideoName;
    QString m_localSource;
    QElapsedTimer m_initWindow;
    QString m_currentPlayVideoInfo;
    // The last reply stored, with the ids it was fetched for.
    struct FetchedVideoInfo {
        QString tvId;
        QString vid;
        QString reply;
    };
    FetchedVideoInfo m_fetchedVideoInfo;
    bool m_isKrelCodecTypeChanged = false;
    int m_krelCodecType = 0;
    bool m_hasSelectedH265 = false;
    int m_customBitStream = 0;
    bool m_canShowPreviewImages = false;
    bool m_isKrelWaiting = false;
    bool m_isIngroePause = true;
    qint64 m_endTime = 0;
    // The tick asked for the purchase page at the preview's end; asked again
    // only after the position has been before the end.
    bool m_previewEndAsked = false;
    int m_lastSeekSource = 0;
    bool m_isForwardSeek = false;
    QList<int> m_bitStreams;
    QString m_bitStreamType;
    int m_volume = 100;
    bool m_swipeWithScroll = true;
    int m_startTipDelayMs = 1000;
    PlayerDownloadSink* m_downloadSink = nullptr;
    std::shared_ptr<PreviewImageManager> m_previewImageStore;
    std::function<qint64()> m_overlayClock;
    AdOverlayPort* m_adOverlay = nullptr;
    std::unique_ptr<PlayerCasting> m_casting;
    std::unique_ptr<PlayerInputTarget> m_inputTarget;
    std::unique_ptr<PlayerKeyHandler> m_keys;
    std::unique_ptr<QualitySwitcher> m_quality;
    std::unique_ptr<PictureSettings> m_picture;
    std::unique_ptr<PlayerDownloadRoutes> m_downloads;
    std::unique_ptr<AdController> m_ads;
    std::unique_ptr<ControlBarAdPort> m_controlBarAdPort;
    PaidGate* m_paidGate = nullptr;
    SubtitleController* m_subtitles = nullptr;
};
