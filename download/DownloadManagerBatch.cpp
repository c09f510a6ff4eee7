// Deletion, the batch commands, the start-up recovery and the shutdown.
#include "download/DownloadDataStore.h"
#include "download/DownloadManager.h"
#include "download/SerialQueue.h"
#include "download/VexoBinding.h"
#include "platform/NotificationCenter.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

Q_DECLARE_LOGGING_CATEGORY(lcDownload)

namespace {
DownloadDetailsList recordsIn(const DownloadGroupedList& items) {
    DownloadDetailsList out;
    for (const DownloadListItem& item : items) {
        if (item.record) out.append(item.record);
    }
    return out;
}
}  // namespace

void DownloadManager::deleteDownload(const DownloadDetailsPtr& record) {
    if (!record || record->tvid().isEmpty()) {
        qCWarning(lcDownload) << "UNAVAILABLE ITEM TO DELETE!";
        return;
    }
    deleteDownload(record, true);
}

void DownloadManager::deleteDownload(const DownloadDetailsPtr& record, bool deleteFiles) {
    if (!record) return;
    std::lock_guard lock(m_lock);
    KWDownloadOperation::Ptr op;
    switch (record->currentStatus()) {
    case kDownloadPausedByUser:
        op = takeFrom(m_pausedOPArray, record);
        // One a lowered limit pushed back waits, shown as paused.
        if (!op) op = takeFrom(m_pendingOPArray, record);
        break;
    case kDownloadDownloading:
        op = takeFrom(m_downloadingOPArray, record);
        break;
    case kDownloadWaiting:
    case kDownloadStoppedByExit:
    case kDownloadFailed:
        op = takeFrom(m_pendingOPArray, record);
        if (!op) op = takeFrom(m_pausedOPArray, record);
        break;
    default:
        break;
    }
    if (op) op->cancel();
    if (deleteFiles) removeFiles(record);
    sendEndLog(record, QStringLiteral("2"));
    m_downloadDetailsDic.remove(record->key());
    m_store->deleteDownloadDetails(record);
    postEvent(DownloadNotification::kDownloadDeleted, record);
    if (!m_pendingOPArray.isEmpty() && !m_isMultiItemsOperation) autoStartDownloadNextVideo();
}

QString DownloadManager::thumbnailPath(const QString& filePath) {
    if (filePath.isEmpty()) return QString();
    QString path = filePath;
    if (path.endsWith(QLatin1String(".rvf"))) path.chop(4);
    return path + QStringLiteral(".jpg");
}

void DownloadManager::removeFiles(const DownloadDetailsPtr& record) {
    const QString path = record->filePath();
    const bool finished = record->currentStatus() >= kDownloadCompleted;
    // Only files inside the download folder are ever removed.
    if (!isInDownloadFolder(path)) {
        if (!path.isEmpty()) qCWarning(lcDownload).noquote() << "not removing a file outside the download folder:" << path;
        return;
    }
    QStringList files;
    if (finished) {
        files << path;
    } else {
        files << path + QStringLiteral(".temp") << path + QStringLiteral(".tqs");
    }
    const QString picture = thumbnailPath(path);
    auto job = [files, picture] {
        for (const QString& f : files) {
            QFile file(f);
            if (file.exists() && !file.remove())
                qCWarning(lcDownload).noquote() << QStringLiteral("DELETE FILE ERROR %1").arg(file.errorString());
        }
        QFile pic(picture);
        if (pic.exists() && !pic.remove())
            qCWarning(lcDownload).noquote() << QStringLiteral("DELETE PIC FILE ERROR %1").arg(pic.errorString());
    };
    // After the task's own stop, on the thread that stops it.
    if (m_services.binding) m_services.binding->post(job);
    else m_fileQueue->post(job);
}

void DownloadManager::startDownloadWithMultiItems(const DownloadGroupedList& items, bool allSelected) {
    const DownloadDetailsList records = recordsIn(items);
    std::lock_guard lock(m_lock);
    m_isMultiItemsOperation = true;
    int unfinished = 0, toStart = 0;
    for (const DownloadDetailsPtr& d : records) {
        if (d->currentStatus() < kDownloadCompleted) ++unfinished;
        if (d->currentStatus() != kDownloadDownloading && d->currentStatus() < kDownloadCompleted) ++toStart;
    }
    const int queued = int(m_downloadingOPArray.size() + m_pendingOPArray.size() + m_pausedOPArray.size());
    if (queued == unfinished) allSelected = true;
    if (!allSelected && !m_downloadingOPArray.isEmpty()) {
        // Room for the selection, so its starts do not push each other back:
        // running tasks outside it wait, the most recently started first.
        QSet<QString> selected;
        for (const DownloadDetailsPtr& d : records) selected.insert(d->key());
        const int free = std::max(0, m_maxConcurrentCount - int(m_downloadingOPArray.size()));
        int pushBack = std::max(0, toStart - free);
        m_isDownloadNextItem = false;
        for (int i = 0; pushBack > 0 && i < m_downloadingOPArray.size();) {
            const DownloadDetailsPtr d = m_downloadingOPArray.at(i)->details();
            if (selected.contains(d->key())) {
                ++i;
                continue;
            }
            pauseDownload(d, false);
            --pushBack;
        }
        m_isDownloadNextItem = true;
    }
    for (const DownloadDetailsPtr& d : records) {
        const int status = d->currentStatus();
        if (status != kDownloadDownloading && status < kDownloadCompleted) startDownload(d);
    }
    m_isMultiItemsOperation = false;
}

void DownloadManager::pauseDownloadWithMultiItems(const DownloadGroupedList& items, bool allSelected) {
    const DownloadDetailsList records = recordsIn(items);
    std::lock_guard lock(m_lock);
    int unfinished = 0;
    for (const DownloadDetailsPtr& d : records) {
        if (d->currentStatus() < kDownloadCompleted) ++unfinished;
    }
    const int queued = int(m_downloadingOPArray.size() + m_pendingOPArray.size() + m_pausedOPArray.size());
    if (queued == unfinished) allSelected = true;
    m_isMultiItemsOperation = true;
    for (const DownloadDetailsPtr& d : records) {
        const int status = d->currentStatus();
        if (status < kDownloadCompleted && status != kDownloadPausedByUser) pauseDownload(d, true);
    }
    // The batch is over: single commands advance the queue again, and the
    // slots it freed go to the tasks still waiting.
    m_isMultiItemsOperation = false;
    if (!allSelected) {
        for (int i = freeSlots(); i > 0; --i) autoStartDownloadNextVideo();
    }
}

void DownloadManager::deleteDownloadWithMultiItems(const DownloadGroupedList& items, bool allSelected) {
    const DownloadDetailsList records = recordsIn(items);
    std::lock_guard lock(m_lock);
    m_isMultiItemsOperation = true;
    // Every record of the selection goes, whatever this run has handled.
    for (const DownloadDetailsPtr& d : records) deleteDownload(d);
    m_isMultiItemsOperation = false;
    for (int i = freeSlots(); i > 0; --i) autoStartDownloadNextVideo();
}

void DownloadManager::autoStartDownload() {
    const std::optional<DownloadDetailsList> unfinished = m_store->getDownloadDetailsByStatus(5);
    if (!unfinished) return;
    for (const DownloadDetailsPtr& d : *unfinished) {
        d->setCurrentStatus(kDownloadStoppedByExit);
        m_store->updateDownloadDetails(d);
    }
    markFinishedWithoutFile();
    if (!isAutoDownload() || unfinished->isEmpty()) return;
    // Queued here and now, oldest first: a request prepared after the start-up
    // (one handed over while it ran) comes behind them, instead of starting
    // before a block on the main thread had put them back.
    for (const DownloadDetailsPtr& d : *unfinished) addDonwloadTask(d);
}

void DownloadManager::markFinishedWithoutFile() {
    const std::optional<DownloadDetailsList> finished = m_store->getDownloadDetailsByStatus(kDownloadCompleted);
    if (!finished) return;
    for (const DownloadDetailsPtr& d : *finished) {
        if (QFileInfo::exists(d->filePath())) continue;
        // Gone from the disk (or its deletion never reached the store): shown
        // as failed, to be fetched again or deleted. The stored row stays as it
        // is, so a file that comes back is listed as finished again.
        qCWarning(lcDownload).noquote() << "finished download without its file:" << d->key();
        d->setFailureReason(QStringLiteral("离线失败，文件已不存在"));
        d->setCurrentStatus(kDownloadFailed);
    }
}

void DownloadManager::stopAllDownloads() {
    if (!m_services.binding) return;
    VexoBinding* binding = m_services.binding;
    // After every stop and removal asked for so far.
    binding->post([binding] { binding->releaseCreator(); });
    {
        std::lock_guard lock(m_lock);
        for (const OpList* list : {&m_downloadingOPArray, &m_pendingOPArray, &m_pausedOPArray}) {
            for (const KWDownloadOperation::Ptr& op : *list) op->forgetTask();
        }
    }
    if (!binding->waitIdle(5000)) qCWarning(lcDownload) << "the download module did not stop within 5 s";
}

QString DownloadManager::vexoVersion() const {
    return m_services.binding ? m_services.binding->version() : QString();
}
