#pragma once

// The task factory: the registry of tasks, the worker thread and the pool of
// three HTTP threads they share.

#include "downloadmodule/CVELDServices.h"
#include "downloadmodule/CVELDWorker.h"
#include "downloadmodule/IVELDDownloader.h"
#include "engines/nelvar/NelvarThreadPool.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class CVELDDownloaderTask;

class CVELDDownloaderCreator final : public IVELDDownloaderCreator {
public:
    static constexpr int kHttpThreads = 3;

    CVELDDownloaderCreator(const nelvar::CSettings& settings, const std::string& statDomain);
    // Stops every task, then ends the pool and the worker.
    ~CVELDDownloaderCreator() override;

    IVELDDownloaderTask* CreateTask(const char* albumid, const char* tvid, const char* vid, const char* file_path,
                                    const char* user_uuid, const char* passport_id, const char* passport_cookie,
                                    const char* kwpid, bool vip, bool force_curl) override;
    IVELDDownloaderTask* CreateTask(const char* url, const char* file_path, const char* kwpid) override;
    bool DestroryTask(IVELDDownloaderTask* task) override;

    void Post(std::function<void()> work) { m_worker->Post(std::move(work)); }
    bool IsWorkerThread() const { return m_worker && m_worker->IsWorkerThread(); }
    void Submit(std::function<void()> job) { m_pool->Submit(std::move(job)); }
    const CVELDServices& Services() const { return m_services; }
    // A registered task by id, on the worker thread; null once destroyed.
    CVELDDownloaderTask* Find(uint64_t id);

private:
    void tick();

    CVELDServices m_services;
    std::mutex m_mutex;  // the registry
    std::map<uint64_t, std::unique_ptr<CVELDDownloaderTask>> m_tasks;
    uint64_t m_nextId = 1;
    std::unique_ptr<nelvar::CThreadPool> m_pool;
    std::unique_ptr<CVELDWorker> m_worker;
};
