// The SQLite layer against real database files.
#include "platform/DamagedFile.h"
#include "platform/Sqlite.h"
#include "tests/support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <latch>
#include <limits>
#include <thread>

namespace {

// Gives each test a database of its own in a fresh temporary folder, already open when the test
// body starts.
class SqliteTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a database that
    // did not open.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(db.open(file())) << db.lastError().toStdString();
    }
    QString file() const { return dir.filePath("store.db"); }

    // Members are destroyed in reverse order, so the database object goes first and the folder is
    // removed after it.
    QTemporaryDir dir;
    SqliteDatabase db;
};

// One value on its way through a column: what is bound, the storage class SQLite reports for it,
// and what comes back. The last can differ from the first: a bound bool true returns as the
// qlonglong 1.
struct BindCase {
    const char* label;
    QVariant value;
    const char* sqlType;  // typeof() of the stored value
    // An invalid QVariant means NULL is expected; type and value are then not compared.
    QVariant expected;    // what column() gives back
};

TEST_F(SqliteTest, BindsEveryTypeAndReadsItBackTyped) {
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. The literal is split after \xff because the b of "bin" is a hex digit and would be read
    // as part of the escape. Three escapes and three letters make the 6 bytes.
    const QByteArray blob("\x00\x01\xff" "bin", 6);
    const BindCase cases[] = {
        {"null", QVariant(), "null", QVariant()},
        {"nullptr", QVariant::fromValue(nullptr), "null", QVariant()},
        {"bool", QVariant(true), "integer", QVariant(qlonglong(1))},
        {"int", QVariant(-42), "integer", QVariant(qlonglong(-42))},
        {"int64", QVariant(std::numeric_limits<qlonglong>::max()), "integer",
         QVariant(std::numeric_limits<qlonglong>::max())},
        {"double", QVariant(2.5), "real", QVariant(2.5)},
        {"chinese", QVariant(QStringLiteral("中文标题：第1集")), "text", QVariant(QStringLiteral("中文标题：第1集"))},
        {"empty text", QVariant(QString()), "text", QVariant(QString())},
        {"hostile", QVariant(QStringLiteral("x'); DROP TABLE t;--")), "text",
         QVariant(QStringLiteral("x'); DROP TABLE t;--"))},
        {"blob", QVariant(blob), "blob", QVariant(blob)},
    };
    // Column v has no declared type, so SQLite keeps the storage class that was bound. A TEXT
    // column would turn -42 into text and typeof() would no longer show what the binding did.
    ASSERT_TRUE(db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v)"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(db.execute("INSERT INTO t (v) VALUES (?)", {c.value})) << db.lastError().toStdString();
        // id is an INTEGER PRIMARY KEY and thus the row id itself, so this number finds the row
        // just inserted.
        const qint64 id = db.lastInsertRowId();
        const auto rows = db.query("SELECT typeof(v) AS type, v FROM t WHERE id = ?", {id});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0]["type"].toString(), QString::fromLatin1(c.sqlType));
        const QVariant got = rows[0]["v"];
        // Validity is compared first, so a NULL that comes back as an empty string or a zero fails
        // here.
        EXPECT_EQ(got.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            // The type needs a check of its own because QVariant's equality converts between
            // number types: an int 1 equals a qlonglong 1.
            EXPECT_EQ(got.typeId(), c.expected.typeId());
            EXPECT_EQ(got, c.expected);
        }
    }
    // The hostile text went in as a value, not as SQL.
    EXPECT_TRUE(db.tableExists("t"));
    // Every insert, the hostile one included, added exactly one row: ten cases, ten rows.
    EXPECT_EQ(db.queryValue("SELECT count(*) FROM t")->toInt(), int(std::size(cases)));
}

// One prepared statement is run several times, and its parameters are addressed by name with their
// prefix, both in the : and the @ form.
TEST_F(SqliteTest, StatementBindsByNameStepsAndResets) {
    ASSERT_TRUE(db.execute("CREATE TABLE p (name TEXT, n INTEGER)"));
    SqliteStatement insert = db.prepare("INSERT INTO p (name, n) VALUES (:name, @n)");
    ASSERT_TRUE(insert.isValid());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(insert.bind(":name", QStringLiteral("名%1").arg(i)));
        ASSERT_TRUE(insert.bind("@n", i));
        // An INSERT yields no row, so step() returns false on success as well. hasError() is what
        // tells a finished statement from a failed one.
        EXPECT_FALSE(insert.step());
        EXPECT_FALSE(insert.hasError());
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so
        // without this the bind calls of the next round would fail.
        insert.reset();
    }
    // A name the statement does not contain is reported and not ignored.
    EXPECT_FALSE(insert.bind(":missing", 1));

    SqliteStatement select = db.prepare("SELECT name, n FROM p ORDER BY n");
    QStringList names;
    while (select.step()) {
        EXPECT_EQ(select.columnCount(), 2);
        EXPECT_EQ(select.columnName(1), "n");
        names << select.columnText(0);
        // The name of this row was appended just above, so size minus one is the row's index from
        // zero. On the second row the list holds 2 names and n must be 1.
        EXPECT_EQ(select.columnInt64(1), names.size() - 1);
    }
    // The loop ends on the last row and on an error alike, so the reason is checked afterwards.
    EXPECT_FALSE(select.hasError());
    EXPECT_EQ(names, QStringList({"名0", "名1", "名2"}));
}

TEST_F(SqliteTest, RefusesBadStatementsAndReportsTheError) {
    // The NOT NULL constraint is what the last insert of this test runs into.
    ASSERT_TRUE(db.execute("CREATE TABLE t (v TEXT NOT NULL)"));
    EXPECT_FALSE(db.execute("SELEC nonsense"));
    EXPECT_FALSE(db.lastError().isEmpty());
    // A second statement in the text is refused as a whole, not dropped silently.
    EXPECT_FALSE(db.execute("INSERT INTO t VALUES ('a'); DROP TABLE t"));
    EXPECT_TRUE(db.tableExists("t"));
    // The table is there and still empty, so neither the INSERT nor the DROP of the refused text
    // took effect.
    EXPECT_EQ(db.queryValue("SELECT count(*) FROM t")->toInt(), 0);
    // Too few values would otherwise bind NULL.
    EXPECT_FALSE(db.execute("INSERT INTO t VALUES (?)", {}));
    // Here the number of values is right and the value itself is NULL. The failure therefore has
    // to come from the constraint, which the message below confirms.
    EXPECT_FALSE(db.execute("INSERT INTO t VALUES (?)", {QVariant()}));
    EXPECT_NE(db.lastError().indexOf("NOT NULL"), -1) << db.lastError().toStdString();
    // No insert succeeded, so the query has no row and the optional stays empty. The count above
    // has a value because count(*) returns a row even for an empty table.
    EXPECT_FALSE(db.queryValue("SELECT v FROM t").has_value());
}

TEST_F(SqliteTest, ForeignKeysAreEnforced) {
    // Two statements in one text need executeScript(); execute() refuses them, as the test above
    // shows.
    ASSERT_TRUE(db.executeScript("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                                 "CREATE TABLE child (pid INTEGER REFERENCES parent(id));"));
    // SQLite by default leaves foreign keys unchecked until a connection turns them on, so this
    // fails if opening a database stops doing that. The same insert succeeds below once parent 7
    // exists.
    EXPECT_FALSE(db.execute("INSERT INTO child VALUES (?)", {7}));
    ASSERT_TRUE(db.execute("INSERT INTO parent VALUES (?)", {7}));
    EXPECT_TRUE(db.execute("INSERT INTO child VALUES (?)", {7}));
}

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
    ASSERT_TRUE(db.execute("CREATE TABLE t (v INTEGER)"));
    {
        // Leaves its scope without a commit, so the destructor has to roll the insert back.
        SqliteTransaction tx(db);
        ASSERT_TRUE(tx.isActive());
        ASSERT_TRUE(db.execute("INSERT INTO t VALUES (?)", {1}));
    }
    EXPECT_EQ(db.queryValue("SELECT count(*) FROM t")->toInt(), 0);
    {
        // SQLite does not nest plain transactions, so this one can begin on the same connection
        // because the first has fully ended.
        SqliteTransaction tx(db);
        ASSERT_TRUE(db.execute("INSERT INTO t VALUES (?)", {2}));
        EXPECT_TRUE(tx.commit());
        EXPECT_FALSE(tx.isActive());
        // The transaction is already over, so a second commit reports false and changes nothing.
        EXPECT_FALSE(tx.commit());
    }
    // The value read is 2, the committed row; the 1 from the first block is gone.
    EXPECT_EQ(db.queryValue("SELECT v FROM t")->toInt(), 2);
}

TEST_F(SqliteTest, WalModeIsActive) {
    EXPECT_EQ(db.queryValue("PRAGMA journal_mode")->toString(), "wal");
    ASSERT_TRUE(db.execute("CREATE TABLE t (v)"));
    // The -wal file is looked for after a write and while the connection is still open, since
    // closing the last connection normally removes it.
    EXPECT_TRUE(QFile::exists(file() + "-wal"));
}

TEST_F(SqliteTest, ReadOnlyOpenReadsButRefusesWrites) {
    ASSERT_TRUE(db.execute("CREATE TABLE t (v TEXT)"));
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES (?)", {"kept"}));
    // Closing the last connection normally moves the WAL content into the main file, so the reader
    // starts from a settled store with no writer beside it.
    db.close();

    SqliteDatabase reader;
    SqliteDatabase::Options options;
    options.readOnly = true;
    ASSERT_TRUE(reader.open(file(), options)) << reader.lastError().toStdString();
    EXPECT_EQ(reader.queryValue("SELECT v FROM t")->toString(), "kept");
    EXPECT_FALSE(reader.execute("INSERT INTO t VALUES (?)", {"new"}));
    // The word comes from SQLite's own message, which shows that the write was refused for the
    // open mode and not for a mistake in the statement.
    EXPECT_NE(reader.lastError().indexOf("readonly"), -1) << reader.lastError().toStdString();
    EXPECT_EQ(reader.queryValue("SELECT count(*) FROM t")->toInt(), 1);
}

TEST_F(SqliteTest, OpenWithoutCreateRefusesAMissingFile) {
    SqliteDatabase other;
    SqliteDatabase::Options options;
    options.create = false;
    EXPECT_FALSE(other.open(dir.filePath("absent.db"), options));
    EXPECT_FALSE(other.isOpen());
    EXPECT_FALSE(other.lastError().isEmpty());
    // SQLite creates a missing file when it is allowed to, so a failed open must not leave an
    // empty store behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("absent.db")));
}

// Tests the migration list. The stored user version is the number of steps completed, and so also
// the index of the next step to run.
class SqliteMigrationTest : public SqliteTest {
protected:
    using Migration = std::function<bool(SqliteDatabase&)>;
    // Builds three steps, where step i creates table m0, m1 or m2. The step numbered `failing`
    // reports an error; the default -1 matches none of them.
    std::vector<Migration> steps(std::vector<int>* ran, int failing = -1) {
        std::vector<Migration> list;
        for (int i = 0; i < 3; ++i) {
            // i and failing are copied because the steps run after the loop and this call have
            // ended. ran is copied as a pointer, so the caller's vector must outlive the
            // migration.
            list.push_back([i, ran, failing](SqliteDatabase& d) {
                // Noted before any SQL, so a step that fails still counts as started.
                ran->push_back(i);
                if (!d.execute(QStringLiteral("CREATE TABLE m%1 (v)").arg(i))) return false;
                // The table has been created by now, so a failure here shows whether earlier work
                // of the same step is undone as well.
                if (i == failing) return d.execute("INSERT INTO no_such_table VALUES (1)");
                return true;
            });
        }
        return list;
    }
};

TEST_F(SqliteMigrationTest, RunsEveryStepFromAnEmptyStore) {
    std::vector<int> ran;
    EXPECT_EQ(db.userVersion(), 0);
    ASSERT_TRUE(db.migrate(steps(&ran)));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    // Three steps done, so version 3.
    EXPECT_EQ(db.userVersion(), 3);
    for (const char* t : {"m0", "m1", "m2"}) EXPECT_TRUE(db.tableExists(t)) << t;

    // Already current: nothing runs again.
    ran.clear();
    // Version 3 equals the length of the list, which leaves no step to run.
    ASSERT_TRUE(db.migrate(steps(&ran)));
    EXPECT_TRUE(ran.empty());
}

TEST_F(SqliteMigrationTest, ResumesFromTheStoredVersion) {
    std::vector<int> ran;
    // Stands in for step 0 having run. If migrate() ran that step again, its CREATE TABLE would
    // fail because m0 exists.
    ASSERT_TRUE(db.execute("CREATE TABLE m0 (v)"));
    ASSERT_TRUE(db.setUserVersion(1));
    db.close();
    // Opening again makes the version come from the file and not from anything the object
    // remembers.
    ASSERT_TRUE(db.open(file()));
    ASSERT_TRUE(db.migrate(steps(&ran)));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(db.userVersion(), 3);
}

TEST_F(SqliteMigrationTest, AFailingStepRollsBackAndStops) {
    std::vector<int> ran;
    EXPECT_FALSE(db.migrate(steps(&ran, 1)));
    // Step 0 succeeds, step 1 starts and fails, and step 2 is not started.
    EXPECT_EQ(ran, (std::vector<int>{0, 1}));
    // Step 0 keeps its table and its version although the run as a whole failed, so the steps are
    // committed one by one.
    EXPECT_EQ(db.userVersion(), 1);
    EXPECT_TRUE(db.tableExists("m0"));
    EXPECT_FALSE(db.tableExists("m1"));  // created inside the failed step
    EXPECT_FALSE(db.tableExists("m2"));
    EXPECT_NE(db.lastError().indexOf("no_such_table"), -1) << db.lastError().toStdString();

    // A later run with the fault fixed picks up at the failed step.
    ran.clear();
    // This also depends on the rollback: a leftover m1 would make the CREATE TABLE of step 1 fail.
    ASSERT_TRUE(db.migrate(steps(&ran)));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(db.userVersion(), 3);
}

// ---- Stores that cannot be opened ---------------------------------------------

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives the same empty array as an empty one, so comparisons
    // should be made against contents known not to be empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content and counts a short write as a failure.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// One step, so the current version of this schema is 1. The store tests below treat 1 as known and
// 5 as newer.
const std::vector<SqliteDatabase::Migration> kStoreSchema = {
    [](SqliteDatabase& d) { return d.execute("CREATE TABLE item (v TEXT)"); },
};

// A store of two pages and more: a table that fills several.
bool writeHealthyStore(const QString& path) {
    SqliteDatabase d;
    if (!d.openStore(path, SqliteDatabase::Options(), kStoreSchema)) return false;
    // 200 rows of 100 characters are 20,000 bytes of text, which needs at least five pages of 4096
    // bytes.
    for (int i = 0; i < 200; ++i) {
        if (!d.execute("INSERT INTO item VALUES (?)", {QString(100, QChar('a' + i % 26))})) return false;
    }
    // Everything into the main file, so its bytes are the whole store.
    return d.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

// A store made by hand: `script`, then the version recorded.
bool writeSchema(const QString& path, const char* script, int version) {
    SqliteDatabase d;
    // Uses open() and not openStore(), so the script alone decides which tables exist. The &&
    // chain stops at the first failure.
    return d.open(path) && d.executeScript(script) && d.setUserVersion(version);
}

// Each case prepares a different kind of damage at the same path. The last two files are sound
// databases whose tables do not fit the version they claim, and they have to be treated as damage
// too.
TEST(SqliteStore, ADamagedFileIsKeptAsideAndANewStoreMade) {
    const struct {
        const char* name;
        // Writes the bad file at the given path; false means the preparation itself failed.
        std::function<bool(const QString&)> damage;
    } cases[] = {
        {"not a database", [](const QString& p) { return writeBytes(p, "this is a text file, not a store\n"); }},
        {"header only",
         [](const QString& p) { return writeHealthyStore(p) && writeBytes(p, bytesOf(p).left(100)); }},
        {"damaged table pages",
         [](const QString& p) {
             if (!writeHealthyStore(p)) return false;
             QByteArray bytes = bytesOf(p);
             // Overwrites bytes 8192 to 16383, which are the third and fourth page at 4096 bytes
             // each. The size, the header and the first two pages stay as they were, so the file
             // still begins like a proper database.
             bytes.replace(4096 * 2, 4096 * 2, QByteArray(4096 * 2, '\x5a'));
             return writeBytes(p, bytes);
         }},
        {"other columns at a known version", [](const QString& p) { return writeSchema(p, "CREATE TABLE item (other TEXT)", 1); }},
        {"the table missing at a known version", [](const QString& p) { return writeSchema(p, "CREATE TABLE thing (v TEXT)", 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("store.db");
        ASSERT_TRUE(c.damage(path));
        // Taken before openStore(), which moves the file away from this path.
        const QByteArray damaged = bytesOf(path);

        // Has to exist before the store is opened, since the message is logged during that call.
        LogCapture log;
        SqliteDatabase db;
        ASSERT_TRUE(db.openStore(path, SqliteDatabase::Options(), kStoreSchema)) << db.lastError().toStdString();
        ASSERT_TRUE(db.execute("INSERT INTO item VALUES (?)", {"new"}));
        // One row means the new store started empty and took nothing over from the old one.
        EXPECT_EQ(db.queryValue("SELECT count(*) FROM item")->toInt(), 1);
        // The user's file is kept whole beside the new store.
        EXPECT_EQ(bytesOf(path + ".corrupt"), damaged);
        EXPECT_TRUE(log.contains(path + ".corrupt")) << log.messages().join("\n").toStdString();
        db.close();

        // The next start opens the new store as it is.
        ASSERT_TRUE(db.openStore(path, SqliteDatabase::Options(), kStoreSchema));
        EXPECT_EQ(db.queryValue("SELECT v FROM item")->toString(), "new");
        // Still a single copy under the first name, so the second opening did not take the new
        // store for damaged.
        EXPECT_EQ(QDir(dir.path()).entryList({"*.corrupt"}), QStringList{"store.db.corrupt"});
    }
}

// The counterpart to the damage cases: a store may hold more than the schema asks for, and one
// with a higher version is accepted even though its column v has another name.
TEST(SqliteStore, ASchemaWithMoreThanTheProgramReadsOrOfANewerVersionIsOpenedAsItIs) {
    const struct {
        const char* name;
        const char* script;
        int version;
    } cases[] = {
        {"an extra column and table", "CREATE TABLE item (v TEXT, added INTEGER); CREATE TABLE more (x); INSERT INTO item (v) VALUES ('kept')", 1},
        {"a newer version", "CREATE TABLE item (renamed TEXT); INSERT INTO item VALUES ('kept')", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("store.db");
        ASSERT_TRUE(writeSchema(path, c.script, c.version));
        SqliteDatabase db;
        ASSERT_TRUE(db.openStore(path, SqliteDatabase::Options(), kStoreSchema)) << db.lastError().toStdString();
        // Counts rows instead of reading v, because the second case has no such column.
        EXPECT_EQ(db.queryValue("SELECT count(*) FROM item")->toInt(), 1);
        EXPECT_TRUE(QDir(dir.path()).entryList({"*.corrupt"}).isEmpty());
    }
}

TEST(SqliteStore, AHealthyStoreIsOpenedAsItIs) {
    QTemporaryDir dir;
    const QString path = dir.filePath("store.db");
    ASSERT_TRUE(writeHealthyStore(path));
    SqliteDatabase db;
    ASSERT_TRUE(db.openStore(path, SqliteDatabase::Options(), kStoreSchema));
    // All 200 rows are still there, so the store was neither replaced nor emptied.
    EXPECT_EQ(db.queryValue("SELECT count(*) FROM item")->toInt(), 200);
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.corrupt"}).isEmpty());
}

// Neither path can be opened, but the content of a store is not the cause. Moving things aside
// would not help here and would displace something that is not a broken store.
TEST(SqliteStore, AStoreThatFailsForAnotherReasonIsLeftAlone) {
    QTemporaryDir dir;
    // A folder where the store should be, and a store in a folder that is a file.
    const QString folder = dir.filePath("store.db");
    ASSERT_TRUE(QDir().mkpath(folder + "/inside"));
    ASSERT_TRUE(writeBytes(dir.filePath("plain"), "x"));
    for (const QString& path : {folder, dir.filePath("plain/store.db")}) {
        SCOPED_TRACE(path.toStdString());
        SqliteDatabase db;
        EXPECT_FALSE(db.openStore(path, SqliteDatabase::Options(), kStoreSchema));
        // Damage is what gets a file replaced, so these errors must not be classed as damage.
        EXPECT_FALSE(db.lastErrorMeansDamage());
    }
    EXPECT_TRUE(QFileInfo(folder + "/inside").isDir());
    EXPECT_EQ(bytesOf(dir.filePath("plain")), "x");
    // The pattern is wider than in the tests above, so a copy with something after .corrupt would
    // be found too.
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.corrupt*"}).isEmpty());
}

TEST(DamagedFileAside, EarlierCopiesAreNeverOverwritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("JSPlist.bin");
    for (int run = 1; run <= 3; ++run) {
        // Written again in each run, because the previous run moved the file away.
        ASSERT_TRUE(writeBytes(path, "damaged " + QByteArray::number(run)));
        const QString aside = DamagedFile::moveAside(path, "test");
        // The first copy gets the plain name and later ones a number: JSPlist.bin.corrupt, then
        // JSPlist.bin.2.corrupt, then JSPlist.bin.3.corrupt.
        EXPECT_EQ(aside, run == 1 ? path + ".corrupt" : QString("%1.%2.corrupt").arg(path).arg(run));
        EXPECT_EQ(bytesOf(aside), "damaged " + QByteArray::number(run));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // The first copy still has its own content after two more were made.
    EXPECT_EQ(bytesOf(path + ".corrupt"), "damaged 1");
    // Nothing to move: nothing happens.
    EXPECT_TRUE(DamagedFile::moveAside(path, "test").isEmpty());
}

}  // namespace

// Openers that meet at the same moment (the store, an importer, another
// thread) each wait their turn: none is refused because the other holds the
// file while it switches to WAL or makes the schema.
TEST(SqliteStore, OpenersAtTheSameMomentAllOpenTheStoreWithItsSchema) {
    constexpr int kOpeners = 4;
    // A collision depends on timing, so it is tried many times, each in a new folder where the
    // store does not exist yet.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        const QString path = dir.filePath("store.db");
        // Holds the threads until all four have arrived, so their openStore() calls start close
        // together. A latch cannot be used twice, hence a new one per round.
        std::latch start(kOpeners);
        // Each thread writes to its own slot and the slots are read after the joins, so no lock is
        // needed.
        QString errors[kOpeners];
        std::vector<std::thread> openers;
        for (int i = 0; i < kOpeners; ++i) {
            // i is copied because the loop goes on changing it; the rest is shared by reference
            // and outlives the threads, which are joined in the same round.
            openers.emplace_back([&, i] {
                SqliteDatabase d;
                start.arrive_and_wait();
                if (!d.openStore(path, SqliteDatabase::Options(), kStoreSchema))
                    errors[i] = "open: " + d.lastError();
                else if (!d.execute("INSERT INTO item VALUES (?)", {i}))
                    errors[i] = "insert: " + d.lastError();
            });
        }
        // The joins come before any assertion: an ASSERT that returned with a running thread in
        // the vector would end the program.
        for (std::thread& t : openers) t.join();
        for (const QString& error : errors) ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        SqliteDatabase check;
        ASSERT_TRUE(check.openStore(path, SqliteDatabase::Options(), kStoreSchema));
        EXPECT_EQ(check.queryValue("SELECT count(*) FROM item")->toInt(), kOpeners);
        // The schema step was counted once although four openers found no store at the start.
        EXPECT_EQ(check.userVersion(), 1);
    }
}
