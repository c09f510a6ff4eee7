// The session's privacy rules held against everything it sends and logs: a
// request carrying the cookie or a password goes over https to a service on
// another machine, and no log line of a signed-in session holds the cookie.
#include "AccountFixture.h"

#include "account/LoginViewController.h"
#include "history/FavouriteEngine.h"
#include "history/PlayRecordEngine.h"
#include "foundation/ServiceConfig.h"
#include "platform/NotificationCenter.h"
#include "tests/support/LogCapture.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkProxyFactory>
#include <QTcpServer>
#include <QTcpSocket>

#include <mutex>

namespace {

using LVC = LoginViewController;

// Records the address of every request for another host and sends it to
// the recording proxy below, so nothing leaves the machine.
class RecordingProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const QString host = query.peerHostName();
        if (!host.isEmpty() && (host == QLatin1String("localhost") || QHostAddress(host).isLoopback())) {
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        }
        if (!host.isEmpty()) {
            std::lock_guard lock(mutex);
            urls << query.url();
        }
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxyPort)};
    }
    static inline std::mutex mutex;
    static inline QList<QUrl> urls;
    static inline quint16 proxyPort = 9;
};

// An HTTP proxy on 127.0.0.1 that keeps every request it is handed whole
// (a plain one with its headers and body, an https one as its CONNECT line)
// and answers each with 502.
class RecordingProxy : public QTcpServer {
public:
    RecordingProxy() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                const int index = int(requests.size());
                requests.append(QByteArray());
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
                    QByteArray& text = requests[index];
                    text += socket->readAll();
                    const qsizetype end = text.indexOf("\r\n\r\n");
                    if (end < 0) return;
                    qsizetype length = 0;
                    for (const QByteArray& line : text.left(end).split('\n')) {
                        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
                    }
                    if (text.size() < end + 4 + length) return;
                    socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QList<QByteArray> requests;
};

// A cookie whose encoded and plain forms both stand out.
const QString kCookie = QStringLiteral("ck+priv/=&te y");

class PrivacyTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        if (HasFatalFailure()) return;
        session->addNotifications();
        SimAccountModule::Account a;
        a.name = "private@ravlo.com";
        a.password = "goodpass1";
        a.cookie = kCookie;
        a.uid = "88";
        a.nickname = "私密";
        accountSim->addAccount(a);
    }
    std::unique_ptr<LVC> makeView() {
        auto view = std::make_unique<LVC>(LVC::LoginWindowType, config,
                                          LoginIdentity{"device-1", std::nullopt, QString("aa:bb")}, session.get(),
                                          accounts.get());
        view->setCountdown(std::make_unique<ManualCountdown>(countdown));
        return view;
    }
    std::shared_ptr<ManualCountdown::State> countdown = std::make_shared<ManualCountdown::State>();
};

}  // namespace

TEST_F(PrivacyTest, RequestsWithTheCookieOrAPasswordGoOverHttpsToEveryServiceElsewhere) {
    // Every service on a host name of its own, named by plain http; the
    // requests never reach them.
    QMap<QString, QString> elsewhere;
    for (const char* key : {"www", "videoInfo", "albumInfo", "recommend", "account", "vip", "resource", "static",
                            "convert", "update", "crash", "appStore", "feedback", "stats", "playRecord",
                            "playRecordAnonymous", "favourite", "favouriteAnonymous", "subscription", "suggest"}) {
        elsewhere.insert(key, QStringLiteral("http://%1.example.test").arg(QString::fromLatin1(key).toLower()));
    }
    ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath(), elsewhere));
    ServiceConfig::instance().reload();
    config = AccountSettings::fromServiceConfig();
    config.publicKeyPem = accountSim->publicKeyPem();
    session = std::make_unique<SignInSession>(*settings, *credentials, *accounts, config);
    session->setDelayedRunner([](int, std::function<void()> job) { job(); });
    RecordingProxy proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    RecordingProxyFactory::proxyPort = proxy.serverPort();
    auto* recorder = new RecordingProxyFactory;
    RecordingProxyFactory::urls.clear();
    QNetworkProxyFactory::setApplicationProxyFactory(recorder);

    auto recorded = [] {
        std::lock_guard lock(RecordingProxyFactory::mutex);
        return RecordingProxyFactory::urls;
    };
    auto sentTo = [&](const QString& path) {
        for (const QUrl& url : recorded()) {
            if (url.path() == path) return true;
        }
        return false;
    };
    // A remembered cookie checked at start-up, a password sign-in, a
    // session's user information and a registration.
    settings->setItemValue(QString("1"), "ISAUTOLOGIN");
    autoLoginEnabled = true;
    credentials->storeCookie(kCookie);
    session->loadRememberedSession();
    session->checkRememberedCookie();
    ASSERT_TRUE(waitFor([&] { return sentTo("/apis/user/authlogin.action"); }));
    auto view = makeView();
    view->controlTextDidChange(LVC::LoginAccount, "private@ravlo.com");
    view->controlTextDidChange(LVC::LoginPassword, "goodpass1");
    view->loginArrowClicked();
    auto user = std::make_shared<CurrentUserInfo>();
    user->setAuthcookie(kCookie);
    setCurrentUser(user);
    isSignedIn = true;
    session->fetchInfoByAuthcookie();
    auto registration = std::make_unique<LVC>(LVC::RegisterWindowType, config,
                                              LoginIdentity{"device-1", std::nullopt, std::nullopt}, session.get(),
                                              accounts.get());
    registration->controlTextDidChange(LVC::RegisterAccount, "13900000077");
    registration->controlTextDidChange(LVC::RegisterPassword, "a7c9e1gk");
    registration->controlTextDidChange(LVC::SmsCode, SimAccountModule::kSmsCode);
    registration->registerAction();
    // The signed-in play records and favourites.
    PlayRecordEngine records;
    records.uploadPlayRecord("1001", 30.f, QDateTime::currentDateTime(), true);
    records.getRecentlyPlayRecordByFlag(0, true);
    records.deleteSinglePlayRecord("1001");
    records.deleteAllPlayRecord();
    FavouriteEngine favourites;
    FavouriteItem item;
    item.subKey = 7;
    favourites.getAllSubscriptions({}, {});
    favourites.unSubscribe(item, {}, {});
    favourites.deleteAllSubscriptions({}, {});

    const QStringList paths{"/apis/reglogin/pc_login.action", "/apis/user/authlogin.action", "/apis/user/info.action",
                            "/apis/reglogin/pc_cellphone_reg.action", "/apis/velmrc/setrc", "/apis/velmrc/getrc",
                            "/apis/velmrc/delrc", "/apis/velmrc/delall", "/apis/velmrc/getqd",
                            "/dingyue/api/unsubscribe.action", "/apis/watchlater/deleteAllSubscriptions.action"};
    EXPECT_TRUE(waitFor([&] {
        for (const QString& path : paths) {
            if (!sentTo(path)) return false;
        }
        return true;
    }, 10000));
    for (const QUrl& url : recorded()) {
        if (!paths.contains(url.path())) continue;
        EXPECT_EQ(url.scheme(), "https") << url.toString(QUrl::RemoveQuery).toStdString();
        EXPECT_TRUE(url.host().endsWith(".example.test")) << url.host().toStdString();
    }
    for (const QString& path : paths) EXPECT_TRUE(sentTo(path)) << path.toStdString() << " not sent";
    // Whatever went in the clear holds the cookie in none of its forms.
    ASSERT_TRUE(waitFor([&] { return !proxy.requests.isEmpty(); }));
    const QByteArray forms[] = {kCookie.toUtf8(), ServiceConfig::percentEncoded(kCookie).toUtf8(),
                                QUrl::toPercentEncoding(kCookie)};
    for (const QByteArray& request : proxy.requests) {
        if (request.startsWith("CONNECT ")) continue;
        for (const QByteArray& form : forms) EXPECT_FALSE(request.contains(form)) << request.toStdString();
    }
    RecordingProxyFactory::proxyPort = 9;
    RecordingProxyFactory::urls.clear();
}

TEST_F(PrivacyTest, NoLogLineOfASignedInSessionHoldsTheCookie) {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    LogCapture log;
    // Started with a remembered cookie, checked with the service.
    settings->setItemValue(QString("1"), "ISAUTOLOGIN");
    credentials->storeCookie(kCookie);
    session->loadRememberedSession();
    session->checkRememberedCookie();
    ASSERT_TRUE(waitFor([&] { return krelLogins == 1; }));
    // Its information fetched again and applied before the sign-out, so its
    // reply is neither in flight nor counted with the next session's.
    session->fetchInfoByAuthcookie();
    ASSERT_TRUE(waitFor([&] { return krelLogins == 2; }));
    ASSERT_EQ(sim.requestsTo("/apis/user/info.action").size(), 2);
    session->logout();
    ASSERT_FALSE(isSignedIn.load());
    // Signed in again with the password.
    auto view = makeView();
    QObject receiver;
    int signIns = 0;
    NotificationCenter::defaultCenter().addObserver("LOGINSUCCESS", &receiver, [&](const Notification&) { ++signIns; });
    view->controlTextDidChange(LVC::LoginAccount, "private@ravlo.com");
    view->controlTextDidChange(LVC::LoginPassword, "goodpass1");
    view->loginArrowClicked();
    ASSERT_TRUE(waitFor([&] { return isSignedIn.load() && krelLogins == 3; }));
    ASSERT_EQ(sim.requestsTo("/apis/user/info.action").size(), 3);
    waitForRepliesSoFar();
    session->logout();
    session->waitForStoreWrites();
    QLoggingCategory::setFilterRules(QString());

    EXPECT_EQ(signIns, 1);
    EXPECT_GT(log.lines().size(), 0);
    for (const QString& form : {kCookie, ServiceConfig::percentEncoded(kCookie),
                                QString::fromLatin1(QUrl::toPercentEncoding(kCookie))}) {
        for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(form)) << line.toStdString();
    }
}
