// The engine: its instances and settings, and its reports, carried from the
// engine's threads to the main thread before they touch the window.

#include "player/PlayerWindowController.h"

#include "foundation/AlertHook.h"
#include "foundation/AppGlobals.h"
#include "foundation/CloudConfigureManager.h"
#include "foundation/KWIdentifier.h"
#include "foundation/UserInfo.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "player/KrelGLView.h"
#include "player/PlayLoadingView.h"
#include "player/PlayerEngine.h"
#include "player/PlayerEngineSettings.h"
#include "player/PlayerErrorTable.h"
#include "player/PlayerLog.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowControllerShared.h"
#include "player/ScreenSaverInhibitor.h"
#include "player/SubtitleController.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PlayerChrome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimer>

using namespace player_window;

// --- engine settings and instances -------------------------------------------------------

int PlayerWindowController::chooseCodecType() const {
    // The version comes from the shared appIdentity when there is one, and from a KWIdentifier
    // built on the spot otherwise. The choice itself is left to windowCodecType(), which weighs it
    // with the cloud's hard-decode switch.
    const QString system = appIdentity ? appIdentity->getSystemVersion() : KWIdentifier().getSystemVersion();
    return PlayerEngineSettings::windowCodecType(CloudConfigureManager::instance().isHardDecodeEnabled(), system);
}

// More than a getter: besides building the settings it may change m_movieView, hide the other view
// and prepare the bound one. Call it when an instance is about to start, not just to look at the
// values.
QVariantMap PlayerWindowController::appinfoDic() {
    // The codec used can differ from m_krelCodecType, because a local file (a non-empty
    // m_localVideoName) and the H265 choice also count. m_krelCodecType itself is left as it was.
    const PlayerEngineSettings::Codec codec =
        PlayerEngineSettings::effectiveCodec(m_krelCodecType, !m_localVideoName.isEmpty(), m_hasSelectedH265);
    // Only raised here, never lowered: a later call that finds no change keeps the mark of an
    // earlier one.
    if (codec.changed) m_isKrelCodecTypeChanged = true;
    // Without both views the binding is skipped, but the settings are still built with the chosen
    // codec.
    if (m_hardDecodeMovieView && m_softDecodeMovieView) {
        // Codec 0 takes the soft-decode view and every other value the hard-decode one. Exactly
        // one of the two ends up as m_movieView, so code that shows or hides the picture must go
        // through that pointer.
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

// The new flag is set before Initialize(), so state reports made while the engine starts already
// carry it. Reports stamped under the flag before can then be told from those of this instance.
void PlayerWindowController::initializeKrelPlayer(const QVariantMap& settings, KrelPlayerProtocol* handler) {
    setPlayerFlag(std::make_shared<PlayerFlag>());
    if (!m_krelplayer) return;
    // Cleared only when there is an engine object to start; without one a pending start stays
    // pending.
    m_instancePending = false;
    m_krelplayer->Initialize(settings, handler);
}

// The flag goes first: state reports the engine makes while it is being released then carry no
// "flagWeak" entry.
void PlayerWindowController::releaseKrelplayer() {
    setPlayerFlag(nullptr);
    m_endTime = 0;
    if (m_inhibitor) m_inhibitor->release();
    if (m_krelplayer && GetPlayerState() != 0 && GetPlayerCoreState() != 0) m_krelplayer->Release();
}

// Unlike releaseKrelplayer() this keeps the flag and the instance, so prepareMovie() can follow at
// once, as the retry and the member sign-in do. The preview end is zeroed because it belongs to
// the movie being stopped and would otherwise limit the next one.
void PlayerWindowController::stopKrelPlayer() {
    m_endTime = 0;
    if (m_inhibitor) m_inhibitor->release();
    if (m_krelplayer) m_krelplayer->Stop();
}

int PlayerWindowController::GetPlayerState() const {
    return m_krelplayer ? int(m_krelplayer->GetState() & 0xFFFF) : 0;
}

// Both states come packed in one word: the player state in bits 0 to 15, the core state in bits 16
// to 19. For 0x00030002 this gives 3 and GetPlayerState() gives 2.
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

// Signs the user in and, for a member watching the free preview of purchased content, starts the
// movie over. Without an engine or a current video nothing happens.
void PlayerWindowController::loginKrel() {
    if (!m_krelplayer || !m_playinfo) return;
    m_krelplayer->Login(krelLoginUserInfo());
    if (m_overlays) m_overlays->hideSeriesGuessBtn();
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    const bool member = user && user->isMember();
    // An advertisement is left to run: the member is signed in, but the movie is not restarted
    // under it.
    if (member && GetPlayerState() == KrelPlayer::kStateAdPlaying) return;
    // A non-zero m_endTime means onTryAndSeeMain() has recorded a preview for this video. It has
    // to be tested before stopKrelPlayer(), which sets it to 0.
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
// --- engine callbacks (engine threads) -----------------------------------------------------

void PlayerWindowController::callMain(std::function<void(PlayerWindowController*)> work) {
    // The queued work holds a QPointer instead of `this`. If the controller is gone when its turn
    // comes, the pointer is null and the work is dropped.
    QPointer<PlayerWindowController> self = m_self;
    dispatchMain([self, work = std::move(work)] {
        if (self) work(self);
    });
}

void PlayerWindowController::OnPlayerStateChanged(int state) {
    QVariantMap report{{QStringLiteral("loadState"), state}};
    // Read at the moment of the report, on the engine's thread, and not when the main thread gets
    // to it: a report queued before a restart keeps the mark it was made under. With no flag set
    // the entry is left out.
    if (const std::shared_ptr<PlayerFlag> flag = currentPlayerFlag()) {
        // The address serves as an identity only. It does not keep the flag alive and must not be
        // turned back into a pointer to read from.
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

// The position is not passed on: the usage event is built from the source and direction that
// setLastSeek() recorded.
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

// Only kinds 2 and 3 with a zero in param1 and a text go further. Both pointers are read here,
// within the call, and the text is copied, so nothing the engine owns crosses to the main thread.
void PlayerWindowController::OnPlayLogicChanged(int kind, int* param1, const char* param2) {
    if ((kind != 2 && kind != 3) || !param1 || *param1 != 0 || !param2) return;
    const QByteArray text(param2);
    callMain([text](PlayerWindowController* self) { self->onPlayLogicMain(text); });
}

void PlayerWindowController::onSendPingBack(int kind, qint64 value) {
    callMain([kind, value](PlayerWindowController* self) { self->onPingBackMain(kind, value); });
}

// Keeps the display awake while the movie runs and lets it sleep when paused or stopped. During a
// cast the inhibit is left untouched, but coreStateHandled is still sent.
void PlayerWindowController::onCoreState(int coreState) {
    // The paused engine behind a cast says nothing about what plays.
    if (isCasting()) {
        Q_EMIT coreStateHandled(coreState);
        return;
    }
    // Any core state other than these two counts as running, though it inhibits sleep only while
    // the window is visible.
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
        // The picture is not hidden at once. Starting a running QTimer restarts it, so each
        // further waiting report pushes the 200 ms back.
        if (m_hideMovieTimer) m_hideMovieTimer->start(200);
        return;
    }
    m_isIngroePause = false;
    if (m_loadingView && m_loadingView->isVisible()) m_loadingView->hide();
    if (m_movieView && !isCasting()) m_movieView->show();
    if (m_playerWindow && m_playerWindow->titleBar()) m_playerWindow->titleBar()->raise();
}

// Tests the waiting flag again because the wait may have ended meanwhile: onWaitingMain(false)
// clears the flag but does not stop the timer.
void PlayerWindowController::checkToHideMovieView() {
    if (!m_isKrelWaiting || isCasting()) return;
    if (m_movieView) m_movieView->hide();
    if (m_overlays) m_overlays->hideCompletion();
    if (m_loadingView) {
        // Ends as a whole number: a speed of 1,000,000 becomes 125,000 and then 122, and anything
        // below 8192 shows as 0.
        const qint64 speed = m_krelplayer ? m_krelplayer->GetVideoInfo().speed / 8 / 1024 : 0;
        m_loadingView->setBufferSpeed(speed);
        m_loadingView->show();
        m_loadingView->raise();
    }
}

void PlayerWindowController::onSeekMain() {
    // Source 0 means no seek was recorded through setLastSeek(), so the engine's report is not
    // announced.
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
    // The code must be a JSON string: a number, a missing entry or a document that is no object
    // gives an empty text and matches nothing.
    if (doc.object().value(QStringLiteral("code")).toString() == QLatin1String("A10002")) {
        // The arguments are stored whatever the state. If the movie is not playing yet,
        // onPlayerStartMain() finds them and shows the page then.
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
    // Past this point only kind 1 is left, the preview with an end time.
    if (kind != 1) return;
    // Text that does not parse gives an empty document, so the tip type is cleared instead of
    // keeping that of an earlier video. The preview end below is stored in that case too, and also
    // when there is no user.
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

// Only ids 0 to 16 are remembered for the next instance: the unsigned cast turns -1 into
// 4294967295, which fails the test. The tip and the quality list are asked to follow whatever id
// was reported.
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
    // Silence, SignIn and BuyVip end inside the switch; only Alert goes on to the code below it.
    // SignIn closes the window before the signal goes out, while BuyVip leaves it open.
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
    // Sent before the alert, because showCustomAlert() returns only with the user's answer.
    Q_EMIT playerErrorShown(decision.message, decision.tryAgain);
    showErrorAndCloseWindow(decision.message, decision.tryAgain);
}

void PlayerWindowController::showErrorAndCloseWindow(const QString& message, bool tryAgain) {
    // Result "1" reports a local file that failed; onPlayerStartMain() sends "0" for one that
    // started.
    if (!m_localVideoName.isEmpty()) announce(localPlayEvent(m_localSource, QStringLiteral("1")));
    const int answer = showCustomAlert(QString(), message, tryAgain ? QStringLiteral("重试") : QString(),
                                       QStringLiteral("关闭"), 2);
    // The answer counts as a retry only if one was offered; otherwise the window closes whichever
    // button was reported.
    if (tryAgain && answer == kAlertLeftButton) {
        if (m_playinfo && m_krelplayer) {
            // The order matters: the engine gets the current user first, then the failed movie is
            // stopped, which also clears its preview end, and only then is the request handed over
            // again.
            reloginKrel();
            stopKrelPlayer();
            prepareMovie();
        }
        return;
    }
    closePlayerWindow();
}

void PlayerWindowController::onPlayerStartMain() {
    // A start can be reported again for a later video, so the old timer goes first; otherwise two
    // would be saving positions, or one would run on into a local file.
    stopPlayRecordTimer();
    if (m_localVideoPath.isEmpty()) {
        // The periodic position save is for online and downloaded videos that are not rvf files;
        // local files take the other branch and get no timer.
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

// Turns the engine's report kinds 1, 3 and 4 into usage events about the current video. Other
// kinds, and reports with no current video, are dropped.
void PlayerWindowController::onPingBackMain(int kind, qint64 value) {
    if (!m_playinfo) return;
    PlaybackEvent event;
    switch (kind) {
    case 1:
        event = eventOf(PlaybackEventKind::PlaySuccess);
        // The value sent with this kind is ignored; the stream is asked of the engine now, when
        // the main thread handles the report.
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

