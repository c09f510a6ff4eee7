/*
 * Keeps the download records in memory and mirrors them to a SQLite table. Opening brings the
 * schema up to date and loads each row into a shared DownloadDetails; after that, lookups filter
 * m_records under m_mutex and sort the resulting list without touching the database. A change to
 * m_records is paired with a task posted to m_writer, and after opening SQL runs only in those
 * tasks. The column list, the row values and the reads by position must keep one common order. If
 * the file can't be opened, m_db stays null and the posted tasks do nothing.
 */
#include "download/DownloadDataStore.h"

#include "download/SerialQueue.h"
#include "foundation/Utils.h"
#include "platform/Sqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDownloadStore, "mc.download.store")

namespace {

// Dates are kept as seconds since 2001-01-01 00:00:00 UTC, as the older products kept them.
const QDateTime& referenceDate() {
    // A function-local static is built once, on first use, even when several threads get here
    // together.
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}

// Milliseconds divided by 1000 keep the fraction: 2001-01-01 00:01:00.500 UTC is stored as 60.5.
// An invalid date is stored as 0, which fromStoredDate reads back as the reference date itself,
// not as an invalid one.
double toStoredDate(const QDateTime& when) {
    return when.isValid() ? double(referenceDate().msecsTo(when)) / 1000.0 : 0.0;
}

QDateTime fromStoredDate(double seconds) { return referenceDate().addMSecs(qint64(seconds * 1000.0)); }

// An integer value of a number or a text; 0 for anything else.
qint64 integerValue(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return 0;
    // Text takes its own path, so how digits in a string are read is decided by
    // Utils::integerReading and not by QVariant's conversion.
    if (v.typeId() == QMetaType::QString) return Utils::integerReading(v.toString());
    if (v.typeId() == QMetaType::QByteArray) return Utils::integerReading(QString::fromUtf8(v.toByteArray()));
    bool ok = false;
    const qint64 value = v.toLongLong(&ok);
    return ok ? value : 0;
}

// The position of a name here is its column index in openFile and its place in rowValues: ZALBUMID
// is 1, ZADDTIME is 19. A new column needs a change in both, in kColumnTypes and in the
// placeholders of writeRow.
const char* const kColumns =
    "Z_PK, ZALBUMID, ZALBUMNAME, ZCATEGORYID, ZCURRENTSTATUS, ZDEFINITE, ZDOWNLOADLEN, ZDURATION, ZFILELEN, "
    "ZPICURL, ZRESERVIED, ZSHORTTITLE, ZTVID, ZTVNAME, ZVID, ZVIDEODESC, ZVIDEOORDER, ZFILEPATH, ZDLSOURCE, ZADDTIME";

struct ColumnType {
    const char* name;
    const char* type;
};
// Z_PK is left out because createSchema declares it itself as the primary key. ZDURATION has no
// declared type, so SQLite applies no conversion and a number stays a number and a text stays a
// text.
const ColumnType kColumnTypes[] = {
    {"ZALBUMID", "VARCHAR"},    {"ZALBUMNAME", "VARCHAR"}, {"ZCATEGORYID", "INTEGER"}, {"ZCURRENTSTATUS", "INTEGER"},
    {"ZDEFINITE", "INTEGER"},   {"ZDOWNLOADLEN", "INTEGER"}, {"ZDURATION", ""},        {"ZFILELEN", "INTEGER"},
    {"ZPICURL", "VARCHAR"},     {"ZRESERVIED", "VARCHAR"}, {"ZSHORTTITLE", "VARCHAR"}, {"ZTVID", "VARCHAR"},
    {"ZTVNAME", "VARCHAR"},     {"ZVID", "VARCHAR"},       {"ZVIDEODESC", "VARCHAR"},  {"ZVIDEOORDER", "INTEGER"},
    {"ZFILEPATH", "VARCHAR"},   {"ZDLSOURCE", "VARCHAR"},  {"ZADDTIME", "TIMESTAMP"},
};

// A file an earlier version wrote keeps its rows; the attributes it lacks
// are added as empty columns.
bool createSchema(SqliteDatabase& db) {
    QString create = QStringLiteral("CREATE TABLE IF NOT EXISTS ZDOWNLOADDETAILS (Z_PK INTEGER PRIMARY KEY");
    for (const ColumnType& c : kColumnTypes) create += QStringLiteral(", %1 %2").arg(QLatin1String(c.name), QLatin1String(c.type));
    if (!db.executeScript(create + QStringLiteral(");"))) return false;
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so its real columns are read
    // back and compared. Names are upper-cased because SQLite ignores their case, and adding
    // "ZTVID" beside "ztvid" would fail as a duplicate.
    QSet<QString> present;
    for (const QVariantMap& row : db.query(QStringLiteral("PRAGMA table_info(ZDOWNLOADDETAILS)")))
        present.insert(row.value(QStringLiteral("name")).toString().toUpper());
    for (const ColumnType& c : kColumnTypes) {
        if (present.contains(QLatin1String(c.name))) continue;
        if (!db.execute(QStringLiteral("ALTER TABLE ZDOWNLOADDETAILS ADD COLUMN %1 %2").arg(QLatin1String(c.name), QLatin1String(c.type))))
            return false;
    }
    // The index has to come last: in an existing file ZTVID may only have been added by the loop
    // above.
    return db.executeScript(QStringLiteral("CREATE INDEX IF NOT EXISTS ZDOWNLOADDETAILS_ZTVID_INDEX ON ZDOWNLOADDETAILS (ZTVID);"));
}

// A null string becomes SQL NULL while an empty one stays an empty text; the text helper in
// openFile makes the same distinction on the way back.
QVariant textOrNull(const QString& s) { return s.isNull() ? QVariant() : QVariant(s); }

// Values stand in the order of kColumns. A length that was never set is written as NULL and not as
// 0, so "unknown" and "zero bytes" remain different after a reload.
QVariantList rowValues(const DownloadDetails& d) {
    return QVariantList{d.storeId(),
                        textOrNull(d.albumId()),
                        textOrNull(d.albumName()),
                        d.categoryId(),
                        d.currentStatus(),
                        d.definite(),
                        d.downloadLenValue().isValid() ? QVariant(d.downloadLen()) : QVariant(),
                        d.duration(),
                        d.fileLenValue().isValid() ? QVariant(d.fileLen()) : QVariant(),
                        textOrNull(d.picURL()),
                        textOrNull(d.reservied()),
                        textOrNull(d.shortTitle()),
                        textOrNull(d.tvid()),
                        textOrNull(d.tvName()),
                        textOrNull(d.vid()),
                        textOrNull(d.videoDesc()),
                        d.videoOrder(),
                        textOrNull(d.filePath()),
                        textOrNull(d.dlsource()),
                        toStoredDate(d.addTime())};
}

// Records live on the main thread, whichever thread made them, so views may
// use them as the context of their connections.
void adoptByMainThread(DownloadDetails& d) {
    // QObject lets an object be pushed to another thread only from the thread it lives in, so this
    // is called right after construction, on the creating thread. Without an application object
    // the record stays where it was made.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (d.thread() != app->thread()) d.moveToThread(app->thread());
    }
}

// Album names decide only between records with exactly the same add time.
bool byAddTimeThenAlbum(const DownloadDetailsPtr& a, const DownloadDetailsPtr& b) {
    const QDateTime ta = a->addTime(), tb = b->addTime();
    if (ta != tb) return ta < tb;
    return a->albumName() < b->albumName();
}

}  // namespace

DownloadDataStore::DownloadDataStore(const QString& downloadFolder)
    : m_path(QDir(downloadFolder).filePath(QString::fromLatin1(kFileName))),
      m_writer(std::make_unique<SerialQueue>(QStringLiteral("DownloadDataStore"))) {
    // Runs on the constructing thread, before a task can have been posted, so the database is
    // never used from two threads at once.
    openFile();
}

DownloadDataStore::~DownloadDataStore() {
    save();
    // The queued tasks capture this and use m_db and m_pendingDeletes. m_pendingDeletes is
    // declared after m_writer and would be destroyed before it, so the queue is ended here while
    // both still exist.
    m_writer.reset();
}

void DownloadDataStore::openFile() {
    auto db = std::make_unique<SqliteDatabase>();
    SqliteDatabase::Options options;
    if (!db->openStore(m_path, options, {createSchema})) {
        qCWarning(lcDownloadStore).noquote() << "Open database failed Reason:" << db->lastError();
        // m_db is still null here, which is what isOpen and the writer tasks test; m_records stays
        // empty and ids start at 1.
        return;
    }
    // Reading in key order gives m_records a fixed order after each start, and the stable sorts
    // fall back on that order for equal records.
    SqliteStatement statement = db->prepare(QStringLiteral("SELECT %1 FROM ZDOWNLOADDETAILS ORDER BY Z_PK")
                                                .arg(QLatin1String(kColumns)));
    std::lock_guard lock(m_mutex);
    while (statement.step()) {
        auto d = std::make_shared<DownloadDetails>();
        adoptByMainThread(*d);
        d->setStoreId(statement.columnInt64(0));
        const auto text = [&statement](int i) { return statement.columnIsNull(i) ? QString() : statement.columnText(i); };
        d->setAlbumId(text(1));
        d->setAlbumName(text(2));
        d->setCategoryId(statement.columnInt64(3));
        d->setCurrentStatus(int(statement.columnInt64(4)));
        d->setDefinite(statement.columnInt64(5));
        // A NULL length is skipped so that the record's value stays unset; setting 0 would turn it
        // into a known length.
        if (!statement.columnIsNull(6)) d->setDownloadLen(statement.columnInt64(6));
        d->setDuration(statement.column(7));
        if (!statement.columnIsNull(8)) d->setFileLen(statement.columnInt64(8));
        d->setPicURL(text(9));
        d->setReservied(text(10));
        d->setShortTitle(text(11));
        d->setTvid(text(12));
        d->setTvName(text(13));
        d->setVid(text(14));
        d->setVideoDesc(text(15));
        d->setVideoOrder(statement.columnInt64(16));
        d->setFilePath(text(17));
        d->setDlsource(text(18));
        d->setAddTime(fromStoredDate(statement.columnDouble(19)));
        // The next id is one above the highest loaded: rows 1, 2 and 7 give 8. The gaps are not
        // filled again.
        m_nextId = std::max(m_nextId, d->storeId() + 1);
        m_records.append(d);
    }
    // Moving the pointer leaves the database object at its address, so the statement still refers
    // to a living object until it goes out of scope.
    m_db = std::move(db);
}

bool DownloadDataStore::isOpen() const {
    std::lock_guard lock(m_mutex);
    return m_db != nullptr;
}

// An empty function puts the system clock back, because createDownloadDetails tests m_clock before
// calling it.
void DownloadDataStore::setClock(std::function<QDateTime()> clock) {
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

// Only keys present in the task are written. QJsonObject keeps its keys sorted, so a type of 1 and
// a count of 24 give {"totalCount":24,"videoType":1} whatever the order of insertion.
QString DownloadDataStore::reserviedFromTask(const QVariantMap& task) {
    QJsonObject object;
    if (task.contains(TaskKey::kVideoType)) object.insert("videoType", QJsonValue::fromVariant(task.value(TaskKey::kVideoType)));
    if (task.contains(TaskKey::kTotalCount)) object.insert("totalCount", QJsonValue::fromVariant(task.value(TaskKey::kTotalCount)));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Missing texts become null strings and missing integers 0. The store id is not set here;
// createDownloadDetails assigns it before the record is written.
DownloadDetailsPtr DownloadDataStore::detailsFromTask(const QVariantMap& task, const QDateTime& addTime) {
    auto d = std::make_shared<DownloadDetails>();
    adoptByMainThread(*d);
    const auto text = [&task](const char* key) {
        const QVariant v = task.value(QLatin1String(key));
        return v.isValid() ? v.toString() : QString();
    };
    d->setAlbumId(text(TaskKey::kAlbumId));
    d->setAlbumName(text(TaskKey::kName));
    d->setDefinite(integerValue(task.value(TaskKey::kDefinite)));
    d->setTvid(text(TaskKey::kTvId));
    d->setVid(text(TaskKey::kVid));
    d->setDuration(task.value(TaskKey::kPlayLength));
    d->setPicURL(text(TaskKey::kVideoImage));
    d->setVideoDesc(text(TaskKey::kDesc));
    d->setVideoOrder(integerValue(task.value(TaskKey::kVideoOrder)));
    d->setCategoryId(integerValue(task.value(TaskKey::kCategoryId)));
    d->setShortTitle(text(TaskKey::kShortTitle));
    d->setTvName(text(TaskKey::kTvName));
    d->setFilePath(text(TaskKey::kFilePath));
    d->setDlsource(text(TaskKey::kDlsource));
    d->setReservied(reserviedFromTask(task));
    // A task without a status starts as waiting; the lengths below are set only when the task has
    // them, so otherwise they remain unset.
    d->setCurrentStatus(task.contains(TaskKey::kStatus) ? int(integerValue(task.value(TaskKey::kStatus))) : kDownloadWaiting);
    if (task.contains(TaskKey::kDownloadLen)) d->setDownloadLen(integerValue(task.value(TaskKey::kDownloadLen)));
    if (task.contains(TaskKey::kFileLen)) d->setFileLen(integerValue(task.value(TaskKey::kFileLen)));
    d->setAddTime(addTime);
    return d;
}

DownloadDetailsPtr DownloadDataStore::createDownloadDetails(const QVariantMap& task, bool* isDuplicate) {
    // The lock is held from the lookup to the append, so two threads bringing the same tv_id end
    // up with one record. The lookup locks again inside filtered, which works because the mutex is
    // recursive.
    std::lock_guard lock(m_mutex);
    const DownloadDetailsList existing = queryVideosEntityWithTVID(task.value(TaskKey::kTvId).toString());
    if (!existing.isEmpty()) {
        if (isDuplicate) *isDuplicate = true;
        // The existing record is returned unchanged: other values in the task are not copied into
        // it. Only the tvid is compared, not the album.
        return existing.first();
    }
    // The true instant; the page shows it in local time.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
    DownloadDetailsPtr d = detailsFromTask(task, now);
    d->setStoreId(m_nextId++);
    m_records.append(d);
    writeRow(d);
    return d;
}

void DownloadDataStore::writeRow(const DownloadDetailsPtr& record) {
    // The values are copied on the calling thread, so the task writes the record as it was at this
    // call, even if it changes before the queue reaches it. Callers hold m_mutex, which makes the
    // queue order match the order of changes in memory.
    const QVariantList values = rowValues(*record);
    m_writer->post([this, values] {
        if (!m_db) return;
        retryDeletes();
        // Z_PK is the conflict key, so one statement serves both a new record and a changed one: a
        // row with the same id is replaced as a whole.
        if (!m_db->execute(QStringLiteral("INSERT OR REPLACE INTO ZDOWNLOADDETAILS (%1) VALUES "
                                          "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                               .arg(QLatin1String(kColumns)),
                           values)) {
            qCWarning(lcDownloadStore).noquote() << "Error(saveDB)" << m_db->lastError();
        }
    });
}

// Uses m_db without a test, so the calling task has to check it first. A failure is reported to
// the caller, which keeps the id in m_pendingDeletes.
bool DownloadDataStore::deleteRowNow(qint64 storeId) {
    if (m_db->execute(QStringLiteral("DELETE FROM ZDOWNLOADDETAILS WHERE Z_PK = ?"), {storeId})) return true;
    qCWarning(lcDownloadStore).noquote() << "Error(saveDB)" << m_db->lastError();
    return false;
}

void DownloadDataStore::retryDeletes() {
    // A deletion the disk refused (full) is tried again before every later
    // write, so a deleted row never comes back at the next start.
    std::vector<qint64> still;
    // Ids that fail again are collected apart, so the list is not altered while it is walked.
    // Since m_nextId only grows, a late deletion can't hit a newer record.
    for (qint64 id : m_pendingDeletes) {
        if (!deleteRowNow(id)) still.push_back(id);
    }
    m_pendingDeletes.swap(still);
}

void DownloadDataStore::removeRow(qint64 storeId) {
    m_writer->post([this, storeId] {
        if (!m_db) return;
        retryDeletes();
        if (!deleteRowNow(storeId)) m_pendingDeletes.push_back(storeId);
    });
}

void DownloadDataStore::updateDownloadDetails(const DownloadDetailsPtr& record) {
    if (!record) return;
    std::lock_guard lock(m_mutex);
    const QString albumId = record->albumId(), tvid = record->tvid();
    for (const DownloadDetailsPtr& d : std::as_const(m_records)) {
        if (d->albumId() != albumId || d->tvid() != tvid) continue;
        // The caller may pass the stored object itself, which already has the new values and only
        // needs writing, or a separate one with the same ids, whose three fields are copied over.
        // Lengths unset in that one leave the stored lengths alone.
        if (d != record) {
            if (record->downloadLenValue().isValid()) d->setDownloadLen(record->downloadLen());
            d->setCurrentStatus(record->currentStatus());
            if (record->fileLenValue().isValid()) d->setFileLen(record->fileLen());
        }
        writeRow(d);
    }
}

void DownloadDataStore::deleteDownloadDetails(const DownloadDetailsPtr& record) {
    if (!record) return;
    std::lock_guard lock(m_mutex);
    const QString albumId = record->albumId(), tvid = record->tvid();
    // Walking from the end means that removeAt shifts only entries already visited. The id is used
    // before the removal because d refers into the list; callers holding the shared pointer keep a
    // usable record.
    for (qsizetype i = m_records.size() - 1; i >= 0; --i) {
        const DownloadDetailsPtr& d = m_records.at(i);
        if (d->albumId() != albumId || d->tvid() != tvid) continue;
        removeRow(d->storeId());
        m_records.removeAt(i);
    }
}

// The test runs with the store locked. The list returned is the caller's own, but its pointers
// lead to the same records the store holds, so later changes show through them.
DownloadDetailsList DownloadDataStore::filtered(const std::function<bool(const DownloadDetails&)>& keep) const {
    std::lock_guard lock(m_mutex);
    DownloadDetailsList out;
    for (const DownloadDetailsPtr& d : m_records) {
        if (keep(*d)) out.append(d);
    }
    return out;
}

// Descending order swaps the operands instead of reversing the result, so records with equal keys
// keep their incoming order in both directions.
DownloadDetailsList DownloadDataStore::sorted(DownloadDetailsList list, int sortItem, bool ascending) {
    std::stable_sort(list.begin(), list.end(), [sortItem, ascending](const DownloadDetailsPtr& a, const DownloadDetailsPtr& b) {
        if (sortItem == 0) return ascending ? a->albumName() < b->albumName() : b->albumName() < a->albumName();
        return ascending ? a->addTime() < b->addTime() : b->addTime() < a->addTime();
    });
    return list;
}

DownloadDetailsList DownloadDataStore::allDownloadVideos() const {
    DownloadDetailsList list = filtered([](const DownloadDetails&) { return true; });
    std::stable_sort(list.begin(), list.end(), [](const DownloadDetailsPtr& a, const DownloadDetailsPtr& b) {
        if (a->albumName() != b->albumName()) return b->albumName() < a->albumName();
        return a->addTime() < b->addTime();
    });
    return list;
}

DownloadDetailsList DownloadDataStore::getAllDownloadVideosSortByItem(int sortItem, bool ascending) const {
    // The list arrives already ordered by allDownloadVideos, and that order settles ties: sorted
    // by album name, the records of one album remain in add-time order.
    return sorted(allDownloadVideos(), sortItem, ascending);
}

std::optional<DownloadDetailsList> DownloadDataStore::getDownloadDetailsByStatus(int statusFilter) const {
    // A category of -1 switches the category test off, since that test applies only above 0.
    return getDownloadDetailsByStatusAndCategoryId(statusFilter, -1, false);
}

std::optional<DownloadDetailsList> DownloadDataStore::getDownloadDetailsByStatusSortByItem(int statusFilter, int sortItem,
                                                                                 bool ascending) const {
    auto list = getDownloadDetailsByStatus(statusFilter);
    // No value means the filter was not accepted; a filter that matches no record gives an empty
    // list instead.
    if (!list) return std::nullopt;
    return sorted(*list, sortItem, ascending);
}

std::optional<DownloadDetailsList> DownloadDataStore::getDownloadDetailsByStatusAndCategoryId(int statusFilter, qint64 categoryId,
                                                                                 bool isOtherCategory) const {
    std::function<bool(int)> statusTest;
    switch (statusFilter) {
    case 1:
    case 2:
    case 5:
    case 9:
        // These filters are upper bounds: 2 keeps status 0, 1 and 2, and 5 drops a record at 6.
        // Filter 6 below is the opposite, a lower bound.
        statusTest = [statusFilter](int s) { return s <= statusFilter; };
        break;
    case 6:
        statusTest = [](int s) { return s >= 6; };
        break;
    default:
        qCWarning(lcDownloadStore).noquote()
            << QStringLiteral("getDownloadDetailsByStatus andCategoryId isOthers exception: %1, %2")
                   .arg(QStringLiteral("InvalidStatusFilter"), QString::number(statusFilter));
        return std::nullopt;
    }
    DownloadDetailsList list = filtered([&](const DownloadDetails& d) {
        if (!statusTest(d.currentStatus())) return false;
        // With category 10, the "other" form keeps 10, 11 and above, and the plain form keeps 10
        // alone.
        if (categoryId > 0) return isOtherCategory ? d.categoryId() >= categoryId : d.categoryId() == categoryId;
        return true;
    });
    std::stable_sort(list.begin(), list.end(), byAddTimeThenAlbum);
    return list;
}

std::optional<DownloadDetailsList> DownloadDataStore::getDownloadDetailsByStatusAndCategoryIdSortByItem(int statusFilter, qint64 categoryId,
                                                                                 int sortItem, bool ascending,
                                                                                 bool isOtherCategory) const {
    auto list = getDownloadDetailsByStatusAndCategoryId(statusFilter, categoryId, isOtherCategory);
    if (!list) return std::nullopt;
    return sorted(*list, sortItem, ascending);
}

DownloadDetailsList DownloadDataStore::getDownloadDetailsByCategoryId(qint64 categoryId) const {
    // The category is compared as given, so 0 selects records of category 0 and does not mean "no
    // limit" as it does in the status queries.
    DownloadDetailsList list = filtered([categoryId](const DownloadDetails& d) { return d.categoryId() == categoryId; });
    std::stable_sort(list.begin(), list.end(), byAddTimeThenAlbum);
    return list;
}

namespace {
// Shared end of the two album queries. An order other than 2 leaves the records as they stand in
// m_records.
std::optional<DownloadDetailsList> albumOrder(DownloadDetailsList list, int sortItem) {
    if (list.isEmpty()) {
        qCWarning(lcDownloadStore).noquote() << "ERROR:";
        return std::nullopt;
    }
    if (sortItem != 2) return list;
    std::stable_sort(list.begin(), list.end(),
                     [](const DownloadDetailsPtr& a, const DownloadDetailsPtr& b) { return a->videoOrder() < b->videoOrder(); });
    // Dated episodes come newest first.
    if (qint32(list.first()->videoOrder()) > 10000) std::reverse(list.begin(), list.end());
    return list;
}
}  // namespace

std::optional<DownloadDetailsList> DownloadDataStore::getDownloadDetailsByEqualStatus(int status, qint64 categoryId,
                                                                                      const QString& albumId,
                                                                                      int sortItem) const {
    return albumOrder(filtered([&](const DownloadDetails& d) {
                          // The status must match exactly here, unlike the bounds used by
                          // getDownloadDetailsByStatus.
                          return d.currentStatus() == status && d.categoryId() == categoryId && d.albumId() == albumId;
                      }),
                      sortItem);
}

std::optional<DownloadDetailsList> DownloadDataStore::getAllDownloadDetailsWithCategoryId(qint64 categoryId,
                                                                                          const QString& albumId,
                                                                                          int sortItem) const {
    return albumOrder(
        filtered([&](const DownloadDetails& d) { return d.categoryId() == categoryId && d.albumId() == albumId; }),
        sortItem);
}

// Matches keep the order of m_records, and createDownloadDetails takes the first of them as the
// existing record.
DownloadDetailsList DownloadDataStore::queryVideosEntityWithTVID(const QString& tvid) const {
    return filtered([&tvid](const DownloadDetails& d) { return d.tvid() == tvid; });
}

DownloadDetailsList DownloadDataStore::queryVideosEntityWithAlbumID(const QString& albumId, const QString& tvid) const {
    DownloadDetailsList list =
        filtered([&](const DownloadDetails& d) { return d.albumId() == albumId && d.tvid() == tvid; });
    std::stable_sort(list.begin(), list.end(), byAddTimeThenAlbum);
    return list;
}

double DownloadDataStore::allDownloadVideoSize() const {
    double total = 0;
    // A record whose file length is unset adds 0. A double holds whole byte counts exactly up to
    // 2^53.
    for (const DownloadDetailsPtr& d : allDownloadVideos()) total += double(d->fileLen());
    return total;
}

bool DownloadDataStore::save() {
    m_writer->post([this] {
        if (m_db) retryDeletes();
    });
    // The wait comes before the lock, so other threads can go on using the store while the disk
    // works. The result tells whether the database is open; a refused statement is reported in the
    // log.
    m_writer->waitIdle();
    std::lock_guard lock(m_mutex);
    return m_db != nullptr;
}
