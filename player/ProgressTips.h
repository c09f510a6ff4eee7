#pragma once

#include <QtGlobal>

// What the progress tick asks for as a video nears its end: the tip that the
// recommended video comes next, and the purchase page once a free preview is
// over. Plain rules over what the tick reads; the controller acts on them.
namespace ProgressTips {

// Where the video stands, in milliseconds (the engine's values).
struct Facts {
    qint64 position = 0;
    qint64 duration = 0;
    qint64 trailerStart = 0;         // the closing trailer's start ("et" × 1000); 0 when unknown
    bool skipTitleTrailer = false;   // the player skips opening titles and closing trailers
    bool hasRecommendList = false;   // a recommendation list arrived beside the episodes
    bool isMovie = false;            // a film
    bool wantsRecommendations = false;
    bool isLastEpisode = false;      // the episode is the last of the list beside it
};

// The recommended video comes within five seconds: from the trailer's start
// when trailers are skipped, else from the end; for a film without a list at
// its end too.
bool recommendationDue(const Facts& facts);

// The free preview ending at `previewEnd` (0: none) has been played through.
inline bool previewOver(qint64 position, qint64 previewEnd) { return previewEnd != 0 && position >= previewEnd; }

}  // namespace ProgressTips
