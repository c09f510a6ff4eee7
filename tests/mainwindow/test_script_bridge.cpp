// Every script name of the bridge, called from the bundled page itself, with
// recording doubles behind it; and the pages' store.
#include "foundation/AppGlobals.h"
#include "foundation/Utils.h"
#include "mainwindow/BridgedWebPage.h"
#include "mainwindow/JSBridgeServices.h"
#include "mainwindow/JSHandler.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrlQuery>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

}  // namespace
// Calls the script bridge from the bundled page in a real web view and compares what reaches
// native code with tables of expected calls and notifications. Recorder stands behind the handler
// and writes each call down as text; the fixture collects posted names and holds back timers
// instead of running them. A test passes a script to run(), which returns once a marker call has
// made the round trip, and then compares the lists. The last two tests use the page store and its
// file without any page. PrintTo sits in Qt's namespace so that gtest finds it by argument lookup
// and prints lists readably.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << list.join(" | ").toStdString(); }
QT_END_NAMESPACE
namespace {

// One object plays all three roles, so calls made through different interfaces land in a single
// list in the order they arrived.
class Recorder : public JSBridgeServices, public JSAccountActions, public JSDownloadRouting {
public:
    // Touched on the main thread only; a method that runs elsewhere has to queue its entry there.
    QStringList calls;
    bool buyWindowLoaded = false;

    void playMovieByDic(const QVariantMap& d) override {
        // QVariantMap iterates in key order, so the text does not depend on the order in which the
        // page wrote the properties.
        QStringList pairs;
        for (auto it = d.constBegin(); it != d.constEnd(); ++it) pairs << it.key() + "=" + it.value().toString();
        calls << "playMovieByDic(" + pairs.join(',') + ")";
    }
    // This and the other fixed answers are recognisable text, so a test can see them come back
    // through the page's callback.
    std::optional<QString> currentPlayVideoInfo() override { return QStringLiteral("{\"tvId\":\"7\"}"); }
    std::optional<QString> playRecordsForPages() override { return QStringLiteral("[{\"albumId\":\"1\"}]"); }
    // Called off the main thread: noted on the main thread, where the test reads.
    void deletePlayRecord(const QString& a, const QString& t) override {
        // The arguments are copied into the lambda because the caller's references may be gone
        // when the main thread runs it. The entry therefore appears later than the call, and tests
        // must wait for it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this, a, t] { calls << "deletePlayRecord(" + a + "," + t + ")"; },
            Qt::QueuedConnection);
    }
    void sendPerformanceStatistics(const QString& text) override { calls << "sendPerformanceStatistics(" + text + ")"; }
    QString pingbackQuery() override { return QStringLiteral("p=11&se=42"); }
    void showAlert(const QString& m, const QString& i) override { calls << "showAlert(" + m + "," + i + ")"; }
    bool openUrl(const QUrl& url) override {
        calls << "openUrl(" + url.toString() + ")";
        return true;
    }
    void showLoginWindowFrom(const QString& s) override { calls << "showLoginWindowFrom(" + s + ")"; }
    void logout() override { calls << "logout()"; }
    void fetchInfoByAuthcookie() override { calls << "fetchInfoByAuthcookie()"; }
    bool isBuyVipWindowLoaded() override { return buyWindowLoaded; }
    void openVipOrderPage() override { calls << "openVipOrderPage()"; }
    void downloadFromDictionary(const QVariantMap& r, int source) override {
        // Keeps only the tvId and the source number: {tvId: '11'} from source 1 is noted as
        // downloadFromDictionary(11,1).
        calls << QString("downloadFromDictionary(%1,%2)").arg(r.value("tvId").toString()).arg(source);
    }
    void onSearchDownload(const QString& json) override { calls << "onSearchDownload(" + json + ")"; }
    void onPlayListSelection(const QString& json) override { calls << "onPlayListSelection(" + json + ")"; }
};

// Only these names are observed; a notification outside the list would pass unnoticed by the
// comparisons.
const QStringList kWatched = {"JS_LOAD_COMPLETE",   "VODVIPVIDEOSUCCESS", "CLOSEPERMISSIONVIEW",
                              "CONTINUEPLAYWITHOUTVIP", "CLOSEPLAYERWINDOW", "CLOSE_BUY_VIP_WINDOW"};

class ScriptBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A process-wide flag: the download entries refuse while it is off, so it is switched on
        // here and off again in TearDown.
        isDownloadSupported = true;
        handler.setServices(&recorder);
        handler.setAccountActions(&recorder);
        handler.setDownloadRouting(&recorder);
        // Nothing is really delayed. The requested time and the callback are stored, and a test
        // fires the callback itself when it wants the time to have passed.
        handler.setTimerStarter([this](int ms, std::function<void()> fire) {
            delays << ms;
            pending.push_back(std::move(fire));
        });
        for (const QString& name : kWatched) {
            NotificationCenter::defaultCenter().addObserver(name, &receiver,
                                                            [this](const Notification& n) { posted << n.name; });
        }
        // Installed before the load, so the bridge is there when the page's own scripts start.
        BridgedWebPage::install(&view, &handler);
        QUrl url = QUrl::fromLocalFile(JSHandler::localPagePath());
        url.setQuery("pageType=macPop");
        view.load(url);
        // The page itself triggers this notification, which proves that the bridge works before a
        // test uses it. The list is then emptied so that tests see only their own posts.
        ASSERT_TRUE(waitFor([this] { return posted.contains("JS_LOAD_COMPLETE"); }, 30000));
        posted.clear();
    }
    void TearDown() override {
        // The observers capture the fixture, so they are removed before its members are destroyed.
        NotificationCenter::defaultCenter().removeObserver(&receiver);
        isDownloadSupported = false;
    }

    // Runs the page script and waits until the recorded calls and posts settle.
    void run(const QString& script) {
        bool done = false;
        // The appended 1 gives the evaluation a plain result whatever the script itself yields;
        // the newline keeps it apart from the script's last line.
        view.page()->runJavaScript(script + ";\n1", [&](const QVariant&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }, 10000));
        // The channel answers asynchronously: a marker call closes the round trip.
        bool marked = false;
        // The marker is sent only after getPingbackParams has been answered. If the script asked
        // for currentPlayVideoInfo, that answer comes first and its callback's showAlert is sent
        // before the marker, so it is already recorded when the marker arrives.
        view.page()->runJavaScript("JSHandler.getPingbackParams(function () { JSHandler.showAlert('end', ''); })");
        ASSERT_TRUE(waitFor([&] {
            marked = recorder.calls.contains("showAlert(end,)");
            return marked;
        }, 10000));
        // Taken out again so that tests can compare the whole list exactly.
        recorder.calls.removeAll("showAlert(end,)");
    }

    // Members are destroyed in reverse order: the view goes before the recorder and handler its
    // page talks to, and the home folder goes last.
    TestHome home;
    JSHandler handler;
    Recorder recorder;
    QWebEngineView view;
    QObject receiver;
    QStringList posted;
    QList<int> delays;
    std::vector<std::function<void()>> pending;
};

TEST_F(ScriptBridgeTest, EachScriptNamePostsItsNotificationOrCallsItsMethod) {
    struct Case {
        const char* script;
        bool buyWindowLoaded;
        QStringList posts;
        QStringList calls;
    };
    // Two characters over the limit: "a=" plus a full kMaxPerformanceTextLength of x.
    const QString longText = QString("a=") + QString(JSHandler::kMaxPerformanceTextLength, 'x');
    // Each row names the script, whether the purchase window is loaded, and the exact posts and
    // calls. With that window loaded, showLoginWindowFrom shows only the close, because the
    // sign-in call is held in pending. playMovie passes on albumid, tvid and vid and drops the
    // rest; with tvid alone it answers false and plays nothing. Homepage downloads carry source 5,
    // the other two 1.
    const std::vector<Case> cases = {
        {"JSHandler.vodSuccess()", false, {"VODVIPVIDEOSUCCESS"}, {}},
        {"JSHandler.closePermissionView()", false, {"CLOSEPERMISSIONVIEW"}, {}},
        {"JSHandler.continuePlayWithoutVIP()", false, {"CONTINUEPLAYWITHOUTVIP"}, {}},
        {"JSHandler.closeBuyVipView()", false, {"CLOSEPLAYERWINDOW"}, {"fetchInfoByAuthcookie()"}},
        {"JSHandler.closeConcurrenceView()", false, {"CLOSEPLAYERWINDOW"}, {}},
        {"JSHandler.closeConcurrenceView()", true, {"CLOSEPLAYERWINDOW", "CLOSE_BUY_VIP_WINDOW"}, {}},
        {"JSHandler.closeBuyVIPWindow()", false, {"CLOSE_BUY_VIP_WINDOW"}, {}},
        {"JSHandler.openVipOrderPage()", true, {}, {"openVipOrderPage()"}},
        {"JSHandler.showLoginWindowFrom('macPop')", false, {}, {}},
        {"JSHandler.showLoginWindowFrom('macPop')", true, {"CLOSE_BUY_VIP_WINDOW"}, {}},
        {"JSHandler.logout()", false, {}, {"logout()"}},
        {"JSHandler.currentPlayVideoInfo(function (v) { JSHandler.showAlert('info', v); })", false, {},
         {"showAlert(info,{\"tvId\":\"7\"})"}},
        {"JSHandler.playRecordsReady.connect(function (r) { JSHandler.showAlert('records', r); });"
         "JSHandler.getPlayRecordsByLoginStatus()", false, {}, {"showAlert(records,[{\"albumId\":\"1\"}])"}},
        {"JSHandler.deletePlayRecordByAlbumIdAndTvId('202861101', '202861102')", false, {},
         {"deletePlayRecord(202861101,202861102)"}},
        {"JSHandler.performanceStatistics('loadtime=310&dom=12')", false, {},
         {"sendPerformanceStatistics(loadtime=310&dom=12)"}},
        {"JSHandler.downloadFromWebview({tvId: '11'})", false, {}, {"downloadFromDictionary(11,1)"}},
        {"JSHandler.downloadListSelection({tvId: '12'})", false, {}, {"downloadFromDictionary(12,1)"}},
        {"JSHandler.downloadFromHomepage({tvId: '13'})", false, {}, {"downloadFromDictionary(13,5)"}},
        {"JSHandler.searchDownload('{\"a\":1}')", false, {}, {"onSearchDownload({\"a\":1})"}},
        {"JSHandler.playListSelection('[1]')", false, {}, {"onPlayListSelection([1])"}},
        {"JSHandler.playMovie({albumid: 202861101, tvid: '202861102', vid: 'ab', extra: 'x', name: {a: 1}})", false,
         {}, {"playMovieByDic(albumid=202861101,tvid=202861102,vid=ab)"}},
        {"JSHandler.playMovie({tvid: '202861102'}, function (ok) { JSHandler.showAlert('played', String(ok)); })",
         false, {}, {"showAlert(played,false)"}},
        {"JSHandler.openUrl('https://www.example.test/a?b=1')", false, {}, {"openUrl(https://www.example.test/a?b=1)"}},
        {"JSHandler.openUrl('javascript:alert(1)'); JSHandler.openUrl('file:///etc/passwd');"
         "JSHandler.openUrl('ftp://example.test/')", false, {}, {}},
        {"JSHandler.getPingbackParams(function (q) { JSHandler.showAlert('pingback', q); })", false, {},
         {"showAlert(pingback,p=11&se=42)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        recorder.calls.clear();
        posted.clear();
        // Set before the script runs, because the handler asks for it while handling the call.
        recorder.buyWindowLoaded = c.buyWindowLoaded;
        run(QString::fromUtf8(c.script));
        // Records and deletes go through a worker, beyond the marker's round trip.
        waitFor([&] {
            // This only waits for the expected entries and holds at once when none are expected;
            // unexpected or misordered entries are caught by the exact comparisons that follow.
            return std::all_of(c.calls.begin(), c.calls.end(), [&](const QString& call) { return recorder.calls.contains(call); });
        }, 10000);
        EXPECT_EQ(posted, c.posts);
        EXPECT_EQ(recorder.calls, c.calls);
    }

    // The page's over-long report is refused and says so.
    recorder.calls.clear();
    run(QString("JSHandler.performanceStatistics('%1', function (ok) { JSHandler.showAlert('sent', String(ok)); })")
            .arg(longText));
    // The list holds nothing but the page's own alert, so the text never reached
    // sendPerformanceStatistics.
    EXPECT_EQ(recorder.calls, QStringList{"showAlert(sent,false)"});
}

TEST_F(ScriptBridgeTest, TheSignInWindowOpensATenthOfASecondAfterThePurchaseWindowCloses) {
    // With the purchase window loaded, the close is posted at once and the sign-in call goes to
    // the timer starter.
    recorder.buyWindowLoaded = true;
    run("JSHandler.showLoginWindowFrom('vipPage')");
    EXPECT_EQ(posted, QStringList{"CLOSE_BUY_VIP_WINDOW"});
    EXPECT_TRUE(recorder.calls.isEmpty());
    // Exactly one timer of 100 ms was asked for. Firing it by hand below shows that the call sits
    // in its callback and keeps the 'vipPage' argument.
    ASSERT_EQ(delays, QList<int>{100});
    pending.front()();
    EXPECT_EQ(recorder.calls, QStringList{"showLoginWindowFrom(vipPage)"});
}

TEST_F(ScriptBridgeTest, DownloadEntriesFollowTheAvailabilityFlag) {
    isDownloadSupported = false;
    run("['downloadFromWebview', 'downloadListSelection', 'downloadFromHomepage'].forEach(function (n) {"
        "  JSHandler[n]({tvId: n}, function (ok) { JSHandler.showAlert(n, String(ok)); }); });"
        "JSHandler.searchDownload('{}', function (ok) { JSHandler.showAlert('searchDownload', String(ok)); });"
        "JSHandler.playListSelection('[]', function (ok) { JSHandler.showAlert('playListSelection', String(ok)); })");
    // Sorted so that the comparison does not depend on the order in which the answers come back.
    QStringList calls = recorder.calls;
    calls.sort();
    // Four entries answer false and reach no routing method. playListSelection does not follow the
    // flag: it is passed on and answers true.
    EXPECT_EQ(calls, (QStringList{"onPlayListSelection([])", "showAlert(downloadFromHomepage,false)",
                                  "showAlert(downloadFromWebview,false)", "showAlert(downloadListSelection,false)",
                                  "showAlert(playListSelection,true)", "showAlert(searchDownload,false)"}));

    // Without the routing built in, every entry answers that it is unavailable.
    handler.setDownloadRouting(nullptr);
    // The flag is back on, so the refusal below can come only from the routing being absent.
    isDownloadSupported = true;
    recorder.calls.clear();
    run("JSHandler.playListSelection('[]', function (ok) { JSHandler.showAlert('playListSelection', String(ok)); })");
    EXPECT_EQ(recorder.calls, QStringList{"showAlert(playListSelection,false)"});
}

TEST_F(ScriptBridgeTest, ARemoteFrameCannotEnterTheBundledPage) {
    // The page's own policy refuses frames from elsewhere, which could
    // otherwise reach for the bridge of the page around them.
    run("document.addEventListener('securitypolicyviolation', function (e) {"
        "  JSHandler.showAlert('refused', e.effectiveDirective); });"
        "var frame = document.createElement('iframe');"
        "frame.src = 'http://127.0.0.1:9/remote.html';"
        "document.body.appendChild(frame)");
    // The violation event is not tied to run()'s marker and may come after it, hence a wait of its
    // own.
    ASSERT_TRUE(waitFor([&] { return recorder.calls.contains("showAlert(refused,frame-src)"); }, 10000))
        << recorder.calls.join(" | ").toStdString();
}

TEST_F(ScriptBridgeTest, PagesKeepOnlyPlainBoundedValues) {
    run("JSHandler.setStoreValue('lastChannel', '2');"
        "JSHandler.setStoreValue('volume', 0.5);"
        "JSHandler.setStoreValue('muted', true);"
        "JSHandler.setStoreValue('nested', {a: 1});"
        "JSHandler.setStoreValue('list', [1, 2]);"
        "JSHandler.setStoreValue('bad key', 'x');"
        "JSHandler.setStoreValue('huge', 'x'.repeat(5000));"
        "JSHandler.storeValue('lastChannel', function (v) { JSHandler.showAlert('read', v); })");
    // The read is sent after the writes and sees the value, so the bridge handles the page's calls
    // in order.
    EXPECT_EQ(recorder.calls, QStringList{"showAlert(read,2)"});
    const QVariantMap store = handler.store();
    // Keys come back sorted, not in the order written. The object, the array, the key with a space
    // and the 5000-character text left nothing behind.
    EXPECT_EQ(store.keys(), (QStringList{"lastChannel", "muted", "volume"}));
}

}  // namespace

TEST(JSDataStoreLimits, RefusesWhatWouldNotFit) {
    JSDataStore store;
    struct Case {
        QString key;
        QVariant value;
        JSDataStore::Refusal refusal;
    };
    // Each refused row breaks one rule. "a\n" is there because a pattern anchored with $ can
    // accept a newline at the end, and the two lengths are one over their limits. Infinity is a
    // double but still counts as a bad type.
    const std::vector<Case> cases = {
        {"a", QString("text"), JSDataStore::Refusal::None},
        {"n", 3, JSDataStore::Refusal::None},
        {"d", 2.5, JSDataStore::Refusal::None},
        {"b", false, JSDataStore::Refusal::None},
        {"", QString("x"), JSDataStore::Refusal::BadKey},
        {QString(JSDataStore::kMaxKeyLength + 1, 'k'), QString("x"), JSDataStore::Refusal::BadKey},
        {"a/b", QString("x"), JSDataStore::Refusal::BadKey},
        {"a\n", QString("x"), JSDataStore::Refusal::BadKey},
        {"m", QVariantMap{{"x", 1}}, JSDataStore::Refusal::BadType},
        {"l", QVariantList{1}, JSDataStore::Refusal::BadType},
        {"bytes", QByteArray("x"), JSDataStore::Refusal::BadType},
        {"inf", qInf(), JSDataStore::Refusal::BadType},
        {"t", QString(JSDataStore::kMaxTextLength + 1, 'x'), JSDataStore::Refusal::TooLong},
    };
    for (const Case& c : cases) EXPECT_EQ(store.setValue(c.key, c.value), c.refusal) << c.key.left(20).toStdString();
    // The four accepted rows a, n, d and b; a refused value leaves no entry.
    EXPECT_EQ(store.values().size(), 4);
    // An invalid value removes.
    EXPECT_EQ(store.setValue("a", QVariant()), JSDataStore::Refusal::None);
    EXPECT_FALSE(store.value("a").has_value());

    JSDataStore full;
    // Fills the store to exactly kMaxKeys with k0, k1 and so on, so the next new key is the first
    // one too many.
    for (int i = 0; i < JSDataStore::kMaxKeys; ++i) ASSERT_EQ(full.setValue(QString("k%1").arg(i), i), JSDataStore::Refusal::None);
    EXPECT_EQ(full.setValue("one-more", 1), JSDataStore::Refusal::TooManyKeys);
    EXPECT_EQ(full.setValue("k0", 7), JSDataStore::Refusal::None) << "replacing a key is not adding one";

    JSDataStore big;
    const QString chunk(JSDataStore::kMaxTextLength, 'x');
    JSDataStore::Refusal last = JSDataStore::Refusal::None;
    int kept = 0;
    // Stops at the first refusal; the bound of 20 ends the loop even if no limit were ever
    // reached.
    for (int i = 0; i < 20 && last == JSDataStore::Refusal::None; ++i) {
        last = big.setValue(QString("c%1").arg(i), chunk);
        if (last == JSDataStore::Refusal::None) ++kept;
    }
    EXPECT_EQ(last, JSDataStore::Refusal::TooLarge);
    // Keys count towards the total as well: c0 to c9 are two characters each, so an entry costs
    // kMaxTextLength + 2, and the division rounds down to the whole entries that fit.
    EXPECT_EQ(kept, JSDataStore::kMaxTotalBytes / (JSDataStore::kMaxTextLength + 2));
}

TEST(JSDataStoreFile, WrittenEveryThreeMinutesAndReadBackWithinTheLimits) {
    TestHome home;
    JSHandler handler;
    std::vector<std::pair<int, std::function<void()>>> timers;
    handler.setTimerStarter([&](int ms, std::function<void()> fire) { timers.emplace_back(ms, std::move(fire)); });
    handler.setStoreValue("channel", QString("2"));
    handler.startPeriodicStoreWrite();
    handler.startPeriodicStoreWrite();
    // The second start asks for no second timer, so calling it again does not double the writes.
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].first, 180 * 1000);
    const QString path = Utils::ZvdDocumentPath() + "JSPlist.bin";
    // With any earlier file gone, its appearance below proves that this firing wrote it.
    QFile::remove(path);
    timers[0].second();
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(path); }, 5000));
    // The starter is used as a one-shot timer: each firing has to ask for the next, which makes
    // two requests so far.
    EXPECT_EQ(timers.size(), 2u) << "the next write is scheduled";
    // The file is polled until its content matches, since existing does not yet mean it can be
    // read in full.
    ASSERT_TRUE(waitFor([&] {
        const auto root = PropertyList::readFile(path);
        return root && root->toMap() == QVariantMap{{"channel", "2"}};
    }, 5000));

    // A file edited by hand keeps only what a page could have written.
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"ok", "1"},
                                                          {"nested", QVariantMap{{"a", 1}}},
                                                          {"long", QString(JSDataStore::kMaxTextLength + 1, 'x')},
                                                          {"bad key", "1"}}));
    handler.loadStore();
    // The earlier "channel" entry is gone too: loading replaces the store's content instead of
    // merging into it.
    EXPECT_EQ(handler.store(), (QVariantMap{{"ok", "1"}}));
}
