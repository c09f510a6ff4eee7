#pragma once

#include "foundation/HttpEngine.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <mutex>

class PlayRecordDBManager;

// The client of the service's play-record interface. A signed-in user is
// identified by the authorisation cookie ("auth", paths under
// "/apis/velmrc/"), anyone else by the device identifier ("ckuid", paths
// under "/apis/urc/"). The engine only builds requests and reports each
// outcome to the play-record store.
//
// The request operations may be called from any thread: the request is built
// at once and sent from the main thread, where the replies are read. They
// return the queued operation when called on the main thread, else null.
class PlayRecordEngine : public HttpEngine {
public:
    static constexpr int kRecentRecordsDelayMs = 60 * 1000;

    explicit PlayRecordEngine(QObject* parent = nullptr);

    // The store told of each outcome (not owned); unset: outcomes are not recorded.
    void setStore(PlayRecordDBManager* store);

    // Signed-in family when `loginStatus` and the signed-in flag are both set.
    QPointer<HttpOperation> uploadPlayRecord(const QString& tvId, float playTime, const QDateTime& updateTime,
                                             bool loginStatus);
    // Merges the service's recent records (flag 0: all, else long videos only)
    // and posts "RECORD_DB_UPDATE_DONE".
    QPointer<HttpOperation> getRecentlyPlayRecordByFlag(int flag, bool loginStatus);
    QPointer<HttpOperation> deleteSinglePlayRecord(const QString& tvId);
    QPointer<HttpOperation> deleteAllPlayRecord();
    // At sign-in: sends the store's pending work, and once every upload and
    // deletion has its answer, fetches and merges the account's records.
    void mergePlayRecord();

    // The recent-records fetch of a signed-in user, `delayMs` from now.
    void scheduleRecentPlayRecordFetch(int delayMs = kRecentRecordsDelayMs);

    // The address of the last upload request.
    QString URL_UPLOAD_PLAYRECORD() const;
    // Uploads and deletions sent and not yet answered (main thread).
    int pendingWrites() const { return m_pendingWrites; }

private:
    // Sends on the main thread; `onReply` sees every answer (cached ones included).
    QPointer<HttpOperation> post(const HttpRequest& request, bool isWrite, ResponseHandler onReply);
    void writeFinished();

    PlayRecordDBManager* m_store = nullptr;  // not owned
    mutable std::mutex m_mutex;
    QString m_lastUploadUrl;
    int m_pendingWrites = 0;
    bool m_fetchAfterWrites = false;
};
