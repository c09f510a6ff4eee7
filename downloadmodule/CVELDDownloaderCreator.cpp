/*
 * Creates, registers and destroys download tasks, and owns the worker thread and HTTP pool they
 * share. Callers get plain pointers while the registry keeps ownership. Tasks are looked up by id
 * in posted work and removed from the registry there, so a pointer obtained on the worker stays
 * good for the rest of that piece of work. The mutex guards the registry alone and is released
 * before a task is stopped or ticked.
 */
#include "downloadmodule/CVELDDownloaderCreator.h"

#include "downloadmodule/CVELDDownloaderTask.h"
#include "engines/nelvar/NelvarLog.h"
#include "engines/nelvar/NelvarP2P.h"

#include <cstring>
#include <vector>

namespace {
const char kModule[] = "vexo";
std::string text(const char* s) { return s ? s : ""; }
}  // namespace

// The worker is built last because its tick walks the registry, which must exist by then.
CVELDDownloaderCreator::CVELDDownloaderCreator(const nelvar::CSettings& settings, const std::string& statDomain)
    : m_services(settings, statDomain),
      m_pool(std::make_unique<nelvar::CThreadPool>(kHttpThreads)),
      m_worker(std::make_unique<CVELDWorker>([this] { tick(); })) {}

CVELDDownloaderCreator::~CVELDDownloaderCreator() {
    nelvar::CEvent stopped;
    // Stopping is worker business, so the destructor posts it and waits. The event can live on the
    // stack because the wait has no time limit.
    Post([this, &stopped] {
        std::vector<CVELDDownloaderTask*> tasks;
        {
            std::lock_guard lock(m_mutex);
            for (auto& [id, task] : m_tasks) tasks.push_back(task.get());
        }
        // The waiting runs go first: a running one that ends frees its thread
        // for the next in line.
        for (CVELDDownloaderTask* task : tasks) task->CancelQueuedOnWorker();
        // All runs wind down together, so the wait stays one run's, not one per task.
        for (CVELDDownloaderTask* task : tasks) task->AbortOnWorker();
        // Stop type 0 leaves the downloaded files in place.
        for (CVELDDownloaderTask* task : tasks) task->StopOnWorker(0);
        stopped.Set();
    });
    stopped.Wait();
    // The runs post to the worker until they end, so the pool goes first.
    m_pool.reset();
    m_worker.reset();
    m_tasks.clear();
}

IVELDDownloaderTask* CVELDDownloaderCreator::CreateTask(const char* albumid, const char* tvid, const char* vid,
                                                        const char* file_path, const char* user_uuid,
                                                        const char* passport_id, const char* passport_cookie,
                                                        const char* kwpid, bool vip, bool force_curl) {
    // Without a P2P network every task is a segmented HTTP one, which needs a container path.
    if (!file_path || !std::strstr(file_path, ".rvf")) {
        NV_LOG(Error, kModule, "no task for a path without \".rvf\"");
        return nullptr;
    }
    if (!force_curl && !nelvar::P2PAvailable()) NV_LOG(Debug, kModule, "P2P unavailable: an HTTP task");
    VELDTaskParams params{text(albumid), text(tvid),        text(vid),             text(file_path),
                          text(user_uuid), text(passport_id), text(passport_cookie), text(kwpid),
                          vip};
    // One lock covers both taking the id and inserting the task, so ids stay unique when several
    // threads create tasks.
    std::lock_guard lock(m_mutex);
    const uint64_t id = m_nextId++;
    auto task = std::make_unique<CVELDDownloaderTask>(*this, id, std::move(params));
    IVELDDownloaderTask* out = task.get();
    m_tasks.emplace(id, std::move(task));
    NV_LOG(Info, kModule, "task %llu created for tvid %s", (unsigned long long)id, tvid ? tvid : "");
    return out;
}

IVELDDownloaderTask* CVELDDownloaderCreator::CreateTask(const char*, const char*, const char*) {
    NV_LOG(Error, kModule, "address tasks need the P2P kernel, which has no network here");
    return nullptr;
}

bool CVELDDownloaderCreator::DestroryTask(IVELDDownloaderTask* task) {
    auto* ours = dynamic_cast<CVELDDownloaderTask*>(task);
    if (!ours) return false;
    const uint64_t id = ours->Id();
    // The call returns before the task is gone. The posted work carries the id, so if an earlier
    // request has already removed the task, it finds nothing and does nothing.
    Post([this, id] {
        // Declared before the lock, so it is destroyed after the lock is released: the task's
        // destructor runs outside the registry mutex.
        std::unique_ptr<CVELDDownloaderTask> gone;
        if (CVELDDownloaderTask* t = Find(id)) t->StopOnWorker(0);
        std::lock_guard lock(m_mutex);
        auto it = m_tasks.find(id);
        if (it != m_tasks.end()) {
            gone = std::move(it->second);
            m_tasks.erase(it);
        }
    });
    return true;
}

CVELDDownloaderTask* CVELDDownloaderCreator::Find(uint64_t id) {
    std::lock_guard lock(m_mutex);
    auto it = m_tasks.find(id);
    return it == m_tasks.end() ? nullptr : it->second.get();
}

void CVELDDownloaderCreator::tick() {
    std::vector<CVELDDownloaderTask*> tasks;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [id, task] : m_tasks) tasks.push_back(task.get());
    }
    // The tasks run without the mutex held, because a callback made from a tick may create another
    // task, which locks it again.
    for (CVELDDownloaderTask* task : tasks) task->Tick();
}
