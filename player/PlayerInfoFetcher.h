#pragma once

#include <QtGlobal>

class PlayerWindowController;

// The fetch of the video information and of the list beside the video,
// started for each request. Results for an older request must be dropped:
// check owner->isCurrentRequest(generation) on the main thread before storing
// anything into the controller or its playinfo.
class PlayerInfoFetcher {
public:
    virtual ~PlayerInfoFetcher() = default;
    // The video information of owner->playinfo() and, with `getVideoList`,
    // the list beside it; called on the main thread.
    virtual void fetchVIAndAlbum(PlayerWindowController* owner, quint64 generation, bool getVideoList) = 0;
    // Chooses the next episode and hands it to the engine (SetNextMovie);
    // called on the main thread when the movie starts playing.
    virtual void prepareNextMovie(PlayerWindowController* owner) = 0;
    // The window closed: cancel the player's queued list requests.
    virtual void cancelAllNetworkForPlay() {}
};
