/*
 * Builds episode list entries from the playing video or a finished download, and searches lists of
 * entries and video ids. The builders fill a fresh KVideo and return it as a shared pointer. The
 * look-ups leave the lists unchanged, and those over entries skip null pointers. No state is kept
 * between calls.
 */
#include "player/PlayModels.h"

namespace KVideoBuilders {

KVideoPtr createFromPlayInfo(const PlayInfo& info) {
    auto video = std::make_shared<KVideo>();
    video->setAlbumId(info.albumId());
    video->setCategoryId(info.categoryId());
    video->setTvId(info.tvId());
    video->setVidlist(info.vidlist());
    // A null text leaves the new entry's own default in place, while an empty but non-null one is
    // written.
    if (!info.tvName().isNull()) video->setTvName(info.tvName());
    if (!info.picUrl().isNull()) video->setVideoImage(info.picUrl());
    video->setDesc(info.tvName());
    video->setVideoorder(1);
    video->setIsRecommended(true);
    return video;
}

KVideoPtr createFromDownloadDetails(const FinishedDownloadEntry& record) {
    auto video = std::make_shared<KVideo>();
    video->setAlbumId(record.albumId);
    // Text that is not a whole number, an empty one included, gives category 0.
    video->setCategoryId(record.categoryId.trimmed().toLongLong());
    if (!record.tvName.isNull()) video->setTvName(record.tvName);
    if (!record.picURL.isNull()) video->setVideoImage(record.picURL);
    video->setVidlist({KVid{record.vid, 2}});
    video->setTvId(record.tvid);
    video->setDesc(record.videoDesc);
    video->setFilePath(record.filePath);
    video->setVideoorder(1);
    video->setIsRecommended(true);
    return video;
}

}  // namespace KVideoBuilders

namespace KVideoLookup {

KVideoPtr findVideo(const QList<KVideoPtr>& videos, quint64 order) {
    for (const KVideoPtr& video : videos) {
        // The sign is tested before the cast: an order of -1 would turn into 18446744073709551615
        // and could match a request for that number.
        if (video && video->videoorder() >= 0 && static_cast<quint64>(video->videoorder()) == order) return video;
    }
    return nullptr;
}

qint64 findVideoOrder(const QList<KVideoPtr>& videos, const QString& tvId) {
    for (const KVideoPtr& video : videos) {
        if (video && video->tvId() == tvId) return video->videoorder();
    }
    return -1;
}

std::optional<KVid> findVid(const QList<KVid>& vids, qint64 version) {
    for (const KVid& vid : vids) {
        if (vid.version == version) return vid;
    }
    return std::nullopt;
}

}  // namespace KVideoLookup
