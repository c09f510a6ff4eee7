#pragma once

// A launch of the whole program in-process, against the simulator and a fresh
// home folder; each test is a run of its own and ends as the program's does.
#include "app/AppDelegate.h"
#include "engines/krelsdk/KrelPlayer.h"
#include "foundation/AlertHook.h"
#include "foundation/AppGlobals.h"
#include "foundation/DataStorage.h"
#include "foundation/KWIdentifier.h"
#include "foundation/ServiceConfig.h"
#include "foundation/UsageLogEvents.h"
#include "history/LocalVideoAccessor.h"
#include "logging/KWLog.h"
#include "platform/CrashReporter.h"
#include "tests/support/ProgramRuns.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath()));
        // Every test is a run of its own, whatever ran before it.
        beginProgramRun();
    }
    void TearDown() override {
        // The run ends as the program's does, so the engine module and the
        // crash recording do not outlive this home.
        delegate.applicationWillTerminate();
        setAlertPresenter({});
        CrashReporter::shared().disable();
        endProgramRun();
    }

    void launch() {
        delegate.setReachabilityProbeInterval(20);
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        // Nobody answers the alerts a run raises (a download added, ...):
        // they close at once, as by their close button. A test that looks at
        // one sets a presenter of its own.
        setAlertPresenter([](const AlertRequest&) { return kAlertCloseButton; });
    }

    bool waitForPage() { return waitFor([] { return isMainPageLoaded.load(); }, 30000); }

    TestHome home;
    ServiceSimulator sim;
    AppDelegate delegate;
};
