#pragma once

#include <QImage>
#include <QUrl>
#include <QVariantMap>

// The advertisement views of the player window (the countdown overlay with
// its skip panel, the pause advertisement) and the control-bar buttons an
// advertisement disables. The overlays implement it; every call has a quiet
// default so the player works before they exist. Main thread.
class AdOverlayPort {
public:
    virtual ~AdOverlayPort() = default;

    // The overlay over the whole video view, counting down from `seconds`.
    virtual void showAdOverlay(int seconds) { (void)seconds; }
    // Where a click on the overlay leads; empty: no hand pointer, nothing opens.
    virtual void setAdClickUrl(const QUrl& url) { (void)url; }
    virtual void hideAdOverlay() {}
    virtual bool isAdOverlayVisible() const { return false; }
    // The skip-advertisement panel of the overlay.
    virtual void showSkipPanel() {}
    // In full screen the video view leaves the lowest 50 points free while an
    // advertisement runs and takes the whole screen back afterwards.
    virtual void layoutForFullScreenAd(bool adRunning) { (void)adRunning; }
    // The quality, settings and expand buttons; the download button.
    virtual void setAdSensitiveButtonsEnabled(bool enabled) { (void)enabled; }
    virtual void setDownloadButtonEnabled(bool enabled) { (void)enabled; }
    virtual void hidePreviewImages() {}

    // The pause advertisement, centred in the video view (455 x 350).
    virtual void showPauseAd(const QImage& picture, const QVariantMap& info) { (void)picture; (void)info; }
    virtual void hidePauseAd() {}
    virtual bool isPauseAdVisible() const { return false; }
};
