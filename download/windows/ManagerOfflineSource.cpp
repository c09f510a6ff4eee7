/*
 * Translates between the download manager's live records and the plain rows of the page.
 * downloadList copies records into rows and keeps the records themselves in m_listed, where their
 * signals feed onProgress and onStatus; a command on a row goes the other way, through recordFor,
 * back to the live record. The manager is fetched through the stored function at each use because
 * it may not exist yet: on null the list is empty, the figures are 0 and the batch commands do
 * nothing.
 */
#include "download/windows/ManagerOfflineSource.h"

#include "download/DownloadManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

ManagerOfflineSource::ManagerOfflineSource(std::function<DownloadManager*()> manager, QObject* parent)
    : QObject(parent), m_manager(std::move(manager)) {}

// The row is a snapshot: later changes to the record do not reach it, only the callbacks report
// them.
OfflineRecord ManagerOfflineSource::rowOf(const DownloadDetails& d) {
    OfflineRecord r;
    r.albumId = d.albumId();
    r.tvid = d.tvid();
    r.vid = d.vid();
    r.tvName = d.tvName();
    r.filePath = d.filePath();
    r.categoryId = int(d.categoryId());
    r.addTime = d.addTime();
    r.fileLen = d.fileLen();
    r.downloadLen = d.downloadLen();
    r.currentStatus = d.currentStatus();
    r.failureText = d.failureReason();
    return r;
}

QList<OfflineRow> ManagerOfflineSource::downloadList(int status, int categoryId, int sortItem, bool ascending,
                                                     bool otherCategory) {
    // Without this, a record that is listed again would be connected twice and report each change
    // twice.
    for (const DownloadDetailsPtr& d : m_listed) disconnect(d.get(), nullptr, this, nullptr);
    // Cleared before the manager is asked for, so a null manager also leaves nothing observed.
    m_listed.clear();
    DownloadManager* manager = m_manager();
    if (!manager) return {};
    const DownloadGroupedList items =
        manager->getDownloadDetailsByStatusAndCategoryIdSortByItem(status, categoryId, sortItem, ascending, otherCategory);
    QList<OfflineRow> rows;
    for (const DownloadListItem& item : items) {
        OfflineRow row;
        // A group becomes a single row from its summary values. Nothing is connected for it, so
        // the records inside a group send no progress or status from here.
        if (item.isGroup()) {
            const DownloadGroupDetails& g = *item.group;
            row.isGroup = true;
            row.group = {g.albumId, g.albumName, int(g.categoryId), g.videoType, g.totalCount, g.containVideosCount};
        } else if (item.record) {
            const DownloadDetailsPtr d = item.record;
            row.record = rowOf(*d);
            // The map's pointer keeps the record alive while it is listed, so the lambdas can
            // capture a raw pointer. Capturing the smart pointer would make the record's own
            // connection hold a reference to the record.
            m_listed.insert(d->key(), d);
            DownloadDetails* raw = d.get();
            // Queued: a change is shown from the event loop, never inside the writer's call.
            connect(raw, &DownloadDetails::downloadLenChanged, this, [this, raw](qint64 len) {
                // The length is the one sent with the signal, while the file length is read when
                // the queued call runs and may be newer.
                if (onProgress) onProgress(raw->albumId(), raw->tvid(), len, raw->fileLen());
            }, Qt::QueuedConnection);
            connect(raw, &DownloadDetails::currentStatusChanged, this, [this, raw](int s) {
                if (onStatus) onStatus(raw->albumId(), raw->tvid(), s, raw->failureReason());
            }, Qt::QueuedConnection);
        } else {
            // An item with neither group nor record gives no row, so the result can be shorter
            // than the manager's list.
            continue;
        }
        rows.append(row);
    }
    return rows;
}

int ManagerOfflineSource::downloadCount(int status, int categoryId, bool otherCategory) {
    DownloadManager* manager = m_manager();
    return manager ? manager->getDownloadCountByStatusAndCategoryId(status, categoryId, otherCategory) : 0;
}

double ManagerOfflineSource::averageDownloadSpeed() {
    DownloadManager* manager = m_manager();
    // The library reports bytes per second; the page shows kilobytes.
    return manager ? manager->averageDownloadSpeed() / 1024.0 : 0;
}

qint64 ManagerOfflineSource::allDownloadVideoSize() {
    DownloadManager* manager = m_manager();
    return manager ? qint64(manager->allDownloadVideoSize()) : 0;
}

// Looks among the listed records first and asks the manager only for others. The lookup relies on
// keyFor giving the same string for album and tvid as the record's key(), under which downloadList
// stored it. The result is null when neither knows the record.
DownloadDetailsPtr ManagerOfflineSource::recordFor(const OfflineRecord& r) const {
    const QString key = DownloadDetails::keyFor(r.albumId, r.tvid);
    if (DownloadDetailsPtr d = m_listed.value(key)) return d;
    DownloadManager* manager = m_manager();
    return manager ? manager->detailsForKey(key) : nullptr;
}

// Records that cannot be found are left out, so the result may be shorter than the input. The null
// first field marks each item as a single record rather than a group.
DownloadGroupedList ManagerOfflineSource::itemsFor(const QList<OfflineRecord>& records) const {
    DownloadGroupedList items;
    for (const OfflineRecord& r : records)
        if (DownloadDetailsPtr d = recordFor(r)) items.append({nullptr, d});
    return items;
}

// Like the other single commands, this does nothing when the row's record can no longer be found.
void ManagerOfflineSource::startDownload(const OfflineRecord& r) {
    if (auto d = recordFor(r)) m_manager()->startDownload(d);
}
void ManagerOfflineSource::pauseDownload(const OfflineRecord& r) {
    if (auto d = recordFor(r)) m_manager()->pauseDownload(d, true);
}
void ManagerOfflineSource::speedDownload(const OfflineRecord& r) {
    if (auto d = recordFor(r)) m_manager()->speedDownload(d);
}
void ManagerOfflineSource::deleteDownload(const OfflineRecord& r) {
    if (auto d = recordFor(r)) m_manager()->deleteDownload(d);
}
// The flag is passed on unchanged, even when itemsFor has dropped some of the records.
void ManagerOfflineSource::startDownloads(const QList<OfflineRecord>& rs, bool all) {
    if (DownloadManager* manager = m_manager()) manager->startDownloadWithMultiItems(itemsFor(rs), all);
}
void ManagerOfflineSource::pauseDownloads(const QList<OfflineRecord>& rs, bool all) {
    if (DownloadManager* manager = m_manager()) manager->pauseDownloadWithMultiItems(itemsFor(rs), all);
}
void ManagerOfflineSource::deleteDownloads(const QList<OfflineRecord>& rs, bool all) {
    if (DownloadManager* manager = m_manager()) manager->deleteDownloadWithMultiItems(itemsFor(rs), all);
}
