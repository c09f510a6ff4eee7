#include "tests/support/SimModule.h"

namespace {

// The usage-statistics endpoint: GET "/b" with the event as its query. The
// service never reads anything back, so the reply is an empty 200; the
// simulator itself records every request. Tests make it fail with
// setReply("GET", "/b", ...) or by stopping the simulator.
class SimStatsModule : public SimModule {
public:
    const char* name() const override { return "stats"; }

    std::optional<SimReply> handle(const SimRequest& request, const SimContext&) override {
        if (request.path != QLatin1String("/b")) return std::nullopt;
        if (request.method != QLatin1String("GET") && request.method != QLatin1String("HEAD")) {
            return SimReply::text("Method Not Allowed", 405, "text/plain");
        }
        return SimReply::text(QByteArray(), 200, "text/plain");
    }
};

}  // namespace

std::unique_ptr<SimModule> makeSimStatsModule() { return std::make_unique<SimStatsModule>(); }
