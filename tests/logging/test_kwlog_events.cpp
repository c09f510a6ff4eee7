// The keys of every event, by class, and the guards and state of the play events.
#include "tests/logging/LoggingFixture.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>

using namespace logtest;

namespace {

const QString kAny = QStringLiteral("<any>");
// The play id set by the player initialisation in PlayEventTest.
const QString kPlay = QStringLiteral("1700000050");
// Fifty seconds after start-up, so the play id becomes 1700000050. It differs from both kStartup
// and kNow, and an expected "e" therefore shows which of the three an event really took.
constexpr qint64 kInitMs = kStartMs + 50000;

// One row of an event table. The name appears in the failure trace, fire receives the fixture's
// logger, and own is compared as a whole map, so an extra key fails the row just as a missing one
// does.
struct EventCase {
    const char* name;
    std::function<void(KWLog&)> fire;
    Params own;  // exactly the event's own keys; kAny: present with any value
};

// Runs tables of events against one logger. The fixture builds a new logger and store for each
// test, so state such as a login or a play id carries from row to row but not from test to test.
class EventTest : public LoggingTest {
protected:
    // Fires the cases in order on the same logger, which makes the order of the rows part of the
    // test: a logout row, for example, sees the login of the row before it. Each case must produce
    // exactly one request, because capture checks the count. The common keys and "rn" are checked
    // only for presence here, and the remaining keys must match the row exactly.
    void expectEvents(const std::vector<EventCase>& cases) {
        for (const EventCase& c : cases) {
            SCOPED_TRACE(c.name);
            // The logger was built while the clock stood at kStartMs, so moving the clock before
            // each event separates stored times from current ones. An id taken at start-up stays
            // 1700000000, the current second is 1700000100, and "ctm" is the difference in
            // milliseconds, 1700000100400 - 1700000000000 = 100400.
            clockMs = kLaterMs;
            const SimRequest r = capture([&] { c.fire(*log); });
            for (const QString& key : kCommonKeys) EXPECT_TRUE(r.params.contains(key)) << key.toStdString();
            EXPECT_TRUE(r.params.contains("rn"));
            Params own = ownKeys(r);
            for (const auto& [key, value] : c.own) {
                // The received value is replaced only if the key arrived. A wildcard key that is
                // absent stays absent, and the map comparison below still fails.
                if (value == kAny && own.count(key)) own[key] = kAny;
            }
            EXPECT_EQ(own, c.own);
        }
    }
};

// ---- Start-up, page loading and account --------------------------------------

TEST_F(EventTest, StartupAndAccountEvents) {
    // Two patterns of times occur in this table. Most rows pair the start-up second in "se" with
    // the current second in "e", while the registration row sends the current second as "se" and
    // one second more as "e", 1700000100 and 1700000101. The logout row must follow the login row,
    // since its "e" and "usertype" come from the login.
    expectEvents({
        {"start-up", [](KWLog& l) { l.sendStartupLog("1234"); },
         {{"t", "3"}, {"result", "0"}, {"e", kStartup}, {"td", "1234"}, {"starttype", "1"}}},
        {"start-up opened with a file",
         [](KWLog& l) {
             // This flag is a global read while the event is built. It turns "starttype" from 1
             // into 2, and it is put back at once so that later rows run as a normal start.
             isOpenedWithFile = true;
             l.sendStartupLog("99");
             isOpenedWithFile = false;
         },
         {{"t", "3"}, {"result", "0"}, {"e", kStartup}, {"td", "99"}, {"starttype", "2"}}},
        {"main page loaded", [](KWLog& l) { l.sendJSCompleteLog("850", "ok"); },
         {{"t", "11"}, {"type", "100"}, {"e", kNow}, {"se", kStartup}, {"td", "850"}, {"result", "ok"}}},
        {"login", [](KWLog& l) { l.sendLoginLog("1", "0"); },
         {{"r", "0"}, {"t", "5"}, {"a", "7"}, {"e", kNow}, {"loginfrom", "1"}, {"usertype", "0"}, {"se", kStartup}}},
        {"logout after the login", [](KWLog& l) { l.sendLogoutLog(); },
         {{"r", "0"}, {"t", "5"}, {"a", "8"}, {"e", kNow}, {"usertype", "0"}, {"se", kStartup}}},
        {"registration", [](KWLog& l) { l.sendRegisterSuccessLog("2"); },
         {{"t", "11"}, {"type", "106"}, {"c1", ""}, {"r", "0"}, {"regtype", "2"}, {"e", kNowPlusOne}, {"se", kNow}}},
        {"membership entry", [](KWLog& l) { l.sendVipEntryLog("3"); },
         {{"r", "0"}, {"t", "11"}, {"type", "111"}, {"e", kStartup}, {"se", kStartup}, {"clicktype", "3"}}},
        {"account notice shown", [](KWLog& l) { l.sendShowAccountTipLog("9"); },
         {{"t", "11"}, {"r", "9"}, {"se", kStartup}}},
        {"account notice link", [](KWLog& l) { l.sendAccountTipClickedLog("118", "1"); },
         {{"r", "0"}, {"t", "11"}, {"se", kStartup}, {"e", kNow}, {"click", "1"}, {"type", "118"}}},
    });
    // The logout came after the login in the table, so these checks also show that logging out
    // does not clear the login id, source or user type held by the logger.
    EXPECT_EQ(log->loginId(), kNow);
    EXPECT_EQ(log->loginFrom(), "1");
    EXPECT_EQ(log->userType(), "0");
}

TEST_F(EventTest, EnvironmentReport) {
    // A direct capture leaves the clock alone, unlike expectEvents. Without this line the clock
    // would still stand at start-up and "e" would equal "se".
    clockMs = kLaterMs;
    // The system version and model differ between machines, so the expected values are read from
    // the running machine instead of being written as constants.
    const KWIdentifier identity;
    Params expected = {{"t", "10"}, {"r", "0"}, {"se", kStartup}, {"e", kNow}, {"os", identity.getSystemVersion()}};
    // Without a readable machine model only "device" is left out.
    if (const auto model = identity.modelIdentifier()) expected["device"] = *model;
    // The expected display keys come from the same helper that EnvironmentNamesEveryScreen checks
    // with fixed sizes. This test therefore shows that the sizes of the real screens reach the
    // request, not how they are formatted.
    QList<QSize> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.append(screen->size());
    // With no screen the helper returns an empty map, and the comparison would pass without
    // checking a single display key.
    ASSERT_FALSE(screens.isEmpty());
    // Iterating a QMap directly yields values only. The conversion to a std::map gives the key and
    // value pairs that the structured binding needs.
    for (const auto& [key, size] : KWLog::environmentDisplayKeys(screens).toStdMap()) expected[key] = size.toString();
    EXPECT_EQ(ownKeys(capture([&] { log->sendEnvironmentLog(); })), expected);
}

// The first screen gets the plain key "display" and the following ones are numbered from 1, so
// three screens give "display", "display1" and "display2". Width comes before height, joined by an
// asterisk, and an empty list gives no keys at all.
TEST_F(EventTest, EnvironmentNamesEveryScreen) {
    EXPECT_EQ(KWLog::environmentDisplayKeys({}), QVariantMap{});
    EXPECT_EQ(KWLog::environmentDisplayKeys({QSize(1440, 900)}), (QVariantMap{{"display", "1440*900"}}));
    EXPECT_EQ(KWLog::environmentDisplayKeys({QSize(1440, 900), QSize(1920, 1080), QSize(800, 600)}),
              (QVariantMap{{"display", "1440*900"}, {"display1", "1920*1080"}, {"display2", "800*600"}}));
}

// An absent value drops its key from the request, while the event itself is still sent. The play
// request is the widest case: before a player initialisation it has no "playsource" or "r", its
// "e" falls back to the start-up second, and "hu" and "ht" are 0. The source and id passed in the
// call do not fill the gap.
TEST_F(EventTest, MissingValueLeavesOutOnlyItsOwnKey) {
    // No login in this run: the logout lacks "e" and "usertype" but keeps the rest.
    expectEvents({
        {"logout without login", [](KWLog& l) { l.sendLogoutLog(); },
         {{"r", "0"}, {"t", "5"}, {"a", "8"}, {"se", kStartup}}},
        {"download end without a source",
         [](KWLog& l) {
             // The add time ends in 999 milliseconds to show that "se" is cut to whole seconds and
             // not rounded: 1690000000999 gives 1690000000, not 1690000001. The map has no
             // "dlSource" entry, so the request has no "dlsource" key.
             l.sendDownloadEndLogWithResult({{"tvid", "900"}, {"addTime", QDateTime::fromMSecsSinceEpoch(1690000000999)},
                                             {"result", "1"}, {"c1", "2"}});
         },
         {{"t", "11"}, {"type", "22"}, {"r", "900"}, {"e", kStartup}, {"se", "1690000000"}, {"result", "1"},
          {"c1", "2"}}},
        {"recommendation list without an area",
         [](KWLog& l) { l.sendGetRecommendListLog(QVariant("0"), "1,2", {{"eventId", "ev"}, {"bucket", "bk"}}); },
         {{"t", "5"}, {"s2", "5"}, {"rt", "5"}, {"a", "0"}, {"type", "morvane20130319"}, {"usract", "show"},
          {"e", "ev"}, {"bucket", "bk"}, {"r", "0"}, {"se", kNow}, {"albumlist", "1,2"}}},
        {"play requested before any player initialisation",
         [](KWLog& l) { l.sendStartPlayLog("s", "t", "6", "a1", true); },
         {{"t", "15"}, {"e", kStartup}, {"se", kStartup}, {"c1", "6"}, {"albumid", "a1"}, {"ctm", kCtm},
          {"offline", "1"}, {"hu", "0"}, {"ht", "0"}}},
    });
}

// The page supplies a query text whose pairs are merged into the event, but the common keys and
// "rn" keep the logger's values. Only "t" and "loadtime" get through from the text below: "flag"
// has no equals sign and "=x" has no name, so both are dropped without stopping the valid pairs.
TEST_F(EventTest, PerformanceTextCannotOverrideCommonKeys) {
    // A signed-in user gives "pu" a known value, so the check can tell the real id 4242 from the
    // one in the page's text.
    setCurrentUser(user(QStringLiteral("4242")));
    const SimRequest r = capture([&] {
        log->sendPerformanceStatisticsLog("t=20&u=spoof&pu=spoof&s1=9&rn=1&loadtime=310&flag&=x");
    });
    EXPECT_EQ(r.params.value("u"), kDevice);
    EXPECT_EQ(r.params.value("pu"), "4242");
    EXPECT_EQ(r.params.value("s1"), "1");
    EXPECT_NE(r.params.value("rn"), "1");
    EXPECT_EQ(ownKeys(r), (Params{{"t", "20"}, {"loadtime", "310"}}));
    // No "t" unless the page gives one.
    EXPECT_EQ(ownKeys(capture([&] { log->sendPerformanceStatisticsLog("dom=12"); })), (Params{{"dom", "12"}}));
}

// ---- Downloads, search, navigation and pages ---------------------------------

TEST_F(EventTest, DownloadSearchAndPageEvents) {
    // No player is initialised here, so the download rows carry the start-up second as "e". The
    // search rows differ in "pos": source 1 with position 0 sends no such key, while source 2 with
    // position 3 does. The result flags run in opposite directions, so take care when adding rows:
    // true gives "result" 1 for a deleted search that was not found, but 0 for an import that
    // succeeded.
    expectEvents({
        {"download start", [](KWLog& l) { l.sendStartDownloadLogWithCount("2", "5", "6"); },
         {{"r", ""}, {"t", "11"}, {"type", "21"}, {"e", kStartup}, {"dlsource", "5"}, {"c1", "6"}, {"se", kStartup},
          {"count", "2"}}},
        {"download end",
         [](KWLog& l) {
             // The input key is spelled "dlSource" and the request key "dlsource". Changing the
             // case on either side loses the value.
             l.sendDownloadEndLogWithResult({{"tvid", "900"}, {"addTime", QDateTime::fromMSecsSinceEpoch(1690000000999)},
                                             {"result", "0"}, {"dlSource", "1"}, {"c1", "2"}});
         },
         {{"t", "11"}, {"type", "22"}, {"r", "900"}, {"e", kStartup}, {"dlsource", "1"}, {"se", "1690000000"},
          {"result", "0"}, {"c1", "2"}}},
        {"search with Enter", [](KWLog& l) { l.sendSearchLogWithSearchsource("1", "0", "a b"); },
         {{"t", "9"}, {"rt", "3"}, {"c1", ""}, {"e", kNowPlusOne}, {"se", kNow}, {"searchsource", "1"}, {"r", "a b"}}},
        {"search from a list", [](KWLog& l) { l.sendSearchLogWithSearchsource("2", "3", "kw"); },
         {{"t", "9"}, {"rt", "3"}, {"c1", ""}, {"e", kNowPlusOne}, {"se", kNow}, {"searchsource", "2"}, {"pos", "3"},
          {"r", "kw"}}},
        {"suggestion chosen", [](KWLog& l) { l.sendSuggestLogWithType("3", "a b", "2", "77"); },
         {{"t", "5"}, {"s2", "6"}, {"e", kNowPlusOne}, {"pos", "2"}, {"se", kNow}, {"keyword", "a%20b"}, {"rt", "3"},
          {"r", "77"}}},
        {"one recent search deleted, not found", [](KWLog& l) { l.sendDeleteSearchHistoryLogWithDeleType("1", true); },
         {{"t", "11"}, {"type", "101"}, {"c1", ""}, {"e", kNowPlusOne}, {"deltype", "1"}, {"result", "1"}}},
        {"recent searches cleared", [](KWLog& l) { l.sendDeleteSearchHistoryLogWithDeleType("0", false); },
         {{"t", "11"}, {"type", "101"}, {"c1", ""}, {"e", kNowPlusOne}, {"deltype", "0"}, {"result", "0"}}},
        {"search-result page", [](KWLog& l) { l.sendShowSearchResultPageLog(); },
         {{"r", "3"}, {"t", "11"}, {"type", "108"}, {"e", kNow}, {"se", kStartup}, {"ctm", kCtm}}},
        {"back", [](KWLog& l) { l.sendNavigateBackAndForwardLog("1"); },
         {{"r", ""}, {"t", "11"}, {"type", "107"}, {"rt", ""}, {"se", kNow}, {"e", kNowPlusOne}, {"navtype", "1"},
          {"ctm", kCtm}}},
        {"theme", [](KWLog& l) { l.sendThemeChangeLog("2", "1"); },
         {{"r", ""}, {"t", "11"}, {"type", "113"}, {"rt", ""}, {"se", kNow}, {"e", kNowPlusOne}, {"skinbef", "2"},
          {"skinaft", "1"}, {"ctm", kCtm}}},
        {"catalogue home loaded", [](KWLog& l) { l.sendQuintoraLoadTimeLog("1500", "1", "3"); },
         {{"t", "9"}, {"type", "103"}, {"r", "0"}, {"rt", "18"}, {"e", kNowPlusOne}, {"se", kNow}, {"result", "1"},
          {"td", "1500"}, {"c1", "3"}}},
        {"other site in the main window", [](KWLog& l) { l.sendPlayThirdPartyContentsLog("2", "7", true); },
         {{"r", "0"}, {"t", "11"}, {"type", "98"}, {"e", kNow}, {"source", "2"}, {"se", kStartup}, {"site", "7"},
          {"swf", "0"}}},
        {"other site in the browser window", [](KWLog& l) { l.sendPlayThirdPartyContentsLog("9", "7", false); },
         {{"r", "0"}, {"t", "11"}, {"type", "98"}, {"e", kNow}, {"source", "9"}, {"se", kStartup}, {"site", "7"},
          {"swf", "1"}}},
        {"import clicked", [](KWLog& l) { l.sendImportClickedLog(); },
         {{"r", "0"}, {"t", "11"}, {"click", "1"}, {"type", "121"}, {"se", kStartup}, {"e", kNow}}},
        {"import done", [](KWLog& l) { l.sendImportResultLog(true, 12); },
         {{"r", "0"}, {"t", "11"}, {"type", "123"}, {"se", kStartup}, {"e", kNow}, {"result", "0"}, {"count", "12"}}},
        {"import failed", [](KWLog& l) { l.sendImportResultLog(false, 0); },
         {{"r", "0"}, {"t", "11"}, {"type", "123"}, {"se", kStartup}, {"e", kNow}, {"result", "1"}, {"count", "0"}}},
    });
}

// The raw query has to be examined, because the decoded parameters hide one level of escaping. For
// a suggestion, "a b" first becomes "a%20b", and building the query escapes the percent sign
// again, giving "a%2520b". A search keyword is escaped once and stays "a%20b". Splitting at the
// ampersands makes each check match a complete pair and not a fragment.
TEST_F(EventTest, SuggestedKeywordIsEscapedTwice) {
    const SimRequest suggest = capture([&] { log->sendSuggestLogWithType("3", "a b", "1", "7"); });
    EXPECT_TRUE(suggest.query.split('&').contains("keyword=a%2520b"));
    const SimRequest search = capture([&] { log->sendSearchLogWithSearchsource("1", "0", "a b"); });
    EXPECT_TRUE(search.query.split('&').contains("r=a%20b"));
}

// ---- Player window, advertisements, casting, offline page ----------------------

TEST_F(EventTest, PlayerWindowEvents) {
    // Keys shared by most player window events. Both "e" and "se" are the start-up second, because
    // no player has been initialised in this test and the play id falls back to it.
    const Params base = {{"t", "5"}, {"e", kStartup}, {"se", kStartup}, {"r", "a1"}, {"c1", "2"}, {"ctm", kCtm}};
    // Lays a row's extra keys over a copy of the base, so an extra key with the same name wins and
    // the base stays unchanged for the next row.
    auto with = [&base](Params extra) {
        Params p = base;
        for (const auto& [k, v] : extra) p[k] = v;
        return p;
    };
    // The argument order is not uniform. The full-screen calls take "c1" second and "source"
    // third, while the pause call takes "source" second and "c1" third, which the row with "1" and
    // "2" makes visible. For pause, any of the tested non-zero types (1 and 7) sends action 1, and
    // 0 sends action 2 for resume. The local file row shows that the format is lowercased, from
    // "MKV" to "mkv".
    expectEvents({
        {"full screen entered", [](KWLog& l) { l.sendPlayerWindowEnterFullScreenLog("a1", "2", "3"); },
         with({{"a", "5"}, {"source", "3"}})},
        {"full screen left", [](KWLog& l) { l.sendPlayerWindowExitFullScreenLog("a1", "2", "4"); },
         with({{"a", "6"}, {"source", "4"}})},
        {"zoom", [](KWLog& l) { l.sendPlayerWindowZoomLog("a1", "2"); }, with({{"a", "14"}, {"source", "1"}})},
        {"quality", [](KWLog& l) { l.sendSwitchBitStreamLog("a1", "2", "4"); },
         with({{"a", "4"}, {"source", "1"}, {"dwnto", "4"}})},
        {"next episode", [](KWLog& l) { l.sendNextFilmBtnClickedLog("a1", "2"); },
         with({{"a", "11"}, {"source", "1"}})},
        {"pause", [](KWLog& l) { l.sendPauseFilmBtnClickedLog("a1", "2", "2", 1); },
         with({{"a", "1"}, {"source", "2"}})},
        {"pause, other non-zero type", [](KWLog& l) { l.sendPauseFilmBtnClickedLog("a1", "1", "2", 7); },
         with({{"a", "1"}, {"source", "1"}})},
        {"resume", [](KWLog& l) { l.sendPauseFilmBtnClickedLog("a1", "1", "2", 0); },
         with({{"a", "2"}, {"source", "1"}})},
        {"picture frame", [](KWLog& l) { l.sendChangeFilmFrameLog("a1", "2"); },
         with({{"a", "15"}, {"source", "1"}})},
        {"always on top on", [](KWLog& l) { l.sendSetTopButtonLog("a1", "2", 1); }, with({{"s", "1"}, {"a", "100"}})},
        {"always on top off", [](KWLog& l) { l.sendSetTopButtonLog("a1", "2", 0); }, with({{"s", "1"}, {"a", "101"}})},
        {"slider dragged", [](KWLog& l) { l.sendSliderMouseDraggedLog("a1", "2", "1"); },
         with({{"s", "1"}, {"a", "3"}, {"source", "1"}})},
        {"titles skipped", [](KWLog& l) { l.sendSkipTitleTrailerLog("a1", "2"); }, with({{"s", "1"}, {"a", "27"}})},
        {"thumbnails shown", [](KWLog& l) { l.sendPreviewImageShowLog("a1", "2"); },
         with({{"s", "1"}, {"source", "1"}, {"a", "102"}})},
        {"thumbnail clicked", [](KWLog& l) { l.sendPreviewImageClickedLog("a1", "2"); },
         with({{"s", "1"}, {"source", "1"}, {"a", "103"}})},
        {"subtitle loaded", [](KWLog& l) { l.sendSubtitleLogSource("1", "srt"); },
         {{"t", "5"}, {"a", "104"}, {"e", kStartup}, {"se", kStartup}, {"ctm", kCtm}, {"source", "1"},
          {"subtitle", "srt"}}},
        {"seek forward", [](KWLog& l) { l.sendForwardOrBackLog(true, 2, "5", "a1"); },
         {{"t", "5"}, {"a", "9"}, {"e", kStartup}, {"se", kStartup}, {"source", "2"}, {"c1", "5"}, {"r", "a1"}}},
        {"seek back", [](KWLog& l) { l.sendForwardOrBackLog(false, 3, "5", "a1"); },
         {{"t", "5"}, {"a", "10"}, {"e", kStartup}, {"se", kStartup}, {"source", "3"}, {"c1", "5"}, {"r", "a1"}}},
        {"advertisement started", [](KWLog& l) { l.sendAdStartLog(); },
         {{"t", "11"}, {"type", "104"}, {"e", kStartup}, {"se", kStartup}, {"ctm", kCtm}}},
        {"advertisement ended", [](KWLog& l) { l.sendAdEndLog(); },
         {{"t", "11"}, {"type", "105"}, {"e", kStartup}, {"se", kStartup}, {"ctm", kCtm}}},
        {"local file", [](KWLog& l) { l.sendLocalPlayCompleteLog("MKV", "0", "3000", "0"); },
         {{"t", "11"}, {"type", "99"}, {"e", kStartup}, {"se", kStartup}, {"ctm", kCtm}, {"fileformat", "mkv"},
          {"result", "0"}, {"td", "3000"}, {"localsource", "0"}}},
    });
}

TEST_F(EventTest, CastingEvents) {
    // These events use the current second as "e", not the play id, so they look the same with or
    // without a player. An empty id is a value and not a missing one: "r" is still sent, with
    // empty text, in the device list and success rows.
    expectEvents({
        {"casting button", [](KWLog& l) { l.sendSearchDLNADeviceLog("a1", 3); },
         {{"t", "5"}, {"a", "114"}, {"r", "a1"}, {"e", kNow}, {"se", kStartup}, {"result", "3"}, {"ctm", kCtm}}},
        {"device list", [](KWLog& l) { l.sendShowDLNADeviceLog("", 2, "3"); },
         {{"t", "5"}, {"a", "120"}, {"r", ""}, {"e", kNow}, {"se", kStartup}, {"source", "3"}, {"result", "2"},
          {"ctm", kCtm}}},
        {"casting started", [](KWLog& l) { l.sendStartDLNAToDeviceLog("a1"); },
         {{"t", "5"}, {"a", "115"}, {"source", "1"}, {"r", "a1"}, {"e", kNow}, {"se", kStartup}, {"ctm", kCtm}}},
        {"casting succeeded", [](KWLog& l) { l.sendDLNAToDeviceSuccessLog(""); },
         {{"t", "5"}, {"a", "122"}, {"result", "1"}, {"r", ""}, {"e", kNow}, {"se", kStartup}, {"ctm", kCtm}}},
        {"casting stopped", [](KWLog& l) { l.sendStopDLNALog("a1", "2"); },
         {{"t", "5"}, {"a", "116"}, {"r", "a1"}, {"e", kNow}, {"se", kStartup}, {"source", "2"}, {"ctm", kCtm}}},
    });
}

TEST_F(EventTest, OfflinePageEventsStartANewPlayId) {
    // The offline page takes the current second as the play id, which changes what later player
    // events report, as the checks after the table show. The clock stays at kLaterMs for the three
    // rows, so each of them expects kNow.
    expectEvents({
        {"offline page shown", [](KWLog& l) { l.sendShowOfflinePageLog(); },
         {{"r", "7"}, {"t", "11"}, {"type", "108"}, {"e", kNow}, {"se", kStartup}, {"ctm", kCtm}}},
        {"play from the offline page", [](KWLog& l) { l.sendOfflinePageClickToPlayLog(); },
         {{"r", "7"}, {"t", "11"}, {"type", "109"}, {"e", kNow}, {"se", kStartup}, {"ctm", kCtm}}},
        {"speed-up", [](KWLog& l) { l.sendOfflinePageSpeedDownloadClick(); },
         {{"r", "0"}, {"t", "11"}, {"type", "119"}, {"click", "1"}, {"e", kNow}, {"se", kStartup}, {"ctm", kCtm}}},
    });
    EXPECT_EQ(log->playid(), kNow);
    // A video still playing now carries the page's play id.
    EXPECT_EQ(capture([&] { log->sendPlayerWindowEnterFullScreenLog("a1", "2", "1"); }).params.value("e"), kNow);
}

// ---- Player initialisation and the play events ---------------------------------

class PlayEventTest : public EventTest {
protected:
    // Puts the logger into the state that the play events require. The initialisation runs at
    // kInitMs, so the play id is kPlay, and the clock then moves on so that events fired
    // afterwards have a different current second. Its request is consumed here and does not count
    // in later captures.
    void initPlayer(bool succession = false, bool videoType = true) {
        clockMs = kInitMs;
        capture([&] { log->sendInitPlayerLog("src", "a1", "tv1", succession, videoType); });
        clockMs = kLaterMs;
    }
};

// The initialisation stores the play id and the episode id besides sending them. A membership with
// status 1 and type 0 is reported as "hu" -1. The flags are easy to misread: "offline" is 1 while
// the network is reachable, and "succession" is sent as 0 when the argument is false but left out
// when it is true.
TEST_F(PlayEventTest, PlayerInitialisationRecordsThePlay) {
    auto member = user(QStringLiteral("4242"));
    member->setVipStatus(QStringLiteral("1"));
    member->setVipType(QStringLiteral("0"));
    setCurrentUser(member);
    clockMs = kLaterMs;
    const SimRequest r = capture([&] { log->sendInitPlayerLog("src", "a1", "tv1", false, true); });
    EXPECT_EQ(ownKeys(r), (Params{{"t", "25"}, {"e", kNow}, {"playsource", "src"}, {"r", "tv1"}, {"se", kStartup},
                                  {"albumid", "a1"}, {"ctm", kCtm}, {"offline", "1"}, {"hu", "-1"}, {"ht", "1"},
                                  {"succession", "0"}}));
    EXPECT_EQ(r.params.value("pu"), "4242");
    EXPECT_EQ(log->playid(), kNow);
    EXPECT_EQ(log->lastCrashTvId(), "tv1");

    // The reachability flag only changes the reported value. The event is still sent, and capture
    // would fail if it were not.
    isNetworkReachable = false;
    const SimRequest next = capture([&] { log->sendInitPlayerLog("src", "", "", true, false); });
    EXPECT_FALSE(next.params.contains("succession"));
    EXPECT_EQ(next.params.value("offline"), "0");
    EXPECT_EQ(next.params.value("ht"), "0");
}

// The steps share one logger and their order matters. Status 3 leaves "hu" as it was, so that step
// expects the 1 set by the type 4 step before it, although its own type is 0. Status 2 then resets
// the value to 0 whatever the type says.
TEST_F(PlayEventTest, MemberTypeFollowsTheSignedInUser) {
    const struct {
        const char* name;
        std::optional<QString> vipStatus;
        std::optional<QString> vipType;
        QString hu;
    } steps[] = {
        {"never a member", std::nullopt, std::nullopt, "0"},
        {"member of type 0", "1", "0", "-1"},
        {"member of type 1", "1", "1", "1"},
        {"member of type 4", "1", "4", "1"},
        {"status 3 keeps the last value", "3", "0", "1"},
        {"expired membership", "2", "1", "0"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        auto info = user(QStringLiteral("1"));
        info->setVipStatus(step.vipStatus);
        info->setVipType(step.vipType);
        setCurrentUser(info);
        EXPECT_EQ(capture([&] { log->sendInitPlayerLog("src", "a1", "tv1", false, false); }).params.value("hu"),
                  step.hu);
        // A later play event must report the same member value as the initialisation. Play timing
        // needs an initialised player, which the capture above provides.
        EXPECT_EQ(capture([&] { log->sendPlayTimingLog("1", true); }).params.value("hu"), step.hu);
    }
}

// The source and episode come from the initialisation and not from the later calls: the rows pass
// "other" and "tvX", yet "src" and "tv1" are expected.
TEST_F(PlayEventTest, PlayEventsCarryThePlayState) {
    const Params play = {{"e", kPlay},     {"se", kStartup},  {"playsource", "src"}, {"r", "tv1"},
                         {"ctm", kCtm},   {"hu", "0"},       {"ht", "1"}};
    // The stall event has no "offline" key, so its row passes false to leave it out. The other
    // rows take the default and expect 1.
    auto with = [&play](Params extra, bool offline = true) {
        Params p = play;
        if (offline) p["offline"] = "1";
        for (const auto& [k, v] : extra) p[k] = v;
        return p;
    };
    // Has to come before the table, since the success, timing, stall and completion events send
    // nothing without it.
    initPlayer();
    expectEvents({
        {"play requested", [](KWLog& l) { l.sendStartPlayLog("other", "tvX", "6", "a1", true); },
         with({{"t", "15"}, {"c1", "6"}, {"albumid", "a1"}})},
        {"play succeeded", [](KWLog& l) { l.sendPlaySucessLog("a1", "2", "tv1", "6", false); },
         with({{"t", "1"}, {"albumid", "a1"}, {"ra", "2"}, {"tm", "tv1"}, {"c1", "6"}, {"succession", "0"}})},
        {"play timing", [](KWLog& l) { l.sendPlayTimingLog("30", true); }, with({{"t", "2"}, {"tm", "30"}})},
        {"stall", [](KWLog& l) { l.sendPlayStuckLog("a1", "tvX", "v1", "4", true); },
         with({{"t", "8"}, {"cachepos", "4"}, {"vid", "v1"}, {"albumid", "a1"}}, false)},
        {"play completed", [](KWLog& l) { l.sendPlayCompleteLog("13", "6", "95", true); },
         with({{"t", "13"}, {"tm", "95"}, {"c1", "6"}})},
    });
    EXPECT_FALSE(log->lastCrashTvId().has_value()) << "play complete clears the remembered episode";
}

// Two kinds of guard are covered. The first table must run before the initialisation, because four
// of its play events are silent only for lack of one; its two page rows are stopped by an empty
// argument. The play request is not in the table because it is sent even without an
// initialisation.
TEST_F(PlayEventTest, GuardsSendNothing) {
    const struct {
        const char* name;
        std::function<void(KWLog&)> fire;
    } beforeInit[] = {
        {"play succeeded", [](KWLog& l) { l.sendPlaySucessLog("a1", "2", "tv1", "6", true); }},
        {"play completed", [](KWLog& l) { l.sendPlayCompleteLog("13", "6", "95", true); }},
        {"play timing", [](KWLog& l) { l.sendPlayTimingLog("30", true); }},
        {"stall", [](KWLog& l) { l.sendPlayStuckLog("a1", "tv1", "v1", "4", true); }},
        {"main page loaded without time", [](KWLog& l) { l.sendJSCompleteLog("", "ok"); }},
        {"main page loaded without result", [](KWLog& l) { l.sendJSCompleteLog("10", ""); }},
    };
    for (const auto& c : beforeInit) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sendsNothing([&] { c.fire(*log); }));
    }
    // With the player ready, an empty argument is the only thing left that can stop the success
    // event in the next table.
    initPlayer();
    const struct {
        const char* name;
        std::function<void(KWLog&)> fire;
    } emptyArguments[] = {
        {"no album id", [](KWLog& l) { l.sendPlaySucessLog("", "2", "tv1", "6", true); }},
        {"no bit stream", [](KWLog& l) { l.sendPlaySucessLog("a1", "", "tv1", "6", true); }},
        {"no tv id", [](KWLog& l) { l.sendPlaySucessLog("a1", "2", "", "6", true); }},
    };
    for (const auto& c : emptyArguments) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sendsNothing([&] { c.fire(*log); }));
    }
    EXPECT_EQ(log->lastCrashTvId(), "tv1") << "a guarded event changes no state";
}

// Each of these actions clears the remembered episode, and a crash report without one sends "r" as
// 0.
TEST_F(PlayEventTest, FullScreenAndZoomForgetTheCrashEpisode) {
    const struct {
        const char* name;
        std::function<void(KWLog&)> fire;
    } cases[] = {
        {"full screen entered", [](KWLog& l) { l.sendPlayerWindowEnterFullScreenLog("a1", "2", "1"); }},
        {"full screen left", [](KWLog& l) { l.sendPlayerWindowExitFullScreenLog("a1", "2", "1"); }},
        {"zoom", [](KWLog& l) { l.sendPlayerWindowZoomLog("a1", "2"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case cleared the episode, so it has to be set again. The assertion after it
        // makes sure that the action under test is what clears it.
        initPlayer();
        ASSERT_EQ(log->lastCrashTvId(), "tv1");
        capture([&] { c.fire(*log); });
        EXPECT_EQ(capture([&] { log->sendCrashPingback(); }).params.value("r"), "0");
    }
}

TEST_F(PlayEventTest, GuessYouLikeNeedsTheListAttributes) {
    // "tcid" and "taid" are optional, as the last row of this test shows. The other three entries
    // appear in both clicks that are sent.
    const QVariantMap click{{"usract", "userclick"}, {"albumid", "a1"}, {"pos", "0"}, {"tcid", "2"}, {"taid", "a1"}};
    // sendsNothing does not move the clock, so it is set here. Otherwise the play id stamped below
    // would be the start-up second and not kNow.
    clockMs = kLaterMs;

    // No list yet: nothing, and no play id is stamped.
    EXPECT_TRUE(sendsNothing([&] { log->setGuessYoulikeLog(click); }));
    EXPECT_FALSE(log->guessUlikePlayid().has_value());

    // A list without "bucket": nothing sent, but the play id is stamped.
    log->setGuessUlikeAttributes(QVariantMap{{"eventId", "ev"}, {"area", "ar"}});
    // The stamp happens once a list exists but before its attributes are found to be incomplete,
    // so a click that sends nothing can still change the logger.
    EXPECT_TRUE(sendsNothing([&] { log->setGuessYoulikeLog(click); }));
    EXPECT_EQ(log->guessUlikePlayid(), kNow);

    // A click without "usract" sends nothing.
    log->setGuessUlikeAttributes(QVariantMap{{"eventId", "ev"}, {"area", "ar"}, {"bucket", "bk"}});
    // Clears the stamp left by the previous step. The list is now complete, so the next click
    // fails only for its missing "usract", and the empty id afterwards shows that this is checked
    // before stamping.
    log->setGuessUlikePlayid(std::nullopt);
    EXPECT_TRUE(sendsNothing([&] { log->setGuessYoulikeLog({{"albumid", "a1"}}); }));
    EXPECT_FALSE(log->guessUlikePlayid().has_value());

    // The event joins two sources: "e", "area" and "bucket" come from the stored list, with
    // "eventId" sent as "e", and the rest of the varying keys come from the click, with "albumid"
    // sent as "r".
    expectEvents({
        {"card clicked", [&click](KWLog& l) { l.setGuessYoulikeLog(click); },
         {{"t", "5"}, {"s2", "5"}, {"playsource", "5"}, {"rt", "5"}, {"a", "0"}, {"type", "morvane20130319"},
          {"e", "ev"}, {"area", "ar"}, {"bucket", "bk"}, {"r", "a1"}, {"se", kNow}, {"usract", "userclick"},
          {"pos", "0"}, {"tcid", "2"}, {"taid", "a1"}}},
        {"continued without the optional keys",
         [](KWLog& l) { l.setGuessYoulikeLog({{"usract", "ctplay"}, {"albumid", "a2"}, {"pos", "1"}}); },
         {{"t", "5"}, {"s2", "5"}, {"playsource", "5"}, {"rt", "5"}, {"a", "0"}, {"type", "morvane20130319"},
          {"e", "ev"}, {"area", "ar"}, {"bucket", "bk"}, {"r", "a2"}, {"se", kNow}, {"usract", "ctplay"},
          {"pos", "1"}}},
    });
}

}  // namespace
