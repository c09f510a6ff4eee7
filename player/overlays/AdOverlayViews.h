#pragma once

#include "player/ControlBarAdPort.h"

#include <QPointer>

#include <functional>

class ADMaskView;
class PlayerWindowController;
class SubAdView;

// The advertisement views over the picture, as the advertisement handling
// reaches them: the countdown overlay with its skip panel and the pause
// advertisement; the control-bar buttons as before.
class AdOverlayViews : public ControlBarAdPort {
public:
    struct Hooks {
        // Where the picture lies in the window.
        std::function<QRect()> videoFrame;
        // The full-screen layout while an advertisement runs.
        std::function<void(bool adRunning)> fullScreenAdLayout;
        std::function<void()> hidePreviewImages;
    };

    AdOverlayViews(PlayerWindowController& controller, ADMaskView* mask, SubAdView* pauseAd, Hooks hooks);

    void showAdOverlay(int seconds) override;
    void setAdClickUrl(const QUrl& url) override;
    void hideAdOverlay() override;
    bool isAdOverlayVisible() const override;
    void showSkipPanel() override;
    void layoutForFullScreenAd(bool adRunning) override;
    void hidePreviewImages() override;
    void showPauseAd(const QImage& picture, const QVariantMap& info) override;
    void hidePauseAd() override;
    bool isPauseAdVisible() const override;

    // The window changed its size: the panels follow, hidden while they do not fit.
    void relayout();
    ADMaskView* mask() const { return m_mask; }
    SubAdView* pauseAd() const { return m_pauseAd; }

private:
    QPointer<ADMaskView> m_mask;
    QPointer<SubAdView> m_pauseAd;
    Hooks m_hooks;
    // A panel hidden because the window became too small comes back when it grows.
    bool m_skipPanelWanted = false;
    bool m_pauseAdWanted = false;
};
