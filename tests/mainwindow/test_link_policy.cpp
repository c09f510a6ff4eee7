// Where links leaving the local pages go, and the in-app browser's window:
// its always-on-top button, its lowering for dialogs, its close.
#include "foundation/AppGlobals.h"
#include "mainwindow/LinkRouter.h"
#include "mainwindow/SafariPlugInWindowController.h"
#include "platform/NotificationCenter.h"
#include "tests/logging/LoggingFixture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

#include <gtest/gtest.h>

using namespace logtest;

namespace {

const QStringList kService = {QStringLiteral("www.ravlo.example")};

// Every conversion started has ended and its answer has reached the main thread.
void settleConversions() {
    // Wait first, then pump events: a worker queues its answer before it ends, so the other order
    // could miss an answer queued after the events ran. The ASSERT leaves just this helper, not
    // the test that called it.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    QCoreApplication::processEvents();
}

class LinkPolicyTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUrl2swfConfig({{"version", "1.0.0"}, {"url2swf", 0}, {"website_white_list", "vidsite.example,clipshare.example,127.0.0.1"}});
    }
    // The configuration outlives the test, so it is emptied here and the next test starts without
    // a white list.
    void TearDown() override { setUrl2swfConfig({}); }
};

TEST_F(LinkPolicyTest, Classification) {
    using Route = LinkRouter::Route;
    // Rows without a play dictionary expect an empty one, so a refused or browser address must not
    // leak its parameters. Keys come out in lower case and values decoded: albumId=7 gives
    // "albumid" "7". Values are judged after decoding, so 1%3BDROP is seen as 1;DROP and refused.
    // A white-listed name in the query, as in ?go=vidsite.example, counts for nothing; the host
    // decides.
    const struct {
        const char* address;
        Route route;
        QVariantMap play;
    } cases[] = {
        {"http://www.ravlo.example/v_1.html?albumid=101&tvid=10101&vid=ab12&channelid=2&playsource=36", Route::Play,
         {{"albumid", "101"}, {"tvid", "10101"}, {"vid", "ab12"}, {"channelid", "2"}, {"playsource", "36"}}},
        {"https://WWW.ravlo.example/play?albumId=7&name=%E7%B9%81%E8%8A%B1", Route::Play,
         {{"albumid", "7"}, {"name", QString::fromUtf8("繁花")}}},
        // A service page that is not a video is a web page like any other.
        {"http://www.ravlo.example/help.html", Route::SystemBrowser, {}},
        {"http://www.ravlo.example/v.html?albumid=1%3BDROP", Route::Refused, {}},
        {"http://www.ravlo.example/v.html?albumid=1&tvid=x/../y", Route::Refused, {}},
        {"http://www.ravlo.example.evil.example/v.html?albumid=1", Route::SystemBrowser, {}},
        {"http://www.vidsite.example/v/1.html?siteId=3", Route::InAppBrowser, {}},
        {"https://m.clipshare.example/", Route::InAppBrowser, {}},
        {"http://evil.example/?go=vidsite.example", Route::SystemBrowser, {}},
        {"http://vidsite.example.evil.example/", Route::SystemBrowser, {}},
        {"https://other.example/page", Route::SystemBrowser, {}},
        {"javascript:alert(1)", Route::Refused, {}},
        {"file:///etc/passwd", Route::Refused, {}},
        {"ftp://vidsite.example/a", Route::Refused, {}},
        {"data:text/html,<b>x</b>", Route::Refused, {}},
        {"ravlo://com.ravlo.morvane/launchtype=1;albumid=1", Route::Refused, {}},
        {"http://", Route::Refused, {}},
    };
    // No targets are set: classify() just returns a Decision, and handle() is what acts on one.
    const LinkRouter router(kService);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const LinkRouter::Decision d = router.classify(QUrl(QString::fromUtf8(c.address)));
        // Compared as integers so that a mismatch prints two plain numbers.
        EXPECT_EQ(int(d.route), int(c.route));
        EXPECT_EQ(d.playDictionary, c.play);
    }
}

// Replaces the player, the system browser, the in-app browser and the converter with recorders,
// then sends one link down each route and compares what was recorded.
TEST_F(LinkPolicyTest, EachRouteReachesItsTarget) {
    LinkRouter router(kService);
    QList<QVariantMap> played;
    QList<QUrl> system;
    QList<QPair<QUrl, QString>> browsed;
    router.setPlayTarget([&](const QVariantMap& d) { played << d; });
    router.setSystemOpener([&](const QUrl& u) {
        system << u;
        return true;
    });
    router.setBrowserTarget([&](const QUrl& page, const QString& player) { browsed << qMakePair(page, player); });
    // Atomic because the converter adds to it on a worker thread while the test reads it on the
    // main thread.
    std::atomic<int> conversions{0};
    // The page number picks the outcome: 1 converts to a white-listed host, 3 to a host that is
    // not listed, and anything else does not convert.
    router.setConverter([&](const QString& page) -> std::optional<QString> {
        ++conversions;
        if (page.contains("1.html")) return QStringLiteral("http://127.0.0.1:1/clips/clip-a-2.mp4");
        if (page.contains("3.html")) return QStringLiteral("http://other.example/clips/clip-a-2.mp4");
        return std::nullopt;
    });

    EXPECT_TRUE(router.handle(QUrl("http://www.ravlo.example/v.html?albumid=5&tvid=501")));
    EXPECT_TRUE(router.handle(QUrl("https://other.example/")));
    // handle() answers false for a refused address and true once the link has been passed on, even
    // while its conversion is still running.
    EXPECT_FALSE(router.handle(QUrl("javascript:alert(1)")));
    EXPECT_TRUE(router.handle(QUrl("http://www.vidsite.example/v/1.html")));
    // Each page must arrive before the next click. A newer click cancels the opening of an older
    // page, so three clicks in a row could leave fewer than three entries here.
    ASSERT_TRUE(waitFor([&] { return browsed.size() == 1; }));
    EXPECT_TRUE(router.handle(QUrl("http://www.vidsite.example/v/2.html")));
    ASSERT_TRUE(waitFor([&] { return browsed.size() == 2; }));
    EXPECT_TRUE(router.handle(QUrl("http://www.vidsite.example/v/3.html")));
    ASSERT_TRUE(waitFor([&] { return browsed.size() == 3; }));

    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played[0], (QVariantMap{{"albumid", "5"}, {"tvid", "501"}}));
    EXPECT_EQ(system, QList<QUrl>{QUrl("https://other.example/")});
    // Converted: the player address; not converted: the page itself.
    EXPECT_EQ(browsed[0], qMakePair(QUrl("http://www.vidsite.example/v/1.html"),
                                    QStringLiteral("http://127.0.0.1:1/clips/clip-a-2.mp4")));
    EXPECT_EQ(browsed[1], qMakePair(QUrl("http://www.vidsite.example/v/2.html"), QString()));
    // Converted address on a host that is not white-listed: refused, the page shows as it is.
    EXPECT_EQ(browsed[2], qMakePair(QUrl("http://www.vidsite.example/v/3.html"), QString()));

    // From inside the browser: white-listed pages stay there, the rest goes
    // where it goes from the main window and the browser does not follow it.
    played.clear();
    // The browsed list is not cleared with the others: its size must still be 3 at the end, which
    // shows that handleFromBrowser() opened nothing.
    system.clear();
    // False tells the browser to follow the link itself; true tells it to stay where it is. The
    // file: address therefore gives true here, although handle() answers false for a refused one.
    EXPECT_FALSE(router.handleFromBrowser(QUrl("http://clipshare.example/v/3.html")));
    EXPECT_TRUE(router.handleFromBrowser(QUrl("http://www.ravlo.example/v.html?albumid=6")));
    EXPECT_TRUE(router.handleFromBrowser(QUrl("https://other.example/x")));
    EXPECT_TRUE(router.handleFromBrowser(QUrl("file:///etc/passwd")));
    EXPECT_EQ(played, (QList<QVariantMap>{QVariantMap{{"albumid", "6"}}}));
    EXPECT_EQ(system, QList<QUrl>{QUrl("https://other.example/x")});
    // A conversion started by handleFromBrowser() could still be running, so the pool is drained
    // before counting. The three expected are pages 1, 2 and 3 from the main window.
    settleConversions();
    EXPECT_EQ(conversions, 3);
    EXPECT_EQ(browsed.size(), 3);
}

// The converter blocks on a semaphore that the test releases after handle() has returned, which
// makes the order of events certain instead of a matter of speed.
TEST_F(LinkPolicyTest, ConversionNeverWaitsOnTheMainThread) {
    LinkRouter router(kService);
    QSemaphore released;
    // Starts as true so that the last check passes only if the converter ran, and ran on another
    // thread.
    std::atomic<bool> onMainThread{true};
    bool opened = false;
    router.setConverter([&](const QString&) -> std::optional<QString> {
        onMainThread = QThread::currentThread() == qApp->thread();
        // Holds until the main thread, back from handle(), lets it go.
        released.tryAcquire(1, 3000);
        return std::nullopt;
    });
    router.setBrowserTarget([&](const QUrl&, const QString&) { opened = true; });
    ASSERT_TRUE(router.handle(QUrl("http://clipshare.example/v/9.html")));
    // Had handle() run the conversion itself, it would have come back after the 3 second limit
    // with the page already opened, and this would fail.
    EXPECT_FALSE(opened);
    released.release();
    ASSERT_TRUE(waitFor([&] { return opened; }));
    EXPECT_FALSE(onMainThread);
}

// Two clicks follow each other and the older page's conversion is made to end last. Its late
// answer must be dropped and not replace the newer page.
TEST_F(LinkPolicyTest, OnlyTheNewestClickOpensTheBrowser) {
    LinkRouter router(kService);
    // Released by the browser target, so the first conversion goes on once the second page has
    // opened. With a single worker in the pool the second could not start meanwhile; the 3 second
    // limit then ends the first and the test still finishes.
    QSemaphore firstMayFinish;
    std::atomic<int> finished{0};
    router.setConverter([&](const QString& page) -> std::optional<QString> {
        // The first page's conversion finishes after the second's.
        if (page.contains("1.html")) firstMayFinish.tryAcquire(1, 3000);
        ++finished;
        return std::nullopt;
    });
    QList<QUrl> opened;
    router.setBrowserTarget([&](const QUrl& page, const QString&) {
        opened << page;
        firstMayFinish.release();
    });
    // No events are processed between the two calls, so the second click comes while the first is
    // still waiting for its answer.
    router.handle(QUrl("http://clipshare.example/1.html"));
    router.handle(QUrl("http://clipshare.example/2.html"));
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }));
    // The first conversion ends too; its page stays closed.
    ASSERT_TRUE(waitFor([&] { return finished == 2; }));
    // The counter goes up before the converter returns, so 2 does not yet mean that both answers
    // have arrived. Settling delivers the first page's answer, if there is one, before the list is
    // compared.
    settleConversions();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("http://clipshare.example/2.html")});
}

// ---- The in-app browser -------------------------------------------------------

class BrowserTest : public LoggingTest {
protected:
    void SetUp() override {
        LoggingTest::SetUp();
        // An ASSERT that fails in the base SetUp returns from that method alone. Going on would
        // use a log and a simulator that may not be set up.
        if (HasFatalFailure()) return;
        // Both flags are shared by the whole process, so a value left by another test would change
        // what the first click does.
        isAlwaysOnTop = false;
        isBrowserWindowActive = false;
        browser = std::make_unique<SafariPlugInWindowController>();
        browser->setUsageLog(log.get());
        // The siteId is what the usage event must carry as "site", see LoadingAndClosing.
        page = QUrl(sim.baseUrl() + "/page.html?siteId=12");
    }
    void TearDown() override {
        // The browser holds a plain pointer to the log, which belongs to the base fixture, so it
        // has to go before the base is torn down. The flags are reset after it, in case its end
        // touches them.
        browser.reset();
        isAlwaysOnTop = false;
        isBrowserWindowActive = false;
        LoggingTest::TearDown();
    }
    // Sets the window's level without the button, so the level and isAlwaysOnTop can be made to
    // disagree. Changing a window flag hides a widget in Qt, hence the show().
    void setPinned(bool pinned) {
        QWidget* w = browser->window();
        w->setWindowFlag(Qt::WindowStaysOnTopHint, pinned);
        w->show();
    }
    // The always-on-top event the click sent, or -1 for none.
    int clickTop() {
        // Drops earlier events so that what is found after settling comes from this click.
        sim.clearRequests();
        browser->topButtonClicked();
        settle();
        const auto requests = statsRequests();
        if (requests.empty()) return -1;
        EXPECT_EQ(requests.size(), 1u);
        const SimRequest& r = requests.back();
        EXPECT_EQ(r.params.value("r"), "");
        EXPECT_EQ(r.params.value("c1"), "");
        const QString a = r.params.value("a");
        // Any other code becomes -2, so an unexpected event is not mistaken for a pin, an unpin or
        // no event.
        return a == "100" ? 1 : a == "101" ? 0 : -2;
    }

    std::unique_ptr<SafariPlugInWindowController> browser;
    QUrl page;
};

// The queries and the actions must all cope with a window that does not exist yet and must not
// create it. window() is not called here, because other tests use it to get the window before a
// page is loaded.
TEST_F(BrowserTest, NothingIsBuiltBeforeItIsUsed) {
    EXPECT_FALSE(browser->isWindowLoaded());
    EXPECT_FALSE(browser->isFullScreen());
    EXPECT_FALSE(browser->isAtStatusWindowLevel());
    EXPECT_FALSE(browser->needClose());
    browser->lowerForWindowInFront();
    browser->topButtonClicked();
    browser->closeWindow();
    EXPECT_FALSE(browser->isWindowLoaded());
    EXPECT_FALSE(isAlwaysOnTop);
}

TEST_F(BrowserTest, AlwaysOnTopButton) {
    // The window's level and the shared flag give four combinations. A click pins when neither is
    // set and unpins when both are. When they disagree it changes nothing and sends nothing: in
    // the third row the flag stays true for whoever holds it and the browser stays unpinned.
    const struct {
        const char* name;
        bool pinnedBefore;
        bool flagBefore;
        bool pinnedAfter;
        bool flagAfter;
        const char* image;
        int event;  // 1 pinned, 0 unpinned, -1 none
    } cases[] = {
        {"unpinned, nobody pinned", false, false, true, true, "non_top", 1},
        {"pinned by its button", true, true, false, false, "top", 0},
        {"another window holds the flag", false, true, false, true, "top", -1},
        {"pinned without the flag", true, false, true, false, "top", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPinned(c.pinnedBefore);
        isAlwaysOnTop = c.flagBefore;
        // Set to "top" beforehand, so the rows where the click does nothing show an untouched
        // image. The change back from "non_top" is checked in TwoClicksComeBackUnpinned.
        browser->topButton()->setNormalImageName("top");
        EXPECT_EQ(clickTop(), c.event);
        EXPECT_EQ(browser->isAtStatusWindowLevel(), c.pinnedAfter);
        EXPECT_EQ(isAlwaysOnTop.load(), c.flagAfter);
        EXPECT_EQ(browser->topButton()->currentImageName(), QString::fromLatin1(c.image));
    }
}

// Here the button alone makes the pinned state, without setPinned(), so the second click has to
// undo just what the first one set.
TEST_F(BrowserTest, TwoClicksComeBackUnpinned) {
    browser->loadRequest(page);
    settle();
    EXPECT_EQ(clickTop(), 1);
    EXPECT_EQ(clickTop(), 0);
    EXPECT_FALSE(browser->isAtStatusWindowLevel());
    EXPECT_FALSE(isAlwaysOnTop);
    EXPECT_EQ(browser->topButton()->currentImageName(), "top");
}

TEST_F(BrowserTest, FeedbackLowersAPinnedWindowUntilTheDialogCloses) {
    browser->loadRequest(page);
    settle();
    clickTop();
    QString entry;
    bool pinnedDuringForm = true;
    // The runner takes the place of the form and is called inside feedbackButtonClicked(), so the
    // level read here is the one the user would have while the form is open.
    browser->setFeedbackRunner([&](const QString& e) {
        entry = e;
        pinnedDuringForm = browser->isAtStatusWindowLevel();
    });
    browser->feedbackButtonClicked();
    EXPECT_EQ(entry, "outplayUIR");
    EXPECT_FALSE(pinnedDuringForm);
    // isTop() remembers that a pinned window was lowered: true from the lowering until the level
    // is restored, and false for a window that was not pinned.
    EXPECT_TRUE(browser->isTop());
    // The flag stays with the window while it is lowered.
    EXPECT_TRUE(isAlwaysOnTop);
    // Delivered before post() returns, so the level can be checked on the next line without
    // processing events.
    NotificationCenter::defaultCenter().post("modalWindowClosed");
    EXPECT_TRUE(browser->isAtStatusWindowLevel());
    EXPECT_FALSE(browser->isTop());

    // From an unpinned window nothing moves.
    clickTop();
    browser->feedbackButtonClicked();
    EXPECT_FALSE(browser->isTop());
    // The same notification also comes when the window was never lowered, and must not pin it
    // then.
    NotificationCenter::defaultCenter().post("modalWindowClosed");
    EXPECT_FALSE(browser->isAtStatusWindowLevel());
}

TEST_F(BrowserTest, LoadingAndClosing) {
    sim.clearRequests();
    browser->loadRequest(page);
    settle();
    EXPECT_TRUE(isBrowserWindowActive);
    EXPECT_FALSE(browser->needClose());
    EXPECT_TRUE(browser->window()->isVisible());
    // A page shown as it is: the other-site event with "swf" "1" and its site.
    const auto shown = statsRequests();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].params.value("type"), "98");
    EXPECT_EQ(shown[0].params.value("site"), "12");
    EXPECT_EQ(shown[0].params.value("swf"), "1");

    // A converted page plays a video: the player may close the window.
    browser->loadRequest(page, sim.baseUrl() + "/clips/clip-a-2.mp4");
    // The plain load above left this false; giving a player address is what turns it on.
    EXPECT_TRUE(browser->needClose());
    // The page's own address is kept, not that of the clip being played.
    EXPECT_EQ(browser->currentPage(), page);

    clickTop();
    ASSERT_TRUE(isAlwaysOnTop);
    // The events of the load and of the pinning click are dropped, so the one counted below comes
    // from closing.
    sim.clearRequests();
    browser->closeWindow();
    settle();
    EXPECT_FALSE(browser->window()->isVisible());
    EXPECT_FALSE(isAlwaysOnTop);
    EXPECT_FALSE(isBrowserWindowActive);
    EXPECT_FALSE(browser->needClose());
    EXPECT_FALSE(browser->isAtStatusWindowLevel());
    // Closing while pinned unpins with the event.
    const auto closed = statsRequests();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].params.value("a"), "101");
}

TEST_F(BrowserTest, ClosingFreesTheAlwaysOnTopFlagOnlyWhenTheBrowserHeldIt) {
    // Closing must tell its own pin from someone else's. An unpinned browser leaves the flag as it
    // found it and sends nothing, even when the flag is true.
    const struct {
        const char* name;
        bool pinnedByItsButton;
        bool flagBefore;
        bool flagAfter;
        int event;  // the always-on-top event on closing, -1 for none
    } cases[] = {
        {"pinned by its button", true, true, false, 0},
        {"the player window holds the flag", false, true, true, -1},
        {"nobody holds it", false, false, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser->loadRequest(page);
        settle();
        // The row before may leave the flag true, as the player window's row does. The button does
        // nothing while another window holds the flag, so the click below needs it cleared.
        isAlwaysOnTop = false;
        if (c.pinnedByItsButton) { ASSERT_EQ(clickTop(), 1); }
        // Set after the click: true with an unpinned browser is how another window's hold looks
        // from here.
        isAlwaysOnTop = c.flagBefore;
        sim.clearRequests();
        browser->closeWindow();
        settle();
        EXPECT_EQ(isAlwaysOnTop.load(), c.flagAfter);
        EXPECT_FALSE(browser->isAtStatusWindowLevel());
        const auto requests = statsRequests();
        EXPECT_EQ(requests.size(), c.event < 0 ? 0u : 1u);
        if (c.event == 0 && !requests.empty()) { EXPECT_EQ(requests.back().params.value("a"), "101"); }
    }
}

TEST_F(BrowserTest, AConvertedPageFromTheMainWindowIsReportedAsPlayedThere) {
    // This fixture sets no white list of its own. The page's host and the converted address's host
    // both have to be on it, or the player address would be dropped.
    setUrl2swfConfig({{"version", "1.0.0"}, {"url2swf", 0}, {"website_white_list", "vidsite.example,127.0.0.1"}});
    LinkRouter router(kService);
    router.setUsageLog(log.get());
    router.setConverter([this](const QString&) -> std::optional<QString> { return sim.baseUrl() + "/clips/clip-b-1.mp4"; });
    int opened = 0;
    // The target just counts and loads nothing, so the event captured below comes from the router
    // and not from the browser window.
    router.setBrowserTarget([&](const QUrl&, const QString&) { ++opened; });
    const SimRequest r = capture([&] {
        router.handle(QUrl("http://www.vidsite.example/v/1.html?siteId=21"));
        ASSERT_TRUE(waitFor([&] { return opened == 1; }));
    });
    // "swf" is "0" for a converted page, against "1" for a page shown as it is in
    // LoadingAndClosing. The site comes from the page's siteId, 21.
    EXPECT_EQ(ownKeys(r), (Params{{"r", "0"}, {"t", "11"}, {"type", "98"}, {"e", kStartup}, {"source", "2"},
                                  {"se", kStartup}, {"site", "21"}, {"swf", "0"}}));
    setUrl2swfConfig({});
}

TEST_F(BrowserTest, KeyPressesArePostedWithTheBrowserWindow) {
    QWidget* window = browser->window();
    QObject* sender = nullptr;
    int key = 0;
    // Stands for the registration, so that one call can remove it again.
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver("PLAYER_WINDOW_KEYDOWN", &receiver, [&](const Notification& n) {
        sender = n.object;
        key = n.userInfo.value("value").toMap().value("key").toInt();
    });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    // sendEvent() returns after the event was handled, so sender and key are already set.
    QCoreApplication::sendEvent(window, &press);
    // The centre is shared and the callback refers to this test's local variables, so it must be
    // removed before they go out of scope.
    NotificationCenter::defaultCenter().removeObserver(&receiver);
    EXPECT_EQ(sender, window);
    EXPECT_EQ(key, int(Qt::Key_Space));
}

}  // namespace
