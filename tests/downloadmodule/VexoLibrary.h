#pragma once

// The download module as the application binds it: dlopen, then the three
// exported functions by name. Nothing else of the library is linked.

#include "downloadmodule/IVELDDownloader.h"

#include <dlfcn.h>

#include <cstring>

#include <string>

// The client ids the application passes, with the statistics sent to
// `statDomain` ("host:port").
inline VELDEnvironment_ clientEnvironment(const char* statDomain) {
    VELDEnvironment_ env;
    env.pf = 1;
    env.p = 11;
    env.p1 = 115;
    std::strncpy(env.stat_domain, statDomain, sizeof env.stat_domain - 1);
    return env;
}

class VexoLibrary {
public:
    explicit VexoLibrary(const char* path = VEXO_LIBRARY_PATH) {
        m_handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            m_error = dlerror();
            return;
        }
        init = reinterpret_cast<InitVELDDownloaderCreatorFn>(dlsym(m_handle, "InitVELDDownloaderCreator"));
        destroy = reinterpret_cast<DestroyVELDDownloaderCreatorFn>(dlsym(m_handle, "DestroyVELDDownloaderCreator"));
        version = reinterpret_cast<GetVexoVersionFn>(dlsym(m_handle, "GetVexoVersion"));
        if (!init || !destroy || !version) m_error = "a function is missing";
    }
    ~VexoLibrary() {
        if (m_handle) dlclose(m_handle);
    }
    VexoLibrary(const VexoLibrary&) = delete;
    VexoLibrary& operator=(const VexoLibrary&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    void* handle() const { return m_handle; }

    InitVELDDownloaderCreatorFn init = nullptr;
    DestroyVELDDownloaderCreatorFn destroy = nullptr;
    GetVexoVersionFn version = nullptr;

private:
    void* m_handle = nullptr;
    std::string m_error;
};
