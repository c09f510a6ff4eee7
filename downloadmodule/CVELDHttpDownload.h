#pragma once

// One run of a segmented HTTP download, from a start to its completion, its
// failure or a stop, on a thread of the pool. It reports through the
// callbacks it is given (which post to the worker thread) and never touches
// the task object, so a task may be destroyed while a run winds down.

#include "downloadmodule/CVELDServices.h"
#include "engines/nelvar/NelvarSync.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace nelvar {
class CBlockWriter;
class CContainer;
class CSpeedLimiter;
}  // namespace nelvar

// What a task and its runs share; any thread reads it.
struct VELDTaskShared {
    VELDTaskParams params;
    std::atomic<uint64_t> total{0};
    std::atomic<uint64_t> position{0};      // bytes of completed segments plus the current one's
    std::atomic<uint32_t> dsLevel{1};
    std::atomic<uint32_t> userLevel{0};
    std::atomic<uint64_t> explicitLimit{0};  // bytes per second, 0: none
    std::atomic<uint64_t> levelOneLimit{300 * 1024};
    std::atomic<bool> memberToken{false};    // the token service granted this run's token
};

struct VELDRun {
    enum State { Queued, Running, Cancelled };
    explicit VELDRun(uint64_t generation) : generation(generation) {}
    const uint64_t generation;
    std::atomic<int> state{Queued};  // a queued run that is cancelled never runs
    std::atomic<bool> abort{false};
    nelvar::CEvent abortEvent;  // cuts backoff and pacing waits short
    nelvar::CEvent done;        // set when the run touches the files no more
    std::atomic<uint64_t> received{0};
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    void Abort() {
        abort = true;
        abortEvent.Set();
    }
    // From the pool thread as the run begins: false if it was cancelled while queued.
    bool Begin() {
        int expected = Queued;
        return state.compare_exchange_strong(expected, Running);
    }
    // True if the run was still queued: it never begins, and a running one is left alone.
    bool CancelIfQueued() {
        int expected = Queued;
        if (!state.compare_exchange_strong(expected, Cancelled)) return false;
        Abort();
        done.Set();
        return true;
    }
    // Aborts; true if the run was still queued, so it will never touch the files.
    bool Cancel() {
        if (CancelIfQueued()) return true;
        Abort();
        return false;
    }
};

struct VELDRunReports {
    std::function<void()> started;
    std::function<void()> progress;
    std::function<void()> complete;
    std::function<void(int)> error;
};

class CVELDHttpDownload {
public:
    static constexpr int kAttempts = 5;
    static constexpr std::chrono::milliseconds kBackoffBase{50};
    static constexpr int kStreams = 4;  // segments fetched at once
    static constexpr size_t kPacedReceiveBuffer = 16 * 1024;  // curl's own default

    CVELDHttpDownload(std::shared_ptr<VELDTaskShared> shared, std::shared_ptr<VELDRun> run,
                      const CVELDServices& services, VELDRunReports reports, std::string info);
    // Runs to the end, then sends the end statistics.
    void Run();

private:
    int download();
    // Fetches one segment into the container over `http`, its bytes through
    // the stream's `writer`, and checks its MD5.
    int fetchSegment(nelvar::CHttpClient& http, nelvar::CContainer& container, nelvar::CBlockWriter& writer,
                     uint64_t offset, const VELDSegment& segment, const std::string& key,
                     nelvar::CSpeedLimiter& limiter);
    bool backoff(int attempt);
    uint64_t effectiveLimit() const;
    // Hands the limiter the limit that holds now.
    void pace(nelvar::CSpeedLimiter& limiter);
    // Adds `more` bytes to the run's count and takes `less` off, then stores
    // it as the position.
    void count(uint64_t more, uint64_t less);

    std::shared_ptr<VELDTaskShared> m_shared;
    std::shared_ptr<VELDRun> m_run;
    const CVELDServices& m_services;
    VELDRunReports m_reports;
    nelvar::CHttpClient m_http;
    std::string m_token;
    std::optional<uint64_t> m_paced;  // the limit last handed to the limiter
    std::mutex m_paceMutex;           // the limiter and m_paced, shared by the streams
    std::mutex m_countMutex;  // m_counted and its stores into the position
    uint64_t m_counted = 0;   // bytes of the completed segments and of those under way
    const std::string m_info;  // sent with the statistics
};
