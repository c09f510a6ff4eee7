#pragma once

// A segmented HTTP download task. The application calls its interface from
// any thread; everything that changes the task runs on the library's worker
// thread, and each run of the download on a pool thread (CVELDHttpDownload).

#include "downloadmodule/CVELDHttpDownload.h"
#include "downloadmodule/IVELDDownloader.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class CVELDDownloaderCreator;

class CVELDDownloaderTask final : public IVELDDownloaderTask {
public:
    static constexpr long kWaitMs = 2000;

    CVELDDownloaderTask(CVELDDownloaderCreator& creator, uint64_t id, VELDTaskParams params);
    ~CVELDDownloaderTask() override;

    bool Start() override;
    bool Stop(uint32_t stop_type) override;
    bool RegisterTaskCallback(IVELDDownloaderTaskCallBack* callback) override;
    bool SetAddtionalInfo(const char* info) override;
    void GetSpeed(uint32_t* average, uint32_t* current) override;
    uint64_t GetFileSize() override;
    uint64_t GetDownloadSize() override;
    bool SetSpeedLimit(uint32_t kb_per_second) override;
    bool IsFileExist() override;
    bool DeleteDownloaderFile() override;
    bool RecreatCurlTask() override;
    int SetParam(const char* key, const char* value, uint32_t length) override;
    int GetParam(const char* key, char* value, uint32_t capacity) override;

    uint64_t Id() const { return m_id; }
    bool HasValidParams() const;

    // On the worker thread.
    void StopOnWorker(uint32_t stopType);
    void AbortOnWorker() {
        if (m_run) m_run->Cancel();
    }
    void CancelQueuedOnWorker() {
        if (m_run) m_run->CancelIfQueued();
    }
    void Tick();

private:
    enum class Report { Started, Progress, Complete, Error };
    void startOnWorker();
    void onReport(uint64_t generation, Report report, int code);
    void emit(Report report, int code);
    void registered(IVELDDownloaderTaskCallBack* callback);
    void releaseHeld();
    bool isCurrent(uint64_t generation) const { return m_run && m_run->generation == generation && m_running; }
    void deliver(const std::function<void(IVELDDownloaderTaskCallBack*)>& call);
    void reportProgress();
    void reportFinished();  // the completion a start found already there

    CVELDDownloaderCreator& m_creator;
    const uint64_t m_id;
    std::shared_ptr<VELDTaskShared> m_shared;

    // Worker thread only.
    std::shared_ptr<VELDRun> m_run;
    uint64_t m_generation = 0;
    std::atomic<bool> m_running{false};  // written on the worker thread
    bool m_finishedPending = false;
    // From a start until the registration that follows it, a run's reports
    // are held rather than lost, and go out in order once it arrives.
    bool m_awaitingCallback = false;
    std::vector<std::pair<Report, int>> m_held;
    uint64_t m_stops = 0;
    std::string m_info;
    uint64_t m_lastReceived = 0;
    std::chrono::steady_clock::time_point m_lastTick{};

    // `Stop` clears the callback from the caller's thread once its wait ends,
    // so it is read and called under this lock; recursive, since a callback
    // may call back into the task.
    std::recursive_mutex m_callbackMutex;
    IVELDDownloaderTaskCallBack* m_callback = nullptr;
    // Bumped by each `Stop` as it is called; a registration made before it
    // that reaches the worker only after it is dropped.
    std::atomic<uint64_t> m_callbackGeneration{0};

    std::atomic<uint32_t> m_speedAverage{0};
    std::atomic<uint32_t> m_speedCurrent{0};
};
