#pragma once

#include "foundation/PlayInfo.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <optional>

class LocalVideoAccessor;
class PlayRecordDBManager;

// The saved positions of the player window: the start position of a video
// and the save of where it was left, in the play-record store (online and
// downloaded videos) or the local-file history (local files).
//
// Every store operation runs on one worker thread, in the order asked, so a
// look-up sees every save asked before it and a slow disk never stalls the
// main thread. Answers come back on the main thread.
class PositionRecorder : public QObject {
    Q_OBJECT
public:
    PositionRecorder(PlayRecordDBManager* records, LocalVideoAccessor* localHistory, QObject* parent = nullptr);
    ~PositionRecorder() override;

    void setPlayRecordStore(PlayRecordDBManager* records) { m_records = records; }
    void setLocalVideoAccessor(LocalVideoAccessor* localHistory) { m_localHistory = localHistory; }

    // The start of an online video as PlayInfo's "playTime" text: the saved
    // seconds, "-0.001" without a record, "0" for paid content the user may
    // not resume. `vipType` is the signed-in user's ("" for nobody).
    using StartHandler = std::function<void(const QString& playTime)>;
    void lookUpStartPosition(const PlayInfoPtr& info, const QString& vipType, StartHandler done);
    // The start of a local file in milliseconds; nothing without a history item.
    using LocalStartHandler = std::function<void(std::optional<qint64> startMs)>;
    void lookUpLocalStartPosition(const QString& path, LocalStartHandler done);

    // Saves `info` at `positionMs` into the play-record store; `saved` runs
    // on the main thread once the record is written (at once without a store).
    void savePosition(const PlayInfoPtr& info, qint64 positionMs, std::function<void()> saved = {});
    // Saves a local file left at `positionMs` of `durationMs` into its history.
    void saveLocalPosition(const QString& path, qint64 positionMs, qint64 durationMs);

    // The paths of the local-file history, newest first, each once; after
    // every save asked before. Nothing when the read fails.
    using LocalHistoryHandler = std::function<void(std::optional<QStringList> paths)>;
    void readLocalHistoryPaths(LocalHistoryHandler done);
    // Empties the local-file history after every save asked before, so none
    // of them brings an item back.
    void clearLocalHistory();

    // Waits up to `timeoutMs` for every store operation asked so far; false
    // when some were still running. For the end of the run.
    bool waitForPendingWrites(int timeoutMs);

    // Runs on the worker before each store operation (tests hold the store up with it).
    void setStoreHook(std::function<void()> hook) { m_storeHook = std::move(hook); }

    // How long going away waits for the store operations still asked; a
    // store that hangs longer is left to finish on its own, so the end of
    // the run never hangs with it.
    static constexpr int kDestructionWaitMs = 5000;
    void setDestructionWait(int ms) { m_destructionWaitMs = ms; }

    // The stored position of a video left at `positionMs` of `durationMs`:
    // 0 when finished, else at least 1000; nothing while the duration is not
    // known (the movie was never prepared), so no resume point is lost.
    static std::optional<qint64> storedPosition(qint64 positionMs, qint64 durationMs);
    // "0" gives 0, "-0.001" gives -1: seconds as a float, times 1000, truncated.
    static qint64 startTimeFromPlayTime(const QString& playTime);

private:
    void run(std::function<void()> work);

    PlayRecordDBManager* m_records;
    LocalVideoAccessor* m_localHistory;
    std::function<void()> m_storeHook;
    QPointer<PositionRecorder> m_self;
    int m_destructionWaitMs = kDestructionWaitMs;
    bool m_gaveUpWaiting = false;
    // Not a member by value: a hung store's worker may outlive the recorder.
    QThreadPool* m_pool;
};
