#pragma once

#include <QString>
#include <QtGlobal>

// One video id of an episode: the id text and the stream version it belongs to.
struct KVid {
    QString video_id;
    qint64 version = 0;

    bool operator==(const KVid&) const = default;
};
