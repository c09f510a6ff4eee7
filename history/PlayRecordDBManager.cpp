/*
 * Stores play records in SQLite and keeps them in step with the play-record service. Local plays
 * are written first with needUpload set and then sent; service records are merged in unless newer
 * or deleted local work stands against them. Deletions that need the service stay as rows marked
 * hasDeleted until it confirms. uploadToServer resends whatever is still pending, and the
 * successTo and failedTo methods settle the two flags from the service's answers. Public
 * operations lock m_mutex and some call each other while holding it, so it must be a recursive
 * mutex.
 */
#include "history/PlayRecordDBManager.h"

#include "foundation/AppGlobals.h"
#include "platform/Dispatch.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryLog.h"
#include "platform/NotificationCenter.h"
#include "foundation/PlayInfo.h"
#include "history/PlayRecordEngine.h"
#include "history/RecordValues.h"
#include "platform/Sqlite.h"
#include "foundation/UserInfo.h"
#include "foundation/Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <cmath>
#include <vector>

using namespace RecordValues;

namespace {

// The terminalId given to a row that a local play creates; service records bring their own.
constexpr qint64 kThisTerminal = 12;

// userId is never NULL: records of no user carry the empty text, and the selections rely on that.
// No index is unique, so one row per source or album rests on the lookup that updatePlayRecord
// makes before writing. addTime is in milliseconds.
const char* const kCreateSchema = R"(
CREATE TABLE PlayRecordEntity (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    addTime INTEGER NOT NULL DEFAULT 0,
    albumId TEXT,
    albumName TEXT,
    albumImageUrl TEXT,
    tvId TEXT,
    tvName TEXT,
    videoId TEXT,
    sourceId TEXT,
    categoryId INTEGER NOT NULL DEFAULT 0,
    terminalId INTEGER NOT NULL DEFAULT 0,
    videoDuration REAL NOT NULL DEFAULT 0,
    videoPlayTime REAL NOT NULL DEFAULT 0,
    isOnline INTEGER NOT NULL DEFAULT 0,
    isLogin INTEGER NOT NULL DEFAULT 0,
    isPurchase INTEGER NOT NULL DEFAULT 0,
    needUpload INTEGER NOT NULL DEFAULT 0,
    hasDeleted INTEGER NOT NULL DEFAULT 0,
    isLongVideo INTEGER NOT NULL DEFAULT 0,
    exclusive INTEGER NOT NULL DEFAULT 0,
    is1080P INTEGER NOT NULL DEFAULT 0,
    is3D INTEGER NOT NULL DEFAULT 0,
    userId TEXT NOT NULL DEFAULT ''
);
CREATE INDEX PlayRecordEntity_album ON PlayRecordEntity (userId, albumId);
CREATE INDEX PlayRecordEntity_source ON PlayRecordEntity (userId, sourceId);
CREATE INDEX PlayRecordEntity_tv ON PlayRecordEntity (tvId);
CREATE INDEX PlayRecordEntity_added ON PlayRecordEntity (addTime);
)";

// Column order of every write; the row id comes last.
const char* const kUpdateSql =
    "UPDATE PlayRecordEntity SET addTime = ?, albumId = ?, albumName = ?, albumImageUrl = ?, tvId = ?, "
    "tvName = ?, videoId = ?, sourceId = ?, categoryId = ?, terminalId = ?, videoDuration = ?, "
    "videoPlayTime = ?, isOnline = ?, isLogin = ?, isPurchase = ?, needUpload = ?, hasDeleted = ?, "
    "isLongVideo = ?, exclusive = ?, is1080P = ?, is3D = ?, userId = ? WHERE id = ?";
// Leaves the id out so that SQLite assigns it; writeRecord reads it back. The columns must stay in
// the order of kUpdateSql, because both statements take the list from columnValues.
const char* const kInsertSql =
    "INSERT INTO PlayRecordEntity (addTime, albumId, albumName, albumImageUrl, tvId, tvName, videoId, "
    "sourceId, categoryId, terminalId, videoDuration, videoPlayTime, isOnline, isLogin, isPurchase, "
    "needUpload, hasDeleted, isLongVideo, exclusive, is1080P, is3D, userId) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Null text becomes SQL NULL and empty text stays empty. Selection tests with IS, which tells the
// two apart, so the difference decides which rows match.
QVariant textParam(const QString& text) { return text.isNull() ? QVariant() : QVariant(text); }

// Gives the values in the column order of both write statements; a column added to one place must
// be added to all three at the same position. An invalid addTime is stored as 0. A null userId
// becomes empty text, since the NOT NULL column would refuse it and its default does not apply to
// an explicit NULL.
QVariantList columnValues(const PlayRecordEntity& r) {
    return {qint64(r.addTime.isValid() ? r.addTime.toMSecsSinceEpoch() : 0),
            textParam(r.albumId),
            textParam(r.albumName),
            textParam(r.albumImageUrl),
            textParam(r.tvId),
            textParam(r.tvName),
            textParam(r.videoId),
            textParam(r.sourceId),
            r.categoryId,
            r.terminalId,
            r.videoDuration,
            r.videoPlayTime,
            r.isOnline,
            r.isLogin,
            r.isPurchase,
            r.needUpload,
            r.hasDeleted,
            r.isLongVideo,
            r.exclusive,
            r.is1080P,
            r.is3D,
            r.userId.isNull() ? QStringLiteral("") : r.userId};
}

QString rowText(const QVariantMap& row, const char* name) {
    const QVariant v = row.value(QLatin1String(name));
    return v.isValid() ? v.toString() : QString();
}

// The inverse of columnValues, by column name rather than position. An addTime of 0 comes back as
// the valid date 1970-01-01, not as an invalid one. rowId is set here, which makes a later
// writeRecord update this row instead of adding another.
PlayRecordEntity entityFromRow(const QVariantMap& row) {
    PlayRecordEntity r;
    r.rowId = row.value("id").toLongLong();
    r.addTime = QDateTime::fromMSecsSinceEpoch(row.value("addTime").toLongLong());
    r.albumId = rowText(row, "albumId");
    r.albumName = rowText(row, "albumName");
    r.albumImageUrl = rowText(row, "albumImageUrl");
    r.tvId = rowText(row, "tvId");
    r.tvName = rowText(row, "tvName");
    r.videoId = rowText(row, "videoId");
    r.sourceId = rowText(row, "sourceId");
    r.categoryId = row.value("categoryId").toLongLong();
    r.terminalId = row.value("terminalId").toLongLong();
    r.videoDuration = row.value("videoDuration").toDouble();
    r.videoPlayTime = row.value("videoPlayTime").toDouble();
    r.isOnline = row.value("isOnline").toLongLong() != 0;
    r.isLogin = row.value("isLogin").toLongLong() != 0;
    r.isPurchase = row.value("isPurchase").toLongLong() != 0;
    r.needUpload = row.value("needUpload").toLongLong() != 0;
    r.hasDeleted = row.value("hasDeleted").toLongLong() != 0;
    r.isLongVideo = row.value("isLongVideo").toLongLong() != 0;
    r.exclusive = row.value("exclusive").toLongLong() != 0;
    r.is1080P = row.value("is1080P").toLongLong() != 0;
    r.is3D = row.value("is3D").toLongLong() != 0;
    r.userId = rowText(row, "userId");
    return r;
}

QString nonNull(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

// Field names differ from the columns in places: categoryId goes out as "channelId", isPurchase as
// "bossStatus", albumImageUrl as "videoImageUrl". addTime is cut to whole seconds, so 1999 ms
// gives 1. The user id is that of the list asked for, not the one in the row.
QJsonObject recordJson(const PlayRecordEntity& r, const QString& listUserId) {
    return QJsonObject{
        {"addTime", qint64(r.addTime.toMSecsSinceEpoch() / 1000)},
        {"albumId", nonNull(r.albumId)},
        {"albumName", nonNull(r.albumName)},
        {"tvId", nonNull(r.tvId)},
        {"tvName", nonNull(r.tvName)},
        {"videoId", nonNull(r.videoId)},
        {"videoDuration", r.videoDuration},
        {"videoPlayTime", r.videoPlayTime},
        {"channelId", r.categoryId},
        {"bossStatus", r.isPurchase},
        {"videoImageUrl", nonNull(r.albumImageUrl)},
        {"isLogin", r.isLogin},
        {"isOnline", r.isOnline},
        {"terminalId", r.terminalId},
        {"needUpload", r.needUpload},
        {"hasDeleted", r.hasDeleted},
        {"isLongVideo", r.isLongVideo},
        {"sourceId", nonNull(r.sourceId)},
        {"userId", nonNull(listUserId)},
        {"exclusive", r.exclusive},
        {"is1080P", r.is1080P},
        {"is3D", r.is3D},
    };
}

// The signed-in user's id for the selections that name the user directly;
// nothing while nobody is signed in.
std::optional<QString> signedInUserId() {
    // The flag alone is not enough, as the user may be absent while it is set; both must hold. A
    // signed-in user without an id gives empty text, which differs from nullopt.
    if (!isSignedIn.load()) return std::nullopt;
    const auto user = currentUser();
    if (!user) return std::nullopt;
    return nonNull(user->userId().value_or(QString()));
}

// Looks only at the argument and the current user, not at the signed-in flag, and always gives a
// text. With no user it is empty, so a selection built on it still runs where listUser would stop
// its caller.
QString listUserId(bool loginStatus) {
    if (!loginStatus) return QStringLiteral("");
    const auto user = currentUser();
    return nonNull(user ? user->userId().value_or(QString()) : QString());
}

// What a local play and a service record both carry, with the state of the
// moment the record is written.
void readSharedValues(PlayRecordEntity& r, const QVariantMap& record, bool reachable, bool signedIn,
                      const QString& userId) {
    // Overwrites these fields on new and existing rows alike; a key missing from the record does
    // not keep the old value. Album, source, category and time are left to the caller, because
    // local plays and service records treat them differently.
    r.tvId = textOf(record.value("tvId"));
    r.tvName = textOf(record.value("videoName"));
    r.videoId = textOf(record.value("videoId"));
    r.videoDuration = doubleOf(record.value("videoDuration"));
    r.videoPlayTime = doubleOf(record.value("videoPlayTime"));
    r.isPurchase = boolOf(record.value("bossStatus"));
    r.is3D = boolOf(record.value("is3D"));
    r.is1080P = boolOf(record.value("is1080P"));
    r.exclusive = boolOf(record.value("exclusive"));
    r.isOnline = reachable;
    r.isLogin = signedIn;
    // Playing a title again brings back a record that was waiting for deletion.
    r.hasDeleted = false;
    r.userId = userId;
}

}  // namespace

// A WHERE clause of constant column tests with bound values.
struct PlayRecordDBManager::Selection {
    // One entry in values for each test, in the same order; is() adds both together so that the
    // placeholders and bound values cannot drift apart.
    QStringList tests;
    QVariantList values;

    // IS rather than =, because = never matches NULL: a null text value finds the rows whose
    // column is NULL. The column name goes straight into the SQL, so pass only constants.
    Selection& is(const char* column, const QVariant& value) {
        tests << QStringLiteral("%1 IS ?").arg(QLatin1String(column));
        values << value;
        return *this;
    }
    Selection& text(const char* column, const QString& value) { return is(column, textParam(value)); }
    Selection& flag(const char* column, bool value) { return is(column, qint64(value ? 1 : 0)); }
    // The signed-in user's records, or with `loginStatus` false those of no
    // user; false when a signed-in user is asked for and nobody is.
    bool listUser(bool loginStatus) {
        // When this returns false no user test has been added. The caller must stop there, or the
        // query would run over the records of every user.
        if (!loginStatus) {
            text("userId", QStringLiteral(""));
            return true;
        }
        const std::optional<QString> userId = signedInUserId();
        if (userId) text("userId", *userId);
        return userId.has_value();
    }
    // Two tests on tvId and isLogin give " WHERE tvId IS ? AND isLogin IS ?"; no tests give empty
    // text and so the whole table.
    QString where() const { return tests.isEmpty() ? QString() : QStringLiteral(" WHERE ") + tests.join(" AND "); }
};

// The shared store is created on first use and never destroyed, so it stays usable by threads that
// are still running while the program exits.
PlayRecordDBManager& PlayRecordDBManager::sharedPlayRecordDBManager() {
    static PlayRecordDBManager* const store = new PlayRecordDBManager(defaultFilePath());
    return *store;
}

// As the two parts are simply joined, the folder path must end with a separator.
QString PlayRecordDBManager::defaultFilePath() {
    return Utils::playRecordDBFilePath() + QStringLiteral("PlayRecord.sqlite");
}

PlayRecordDBManager::PlayRecordDBManager(const QString& filePath, QObject* parent)
    : QObject(parent), m_db(std::make_unique<SqliteDatabase>()) {
    QString reason;
    m_open = HistoryDatabase::openWithSchema(*m_db, filePath, kCreateSchema, &reason);
    if (!m_open) qCWarning(lcHistory).noquote() << QStringLiteral("Open database failed Reason: %1").arg(reason);

    // Each network status change starts an upload pass; uploadToServer itself returns at once when
    // the change was a loss of the network. The observer is registered even if the store did not
    // open, as the pass checks that too.
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("NETWORK_STATUS_CHANGE"), this,
                                                    [this](const Notification&) { uploadToServer(); });
}

// The observer captured this, so it has to be gone before the object is.
PlayRecordDBManager::~PlayRecordDBManager() { NotificationCenter::defaultCenter().removeObserver(this); }

bool PlayRecordDBManager::isOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

void PlayRecordDBManager::setEngine(PlayRecordEngine* engine) {
    std::lock_guard lock(m_mutex);
    m_engine = engine;
}

// Replaces the source of the time stamped on local plays; an empty clock brings the system time
// back.
void PlayRecordDBManager::setClock(Clock clock) {
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

// Takes no lock: it is called by methods that already hold m_mutex, which setEngine also takes.
PlayRecordEngine* PlayRecordDBManager::engine() const { return m_engine; }

QDateTime PlayRecordDBManager::now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

// Nobody signed in and a user without an id both give empty text, the value stored for records of
// no user.
QString PlayRecordDBManager::currentUserId() { return signedInUserId().value_or(QStringLiteral("")); }

// The result is stored in the row when it is written, so a change to this list reaches old rows
// only when a service record rewrites them. For example 4 gives true and 5 gives false.
bool PlayRecordDBManager::isLongVideo(qint64 categoryId) {
    switch (categoryId) {
    case 1: case 2: case 3: case 4: case 6: case 11:
        return true;
    default:
        return false;
    }
}

// ---- Rows ----------------------------------------------------------------

std::optional<PlayRecordDBManager::RecordList> PlayRecordDBManager::select(const Selection& selection, int limit) {
    // The caller must hold m_mutex.
    if (!m_open) return std::nullopt;
    QString sql = QStringLiteral("SELECT * FROM PlayRecordEntity") + selection.where() +
                  QStringLiteral(" ORDER BY addTime DESC, id DESC");
    QVariantList values = selection.values;
    // A limit of 0 or less reads everything. The limit's placeholder is last in the SQL, so its
    // value must be appended after those of the tests.
    if (limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        values << limit;
    }
    SqliteStatement statement = m_db->prepare(sql);
    if (!statement.isValid() || !statement.bindAll(values)) {
        qCWarning(lcHistory).noquote()
            << QStringLiteral("fetechAllPlayRecordsByIsLogin exception: %1, %2").arg("SqliteError", m_db->lastError());
        return std::nullopt;
    }
    RecordList records;
    while (statement.step()) records << entityFromRow(statement.row());
    // The loop also ends when a step fails; a partly read list is dropped instead of being
    // returned as complete.
    if (statement.hasError()) {
        qCWarning(lcHistory).noquote()
            << QStringLiteral("fetechAllPlayRecordsByIsLogin exception: %1, %2").arg("SqliteError", m_db->lastError());
        return std::nullopt;
    }
    // No match and a failure look the same to the caller. In return, a list that is present has at
    // least one record, which is why callers use first() without a check.
    if (records.isEmpty()) return std::nullopt;
    return records;
}

// Updates when the record has a row id and inserts when it is 0. On insert the new id is put into
// the record, so the caller's copy can be written again without making a second row. The caller
// must hold m_mutex.
bool PlayRecordDBManager::writeRecord(PlayRecordEntity& record) {
    if (!m_open) return false;
    QVariantList values = columnValues(record);
    bool ok;
    if (record.rowId > 0) {
        values << record.rowId;
        ok = m_db->execute(QString::fromLatin1(kUpdateSql), values);
    } else {
        ok = m_db->execute(QString::fromLatin1(kInsertSql), values);
        // Has to be read directly after the insert, before any other insert on this connection
        // replaces it.
        if (ok) record.rowId = m_db->lastInsertRowId();
    }
    if (!ok) qCWarning(lcHistory).noquote() << QStringLiteral("save error:%1").arg(m_db->lastError());
    return ok;
}

bool PlayRecordDBManager::removeRecord(qint64 rowId) {
    if (!m_open) return false;
    const bool ok = m_db->execute(QStringLiteral("DELETE FROM PlayRecordEntity WHERE id = ?"), {rowId});
    if (!ok) qCWarning(lcHistory).noquote() << QStringLiteral("save error:%1").arg(m_db->lastError());
    return ok;
}

// Changes a single column, so the rest of the row keeps what is in the database even if the
// caller's copy is older. The column is pasted into the SQL because a placeholder cannot stand for
// a name; pass only constants.
bool PlayRecordDBManager::setFlag(qint64 rowId, const char* column, bool value) {
    if (!m_open) return false;
    const bool ok = m_db->execute(QStringLiteral("UPDATE PlayRecordEntity SET %1 = ? WHERE id = ?").arg(QLatin1String(column)),
                                  {qint64(value ? 1 : 0), rowId});
    if (!ok) qCWarning(lcHistory).noquote() << QStringLiteral("save error:%1").arg(m_db->lastError());
    return ok;
}

// ---- Saving ----------------------------------------------------------------

void PlayRecordDBManager::updatePlayRecord(const PlayInfo& info, float playTimeMs) {
    // Both ids are needed later: the album id is the key when there is no source id, and the
    // episode id is what the service calls and their answers use to find the record.
    if (info.albumId().isEmpty() || info.tvId().isEmpty()) {
        qCWarning(lcHistory) << "play record without album or episode id not saved";
        return;
    }
    // Milliseconds cut to whole seconds; a position the engine could not tell is the start.
    double seconds = std::isfinite(playTimeMs) ? std::trunc(double(playTimeMs) / 1000.0) : 0.0;
    // A position of 65999 ms has become 65 by now; a negative one becomes 0.
    if (seconds < 0) seconds = 0;
    const std::optional<KVid> vid = info.vid();
    const QVariantMap record{
        {"sourceId", nonNull(info.sourceId())},
        {"albumId", info.albumId()},
        {"albumName", nonNull(info.albumName())},
        {"tvId", info.tvId()},
        {"videoName", nonNull(info.tvName())},
        {"videoId", nonNull(vid ? vid->video_id : QString())},
        {"albumImageUrl", nonNull(info.picUrl())},
        {"channelId", info.categoryId()},
        {"videoDuration", qint64(info.durationTime())},
        {"videoPlayTime", seconds},
        {"bossStatus", info.isPurchase()},
        {"is1080P", info.is1080P()},
        {"exclusive", info.isExclusive()},
        {"is3D", info.is3D()},
    };
    // Source 1 marks a local play. The keys above must match those that the other overload and
    // readSharedValues look up, since a misspelt key would read as an empty value.
    updatePlayRecord(record, 1);
}

void PlayRecordDBManager::updatePlayRecord(const QVariantMap& record, int source) {
    std::lock_guard lock(m_mutex);
    if (!m_open) return;
    // The sign-in and network states are read once, so the lookup, the stored flags and the
    // decision to upload agree even if either state changes meanwhile.
    const bool signedIn = isSignedIn.load();
    const bool reachable = isNetworkReachable.load();
    const QString userId = currentUserId();
    const bool local = source == 1;

    // An empty source id is no key: such records go by album like "0" does.
    const QVariant sourceValue = record.value("sourceId");
    const QString sourceText = textOf(sourceValue);
    // A local source id may be any text except "" and "0", while one from the service must be a
    // number above 0. So a local "abc" is looked up by source, but a service "0" falls back to the
    // album.
    const bool validSource = local ? (!sourceText.isEmpty() && sourceText != QLatin1String("0"))
                                   : (!isNone(sourceValue) && integerOf(sourceValue) > 0);

    // One record per source or, without one, per album: playing another episode of the same album
    // overwrites the row with the new episode. The user id is part of the key, so two users never
    // share a row.
    Selection key;
    if (validSource) key.text("sourceId", sourceText);
    else key.text("albumId", textOf(record.value("albumId")));
    key.text("userId", userId);
    // The newest match if there are several. With a match r carries its row id, and writeRecord
    // updates; otherwise r is blank and gets inserted.
    const std::optional<RecordList> found = select(key, 1);
    PlayRecordEntity r = found ? found->first() : PlayRecordEntity{};
    const bool isNew = !found;

    if (local) {
        // Identity fields are set only when the row is created; a later local play keeps the
        // stored source, album, terminal and category. The service branch below overwrites them
        // each time.
        if (isNew) {
            r.sourceId = sourceText;
            r.albumId = textOf(record.value("albumId"));
            r.albumName = textOf(record.value("albumName"));
            r.terminalId = kThisTerminal;
            r.categoryId = integerOf(record.value("channelId"));
            r.isLongVideo = isLongVideo(r.categoryId);
        }
        readSharedValues(r, record, reachable, signedIn, userId);
        r.albumImageUrl = textOf(record.value("albumImageUrl"));
        r.addTime = now();
        // Pending until the service confirms it, so neither a quit before the
        // answer nor a merge racing the upload loses the new position.
        r.needUpload = true;
        PlayRecordEngine* client = engine();
        // Nothing is sent for a position that could not be stored: the answer is matched to a row,
        // and there would be none holding it.
        if (!writeRecord(r)) return;
        // If this condition fails, needUpload stays set in the row and a later uploadToServer
        // sends it.
        if (signedIn && reachable && client) {
            client->uploadPlayRecord(r.tvId, float(r.videoPlayTime), r.addTime, signedIn);
        }
        return;
    }

    // The service's key is "addtime" in lower case, and its value is in whole seconds.
    const QDateTime serviceTime = QDateTime::fromSecsSinceEpoch(integerOf(record.value("addtime")));
    if (!isNew) {
        // The user's own pending work wins over what the service still holds.
        if (r.hasDeleted) {
            qCDebug(lcHistory) << "merge skipped a record waiting for deletion" << r.tvId;
            return;
        }
        // Compared in seconds, because the service has no milliseconds: a local 1000.9 s against
        // 1000 from the service counts as equal, and the service record is taken. Without a
        // pending upload the service wins whatever the times are.
        if (r.needUpload && r.addTime.toSecsSinceEpoch() > serviceTime.toSecsSinceEpoch()) {
            qCDebug(lcHistory) << "merge kept a newer local record" << r.tvId;
            return;
        }
    }
    readSharedValues(r, record, reachable, signedIn, userId);
    r.sourceId = textOf(sourceValue);
    r.albumId = textOf(record.value("albumId"));
    r.albumName = textOf(record.value("albumName"));
    // Prefers the service's own "videoImageUrl", then "albumImageUrl". With neither, the old image
    // is cleared.
    if (!isNone(record.value("videoImageUrl"))) r.albumImageUrl = textOf(record.value("videoImageUrl"));
    else if (!isNone(record.value("albumImageUrl"))) r.albumImageUrl = textOf(record.value("albumImageUrl"));
    else r.albumImageUrl = QStringLiteral("");
    r.terminalId = integerOf(record.value("terminalId"));
    r.categoryId = integerOf(record.value("channelId"));
    r.isLongVideo = isLongVideo(r.categoryId);
    r.addTime = serviceTime;
    // The row now equals what the service holds, so sending it back would be pointless.
    r.needUpload = false;
    writeRecord(r);
}

// ---- Deleting ----------------------------------------------------------------

void PlayRecordDBManager::deletePlayRecord(const PlayRecordEntity& record) {
    // Only the album and episode ids of the record are used, not its row id, so every row of the
    // current user with this pair is affected.
    deletePlayRecordWithAlbumId(record.albumId, record.tvId);
}

void PlayRecordDBManager::deletePlayRecordWithAlbumId(const QString& albumId, const QString& tvId) {
    std::lock_guard lock(m_mutex);
    deleteInPlace(albumId, tvId);
}

// The body of the deletion without the lock; the caller must hold m_mutex. Signed out, the rows go
// at once, even offline. Signed in with a network and an engine, the service is asked and the rows
// stay until its answer. Signed in otherwise, they are marked for uploadToServer.
void PlayRecordDBManager::deleteInPlace(const QString& albumId, const QString& tvId) {
    if (!m_open) return;
    const bool signedIn = isSignedIn.load();
    const bool reachable = isNetworkReachable.load();
    const std::optional<RecordList> found =
        select(Selection().text("albumId", albumId).text("tvId", tvId).text("userId", currentUserId()));
    if (!found) return;
    PlayRecordEngine* client = engine();
    // Opened after the select, so the removals and marks of all matching rows are committed
    // together.
    SqliteTransaction transaction(*m_db);
    for (const PlayRecordEntity& r : *found) {
        if (!signedIn) {
            if (!removeRecord(r.rowId)) {
                qCWarning(lcHistory).noquote()
                    << QStringLiteral("deletePlayRecord exception: %1, %2").arg("SqliteError", m_db->lastError());
                return;
            }
        } else if (reachable && client) {
            // The row is not touched here: successToDeleteByInterface removes it, and
            // failedToDeleteByInterface marks it for another try.
            client->deleteSinglePlayRecord(r.tvId);
        } else {
            setFlag(r.rowId, "hasDeleted", true);
        }
    }
    if (!transaction.commit()) qCWarning(lcHistory).noquote() << QStringLiteral("save error:%1").arg(m_db->lastError());
}

void PlayRecordDBManager::deleteAllPlayRecords() {
    std::lock_guard lock(m_mutex);
    if (!m_open) return;
    const bool signedIn = isSignedIn.load();
    const bool reachable = isNetworkReachable.load();
    const QString userId = currentUserId();
    // Only rows whose stored isLogin agrees with the present state and that belong to the current
    // user are deleted.
    const std::optional<RecordList> found = select(Selection().flag("isLogin", signedIn).text("userId", userId));
    if (!found) return;
    PlayRecordEngine* client = engine();
    // A signed-in user without network or engine gets the marks below but no request;
    // uploadToServer then deletes the records one by one.
    const bool sendToService = signedIn && reachable && client;
    SqliteTransaction transaction(*m_db);
    for (const PlayRecordEntity& r : *found) {
        // Signed out and online, the records are only local: they go now. Else
        // they stay hidden until the service confirms, and the upload pass
        // sends them one by one if it does not.
        if (!signedIn && reachable) removeRecord(r.rowId);
        else setFlag(r.rowId, "hasDeleted", true);
    }
    if (!transaction.commit()) {
        qCWarning(lcHistory).noquote() << QStringLiteral("save error:%1").arg(m_db->lastError());
        return;
    }
    // Sent only after the commit, because successToDeleteAllByInterface removes nothing but marked
    // rows. If the commit fails, the method has already returned and the service keeps its
    // records.
    if (sendToService) client->deleteAllPlayRecord();
}

// ---- Reading ----------------------------------------------------------------

std::optional<PlayRecordDBManager::RecordList> PlayRecordDBManager::fetechPlayRecordsByLoginStatus(bool loginStatus,
                                                                                                  bool longVideosOnly) {
    std::lock_guard lock(m_mutex);
    // The list for display: rows waiting for deletion are hidden, and at most kListLimit of the
    // newest are returned. With loginStatus true and no user, it looks for signed-in rows with an
    // empty user id.
    Selection s;
    s.flag("isLogin", loginStatus).flag("hasDeleted", false).text("userId", listUserId(loginStatus));
    if (longVideosOnly) s.flag("isLongVideo", true);
    return select(s, kListLimit);
}

std::optional<QString> PlayRecordDBManager::fetechPlayRecordsForJSAndFeedback(bool loginStatus, bool longVideosOnly) {
    std::lock_guard lock(m_mutex);
    // Locks m_mutex a second time on this thread; holding it here already keeps the list from
    // changing while the text is built.
    const std::optional<RecordList> records = fetechPlayRecordsByLoginStatus(loginStatus, longVideosOnly);
    // No records give nullopt, not the text of an empty array.
    if (!records) return std::nullopt;
    const QString userId = listUserId(loginStatus);
    QJsonArray array;
    for (const PlayRecordEntity& r : *records) array.append(recordJson(r, userId));
    const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Indented);
    if (json.isEmpty()) {
        qCWarning(lcHistory).noquote()
            << QStringLiteral("fetechPlayRecordsForJSAndFeedback exception: %1, %2").arg("JsonError", "empty text");
        return std::nullopt;
    }
    return QString::fromUtf8(json);
}

std::optional<PlayRecordEntity> PlayRecordDBManager::queryPlayrecordWithAlbumIdandTvid(const QStringList& albumIdAndTvId) {
    // Element 0 is the album id and element 1 the episode id; further elements are ignored and a
    // shorter list finds nothing.
    if (albumIdAndTvId.size() < 2) return std::nullopt;
    std::lock_guard lock(m_mutex);
    const std::optional<RecordList> found = select(Selection()
                                                       .flag("isLogin", isSignedIn.load())
                                                       .text("albumId", albumIdAndTvId.at(0))
                                                       .text("tvId", albumIdAndTvId.at(1))
                                                       .text("userId", currentUserId())
                                                       .flag("hasDeleted", false),
                                                   1);
    if (!found) return std::nullopt;
    return found->first();
}

std::optional<PlayRecordDBManager::RecordList> PlayRecordDBManager::fetechAllPlayRecordsByLoginStatus(bool loginStatus) {
    std::lock_guard lock(m_mutex);
    // No test on user or hasDeleted: with true this returns the rows of every user who was signed
    // in when they were written, including those waiting for deletion.
    return select(Selection().flag("isLogin", loginStatus));
}

std::optional<PlayRecordDBManager::RecordList> PlayRecordDBManager::fetechDeleteFlagRecordsByLoginStatus(bool loginStatus) {
    std::lock_guard lock(m_mutex);
    Selection s;
    s.flag("isLogin", loginStatus).flag("hasDeleted", true);
    // Asked for signed-in records while nobody is signed in, it returns nothing, so another user's
    // pending deletions are never sent under the wrong account.
    if (!s.listUser(loginStatus)) return std::nullopt;
    return select(s);
}

std::optional<PlayRecordDBManager::RecordList> PlayRecordDBManager::fetechNeedUploadPlayRecordsByLoginStatus(
    bool loginStatus) {
    std::lock_guard lock(m_mutex);
    Selection s;
    // Records marked hasDeleted are left out, since uploading one would put back on the service
    // what the user has deleted.
    s.flag("isLogin", loginStatus).flag("needUpload", true).flag("hasDeleted", false);
    if (!s.listUser(loginStatus)) return std::nullopt;
    return select(s);
}

std::optional<PlayRecordEntity> PlayRecordDBManager::fetechPlayRecordWitTVID(const QString& tvId, bool loginStatus) {
    std::lock_guard lock(m_mutex);
    Selection s;
    s.text("tvId", tvId);
    // With loginStatus true but no user id to go by, the search falls back to the rows of no user.
    // If several rows have this episode, the newest is taken. Marked rows are found too, as the
    // delete answers need them.
    const std::optional<QString> userId = loginStatus ? signedInUserId() : std::nullopt;
    if (userId && !userId->isEmpty()) s.flag("isLogin", true).text("userId", *userId);
    else s.flag("isLogin", false).text("userId", QStringLiteral(""));
    const std::optional<RecordList> found = select(s, 1);
    if (!found) return std::nullopt;
    return found->first();
}

// ---- Service ----------------------------------------------------------------

void PlayRecordDBManager::uploadToServer() {
    std::lock_guard lock(m_mutex);
    // Offline nothing changes, and the flags stay set for the next pass.
    if (!m_open || !isNetworkReachable.load()) return;

    // Deletions go before uploads. deleteInPlace reads the sign-in and network state again, so if
    // the network has gone in the meantime the rows are simply marked once more.
    if (const auto marked = fetechDeleteFlagRecordsByLoginStatus(true)) {
        for (const PlayRecordEntity& r : *marked) deleteInPlace(r.albumId, r.tvId);
    }
    // Deletions made while signed out are local only; one that had to wait
    // for the network is finished now, as it would have been online.
    if (const auto marked = fetechDeleteFlagRecordsByLoginStatus(false)) {
        SqliteTransaction transaction(*m_db);
        for (const PlayRecordEntity& r : *marked) removeRecord(r.rowId);
        transaction.commit();
    }
    // The engine is checked only now because the removal of signed-out records above needs no
    // service.
    PlayRecordEngine* client = engine();
    if (!client) return;
    for (const bool loginStatus : {true, false}) {
        if (const auto pending = fetechNeedUploadPlayRecordsByLoginStatus(loginStatus)) {
            for (const PlayRecordEntity& r : *pending) {
                // loginStatus travels with each upload, as the upload answer methods use it to
                // choose between the user's rows and those of no user. needUpload is not cleared
                // here; only a confirmed upload does that.
                client->uploadPlayRecord(r.tvId, float(r.videoPlayTime), r.addTime, loginStatus);
            }
        }
    }
}

// If the store is destroyed before the delay is over, the guard is null and nothing runs. The pass
// itself is handed to dispatchGlobal, so its database work does not hold up the main thread.
void PlayRecordDBManager::scheduleUploadToServer(int delayMs) {
    const QPointer<PlayRecordDBManager> guard(this);
    dispatchMainAfter(delayMs, [guard] {
        if (!guard) return;
        PlayRecordDBManager* store = guard.data();
        dispatchGlobal([store] { store->uploadToServer(); });
    });
}

void PlayRecordDBManager::successToUploadByInterface(const QString& tvId, bool loginStatus,
                                                     const QDateTime& uploadedAddTime) {
    std::lock_guard lock(m_mutex);
    const auto r = fetechPlayRecordWitTVID(tvId, loginStatus);
    if (!r) return;
    // A newer position saved while this upload was on its way has not gone out yet.
    if (uploadedAddTime.isValid() && r->addTime.toMSecsSinceEpoch() > uploadedAddTime.toMSecsSinceEpoch()) return;
    setFlag(r->rowId, "needUpload", false);
}

void PlayRecordDBManager::failedToUploadByInterface(const QString& tvId, bool loginStatus) {
    std::lock_guard lock(m_mutex);
    // Sets the flag even if it was cleared meanwhile, so the next uploadToServer tries the record
    // again.
    if (const auto r = fetechPlayRecordWitTVID(tvId, loginStatus)) setFlag(r->rowId, "needUpload", true);
}

void PlayRecordDBManager::successToDeleteByInterface(const QString& tvId, bool loginStatus) {
    std::lock_guard lock(m_mutex);
    qCInfo(lcHistory).noquote() << QStringLiteral("successToDeleteByInterface with TVID: %1").arg(tvId);
    // A record that is no longer there needs no action, so a repeated answer does no harm.
    if (const auto r = fetechPlayRecordWitTVID(tvId, loginStatus)) removeRecord(r->rowId);
}

void PlayRecordDBManager::failedToDeleteByInterface(const QString& tvId, bool loginStatus) {
    std::lock_guard lock(m_mutex);
    // The mark hides the record from the display list and makes uploadToServer ask the service
    // again.
    if (const auto r = fetechPlayRecordWitTVID(tvId, loginStatus)) setFlag(r->rowId, "hasDeleted", true);
}

void PlayRecordDBManager::successToDeleteAllByInterface(const QString& userId) {
    std::lock_guard lock(m_mutex);
    if (!m_open) return;
    // The hasDeleted test spares records played after the request went out, because saving a play
    // clears that mark. The user id comes from the caller rather than the current sign-in, so an
    // answer arriving after a change of user still clears the right rows. A null id is turned into
    // empty text, as the column never holds NULL.
    if (!m_db->execute(QStringLiteral("DELETE FROM PlayRecordEntity WHERE isLogin = 1 AND hasDeleted = 1 AND userId IS ?"),
                       {nonNull(userId)})) {
        qCWarning(lcHistory).noquote() << QStringLiteral("save error:%1").arg(m_db->lastError());
    }
}

// Writes are already in the database or its log; this moves the log into the main file as far as
// possible without waiting for other connections.
void PlayRecordDBManager::saveDB() {
    std::lock_guard lock(m_mutex);
    if (!m_open) return;
    if (!m_db->execute(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"))) {
        qCWarning(lcHistory).noquote() << QStringLiteral("save error:%1").arg(m_db->lastError());
    }
}
