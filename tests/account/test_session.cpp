// The signed-in session: membership, the start-up sign-in with the remembered
// cookie, what is remembered with and without auto-login, and sign-out.
#include "AccountFixture.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "tests/support/LogCapture.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSemaphore>

#include <atomic>

#include <sys/stat.h>

TEST(MembershipRule, VipTypeFromTheMembershipRecord) {
    struct Case {
        QJsonValue vipType, status, surplus;
        const char* expected;
    };
    // Types 1, 3 and 4 count, and only with status 1. An empty surplus is accepted for 1 and 3 but
    // not for 4; a surplus of 0 or one that is no number ends the membership. Numbers and their
    // text forms are read alike, and any other outcome is "0".
    const Case cases[] = {
        {"1", "1", "", "1"},   {"4", "1", "", "0"},  {"3", "1", "12", "3"}, {"1", "0", "30", "0"},
        {"1", "1", "0", "0"},  {"4", "1", "2", "4"}, {1, 1, 5, "1"},        {"3", "1", "", "3"},
        {"2", "1", "9", "0"},  {"1", "1", "x", "0"}, {QJsonValue::Null, "1", "3", "0"},
        {"1", QJsonValue::Undefined, "3", "0"},
    };
    for (const Case& c : cases) {
        QJsonObject record;
        // Undefined stands for a key left out of the record, while Null is inserted as a real JSON
        // null, so both forms of a missing value are tried.
        if (!c.vipType.isUndefined()) record.insert("vipType", c.vipType);
        if (!c.status.isUndefined()) record.insert("status", c.status);
        if (!c.surplus.isUndefined()) record.insert("surplus", c.surplus);
        SCOPED_TRACE(QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(SignInSession::vipTypeFor(record), QString(c.expected));
    }
}

TEST(MembershipRule, MemberFlagPostsItsChangeOnly) {
    int posts = 0;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver("VIP_STATUS_ISCHANGED", &receiver, [&](const Notification&) { ++posts; });
    CurrentUserInfo user;
    // Type and status come as text in one place and as a number in another, and both have to be
    // understood.
    const QJsonObject member{{"type", "1"}, {"status", 1}, {"vipType", "1"}, {"surplus", "3"}};
    const QJsonObject none{{"type", "0"}, {"status", "0"}};
    SignInSession::applyMembership(user, member);
    EXPECT_TRUE(user.isMember());
    EXPECT_EQ(user.vipStatus(), QString("1"));
    EXPECT_EQ(posts, 1);
    SignInSession::applyMembership(user, member);
    EXPECT_EQ(posts, 1) << "no change, no notice";
    SignInSession::applyMembership(user, none);
    EXPECT_FALSE(user.isMember());
    EXPECT_EQ(posts, 2);
    // The user is already no member, so nothing is posted. The status is still overwritten: this
    // record has none, and the "0" of the record before must not stay.
    SignInSession::applyMembership(user, QJsonObject{{"type", 0}});
    EXPECT_EQ(posts, 2);
    EXPECT_FALSE(user.vipStatus().has_value());
}

TEST(AccountAddresses, RequestsWithTheCookieGoToTheSecureHost) {
    struct Case {
        const char* configured;
        const char* secure;
    };
    // A plain http address turns into https and loses its port 80 and trailing slash. Loopback
    // addresses keep scheme and port, so a service on this machine can be used without TLS, and an
    // unset host stays empty.
    const Case cases[] = {
        {"http://passport.ravlo.com", "https://passport.ravlo.com"},
        {"http://passport.ravlo.com:80", "https://passport.ravlo.com"},
        {"https://passport.ravlo.com/", "https://passport.ravlo.com"},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
        {"http://localhost:8123", "http://localhost:8123"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(AccountSettings::secureHost(c.configured), QString(c.secure)) << c.configured;
}

TEST_F(AccountTest, UserInformationFillsTheUserAndKeepsWhatARecordLacks) {
    session->login({{"authcookie", "cookie-demo"}, {"isAutoLogin", "1"}, {"usertype", "0"}});
    // login() returns before the user's details are there. They come with a later reply, and
    // krelLogins rises once it has been applied.
    ASSERT_TRUE(waitFor([&] { return krelLogins == 1; }));
    const auto user = currentUser();
    EXPECT_EQ(user->nickName(), QString("演示用户"));
    EXPECT_EQ(user->account(), QString("demo@ravlo.com"));
    EXPECT_EQ(user->userId(), QString("1001"));
    EXPECT_EQ(user->vipType(), QString("1"));
    EXPECT_TRUE(user->isMember());
    EXPECT_EQ(user->phoneNumber(), QString("13800000001"));
    EXPECT_EQ(accountChecks, (QList<int>{1, 2}));
    EXPECT_EQ(accounts->currentUserInfo()->account(), QString("demo@ravlo.com"));

    struct Case {
        const char* name;
        QJsonObject data;
        std::optional<QString> phone;
    };
    // The cases run in this order on one user. A null or empty phone, or no userinfo at all, keeps
    // the number from the sign-in; a userinfo without the phone key clears it. That case has to
    // come last, since the others expect the number to be still there.
    const Case cases[] = {
        {"null phone", QJsonObject{{"userinfo", QJsonObject{{"user_name", "demo@ravlo.com"}, {"phone", QJsonValue::Null}}}},
         QString("13800000001")},
        {"empty phone", QJsonObject{{"userinfo", QJsonObject{{"user_name", "demo@ravlo.com"}, {"phone", ""}}}},
         QString("13800000001")},
        {"no membership record", QJsonObject{{"velm_vip_info", QJsonValue::Null}}, QString("13800000001")},
        {"missing phone", QJsonObject{{"userinfo", QJsonObject{{"user_name", "demo@ravlo.com"}}}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setReply("GET", "/apis/user/info.action", SimReply::envelope(c.data));
        // Each fetch adds one to the count, so waiting for before + 1 makes sure that this case's
        // reply is the one checked.
        const int before = krelLogins;
        session->fetchInfoByAuthcookie();
        ASSERT_TRUE(waitFor([&] { return krelLogins == before + 1; }));
        EXPECT_EQ(user->phoneNumber(), c.phone);
    }
    // The last reply carried no membership record either. The type falls back to "0", while the
    // member flag keeps the value it got at the sign-in.
    EXPECT_EQ(user->vipType(), QString("0")) << "an absent record: no membership type";
    EXPECT_TRUE(user->isMember()) << "an absent record leaves the member flag";
}

// One answer of the service to the remembered cookie. signedIn and remembered are separate because
// a refused cookie isn't always dropped: with P00104 nobody is signed in, yet the cookie stays
// stored.
struct StartupCase {
    const char* name;
    const char* cookie;
    bool passwordChanged;
    bool signedIn;
    bool remembered;
};

class StartupCookieTest : public AccountTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupCookieTest, TheRememberedCookieSignsInOrIsDropped) {
    const StartupCase& c = GetParam();
    if (c.passwordChanged) accountSim->setPasswordChanged(c.cookie);
    settings->setItemValue(QString("1"), "ISAUTOLOGIN");
    // Left by an older version in the settings file: it moves to the credential store.
    settings->setItemValue(QString(c.cookie), "AUTHCOOKIE");
    session->loadRememberedSession();
    EXPECT_TRUE(autoLoginEnabled);
    // Read off the GUI thread, then handed back to it.
    ASSERT_TRUE(waitFor([&] { return cookie() == QString(c.cookie); }));
    EXPECT_FALSE(settings->isItemValueExistsForKey("AUTHCOOKIE"));
    EXPECT_EQ(cookie(), QString(c.cookie));
    // Created only after the cookie has been read, so that it sees the outcome of the check and
    // not of the loading.
    QSignalSpy changed(session.get(), &SignInSession::sessionChanged);
    session->checkRememberedCookie();
    // sessionChanged comes after a refusal too, which lets one wait serve all three cases.
    ASSERT_TRUE(waitFor([&] { return changed.count() >= 1; }));
    EXPECT_EQ(isSignedIn.load(), c.signedIn);
    EXPECT_EQ(storedCookie().has_value(), c.remembered);
    if (c.signedIn) {
        ASSERT_TRUE(waitFor([&] { return krelLogins == 1; }));
        // The page is only handed the cookie here; a sign-in through login() calls clientLogin
        // first.
        EXPECT_EQ(pageCalls, QStringList{QString("setAuthCookie(%1)").arg(c.cookie)});
        EXPECT_EQ(loginLogs, QStringList{"1/0"});
        EXPECT_EQ(accountChecks, (QList<int>{1, 2}));
    } else {
        EXPECT_TRUE(pageCalls.isEmpty());
    }
    // Only a changed password turns auto-login off, in memory and in the settings, and brings up
    // the sign-in window. An unknown cookie shows no window.
    if (c.passwordChanged) {
        EXPECT_FALSE(autoLoginEnabled);
        EXPECT_EQ(settings->itemValueForKey("ISAUTOLOGIN"), QVariant(0));
        EXPECT_EQ(loginWindowsShown, QStringList{"1"});
    } else {
        EXPECT_TRUE(loginWindowsShown.isEmpty());
    }
    const auto requests = sim.requestsTo("/apis/user/authlogin.action");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().params.value("authcookie"), QString(c.cookie));
}

// The service's codes become the test names, so they must be unique and made of letters, digits
// and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Codes, StartupCookieTest,
                         ::testing::Values(StartupCase{"A00000", "cookie-demo", false, true, true},
                                           StartupCase{"P00104", "cookie-unknown", false, false, true},
                                           StartupCase{"A00005", "cookie-demo", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountTest, WithoutAutoLoginNoCookieIsUsedOrKept) {
    // Stored beforehand, so the test shows that loading without auto-login erases a cookie that is
    // already there, and doesn't merely skip it.
    credentials->storeCookie("cookie-demo");
    settings->setItemValue(0, "ISAUTOLOGIN");
    session->loadRememberedSession();
    EXPECT_FALSE(autoLoginEnabled);
    EXPECT_EQ(cookie(), QString());
    EXPECT_FALSE(storedCookie());
    session->checkRememberedCookie();
    // Gives a request sent by mistake time to arrive; without the wait the empty list would prove
    // nothing.
    waitForRepliesSoFar();
    EXPECT_TRUE(sim.requestsTo("/apis/user/authlogin.action").empty());
}

TEST_F(AccountTest, ASessionNotRememberedLeavesTheSettingsFileAloneWhenItHoldsNoOldCookie) {
    // Set before the file is opened, because this write would itself replace the file.
    settings->setItemValue(0, "ISAUTOLOGIN");
    // Every write replaces the file: the one opened here would lose its name.
    QFile original(settings->savePath());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const auto stillNamed = [&] {
        struct stat st {};
        // The open handle follows the file and not its name. Once another file has taken the name,
        // the link count of the old one drops to 0, so 1 means that nothing was rewritten.
        return ::fstat(original.handle(), &st) == 0 && st.st_nlink == 1;
    };
    ASSERT_TRUE(stillNamed());
    // Start-up and exit both run here, since either could write the settings.
    session->loadRememberedSession();
    session->applicationWillTerminate();
    EXPECT_TRUE(stillNamed()) << "the settings file was rewritten";
    EXPECT_EQ(settings->itemValueForKey("ISAUTOLOGIN"), QVariant(0));
}

// The owner-only file, counting what reaches it and noting where it is read;
// a read can be held back until the test lets it go.
class WatchedStore : public FileCredentialStore {
public:
    using FileCredentialStore::FileCredentialStore;
    // Notes the calling thread before it waits. A held read goes on after one permit or after two
    // seconds, so a forgotten release slows a test down but doesn't hang it.
    std::optional<QString> readCookie() override {
        ++reads;
        if (isMainThread()) readOnMainThread = true;
        if (holdReads) released.tryAcquire(1, 2000);
        return FileCredentialStore::readCookie();
    }
    bool storeCookie(const QString& cookie) override {
        ++stores;
        return FileCredentialStore::storeCookie(cookie);
    }
    // Goes past the override, so the test's own look at the file is neither counted nor held back.
    std::optional<QString> contents() { return FileCredentialStore::readCookie(); }

    // The counters and flags are atomic because the session reads the store on another thread
    // while the test looks at them.
    std::atomic<int> reads{0};
    std::atomic<int> stores{0};
    std::atomic<bool> readOnMainThread{false};
    std::atomic<bool> holdReads{false};
    QSemaphore released;
};

class WatchedStoreTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        if (HasFatalFailure()) return;
        watched = std::make_unique<WatchedStore>(home.appSupportPath() + "watched-authcookie");
        // The hooks have to be taken from the old session first, as the assignment below destroys
        // it. The new session then reports to the same test counters.
        const SessionHooks hooks = session->hooks();
        session = std::make_unique<SignInSession>(*settings, *watched, *accounts, config);
        // Runs delayed work at once, so the tests don't wait out the session's delays.
        session->setDelayedRunner([](int, std::function<void()> job) { job(); });
        session->setHooks(hooks);
    }
    void TearDown() override {
        // Lets go of any read still waiting, so that tearing down isn't held up by it. The pointer
        // is null when SetUp stopped early.
        if (watched) watched->released.release(100);
        AccountTest::TearDown();
    }
    std::unique_ptr<WatchedStore> watched;
};

TEST_F(WatchedStoreTest, WithoutAutoLoginACookieLeftInTheSettingsFileNeverReachesTheStore) {
    settings->setItemValue(0, "ISAUTOLOGIN");
    settings->setItemValue(QString("cookie-demo"), "AUTHCOOKIE");
    session->loadRememberedSession();
    // Any store write still under way is finished here; only then does a count of 0 mean that the
    // cookie never went there.
    session->waitForStoreWrites();
    EXPECT_FALSE(autoLoginEnabled);
    EXPECT_EQ(watched->stores.load(), 0);
    EXPECT_FALSE(QFileInfo::exists(watched->path()));
    EXPECT_FALSE(settings->isItemValueExistsForKey("AUTHCOOKIE"));
    waitForRepliesSoFar();
    EXPECT_EQ(cookie(), QString());
}

TEST_F(WatchedStoreTest, TheRememberedCookieIsReadOnceOffTheGuiThreadAndTheCheckWaitsForIt) {
    settings->setItemValue(QString("1"), "ISAUTOLOGIN");
    settings->setItemValue(QString("cookie-demo"), "AUTHCOOKIE");
    // Holding the read shows that loading returns while the cookie is still unknown. A read on the
    // GUI thread would block in loadRememberedSession and set readOnMainThread.
    watched->holdReads = true;
    session->loadRememberedSession();
    // Asked before the read is in: the check runs once it is.
    session->checkRememberedCookie();
    EXPECT_EQ(cookie(), QString());
    EXPECT_FALSE(watched->readOnMainThread.load());
    watched->released.release();
    ASSERT_TRUE(waitFor([] { return isSignedIn.load(); }));
    EXPECT_EQ(cookie(), QString("cookie-demo"));
    // Loading and checking share a single read: the check uses the cookie that loading brought in
    // and doesn't ask the store again.
    EXPECT_EQ(watched->reads.load(), 1);
    EXPECT_FALSE(watched->readOnMainThread.load());
    // The move into the store also happens off this thread and must be over before the file is
    // looked at.
    session->waitForStoreWrites();
    EXPECT_EQ(watched->contents(), QString("cookie-demo")) << "the old copy moved into the store";
    EXPECT_FALSE(settings->isItemValueExistsForKey("AUTHCOOKIE"));
    const auto requests = sim.requestsTo("/apis/user/authlogin.action");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().params.value("authcookie"), QString("cookie-demo"));
}

TEST_F(WatchedStoreTest, ASignInBeforeTheRememberedCookieIsInKeepsItsOwnCookie) {
    settings->setItemValue(QString("1"), "ISAUTOLOGIN");
    // Written past the override, so it isn't counted. It differs from the cookie of the sign-in
    // below, so the test can tell which of the two won.
    watched->FileCredentialStore::storeCookie("cookie-unknown");
    watched->holdReads = true;
    session->loadRememberedSession();
    session->checkRememberedCookie();
    // Signs in while the old cookie is still being read. When the read then ends, its value must
    // replace neither the session's cookie nor the stored one, and the waiting check must send
    // nothing.
    session->login({{"authcookie", "cookie-demo"}, {"isAutoLogin", "1"}});
    watched->released.release();
    ASSERT_TRUE(waitFor([&] { return krelLogins == 1; }));
    session->waitForStoreWrites();
    waitForRepliesSoFar();
    EXPECT_EQ(cookie(), QString("cookie-demo"));
    EXPECT_TRUE(isSignedIn);
    EXPECT_TRUE(sim.requestsTo("/apis/user/authlogin.action").empty());
    EXPECT_EQ(watched->contents(), QString("cookie-demo"));
}

// The choice is kept as a QVariant because it may arrive as text or as a number; an invalid one
// stands for a sign-in that doesn't mention auto-login.
struct RememberCase {
    const char* name;
    QVariant isAutoLogin;
    bool remembered;
};

class RememberTest : public AccountTest, public ::testing::WithParamInterface<RememberCase> {};

TEST_P(RememberTest, TheCookieIsKeptOnlyWithAutoLoginAndExitClearsTheRest) {
    const RememberCase& c = GetParam();
    // A cookie is already stored, so a sign-in that isn't to be remembered has to erase it, and
    // not just refrain from storing its own.
    credentials->storeCookie("cookie-of-an-earlier-session");
    QVariantMap info{{"authcookie", "cookie-demo"}, {"usertype", "0"}};
    if (c.isAutoLogin.isValid()) info.insert("isAutoLogin", c.isAutoLogin);
    session->login(info);
    EXPECT_TRUE(isSignedIn);
    EXPECT_EQ(cookie(), QString("cookie-demo"));
    // The setting keeps the type it was given, text or number. With the key absent, nothing is
    // stored and both sides are invalid.
    EXPECT_EQ(settings->itemValueForKey("ISAUTOLOGIN"), c.isAutoLogin);
    EXPECT_EQ(storedCookie(), c.remembered ? std::optional<QString>("cookie-demo") : std::nullopt);
    EXPECT_EQ(pageCalls, (QStringList{"clientLogin", "setAuthCookie(cookie-demo)"}));
    EXPECT_EQ(loginWindowsClosed, 1);

    // From here on only what the exit does is counted.
    pageCalls.clear();
    // Put back to see what the exit does with a copy in the settings file: it stays with a
    // remembered session and is removed otherwise.
    settings->setItemValue(QString("cookie-demo"), "AUTHCOOKIE");
    session->applicationWillTerminate();
    EXPECT_EQ(credentials->readCookie().has_value(), c.remembered);
    EXPECT_EQ(settings->isItemValueExistsForKey("AUTHCOOKIE"), c.remembered);
    // The empty argument takes the cookie away from the page, which happens only when the session
    // isn't to be remembered.
    EXPECT_EQ(pageCalls, c.remembered ? QStringList() : QStringList{"setAuthCookie()"});
}

INSTANTIATE_TEST_SUITE_P(Choices, RememberTest,
                         ::testing::Values(RememberCase{"text1", QString("1"), true},
                                           RememberCase{"number1", 1, true},
                                           RememberCase{"text0", QString("0"), false},
                                           RememberCase{"absent", QVariant(), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountTest, TheCookieNeverReachesTheLogAndTravelsEncoded) {
    SimAccountModule::Account odd;
    odd.name = "odd@x.com";
    odd.password = "goodpass1";
    // Sent as it is, the & would end the parameter and the + would be read as a space, so the
    // service gets this value back only if it was percent-encoded.
    odd.cookie = "c+k/=& y";
    odd.uid = "77";
    accountSim->addAccount(odd);
    LogCapture log;
    settings->setItemValue(QString("1"), "ISAUTOLOGIN");
    credentials->storeCookie(odd.cookie);
    session->loadRememberedSession();
    session->checkRememberedCookie();
    ASSERT_TRUE(waitFor([&] { return krelLogins == 1; }));
    // Signs in with the same cookie a second time, so the log covers the password way in as well
    // as the start-up check.
    session->login({{"authcookie", odd.cookie}, {"isAutoLogin", "1"}});
    ASSERT_TRUE(waitFor([&] { return krelLogins == 2; }));
    EXPECT_FALSE(log.contains(odd.cookie));
    EXPECT_FALSE(log.contains(ServiceConfig::percentEncoded(odd.cookie)));
    for (const char* path : {"/apis/user/authlogin.action", "/apis/user/info.action"}) {
        const auto requests = sim.requestsTo(path);
        // With no request at all the loop below would pass without checking anything.
        ASSERT_FALSE(requests.empty()) << path;
        for (const SimRequest& r : requests) EXPECT_EQ(r.params.value("authcookie"), odd.cookie) << path;
    }
}

TEST_F(AccountTest, SignOutForgetsTheSessionAndLowersAMembersQuality) {
    // Quality 5 is lowered to 4 when a member signs out, so the test needs both this setting and
    // the member flag asserted below.
    setDownloadSettings(QVariantMap{{"downloadBitStream", 5}});
    session->login({{"authcookie", "cookie-demo"}, {"isAutoLogin", "1"}});
    ASSERT_TRUE(waitFor([&] { return krelLogins == 1; }));
    ASSERT_TRUE(currentUser()->isMember());
    pageCalls.clear();
    session->logout();
    EXPECT_FALSE(currentUser());
    EXPECT_FALSE(isSignedIn);
    EXPECT_EQ(settings->itemValueForKey("ISAUTOLOGIN"), QVariant(0));
    EXPECT_FALSE(storedCookie());
    // The page loses the cookie before it hears of the sign-out, the reverse of the sign-in, where
    // clientLogin comes first.
    EXPECT_EQ(pageCalls, (QStringList{"setAuthCookie()", "clientLogout"}));
    EXPECT_EQ(downloadSettings().value("downloadBitStream").toInt(), 4);
    // A reply of the ended session changes nothing.
    session->fetchInfoByAuthcookie();
    waitForRepliesSoFar();
    EXPECT_FALSE(currentUser());
    // Signing out again (the page may) still clears and tells the page.
    session->logout();
    // The calls weren't cleared in between, so 2 means one notice for each sign-out, even though
    // no user was left at the second.
    EXPECT_EQ(pageCalls.count("clientLogout"), 2);
}
