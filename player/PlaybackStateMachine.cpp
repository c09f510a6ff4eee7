/*
 * Turns an engine state report into an ordered list of steps for the player window, without
 * running them itself. onLoadState maps the number to a PlaybackState, then appends steps
 * according to the facts passed in and the flags kept between reports. Completed sets both flags;
 * the Ended that follows uses up m_completeToEndState, while m_succession lasts until startRequest
 * clears it.
 */
#include "player/PlaybackStateMachine.h"

#include "engines/krelsdk/KrelPlayer.h"

PlaybackState playbackStateFromEngine(int engineState) {
    switch (engineState) {
    case KrelPlayer::kStateIdle: return PlaybackState::Idle;
    case KrelPlayer::kStatePrepared: return PlaybackState::Prepared;
    case KrelPlayer::kStateAdPlaying: return PlaybackState::AdPlaying;
    case KrelPlayer::kStateMoviePlaying: return PlaybackState::MoviePlaying;
    case KrelPlayer::kStateCompleted: return PlaybackState::Completed;
    case KrelPlayer::kStateError: return PlaybackState::Error;
    case KrelPlayer::kStateEnded: return PlaybackState::Ended;
    default: return PlaybackState::None;
    }
}

PlaybackStateMachine::Result PlaybackStateMachine::onLoadState(int engineState, bool instanceOpen,
                                                               const PlaybackFacts& facts) {
    Result result;
    // Returning before the switch leaves both flags untouched, so a late report of a closed
    // instance has no effect on the next one.
    if (!instanceOpen) return result;
    result.handled = true;
    result.state = playbackStateFromEngine(engineState);
    // The flag is copied as the step is appended, so a change of m_succession inside a case
    // reaches the later steps and not the earlier ones.
    auto step = [&](PlaybackAction action) { result.steps.push_back({action, m_succession}); };

    switch (result.state) {
    case PlaybackState::Prepared:
        step(PlaybackAction::AttachPictureAndStart);
        step(PlaybackAction::SetWindowTitle);
        if (facts.hasPlayInfo) step(PlaybackAction::AnnounceStartPlay);
        // A newly prepared movie cancels the wait left by the previous completion; otherwise a
        // later Ended could run HandleEnd on its account.
        m_completeToEndState = false;
        break;
    case PlaybackState::AdPlaying:
        step(PlaybackAction::NoteAdvertisement);
        break;
    case PlaybackState::MoviePlaying:
        step(PlaybackAction::EnablePreviewImages);
        if (facts.hasPlayInfo && !facts.isDownloaded) step(PlaybackAction::ReadQualities);
        if (facts.hasPlayInfo) step(PlaybackAction::PrepareNextMovie);
        if (facts.hasPlayInfo && facts.skipTitleTrailer) step(PlaybackAction::AnnounceSkipTitleTrailer);
        break;
    case PlaybackState::Completed:
        if (facts.hasPlayInfo) {
            step(PlaybackAction::SaveCompletedPosition);
            step(PlaybackAction::AnnouncePlayComplete);
        }
        step(PlaybackAction::UpdateListAtCompletion);
        // After the last episode there is no other one: the engine simply ends.
        if (facts.hasNextEpisode) {
            step(PlaybackAction::MoveToNextEpisode);
            step(PlaybackAction::AnnounceContinuation);
        }
        m_completeToEndState = true;
        // Raised just before the last step: at the first completion after a request,
        // AnnouncePlayComplete carries false and AnnounceSuccessionInit carries true.
        m_succession = true;
        step(PlaybackAction::AnnounceSuccessionInit);
        break;
    case PlaybackState::Ended:
        // An Ended without a Completed before it yields no steps, though it still counts as
        // handled.
        if (m_completeToEndState) {
            step(PlaybackAction::HandleEnd);
            m_completeToEndState = false;
        }
        break;
    case PlaybackState::Error:
        step(PlaybackAction::NoteError);
        break;
    case PlaybackState::Idle:
    case PlaybackState::None:
        step(PlaybackAction::NoteOtherState);
        break;
    }
    return result;
}
