// New tasks: file paths, definitions, the video id of the chosen definition,
// their records and their place in the queue.
#include "download/DownloadDataStore.h"
#include "download/DownloadManager.h"
#include "foundation/ServiceConfig.h"
#include "platform/HttpClient.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcDownload)

namespace {
// Tells numeric variants from the rest. A string of digits, a bool and an invalid variant do not
// count as numbers.
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Two numbers compare by value, so 9 comes before 10. As soon as one side is not a number both
// compare as text, where "10" comes before "9".
bool orderBefore(const QVariant& a, const QVariant& b) {
    if (isNumber(a) && isNumber(b)) return a.toDouble() < b.toDouble();
    return a.toString() < b.toString();
}
}  // namespace

QString DownloadManager::fileNameForTask(const QVariantMap& task) {
    QString name = task.value(TaskKey::kTvName).toString();
    // A slash would make the name point into a subfolder, and a null character would cut the path
    // short in system calls. Name "A/B" with tvid 12 gives "A B-12.rvf"; an empty name gives
    // "12.rvf".
    name.replace(QLatin1Char('/'), QLatin1Char(' '));
    name.remove(QChar(0));
    const QString tvid = task.value(TaskKey::kTvId).toString().remove(QLatin1Char('/')).remove(QChar(0));
    // The tvid makes the name unique: two episodes called alike never share a file.
    const QString file = name.isEmpty() ? tvid : name + QLatin1Char('-') + tvid;
    return file + QStringLiteral(".rvf");
}

QString DownloadManager::filePathForTask(const QVariantMap& task) const {
    // The two parts are joined without a separator, so downloadFolder must already end in "/".
    return m_services.downloadFolder + fileNameForTask(task);
}

std::optional<QJsonArray> DownloadManager::getVidListByAlbumId(const QString& albumId) const {
    // The hook, when set, replaces the whole service query. Otherwise the request below is
    // synchronous and holds up the calling thread until it is answered or fails.
    if (m_services.vidList) return m_services.vidList(albumId);
    const QUrl url = ServiceConfig::instance().url(
        QStringLiteral("albumInfo"), QStringLiteral("/r/dolv/videos/album/%1/json/?src=%2")
                                         .arg(ServiceConfig::percentEncoded(albumId),
                                              ServiceConfig::percentEncoded(ServiceConfig::instance().clientSourceKey())));
    const HttpResponse response = HttpClient::shared().sendSync(HttpRequest::serviceFormPost(url, {}, 3000));
    if (response.transferFailed()) {
        qCWarning(lcDownload).noquote()
            << QStringLiteral("queryVideoInfoByTvid Httperror:%1%2").arg(response.errorString).arg(response.errorCode);
        return std::nullopt;
    }
    // The status is only logged. What decides the result is whether the body is a JSON object with
    // a "video" array; an empty array is returned as a list in which nothing will match.
    qCInfo(lcDownload).noquote() << QStringLiteral("queryVideoInfoByTvid HttpResponseCode:%1").arg(response.status);
    if (response.body.isEmpty()) {
        qCWarning(lcDownload) << "queryVideoInfoByTvid responseData is nil.";
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (!doc.isObject() || !doc.object().value(QLatin1String("video")).isArray()) return std::nullopt;
    return doc.object().value(QLatin1String("video")).toArray();
}

std::optional<QString> DownloadManager::matchVidFromList(const QJsonArray& list, const QString& tvid) const {
    // Ids are compared as integers, so a tv_id matches whether the service sends it as a JSON
    // number or as a string of digits.
    const qint64 id = tvid.toLongLong();
    const int version = bitStream();
    for (const QJsonValue& v : list) {
        const QJsonObject entry = v.toObject();
        if (entry.value(QLatin1String("tv_id")).toVariant().toLongLong() != id) continue;
        const QJsonArray vids = entry.value(QLatin1String("vid_list")).toObject().value(QLatin1String("vid")).toArray();
        for (const QJsonValue& vv : vids) {
            const QJsonObject item = vv.toObject();
            // The version must equal the bitStream() setting exactly; no neighbouring definition
            // is chosen. With the setting at 2 and versions 1 and 2 listed, the second entry's
            // video_id is returned.
            if (item.value(QLatin1String("version")).toVariant().toInt() == version)
                return item.value(QLatin1String("video_id")).toString();
        }
        // The first entry with the right tv_id settles the search. If it lacks the wanted version,
        // later entries are not looked at.
        return std::nullopt;
    }
    return std::nullopt;
}

bool DownloadManager::prepareToDownload(const QVariantMap& request) {
    // Refused before anything is read or stored, so the caller can hand over the same request
    // again later.
    if (m_services.available && !m_services.available()) return false;
    // One preparation runs at a time, across its service queries and the save. m_lock is taken
    // inside it and only briefly, so code holding m_lock must not call this method, or the two
    // locks would be taken in opposite order.
    std::lock_guard serial(m_prepareMutex);
    bool allDuplicate = true;
    bool takenOver = true;
    QVariantList tasks = request.value(QStringLiteral("task")).toList();
    // With no tasks there is nothing to fail: the request counts as taken over and no notification
    // is posted.
    if (tasks.isEmpty()) return true;
    const bool fromOldDB = request.contains(QStringLiteral("isFromOldDB"));
    std::optional<QJsonArray> vidList;
    DownloadDetailsList toStart;
    bool madeRecords = false;
    if (!fromOldDB) {
        // Copied before the sort, so the album query below uses the task the caller put first, not
        // the one with the lowest order.
        const QVariantMap first = tasks.first().toMap();
        // Sorting here makes records get created, and later started, in episode order. Requests
        // marked isFromOldDB skip it and keep the order they came in.
        std::stable_sort(tasks.begin(), tasks.end(), [](const QVariant& a, const QVariant& b) {
            return orderBefore(a.toMap().value(TaskKey::kVideoOrder), b.toMap().value(TaskKey::kVideoOrder));
        });
        // One query serves all tasks of the album. For type 2 it is left out, as the loop asks
        // separately for each such task by its tvid.
        if (first.value(TaskKey::kVideoType).toInt() != 2) vidList = getVidListByAlbumId(first.value(TaskKey::kAlbumId).toString());
    }
    for (const QVariant& value : std::as_const(tasks)) {
        QVariantMap task = value.toMap();
        // A path of the task's own is kept only inside the download folder.
        if (!task.contains(TaskKey::kFilePath) || !isInDownloadFolder(task.value(TaskKey::kFilePath).toString())) {
            if (task.contains(TaskKey::kFilePath))
                qCWarning(lcDownload).noquote() << "a task's file outside the download folder is not used:"
                                                << task.value(TaskKey::kFilePath).toString();
            // Runs for a task without a path as well as for one whose path was rejected; insert
            // overwrites the rejected value.
            task.insert(TaskKey::kFilePath, filePathForTask(task));
        }
        if (!task.contains(TaskKey::kDefinite)) task.insert(TaskKey::kDefinite, bitStream());
        const auto missing = [&task](const char* key) { return task.value(QLatin1String(key)).toString().isEmpty(); };
        // A task lacking one of the three ids is skipped and the others go on. This leaves the
        // return value alone, unlike a record the store fails to make, which turns it false.
        if (missing(TaskKey::kAlbumId)) {
            qCWarning(lcDownload) << "albumId is nil!";
            continue;
        }
        if (missing(TaskKey::kTvId)) {
            qCWarning(lcDownload) << "tvid is nil!";
            continue;
        }
        if (missing(TaskKey::kVid)) {
            qCWarning(lcDownload) << "vid is nil!";
            continue;
        }
        if (task.value(TaskKey::kVideoType).toInt() == 2) vidList = getVidListByAlbumId(task.value(TaskKey::kTvId).toString());
        if (vidList) {
            // The service's id replaces the caller's vid only when it is found and not empty.
            // After a failed query or a missing version the task keeps the vid it came with.
            if (const auto vid = matchVidFromList(*vidList, task.value(TaskKey::kTvId).toString()); vid && !vid->isEmpty())
                task.insert(TaskKey::kVid, *vid);
        }
        bool duplicate = false;
        const DownloadDetailsPtr record = m_store->createDownloadDetails(task, &duplicate);
        if (!record || record->albumId().isEmpty() || record->tvid().isEmpty() || record->vid().isEmpty()) {
            qCWarning(lcDownload) << "albumId or tvid or vid is nil!";
            takenOver = false;
            continue;
        }
        // Stays true only while every record made so far was known already: two duplicates and one
        // new task give false. One new record is also enough to require the save below.
        allDuplicate = allDuplicate && duplicate;
        madeRecords = madeRecords || !duplicate;
        // Held to the end of this round only, so the save after the loop runs without m_lock.
        std::lock_guard lock(m_lock);
        setEntry(record);
        // Only collected here, since starting has to wait for the save. Duplicates and records
        // already completed are entered in the dictionary but not started.
        if (!duplicate && record->currentStatus() < kDownloadCompleted) toStart.append(record);
    }
    // A download begins, and a caller hears its tasks were taken over, only once
    // their records are in the file: a program killed meanwhile would otherwise
    // leave bytes no record names, or an older list removed for nothing.
    if (madeRecords) m_store->save();
    for (const DownloadDetailsPtr& record : std::as_const(toStart)) {
        std::lock_guard lock(m_lock);
        // Deleted while its record was written: nothing to start.
        if (m_downloadDetailsDic.value(record->key()) == record) addDonwloadTask(record);
    }
    // Imports from the old database and replayed requests stay silent; listeners hear only of
    // requests newly handed over.
    if (!fromOldDB && !request.contains(QLatin1String(DownloadNotification::kReplayedRequestKey))) {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(DownloadNotification::kAddToDownloadListComplete),
                                                 nullptr, {{QStringLiteral("isDuplicate"), allDuplicate}});
    }
    return takenOver;
}
