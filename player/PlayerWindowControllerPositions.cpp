// The saved positions: the two-minute save while playing, the position left
// when a video ends or changes, and the page's "playEnd" report of it.

#include "player/PlayerWindowController.h"

#include "foundation/KVideo.h"
#include "player/PlayerEngine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

// --- positions ---------------------------------------------------------------------------------

void PlayerWindowController::stopPlayRecordTimer() {
    // Deleting a null pointer does nothing, so a call with no timer running is harmless. The null
    // set afterwards keeps a second call from deleting the same timer twice.
    delete m_playRecordTimer;
    m_playRecordTimer = nullptr;
}

// Hands the engine's time to the recorder unchanged, without passing it through storedPosition as
// the saves at a video's end do. It gives no callback either, so the page hears nothing of these
// saves.
void PlayerWindowController::saveRawPosition() {
    if (!m_playinfo || !m_krelplayer || !m_moviePrepared) return;
    // Nothing is known before the movie is prepared; a 0 would mark it finished.
    if (m_krelplayer->GetDuration() <= 0) return;
    m_recorder->savePosition(m_playinfo, m_krelplayer->GetCurrentPlayerTime());
}

// Both states must hold: the movie itself is what plays, and the core is running. A paused movie
// fails the second check, as its position does not move.
void PlayerWindowController::uploadPlayRecordPre2Minutes() {
    if (!m_playinfo || GetPlayerState() != KrelPlayer::kStateMoviePlaying) return;
    if (GetPlayerCoreState() != KrelPlayer::kCorePlaying) return;
    saveRawPosition();
}

// With complete set, 0 is stored without asking the engine, so the video starts over next time.
// Otherwise the engine's time goes through storedPosition, which may itself answer 0 close to the
// end.
void PlayerWindowController::uploadPlayrecordWithComplete(bool complete) {
    if (!m_playinfo || m_playinfo->tvId().isEmpty()) return;
    qint64 position = 0;
    if (!complete) {
        // Not opened yet (its saved position still being looked up): the
        // engine's times belong to the video before.
        if (!m_moviePrepared) return;
        const std::optional<qint64> stored =
            storedPosition(m_krelplayer ? m_krelplayer->GetCurrentPlayerTime() : 0,
                           m_krelplayer ? m_krelplayer->GetDuration() : 0);
        // Never prepared: the saved resume point stays as it is.
        if (!stored) return;
        position = *stored;
    }
    // The page lists the record it is told of, so it hears of it once written.
    const std::optional<QString> report = m_playinfo->isRvfFile() ? std::nullopt : playEndReport(position);
    // The callback may run after a queued write, when the window is gone or shows another video.
    // Hence the guarded pointer, and a report already built from the video that is current now.
    QPointer<PlayerWindowController> self = m_self;
    m_recorder->savePosition(m_playinfo, position, [self, report] {
        if (self && report && self->m_pageCaller) self->m_pageCaller(QStringLiteral("playEnd"), {*report});
    });
}

// An empty m_localVideoName means an online video: its completion is announced, then its position
// saved by record. A local file is saved under its path instead, with no event and no page report.
void PlayerWindowController::uploadPlayRecordAndSendPlayComleteLog() {
    if (m_localVideoName.isEmpty()) {
        if (!m_playinfo) return;
        PlaybackEvent event = eventOf(PlaybackEventKind::PlayComplete);
        event.type = QStringLiteral("17");
        event.value = m_krelplayer ? m_krelplayer->GetCurrentPlayerTime() : 0;
        announce(event);
        uploadPlayrecordWithComplete(false);
        return;
    }
    if (!m_krelplayer || !m_moviePrepared) return;
    const qint64 p = m_krelplayer->GetCurrentPlayerTime();
    const qint64 d = m_krelplayer->GetDuration();
    std::optional<qint64> position = storedPosition(p, d);
    if (!position) return;
    const int state = GetPlayerState();
    // A file that ran out starts over next time, even if the engine's last time is too far from
    // the duration for storedPosition to call it finished.
    if (state == KrelPlayer::kStateEnded || state == KrelPlayer::kStateCompleted) position = 0;
    m_recorder->saveLocalPosition(m_localVideoPath, *position, d);
}

// Builds the text only; the caller sends it. The report is all or nothing: one missing id, name or
// source, or a category of 0, yields none.
std::optional<QString> PlayerWindowController::playEndReport(qint64 positionMs) const {
    if (!m_playinfo || !m_pageCaller) return std::nullopt;
    const std::optional<KVid> vid = m_playinfo->vid();
    if (m_playinfo->tvId().isEmpty() || !vid || vid->video_id.isEmpty() || m_playinfo->albumId().isEmpty() ||
        m_playinfo->tvName().isEmpty() || m_playinfo->categoryId() == 0 || m_playsource.isEmpty()) {
        return std::nullopt;
    }
    QString picUrl = m_playinfo->picUrl();
    const int mark = picUrl.indexOf(QStringLiteral("_116_65"));
    // The mark is 7 characters long, so "a_116_65.jpg" becomes "a.jpg".
    if (mark >= 0) picUrl.remove(mark, 7);
    QJsonObject report;
    // Numbers travel as JSON strings: 90500 ms goes out as "90500".
    report.insert(QStringLiteral("playtime"), QString::number(positionMs));
    report.insert(QStringLiteral("tvid"), m_playinfo->tvId());
    report.insert(QStringLiteral("vid"), vid->video_id);
    report.insert(QStringLiteral("albumid"), m_playinfo->albumId());
    report.insert(QStringLiteral("name"), m_playinfo->tvName());
    report.insert(QStringLiteral("channelid"), QString::number(quint64(m_playinfo->categoryId())));
    report.insert(QStringLiteral("area"), QStringLiteral("c_swan"));
    report.insert(QStringLiteral("picurl"), picUrl);
    report.insert(QStringLiteral("playsource"), m_playsource);
    report.insert(QStringLiteral("filename"), m_playinfo->filename());
    report.insert(QStringLiteral("videoorder"), QString::number(m_episodes.videoOrder()));
    // The key is present in both cases; when isPurchase is false its value is an empty string.
    report.insert(QStringLiteral("ispurchase"), m_playinfo->isPurchase() ? QStringLiteral("2") : QString());
    const QByteArray json = QJsonDocument(report).toJson(QJsonDocument::Indented);
    if (json.isEmpty()) return std::nullopt;
    return QString::fromUtf8(json);
}

