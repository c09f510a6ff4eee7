/*
 * Wraps SQLite connections, statements and transactions in objects that release them, and brings a
 * file's schema up to the program's version. SQL text is compiled by prepare, filled by bindAll,
 * run by step and read by the column functions; execute, query and queryValue take that whole path
 * in one call. A statement keeps an error flag, and the database copies SQLite's code and text
 * into its own fields while the statement is still alive. openStore decides by that code whether a
 * file that failed to open, check, migrate or match its schema is set aside and made anew.
 */
#include "platform/Sqlite.h"

#include "platform/DamagedFile.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <limits>

namespace {

// Pause between tries at the WAL switch; open also counts its waiting time in these steps.
constexpr int kWalRetryMs = 10;

// SQLite's message belongs to the connection and changes with the next call on it, so it is copied
// into a QString at once.
QString errorText(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("database is not open");
}

}  // namespace

// ---- SqliteStatement ----

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : m_db(db) {
    if (!db) {
        m_error = true;
        return;
    }
    // `tail` will point into this buffer, so it has to live until the second prepare below is
    // done.
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, &tail) != SQLITE_OK) {
        qCWarning(lcPlatform) << "sqlite prepare failed:" << errorText(db);
        m_stmt = nullptr;
        m_error = true;
        return;
    }
    // A second statement in the text would silently never run; refuse it.
    if (tail && *tail) {
        sqlite3_stmt* rest = nullptr;
        // Compiling the rest tells a harmless tail from a real one: blanks, comments or a lone
        // semicolon give no statement and SQLITE_OK. So "SELECT 1; " passes, while "SELECT 1;
        // SELECT 2" is refused.
        const int rc = sqlite3_prepare_v2(db, tail, -1, &rest, nullptr);
        if (rest || rc != SQLITE_OK) {
            sqlite3_finalize(rest);
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            m_error = true;
            qCWarning(lcPlatform) << "sqlite prepare refused: more than one statement";
        }
    }
}

SqliteStatement::~SqliteStatement() {
    if (m_stmt) sqlite3_finalize(m_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_error(other.m_error) {
    // The source gives up the statement, so that only one destructor finalizes it.
    other.m_stmt = nullptr;
    other.m_db = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Without this test a self-move would finalize the statement and then keep the dead pointer.
    if (this != &other) {
        if (m_stmt) sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_error = other.m_error;
        other.m_stmt = nullptr;
        other.m_db = nullptr;
    }
    return *this;
}

bool SqliteStatement::bind(int index, const QVariant& value) {
    // The error flag set here and below is sticky: later successful calls leave it set, and only
    // reset() clears it.
    if (!m_stmt) {
        m_error = true;
        return false;
    }
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::ULongLong: {
            const qulonglong v = value.toULongLong();
            // 9223372036854775807 still fits and is bound as INTEGER; 9223372036854775808 is one
            // too many and becomes text.
            if (v <= qulonglong(std::numeric_limits<qint64>::max())) {
                rc = sqlite3_bind_int64(m_stmt, index, qint64(v));
            } else {
                // Out of INTEGER range: keep every digit as text rather than wrap.
                const QByteArray digits = QByteArray::number(v);
                // SQLITE_TRANSIENT makes SQLite take its own copy; the local buffer is gone before
                // the statement runs. The blob and text cases below need it for the same reason.
                rc = sqlite3_bind_text(m_stmt, index, digits.constData(), int(digits.size()), SQLITE_TRANSIENT);
            }
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray blob = value.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    // An index outside the statement's parameters ends here, as does binding to a statement that
    // is in the middle of its rows and was not reset.
    if (rc != SQLITE_OK) {
        qCWarning(lcPlatform) << "sqlite bind failed at" << index << ":" << errorText(m_db);
        m_error = true;
        return false;
    }
    return true;
}

bool SqliteStatement::bind(const QString& name, const QVariant& value) {
    if (!m_stmt) {
        m_error = true;
        return false;
    }
    // SQLite knows a parameter by its name with the prefix and answers 0 for an unknown one. The
    // name is tried as given, then with a colon: "id" finds ":id", while "@id" is tried only as
    // written.
    int index = sqlite3_bind_parameter_index(m_stmt, name.toUtf8().constData());
    if (index == 0 && !name.isEmpty() && name[0] != u':' && name[0] != u'@' && name[0] != u'$')
        index = sqlite3_bind_parameter_index(m_stmt, (u':' + name).toUtf8().constData());
    if (index == 0) {
        qCWarning(lcPlatform) << "sqlite bind: no parameter named" << name;
        m_error = true;
        return false;
    }
    return bind(index, value);
}

bool SqliteStatement::bindAll(const QVariantList& values) {
    if (!m_stmt) {
        m_error = true;
        return false;
    }
    // A missing value would otherwise bind NULL without a word.
    const int expected = sqlite3_bind_parameter_count(m_stmt);
    // The count is the highest parameter number, so a named parameter used twice in the text takes
    // one value.
    if (expected != values.size()) {
        qCWarning(lcPlatform) << "sqlite bind: statement takes" << expected << "values, given" << values.size();
        m_error = true;
        return false;
    }
    for (int i = 0; i < values.size(); ++i) {
        // The list counts from 0 and SQLite from 1: values[0] goes to parameter 1. The first
        // failure stops the loop with the earlier values already bound.
        if (!bind(i + 1, values.at(i))) return false;
    }
    return true;
}

bool SqliteStatement::step() {
    if (!m_stmt) {
        m_error = true;
        return false;
    }
    // A step after the end starts the statement over, since SQLite resets it by itself; a caller
    // that must not run it twice stops at the first false.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    m_error = true;
    qCWarning(lcPlatform) << "sqlite step failed:" << errorText(m_db);
    return false;
}

void SqliteStatement::reset() {
    if (!m_stmt) return;
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps the bound values; without this call, a parameter left out in the next
    // run would silently reuse its old one.
    sqlite3_clear_bindings(m_stmt);
    m_error = false;
}

int SqliteStatement::columnCount() const { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }

QString SqliteStatement::columnName(int i) const {
    return m_stmt ? QString::fromUtf8(sqlite3_column_name(m_stmt, i)) : QString();
}

bool SqliteStatement::columnIsNull(int i) const {
    return !m_stmt || sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}

// A stored NULL reads as 0 here, so columnIsNull is what tells it from a real 0.
qint64 SqliteStatement::columnInt64(int i) const { return m_stmt ? sqlite3_column_int64(m_stmt, i) : 0; }

double SqliteStatement::columnDouble(int i) const { return m_stmt ? sqlite3_column_double(m_stmt, i) : 0.0; }

QString SqliteStatement::columnText(int i) const {
    if (!m_stmt) return QString();
    // The text is fetched before its length: this call may convert the value to UTF-8, and
    // sqlite3_column_bytes then counts the converted bytes. Passing that length keeps text with
    // embedded zero characters whole.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
    if (!text) return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, i));
}

QByteArray SqliteStatement::columnBlob(int i) const {
    if (!m_stmt) return QByteArray();
    const void* data = sqlite3_column_blob(m_stmt, i);
    const int size = sqlite3_column_bytes(m_stmt, i);
    // SQLite gives a null pointer for a blob of length zero too, so an empty blob and NULL both
    // come back as an empty array.
    if (!data || size <= 0) return QByteArray();
    return QByteArray(static_cast<const char*>(data), size);
}

QVariant SqliteStatement::column(int i) const {
    if (!m_stmt) return QVariant();
    // The type is read before the value, because the reading functions may convert the value in
    // place and the type is undefined after that.
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(columnInt64(i)));
    case SQLITE_FLOAT:
        return QVariant(columnDouble(i));
    case SQLITE_TEXT:
        return QVariant(columnText(i));
    case SQLITE_BLOB:
        return QVariant(columnBlob(i));
    default:
        return QVariant();
    }
}

QVariantMap SqliteStatement::row() const {
    QVariantMap map;
    const int n = columnCount();
    // The map is keyed by column name, so of two columns with the same name the later one stays; a
    // join that selects two `id` columns needs aliases to keep both.
    for (int i = 0; i < n; ++i) map.insert(columnName(i), column(i));
    return map;
}

// ---- SqliteDatabase ----

SqliteDatabase::~SqliteDatabase() { close(); }

bool SqliteDatabase::open(const QString& path) { return open(path, Options()); }

bool SqliteDatabase::open(const QString& path, const Options& options) {
    // An object that is opened again lets go of its earlier connection first, even if the new open
    // then fails.
    close();
    int flags = SQLITE_OPEN_FULLMUTEX;
    if (options.readOnly) {
        flags |= SQLITE_OPEN_READONLY;
    } else {
        flags |= SQLITE_OPEN_READWRITE;
        if (options.create) flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* db = nullptr;
    // SQLite does not read the file's content yet, so success here does not prove that it is a
    // database. That shows at the first statement that reads it, such as the WAL switch or the
    // check in openAndMigrate.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the error; it is null when SQLite
        // had no memory for one, and then only `rc` can be explained. The handle has to be closed
        // in either case, after its message was read.
        noteError(db ? sqlite3_extended_errcode(db) : rc, db ? errorText(db) : QString::fromUtf8(sqlite3_errstr(rc)));
        qCWarning(lcPlatform) << "sqlite open failed:" << path << m_lastError;
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    m_path = path;
    m_lastError.clear();
    m_lastErrorCode = 0;
    // Set before the first statement, so that every later one waits for another opener's lock
    // instead of failing at once.
    sqlite3_busy_timeout(m_db, options.busyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);

    // SQLite keeps this setting per connection, not in the file, so each open has to make it.
    if (!execute(QStringLiteral("PRAGMA foreign_keys = ON"))) {
        close();
        return false;
    }
    if (options.wal && !options.readOnly) {
        // SQLite answers the switch "database is locked" at once, without its
        // busy handler, while another opener is switching or writing the same
        // file: try again, within the same busy time.
        std::optional<QVariant> mode;
        for (int waited = 0;; waited += kWalRetryMs) {
            m_lastError.clear();
            mode = queryValue(QStringLiteral("PRAGMA journal_mode = WAL"));
            // Only a busy answer is worth another try. `waited` counts the pauses alone: with a
            // busy time of 25 ms the tries come at 0, 10, 20 and 30, and the fourth is the last.
            if (mode || (m_lastErrorCode & 0xff) != SQLITE_BUSY || waited >= options.busyTimeoutMs) break;
            sqlite3_sleep(kWalRetryMs);
        }
        if (!mode || mode->toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
            if (m_lastError.isEmpty()) m_lastError = QStringLiteral("journal mode WAL refused");
            qCWarning(lcPlatform) << "sqlite: cannot switch to WAL:" << path << m_lastError;
            close();
            return false;
        }
    }
    return true;
}

// The last error stays readable after closing: openStore judges a failed openAndMigrate by it when
// the connection is already gone.
void SqliteDatabase::close() {
    if (m_db) {
        // close_v2 waits for statements still held by callers.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_path.clear();
}

// Asks the connection for its latest error, so it has to run before another call on that
// connection replaces it.
void SqliteDatabase::noteError() { noteError(m_db ? sqlite3_extended_errcode(m_db) : SQLITE_MISUSE, errorText(m_db)); }

void SqliteDatabase::noteError(int code, const QString& text) {
    m_lastErrorCode = code;
    m_lastError = text;
}

bool SqliteDatabase::lastErrorMeansDamage() const {
    // Extended codes carry the primary code in the low byte: 779, a corrupt index, gives 779 &
    // 0xff = 11, which is SQLITE_CORRUPT.
    const int primary = m_lastErrorCode & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool SqliteDatabase::openAndMigrate(const QString& path, const Options& options,
                                    const std::vector<Migration>& migrations) {
    if (!open(path, options)) return false;
    // Damage past the first page shows only when it is read: look once now,
    // while a fresh store can still take the file's place.
    const auto check = queryValue(QStringLiteral("PRAGMA quick_check(1)"));
    if (!check || check->toString() != QLatin1String("ok")) {
        // A check that finds a fault is still a statement that succeeded, so SQLite sets no error;
        // the code is set by hand for openStore to see damage. When the check itself could not
        // run, queryValue has already noted why.
        if (check) noteError(SQLITE_CORRUPT, QStringLiteral("integrity check: %1").arg(check->toString()));
        close();
        return false;
    }
    if (!migrate(migrations)) {
        close();
        return false;
    }
    if (const QString mismatch = schemaMismatch(migrations); !mismatch.isEmpty()) {
        // SQLite sees nothing wrong with such a file; marking it corrupt is what lets openStore
        // replace it.
        noteError(SQLITE_CORRUPT, mismatch);
        close();
        return false;
    }
    return true;
}

QString SqliteDatabase::schemaMismatch(const std::vector<Migration>& migrations) {
    // A newer program's store may have changed more than we know of.
    if (userVersion() > int(migrations.size())) return {};
    // What the migrations make of an empty store is the schema the program's
    // queries expect; every table of it must be here with all its columns.
    SqliteDatabase expected;
    Options memory;
    // A memory database cannot use WAL, and open fails when the switch is refused.
    memory.wal = false;
    // If the model cannot be built, that says nothing about the store, so no mismatch is reported.
    if (!expected.open(QStringLiteral(":memory:"), memory) || !expected.migrate(migrations)) return {};
    // SQLite's own tables are left out, such as sqlite_sequence, which comes with AUTOINCREMENT.
    const QString tables = QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    const QString columns = QStringLiteral("SELECT name FROM pragma_table_info(?)");
    for (const QVariantMap& table : expected.query(tables)) {
        const QString name = table.value(QStringLiteral("name")).toString();
        QStringList present;
        for (const QVariantMap& column : query(columns, {name})) present.append(column.value(QStringLiteral("name")).toString());
        if (present.isEmpty()) return QStringLiteral("schema: no table %1").arg(name);
        for (const QVariantMap& column : expected.query(columns, {name})) {
            const QString wanted = column.value(QStringLiteral("name")).toString();
            // Only names are compared, so extra columns and other types pass. With `id` and
            // `title` expected and only `id` present, the result names `title`.
            if (!present.contains(wanted)) return QStringLiteral("schema: table %1 has no column %2").arg(name, wanted);
        }
    }
    return {};
}

bool SqliteDatabase::openStore(const QString& path, const Options& options, const std::vector<Migration>& migrations) {
    if (openAndMigrate(path, options, migrations)) return true;
    // A locked file, a missing folder or a full disk is no damage, and replacing the file would
    // then lose good data. The failed attempt has closed its connection, so the file is free to be
    // moved.
    if (!lastErrorMeansDamage() || options.readOnly || !QFileInfo(path).isFile()) return false;
    const QString reason = m_lastError;
    // The write-ahead log, its shared memory and the rollback journal belong to the old file; left
    // behind, they could be applied to the new store of the same name.
    if (DamagedFile::moveAside(path, reason, {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            .isEmpty()) {
        noteError(m_lastErrorCode, reason);
        return false;
    }
    // Tried once more and not again: a new store starts at version 0 and runs every migration, and
    // a failure now is the caller's to handle.
    return openAndMigrate(path, options, migrations);
}

SqliteStatement SqliteDatabase::prepare(const QString& sql) {
    if (!m_db) {
        m_lastError = QStringLiteral("database is not open");
        qCWarning(lcPlatform) << "sqlite:" << m_lastError;
        return SqliteStatement();
    }
    SqliteStatement statement(m_db, sql);
    if (!statement.isValid()) {
        noteError();
        // For a refused second statement SQLite itself has no error to report and says "not an
        // error", so the text is replaced.
        if (m_lastError == QLatin1String("not an error")) m_lastError = QStringLiteral("more than one statement");
    }
    return statement;
}

bool SqliteDatabase::execute(const QString& sql, const QVariantList& params) {
    SqliteStatement statement = prepare(sql);
    if (!statement.isValid()) return false;
    if (!statement.bindAll(params)) {
        noteError();
        return false;
    }
    while (statement.step()) {
    }
    if (statement.hasError()) {
        noteError();
        return false;
    }
    return true;
}

bool SqliteDatabase::executeScript(const QString& sql) {
    if (!m_db) {
        m_lastError = QStringLiteral("database is not open");
        return false;
    }
    char* message = nullptr;
    // Statements run in order up to the first failure, and those before it stay applied unless the
    // caller holds a transaction, as migrate does for its steps.
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        noteError(sqlite3_extended_errcode(m_db), message ? QString::fromUtf8(message) : errorText(m_db));
        sqlite3_free(message);
        qCWarning(lcPlatform) << "sqlite script failed:" << m_lastError;
        return false;
    }
    return true;
}

QList<QVariantMap> SqliteDatabase::query(const QString& sql, const QVariantList& params) {
    QList<QVariantMap> rows;
    SqliteStatement statement = prepare(sql);
    if (!statement.isValid()) return rows;
    if (!statement.bindAll(params)) {
        noteError();
        return rows;
    }
    while (statement.step()) rows.append(statement.row());
    if (statement.hasError()) {
        noteError();
        // Rows read before the failure are dropped, so a partial result is never taken for a whole
        // one.
        return {};
    }
    return rows;
}

std::optional<QVariant> SqliteDatabase::queryValue(const QString& sql, const QVariantList& params) {
    SqliteStatement statement = prepare(sql);
    if (!statement.isValid()) return std::nullopt;
    if (!statement.bindAll(params)) {
        noteError();
        return std::nullopt;
    }
    // Only the first column of the first row counts. A stored NULL comes back as an invalid
    // QVariant inside a filled optional, while no row at all gives nullopt.
    if (statement.step()) return statement.column(0);
    if (statement.hasError()) noteError();
    return std::nullopt;
}

qint64 SqliteDatabase::lastInsertRowId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

int SqliteDatabase::changes() const { return m_db ? sqlite3_changes(m_db) : 0; }

bool SqliteDatabase::tableExists(const QString& table) {
    // The comparison is case-sensitive, unlike table names in SQL: asking for "Notes" does not
    // find a table made as "notes". Views do not count.
    const auto found = queryValue(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                                  {table});
    return found.has_value();
}

int SqliteDatabase::userVersion() {
    // SQLite leaves this number in the file header to the program and starts it at 0, so a new
    // store begins with migrations[0].
    const auto version = queryValue(QStringLiteral("PRAGMA user_version"));
    return version ? version->toInt() : 0;
}

bool SqliteDatabase::setUserVersion(int version) {
    // PRAGMA takes no bound parameters; the value is a formatted integer.
    return execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool SqliteDatabase::migrate(const std::vector<Migration>& migrations) {
    if (!m_db) {
        m_lastError = QStringLiteral("database is not open");
        return false;
    }
    const int target = int(migrations.size());
    // Up to date (or newer): nothing to write, so no write lock.
    if (const int stored = userVersion(); stored >= target) {
        if (stored > target)
            qCWarning(lcPlatform) << "sqlite: schema version" << stored << "is newer than this program's" << target
                                  << m_path;
        return true;
    }
    // One step per round, each with its own transaction. With four migrations and a stored version
    // of 2, the rounds run migrations[2] and migrations[3], and a third round reads 4 and returns.
    for (;;) {
        // The version is read under the write lock: another opener of the
        // same file may have made this step a moment ago.
        SqliteTransaction transaction(*this);
        if (!transaction.isActive()) {
            qCWarning(lcPlatform) << "sqlite migration could not begin:" << m_lastError << m_path;
            return false;
        }
        const int current = userVersion();
        // The transaction has written nothing at this point, and its destructor ends it.
        if (current >= target) return true;
        // Successful statements leave an older message in place; clearing it makes the text below
        // belong to this step.
        m_lastError.clear();
        const size_t i = size_t(current);
        // An empty function counts as a failed step, since calling it would throw. The step runs
        // inside the open transaction, so it must not begin or commit one itself: SQLite does not
        // nest them.
        const bool ok = migrations[i] && migrations[i](*this);
        if (!ok) {
            if (m_lastError.isEmpty()) m_lastError = QStringLiteral("migration %1 failed").arg(current);
            qCWarning(lcPlatform) << "sqlite migration" << current << "failed:" << m_lastError << m_path;
            return false;  // the transaction rolls back
        }
        // The new version is written in the same transaction as the step, so a store never has one
        // without the other.
        if (!setUserVersion(current + 1) || !transaction.commit()) {
            qCWarning(lcPlatform) << "sqlite migration" << current << "could not commit:" << m_lastError;
            return false;
        }
    }
}

// ---- SqliteTransaction ----

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : m_db(db) {
    // IMMEDIATE takes the write lock now, waiting up to the busy time. A plain BEGIN would take it
    // at the first write, where the wait can fail after data was already read. Inside another
    // transaction this fails and the object stays inactive.
    m_active = m_db.execute(QStringLiteral("BEGIN IMMEDIATE"));
}

SqliteTransaction::~SqliteTransaction() {
    // SQLite may already have rolled back on its own (autocommit is back on).
    if (m_active && m_db.isOpen() && !sqlite3_get_autocommit(m_db.handle())) {
        // A rollback that succeeds leaves the last error alone, so the reason for it can still be
        // read afterwards.
        m_db.execute(QStringLiteral("ROLLBACK"));
    }
}

// Works once: after a successful commit, or when BEGIN failed, it returns false without touching
// the database.
bool SqliteTransaction::commit() {
    if (!m_active) return false;
    if (!m_db.execute(QStringLiteral("COMMIT"))) return false;  // still active: the destructor rolls back
    m_active = false;
    return true;
}
