/*
 * Checks a key-value store kept in the property list appData.plist. Each test opens a store over
 * that path in its own home, and most then read the file directly, so that what is on disk is
 * compared and not just the store's own answers. The rules checked are that the file stays private
 * to its owner, that damaged contents are moved to a .corrupt neighbour before being replaced,
 * that yes/no values are read from several types, and that a stored value stays out of the log.
 */
#include "foundation/DataStorage.h"

#include "platform/PropertyList.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class DataStorageTest : public ::testing::Test {
protected:
    QString path() const { return home.appSupportPath() + "appData.plist"; }
    // Gives an empty array both for an empty file and for one that cannot be opened, so a
    // comparison with empty bytes does not prove that the file exists.
    QByteArray fileBytes() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A missing or unparsable file also comes back as an empty map. A test that expects an empty
    // dictionary has to check the root itself, as RemoveAllLeavesAValidEmptyDictionary does.
    QVariantMap fileDictionary() const {
        const std::optional<QVariant> root = PropertyList::readFile(path());
        return root ? root->toMap() : QVariantMap();
    }
    QFileDevice::Permissions ownerOnly() const { return QFileDevice::ReadOwner | QFileDevice::WriteOwner; }
    // Qt also reports separate flags for the current user's access. The mask keeps the nine owner,
    // group and other bits, so that the result can be compared with ownerOnly().
    QFileDevice::Permissions modeOfFile() const {
        return QFileInfo(path()).permissions() &
               (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                QFileDevice::ExeOther);
    }

    TestHome home;
};

// Global because a Qt message handler is a plain function pointer and cannot capture a test's
// local list.
QStringList g_logged;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message) { g_logged << message; }

}  // namespace

TEST_F(DataStorageTest, DefaultPathIsInTheApplicationSupportFolder) {
    EXPECT_EQ(DataStorage::defaultPath(), path());
    DataStorage store(path());
    // A null folder selects the default location, so both path getters must still give the same
    // file.
    store.setSaveFolderPath(QString());
    EXPECT_EQ(store.getPlistPath(), path());
    EXPECT_EQ(store.savePath(), path());
}

TEST_F(DataStorageTest, FreshInstallationHasAnEmptyOwnerOnlyFile) {
    DataStorage store(path());
    ASSERT_TRUE(QFileInfo::exists(path()));
    // The constructor creates the file but writes no dictionary, which is why readPlist() below
    // has no value although the file exists.
    EXPECT_EQ(QFileInfo(path()).size(), 0);
    EXPECT_EQ(modeOfFile(), ownerOnly());
    EXPECT_FALSE(store.itemValueForKey("ISAUTOLOGIN").isValid());
    EXPECT_FALSE(DataStorage::boolReading(store.itemValueForKey("ISAUTOLOGIN")).has_value());
    EXPECT_EQ(store.getItemValueCount(), 0);
    EXPECT_FALSE(store.readPlist().has_value());
}

TEST_F(DataStorageTest, SetAndRemoveKeys) {
    DataStorage store(path());
    store.setItemValue(QString("cookie-value"), "AUTHCOOKIE");
    EXPECT_EQ(fileDictionary(), (QVariantMap{{"AUTHCOOKIE", "cookie-value"}}));
    EXPECT_EQ(modeOfFile(), ownerOnly()) << "the file holds the cookie";

    // The key is not there yet, so replacing also inserts: together with the cookie and UserInfos
    // this makes the count of 3.
    store.replaceItemValue(QString("1"), "ISAUTOLOGIN");
    store.setItemValue(QVariantList{QByteArray("a"), QByteArray("b")}, "UserInfos");
    EXPECT_EQ(store.getItemValueCount(), 3);
    EXPECT_TRUE(store.isItemValueExistsForKey("ISAUTOLOGIN"));
    EXPECT_EQ(store.itemValueForKey("UserInfos").toList(), (QVariantList{QByteArray("a"), QByteArray("b")}));

    // Setting an invalid QVariant removes the key, taking the count from 3 to 2.
    store.setItemValue(QVariant(), "ISAUTOLOGIN");
    EXPECT_FALSE(store.isItemValueExistsForKey("ISAUTOLOGIN"));
    EXPECT_EQ(store.getItemValueCount(), 2);

    store.setItemValue(QString("1"), "ISAUTOLOGIN");
    store.removeItemValueForKeys({"ISAUTOLOGIN", "UserInfos"});
    EXPECT_EQ(fileDictionary(), (QVariantMap{{"AUTHCOOKIE", "cookie-value"}}));

    store.removeItemValueForKey("AUTHCOOKIE");
    EXPECT_EQ(store.getItemValueCount(), 0);
}

TEST_F(DataStorageTest, RemoveAllLeavesAValidEmptyDictionary) {
    DataStorage store(path());
    for (const char* key : {"A", "B", "C"}) store.setItemValue(QString("x"), key);
    store.removeAllItemValues();
    const std::optional<QVariant> root = PropertyList::readFile(path());
    // Tells a valid dictionary without entries from a file that cannot be parsed.
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->typeId(), QMetaType::QVariantMap);
    EXPECT_TRUE(root->toMap().isEmpty());
    EXPECT_EQ(modeOfFile(), ownerOnly());
}

TEST_F(DataStorageTest, RemovalsOnAFileWithoutDictionaryWriteNothing) {
    struct Case {
        const char* name;
        QByteArray contents;
    };
    const Case cases[] = {{"empty", QByteArray()}, {"corrupt", QByteArray("this is not a property list")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened before the contents are overwritten, so the damage appears while the store is in
        // use and the constructor's own check does not deal with it.
        DataStorage store(path());
        {
            // The inner block closes the file, which flushes the contents before the store reads
            // them.
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.contents);
        }
        EXPECT_EQ(store.getItemValueCount(), 0);
        EXPECT_FALSE(store.itemValueForKey("AUTHCOOKIE").isValid());
        store.removeItemValueForKey("AUTHCOOKIE");
        store.removeAllItemValues();
        // A removal that finds no dictionary must leave the bytes alone, or it would destroy the
        // damaged contents before they could be set aside.
        EXPECT_EQ(fileBytes(), c.contents);

        store.setItemValue(qint64(1), "ISAUTOLOGIN");
        EXPECT_EQ(fileDictionary(), (QVariantMap{{"ISAUTOLOGIN", qint64(1)}}));
        // A damaged file is kept beside the new one; an empty one held nothing.
        QFile kept(path() + ".corrupt");
        EXPECT_EQ(kept.exists(), !c.contents.isEmpty());
        // Opening fails in the empty case, where no copy is made, so the bytes are compared only
        // for the corrupt one.
        if (kept.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(kept.readAll(), c.contents);
        }
        QFile::remove(path() + ".corrupt");
    }
}

TEST_F(DataStorageTest, AFileDamagedBeforeTheStartIsKeptAsideNamedInTheLogAndReplaced) {
    const QByteArray cutShort = PropertyList::toXml(QVariantMap{{"ISAUTOLOGIN", qint64(1)}}).left(120);
    QByteArray noise(512, 0);
    // Looks random but is the same in every run: the values start 7, 138, 13. As 131 is odd, each
    // byte value occurs once in every 256 positions, so twice in 512, zeros and control bytes
    // included.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 131 + 7) % 256);
    struct Case {
        const char* name;
        QByteArray contents;  // written to the file; none: a folder in its place
        bool unreadable = false;
    };
    const Case cases[] = {
        {"text", "this is not a property list"},
        {"cut short", cutShort},
        {"an array", PropertyList::toXml(QVariantList{1, 2})},
        {"random bytes", noise},
        {"a folder in its place", QByteArray()},
        {"no permission to read", "<plist version=\"1.0\"><dict/></plist>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left a regular file here and either a file or a folder under .corrupt,
        // so both kinds of removal are tried there; the one that does not fit simply fails.
        QFile::remove(path());
        QFile::remove(path() + ".corrupt");
        QDir(path() + ".corrupt").removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home.appSupportPath()));
        if (c.contents.isEmpty()) {
            // The inner folder makes it non-empty, so a plain directory removal cannot clear the
            // path; it has to be moved aside whole.
            ASSERT_TRUE(QDir().mkpath(path() + "/inside"));
        } else {
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.contents);
        }
        // As root a mode of 000 does not stop a read; nothing to show there.
        if (c.unreadable && (::geteuid() == 0 || !QFile::setPermissions(path(), {}))) continue;
        // In place before the store is built, because the constructor is what moves the damaged
        // file and logs it.
        LogCapture log;
        DataStorage store(path());
        EXPECT_TRUE(log.contains(path() + ".corrupt")) << log.messages().join("\n").toStdString();
        ASSERT_TRUE(QFileInfo(path() + ".corrupt").exists());
        if (!c.contents.isEmpty()) {
            // A moved file keeps its mode, so the one without read permission has to be opened up
            // before its bytes can be compared.
            QFile::setPermissions(path() + ".corrupt", ownerOnly());
            QFile kept(path() + ".corrupt");
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), c.contents);
        }
        // Matters most for the folder case: the path must now be a regular file.
        EXPECT_TRUE(QFileInfo(path()).isFile());
        store.setItemValue(qint64(1), "ISAUTOLOGIN");
        EXPECT_EQ(fileDictionary(), (QVariantMap{{"ISAUTOLOGIN", qint64(1)}}));
        EXPECT_EQ(modeOfFile(), ownerOnly());
    }
}

TEST_F(DataStorageTest, AnEmptyFileAtTheStartIsNamedInTheLog) {
    ASSERT_TRUE(QDir().mkpath(home.appSupportPath()));
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    LogCapture log;
    DataStorage store(path());
    // An empty file is reported but can be used as it is; the write below then succeeds.
    EXPECT_TRUE(log.contains(path() + " is empty")) << log.messages().join("\n").toStdString();
    store.setItemValue(qint64(1), "ISAUTOLOGIN");
    EXPECT_EQ(fileDictionary(), (QVariantMap{{"ISAUTOLOGIN", qint64(1)}}));
}

TEST_F(DataStorageTest, DeletedFileIsRecreatedOnSet) {
    DataStorage store(path());
    store.deletePlist();
    EXPECT_FALSE(store.isPlistFileExists());
    store.setItemValue(QString("v"), "K");
    EXPECT_TRUE(store.isPlistFileExists());
    EXPECT_EQ(fileDictionary(), (QVariantMap{{"K", "v"}}));
    // The recreated file must get the private mode again, not the process's default one.
    EXPECT_EQ(modeOfFile(), ownerOnly());
}

TEST_F(DataStorageTest, AutoLoginReadings) {
    struct Case {
        QVariant value;
        std::optional<bool> reading;
    };
    // An empty optional means that the value is no yes/no at all, unlike false: the byte array "1"
    // has no reading although the string "1" is true. In strings, blanks, a sign and zeros are
    // passed over first, so "007" is decided by its 7 and "-00" has nothing left and is false. The
    // twenty nines exceed 64 bits and still read as true.
    const Case cases[] = {
        {QString("1"), true},      {qint64(1), true},       {qint64(0), false},     {QString("0"), false},
        {true, true},              {false, false},          {QString("YES"), true}, {QString("true"), true},
        {QString("no"), false},    {QString(""), false},    {QString(" 12"), true}, {QString("007"), true},
        {2.5, true},               {0.0, false},            {QVariant(), std::nullopt},
        {QVariantMap(), std::nullopt}, {QByteArray("1"), std::nullopt},
        // Sign, zeros and blanks before the digits; a leading t after blanks; too long to hold.
        {QString(" -0"), false},   {QString("+3"), true},   {QString("-00"), false}, {QString("  t"), true},
        {QString(" "), false},     {QString("99999999999999999999"), true},
    };
    DataStorage store(path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(DataStorage::boolReading(c.value), c.reading);
        // The reading survives the trip through the file.
        store.setItemValue(c.value, "ISAUTOLOGIN");
        // The invalid value fits as well: setting it removes the key, so the lookup returns an
        // invalid value, which again has no reading.
        EXPECT_EQ(DataStorage::boolReading(store.itemValueForKey("ISAUTOLOGIN")), c.reading);
    }
}

TEST_F(DataStorageTest, ValuesNeverReachTheLog) {
    // Switches on the category's debug messages, so that the most detailed lines are checked too.
    QLoggingCategory::setFilterRules("mc.app.debug=true");
    g_logged.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    {
        // The block ends the store's life while the handler is still installed, so anything logged
        // on destruction is captured as well.
        DataStorage store(path());
        store.setItemValue(QString("SECRET-COOKIE-42"), "AUTHCOOKIE");
        store.itemValueForKey("AUTHCOOKIE");
        store.isPlistFileExists();
        store.removeItemValueForKey("AUTHCOOKIE");
    }
    // Restored before the expectations, so that later messages go to the usual handler again.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    // Shows that messages really were captured; with an empty list the loop below would pass
    // without checking anything.
    EXPECT_TRUE(g_logged.contains("write ok!"));
    EXPECT_TRUE(g_logged.contains("exist"));
    for (const QString& line : g_logged) EXPECT_FALSE(line.contains("SECRET-COOKIE-42")) << line.toStdString();
}
