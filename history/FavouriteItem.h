#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

// One favourite (a subscription of the service) as the favourites list gives
// it. Every field is set once from one entry of the reply; a missing key
// leaves empty text, 0 or false.
struct FavouriteItem {
    qint64 categoryId = 0;  // "channelId"; sent back when unsubscribing
    qint64 terminalId = 0;  // "terminalId"
    QString tvName;         // "videoName"
    QString albumName;      // "albumName"
    QString albumid;        // "albumId"; a number becomes its decimal text
    QString tvid;           // "tvId"
    QString vid;            // "videoId"
    qint32 subType = 0;     // "subType"; sent back when unsubscribing
    qint64 subKey = 0;      // "subkey"; sent back as "subKey"
    bool isPurchase = false;  // "purchaseType" is non-zero

    static FavouriteItem fromEntry(const QJsonObject& entry);
};
