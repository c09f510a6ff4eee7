/*
 * Checks that property lists survive the way to XML and back, in memory and on disk. Values go
 * through toXml and fromXml and must return with the same type and content; what XML or the format
 * cannot hold gives an empty document, and malformed input gives no value instead of a partial
 * one. The file tests put writeFile and readFile on top of that and add two rules: a failed write
 * leaves the old file alone, and a requested mode holds even when the file already exists.
 */
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <limits>
#include <sys/stat.h>

namespace {

// Fixed to UTC so that the expected texts and instants do not depend on the time zone of the
// machine.
QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// Mixes dictionaries, arrays, empty containers, a date and a key outside ASCII. Its integers are
// qint64, the type the reader returns for an integer element.
QVariant nested() {
    return QVariantMap{
        {"videos", QVariantList{QVariantMap{{"id", qint64(42)}, {"名称", "海上钢琴师"}},
                                QVariantList{true, qint64(-1), 0.5}}},
        {"empty", QVariantMap()},
        {"none", QVariantList()},
        {"added", utc(2023, 5, 6, 7, 8, 9)},
    };
}

TEST(PropertyList, RoundTripsEveryType) {
    QByteArray binary;
    // Takes in each possible byte value, including zero and bytes that are not valid UTF-8, so the
    // data cannot survive if it is handled as text on the way.
    for (int i = 0; i < 256; ++i) binary.append(char(i));
    struct Case { const char* label; QVariant value; };
    // Some rows guard against quiet changes. An XML parser turns a raw carriage return into a
    // newline, so it has to be written as a character reference to come back. The real 2.0 must
    // not return as an integer, and leading and trailing blanks belong to the string.
    const Case cases[] = {
        {"string", QString("hello")},
        {"empty string", QString("")},
        {"chinese", QString("中文标题：第１集")},
        {"markup characters", QString("<a href=\"x\">&amp;</a> 'q'")},
        {"whitespace", QString("  line one\nline two\ttab  ")},
        {"carriage returns", QString("dos\r\nline\rend\r")},
        {"integer zero", qint64(0)},
        {"negative integer", qint64(-12345)},
        {"largest integer", std::numeric_limits<qint64>::max()},
        {"smallest integer", std::numeric_limits<qint64>::min()},
        {"real", 3.25},
        {"negative real", -0.1},
        {"large real", 1.5e300},
        {"integral real", 2.0},
        {"true", true},
        {"false", false},
        {"date", utc(2024, 2, 29, 23, 59, 59)},
        {"data", binary},
        {"empty data", QByteArray()},
        {"empty dict", QVariantMap()},
        {"empty array", QVariantList()},
        {"nested", nested()},
    };
    for (const Case& c : cases) {
        const QByteArray xml = PropertyList::toXml(c.value);
        ASSERT_FALSE(xml.isEmpty()) << c.label;
        const std::optional<QVariant> back = PropertyList::fromXml(xml);
        // An ASSERT, because the lines below dereference the optional.
        ASSERT_TRUE(back.has_value()) << c.label << "\n" << xml.constData();
        // QVariant equality compares numbers across types, so 2.0 would equal an integer 2; the
        // type has to be checked on its own.
        EXPECT_EQ(back->typeId(), c.value.typeId()) << c.label;
        EXPECT_EQ(*back, c.value) << c.label << "\n" << xml.constData();
    }
}

TEST(PropertyList, WritesTheStandardDocument) {
    // The 7 is a plain int here, not a qint64, and must still be written as an integer element.
    const QByteArray xml = PropertyList::toXml(
        QVariantMap{{"title", "中文"}, {"when", utc(2024, 1, 2, 3, 4, 5)}, {"n", 7}, {"ok", true}});
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    EXPECT_TRUE(xml.contains("<plist version=\"1.0\">"));
    // Text outside ASCII is expected as UTF-8 bytes, not as character references.
    EXPECT_TRUE(xml.contains(QString("<string>中文</string>").toUtf8()));
    EXPECT_TRUE(xml.contains("<date>2024-01-02T03:04:05Z</date>"));
    EXPECT_TRUE(xml.contains("<integer>7</integer>"));
    EXPECT_TRUE(xml.contains("<true/>"));
}

TEST(PropertyList, ReadsAFileInTheOtherPlatformsLayout) {
    // Differs from a compact document in ways the reader has to accept: a comment ahead of the
    // root value, tabs and newlines between elements, and data split over indented lines that must
    // be joined before decoding.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- saved by an older version -->
<dict>
	<key>count</key>
	<integer>3</integer>
	<key>ratio</key>
	<real>0.75</real>
	<key>when</key>
	<date>2015-10-21T16:29:00Z</date>
	<key>blob</key>
	<data>
	aGVsbG8g
	d29ybGQ=
	</data>
	<key>flags</key>
	<array>
		<true/>
		<false/>
	</array>
	<key>name</key>
	<string>A &amp; B</string>
</dict>
</plist>
)";
    const std::optional<QVariant> root = PropertyList::fromXml(xml);
    ASSERT_TRUE(root.has_value());
    const QVariantMap map = root->toMap();
    EXPECT_EQ(map.value("count").typeId(), QMetaType::LongLong);
    EXPECT_EQ(map.value("count").toLongLong(), 3);
    EXPECT_EQ(map.value("ratio").typeId(), QMetaType::Double);
    EXPECT_EQ(map.value("ratio").toDouble(), 0.75);
    EXPECT_EQ(map.value("when").toDateTime(), utc(2015, 10, 21, 16, 29, 0));
    // Equality of QDateTime compares instants, so a local time for the same moment would pass the
    // line above; this pins the time specification.
    EXPECT_EQ(map.value("when").toDateTime().timeSpec(), Qt::UTC);
    EXPECT_EQ(map.value("blob").toByteArray(), QByteArray("hello world"));
    EXPECT_EQ(map.value("flags").toList(), (QVariantList{true, false}));
    EXPECT_EQ(map.value("name").toString(), "A & B");
}

TEST(PropertyList, RejectsMalformedInput) {
    // The 2000 nested arrays are properly closed, so the depth alone is the reason to refuse them.
    // A reader that recursed into each level without a limit could run out of stack.
    QByteArray deep = "<plist>";
    for (int i = 0; i < 2000; ++i) deep += "<array>";
    for (int i = 0; i < 2000; ++i) deep += "</array>";
    deep += "</plist>";

    struct Case { const char* label; QByteArray xml; };
    // Well-formed XML is not enough: several rows parse as XML but break the format, such as a key
    // without its value, two root values or text between array items. Numbers must be read to
    // their end, so 12x is refused and not taken as 12.
    const Case cases[] = {
        {"empty", ""},
        {"blank", "  \n "},
        {"not xml", "just some text"},
        {"no plist root", "<dict><key>a</key><string>b</string></dict>"},
        {"empty plist", "<plist></plist>"},
        {"two roots", "<plist><string>a</string><string>b</string></plist>"},
        {"truncated", "<plist><dict><key>a</key><string>b</string>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"value without key", "<plist><dict><string>x</string></dict></plist>"},
        {"unknown element", "<plist><foo/></plist>"},
        {"bad integer", "<plist><integer>12x</integer></plist>"},
        {"empty integer", "<plist><integer/></plist>"},
        {"bad real", "<plist><real>abc</real></plist>"},
        {"bad date", "<plist><date>yesterday</date></plist>"},
        {"bad data", "<plist><data>@@@</data></plist>"},
        {"text in true", "<plist><true>x</true></plist>"},
        {"stray text in array", "<plist><array>text<string/></array></plist>"},
        {"element inside string", "<plist><string>a<b/></string></plist>"},
        {"mismatched tags", "<plist><array></dict></plist>"},
        {"hostile nesting", deep},
    };
    for (const Case& c : cases) EXPECT_FALSE(PropertyList::fromXml(c.xml).has_value()) << c.label;
}

TEST(PropertyList, RefusesValuesItCannotRepresent) {
    struct Case { const char* label; QVariant value; };
    // One bad value refuses the whole document, even deep inside a dictionary, so no entry is
    // dropped silently. XML 1.0 has no way to write U+0001 or U+0002, not even as a reference.
    // Dates need a year from 1 to 9999, which fits the four digits of the written form.
    const Case cases[] = {
        {"null", QVariant()},
        {"null inside a dict", QVariantMap{{"a", QVariant()}}},
        {"control character", QString("bad\x01text")},
        {"control character in a key", QVariantMap{{QString("k\x02"), 1}}},
        {"invalid date", QDateTime()},
        {"year 1 before the era", QDateTime(QDate(-1, 12, 31), QTime(12, 0), QTimeZone::utc())},
        {"year 10000", QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {"year 10000 inside a dict", QVariantMap{{"when", QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc())}}},
    };
    for (const Case& c : cases) EXPECT_TRUE(PropertyList::toXml(c.value).isEmpty()) << c.label;
}

TEST(PropertyList, DatesComeBackAsTheSameInstant) {
    // Covers milliseconds, an offset from UTC, and the first and last years that can be written;
    // the refused dates in the test above lie just outside them.
    const QDateTime cases[] = {
        QDateTime::fromString("2020-01-01T00:00:00.123+02:00", Qt::ISODateWithMs),
        QDateTime::fromString("2020-01-01T00:00:00.001Z", Qt::ISODateWithMs),
        utc(1, 1, 1, 0, 0, 0),
        utc(9999, 12, 31, 23, 59, 59),
    };
    for (const QDateTime& when : cases) {
        SCOPED_TRACE(when.toString(Qt::ISODateWithMs).toStdString());
        ASSERT_TRUE(when.isValid());
        const std::optional<QVariant> back = PropertyList::fromXml(PropertyList::toXml(QVariantMap{{"when", when}}));
        ASSERT_TRUE(back.has_value());
        // Compares instants, so the value written with +02:00 equals the UTC value read back.
        EXPECT_EQ(back->toMap().value("when").toDateTime(), when);
    }
    // Whole seconds keep the form without a fraction.
    EXPECT_TRUE(PropertyList::toXml(utc(2024, 1, 2, 3, 4, 5)).contains("<date>2024-01-02T03:04:05Z</date>"));
    // Midnight at +02:00 is 22:00 of the day before in UTC, so day and year change as well; the
    // fraction appears because it is not zero.
    EXPECT_TRUE(PropertyList::toXml(QDateTime::fromString("2020-01-01T00:00:00.123+02:00", Qt::ISODateWithMs))
                    .contains("<date>2019-12-31T22:00:00.123Z</date>"));
}

// Each test gets its own temporary folder, which QTemporaryDir deletes with the fixture, so files
// of one test cannot be found by another.
class PropertyListFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.path() + "/" + name; }
    // Gives the nine permission bits, or -1 when the file cannot be examined; -1 equals no
    // expected mode, so a missing file fails the comparison.
    static int modeOf(const QString& p) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }
    QTemporaryDir dir;
};

TEST_F(PropertyListFileTest, WritesAndReadsBack) {
    ASSERT_TRUE(PropertyList::writeFile(path("appData.plist"), nested()));
    const std::optional<QVariant> back = PropertyList::readFile(path("appData.plist"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, nested());
    // The folder must hold exactly this one file, which would expose a helper file left behind by
    // the write.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"appData.plist"});  // no temporary left
}

TEST_F(PropertyListFileTest, AValueThatCannotBeWrittenFailsTheWriteAndKeepsTheFile) {
    ASSERT_TRUE(PropertyList::writeFile(path("appData.plist"), QVariantMap{{"k", "old"}}));
    // The entry "k" could be written by itself. If the file were replaced before the bad date is
    // noticed, the check below would no longer find "old".
    const QVariantMap unwritable{{"k", "new"}, {"when", QDateTime(QDate(12000, 1, 1), QTime(0, 0), QTimeZone::utc())}};
    EXPECT_FALSE(PropertyList::writeFile(path("appData.plist"), unwritable));
    EXPECT_EQ(PropertyList::readFile(path("appData.plist")), QVariant(QVariantMap{{"k", "old"}}));
}

TEST_F(PropertyListFileTest, ReadGivesNothingForMissingEmptyOrMalformedFiles) {
    QFile empty(path("empty.plist"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile broken(path("broken.plist"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<plist><dict><key>a</key>");
    // Closing flushes the buffered text to disk, so that readFile meets the cut-off document and
    // not an empty file.
    broken.close();

    for (const char* name : {"missing.plist", "empty.plist", "broken.plist"})
        EXPECT_FALSE(PropertyList::readFile(path(name)).has_value()) << name;
}

TEST_F(PropertyListFileTest, SecretsGetOwnerOnlyModeEvenOverAnOpenFile) {
    const QString secret = path("account.plist");
    ASSERT_TRUE(PropertyList::writeFile(secret, QVariantMap{{"token", "old"}}));
    // Sets the starting mode explicitly instead of relying on the umask. Group and others may read
    // the file at first, so the second write has something to take away.
    ASSERT_TRUE(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                  QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_EQ(modeOf(secret), 0644);

    // Replaces an existing file: the mode passed in must win over the 0644 already there, and the
    // new content must arrive with it.
    ASSERT_TRUE(PropertyList::writeFile(secret, QVariantMap{{"token", "new"}}, 0600));
    EXPECT_EQ(modeOf(secret), 0600);
    EXPECT_EQ(PropertyList::readFile(secret)->toMap().value("token").toString(), "new");

    // The same mode for a path with no earlier file, where there are no old permissions to
    // replace.
    ASSERT_TRUE(PropertyList::writeFile(path("fresh.plist"), QVariantMap{{"token", "x"}}, 0600));
    EXPECT_EQ(modeOf(path("fresh.plist")), 0600);
}

TEST_F(PropertyListFileTest, FailedWriteKeepsTheOldFile) {
    const QString file = path("history.plist");
    ASSERT_TRUE(PropertyList::writeFile(file, QVariantList{"kept"}));
    // A list holding a null cannot be represented, so the write fails and "kept" must still be
    // readable.
    EXPECT_FALSE(PropertyList::writeFile(file, QVariantList{QVariant()}));
    EXPECT_EQ(PropertyList::readFile(file), std::optional<QVariant>(QVariantList{"kept"}));
    // The empty list itself could be written, so this failure comes from the path: the parent
    // folders do not exist and are not created.
    EXPECT_FALSE(PropertyList::writeFile(path("no/such/folder/x.plist"), QVariantList{}));
}

}  // namespace
