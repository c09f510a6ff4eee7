#pragma once

#include "foundation/KVideo.h"
#include "foundation/PlayInfo.h"

#include <QList>
#include <QString>

#include <optional>

// One finished download as the episode list needs it; the download manager
// hands these over (its stored record carries more).
struct FinishedDownloadEntry {
    QString albumId;
    QString categoryId;  // read as an integer
    QString tvName;
    QString picURL;
    QString vid;
    QString tvid;
    QString videoDesc;
    QString filePath;
    qint64 videoOrder = 0;
};

// Builders of list entries for the episode list.
namespace KVideoBuilders {

// The playing video as an entry, put at the head of a variety list that lacks it.
KVideoPtr createFromPlayInfo(const PlayInfo& info);
// An entry for a finished download; the caller renumbers `videoorder`.
KVideoPtr createFromDownloadDetails(const FinishedDownloadEntry& record);

}  // namespace KVideoBuilders

// Look-ups over lists of entries and video ids; each walks from the front and
// stops at the first match.
namespace KVideoLookup {

KVideoPtr findVideo(const QList<KVideoPtr>& videos, quint64 order);
// -1 when no entry has the episode id (exact text comparison).
qint64 findVideoOrder(const QList<KVideoPtr>& videos, const QString& tvId);
std::optional<KVid> findVid(const QList<KVid>& vids, qint64 version);

}  // namespace KVideoLookup
