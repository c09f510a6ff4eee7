/*
 * Follows an outside request from its text to the target that serves it. LaunchRequest sorts
 * arguments into addresses, local files, foreign addresses and refused ones; OpenRequestHandler
 * parses an address, checks its values and passes it on as a play or a download request. Play
 * requests and files wait for launchFinished and are then delivered from the event loop, never
 * inside the caller, so tests have to process events before they look. Downloads depend on the
 * isMainPageLoaded flag or on the next activation instead. That flag and isOpenedWithFile are
 * global, so the fixture resets them around each test.
 */
#include "app/OpenRequestHandler.h"

#include "app/LaunchRequest.h"
#include "foundation/AppGlobals.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

const QString kPrefix = "ravlo://com.ravlo.morvane/";

class OpenRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests and the handler change these globals, and a value left by an earlier test would
        // alter when a request is delivered.
        isMainPageLoaded = false;
        isOpenedWithFile = false;
        handler.setPlayTarget([this](const QVariantMap& d) { played.push_back(d); });
        handler.setLocalFileTarget([this](const QString& path, const QString& type) {
            opened.emplace_back(path, type);
        });
        // Ten milliseconds, so that the 50 and 60 ms waits below are long enough to show that
        // nothing arrives.
        handler.setWaitInterval(10);
        handler.setDownloadDelay(10);
    }
    void TearDown() override {
        isMainPageLoaded = false;
        isOpenedWithFile = false;
    }

    // Not part of SetUp, because some tests make their requests before launch has finished.
    void launch() {
        handler.launchFinished();
    }

    std::vector<QVariantMap> played;
    std::vector<std::pair<QString, QString>> opened;
    OpenRequestHandler handler;
};

// ---- reading addresses ----------------------------------------------------------

TEST(SchemeAddress, PairsAfterThePrefix) {
    struct Case {
        QString address;
        // No value means "not an address of this program", which differs from an address with no
        // pairs.
        std::optional<QVariantMap> expected;
    };
    const Case cases[] = {
        {kPrefix + "launchtype=1;albumid=5;tvid=6", QVariantMap{{"launchtype", "1"}, {"albumid", "5"}, {"tvid", "6"}}},
        {kPrefix + "purl=http://h/p?a=1&b=2;area=x", QVariantMap{{"purl", "http://h/p?a=1&b=2"}, {"area", "x"}}},
        {kPrefix + "name=a=b=c", QVariantMap{{"name", "a=b=c"}}},
        {kPrefix + "junk;albumid=1;;albumid=2;empty=", QVariantMap{{"albumid", "2"}, {"empty", ""}}},
        {kPrefix + "albumid=%31%32", QVariantMap{{"albumid", "%31%32"}}},
        // Scheme and host in any letter case.
        {"RAVLO://COM.RAVLO.MORVANE/albumid=1", QVariantMap{{"albumid", "1"}}},
        {"Ravlo://com.ravlo.morvane/albumid=1", QVariantMap{{"albumid", "1"}}},
        {"ravlo://other/albumid=1", std::nullopt},
        {"albumid=1", std::nullopt},
    };
    // Pairs are split at ";" and then at the first "=", so "name=a=b=c" gives name the value
    // "a=b=c". Pieces without "=" and empty pieces are skipped, a later duplicate replaces the
    // earlier one, an empty value is kept, and percent signs stay undecoded: "%31%32" does not
    // become "12".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(OpenRequestHandler::parseSchemeAddress(c.address), c.expected);
    }
}

TEST(SchemeAddress, ValuesMustHaveTheirShape) {
    const QVariantMap good{{"launchtype", "1"}, {"albumid", "202861101"}, {"tvid", "20286110101"},
                           {"vid", "9f3ab0c1d2e3f4a5b6c7d8e9f0a1b2c3"}, {"playsource", "036000000"},
                           {"channelid", "2"}, {"purl", "https://h/p?a=1"}, {"area", "t_1"},
                           {"name", "第1集"}, {"definite", "4"}, {"tvIndex", "-1"}, {"filename", "a.rvf"},
                           {"ispurchase", "true"}, {"other", "anything at all"}};
    // No key is returned when each value fits. A negative tvIndex is accepted here, while a
    // negative channelid is among the bad ones below.
    EXPECT_EQ(OpenRequestHandler::invalidValueKey(good), std::nullopt);
    const struct {
        const char* key;
        const char* value;
    } bad[] = {
        {"albumid", "12a"},  {"albumid", ""},          {"tvid", "1 2"},          {"vid", "../x"},
        {"vid", "a%2Fb"},    {"channelid", "-2"},      {"playsource", "03600x"}, {"launchtype", "1x"},
        {"filename", "../../etc/passwd"}, {"filename", "a/b.rvf"}, {"filename", ".."},
        {"purl", "javascript:alert(1)"},  {"area", "a&b=c"},      {"ispurchase", "maybe"},
        {"name", "line\nbreak"},          {"other", "tab\there"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(std::string(b.key) + "=" + b.value);
        // One value is replaced in an otherwise good map, so the key reported can only be the one
        // under test. The unknown key "other" accepts free text but still not a tab.
        QVariantMap d = good;
        d.insert(b.key, QString::fromUtf8(b.value));
        EXPECT_EQ(OpenRequestHandler::invalidValueKey(d), QString(b.key));
    }
}

// ---- play requests -----------------------------------------------------------

TEST_F(OpenRequestTest, PlayRequestsReachThePlayerOneTurnLater) {
    launch();
    // Lacks channelid on purpose: most cases append it, and the bare base is the case without it.
    const QString base = kPrefix + "launchtype=1;albumid=202861101;tvid=20286110101;vid=abc123;playsource=036000000";
    struct Case {
        QString address;
        bool plays;
    };
    const Case cases[] = {
        {base + ";channelid=2", true},
        {base + ";channelid=2;purl=http://h/a.html?x=1&y=2", true},
        {base, false},                                        // no channelid
        {kPrefix + "launchtype=1;albumid=1;tvid=2;channelid=2;playsource=1", false},  // no vid
        {base + ";channelid=2;filename=../../x.rvf", false},  // a path, not a file name
        {base + ";channelid=2;albumid=1;2", true},             // a later duplicate wins; "2" is skipped
        {base + ";channelid=2;launchtype=3", false},
        {kPrefix + "albumid=1;tvid=2;vid=3;channelid=2;playsource=1", false},  // no launchtype
    };
    // Appended pairs override the base because the last duplicate wins: ";launchtype=3" turns the
    // play request into one that does not play, and ";albumid=1" replaces 202861101.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // The list is shared by the cases; an earlier delivery would satisfy the wait below.
        played.clear();
        handler.handleURLEvent(c.address);
        EXPECT_TRUE(played.empty()) << "never inline";
        if (c.plays) {
            ASSERT_TRUE(waitFor([this] { return !played.empty(); }));
            // Both keys are optional in the address but present in what the player gets, so it can
            // read them without asking first.
            EXPECT_TRUE(played[0].contains("purl"));
            EXPECT_TRUE(played[0].contains("area"));
        } else {
            // The condition is never true, so this runs the event loop for the full 50 ms and
            // gives a wrong delivery the time to appear.
            waitFor([] { return false; }, 50);
            EXPECT_TRUE(played.empty());
        }
    }
}

TEST_F(OpenRequestTest, PlayDictionaryKeepsEveryPairAndFillsTheOptionalOnes) {
    launch();
    handler.handleURLEvent(kPrefix + "launchtype=1;albumid=1;tvid=2;vid=3;playsource=4;channelid=5;extra=x=y");
    ASSERT_TRUE(waitFor([this] { return !played.empty(); }));
    // Compared as a whole map: the unknown "extra" pair passes through with its second "=", and
    // the two absent optional keys come as empty strings.
    EXPECT_EQ(played[0], (QVariantMap{{"launchtype", "1"}, {"albumid", "1"}, {"tvid", "2"}, {"vid", "3"},
                                      {"playsource", "4"}, {"channelid", "5"}, {"extra", "x=y"},
                                      {"purl", ""}, {"area", ""}}));
}

// Requests made during launch wait, in order, and go out once launch has
// finished, from the loop (nothing is tried again and again meanwhile).
TEST_F(OpenRequestTest, PlayRequestsDuringLaunchAreDeliveredWhenItFinishes) {
    handler.handleURLEvent(kPrefix + "launchtype=1;albumid=1;tvid=2;vid=3;playsource=4;channelid=5");
    handler.handleURLEvent(kPrefix + "launchtype=1;albumid=1;tvid=7;vid=8;playsource=4;channelid=5");
    // Several times the 10 ms wait interval, so a delivery by timer before launch has finished
    // would be seen.
    waitFor([] { return false; }, 60);
    EXPECT_TRUE(played.empty());
    handler.launchFinished();
    EXPECT_TRUE(played.empty()) << "not inside the start-up sequence";
    // A single pass of the loop has to deliver both requests.
    QCoreApplication::processEvents();
    // Play requests queue up, unlike downloads and files opened before launch, where the newest
    // replaces the one before.
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].value("tvid"), "2");
    EXPECT_EQ(played[1].value("tvid"), "7");
}

// ---- download requests ------------------------------------------------------------

TEST_F(OpenRequestTest, DownloadRequestWaitsForTheMainPageAndTheNewestWins) {
    // This test never calls launch(): downloads do not depend on launchFinished.
    std::vector<QVariantMap> downloads;
    handler.setDownloadTarget([&](const QVariantMap& d) { downloads.push_back(d); });
    int restored = 0;
    handler.setMainWindowRestorer([&] { ++restored; });
    const QString first = kPrefix + "launchtype=2;albumid=1;tvid=2;vid=3;name=a;definite=4";
    const QString second = kPrefix + "launchtype=2;albumid=1;tvid=7;vid=8;name=b;definite=4";

    handler.handleURLEvent(first);
    // There is one place for a waiting download, so tvid 7 replaces tvid 2 and the first request
    // is never delivered.
    handler.handleURLEvent(second);
    EXPECT_TRUE(handler.hasDownloadTask());
    EXPECT_EQ(handler.downloadInfo().value("tvid"), "7");
    waitFor([] { return false; }, 50);
    EXPECT_TRUE(downloads.empty()) << "waits for the next activation";
    EXPECT_EQ(restored, 0);

    // The main page is still not loaded; the activation alone releases the task. The place is
    // empty as soon as the call returns, and the target is then waited for.
    handler.onDownloadActionFromEvent();
    EXPECT_FALSE(handler.hasDownloadTask());
    ASSERT_TRUE(waitFor([&] { return downloads.size() == 1; }));
    EXPECT_EQ(downloads[0].value("tvid"), "7");

    // With the main page loaded a request goes out without another activation.
    isMainPageLoaded = true;
    handler.handleURLEvent(first);
    ASSERT_TRUE(waitFor([&] { return downloads.size() == 2; }));
    // One restore in total over the two deliveries.
    EXPECT_EQ(restored, 1) << "a miniaturised main window comes back";
}

TEST_F(OpenRequestTest, IncompleteOrUnservedDownloadsAreRefused) {
    isMainPageLoaded = true;
    std::vector<QVariantMap> downloads;
    const QString complete = kPrefix + "launchtype=2;albumid=1;tvid=2;vid=3;name=a;definite=4";
    {
        // No download manager: the request is refused, said so, and not kept for one that comes later.
        LogCapture log;
        // No download target has been set yet, though the main page is loaded and the request is
        // complete.
        handler.handleURLEvent(complete);
        EXPECT_TRUE(waitFor([&] { return log.contains("download request refused: the download manager is not available"); }));
        EXPECT_FALSE(handler.hasDownloadTask());
        handler.setDownloadTarget([&](const QVariantMap& d) { downloads.push_back(d); });
        // This call would release a kept task, so an empty list after it shows that the refused
        // request was dropped and not stored.
        handler.onDownloadActionFromEvent();
        waitFor([] { return false; }, 60);
        EXPECT_TRUE(downloads.empty());
    }

    // Lacking a key, or with a value that is not one.
    handler.handleURLEvent(kPrefix + "launchtype=2;albumid=1;tvid=2;vid=3;name=a");
    handler.handleURLEvent(kPrefix + "launchtype=2;albumid=1;tvid=2;vid=x/y;name=a;definite=4");
    waitFor([] { return false; }, 60);
    EXPECT_TRUE(downloads.empty());
    // The same target takes a complete request.
    handler.handleURLEvent(complete);
    // Exactly one delivery: the two bad requests before it left nothing waiting that could follow.
    EXPECT_TRUE(waitFor([&] { return downloads.size() == 1; }));
}

// ---- local files -----------------------------------------------------------------

TEST_F(OpenRequestTest, FileOpenedBeforeLaunchPlaysAsSoonAsLaunchFinishes) {
    // A wait timer that would not tick within the test: the file must not
    // wait for it once launch has finished.
    handler.setWaitInterval(60 * 60 * 1000);
    EXPECT_TRUE(handler.openFile("/videos/a.mp4"));
    // Set at once, while the file itself is still waiting.
    EXPECT_TRUE(isOpenedWithFile);
    EXPECT_TRUE(handler.isWaitingForLaunch());
    // Replaces the first file: a.mp4 is never played.
    EXPECT_TRUE(handler.openFile("/videos/b.mp4"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.empty()) << "before launch it only waits";

    launch();
    // One pass of the loop is enough, although the wait timer is set to an hour.
    QCoreApplication::processEvents();
    ASSERT_FALSE(opened.empty());
    // "01" is the code passed with files that come from outside the program.
    EXPECT_EQ(opened, (std::vector<std::pair<QString, QString>>{{"/videos/b.mp4", "01"}}));
    EXPECT_FALSE(handler.isWaitingForLaunch());

    handler.openFile("/videos/c.mp4");
    EXPECT_EQ(opened.size(), 1u) << "after launch: from the loop, not inside the caller";
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.back(), std::make_pair(QString("/videos/c.mp4"), QString("01"))) << "at the next turn";
    EXPECT_FALSE(handler.isWaitingForLaunch());
}

TEST_F(OpenRequestTest, RequestsAreSortedIntoAddressesAndFiles) {
    launch();
    // One address, two files and one foreign address, which reaches neither target. After launch
    // both files are played; the rule that the newest replaces the older holds for files waiting
    // for launch.
    handler.handleRequest(LaunchRequest::fromArguments({kPrefix + "launchtype=1;albumid=1;tvid=2;vid=3;playsource=4;channelid=5",
                                                        "file:///videos/a%20b.mp4", "/videos/c.mkv",
                                                        "http://example.invalid/a.mp4"}));
    EXPECT_TRUE(opened.empty()) << "played from the loop";
    // The address and the files go to different targets, so only the order among the files is
    // checked.
    ASSERT_TRUE(waitFor([this] { return played.size() == 1 && opened.size() == 2; }));
    EXPECT_EQ(opened, (std::vector<std::pair<QString, QString>>{{"/videos/a b.mp4", "01"}, {"/videos/c.mkv", "01"}}));
}

TEST(LaunchRequest, ArgumentsAreClassifiedOnce) {
    using Kind = OpenRequest::Kind;
    // The first argument is the program's own name and is skipped. The empty and the blank one are
    // counted instead of becoming requests, which leaves six of the nine. Relative names are
    // resolved against the folder given last: "../up/b.mp4" from /work/dir gives /work/up/b.mp4.
    const LaunchRequest request = LaunchRequest::fromCommandLine(
        {"MediaClient", "RAVLO://com.ravlo.morvane/launchtype=1", "clip.mp4", "", "  ",
         "file:///v/a%20b.mkv", "http://host/x.mp4", "/v/odd://name.mp4", "../up/b.mp4"},
        "/work/dir");
    const QList<OpenRequest> expected{
        {Kind::Address, "RAVLO://com.ravlo.morvane/launchtype=1", {}},
        {Kind::LocalFile, "/work/dir/clip.mp4", {}},
        {Kind::LocalFile, "/v/a b.mkv", {}},
        {Kind::Foreign, "http://host/x.mp4", {}},
        {Kind::LocalFile, "/v/odd:/name.mp4", {}},  // a path, the same file
        {Kind::LocalFile, "/work/up/b.mp4", {}},
    };
    // An address keeps its text as typed, upper-case letters included; a path is cleaned, so a
    // doubled slash in it becomes one.
    EXPECT_EQ(request.requests(), expected);
    EXPECT_EQ(request.emptyArguments(), 2);
    // The program name alone asks for nothing.
    EXPECT_TRUE(LaunchRequest::fromCommandLine({"MediaClient"}, "/").isEmpty());
}

// File addresses read the standard way, names starting with "-", and what
// is refused says why.
TEST(LaunchRequest, FileAddressesAndSwitches) {
    using Kind = OpenRequest::Kind;
    const struct {
        QString argument;
        Kind kind;
        QString text;  // the path, or a word of the reason
    } cases[] = {
        {"file:///v/a.mp4", Kind::LocalFile, "/v/a.mp4"},
        {"file://localhost/v/a.mp4", Kind::LocalFile, "/v/a.mp4"},
        {"FILE://LocalHost/v/a%23b.mp4", Kind::LocalFile, "/v/a#b.mp4"},
        {"file:/v/a.mp4", Kind::LocalFile, "/v/a.mp4"},
        {"file:///v/../w/a.mp4", Kind::LocalFile, "/w/a.mp4"},
        {"file://host/v/a.mp4", Kind::Refused, "another host"},
        {"file://", Kind::Refused, "names no file"},
        {"file:a.mp4", Kind::Refused, "not an absolute path"},
        {"file:///v/a%00.mp4", Kind::Refused, "not a valid"},
        {"-clip.mp4", Kind::Refused, "not a switch of this program"},
        {"--no-such-switch", Kind::Refused, "not a switch of this program"},
        {"./-clip.mp4", Kind::LocalFile, "/work/dir/-clip.mp4"},
        {"name:with-colon.mp4", Kind::LocalFile, "/work/dir/name:with-colon.mp4"},
    };
    // Escapes in file addresses are decoded, so "%23" becomes "#", while "%00" makes the address
    // invalid. "localhost" in any letter case is this machine. A leading "-" is refused as a
    // switch, but "./-clip.mp4" reaches the same file, and a colon within a name does not make it
    // an address.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        // Unlike fromCommandLine, fromArguments expects no program name, so the first argument
        // already counts.
        const QList<OpenRequest> requests = LaunchRequest::fromArguments({c.argument}, "/work/dir").requests();
        // A refused argument still yields a request, which carries the reason to whoever handles
        // it.
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].kind, c.kind);
        if (c.kind == Kind::Refused) {
            EXPECT_TRUE(requests[0].reason.contains(c.text)) << requests[0].reason.toStdString();
            // The text stays the argument as given, not a half-resolved path.
            EXPECT_EQ(requests[0].text, c.argument);
        } else {
            EXPECT_EQ(requests[0].text, c.text);
        }
    }
    // After "--" a name starting with "-" is a name.
    const QList<OpenRequest> named = LaunchRequest::fromArguments({"--", "-clip.mp4", "--"}, "/work/dir").requests();
    // Only the first "--" ends the switches; the second is itself a file name and becomes
    // /work/dir/--.
    EXPECT_EQ(named, (QList<OpenRequest>{{Kind::LocalFile, "/work/dir/-clip.mp4", {}}, {Kind::LocalFile, "/work/dir/--", {}}}));
}

// Every refused request says why, once, at the normal level; outside values
// are cut; a flood of empty arguments is one line.
TEST_F(OpenRequestTest, RefusedRequestsSayWhyOnceWithValuesCut) {
    launch();
    // 134144 characters, so a log line that repeated the value uncut would break the limit of 1000
    // below.
    const QString huge(131 * 1024, QLatin1Char('7'));
    const struct {
        const char* name;
        QStringList arguments;
        const char* why;
    } cases[] = {
        {"unknown launchtype", {kPrefix + "launchtype=9;albumid=1"}, "unknown launchtype"},
        {"percent-encoded separators", {kPrefix + "launchtype%3D1%3Balbumid%3D1"}, "unknown launchtype"},
        {"missing keys", {kPrefix + "launchtype=1;albumid=1;tvid=2"}, "missing vid, playsource, channelid"},
        {"foreign scheme", {"http://example.invalid/a.mp4"}, "not an address of this program"},
        {"foreign host", {"ravlo://other/launchtype=1"}, "not an address of this program"},
        {"file on another host", {"file://host/v/a.mp4"}, "file refused: on another host"},
        {"file address without a path", {"file://"}, "file refused: the address names no file"},
        {"a name starting with -", {"-clip.mp4"}, "not a switch of this program"},
        {"huge value", {kPrefix + "launchtype=" + huge}, "unknown launchtype"},
    };
    // The percent-encoded case is refused as an unknown launchtype because "%3D" and "%3B" are not
    // decoded: the address holds no "=" and so no pair at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a reason logged for the one before cannot be counted
        // again.
        LogCapture log;
        handler.handleRequest(LaunchRequest::fromArguments(c.arguments));
        // Lets anything posted to the loop run, so a late second message or a wrong delivery is
        // seen too.
        QCoreApplication::processEvents();
        const QStringList lines = log.messagesAtLeast(QtInfoMsg);
        EXPECT_EQ(lines.filter(QString::fromLatin1(c.why)).size(), 1) << lines.join("\n").left(2000).toStdString();
        // A refused file must not be announced as received as well.
        EXPECT_TRUE(lines.filter("received file").isEmpty());
        for (const QString& line : lines) EXPECT_LT(line.size(), 1000) << line.left(200).toStdString();
    }
    EXPECT_TRUE(played.empty());

    LogCapture log;
    // Counted from debug level up: a hundred thousand empty arguments may cost two lines at most,
    // not one each.
    handler.handleRequest(LaunchRequest::fromArguments(QStringList(100000, QString())));
    EXPECT_LE(log.messagesAtLeast(QtDebugMsg).size(), 2);
    EXPECT_TRUE(opened.empty());
}

}  // namespace
