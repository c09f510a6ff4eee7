/*
 * Gives every test its own storage and remembered accounts, then hands out login window
 * controllers wired to them. The fixture owns the windows and tests work through references.
 * Windows point at the account manager and the manager is built on the storage, so teardown frees
 * them in the reverse of setup, before the base class ends its part.
 */
#pragma once

// Login windows over real view controllers, the simulator's account service
// and remembered accounts in the test home.

#include "account/AccountSettings.h"
#include "account/LoginViewController.h"
#include "account/UserInfoManager.h"
#include "account/windows/LoginPanes.h"
#include "account/windows/LoginWindowController.h"
#include "foundation/DataStorage.h"
#include "tests/support/SimulatorFixture.h"

#include <memory>

class LoginWindowTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        if (HasFatalFailure()) return;
        // The flag is static, so a value left by an earlier test in the same process would carry
        // over.
        LoginPanes::setAccountTypedThisRun(false);
        storage = std::make_unique<DataStorage>(home.appSupportPath() + "appData.plist");
        accounts = std::make_unique<UserInfoManager>(*storage, home.appSupportPath() + "download/");
    }
    void TearDown() override {
        windows.clear();
        accounts.reset();
        storage.reset();
        SimulatorTest::TearDown();
    }
    LoginWindowController& makeWindow(int type = LoginViewController::LoginWindowType) {
        auto controller = std::make_unique<LoginViewController>(type, AccountSettings::fromServiceConfig(),
                                                                LoginIdentity{QStringLiteral("dev1"), {}, {}},
                                                                nullptr, accounts.get());
        windows.push_back(std::make_unique<LoginWindowController>(std::move(controller)));
        // The reference stays good when later calls grow the vector, since the controller itself
        // lives on the heap.
        LoginWindowController& w = *windows.back();
        w.setFlipDuration(0.05);
        w.setStripSlideMs(20);
        w.panes().setFaceSlideMs(20);
        return w;
    }
    void remember(const QStringList& names) {
        for (const QString& name : names) accounts->updateUserInfo(name, name + "-nick", std::nullopt);
    }

    std::unique_ptr<DataStorage> storage;
    std::unique_ptr<UserInfoManager> accounts;
    std::vector<std::unique_ptr<LoginWindowController>> windows;
};
