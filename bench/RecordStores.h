/*
 * Fills the two kinds of store with numbered, repeatable records. For play records the program's
 * store class is opened first and closed again, then plain SQLite inserts the rows through one
 * prepared statement; download records go through the store's own interface and are saved once at
 * the end. Both functions return false when the store cannot be opened or the final commit or save
 * fails.
 */
#pragma once

// Stores of many records for the benches, made by the program's own stores
// (so their schemas are the program's) and filled in one transaction.

#include "download/DownloadDataStore.h"
#include "history/PlayRecordDBManager.h"

#include <QFile>
#include <QString>
#include <QVariantMap>

#include <sqlite3.h>

namespace bench {

// `count` play records in the store at `path`.
inline bool makePlayRecordStore(const QString& path, int count) {
    { PlayRecordDBManager store(path); if (!store.isOpen()) return false; }
    // The store object above has already been destroyed, so this connection does not share the
    // file with it.
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) return false;
    // Without an open transaction, SQLite would commit each insert by itself, which is far slower
    // for many rows.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO PlayRecordEntity (addTime, albumId, albumName, tvId, tvName, videoId, sourceId, "
                       "categoryId, terminalId, videoDuration, videoPlayTime) VALUES (?, ?, ?, ?, ?, ?, '0', 2, 12, 2700, ?)",
                       -1, &insert, nullptr);
    // Times rise with the index, 60,000 apart, so the last row inserted has the latest addTime:
    // row 2 gets 1,714,560,120,000.
    const qint64 base = 1'714'560'000'000;
    for (int i = 0; i < count; ++i) {
        const QByteArray album = QByteArray::number(200000 + i), tv = QByteArray::number(300000 + i);
        const QByteArray name = QStringLiteral("播放记录 %1").arg(i).toUtf8();
        sqlite3_bind_int64(insert, 1, base + qint64(i) * 60'000);
        sqlite3_bind_text(insert, 2, album.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, tv.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, name.constData(), -1, SQLITE_TRANSIENT);
        // SQLITE_TRANSIENT makes SQLite copy the text at once; this temporary is gone before the
        // statement is stepped.
        sqlite3_bind_text(insert, 6, ("v" + tv).constData(), -1, SQLITE_TRANSIENT);
        // Every fourth row, from row 0 on, has play time 0; the others have 600 of the 2700
        // duration.
        sqlite3_bind_double(insert, 7, i % 4 == 0 ? 0 : 600);
        sqlite3_step(insert);
        // Readies the statement for the next row, whose binds replace all seven values.
        sqlite3_reset(insert);
    }
    // Must precede the close: sqlite3_close refuses a connection that still has an unfinalized
    // statement.
    sqlite3_finalize(insert);
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// `count` finished download records (episodes of albums of ten) in the
// store of `folder`.
inline bool makeDownloadStore(const QString& folder, int count) {
    DownloadDataStore store(folder);
    if (!store.isOpen()) return false;
    for (int i = 0; i < count; ++i) {
        bool duplicate = false;
        const QString tv = QString::number(400000 + i);
        // Record 23 gets tv_id 400023, album 500002 and video_order 4. The file path is plain
        // concatenation, so `folder` must end with "/".
        store.createDownloadDetails({{"album_id", QString::number(500000 + i / 10)}, {"tv_id", tv}, {"vid", "v" + tv},
                                     {"tv_name", QStringLiteral("视频 %1").arg(i)}, {"video_order", i % 10 + 1},
                                     {"name", QStringLiteral("剧集 %1").arg(i / 10)}, {"category_id", 2},
                                     {"dlsource", "1"}, {"status", 6}, {"filePath", folder + tv + ".rvf"}},
                                    &duplicate);
    }
    return store.save();
}

}  // namespace bench
