#pragma once

#include "downloadmodule/IVELDDownloader.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class SerialQueue;

// The download module library, opened with dlopen and bound by its three
// exported names, and the one thread every call into it is made from: the
// library's `Stop` and `RegisterTaskCallback` wait for its worker, so they
// run neither on the main thread nor on the library's own thread.
class VexoBinding {
public:
    // `libraryPath`: the library file; opened at the first use.
    explicit VexoBinding(QString libraryPath);
    ~VexoBinding();
    VexoBinding(const VexoBinding&) = delete;
    VexoBinding& operator=(const VexoBinding&) = delete;

    // Where the program looks for the library: beside its own library folder.
    static QString defaultLibraryPath();

    // Opens the library when needed; false (logged once) when it cannot.
    bool load();
    QString loadError() const;
    // The version text; empty when the library cannot be loaded. Starts no factory.
    QString version();

    // The task factory, made at the first call (one call at a time); null
    // when the library or the factory cannot be had (the next call tries again).
    IVELDDownloaderCreator* creator();
    bool hasCreator() const;
    // Releases the factory (DestroyVELDDownloaderCreator); nothing without one.
    void releaseCreator();
    // Counts the factories released; tasks of an earlier one are gone with it.
    int generation() const;

    // Runs `job` on the calling thread of the library, in order.
    void post(std::function<void()> job);
    // Waits until what was posted so far has run.
    bool waitIdle(int timeoutMs = -1);

    // The environment the factory is made with; tests point the statistics
    // at the simulator.
    void setEnvironment(const VELDEnvironment_& env);

private:
    QString m_path;
    mutable std::mutex m_mutex;
    void* m_handle = nullptr;
    bool m_loadTried = false;
    QString m_error;
    InitVELDDownloaderCreatorFn m_init = nullptr;
    DestroyVELDDownloaderCreatorFn m_destroy = nullptr;
    GetVexoVersionFn m_version = nullptr;
    IVELDDownloaderCreator* m_creator = nullptr;
    int m_generation = 0;
    VELDEnvironment_ m_env;
    std::unique_ptr<SerialQueue> m_queue;
};
