#pragma once

#include "foundation/PlayInfo.h"

#include <QString>
#include <QVariantMap>

#include <functional>

class CurrentUserInfo;
class PlayerDownloadSink;

// A download asked for from the player window: the episode chooser for an
// album with an episode list, a single task otherwise, or the membership
// offer for a member-only download. Main thread.
class PlayerDownloadRoutes {
public:
    enum class Route { None, SeriesChooser, SingleTask, MembershipOffer, WaitingForVideoInfo };

    struct Request {
        PlayInfoPtr playinfo;
        bool isLongVideo = false;
        qint64 videoOrder = -1;       // order of the episode in the list, -1 when absent
        qint64 durationMs = 0;        // the engine's duration
        QString downloadBitStream;    // from the download settings
        const CurrentUserInfo* user = nullptr;
    };

    struct Hooks {
        PlayerDownloadSink* sink = nullptr;
        // Offline download is available in this run.
        std::function<bool()> available;
        // A pinned window goes down to the normal level first.
        std::function<void()> lowerPinnedWindow;
        std::function<void()> announceStartDownload;
        // Asks for the download again (with the window's values of then).
        std::function<void()> retry;
    };

    explicit PlayerDownloadRoutes(Hooks hooks) : m_hooks(std::move(hooks)) {}
    void setSink(PlayerDownloadSink* sink) { m_hooks.sink = sink; }

    // A video whose information has not come in yet (the next issue just
    // started, say) is routed once it has: until then its ids and kind are
    // the defaults, not the video's.
    Route downloadMovie(const Request& request);
    // The information of `info` came in; a download waiting for it goes.
    void videoInfoIn(const PlayInfoPtr& info);

    static QVariantMap chooserRequest(const PlayInfo& info, qint64 videoOrder);
    static QVariantMap singleTask(const PlayInfo& info, qint64 videoOrder, qint64 durationMs,
                                  const QString& downloadBitStream);

private:
    Hooks m_hooks;
    PlayInfoPtr m_waitingFor;
};
