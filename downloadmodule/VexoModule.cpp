// The three exported functions: the process-wide factory, counted under one lock.
#include "downloadmodule/CVELDDownloaderCreator.h"
#include "downloadmodule/IVELDDownloader.h"
#include "engines/nelvar/NelvarHttp.h"
#include "engines/nelvar/NelvarLog.h"
#include "engines/nelvar/NelvarP2P.h"
#include "engines/nelvar/NelvarSettings.h"

#include <cstring>
#include <mutex>

namespace {

std::mutex g_lock;
// Init calls not yet matched by a destroy; g_creator is non-null exactly while this is above 0.
int g_references = 0;
CVELDDownloaderCreator* g_creator = nullptr;
VELDEnvironment_ g_environment;

}  // namespace

extern "C" VEXO_EXPORT IVELDDownloaderCreator* InitVELDDownloaderCreator(const char*, void*, const char*,
                                                                        VELDEnvironment_ env) {
    std::lock_guard lock(g_lock);
    // Later calls replace this copy too, but only the call that finds the count at 0 builds the
    // factory from its values.
    g_environment = env;
    if (g_references == 0) {
        nelvar::LogStart(nelvar::LogLevel::Info);
        nelvar::HttpGlobalInit();
        nelvar::CSettings settings;
        settings.Load();
        settings.SetClient(env.pf, env.p, env.p1);
        nelvar::P2PStart(settings.ClientQuery().c_str());
        // The field may be filled to its last byte without a terminating zero, so the length is
        // bounded by the array.
        const std::string domain(g_environment.stat_domain,
                                 strnlen(g_environment.stat_domain, sizeof g_environment.stat_domain));
        g_creator = new CVELDDownloaderCreator(settings, domain);
        NV_LOG(Info, "vexo", "download module %s started", GetVexoVersion());
    }
    ++g_references;
    return g_creator;
}

extern "C" VEXO_EXPORT bool DestroyVELDDownloaderCreator() {
    std::lock_guard lock(g_lock);
    // A destroy without a matching init succeeds and keeps the count from going negative.
    if (g_references == 0) return true;
    if (--g_references == 0) {
        // Undone in reverse order of the start: the factory goes first and the log last, after the
        // line that still needs it.
        delete g_creator;
        g_creator = nullptr;
        nelvar::P2PStop();
        NV_LOG(Info, "vexo", "download module stopped");
        nelvar::LogStop();
    }
    return true;
}

extern "C" VEXO_EXPORT const char* GetVexoVersion() {
    static char version[60] = VEXO_VERSION;
    return version[0] ? version : "0.0.0.0";
}
