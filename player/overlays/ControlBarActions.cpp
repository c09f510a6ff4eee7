/*
 * Turns control-bar clicks into calls on the window controller, which leads on to the engine, the
 * casting control, the overlays and the window chrome. Play and volume ask first whether a cast is
 * running and then steer the cast instead of the local engine. The overlays, chrome, engine and
 * subtitle plug-in may be absent; the handlers test for them and skip that part.
 */
#include "player/overlays/ControlBarActions.h"

#include "engines/krelsdk/KrelPlayer.h"
#include "foundation/KVideo.h"
#include "foundation/PlayInfo.h"
#include "player/CastControl.h"
#include "player/PlayerCasting.h"
#include "player/PlayModels.h"
#include "player/PlayerEngine.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "player/SubtitleController.h"
#include "player/overlays/BubbleTipView.h"
#include "player/overlays/EpisodeStrip.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PlayerChrome.h"

// Casting is tested before the engine, so the button works during a cast even with no local
// engine.
void ControlBarActions::playButtonClicked() {
    if (m_controller->isCasting()) {
        m_controller->castControl()->togglePlayback(bool(m_controller->playinfo()));
        return;
    }
    // No engine: nothing to pause, and no position to save.
    if (!m_controller->krelplayer()) return;
    if (m_controller->GetPlayerState() == KrelPlayer::kStateEnded) {
        // Played to its end: from the start again.
        if (OverlayFrame* frame = m_controller->overlays()) frame->hideCompletion();
        m_controller->seekTo(0, 0);
        m_controller->announceLocalReplay(QStringLiteral("06"));
        return;
    }
    m_controller->togglePlayStopInMovieViewOrKeyBoard(QStringLiteral("1"));
}

void ControlBarActions::expendScreenButtonClicked() { m_controller->casting().expendScreenButtonClicked(); }

void ControlBarActions::nextSerieButtonClicked() {
    const PlayInfoPtr current = m_controller->playinfo();
    const KVideoList list = m_controller->currentVideoList();
    if (current && !current->tvId().isEmpty() && !list.isEmpty()) {
        const qint64 n = list.size();
        const qint64 order = KVideoLookup::findVideoOrder(list, current->tvId());
        // Orders count from 1. In a list of 12, order 5 leads to 6, while 12 or an episode not
        // found (-1) leads to 1.
        const qint64 next = (order == -1 || order == n) ? 1 : order + 1;
        const KVideoPtr video = KVideoLookup::findVideo(list, quint64(next));
        if (video) {
            const PlayInfoPtr info = PlayInfo::createFromKVideo(*video);
            // The new entry inherits the play source of the current one, and has to do so before
            // playback is started with it.
            info->setPlaySource(m_controller->playsource());
            m_controller->playMovieByInfo(info, false);
        }
        // Off on the last episode.
        if (OverlayFrame* frame = m_controller->overlays()) {
            // Compares the new episode's order with the list size: moving from 11 to 12 of 12
            // gives false. When no video was found the order counts as 0, which never equals the
            // size of a non-empty list, so the button stays on.
            frame->controlBar()->setNextSerieButtonState(n != (video ? video->videoorder() : 0));
        }
    }
    // About the episode now playing, the new one when it started.
    if (m_controller->playinfo()) m_controller->announceOverlayEvent(PlaybackEventKind::NextEpisodeClicked);
}

void ControlBarActions::downloadButtonClicked() {
    if (OverlayFrame* frame = m_controller->overlays()) {
        frame->hideTips();
        frame->closeLists();
    }
    m_controller->downloadMovie();
}

void ControlBarActions::seriesButtonClicked() {
    OverlayFrame* frame = m_controller->overlays();
    if (!frame) return;
    // Closing the strip: the idle step follows 3 s later.
    if (!frame->episodeStrip()->isHidden()) frame->idle().scheduleIdleStep(3000);
    frame->toggleEpisodeStrip();
}

void ControlBarActions::bitStreamButtonClicked() {
    if (OverlayFrame* frame = m_controller->overlays()) frame->toggleQualityList();
}

void ControlBarActions::maximizeButtonClicked() {
    if (PlayerChrome* chrome = m_controller->chrome()) chrome->fullScreen().toggle(QStringLiteral("2"));
}

void ControlBarActions::setButtonClicked() {
    if (PlayerChrome* chrome = m_controller->chrome()) chrome->openSettings();
}

void ControlBarActions::subtitleButtonClicked() {
    // A click while the subtitle bubble shows dismisses it for good.
    PlayerChrome* chrome = m_controller->chrome();
    BubbleTipView* bubble = chrome ? chrome->bubble() : nullptr;
    if (bubble && !bubble->isHidden() && bubble->tipType() == 0) bubble->closeButtonClicked();
    SubTitleWindowDelegate* plugin = m_controller->subtitles().delegate();
    // Leaving here, before the player is lowered, matters: with no modal window there would be no
    // closing event to pin it again.
    if (!plugin) return;
    // A pinned player makes way for the modal window; its "modalWindowClosed"
    // pins it again.
    m_controller->lowerForWindowInFront();
    // The plug-in may have been given another video since it was found.
    plugin->setVideo(m_controller->localVideoPath());
    plugin->showModalWindow();
}

// The controller gets the new value in every case, even when there is no engine. During a cast the
// local engine's volume and mute state are left alone.
void ControlBarActions::handleChangedSoundValue(qint64 volume) {
    m_controller->setSoundVolume(int(volume));
    if (m_controller->isCasting()) {
        m_controller->castControl()->setVolume(int(volume));
        return;
    }
    PlayerEngine* engine = m_controller->krelplayer();
    if (!engine) return;
    if (volume > 0) {
        engine->SetMute(false);
        engine->SetVolume(int(volume), int(volume));
    } else {
        // At zero the engine is muted and its volume is not touched. The next positive value lifts
        // the mute and sets the volume.
        engine->SetMute(true);
    }
}
