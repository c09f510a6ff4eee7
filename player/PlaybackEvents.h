#pragma once

#include "foundation/PlayInfo.h"

#include <QString>
#include <QVariantMap>

// What happened in the player, as the usage statistics hear of it.
enum class PlaybackEventKind {
    PlayerInitialised,  // a request (or a continuation) starts the player
    StartPlay,          // prepared: the movie starts
    SkipTitleTrailer,   // playing with titles and trailer skipped
    PlayComplete,       // "13" at the end, "17" when left
    Continuation,       // moved on by itself to the next episode
    PlaySuccess,        // engine report 1
    PlayStuck,          // engine report 3
    PlayTiming,         // engine report 4
    PauseClicked,       // the user paused (value 1) or resumed (value 0); type: where
    Seek,               // a 15-second seek
    LocalPlayResult,    // a local file started ("0") or failed ("1"), or was replayed
    SwitchBitStream,    // the user chose a quality (value: its id)
    Zoom,               // the picture zoom was chosen
    AdStart,            // a pre-roll advertisement started
    AdEnd,              // an advertisement in the stream ended
    StartDownload,      // the playing episode was handed to the downloads
    Subtitle,           // a subtitle file was loaded (type: its source, localFileName: the file)
    NextEpisodeClicked, // the bar's next-episode button (video: the request now current)
    SliderDragged,      // a seek by dragging the slider (type "1") or by a thumbnail ("2")
    PreviewShown,       // the preview thumbnails are about to show over the slider
    PreviewClicked,     // a preview thumbnail was clicked
    RecommendClicked,   // a recommended video's card was clicked (videoOrder: the card's order)
    EnterFullScreen,    // type: where it was asked ("1" to "4")
    ExitFullScreen,     // type: as above
    ChangeFilmFrame,    // the settings dialog's picture scale was chosen
    SetTopButton,       // the always-on-top button pinned (type "1") or unpinned ("0") the window
    // Casting; the album is the online video's, "" for a local file.
    CastSearch,         // the casting button: value the number of devices known
    CastDevicesShown,   // the device window: value the number, type "1" button, "2" screen, "3" search done
    CastStart,          // a cast began
    CastSuccess,        // the television took the video
    CastStop,           // type "1" back to the computer, "2" closed or local back, "3" another device
};

struct PlaybackEvent {
    PlaybackEventKind kind = PlaybackEventKind::StartPlay;
    // The online or downloaded video it concerns; null for a local file.
    PlayInfoPtr video;
    QString playSource;
    bool succession = false;
    // Milliseconds for times; the quality id, the seek source or the pause kind otherwise.
    qint64 value = 0;
    // PlayComplete: "13" or "17"; LocalPlayResult: the result "0" or "1";
    // PauseClicked: "1" the control bar, "2" the picture or the keyboard.
    QString type;
    bool forward = false;  // Seek
    // LocalPlayResult: the file name and the source code.
    QString localFileName;
    QString localSource;
    // Continuation: what the usage log needs of the list (after the move).
    bool isLongVideo = false;
    QVariantMap guessYoulikeAttribute;
    qint64 videoOrder = 0;
    QString nextAlbumId;
};

class PlaybackEventListener {
public:
    virtual ~PlaybackEventListener() = default;
    // Main thread.
    virtual void playbackEvent(const PlaybackEvent& event) = 0;
};
