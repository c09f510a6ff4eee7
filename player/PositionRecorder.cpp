/*
 * Reads and writes the saved positions of online and local videos on one worker thread, so that
 * slow stores do not hold up the caller. Queries and saves copy what they need into a job, and run
 * queues it; since jobs run in order, a look-up sees the writes asked for before it. Answers come
 * back through dispatchMain and are dropped if the recorder is gone by then. Jobs use the stores
 * directly and not the recorder, so they can still finish after its destruction.
 */
#include "player/PositionRecorder.h"

#include "history/LocalVideoAccessor.h"
#include "history/PlayRecordDBManager.h"
#include "platform/Dispatch.h"
#include "player/PlayerLog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QVariantMap>

// The pool gets no parent: as a child it would be deleted with the recorder, and a QThreadPool's
// destructor waits for its jobs without limit.
PositionRecorder::PositionRecorder(PlayRecordDBManager* records, LocalVideoAccessor* localHistory, QObject* parent)
    : QObject(parent), m_records(records), m_localHistory(localHistory), m_self(this), m_pool(new QThreadPool) {
    // One operation at a time, in the order asked.
    m_pool->setMaxThreadCount(1);
}

PositionRecorder::~PositionRecorder() {
    // After a wait that already gave up, the exit is not held a second time.
    if (m_pool->waitForDone(m_gaveUpWaiting ? 0 : m_destructionWaitMs)) {
        delete m_pool;
        return;
    }
    // Deleting the pool now would wait on: its worker finishes by itself, on
    // stores that live to the end of the run, and the pool goes after it.
    qCWarning(lcPlayer) << "a store still busy after" << m_destructionWaitMs << "ms; its last writes left to it";
    deletePoolWhenDone(m_pool);
}

void PositionRecorder::run(std::function<void()> work) {
    // Copied on the calling thread, so the worker never reads the member; a hook set later applies
    // only to jobs queued after it.
    const std::function<void()> hook = m_storeHook;
    m_pool->start([hook, work = std::move(work)] {
        if (hook) hook();
        work();
    });
}

// Look-ups share the queue and are waited for too. True means the jobs have run, not that the
// callbacks they sent through dispatchMain have.
bool PositionRecorder::waitForPendingWrites(int timeoutMs) {
    // Only a wait that gave up spares the one at going away; a later one that
    // got through does not.
    m_gaveUpWaiting = !m_pool->waitForDone(timeoutMs);
    if (!m_gaveUpWaiting) return true;
    qCWarning(lcPlayer) << "positions still being saved after" << timeoutMs << "ms";
    return false;
}

std::optional<qint64> PositionRecorder::storedPosition(qint64 positionMs, qint64 durationMs) {
    if (durationMs <= 0) return std::nullopt;
    // Over a minute long, the last 10 seconds count as finished: of 3600000, 3590000 gives 0 while
    // 3589999 is kept. Up to a minute only the exact end does, so 29000 of 30000 is kept.
    const bool finished = durationMs > 60000 ? positionMs + 10000 >= durationMs : positionMs == durationMs;
    if (finished) return 0;
    // 0 is reserved for finished videos, so one barely begun is stored as 1000.
    return positionMs < 1000 ? 1000 : positionMs;
}

// Turns seconds as text into milliseconds: "12.5" gives 12500. Text that is no number gives 0.
qint64 PositionRecorder::startTimeFromPlayTime(const QString& playTime) {
    const float seconds = playTime.toFloat();
    return static_cast<qint32>(seconds * 1000.0f);
}

void PositionRecorder::lookUpStartPosition(const PlayInfoPtr& info, const QString& vipType, StartHandler done) {
    PlayRecordDBManager* store = m_records;
    QPointer<PositionRecorder> self = m_self;
    // Read from info before queueing, so the worker does not touch it; info must not be null.
    const QStringList ids{info->albumId(), info->tvId()};
    const bool paid = info->isPurchase();
    run([self, store, ids, paid, vipType, done = std::move(done)] {
        const std::optional<PlayRecordEntity> record =
            store ? store->queryPlayrecordWithAlbumIdandTvid(ids) : std::nullopt;
        QString start;
        if (!record) {
            // Negative, so that having no record can be told from a start at "0".
            start = QStringLiteral("-0.001");
        } else if (vipType != QLatin1String("1") && paid && vipType != QLatin1String("4")) {
            // Starts from the beginning although a record exists: a purchase video with a vipType
            // other than "1" and "4" does not resume.
            start = QStringLiteral("0");
        } else {
            start = QString::asprintf("%f", record->videoPlayTime);
        }
        // self is tested inside the dispatched call and not on the worker, where the recorder
        // could be destroyed between the test and the use.
        dispatchMain([self, done, start] {
            if (self) done(start);
        });
    });
}

// done is called with no value when there is no store, no key for the file or no entry, which
// differs from a found start of 0.
void PositionRecorder::lookUpLocalStartPosition(const QString& path, LocalStartHandler done) {
    LocalVideoAccessor* history = m_localHistory;
    QPointer<PositionRecorder> self = m_self;
    run([self, history, path, done = std::move(done)] {
        std::optional<qint64> start;
        if (history) {
            if (const std::optional<QString> key = LocalVideoAccessor::keyForFile(path)) {
                if (const std::optional<LocalVideoItem> item = history->queryPlayHistoryByMD5(*key)) {
                    start = startTimeFromPlayTime(item->playTime);
                }
            }
        }
        dispatchMain([self, done, start] {
            if (self) done(start);
        });
    });
}

// saved follows the write through dispatchMain. Without a store it is called at once, inside this
// call; with a null info it is not called at all.
void PositionRecorder::savePosition(const PlayInfoPtr& info, qint64 positionMs, std::function<void()> saved) {
    if (!info) return;
    if (!m_records) {
        if (saved) saved();
        return;
    }
    PlayRecordDBManager* store = m_records;
    QPointer<PositionRecorder> self = m_self;
    run([self, store, info, positionMs, saved = std::move(saved)] {
        store->updatePlayRecord(*info, float(positionMs));
        if (!saved) return;
        dispatchMain([self, saved] {
            if (self) saved();
        });
    });
}

void PositionRecorder::saveLocalPosition(const QString& path, qint64 positionMs, qint64 durationMs) {
    if (!m_localHistory) return;
    LocalVideoAccessor* history = m_localHistory;
    // Taken now, so the entry bears the time of the request and not that of its turn in the queue.
    const QDateTime when = QDateTime::currentDateTime();
    run([history, path, positionMs, durationMs, when] {
        const std::optional<QString> key = LocalVideoAccessor::keyForFile(path);
        if (!key) return;
        QVariantMap entry;
        entry.insert(QStringLiteral("md5"), *key);
        // Whole seconds, the rest cut off: 1999 becomes "1", and anything under 1000 becomes "0".
        // The 1000 minimum of storedPosition therefore survives as "1".
        entry.insert(QStringLiteral("playTime"), QString::number(positionMs / 1000));
        entry.insert(QStringLiteral("durationTime"), QString::number(durationMs / 1000));
        entry.insert(QStringLiteral("updateTime"), when);
        entry.insert(QStringLiteral("name"), QFileInfo(path).fileName());
        entry.insert(QStringLiteral("path"), path);
        history->updateLocalVideoPlayHistory(entry);
    });
}

// Without a store the answer is an empty list; no value means the store gave none. Repeated paths
// are listed once, at their first place.
void PositionRecorder::readLocalHistoryPaths(LocalHistoryHandler done) {
    LocalVideoAccessor* history = m_localHistory;
    QPointer<PositionRecorder> self = m_self;
    run([self, history, done = std::move(done)] {
        std::optional<QStringList> paths;
        if (history) {
            if (const auto items = history->localVideoPlayHistory()) {
                paths.emplace();
                for (const LocalVideoItem& item : *items) {
                    if (!item.videoPath.isEmpty() && !paths->contains(item.videoPath)) *paths << item.videoPath;
                }
            }
        } else {
            paths.emplace();
        }
        dispatchMain([self, done, paths] {
            if (self) done(paths);
        });
    });
}

void PositionRecorder::clearLocalHistory() {
    if (!m_localHistory) return;
    LocalVideoAccessor* history = m_localHistory;
    // Queued like the saves, so it also wipes those asked for earlier and still waiting, while
    // later ones remain.
    run([history] { history->clearPlayHistory(); });
}
