// The paid-content gates of the player: the purchase-page addresses, where
// the page goes in the window, the free-preview tips and the restart after a
// purchase.
#include "player/PaidGate.h"

#include "foundation/AppGlobals.h"
#include "foundation/UserInfo.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "tests/player/FakeEngineWindow.h"
#include "tests/player/FakePlayerEngine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the gates at two levels. The first tests call static functions of PaidGate with fixed
// inputs and compare whole addresses, placements and tip keys, with no window involved. The rest
// run in a fixture that puts a real window controller over a fake engine. There a test triggers a
// gate by a direct call, a notification or an engine callback, then reads the engine's recorded
// call names and the lists of opened addresses and bridged views. Those records pile up in order,
// so a test clears them before the step it wants to measure.
const QString kAccount = "https://passport.example.test";
// This host and the next are given as plain http on purpose of the checks below: an https result
// then proves that the address builders upgraded it.
const QString kMain = "http://www.example.test";
const QString kVip = "http://vip.example.test";

TEST(PurchasePageAddress, LocalPageQueries) {
    struct Case {
        int kind;
        QString reason;
        QString query;
    };
    // Kind 0 carries its reason as "source"; kind 1 has none. localPageUrl is never handed the
    // reason, so "source" has to arrive inside the string pageTypeFor returns, separators
    // included.
    for (const Case& c : {Case{0, "1", "pageType=macCheck&source=1&nooverflow=true&albumId=202861101"},
                          Case{0, "2", "pageType=macCheck&source=2&nooverflow=true&albumId=202861101"},
                          Case{0, "6", "pageType=macCheck&source=6&nooverflow=true&albumId=202861101"},
                          Case{1, "", "pageType=macPop&nooverflow=true&albumId=202861101"}}) {
        const QUrl url = PaidGate::localPageUrl("/opt/mc/web/client.html", PaidGate::pageTypeFor(c.kind, c.reason),
                                                "202861101");
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(url.path(), "/opt/mc/web/client.html");
        EXPECT_EQ(url.query(QUrl::FullyEncoded), c.query);
    }
    // An album id cannot add parameters of its own.
    const QUrl odd = PaidGate::localPageUrl("/p/client.html", PaidGate::pageTypeFor(1, ""), "1&pageType=main");
    // Left raw, the id "1&pageType=main" would parse as a second pageType. Asking for all values,
    // not just the first, is what would reveal it.
    EXPECT_EQ(QUrlQuery(odd).allQueryItemValues("pageType"), QStringList{"macPop"});
    // With no page path there is nothing to open, and the result is an invalid address rather than
    // a query on its own.
    EXPECT_FALSE(PaidGate::localPageUrl("", "macPop", "1").isValid());
}

TEST(PurchasePageAddress, ReloginCarriesTheCookieEncodedOverHttps) {
    // The cookie holds "+", "/", "=" and "&", characters that can change meaning or split a
    // parameter when left raw in a query.
    const QUrl url = PaidGate::reloginUrl(kAccount, kMain, "ab+c/d=e&f", "A10002", "202861101", -42);
    ASSERT_TRUE(url.isValid());
    // The roles tip's address goes in the openurl value encoded whole.
    const QString tip = "https://www.example.test/common/"
                        "pstyleRolesTip.html?P00001=ab%2Bc%2Fd%3De%26f&code=A10002&albumid=202861101&random=-42"
                        "&&authcookie=ab%2Bc%2Fd%3De%26f";
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              "https://passport.example.test/user/relogin.php?openurl=" + QString::fromLatin1(QUrl::toPercentEncoding(tip)) +
                  "&authcookie=ab%2Bc%2Fd%3De%26f");
    // One decoding must give back the tip address with its inner "%2B" intact; decoding further
    // would break the cookie inside it.
    EXPECT_EQ(QUrlQuery(url).queryItemValue("openurl", QUrl::FullyDecoded), tip);
    EXPECT_FALSE(PaidGate::reloginUrl("", kMain, "c", "A10002", "1", 1).isValid());
    // A service on this machine keeps its configured scheme; any other host is upgraded.
    struct Case {
        QString host;
        QString secure;
    };
    for (const Case& c : {Case{"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
                          Case{"http://localhost:8123", "http://localhost:8123"},
                          Case{"http://127.0.0.1.example.test", "https://127.0.0.1.example.test"},
                          Case{"http://10.0.0.1", "https://10.0.0.1"}, Case{"http://www.example.test:80", "https://www.example.test"}}) {
        EXPECT_EQ(PaidGate::secureHost(c.host), c.secure) << c.host.toStdString();
    }
}

TEST(PurchasePageAddress, BrowserFallbackSignedInOrNot) {
    // A cookie is passed although the user is signed out, so that the last check can show it is
    // left out of the address.
    const QUrl out = PaidGate::browserFallbackUrl(kAccount, kVip, false, "secret");
    EXPECT_EQ(out.toString(QUrl::FullyEncoded), "https://vip.example.test/order/preview.action");
    const QUrl in = PaidGate::browserFallbackUrl(kAccount, kVip, true, "se cr&et");
    const QString text = in.toString(QUrl::FullyEncoded);
    EXPECT_TRUE(text.startsWith("https://passport.example.test/user/relogin.php?&openurl="
                                "https%3A%2F%2Fvip.example.test%2Forder%2Fpreview.action?fc="))
        << text.toStdString();
    // These values are checked for presence alone; just the start and the end of the address are
    // compared exactly.
    EXPECT_TRUE(text.contains("&platform=") && text.contains("&pid=") && text.contains("&cid="));
    EXPECT_TRUE(text.endsWith("&authcookie=se%20cr%26et")) << text.toStdString();
    EXPECT_FALSE(out.toString().contains("secret"));
}

TEST(PurchasePageAddress, TheEpisodesOrderPageForThisDeviceSignedInThroughTheReloginPage) {
    // The device id contains "&" to show that it is escaped: "dev&1" becomes "dev%261" and stays
    // one value.
    const QUrl out = PaidGate::videoOrderUrl(kAccount, kVip, false, "secret", "202861101", "20286110104", "dev&1");
    EXPECT_EQ(out.toString(QUrl::FullyEncoded),
              "https://vip.example.test/order/vod.action?albumid=202861101&tvid=20286110104&uuid=dev%261");
    // Signed in, the same kind of order address becomes the openurl value of the relogin page, and
    // the cookie travels beside it, not within it.
    const QUrl in = PaidGate::videoOrderUrl(kAccount, kVip, true, "se cr&et", "202861101", "20286110104", "dev-1");
    EXPECT_EQ(in.path(), "/user/relogin.php");
    EXPECT_EQ(QUrlQuery(in).queryItemValue("openurl", QUrl::FullyDecoded),
              "https://vip.example.test/order/vod.action?albumid=202861101&tvid=20286110104&uuid=dev-1");
    EXPECT_EQ(QUrlQuery(in).queryItemValue("authcookie", QUrl::FullyDecoded), "se cr&et");
    EXPECT_FALSE(out.toString().contains("secret"));
    // Without a service host, or without an episode id as on the next line, no order address is
    // made.
    EXPECT_FALSE(PaidGate::videoOrderUrl(kAccount, "", false, "", "1", "2", "d").isValid());
    EXPECT_FALSE(PaidGate::videoOrderUrl(kAccount, kVip, false, "", "1", "", "d").isValid());
}

TEST(PurchasePageAddress, Placement) {
    using P = PaidGate::Placement;
    struct Case {
        int kind;
        QSize window;
        P placement;
    };
    // The sizes sit on both sides of the limits. For kind 0, 501 by 389 is enough, so 640 by 388
    // fails on height alone and 500 by 600 on width alone. In the small windows here, kinds 1 and
    // 2 go under the title bar instead of to the browser.
    for (const Case& c : {Case{0, {640, 388}, P::Browser}, Case{0, {641, 389}, P::InVideo},
                          Case{0, {500, 600}, P::Browser}, Case{0, {501, 389}, P::InVideo},
                          Case{1, {640, 388}, P::UnderTitleBar}, Case{2, {400, 300}, P::UnderTitleBar},
                          Case{2, {641, 389}, P::InVideo}}) {
        EXPECT_EQ(PaidGate::placementFor(c.kind, c.window), c.placement) << c.kind << " " << c.window.width();
    }
}

TEST(FreePreviewTip, Keys) {
    struct Case {
        bool minutes;
        bool signedIn;
        QString tipType;
        QString key;
    };
    // Being signed out outranks the tip type: type "2" gives the plain "begin" key in the first
    // case and the ticket key in the third. An empty type ends up with the same key as "3".
    // Without minutes, the one-episode key is used.
    for (const Case& c : {Case{true, false, "2", "test_see_begin"}, Case{true, true, "1", "test_see_begin"},
                          Case{true, true, "2", "test_see_need_vodticket"},
                          Case{true, true, "3", "test_see_have_vodticket"},
                          Case{true, true, "", "test_see_have_vodticket"},
                          Case{false, true, "2", "test_see_one_episode"}}) {
        EXPECT_EQ(PaidGate::tipKey(c.minutes, c.signedIn, c.tipType), c.key);
    }
}

// --- in the player window ---------------------------------------------------------------

class PaidGateWindowTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it must be checked
        // here before anything is built on the simulator.
        if (HasFatalFailure()) return;
        pwc = std::make_unique<PlayerWindowController>();
        useFakeEngine(*pwc, engine);
        pwc->setBridgeInstaller([this](QWebEngineView* view) { bridged << view; });
        pwc->paidGate().setUrlOpener([this](const QUrl& url) { opened << url; });
        pwc->paidGate().setRandomSource([] { return 7; });
        page = home.path() + "/client.html";
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><body>page</body></html>");
        file.close();
        pwc->paidGate().setClientPagePath(page);
        pwc->showWindow();
        playPaidVideo(*pwc, engine);
        // Starting the video already makes engine calls. Dropping them lets each test compare the
        // complete list of names from its own steps.
        engine->clearCalls();
    }
    void TearDown() override {
        // The controller goes first, while the user and the simulator are still there. The user
        // and the signed-in flag are globals and would otherwise leak into the next test.
        // GoogleTest runs TearDown even after a failed SetUp, and resetting an empty pointer does
        // no harm.
        pwc.reset();
        setCurrentUser(nullptr);
        isSignedIn = false;
        SimulatorTest::TearDown();
    }

    QString page;
    // Not deleted by the fixture; use it only while pwc is alive.
    FakePlayerEngine* engine = nullptr;
    QList<QWebEngineView*> bridged;
    QList<QUrl> opened;
    std::unique_ptr<PlayerWindowController> pwc;
};

TEST_F(PaidGateWindowTest, SmallWindowOpensTheBrowserLargerOneThePage) {
    pwc->playerWindow()->resize(640, 388);
    // Cleared first, so that finding it true afterwards proves the gate set it.
    pwc->setIsIngroePause(false);
    pwc->paidGate().showBuyVipView("2");
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(pwc->isIngroePause());
    EXPECT_EQ(engine->names(), QStringList{"Pause"});
    EXPECT_FALSE(pwc->paidGate().isShown());

    opened.clear();
    pwc->playerWindow()->resize(641, 389);
    pwc->paidGate().showBuyVipView("2");
    EXPECT_TRUE(opened.isEmpty());
    // The list is not cleared between the two steps, so this total covers both requests.
    ASSERT_EQ(bridged.size(), 2);
    QWidget* view = pwc->paidGate().purchaseView();
    EXPECT_EQ(pwc->paidGate().pageUrl().query(), "pageType=macCheck&source=2&nooverflow=true&albumId=202861101");
    // Visible when the page says it has loaded; centred.
    NotificationCenter::defaultCenter().post("JS_LOAD_COMPLETE", pwc->paidGate().webView());
    EXPECT_TRUE(pwc->paidGate().isShown());
    EXPECT_EQ(view->parentWidget(), pwc->playerWindow());
    // Integer division drops the half pixel: a view 300 wide would sit at (641 - 300) / 2 = 170.
    EXPECT_EQ(view->x(), (641 - view->width()) / 2);
    EXPECT_EQ(view->y(), (389 - view->height()) / 2);
    // A second request while the page is shown is dropped.
    pwc->paidGate().showWebView({1});
    EXPECT_EQ(bridged.size(), 2);
    // Closing resumes.
    NotificationCenter::defaultCenter().post("CLOSEPERMISSIONVIEW");
    EXPECT_FALSE(pwc->paidGate().isShown());
    EXPECT_EQ(engine->names().last(), "Resume");
}

TEST_F(PaidGateWindowTest, TheReloginPageNeverGetsTheBridgeAndTheCookieIsNeverLogged) {
    auto user = std::make_shared<CurrentUserInfo>();
    user->setAuthcookie(QString("cookie-7f3a"));
    setCurrentUser(user);
    isSignedIn = true;
    // One size serves both halves of the test: kind 2 goes under the title bar here, while the
    // purchase page is sent to the browser.
    pwc->playerWindow()->resize(400, 300);
    LogCapture logs;
    // Debug output is off for many categories by default; turning it all on makes the search for
    // the cookie cover those lines too.
    QLoggingCategory::setFilterRules("*.debug=true");
    pwc->paidGate().showWebView({2, "A10002"});
    EXPECT_TRUE(bridged.isEmpty());
    const QUrl url = pwc->paidGate().pageUrl();
    const QUrl service(sim.baseUrl());
    // A service on this machine keeps its configured scheme, so the expected one is read from the
    // simulator's address instead of being written as https.
    EXPECT_EQ(url.scheme(), service.scheme());
    EXPECT_EQ(url.authority(), service.authority());
    EXPECT_TRUE(QUrlQuery(url).queryItemValue("openurl", QUrl::FullyDecoded).contains("P00001=cookie-7f3a"))
        << url.toString().toStdString();
    // With no web channel on the page, its scripts have no Qt objects to call.
    EXPECT_EQ(pwc->paidGate().webView()->page()->webChannel(), nullptr);
    // Under the title bar, at the left edge.
    EXPECT_EQ(pwc->paidGate().purchaseView()->parentWidget(), pwc->playerWindow());
    EXPECT_EQ(pwc->paidGate().purchaseView()->x(), 0);
    // And the browser fallback of a small window, which carries it too.
    pwc->paidGate().hide();
    pwc->paidGate().showBuyVipView("2");
    // Gives queued work a chance to run, and to log, before the captured lines are searched.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    // Filter rules apply to the whole process, so they are put back for later tests.
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(logs.lines().join('\n').contains("cookie-7f3a"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), service.scheme());
    EXPECT_EQ(opened[0].authority(), service.authority());
    EXPECT_TRUE(opened[0].toString().endsWith("authcookie=cookie-7f3a"));
}

TEST_F(PaidGateWindowTest, AfterAPurchaseTheVideoRestartsWhereItWas) {
    // Times are in milliseconds. The position is kept as whole seconds, so 754900 becomes "754",
    // and the restart is asked for at 754 * 1000 = 754000; the last 900 ms are played again.
    engine->setTimes(754900, 1800000);
    NotificationCenter::defaultCenter().post("VODVIPVIDEOSUCCESS");
    EXPECT_EQ(pwc->playinfo()->playTime(), "754");
    EXPECT_EQ(engine->names(), (QStringList{"Logout", "Login", "Stop", "PrepareMovie"}));
    EXPECT_EQ(engine->lastArg("PrepareMovie").toMap().value("start_time").toLongLong(), 754000);
}

TEST_F(PaidGateWindowTest, SignOutWhilePaidContentPlaysOffersThePurchasePage) {
    pwc->playerWindow()->resize(800, 600);
    NotificationCenter::defaultCenter().post("LOGOUT");
    // value(0) yields an empty string on an empty list, so a missing call fails the check instead
    // of crashing the test.
    EXPECT_EQ(engine->names().value(0), "Logout");
    EXPECT_TRUE(pwc->paidGate().pageUrl().query().contains("source=6"));
    // During an advertisement nothing happens.
    pwc->paidGate().hide();
    engine->clearCalls();
    engine->setState(8);
    NotificationCenter::defaultCenter().post("LOGOUT");
    EXPECT_TRUE(engine->names().isEmpty());
}

TEST_F(PaidGateWindowTest, ContinueWithoutMembershipSignsTheEngineOutAndResumes) {
    pwc->playerWindow()->resize(800, 600);
    pwc->paidGate().showBuyVipView("1");
    NotificationCenter::defaultCenter().post("JS_LOAD_COMPLETE", pwc->paidGate().webView());
    // Drops the calls made while the page was opening, so the comparison below sees just what
    // continuing does.
    engine->clearCalls();
    NotificationCenter::defaultCenter().post("CONTINUEPLAYWITHOUTVIP");
    EXPECT_EQ(engine->names(), (QStringList{"Logout", "Resume"}));
    EXPECT_FALSE(pwc->paidGate().isShown());
}

// The purchase page's way on to the episode's order page, in the same view
// and with the service pages' bridge; nothing while no purchase page shows.
TEST_F(PaidGateWindowTest, ThePurchasePageGoesOnToTheEpisodesOrderPage) {
    QList<QWebEngineView*> serviceBridged;
    pwc->setServicePageBridgeInstaller([&](QWebEngineView* view) { serviceBridged << view; });
    pwc->playerWindow()->resize(800, 600);
    EXPECT_FALSE(pwc->paidGate().showOrderPage());
    pwc->paidGate().showBuyVipView("2");
    EXPECT_FALSE(pwc->paidGate().showOrderPage());  // not on show until the page has loaded
    NotificationCenter::defaultCenter().post("JS_LOAD_COMPLETE", pwc->paidGate().webView());
    ASSERT_TRUE(pwc->paidGate().showOrderPage());
    const QUrl url = pwc->paidGate().pageUrl();
    EXPECT_EQ(url.path(), "/order/vod.action");
    EXPECT_EQ(url.authority(), QUrl(sim.baseUrl()).authority());
    // The id comes from the video now playing; the test never passes it to the gate.
    EXPECT_EQ(QUrlQuery(url).queryItemValue("tvid"), "20286110101");
    // The expected device id is taken from the dictionary built for the movie, which ties the
    // order to the same id that playback uses.
    EXPECT_EQ(QUrlQuery(url).queryItemValue("uuid"),
              PlayerWindowController::movieDictionary(*pwc->playinfo(), -1).value("uuid").toString());
    EXPECT_EQ(serviceBridged, QList<QWebEngineView*>{pwc->paidGate().webView()});
    EXPECT_TRUE(pwc->paidGate().isShown());
}

// The first tick at or past the preview's end opens the purchase page with
// "2" and asks for "test_see_end"; once per arrival there, so a small
// window's browser is not opened at every tick.
TEST_F(PaidGateWindowTest, TheProgressTickOpensThePurchasePageOnceThePreviewIsOver) {
    pwc->playerWindow()->resize(800, 600);
    pwc->setProgressInterval(5);
    QStringList tips;
    int ticks = 0;
    QObject::connect(pwc.get(), &PlayerWindowController::playerTipRequested, [&](const QString& key) { tips << key; });
    QObject::connect(pwc.get(), &PlayerWindowController::progressTick, [&] { ++ticks; });
    // Waits for three further ticks, not one, since a tick may already be under way when the times
    // change. Without this wait, a check that nothing happened could pass before the new position
    // had been looked at.
    const auto tickMore = [&] {
        const int seen = ticks;
        return waitFor([&] { return ticks >= seen + 3; });
    };
    engine->onEngineThread([](KrelPlayerProtocol* h) { h->OnTryAndSee(1, 0, 360000, R"({"data":{"tip_type":"1"}})"); });
    // The callback is made on the engine's thread, so its effect on this side has to be waited for
    // before the times are set.
    ASSERT_TRUE(waitFor([&] { return pwc->endTime() == 360000; }));
    // One millisecond short of the end must do nothing; exactly 360000, further down, already
    // counts as over.
    engine->setTimes(359999, 420000);
    ASSERT_TRUE(tickMore());
    EXPECT_FALSE(tips.contains("test_see_end"));
    EXPECT_TRUE(bridged.isEmpty());

    engine->setTimes(360000, 420000);
    ASSERT_TRUE(waitFor([&] { return tips.contains("test_see_end"); }));
    EXPECT_EQ(QUrlQuery(pwc->paidGate().pageUrl()).queryItemValue("source"), "2");
    EXPECT_EQ(engine->names().count("Pause"), 1);
    ASSERT_TRUE(tickMore());
    EXPECT_EQ(tips.count("test_see_end"), 1);
    EXPECT_EQ(bridged.size(), 1);

    // Back before the end and there again: asked again; in a small window, the browser once.
    pwc->paidGate().hide();
    pwc->playerWindow()->resize(640, 388);
    // A tick seen before the end is what arms the gate again. Hiding the page alone is not tested
    // as enough.
    engine->setTimes(300000, 420000);
    ASSERT_TRUE(tickMore());
    engine->setTimes(360400, 420000);
    ASSERT_TRUE(waitFor([&] { return tips.count("test_see_end") == 2; }));
    ASSERT_TRUE(tickMore());
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(tips.count("test_see_end"), 2);
}

TEST_F(PaidGateWindowTest, PreviewTipsWhenPlaybackStarts) {
    struct Case {
        bool signedIn;
        int kind;
        QString tipType;
        QString key;
        QString appended;
    };
    pwc->setStartTipDelay(0);
    QList<QPair<QString, QString>> tips;
    QObject::connect(pwc.get(), &PlayerWindowController::playerTipRequested,
                     [&](const QString& key, const QString& appended) { tips.append({key, appended}); });
    for (const Case& c : {Case{true, 1, "2", "test_see_need_vodticket", " 6 "}, Case{false, 1, "2", "test_see_begin", " 6 "},
                          Case{true, 2, "2", "test_see_one_episode", ""}}) {
        tips.clear();
        // The user object and the flag are separate globals, so both are switched for each case.
        setCurrentUser(c.signedIn ? std::make_shared<CurrentUserInfo>() : nullptr);
        isSignedIn = c.signedIn;
        const QByteArray json = QStringLiteral(R"({"data":{"tip_type":"%1"}})").arg(c.tipType).toUtf8();
        // 360000 + 59999 = 419999 ms is one short of seven minutes. The tip says " 6 ", so a
        // started minute is not counted.
        engine->onEngineThread([&](KrelPlayerProtocol* h) { h->OnTryAndSee(c.kind, 0, 360000 + 59999, json.constData()); });
        // Kind 1 needs the player start before its tip is expected; for kind 2 the preview
        // callback alone has to bring it.
        if (c.kind == 1) engine->onEngineThread([](KrelPlayerProtocol* h) { h->OnPlayerStart(); });
        ASSERT_TRUE(waitFor([&] { return !tips.isEmpty(); }, 5000)) << c.key.toStdString();
        EXPECT_EQ(tips.first().first, c.key);
        EXPECT_EQ(tips.first().second, c.appended);
    }
}

TEST_F(PaidGateWindowTest, TheBundledPurchasePageShowsItsReason) {
    pwc->paidGate().setClientPagePath(Bundle::main().pathForResource("web/client.html"));
    pwc->playerWindow()->resize(800, 600);
    bool loaded = false;
    pwc->paidGate().showBuyVipView("2");
    // The view is there to connect to once the page has been requested. Loading finishes through
    // the event loop, so connecting afterwards does not miss the signal.
    QObject::connect(pwc->paidGate().webView(), &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(waitFor([&] { return loaded; }, 20000));
    // Answers still on their way when the page goes land in a live string.
    const auto reason = std::make_shared<QString>();
    const auto read = [&] {
        // The answer comes later through the callback, so the text is polled. A missing element
        // reads as an empty string, which keeps the polling going instead of raising a script
        // error.
        pwc->paidGate().webView()->page()->runJavaScript(
            "(document.querySelector('.reason') || {}).textContent || ''",
            [reason](const QVariant& v) { *reason = v.toString(); });
    };
    ASSERT_TRUE(waitFor([&] { read(); return !reason->isEmpty(); }, 20000));
    // The text for reason "2" tells the viewer that the preview has ended and that membership
    // opens the full video.
    EXPECT_EQ(*reason, QString::fromUtf8("试看已结束，开通会员观看完整视频"));
}

}  // namespace
