/*
 * Carries out the seek slider's requests by passing them to the player window controller, and
 * answers its questions from the controller's present state. Nothing is cached here, so each
 * answer is as fresh as the controller's. The controller pointer is used without a null check in
 * every method.
 */
#include "player/overlays/ControllerSeekPort.h"

#include "engines/krelsdk/KrelPlayer.h"
#include "player/PlayerEngine.h"
#include "player/PlayerWindowController.h"

bool ControllerSeekPort::seekTo(qint64 ms, int source) {
    return m_controller->seekTo(ms, source);
}

void ControllerSeekPort::step(bool forward) {
    m_controller->seekStep(forward, 1);
}

qint64 ControllerSeekPort::tryAndSeeEnd() const {
    return m_controller->endTime();
}

void ControllerSeekPort::showBuyVipView(const QString& reason) {
    Q_EMIT m_controller->buyVipViewRequested(reason);
}

qint64 ControllerSeekPort::currentPosition() const {
    PlayerEngine* engine = m_controller->krelplayer();
    // Without an engine the position reads as 0, the same as at the very start.
    return engine ? engine->GetCurrentPlayerTime() : 0;
}

bool ControllerSeekPort::isPaused() const {
    return m_controller->GetPlayerCoreState() == KrelPlayer::kCorePaused;
}

bool ControllerSeekPort::isCasting() const {
    return m_controller->isCasting();
}

void ControllerSeekPort::resume() {
    m_controller->toggleResume();
}

void ControllerSeekPort::startProgress() {
    m_controller->startTimer();
}

void ControllerSeekPort::stopProgress() {
    m_controller->cancelTimer();
}

void ControllerSeekPort::sliderDragged() {
    // Without play info no event is announced.
    if (m_controller->playinfo()) m_controller->announceOverlayEvent(PlaybackEventKind::SliderDragged, QStringLiteral("1"));
}
