#pragma once

#include <vector>

// The player state the engine reports (the low 16 bits of its state).
enum class PlaybackState {
    None,         // no instance, or a state the player does not act on
    Idle,         // an instance, nothing prepared
    Prepared,
    AdPlaying,
    MoviePlaying,
    Completed,
    Error,
    Ended,
};

PlaybackState playbackStateFromEngine(int engineState);

// What the player window does for one engine report, in this order.
enum class PlaybackAction {
    AttachPictureAndStart,     // bind the video view to the engine, start it
    SetWindowTitle,
    AnnounceStartPlay,         // event: the movie of the current video starts
    NoteAdvertisement,         // a log line only
    EnablePreviewImages,
    ReadQualities,             // the quality ids offered, the codec text, the 1080p mark
    PrepareNextMovie,          // hand the next episode to the engine
    AnnounceSkipTitleTrailer,  // event: titles and trailer are skipped
    SaveCompletedPosition,     // position 0, reported to the page
    AnnouncePlayComplete,      // event: the video played to its end
    UpdateListAtCompletion,    // the recommendations may take the list's place
    MoveToNextEpisode,         // the prepared next episode becomes the current video
    AnnounceContinuation,      // event: moved on by itself to the next episode
    AnnounceSuccessionInit,    // event: the player starts the following video
    HandleEnd,                 // save and show the end of a local or downloaded file
    NoteError,                 // a log line only: the error arrives by itself
    NoteOtherState,            // a log line only
};

struct PlaybackStep {
    PlaybackAction action;
    // The succession flag as the step sees it (the events report it).
    bool succession = false;
    bool operator==(const PlaybackStep&) const = default;
};

// What the machine needs to know of the player at a report.
struct PlaybackFacts {
    bool hasPlayInfo = false;    // an online or downloaded video is current
    bool isDownloaded = false;   // ... and it is a downloaded file
    bool hasNextEpisode = false; // a next episode other than the current one was prepared
    bool skipTitleTrailer = false;
};

// The engine's player states turned into what the window does. It keeps the
// two flags that span reports: a completion waits for the end that follows
// it, and a video reached by moving on by itself is a succession. No threads,
// no globals, no logging: the player window runs the steps.
class PlaybackStateMachine {
public:
    struct Result {
        // False: the report was made after its instance ended and is dropped.
        bool handled = false;
        PlaybackState state = PlaybackState::None;
        std::vector<PlaybackStep> steps;
    };

    // A state report; `instanceOpen`: an instance was open when the engine made it.
    Result onLoadState(int engineState, bool instanceOpen, const PlaybackFacts& facts);
    // A new request of an online or downloaded video (not a continuation).
    void startRequest() { m_succession = false; }

    bool completeToEndState() const { return m_completeToEndState; }
    bool isSuccession() const { return m_succession; }

private:
    bool m_completeToEndState = false;
    bool m_succession = false;
};
