#pragma once

#include "foundation/HttpEngine.h"
#include "foundation/KVideo.h"
#include "platform/HttpClient.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

// Episode lists of albums and variety shows and the recommendation list beside
// a playing video, as ordered lists of shared `KVideo` records. One app-wide
// instance (`albumEngine`).
class VideosAlbumEngine : public HttpEngine {
public:
    using ListHandler = std::function<void(const QList<KVideoPtr>& videos)>;
    // `attribute` is the reply's "attribute" object (empty when it has none).
    using RecommendHandler = std::function<void(const QList<KVideoPtr>& videos, const QVariantMap& attribute)>;
    // A failed request (no connection, HTTP error status); no list follows.
    using ErrorHandler = std::function<void(const HttpResponse& failure)>;

    explicit VideosAlbumEngine(QObject* parent = nullptr);

    // Null, with no request and no call, when the album id is empty.
    QPointer<HttpOperation> getAlbum(const QString& albumId, ListHandler onDone, ErrorHandler onError);
    // `referenceId` is the tv id of the playing episode; `count` the list size.
    QPointer<HttpOperation> getRecommend(const QString& referenceId, const QString& area, const QString& cid,
                                         qint64 count, RecommendHandler onDone, ErrorHandler onError);
    // The list is delivered at once; the issue dates reach its records later.
    QPointer<HttpOperation> getVarietyAlbum(const QString& sourceId, const QString& tvid, const QString& channelId,
                                            ListHandler onDone, ErrorHandler onError);

    // Cancels every list request of the shared queue still queued or running;
    // a cancelled request calls neither handler.
    void cancelAllNetworkForPlay();

    static KVideoPtr createFromAlbumElement(const QJsonObject& element);
    static KVideoPtr createFromVarietyElement(const QJsonObject& element);
    static KVideoPtr createFromRecommendedElement(const QJsonObject& element);

    // A new list in ascending `videoorder`.
    static QList<KVideoPtr> sortVideoList(const QList<KVideoPtr>& videos);

    // The picture address with "_116_65" before its last ".jpg".
    static QString sizedImageAddress(const QString& address);
};

// The play-address reply of one episode.
class PlayUrlEngine : public HttpEngine {
public:
    using ReplyHandler = std::function<void(const QJsonObject& reply)>;
    using ErrorHandler = std::function<void(const HttpResponse& failure)>;

    explicit PlayUrlEngine(QObject* parent = nullptr);

    // `onDone` gets the whole reply when its "code" is "A00000"; any other
    // answer calls nothing; a failed request calls `onError`.
    QPointer<HttpOperation> getPlayUrl(const QString& tvId, const QString& vid, ReplyHandler onDone,
                                       ErrorHandler onError);
};
