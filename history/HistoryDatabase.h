#pragma once

#include <QString>

class SqliteDatabase;

namespace HistoryDatabase {

// Opens (creating its folder first) the store at `filePath` and brings it to
// `schema`. On failure the database is closed again and `reason` says why.
bool openWithSchema(SqliteDatabase& db, const QString& filePath, const char* schema, QString* reason);

}  // namespace HistoryDatabase
