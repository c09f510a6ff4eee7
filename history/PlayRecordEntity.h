#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// One play record of the store: the last episode watched in an album (or an
// album source) by one user. A copy of the stored row; writing to it changes
// nothing in the store. Texts are null when the row holds no value.
struct PlayRecordEntity {
    qint64 rowId = 0;            // the store's key of the row

    QDateTime addTime;           // time of the last write; lists are newest first
    QString albumId;
    QString albumName;
    QString albumImageUrl;
    QString tvId;                // the last episode watched
    QString tvName;
    QString videoId;
    QString sourceId;            // "0" when the album has no source
    qint64 categoryId = 0;
    qint64 terminalId = 0;       // 12 is this client
    double videoDuration = 0;    // seconds
    double videoPlayTime = 0;    // seconds; 0 means watched to the end
    bool isOnline = false;       // network reachable at the last write
    bool isLogin = false;        // written while signed in
    bool isPurchase = false;
    bool needUpload = false;     // waits to be sent to the service
    bool hasDeleted = false;     // waits for the service's deletion; hidden from every list
    bool isLongVideo = false;
    bool exclusive = false;
    bool is1080P = false;
    bool is3D = false;
    QString userId;              // empty for records made while nobody was signed in
};
