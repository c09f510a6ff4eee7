// The session's privacy rules held against everything it sends and logs: a
// request carrying the cookie or a password goes over https to a service on
// another machine, and no log line of a signed-in session holds the cookie.
#include "AccountFixture.h"

#include "account/LoginViewController.h"
#include "foundation/ServiceConfig.h"
#include "platform/NotificationCenter.h"
#include "tests/support/LogCapture.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkProxyFactory>
#include <QTest>

#include <mutex>

namespace {

using LVC = LoginViewController;

// Records the address of every request for another host and sends it to a
// closed local port, as the tests' own factory does, so nothing leaves the machine.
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
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9)};
    }
    static inline std::mutex mutex;
    static inline QList<QUrl> urls;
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

TEST_F(PrivacyTest, RequestsWithTheCookieOrAPasswordGoOverHttpsToAServiceElsewhere) {
    // The account service on a host name of its own; the requests never reach it.
    ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath(),
                                   {{"account", "http://passport.example.test"}}));
    ServiceConfig::instance().reload();
    config = AccountSettings::fromServiceConfig();
    config.publicKeyPem = accountSim->publicKeyPem();
    session = std::make_unique<SignInSession>(*settings, *credentials, *accounts, config);
    session->setDelayedRunner([](int, std::function<void()> job) { job(); });
    auto* recorder = new RecordingProxyFactory;
    RecordingProxyFactory::urls.clear();
    QNetworkProxyFactory::setApplicationProxyFactory(recorder);

    auto recorded = [] {
        std::lock_guard lock(RecordingProxyFactory::mutex);
        return RecordingProxyFactory::urls;
    };
    // A remembered cookie checked at start-up, a password sign-in, a
    // session's user information and a registration.
    settings->setItemValue(QString("1"), "ISAUTOLOGIN");
    autoLoginEnabled = true;
    credentials->storeCookie(kCookie);
    session->loadRememberedSession();
    session->checkRememberedCookie();
    ASSERT_TRUE(waitFor([&] {
        for (const QUrl& url : recorded()) {
            if (url.path() == "/apis/user/authlogin.action") return true;
        }
        return false;
    }));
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

    auto carries = [](const QUrl& url) {
        const QString query = url.query(QUrl::FullyDecoded);
        return query.contains(kCookie) || url.path().contains("/reglogin/");
    };
    EXPECT_TRUE(waitFor([&] {
        int n = 0;
        for (const QUrl& url : recorded()) n += carries(url) ? 1 : 0;
        return n >= 4;
    }, 10000));
    QStringList carrying;
    for (const QUrl& url : recorded()) {
        if (!carries(url)) continue;
        carrying << url.path();
        EXPECT_EQ(url.scheme(), "https") << url.toString(QUrl::RemoveQuery).toStdString();
        EXPECT_EQ(url.host(), "passport.example.test");
    }
    for (const char* path : {"/apis/reglogin/pc_login.action", "/apis/user/authlogin.action", "/apis/user/info.action",
                             "/apis/reglogin/pc_cellphone_reg.action"}) {
        EXPECT_TRUE(carrying.contains(QString::fromLatin1(path))) << path << " not sent: " << carrying.join(' ').toStdString();
    }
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
    QTest::qWait(100);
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
