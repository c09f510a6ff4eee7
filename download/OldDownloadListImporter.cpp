/*
 * Moves the download list of an older database file into the current one. run opens the file
 * read-only, walks its tables in name order, has taskForRow turn each usable row into a task
 * dictionary, and hands the tasks over one table at a time through the prepare hook. Album
 * information comes from a second hook and is reused while consecutive rows share an album. A row
 * that cannot be completed ends the run and keeps the file, so the next run begins again at the
 * first table.
 */
#include "download/OldDownloadListImporter.h"

#include "platform/NumberValues.h"
#include "download/DownloadDetails.h"
#include "platform/Sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDownload)

namespace {
// Brings an album id to text whether the JSON holds 123 or "123", so it can be compared with the
// text column. A value that yields no id gives an empty string, which matches no row because rows
// without an album id are skipped earlier.
QString idText(const QJsonValue& v) {
    if (v.isDouble()) {
        const auto n = Numbers::integerOf<qint64>(v.toDouble());
        return n ? QString::number(*n) : QString();
    }
    return v.toString();
}
}  // namespace

QString OldDownloadListImporter::quotedIdentifier(const QString& name) {
    QString quoted = name;
    // Inner quotes are doubled before the outer ones are added; the other way round the outer pair
    // would be doubled as well.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

std::optional<QVariantMap> OldDownloadListImporter::taskForRow(const Row& row, const QJsonObject& info) const {
    const QJsonObject album = info.value(QLatin1String("album")).toObject();
    // A missing album object reads as an empty one, so it fails the category check as well. The
    // caller takes nullopt as the signal to stop the whole import.
    if (info.isEmpty() || !album.contains(QLatin1String("category_id")) || !info.contains(QLatin1String("name")))
        return std::nullopt;
    // Album "100", tvid "200" and definite 2 give "100-200-2.rvf" directly after the folder, which
    // is why the folder must end with a slash.
    const QString filePath =
        m_hooks.downloadFolder + QStringLiteral("%1-%2-%3.rvf").arg(row.albumId, row.tvId).arg(row.definite);
    // A finished row whose file is gone is listed as failed, never as finished.
    int status = kDownloadDownloading;
    if (row.status != 0) status = QFileInfo::exists(filePath) ? int(kDownloadCompleted) : int(kDownloadFailed);
    QVariantMap task{
        {TaskKey::kAlbumId, row.albumId},
        {TaskKey::kTvId, row.tvId},
        {TaskKey::kVid, row.vid},
        {TaskKey::kDefinite, row.definite},
        // A name the old list never had is no reason to lose the download.
        {TaskKey::kTvName, row.tvNameNull ? QString(QLatin1String("")) : row.tvName},
        {TaskKey::kStatus, status},
        {TaskKey::kFileLen, row.fileLen},
        {TaskKey::kDownloadLen, row.downloadLen},
        {TaskKey::kPlayLength, row.playLength},
        {QStringLiteral("addTime"), row.addTime},
        {TaskKey::kFilePath, filePath},
        {TaskKey::kDlsource, QStringLiteral("5")},
        {TaskKey::kCategoryId, album.value(QLatin1String("category_id")).toVariant()},
        {TaskKey::kName, info.value(QLatin1String("name")).toVariant()},
    };
    const QJsonValue sourceCode = album.value(QLatin1String("source_code"));
    // The code may be a number or text; 0, "0" and text that is no number all count as not dated.
    const bool dated = (sourceCode.isString() ? sourceCode.toString().toLongLong() : NumberValues::numberIn(sourceCode).value_or(0)) != 0;
    if (dated) {
        QString order = row.tvName;
        // For a dated album the order comes from the name: "2014-05-01 Title" becomes "20140501
        // Title" and is cut at the first space to "20140501".
        order.remove(QLatin1Char('-'));
        const qsizetype space = order.indexOf(QLatin1Char(' '));
        if (space >= 0) order.truncate(space);
        task.insert(TaskKey::kVideoOrder, order);
        qCInfo(lcDownload).noquote() << "source code =" << album.value(QLatin1String("source_code")).toVariant().toString();
    } else {
        const QJsonArray episodes = info.value(QLatin1String("video_list")).toObject().value(QLatin1String("video")).toArray();
        for (const QJsonValue& v : episodes) {
            const QJsonObject e = v.toObject();
            // The first episode with the row's vid supplies the order and the optional title and
            // image. Without a match the task goes on without them.
            if (e.value(QLatin1String("vid")).toString() != row.vid) continue;
            task.insert(TaskKey::kVideoOrder, e.value(QLatin1String("video_order")).toVariant());
            if (e.contains(QLatin1String("short_title"))) task.insert(TaskKey::kShortTitle, e.value(QLatin1String("short_title")).toVariant());
            if (e.contains(QLatin1String("video_image"))) task.insert(TaskKey::kVideoImage, e.value(QLatin1String("video_image")).toVariant());
            break;
        }
    }
    return task;
}

void OldDownloadListImporter::run() {
    const QString path = m_hooks.downloadFolder + QString::fromLatin1(kFileName);
    if (!QFile::exists(path)) {
        qCInfo(lcDownload) << "NO DATABASE FILE TO IMPORT";
        return;
    }
    SqliteDatabase db;
    if (!db.open(path, SqliteDatabase::Options{.wal = false, .create = false, .readOnly = true})) {
        qCWarning(lcDownload) << "Failed to open database";
        return;
    }
    const QList<QVariantMap> schema = db.query(QStringLiteral("select * from sqlite_master where type='table' order by name;"));
    int tables = 0;
    bool takenOver = true;
    bool stopped = false;
    for (const QVariantMap& entry : schema) {
        if (stopped) break;
        // Counted before the table is read; a file with no tables at all is kept.
        ++tables;
        const QString name = entry.value(QStringLiteral("name")).toString();
        qCInfo(lcDownload).noquote() << "name:" << name;
        // The name comes from the file: quoted as an identifier, never as SQL.
        SqliteStatement rows = db.prepare(QStringLiteral("SELECT * FROM ") + quotedIdentifier(name));
        if (!rows.isValid()) continue;
        QVariantList tasks;
        QJsonObject kept;
        while (rows.step()) {
            Row row;
            const int columns = rows.columnCount();
            // Columns are read by position, and a table with fewer of them yields empty text or 0
            // in place of a read past the end.
            const auto text = [&](int i) { return i < columns ? rows.columnText(i) : QString(); };
            const auto integer = [&](int i) { return i < columns ? rows.columnInt64(i) : qint64(0); };
            row.albumId = text(0);
            row.tvId = text(1);
            row.vid = text(2);
            // A row lacking one of its three ids is passed over without stopping the import.
            if (row.albumId.isEmpty() || row.tvId.isEmpty() || row.vid.isEmpty()) continue;
            row.definite = integer(3);
            row.tvNameNull = columns <= 4 || rows.columnIsNull(4);
            row.tvName = text(4);
            row.status = integer(5);
            row.fileLen = integer(6);
            row.downloadLen = integer(7);
            row.playLength = integer(8);
            row.addTime = integer(9);
            // The album service is asked only when the album changes, so ten rows of one album in
            // sequence need one query. The old object is cleared first, so a failed lookup cannot
            // lend a row another album's data.
            if (kept.isEmpty() || idText(kept.value(QLatin1String("id"))) != row.albumId) {
                kept = QJsonObject();
                if (m_hooks.albumInfo) {
                    if (const auto info = m_hooks.albumInfo(row.albumId)) kept = *info;
                }
            }
            const std::optional<QVariantMap> task = taskForRow(row, kept);
            if (!task) {
                // Without the album's information the row cannot be made:
                // the list stays for the next start.
                qCWarning(lcDownload).noquote()
                    << QStringLiteral("import from Old DB  exception: %1, %2")
                           .arg(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("no album information for %1").arg(row.albumId));
                stopped = true;
                break;
            }
            tasks.append(*task);
        }
        // A table that stopped halfway hands over nothing, but the tables before it already have.
        // prepare must therefore expect the same tasks again in a later run.
        if (!stopped && !tasks.isEmpty() && m_hooks.prepare) {
            if (!m_hooks.prepare(QVariantMap{{QStringLiteral("task"), tasks}, {QStringLiteral("isFromOldDB"), true}}))
                takenOver = false;
        }
    }
    db.close();
    // The list goes only once every one of its tasks is here.
    if (tables == 0 || stopped || !takenOver) {
        if (!takenOver) qCInfo(lcDownload) << "down.db kept: its tasks were not all taken over";
        return;
    }
    QFile file(path);
    // A failed removal is only logged, so the next run finds the list and imports it again.
    if (!file.remove()) qCWarning(lcDownload).noquote() << QStringLiteral("DELETE FILE ERROR %1").arg(file.errorString());
}
