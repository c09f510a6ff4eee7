// The SQLite layer against real database files.
#include "platform/Sqlite.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(db.open(file())) << db.lastError().toStdString();
    }
    QString file() const { return dir.filePath("store.db"); }

    QTemporaryDir dir;
    SqliteDatabase db;
};

struct BindCase {
    const char* label;
    QVariant value;
    const char* sqlType;  // typeof() of the stored value
    QVariant expected;    // what column() gives back
};

TEST_F(SqliteTest, BindsEveryTypeAndReadsItBackTyped) {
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
    ASSERT_TRUE(db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v)"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(db.execute("INSERT INTO t (v) VALUES (?)", {c.value})) << db.lastError().toStdString();
        const qint64 id = db.lastInsertRowId();
        const auto rows = db.query("SELECT typeof(v) AS type, v FROM t WHERE id = ?", {id});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0]["type"].toString(), QString::fromLatin1(c.sqlType));
        const QVariant got = rows[0]["v"];
        EXPECT_EQ(got.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(got.typeId(), c.expected.typeId());
            EXPECT_EQ(got, c.expected);
        }
    }
    // The hostile text went in as a value, not as SQL.
    EXPECT_TRUE(db.tableExists("t"));
    EXPECT_EQ(db.queryValue("SELECT count(*) FROM t")->toInt(), int(std::size(cases)));
}

TEST_F(SqliteTest, StatementBindsByNameStepsAndResets) {
    ASSERT_TRUE(db.execute("CREATE TABLE p (name TEXT, n INTEGER)"));
    SqliteStatement insert = db.prepare("INSERT INTO p (name, n) VALUES (:name, @n)");
    ASSERT_TRUE(insert.isValid());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(insert.bind(":name", QStringLiteral("名%1").arg(i)));
        ASSERT_TRUE(insert.bind("@n", i));
        EXPECT_FALSE(insert.step());
        EXPECT_FALSE(insert.hasError());
        insert.reset();
    }
    EXPECT_FALSE(insert.bind(":missing", 1));

    SqliteStatement select = db.prepare("SELECT name, n FROM p ORDER BY n");
    QStringList names;
    while (select.step()) {
        EXPECT_EQ(select.columnCount(), 2);
        EXPECT_EQ(select.columnName(1), "n");
        names << select.columnText(0);
        EXPECT_EQ(select.columnInt64(1), names.size() - 1);
    }
    EXPECT_FALSE(select.hasError());
    EXPECT_EQ(names, QStringList({"名0", "名1", "名2"}));
}

TEST_F(SqliteTest, RefusesBadStatementsAndReportsTheError) {
    ASSERT_TRUE(db.execute("CREATE TABLE t (v TEXT NOT NULL)"));
    EXPECT_FALSE(db.execute("SELEC nonsense"));
    EXPECT_FALSE(db.lastError().isEmpty());
    // A second statement in the text is refused as a whole, not dropped silently.
    EXPECT_FALSE(db.execute("INSERT INTO t VALUES ('a'); DROP TABLE t"));
    EXPECT_TRUE(db.tableExists("t"));
    EXPECT_EQ(db.queryValue("SELECT count(*) FROM t")->toInt(), 0);
    // Too few values would otherwise bind NULL.
    EXPECT_FALSE(db.execute("INSERT INTO t VALUES (?)", {}));
    EXPECT_FALSE(db.execute("INSERT INTO t VALUES (?)", {QVariant()}));
    EXPECT_NE(db.lastError().indexOf("NOT NULL"), -1) << db.lastError().toStdString();
    EXPECT_FALSE(db.queryValue("SELECT v FROM t").has_value());
}

TEST_F(SqliteTest, ForeignKeysAreEnforced) {
    ASSERT_TRUE(db.executeScript("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                                 "CREATE TABLE child (pid INTEGER REFERENCES parent(id));"));
    EXPECT_FALSE(db.execute("INSERT INTO child VALUES (?)", {7}));
    ASSERT_TRUE(db.execute("INSERT INTO parent VALUES (?)", {7}));
    EXPECT_TRUE(db.execute("INSERT INTO child VALUES (?)", {7}));
}

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
    ASSERT_TRUE(db.execute("CREATE TABLE t (v INTEGER)"));
    {
        SqliteTransaction tx(db);
        ASSERT_TRUE(tx.isActive());
        ASSERT_TRUE(db.execute("INSERT INTO t VALUES (?)", {1}));
    }
    EXPECT_EQ(db.queryValue("SELECT count(*) FROM t")->toInt(), 0);
    {
        SqliteTransaction tx(db);
        ASSERT_TRUE(db.execute("INSERT INTO t VALUES (?)", {2}));
        EXPECT_TRUE(tx.commit());
        EXPECT_FALSE(tx.isActive());
        EXPECT_FALSE(tx.commit());
    }
    EXPECT_EQ(db.queryValue("SELECT v FROM t")->toInt(), 2);
}

TEST_F(SqliteTest, WalModeIsActive) {
    EXPECT_EQ(db.queryValue("PRAGMA journal_mode")->toString(), "wal");
    ASSERT_TRUE(db.execute("CREATE TABLE t (v)"));
    EXPECT_TRUE(QFile::exists(file() + "-wal"));
}

TEST_F(SqliteTest, ReadOnlyOpenReadsButRefusesWrites) {
    ASSERT_TRUE(db.execute("CREATE TABLE t (v TEXT)"));
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES (?)", {"kept"}));
    db.close();

    SqliteDatabase reader;
    SqliteDatabase::Options options;
    options.readOnly = true;
    ASSERT_TRUE(reader.open(file(), options)) << reader.lastError().toStdString();
    EXPECT_EQ(reader.queryValue("SELECT v FROM t")->toString(), "kept");
    EXPECT_FALSE(reader.execute("INSERT INTO t VALUES (?)", {"new"}));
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
    EXPECT_FALSE(QFile::exists(dir.filePath("absent.db")));
}

class SqliteMigrationTest : public SqliteTest {
protected:
    using Migration = std::function<bool(SqliteDatabase&)>;
    std::vector<Migration> steps(std::vector<int>* ran, int failing = -1) {
        std::vector<Migration> list;
        for (int i = 0; i < 3; ++i) {
            list.push_back([i, ran, failing](SqliteDatabase& d) {
                ran->push_back(i);
                if (!d.execute(QStringLiteral("CREATE TABLE m%1 (v)").arg(i))) return false;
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
    EXPECT_EQ(db.userVersion(), 3);
    for (const char* t : {"m0", "m1", "m2"}) EXPECT_TRUE(db.tableExists(t)) << t;

    // Already current: nothing runs again.
    ran.clear();
    ASSERT_TRUE(db.migrate(steps(&ran)));
    EXPECT_TRUE(ran.empty());
}

TEST_F(SqliteMigrationTest, ResumesFromTheStoredVersion) {
    std::vector<int> ran;
    ASSERT_TRUE(db.execute("CREATE TABLE m0 (v)"));
    ASSERT_TRUE(db.setUserVersion(1));
    db.close();
    ASSERT_TRUE(db.open(file()));
    ASSERT_TRUE(db.migrate(steps(&ran)));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(db.userVersion(), 3);
}

TEST_F(SqliteMigrationTest, AFailingStepRollsBackAndStops) {
    std::vector<int> ran;
    EXPECT_FALSE(db.migrate(steps(&ran, 1)));
    EXPECT_EQ(ran, (std::vector<int>{0, 1}));
    EXPECT_EQ(db.userVersion(), 1);
    EXPECT_TRUE(db.tableExists("m0"));
    EXPECT_FALSE(db.tableExists("m1"));  // created inside the failed step
    EXPECT_FALSE(db.tableExists("m2"));
    EXPECT_NE(db.lastError().indexOf("no_such_table"), -1) << db.lastError().toStdString();

    // A later run with the fault fixed picks up at the failed step.
    ran.clear();
    ASSERT_TRUE(db.migrate(steps(&ran)));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(db.userVersion(), 3);
}

}  // namespace
