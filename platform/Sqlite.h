#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A small RAII layer over SQLite. Values only ever reach SQL as bound
// parameters; statement text is always a constant of the caller.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    // 1-based index. Null QVariant binds NULL; bool and integers bind INTEGER,
    // double REAL, QByteArray BLOB, everything else TEXT.
    bool bind(int index, const QVariant& value);
    bool bind(const QString& name, const QVariant& value);  // ":name", "@name" or "$name"
    bool bindAll(const QVariantList& values);
    // True when a row is available; false at the end or on error (see hasError).
    bool step();
    bool hasError() const { return m_error; }
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    bool columnIsNull(int i) const;
    qint64 columnInt64(int i) const;
    double columnDouble(int i) const;
    QString columnText(int i) const;
    QByteArray columnBlob(int i) const;
    QVariant column(int i) const;  // typed by the stored value
    QVariantMap row() const;       // column name -> value

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_error = false;
};

class SqliteDatabase {
public:
    struct Options {
        bool wal = true;
        bool create = true;
        bool readOnly = false;
        int busyTimeoutMs = 5000;
    };

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    using Migration = std::function<bool(SqliteDatabase&)>;

    bool open(const QString& path);
    bool open(const QString& path, const Options& options);
    // Opens a store and brings its schema up to date (see migrate). A file
    // that is not a database, is malformed, or lacks a table or column the
    // migrations make at its version is moved aside (DamagedFile)
    // and a new store made in its place; a store that fails for any other
    // reason (no folder, no permission, a full disk) is left as it is.
    bool openStore(const QString& path, const Options& options, const std::vector<Migration>& migrations);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    SqliteStatement prepare(const QString& sql);
    // Runs one statement with bound parameters; false on error.
    bool execute(const QString& sql, const QVariantList& params = {});
    // Runs a script of statements without parameters (schema text).
    bool executeScript(const QString& sql);
    QList<QVariantMap> query(const QString& sql, const QVariantList& params = {});
    std::optional<QVariant> queryValue(const QString& sql, const QVariantList& params = {});

    qint64 lastInsertRowId() const;
    int changes() const;
    QString lastError() const { return m_lastError; }
    // The last failure says the file is not a database or is malformed.
    bool lastErrorMeansDamage() const;

    bool tableExists(const QString& table);
    int userVersion();
    bool setUserVersion(int version);
    // Runs migrations[i] for every schema version i at or above the stored one,
    // each in its own transaction, and records the new version after each.
    bool migrate(const std::vector<Migration>& migrations);

    sqlite3* handle() const { return m_db; }

private:
    friend class SqliteStatement;
    void noteError();
    void noteError(int code, const QString& text);
    bool openAndMigrate(const QString& path, const Options& options, const std::vector<Migration>& migrations);
    // Empty when every table and column the migrations make of an empty store
    // is here; else what is missing.
    QString schemaMismatch(const std::vector<Migration>& migrations);
    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_lastError;
    int m_lastErrorCode = 0;
};

class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();  // rolls back unless committed
    bool commit();
    bool isActive() const { return m_active; }

private:
    SqliteDatabase& m_db;
    bool m_active = false;
};
