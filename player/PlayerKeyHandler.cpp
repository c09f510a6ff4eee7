/*
 * Turns key presses, scroll gestures and the slider's buttons into calls on PlayerInputTarget.
 * While a video is cast, play and seek input goes to the cast control, otherwise to the local
 * engine. Local steps end in one relative seek that is kept inside the movie, and forward steps by
 * key or trackpad first look at the end of the free preview. Between calls only the scroll sums
 * are kept, until the gesture ends.
 */
#include "player/PlayerKeyHandler.h"

#include "engines/krelsdk/KrelPlayer.h"
#include "player/CastControl.h"
#include "player/CastMessages.h"
#include "player/PlayerLog.h"

#include <QtMath>

#include <algorithm>

namespace {

// Shared with the cast messages, so a step sent online and one left waiting for a local file carry
// the same codes.
constexpr int kShortBack = CastMessages::kStepBackCode;
constexpr int kShortForward = CastMessages::kStepForwardCode;

}  // namespace

int PlayerKeyHandler::keyCodeForQtKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Space: return Space;
    case Qt::Key_Left: return Left;
    case Qt::Key_Right: return Right;
    case Qt::Key_Escape: return Escape;
    case Qt::Key_W: return W;
    case Qt::Key_M: return M;
    case Qt::Key_Down: return Down;
    case Qt::Key_Up: return Up;
    default: return -1;
    }
}

QByteArray PlayerKeyHandler::clickMessage() { return CastMessages::click(); }

QByteArray PlayerKeyHandler::seekMessage() { return CastMessages::stepSeek(); }

// With a duration of 100000, 95000 + 15000 is cut to 100000, and 5000 - 15000 gives 0. A duration
// of 0 or less turns every target into 0.
qint64 PlayerKeyHandler::seekTarget(qint64 positionMs, qint64 deltaMs, qint64 durationMs) {
    const qint64 target = positionMs + deltaMs;
    if (target < 0) return 0;
    return target > durationMs ? std::max<qint64>(0, durationMs) : target;
}

void PlayerKeyHandler::seekForwardOrBackTime(qint64 deltaMs) {
    if (m_target.playerState() != KrelPlayer::kStateMoviePlaying) return;
    m_target.seekTo(seekTarget(m_target.enginePosition(), deltaMs, m_target.engineDuration()));
}

// With a preview end of 360000, a slider at 360000 blocks the step, and so does an open purchase
// view at any position. An end of 0 blocks nothing.
bool PlayerKeyHandler::previewBlocksBack() const {
    const qint64 end = m_target.endTime();
    return end != 0 && !(m_target.sliderValue() < end && !m_target.isPurchaseViewShown());
}

void PlayerKeyHandler::castToggle() { m_target.casting()->togglePlayback(m_target.isOnline()); }

// An online video gets the step at once. For a local file the position is asked for and the code
// is left with the target until the answer comes.
void PlayerKeyHandler::castStep(bool forward) {
    const int code = forward ? kShortForward : kShortBack;
    if (m_target.isOnline()) {
        m_target.casting()->sendRavloMessage(seekMessage(), code, {});
    } else {
        m_target.casting()->pushGetPosition();
        m_target.setControlCode(code);
    }
}

void PlayerKeyHandler::stepBack(int source) {
    m_target.setLastSeek(source, false);
    seekForwardOrBackTime(-kSeekStepMs);
    if (m_target.coreState() == KrelPlayer::kCorePaused) m_target.toggleResume();
}

// The preview test uses the slider, not the engine position. With an end of 300000, a slider at
// 290000 would reach 305000, so the purchase view opens and the slider goes back to the engine
// position; from 285000 the step reaches exactly 300000 and still seeks.
void PlayerKeyHandler::stepForwardOrBuy(int source) {
    const qint64 end = m_target.endTime();
    if (end != 0 && m_target.sliderValue() + kSeekStepMs > end) {
        m_target.setSliderValue(m_target.enginePosition());
        m_target.showBuyVipView(QStringLiteral("2"));
        return;
    }
    m_target.setLastSeek(source, true);
    seekForwardOrBackTime(kSeekStepMs);
    // Keyboard only: scroll() has already resumed a paused movie before it calls this for the
    // trackpad.
    if (source == Keyboard && m_target.coreState() == KrelPlayer::kCorePaused) m_target.toggleResume();
    if (m_target.isSkipTitleNoticeShown()) m_target.hideSkipTitleNotice();
}

void PlayerKeyHandler::keyDown(int keyCode) {
    qCInfo(lcPlayer, "keyDown:%d", keyCode);
    const bool casting = m_target.casting() && m_target.casting()->isCasting();
    switch (keyCode) {
    // Without casting, Space does nothing once the slider has reached the preview end or while the
    // purchase view is shown.
    case Space:
        if (casting) {
            castToggle();
        } else if (m_target.endTime() == 0 ||
                   (m_target.sliderValue() < m_target.endTime() && !m_target.isPurchaseViewShown())) {
            m_target.togglePlayStop();
        }
        break;
    case Left:
        if (casting) {
            castStep(false);
        } else if (!previewBlocksBack()) {
            stepBack(Keyboard);
        }
        break;
    case Right:
        if (casting) {
            castStep(true);
        } else if (!m_target.isPurchaseViewShown()) {
            stepForwardOrBuy(Keyboard);
        }
        break;
    case Escape:
        if (m_target.isFullScreen()) m_target.exitFullScreen(QStringLiteral("4"));
        break;
    case W:
        m_target.closeWindow();
        break;
    case M:
        m_target.miniaturise();
        break;
    case Down:
        m_target.changeVolume(-kVolumeStep);
        break;
    case Up:
        m_target.changeVolume(kVolumeStep);
        break;
    default:
        break;
    }
}

// Unlike the arrow keys, the buttons test neither the preview end nor the purchase view, and they
// do not resume a paused movie themselves.
void PlayerKeyHandler::forwardOrBackButton(bool forward) {
    if (m_target.casting() && m_target.casting()->isCasting()) {
        castStep(forward);
        return;
    }
    m_target.setLastSeek(SliderButtons, forward);
    seekForwardOrBackTime(forward ? kSeekStepMs : -kSeekStepMs);
}

// The larger axis decides and a tie does nothing. Sums of (10, -40) give VolumeDown, or VolumeUp
// when inverted, since inversion only flips the sign.
PlayerKeyHandler::Gesture PlayerKeyHandler::decideGesture(float sumX, float sumY, bool inverted) {
    const float ax = qAbs(sumX);
    const float ay = qAbs(sumY);
    const float s = inverted ? -1.0f : 1.0f;
    if (ay > ax) {
        if (sumY * s < 0) return Gesture::VolumeDown;
        if (sumY * s > 0) return Gesture::VolumeUp;
    } else if (ax > ay) {
        if (sumX * s > 0) return Gesture::Back;
        if (sumX * s < 0) return Gesture::Forward;
    }
    return Gesture::None;
}

void PlayerKeyHandler::scroll(ScrollPhase phase, float dx, float dy, bool inverted, bool swipeEnabled) {
    if (m_target.playerState() != KrelPlayer::kStateMoviePlaying || !swipeEnabled) return;
    // Movement is only summed here and judged once at Ended, so one swipe makes one step however
    // many events it sends.
    if (phase == ScrollPhase::Changed) {
        m_sumX += dx;
        m_sumY += dy;
        return;
    }
    if (phase != ScrollPhase::Ended) return;
    const Gesture gesture = decideGesture(m_sumX, m_sumY, inverted);
    m_sumX = 0;
    m_sumY = 0;
    const bool casting = m_target.casting() && m_target.casting()->isCasting();
    switch (gesture) {
    case Gesture::VolumeDown:
        qCInfo(lcPlayer) << "Go down";
        m_target.changeVolume(-kVolumeStep);
        break;
    case Gesture::VolumeUp:
        qCInfo(lcPlayer) << "Go up";
        m_target.changeVolume(kVolumeStep);
        break;
    case Gesture::Back:
        qCInfo(lcPlayer) << "Go back";
        casting ? castStep(false) : stepBack(Trackpad);
        break;
    case Gesture::Forward:
        qCInfo(lcPlayer) << "Go forward";
        if (casting) {
            castStep(true);
            break;
        }
        // Comes before the step, so it also happens when the step opens the purchase view and
        // returns without seeking.
        if (m_target.coreState() == KrelPlayer::kCorePaused) m_target.toggleResume();
        stepForwardOrBuy(Trackpad);
        break;
    case Gesture::None:
        break;
    }
}
