/*
 * Turns the slider's notifications into showing, moving and hiding the row of preview thumbnails,
 * and a click on a thumbnail into a seek. The show on entering and the hide on leaving wait as
 * delayed requests under one owner, while moves and drags go straight to the thumbnail controller.
 * The controller answers with a notification once the row is up, which sets the shown flag; hiding
 * the row from here clears it. The hooks reach the rest of the player, and each is tested before
 * its call, so it may be left empty.
 */
#include "player/overlays/PreviewHover.h"

#include "platform/NotificationCenter.h"
#include "player/overlays/DelayedRequests.h"
#include "player/overlays/PlaySlider.h"
#include "player/overlays/PreviewThumbnails.h"

namespace {
const QString kShow = QStringLiteral("showPreviewImagesViews");
const QString kHide = QStringLiteral("hidePreviewImageViews");
constexpr qint64 kShowDelayMs = 500;
constexpr qint64 kShowDelayBesideStripMs = 1000;
constexpr qint64 kHideDelayMs = 500;

// An entry without the flag reads as 0 and so counts as on the track.
bool overTrack(const QVariantMap& info) {
    return info.value(QStringLiteral("forwardBackFlag")).toInt() == 0;
}
}  // namespace

PreviewHover::PreviewHover(QObject* slider, PreviewImageViewController* thumbnails, DelayedRequests* requests,
                           Hooks hooks)
    : m_thumbnails(thumbnails), m_requests(requests), m_hooks(std::move(hooks)), m_receiver(new QObject) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    auto on = [&](const char* name, auto handler, QObject* from) {
        center.addObserver(QString::fromLatin1(name), m_receiver, handler, from);
    };
    on("PLAY_SLIDER_MOUSEENTERED", [this](const Notification& n) { sliderMouseEntered(n.userInfo); }, slider);
    on("PLAY_SLIDER_MOUSEMOVED", [this](const Notification& n) { sliderMouseMoved(n.userInfo); }, slider);
    on("PLAY_SLIDER_MOUSEEXIT", [this](const Notification&) { sliderMouseExit(); }, slider);
    on("PLAY_SLIDER_DRAGGED", [this](const Notification& n) { sliderMouseDragged(n.userInfo); }, slider);
    on("PLAY_SLIDER_MOUSEDOWN", [this](const Notification&) { sliderMouseDown(); }, nullptr);
    on("PREVIEW_IMAGE_MOUSEUP", [this](const Notification& n) { thumbnailClicked(n.object); }, nullptr);
    on("PREVIEW_IMAGES_HAS_SHOWN", [this](const Notification&) { thumbnailsShown(); }, nullptr);
    on("PLAY_SLIDER_MOUSEENTERED_INWATCHFOCUS", [this](const Notification& n) {
        auto* point = qobject_cast<WatchFocus*>(n.userInfo.value(QStringLiteral("id")).value<QObject*>());
        if (!point) return;
        // A title or trailer point takes the row away even with the pointer over it. The other
        // points count only while the row is up; layoutRow reads the stored focus when it labels
        // the selected tile.
        if (point->isTitleTrailer()) {
            hidePreviewImageViews(true);
        } else if (m_shown) {
            m_thumbnails->setShowWatchFocus(PreviewFocus{point->time(), point->info()});
        }
    }, nullptr);
    on("PLAY_SLIDER_MOUSEEXITED_OFFWATCHFOCUS",
       [this](const Notification&) { m_thumbnails->setShowWatchFocus(std::nullopt); }, nullptr);
}

PreviewHover::~PreviewHover() {
    // Waiting requests capture this, so they have to go before the object does.
    m_requests->cancelAll(kOwner);
    delete m_receiver;
}

void PreviewHover::showPreviewImagesViews(const QVariantMap& info) {
    if (m_hooks.isEpisodeStripShown && m_hooks.isEpisodeStripShown() && m_hooks.hideEpisodeStrip) {
        m_hooks.hideEpisodeStrip();
    }
    m_thumbnails->showPreviewImages(m_hooks.playerWidth ? m_hooks.playerWidth() : 0, info);
}

void PreviewHover::hidePreviewImageViews(bool force) {
    if (!force && !m_thumbnails->canSetHidden()) return;
    m_thumbnails->setHidden(true);
    m_shown = false;
}

void PreviewHover::sliderMouseEntered(const QVariantMap& info) {
    if (info.isEmpty() || !overTrack(info)) return;
    if (m_thumbnails->isHidden()) {
        const bool beside = (m_hooks.isEpisodeStripShown && m_hooks.isEpisodeStripShown()) ||
                            (m_hooks.isTipsShown && m_hooks.isTipsShown());
        // The request holds its own copy of the info. sliderMouseMoved ignores moves while the row
        // is hidden, so the row opens for the position of entry.
        m_requests->schedule(kOwner, kShow, beside ? kShowDelayBesideStripMs : kShowDelayMs,
                             [this, info] { showPreviewImagesViews(info); });
        if (m_hooks.announceShown) m_hooks.announceShown();
    } else if (m_hooks.hideSliderTips) {
        m_hooks.hideSliderTips();
    }
}

void PreviewHover::sliderMouseMoved(const QVariantMap& info) {
    if (!overTrack(info) || m_thumbnails->isHidden()) return;
    // Shown: they follow the pointer, and the time tip stays away.
    showPreviewImagesViews(info);
    if (m_hooks.hideSliderTips) m_hooks.hideSliderTips();
}

void PreviewHover::sliderMouseExit() {
    if (!m_thumbnails->isHidden()) {
        // Not forced: by the time this runs the pointer may have gone from the slider onto the
        // thumbnails, and then the row must stay.
        m_requests->schedule(kOwner, kHide, kHideDelayMs, [this] { hidePreviewImageViews(false); });
    } else {
        // Nothing is up yet, so this drops the show that may still be waiting.
        m_requests->cancelAll(kOwner);
    }
}

void PreviewHover::sliderMouseDown() {
    if (m_hooks.closeQualityList) m_hooks.closeQualityList();
    if (m_hooks.isEpisodeStripShown && m_hooks.isEpisodeStripShown() && m_hooks.hideEpisodeStrip) {
        m_hooks.hideEpisodeStrip();
    }
}

void PreviewHover::sliderMouseDragged(const QVariantMap& info) {
    // A drag opens the row without the delay and without the track test.
    showPreviewImagesViews(info);
    if (!m_thumbnails->isHidden() && m_hooks.hideSliderTips) m_hooks.hideSliderTips();
}

void PreviewHover::thumbnailClicked(QObject* object) {
    auto* tile = qobject_cast<PreviewImageView*>(object);
    if (!tile) return;
    // Set before the hooks run, so that they can already read it.
    m_previewMouseClicked = true;
    if (m_hooks.seekTo) m_hooks.seekTo(tile->seekTime());
    // Forced, because the pointer is over the clicked thumbnail and an ordinary hide would be
    // refused.
    hidePreviewImageViews(true);
    if (m_hooks.announceClicked) m_hooks.announceClicked();
}

void PreviewHover::thumbnailsShown() {
    m_shown = true;
    if (m_hooks.hideSliderTips) m_hooks.hideSliderTips();
    if (m_hooks.showSliderWindow) m_hooks.showSliderWindow();
}
