#include "player/overlays/IdleHider.h"

#include "player/overlays/DelayedRequests.h"

namespace {
constexpr int kStatePlaying = 16;
constexpr int kStateAdvertisement = 8;
const QString kIdleStep = QStringLiteral("checkToHideSubview");
const QString kFullScreenStep = QStringLiteral("checkToHidePlayControlWindow");
}  // namespace

IdleHider::IdleHider(IdleHost* host, DelayedRequests* requests) : m_host(host), m_requests(requests) {}

void IdleHider::pointerMoved(Surface surface) {
    // Only movement over the window itself restarts the count.
    if (surface == Surface::PlayerWindow) scheduleIdleStep(kIdleDelayMs);
    if (!m_host->isFullScreen() || !m_host->isPictureShown()) return;
    const int state = m_host->playerState();
    // The slider stays away while an advertisement plays.
    const bool sliderWanted = state != kStateAdvertisement;
    if (!m_host->isControlBarShown()) m_host->showControlBar(true);
    if (sliderWanted && !m_host->isSliderShown()) m_host->showSlider(true);
    m_requests->schedule(kOwner, kFullScreenStep, kIdleDelayMs, [this] { checkToHidePlayControlWindow(); });
}

void IdleHider::scheduleIdleStep(qint64 delayMs) {
    m_requests->schedule(kOwner, kIdleStep, delayMs, [this] { checkToHideSubview(); });
}

void IdleHider::cancelIdleStep() {
    m_requests->cancel(kOwner, kIdleStep);
}

void IdleHider::checkToHideSubview() {
    if (m_host->isNoticeShown()) m_host->hideNotice();
    if (!m_host->isFullScreen() && !m_host->isSliderDragged()) m_host->compactSlider();
    m_host->hideCursorUntilMoved();
}

void IdleHider::checkToHidePlayControlWindow() {
    if (!m_host->isFullScreen()) return;
    m_host->hideTips();
    // A paused video keeps its bars.
    if (m_host->playerState() != kStatePlaying) return;
    if (m_host->isControlBarShown()) m_host->showControlBar(false);
    if (m_host->isSliderShown()) m_host->showSlider(false);
}

void IdleHider::controlBarClicked() {
    m_host->makePlayerWindowKey();
}
