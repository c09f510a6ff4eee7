/*
 * Checks signing in through another service, from the page shown in a web view to the notification
 * that carries the result. The simulated service answers the first page with a script that moves
 * on to a callback address, and the controller reads the account data from that page only if its
 * address is accepted. A second simulator plays a foreign server. The last test checks the address
 * rule and the reading of the answer directly, without loading a page.
 */
#include "account/windows/ThirdpartyLoginWindowController.h"

#include "platform/NotificationCenter.h"
#include "tests/support/SimulatorFixture.h"
#include "ui/ModalWindow.h"

#include <QJsonDocument>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// The account data is the same for every code, so a refused answer can only be due to the code.
// The nickname is percent-encoded UTF-8 and has to be decoded on the way to the result.
QByteArray successBody(const char* code = "A00000") {
    return QJsonDocument(QJsonObject{{"code", code},
                                     {"data", QJsonObject{{"cookie_qencry", QJsonObject{{"value", "ck-3rd"}}},
                                                          {"userinfo", QJsonObject{{"uid", "42"},
                                                                                   {"nickname", "%E5%B0%8F%E6%98%8E"}}}}}})
        .toJson(QJsonDocument::Compact);
}

// Moves on by script, so the web view really loads a second page. location.replace() resolves a
// bare path against the current server, which lets callers pass either a path or a full address.
SimReply redirectTo(const QString& address) {
    return SimReply::text(QStringLiteral("<html><body><script>location.replace('%1')</script></body></html>")
                              .arg(address)
                              .toUtf8());
}

class OtherServiceLoginTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // A fatal failure in the base SetUp() returns only from that function, so it has to be
        // asked for here.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(elsewhere.start());
        // Collects each reported sign-in; an empty list at the end means nobody was signed in.
        NotificationCenter::defaultCenter().addObserver("LOGINSUCCESS", &receiver,
                                                        [this](const Notification& n) { results << n.userInfo; });
    }
    // Opens the sign-in page that leads to `callback`; closes the window once
    // the callback page was looked at, unless it closed itself. True when it closed itself.
    bool signIn(const QString& callback) {
        sim.setReply("GET", "/apis/thirdparty/login.action", redirectTo(callback));
        ThirdpartyLoginWindowController w(sim.baseUrl());
        bool closedItself = true;
        QObject::connect(&w, &ThirdpartyLoginWindowController::pageChecked, [&](const QUrl& url) {
            // The first page is reported as well. Acting on it would close the window before the
            // callback page was reached.
            if (url.path() == "/apis/thirdparty/login.action") return;
            // Allows 100 ms for the window to close itself, then closes it by hand; a refused page
            // would otherwise keep the run going for ever. Tied to the controller, so the timer
            // dies with it.
            QTimer::singleShot(100, &w, [&] {
                if (w.window()->isVisible()) {
                    closedItself = false;
                    w.window()->onCloseButtonClicked(nullptr);
                }
            });
        });
        // Blocks until the window is closed. Both ways of closing give the same answer, so the
        // flag set in the timer is what tells them apart.
        const qint64 code = w.showThirdpartyLoginWindow(QUrl(sim.baseUrl() + "/apis/thirdparty/login.action?type=29"),
                                                        QSize(510, 532));
        EXPECT_EQ(code, ModalWindow::kStopResponse);
        return closedItself;
    }

    ServiceSimulator elsewhere;
    QObject receiver;
    QList<QVariantMap> results;
};

}  // namespace

TEST_F(OtherServiceLoginTest, CallbackOfTheAccountServiceSignsIn) {
    sim.setReply("GET", ThirdpartyLoginWindowController::kCallbackPath, SimReply::text(successBody()));
    EXPECT_TRUE(signIn(ThirdpartyLoginWindowController::kCallbackPath + "?from=29&x=1"));
    ASSERT_EQ(results.size(), 1);
    const QVariantMap r = results[0];
    EXPECT_EQ(r.value("authcookie").toString(), "ck-3rd");
    EXPECT_EQ(r.value("uid").toString(), "42");
    EXPECT_EQ(r.value("nickname").toString(), QStringLiteral("小明"));
    // The address says from=29, and that service is reported as user type 7; the table in the last
    // test has the other cases.
    EXPECT_EQ(r.value("usertype").toString(), "7");
    EXPECT_EQ(r.value("isAutoLogin").toBool(), true);
}

// Every page here serves a valid success answer, so only its address can get it refused: the right
// path on another server, a longer file name, and the right path below another folder.
TEST_F(OtherServiceLoginTest, ForgedCallbackPagesAreRefused) {
    elsewhere.setReply("GET", ThirdpartyLoginWindowController::kCallbackPath, SimReply::text(successBody()));
    sim.setReply("GET", "/apis/thirdparty/callback.action.html", SimReply::text(successBody()));
    sim.setReply("GET", "/evil/apis/thirdparty/callback.action", SimReply::text(successBody()));
    for (const QString& page : {elsewhere.baseUrl() + ThirdpartyLoginWindowController::kCallbackPath + "?from=2",
                                sim.baseUrl() + "/apis/thirdparty/callback.action.html?from=2",
                                sim.baseUrl() + "/evil/apis/thirdparty/callback.action?callback=1"}) {
        SCOPED_TRACE(page.toStdString());
        // False means the window stayed open until it was closed by hand.
        EXPECT_FALSE(signIn(page));
    }
    EXPECT_TRUE(results.isEmpty());
}

// This code ends the attempt: the window closes itself as after a success, but nothing is reported
// even though the answer contains account data.
TEST_F(OtherServiceLoginTest, P00307ClosesWithoutSigningIn) {
    sim.setReply("GET", ThirdpartyLoginWindowController::kCallbackPath, SimReply::text(successBody("P00307")));
    EXPECT_TRUE(signIn(ThirdpartyLoginWindowController::kCallbackPath + "?from=2"));
    EXPECT_TRUE(results.isEmpty());
}

TEST(OtherServiceCallback, UserTypeAndAddressRules) {
    // The controller is given an http address, yet of the two otherwise equal pages in the table
    // only the https one is accepted.
    ThirdpartyLoginWindowController w(QStringLiteral("http://passport.example.test"));
    struct Case {
        const char* url;
        bool accepted;
    };
    // Host, port and path must each match as a whole. A host that merely begins with the right
    // name, the name inside the query, another port and a longer path are all refused.
    for (const Case& c : {Case{"https://passport.example.test/apis/thirdparty/callback.action?from=2", true},
                          Case{"http://passport.example.test/apis/thirdparty/callback.action?from=2", false},
                          Case{"https://passport.example.test.evil.test/apis/thirdparty/callback.action", false},
                          Case{"https://evil.test/apis/thirdparty/callback.action?x=passport.example.test", false},
                          Case{"https://passport.example.test:8443/apis/thirdparty/callback.action", false},
                          Case{"https://passport.example.test/apis/thirdparty/callback.action/x", false}}) {
        EXPECT_EQ(w.isCallbackPage(QUrl(QString::fromLatin1(c.url))), c.accepted) << c.url;
    }
    const QJsonObject ok = QJsonDocument::fromJson(successBody()).object();
    struct From {
        const char* query;
        std::optional<QString> usertype;
    };
    for (const From& f : {From{"from=29", QStringLiteral("7")}, From{"from=2", QStringLiteral("2")}, From{"x=1", std::nullopt}}) {
        const auto r = ThirdpartyLoginWindowController::signInResult(
            ok, QUrl(QStringLiteral("https://p.test/apis/thirdparty/callback.action?") + f.query));
        ASSERT_TRUE(r);
        // Without a "from" in the address the key must be absent altogether, not present with an
        // empty value.
        EXPECT_EQ(r->contains("usertype"), f.usertype.has_value()) << f.query;
        if (f.usertype) { EXPECT_EQ(r->value("usertype").toString(), *f.usertype); }
    }
    // A code other than success gives no result at all, although the body still holds a user.
    EXPECT_FALSE(ThirdpartyLoginWindowController::signInResult(QJsonDocument::fromJson(successBody("P00001")).object(),
                                                               QUrl("https://p.test/")));
}
