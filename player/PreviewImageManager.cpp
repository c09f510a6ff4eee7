/*
 * Keeps a SQLite table that tells which sprite of which video lies under which file name. The
 * three operations on the table take the mutex and then go through ensureOpen(), which opens the
 * store on first use and must run under that lock. Ids and names are matched against patterns
 * before they become part of a path, both when a record is written and when the purge reads it
 * back. No image is written here; the purge deletes image files together with their rows.
 */
#include "player/PreviewImageManager.h"

#include "player/PlayerLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The upsert in updatePreviewImage() names (tvid, imageIndex) as its conflict target, so it
// depends on this primary key.
const QString kSchema = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS PreviewImage ("
    " tvid TEXT NOT NULL, imageIndex INTEGER NOT NULL, url TEXT, count INTEGER, imageName TEXT,"
    " date INTEGER NOT NULL, PRIMARY KEY (tvid, imageIndex))");

PreviewImage recordOf(const QVariantMap& row) {
    PreviewImage record;
    record.tvid = row.value(QStringLiteral("tvid")).toString();
    record.imageIndex = row.value(QStringLiteral("imageIndex")).toInt();
    record.url = row.value(QStringLiteral("url")).toString();
    record.count = row.value(QStringLiteral("count")).toInt();
    record.imageName = row.value(QStringLiteral("imageName")).toString();
    // Milliseconds since the epoch in UTC, the unit in which updatePreviewImage() writes the date
    // and the purge compares it.
    record.date = QDateTime::fromMSecsSinceEpoch(row.value(QStringLiteral("date")).toLongLong(), Qt::UTC);
    return record;
}

}  // namespace

PreviewImageManager::PreviewImageManager(QString folder, Clock clock)
    : m_folder(std::move(folder)), m_clock(std::move(clock)) {
    // Paths are made by plain concatenation, so the separator has to be there.
    if (!m_folder.endsWith(QLatin1Char('/'))) m_folder += QLatin1Char('/');
}

PreviewImageManager::~PreviewImageManager() = default;

QDateTime PreviewImageManager::now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

bool PreviewImageManager::isValidVideoId(const QString& tvid) {
    // Neither "/" nor "." fits the pattern, so an id cannot lead out of the folder. "%" does not
    // fit either, which keeps the chained arg() calls in imageName() from replacing anything
    // inside the id.
    static const QRegularExpression kSafe(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return kSafe.match(tvid).hasMatch();
}

QString PreviewImageManager::imageName(const QString& tvid, int index) {
    if (!isValidVideoId(tvid) || index < 0) return QString();
    // Indexes count from 0 and file names from 1: "abc" with index 0 gives "abc_1.jpg".
    return QStringLiteral("%1_%2.jpg").arg(tvid).arg(index + 1);
}

QString PreviewImageManager::filePath(const QString& name) const {
    // The id part may hold underscores itself: "a_b_12.jpg" is id "a_b" and number 12.
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z0-9_-]{1,64}_[0-9]{1,9}\\.jpg$"));
    if (!kName.match(name).hasMatch()) return QString();
    return m_folder + name;
}

bool PreviewImageManager::ensureOpen() {
    if (m_db.isOpen()) return true;
    // The file and the in-memory fallback get one attempt between them; if both fail, later calls
    // return false at once.
    if (m_tried) return false;
    m_tried = true;
    const auto schema = [](SqliteDatabase& db) { return db.executeScript(kSchema); };
    SqliteDatabase::Options options;
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(m_folder);
    if (m_db.openStore(sqlitePath(), options, {schema})) return true;
    qCWarning(lcPlayer).noquote() << QStringLiteral("err:%1").arg(m_db.lastError());
    // Without its file the store still answers, for this run only.
    options.wal = false;
    // The in-memory database starts empty, so the schema has to run again; write-ahead logging
    // needs a file and is off.
    return m_db.openStore(QStringLiteral(":memory:"), options, {schema});
}

void PreviewImageManager::updatePreviewImage(const PreviewImage& record) {
    if (!isValidVideoId(record.tvid) || filePath(record.imageName).isEmpty() || record.imageIndex < 0) {
        qCWarning(lcPlayer) << "preview image record refused:" << record.tvid << record.imageName;
        return;
    }
    std::lock_guard lock(m_mutex);
    if (!ensureOpen()) return;
    // Writing an existing pair again also renews its date, which restarts its seven days.
    m_db.execute(QStringLiteral("INSERT INTO PreviewImage (tvid, imageIndex, url, count, imageName, date)"
                                " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (tvid, imageIndex) DO UPDATE SET"
                                " url = excluded.url, count = excluded.count, imageName = excluded.imageName,"
                                " date = excluded.date"),
                 {record.tvid, record.imageIndex, record.url, record.count, record.imageName,
                  now().toMSecsSinceEpoch()});
}

std::optional<QList<PreviewImage>> PreviewImageManager::getPreviewImageByTVID(const QString& tvid) {
    if (!isValidVideoId(tvid)) return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (!ensureOpen()) return std::nullopt;
    const QList<QVariantMap> rows = m_db.query(
        QStringLiteral("SELECT tvid, imageIndex, url, count, imageName, date FROM PreviewImage WHERE tvid = ?"
                       " ORDER BY imageIndex ASC"),
        {tvid});
    if (rows.isEmpty()) return std::nullopt;
    QList<PreviewImage> records;
    for (const QVariantMap& row : rows) records.append(recordOf(row));
    // With count 3, rows 0 and 2 fail here because there are two of them. Rows 0, 1 and 3 pass
    // here and fail in the loop, where position 2 holds index 3.
    if (records.first().count != records.size()) return std::nullopt;
    // Sprite n must be the n-th record, or a gap would shift the later ones.
    for (int i = 0; i < records.size(); ++i) {
        if (records.at(i).imageIndex != i) return std::nullopt;
    }
    return records;
}

void PreviewImageManager::deleteOutofDataPreviewImages() {
    std::lock_guard lock(m_mutex);
    if (!ensureOpen()) return;
    // The comparison is strict, so a record exactly seven days old stays.
    const qint64 limit = now().addSecs(-kKeepSeconds).toMSecsSinceEpoch();
    const QList<QVariantMap> rows = m_db.query(
        QStringLiteral("SELECT tvid, imageIndex, url, count, imageName, date FROM PreviewImage WHERE date < ?"),
        {limit});
    for (const QVariantMap& row : rows) {
        const PreviewImage record = recordOf(row);
        const QString path = filePath(record.imageName);
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            QFile file(path);
            if (!file.remove()) {
                qCWarning(lcPlayer).noquote() << QStringLiteral("DELETE FILE ERROR %1").arg(file.errorString());
                continue;
            }
        }
        // The row goes after its file. If the process ends in between, the next purge finds a row
        // without a file and drops it; the other order could leave a file that no row leads to.
        m_db.execute(QStringLiteral("DELETE FROM PreviewImage WHERE tvid = ? AND imageIndex = ?"),
                     {record.tvid, record.imageIndex});
    }
}
