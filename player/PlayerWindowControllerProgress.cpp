// The progress tick, pause and resume, and the one road of every seek.

#include "player/PlayerWindowController.h"

#include "player/CastControl.h"
#include "player/PlayerCasting.h"
#include "player/PlayerEngine.h"
#include "player/ProgressTips.h"
#include "player/overlays/PlayerChrome.h"
#include "player/overlays/PlayerTipsStrip.h"
#include "player/overlays/PlayerTipsView.h"

#include <QTimer>

#include <algorithm>

// --- progress, pause and resume ----------------------------------------------------------------

void PlayerWindowController::startTimer() {
    // A running timer is kept along with its interval, so a new m_progressIntervalMs takes effect
    // only after cancelTimer and another start.
    if (m_timer) return;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_progressIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &PlayerWindowController::updateProgress);
    m_timer->start();
}

// The null matters to startTimer, which returns at once while the pointer is set; without it the
// ticks could not be started again.
void PlayerWindowController::cancelTimer() {
    delete m_timer;
    m_timer = nullptr;
}

// One tick. While casting, the device is followed and the local engine is not asked; otherwise a
// tick is sent out only while the movie itself is the player's state.
void PlayerWindowController::updateProgress() {
    if (isCasting()) {
        m_casting->followDevice();
        return;
    }
    if (GetPlayerState() != KrelPlayer::kStateMoviePlaying || !m_krelplayer) return;
    const qint64 duration = m_krelplayer->GetDuration();
    // The last known duration is kept for completedDuration; a 0 from an engine that is just
    // opening a video must not overwrite it.
    if (duration > 0) m_playingDurationMs = duration;
    const qint64 position = m_krelplayer->GetCurrentPlayerTime();
    const qint64 buffer = m_krelplayer->GetBufferLength();
    // The third value is the end of the buffered stretch, not its length: position 60000 with 5000
    // buffered gives 65000.
    Q_EMIT progressTick(position, duration, position + buffer);
    askForEndTips(position, duration);
}

void PlayerWindowController::askForEndTips(qint64 position, qint64 duration) {
    static const QString kRecommend = QStringLiteral("begin_play_recommend");
    if (m_playinfo) {
        ProgressTips::Facts facts;
        facts.position = position;
        facts.duration = duration;
        // Scaled by 1000 to compare with the position in milliseconds: "2400" becomes 2400000.
        // Text that is no whole number gives 0.
        facts.trailerStart = m_playinfo->et().toLongLong() * 1000;
        facts.skipTitleTrailer = isSkipTitleTrailer();
        facts.hasRecommendList = !m_episodes.recommendations().isEmpty();
        facts.isMovie = m_playinfo->isMovie();
        facts.wantsRecommendations = m_episodes.wantsRecommendations();
        // This takes orderOf as counting from 1: of 12 episodes, the one with order 12 is the
        // last.
        facts.isLastEpisode = m_episodes.orderOf(m_playinfo->tvId()) == m_episodes.current().size();
        PlayerTipsStrip* tips = m_chrome ? &m_chrome->tips() : nullptr;
        // recommendationDue may hold for many ticks in a row; a tip already on screen is not
        // requested again.
        const bool shown = tips && tips->isShown() && tips->view() && tips->view()->tipType() == kRecommend;
        if (!shown && ProgressTips::recommendationDue(facts)) Q_EMIT playerTipRequested(kRecommend, QString());
    }
    // Once per arrival at the preview's end: a small window opens the page in
    // the browser, which every tick would open again.
    if (!ProgressTips::previewOver(position, m_endTime)) {
        // Going back before the preview's end rearms the question, so the next arrival asks once
        // more.
        m_previewEndAsked = false;
        return;
    }
    if (m_previewEndAsked) return;
    m_previewEndAsked = true;
    m_paidGate->showBuyVipView(QStringLiteral("2"));
    Q_EMIT playerTipRequested(QStringLiteral("test_see_end"), QString());
}

qint64 PlayerWindowController::completedDuration() const {
    // By the time its completion is handled the engine may have opened the
    // next episode, whose duration is not yet known.
    const qint64 now = m_krelplayer ? m_krelplayer->GetDuration() : 0;
    // The duration recorded by the ticks wins; the engine's present one serves only when none was
    // recorded.
    return m_playingDurationMs > 0 ? m_playingDurationMs : now;
}

// A paused core is resumed, and one in any other state is paused. Both directions announce the
// same event kind, told apart by its value: 0 for resuming, 1 for pausing. m_isIngroePause blocks
// both.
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
        // Saved here because uploadPlayRecordPre2Minutes skips a movie for as long as it is
        // paused.
        saveRawPosition();
    }
    m_krelplayer->Pause(true);
}

// m_cast, when set, takes precedence over m_casting. isCasting uses the result without a null
// check, so one of the two must exist.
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
    // An m_endTime of 0 means no limit. The end itself may still be reached: with 360000, a seek
    // to 360000 passes and one to 360001 asks for the purchase and returns false.
    if (m_endTime != 0 && ms > m_endTime) {
        Q_EMIT buyVipViewRequested(QStringLiteral("2"));
        return false;
    }
    if (!m_krelplayer) return false;
    // The direction must be worked out before SeekTo, while the engine still reports the old
    // position.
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
    // Going through seekTo gives steps the same bounds as other seeks: back from 4000 makes
    // -11000, which becomes 0, and forward from 350000 makes 365000, refused when m_endTime is
    // 360000.
    seekTo(m_krelplayer->GetCurrentPlayerTime() + (forward ? 15000 : -15000), source);
}

// Only ever pauses, whatever the name says; unlike togglePlayStopInMovieViewOrKeyBoard it
// announces no event and saves no position.
void PlayerWindowController::togglePause() {
    if (m_krelplayer) m_krelplayer->Pause(false);
}

void PlayerWindowController::toggleResume() {
    if (m_krelplayer) m_krelplayer->Resume();
}

