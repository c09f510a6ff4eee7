/*
 * Checks the purchase window, the VIP entry button and the addresses both of them open. The
 * earlier tests build addresses and take them apart without loading a page. The later ones run the
 * window against the simulator: a direct show call returns once the window has closed, so the
 * page-loaded step or timer that drives the page is set up before the call and its findings are
 * read afterwards. Signed-in state is global, made of the current user and the isSignedIn flag, so
 * a test that sets it also clears it.
 */
#include "account/windows/BuyVIPWindowController.h"
#include "account/windows/VipEntry.h"

#include "foundation/AppGlobals.h"
#include "foundation/ServiceConfig.h"
#include "foundation/UserInfo.h"
#include "mainwindow/JSBridgeInstaller.h"
#include "mainwindow/JSBridgeServices.h"
#include "mainwindow/JSHandler.h"
#include "mainwindow/ServicePageBridge.h"
#include "platform/NotificationCenter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimAccountModule.h"
#include "tests/support/SimulatorFixture.h"
#include "ui/ModalWindow.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// Holds characters that have a meaning in a query or need encoding there. Put into an address as
// it stands, the value would end at the '&' and read back as "c0ok+/=", so a round trip shows that
// it was encoded.
const QString kCookie = QStringLiteral("c0ok+/=&x y");

// Signs a user in for the life of the object. The flag goes up after the user is set and comes
// down before the user is removed, so it is not raised by this struct while there is no current
// user.
struct User {
    User(bool member, const QString& vipType, const QString& vipStatus) {
        auto user = std::make_shared<CurrentUserInfo>();
        user->setAuthcookie(kCookie);
        user->setIsMember(member);
        user->setVipType(vipType);
        user->setVipStatus(vipStatus);
        setCurrentUser(user);
        isSignedIn = true;
    }
    ~User() {
        isSignedIn = false;
        setCurrentUser(nullptr);
    }
};

// Decodes fully, so that results compare directly with the raw values passed in: "a%26b%3Dc" comes
// back as "a&b=c".
QString query(const QUrl& url, const char* key) {
    return QUrlQuery(url).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// The account, main and membership hosts at outside names; the rest at the simulator.
class PurchaseAddresses : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before the simulator is used.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath(),
                                       {{"account", "http://passport.example.test"},
                                        {"www", "http://www.example.test"},
                                        {"vip", "http://vip.example.test"}}));
        // The hosts were written to the user's file just above; the service configuration has to
        // read it again before the addresses below use them.
        ServiceConfig::instance().reload();
    }
};

}  // namespace

TEST(PurchasePageAddress, ModeAndValuesInTheQuery) {
    struct Case {
        const char* popType;
        int source;
        const char* query;
    };
    for (const Case& c : {Case{"vip", 5, "pageType=macCheck&nooverflow=true&albumId=0&popType=vip&source=5"},
                          Case{"1080", 3, "pageType=macCheck&nooverflow=true&albumId=0&popType=1080&source=3"},
                          Case{"speed", 4, "pageType=macCheck&nooverflow=true&albumId=0&popType=speed&source=4"},
                          Case{"a&b=c", 4, "pageType=macCheck&nooverflow=true&albumId=0&popType=a%26b%3Dc&source=4"}}) {
        const QUrl url = BuyVIPWindowController::purchasePageUrl(QStringLiteral("/opt/mc/web/client.html"),
                                                                 QString::fromLatin1(c.popType), c.source);
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(url.toLocalFile(), QStringLiteral("/opt/mc/web/client.html"));
        // Compares the encoded text as a whole, so the order of the parameters counts as well. In
        // the last case the '&' and '=' of the type must become %26 and %3D, or popType would be
        // cut to "a" and a stray parameter would appear.
        EXPECT_EQ(url.query(QUrl::FullyEncoded), QLatin1String(c.query)) << c.popType;
        EXPECT_EQ(query(url, "popType"), QLatin1String(c.popType));
    }
    // An empty page path gives an invalid address instead of one that has only a query.
    EXPECT_FALSE(BuyVIPWindowController::purchasePageUrl(QString(), QStringLiteral("vip"), 5).isValid());
}

// One address is carried inside another: openurl holds a complete https address with its own
// query. The cookie is therefore encoded once as the outer authcookie and twice inside openurl.
// Both hosts are passed in as http and must come out as https.
TEST(PurchasePageAddress, UnblockingPageIsHttpsAndEncodesEveryValue) {
    const QUrl url = BuyVIPWindowController::unblockingPageUrl(
        QStringLiteral("http://passport.example.test"), QStringLiteral("http://www.example.test"), kCookie,
        QStringLiteral("2028&x=1"), -42);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.host(), "passport.example.test");
    EXPECT_EQ(url.path(), "/user/relogin.php");
    // Two items, authcookie and openurl, mean that the inner query stayed inside openurl. Were its
    // '&' signs not encoded again, P00001, code, albumid and random would show up as parameters of
    // the outer address.
    EXPECT_EQ(QUrlQuery(url).queryItems().size(), 2);
    EXPECT_EQ(query(url, "authcookie"), kCookie);
    const QUrl target(query(url, "openurl"));
    EXPECT_EQ(target.scheme(), "https");
    EXPECT_EQ(target.host(), "www.example.test");
    EXPECT_EQ(target.path(), "/common/pstyleRolesTip.html");
    EXPECT_EQ(query(target, "P00001"), kCookie);
    EXPECT_EQ(query(target, "code"), "A10002");
    // The album id contains "&x=1" on purpose: it must come back whole, not as album 2028 with an
    // extra parameter x.
    EXPECT_EQ(query(target, "albumid"), "2028&x=1");
    EXPECT_EQ(query(target, "random"), "-42");
    EXPECT_EQ(query(target, "authcookie"), kCookie);
    // No value reaches the address in the clear.
    EXPECT_FALSE(url.toEncoded().contains("c0ok+"));
}

TEST_F(PurchaseAddresses, VipEntryTitlesAndPages) {
    struct TitleCase {
        bool hasUser;
        std::optional<QString> vipType;
        const char* current;
        QString expected;
    };
    // Having no user outweighs the type: type "1" without a user still gives kOpen. With a user,
    // "0" gives kOpen, "1" and "4" give kRenew, and "3" and "7" give kRenewNow. The last case has
    // a user with no type at all, which is not the same as type "0".
    for (const TitleCase& c : {TitleCase{false, QStringLiteral("1"), "续费VIP", VipEntry::kOpen},
                               TitleCase{true, QStringLiteral("0"), "续费VIP", VipEntry::kOpen},
                               TitleCase{true, QStringLiteral("1"), "开通VIP", VipEntry::kRenew},
                               TitleCase{true, QStringLiteral("4"), "开通VIP", VipEntry::kRenew},
                               TitleCase{true, QStringLiteral("3"), "开通VIP", VipEntry::kRenewNow},
                               TitleCase{true, QStringLiteral("7"), "立即续费", VipEntry::kRenewNow},
                               TitleCase{true, std::nullopt, "续费VIP", VipEntry::kRenew}}) {
        EXPECT_EQ(VipEntry::titleFor(c.hasUser, c.vipType, QString::fromUtf8(c.current)), c.expected)
            << c.vipType.value_or("none").toStdString();
    }

    const QString order = QStringLiteral("https://vip.example.test/order/preview.action");
    struct PageCase {
        QString title;
        bool signedIn;
        QString target;  // empty: the order page itself, without the cookie
        const char* click;
    };
    // The title and the sign-in state together choose the page and the click type. kOpen works in
    // both states, as click "1" straight to the order page or click "2" through the relogin page.
    // The targets are compared as text, so the place of pid matters: it comes first for kRenew and
    // last for the other two.
    for (const PageCase& c :
         {PageCase{VipEntry::kOpen, false, QString(), "1"},
          PageCase{VipEntry::kOpen, true, order + "?fc=9f12526711a151c1&platform=a4a0ed248b35e60c&pid=a0226bd958843452", "2"},
          PageCase{VipEntry::kRenewNow, true, order + "?fc=9f12526711a151c1&platform=a4a0ed248b35e60c&pid=a232698bebb30ebd", "3"},
          PageCase{VipEntry::kRenew, true, order + "?pid=a0226bd958843452&fc=9f12526711a151c1&platform=a4a0ed248b35e60c", "4"}}) {
        SCOPED_TRACE(c.title.toStdString());
        const auto page = VipEntry::pageFor(c.title, c.signedIn, kCookie);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->clickType, QLatin1String(c.click));
        if (c.target.isEmpty()) {
            EXPECT_EQ(page->url, QUrl(order));
            continue;
        }
        EXPECT_EQ(page->url.scheme(), "https");
        EXPECT_EQ(page->url.host(), "passport.example.test");
        EXPECT_EQ(query(page->url, "openurl"), c.target);
        EXPECT_EQ(query(page->url, "authcookie"), kCookie);
    }
    // There is no page for a title outside the known ones, nor for kRenew without a sign-in.
    // Callers must test the result before using it.
    EXPECT_FALSE(VipEntry::pageFor(QStringLiteral("其他"), true, kCookie));
    EXPECT_FALSE(VipEntry::pageFor(VipEntry::kRenew, false, kCookie));
}

TEST_F(PurchaseAddresses, VipEntryClickOpensLogsNoCookieAndClosesPopups) {
    User user(true, QStringLiteral("3"), QStringLiteral("1"));
    // Turns the program's log categories on, so that the checks for the cookie below look at real
    // output and do not pass merely because logging was off.
    QLoggingCategory::setFilterRules(QStringLiteral("mc.*=true"));
    LogCapture log;
    VipEntry entry;
    int popupsHidden = 0;
    QList<QUrl> opened;
    entry.setHidePopups([&] { ++popupsHidden; });
    entry.setUrlOpener([&](const QUrl& url) { opened << url; });
    // The hooks are in place before the button is set up and clicked, so the click reaches these
    // lambdas and no real browser. Type "3" of the user gives the kRenewNow title.
    entry.initVipEntryBtn();
    EXPECT_EQ(entry.button()->title(), VipEntry::kRenewNow);
    entry.vipEntryBtnClicked();
    // Restores the default log rules before the assertions, since a failing ASSERT leaves the test
    // at once.
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(popupsHidden, 1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(query(opened[0], "authcookie"), kCookie);
    EXPECT_FALSE(log.lines().join("\n").contains(kCookie));
    // The opened address carries the cookie in encoded form, so a logged address would get past
    // the check for the raw value alone.
    EXPECT_FALSE(log.lines().join("\n").contains(ServiceConfig::percentEncoded(kCookie)));
}

namespace {

class PurchaseWindowTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        if (HasFatalFailure()) return;
        controller.setBridgeInstaller(installJSBridge);
    }
    // Runs `step` once, when the page on show has finished loading.
    void whenLoaded(std::function<void()> step) {
        // The slot has to disconnect itself, but its handle exists only once connect has returned.
        // Both sides share the holder, which is filled in by then. Disconnecting before the step
        // keeps a load started by the step from running it again.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&controller, &BuyVIPWindowController::pageLoaded, [connection, step](bool) {
            QObject::disconnect(*connection);
            step();
        });
    }
    bool hasBridge() const {
        QWebChannel* channel = controller.webView()->page()->webChannel();
        // A page may have no channel at all, so the pointer is tested before its registered
        // objects are searched.
        return channel && channel->registeredObjects().contains(QStringLiteral("JSHandler"));
    }
    BuyVIPWindowController controller;
};

}  // namespace

TEST_F(PurchaseWindowTest, BridgeOnlyOnTheBundledPage) {
    bool bundledBridged = false;
    whenLoaded([&] {
        bundledBridged = hasBridge();
        controller.closeBuyVIPWindow();
    });
    // Runs the window until the step above closes it, which is why the step is registered first
    // and its result can be read on the next line.
    EXPECT_EQ(controller.showBuyVIPWebView(QStringLiteral("1080"), 3), ModalWindow::kStopResponse);
    EXPECT_TRUE(bundledBridged);
    EXPECT_TRUE(JSHandler::isLocalPage(controller.pageUrl()));

    // A member whose membership is blocked gets the service's page: no bridge there.
    User user(true, QStringLiteral("1"), QStringLiteral("0"));
    // Starts at the opposite of the expected value, so the test fails if the step does not run.
    bool serviceBridged = true;
    whenLoaded([&] {
        serviceBridged = hasBridge();
        controller.closeBuyVIPWindow();
    });
    controller.showBuyVIPWindow({{QStringLiteral("albumId"), QStringLiteral("2028")}});
    EXPECT_EQ(controller.pageUrl().path(), "/user/relogin.php");
    EXPECT_FALSE(serviceBridged);
}

TEST_F(PurchaseWindowTest, FailedPageIsShownAndTheCloseButtonStillCloses) {
    // The main site is somewhere that never answers.
    ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath(),
                                   {{"account", "http://passport.example.test"}}));
    ServiceConfig::instance().reload();
    User user(true, QStringLiteral("1"), QStringLiteral("2"));
    bool failureShown = false;
    whenLoaded([&] {
        // Read while the window is still open, because a widget in a closed window no longer
        // counts as visible. The pageLoaded signal must come for a failed load too, or this step
        // would not run and the window would stay open.
        failureShown = controller.loadFailureTip()->isVisible();
        controller.window()->onCloseButtonClicked(nullptr);
    });
    EXPECT_EQ(controller.showAccountURL(QStringLiteral("2028")), ModalWindow::kStopResponse);
    EXPECT_TRUE(failureShown);
    EXPECT_FALSE(controller.window()->isVisible());
}

TEST_F(PurchaseWindowTest, RequestsRunAfterThePostAndTheNotificationCloses) {
    controller.observeRequests();
    bool shownAfterPost = false;
    // Tells whether the post is still going on. If the window ran inside the post, its page would
    // load while this is still true and shownAfterPost would stay false.
    bool posting = true;
    whenLoaded([&] {
        shownAfterPost = !posting;
        NotificationCenter::defaultCenter().post(QStringLiteral("CLOSE_BUY_VIP_WINDOW"));
    });
    NotificationCenter::defaultCenter().post(QStringLiteral("SHOW_BUY_VIP_WINODW"), nullptr,
                                             {{QStringLiteral("albumId"), QStringLiteral("1")}});
    posting = false;
    // The window is also hidden before the queued request is handled, so being hidden proves
    // nothing alone. Asking first whether it is loaded, and for a valid page address, makes the
    // wait end after the window has been shown and closed.
    EXPECT_TRUE(waitFor([&] { return controller.isWindowLoaded() && !controller.window()->isVisible() &&
                                     controller.pageUrl().isValid(); },
                        30000));
    EXPECT_TRUE(shownAfterPost);
    // With nobody signed in, the request leads to the bundled page with type "vip" and source 5.
    EXPECT_EQ(query(controller.pageUrl(), "popType"), "vip");
    EXPECT_EQ(query(controller.pageUrl(), "source"), "5");
}

namespace {

// The account operations of the bridge, as the program wires them for this window.
class OrderActions : public JSAccountActions {
public:
    explicit OrderActions(BuyVIPWindowController& c) : controller(c) {}
    void showLoginWindowFrom(const QString&) override {}
    void logout() override {}
    void fetchInfoByAuthcookie() override { ++refreshed; }
    bool isBuyVipWindowLoaded() override { return controller.isWindowLoaded(); }
    void openVipOrderPage() override { controller.showOrderPage(); }
    BuyVIPWindowController& controller;
    int refreshed = 0;
};

}  // namespace

// Follows a whole purchase in one run of the window: offers on the bundled page, the buy button,
// the order page, payment, the result page and its close button. The pageLoaded slot drives the
// order page, and a timer drives the other two pages.
TEST_F(PurchaseWindowTest, PurchasePageLeadsToTheOrderPageWhosePaymentRefreshesTheMember) {
    controller.setBridgeInstaller(installPurchaseBridge);
    auto user = std::make_shared<CurrentUserInfo>();
    user->setAuthcookie(QStringLiteral("cookie-phone"));
    setCurrentUser(user);
    isSignedIn = true;
    OrderActions actions(controller);
    // The shared handler is given the address of a local object, so it is cleared again after the
    // run, before that object goes out of scope.
    JSHandler::sharedJSHandler().setAccountActions(&actions);

    QStringList pages;
    // Answers of the page may come after the window closed.
    auto offersRead = std::make_shared<QString>();
    const QString& offers = *offersRead;
    QObject::connect(&controller, &BuyVIPWindowController::pageLoaded, [&](bool) {
        QWebEnginePage* page = controller.webView()->page();
        const QUrl url = page->url();
        pages << url.path();
        if (url.path() == "/order/preview.action") {
            // A plan other than the first is chosen.
            page->runJavaScript("document.querySelector('input[name=plan][value=year]').click();"
                                "document.getElementById('pay').click()");
        }
    });
    QTimer poll;
    int waited = 0;
    bool clicked = false;
    bool closeClicked = false;
    bool gaveUp = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // At 50 ms a tick, 600 ticks give the flow about 30 seconds. Closing the window then lets
        // the blocking show call return, so a stuck page becomes a failed test and not a hang.
        if (++waited > 600) {
            gaveUp = true;
            controller.closeBuyVIPWindow();
        }
        // The result page's own close button ends the window.
        if (actions.refreshed > 0 && !closeClicked) {
            closeClicked = true;
            controller.webView()->page()->runJavaScript("document.getElementById('close').click()");
        }
        // The mode's script runs once the channel is up, after the load: read
        // the offers once drawn, then take the way on.
        QWebEngineView* view = controller.webView();
        // The bundled page is the only one handled from here on, and its buy button is clicked
        // once. The view is tested first because it may not exist on an early tick.
        if (!view || !JSHandler::isLocalPage(view->url()) || clicked) return;
        if (offers.isEmpty()) {
            view->page()->runJavaScript(
                "var o = document.querySelector('.offers'); o && window.JSHandler ? o.innerText : ''",
                [offersRead](const QVariant& v) {
                    // Scripts answer asynchronously, so several ticks may have a question open.
                    // The first answer with text is kept, and empty ones leave the poll asking
                    // until both the offers and the bridge object are there.
                    if (offersRead->isEmpty()) *offersRead = v.toString();
                });
        } else {
            clicked = true;
            view->page()->runJavaScript("document.getElementById('buy').click()");
        }
    });
    // Started before the show call, which blocks; the ticks are delivered by the event loop that
    // runs the window.
    poll.start(50);
    controller.showBuyVIPWebView(QStringLiteral("1080"), 3);
    // The global state is undone before the checks, so a failing ASSERT cannot leave it behind for
    // the next test.
    JSHandler::sharedJSHandler().setAccountActions(nullptr);
    isSignedIn = false;
    setCurrentUser(nullptr);

    EXPECT_TRUE(offers.contains(QStringLiteral("1080P"))) << offers.toStdString();
    EXPECT_TRUE(pages.contains("/order/preview.action")) << pages.join(' ').toStdString();
    const auto payments = sim.requestsTo("/order/pay.action");
    ASSERT_EQ(payments.size(), 1u);
    // The plan clicked on the order page must be the one that reaches the simulator, in a single
    // payment request.
    EXPECT_EQ(payments.front().params.value("plan"), "year");
    EXPECT_EQ(actions.refreshed, 1);
    EXPECT_FALSE(gaveUp) << "the result page's close button did not close the window";
    // The relogin wrapper carried the session to the order page.
    EXPECT_FALSE(sim.requestsTo("/user/relogin.php").empty());
    auto* accounts = dynamic_cast<SimAccountModule*>(sim.module("account"));
    ASSERT_NE(accounts, nullptr);
    const auto member = accounts->account("13800000000");
    ASSERT_TRUE(member);
    // Looks at the account held by the simulator and not at the window, so the payment must have
    // changed the membership on the service side.
    EXPECT_EQ(member->vipInfo.toObject().value("surplus").toString(), "366");
}
