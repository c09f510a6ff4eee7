#pragma once

#include <QJsonObject>
#include <QString>

// The simulator's catalogue, built in code. Shape:
// {"albums": [ {"albumId", "albumName", "categoryId", "videoType" (1 numbered,
//   2 dated), "sourceId" (dated shows only), "pic", "desc", "focus",
//   "velmProduced", "exclusive", "tvCount",
//   "episodes": [ {"tvId", "vid", "order", "name", "shortTitle", "desc",
//     "plen", "isPurchase", "effect", "memberDownload" (numbered albums only: a
//     free video that members only may download), "pic", "issueDate" (dated shows only, YYYY-MM-DD),
//     "clip" (address of the middle quality), "clips" {"1","2","4"} } ] } ]}
// Ids are numbers except "vid" (32 hex digits) and "sourceId" (a text).
namespace Catalogue {

// `baseUrl` is where the pictures and clips are served ("http://127.0.0.1:<port>").
QJsonObject build(const QString& baseUrl);

// Lookups; an empty object when nothing matches. Ids compare as decimal text.
QJsonObject album(const QJsonObject& catalogue, const QString& albumId);
QJsonObject albumBySource(const QJsonObject& catalogue, const QString& sourceId);
QJsonObject episode(const QJsonObject& catalogue, const QString& tvId, QJsonObject* albumOut = nullptr);

// A number or a text as decimal text.
QString idText(const QJsonValue& v);

// Paid episodes play the clips "clip-p" of this length (the others last 4 s);
// to a viewer who is neither a member nor its buyer the play service gives
// only the free preview of its first kPreviewMs.
inline constexpr const char* kPaidPattern = "clip-p";
inline constexpr int kPaidSeconds = 420;
inline constexpr qint64 kPreviewMs = 360000;

// The bit streams each episode is offered in, and the clip file of one.
inline constexpr int kBitStreams[] = {1, 2, 4};
QString clipFileName(const QString& pattern, int bitStream);

}  // namespace Catalogue
