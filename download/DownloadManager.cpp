/*
 * Keeps download operations in three arrays, running, waiting and paused, and moves them between
 * these as the user, the concurrency limit or the operations' own reports demand. Starting an
 * operation installs callbacks that lead to onComplete(), onError() and onProcess(), which go to
 * the main thread before they change arrays or records, write the store and post notifications.
 * One lock guards the arrays, the record dictionary and the settings; methods call each other
 * while holding it, so it has to be recursive. New runs enter the running array at its front, and
 * what must yield is taken from that front.
 */
#include "download/DownloadManager.h"

#include "download/DownloadDataStore.h"
#include "download/OldDownloadListImporter.h"
#include "download/SerialQueue.h"
#include "download/VexoBinding.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <chrono>

Q_LOGGING_CATEGORY(lcDownload, "mc.download")

namespace {
std::atomic<DownloadManager*> g_shared{nullptr};
}  // namespace

// Acquire pairs with the release in the setter, so a thread that sees the pointer also sees the
// manager fully built. It does not keep the manager alive.
DownloadManager* DownloadManager::sharedDownloadManager() { return g_shared.load(std::memory_order_acquire); }

void DownloadManager::setSharedDownloadManager(DownloadManager* manager) {
    g_shared.store(manager, std::memory_order_release);
}

DownloadManager::DownloadManager(DownloadDataStore* store, Services services, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_services(std::move(services)),
      m_importQueue(std::make_unique<SerialQueue>(QStringLiteral("DownloadImport"))),
      m_fileQueue(std::make_unique<SerialQueue>(QStringLiteral("DownloadFiles"))) {
    qRegisterMetaType<DownloadDetailsPtr>();
    if (!m_services.downloadFolder.isEmpty() && !m_services.downloadFolder.endsWith(QLatin1Char('/')))
        m_services.downloadFolder += QLatin1Char('/');
    downloadSettingChanged();
    // The interval between progress writes counts from here, so the first report does not cause a
    // write at once.
    m_updateDBTime = nowMs();
    NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(DownloadNotification::kDownloadSettingChanged),
                                                    this, [this](const Notification&) { downloadSettingChanged(); });
}

// Order matters: observers and the shared pointer go first so no new calls arrive, then the queues
// are drained, since import jobs call back into this object. The wait for the binding is limited
// to five seconds.
DownloadManager::~DownloadManager() {
    NotificationCenter::defaultCenter().removeObserver(this);
    if (sharedDownloadManager() == this) setSharedDownloadManager(nullptr);
    m_importQueue->waitIdle();
    m_fileQueue->waitIdle();
    if (m_services.binding) m_services.binding->waitIdle(5000);
}

// The steady clock has no fixed origin, so the value serves only for differences; in return, a
// change of the system time cannot disturb them.
qint64 DownloadManager::nowMs() const {
    if (m_services.clockMs) return m_services.clockMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

KWDownloadOperation::Environment DownloadManager::operationEnvironment() const {
    return KWDownloadOperation::Environment{m_services.binding, m_services.deviceId, m_services.user};
}

// ---- Settings ----------------------------------------------------------------------

void DownloadManager::downloadSettingChanged() {
    // The settings are fetched before the lock is taken, so the provider does not run under it. A
    // missing key reads as false or 0.
    const QVariantMap settings = m_services.settings ? m_services.settings() : QVariantMap();
    std::lock_guard lock(m_lock);
    m_isAutoDownload = settings.value(QStringLiteral("autoDownload")).toBool();
    m_isPopupDownloadNotification = settings.value(QStringLiteral("downloadNotify")).toBool();
    setMaxConcurrentCount(settings.value(QStringLiteral("concurrenceDownloadNum")).toInt());
    m_bitStream = settings.value(QStringLiteral("downloadBitStream")).toInt();
}

int DownloadManager::maxConcurrentCount() const {
    std::lock_guard lock(m_lock);
    return m_maxConcurrentCount;
}

int DownloadManager::bitStream() const {
    std::lock_guard lock(m_lock);
    return m_bitStream;
}

bool DownloadManager::isAutoDownload() const {
    std::lock_guard lock(m_lock);
    return m_isAutoDownload;
}

bool DownloadManager::isPopupDownloadNotification() const {
    std::lock_guard lock(m_lock);
    return m_isPopupDownloadNotification;
}

bool DownloadManager::isMultiItemsOperation() const {
    std::lock_guard lock(m_lock);
    return m_isMultiItemsOperation;
}

// Applies a new limit at once. With four running and a limit of 2, the two at the front are paused
// and go to the head of the waiting array; with two running and a limit of 5, up to three waiting
// ones start.
void DownloadManager::setMaxConcurrentCount(int n) {
    std::lock_guard lock(m_lock);
    if (n == m_maxConcurrentCount) return;
    const int running = int(m_downloadingOPArray.size());
    const int k = std::abs(running - n);
    if (n < m_maxConcurrentCount) {
        m_maxConcurrentCount = n;
        if (running <= n) return;
        OpList taken;
        // The front holds the operations started last, so the longest running ones keep their
        // slots.
        for (int i = 0; i < k && !m_downloadingOPArray.isEmpty(); ++i) taken.append(m_downloadingOPArray.takeFirst());
        for (const KWDownloadOperation::Ptr& op : taken) {
            // Shown as paused; they stand first in the waiting array and run
            // again as slots free.
            op->details()->setCurrentStatus(kDownloadPausedByUser);
            op->pause();
            m_pendingOPArray.prepend(op);
            setEntry(op->details());
        }
    } else {
        m_maxConcurrentCount = n;
        const int starts = std::min<int>(k, int(m_pendingOPArray.size()));
        // `k` is an absolute difference and says nothing about direction: three running with a
        // limit of 2 also gives 1. The second condition keeps that case from starting anything.
        for (int i = 0; i < starts && running + i < n; ++i) {
            KWDownloadOperation::Ptr op = m_pendingOPArray.takeFirst();
            startDownloadOpertation(op);
            op->details()->setCurrentStatus(kDownloadDownloading);
            m_downloadingOPArray.prepend(op);
            setEntry(op->details());
        }
    }
}

// ---- Queue ----------------------------------------------------------------------------

int DownloadManager::indexIn(const OpList& list, const DownloadDetailsPtr& record) {
    // Matches by album and tvid rather than by pointer, so a different object for the same video
    // still finds its operation.
    const QString albumId = record->albumId(), tvid = record->tvid();
    for (int i = 0; i < list.size(); ++i) {
        const DownloadDetailsPtr d = list.at(i)->details();
        if (d->albumId() == albumId && d->tvid() == tvid) return i;
    }
    return -1;
}

// Gives null when the record is not in the list, which lets callers try one array after another.
KWDownloadOperation::Ptr DownloadManager::takeFrom(OpList& list, const DownloadDetailsPtr& record) {
    const int i = indexIn(list, record);
    return i < 0 ? nullptr : list.takeAt(i);
}

// One entry per key: a record with the same album and tvid replaces the earlier one.
void DownloadManager::setEntry(const DownloadDetailsPtr& record) {
    std::lock_guard lock(m_lock);
    m_downloadDetailsDic.insert(record->key(), record);
}

DownloadDetailsPtr DownloadManager::detailsForKey(const QString& key) const {
    std::lock_guard lock(m_lock);
    return m_downloadDetailsDic.value(key);
}

// A limit of 3 with one running gives 2; with more running than allowed it gives 0, not a negative
// count.
int DownloadManager::freeSlots() const {
    std::lock_guard lock(m_lock);
    return std::max(0, m_maxConcurrentCount - int(m_downloadingOPArray.size()));
}

void DownloadManager::addDonwloadTask(const DownloadDetailsPtr& record) {
    if (!record) return;
    {
        std::lock_guard lock(m_lock);
        // A running record is left as it is. Otherwise an operation waiting or paused is taken out
        // and used again, so a record does not end up in two arrays.
        if (indexIn(m_downloadingOPArray, record) >= 0) return;
        KWDownloadOperation::Ptr op = takeFrom(m_pendingOPArray, record);
        if (!op) op = takeFrom(m_pausedOPArray, record);
        if (!op) op = KWDownloadOperation::initWithDetails(record, operationEnvironment());
        if (!op) {
            qCWarning(lcDownload) << "addDonwloadTask Init DownloadOP Failed!";
            return;
        }
        if (m_downloadingOPArray.size() < m_maxConcurrentCount) {
            m_downloadingOPArray.prepend(op);
            startDownloadOpertation(op);
            record->setCurrentStatus(kDownloadDownloading);
        } else {
            // The end of the waiting array keeps the order in which tasks were added.
            record->setCurrentStatus(kDownloadWaiting);
            m_pendingOPArray.append(op);
        }
    }
    downloadPic(record);
}

// Installs the callbacks afresh for each run, since an operation may be started again after a
// pause. They receive the operation as an argument instead of capturing it, so it does not keep
// itself alive, and the QPointer turns a late callback into nothing once the manager is gone.
void DownloadManager::startDownloadOpertation(const KWDownloadOperation::Ptr& operation) {
    QPointer<DownloadManager> self = this;
    operation->setCompletionBlockWithSuccess(
        [self](const KWDownloadOperation::Ptr& op) {
            if (self) self->onComplete(op);
        },
        [self](const KWDownloadOperation::Ptr& op, const DownloadError& error) {
            if (self) self->onError(op, error);
        });
    // A new run has no failure to tell of yet.
    operation->details()->setFailureReason(QString());
    // The operation reports position before total, while onProcess() takes total first.
    operation->setDownloadProgressBlock([self](const KWDownloadOperation::Ptr& op, quint64, qint64 pos, qint64 total) {
        if (self) self->onProcess(op, quint64(total), quint64(pos));
    });
    operation->start();
}

void DownloadManager::startDownload(const DownloadDetailsPtr& record) {
    if (!record) return;
    // Starts this record now, even when every slot is in use. With a limit of 2 and B, A running,
    // starting C sends B to the end of the waiting array and leaves C, A running.
    std::lock_guard lock(m_lock);
    // Known means this very object is in the dictionary, not merely one with the same key.
    bool known = false;
    for (const DownloadDetailsPtr& d : std::as_const(m_downloadDetailsDic)) {
        if (d == record) {
            known = true;
            break;
        }
    }
    if (!known) {
        addDonwloadTask(record);
        return;
    }
    KWDownloadOperation::Ptr op = takeFrom(m_pendingOPArray, record);
    if (!op) op = takeFrom(m_pausedOPArray, record);
    if (!op) {
        // A record left without an operation (stopped by the last exit) is queued afresh.
        if (indexIn(m_downloadingOPArray, record) < 0 && record->currentStatus() < kDownloadCompleted)
            addDonwloadTask(record);
        return;
    }
    if (m_downloadingOPArray.size() >= m_maxConcurrentCount && !m_downloadingOPArray.isEmpty()) {
        // Without this, pauseDownload() would give the freed slot to the next waiting task instead
        // of the one asked for. It is set again below, once the slot is filled.
        m_isDownloadNextItem = false;
        pauseDownload(m_downloadingOPArray.first()->details(), false);
    }
    startDownloadOpertation(op);
    m_downloadingOPArray.prepend(op);
    m_isDownloadNextItem = true;
    record->setCurrentStatus(kDownloadDownloading);
    setEntry(record);
}

void DownloadManager::pauseDownload(const DownloadDetailsPtr& record, bool byUser) {
    if (!record) return;
    std::lock_guard lock(m_lock);
    // A user's pause parks the operation in the paused array, where automatic starting does not
    // look. Any other pause puts it at the end of the waiting array, so it runs again when its
    // turn comes.
    if (KWDownloadOperation::Ptr op = takeFrom(m_downloadingOPArray, record)) {
        op->pause();
        if (byUser) {
            m_pausedOPArray.append(op);
            record->setCurrentStatus(kDownloadPausedByUser);
        } else {
            m_pendingOPArray.append(op);
            record->setCurrentStatus(kDownloadWaiting);
        }
        setEntry(record);
        m_store->updateDownloadDetails(record);
    } else if (const int i = indexIn(m_pendingOPArray, record); i >= 0 && byUser) {
        m_pausedOPArray.append(m_pendingOPArray.takeAt(i));
        record->setCurrentStatus(kDownloadPausedByUser);
        setEntry(record);
        m_store->updateDownloadDetails(record);
    }
    // A freed slot goes to the next waiting task, except during an operation on several items or
    // while startDownload() is making room for its own record.
    if (!m_pendingOPArray.isEmpty() && !m_isMultiItemsOperation && m_isDownloadNextItem) autoStartDownloadNextVideo();
}

// Starts one waiting operation at most, so a caller with several free slots has to call it once
// for each. After an error it starts nothing until a completion sets the flag again.
void DownloadManager::autoStartDownloadNextVideo() {
    std::lock_guard lock(m_lock);
    if (!m_isAutoStartDownloadNextVideo || m_downloadingOPArray.size() >= m_maxConcurrentCount ||
        m_pendingOPArray.isEmpty()) {
        qCInfo(lcDownload) << "NEXT NO AVAIABLE ITEM TO DOWNLOAD!";
        return;
    }
    KWDownloadOperation::Ptr op = m_pendingOPArray.takeFirst();
    startDownloadOpertation(op);
    m_downloadingOPArray.prepend(op);
    op->details()->setCurrentStatus(kDownloadDownloading);
    setEntry(op->details());
}

void DownloadManager::speedDownload(const DownloadDetailsPtr& record) {
    if (!record) return;
    std::lock_guard lock(m_lock);
    const int i = indexIn(m_downloadingOPArray, record);
    if (i >= 0) m_downloadingOPArray.at(i)->trySpeedDownload();
}

namespace {
template <typename List>
DownloadDetailsList recordsOf(const List& list) {
    DownloadDetailsList out;
    for (const auto& op : list) out.append(op->details());
    return out;
}
}  // namespace

// The list is a snapshot taken under the lock, but the records in it are the shared ones and go on
// changing.
DownloadDetailsList DownloadManager::pendingRecords() const {
    std::lock_guard lock(m_lock);
    return recordsOf(m_pendingOPArray);
}

DownloadDetailsList DownloadManager::downloadingRecords() const {
    std::lock_guard lock(m_lock);
    return recordsOf(m_downloadingOPArray);
}

DownloadDetailsList DownloadManager::pausedRecords() const {
    std::lock_guard lock(m_lock);
    return recordsOf(m_pausedOPArray);
}

// ---- The library's reports ---------------------------------------------------------------

void DownloadManager::postEvent(const char* name, const DownloadDetailsPtr& record, const QVariantMap& extra) {
    QVariantMap info = extra;
    // Inserted after `extra` is copied, so the record wins over an entry of the same key.
    info.insert(QString::fromLatin1(DownloadNotification::kDetailKey), QVariant::fromValue(record));
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), nullptr, info);
}

void DownloadManager::sendEndLog(const DownloadDetailsPtr& record, const QString& result) {
    if (!m_services.sendDownloadEndLog) return;
    QVariantMap log;
    // Tests for null, not for empty: a tvid set to an empty text is still logged.
    if (!record->tvid().isNull()) log.insert(QStringLiteral("tvid"), record->tvid());
    if (record->addTime().isValid()) log.insert(QStringLiteral("addTime"), record->addTime());
    log.insert(QStringLiteral("result"), result);
    if (!record->dlsource().isNull()) log.insert(QStringLiteral("dlSource"), record->dlsource());
    log.insert(QStringLiteral("c1"), record->categoryId());
    m_services.sendDownloadEndLog(log);
}

void DownloadManager::onComplete(const KWDownloadOperation::Ptr& operation) {
    qCInfo(lcDownload) << "DOWNLOAD COMPLETE";
    // Set at once, before the hop to the main thread, so the refill below finds automatic starting
    // allowed again after an earlier error.
    m_isAutoStartDownloadNextVideo = true;
    QPointer<DownloadManager> self = this;
    dispatchMain([self, operation] {
        if (!self) return;
        const DownloadDetailsPtr record = operation->details();
        {
            std::lock_guard lock(self->m_lock);
            self->m_downloadingOPArray.removeAll(operation);
            record->setCurrentStatus(kDownloadCompleted);
            // The last progress report may stop short of the end, so the length is set to the full
            // size.
            record->setDownloadLen(record->fileLen());
            self->setEntry(record);
        }
        self->sendEndLog(record, QStringLiteral("0"));
        self->m_store->updateDownloadDetails(record);
        // Every slot a completion frees is filled.
        for (int i = self->freeSlots(); i > 0; --i) self->autoStartDownloadNextVideo();
        // Posted last, so observers find the record stored and the freed slots already offered to
        // waiting tasks.
        self->postEvent(DownloadNotification::kDownloadCompleted, record,
                        {{QStringLiteral("isPopupDownloadNotification"), self->isPopupDownloadNotification()}});
    });
}

void DownloadManager::onError(const KWDownloadOperation::Ptr& operation, const DownloadError& error) {
    qCWarning(lcDownload).noquote() << "DOWNLOAD ERROR" << error.description;
    // An error holds back automatic advancing until some task completes.
    m_isAutoStartDownloadNextVideo = false;
    QPointer<DownloadManager> self = this;
    const QString failureText = KWDownloadOperation::failureTextFor(error.libraryCode);
    dispatchMain([self, operation, failureText] {
        if (!self) return;
        const DownloadDetailsPtr record = operation->details();
        {
            // Removing the operation and testing the result are one step under the lock: if it was
            // paused or taken away before this ran, the late error changes neither the record nor
            // the arrays.
            std::lock_guard lock(self->m_lock);
            // Deleted meanwhile: nothing to do.
            if (!self->m_downloadingOPArray.removeAll(operation)) return;
            record->setFailureReason(failureText);
            record->setCurrentStatus(kDownloadFailed);
            self->setEntry(record);
            operation->pause();
            // Runs before the failed operation joins the waiting array, so that one cannot be
            // chosen straight away.
            if (!self->m_pendingOPArray.isEmpty()) self->autoStartDownloadNextVideo();
            // Shown as failed, yet it waits at the end: startDownload() finds it here when the
            // user tries again, and automatic starting reaches it after the others.
            self->m_pendingOPArray.append(operation);
        }
        self->postEvent(DownloadNotification::kDownloadError, record);
        self->sendEndLog(record, QStringLiteral("1"));
        self->m_store->updateDownloadDetails(record);
    });
}

void DownloadManager::onProcess(const KWDownloadOperation::Ptr& operation, quint64 total, quint64 position) {
    QPointer<DownloadManager> self = this;
    dispatchMain([self, operation, total, position] {
        if (!self) return;
        const DownloadDetailsPtr record = operation->details();
        // The length only grows: a report of 300 after one of 500 leaves 500, so the shown
        // progress does not jump back when a run resumes.
        if (quint64(record->downloadLen()) < position) record->setDownloadLen(qint64(position));
        // The first total that is not 0 stands for the record; later reports do not change it.
        if (record->fileLen() == 0) record->setFileLen(qint64(total));
        self->setEntry(record);
        self->postEvent(DownloadNotification::kDownloadProcess, record);
        const qint64 now = self->nowMs();
        // One timer serves all tasks, so a single write per interval goes to whichever record
        // reports first after it ends. Pauses, completions and errors write their record directly
        // and do not depend on it.
        if (now - self->m_updateDBTime > kProgressWriteIntervalMs) {
            self->m_store->updateDownloadDetails(record);
            self->m_updateDBTime = now;
        }
    });
}

bool DownloadManager::isInDownloadFolder(const QString& path) const {
    if (path.isEmpty() || m_services.downloadFolder.isEmpty()) return false;
    // canonicalFilePath() is empty for a path that does not exist, so the cleaned absolute path is
    // kept to fall back on. The file itself need not exist; only its folder has links resolved,
    // not the last component.
    QString folder = QDir::cleanPath(QFileInfo(m_services.downloadFolder).absoluteFilePath());
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // The file's folder as it really is, links resolved.
    QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty()) parent = info.absolutePath();
    if (!canonicalFolder.isEmpty()) folder = canonicalFolder;
    if (info.fileName().isEmpty() || info.fileName() == QLatin1String("..")) return false;
    // The added slash keeps a sibling out: for "/d/Download", a file in "/d/Download2" does not
    // match, while one in "/d/Download/a" does.
    return parent == folder || parent.startsWith(folder + QLatin1Char('/'));
}

void DownloadManager::importFromOldDB() {
    OldDownloadListImporter::Hooks hooks;
    hooks.downloadFolder = m_services.downloadFolder;
    hooks.albumInfo = m_services.albumInfo;
    // The manager waits for its import queue before it goes.
    hooks.prepare = [this](const QVariantMap& request) { return prepareToDownload(request); };
    // The job holds its own copy of the hooks, and the importer lives only as long as its run. The
    // serial queue keeps two imports from overlapping.
    m_importQueue->post([hooks] { OldDownloadListImporter(hooks).run(); });
}

bool DownloadManager::waitForImport(int timeoutMs) { return m_importQueue->waitIdle(timeoutMs); }
