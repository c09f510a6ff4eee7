/*
 * Builds a sign-in session on its own settings, cookie file and account list under the test home,
 * and gives tests a countdown they drive by hand. SetUp first resets the process-wide sign-in
 * state, then creates the stores, and last the session that is constructed from them. The hooks
 * only append to lists or raise counters in the fixture, so a test acts on the session and
 * afterwards compares those records. TearDown takes the session down before anything else.
 * ManualCountdown keeps its data in a shared State, which a test can still read after giving the
 * countdown away.
 */
#pragma once

// A session over the simulator: the settings file and the cookie file in the
// test home, the remembered accounts, and hooks that record what the session
// asked of the rest of the program.

#include "account/AccountCountdown.h"
#include "account/AccountSettings.h"
#include "account/CredentialStore.h"
#include "account/SignInSession.h"
#include "account/UserInfoManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/DataStorage.h"
#include "foundation/UserInfo.h"
#include "tests/support/SimAccountModule.h"
#include "tests/support/SimulatorFixture.h"

#include <QJsonArray>
#include <QStringList>

class AccountTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the simulator would be used half set up.
        if (HasFatalFailure()) return;
        accountSim = dynamic_cast<SimAccountModule*>(sim.module("account"));
        ASSERT_NE(accountSim, nullptr);
        // These globals outlive a test, so whatever an earlier one left is replaced before the
        // session is constructed.
        setCurrentUser(std::make_shared<CurrentUserInfo>());
        isSignedIn = false;
        autoLoginEnabled = false;
        isUpgradedFromPre420 = false;
        settings = std::make_unique<DataStorage>(home.appSupportPath() + "appData.plist");
        credentials = std::make_unique<FileCredentialStore>(home.appSupportPath() + "authcookie");
        accounts = std::make_unique<UserInfoManager>(*settings, home.appSupportPath() + "download/");
        config = AccountSettings::fromServiceConfig();
        session = std::make_unique<SignInSession>(*settings, *credentials, *accounts, config);
        // Runs delayed jobs at once on the caller's stack and ignores the delay, so no test has to
        // sit one out.
        session->setDelayedRunner([](int, std::function<void()> job) { job(); });
        SessionHooks hooks;
        hooks.callPage = [this](const QString& f, const QVariantList& args) {
            // Only the first argument is kept: a call of f with "x" is recorded as "f(x)", and one
            // without arguments as plain "f".
            pageCalls << (args.isEmpty() ? f : f + "(" + args.first().toString() + ")");
        };
        hooks.showLoginWindowFrom = [this](const QString& source) { loginWindowsShown << source; };
        hooks.judgeAccount = [this](int kind) { accountChecks << kind; };
        hooks.sendLoginLog = [this](const QString& from, const QString& type) { loginLogs << from + "/" + type; };
        hooks.closeLoginWindow = [this] { ++loginWindowsClosed; };
        hooks.loginKrel = [this] { ++krelLogins; };
        session->setHooks(hooks);
    }
    void TearDown() override {
        session.reset();
        setCurrentUser(nullptr);
        isSignedIn = false;
        autoLoginEnabled = false;
        SimulatorTest::TearDown();
    }
    // Waits for the session's pending store writes first; reading straight away could still find
    // the previous cookie.
    std::optional<QString> storedCookie() {
        session->waitForStoreWrites();
        return credentials->readCookie();
    }
    // Tells a missing user, "<no user>", from a user without a cookie, which gives an empty
    // string.
    QString cookie() const {
        const auto user = currentUser();
        return user ? user->authcookie().value_or(QString()) : QString("<no user>");
    }

    SimAccountModule* accountSim = nullptr;
    std::unique_ptr<DataStorage> settings;
    std::unique_ptr<FileCredentialStore> credentials;
    std::unique_ptr<UserInfoManager> accounts;
    AccountSettings config;
    std::unique_ptr<SignInSession> session;
    QStringList pageCalls;
    QStringList loginWindowsShown;
    QList<int> accountChecks;
    QStringList loginLogs;
    int loginWindowsClosed = 0;
    int krelLogins = 0;
};

// A countdown the test ticks itself.
class ManualCountdown : public AccountCountdown {
public:
    struct State {
        int started = 0;
        int seconds = 0;
        bool running = false;
        std::function<void(int)> tick;
    };
    explicit ManualCountdown(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void startTimer(int seconds, std::function<void(int)> tick) override {
        ++m_state->started;
        m_state->seconds = seconds;
        m_state->running = true;
        m_state->tick = std::move(tick);
    }
    // Only the flag drops. The stored callback remains, so a test can look at running without
    // losing tick.
    void cancelTimer() override { m_state->running = false; }
    bool isRunning() const override { return m_state->running; }

private:
    std::shared_ptr<State> m_state;
};
