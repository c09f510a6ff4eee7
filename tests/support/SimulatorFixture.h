#pragma once

// A test home with the service simulator running and every service host
// pointed at it; the hosts file goes again after the test. Fixtures that add
// their own set-up call SetUp() first and stop on a fatal failure.

#include "foundation/ServiceConfig.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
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

    // Proves the moment has passed for a "nothing happened" check: the main
    // thread work queued so far has run, and every request asked so far has
    // its reply handed on. Replies are handed on in the order they finished,
    // so a marker sent once the queue is empty gets its reply after them all;
    // a request a handled reply asked for in turn is waited for the same way.
    void waitForRepliesSoFar() {
        do {
            bool queuedRan = false;
            dispatchMain([&queuedRan] { queuedRan = true; });
            ASSERT_TRUE(waitFor([&] { return queuedRan; }));
            ASSERT_TRUE(waitFor([] { return HttpClient::shared().operations().isEmpty(); }));
            bool markerDone = false;
            HttpClient::shared().send(HttpRequest::get(QUrl(sim.baseUrl() + "/marker")),
                                      [&markerDone](const HttpResponse&) { markerDone = true; });
            ASSERT_TRUE(waitFor([&] { return markerDone; }));
        } while (!HttpClient::shared().operations().isEmpty());
    }

    TestHome home;
    ServiceSimulator sim;
};
