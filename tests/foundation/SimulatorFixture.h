#pragma once

// A test home with the service simulator running and every service host
// pointed at it; a fake usage logger that records the recommendation events.

#include "foundation/ServiceConfig.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/TestEnvironment.h"
#include "foundation/UsageLogEvents.h"

#include <QFile>
#include <QVariant>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <vector>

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
    QString srcQuery() const {
        return "src=" + ServiceConfig::percentEncoded(ServiceConfig::instance().clientSourceKey());
    }

    TestHome home;
    ServiceSimulator sim;
};

class RecordingUsageLog : public UsageLogEvents {
public:
    struct RecommendEvent {
        QVariant albumId;
        QString tvidList;
        QVariantMap attribute;
    };

    RecordingUsageLog() { usageLogEvents.store(this); }
    ~RecordingUsageLog() override { usageLogEvents.store(nullptr); }

    void sendStartupLog(const QString&) override {}
    void sendEnvironmentLog() override {}
    void sendJSCompleteLog(const QString&, const QString&) override {}
    void sendExitLog() override {}
    void sendCrashPingback() override {}
    void sendGetRecommendListLog(const QVariant& albumId, const QString& tvidList,
                                 const QVariantMap& attribute) override {
        recommendEvents.push_back({albumId, tvidList, attribute});
    }
    void sendAccountTipClickedLog(const QString&, const QString&) override {}

    std::vector<RecommendEvent> recommendEvents;
};
