/*
 * Tests the Utils helpers that query the web services and read their replies. Pure parsing tests
 * come first; then the fixture tests give a simulator a reply, run a blocking query on a worker,
 * and compare both the result and the recorded request. The last two cover the asynchronous query,
 * whose callback belongs to the main thread and to a context object. The current user, the service
 * configuration, the application proxy and the cookie store are shared state, so tests that change
 * them depend on cleanup or on setting them first.
 */
#include "foundation/Utils.h"

#include "foundation/AppGlobals.h"
#include "platform/HttpClient.h"
#include "foundation/ServiceConfig.h"
#include "tests/support/RawHttpSink.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/SimulatorFixture.h"
#include "foundation/UserInfo.h"
#include "tests/foundation/UtilsTestHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace {

// ---- Reading rule and success test -------------------------------------

TEST(ServiceEnvelope, ReadingRuleAndSuccessTest) {
    // Fills the data column of cases that are no success, where it is not compared.
    const QJsonValue undefinedData(QJsonValue::Undefined);
    const struct {
        const char* name;
        QByteArray body;
        bool parses;
        bool success;
        QJsonValue data;  // compared when success
    } cases[] = {
        {"script assignment", R"(var tvInfoJs={"code":"A00000","data":{"vid":"v1"}})", true, true,
         QJsonObject{{"vid", "v1"}}},
        {"plain object with = in a text", R"({"code":"A00000","data":{"url":"a?b=c"}})", true, true,
         QJsonObject{{"url", "a?b=c"}}},
        {"array payload", R"({"code":"A00000","data":[1,2]})", true, true, QJsonArray{1, 2}},
        {"null payload", R"({"code":"A00000","data":null})", true, true, QJsonValue(QJsonValue::Null)},
        {"no data key", R"({"code":"A00000"})", true, false, undefinedData},
        {"numeric code", R"({"code":0,"data":{}})", true, false, undefinedData},
        {"lower-case code", R"({"code":"a00000","data":{}})", true, false, undefinedData},
        {"other code", R"({"code":"Q00001","data":{}})", true, false, undefinedData},
        {"no code", R"({"data":{}})", true, false, undefinedData},
        {"top-level array", R"([{"code":"A00000","data":{}}])", true, false, undefinedData},
        {"html page without =", "<html><body><h1>502 Bad Gateway</h1></body></html>", false, false, undefinedData},
        {"html page with =", "<html lang=\"en\"><body>error</body></html>", false, false, undefinedData},
        {"empty body", "", false, false, undefinedData},
        {"lone text", R"("A00000")", false, false, undefinedData},
        {"lone number", "42", false, false, undefinedData},
        {"assignment of a number", "var x=42", false, false, undefinedData},
    };
    // Reading and success are separate steps: a top-level array can be read but is no success,
    // while a lone number or text is not even read. The object holding "a?b=c" guards against
    // cutting at any equals sign, since what follows it there is no JSON.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = Utils::parseResponsedDataToDictionary(c.body);
        ASSERT_EQ(reply.has_value(), c.parses);
        // An empty optional must not be dereferenced below; the ASSERT above has already confirmed
        // that it was expected.
        if (!reply) continue;
        EXPECT_EQ(Utils::isSuccessEnvelope(*reply), c.success);
        if (c.success) {
            // A data key holding null counts as success and yields Null, whereas a missing key
            // fails the success test.
            EXPECT_EQ(Utils::envelopeData(*reply), c.data);
        }
    }
}

TEST(ServiceEnvelope, ScriptAssignmentIsReadWithTheDeclaredCharset) {
    HttpResponse response;
    response.status = 200;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/javascript; charset=iso-8859-1")));
    // Byte E9 is an accented e in ISO-8859-1 but is not valid UTF-8 before a quote. The expected
    // text, C3 A9 in UTF-8, therefore comes out only if the charset from the header is used.
    response.body = QByteArray("var info={\"code\":\"A00000\",\"data\":\"caf\xe9\"}");
    const auto reply = Utils::parseResponsedDataToDictionary(response);
    ASSERT_TRUE(reply.has_value());
    ASSERT_TRUE(Utils::isSuccessEnvelope(*reply));
    EXPECT_EQ(Utils::envelopeData(*reply).toString(), QString::fromUtf8("caf\xc3\xa9"));

    EXPECT_FALSE(Utils::parseResponsedDataToDictionary(HttpResponse{}).has_value());
}

// ---- Synchronous queries against the simulator ---------------------------

class ServiceQueryTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be checked here before sim is used.
        if (HasFatalFailure()) return;
        sourceKey = ServiceConfig::instance().clientSourceKey();
        ASSERT_FALSE(sourceKey.isEmpty());
        // The queries must go to the simulator; with another host the recorded requests would mean
        // nothing.
        ASSERT_EQ(ServiceConfig::instance().host("videoInfo"), sim.baseUrl());
        // Tests count requests exactly, so any made during setup must not be included.
        sim.clearRequests();
    }
    // The current user is global and would otherwise stay signed in for the next test.
    void TearDown() override {
        setCurrentUser(nullptr);
        SimulatorTest::TearDown();
    }
    // Replaces the current user without sending a request. A value of nullopt means that the field
    // is absent, which the tests keep apart from an empty text.
    void signIn(const std::optional<QString>& cookie, const std::optional<QString>& phone = std::nullopt) {
        auto user = std::make_shared<CurrentUserInfo>();
        user->setAuthcookie(cookie);
        user->setPhoneNumber(phone);
        setCurrentUser(user);
    }

    QString sourceKey;
};

TEST_F(ServiceQueryTest, AlbumInfoRequestKeepsTheIdInsideThePath) {
    sim.setReply("GET", "/a/*", SimReply::envelope(QJsonObject{{"albumId", "a1"}}));
    // The id holds characters that could climb out of the path or start a query. Encoded it is
    // 12%2F..%2Fx%3Fy, so the recorded path shows it whole and the query string stays untouched.
    const auto result = runOnWorker([] { return Utils::queryAlbumInfoByAlbumId("12/../x?y"); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, QJsonValue(QJsonObject{{"albumId", "a1"}}));

    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/a/12/../x?y");
    EXPECT_EQ(requests[0].query, srcQuery());
}

// The body decides, not the HTTP status: a good envelope sent with status 500 still gives its
// payload, while a failure code gives nothing. A script assignment is accepted here too.
TEST_F(ServiceQueryTest, AlbumInfoReplies) {
    const QJsonObject payload{{"albumId", "a1"}};
    const QJsonObject success{{"code", "A00000"}, {"data", payload}};
    const struct {
        const char* name;
        SimReply reply;
        std::optional<QJsonValue> expected;
    } cases[] = {
        {"envelope", SimReply::envelope(payload), QJsonValue(payload)},
        {"script assignment", SimReply::scriptAssigned("albumInfo", success), QJsonValue(payload)},
        {"error status with a good body", SimReply::json(success, 500), QJsonValue(payload)},
        {"failure code", SimReply::envelope(payload, "A00001"), std::nullopt},
        {"html error page", SimReply::text("<html><body>oops</body></html>", 502), std::nullopt},
        {"empty body", SimReply::text("", 200), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the reply of the previous case for the same path pattern.
        sim.setReply("GET", "/a/*", c.reply);
        EXPECT_EQ(runOnWorker([] { return Utils::queryAlbumInfoByAlbumId("a1"); }), c.expected);
    }
}

TEST_F(ServiceQueryTest, VideoInfoIsAnEmptyFormPostReturningTheRawText) {
    const QByteArray body = R"(var tvInfoJs={"code":"A00000","data":{"vn":"名字"}})";
    sim.setReply("POST", "/vi/*", SimReply::text(body, 200, "text/javascript; charset=utf-8"));
    const auto text = runOnWorker([] { return Utils::queryVideoInfoByTvid("12/../x?y", "v&1"); });
    // The text comes back as sent, with the script assignment still in front, so parsing is left
    // to the caller.
    EXPECT_EQ(text, std::optional<QString>(QString::fromUtf8(body)));

    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // Both ids hold special characters, yet each stays in its own part of the path: first the
    // tvid, then the second id, then a closing slash.
    EXPECT_EQ(requests[0].path, "/vi/12/../x?y/v&1/");
    EXPECT_EQ(requests[0].query, srcQuery());
    // Compared as exact text, so even a change in spacing or punctuation of this header fails the
    // test.
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/x-www-form-urlencoded charset=utf-8");
    EXPECT_TRUE(requests[0].body.isEmpty());
}

// Each query is given a null id, and for the two-id query either one missing is enough. The empty
// request list shows that the refusal comes before any network use.
TEST_F(ServiceQueryTest, VideoInfoWithoutAnIdSendsNothing) {
    EXPECT_FALSE(runOnWorker([] { return Utils::queryVideoInfoByTvid("t1", QString()); }).has_value());
    EXPECT_FALSE(runOnWorker([] { return Utils::queryVideoInfoByTvid(QString(), "v1"); }).has_value());
    EXPECT_FALSE(runOnWorker([] { return Utils::queryVideoInfoByAlbumIdUsingDolv(QString()); }).has_value());
    EXPECT_FALSE(runOnWorker([] { return Utils::queryAlbumInfoByAlbumIdUsingDolv(QString()); }).has_value());
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(ServiceQueryTest, VideoInfoThatIsNotUtf8GivesNothing) {
    // Byte FF cannot occur in UTF-8, so this body has no valid text; the query must return nullopt
    // rather than text with replacement characters.
    sim.setReply("POST", "/vi/*", SimReply::text("\xff\xfe\xfd", 200, "application/octet-stream"));
    EXPECT_FALSE(runOnWorker([] { return Utils::queryVideoInfoByTvid("t1", "v1"); }).has_value());
}

TEST_F(ServiceQueryTest, DolvQueriesPostToTheAlbumService) {
    // The code is deliberately not the success code, as both of these queries are expected to pass
    // the reply on regardless.
    const QJsonObject reply{{"code", "E00001"}, {"album", QJsonObject{{"name", "x"}}}};
    sim.setReply("POST", "/r/dolv/album/b/*", SimReply::json(reply));

    const auto text = runOnWorker([] { return Utils::queryVideoInfoByAlbumIdUsingDolv("a/1"); });
    ASSERT_TRUE(text.has_value());
    // Parsed before comparing, so key order and white space in the sent text do not matter.
    EXPECT_EQ(QJsonDocument::fromJson(text->toUtf8()).object(), reply);
    // The whole reply, without the success test.
    EXPECT_EQ(runOnWorker([] { return Utils::queryAlbumInfoByAlbumIdUsingDolv("a/1"); }),
              std::optional<QJsonObject>(reply));

    const auto requests = sim.requests();
    // One request from each of the two queries; they must be alike, differing only in how the
    // reply is returned.
    ASSERT_EQ(requests.size(), 2u);
    for (const SimRequest& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/r/dolv/album/b/a/1/json/");
        EXPECT_EQ(r.query, srcQuery());
        EXPECT_EQ(r.headers.value("content-type"), "application/x-www-form-urlencoded charset=utf-8");
    }
}

// Stricter than the plain album query: a script assignment is refused here, as are an array and an
// empty body.
TEST_F(ServiceQueryTest, DolvAlbumInfoNeedsAPlainJsonObject) {
    const SimReply cases[] = {
        SimReply::scriptAssigned("album", QJsonObject{{"album", QJsonObject{}}}),
        SimReply::text("[1, 2]", 200, "application/json"),
        SimReply::text("", 200),
    };
    for (const SimReply& reply : cases) {
        sim.setReply("POST", "/r/dolv/album/b/*", reply);
        EXPECT_FALSE(runOnWorker([] { return Utils::queryAlbumInfoByAlbumIdUsingDolv("a1"); }).has_value())
            << reply.body.constData();
    }
}

TEST_F(ServiceQueryTest, NoNetworkGivesNullResults) {
    // Without a cookie the login query sends nothing, so it would never reach the network error
    // whose log line is expected below.
    signIn("cookie");
    sim.stop();
    LogCapture log;
    EXPECT_FALSE(runOnWorker([] { return Utils::queryAlbumInfoByAlbumId("a1"); }).has_value());
    EXPECT_FALSE(runOnWorker([] { return Utils::queryVideoInfoByTvid("t1", "v1"); }).has_value());
    EXPECT_FALSE(runOnWorker([] { return Utils::queryVideoInfoByAlbumIdUsingDolv("a1"); }).has_value());
    EXPECT_FALSE(runOnWorker([] { return Utils::queryAlbumInfoByAlbumIdUsingDolv("a1"); }).has_value());
    EXPECT_FALSE(runOnWorker([] { return Utils::isHasRemoteLogin(); }));
    // Each query must log under its own name, so that a failure can be traced to the call that
    // caused it.
    for (const char* line : {"queryAlbumInfoByAlbumId Httperror:", "queryVideoInfoByTvid Httperror:",
                             "queryVideoInfoByAlbumIdUsingDolv Httperror:", "queryAlbumInfoByAlbumIdUsingDolv Httperror:",
                             "isHasRemoteLogin Httperror:"}) {
        EXPECT_TRUE(log.contains(line)) << line;
    }
}

// The flag may arrive as a boolean, number or text and is reduced to an integer test. Text " 7x"
// reads as 7 and is true; 0.5 is cut to 0 and is false; an object is false. A failure code wins
// over a set flag, and unlike in the album query a script assignment is not read.
TEST_F(ServiceQueryTest, RemoteLoginReadsAblogin) {
    const struct {
        const char* name;
        SimReply reply;
        bool expected;
    } cases[] = {
        {"true", SimReply::envelope(QJsonObject{{"ablogin", true}}), true},
        {"text 1", SimReply::envelope(QJsonObject{{"ablogin", "1"}}), true},
        {"number 1", SimReply::envelope(QJsonObject{{"ablogin", 1}}), true},
        {"text with leading digits", SimReply::envelope(QJsonObject{{"ablogin", " 7x"}}), true},
        {"text 0", SimReply::envelope(QJsonObject{{"ablogin", "0"}}), false},
        {"false", SimReply::envelope(QJsonObject{{"ablogin", false}}), false},
        {"empty text", SimReply::envelope(QJsonObject{{"ablogin", ""}}), false},
        {"fraction below one", SimReply::envelope(QJsonObject{{"ablogin", 0.5}}), false},
        {"object", SimReply::envelope(QJsonObject{{"ablogin", QJsonObject{{"a", 1}}}}), false},
        {"missing", SimReply::envelope(QJsonObject{{"other", 1}}), false},
        {"failure code", SimReply::envelope(QJsonObject{{"ablogin", 1}}, "A00001"), false},
        {"script assignment is not read", SimReply::scriptAssigned("x", QJsonObject{{"code", "A00000"}, {"data", QJsonObject{{"ablogin", 1}}}}), false},
        {"not json", SimReply::text("<html>busy</html>", 503), false},
    };
    signIn("cookie");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setReply("GET", "/apis/user/info.action", c.reply);
        EXPECT_EQ(runOnWorker([] { return Utils::isHasRemoteLogin(); }), c.expected);
    }
}

TEST_F(ServiceQueryTest, RemoteLoginSendsTheCookieEncodedAndNeverLogsIt) {
    // Contains a space, a semicolon, an equals sign, an ampersand, a slash and a question mark.
    // Left as they are, some would split the query; encoded, it reads ab%20c%3Bd%3De%26f%2Fg%3Fh.
    const QString cookie = "ab c;d=e&f/g?h";
    signIn(cookie);
    sim.setReply("GET", "/apis/user/info.action", SimReply::envelope(QJsonObject{{"ablogin", 1}}));
    LogCapture log;
    EXPECT_TRUE(runOnWorker([] { return Utils::isHasRemoteLogin(); }));
    // Stopping the simulator makes the second call fail, so the log check below covers the error
    // path as well as the successful one.
    sim.stop();
    EXPECT_FALSE(runOnWorker([] { return Utils::isHasRemoteLogin(); }));

    const auto requests = sim.requests();
    // Only the first call arrived; the second found no server.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/apis/user/info.action");
    EXPECT_EQ(requests[0].query, "fields=ablogin&authcookie=" + ServiceConfig::percentEncoded(cookie));
    // The decoded parameter must equal the original cookie, which proves that the encoding loses
    // nothing.
    EXPECT_EQ(requests[0].params.value("authcookie"), cookie);
    EXPECT_EQ(requests[0].params.value("fields"), "ablogin");
    EXPECT_TRUE(log.contains("isHasRemoteLogin HttpResponseCode:200"));
    // Looks for the start of the raw cookie and for its encoded form, since a logged URL would
    // carry the latter.
    for (const QString& message : log.messages()) {
        EXPECT_FALSE(message.contains("ab c;d") || message.contains(ServiceConfig::percentEncoded(cookie))) << message.toStdString();
    }
}

TEST_F(ServiceQueryTest, RemoteLoginGoesOverHttpsWhateverTheHostsFileSays) {
    // A recording proxy sees where the request goes: a tunnel to port 443, never a plain GET with the cookie.
    ASSERT_TRUE(writeBytes(ServiceConfig::instance().userFilePath(),
                           R"({"hosts": {"account": "http://passport.ravlo.test"}})"));
    // The account host written above takes effect only after this call.
    ServiceConfig::instance().reload();
    RawHttpSink proxy;
    ASSERT_TRUE(proxy.start());
    // The application proxy is process-wide, so the old one is kept to be put back.
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", quint16(QUrl(proxy.url()).port())));
    signIn("secret-cookie");
    EXPECT_FALSE(runOnWorker([] { return Utils::isHasRemoteLogin(); }));
    // Restored before the checks. No ASSERT stands between setting and restoring it, so a failed
    // expectation cannot leave the proxy in place for later tests.
    QNetworkProxy::setApplicationProxy(before);
    // CONNECT to port 443 shows that the plain http address was turned into https. The proxy
    // learns the host name and port from this line, but not the path or query.
    EXPECT_EQ(proxy.requestLine(), "CONNECT passport.ravlo.test:443 HTTP/1.1");
    EXPECT_FALSE(proxy.requestLine().contains("secret-cookie"));
}

// No user, a user without a cookie and a user with an empty cookie all count as not logged in, and
// none of them may cause a request.
TEST_F(ServiceQueryTest, RemoteLoginWithoutACookieSendsNothing) {
    const struct {
        const char* name;
        bool signedIn;
        std::optional<QString> cookie;
    } cases[] = {{"no user", false, std::nullopt}, {"no cookie", true, std::nullopt}, {"empty cookie", true, QString("")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signedIn) signIn(c.cookie);
        else setCurrentUser(nullptr);
        EXPECT_FALSE(runOnWorker([] { return Utils::isHasRemoteLogin(); }));
    }
    EXPECT_TRUE(sim.requests().empty());
}

// Presence decides, not content: an empty phone number counts as bound, and only a missing one, or
// no user at all, does not. The answer comes from the current user without a request, so no worker
// is needed.
TEST_F(ServiceQueryTest, PhoneBindingFollowsTheCurrentUser) {
    setCurrentUser(nullptr);
    EXPECT_FALSE(Utils::isPhoneBinded());
    const struct {
        std::optional<QString> phone;
        bool expected;
    } cases[] = {{std::nullopt, false}, {QString(""), true}, {QString("13800138000"), true}};
    for (const auto& c : cases) {
        signIn("cookie", c.phone);
        EXPECT_EQ(Utils::isPhoneBinded(), c.expected) << (c.phone ? c.phone->toStdString() : "none");
    }
    EXPECT_TRUE(sim.requests().empty());
}

TEST(ServiceCookies, ClearCookieEmptiesTheSharedStore) {
    QNetworkCookieJar* jar = HttpClient::shared().cookieJar();
    const QUrl url("http://127.0.0.1/");
    QList<QNetworkCookie> cookies;
    // Different names matter, because cookies with the same name, domain and path would replace
    // one another and the store would hold fewer than three.
    for (const char* name : {"a", "b", "c"}) cookies << QNetworkCookie(name, "1");
    jar->setCookiesFromUrl(cookies, url);
    // At least three, not exactly three, since the shared store may hold cookies left by earlier
    // tests.
    ASSERT_GE(HttpClient::shared().cookieCount(), 3);
    Utils::clearCookie();
    EXPECT_EQ(HttpClient::shared().cookieCount(), 0);
    Utils::clearCookie();  // an empty store stays empty
    EXPECT_EQ(HttpClient::shared().cookieCount(), 0);
}

}  // namespace

// The download requests of the pages ask from the main thread: the query runs
// on a worker and the answer comes back on the main thread.
TEST_F(ServiceQueryTest, AlbumQueryFromTheMainThreadRunsOnAWorker) {
    const QJsonObject reply{{"code", "A00000"}, {"album", QJsonObject{{"name", "x"}}}};
    // Set when the simulator handles the request. It shows that the query was sent; the thread of
    // the callback is checked separately through answerThread.
    std::atomic<bool> answeredOnWorker{false};
    sim.setHandler("POST", "/r/dolv/album/b/*", [&](const SimRequest&) {
        answeredOnWorker = true;
        return SimReply::json(reply);
    });
    QObject context;
    // The outer optional tells whether the callback ran and the inner one holds its result, so a
    // failed query would still end the wait below.
    std::optional<std::optional<QJsonObject>> answer;
    Qt::HANDLE answerThread = nullptr;
    Utils::queryAlbumInfoByAlbumIdUsingDolvAsync("a1", &context, [&](const std::optional<QJsonObject>& info) {
        answer = info;
        answerThread = QThread::currentThreadId();
    });
    // Asked and returned at once: the main thread did not wait for the reply.
    EXPECT_FALSE(answer.has_value());
    // The callback arrives on this same thread, so the wait has to keep its events running rather
    // than block.
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(answeredOnWorker);
    EXPECT_EQ(*answer, std::optional<QJsonObject>(reply));
    // Compares the thread recorded inside the callback with the test's own, so an answer delivered
    // directly from the worker would fail here.
    EXPECT_EQ(answerThread, QThread::currentThreadId());
}

TEST_F(ServiceQueryTest, AlbumQueryAnswerIsDroppedWhenItsContextIsGone) {
    sim.setReply("POST", "/r/dolv/album/b/*", SimReply::json(QJsonObject{{"code", "A00000"}}));
    bool called = false;
    auto context = std::make_unique<QObject>();
    // The context ties the callback to an object's lifetime; it captures a local by reference, so
    // a late call could touch something already gone.
    Utils::queryAlbumInfoByAlbumIdUsingDolvAsync("a1", context.get(), [&](const std::optional<QJsonObject>&) {
        called = true;
    });
    // Destroyed right after asking, before this thread has had a chance to process an answer.
    context.reset();
    // Waits until the request has reached the simulator. Without this, the callback might be
    // missing merely because the query had not started.
    ASSERT_TRUE(waitFor([&] { return !sim.requests().empty(); }));
    // Whatever the worker still delivers reaches no one.
    QTest::qWait(200);
    EXPECT_FALSE(called);
}
