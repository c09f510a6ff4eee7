// The player window controller: its creation, the listeners of its events
// and the window's life. The play request, the engine, the progress and the
// positions are in the files beside this one (PlayerWindowController*.cpp).

#include "player/PlayerWindowController.h"

#include "foundation/AppGlobals.h"
#include "foundation/CloudConfigureManager.h"
#include "foundation/KWIdentifier.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "player/AdController.h"
#include "player/CastControl.h"
#include "player/ControlBarAdPort.h"
#include "player/KrelGLView.h"
#include "player/PlayLoadingView.h"
#include "player/PlayerCasting.h"
#include "player/PlayerDownloadRoutes.h"
#include "player/PlayerKeyHandler.h"
#include "player/PlayerEngine.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowControllerShared.h"
#include "player/PaidGate.h"
#include "player/QualitySwitcher.h"
#include "player/ScreenSaverInhibitor.h"
#include "player/SubtitleController.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PlayerChrome.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <mutex>

namespace player_window {

namespace {

// Mutex and slot are function statics made on first use, so they do not depend on the order in
// which global objects are set up.
std::mutex& tokenMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<PlayerFlag>& tokenSlot() {
    static std::shared_ptr<PlayerFlag> token;
    return token;
}

} // namespace

// Hands out a shared reference, so the caller's flag stays alive even if another thread replaces
// it right after.
std::shared_ptr<PlayerFlag> currentPlayerFlag() {
    std::lock_guard<std::mutex> lock(tokenMutex());
    return tokenSlot();
}

// The old flag may be destroyed here with the lock held, so its destructor must not call either of
// these two functions: the mutex is not recursive.
void setPlayerFlag(std::shared_ptr<PlayerFlag> flag) {
    std::lock_guard<std::mutex> lock(tokenMutex());
    tokenSlot() = std::move(flag);
}

// The global id wins once it is set; until then each call asks a new KWIdentifier.
QString currentDeviceId() {
    if (!deviceId.isEmpty()) return deviceId;
    return KWIdentifier().uniqueGlobalDeviceIdentifier();
}

// Keeps only the last part of a path: "a/../b.mp4" gives "b.mp4". A name ending in a slash, "."
// and ".." give an empty string, which callers must take as no usable name.
QString safeDownloadedFileName(const QString& filename) {
    const QString name = QFileInfo(filename).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return QString();
    return name;
}

QVariantMap configuration() {
    // A missing configuration becomes an empty map, so callers can look up keys without testing
    // for it first.
    return CloudConfigureManager::instance().configurationInfo().value_or(QVariantMap());
}

} // namespace player_window

using namespace player_window;

// --- creation ------------------------------------------------------------------------

PlayerWindowController::PlayerWindowController(QObject* parent)
    : QObject(parent), m_self(this), m_recorder(std::make_unique<PositionRecorder>(nullptr, nullptr)) {
    // First in the list, so it hears each event before the other listeners;
    // removePlaybackEventListener() refuses to take it out.
    m_listeners.push_back(&m_usageLog);
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("modalWindowClosed"), this,
                                                    [this](const Notification&) { modalWindowClosed(); });
    makeParts();
}

PlayerWindowController::~PlayerWindowController() {
    // No report may reach a controller that is going away.
    setPlayerFlag(nullptr);
    // Released before the views below are deleted, since the engine draws into one of them.
    if (m_krelplayer) m_krelplayer->Release();
    // The last positions reach their stores before they may close.
    m_recorder.reset();
    if (m_inhibitor) m_inhibitor->release();
    // Views made without a host have no parent to delete them. Those inside the window go with it
    // at the end.
    for (KrelGLView* view : {m_hardDecodeMovieView.data(), m_softDecodeMovieView.data()}) {
        if (view && !view->parent()) delete view;
    }
    // windowDidLoad() takes the ad overlay from the chrome, so the pointer is cleared before the
    // chrome goes.
    m_adOverlay = nullptr;
    m_chrome.reset();
    m_overlays.reset();
    if (m_playerWindow) {
        // Both handlers capture this controller. Emptied first, they cannot call into it while the
        // window is being deleted.
        m_playerWindow->setResizeHandler({});
        m_playerWindow->setWillCloseHandler({});
    }
    delete m_playerWindow.data();
}

// windowDidLoad() makes the engine, so a factory has to be set before the first call of
// playerWindow() to be used there.
void PlayerWindowController::setEngineFactory(EngineFactory factory) {
    m_engineFactory = std::move(factory);
}

void PlayerWindowController::setInfoFetcher(std::unique_ptr<PlayerInfoFetcher> fetcher) {
    m_infoFetcher = std::move(fetcher);
}

void PlayerWindowController::addPlaybackEventListener(PlaybackEventListener* listener) {
    // Null and repeated listeners are dropped, so nobody hears an event twice. The list does not
    // own them: a listener must be removed before it is destroyed.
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
    // The copy holds plain pointers. A listener removed during the round still gets this event, so
    // it must not be destroyed before the round ends; one added now hears the next event first.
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

// Reads the controller's state at the time of the call, so an event about a closing video has to
// be built before windowWillClose() resets m_playinfo. Callers fill in the fields of their own
// kind afterwards.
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
    // The time since m_initWindow was started, or 0 when it is not running.
    event.value = m_initWindow.isValid() ? m_initWindow.elapsed() : 0;
    event.type = result;
    return event;
}

void PlayerWindowController::setScreenSaverInhibitor(std::unique_ptr<ScreenSaverInhibitor> inhibitor) {
    // The old one lets go before it is replaced; its hold is not carried over to the new one.
    if (m_inhibitor) m_inhibitor->release();
    m_inhibitor = std::move(inhibitor);
}

// --- the window ------------------------------------------------------------------------

PlayerWindow* PlayerWindowController::playerWindow() {
    // The window is loaded on first use. windowDidLoad() sets the mark before anything else, so a
    // call made during loading does not start a second load, but it gets null until the window
    // exists.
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
                // The chrome is made further down in this method, after the observer is in place.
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
    // The picture's size decides the frame of the loading view, so a new picture needs a new
    // layout.
    connect(m_loadingView, &PlayLoadingView::imageChanged, this, &PlayerWindowController::layoutViews);
    window->awakeFromNib();
    m_overlays = std::make_unique<OverlayFrame>(this, window, &UserDefaults::standard(), m_overlayClock);
    m_chrome = std::make_unique<PlayerChrome>(*this, window, &UserDefaults::standard());
    setAdOverlay(m_chrome->adViews());
    window->setWillCloseHandler([this] { windowWillClose(); });
    // Not an event filter: one would still see the window while it is destroyed.
    window->setResizeHandler([this] { layoutViews(); });
    // Follows the creation of the overlays and the chrome, so the first layout already places
    // them. Later ones come from the resize handler and from new loading pictures.
    layoutViews();

    m_timer = nullptr;
    m_hideMovieTimer = new QTimer(this);
    m_hideMovieTimer->setSingleShot(true);
    connect(m_hideMovieTimer, &QTimer::timeout, this, &PlayerWindowController::checkToHideMovieView);

    // Keeps one that setScreenSaverInhibitor() put in before the window was loaded.
    if (!m_inhibitor) m_inhibitor = std::make_unique<ScreenSaverInhibitor>();

    m_krelplayer = m_engineFactory ? m_engineFactory() : makeKrelPlayerEngine();
    // Whether the first video is a local file decides its decoding: the
    // instance starts with it.
    m_instancePending = true;
    // Emitted last, so receivers find the window, its overlays and the engine object in place. The
    // engine's instance is still to be started by startPendingInstance().
    Q_EMIT windowLoaded(m_playerWindow);
}

// An installed local file player gets the path as it is and decides for itself. Without one, only
// an existing file is played; a folder or a missing path is dropped silently.
void PlayerWindowController::playChosenLocalFile(const QString& path, const QString& source) {
    if (m_localFilePlayer) {
        m_localFilePlayer(path, source);
    } else if (QFileInfo(path).isFile()) {
        playLocalMovieByFilePath(path, source);
    }
}

// Starts the instance that windowDidLoad() put off. It has to be called once the kind of the first
// video is known, and does nothing when no start is pending.
void PlayerWindowController::startPendingInstance() {
    if (!m_instancePending) return;
    initializeKrelPlayer(appinfoDic(), this);
}

void PlayerWindowController::layoutViews() {
    if (!m_playerWindow) return;
    const QRect area = m_chrome ? m_chrome->fullScreen().videoFrame() : m_playerWindow->rect();
    // The pictures fill the window; the title bar lies over them.
    for (KrelGLView* view : {m_hardDecodeMovieView.data(), m_softDecodeMovieView.data()}) {
        // The views are placed first because the engine's rectangle and the loading picture's
        // frame below are read back from the movie view.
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
    // Comes last, so that nothing laid out above ends up over the title bar.
    if (TitleBar* bar = m_playerWindow->titleBar()) bar->raise();
}

void PlayerWindowController::showWindow() {
    PlayerWindow* window = playerWindow();
    window->show();
    window->raise();
    window->activateWindow();
    isPlayerWindowActive.store(true);
    // Each showing starts empty: what belonged to the last video is hidden and the current episode
    // is cleared. A caller must therefore set the new episode after this call, not before it.
    hideViewsForInit();
    m_episodes.setCurrent({});
}

void PlayerWindowController::closePlayerWindow() {
    // Tests the member instead of calling playerWindow(), which would load a window just to close
    // it.
    if (!m_playerWindow) return;
    if (m_chrome) m_chrome->fullScreen().exitFullScreen(QStringLiteral("1"));
    m_playerWindow->close();
}

bool PlayerWindowController::isAtStatusWindowLevel() const {
    return m_playerWindow && m_playerWindow->isAtStatusLevel();
}

// Pairs with modalWindowClosed(): the mark set here remembers that the window was pinned, and only
// then is it pinned again when the dialog ends. An unpinned window is left as it is.
void PlayerWindowController::lowerForWindowInFront() {
    if (!isAtStatusWindowLevel()) return;
    m_playerWindow->setStatusLevel(false);
    setIsTop(true);
}

void PlayerWindowController::modalWindowClosed() {
    if (!m_isTop) return;
    // Cleared at once, so a second notification does not pin the window again.
    m_isTop = false;
    if (m_playerWindow) m_playerWindow->setStatusLevel(true);
}

// Unlike lowerForWindowInFront(), this gives the pin up: the button is reset and nothing is noted
// for modalWindowClosed() to restore. The global flag is cleared even when there is no player
// window.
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
    // Sent while the engine and the play information are still there. Stopping the engine and the
    // resets further down must stay after it.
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
    // Uses the answer taken before the button was reset; asking the button again here would no
    // longer tell who held the flag.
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
    // The window does not take part in Qt's quit on last close, so a program opened with a file
    // has to be ended explicitly. It is the last step, after the record is sent and the engine
    // stopped.
    if (isOpenedWithFile.load()) QCoreApplication::quit();
}

void PlayerWindowController::hideViewsForInit() {
    m_casting->hideScreen();
    if (m_movieView) m_movieView->hide();
    if (m_loadingView) m_loadingView->hide();
    if (m_overlays) m_overlays->hideViewsForInit();
    if (m_chrome) m_chrome->hideViewsForInit();
    // Data goes along with the views: the arguments kept for later and the current video
    // information are emptied, so they do not carry over to the next video.
    m_paidGate->setLaterShowWebViewArguments({});
    m_paidGate->hide();
    m_currentPlayVideoInfo.clear();
}

void PlayerWindowController::prepareLoadingView() {
    if (!m_loadingView) return;
    // The picture is prepared before the layout, because its size sets the frame that
    // layoutViews() gives the loading view.
    m_loadingView->preparePicture(m_playinfo.get(), configuration().value(QStringLiteral("loading_image")).toMap());
    layoutViews();
    m_loadingView->show();
    m_loadingView->raise();
    // layoutViews() has raised the bar already, but the loading view was put on top since.
    if (m_playerWindow && m_playerWindow->titleBar()) m_playerWindow->titleBar()->raise();
}

void PlayerWindowController::initUI() {
    m_canShowPreviewImages = false;
    // The local file name is tested first and wins over the download test: 2 for a local file, 1
    // for a downloaded one, 0 otherwise.
    if (m_overlays) m_overlays->initUI(!m_localVideoName.isEmpty() ? 2 : isDownloadedFile() ? 1 : 0);
}

void PlayerWindowController::setPlayingWindowTitle() {
    QString title;
    if (!m_localVideoName.isEmpty()) {
        // Only the last extension is cut: "a.b.mkv" becomes "a.b". In ".mkv" the only dot is at 0,
        // so the name stays whole instead of becoming empty.
        const int dot = m_localVideoName.lastIndexOf(QLatin1Char('.'));
        title = dot > 0 ? m_localVideoName.left(dot) : m_localVideoName;
    } else if (m_playinfo) {
        title = m_playinfo->tvName();
    }
    // Reached with an empty title when there is no video at all or when its name is empty.
    if (title.isEmpty()) title = QStringLiteral("未知");
    if (m_playerWindow) m_playerWindow->setTitle(title);
}
