#pragma once

#include <QVariantMap>

// Where the player hands the playing episode for offline viewing. The
// download subsystem implements it; without one nothing is downloaded from
// the player.
class PlayerDownloadSink {
public:
    virtual ~PlayerDownloadSink() = default;

    // An album with an episode list: the download routing opens the episode
    // chooser (main thread).
    virtual void downloadFromDictionary(const QVariantMap& request, int downloadSource) = 0;
    // One video: {"task": [task]}; returns at once, the work runs on a worker.
    virtual void prepareToDownload(const QVariantMap& request) = 0;
};
