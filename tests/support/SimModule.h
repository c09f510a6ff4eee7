#pragma once

#include "tests/support/ServiceSimulator.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// What an endpoint module may read of the simulator.
struct SimContext {
    const QJsonObject& catalogue;
    QString baseUrl;
    QString clipsDir;
};

// The built-in endpoints of one service area. Modules are asked in order after
// the per-test replies and before the core endpoints; the first reply wins.
// A module keeps its own state (behind its own lock: requests arrive on the
// server's threads).
class SimModule {
public:
    virtual ~SimModule() = default;
    virtual const char* name() const = 0;
    virtual std::optional<SimReply> handle(const SimRequest& request, const SimContext& context) = 0;
};

// Every module, in the order they are asked (SimModules.cpp).
std::vector<std::unique_ptr<SimModule>> makeSimModules();
