/*
 * Opens a history store in two steps: the folder first, because SQLite does not create missing
 * folders, then the file with the schema script as its single migration.
 */
#include "history/HistoryDatabase.h"

#include "platform/Sqlite.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <vector>

bool HistoryDatabase::openWithSchema(SqliteDatabase& db, const QString& filePath, const char* schema,
                                     QString* reason) {
    QString why;
    bool open = false;
    if (!QDir().mkpath(QFileInfo(filePath).absolutePath())) {
        why = QStringLiteral("cannot make the folder of %1").arg(filePath);
    } else {
        const std::vector<SqliteDatabase::Migration> migrations = {
            [schema](SqliteDatabase& d) { return d.executeScript(QString::fromLatin1(schema)); },
        };
        open = db.openStore(filePath, SqliteDatabase::Options(), migrations);
        if (!open) why = db.lastError();
    }
    // Set on success too, where it becomes empty; a null pointer is allowed.
    if (reason) *reason = why;
    return open;
}
