// The player window controller's parts for input, quality and picture,
// downloads, advertisements, paid content and subtitles: made here and wired
// to the controller, which only coordinates them.

#include "player/PlayerWindowController.h"

#include "engines/krelsdk/KrelPlayer.h"
#include "foundation/AppGlobals.h"
#include "foundation/CloudConfigureManager.h"
#include "foundation/UserInfo.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "player/AdController.h"
#include "player/AdOverlayPort.h"
#include "player/CastControl.h"
#include "player/PlayerCasting.h"
#include "player/ControlBarAdPort.h"
#include "player/PlayerDownloadRoutes.h"
#include "player/PlayerEngine.h"
#include "player/PlayerKeyHandler.h"
#include "player/PlayerLog.h"
#include "player/PlayerWindow.h"
#include "player/QualitySwitcher.h"
#include "player/SubtitleController.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PlayerChrome.h"
#include "player/overlays/QualityChooser.h"
#include "platform/UserDefaults.h"

#include <QDesktopServices>
#include <QTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWheelEvent>

namespace {

// What the keys and gestures read and do, on the controller.
class ControllerInputTarget : public PlayerInputTarget {
public:
    // The reference is kept, not a copy. The target is held in the same controller's
    // m_inputTarget, so it reads the controller's state as it is at the moment a key or gesture
    // arrives.
    explicit ControllerInputTarget(PlayerWindowController& c) : m_c(c) {}

    int playerState() const override { return m_c.GetPlayerState(); }
    int coreState() const override { return m_c.GetPlayerCoreState(); }
    // Without an engine the position and the duration both read 0, so a caller cannot tell a
    // missing engine from a video at its start.
    qint64 enginePosition() const override { return m_c.krelplayer() ? m_c.krelplayer()->GetCurrentPlayerTime() : 0; }
    qint64 engineDuration() const override { return m_c.krelplayer() ? m_c.krelplayer()->GetDuration() : 0; }
    // The slider's value goes before the engine's clock, because setSliderValue() may have moved
    // the slider before the engine has arrived there. Without overlays the engine's position
    // stands in for it.
    qint64 sliderValue() const override {
        const OverlayFrame* overlays = m_c.overlays();
        return overlays ? qint64(overlays->slider()->currentValue()) : enginePosition();
    }
    qint64 endTime() const override { return m_c.endTime(); }
    bool isPurchaseViewShown() const override { return m_c.paidGate().isShown(); }
    // isWindowLoaded() is asked first, so a window that is not loaded answers false without
    // playerWindow() being called.
    bool isFullScreen() const override { return m_c.isWindowLoaded() && m_c.playerWindow()->isFullScreen(); }
    // Play info is the test here, so a downloaded video, which has play info, answers true as
    // well. A local file played by its path has none and answers false.
    bool isOnline() const override { return bool(m_c.playinfo()); }
    bool isSkipTitleNoticeShown() const override { return m_c.chrome() && m_c.chrome()->notices().isLabelShown(); }
    CastControl* casting() const override { return m_c.castControl(); }

    void togglePlayStop() override { m_c.togglePlayStopInMovieViewOrKeyBoard(); }
    void toggleResume() override { m_c.toggleResume(); }
    // The controller's one road of every seek.
    void seekTo(qint64 ms) override { m_c.seekTo(ms, m_source); }
    // The source is kept here because seekTo() takes no source of its own and passes m_source on.
    // Call this before seekTo(), or the seek goes out under the source of the one before.
    void setLastSeek(int source, bool forward) override {
        m_source = source;
        m_c.setLastSeek(source, forward);
    }
    // Moves the slider alone and leaves the engine where it is; seekTo() is the call that moves
    // the video. Without overlays nothing happens.
    void setSliderValue(qint64 ms) override {
        if (OverlayFrame* overlays = m_c.overlays()) {
            overlays->slider()->setCurrentValue(double(ms));
            overlays->slider()->update();
        }
    }
    void showBuyVipView(const QString& reason) override { m_c.paidGate().showBuyVipView(reason); }
    void hideSkipTitleNotice() override {
        if (PlayerChrome* chrome = m_c.chrome()) chrome->notices().hideLabel();
    }
    void exitFullScreen(const QString& type) override {
        if (PlayerChrome* chrome = m_c.chrome()) chrome->fullScreen().exitFullScreen(type);
    }
    void closeWindow() override { m_c.closePlayerWindow(); }
    void miniaturise() override { m_c.playerWindow()->showMinimized(); }
    void changeVolume(int delta) override { m_c.handleSoundValue(delta); }
    void setControlCode(int code) override { m_c.setControlCode(code); }

private:
    PlayerWindowController& m_c;
    // The source named by the latest setLastSeek(), and 0 until the first one.
    int m_source = 0;
};

}  // namespace

// Builds the parts and hands them hooks, small functions that read the controller's members when
// they are called, not when they are made. That is why a hook may mention a part made further
// down. The parts are used without a null check by addNotification(), downloadMovie() and others,
// so this has to run before them.
void PlayerWindowController::makeParts() {
    // The engine is asked for anew at each call, since releaseKrelplayer() and
    // initializeKrelPlayer() can replace the instance between two videos. A part that kept the
    // pointer could be left with a released one.
    const auto engine = [this] { return m_krelplayer.get(); };
    // callMain() hands its work a controller pointer that the parts have no use for; this wrapper
    // drops it, so they can pass plain functions without arguments.
    const auto toMain = [this](std::function<void()> work) {
        callMain([work = std::move(work)](PlayerWindowController*) { work(); });
    };
    const auto showTip = [this](const QString& key) { Q_EMIT playerTipRequested(key, QString()); };

    m_casting = std::make_unique<PlayerCasting>(*this);
    // The cookie is read at each request, so a sign-in or sign-out after this point counts. The
    // local shared pointer keeps the user object alive while it is read, and a signed-out or
    // missing user gives an empty string.
    m_casting->setAuthCookieSource([] {
        const std::shared_ptr<CurrentUserInfo> user = currentUser();
        return isSignedIn.load() && user ? user->authcookie().value_or(QString()) : QString();
    });
    m_inputTarget = std::make_unique<ControllerInputTarget>(*this);
    // The key handler is built on the target, so the target has to be made first.
    m_keys = std::make_unique<PlayerKeyHandler>(*m_inputTarget);

    QualitySwitcher::Hooks quality;
    quality.engine = engine;
    quality.casting = [this] { return castControl(); };
    quality.saveRawPosition = [this] { saveRawPosition(); };
    quality.announceSwitch = [this](int bitStream) { announceKind(PlaybackEventKind::SwitchBitStream, bitStream); };
    quality.setButtonTitle = [this](const QString& title) { Q_EMIT bitStreamTitleChanged(title); };
    quality.closeQualityList = [this] {
        if (m_overlays) m_overlays->qualityList()->bitStreamWindowAnimation(true);
    };
    quality.cloudBitstreams = [] { return CloudConfigureManager::instance().bitstreams(); };
    m_quality = std::make_unique<QualitySwitcher>(std::move(quality));

    PictureSettings::Hooks picture;
    picture.engine = engine;
    picture.announceZoom = [this] { announceKind(PlaybackEventKind::Zoom); };
    m_picture = std::make_unique<PictureSettings>(std::move(picture));

    PlayerDownloadRoutes::Hooks downloads;
    downloads.available = [] { return isDownloadSupported.load(); };
    downloads.lowerPinnedWindow = [this] { lowerForWindowInFront(); };
    downloads.announceStartDownload = [this] { announceKind(PlaybackEventKind::StartDownload); };
    downloads.retry = [this] { downloadMovie(); };
    m_downloads = std::make_unique<PlayerDownloadRoutes>(std::move(downloads));

    AdController::Hooks ads;
    ads.engine = engine;
    ads.toMain = toMain;
    // An overlay set from outside wins over the control bar's port. That port is made after the
    // AdController, which works because the pointer is looked up at call time; until then this
    // hook can return null.
    ads.overlay = [this]() -> AdOverlayPort* { return m_adOverlay ? m_adOverlay : m_controlBarAdPort.get(); };
    ads.isFullScreen = [this] { return m_playerWindow && m_playerWindow->isFullScreen(); };
    ads.videoViewWidth = [this] { return m_movieView ? m_movieView->width() : 0; };
    ads.coreState = [this] { return GetPlayerCoreState(); };
    ads.togglePause = [this] { togglePause(); };
    ads.toggleResume = [this] { toggleResume(); };
    // Uses m_picture, made above. Without the chrome there is no zoom chosen by the user to ask
    // for, and 2 is taken.
    ads.applyCustomZoom = [this] { m_picture->setPlayerZoom(m_chrome ? m_chrome->customPlayerZoom() : 2); };
    ads.isDownloadable = [this] { return m_playinfo && m_playinfo->isDownload(); };
    ads.announceAdStart = [this] { announceKind(PlaybackEventKind::AdStart); };
    ads.announceAdEnd = [this] { announceKind(PlaybackEventKind::AdEnd); };
    // Fetches a picture without blocking and passes the decoded image to done. The callback is
    // moved into the reply's handler, so it lives as long as the connection does.
    ads.loadPicture = [this](const QUrl& url, std::function<void(const QImage&)> done) {
        // The reply arrives on the main thread; nothing here waits for it.
        auto* network = findChild<QNetworkAccessManager*>(QStringLiteral("adPictures"));
        // The manager is made for the first picture and found again by its object name afterwards,
        // so one serves them all. As a child of the controller it is deleted along with it.
        if (!network) {
            network = new QNetworkAccessManager(this);
            network->setObjectName(QStringLiteral("adPictures"));
        }
        QNetworkReply* reply = network->get(QNetworkRequest(url));
        // The controller is the context of the connection: if it is destroyed first, the handler
        // is dropped and done is not called.
        connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
            // The reply is still emitting its signal, so it must not be deleted on the spot.
            // deleteLater() waits for the event loop, which leaves the data readable below.
            reply->deleteLater();
            QImage image;
            if (reply->error() == QNetworkReply::NoError) image.loadFromData(reply->readAll());
            // Called after a failure too. A network error or data that cannot be decoded leaves a
            // null image, which the receiver has to expect.
            done(image);
        });
    };
    ads.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    ads.showTip = showTip;
    m_ads = std::make_unique<AdController>(std::move(ads));
    m_controlBarAdPort = std::make_unique<ControlBarAdPort>(*this);
    // The title reaches the control bar through the signal, whoever emits it: the quality
    // switcher's hook, initDefinitionBtn() or refillQualityList(). With no overlays yet the title
    // is dropped here.
    connect(this, &PlayerWindowController::bitStreamTitleChanged, this, [this](const QString& title) {
        if (m_overlays) m_overlays->controlBar()->setBitStreamButtonTitle(title);
    });

    m_paidGate = new PaidGate(*this);
    // A seek past the free preview's end (the slider, the keys) asks for the purchase page.
    connect(this, &PlayerWindowController::buyVipViewRequested, m_paidGate,
            [this](const QString& reason) { m_paidGate->showBuyVipView(reason); });

    SubtitleController::Hooks subtitles;
    subtitles.engine = engine;
    subtitles.videoView = [this]() -> QWidget* { return m_movieView; };
    subtitles.playerWindow = [this]() -> QWidget* { return m_playerWindow; };
    subtitles.localVideoPath = [this] { return m_localVideoPath; };
    subtitles.toMain = toMain;
    subtitles.showTip = showTip;
    subtitles.announceLoaded = [this](const QString& source, const QString& file) {
        PlaybackEvent event = eventOf(PlaybackEventKind::Subtitle);
        // The event's type field carries where the subtitle came from, and localFileName the file
        // itself.
        event.type = source;
        event.localFileName = file;
        announce(event);
    };
    m_subtitles = new SubtitleController(std::move(subtitles), this);
}

// Needs makeParts() first, because m_subtitles is used here and the handlers call the other parts.
// The player window should exist as well: while it is null the key observer is registered with no
// sender, like the other names, and no wheel handler is set.
void PlayerWindowController::addNotification() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto on = [this, &center](const char* name, std::function<void(const Notification&)> handler,
                                    QObject* object = nullptr) {
        center.addObserver(QString::fromLatin1(name), this, std::move(handler), object);
    };
    // Another window (the in-app browser) posts the same name with itself.
    on("PLAYER_WINDOW_KEYDOWN", [this](const Notification& n) {
        const int code = PlayerKeyHandler::keyCodeForQtKey(
            n.userInfo.value(QStringLiteral("value")).toMap().value(QStringLiteral("key")).toInt());
        // A negative code means the Qt key has no counterpart in the key handler, and the press is
        // ignored.
        if (code >= 0) m_keys->keyDown(code);
    }, m_playerWindow);
    on("DEFINITIONITEM_CLICKED", [this](const Notification& n) {
        m_quality->switchBitStreams(n.userInfo.value(QStringLiteral("bitId")).toInt());
    });
    on("DOWNLOADMOVIE", [this](const Notification&) { downloadMovie(); });
    on("SEEKTOHEAD", [this](const Notification&) { rePlay(); });
    on("SHOWBUYVIPVIEW", [this](const Notification&) { m_paidGate->showBuyVipView(QStringLiteral("1")); });
    on("CLOSEPLAYERWINDOW", [this](const Notification&) { closePlayerWindow(); });
    on("LOGOUT", [this](const Notification&) { logout(); });
    on("VODVIPVIDEOSUCCESS", [this](const Notification&) { m_paidGate->vodVipVideoSuccess(); });
    on("CLOSEPERMISSIONVIEW", [this](const Notification&) { m_paidGate->closeWebView(); });
    on("CONTINUEPLAYWITHOUTVIP", [this](const Notification&) { m_paidGate->continuePlayWithoutVIP(); });
    m_subtitles->addNotifications();
    if (m_playerWindow) {
        m_playerWindow->setWheelHandler([this](QWheelEvent* event) { scrollLocalWheel(event); });
    }
}

void PlayerWindowController::announceKind(PlaybackEventKind kind, qint64 value) {
    PlaybackEvent event = eventOf(kind);
    event.value = value;
    announce(event);
}

// The sink is kept here and also handed to the download routes, so both have to change together.
// makeParts() must have run.
void PlayerWindowController::setDownloadSink(PlayerDownloadSink* sink) {
    m_downloadSink = sink;
    m_downloads->setSink(sink);
}

// With overlays the control bar takes the change and m_volume is left alone here; the lines after
// the return serve a player without overlays.
void PlayerWindowController::handleSoundValue(int delta) {
    // The control bar's volume follows, and hands the value on to the engine.
    if (m_overlays) {
        m_overlays->controlBar()->handleSoundValue(delta);
        return;
    }
    // The sum is held within 0 to 100: from 95 a delta of 10 gives 100, not 105, and from 5 a
    // delta of -10 gives 0.
    m_volume = std::clamp(m_volume + delta, 0, 100);
    if (m_krelplayer) m_krelplayer->SetVolume(m_volume, m_volume);
}

// Starts again by seeking in the movie the engine already holds, with no new request or
// generation. With neither play info nor a local file there is nothing to replay.
void PlayerWindowController::rePlay() {
    if (!m_playinfo && m_localVideoName.isEmpty()) return;
    if (m_krelplayer) m_krelplayer->SeekTo(0);
    m_subtitles->showSubtitle();
}

void PlayerWindowController::initDefinitionBtn() {
    if (!m_playinfo || m_playinfo->isRvfFile() || !m_krelplayer) return;
    const int current = m_krelplayer->GetCurrentBitStream();
    const std::optional<QString> title =
        QualitySwitcher::buttonTitle(current, CloudConfigureManager::instance().bitstreams());
    // An empty title is sent when the cloud list has no entry for the stream, which clears the
    // button. refillQualityList() keeps the old title in that case.
    Q_EMIT bitStreamTitleChanged(title.value_or(QString()));
    // The last argument marks the automatic mode: it is true when the stream played is not the one
    // the user chose. With 4 chosen and 5 playing it is true, with 5 chosen it is false.
    if (m_overlays) m_overlays->fillQualityList(m_bitStreams, m_bitStreamType, current, m_customBitStream != current);
}

// Works from the stream number passed in and does not ask the engine. If the cloud list does not
// know that number, the codec name and the button's title stay as they were.
void PlayerWindowController::refillQualityList(int current) {
    if (!m_playinfo || m_playinfo->isRvfFile() || !m_overlays) return;
    // The codec of the stream now played, as its cloud entry names it.
    if (const std::optional<QString> type = QualitySwitcher::cloudType(current, CloudConfigureManager::instance().bitstreams())) {
        m_bitStreamType = *type;
    }
    // The stream now played is the chosen one, never the automatic mode's.
    m_overlays->fillQualityList(m_bitStreams, m_bitStreamType, current, false);
    // The button names the new stream at once, not at the next video.
    if (const std::optional<QString> title =
            QualitySwitcher::buttonTitle(current, CloudConfigureManager::instance().bitstreams())) {
        Q_EMIT bitStreamTitleChanged(*title);
    }
}

// Outside the movie-playing state the whole step is skipped, the engine's logout included. While a
// paid video plays, the purchase page follows the logout.
void PlayerWindowController::logout() {
    if (GetPlayerState() != KrelPlayer::kStateMoviePlaying) return;
    if (m_krelplayer) m_krelplayer->Logout();
    if (m_playinfo && m_playinfo->isPurchase()) m_paidGate->showBuyVipView(QStringLiteral("6"));
}

// Collects the request afresh from the current state at each call, which matters because the
// download routes call this again as their retry hook.
void PlayerWindowController::downloadMovie() {
    PlayerDownloadRoutes::Request request;
    request.playinfo = m_playinfo;
    request.isLongVideo = m_episodes.isLongVideo();
    // For a long video the order is first brought in line with the episode now playing. Otherwise
    // the order last stored goes into the request.
    if (m_playinfo && request.isLongVideo) m_episodes.setVideoOrder(m_episodes.orderOf(m_playinfo->tvId()));
    request.videoOrder = m_episodes.videoOrder();
    request.durationMs = m_krelplayer ? m_krelplayer->GetDuration() : 0;
    request.downloadBitStream = downloadSettings().value(QStringLiteral("downloadBitStream")).toString();
    // The request holds a raw pointer, and this local shared pointer keeps the user alive until
    // downloadMovie() returns. Whoever keeps the request longer needs a hold of their own.
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    request.user = user.get();
    m_downloads->downloadMovie(request);
}

void PlayerWindowController::scrollLocalWheel(QWheelEvent* event) {
    using Phase = PlayerKeyHandler::ScrollPhase;
    Phase phase = Phase::None;
    switch (event->phase()) {
    case Qt::ScrollBegin: phase = Phase::Began; break;
    case Qt::ScrollUpdate: phase = Phase::Changed; break;
    case Qt::ScrollEnd: phase = Phase::Ended; break;
    // Momentum gets a phase of its own, so the key handler can tell the glide after a swipe from
    // the fingers' own movement.
    case Qt::ScrollMomentum: phase = Phase::Other; break;
    case Qt::NoScrollPhase: phase = Phase::None; break;
    }
    // Qt leaves the pixel delta at zero for devices that report angle steps only, as many mouse
    // wheels do; the handler then receives 0 and 0.
    const QPointF delta = event->pixelDelta();
    m_keys->scroll(phase, float(delta.x()), float(delta.y()), event->inverted(), m_swipeWithScroll);
}

// Shows at most one tip after the delay: the preview's length first, then the resume notice, then
// the member's tip about skipped advertisements. End time and position are taken now, so what
// plays during the delay does not count as a resumed start.
void PlayerWindowController::showStartTips() {
    const qint64 end = m_endTime;
    const qint64 position = m_krelplayer ? m_krelplayer->GetCurrentPlayerTime() : 0;
    QPointer<PlayerWindowController> self = m_self;
    QTimer::singleShot(m_startTipDelayMs, this, [self, end, position] {
        if (!self) return;
        if (end != 0) {
            // Whole minutes, rounded down: an end of 360000 ms gives 6, and 390000 ms gives 6 too.
            self->m_paidGate->showTryAndSeeView(QStringLiteral(" %1 ").arg(end / 60000));
            return;
        }
        // A start within the first second, 1000 ms included, counts as a start from the beginning
        // and gets no resume notice.
        if (position > 1000) {
            Q_EMIT self->resumeNoticeRequested();
            return;
        }
        // The user is read when the timer fires, not when it is set, so a sign-in during the delay
        // is taken into account.
        const std::shared_ptr<CurrentUserInfo> user = currentUser();
        const QString vipType = user ? user->vipType().value_or(QString()) : QString();
        const bool member = vipType == QLatin1String("1") || vipType == QLatin1String("3") || vipType == QLatin1String("4");
        if (member && self->m_playinfo && !self->m_playinfo->isPurchase()) self->m_ads->showSkipAdTipView();
    });
}

void PlayerWindowController::OnAdCallBack(int type, void* param1, void* param2) {
    m_ads->onAdCallBack(type, param1, param2);
}

void PlayerWindowController::onSubtitle(const char* text, int flag) {
    m_subtitles->onSubtitle(text, flag);
}
