#include "player/PlayerWindowController.h"

#include "foundation/AlertHook.h"
#include "foundation/AppGlobals.h"
#include "foundation/CloudConfigureManager.h"
#include "platform/Dispatch.h"
#include "foundation/KVideo.h"
#include "foundation/KWIdentifier.h"
#include "player/KrelGLView.h"
#include "platform/NotificationCenter.h"
#include "player/PlayLoadingView.h"
#include "player/PlayModels.h"
#include "player/PlayerEngine.h"
#include "player/PlayerEngineSettings.h"
#include "player/PlayerErrorTable.h"
#include "player/PlayerLog.h"
#include "player/PlayerWindow.h"
#include "player/AdController.h"
#include "player/ControlBarAdPort.h"
#include "player/PlayerDownloadRoutes.h"
#include "player/PlayerKeyHandler.h"
#include "player/QualitySwitcher.h"
#include "player/SubtitleController.h"
#include "player/ScreenSaverInhibitor.h"
#include "player/CastControl.h"
#include "player/PlayerCasting.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PlayerChrome.h"
#include "player/overlays/PreviewThumbnails.h"
#include "platform/UserDefaults.h"
#include "foundation/UserInfo.h"
#include "foundation/Utils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimer>

#include <algorithm>
#include <mutex>

namespace {

// The liveness token of the open engine instance: replaced when an instance
// starts, emptied when it ends. A state report is handled only when a token
// existed at the moment the engine made it.
struct PlayerFlag {};

std::mutex& tokenMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<PlayerFlag>& tokenSlot() {
    static std::shared_ptr<PlayerFlag> token;
    return token;
}

std::shared_ptr<PlayerFlag> currentPlayerFlag() {
    std::lock_guard<std::mutex> lock(tokenMutex());
    return tokenSlot();
}

void setPlayerFlag(std::shared_ptr<PlayerFlag> flag) {
    std::lock_guard<std::mutex> lock(tokenMutex());
    tokenSlot() = std::move(flag);
}

QString currentDeviceId() {
    if (!deviceId.isEmpty()) return deviceId;
    return KWIdentifier().uniqueGlobalDeviceIdentifier();
}

// A downloaded file's name as given by a page or a record; only the name
// itself, so it cannot point outside the download folder.
QString safeDownloadedFileName(const QString& filename) {
    const QString name = QFileInfo(filename).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return QString();
    return name;
}

QVariantMap configuration() {
    return CloudConfigureManager::instance().configurationInfo().value_or(QVariantMap());
}

} // namespace

// --- creation ------------------------------------------------------------------------

PlayerWindowController::PlayerWindowController(QObject* parent)
    : QObject(parent), m_self(this), m_recorder(std::make_unique<PositionRecorder>(nullptr, nullptr)) {
    m_listeners.push_back(&m_usageLog);
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("modalWindowClosed"), this,
                                                    [this](const Notification&) { modalWindowClosed(); });
    makeParts();
}

PlayerWindowController::~PlayerWindowController() {
    // No report may reach a controller that is going away.
    setPlayerFlag(nullptr);
    if (m_krelplayer) m_krelplayer->Release();
    // The last positions reach their stores before they may close.
    m_recorder.reset();
    if (m_inhibitor) m_inhibitor->release();
    for (KrelGLView* view : {m_hardDecodeMovieView.data(), m_softDecodeMovieView.data()}) {
        if (view && !view->parent()) delete view;
    }
    m_adOverlay = nullptr;
    m_chrome.reset();
    m_overlays.reset();
    if (m_playerWindow) {
        m_playerWindow->setResizeHandler({});
        m_playerWindow->setWillCloseHandler({});
    }
    delete m_playerWindow.data();
}

void PlayerWindowController::setEngineFactory(EngineFactory factory) {
    m_engineFactory = std::move(factory);
}

void PlayerWindowController::setInfoFetcher(std::unique_ptr<PlayerInfoFetcher> fetcher) {
    m_infoFetcher = std::move(fetcher);
}

void PlayerWindowController::addPlaybackEventListener(PlaybackEventListener* listener) {
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) {
        m_listeners.push_back(listener);
    }
}

void PlayerWindowController::removePlaybackEventListener(PlaybackEventListener* listener) {
    if (listener == &m_usageLog) return;
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void PlayerWindowController::announce(const PlaybackEvent& event) {
    // A listener may add or remove listeners.
    const std::vector<PlaybackEventListener*> listeners = m_listeners;
    for (PlaybackEventListener* listener : listeners) listener->playbackEvent(event);
}

void PlayerWindowController::announceOverlayEvent(PlaybackEventKind kind, const QString& type, qint64 value) {
    PlaybackEvent event = eventOf(kind);
    event.type = type;
    event.value = value;
    announce(event);
}

void PlayerWindowController::announceLocalReplay(const QString& source) {
    if (!m_localVideoName.isEmpty()) announce(localPlayEvent(source, QStringLiteral("0")));
}

PlaybackEvent PlayerWindowController::eventOf(PlaybackEventKind kind) const {
    PlaybackEvent event;
    event.kind = kind;
    event.video = m_playinfo;
    event.playSource = m_playsource;
    event.succession = m_stateMachine.isSuccession();
    event.videoOrder = m_episodes.videoOrder();
    return event;
}

PlaybackEvent PlayerWindowController::localPlayEvent(const QString& source, const QString& result) const {
    PlaybackEvent event = eventOf(PlaybackEventKind::LocalPlayResult);
    event.localFileName = m_localVideoName;
    event.localSource = source;
    event.value = m_initWindow.isValid() ? m_initWindow.elapsed() : 0;
    event.type = result;
    return event;
}

void PlayerWindowController::setScreenSaverInhibitor(std::unique_ptr<ScreenSaverInhibitor> inhibitor) {
    if (m_inhibitor) m_inhibitor->release();
    m_inhibitor = std::move(inhibitor);
}

// --- the window ------------------------------------------------------------------------

PlayerWindow* PlayerWindowController::playerWindow() {
    if (!m_windowLoaded) windowDidLoad();
    return m_playerWindow;
}

void PlayerWindowController::windowDidLoad() {
    m_windowLoaded = true;

    m_picture->load();
    m_krelCodecType = chooseCodecType();

    auto* window = new PlayerWindow();
    m_playerWindow = window;
    // Without a display no picture can be drawn, and a GL surface inside a
    // shown window takes the offscreen platform down: the views then stay
    // outside the window, never shown, and the engine runs without output.
    QWidget* host = KrelGLView::hasVideoOutput() ? window : nullptr;
    m_hardDecodeMovieView = new KrelGLView(host);
    m_softDecodeMovieView = new KrelGLView(host);
    for (KrelGLView* view : {m_hardDecodeMovieView.data(), m_softDecodeMovieView.data()}) {
        view->hide();
        view->setDropHandler([this](const QString& path, const QString& source) { playChosenLocalFile(path, source); });
        // A click on the picture toggles play and pause, a double click full screen.
        NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("PLAYER_VIEW_SINGLECLICKED"), this,
            [this](const Notification&) { togglePlayStopInMovieViewOrKeyBoard(); }, view);
        NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("PLAYER_VIEW_DOUBLECLICKED"), this,
            [this](const Notification&) {
                if (m_chrome) m_chrome->fullScreen().toggle(QStringLiteral("3"));
            },
            view);
    }
    // Over the movie views, under everything made after them.
    m_casting->windowDidLoad(window);
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("REPLAYLOCALVIDEO"), this,
                                                    [this](const Notification&) { replayLocalVideo(); });
    addNotification();
    m_loadingView = new PlayLoadingView(window);
    m_loadingView->hide();
    connect(m_loadingView, &PlayLoadingView::imageChanged, this, &PlayerWindowController::layoutViews);
    window->awakeFromNib();
    m_overlays = std::make_unique<OverlayFrame>(this, window, &UserDefaults::standard());
    m_chrome = std::make_unique<PlayerChrome>(*this, window, &UserDefaults::standard());
    setAdOverlay(m_chrome->adViews());
    window->setWillCloseHandler([this] { windowWillClose(); });
    // Not an event filter: one would still see the window while it is destroyed.
    window->setResizeHandler([this] { layoutViews(); });
    layoutViews();

    m_timer = nullptr;
    m_hideMovieTimer = new QTimer(this);
    m_hideMovieTimer->setSingleShot(true);
    connect(m_hideMovieTimer, &QTimer::timeout, this, &PlayerWindowController::checkToHideMovieView);

    if (!m_inhibitor) m_inhibitor = std::make_unique<ScreenSaverInhibitor>();

    m_krelplayer = m_engineFactory ? m_engineFactory() : makeKrelPlayerEngine();
    // Whether the first video is a local file decides its decoding: the
    // instance starts with it.
    m_instancePending = true;
    Q_EMIT windowLoaded(m_playerWindow);
}

void PlayerWindowController::playChosenLocalFile(const QString& path, const QString& source) {
    if (m_localFilePlayer) {
        m_localFilePlayer(path, source);
    } else if (QFileInfo(path).isFile()) {
        playLocalMovieByFilePath(path, source);
    }
}

void PlayerWindowController::startPendingInstance() {
    if (!m_instancePending) return;
    initializeKrelPlayer(appinfoDic(), this);
}

void PlayerWindowController::layoutViews() {
    if (!m_playerWindow) return;
    const QRect area = m_chrome ? m_chrome->fullScreen().videoFrame() : m_playerWindow->rect();
    // The pictures fill the window; the title bar lies over them.
    for (KrelGLView* view : {m_hardDecodeMovieView.data(), m_softDecodeMovieView.data()}) {
        if (view) view->setGeometry(area);
    }
    // The engine draws into the bound view at its size.
    if (m_krelplayer && m_movieView) m_krelplayer->SetVideoRect(0, 0, m_movieView->width(), m_movieView->height());
    if (QWidget* screen = m_casting->screen()) screen->setGeometry(area);
    if (m_loadingView && m_movieView) {
        const QImage image = m_loadingView->image();
        m_loadingView->setGeometry(PlayLoadingView::frameFor(m_movieView->geometry(), image.size()));
    }
    if (m_overlays) m_overlays->relayout();
    if (m_chrome) m_chrome->relayout();
    if (TitleBar* bar = m_playerWindow->titleBar()) bar->raise();
}

void PlayerWindowController::showWindow() {
    PlayerWindow* window = playerWindow();
    window->show();
    window->raise();
    window->activateWindow();
    isPlayerWindowActive.store(true);
    hideViewsForInit();
    m_episodes.setCurrent({});
}

void PlayerWindowController::closePlayerWindow() {
    if (!m_playerWindow) return;
    if (m_chrome) m_chrome->fullScreen().exitFullScreen(QStringLiteral("1"));
    m_playerWindow->close();
}

bool PlayerWindowController::isAtStatusWindowLevel() const {
    return m_playerWindow && m_playerWindow->isAtStatusLevel();
}

void PlayerWindowController::lowerForWindowInFront() {
    if (!isAtStatusWindowLevel()) return;
    m_playerWindow->setStatusLevel(false);
    setIsTop(true);
}

void PlayerWindowController::modalWindowClosed() {
    if (!m_isTop) return;
    m_isTop = false;
    if (m_playerWindow) m_playerWindow->setStatusLevel(true);
}

void PlayerWindowController::giveWayToMainWindow() {
    if (m_playerWindow && m_playerWindow->isFullScreen() && m_chrome) m_chrome->fullScreen().exitFullScreen(QStringLiteral("1"));
    if (isPlayerWindowActive.load() && m_playerWindow) {
        m_playerWindow->setStatusLevel(false);
        if (m_chrome) m_chrome->titleButtons().resetTopButton();
    }
    isAlwaysOnTop.store(false);
}

void PlayerWindowController::windowWillClose() {
    m_casting->windowClosed();
    if (m_infoFetcher) m_infoFetcher->cancelAllNetworkForPlay();
    cancelTimer();
    uploadPlayRecordAndSendPlayComleteLog();
    stopPlayRecordTimer();
    if (m_playerWindow) m_playerWindow->setTitle(QString());
    stopKrelPlayer();
    // Closing unpins the window and frees the flag only when the flag is the
    // player's, its button pinned even while the window is lowered (for a
    // dialog or an error alert): the browser window may hold it.
    const bool held = isAlwaysOnTop.load() && m_chrome && m_chrome->titleButtons().isPinnedLook();
    if (held && isAtStatusWindowLevel()) m_chrome->titleButtons().topButtonClicked();
    if (m_chrome) m_chrome->titleButtons().resetTopButton();
    if (held) isAlwaysOnTop.store(false);
    // A dialog still open pins no closed window when it ends.
    m_isTop = false;
    if (m_movieView) m_movieView->hide();
    m_playinfo.reset();
    m_nextPlayInfo.reset();
    m_localVideoName.clear();
    m_localVideoPath.clear();
    // Whatever is still on its way for the closed video is dropped.
    ++m_generation;
    if (m_inhibitor) m_inhibitor->release();
    if (isOpenedWithFile.load()) QCoreApplication::quit();
}

void PlayerWindowController::hideViewsForInit() {
    m_casting->hideScreen();
    if (m_movieView) m_movieView->hide();
    if (m_loadingView) m_loadingView->hide();
    if (m_overlays) m_overlays->hideViewsForInit();
    if (m_chrome) m_chrome->hideViewsForInit();
    m_paidGate->setLaterShowWebViewArguments({});
    m_paidGate->hide();
    m_currentPlayVideoInfo.clear();
}

void PlayerWindowController::prepareLoadingView() {
    if (!m_loadingView) return;
    m_loadingView->preparePicture(m_playinfo.get(), configuration().value(QStringLiteral("loading_image")).toMap());
    layoutViews();
    m_loadingView->show();
    m_loadingView->raise();
    if (m_playerWindow && m_playerWindow->titleBar()) m_playerWindow->titleBar()->raise();
}

void PlayerWindowController::initUI() {
    m_canShowPreviewImages = false;
    if (m_overlays) m_overlays->initUI(!m_localVideoName.isEmpty() ? 2 : isDownloadedFile() ? 1 : 0);
}

void PlayerWindowController::setPlayingWindowTitle() {
    QString title;
    if (!m_localVideoName.isEmpty()) {
        const int dot = m_localVideoName.lastIndexOf(QLatin1Char('.'));
        title = dot > 0 ? m_localVideoName.left(dot) : m_localVideoName;
    } else if (m_playinfo) {
        title = m_playinfo->tvName();
    }
    if (title.isEmpty()) title = QStringLiteral("未知");
    if (m_playerWindow) m_playerWindow->setTitle(title);
}

// --- starting a video --------------------------------------------------------------------

void PlayerWindowController::playMovieByInfo(const PlayInfoPtr& info, bool getVideoList) {
    playerWindow();
    if (info && !info->tvId().isEmpty() && !info->playSource().isEmpty()) {
        uploadPlayRecordAndSendPlayComleteLog();
        if (!m_localVideoName.isEmpty()) m_localVideoName.clear();
        m_localVideoPath.clear();

        m_playinfo = info;
        m_moviePrepared = false;
        ++m_generation;
        m_stateMachine.startRequest();
        m_playsource = info->playSource();
        announce(eventOf(PlaybackEventKind::PlayerInitialised));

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
            reloginKrel();
        }

        initUI();
        hideViewsForInit();
        prepareLoadingView();
        fetchVIAndAlbum(getVideoList);
        if (getVideoList) {
            m_episodes.setWantsRecommendations(info->isGetRecommendVideolist());
            m_episodes.setRecommendations({});
        }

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

void PlayerWindowController::queryPlayrecord(const PlayInfoPtr& info) {
    const quint64 generation = m_generation;
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    const QString vipType = user ? user->vipType().value_or(QString()) : QString();
    QPointer<PlayerWindowController> self = m_self;
    m_recorder->lookUpStartPosition(info, vipType, [self, generation, info](const QString& start) {
        // A newer request has started meanwhile: this lookup is stale.
        if (!self || !self->isCurrentRequest(generation) || self->m_playinfo != info) return;
        info->setPlayTime(start);
        self->prepareMovie();
    });
}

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
        movie.insert(QStringLiteral("filename"), Utils::downloadFilePath() + safeDownloadedFileName(info.filename()));
        movie.insert(QStringLiteral("type"), 6);
    }
    return movie;
}

void PlayerWindowController::prepareMovie() {
    if (!m_playinfo) {
        qCWarning(lcPlayer) << "prepare movie is nil!";
        return;
    }
    const std::optional<KVid> vid = m_playinfo->vid();
    if (m_playinfo->albumId().isEmpty() || m_playinfo->tvId().isEmpty() || !vid || vid->video_id.isEmpty()) {
        qCWarning(lcPlayer) << "playinfo albumId / tvId / vid.video_id is nil!";
        return;
    }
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

void PlayerWindowController::fetchVIAndAlbum(bool getVideoList) {
    if (m_infoFetcher) m_infoFetcher->fetchVIAndAlbum(this, m_generation, getVideoList);
}

void PlayerWindowController::prepareNextMovie() {
    if (m_infoFetcher) m_infoFetcher->prepareNextMovie(this);
}

bool PlayerWindowController::isDownloadedFile() const {
    return m_playinfo && m_playinfo->isRvfFile();
}

// --- engine settings and instances -------------------------------------------------------

int PlayerWindowController::chooseCodecType() const {
    const QString system = appIdentity ? appIdentity->getSystemVersion() : KWIdentifier().getSystemVersion();
    return PlayerEngineSettings::windowCodecType(CloudConfigureManager::instance().isHardDecodeEnabled(), system);
}

QVariantMap PlayerWindowController::appinfoDic() {
    const PlayerEngineSettings::Codec codec =
        PlayerEngineSettings::effectiveCodec(m_krelCodecType, !m_localVideoName.isEmpty(), m_hasSelectedH265);
    if (codec.changed) m_isKrelCodecTypeChanged = true;
    if (m_hardDecodeMovieView && m_softDecodeMovieView) {
        KrelGLView* bound = codec.codec == 0 ? m_softDecodeMovieView.data() : m_hardDecodeMovieView.data();
        KrelGLView* other = codec.codec == 0 ? m_hardDecodeMovieView.data() : m_softDecodeMovieView.data();
        m_movieView = bound;
        other->hide();
        bound->prepareWithCodecType(codec.codec);
    }
    PlayerEngineSettings::Values values;
    values.customBitStream = m_customBitStream;
    values.volume = m_volume;
    values.videoScale = m_picture->videoScale();
    values.codec = codec.codec;
    values.skipTitleTrailer = m_picture->isSkipTitleTrailer();
    const KWIdentifier fallback;
    return PlayerEngineSettings::dictionary(appIdentity ? *appIdentity : fallback, currentDeviceId(), values);
}

void PlayerWindowController::initializeKrelPlayer(const QVariantMap& settings, KrelPlayerProtocol* handler) {
    setPlayerFlag(std::make_shared<PlayerFlag>());
    if (!m_krelplayer) return;
    m_instancePending = false;
    m_krelplayer->Initialize(settings, handler);
}

void PlayerWindowController::releaseKrelplayer() {
    setPlayerFlag(nullptr);
    m_endTime = 0;
    if (m_inhibitor) m_inhibitor->release();
    if (m_krelplayer && GetPlayerState() != 0 && GetPlayerCoreState() != 0) m_krelplayer->Release();
}

void PlayerWindowController::stopKrelPlayer() {
    m_endTime = 0;
    if (m_inhibitor) m_inhibitor->release();
    if (m_krelplayer) m_krelplayer->Stop();
}

int PlayerWindowController::GetPlayerState() const {
    return m_krelplayer ? int(m_krelplayer->GetState() & 0xFFFF) : 0;
}

int PlayerWindowController::GetPlayerCoreState() const {
    return m_krelplayer ? int((m_krelplayer->GetState() >> 16) & 0xF) : 0;
}

QVariantMap PlayerWindowController::krelLoginUserInfo() const {
    return PlayerEngineSettings::loginDictionary(currentUser().get(), isSignedIn.load());
}

// The engine takes the user anew; the episode buttons follow what it may play.
void PlayerWindowController::reloginKrel() {
    m_krelplayer->Logout();
    m_krelplayer->Login(krelLoginUserInfo());
    if (m_overlays) m_overlays->hideSeriesGuessBtn();
}

void PlayerWindowController::loginKrel() {
    if (!m_krelplayer || !m_playinfo) return;
    m_krelplayer->Login(krelLoginUserInfo());
    if (m_overlays) m_overlays->hideSeriesGuessBtn();
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    const bool member = user && user->isMember();
    if (member && GetPlayerState() == KrelPlayer::kStateAdPlaying) return;
    if (member && m_playinfo->isPurchase() && m_endTime != 0) {
        // The free preview ends here: the member gets the whole video.
        stopKrelPlayer();
        prepareMovie();
        m_endTime = 0;
    }
}

void PlayerWindowController::logoutKrel() {
    if (m_krelplayer) m_krelplayer->Logout();
}

QString PlayerWindowController::currentPlayVideoInfo() const {
    if (!m_currentPlayVideoInfo.isEmpty()) return m_currentPlayVideoInfo;
    // Cleared for the views of a new video: the reply fetched for these ids
    // still holds. A request of its own would have to wait here, and the
    // client refuses to on the main thread.
    if (m_playinfo && !m_playinfo->tvId().isEmpty()) {
        const std::optional<KVid> vid = m_playinfo->vid();
        if (vid && !vid->video_id.isEmpty() && m_fetchedVideoInfo.tvId == m_playinfo->tvId() &&
            m_fetchedVideoInfo.vid == vid->video_id) {
            return m_fetchedVideoInfo.reply;
        }
    }
    return QString();
}

void PlayerWindowController::setCurrentPlayVideoInfo(const QString& reply) {
    m_currentPlayVideoInfo = reply;
    const std::optional<KVid> vid = m_playinfo ? m_playinfo->vid() : std::nullopt;
    m_fetchedVideoInfo = {m_playinfo ? m_playinfo->tvId() : QString(), vid ? vid->video_id : QString(), reply};
}

// --- engine callbacks (engine threads) -----------------------------------------------------

void PlayerWindowController::callMain(std::function<void(PlayerWindowController*)> work) {
    QPointer<PlayerWindowController> self = m_self;
    dispatchMain([self, work = std::move(work)] {
        if (self) work(self);
    });
}

void PlayerWindowController::OnPlayerStateChanged(int state) {
    QVariantMap report{{QStringLiteral("loadState"), state}};
    if (const std::shared_ptr<PlayerFlag> flag = currentPlayerFlag()) {
        report.insert(QStringLiteral("flagWeak"), QVariant::fromValue(reinterpret_cast<quintptr>(flag.get())));
    }
    callMain([report](PlayerWindowController* self) { self->handleLoadStateChanged(report); });
}

void PlayerWindowController::OnCorePlayerStateChanged(int coreState) {
    callMain([coreState](PlayerWindowController* self) { self->onCoreState(coreState); });
}

void PlayerWindowController::OnWaiting(bool waiting) {
    callMain([waiting](PlayerWindowController* self) { self->onWaitingMain(waiting); });
}

void PlayerWindowController::OnSeekSuccess(qint64) {
    callMain([](PlayerWindowController* self) { self->onSeekMain(); });
}

void PlayerWindowController::OnBitStreamChanging(int, int to, int) {
    callMain([to](PlayerWindowController* self) { self->askBitStreamTip(to, false); });
}

void PlayerWindowController::OnBitStreamChanged(int, int to) {
    callMain([to](PlayerWindowController* self) { self->onBitStreamChangedMain(to); });
}

void PlayerWindowController::OnTryAndSee(int kind, qint64, qint64 b, const char* json) {
    if (!json) return;
    // The text lives only during the call.
    const QByteArray text(json);
    callMain([kind, b, text](PlayerWindowController* self) { self->onTryAndSeeMain(kind, b, text); });
}

void PlayerWindowController::OnError(const QVariantMap& error) {
    callMain([error](PlayerWindowController* self) { self->onErrorMain(error); });
}

void PlayerWindowController::OnPlayerStart() {
    callMain([](PlayerWindowController* self) { self->onPlayerStartMain(); });
}

void PlayerWindowController::OnPlayLogicChanged(int kind, int* param1, const char* param2) {
    if ((kind != 2 && kind != 3) || !param1 || *param1 != 0 || !param2) return;
    const QByteArray text(param2);
    callMain([text](PlayerWindowController* self) { self->onPlayLogicMain(text); });
}

void PlayerWindowController::onSendPingBack(int kind, qint64 value) {
    callMain([kind, value](PlayerWindowController* self) { self->onPingBackMain(kind, value); });
}

// --- state machine (main thread) -------------------------------------------------------------

void PlayerWindowController::handleLoadStateChanged(const QVariantMap& report) {
    const int state = report.value(QStringLiteral("loadState")).toInt();
    PlaybackFacts facts;
    facts.hasPlayInfo = bool(m_playinfo);
    facts.isDownloaded = isDownloadedFile();
    facts.hasNextEpisode = m_nextPlayInfo && m_nextPlayInfo != m_playinfo;
    facts.skipTitleTrailer = m_picture->isSkipTitleTrailer();
    // Made after the instance ended: dropped.
    const PlaybackStateMachine::Result result =
        m_stateMachine.onLoadState(state, report.contains(QStringLiteral("flagWeak")), facts);
    if (!result.handled) return;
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
            runStep(step);
            continue;
        }
        event.succession = step.succession;
        announce(event);
    }
    Q_EMIT loadStateHandled(state);
}

void PlayerWindowController::runStep(const PlaybackStep& step) {
    switch (step.action) {
    case PlaybackAction::AttachPictureAndStart:
        m_playingDurationMs = 0;
        if (m_krelplayer) {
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
            m_bitStreamType =
                (unsigned(current) < 17 || current == 96) ? QStringLiteral("H264") : QStringLiteral("H265");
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

void PlayerWindowController::moveToNextEpisode() {
    // The next episode taken stays in nextPlayInfo until another is prepared.
    m_playinfo = m_nextPlayInfo;
    // Replies still on their way for the finished episode are stale now.
    ++m_generation;
    m_episodes.setVideoOrder(m_episodes.orderOf(m_playinfo->tvId()));
    fetchVIAndAlbum(false);
    hideViewsForInit();
    prepareLoadingView();
    setPlayingWindowTitle();
}

void PlayerWindowController::handlePlayComplete() {
    // The last episode of the list: the recommendations take its place.
    if (m_playinfo && m_episodes.completeEpisode(m_playinfo->tvId()) && m_overlays) {
        m_overlays->episodeStrip()->fillWithData(m_episodes.current());
    }
}

void PlayerWindowController::handlePlayEnd() {
    if (m_localVideoName.isEmpty() && !isDownloadedFile()) return;
    uploadPlayRecordAndSendPlayComleteLog();
    if (m_movieView) m_movieView->hide();
    if (m_loadingView) m_loadingView->hide();
    if (m_overlays && m_krelplayer) m_overlays->showCompletion(m_krelplayer->GetDuration());
}

void PlayerWindowController::onCoreState(int coreState) {
    // The paused engine behind a cast says nothing about what plays.
    if (isCasting()) {
        Q_EMIT coreStateHandled(coreState);
        return;
    }
    if (coreState == KrelPlayer::kCorePaused || coreState == KrelPlayer::kCoreStopped) {
        if (m_inhibitor) m_inhibitor->release();
    } else if (m_inhibitor && m_playerWindow && m_playerWindow->isVisible()) {
        // One inhibit at a time, however often playing is reported.
        m_inhibitor->inhibit();
    }
    Q_EMIT coreStateHandled(coreState);
}

void PlayerWindowController::onWaitingMain(bool waiting) {
    m_isKrelWaiting = waiting;
    if (waiting) {
        m_isIngroePause = true;
        if (m_hideMovieTimer) m_hideMovieTimer->start(200);
        return;
    }
    m_isIngroePause = false;
    if (m_loadingView && m_loadingView->isVisible()) m_loadingView->hide();
    if (m_movieView && !isCasting()) m_movieView->show();
    if (m_playerWindow && m_playerWindow->titleBar()) m_playerWindow->titleBar()->raise();
}

void PlayerWindowController::checkToHideMovieView() {
    if (!m_isKrelWaiting || isCasting()) return;
    if (m_movieView) m_movieView->hide();
    if (m_overlays) m_overlays->hideCompletion();
    if (m_loadingView) {
        const qint64 speed = m_krelplayer ? m_krelplayer->GetVideoInfo().speed / 8 / 1024 : 0;
        m_loadingView->setBufferSpeed(speed);
        m_loadingView->show();
        m_loadingView->raise();
    }
}

void PlayerWindowController::onSeekMain() {
    if (!m_playinfo || m_lastSeekSource == 0) return;
    PlaybackEvent event = eventOf(PlaybackEventKind::Seek);
    event.forward = m_isForwardSeek;
    event.value = m_lastSeekSource;
    announce(event);
}

void PlayerWindowController::onPlayLogicMain(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcPlayer).noquote() << QStringLiteral("concurrenceParseJsonError:%1").arg(error.errorString());
        return;
    }
    if (doc.object().value(QStringLiteral("code")).toString() == QLatin1String("A10002")) {
        m_paidGate->setLaterShowWebViewArguments({2, QStringLiteral("A10002")});
        if (GetPlayerState() == KrelPlayer::kStateMoviePlaying) m_paidGate->showWebView({2, QStringLiteral("A10002")});
    }
}

void PlayerWindowController::onTryAndSeeMain(int kind, qint64 b, const std::optional<QByteArray>& json) {
    if (kind == 2) {
        // Only one episode may be previewed.
        QTimer::singleShot(m_startTipDelayMs, this, [this] { m_paidGate->showTryAndSeeView(std::nullopt); });
        return;
    }
    if (kind != 1) return;
    const QJsonDocument doc = QJsonDocument::fromJson(json.value_or(QByteArray()));
    if (const std::shared_ptr<CurrentUserInfo> user = currentUser()) {
        const QJsonValue tip = doc.object().value(QStringLiteral("data")).toObject().value(QStringLiteral("tip_type"));
        user->setTipType(tip.isUndefined() || tip.isNull() ? std::nullopt
                                                           : std::optional<QString>(tip.toVariant().toString()));
    }
    m_endTime = b;
}

void PlayerWindowController::askBitStreamTip(int to, bool done) {
    const auto ask = PlayerTipsStrip::bitStreamTip(CloudConfigureManager::instance().bitstreams(), to, done);
    if (ask) Q_EMIT playerTipRequested(ask->key, ask->fragment);
}

void PlayerWindowController::onBitStreamChangedMain(int to) {
    askBitStreamTip(to, true);
    // The next instance starts on the stream chosen last.
    if (unsigned(to) < 17) m_customBitStream = to;
    refillQualityList(to);
}

void PlayerWindowController::onErrorMain(const QVariantMap& error) {
    const qint64 code = error.value(QStringLiteral("krel_error_code")).toLongLong();
    const QString server = error.value(QStringLiteral("server_code")).toString();
    qCWarning(lcPlayer, "on player error: %lld", static_cast<long long>(code));
    const PlayerErrorTable::Decision decision =
        PlayerErrorTable::decide(configuration().value(QStringLiteral("player_error")).toMap(), code, server);
    switch (decision.reaction) {
    case PlayerErrorTable::Reaction::Silence:
        Q_EMIT playerErrorShown(QString(), false);
        return;
    case PlayerErrorTable::Reaction::SignIn:
        setPlayingWindowTitle();
        closePlayerWindow();
        Q_EMIT playerErrorShown(decision.message, false);
        return;
    case PlayerErrorTable::Reaction::BuyVip:
        setPlayingWindowTitle();
        Q_EMIT playerErrorShown(decision.message, false);
        return;
    case PlayerErrorTable::Reaction::Alert:
        break;
    }
    setPlayingWindowTitle();
    if (isAtStatusWindowLevel()) {
        // Leaving full screen puts a pinned window's level back: lowered after it.
        if (m_chrome) m_chrome->fullScreen().exitFullScreen(QStringLiteral("1"));
        m_playerWindow->setStatusLevel(false);
    }
    Q_EMIT playerErrorShown(decision.message, decision.tryAgain);
    showErrorAndCloseWindow(decision.message, decision.tryAgain);
}

void PlayerWindowController::showErrorAndCloseWindow(const QString& message, bool tryAgain) {
    if (!m_localVideoName.isEmpty()) announce(localPlayEvent(m_localSource, QStringLiteral("1")));
    const int answer = showCustomAlert(QString(), message, tryAgain ? QStringLiteral("重试") : QString(),
                                       QStringLiteral("关闭"), 2);
    if (tryAgain && answer == kAlertLeftButton) {
        if (m_playinfo && m_krelplayer) {
            reloginKrel();
            stopKrelPlayer();
            prepareMovie();
        }
        return;
    }
    closePlayerWindow();
}

void PlayerWindowController::onPlayerStartMain() {
    stopPlayRecordTimer();
    if (m_localVideoPath.isEmpty()) {
        if (m_playinfo && !m_playinfo->isRvfFile()) {
            m_playRecordTimer = new QTimer(this);
            m_playRecordTimer->setInterval(m_playRecordIntervalMs);
            connect(m_playRecordTimer, &QTimer::timeout, this, &PlayerWindowController::uploadPlayRecordPre2Minutes);
            m_playRecordTimer->start();
        }
    } else {
        NotificationCenter::defaultCenter().post(QStringLiteral("NOTIFICATION_REFRESHHISTORY"));
        announce(localPlayEvent(m_localSource, QStringLiteral("0")));
        if (m_subtitles->isShowSubtitle()) m_subtitles->showSubtitle();
    }
    initDefinitionBtn();
    showStartTips();
    // A page asked for before the movie played (another device uses the account).
    const QVariantList later = m_paidGate->laterShowWebViewArguments();
    if (!later.isEmpty()) m_paidGate->showWebView(later);
    Q_EMIT playerStarted();
}

void PlayerWindowController::onPingBackMain(int kind, qint64 value) {
    if (!m_playinfo) return;
    PlaybackEvent event;
    switch (kind) {
    case 1:
        event = eventOf(PlaybackEventKind::PlaySuccess);
        event.value = m_krelplayer ? m_krelplayer->GetCurrentBitStream() : 0;
        break;
    case 3:
        event = eventOf(PlaybackEventKind::PlayStuck);
        event.value = value;
        break;
    case 4:
        event = eventOf(PlaybackEventKind::PlayTiming);
        event.value = value;
        break;
    default:
        return;
    }
    announce(event);
}

// --- progress, pause and resume ----------------------------------------------------------------

void PlayerWindowController::startTimer() {
    if (m_timer) return;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_progressIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &PlayerWindowController::updateProgress);
    m_timer->start();
}

void PlayerWindowController::cancelTimer() {
    delete m_timer;
    m_timer = nullptr;
}

void PlayerWindowController::updateProgress() {
    if (isCasting()) {
        m_casting->followDevice();
        return;
    }
    if (GetPlayerState() != KrelPlayer::kStateMoviePlaying || !m_krelplayer) return;
    const qint64 duration = m_krelplayer->GetDuration();
    if (duration > 0) m_playingDurationMs = duration;
    const qint64 position = m_krelplayer->GetCurrentPlayerTime();
    const qint64 buffer = m_krelplayer->GetBufferLength();
    Q_EMIT progressTick(position, duration, position + buffer);
}

qint64 PlayerWindowController::completedDuration() const {
    // By the time its completion is handled the engine may have opened the
    // next episode, whose duration is not yet known.
    const qint64 now = m_krelplayer ? m_krelplayer->GetDuration() : 0;
    return m_playingDurationMs > 0 ? m_playingDurationMs : now;
}

void PlayerWindowController::stopPlayRecordTimer() {
    delete m_playRecordTimer;
    m_playRecordTimer = nullptr;
}

void PlayerWindowController::saveRawPosition() {
    if (!m_playinfo || !m_krelplayer || !m_moviePrepared) return;
    // Nothing is known before the movie is prepared; a 0 would mark it finished.
    if (m_krelplayer->GetDuration() <= 0) return;
    m_recorder->savePosition(m_playinfo, m_krelplayer->GetCurrentPlayerTime());
}

void PlayerWindowController::togglePlayStopInMovieViewOrKeyBoard(const QString& source) {
    if (m_isIngroePause || !m_krelplayer) return;
    if (GetPlayerCoreState() == KrelPlayer::kCorePaused) {
        if (m_playinfo) {
            PlaybackEvent event = eventOf(PlaybackEventKind::PauseClicked);
            event.value = 0;
            event.type = source;
            announce(event);
        }
        m_krelplayer->Resume();
        return;
    }
    if (m_playinfo) {
        PlaybackEvent event = eventOf(PlaybackEventKind::PauseClicked);
        event.value = 1;
        event.type = source;
        announce(event);
        saveRawPosition();
    }
    m_krelplayer->Pause(true);
}

CastControl* PlayerWindowController::castControl() const { return m_cast ? m_cast : m_casting.get(); }

bool PlayerWindowController::isCasting() const { return castControl()->isCasting(); }

void PlayerWindowController::stopDLNA() { m_casting->stopDLNA(); }

int PlayerWindowController::controlCode() const { return m_casting->controlCode(); }

void PlayerWindowController::setControlCode(int code) { m_casting->setControlCode(code); }

bool PlayerWindowController::seekTo(qint64 ms, int source) {
    // The television plays the whole video: the preview's end holds only here.
    if (isCasting()) {
        castControl()->seek(ms);
        return true;
    }
    if (m_endTime != 0 && ms > m_endTime) {
        Q_EMIT buyVipViewRequested(QStringLiteral("2"));
        return false;
    }
    if (!m_krelplayer) return false;
    m_isForwardSeek = ms > m_krelplayer->GetCurrentPlayerTime();
    m_lastSeekSource = source;
    m_krelplayer->SeekTo(std::max<qint64>(0, ms));
    return true;
}

void PlayerWindowController::seekStep(bool forward, int source) {
    // Casting: the television steps from where it is, not the local engine.
    if (isCasting()) {
        castControl()->step(forward);
        return;
    }
    if (!m_krelplayer) return;
    seekTo(m_krelplayer->GetCurrentPlayerTime() + (forward ? 15000 : -15000), source);
}

void PlayerWindowController::togglePause() {
    if (m_krelplayer) m_krelplayer->Pause(false);
}

void PlayerWindowController::toggleResume() {
    if (m_krelplayer) m_krelplayer->Resume();
}

void PlayerWindowController::uploadPlayRecordPre2Minutes() {
    if (!m_playinfo || GetPlayerState() != KrelPlayer::kStateMoviePlaying) return;
    if (GetPlayerCoreState() != KrelPlayer::kCorePlaying) return;
    saveRawPosition();
}

// --- positions ---------------------------------------------------------------------------------

void PlayerWindowController::uploadPlayrecordWithComplete(bool complete) {
    if (!m_playinfo || m_playinfo->tvId().isEmpty()) return;
    qint64 position = 0;
    if (!complete) {
        // Not opened yet (its saved position still being looked up): the
        // engine's times belong to the video before.
        if (!m_moviePrepared) return;
        const std::optional<qint64> stored =
            storedPosition(m_krelplayer ? m_krelplayer->GetCurrentPlayerTime() : 0,
                           m_krelplayer ? m_krelplayer->GetDuration() : 0);
        // Never prepared: the saved resume point stays as it is.
        if (!stored) return;
        position = *stored;
    }
    // The page lists the record it is told of, so it hears of it once written.
    const std::optional<QString> report = m_playinfo->isRvfFile() ? std::nullopt : playEndReport(position);
    QPointer<PlayerWindowController> self = m_self;
    m_recorder->savePosition(m_playinfo, position, [self, report] {
        if (self && report && self->m_pageCaller) self->m_pageCaller(QStringLiteral("playEnd"), {*report});
    });
}

void PlayerWindowController::uploadPlayRecordAndSendPlayComleteLog() {
    if (m_localVideoName.isEmpty()) {
        if (!m_playinfo) return;
        PlaybackEvent event = eventOf(PlaybackEventKind::PlayComplete);
        event.type = QStringLiteral("17");
        event.value = m_krelplayer ? m_krelplayer->GetCurrentPlayerTime() : 0;
        announce(event);
        uploadPlayrecordWithComplete(false);
        return;
    }
    if (!m_krelplayer || !m_moviePrepared) return;
    const qint64 p = m_krelplayer->GetCurrentPlayerTime();
    const qint64 d = m_krelplayer->GetDuration();
    std::optional<qint64> position = storedPosition(p, d);
    if (!position) return;
    const int state = GetPlayerState();
    if (state == KrelPlayer::kStateEnded || state == KrelPlayer::kStateCompleted) position = 0;
    m_recorder->saveLocalPosition(m_localVideoPath, *position, d);
}

std::optional<QString> PlayerWindowController::playEndReport(qint64 positionMs) const {
    if (!m_playinfo || !m_pageCaller) return std::nullopt;
    const std::optional<KVid> vid = m_playinfo->vid();
    if (m_playinfo->tvId().isEmpty() || !vid || vid->video_id.isEmpty() || m_playinfo->albumId().isEmpty() ||
        m_playinfo->tvName().isEmpty() || m_playinfo->categoryId() == 0 || m_playsource.isEmpty()) {
        return std::nullopt;
    }
    QString picUrl = m_playinfo->picUrl();
    const int mark = picUrl.indexOf(QStringLiteral("_116_65"));
    if (mark >= 0) picUrl.remove(mark, 7);
    QJsonObject report;
    report.insert(QStringLiteral("playtime"), QString::number(positionMs));
    report.insert(QStringLiteral("tvid"), m_playinfo->tvId());
    report.insert(QStringLiteral("vid"), vid->video_id);
    report.insert(QStringLiteral("albumid"), m_playinfo->albumId());
    report.insert(QStringLiteral("name"), m_playinfo->tvName());
    report.insert(QStringLiteral("channelid"), QString::number(quint64(m_playinfo->categoryId())));
    report.insert(QStringLiteral("area"), QStringLiteral("c_swan"));
    report.insert(QStringLiteral("picurl"), picUrl);
    report.insert(QStringLiteral("playsource"), m_playsource);
    report.insert(QStringLiteral("filename"), m_playinfo->filename());
    report.insert(QStringLiteral("videoorder"), QString::number(m_episodes.videoOrder()));
    report.insert(QStringLiteral("ispurchase"), m_playinfo->isPurchase() ? QStringLiteral("2") : QString());
    const QByteArray json = QJsonDocument(report).toJson(QJsonDocument::Indented);
    if (json.isEmpty()) return std::nullopt;
    return QString::fromUtf8(json);
}

// --- local files -------------------------------------------------------------------------------

void PlayerWindowController::playLocalMovieByFilePath(const QString& path, const QString& source) {
    playerWindow();
    uploadPlayRecordAndSendPlayComleteLog();
    m_playinfo.reset();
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
        if (!self || !self->isCurrentRequest(generation)) return;
        QVariantMap movie;
        movie.insert(QStringLiteral("filename"), path);
        movie.insert(QStringLiteral("type"), 6);
        movie.insert(QStringLiteral("uuid"), currentDeviceId());
        if (startMs) movie.insert(QStringLiteral("start_time"), qint32(*startMs));
        if (self->m_krelplayer) self->m_krelplayer->PrepareMovie(movie);
        self->m_moviePrepared = true;
    });

    if (m_instancePending) {
        // The first instance, decoding in software from the start.
        startPendingInstance();
    } else if (m_movieView == m_softDecodeMovieView) {
        const int state = GetPlayerState();
        if (state > KrelPlayer::kStateIdle && state != KrelPlayer::kStateEnded) stopKrelPlayer();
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
    m_episodes.setCurrent({});
    prepareLoadingView();

    startTimer();
    m_casting->videoStarted(false);
}

void PlayerWindowController::replayLocalVideo() {
    if (m_krelplayer) m_krelplayer->SeekTo(0);
    announceLocalReplay(QStringLiteral("05"));
}
