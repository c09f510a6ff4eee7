#pragma once

#include "history/PlayRecordEntity.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PlayInfo;
class PlayRecordEngine;
class SqliteDatabase;

// The local play-record store ("PlayRecord/PlayRecord.sqlite"): one record per
// album (or album source) per user, kept in step with the service through the
// play-record engine.
//
// Every operation may be called from any thread. They run one at a time under
// the store's own lock and return their result to the caller; an operation the
// store runs for itself (the upload pass deleting records) runs in place. The
// app-wide flags and the current user are read when the operation runs. Calls
// into the engine only queue requests.
//
// A list that matches nothing is absent, not empty.
class PlayRecordDBManager : public QObject {
public:
    using Clock = std::function<QDateTime()>;
    using RecordList = QList<PlayRecordEntity>;

    static constexpr int kListLimit = 20;
    static constexpr int kUploadDelayMs = 600 * 1000;

    // The app-wide store at defaultFilePath(), made on first use.
    static PlayRecordDBManager& sharedPlayRecordDBManager();
    static QString defaultFilePath();

    // Opens (or makes) the store at `filePath` and observes
    // "NETWORK_STATUS_CHANGE" with the upload pass. A store that cannot be
    // opened logs it and then finds nothing and keeps nothing.
    explicit PlayRecordDBManager(const QString& filePath, QObject* parent = nullptr);
    ~PlayRecordDBManager() override;

    bool isOpen() const;
    // The engine that sends the store's work (not owned); unset: requests are
    // skipped and the work stays marked in the store.
    void setEngine(PlayRecordEngine* engine);
    void setClock(Clock clock);

    // The signed-in user's id while the signed-in flag is set, else empty.
    static QString currentUserId();
    // Categories 1, 2, 3, 4, 6 and 11.
    static bool isLongVideo(qint64 categoryId);

    // Saves the position (milliseconds) of the video being watched, as whole
    // seconds. A request without album or episode id is not saved.
    void updatePlayRecord(const PlayInfo& info, float playTimeMs);
    // Upserts one record dictionary: source 1 a position saved here, 0 a
    // record merged from the service.
    void updatePlayRecord(const QVariantMap& record, int source);

    void deletePlayRecord(const PlayRecordEntity& record);
    void deletePlayRecordWithAlbumId(const QString& albumId, const QString& tvId);
    void deleteAllPlayRecords();

    std::optional<RecordList> fetechPlayRecordsByLoginStatus(bool loginStatus, bool longVideosOnly);
    // The same list as pretty-printed JSON (22 members per record) for the
    // main page and the feedback dialog.
    std::optional<QString> fetechPlayRecordsForJSAndFeedback(bool loginStatus, bool longVideosOnly);
    // The resume point: {album id, episode id}; the current user's live record.
    std::optional<PlayRecordEntity> queryPlayrecordWithAlbumIdandTvid(const QStringList& albumIdAndTvId);
    std::optional<RecordList> fetechAllPlayRecordsByLoginStatus(bool loginStatus);
    std::optional<RecordList> fetechDeleteFlagRecordsByLoginStatus(bool loginStatus);
    std::optional<RecordList> fetechNeedUploadPlayRecordsByLoginStatus(bool loginStatus);
    std::optional<PlayRecordEntity> fetechPlayRecordWitTVID(const QString& tvId, bool loginStatus);

    // Sends what failed to go out before (deletions, then uploads); nothing
    // while the network is unreachable.
    void uploadToServer();
    // Runs the upload pass on a global queue after `delayMs`.
    void scheduleUploadToServer(int delayMs = kUploadDelayMs);

    // Outcomes of the engine's requests, by episode id and the login status
    // the request was sent under.
    // `uploadedAddTime`: the time of the position that went out; a record
    // saved again since then stays pending.
    void successToUploadByInterface(const QString& tvId, bool loginStatus, const QDateTime& uploadedAddTime = {});
    void failedToUploadByInterface(const QString& tvId, bool loginStatus);
    void successToDeleteByInterface(const QString& tvId, bool loginStatus);
    void failedToDeleteByInterface(const QString& tvId, bool loginStatus);
    // The service removed every record of `userId`: the records still marked
    // deleted for that user go.
    void successToDeleteAllByInterface(const QString& userId);

    // Every operation writes through at once; this only folds the write-ahead
    // log into the store file.
    void saveDB();

private:
    struct Selection;
    PlayRecordEngine* engine() const;
    QDateTime now() const;
    std::optional<RecordList> select(const Selection& selection, int limit = -1);
    bool writeRecord(PlayRecordEntity& record);
    bool removeRecord(qint64 rowId);
    bool setFlag(qint64 rowId, const char* column, bool value);
    void deleteInPlace(const QString& albumId, const QString& tvId);

    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<SqliteDatabase> m_db;
    bool m_open = false;
    PlayRecordEngine* m_engine = nullptr;  // not owned
    Clock m_clock;
};
