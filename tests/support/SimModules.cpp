/*
 * Builds the list of endpoint modules from their factory functions, which are declared here by
 * hand. List order is the order of asking, so a path that two modules answer goes to the earlier
 * one.
 */
#include "tests/support/SimModule.h"

std::unique_ptr<SimModule> makeSimConfigModule();
std::unique_ptr<SimModule> makeSimVarietyModule();
std::unique_ptr<SimModule> makeSimUpdateModule();
std::unique_ptr<SimModule> makeSimCrashModule();
std::unique_ptr<SimModule> makeSimFeedbackModule();
std::unique_ptr<SimModule> makeSimStatsModule();
std::unique_ptr<SimModule> makeSimPlayRecordModule();
std::unique_ptr<SimModule> makeSimPlayerModule();
std::unique_ptr<SimModule> makeSimDownloadModule();
std::unique_ptr<SimModule> makeSimSuggestModule();
std::unique_ptr<SimModule> makeSimAdModule();
std::unique_ptr<SimModule> makeSimPageModule();
std::unique_ptr<SimModule> makeSimAccountModule();
std::unique_ptr<SimModule> makeSimQRCodeModule();

// Each service area adds its module here.
std::vector<std::unique_ptr<SimModule>> makeSimModules() {
    std::vector<std::unique_ptr<SimModule>> modules;
    // A new module needs its declaration above and its name in this list; all factories must share
    // one signature for the list to have a single element type. A factory that returns null is
    // skipped, so callers get no null entries.
    for (auto make : {makeSimConfigModule, makeSimVarietyModule, makeSimUpdateModule, makeSimCrashModule,
                      makeSimFeedbackModule, makeSimStatsModule, makeSimPlayRecordModule, makeSimPlayerModule,
                      makeSimDownloadModule, makeSimSuggestModule, makeSimAdModule, makeSimPageModule,
                      makeSimAccountModule, makeSimQRCodeModule}) {
        if (auto module = make()) modules.push_back(std::move(module));
    }
    return modules;
}
