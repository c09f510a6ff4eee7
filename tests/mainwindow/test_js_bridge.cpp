// The bridge reaches native code only from the program's own pages, and page
// functions receive their arguments as data.
#include "platform/Bundle.h"
#include "mainwindow/JSHandler.h"
#include "mainwindow/MainWindowController.h"
#include "platform/NotificationCenter.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/TestEnvironment.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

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

TEST(JSBridge, APageFromTheNetworkGetsNoBridge) {
    TestHome home;
    ServiceSimulator sim;
    ASSERT_TRUE(sim.start());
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
    EXPECT_EQ(reports, 0);
}

TEST(JSBridge, LocalPageCheckFollowsTheResourceFolder) {
    const QString root = Bundle::main().resourcePath();
    struct Case { QUrl url; bool local; } cases[] = {
        {QUrl::fromLocalFile(root + "/web/index.html"), true},
        {QUrl::fromLocalFile(root + "/web/../web/index.html"), true},
        {QUrl::fromLocalFile("/etc/hostname"), false},
        {QUrl::fromLocalFile(root + "/../../etc/passwd"), false},
        {QUrl("http://127.0.0.1/web/index.html"), false},
        {QUrl("qrc:/web/index.html"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(JSHandler::isLocalPage(c.url), c.local) << c.url.toString().toStdString();
}

TEST(JSBridge, PageFunctionsReceiveArgumentsAsData) {
    TestHome home;
    MainWindowController controller;
    bool loaded = false;
    QObject::connect(controller.webView(), &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
    controller.webView()->setHtml(
        "<html><head><title>start</title></head><body><script>"
        "window.echo = function () { document.title = JSON.stringify(Array.prototype.slice.call(arguments)); };"
        "</script></body></html>");
    ASSERT_TRUE(waitFor([&] { return loaded; }, 30000));

    const QString hostile = "\"); document.title = 'pwned'; (\"";
    controller.performJSMethod("echo", {hostile, 3, QString("中文")});
    ASSERT_TRUE(waitFor([&] { return pageTitle(controller.webView()) != "start"; }, 10000));
    EXPECT_EQ(pageTitle(controller.webView()),
              QString("[\"\\\"); document.title = 'pwned'; (\\\"\",3,\"中文\"]"));

    // A function name that is not a plain identifier never runs.
    controller.performJSMethod("echo(1);document.title='x';void", {});
    controller.performJSMethod("echo", {QString("after")});
    ASSERT_TRUE(waitFor([&] { return pageTitle(controller.webView()) == "[\"after\"]"; }, 10000));
}

}  // namespace
