/*
 * Translates playback events into calls of the usage logger, with one case per event kind. Many
 * kinds are skipped when the event carries no video, while player starts, local results,
 * subtitles, advertisements and casts are sent without one. Numbers often go out as decimal text,
 * and some times are cut from milliseconds to whole seconds on the way. With no logger set, both
 * entry points return before touching anything.
 */
#include "player/PlaybackUsageLog.h"

#include "logging/KWLog.h"

#include <QFileInfo>

namespace {

QString cid(const PlayInfo& info) { return QString::number(info.categoryId()); }

// Casts are reported for local files too, and those have no video: the album is then a null
// string.
QString album(const PlayInfo* video) { return video ? video->albumId() : QString(); }

}  // namespace

void PlaybackUsageLog::playbackEvent(const PlaybackEvent& event) {
    if (!m_log) return;
    const PlayInfo* video = event.video.get();
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // without a case here.
    switch (event.kind) {
    case PlaybackEventKind::PlayerInitialised:
        // Sent without a video as well: both ids are then null strings and the purchase mark is
        // false.
        m_log->sendInitPlayerLog(event.playSource, video ? video->albumId() : QString(),
                                 video ? video->tvId() : QString(), event.succession, video && video->isPurchase());
        break;
    case PlaybackEventKind::StartPlay:
        if (video) m_log->sendStartPlayLog(event.playSource, video->tvId(), cid(*video), video->albumId(), event.succession);
        break;
    case PlaybackEventKind::SkipTitleTrailer:
        if (video) m_log->sendSkipTitleTrailerLog(video->albumId(), cid(*video));
        break;
    case PlaybackEventKind::PlayComplete:
        // Whole seconds, cut and not rounded: 59999 ms is sent as 59.
        if (video) m_log->sendPlayCompleteLog(event.type, cid(*video), QString::number(event.value / 1000), event.succession);
        break;
    case PlaybackEventKind::Continuation: {
        // Reported only inside a recommendation list.
        if (!video || event.isLongVideo || event.guessYoulikeAttribute.isEmpty()) break;
        QVariantMap info;
        info.insert(QStringLiteral("albumid"), video->albumId());
        info.insert(QStringLiteral("usract"), QStringLiteral("ctplay"));
        // Written as an unsigned number, unlike cid; the two texts agree for ids of 0 and above.
        info.insert(QStringLiteral("tcid"), QString::number(quint64(video->categoryId())));
        info.insert(QStringLiteral("taid"), event.nextAlbumId);
        // The log's positions start one lower than the list's orders: order 1 is sent as position
        // 0.
        info.insert(QStringLiteral("pos"), QString::number(event.videoOrder - 1));
        m_log->setGuessYoulikeLog(info);
        break;
    }
    case PlaybackEventKind::PlaySuccess:
        if (video) {
            // The value goes out as it came, without the division by 1000 that the stuck report
            // makes.
            m_log->sendPlaySucessLog(video->albumId(), QString::number(event.value), video->tvId(), cid(*video),
                                     event.succession);
        }
        break;
    case PlaybackEventKind::PlayStuck:
        if (video) {
            // A video may have no vid to give; the report is still sent, with a null string in its
            // place.
            const std::optional<KVid> vid = video->vid();
            m_log->sendPlayStuckLog(video->albumId(), video->tvId(), vid ? vid->video_id : QString(),
                                    QString::number(event.value / 1000), event.succession);
        }
        break;
    case PlaybackEventKind::PlayTiming:
        // The value is passed on undivided here too.
        if (video) m_log->sendPlayTimingLog(QString::number(event.value), event.succession);
        break;
    case PlaybackEventKind::PauseClicked:
        if (video) m_log->sendPauseFilmBtnClickedLog(video->albumId(), event.type, cid(*video), int(event.value));
        break;
    case PlaybackEventKind::Seek:
        if (video) m_log->sendForwardOrBackLog(event.forward, int(event.value), cid(*video), video->albumId());
        break;
    case PlaybackEventKind::LocalPlayResult:
        // suffix takes the part after the last dot: film.part1.mkv gives mkv, and a name without a
        // dot gives an empty text. No video is needed, since this event is about a local file.
        m_log->sendLocalPlayCompleteLog(QFileInfo(event.localFileName).suffix(), event.localSource,
                                        QString::number(event.value), event.type);
        break;
    case PlaybackEventKind::SwitchBitStream:
        if (video) m_log->sendSwitchBitStreamLog(video->albumId(), cid(*video), QString::number(event.value));
        break;
    case PlaybackEventKind::Zoom:
        if (video) m_log->sendPlayerWindowZoomLog(video->albumId(), cid(*video));
        break;
    case PlaybackEventKind::AdStart:
        m_log->sendAdStartLog();
        break;
    case PlaybackEventKind::AdEnd:
        m_log->sendAdEndLog();
        break;
    case PlaybackEventKind::StartDownload:
        if (video) m_log->sendStartDownloadLogWithCount(QStringLiteral("1"), QStringLiteral("5"), cid(*video));
        break;
    case PlaybackEventKind::NextEpisodeClicked:
        if (video) m_log->sendNextFilmBtnClickedLog(video->albumId(), cid(*video));
        break;
    case PlaybackEventKind::SliderDragged:
        if (video) m_log->sendSliderMouseDraggedLog(video->albumId(), cid(*video), event.type);
        break;
    case PlaybackEventKind::PreviewShown:
        if (video) m_log->sendPreviewImageShowLog(video->albumId(), cid(*video));
        break;
    case PlaybackEventKind::PreviewClicked:
        if (video) m_log->sendPreviewImageClickedLog(video->albumId(), cid(*video));
        break;
    case PlaybackEventKind::RecommendClicked: {
        // The same logger call as for a continuation, but usract tells the two apart: userclick
        // here, ctplay there. The list kind and the attributes are not tested for a click.
        if (!video) break;
        QVariantMap info;
        info.insert(QStringLiteral("albumid"), video->albumId());
        info.insert(QStringLiteral("usract"), QStringLiteral("userclick"));
        info.insert(QStringLiteral("tcid"), QString::number(quint64(video->categoryId())));
        // Both album fields hold the event's own album here, whereas a continuation puts
        // nextAlbumId in taid.
        info.insert(QStringLiteral("taid"), video->albumId());
        info.insert(QStringLiteral("pos"), QString::number(event.videoOrder - 1));
        m_log->setGuessYoulikeLog(info);
        break;
    }
    case PlaybackEventKind::Subtitle:
        m_log->sendSubtitleLogSource(event.type, QFileInfo(event.localFileName).suffix());
        break;
    case PlaybackEventKind::CastSearch:
        m_log->sendSearchDLNADeviceLog(album(video), event.value);
        break;
    case PlaybackEventKind::CastDevicesShown:
        m_log->sendShowDLNADeviceLog(album(video), event.value, event.type);
        break;
    case PlaybackEventKind::CastStart:
        m_log->sendStartDLNAToDeviceLog(album(video));
        break;
    case PlaybackEventKind::CastSuccess:
        m_log->sendDLNAToDeviceSuccessLog(album(video));
        break;
    case PlaybackEventKind::CastStop:
        m_log->sendStopDLNALog(album(video), event.type);
        break;
    case PlaybackEventKind::EnterFullScreen:
        if (video) m_log->sendPlayerWindowEnterFullScreenLog(video->albumId(), cid(*video), event.type);
        break;
    case PlaybackEventKind::ExitFullScreen:
        if (video) m_log->sendPlayerWindowExitFullScreenLog(video->albumId(), cid(*video), event.type);
        break;
    case PlaybackEventKind::ChangeFilmFrame:
        if (video) m_log->sendChangeFilmFrameLog(video->albumId(), cid(*video));
        break;
    case PlaybackEventKind::SetTopButton:
        // The type text becomes a number: "1" gives 1, and "0" or text that is not a number gives
        // 0.
        if (video) m_log->sendSetTopButtonLog(video->albumId(), cid(*video), event.type.toInt());
        break;
    }
}

void PlaybackUsageLog::noteGuessYouLike(const QVariantMap& attribute) {
    if (!m_log) return;
    m_log->setGuessUlikeAttributes(attribute);
    // The logger's time stamp at this moment becomes the play id, so plays from one list can share
    // an id that differs from that of a list received at another time.
    m_log->setGuessUlikePlayid(m_log->timeStamp());
}
