// The bridge reaches native code only from the program's own pages, and page
// functions receive their arguments as data.
#include "platform/Bundle.h"
#include "mainwindow/JSBridgeInstaller.h"
#include "mainwindow/JSHandler.h"
#include "mainwindow/MainWindowController.h"
#include "platform/NotificationCenter.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/TestEnvironment.h"

#include "foundation/ServiceConfig.h"

#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// Drives real web engine pages to check when the bridge between page script and native code exists
// and how calls into a page behave. Results come back by two routes: a "JS_LOAD_COMPLETE"
// notification whose object is the reporting view, and the document title, which page scripts set
// and the tests read. Page loading and script execution are asynchronous, so a test acts, polls
// with waitFor until a flag or title changes, and only then compares. Observers are registered
// before the load that could trigger them, so no report is missed.
QString pageTitle(QWebEngineView* view) { return view->page()->title(); }

TEST(JSBridge, TheMainPageReportsReadyWithItsView) {
    TestHome home;
    MainWindowController controller;
    QObject* reported = nullptr;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver("JS_LOAD_COMPLETE", &receiver,
                                                    [&](const Notification& n) { reported = n.object; });
    controller.showWindow();
    ASSERT_TRUE(waitFor([&] { return reported != nullptr; }, 30000));
    EXPECT_EQ(reported, controller.webView());
}

// No MainWindowController exists here, so the notification has to carry the view whose page loaded
// rather than a main window's view.
TEST(JSBridge, ThePurchasePageOfAnotherViewReportsWithItsOwnView) {
    TestHome home;
    QWebEngineView view;
    installJSBridge(&view);
    installJSBridge(&view);  // asked again before the next page: the same page stays
    QObject* reported = nullptr;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver("JS_LOAD_COMPLETE", &receiver,
                                                    [&](const Notification& n) { reported = n.object; });
    QUrl url = QUrl::fromLocalFile(JSHandler::localPagePath());
    // The query is set separately because fromLocalFile treats its whole argument as a path, where
    // a "?" would become part of the file name.
    url.setQuery("pageType=macCheck&source=2&nooverflow=true");
    view.load(url);
    ASSERT_TRUE(waitFor([&] { return reported != nullptr; }, 30000));
    EXPECT_EQ(reported, &view);
}

TEST(JSBridge, APageFromTheNetworkGetsNoBridge) {
    TestHome home;
    ServiceSimulator sim;
    ASSERT_TRUE(sim.start());
    // The title starts as "loading", so either final value shows that the script ran. The typeof
    // test comes first because reading an undeclared qt directly would throw and leave the title
    // unchanged.
    const QByteArray probe =
        "<html><head><title>loading</title></head><body><script>"
        "document.title = (typeof qt === 'undefined' || !qt.webChannelTransport) ? 'no-bridge' : 'bridge';"
        "</script></body></html>";
    sim.setReply("GET", "/remote.html", SimReply::text(probe, 200, "text/html; charset=utf-8"));

    MainWindowController controller;
    int reports = 0;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver("JS_LOAD_COMPLETE", &receiver,
                                                    [&](const Notification&) { ++reports; });
    controller.webView()->load(QUrl(sim.baseUrl() + "/remote.html"));
    ASSERT_TRUE(waitFor([&] { return pageTitle(controller.webView()) == "no-bridge" ||
                                     pageTitle(controller.webView()) == "bridge"; }, 30000));
    EXPECT_EQ(pageTitle(controller.webView()), "no-bridge");
    // A report that never comes can't be waited for, so the count is read once the title shows the
    // page's script has run.
    EXPECT_EQ(reports, 0);
}

TEST(JSBridge, LocalPageCheckFollowsTheResourceFolder) {
    const QString root = Bundle::main().resourcePath();
    // A relative URL holding only a query keeps the base path, so the second row is still
    // client.html. The row with "/web/../web/" names the same file by a longer path, while the
    // http and qrc rows differ from a local page by scheme.
    struct Case { QUrl url; bool local; } cases[] = {
        {QUrl::fromLocalFile(root + "/web/client.html"), true},
        {QUrl::fromLocalFile(root + "/web/client.html").resolved(QUrl("?pageType=search&keyword=x")), true},
        {QUrl::fromLocalFile(root + "/web/client/common.js"), false},
        {QUrl::fromLocalFile(root + "/JSPlist.bin"), false},
        {QUrl::fromLocalFile(root + "/web/../web/client.html"), true},
        {QUrl::fromLocalFile("/etc/hostname"), false},
        {QUrl::fromLocalFile(root + "/../../etc/passwd"), false},
        {QUrl("http://127.0.0.1/web/client.html"), false},
        {QUrl("qrc:/web/client.html"), false},
    };
    // The URL is streamed into the message because the rows share this one assertion, and a
    // failure would otherwise not tell which row broke.
    for (const Case& c : cases) EXPECT_EQ(JSHandler::isLocalPage(c.url), c.local) << c.url.toString().toStdString();
}

TEST(JSBridge, PageFunctionsReceiveArgumentsAsData) {
    TestHome home;
    MainWindowController controller;
    bool ready = false;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver("JS_LOAD_COMPLETE", &receiver,
                                                    [&](const Notification&) { ready = true; });
    controller.showWindow();
    ASSERT_TRUE(waitFor([&] { return ready; }, 30000));
    bool defined = false;
    // The title is reset to "start" so the later wait can detect echo's first write. The arguments
    // object is copied into a real array because JSON.stringify would otherwise give an object
    // with keys "0", "1" and so on.
    controller.webView()->page()->runJavaScript(
        "document.title = 'start';"
        "window.echo = function () { document.title = JSON.stringify(Array.prototype.slice.call(arguments)); };",
        [&](const QVariant&) { defined = true; });
    ASSERT_TRUE(waitFor([&] { return defined; }, 10000));

    // Pasted between double quotes in a script, this text would close the literal and run its
    // middle part as a statement.
    const QString hostile = "\"); document.title = 'pwned'; (\"";
    controller.performJSMethod("echo", {hostile, 3, QString("中文")});
    ASSERT_TRUE(waitFor([&] { return pageTitle(controller.webView()) != "start"; }, 10000));
    // The wait ends on any title change, so the exact comparison decides. The quotes come back
    // escaped inside one string, 3 stays an unquoted number and the Chinese text is intact.
    EXPECT_EQ(pageTitle(controller.webView()),
              QString("[\"\\\"); document.title = 'pwned'; (\\\"\",3,\"中文\"]"));

    // A function name that is not a plain identifier never runs.
    controller.performJSMethod("echo(1);document.title='x';void", {});
    controller.performJSMethod("echo", {QString("after")});
    ASSERT_TRUE(waitFor([&] { return pageTitle(controller.webView()) == "[\"after\"]"; }, 10000));
}

TEST(JSBridge, TheSearchKeywordTravelsEncodedAndShowsAsText) {
    TestHome home;
    ServiceSimulator sim;
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath()));
    // The simulator's hosts are written to the user file first and reloaded before the controller
    // is created, so its requests use them.
    ServiceConfig::instance().reload();
    MainWindowController controller;
    // Each part breaks a different step if left raw: "&pageType=main" would add a second pageType,
    // "#" would start a fragment, and the img tag would run its onerror handler if inserted as
    // markup.
    const QString keyword = "<img src=x onerror=\"document.title='pwned'\">&pageType=main#山海";
    controller.showSearchResultPage(keyword, "1");
    QWebEngineView* view = controller.webView();
    QString shown;
    ASSERT_TRUE(waitFor([&] {
        bool done = false;
        // The script gives an empty string until the search heading exists, so the outer wait
        // keeps asking. Afterwards it gives the heading's text, "|" and the number of images in
        // the content outside result tiles.
        view->page()->runJavaScript(
            "var k = document.querySelector('.search-head .keyword');"
            "k ? k.textContent + '|' + document.querySelectorAll('#content img:not(.tile img)').length : ''",
            [&](const QVariant& v) { shown = v.toString(); done = true; });
        waitFor([&] { return done; }, 5000);
        return !shown.isEmpty();
    }, 30000));
    // With the keyword shown as text, textContent equals it character for character and the image
    // count is 0.
    EXPECT_EQ(shown, keyword + "|0");
    EXPECT_NE(pageTitle(view), "pwned");
    const QUrlQuery query(view->url());
    EXPECT_EQ(query.queryItemValue("pageType"), "search");
    // Full decoding is needed to compare with the original, since the default form may leave some
    // characters percent-encoded.
    EXPECT_EQ(query.queryItemValue("keyword", QUrl::FullyDecoded), keyword);
    EXPECT_TRUE(view->url().fragment().isEmpty());
    ServiceConfig::instance().reload();
}

TEST(JSBridge, PageFunctionsReachOnlyTheBundledPage) {
    TestHome home;
    ServiceSimulator sim;
    ASSERT_TRUE(sim.start());
    // The page defines a function with the very name called below, so a call that got through
    // would show as the title "got secret".
    sim.setReply("GET", "/other.html",
                 SimReply::text("<html><head><title>other</title></head><body><script>"
                                "window.setAuthCookie = function (c) { document.title = 'got ' + c; };"
                                "</script></body></html>",
                                200, "text/html; charset=utf-8"));
    MainWindowController controller;
    controller.webView()->load(QUrl(sim.baseUrl() + "/other.html"));
    ASSERT_TRUE(waitFor([&] { return pageTitle(controller.webView()) == "other"; }, 30000));
    // The name is a plain identifier, so its form gives no reason to refuse it; what differs is
    // the page now loaded.
    controller.performJSMethod("setAuthCookie", {QString("secret")});
    // A call that did run would have changed the title by the time this round trip ends.
    bool roundTrip = false;
    controller.webView()->page()->runJavaScript("1", [&](const QVariant&) { roundTrip = true; });
    ASSERT_TRUE(waitFor([&] { return roundTrip; }, 10000));
    EXPECT_EQ(pageTitle(controller.webView()), "other");
}

}  // namespace
