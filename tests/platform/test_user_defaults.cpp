/*
 * Checks a settings store that keeps its values in an INI file, mostly by writing through one
 * object, calling synchronize() and reading the file through a second one, so that the result
 * comes from disk and not from memory. The shared standard() instance follows the home folder set
 * up by the fixture, while other tests open a path directly. Further tests cover files that cannot
 * be read, values written as text elsewhere, saves that change nothing, and several threads
 * writing at once.
 */
#include "platform/UserDefaults.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <thread>
#include <vector>

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    // Gives each test its own home, so the standard instance works on a file under that home.
    TestHome home;
    QString filePath() const { return home.configHome() + "/com.ravlo.player/UserDefaults.ini"; }
};

TEST_F(UserDefaultsTest, StandardLivesInTheConfigFolderAndFollowsTheEnvironment) {
    // The reference stays in use through every reset below: the same object is pointed at another
    // file.
    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.filePath(), filePath());
    defaults.setObject("first", "where");
    // Puts the value on disk before the home changes, since it is read back from the file
    // afterwards.
    defaults.synchronize();
    EXPECT_TRUE(QFile::exists(filePath()));

    {
        TestHome other;  // resets the standard instance to the new home
        EXPECT_EQ(defaults.filePath(), other.configHome() + "/com.ravlo.player/UserDefaults.ini");
        // Values of the former home must not show through in the new one.
        EXPECT_FALSE(defaults.contains("where"));
    }
    // Back at the fixture's home, the value written there is read again.
    EXPECT_EQ(defaults.filePath(), filePath());
    EXPECT_EQ(defaults.stringForKey("where"), "first");

    const QString custom = home.path() + "/custom.ini";
    UserDefaults::resetStandard(custom);
    EXPECT_EQ(defaults.filePath(), custom);
}

TEST_F(UserDefaultsTest, ADamagedFileIsKeptAsideNamedInTheLogAndSavesWorkAgain) {
    QByteArray noise(400, 0);
    // A fixed pattern instead of real randomness, so a failure can be repeated. It starts 3, 154,
    // 49, and because 151 is odd the first 256 bytes contain every byte value once.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 151 + 3) % 256);
    struct Case {
        const char* name;
        QByteArray contents;  // none: a folder in the file's place
        bool unreadable = false;
    };
    const Case cases[] = {
        {"random bytes", noise},
        {"random bytes after a good start", QByteArray("[General]\nCurrentVersion=1.2\n") + noise},
        {"a folder in its place", QByteArray()},
        {"no permission to read", "[General]\nCurrentVersion=1.2\n", true},
    };
    const QString path = home.path() + "/defaults/UserDefaults.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the copy kept by the previous case, which would otherwise satisfy the checks of
        // this one.
        QDir(home.path() + "/defaults").removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home.path() + "/defaults"));
        if (c.contents.isEmpty()) {
            // The folder is given a child so that it is not empty.
            ASSERT_TRUE(QDir().mkpath(path + "/inside"));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.contents);
        }
        // As root a mode of 000 does not stop a read; nothing to show there.
        if (c.unreadable && (::geteuid() == 0 || !QFile::setPermissions(path, {}))) continue;
        // Set up before the object below, because the damage is noticed and logged while that is
        // constructed.
        LogCapture log;
        {
            UserDefaults defaults(path);
            EXPECT_TRUE(log.contains(path + ".corrupt")) << log.messages().join("\n").toStdString();
            // Two of the cases hold a readable CurrentVersion=1.2 at their start. It must not be
            // taken over from a file that was set aside.
            EXPECT_FALSE(defaults.contains("CurrentVersion"));
            defaults.setObject("2.0", "CurrentVersion");
            defaults.synchronize();
        }
        // A new object reads the file, which shows that saving works again at the original path.
        EXPECT_EQ(UserDefaults(path).stringForKey("CurrentVersion"), "2.0");
        ASSERT_TRUE(QFileInfo(path + ".corrupt").exists());
        if (!c.contents.isEmpty()) {
            // The moved file keeps its mode, so the unreadable case has to be opened up before its
            // bytes can be compared.
            QFile::setPermissions(path + ".corrupt", QFile::ReadOwner | QFile::WriteOwner);
            QFile kept(path + ".corrupt");
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), c.contents);
        }
    }
}

TEST_F(UserDefaultsTest, AFileItWroteItselfIsNeverTakenForDamaged) {
    const QString path = home.path() + "/UserDefaults.ini";
    {
        UserDefaults defaults(path);
        // Zero, control and non-ASCII bytes look much like the noise of the test above, but here
        // they come from the class's own writing.
        defaults.setObject(QVariantMap{{"bytes", QByteArray("\x00\x01\x1b\xff", 4)}, {"text", "a\nb\tc\x01中文"}}, "dict");
        defaults.setObject(QString("line\r\nbreak\x7f"), "key with \x02 and 中文");
        defaults.setObject(2.5, "real");
        defaults.synchronize();
    }
    LogCapture log;
    UserDefaults reread(path);
    EXPECT_FALSE(QFileInfo::exists(path + ".corrupt")) << log.messages().join("\n").toStdString();
    EXPECT_EQ(reread.dictionaryForKey("dict").value("text").toString(), QString("a\nb\tc\x01中文"));
    // The key holds a control character and Chinese text too, so keys have to survive the escaping
    // as well as values.
    EXPECT_EQ(reread.stringForKey("key with \x02 and 中文"), QString("line\r\nbreak\x7f"));
}

TEST_F(UserDefaultsTest, ValuesSurviveAReload) {
    const QVariantMap dict{{"name", "中文"}, {"count", 3}, {"inner", QVariantMap{{"on", true}}}};
    {
        UserDefaults writer(filePath());
        writer.setObject(true, "kAutoPlayNext");
        writer.setObject(false, "kShowTips");
        writer.setObject(42, "kVolume");
        // A double cannot hold this number exactly, so a detour through floating point on saving
        // or loading would show.
        writer.setObject(std::numeric_limits<qint64>::max(), "kBigNumber");
        writer.setObject(0.75, "kRatio");
        writer.setObject("海上钢琴师", "kLastTitle");
        writer.setObject(dict, "kPlayDict");
        writer.synchronize();
    }
    UserDefaults reader(filePath());
    EXPECT_TRUE(reader.boolForKey("kAutoPlayNext"));
    EXPECT_FALSE(reader.boolForKey("kShowTips"));
    // boolForKey() gives false for a missing key as well; contains() proves that the false was
    // really stored.
    EXPECT_TRUE(reader.contains("kShowTips"));
    EXPECT_EQ(reader.integerForKey("kVolume"), 42);
    EXPECT_EQ(reader.integerForKey("kBigNumber"), std::numeric_limits<qint64>::max());
    EXPECT_DOUBLE_EQ(reader.doubleForKey("kRatio"), 0.75);
    EXPECT_EQ(reader.stringForKey("kLastTitle"), "海上钢琴师");
    EXPECT_TRUE(reader.isDictionary("kPlayDict"));
    EXPECT_EQ(reader.dictionaryForKey("kPlayDict"), dict);

    // Keys are stored under their own names.
    QFile ini(filePath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // Looks at the raw text, because a reader that undid a changed key name would hide the change.
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("kAutoPlayNext=true"));
    EXPECT_TRUE(text.contains("kVolume=42"));
}

TEST_F(UserDefaultsTest, TypedReadsOfValuesStoredAsText) {
    // Another process reads numbers and booleans back from the file as text.
    const QString path = home.path() + "/written-elsewhere.ini";
    QFile ini(path);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The doubled backslashes put \x4e2d\x6587 into the file, the INI escapes for the two
    // characters expected at the end.
    ini.write("[General]\nkOn=true\nkOff=false\nkOne=1\nkZero=0\nkVolume=42\nkRatio=0.75\n"
              "kNegative=-7\nkTitle=\\x4e2d\\x6587\n");
    // Closing flushes the text, so the object created next sees the whole file.
    ini.close();
    UserDefaults d(path);

    // What the three typed getters must return for the same stored text. For 0.75 that is true
    // because it is not zero, 0 as an integer, and 0.75 as a double.
    struct Case { const char* key; bool b; qint64 n; double x; };
    const Case cases[] = {
        {"kOn", true, 1, 1},        {"kOff", false, 0, 0},          {"kOne", true, 1, 1},
        {"kZero", false, 0, 0},     {"kVolume", true, 42, 42},      {"kRatio", true, 0, 0.75},
        {"kNegative", true, -7, -7}, {"kMissing", false, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d.boolForKey(c.key), c.b) << c.key;
        EXPECT_EQ(d.integerForKey(c.key), c.n) << c.key;
        EXPECT_DOUBLE_EQ(d.doubleForKey(c.key), c.x) << c.key;
    }
    EXPECT_EQ(d.stringForKey("kTitle"), "中文");
}

TEST_F(UserDefaultsTest, AbsentOrMistypedValuesReadAsEmpty) {
    UserDefaults& d = UserDefaults::standard();
    d.setObject("not a number", "kText");
    d.setObject(QVariantList{1, 2}, "kList");
    // Text that is no number has to read the same as a key that is missing.
    for (const char* key : {"kMissing", "kText"}) {
        EXPECT_FALSE(d.boolForKey(key)) << key;
        EXPECT_EQ(d.integerForKey(key), 0) << key;
        EXPECT_EQ(d.doubleForKey(key), 0.0) << key;
        EXPECT_TRUE(d.dictionaryForKey(key).isEmpty()) << key;
        EXPECT_FALSE(d.isDictionary(key)) << key;
    }
    EXPECT_FALSE(d.contains("kMissing"));
    EXPECT_TRUE(d.stringForKey("kMissing").isEmpty());
    EXPECT_FALSE(d.objectForKey("kMissing").isValid());
    // A list is a container but not a dictionary.
    EXPECT_FALSE(d.isDictionary("kList"));
}

// Every launch sets the theme and version again; unchanged, they must not
// rewrite (and flush) the file on the GUI thread.
TEST_F(UserDefaultsTest, ValuesSetAgainUnchangedRewriteNothing) {
    // Tells whether the file was replaced: a save that puts a new file in its place gives the path
    // another inode. 0 means there is no file. The last part of the test confirms that a real
    // change does alter the number.
    auto inode = [this] {
        struct stat st = {};
        return ::stat(QFile::encodeName(filePath()).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    {
        UserDefaults first(filePath());
        first.setObject(QStringLiteral("BlackTheme"), "currentThemeName");
        first.setObject(QStringLiteral("4.2.0"), "CurrentVersion");
        first.synchronize();
    }
    const ino_t written = inode();
    ASSERT_NE(written, ino_t(0));

    UserDefaults again(filePath());
    again.setObject(QStringLiteral("BlackTheme"), "currentThemeName");
    again.setObject(QStringLiteral("4.2.0"), "CurrentVersion");
    // Removing a key that was not there is no change either and must not cause a save.
    again.setObject(QVariant(), "neverSet");
    again.synchronize();
    EXPECT_EQ(inode(), written) << "the file was rewritten";

    // One of the two values now differs, which is enough for the file to be written.
    again.setObject(QStringLiteral("4.3.0"), "CurrentVersion");
    again.synchronize();
    EXPECT_NE(inode(), written);
    EXPECT_EQ(UserDefaults(filePath()).stringForKey("CurrentVersion"), "4.3.0");
}

TEST_F(UserDefaultsTest, RemovingAKey) {
    UserDefaults& d = UserDefaults::standard();
    d.setObject(1, "a");
    d.setObject(2, "b");
    d.removeObjectForKey("a");
    d.setObject(QVariant(), "b");  // setting nothing removes too
    d.synchronize();
    // A second object on the same file shows that both removals reached the disk.
    UserDefaults reader(filePath());
    EXPECT_FALSE(reader.contains("a"));
    EXPECT_FALSE(reader.contains("b"));
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    UserDefaults& d = UserDefaults::standard();
    constexpr int kThreads = 4, kKeys = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&d, t] {
            for (int i = 0; i < kKeys; ++i) {
                // The thread number is part of the key, so the threads share the object but no
                // key: k0_0 to k3_99, 400 in all.
                const QString key = QString("k%1_%2").arg(t).arg(i);
                d.setObject(i, key);
                // Read back at once, while the other threads may be writing their own keys.
                EXPECT_EQ(d.integerForKey(key), i);
            }
            // A thread that finishes early saves while others may still be adding values, so
            // saving and setting can overlap.
            d.synchronize();
        });
    }
    for (std::thread& t : threads) t.join();
    // Reads the file after all joins; a key lost in an overlapping save would read as 0 and not as
    // i.
    UserDefaults reader(filePath());
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kKeys; ++i) EXPECT_EQ(reader.integerForKey(QString("k%1_%2").arg(t).arg(i)), i);
}

}  // namespace
