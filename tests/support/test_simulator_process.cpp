// The simulator as the demo runs it: its own process, no display, one whole
// account session against it.
#include <httplib.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

namespace {

// A request without a reply is read as an empty object, just like a body that is not JSON. codeOf
// then gives empty text, and a test that expects a certain code fails by comparison instead of
// reading a missing reply.
QJsonObject json(const httplib::Result& res) {
    return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object() : QJsonObject();
}

QString codeOf(const httplib::Result& res) { return json(res).value("code").toString(); }

// Runs the simulator binary for one test: SetUp learns the port from the program's output, and
// TearDown ends it with SIGTERM and expects a normal exit.
class SimulatorProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // As from a terminal of the demo: whatever platform the session has, none here.
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        process.setProcessEnvironment(env);
        // Error output is read together with standard output, so it appears in the failure
        // messages below.
        process.setProcessChannelMode(QProcess::MergedChannels);
        // Port 0 lets the system pick a free port, so the real number is known only from the line
        // the program prints.
        process.start(QStringLiteral(MC_SIMULATOR_BINARY),
                      QStringList{"--port", "0", "--hosts-file", dir.filePath("hosts.json")} + extraArguments());
        ASSERT_TRUE(process.waitForStarted(10000));
        QString out;
        static const QRegularExpression kListening("listening on http://127\\.0\\.0\\.1:([0-9]+)");
        QRegularExpressionMatch m;
        // Output can arrive in pieces, so it is gathered and searched again after each read. The
        // loop also ends when the process is gone, and the assertion then shows what it printed.
        while (!(m = kListening.match(out)).hasMatch() && process.state() == QProcess::Running) {
            process.waitForReadyRead(10000);
            out += QString::fromLocal8Bit(process.readAll());
        }
        ASSERT_TRUE(m.hasMatch()) << out.toStdString();
        client = std::make_unique<httplib::Client>("127.0.0.1", m.captured(1).toInt());
        client->set_read_timeout(10, 0);
    }

    void TearDown() override {
        if (process.state() != QProcess::Running) return;
        ::kill(pid_t(process.processId()), SIGTERM);
        // The program has to answer SIGTERM with an ordinary end and code 0 within ten seconds.
        EXPECT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0);
    }

    // What the demo adds to the simulator's command line.
    virtual QStringList extraArguments() const { return {}; }

    // A process can send a reply and still go down right after it, so tests call this last.
    // `after` names the step, and the message adds output not read so far.
    void expectRunning(const char* after) {
        EXPECT_EQ(process.state(), QProcess::Running)
            << "gone after " << after << ": " << process.readAll().toStdString();
    }

    // Members are destroyed in reverse order, so the folder with the hosts file outlives the
    // process.
    QTemporaryDir dir;
    QProcess process;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(SimulatorProcessTest, DrawsCodeAndFacePicturesAndStaysUp) {
    for (const char* path : {"/apis/register/vcode.action?width=86&height=30",
                             "/apis/register/vcode.action?agenttype=81&QC005=abc&width=86&height=30",
                             "/face/1001.png"}) {
        auto res = client->Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        // Status 200 alone would not show that drawing works without a display, so the body must
        // also decode as a picture.
        EXPECT_FALSE(QImage::fromData(QByteArray::fromStdString(res->body)).isNull()) << path;
        expectRunning(path);
    }
}

TEST_F(SimulatorProcessTest, MobileAppSignsInWithTheSessionOfThePanel) {
    // A token is given only for a known session.
    EXPECT_EQ(codeOf(client->Get("/apis/qrcode/opt/gen_login_token.action?agenttype=81&device_name=d&authcookie=nobody")),
              "P00104");
    auto gen = client->Get("/apis/qrcode/opt/gen_login_token.action?agenttype=81&device_name=d&authcookie=cookie-demo");
    ASSERT_EQ(codeOf(gen), "A00000");
    const std::string token = json(gen).value("data").toObject().value("token").toString().toStdString();
    ASSERT_FALSE(token.empty());
    const std::string poll = "/apis/qrcode/opt/is_login_requested.action?agenttype=81&token=" + token;
    const std::string confirm = "/apis/qrcode/opt/login_confirm.action?agenttype=81&token=" + token;

    // The token passes through stages. Before the mobile app's request, polling gives A00001 and
    // confirming fails; after it, both succeed for cookie-demo.
    EXPECT_EQ(codeOf(client->Get(poll + "&authcookie=cookie-demo")), "A00001");
    EXPECT_NE(codeOf(client->Get(confirm + "&authcookie=cookie-demo")), "A00000");
    // The mobile app opens the code's address.
    EXPECT_EQ(codeOf(client->Get("/apis/qrcode/opt/request_login.action?agenttype=81&token=" + token)), "A00000");
    // The token belongs to the session that asked for it, so cookie-phone gets nothing from it
    // even now.
    EXPECT_NE(codeOf(client->Get(poll + "&authcookie=cookie-phone")), "A00000");
    EXPECT_EQ(codeOf(client->Get(poll + "&authcookie=cookie-demo")), "A00000");
    EXPECT_EQ(codeOf(client->Get(confirm + "&authcookie=cookie-demo")), "A00000");
    // The first confirmation used the token up, so the same call must fail the second time.
    EXPECT_NE(codeOf(client->Get(confirm + "&authcookie=cookie-demo")), "A00000");
    expectRunning("the mobile-app sign-in");
}

TEST_F(SimulatorProcessTest, OtherServiceSignInPageLeadsToItsCallback) {
    auto page = client->Get("/apis/thirdparty/login.action?type=29&agenttype=81&isapp=1");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("/apis/thirdparty/callback.action?from=29"), std::string::npos);
    auto callback = client->Get("/apis/thirdparty/callback.action?from=29&type=29");
    ASSERT_TRUE(callback);
    // The client reads the page's text as the reply.
    const std::string body = callback->body;
    // The reply is JSON written into HTML, with its quotes as `&quot;`. The text from the first
    // `{&quot;` to the last `}` is cut out and the quotes are put back, so `{&quot;code&quot;`
    // becomes `{"code"` and can be parsed.
    const std::size_t start = body.find("{&quot;"), end = body.rfind("}");
    ASSERT_NE(start, std::string::npos);
    QString text = QString::fromStdString(body.substr(start, end - start + 1)).replace("&quot;", "\"");
    const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(reply.value("code").toString(), "A00000");
    const QString cookie =
        reply.value("data").toObject().value("cookie_qencry").toObject().value("value").toString();
    ASSERT_FALSE(cookie.isEmpty());
    // The cookie from the page must work as a session, not just be present.
    EXPECT_EQ(codeOf(client->Get(("/apis/user/authlogin.action?authcookie=" + cookie).toStdString())), "A00000");
    EXPECT_EQ(client->Get("/apis/thirdparty/login.action?type=99")->status, 200);
    expectRunning("the other-service sign-in");
}

// The pages a person opens in the browser: the game site and the personal
// centre through the relogin page, signed in with the program's session, and
// the registration terms.
TEST_F(SimulatorProcessTest, TheGameSiteThroughReloginAndTheRegistrationTerms) {
    for (const auto& [path, title] : {std::pair{"/game/", "游戏中心"}, std::pair{"/u/", "个人中心"}}) {
        SCOPED_TRACE(path);
        // The address names port 1 and not the simulator's port; only the path and query of the
        // redirect are used below.
        const QByteArray site = QUrl::toPercentEncoding(QStringLiteral("http://127.0.0.1:1") + path);
        auto moved = client->Get("/user/relogin.php?openurl=" + site.toStdString() + "&authcookie=cookie-phone");
        ASSERT_TRUE(moved);
        ASSERT_EQ(moved->status, 302);
        const QUrl target(QString::fromStdString(moved->get_header_value("Location")));
        EXPECT_EQ(target.path(), path);
        auto shown = client->Get(target.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString());
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->status, 200);
        const QString page = QString::fromStdString(shown->body);
        EXPECT_TRUE(page.contains(QString::fromUtf8(title)));
        EXPECT_FALSE(page.contains(QStringLiteral("游客"))) << "the session's user, not a guest";
        // The same path without the redirect's query shows the guest word, which proves that its
        // absence above means something.
        EXPECT_TRUE(QString::fromStdString(client->Get(path)->body).contains(QStringLiteral("游客")));
        EXPECT_EQ(client->Get(std::string(path) + "missing.html")->status, 404);
    }

    auto terms = client->Get("/register/protocol.php");
    ASSERT_TRUE(terms);
    EXPECT_EQ(terms->status, 200);
    EXPECT_TRUE(QString::fromStdString(terms->body).contains(QStringLiteral("用户服务协议")));
    expectRunning("the game site and the terms");
}

TEST_F(SimulatorProcessTest, OrderPageThroughReloginMakesTheUserAMember) {
    // `authcookie=` is left empty here; the session is given to the relogin page, and the pay link
    // found below carries it.
    const QByteArray order = QUrl::toPercentEncoding(
        "http://127.0.0.1:1/order/preview.action?fc=9f12526711a151c1&platform=a4a0ed248b35e60c&pid=a0226bd958843452"
        "&authcookie=");
    auto moved = client->Get("/user/relogin.php?openurl=" + order.toStdString() + "&authcookie=cookie-phone");
    ASSERT_TRUE(moved);
    ASSERT_EQ(moved->status, 302);
    const QUrl target(QString::fromStdString(moved->get_header_value("Location")));
    EXPECT_EQ(target.path(), "/order/preview.action");
    // An address on another host is answered with 400 and no redirect.
    EXPECT_EQ(client->Get("/user/relogin.php?openurl=http%3A%2F%2Fexample%2Ecom%2Fsteal")->status, 400);

    auto preview = client->Get(target.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString());
    ASSERT_TRUE(preview);
    const std::size_t pay = preview->body.find("/order/pay.action?authcookie=cookie-phone");
    ASSERT_NE(pay, std::string::npos);
    // Without a session the page offers no pay link.
    EXPECT_EQ(client->Get("/order/preview.action")->body.find("/order/pay.action"), std::string::npos);

    // The membership entry must be absent before paying, or finding it afterwards would prove
    // nothing.
    EXPECT_FALSE(json(client->Get("/apis/user/info.action?authcookie=cookie-phone"))["data"].toObject().contains(
        "velm_vip_info"));
    auto paid = client->Get("/order/pay.action?authcookie=cookie-phone");
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->status, 200);
    EXPECT_NE(paid->body.find("closeBuyVipView"), std::string::npos);
    const QJsonObject member = json(client->Get("/apis/user/info.action?authcookie=cookie-phone"));
    EXPECT_EQ(member.value("data").toObject().value("velm_vip_info").toObject().value("vipType").toString(), "1");
    EXPECT_EQ(client->Get("/order/pay.action?authcookie=nobody")->status, 403);
    expectRunning("the order pages");
}

// The demo's downloads without membership go at the pace it names, so the
// speed-up button of a download in progress can be pressed.
class PacedSimulatorProcessTest : public SimulatorProcessTest {
protected:
    // SetUp calls this when the object is fully built, so the override takes effect; from the base
    // constructor it would not.
    QStringList extraArguments() const override { return {"--download-limit", "16"}; }
};

TEST_F(PacedSimulatorProcessTest, DownloadsWithoutMembershipGoAtTheLimitGiven) {
    EXPECT_EQ(json(client->Get("/vexo/policy?level=1"))["data"].toObject().value("limit").toInt(), 16);
    // Level 5 gets 0 although a limit was given on the command line.
    EXPECT_EQ(json(client->Get("/vexo/policy?level=5"))["data"].toObject().value("limit").toInt(), 0);
    expectRunning("the speed policy");
}

// Zero, a negative number and a word must each end the program with code 2. No fixture is used,
// because its SetUp waits for a simulator that listens.
TEST(SimulatorCommandLine, RefusesALimitThatIsNoSpeed) {
    for (const char* limit : {"0", "-3", "fast"}) {
        QProcess process;
        process.start(QStringLiteral(MC_SIMULATOR_BINARY), {"--port", "0", "--download-limit", limit});
        ASSERT_TRUE(process.waitForFinished(10000)) << limit;
        EXPECT_EQ(process.exitCode(), 2) << limit;
    }
}

}  // namespace
