/*
 * Decides where a download asked for in the player goes and builds the dictionary for it.
 * downloadMovie tries its cases in a fixed order and the first that fits wins. If the video's
 * information is still missing, the PlayInfo is remembered, and videoInfoIn later fires the retry
 * hook so that the request is made afresh. The two static builders only translate a PlayInfo into
 * the keys of each route.
 */
#include "player/PlayerDownloadRoutes.h"

#include "foundation/KVid.h"
#include "foundation/UserInfo.h"
#include "platform/NotificationCenter.h"
#include "player/PlayerDownloadSink.h"

namespace {

// Without a vid the result is an empty string, so the dictionaries keep their "vid" key either
// way.
QString vidOf(const PlayInfo& info) {
    const std::optional<KVid> vid = info.vid();
    return vid ? vid->video_id : QString();
}

}  // namespace

QVariantMap PlayerDownloadRoutes::chooserRequest(const PlayInfo& info, qint64 videoOrder) {
    return {
        {QStringLiteral("sourceCode"), info.sourceId()},
        {QStringLiteral("channelId"), QString::number(info.categoryId())},
        {QStringLiteral("albumId"), info.albumId()},
        {QStringLiteral("albumTitle"), info.tvName()},
        {QStringLiteral("albumImg"), info.picUrl()},
        {QStringLiteral("description"), info.tvName()},
        {QStringLiteral("albumName"), info.albumName()},
        {QStringLiteral("tvId"), info.tvId()},
        {QStringLiteral("vid"), vidOf(info)},
        {QStringLiteral("videoOrder"), videoOrder},
    };
}

// Numbers change form between the builders: the order is sent as text here, so -1 becomes "-1",
// while chooserRequest passes it as a number.
QVariantMap PlayerDownloadRoutes::singleTask(const PlayInfo& info, qint64 videoOrder, qint64 durationMs,
                                             const QString& downloadBitStream) {
    return {
        {QStringLiteral("album_id"), info.albumId()},
        {QStringLiteral("name"), info.tvName()},
        {QStringLiteral("tv_id"), info.tvId()},
        {QStringLiteral("vid"), vidOf(info)},
        {QStringLiteral("tv_name"), info.tvName()},
        {QStringLiteral("play_length"), durationMs},
        {QStringLiteral("video_image"), info.picUrl()},
        {QStringLiteral("short_title"), info.tvName()},
        {QStringLiteral("desc"), info.tvName()},
        {QStringLiteral("definite"), downloadBitStream},
        {QStringLiteral("category_id"), QString::number(info.categoryId())},
        {QStringLiteral("video_order"), QString::number(videoOrder)},
        {QStringLiteral("dlsource"), QStringLiteral("5")},
        {QStringLiteral("video_type"), 0},
        {QStringLiteral("total_count"), 1},
    };
}

PlayerDownloadRoutes::Route PlayerDownloadRoutes::downloadMovie(const Request& request) {
    if (!m_hooks.sink || !m_hooks.available || !m_hooks.available() || !request.playinfo) return Route::None;
    const PlayInfo& info = *request.playinfo;
    // A downloaded file played offline gets no information; it has its own.
    if (!info.hasVideoInfo() && !info.isRvfFile() && m_hooks.retry) {
        // Only one request can wait; a later one replaces it. Without a retry hook nothing could
        // wake it, so in that case the request is routed at once with what it has.
        m_waitingFor = request.playinfo;
        return Route::WaitingForVideoInfo;
    }
    // A request that gets past the wait cancels an older waiting one, so information arriving late
    // does not start another download.
    m_waitingFor.reset();
    if (m_hooks.lowerPinnedWindow) m_hooks.lowerPinnedWindow();
    // Comes before the member check, which therefore applies to single videos only.
    if (request.isLongVideo) {
        m_hooks.sink->downloadFromDictionary(chooserRequest(info, request.videoOrder), 0);
        return Route::SeriesChooser;
    }
    if (info.isOnlyVIPDownload() && !isActiveMember(request.user)) {
        // The offer takes the place of the download: the sink is not called on this route.
        NotificationCenter::defaultCenter().post(QStringLiteral("SHOW_BUY_VIP_WINODW"), nullptr,
                                                 {{QStringLiteral("albumId"), info.albumId()}});
        return Route::MembershipOffer;
    }
    const QVariantMap task = singleTask(info, request.videoOrder, request.durationMs, request.downloadBitStream);
    const QVariantMap dictionary{{QStringLiteral("task"), QVariantList{task}}};
    if (m_hooks.announceStartDownload) m_hooks.announceStartDownload();
    // The sink moves the work off the main thread itself.
    m_hooks.sink->prepareToDownload(dictionary);
    return Route::SingleTask;
}

void PlayerDownloadRoutes::videoInfoIn(const PlayInfoPtr& info) {
    // Compares the pointers, not the ids: the caller must pass the same PlayInfo object that the
    // request carried.
    if (!m_waitingFor || m_waitingFor != info) return;
    // Cleared before the retry, because the retry may lead back into downloadMovie and set a new
    // wait, which clearing afterwards would erase.
    m_waitingFor.reset();
    if (m_hooks.retry) m_hooks.retry();
}
