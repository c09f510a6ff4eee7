#pragma once

#include "platform/Sqlite.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class KWLog;

// One usage-statistics request that has not gone out yet.
struct KWLogEntity {
    QString pingbackUrl;  // the full request address, query included
    QDateTime sendDate;   // when it was last stored
};

// The requests that failed to go out, kept in "KWLogRecords.sqlite" in the
// application-support folder so that they survive a restart. When the network
// comes back ("NETWORK_STATUS_CHANGE") every stored address is handed to the
// logger, which deletes it once the service has answered. Main thread only.
class KWLogDBManager : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // The app-wide store over the default file; made on first use, never freed.
    static KWLogDBManager& sharedKWLogDBManager();
    // Utils::ZvdDocumentPath() + "KWLogRecords.sqlite".
    static QString defaultStorePath();

    // Opens (or creates) the store at `filePath` and listens for
    // "NETWORK_STATUS_CHANGE". When the file cannot be opened it keeps its
    // records in memory for this run.
    explicit KWLogDBManager(const QString& filePath, Clock clock = {}, QObject* parent = nullptr);
    ~KWLogDBManager() override;

    // Upsert by address; renews `sendDate`.
    void saveKWLogInLocal(const QString& url);
    // Removes every record of the address; nothing happens when none is kept.
    void deleteKWLogInLocal(const QString& url);
    // While the network is reachable, hands every stored address to the logger.
    void resendKWLog();
    // Every record, in no defined order; empty on failure.
    QList<KWLogEntity> fetchAllPingbackUrls();

    QUrl kwLogRecordDataURL() const;
    // False when the file could not be opened and records live in memory only.
    bool isPersistent() const { return m_persistent; }

    // The logger that resends; the last one set wins.
    void setLogger(KWLog* logger) { m_logger = logger; }
    KWLog* logger() const { return m_logger; }

private:
    void initDatabase();
    bool openAndMigrate(const QString& path, bool wal);

    QString m_filePath;
    Clock m_clock;
    SqliteDatabase m_db;
    bool m_persistent = false;
    QPointer<KWLog> m_logger;
};
