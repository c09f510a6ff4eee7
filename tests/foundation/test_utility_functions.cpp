/*
 * Exercises the helpers in Utils against real files, archives, processes and Qt services. The
 * version and text tests feed tables of inputs to one function and compare the results; most of
 * the others prepare a scratch folder, call the helper and inspect what is left on disk.
 * readArchive() and writeArchive() use libzip directly, so packing is checked without going
 * through Utils, and unpacking can be fed entries that climb out of the destination. Some tests
 * change PATH, the file size limit or URL handlers and then restore them, since later tests share
 * the process.
 */
#include "foundation/Utils.h"

#include "tests/foundation/UtilsTestHelpers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QTimeZone>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <csignal>
#include <limits>
#include <map>
#include <set>

namespace {

QString md5(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// ---- Versions --------------------------------------------------------------

TEST(UtilityVersions, SwitchVersionToInt) {
    // The pieces are digits in base 255, the last weighing 1: "1.2.3" gives 1 * 65025 + 2 * 255 +
    // 3 = 65538. Weights depend on the number of pieces, so "1.0" is 255 while "1.0.0" is 65025,
    // and the result can't order versions of different lengths. A piece counts by its leading
    // number: "2a" is 2 and "a" is 0.
    const struct {
        const char* version;
        int expected;
    } cases[] = {
        {"", 0},       {"7", 7},         {"1.2.3", 65538}, {"4.2.0", 260610}, {"0.255", 255}, {"1.0", 255},
        {"255", 255},  {"1.0.0", 65025}, {"2a.1", 511},    {"a.1", 1},        {" 3", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::switchVersionToInt(c.version), c.expected) << c.version;
    // 129 dots: the first piece's weight 255^129 is past any double.
    const struct {
        QString version;
        int expected;
    } long_[] = {
        {"1" + QString(".0").repeated(129), std::numeric_limits<int>::max()},
        {"-1" + QString(".0").repeated(129), std::numeric_limits<int>::min()},
        {"0" + QString(".0").repeated(128) + ".7", 7},
        {QString(".").repeated(129), 0},
    };
    // Sums out of range stop at the int limits. A zero piece must add 0 even where its weight is
    // infinite, since 0 times infinity is NaN in floating point; the third row then still yields
    // the 7 of its last piece.
    for (const auto& c : long_) EXPECT_EQ(Utils::switchVersionToInt(c.version), c.expected) << c.version.left(12).toStdString();
}

TEST(UtilityVersions, CompareVersion) {
    // Comparing the numbers from switchVersionToInt() would not do: "2.0" is 510 there and "1.0.0"
    // is 65025, yet 2.0 has to win. Pieces are matched by position, missing ones count as 0, and a
    // fourth piece is ignored.
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"4.10.0", "4.9.0", 1}, {"4.9.0", "4.10.0", -1}, {"4.2.0", "4.2.0", 0}, {"4.2", "5.0.0", -1},
        {"4.2", "4.2.0", 0},    {"4.2.0", "4.2", 0},     {"2.0", "1.0.0", 1},   {"4.2.0.1", "4.2.0.9", 0},
        {"1.2.3", "1.2.4", -1}, {"10.0.0", "9.9.9", 1},  {"", "0.0.0", 0},      {"1.2.3b", "1.2.3", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::compareVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(UtilityVersions, ToVersions) {
    EXPECT_EQ(Utils::toVersions("4.2.0"), (QList<int>{4, 2, 0}));
    EXPECT_EQ(Utils::toVersions("1.x.3b"), (QList<int>{1, 0, 3}));
    EXPECT_EQ(Utils::toVersions(""), (QList<int>{0}));
}

// ---- Texts -----------------------------------------------------------------

TEST(UtilityTexts, StrToDictionary) {
    // The value ends at a second '=', so "key=a=b" keeps "a". A part without '=' is skipped, a
    // later duplicate key replaces the earlier one, and the separator may be longer than one
    // character.
    const struct {
        const char* text;
        const char* separator;
        std::map<QString, QString> expected;
    } cases[] = {
        {"a=1;b=2;c=3", ";", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"a=1;b=2;", ";", {{"a", "1"}, {"b", "2"}}},
        {"key=a=b", ";", {{"key", "a"}}},
        {"a=1;noequals;a=2", ";", {{"a", "2"}}},
        {"a=1&&b=", "&&", {{"a", "1"}, {"b", ""}}},
        {"", ";", {}},
    };
    for (const auto& c : cases) {
        const QVariantMap result = Utils::strToDictionary(c.text, c.separator);
        std::map<QString, QString> actual;
        for (auto it = result.begin(); it != result.end(); ++it) actual[it.key()] = it.value().toString();
        EXPECT_EQ(actual, c.expected) << c.text;
    }
}

TEST(UtilityTexts, ValidPhoneNumber) {
    // Eleven characters, a leading 1 and digits throughout. The row ending in a line feed matters
    // for a regular expression, where $ also matches before a final line feed; the whole text has
    // to match.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"13800138000", true},  {"1380013800", false},  {"138001380001", false}, {"23800138000", false},
        {"1380013800a", false}, {"1380013 800", false}, {"+13800138000", false},  {" 13800138000", false},
        {"13800138000\n", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::validPhoneNumber(c.text), c.expected) << c.text;
}

TEST(UtilityTexts, FormatDateFormString) {
    // Dates are turned to UTC first: 01:02:03 at UTC+8 is 17:02:03 on the day before. In texts the
    // last word is dropped when there is more than one, so "a b c" keeps a and b joined by '-';
    // colons become '-' too.
    const struct {
        const char* name;
        QVariant value;
        const char* expected;
    } cases[] = {
        {"utc date", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), QTimeZone::utc()), "2024-03-05-07-08-09"},
        {"date in another zone", QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3), QTimeZone(8 * 3600)),
         "2024-03-04-17-02-03"},
        {"two words", QString("first second"), "first"},
        {"three words", QString("a b c"), "a-b"},
        {"colons", QString("12:30"), "12-30"},
        {"empty", QString(), ""},
        {"number", 5, "5"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::formatDateFormString(c.value), c.expected) << c.name;
}

TEST(UtilityTexts, MakeSignSortsKeysNumerically) {
    // Digits in the keys are compared as numbers, which puts k2 before k10 where a plain text sort
    // would give k1, k10, k2. The order changes the hashed text and with it the sign.
    const QVariantMap params{{"k10", "b"}, {"k2", "a"}, {"k1", "c"}, {"a", "x"}};
    EXPECT_EQ(Utils::makeSign(params, "secret"), md5("a=x|k1=c|k2=a|k10=b|secret"));
    const QVariantMap values{{"n", 5}, {"f", true}, {"t", QString::fromUtf8("中")}};
    EXPECT_EQ(Utils::makeSign(values, "k"), md5(QString::fromUtf8("f=1|n=5|t=中|k").toUtf8()));
    // Without parameters the key is hashed alone, with no '|' before it.
    EXPECT_EQ(Utils::makeSign({}, "k"), md5("k"));
}

TEST(UtilityTexts, DownloadSource) {
    const std::pair<int, const char*> cases[] = {{0, "5"}, {1, "1"}, {2, "1"}, {3, "20"},
                                                 {4, "3"}, {5, "2"}, {-1, "1"}, {99, "1"}};
    for (const auto& [source, text] : cases) EXPECT_EQ(Utils::getStringDownloadSource(source), text) << source;
}

// ---- File digests ------------------------------------------------------------

class UtilityFilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.path() + "/" + name; }
};

TEST_F(UtilityFilesTest, Md5UsesHeadAndTailFromOneMebibyte) {
    constexpr int kMiB = 1024 * 1024;
    // The sizes stand on both sides of the limit: one byte under 1 MiB is digested whole, while
    // from 1 MiB on only the first and last 1024 bytes count.
    for (const int size : {0, 1000, kMiB - 1, kMiB, kMiB + 7}) {
        SCOPED_TRACE(size);
        QByteArray data(size, '\0');
        // Values run from 0 to 250, and i / 4096 shifts the run every 4 KiB. In the 1 MiB file the
        // head starts with 0 and the tail with 238, so taking the wrong block changes the digest.
        for (int i = 0; i < size; ++i) data[i] = char((i * 31 + i / 4096) % 251);
        ASSERT_TRUE(writeBytes(file("f.bin"), data));
        const QByteArray digested = size >= kMiB ? data.left(1024) + data.right(1024) : data;
        EXPECT_EQ(Utils::md5ForFileContent(file("f.bin")), std::optional<QString>(md5(digested)));
    }
}

TEST_F(UtilityFilesTest, Md5OfWhatCannotBeOpenedGivesNothingAndCreatesNothing) {
    // A failed read must not leave a new file behind, as opening for writing could, hence the
    // exists() checks after the calls.
    const QString missing = file("missing/none.bin");
    EXPECT_FALSE(Utils::md5ForFileContent(missing).has_value());
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(Utils::md5ForFileContent(file("absent.bin")).has_value());
    EXPECT_FALSE(QFileInfo::exists(file("absent.bin")));
    EXPECT_FALSE(Utils::md5ForFileContent(dir.path()).has_value());
    EXPECT_FALSE(Utils::md5ForFileContent(QString()).has_value());
    // Root can read a file whatever its permission bits say, so this case has meaning for ordinary
    // users only.
    if (::geteuid() != 0) {
        ASSERT_TRUE(writeBytes(file("locked.bin"), "x"));
        QFile::setPermissions(file("locked.bin"), QFileDevice::Permissions());
        EXPECT_FALSE(Utils::md5ForFileContent(file("locked.bin")).has_value());
    }
}

// ---- Archives ------------------------------------------------------------------

// Entry name -> content ("" for folders).
std::map<QString, QByteArray> readArchive(const QString& path) {
    std::map<QString, QByteArray> entries;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, i, 0));
        QByteArray content;
        if (zip_file_t* f = zip_fopen_index(archive, i, 0)) {
            char buffer[4096];
            zip_int64_t n;
            while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) content.append(buffer, n);
            zip_fclose(f);
        }
        entries[name] = content;
    }
    zip_discard(archive);
    return entries;
}

bool writeArchive(const QString& path, const std::map<QString, QByteArray>& entries) {
    int error = 0;
    // ZIP_TRUNCATE drops what an earlier package held; without it the second package of a test
    // would still carry the js entries of the first.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    for (const auto& [name, content] : entries) {
        const QByteArray n = name.toUtf8();
        if (name.endsWith('/')) {
            zip_dir_add(archive, n.constData(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // libzip copies nothing until close, so the buffers must outlive it.
        zip_source_t* source = zip_source_buffer(archive, content.constData(), content.size(), 0);
        if (!source || zip_file_add(archive, n.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add() takes over the source when it succeeds; after a failure it still
            // belongs to the caller.
            if (source) zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

TEST_F(UtilityFilesTest, ZipFolderRoundTrip) {
    ASSERT_TRUE(QDir().mkpath(file("src/pack/sub")));
    ASSERT_TRUE(QDir().mkpath(file("src/pack/empty")));
    ASSERT_TRUE(writeBytes(file("src/pack/a.txt"), "alpha"));
    ASSERT_TRUE(writeBytes(file("src/pack/sub/b.bin"), QByteArray(70000, 'b')));
    ASSERT_TRUE(writeBytes(file("src/pack/.hidden"), "h"));
    ASSERT_TRUE(writeBytes(file("out.zip"), "an older archive"));

    EXPECT_TRUE(Utils::zipFile(file("src/pack"), file("out.zip")));
    // Paths keep the folder's own name as prefix. Folders, empty ones included, get entries of
    // their own ending in '/', and hidden files are packed too.
    const std::map<QString, QByteArray> expected{
        {"pack/", ""},          {"pack/.hidden", "h"},      {"pack/a.txt", "alpha"},
        {"pack/empty/", ""},    {"pack/sub/", ""},          {"pack/sub/b.bin", QByteArray(70000, 'b')},
    };
    EXPECT_EQ(readArchive(file("out.zip")), expected);
    EXPECT_FALSE(QFileInfo::exists(file("out.zip.part")));
}

TEST_F(UtilityFilesTest, ZipSingleFileKeepsItsBaseName) {
    ASSERT_TRUE(QDir().mkpath(file("deep/er")));
    ASSERT_TRUE(writeBytes(file("deep/er/report.log"), "log text"));
    EXPECT_TRUE(Utils::zipFile(file("deep/er/report.log"), file("report.zip")));
    EXPECT_EQ(readArchive(file("report.zip")), (std::map<QString, QByteArray>{{"report.log", "log text"}}));
}

TEST_F(UtilityFilesTest, ZipFailureIsLoggedAndLeavesNoArchive) {
    LogCapture log;
    EXPECT_FALSE(Utils::zipFile(file("nothing-here"), file("x.zip")));
    EXPECT_FALSE(Utils::zipFile(file("."), file("no/such/folder/x.zip")));
    EXPECT_FALSE(QFileInfo::exists(file("x.zip")));
    EXPECT_TRUE(log.contains("can't zip file:" + file("nothing-here")));
}

// writePackage() places offline.zip in the bundle, where unzipOfflineFile() looks for it, and
// destination() is the folder it unpacks to. A test that writes no package thus covers the missing
// one.
class OfflineUnzipTest : public ::testing::Test {
protected:
    TestHome home;
    FixtureBundle bundle;
    QString destination() const { return Utils::offlineSandboxDocPath(); }
    bool writePackage(const std::map<QString, QByteArray>& entries) {
        return writeArchive(bundle.path() + "/offline.zip", entries);
    }
};

TEST_F(OfflineUnzipTest, UnpacksOnceAndReplacesOnRequest) {
    ASSERT_TRUE(writePackage({{"offline.html", "<html>v1</html>"}, {"js/", ""}, {"js/app.js", "run()"}}));
    Utils::unzipOfflineFile(false);
    QFile html(Utils::offlineHtmlFilePath());
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_EQ(html.readAll(), "<html>v1</html>");
    html.close();
    QFile js(destination() + "/js/app.js");
    ASSERT_TRUE(js.open(QIODevice::ReadOnly));
    EXPECT_EQ(js.readAll(), "run()");

    ASSERT_TRUE(writePackage({{"offline.html", "<html>v2</html>"}}));
    Utils::unzipOfflineFile(false);  // already there: kept
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_EQ(html.readAll(), "<html>v1</html>");
    html.close();

    Utils::unzipOfflineFile(true);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_EQ(html.readAll(), "<html>v2</html>");
    // The second package has no js folder, so its absence shows that the old destination was
    // removed rather than written over.
    EXPECT_FALSE(QFileInfo::exists(destination() + "/js"));
}

TEST_F(OfflineUnzipTest, RefusesEntriesOutsideTheDestination) {
    // The first two climb out to the folder above the destination, the second by going up twice
    // after js; the third is absolute. One such entry spoils the whole package, so the ordinary
    // offline.html isn't left behind either.
    for (const char* evil : {"../evil.txt", "js/../../evil.txt", "/tmp/evil-offline-entry.txt"}) {
        SCOPED_TRACE(evil);
        ASSERT_TRUE(writePackage({{"offline.html", "<html/>"}, {evil, "pwned"}}));
        LogCapture log;
        Utils::unzipOfflineFile(true);
        EXPECT_TRUE(log.contains("can't unzip file!"));
        EXPECT_FALSE(QFileInfo::exists(destination()));
        EXPECT_FALSE(QFileInfo::exists(Utils::ZvdDocumentPath() + "evil.txt"));
        EXPECT_FALSE(QFileInfo::exists("/tmp/evil-offline-entry.txt"));
    }
    // Dots inside a name are fine.
    ASSERT_TRUE(writePackage({{"a..b.html", "ok"}}));
    Utils::unzipOfflineFile(true);
    EXPECT_TRUE(QFileInfo::exists(destination() + "/a..b.html"));
}

TEST_F(OfflineUnzipTest, AWriteThatFailsAtTheEndIsNotTakenForSuccess) {
    // Past the first 64 KiB the tail sits in the file buffer until it is flushed.
    ASSERT_TRUE(writePackage({{"offline.html", QByteArray(64 * 1024 + 1000, 'x')}}));
    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Going past the limit raises SIGXFSZ, which ends the process by default; when it is ignored,
    // the write fails with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    // The soft limit of 65636 bytes lets the first 65536 through but is 900 short of the 66536
    // bytes in the entry, so the failure appears when the buffered tail is written.
    limited.rlim_cur = 64 * 1024 + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    LogCapture log;
    Utils::unzipOfflineFile(true);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(log.contains("can't unzip file!"));
    EXPECT_FALSE(QFileInfo::exists(destination()));
}

TEST_F(OfflineUnzipTest, MissingPackageIsLogged) {
    LogCapture log;
    Utils::unzipOfflineFile(false);
    EXPECT_TRUE(log.contains("can't unzip file!"));
    EXPECT_FALSE(QFileInfo::exists(destination()));
}

// ---- System actions ------------------------------------------------------------

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // setUrlHandler() is given this slot by name, so it has to stay a slot of a Q_OBJECT class and
    // take one QUrl.
    void open(const QUrl& url) { opened << url; }
};

TEST(UtilitySystem, OpenSafariOpensOnlyAddressesWithAScheme) {
    UrlRecorder recorder;
    const QStringList schemes{"http", "https", "mcx"};
    // Handlers hold for the whole process and take the place of the desktop's browser, so nothing
    // is started and the calls can be counted.
    for (const QString& s : schemes) QDesktopServices::setUrlHandler(s, &recorder, "open");
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"https://example.com/help?x=1", true},
        {"http://example.com", true},
        {"mcx://open?tvid=1", true},
        {"example.com/help", false},
        {"http://exa mple.com", false},
        {"", false},
    };
    for (const auto& c : cases) {
        recorder.opened.clear();
        Utils::openSafari(c.address);
        EXPECT_EQ(recorder.opened.size(), c.opens ? 1 : 0) << c.address;
        if (c.opens && !recorder.opened.isEmpty()) {
            EXPECT_EQ(recorder.opened[0], QUrl(c.address));
        }
    }
    for (const QString& s : schemes) QDesktopServices::unsetUrlHandler(s);
}

TEST(UtilitySystem, NetworkSettingsStartTheFirstToolFound) {
    const QByteArray savedPath = qgetenv("PATH");
    const struct {
        const char* name;
        QStringList tools;
        const char* expectedMarker;  // null: nothing starts
    } cases[] = {
        {"both", {"nm-connection-editor", "gnome-control-center"}, "nm-connection-editor:"},
        {"gnome only", {"gnome-control-center"}, "gnome-control-center:network"},
        {"none", {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir bin;
        const QString marker = bin.path() + "/marker";
        for (const QString& tool : c.tools) {
            // The fake tool reports its name and arguments. It writes to a temporary name and then
            // renames, so the marker appears with its full contents; mv needs its absolute path
            // because PATH holds just this folder.
            const QString script = "#!/bin/sh\necho \"" + tool + ":$*\" > '" + marker + ".tmp' && /bin/mv '" + marker +
                                   ".tmp' '" + marker + "'\n";
            ASSERT_TRUE(writeBytes(bin.path() + "/" + tool, script.toUtf8()));
            QFile::setPermissions(bin.path() + "/" + tool, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", bin.path().toUtf8());
        Utils::openNewworkSystemPreferences();
        qputenv("PATH", savedPath);
        if (!c.expectedMarker) {
            EXPECT_FALSE(QFileInfo::exists(marker));
            continue;
        }
        // The tool runs as a process of its own, so its marker is awaited. It has to be read
        // within this round, before bin removes the folder.
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(marker); }, 5000));
        QFile f(marker);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().trimmed(), QByteArray(c.expectedMarker));
    }
}

TEST(UtilitySystem, OffscreenScreenIsNotHighResolution) {
    // The offscreen platform reports a scale factor of 1.0.
    EXPECT_FALSE(Utils::isRetianScreen());
}

}  // namespace

#include "test_utility_functions.moc"
