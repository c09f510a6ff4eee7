#pragma once

#include "player/PlaybackEvents.h"

class KWLog;

// The player's usage events: each playback event as the usage logger's call.
// Without a logger nothing is sent.
class PlaybackUsageLog : public PlaybackEventListener {
public:
    explicit PlaybackUsageLog(KWLog* log = nullptr) : m_log(log) {}
    void setLog(KWLog* log) { m_log = log; }
    KWLog* log() const { return m_log; }

    void playbackEvent(const PlaybackEvent& event) override;
    // A recommendation list came with `attribute`: later plays from it are
    // reported with it.
    void noteGuessYouLike(const QVariantMap& attribute);

private:
    KWLog* m_log;
};
