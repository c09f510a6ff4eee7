// The HTTP client against an in-process server on 127.0.0.1.
#include "platform/HttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// An HTTP server on a thread of its own, with one route for each behaviour the tests need.
// Handlers run on httplib's pool threads, so what they share with the test goes through a mutex or
// an atomic. The constructor returns once the server runs or 5 seconds have passed, and the
// destructor stops it and joins the thread.
class LocalServer {
public:
    // Holds the latest request to /echo; the other routes do not record theirs. The path comes
    // without its query, so "/echo?q=1" is kept as "/echo".
    struct Seen {
        std::string method;
        std::string path;
        httplib::Headers headers;
        std::string body;
    };

    LocalServer() {
        // One request per connection: idle keep-alive connections would hold the pool's threads.
        m_server.set_keep_alive_max_count(1);
        auto echo = [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The request is stored before the reply is sent, so a test that has received its
                // answer from /echo finds that same request in seen().
                std::lock_guard lock(m_mutex);
                m_seen = {req.method, req.path, req.headers, req.body};
            }
            res.set_header("X-Reply", "yes");
            res.set_content("echo:" + req.body, "text/plain");
        };
        m_server.Get("/echo", echo);
        m_server.Post("/echo", echo);
        m_server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        m_server.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            // The delay comes from the query, as in "/slow?ms=100", and is 2000 ms without one.
            // The wait goes in steps of 5 ms so that the destructor can cut it short through
            // m_release.
            const int ms = req.has_param("ms") ? std::stoi(req.get_param_value("ms")) : 2000;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (!m_release && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            res.set_content("late", "text/plain");
        });
        m_server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo"); });
        m_server.Get("/text/gbk", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("\xd6\xd0\xce\xc4", "text/plain; charset=GBK");  // 中文
        });
        m_server.Get("/text/latin1", [](const httplib::Request&, httplib::Response& res) {
            // The byte e9 is "é" in Latin-1 but not valid UTF-8 on its own, so this text comes out
            // right only if the charset is honoured, quotes included.
            res.set_content("caf\xe9", "text/html; charset=\"ISO-8859-1\"");
        });
        m_server.Get("/text/plain", [](const httplib::Request&, httplib::Response& res) {
            // The same two characters as the GBK route, here as UTF-8 and with no charset
            // declared, so the client's default decides.
            res.set_content("\xe4\xb8\xad\xe6\x96\x87", "text/plain");
        });
        m_server.Get("/cookie/set", [](const httplib::Request& req, httplib::Response& res) {
            // "/cookie/set?name=sid&value=abc" answers with "sid=abc; Path=/", and the path makes
            // the cookie valid for every route of this server.
            res.set_header("Set-Cookie", req.get_param_value("name") + "=" + req.get_param_value("value") + "; Path=/");
            res.set_content("set", "text/plain");
        });
        m_server.Get("/cookie/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        m_server.Post("/upload", [](const httplib::Request& req, httplib::Response& res) {
            std::string out;
            // httplib keeps the parts in a multimap keyed by field name, so the lines come out
            // sorted by name and not in the order sent.
            for (const auto& [key, file] : req.files)
                out += file.name + "|" + file.filename + "|" + file.content_type + "|" + file.content + "\n";
            res.set_content(out, "text/plain");
        });
        // Binding happens before the thread starts, so the port the system picked is known to
        // url() from the beginning.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // The result is not looked at here; SetUp asserts running() before each test and so
        // catches a server that did not come up.
        waitFor([this] { return m_server.is_running(); }, 5000);
    }

    ~LocalServer() {
        // Set before stop(), so that a /slow handler still waiting returns at once and does not
        // hold up the end of the server thread and the join.
        m_release = true;
        m_server.stop();
        m_thread.join();
    }

    // A failed bind gives a negative port, which the first condition rules out.
    bool running() const { return m_port > 0 && m_server.is_running(); }
    // The path may carry a query, since the whole string is parsed as one URL. It is filled in
    // last, so a percent sign in it is not taken for a place marker.
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)); }
    Seen seen() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    // Atomic because the destructor writes it while pool threads may be reading it in /slow.
    std::atomic<bool> m_release{false};
    std::mutex m_mutex;
    Seen m_seen;
};

// Gives the shared helper of the same name a fixed limit of 15000. The leading "::" is needed
// because this template hides the global one inside the namespace.
template <typename Fn>
void onWorker(Fn fn) {
    ::onWorker(fn, 15000);
}

// One server serves the whole suite, and the client is shared by the process. Cookies would
// therefore pass from one test to the next, which is why SetUp clears them.
class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new LocalServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server->running());
        client().clearCookies();
    }

    static HttpClient& client() { return HttpClient::shared(); }

    static HttpRequest get(const QString& path) {
        HttpRequest r;
        r.url = server->url(path);
        return r;
    }

    // Sends on the main queue and waits for the completion.
    static HttpResponse fetch(const HttpRequest& request, bool* onMain = nullptr) {
        std::optional<HttpResponse> got;
        client().send(request, [&](const HttpResponse& r) {
            // The application object belongs to the main thread, so comparing with its thread
            // shows where the completion ran.
            if (onMain) *onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            got = r;
        });
        EXPECT_TRUE(waitFor([&] { return got.has_value(); }, 10000));
        // Without an answer the caller gets a default response, so its own checks go on and no
        // empty optional is read.
        return got.value_or(HttpResponse());
    }

    static inline LocalServer* server = nullptr;
};

TEST_F(HttpClientTest, GetCarriesHeadersAndCompletesOnTheMainThread) {
    HttpRequest request = get("/echo?q=1");
    request.headers = {{"X-Test", "value 1"}, {"User-Agent", "MediaClient/4.2"}};
    bool onMain = false;
    const HttpResponse r = fetch(request, &onMain);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.transferFailed());
    EXPECT_EQ(r.errorCode, 0);
    EXPECT_EQ(r.body, "echo:");
    // The server sent "X-Reply", so the lookup has to ignore case.
    EXPECT_EQ(r.header("x-reply"), "yes");
    EXPECT_EQ(r.header("X-Absent"), "");
    const auto seen = server->seen();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, "/echo");
    ASSERT_EQ(seen.headers.count("X-Test"), 1u);
    EXPECT_EQ(seen.headers.find("X-Test")->second, "value 1");
    EXPECT_EQ(seen.headers.find("User-Agent")->second, "MediaClient/4.2");
}

TEST_F(HttpClientTest, PostSendsTheBodyAndDropsHeadersThatWouldInject) {
    HttpRequest request = get("/echo");
    request.method = "POST";
    request.body = "a=1&b=中";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"X-Evil", "v\r\nX-Injected: 1"}};
    const HttpResponse r = fetch(request);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "echo:a=1&b=中");
    const auto seen = server->seen();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "a=1&b=中");
    // A line break inside the value would start a header line of its own on the wire. The client
    // must leave out the whole header, so neither the carrier nor the injected name may arrive.
    EXPECT_EQ(seen.headers.count("X-Evil"), 0u);
    EXPECT_EQ(seen.headers.count("X-Injected"), 0u);

    // An empty body still goes out as a complete request.
    request.body.clear();
    request.headers.clear();
    EXPECT_EQ(fetch(request).body, "echo:");
    EXPECT_EQ(server->seen().method, "POST");
}

TEST_F(HttpClientTest, FollowsASameSchemeRedirect) {
    const HttpResponse r = fetch(get("/redirect"));
    // The first answer is a redirect status, so 200 together with the echo body shows that the
    // second request was made.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "echo:");
}

TEST_F(HttpClientTest, AnHttpErrorStatusIsAnAnswerNotATransferFailure) {
    const HttpResponse r = fetch(get("/missing"));
    EXPECT_EQ(r.status, 404);
    EXPECT_FALSE(r.transferFailed());
    EXPECT_FALSE(r.isHttpSuccess());
    EXPECT_EQ(r.body, "no such page");
    // Qt reports a 404 as an error of the reply. The client must not pass that on, because
    // errorCode is kept for transfers that failed.
    EXPECT_EQ(r.errorCode, 0);
}

TEST_F(HttpClientTest, RefusedConnectionsAndForeignSchemesAreTransferFailures) {
    // Listening briefly yields a port that was free, and closing it leaves nobody there, so the
    // connection is refused at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    const HttpResponse refused = fetch(request);
    EXPECT_TRUE(refused.transferFailed());
    EXPECT_EQ(refused.errorCode, int(QNetworkReply::ConnectionRefusedError));
    EXPECT_FALSE(refused.errorString.isEmpty());

    // Qt's network manager can read file URLs by itself, so the client has to turn the scheme
    // down, or the file's content would come back as a body.
    request.url = QUrl("file:///etc/hostname");
    const HttpResponse local = fetch(request);
    EXPECT_TRUE(local.transferFailed());
    EXPECT_TRUE(local.body.isEmpty());
}

TEST_F(HttpClientTest, TimesOutQuickly) {
    HttpRequest request = get("/slow?ms=2000");
    request.timeoutMs = 150;
    QElapsedTimer clock;
    clock.start();
    const HttpResponse r = fetch(request);
    // The limit lies between the request's 150 ms and the server's 2000 ms, so waiting for the
    // real answer would fail here.
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_TRUE(r.transferFailed());
    EXPECT_EQ(r.errorCode, int(QNetworkReply::TimeoutError));
}

TEST_F(HttpClientTest, OperationsListInFlightRequestsUntilTheyFinish) {
    int done = 0;
    HttpOperation* a = client().send(get("/slow?ms=100"), [&](const HttpResponse&) { ++done; });
    HttpOperation* b = client().send(get("/slow?ms=100"), [&](const HttpResponse&) { ++done; });
    ASSERT_TRUE(a && b);
    // A QPointer turns null when its object is destroyed, which lets the end of the test ask
    // whether the operations were freed.
    QPointer<HttpOperation> pa(a), pb(b);
    // No events have been processed since the two sends, so neither request can have completed
    // yet.
    const auto running = client().operations();
    EXPECT_TRUE(running.contains(a));
    EXPECT_TRUE(running.contains(b));
    EXPECT_EQ(a->url(), server->url("/slow?ms=100"));
    EXPECT_FALSE(a->isFinished());

    ASSERT_TRUE(waitFor([&] { return done == 2; }));
    EXPECT_TRUE(client().operations().isEmpty());
    // Objects released with deleteLater() may stay alive while events are merely being processed
    // at this level, so the pending deletions are delivered by hand before the pointers are
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pa.isNull());
    EXPECT_TRUE(pb.isNull());
}

// Waiting until nothing is listed means every completion has run: a finished
// reply whose answer still waits in the queue is listed.
TEST_F(HttpClientTest, AnOperationIsListedUntilItsCompletionHasRun) {
    bool called = false;
    HttpOperation* op = client().send(get("/echo"), [&](const HttpResponse&) { called = true; });
    ASSERT_TRUE(op);
    QDeadlineTimer deadline(5000);
    // One pass at a time: the answer is posted from the reply's slot and runs on a later pass.
    while (!called && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        if (!called) {
            // The check is made only while the completion has not run, because afterwards the
            // operation may be unlisted and freed.
            ASSERT_TRUE(client().operations().contains(op)) << "unlisted before its completion ran";
        }
        QThread::msleep(1);
    }
    EXPECT_TRUE(called);
    EXPECT_TRUE(client().operations().isEmpty());
}

TEST_F(HttpClientTest, CancelSuppressesTheCompletion) {
    bool called = false;
    HttpOperation* op = client().send(get("/slow?ms=100"), [&](const HttpResponse&) { called = true; });
    ASSERT_TRUE(op);
    op->cancel();
    // The pointer is only compared with the list and not followed, so this holds even if cancel()
    // has led to the operation's deletion.
    EXPECT_FALSE(client().operations().contains(op));
    // 400 ms outlasts the server's 100 ms, so a completion that was merely delayed would still
    // show up.
    EXPECT_FALSE(waitFor([&] { return called; }, 400));
}

// A completion may run a modal loop (an alert): it runs after the reply's
// finished slot has returned, and a request answered inside that loop is
// delivered too.
TEST_F(HttpClientTest, CompletionsRunAfterTheReplySlotAndMayRunANestedLoop) {
    bool slotReturned = false;
    bool returnedBeforeCompletion = false;
    bool innerDone = false;
    bool outerDone = false;
    HttpOperation* op = client().send(get("/echo"), [&](const HttpResponse& r) {
        // Taken on entry, before the nested loop runs, so it tells whether the finished slots were
        // through when the completion began.
        returnedBeforeCompletion = slotReturned;
        EXPECT_EQ(r.status, 200);
        QEventLoop modal;
        client().send(get("/echo"), [&](const HttpResponse& inner) {
            EXPECT_EQ(inner.status, 200);
            innerDone = true;
            modal.quit();
        });
        // If the inner answer never came, this ends the loop after 5 seconds, and the test fails
        // on innerDone instead of hanging.
        QTimer::singleShot(5000, &modal, &QEventLoop::quit);
        modal.exec();
        outerDone = true;
    });
    ASSERT_TRUE(op);
    // The reply is a child of its operation, which gives the test a way to attach a slot of its
    // own to the finished signal.
    QNetworkReply* reply = op->findChild<QNetworkReply*>();
    ASSERT_TRUE(reply);
    // Connected after the client's own slot, so it runs once that has returned.
    QObject::connect(reply, &QNetworkReply::finished, [&] { slotReturned = true; });
    ASSERT_TRUE(waitFor([&] { return outerDone; }));
    EXPECT_TRUE(returnedBeforeCompletion);
    EXPECT_TRUE(innerDone);
}

// Cancelled after the reply finished but before its answer was delivered.
TEST_F(HttpClientTest, CancelAfterTheReplyFinishedStillSuppressesTheCompletion) {
    bool called = false;
    HttpOperation* op = client().send(get("/echo"), [&](const HttpResponse&) { called = true; });
    ASSERT_TRUE(op);
    QNetworkReply* reply = op->findChild<QNetworkReply*>();
    ASSERT_TRUE(reply);
    // Slots run in the order they were connected, so the client's own has already handled the
    // reply when cancel() is called. The answer then waits in the queue and has to be dropped at
    // delivery.
    QObject::connect(reply, &QNetworkReply::finished, op, &HttpOperation::cancel);
    ASSERT_TRUE(waitFor([&] { return client().operations().isEmpty(); }));
    EXPECT_FALSE(waitFor([&] { return called; }, 300));
}

TEST_F(HttpClientTest, DestroyedContextSuppressesTheCompletion) {
    bool called = false;
    auto* context = new QObject;
    HttpOperation* op = client().send(get("/slow?ms=50"), [&](const HttpResponse&) { called = true; }, context);
    ASSERT_TRUE(op);
    delete context;
    // The request itself still runs to its end.
    ASSERT_TRUE(waitFor([&] { return client().operations().isEmpty(); }));
    // One more pass gives a completion that was still queued the chance to run and be noticed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);

    // A live context does not get in the way.
    QObject alive;
    // called is still false from the first half, so its change can come only from this request.
    client().send(get("/echo"), [&](const HttpResponse&) { called = true; }, &alive);
    EXPECT_TRUE(waitFor([&] { return called; }));
}

TEST_F(HttpClientTest, SendSyncWorksOnAWorkerAndIsRefusedOnTheMainThread) {
    // The test runs on the main thread, where a blocking request would stall the event loop. The
    // refusal carries -1, which no QNetworkReply error uses.
    const HttpResponse refused = client().sendSync(get("/echo"));
    EXPECT_TRUE(refused.transferFailed());
    EXPECT_EQ(refused.errorCode, -1);

    // Filled on the worker and checked only after onWorker has returned, so the expectations run
    // on the test's thread.
    HttpResponse ok, missing, late;
    qint64 lateMs = 0;
    onWorker([&] {
        HttpRequest post = get("/echo");
        post.method = "POST";
        post.body = "sync";
        post.headers = {{"Content-Type", "text/plain"}};
        ok = client().sendSync(post);
        missing = client().sendSync(get("/missing"));
        HttpRequest slow = get("/slow?ms=2000");
        slow.timeoutMs = 150;
        QElapsedTimer clock;
        clock.start();
        late = client().sendSync(slow);
        lateMs = clock.elapsed();
    });
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "echo:sync");
    EXPECT_EQ(ok.header("X-Reply"), "yes");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "no such page");
    EXPECT_TRUE(late.transferFailed());
    EXPECT_EQ(late.errorCode, int(QNetworkReply::TimeoutError));
    EXPECT_LT(lateMs, 1500);
}

// After a shutdown's abort, synchronous requests are refused until a new
// launch in the same process takes them again.
TEST_F(HttpClientTest, SyncRequestsRefusedAfterTheAbortUntilAccepted) {
    HttpResponse refused, accepted;
    client().abortSyncRequests();
    onWorker([&] { refused = client().sendSync(get("/echo")); });
    // The abort stays in force in the shared client, so without this call later tests using
    // sendSync would be refused as well.
    client().acceptSyncRequests();
    onWorker([&] { accepted = client().sendSync(get("/echo")); });
    EXPECT_TRUE(refused.transferFailed());
    // The flag marks the refusal as a cancellation, which sets it apart from an ordinary network
    // failure.
    EXPECT_TRUE(refused.cancelled);
    EXPECT_EQ(accepted.status, 200);
}

TEST_F(HttpClientTest, SendOffTheMainThreadAnswersAFailureOnTheMainThread) {
    std::atomic<bool> onMain{false}, called{false};
    // A made-up address that is never followed. It makes the null check below prove that send()
    // returned null, where a null start value would prove nothing.
    HttpOperation* op = reinterpret_cast<HttpOperation*>(1);
    int errorCode = 0;
    onWorker([&] {
        op = client().send(get("/echo"), [&](const HttpResponse& r) {
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            errorCode = r.errorCode;
            called = true;
        });
    });
    EXPECT_EQ(op, nullptr);
    ASSERT_TRUE(waitFor([&] { return called.load(); }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(errorCode, -1);
}

TEST_F(HttpClientTest, TextDecodesByTheDeclaredCharset) {
    const struct {
        const char* path;
        QString expected;
    } cases[] = {
        {"/text/gbk", QStringLiteral("中文")},
        {"/text/latin1", QStringLiteral("café")},
        {"/text/plain", QStringLiteral("中文")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fetch(get(c.path)).text(), c.expected);
    }
    // Built by hand without a request, because just the decoding matters: a charset nobody knows
    // must not lose the text.
    HttpResponse unknown;
    unknown.headers = {{"Content-Type", "text/plain; charset=x-no-such-set"}};
    unknown.body = "plain";
    EXPECT_EQ(unknown.text(), "plain");
}

TEST_F(HttpClientTest, CookiesAreSharedBetweenAsyncAndSyncAndCleared) {
    EXPECT_EQ(client().cookieCount(), 0);
    EXPECT_EQ(fetch(get("/cookie/set?name=sid&value=abc")).status, 200);
    EXPECT_EQ(client().cookieCount(), 1);
    EXPECT_EQ(fetch(get("/cookie/echo")).body, "sid=abc");

    HttpResponse syncEcho, syncBoth;
    // The worker first reads the cookie set by the asynchronous request and then adds one, so
    // sharing is tested in both directions.
    onWorker([&] {
        syncEcho = client().sendSync(get("/cookie/echo"));
        client().sendSync(get("/cookie/set?name=worker&value=1"));
        syncBoth = client().sendSync(get("/cookie/echo"));
    });
    EXPECT_EQ(syncEcho.body, "sid=abc");
    EXPECT_EQ(client().cookieCount(), 2);
    // Two cookies are sent by now, so the test searches for one and does not rely on their order.
    EXPECT_NE(syncBoth.body.indexOf("worker=1"), -1) << syncBoth.body.constData();
    EXPECT_NE(fetch(get("/cookie/echo")).body.indexOf("worker=1"), -1);

    HttpRequest bare = get("/cookie/echo");
    // Leaves the Cookie header out of this one request; the jar itself still holds both cookies
    // until the clearing below.
    bare.sendCookies = false;
    EXPECT_EQ(fetch(bare).body, "");

    client().clearCookies();
    EXPECT_EQ(client().cookieCount(), 0);
    EXPECT_EQ(fetch(get("/cookie/echo")).body, "");
}

TEST(HttpMultipart, BuildsExactFormDataBytes) {
    // Each delimiter line puts two dashes before the boundary, giving "--XyZ42", and the last one
    // adds two after it.
    const QByteArray b = "XyZ42";
    const struct {
        const char* label;
        // The values of a part are field name, file name, content type and content. A part with an
        // empty file name is written as a plain field, without a filename attribute.
        QList<MultipartPart> parts;
        QByteArray expected;
    } cases[] = {
        {"no parts", {}, "--XyZ42--\r\n"},
        {"plain field",
         {{"title", "", "", "中文"}},
         "--XyZ42\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\n中文\r\n--XyZ42--\r\n"},
        {"file and field",
         {{"file", "log.zip", "application/zip", QByteArray("PK\x00\x01", 4)}, {"uid", "", "", "7"}},
         "--XyZ42\r\nContent-Disposition: form-data; name=\"file\"; filename=\"log.zip\"\r\n"
         "Content-Type: application/zip\r\n\r\n" +
             QByteArray("PK\x00\x01", 4) +
             "\r\n--XyZ42\r\nContent-Disposition: form-data; name=\"uid\"\r\n\r\n7\r\n--XyZ42--\r\n"},
        {"unsafe names dropped",
         {{"a\"b", "", "", "1"}, {"c\r\nd", "", "", "2"}, {"f", "x\ny.txt", "", "3"}, {"g", "q\".txt", "", "4"},
          {"ok", "", "", "5"}},
         "--XyZ42\r\nContent-Disposition: form-data; name=\"ok\"\r\n\r\n5\r\n--XyZ42--\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // In the last case a quote or line break in a field or file name drops the whole part, so
        // of five parts only "ok" is written. The zip bytes carry an explicit length of 4, because
        // the zero byte would otherwise end them after "PK".
        EXPECT_EQ(HttpClient::multipartBody(c.parts, b), c.expected);
    }
    EXPECT_EQ(HttpClient::multipartContentType(b), "multipart/form-data; boundary=XyZ42");
}

TEST_F(HttpClientTest, MultipartBodyIsParsedByAServer) {
    // The boundary's own four dashes are part of it, so delimiter lines start with six. Header and
    // body must be built from the same value, or the server finds no parts.
    const QByteArray boundary = "----mcBoundary7f3a";
    HttpRequest request = get("/upload");
    request.method = "POST";
    request.headers = {{"Content-Type", HttpClient::multipartContentType(boundary)}};
    request.body = HttpClient::multipartBody(
        {{"uid", "", "", "42"}, {"log", "crash.txt", "text/plain", "line1\r\nline2"}}, boundary);
    const HttpResponse r = fetch(request);
    ASSERT_EQ(r.status, 200);
    // "log" comes before "uid" although it was sent second, because the server lists the parts by
    // name. The line break inside the content must survive, as only one followed by the delimiter
    // ends a part.
    EXPECT_EQ(r.body, "log|crash.txt|text/plain|line1\r\nline2\nuid|||42\n");
}

// The exit never waits on the network: a synchronous request on a host that
// accepts and never answers ends when the program quits, by the shutdown's
// abort or by its own time-out, also once the application object is going.
TEST(HttpClientExit, QuitFinishesWhileASyncRequestWaitsOnASilentHost) {
    struct Case {
        const char* name;
        const char* timeoutMs;
        const char* mode;
        // The helper prints the Qt error number: 5 is OperationCanceledError and 4 is
        // TimeoutError. It adds "cancelled" when the response has that flag set.
        const char* ended;
    } cases[] = {
        {"aborted at shutdown", "60000", "abort", "request ended: 5 cancelled"},
        {"its own time-out", "300", "wait", "request ended: 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess helper;
        helper.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        helper.start(MC_HTTP_EXIT_HELPER, {c.timeoutMs, c.mode});
        ASSERT_TRUE(helper.waitForStarted(5000));
        QByteArray out;
        // Reading drains the pipe, so the pieces are collected in out. A helper that ends early
        // also stops the wait, and the checks below then show its output.
        ASSERT_TRUE(waitFor([&] {
            out += helper.readAll();
            return out.contains("shutdown complete") || helper.state() == QProcess::NotRunning;
        }, 10000)) << out.toStdString();
        // Started once shutdown is reported, so the limit of 5000 ms below measures the exit and
        // not the helper's start. In the abort case a request left waiting would take up to 60000
        // ms.
        clock.start();
        // Far below the 60 s request time-out, with room for a loaded machine.
        // Already gone counts: waitForFinished answers false for a process that has finished.
        const bool exited = helper.state() == QProcess::NotRunning || helper.waitForFinished(20000);
        // Fetches what was printed after the shutdown line, including the final "exited".
        out += helper.readAll();
        // A helper that hangs is killed and waited for, so it does not outlive its case.
        if (!exited) helper.kill(), helper.waitForFinished(1000);
        EXPECT_TRUE(exited) << out.toStdString();
        EXPECT_EQ(helper.exitCode(), 0) << out.toStdString();
        EXPECT_LT(clock.elapsed(), 5000) << out.toStdString();
        EXPECT_TRUE(out.contains("request waiting")) << out.toStdString();
        EXPECT_TRUE(out.contains(c.ended)) << out.toStdString();
        EXPECT_TRUE(out.contains("exited")) << out.toStdString();
    }
}

// Once the application object is gone nothing would free a manager made for
// a thread's request (a leak at exit under LeakSanitizer): it is refused as at shutdown.
TEST(HttpClientExit, ASyncRequestAfterTheApplicationIsGoneIsRefused) {
    QProcess helper;
    helper.setProcessChannelMode(QProcess::MergedChannels);
    helper.start(MC_HTTP_EXIT_HELPER, {QStringLiteral("5000"), QStringLiteral("after")});
    ASSERT_TRUE(helper.waitForStarted(5000));
    const bool exited = helper.waitForFinished(20000);
    const QByteArray out = helper.readAll();
    if (!exited) helper.kill(), helper.waitForFinished(1000);
    ASSERT_TRUE(exited) << out.toStdString();
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(helper.exitCode(), 0) << out.toStdString();
    // The helper's server is closed before the request is made, so a real attempt would end in a
    // refused connection, number 1. Seeing 5 with "cancelled" shows that the client itself turned
    // the request down.
    EXPECT_TRUE(out.contains("request ended: 5 cancelled")) << out.toStdString();
    EXPECT_TRUE(out.contains("exited")) << out.toStdString();
}

}  // namespace
