/*
 * Plays the episode whose strip card was clicked. The SERIESCARD_CLICKED notification carries the
 * video to seriesCardClicked(), which updates the controller's episode order, starts playback and
 * then sets the next-episode button.
 */
#include "player/overlays/SeriesCardClicks.h"

#include "platform/NotificationCenter.h"
#include "player/PlayerLog.h"
#include "player/PlayerWindowController.h"
#include "player/overlays/EpisodeStrip.h"
#include "player/overlays/OverlayFrame.h"

SeriesCardClicks::SeriesCardClicks(PlayerWindowController* controller, QObject* parent)
    : QObject(parent), m_controller(controller) {
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("SERIESCARD_CLICKED"), this, [this](const Notification& n) {
        seriesCardClicked(n.userInfo.value(QStringLiteral("VALUE")).value<KVideoPtr>());
    });
}

SeriesCardClicks::~SeriesCardClicks() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void SeriesCardClicks::seriesCardClicked(const KVideoPtr& video) {
    OverlayFrame* overlays = m_controller->overlays();
    // The strip closes even when the card holds no video or the current episode.
    if (overlays) overlays->episodeStrip()->setHidden(true);
    if (!video) return;
    if (video->videoorder() == m_controller->videoOrder()) {
        qCDebug(lcPlayer) << "Order same!";
        return;
    }
    // Orders count from 1 here: order 12 in a list of 12 is the last, so the next button goes off.
    const bool last = video->videoorder() == m_controller->currentVideoList().size();
    m_controller->setVideoOrder(video->videoorder());
    const PlayInfoPtr info = PlayInfo::createFromKVideo(*video);
    if (!info) return;
    // The new play info takes over the current play source before playback is requested.
    info->setPlaySource(m_controller->playsource());
    m_controller->playMovieByInfo(info, false);
    // After the play request, which turns the episode buttons on for the list.
    if (overlays) overlays->controlBar()->setNextSerieButtonState(!last);
    // Announced only with a non-empty recommendation attribute, for videos that are not long or
    // lists that came from recommendations.
    if ((!m_controller->isLongVideo() || m_controller->isGetRecommendVideolist()) &&
        !m_controller->guessYoulikeAttribute().isEmpty()) {
        m_controller->announceOverlayEvent(PlaybackEventKind::RecommendClicked);
    }
}
