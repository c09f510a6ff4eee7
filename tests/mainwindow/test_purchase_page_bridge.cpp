// The purchase page over the player, on the real bridge: its buttons reach
// native code and the player's gate answers them.
#include "mainwindow/ServicePageBridge.h"
#include "platform/NotificationCenter.h"
#include "player/PaidGate.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "tests/player/FakeEngineWindow.h"
#include "tests/support/SimulatorFixture.h"

#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// Drives the purchase page in the player's real web view and checks what its buttons cause on the
// native side. SetUp wires the page bridge and a fake engine into a player controller and starts a
// paid video, while observers collect notification names in heard. The tests then click or load
// pages by script, wait for heard or the page title to change, and compare the names, the gate's
// state and the recorded engine calls. The last test needs no player: it checks which URLs count
// as the service's own under a written hosts file.
class PurchasePageBridgeTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be checked here before building on it.
        if (HasFatalFailure()) return;
        pwc = std::make_unique<PlayerWindowController>();
        useFakeEngine(*pwc, engine);
        // Both installers are set before the window is shown and before the gate makes a web view,
        // so the page finds the bridge when it loads.
        pwc->setBridgeInstaller(installPurchaseBridge);
        pwc->setServicePageBridgeInstaller(installPurchaseBridge);
        // An opener that does nothing keeps any URL the gate hands over from leaving the test.
        pwc->paidGate().setUrlOpener([](const QUrl&) {});
        pwc->showWindow();
        pwc->playerWindow()->resize(800, 600);
        playPaidVideo(*pwc, engine);
        // The lambda keeps only the pointer; that works because the names are string literals,
        // which outlive the loop.
        for (const char* name : {"CONTINUEPLAYWITHOUTVIP", "CLOSEPERMISSIONVIEW"}) {
            NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), &receiver,
                                                            [this, name](const Notification&) { heard << name; });
        }
    }
    void TearDown() override {
        // The controller goes first, while the simulator that the base class tears down is still
        // there.
        pwc.reset();
        SimulatorTest::TearDown();
    }
    // Opens the page and waits until it says it has loaded.
    void openPage() {
        pwc->paidGate().showBuyVipView("2");
        ASSERT_TRUE(waitFor([&] { return pwc->paidGate().isShown(); }, 30000)) << "the page never reported";
        // Drops the calls made while starting the video and opening the page, so later checks see
        // only what a button caused.
        engine->clearCalls();
    }
    // The selector is pasted between single quotes, so it must not contain one. The script runs
    // asynchronously; callers have to wait for its effect.
    void click(const char* selector) {
        pwc->paidGate().webView()->page()->runJavaScript(
            QStringLiteral("document.querySelector('%1').click()").arg(QLatin1String(selector)));
    }

    FakePlayerEngine* engine = nullptr;
    std::unique_ptr<PlayerWindowController> pwc;
    QObject receiver;
    QStringList heard;
};

TEST_F(PurchasePageBridgeTest, ThePagesButtonsReachTheGate) {
    struct Case {
        const char* button;
        const char* notification;
        QStringList engineCalls;
    };
    // "later" gives up the account for this video, so the engine logs out and then resumes;
    // "close" only resumes. The order of the engine calls is compared too.
    for (const Case& c : {Case{"#content #later", "CONTINUEPLAYWITHOUTVIP", {"Logout", "Resume"}},
                          Case{"#content #close", "CLOSEPERMISSIONVIEW", {"Resume"}}}) {
        heard.clear();
        openPage();
        if (HasFatalFailure()) return;
        click(c.button);
        ASSERT_TRUE(waitFor([&] { return !heard.isEmpty(); }, 10000)) << c.button;
        EXPECT_EQ(heard, QStringList{c.notification});
        // Checked without another wait: by the time the notification has been heard, the gate must
        // already have hidden the page and called the engine.
        EXPECT_FALSE(pwc->paidGate().isShown()) << c.button;
        EXPECT_EQ(engine->names(), c.engineCalls) << c.button;
    }
}

// A page that reports which bridge it found, then asks to close the page.
const QByteArray kServicePage =
    "<html><head><title>loading</title></head><body><script>"
    "window.addEventListener('load', function () {"
    "  if (typeof qt === 'undefined' || !qt.webChannelTransport) { document.title = 'no-bridge'; return; }"
    "  new QWebChannel(qt.webChannelTransport, function (channel) {"
    "    var h = channel.objects.JSHandler;"
    "    if (!h) { document.title = 'no-bridge'; return; }"
    "    document.title = typeof h.playMovie === 'function' ? 'full' : 'small';"
    "    h.closePermissionView();"
    "  });"
    "});"
    "</script></body></html>";

// The service's own pages get the purchase flow's calls and nothing more;
// the same page from another host gets no bridge.
TEST_F(PurchasePageBridgeTest, OnlyTheServicesPagesReachTheSmallerBridge) {
    sim.setReply("GET", "/service.html", SimReply::text(kServicePage));
    const QUrl service(sim.baseUrl() + "/service.html");
    // Same port, path and content, and only the host name differs, so a different result can come
    // only from the host check.
    QUrl elsewhere = service;
    elsewhere.setHost("localhost");
    // The relogin request puts the bridge on the view.
    pwc->playerWindow()->resize(400, 300);
    pwc->paidGate().showWebView({2, "A10002"});
    QWebEngineView* view = pwc->paidGate().webView();
    struct Case {
        QUrl url;
        QString title;
        QStringList heard;
    };
    for (const Case& c : {Case{service, "small", {"CLOSEPERMISSIONVIEW"}}, Case{elsewhere, "no-bridge", {}}}) {
        heard.clear();
        // The initial title "loading" is not counted; the script sets one of these three once it
        // knows what it found.
        const auto reported = [&] {
            return view->title() == "no-bridge" || view->title() == "small" || view->title() == "full";
        };
        // The blank page clears the previous case's title, which would otherwise be taken for the
        // next page's report.
        view->page()->setUrl(QUrl("about:blank"));
        ASSERT_TRUE(waitFor([&] { return view->url() == QUrl("about:blank") && !reported(); }, 10000));
        view->load(c.url);
        ASSERT_TRUE(waitFor(reported, 30000)) << c.url.toString().toStdString();
        EXPECT_EQ(view->title(), c.title) << c.url.toString().toStdString();
        // The page sets its title before it calls closePermissionView, so the notification can
        // arrive after the title. The result is dropped because the comparison below prints both
        // lists.
        waitFor([&] { return heard == c.heard; }, 2000);
        EXPECT_EQ(heard, c.heard) << c.url.toString().toStdString();
    }
}

TEST(ServicePage, TheConfiguredSchemeAndHostOfTheService) {
    TestHome home;
    ServiceSimulator sim;
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath(),
                                   {{"account", "https://passport.example.test"},
                                    {"www", "http://www.example.test"},
                                    {"vip", "https://vip.example.test:8443"}}));
    ServiceConfig::instance().reload();
    struct Case {
        const char* url;
        bool service;
    };
    for (const Case& c : {Case{"https://passport.example.test/user/relogin.php?x=1", true},
                          Case{"http://passport.example.test/user/relogin.php", false},
                          Case{"https://www.example.test/common/pstyleRolesTip.html", true},
                          Case{"http://www.example.test/common/pstyleRolesTip.html", false},
                          Case{"https://vip.example.test:8443/order/preview.action", true},
                          Case{"https://vip.example.test/order/preview.action", false},
                          Case{"https://passport.example.test.other.test/", false},
                          Case{"https://passport.example.test@other.test/", false},
                          Case{"https://other.test/?https://passport.example.test", false},
                          Case{"file:///tmp/relogin.php", false}}) {
        EXPECT_EQ(ServicePageChannelObject::isServicePage(QUrl(c.url)), c.service) << c.url;
    }
    // The simulator's own hosts are plain http on this machine, as configured.
    ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath()));
    ServiceConfig::instance().reload();
    EXPECT_TRUE(ServicePageChannelObject::isServicePage(QUrl(sim.baseUrl() + "/user/relogin.php")));
    // The configuration is shared by the whole process, so the file is removed and reloaded to
    // leave later tests without these hosts.
    QFile::remove(ServiceConfig::instance().userFilePath());
    ServiceConfig::instance().reload();
}

}  // namespace
