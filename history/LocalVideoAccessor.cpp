/*
 * Keeps one row per local file in an SQLite table, keyed by a digest of the content plus the size.
 * A caller gets the key from keyForFile, looks up the old position with queryPlayHistoryByMD5 and
 * writes the new one with updateLocalVideoPlayHistory. The operations on the store hold m_mutex,
 * which is not recursive, so none of them may call another while holding it.
 */
#include "history/LocalVideoAccessor.h"

#include "history/HistoryDatabase.h"
#include "history/HistoryLog.h"
#include "platform/Sqlite.h"
#include "foundation/Utils.h"

#include <QFileInfo>

namespace {

// The md5 index is not unique: one row per key holds only because updateLocalVideoPlayHistory
// looks for the row before it writes, under the same lock. The updateTime index serves the
// newest-first list.
const char* const kCreateSchema = R"(
CREATE TABLE LocalVideoItem (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    md5 TEXT NOT NULL,
    videoName TEXT,
    videoPath TEXT,
    playTime TEXT,
    durationTime TEXT,
    updateTime INTEGER
);
CREATE INDEX LocalVideoItem_md5 ON LocalVideoItem (md5);
CREATE INDEX LocalVideoItem_updated ON LocalVideoItem (updateTime);
)";

// A missing or null value becomes SQL NULL, which is how an absent key clears its column; an empty
// text stays an empty text.
QVariant textParam(const QVariantMap& entry, const char* key) {
    const QVariant v = entry.value(QLatin1String(key));
    return v.isValid() && !v.isNull() ? QVariant(v.toString()) : QVariant();
}

LocalVideoItem itemFromRow(const QVariantMap& row) {
    const auto text = [&row](const char* name) {
        const QVariant v = row.value(QLatin1String(name));
        return v.isValid() ? v.toString() : QString();
    };
    LocalVideoItem item;
    item.md5 = text("md5");
    item.videoName = text("videoName");
    item.videoPath = text("videoPath");
    item.playTime = text("playTime");
    item.durationTime = text("durationTime");
    const QVariant updated = row.value("updateTime");
    // Without a valid value the date stays a null QDateTime, not the epoch.
    if (updated.isValid()) item.updateTime = QDateTime::fromMSecsSinceEpoch(updated.toLongLong());
    return item;
}

}  // namespace

// The folder and the name are joined as they are, so the folder path must end with a separator.
QString LocalVideoAccessor::defaultFilePath() {
    return Utils::ZvdDocumentPath() + QStringLiteral("localVideoPlayHistory.sqlite");
}

LocalVideoAccessor::LocalVideoAccessor(const QString& filePath) : m_db(std::make_unique<SqliteDatabase>()) {
    QString reason;
    m_open = HistoryDatabase::openWithSchema(*m_db, filePath, kCreateSchema, &reason);
    if (!m_open) qCWarning(lcHistory).noquote() << QStringLiteral("err:%1").arg(reason);
}

// Defined here because the unique_ptr needs the complete SqliteDatabase, which the header only
// declares.
LocalVideoAccessor::~LocalVideoAccessor() = default;

// Joins digest and size with a hyphen: digest "ab12" of a 2048-byte file gives "ab12-2048". A
// folder, a missing file or an empty digest gives no key, so unreadable files never share one.
std::optional<QString> LocalVideoAccessor::keyForFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) return std::nullopt;
    const std::optional<QString> digest = Utils::md5ForFileContent(path);
    if (!digest || digest->isEmpty()) return std::nullopt;
    return *digest + u'-' + QString::number(info.size());
}

void LocalVideoAccessor::updateLocalVideoPlayHistory(const QVariantMap& entry) {
    const QString md5 = entry.value("md5").toString();
    if (md5.isEmpty()) {
        qCWarning(lcHistory) << "local play history entry without a key not saved";
        return;
    }
    std::lock_guard lock(m_mutex);
    if (!m_open) return;
    const QVariant updated = entry.value("updateTime");
    // Stored as milliseconds since the epoch, the unit itemFromRow reads back; anything that is
    // not a valid date is stored as NULL.
    const QVariant updateTime =
        updated.canConvert<QDateTime>() && updated.toDateTime().isValid() ? QVariant(updated.toDateTime().toMSecsSinceEpoch())
                                                                          : QVariant();
    // Both statements below name these five columns first and in this order, so one list serves
    // both, with only the id or the md5 appended. Change the order in all three places together.
    const QVariantList values{textParam(entry, "name"), textParam(entry, "path"), textParam(entry, "playTime"),
                              textParam(entry, "durationTime"), updateTime};

    // The same ordering as in queryPlayHistoryByMD5, so a save changes the very row that a later
    // lookup returns.
    const std::optional<QVariant> id =
        m_db->queryValue(QStringLiteral("SELECT id FROM LocalVideoItem WHERE md5 = ? ORDER BY id LIMIT 1"), {md5});
    bool ok;
    if (id && id->isValid()) {
        ok = m_db->execute(QStringLiteral("UPDATE LocalVideoItem SET videoName = ?, videoPath = ?, playTime = ?, "
                                          "durationTime = ?, updateTime = ? WHERE id = ?"),
                           values + QVariantList{*id});
    } else {
        ok = m_db->execute(QStringLiteral("INSERT INTO LocalVideoItem (videoName, videoPath, playTime, durationTime, "
                                          "updateTime, md5) VALUES (?, ?, ?, ?, ?, ?)"),
                           values + QVariantList{md5});
    }
    if (!ok) qCWarning(lcHistory).noquote() << QStringLiteral("err:%1").arg(m_db->lastError());
}

std::optional<LocalVideoItem> LocalVideoAccessor::queryPlayHistoryByMD5(const QString& md5) {
    std::lock_guard lock(m_mutex);
    if (!m_open || md5.isEmpty()) return std::nullopt;
    const QList<QVariantMap> rows =
        m_db->query(QStringLiteral("SELECT * FROM LocalVideoItem WHERE md5 = ? ORDER BY id LIMIT 1"), {md5});
    if (rows.isEmpty()) return std::nullopt;
    return itemFromRow(rows.first());
}

// Deletes the rows only; the table stays ready for new saves.
void LocalVideoAccessor::clearPlayHistory() {
    std::lock_guard lock(m_mutex);
    if (!m_open) return;
    if (!m_db->execute(QStringLiteral("DELETE FROM LocalVideoItem"))) {
        qCWarning(lcHistory).noquote() << QStringLiteral("err:%1").arg(m_db->lastError());
    }
}

std::optional<QList<LocalVideoItem>> LocalVideoAccessor::localVideoPlayHistory() {
    std::lock_guard lock(m_mutex);
    if (!m_open) {
        qCWarning(lcHistory).noquote() << QStringLiteral("ERROR:%1").arg("the store is not open");
        return std::nullopt;
    }
    SqliteStatement statement = m_db->prepare(QStringLiteral("SELECT * FROM LocalVideoItem ORDER BY updateTime DESC, id DESC"));
    QList<LocalVideoItem> items;
    while (statement.isValid() && statement.step()) items << itemFromRow(statement.row());
    // step() ends the loop both at the last row and on an error, so the error has to be checked
    // afterwards. Otherwise a half-read list would pass for the whole history.
    if (!statement.isValid() || statement.hasError()) {
        qCWarning(lcHistory).noquote() << QStringLiteral("ERROR:%1").arg(m_db->lastError());
        return std::nullopt;
    }
    // May be empty: no history is an empty list, while a failed read is nullopt.
    return items;
}

// A passive checkpoint does not wait for other readers or writers; what it cannot copy stays in
// the log for a later one.
void LocalVideoAccessor::save() {
    std::lock_guard lock(m_mutex);
    if (m_open) m_db->execute(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
}
