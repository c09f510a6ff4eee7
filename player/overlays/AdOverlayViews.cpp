/*
 * Puts the countdown overlay and the pause advertisement where the videoFrame hook says the
 * picture is, and shows or hides them on request. Both views are held by guarded pointers, so
 * calls for a deleted view do nothing. relayout() hides a panel that no longer fits and notes it
 * in a flag, then brings it back once there is room. Explicit show and hide calls clear the flag,
 * so a panel from an earlier advertisement does not come back.
 */
#include "player/overlays/AdOverlayViews.h"

#include "player/overlays/ADMaskView.h"
#include "player/overlays/SubAdView.h"

namespace {

constexpr int kPauseAdWidth = 455, kPauseAdHeight = 350;

// An area of 1280 x 720 at the origin puts a 455 x 350 view at (412, 185). A smaller area gives
// offsets before its origin, so the view sticks out on both sides.
QRect centred(const QRect& area, int w, int h) {
    return QRect(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
}

}  // namespace

AdOverlayViews::AdOverlayViews(PlayerWindowController& controller, ADMaskView* mask, SubAdView* pauseAd, Hooks hooks)
    : ControlBarAdPort(controller), m_mask(mask), m_pauseAd(pauseAd), m_hooks(std::move(hooks)) {}

void AdOverlayViews::showAdOverlay(int seconds) {
    if (!m_mask) return;
    m_skipPanelWanted = false;
    m_mask->setGeometry(m_hooks.videoFrame ? m_hooks.videoFrame() : m_mask->geometry());
    m_mask->setHidden(false);
    m_mask->raise();
    m_mask->initCountDownTime(seconds);
}

void AdOverlayViews::setAdClickUrl(const QUrl& url) {
    if (!m_mask) return;
    m_mask->setClickUrl(url);
    m_mask->resetButton();
}

void AdOverlayViews::hideAdOverlay() {
    m_skipPanelWanted = false;
    if (m_mask) m_mask->setHidden(true);
}

bool AdOverlayViews::isAdOverlayVisible() const {
    return m_mask && !m_mask->isHidden();
}

// Makes no size check. The panel is centred on the overlay's present size first, so it does not
// appear at an old position.
void AdOverlayViews::showSkipPanel() {
    if (!m_mask) return;
    m_skipPanelWanted = false;
    m_mask->relayoutSubview();
    m_mask->hideSubView(false);
}

void AdOverlayViews::layoutForFullScreenAd(bool adRunning) {
    // The hook runs first because it may move the picture, and relayout() asks for the frame
    // afterwards.
    if (m_hooks.fullScreenAdLayout) m_hooks.fullScreenAdLayout(adRunning);
    relayout();
}

void AdOverlayViews::hidePreviewImages() {
    if (m_hooks.hidePreviewImages) m_hooks.hidePreviewImages();
}

void AdOverlayViews::showPauseAd(const QImage& picture, const QVariantMap& info) {
    if (!m_pauseAd) return;
    m_pauseAd->setBkImage(picture);
    m_pauseAd->setPingbackInfo(info);
    m_pauseAdWanted = false;
    const QRect area = m_hooks.videoFrame ? m_hooks.videoFrame() : QRect();
    m_pauseAd->setGeometry(centred(area, kPauseAdWidth, kPauseAdHeight));
    m_pauseAd->show();
    m_pauseAd->raise();
}

void AdOverlayViews::hidePauseAd() {
    m_pauseAdWanted = false;
    if (m_pauseAd) m_pauseAd->hide();
}

bool AdOverlayViews::isPauseAdVisible() const {
    return m_pauseAd && !m_pauseAd->isHidden();
}

void AdOverlayViews::relayout() {
    const QRect area = m_hooks.videoFrame ? m_hooks.videoFrame() : QRect();
    if (m_mask && !m_mask->isHidden()) {
        m_mask->setGeometry(area);
        const bool fits = area.width() >= 500 && area.height() >= 388;
        // Shrinking to 480 x 360 hides an open panel and sets the flag; growing to 960 x 540 shows
        // it again. A panel the user closed has no flag set and stays closed.
        if (!m_mask->isSubViewHidden() && !fits) {
            m_mask->hideSubView(true);
            m_skipPanelWanted = true;
        } else if (m_skipPanelWanted && fits) {
            m_mask->relayoutSubview();
            m_mask->hideSubView(false);
            m_skipPanelWanted = false;
        }
    }
    if (m_pauseAd) {
        // The view is 350 high but 430 is asked for, which leaves at least 40 pixels free above
        // and below. The geometry is set even while the view is hidden, so it is in place when it
        // returns.
        const bool fits = area.width() >= kPauseAdWidth && area.height() >= 430;
        m_pauseAd->setGeometry(centred(area, kPauseAdWidth, kPauseAdHeight));
        if (!m_pauseAd->isHidden() && !fits) {
            m_pauseAd->hide();
            m_pauseAdWanted = true;
        } else if (m_pauseAdWanted && fits) {
            m_pauseAd->show();
            m_pauseAd->raise();
            m_pauseAdWanted = false;
        }
    }
}
