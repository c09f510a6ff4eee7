#pragma once

// A test home with the service simulator running and every service host
// pointed at it; the hosts file goes again after the test. Fixtures that add
// their own set-up call SetUp() first and stop on a fatal failure.

#include "foundation/ServiceConfig.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath()));
        ServiceConfig::instance().reload();
        ASSERT_EQ(ServiceConfig::instance().host("albumInfo"), sim.baseUrl());
        sim.clearRequests();
    }
    void TearDown() override {
        QFile::remove(ServiceConfig::instance().userFilePath());
        ServiceConfig::instance().reload();
    }
    // The client source key as a query item.
    QString srcQuery() const {
        return "src=" + ServiceConfig::percentEncoded(ServiceConfig::instance().clientSourceKey());
    }

    TestHome home;
    ServiceSimulator sim;
};
