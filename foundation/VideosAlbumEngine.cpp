/*
 * Fetches the lists of videos shown around playback (an album's episodes, recommendations, a
 * variety source's issues) and the play address data of a single video. A request is queued
 * through the base engine; its reply is read leniently into KVideo records, which are filtered or
 * reordered first, then numbered from 1 and handed to the caller's handler. Variety records are
 * filled in further afterwards, as the date walk in Utils finds their issue dates. The path
 * constants tie the requests to cancelAllNetworkForPlay(), which recognises the list requests by
 * address.
 */
#include "foundation/VideosAlbumEngine.h"

#include "foundation/AppLog.h"
#include "foundation/ServiceConfig.h"
#include "foundation/UsageLogEvents.h"
#include "foundation/Utils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The three paths serve both to build the list requests and to find them again for cancelling. A
// request built from a path of its own would escape cancelAllNetworkForPlay().
const QString kAlbumListPath = QStringLiteral("/r/dolv/videos/album/");
const QString kVarietyListPath = QStringLiteral("/r/dolv/videos/source/");
const QString kRecommendPath = QStringLiteral("/recommend/videos");
constexpr qsizetype kVarietyListLimit = 20;

QString enc(const QString& value) { return ServiceConfig::percentEncoded(value); }

QString encodedSourceKey() { return enc(ServiceConfig::instance().clientSourceKey()); }

// The address text up to a service path, in the form the queue's addresses take.
QString addressPrefix(const QString& hostKey, const QString& path) {
    // Encoded in the same way as urlText(), because the two texts are compared character by
    // character.
    return QString::fromUtf8(ServiceConfig::instance().url(hostKey, path).toEncoded());
}

QString urlText(const QUrl& url) { return QString::fromUtf8(url.toEncoded()); }

// A number as its digits, a text as it stands; null for anything else.
QString textOf(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Whole numbers below 9e15 are held exactly by a double (the limit is 2^53, about
        // 9.007e15) and fit a qint64. So 1234567 becomes "1234567" rather than an exponent form,
        // while 2.5 goes to the line below and stays "2.5".
        if (std::abs(d) < 9e15 && d == std::trunc(d)) return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    // Booleans have a text too: "1" or "0".
    if (value.isBool()) return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

// The value as the reply holds it: a whole number, a fraction or a text.
QVariant unchanged(const QJsonValue& value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Kept as an integer, so that an id read as a number does not pass as a floating-point
        // value to those who print or compare it.
        if (std::abs(d) < 9e15 && d == std::trunc(d)) return QVariant(qint64(d));
        return QVariant(d);
    }
    if (value.isString()) return value.toString();
    if (value.isBool()) return value.toBool();
    // Null, a missing key, arrays and objects end up as an invalid QVariant.
    return QVariant();
}

// Utils::integerReading; `ok` tells whether digits follow the blanks and sign.
qint64 integerOfText(const QString& text, bool* ok = nullptr) {
    // The value alone cannot tell "0" from a text without digits, hence the separate scan. For "
    // -12" the index passes the blank and the sign and stops at "1", so `ok` is true; for "abc" it
    // stops at "a" and `ok` is false.
    if (ok) {
        qsizetype i = 0;
        while (i < text.size() && text.at(i).isSpace()) ++i;
        if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) ++i;
        *ok = i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9';
    }
    return Utils::integerReading(text);
}

qint64 integerOf(const QJsonValue& value, bool* ok = nullptr) {
    // Cleared first, so null, arrays, objects and missing values leave it false while the result
    // is 0.
    if (ok) *ok = false;
    if (value.isDouble()) {
        if (ok) *ok = true;
        return value.toInteger();
    }
    if (value.isBool()) {
        if (ok) *ok = true;
        return value.toBool() ? 1 : 0;
    }
    if (value.isString()) return integerOfText(value.toString(), ok);
    return 0;
}

// A text reads as true when it starts (after blanks, a sign and zeros) with Y, T or a non-zero digit.
bool boolOf(const QJsonValue& value) {
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble() != 0.0;
    if (!value.isString()) return false;
    return Utils::boolReading(value.toString());
}

QString imageOf(const QJsonValue& value) {
    // Anything but a text gives an empty string that is not null.
    return value.isString() ? VideosAlbumEngine::sizedImageAddress(value.toString()) : QStringLiteral("");
}

// One entry in every case: a missing "vid" still produces a KVid, with a null text.
QList<KVid> vidListOf(const QJsonValue& vid) { return {KVid{textOf(vid), 2}}; }

// The top-level object of a list reply; empty when the body is not a JSON object.
QJsonObject replyObject(const QByteArray& body) { return Utils::replyObject(body).value_or(QJsonObject()); }

// Positions start at 1. Call it after filtering and reordering, or the numbers will not match the
// final list.
void number(const QList<KVideoPtr>& videos) {
    for (qsizetype i = 0; i < videos.size(); ++i) videos.at(i)->setVideoorder(i + 1);
}

// The common part of the album and variety elements.
KVideoPtr fromListElement(const QJsonObject& element) {
    auto video = std::make_shared<KVideo>();
    // The album id keeps the type it has in the reply, whereas the tv id below is turned into
    // text, the form in which ids are compared later.
    video->setAlbumId(unchanged(element.value(QLatin1String("album_id"))));
    video->setTvId(textOf(element.value(QLatin1String("tv_id"))));
    video->setTvName(textOf(element.value(QLatin1String("tv_name"))));
    video->setVideoImage(imageOf(element.value(QLatin1String("video_image"))));
    video->setCategoryId(integerOf(element.value(QLatin1String("category_id"))));
    video->setDesc(textOf(element.value(QLatin1String("desc"))));
    video->setVidlist(vidListOf(element.value(QLatin1String("vid"))));
    return video;
}

QString compactJson(const QVariantMap& map) {
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

// The journal text of an issue date: a number as its digits.
QString journalText(const QVariant& date) {
    // An episode found without a date clears the journal to a null text.
    if (!date.isValid() || date.isNull()) return QString();
    return textOf(QJsonValue::fromVariant(date));
}

}  // namespace

// ---- VideosAlbumEngine ----

VideosAlbumEngine::VideosAlbumEngine(QObject* parent) : HttpEngine(parent) {}

// Puts the size mark before the last ".jpg": "a/b.jpg" becomes "a/b_116_65.jpg", and a query after
// the name stays in place. The search is case-sensitive, and an address without ".jpg" is returned
// unchanged.
QString VideosAlbumEngine::sizedImageAddress(const QString& address) {
    QString sized = address;
    const qsizetype at = sized.lastIndexOf(QLatin1String(".jpg"));
    if (at >= 0) sized.insert(at, QLatin1String("_116_65"));
    return sized;
}

KVideoPtr VideosAlbumEngine::createFromAlbumElement(const QJsonObject& element) {
    KVideoPtr video = fromListElement(element);
    video->setIsRecommended(false);
    video->setIsPurchase(boolOf(element.value(QLatin1String("is_purchase"))));
    video->setLoadingType(0);
    return video;
}

// Variety elements are marked as recommended and not for purchase whatever the reply says;
// "is_purchase" is not looked at here.
KVideoPtr VideosAlbumEngine::createFromVarietyElement(const QJsonObject& element) {
    KVideoPtr video = fromListElement(element);
    video->setIsRecommended(true);
    video->setIsPurchase(false);
    video->setLoadingType(0);
    return video;
}

// Recommendations use other key names than the list replies ("albumId" for "album_id", "imageUrl"
// for "video_image"), so fromListElement() cannot read them.
KVideoPtr VideosAlbumEngine::createFromRecommendedElement(const QJsonObject& element) {
    auto video = std::make_shared<KVideo>();
    video->setAlbumId(unchanged(element.value(QLatin1String("albumId"))));
    video->setTvId(textOf(element.value(QLatin1String("tvId"))));
    const QString name = textOf(element.value(QLatin1String("name")));
    video->setTvName(name);
    video->setVideoImage(imageOf(element.value(QLatin1String("imageUrl"))));
    video->setCategoryId(integerOf(element.value(QLatin1String("channelId"))));
    const QJsonValue focus = element.value(QLatin1String("focus"));
    // Just an empty text is replaced by the name. A missing "focus" is not a text, so the
    // description is then null.
    video->setDesc(focus.isString() && focus.toString().isEmpty() ? name : textOf(focus));
    video->setIsRecommended(true);
    const bool paid = boolOf(element.value(QLatin1String("isPurchase")));
    video->setIsPurchase(paid);
    video->setVidlist(vidListOf(element.value(QLatin1String("vid"))));
    qint64 loadingType = 0;
    // The first match wins: an element both paid and exclusive gets 3, and one both "velmProduced"
    // and exclusive gets 1. With none of the flags it stays 0.
    if (paid) loadingType = 3;
    else if (boolOf(element.value(QLatin1String("velmProduced")))) loadingType = 1;
    else if (boolOf(element.value(QLatin1String("exclusive")))) loadingType = 2;
    video->setLoadingType(loadingType);
    return video;
}

// Reorders a copy of the list, but the records in it are the caller's own. Entries must not be
// null, since the comparison reads them, and records with equal numbers may come out in any order.
QList<KVideoPtr> VideosAlbumEngine::sortVideoList(const QList<KVideoPtr>& videos) {
    QList<KVideoPtr> sorted = videos;
    std::sort(sorted.begin(), sorted.end(),
              [](const KVideoPtr& a, const KVideoPtr& b) { return a->videoorder() < b->videoorder(); });
    return sorted;
}

// With an empty id nothing is queued: the result is null and neither handler is called.
QPointer<HttpOperation> VideosAlbumEngine::getAlbum(const QString& albumId, ListHandler onDone, ErrorHandler onError) {
    if (albumId.isEmpty()) return nullptr;
    const QUrl url = ServiceConfig::instance().url(
        QStringLiteral("albumInfo"),
        kAlbumListPath + QStringLiteral("%1/json/?src=%2").arg(enc(albumId), encodedSourceKey()));
    qCInfo(lcApp).noquote() << QStringLiteral("get album:%1").arg(urlText(url));
    return enqueueGet(
        url,
        [onDone](const HttpResponse& response) {
            QList<KVideoPtr> videos;
            for (const QJsonValue& item : replyObject(response.body).value(QLatin1String("video")).toArray()) {
                const QJsonObject element = item.toObject();
                // Elements without a true "effect" drop out before the numbering, so no gaps
                // arise: of three elements with the second one off, the others get 1 and 2.
                if (boolOf(element.value(QLatin1String("effect")))) videos.append(createFromAlbumElement(element));
            }
            number(videos);
            if (onDone) onDone(videos);
        },
        onError);
}

QPointer<HttpOperation> VideosAlbumEngine::getRecommend(const QString& referenceId, const QString& area,
                                                        const QString& cid, qint64 count, RecommendHandler onDone,
                                                        ErrorHandler onError) {
    // One area asks for recommendations by user; the rest ask by video.
    const QString type = area == QLatin1String("c_lizard") ? QStringLiteral("user") : QStringLiteral("video");
    // The count is filled in first, by itself, and leaves %2 to %6. The single call with five
    // texts then replaces those in one pass, so percent signs in the encoded values are not
    // mistaken for further markers.
    const QUrl url = ServiceConfig::instance().url(
        QStringLiteral("recommend"),
        kRecommendPath +
            QStringLiteral("?page=1&size=%1&type=%2&referenceId=%3&area=%4&channelId=%5&withRefer=true&src=%6")
                .arg(count)
                .arg(enc(type), enc(referenceId), enc(area), enc(cid), encodedSourceKey()));
    qCInfo(lcApp).noquote() << QStringLiteral("get recommend album:%1").arg(urlText(url));

    // Static, so the reply lambda can use it without a capture after this function has returned.
    // The match is on the exact text of `cid`.
    static const QStringList kChannelsWithoutRefer = {"1", "2", "3", "4", "6", "12", "15"};
    return enqueueGet(
        url,
        [onDone, cid](const HttpResponse& response) {
            const QJsonObject reply = replyObject(response.body);
            const QVariantMap attribute = reply.value(QLatin1String("attribute")).toObject().toVariantMap();
            qCInfo(lcApp).noquote() << QStringLiteral("attributes%1").arg(compactJson(attribute));

            const QJsonValue referValue = reply.value(QLatin1String("refer"));
            // Remembered separately, because toObject() gives an empty object for a missing
            // "refer" just as for an empty one.
            const bool hasRefer = referValue.isObject();
            const QJsonObject refer = referValue.toObject();

            QList<KVideoPtr> videos;
            // The reference video leads the list unless a rule excludes it: the requested channel
            // is in the list above, or the video's own category, as the reply gives it, is 1. The
            // second test matters when the two channels differ.
            if (hasRefer && !kChannelsWithoutRefer.contains(cid)) {
                KVideoPtr referVideo = createFromRecommendedElement(refer);
                if (referVideo->categoryId() != 1) videos.append(referVideo);
            }
            QStringList tvids;
            for (const QJsonValue& item : reply.value(QLatin1String("mixinVideos")).toArray()) {
                const QJsonObject element = item.toObject();
                videos.append(createFromRecommendedElement(element));
                // Collected for the usage log from the recommendations alone; the reference video
                // is not among them, even when it heads the list.
                tvids.append(textOf(element.value(QLatin1String("tvId"))));
            }
            // Numbered after the reference video has been placed, so it gets 1 and the first
            // recommendation 2; without it the recommendations start at 1.
            number(videos);
            if (onDone) onDone(videos, attribute);

            // The log gets the text "0" unless the reply names an album. The id is taken from
            // "refer" even if that video was kept out of the list.
            QVariant albumId = QStringLiteral("0");
            if (hasRefer && refer.contains(QLatin1String("albumId"))) {
                albumId = unchanged(refer.value(QLatin1String("albumId")));
            }
            // Loaded once into a local, so that the null test and the call work on the same
            // pointer.
            if (UsageLogEvents* events = usageLogEvents.load()) {
                events->sendGetRecommendListLog(albumId, tvids.join(QLatin1Char(',')), attribute);
            }
        },
        [onError](const HttpResponse& response) {
            // The failure is logged here before it is passed on; a caller without an error handler
            // still leaves a trace.
            qCWarning(lcApp).noquote() << QStringLiteral("ERROR:%1").arg(errorText(response));
            if (onError) onError(response);
        });
}

// Delivers the issues of a source, with `tvid` moved to the front when the reply contains it. The
// journals are filled in on the same records by separate requests.
QPointer<HttpOperation> VideosAlbumEngine::getVarietyAlbum(const QString& sourceId, const QString& tvid,
                                                           const QString& channelId, ListHandler onDone,
                                                           ErrorHandler onError) {
    const QUrl url = ServiceConfig::instance().url(
        QStringLiteral("albumInfo"),
        kVarietyListPath + QStringLiteral("%1/%2/json/?src=%3").arg(enc(sourceId), enc(channelId), encodedSourceKey()));
    qCInfo(lcApp).noquote() << QStringLiteral("get variety album:%1").arg(urlText(url));
    return enqueueGet(
        url,
        [onDone, sourceId, tvid](const HttpResponse& response) {
            QJsonArray elements = replyObject(response.body).value(QLatin1String("video")).toArray();

            // The playing episode goes first; only ids that read as numbers can match.
            bool requestedIsNumber = false;
            // Compared as numbers, so a requested "123" matches both 123 and "123" in the reply. A
            // `tvid` without leading digits reads as 0, and the flag keeps it from matching an
            // episode whose id really is 0.
            const qint64 requested = integerOfText(tvid, &requestedIsNumber);
            if (requestedIsNumber) {
                for (qsizetype i = 0; i < elements.size(); ++i) {
                    bool isNumber = false;
                    const qint64 id = integerOf(elements.at(i).toObject().value(QLatin1String("tv_id")), &isNumber);
                    if (isNumber && id == requested) {
                        // Copied before the removal, which shifts the positions. The others keep
                        // their order: moving c to the front of a, b, c gives c, a, b. As this
                        // comes before the cut below, the requested episode is kept even if it was
                        // listed after the limit.
                        const QJsonValue match = elements.at(i);
                        elements.removeAt(i);
                        elements.prepend(match);
                        break;
                    }
                }
            }

            QList<KVideoPtr> videos;
            // Stops at the end of the list or at 20 elements, whichever comes first.
            for (qsizetype i = 0; i < elements.size() && i < kVarietyListLimit; ++i) {
                videos.append(createFromVarietyElement(elements.at(i).toObject()));
            }
            number(videos);

            // The block reads the first record, so the list must not be empty. That record's
            // category serves as the channel id for the date queries of the whole list.
            if (!videos.isEmpty()) {
                QList<QString> tvids;
                for (const KVideoPtr& video : videos) tvids.append(video->tvId());
                // The records are shared with the caller, who sees the dates as they arrive.
                Utils::queryVarietyVideoYearAndMonthByChannelId(
                    QString::number(videos.first()->categoryId()), sourceId, tvids, [videos](const QVariantMap& found) {
                        // `found` is keyed by the id text, the same form that tvId() holds. The
                        // lambda's copy of the list keeps the records alive until the walk is
                        // over, even if the caller has dropped them.
                        for (auto it = found.begin(); it != found.end(); ++it) {
                            for (const KVideoPtr& video : videos) {
                                if (video->tvId() == it.key()) {
                                    video->setJournal(journalText(it.value()));
                                    break;
                                }
                            }
                        }
                    });
            }
            if (onDone) onDone(videos);
        },
        onError);
}

// Cancels the album, variety and recommendation requests across the shared client, including those
// queued by other engines. Requests for play addresses and issue dates use other paths and go on.
void VideosAlbumEngine::cancelAllNetworkForPlay() {
    const QStringList prefixes = {
        addressPrefix(QStringLiteral("albumInfo"), kVarietyListPath),
        addressPrefix(QStringLiteral("recommend"), kRecommendPath),
        addressPrefix(QStringLiteral("albumInfo"), kAlbumListPath),
    };
    for (HttpOperation* operation : HttpClient::shared().operations()) {
        if (operation->isCancelled()) continue;
        const QString address = urlText(operation->url());
        // Leaves the loop at the first match, so an operation is cancelled once. An album request
        // for id 55 contains ".../r/dolv/videos/album/" and is caught by the third prefix.
        for (const QString& prefix : prefixes) {
            if (address.contains(prefix)) {
                operation->cancel();
                break;
            }
        }
    }
}

// ---- PlayUrlEngine ----

PlayUrlEngine::PlayUrlEngine(QObject* parent) : HttpEngine(parent) {}

// On success the handler gets the whole reply, not just its "data" part. A transfer that succeeds
// but brings unreadable JSON or another code ends without a call to `onDone`.
QPointer<HttpOperation> PlayUrlEngine::getPlayUrl(const QString& tvId, const QString& vid, ReplyHandler onDone,
                                                  ErrorHandler onError) {
    const QUrl url = ServiceConfig::instance().url(QStringLiteral("videoInfo"),
                                                   QStringLiteral("/m/%1/%2/").arg(enc(tvId), enc(vid)));
    return enqueueGet(
        url,
        [onDone](const HttpResponse& response) {
            QString text = response.text();
            const qsizetype at = text.indexOf(QLatin1String("var ipadUrl="));
            // 12 is the length of "var ipadUrl=". Removing it turns `var
            // ipadUrl={"code":"A00000"}` into plain JSON; a reply without the prefix is parsed as
            // it stands.
            if (at >= 0) text.remove(at, 12);
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError) {
                qCWarning(lcApp).noquote() << QStringLiteral("json err:%1").arg(error.errorString());
                return;
            }
            const QJsonObject reply = doc.object();
            const QJsonValue code = reply.value(QLatin1String("code"));
            // A top-level array has become an empty object above, so it has no "code" and stops
            // here. Unlike Utils::isSuccessEnvelope(), this test does not ask for a "data" key.
            if (!code.isString() || code.toString() != QLatin1String("A00000")) return;
            qCInfo(lcApp).noquote()
                << QStringLiteral("DICIS %1").arg(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
            if (onDone) onDone(reply);
        },
        onError);
}
