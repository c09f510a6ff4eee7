/*
 * Turns one JSON entry of the favourites reply into a FavouriteItem. fromEntry passes each key
 * through a type check before the RecordValues conversions see it, so null, an array or an object
 * ends as empty text, 0 or false.
 */
#include "history/FavouriteItem.h"

#include "history/RecordValues.h"

using namespace RecordValues;

namespace {

// Texts and numbers only; any other shape reads as no value.
QString text(const QJsonObject& entry, const char* key) {
    const QJsonValue v = entry.value(QLatin1String(key));
    if (!v.isString() && !v.isDouble()) return QString();
    return textOf(v);
}

// Takes booleans as well, which text() turns away.
qint64 integer(const QJsonObject& entry, const char* key) {
    const QJsonValue v = entry.value(QLatin1String(key));
    if (!v.isString() && !v.isDouble() && !v.isBool()) return 0;
    return integerOf(v);
}

}  // namespace

FavouriteItem FavouriteItem::fromEntry(const QJsonObject& entry) {
    FavouriteItem item;
    item.categoryId = integer(entry, "channelId");
    item.terminalId = integer(entry, "terminalId");
    item.tvName = text(entry, "videoName");
    item.albumName = text(entry, "albumName");
    item.albumid = text(entry, "albumId");
    item.tvid = text(entry, "tvId");
    item.vid = text(entry, "videoId");
    // The value is read as 64 bits and narrowed here, so subType must fit in 32.
    item.subType = qint32(integer(entry, "subType"));
    item.subKey = integer(entry, "subkey");
    const QJsonValue purchase = entry.value(QLatin1String("purchaseType"));
    // The type test comes first, so a missing key gives false without reaching boolOf.
    item.isPurchase = (purchase.isDouble() || purchase.isString() || purchase.isBool()) && boolOf(purchase);
    return item;
}
