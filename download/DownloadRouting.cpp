/*
 * Sorts download requests by kind and hands each to a chooser, an alert, a purchase notification
 * or the preparation hook. A request given as a dictionary is classified and sent to a chooser at
 * once. Search and play-list requests carry only an album id: askAlbum reads it, queries on a
 * worker and returns to the main thread, where the matching answer method decides. Only a search
 * that comes down to a single episode becomes a task here. An unset hook simply ends its path.
 */
#include "download/DownloadRouting.h"

#include "platform/NumberValues.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDownload)

namespace {
// All bits set, which is what -1 becomes as an unsigned 64-bit order: no episode is chosen
// beforehand.
constexpr quint64 kNoOrder = ~quint64(0);

qint64 integerOf(const QVariant& v) {
    // Text is trimmed before it is parsed, so " 12 " gives 12. Text that is no integer gives 0, as
    // does a value without a number in it.
    if (v.typeId() == QMetaType::QString) return v.toString().trimmed().toLongLong();
    return NumberValues::numberIn(v).value_or(0);
}

QString textOf(const QJsonValue& v) {
    // Ids may arrive as JSON numbers, which are read as doubles. Going through an integer keeps a
    // long id in plain digits instead of exponent form; a number with no integer value gives empty
    // text.
    if (v.isDouble()) {
        const auto n = Numbers::integerOf<qint64>(v.toDouble());
        return n ? QString::number(*n) : QString();
    }
    return v.toVariant().toString();
}
}  // namespace

void DownloadRouting::background(std::function<void()> job) const {
    if (m_hooks.runInBackground) m_hooks.runInBackground(std::move(job));
    else dispatchGlobal(std::move(job));
}

void DownloadRouting::onMain(std::function<void()> job) const {
    if (m_hooks.runOnMain) m_hooks.runOnMain(std::move(job));
    else dispatchMain(std::move(job));
}

DownloadRouting::Kind DownloadRouting::requestKind(const QVariantMap& request, int source) {
    switch (source) {
    case 1:
        // For source 1 the mere presence of sourceCode decides; its value is not read.
        return request.value(QStringLiteral("albumDocInfo")).toMap().contains(QStringLiteral("sourceCode")) ? Kind::Variety
                                                                                                             : Kind::Series;
    case 0:
    case 5:
        // The key must be present and its value 0 for a series. A request without sourceCode is a
        // variety one, although integerOf would give 0 for it too.
        return request.contains(QStringLiteral("sourceCode")) && integerOf(request.value(QStringLiteral("sourceCode"))) == 0
                   ? Kind::Series
                   : Kind::Variety;
    case 4:
        return integerOf(request.value(QStringLiteral("videoType"))) == 1 ? Kind::Series : Kind::Variety;
    case 3: {
        const QVariantMap data = request.value(QStringLiteral("dataInfo")).toMap();
        const QVariant code = data.value(QStringLiteral("sourceCode"));
        // Here a series is marked by a sourceCode that is present but has empty text. A value of
        // "0" is not empty and so means variety, unlike in the cases above.
        return data.contains(QStringLiteral("sourceCode")) && code.toString().isEmpty() ? Kind::Series : Kind::Variety;
    }
    default:
        return Kind::Variety;
    }
}

void DownloadRouting::downloadFromDictionary(const QVariantMap& request, int source) {
    DownloadChooserPort* choosers = m_hooks.choosers;
    if (requestKind(request, source) == Kind::Series) {
        qCInfo(lcDownload) << "SeriesDownload case";
        if (!choosers) return;
        if (source == 1) choosers->showDownloadWindow(request);
        else if (source == 0) choosers->showDownloadWindowThroughPlayWindow(request);
        else if (source == 4 || source == 5)
            choosers->netWorkAccess(request.value(QStringLiteral("albumId")).toString(), kNoOrder, source);
        return;
    }
    qCInfo(lcDownload) << "VarietyDownload case";
    if (choosers) choosers->parseVarietyDownloadData(request, source, false);
}

namespace {
std::optional<QString> albumIdFrom(const QString& json, const char* key, const char* operation) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcDownload).noquote() << QStringLiteral("%1 parse json error:%2").arg(QLatin1String(operation), error.errorString());
        return std::nullopt;
    }
    const QJsonValue id = doc.object().value(QLatin1String(key));
    // A document that is not an object ends here as well, because object() is then empty and the
    // key undefined. JSON that does not parse at all is logged separately above.
    if (id.isUndefined() || id.isNull()) {
        qCWarning(lcDownload).noquote() << QStringLiteral("%1 parse albumId error").arg(QLatin1String(operation));
        return std::nullopt;
    }
    return textOf(id);
}
}  // namespace

void DownloadRouting::askAlbum(const QString& json, const char* key, const char* operation,
                               void (DownloadRouting::*answered)(const std::optional<QJsonObject>&)) {
    if (json.isEmpty()) return;
    const auto albumId = albumIdFrom(json, key, operation);
    if (!albumId || !m_hooks.albumInfo) return;
    // The worker gets its own copy of the query hook and of the id. The jobs also hold a bare
    // this, so the routing object has to outlive a query under way.
    auto query = m_hooks.albumInfo;
    const QString id = *albumId;
    // The album service answers on a worker, never holding up the window.
    background([this, query, id, answered] {
        const std::optional<QJsonObject> info = query(id);
        // The answer method is passed as a member pointer, so both kinds of request share this
        // path. It is called even when the query gave nothing, and each answer method checks for
        // that.
        onMain([this, info, answered] { (this->*answered)(info); });
    });
}

void DownloadRouting::onSearchDownload(const QString& json) {
    askAlbum(json, "albumid", "onSearchDownload", &DownloadRouting::searchAnswered);
}

QVariantMap DownloadRouting::searchTask(const QJsonObject& info, const QString& bitStream) {
    const QJsonObject album = info.value(QLatin1String("album")).toObject();
    // Episode details come from the first entry of the list. With an empty list, first() gives an
    // undefined value and thus an empty object, so the fields below turn out empty instead of
    // failing.
    const QJsonObject first =
        info.value(QLatin1String("video_list")).toObject().value(QLatin1String("video")).toArray().first().toObject();
    QVariantMap task{
        {QStringLiteral("album_id"), textOf(first.value(QLatin1String("album_id")))},
        {QStringLiteral("definite"), bitStream},
        {QStringLiteral("dlsource"), QStringLiteral("20")},
        {QStringLiteral("video_order"), QStringLiteral("0")},
        {QStringLiteral("video_type"), 0},
        {QStringLiteral("total_count"), 1},
    };
    // Album fields are copied only when present, so a missing one leaves its key out of the task.
    if (album.contains(QLatin1String("name"))) task.insert(QStringLiteral("name"), album.value(QLatin1String("name")).toVariant());
    if (album.contains(QLatin1String("tv_id"))) task.insert(QStringLiteral("tv_id"), textOf(album.value(QLatin1String("tv_id"))));
    if (album.contains(QLatin1String("vid"))) task.insert(QStringLiteral("vid"), album.value(QLatin1String("vid")).toVariant());
    for (const char* key : {"tv_name", "short_title", "play_length", "category_id", "video_image", "desc"}) {
        const QJsonValue v = first.value(QLatin1String(key));
        // These keys are always put in: an undefined or null value becomes an empty string, so
        // readers of the task find text there.
        task.insert(QLatin1String(key), v.isUndefined() || v.isNull() ? QVariant(QString(QLatin1String(""))) : v.toVariant());
    }
    return task;
}

void DownloadRouting::searchAnswered(const std::optional<QJsonObject>& info) {
    if (!info) return;
    const QJsonObject album = info->value(QLatin1String("album")).toObject();
    if (album.isEmpty()) return;
    DownloadChooserPort* choosers = m_hooks.choosers;
    // The checks run from most to least restrictive, so a purchase-only album is refused before
    // any chooser opens. Converting through a variant accepts both 1 and "1".
    if (album.value(QLatin1String("is_purchase")).toVariant().toLongLong() == 1) {
        if (choosers) choosers->showForbidDownloadAlert();
        return;
    }
    // A source code other than 0 means dated episodes, so the album goes to that chooser. A
    // missing code counts like 0 and falls through.
    if (album.contains(QLatin1String("source_code")) && album.value(QLatin1String("source_code")).toVariant().toLongLong() != 0) {
        if (choosers) choosers->parseVarietyDownloadData(album.toVariantMap(), 3, false);
        return;
    }
    // Any count but 1 needs a choice of episode: 12 opens the series chooser with the information
    // already fetched. A count of 1 or a missing count goes on as a single video.
    if (album.contains(QLatin1String("sets_count")) && album.value(QLatin1String("sets_count")).toVariant().toLongLong() != 1) {
        if (choosers) choosers->downloadInformationWithNet(*info, kNoOrder, 3);
        return;
    }
    const QJsonArray episodes = info->value(QLatin1String("video_list")).toObject().value(QLatin1String("video")).toArray();
    if (episodes.isEmpty()) {
        qCWarning(lcDownload) << "onSearchDownload exception:" << "no episode";
        return;
    }
    const QJsonObject first = episodes.first().toObject();
    if (!first.contains(QLatin1String("album_id"))) return;
    const QString albumId = textOf(first.value(QLatin1String("album_id")));
    // An episode flagged mdown is for members. Without an isMember hook the user counts as a
    // non-member and gets the purchase notification instead of a download.
    if (first.value(QLatin1String("mdown")).toBool() && !(m_hooks.isMember && m_hooks.isMember())) {
        NotificationCenter::defaultCenter().post(QStringLiteral("SHOW_BUY_VIP_WINODW"), nullptr,
                                                 {{QStringLiteral("albumId"), albumId}});
        return;
    }
    const QVariantMap task = searchTask(*info, m_hooks.bitStream ? m_hooks.bitStream() : QString());
    // Sent before the prepare hook is looked at, so it reports the request to start and not a
    // download that succeeded.
    if (m_hooks.sendStartDownloadLog)
        m_hooks.sendStartDownloadLog(QStringLiteral("1"), QStringLiteral("20"), task.value(QStringLiteral("category_id")).toString());
    // Copied so that the background job carries all it needs and does not touch this object.
    auto prepare = m_hooks.prepare;
    if (!prepare) return;
    const QVariantMap request{{QStringLiteral("task"), QVariantList{task}}};
    background([prepare, request] { prepare(request); });
}

void DownloadRouting::onPlayListSelection(const QString& json) {
    askAlbum(json, "albumId", "onPlayListSelection", &DownloadRouting::playListAnswered);
}

void DownloadRouting::playListAnswered(const std::optional<QJsonObject>& info) {
    if (!info) return;
    const QJsonObject album = info->value(QLatin1String("album")).toObject();
    if (album.isEmpty()) return;
    // Only albums with a non-zero source code are served from a play list. They go to the same
    // chooser as in a search, but with isSupportPlay set to true; the rest are logged and dropped.
    if (album.contains(QLatin1String("source_code")) && album.value(QLatin1String("source_code")).toVariant().toLongLong() != 0) {
        if (m_hooks.choosers) m_hooks.choosers->parseVarietyDownloadData(album.toVariantMap(), 3, true);
        return;
    }
    qCInfo(lcDownload) << "onPlayListSelection sourceCode error !";
}
