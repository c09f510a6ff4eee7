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
    // A paused video gets its tool bar back when it plays again.
    if (isMoviePlaying() && !m_host->isTopToolBarShown()) m_host->showTopToolBar(true);
    // The slider stays away while an advertisement plays.
    const bool sliderWanted = state != kStateAdvertisement;
    if (!m_host->isControlBarShown()) m_host->showControlBar(true);
    if (sliderWanted && !m_host->isSliderShown()) m_host->showSlider(true);
    m_requests->schedule(kOwner, kFullScreenStep, kIdleDelayMs, [this] { checkToHidePlayControlWindow(); });
}

bool IdleHider::isMoviePlaying() const {
    return m_host->playerState() == kStatePlaying && !m_host->isPaused();
}

void IdleHider::scheduleIdleStep(qint64 delayMs) {
    m_requests->schedule(kOwner, kIdleStep, delayMs, [this] { checkToHideSubview(); });
}

void IdleHider::cancelIdleStep() {
    m_requests->cancel(kOwner, kIdleStep);
}

void IdleHider::checkToHideSubview() {
    m_host->closeQualityList();
    if (m_host->isNoticeShown()) m_host->hideNotice();
    if (!m_host->isFullScreen() && !m_host->isSliderDragged()) m_host->compactSlider();
    m_host->hideCursorUntilMoved();
}

void IdleHider::checkToHidePlayControlWindow() {
    // Not over the thumbnails: the pointer is using them.
    if (!m_host->isFullScreen() || m_host->arePreviewImagesShown()) return;
    m_host->hideTips();
    if (m_host->isTopToolBarShown()) m_host->showTopToolBar(false);
    m_host->closeQualityList();
    // A paused video keeps its bars, so that the user sees where it stands.
    if (isMoviePlaying()) {
        if (m_host->isControlBarShown()) m_host->showControlBar(false);
        if (m_host->isSliderShown()) m_host->showSlider(false);
    }
    m_host->hideBubble();
    m_host->relayoutTipsStrip();
}

void IdleHider::controlBarClicked() {
    m_host->makePlayerWindowKey();
}
