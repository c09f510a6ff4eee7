/*
 * Stores request addresses in a single SQLite table and feeds them back to the logger when a
 * network-change notification arrives. KWLog saves an address after a failure and deletes it after
 * a success; resendKWLog reads the table and passes the addresses to KWLog::resendRequest, which
 * closes the loop. Rows leave the table only through deleteKWLogInLocal, so an address whose
 * resend fails stays for the next notification. Until setLogger has been called, notifications
 * have no effect.
 */
#include "logging/KWLogDBManager.h"

#include "foundation/AppGlobals.h"
#include "logging/KWLog.h"
#include "logging/LoggingLog.h"
#include "platform/NotificationCenter.h"
#include "foundation/Utils.h"

namespace {

const QString kNetworkStatusChange = QStringLiteral("NETWORK_STATUS_CHANGE");

// There is no IF NOT EXISTS, so the script fails on a store that already has the table.
bool createSchema(SqliteDatabase& db) {
    // One record per address: the upsert keys on it.
    return db.executeScript(QStringLiteral(
        "CREATE TABLE KWLogEntity ("
        "  id INTEGER PRIMARY KEY,"
        "  pingbackUrl TEXT NOT NULL UNIQUE,"
        "  sendDate INTEGER NOT NULL"
        ");"));
}

}  // namespace

KWLogDBManager& KWLogDBManager::sharedKWLogDBManager() {
    // Never freed: observers and the database stay valid until the process ends.
    static KWLogDBManager* instance = new KWLogDBManager(defaultStorePath());
    return *instance;
}

QString KWLogDBManager::defaultStorePath() {
    // The folder text ends with "/", so the file lies in the folder itself.
    return Utils::ZvdDocumentPath() + QStringLiteral("KWLogRecords.sqlite");
}

KWLogDBManager::KWLogDBManager(const QString& filePath, Clock clock, QObject* parent)
    : QObject(parent), m_filePath(filePath), m_clock(std::move(clock)) {
    if (!m_clock) m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    initDatabase();
    NotificationCenter::defaultCenter().addObserver(kNetworkStatusChange, this,
                                                    [this](const Notification&) { resendKWLog(); });
}

// The observer's lambda holds a raw this, so it has to go before the object does.
KWLogDBManager::~KWLogDBManager() { NotificationCenter::defaultCenter().removeObserver(this); }

bool KWLogDBManager::openAndMigrate(const QString& path, bool wal) {
    SqliteDatabase::Options options;
    options.wal = wal;
    return m_db.openStore(path, options, {createSchema});
}

void KWLogDBManager::initDatabase() {
    // m_persistent records this attempt only; it stays false when the in-memory fallback below
    // succeeds.
    m_persistent = openAndMigrate(m_filePath, true);
    if (m_persistent) return;
    qCWarning(lcLogging).noquote() << QStringLiteral("Open database failed Reason: %1").arg(m_db.lastError());
    // Sending goes on; what is kept only lasts this run.
    if (!openAndMigrate(QStringLiteral(":memory:"), false)) {
        qCWarning(lcLogging) << "the unsent-request store cannot be kept even in memory:" << m_db.lastError();
    }
}

void KWLogDBManager::saveKWLogInLocal(const QString& url) {
    if (url.isEmpty()) return;
    const bool ok = m_db.execute(QStringLiteral("INSERT INTO KWLogEntity (pingbackUrl, sendDate) VALUES (?, ?) "
                                                "ON CONFLICT (pingbackUrl) DO UPDATE SET sendDate = excluded.sendDate"),
                                 {url, m_clock().toMSecsSinceEpoch()});
    // A failed write is only logged, so the caller does not learn that the address was not kept.
    if (!ok) qCWarning(lcLogging).noquote() << QStringLiteral("save error:%1").arg(m_db.lastError());
}

void KWLogDBManager::deleteKWLogInLocal(const QString& url) {
    if (!m_db.execute(QStringLiteral("DELETE FROM KWLogEntity WHERE pingbackUrl = ?"), {url})) {
        qCWarning(lcLogging).noquote() << QStringLiteral("save error:%1").arg(m_db.lastError());
    }
}

QList<KWLogEntity> KWLogDBManager::fetchAllPingbackUrls() {
    QList<KWLogEntity> records;
    if (!m_db.isOpen()) return records;
    SqliteStatement statement = m_db.prepare(QStringLiteral("SELECT pingbackUrl, sendDate FROM KWLogEntity"));
    if (!statement.isValid()) {
        qCWarning(lcLogging) << "fetchAllPingbackUrls failed:" << m_db.lastError();
        return records;
    }
    while (statement.step()) {
        records.append({statement.columnText(0), QDateTime::fromMSecsSinceEpoch(statement.columnInt64(1), Qt::UTC)});
    }
    if (statement.hasError()) {
        qCWarning(lcLogging) << "fetchAllPingbackUrls failed:" << m_db.lastError();
        // Drops the rows read so far, so callers see a complete list or an empty one.
        return {};
    }
    return records;
}

void KWLogDBManager::resendKWLog() {
    if (!isNetworkReachable.load()) return;
    if (!m_logger) return;
    // Read into a list before the loop: resendRequest deletes an unsendable address at once, and
    // by then the SELECT is finished.
    const QList<KWLogEntity> records = fetchAllPingbackUrls();
    for (const KWLogEntity& record : records) {
        m_logger->resendRequest(record.pingbackUrl);
    }
}

QUrl KWLogDBManager::kwLogRecordDataURL() const { return QUrl::fromLocalFile(m_filePath); }
