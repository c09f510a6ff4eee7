/*
 * Finds an older product's download database, works out which of its rows are absent here and
 * moves their files and records into this program's folder and store. The work comes in two queued
 * steps: importFromOldApp() checks the folder, compares both databases and keeps the rows in
 * m_canMoveData, then startMove() walks those rows. setDefaultSelectedPath() has to come first,
 * because both steps test paths against that folder. Both run on one serial queue, so the row list
 * needs no lock, while the cancel flag and the moved count are atomics that other threads may
 * touch.
 */
#include "download/DownloadImportHelper.h"

#include "download/DownloadDataStore.h"
#include "download/DownloadDetails.h"
#include "download/DownloadManager.h"
#include "download/SerialQueue.h"
#include "foundation/Utils.h"
#include "platform/Dispatch.h"
#include "platform/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>


#include <algorithm>
#include <thread>

// Only declared here; the category is defined beside the download manager, so both log under one
// name.
Q_DECLARE_LOGGING_CATEGORY(lcDownload)

DownloadImportHelper::DownloadImportHelper(const QString& downloadFolder, DownloadDataStore* store)
    : m_downloadFolder(downloadFolder.endsWith(QLatin1Char('/')) ? downloadFolder : downloadFolder + QLatin1Char('/')),
      m_store(store),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("DownloadImportHelper"))) {}

// A move under way skips its remaining rows once the flag is set. The wait is needed because
// queued jobs hold `this`.
DownloadImportHelper::~DownloadImportHelper() {
    m_cancel = true;
    m_queue->waitIdle();
}

bool DownloadImportHelper::waitIdle(int timeoutMs) { return m_queue->waitIdle(timeoutMs); }

// The count starts again only here, so it runs on over several moves from the same offered folder.
void DownloadImportHelper::setDefaultSelectedPath(const QString& path) {
    m_defaultSelectedPath = path;
    m_movedFileNumber = 0;
}

QString DownloadImportHelper::downloadPathWithIdentifer(const QString& identifier) const {
    return downloadPathWithIdentifer(m_downloadFolder, identifier);
}

// Works on the path text alone: ".../com.ravlo.player/Download/" with the Wox identifier gives
// ".../tv.wox.mac/Download/". A folder without our identifier comes back unchanged.
QString DownloadImportHelper::downloadPathWithIdentifer(const QString& downloadFolder, const QString& identifier) {
    QString path = downloadFolder;
    return path.replace(QLatin1String(kOwnIdentifier), identifier);
}

QString DownloadImportHelper::velmMorvaneDownloadSqlitePath() const {
    return velmMorvaneDownloadPath() + QString::fromLatin1(DownloadDataStore::kFileName);
}

QString DownloadImportHelper::woxDownloadSqlitePath() const {
    return woxDownloadPath() + QString::fromLatin1(DownloadDataStore::kFileName);
}

QString DownloadImportHelper::velmDownloadSqlitePath() const {
    return m_downloadFolder + QString::fromLatin1(DownloadDataStore::kFileName);
}

// Compares components, not characters, so "/a/bc" is not within "/a/b", while "/a/b" is within
// itself. Links are not resolved, and an empty argument is within nothing.
bool DownloadImportHelper::isPathWithin(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty()) return false;
    const QStringList inner = QDir::cleanPath(QDir(path).absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList outer = QDir::cleanPath(QDir(folder).absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Has to precede std::equal(), which walks the whole of `outer` and would read past the end of
    // a shorter `inner`.
    if (outer.size() > inner.size()) return false;
    return std::equal(outer.begin(), outer.end(), inner.begin());
}

// Opens the file read-only, without creating it or switching it to WAL, so looking at a database
// leaves it as it was. A query without rows gives the same empty result as a file that cannot be
// opened.
std::optional<QList<DownloadImportHelper::Row>> DownloadImportHelper::dataFromDataBase(const QString& path,
                                                                                       const QString& sql) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    SqliteDatabase db;
    if (!db.open(path, SqliteDatabase::Options{.wal = false, .create = false, .readOnly = true})) return std::nullopt;
    QList<Row> rows;
    for (const QVariantMap& values : db.query(sql)) {
        Row row;
        // NULL columns are left out of the row, so contains() tells a NULL from an empty text.
        for (auto it = values.begin(); it != values.end(); ++it)
            if (!it.value().isNull()) row.insert(it.key(), it.value().toString());
        rows.append(row);
    }
    if (rows.isEmpty()) return std::nullopt;
    return rows;
}

// Older tvids 1, 2, 3 against our 2 leave the rows of 1 and 3.
std::optional<QList<DownloadImportHelper::Row>> DownloadImportHelper::canMoveData(
    const std::optional<QList<Row>>& oldData, const std::optional<QList<Row>>& newData) {
    // Without rows of our own there is nothing to compare with, so the older rows pass unfiltered,
    // even those without a tvid.
    if (!oldData || !newData) return oldData;
    QStringList known;
    for (const Row& r : *newData) known.append(r.value(QStringLiteral("ZTVID")));
    std::sort(known.begin(), known.end());
    QList<Row> out;
    for (const Row& r : *oldData) {
        if (!r.contains(QStringLiteral("ZTVID"))) continue;
        if (!std::binary_search(known.begin(), known.end(), r.value(QStringLiteral("ZTVID")))) out.append(r);
    }
    if (out.isEmpty()) return std::nullopt;
    return out;
}

// Builds the same kind of dictionary a new download request uses, so the store can make the record
// from it. Of the older file path only the last component is kept and put behind our folder.
QVariantMap DownloadImportHelper::taskForRow(const Row& row) const {
    const auto text = [&row](const char* column) { return row.value(QLatin1String(column)); };
    QVariantMap task{
        {TaskKey::kAlbumId, text("ZALBUMID")},
        {TaskKey::kName, text("ZALBUMNAME")},
        {TaskKey::kDefinite, text("ZDEFINITE")},
        {TaskKey::kTvId, text("ZTVID")},
        {TaskKey::kVid, text("ZVID")},
        {TaskKey::kPlayLength, int(Utils::integerReading(text("ZDURATION")))},
        {TaskKey::kVideoImage, text("ZPICURL")},
        {TaskKey::kDesc, text("ZVIDEODESC")},
        {TaskKey::kVideoOrder, text("ZVIDEOORDER")},
        {TaskKey::kCategoryId, text("ZCATEGORYID")},
        {TaskKey::kShortTitle, text("ZSHORTTITLE")},
        {TaskKey::kTvName, text("ZTVNAME")},
        {TaskKey::kFilePath, m_downloadFolder + QFileInfo(text("ZFILEPATH")).fileName()},
        {TaskKey::kDlsource, text("ZDLSOURCE")},
    };
    const QJsonDocument reservied = QJsonDocument::fromJson(text("ZRESERVIED").toUtf8());
    const QJsonObject object = reservied.isObject() ? reservied.object() : QJsonObject();
    task.insert(TaskKey::kVideoType, object.contains(QLatin1String("videoType")) ? object.value(QLatin1String("videoType")).toVariant() : QVariant(QString(QLatin1String(""))));
    task.insert(TaskKey::kTotalCount, object.contains(QLatin1String("totalCount")) ? object.value(QLatin1String("totalCount")).toVariant() : QVariant(QString(QLatin1String(""))));
    // Any state but completed becomes paused with a length of 0: a row with 300 of 1000 bytes
    // arrives as 0 of 1000 and begins again.
    const bool done = Utils::integerReading(text("ZCURRENTSTATUS")) == kDownloadCompleted;
    task.insert(TaskKey::kStatus, done ? int(kDownloadCompleted) : int(kDownloadPausedByUser));
    task.insert(TaskKey::kDownloadLen, done ? Utils::integerReading(text("ZDOWNLOADLEN")) : qint64(0));
    task.insert(TaskKey::kFileLen, Utils::integerReading(text("ZFILELEN")));
    return task;
}

bool DownloadImportHelper::isPathTaken(const QString& path) const {
    // A path without a file name is the folder itself; calling it taken makes freePathFor() choose
    // another.
    if (QFileInfo(path).fileName().isEmpty()) return true;
    for (const QString& suffix : {QString(), QStringLiteral(".temp"), QStringLiteral(".tqs")}) {
        if (QFileInfo::exists(path + suffix)) return true;
    }
    // A record can claim a path before any file stands there, so the disk alone does not settle
    // it.
    for (const DownloadDetailsPtr& d : m_store->allDownloadVideos()) {
        if (d->filePath() == path) return true;
    }
    return false;
}

QString DownloadImportHelper::freePathFor(const QVariantMap& task) const {
    const QString path = task.value(TaskKey::kFilePath).toString();
    if (!isPathTaken(path)) return path;
    // The name this program gives a new task, with a number while that is taken too.
    const QString named = m_downloadFolder + DownloadManager::fileNameForTask(task);
    QString candidate = named;
    for (int n = 2; isPathTaken(candidate); ++n) {
        // Cuts the four characters of ".rvf" and puts the number before the extension: "a.rvf" is
        // followed by "a-2.rvf", then "a-3.rvf". The name from fileNameForTask() therefore has to
        // end in a four-character extension.
        candidate = named.left(named.size() - 4) + QStringLiteral("-%1.rvf").arg(n);
    }
    return candidate;
}

void DownloadImportHelper::report(int result) {
    if (m_delegate) m_delegate->moveDataComplete(this, m_movedFileNumber, result);
}

// Accepts the offered folder or one above it, since the offered path must lie within the chosen
// one. The result is either a prepared row list, announced through dataPrepared(), or a report
// that nothing is left to move.
void DownloadImportHelper::importFromOldApp(const QString& chosenPath) {
    m_queue->post([this, chosenPath] {
        if (!isPathWithin(m_defaultSelectedPath, chosenPath)) {
            report(kResultRefused);
            return;
        }
        // The product is recognised by whose database path falls inside the offered folder.
        if (isPathWithin(velmMorvaneDownloadSqlitePath(), m_defaultSelectedPath)) {
            m_defaultSelectedSqlitePath = velmMorvaneDownloadSqlitePath();
        } else if (isPathWithin(woxDownloadSqlitePath(), m_defaultSelectedPath)) {
            m_defaultSelectedSqlitePath = woxDownloadSqlitePath();
        } else {
            return;
        }
        const auto own = dataFromDataBase(velmDownloadSqlitePath(), QStringLiteral("SELECT ZTVID FROM ZDOWNLOADDETAILS"));
        const auto old = dataFromDataBase(m_defaultSelectedSqlitePath, QStringLiteral("SELECT * FROM ZDOWNLOADDETAILS"));
        const auto toMove = canMoveData(old, own);
        m_canMoveData = toMove.value_or(QList<Row>());
        if (!m_canMoveData.isEmpty()) {
            // Nothing moves yet; the rows wait in m_canMoveData until startMove() is called.
            if (m_delegate) m_delegate->dataPrepared(this, quint64(m_canMoveData.size()));
            return;
        }
        // Every older video is here already: the older folder may go, but
        // only when each of its files is here too.
        if (old) {
            bool allHere = true;
            for (const Row& r : *old) {
                const QString oldFile = r.value(QStringLiteral("ZFILEPATH"));
                // A row whose file is already gone has nothing to lose, so it does not hold the
                // older folder back.
                if (oldFile.isEmpty() || !QFileInfo::exists(oldFile)) continue;
                if (!QFileInfo::exists(m_downloadFolder + QFileInfo(oldFile).fileName())) allHere = false;
            }
            if (allHere) QDir(m_defaultSelectedPath).removeRecursively();
        }
        report(kResultNothingToMove);
    });
}

void DownloadImportHelper::startMove() {
    m_queue->post([this] {
        // Cleared on the queue, so a move can run after an earlier one was cancelled.
        m_cancel = false;
        startMove(m_canMoveData);
    });
}

// Each row is turned into a task, given its path, has its file moved and then gets its record. The
// file goes before the record, so a file that cannot be moved leaves no record pointing at
// nothing. Failures are collected row by row and do not stop the others.
void DownloadImportHelper::startMove(const QList<Row>& rows) {
    if (rows.isEmpty()) {
        report(kResultRefused);
        return;
    }
    bool allMoved = true;
    m_notImported.clear();
    m_olderFolderKept = false;
    for (int i = 0; i < rows.size(); ++i) {
        // Passing over the rest, rather than returning, still reaches the save() below, which
        // keeps the rows already brought in.
        if (m_cancel) continue;
        const Row& row = rows.at(i);
        QVariantMap task = taskForRow(row);
        if (m_rowDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_rowDelayMs));
        const QString oldPath = row.value(QStringLiteral("ZFILEPATH"));
        // Only files of the older folder are moved, and only into ours.
        const bool oldInside = !oldPath.isEmpty() && isPathWithin(oldPath, m_defaultSelectedPath);
        const bool oldExists = !oldPath.isEmpty() && QFileInfo(oldPath).isFile();
        // A record without a file to bring gets a path of its own: never the
        // folder itself, nor a file another download has here.
        if (!oldExists) task.insert(TaskKey::kFilePath, freePathFor(task));
        const QString newPath = task.value(TaskKey::kFilePath).toString();
        if (!oldExists && task.value(TaskKey::kStatus).toInt() == kDownloadCompleted) {
            // Finished there, but its file is gone: listed as failed so it can be
            // fetched again, never as finished; the import did not take it.
            task.insert(TaskKey::kStatus, int(kDownloadFailed));
            task.insert(TaskKey::kDownloadLen, qint64(0));
            bool duplicate = false;
            m_store->createDownloadDetails(task, &duplicate);
            if (m_delegate) m_delegate->moveData(this, quint64(i + 1), quint64(rows.size()));
            notImported(row, QStringLiteral("文件已不存在，已列为离线失败"));
            allMoved = false;
            continue;
        }
        if (oldExists) {
            if (!oldInside || QFileInfo(newPath).fileName().isEmpty()) {
                notImported(row, QStringLiteral("文件不在旧版的离线文件夹中"));
                allMoved = false;
                continue;
            }
            // A file already at the target is never overwritten: the row is refused, and unlike a
            // row without a file it gets no other name.
            if (QFileInfo::exists(newPath) || !QFile::rename(oldPath, newPath)) {
                qCWarning(lcDownload).noquote() << "import: cannot move" << oldPath << "to" << newPath;
                notImported(row, QFileInfo::exists(newPath) ? QStringLiteral("离线文件夹中已有同名文件")
                                                            : QStringLiteral("文件无法移入离线文件夹"));
                allMoved = false;
                continue;
            }
        }
        // Counts unfinished rows that had no file to bring as well, but not finished ones whose
        // file was lost.
        ++m_movedFileNumber;
        bool duplicate = false;
        m_store->createDownloadDetails(task, &duplicate);
        // Tells the row's position, not the number moved. If the second of three files cannot be
        // moved, the delegate hears 1 of 3 and then 3 of 3.
        if (m_delegate) m_delegate->moveData(this, quint64(i + 1), quint64(rows.size()));
    }
    // The records are in our file before the older folder goes and the end is
    // told: a program that ends then keeps what was moved.
    m_store->save();
    // A cancelled move keeps the older folder and reports no end.
    if (m_cancel) return;
    if (allMoved) {
        // Reached only when no row was held back, because the folder may still contain the files
        // of those rows. A failed removal is reported as partly done, and olderFolderKept() tells
        // that case from missing rows.
        m_olderFolderKept = !QDir(m_defaultSelectedPath).removeRecursively();
        report(m_olderFolderKept ? kResultPartly : kResultMoved);
    } else {
        report(kResultPartly);
    }
}

void DownloadImportHelper::notImported(const Row& row, const QString& reason) {
    // The user needs something to recognise the row by: the video's name, else the album's, else
    // the file name.
    QString name = row.value(QStringLiteral("ZTVNAME"));
    if (name.isEmpty()) name = row.value(QStringLiteral("ZALBUMNAME"));
    if (name.isEmpty()) name = QFileInfo(row.value(QStringLiteral("ZFILEPATH"))).fileName();
    m_notImported.append({name, reason});
}
