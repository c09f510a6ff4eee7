#pragma once

#include "foundation/PlayInfo.h"

// An online episode of album "100" with the ids tests look for.
inline PlayInfoPtr testPlayInfo(const QString& tvId) {
    auto info = std::make_shared<PlayInfo>();
    info->setAlbumId(QStringLiteral("100"));
    info->setTvId(tvId);
    info->setVid(KVid{QStringLiteral("vid") + tvId, 2});
    info->setPlaySource(QStringLiteral("036000000"));
    info->setCategoryId(2);
    info->setTvName(QStringLiteral("Episode ") + tvId);
    return info;
}
