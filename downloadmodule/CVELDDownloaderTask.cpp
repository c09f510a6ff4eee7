/*
 * Runs one download from start to stop and passes its reports to the application's callback.
 * Start, Stop and registration post to the worker thread, where the run state lives; the transfer
 * itself is a job on the HTTP pool that posts its reports back. Each start has a new generation,
 * so reports of an earlier run can be told apart and dropped. Reports that arrive before a
 * callback is registered are held and then sent in order. The worker's tick measures speed and
 * sends progress.
 */
#include "downloadmodule/CVELDDownloaderTask.h"

#include "downloadmodule/CVELDDownloaderCreator.h"
#include "downloadmodule/CVELDWorker.h"
#include "engines/nelvar/NelvarContainer.h"
#include "engines/nelvar/NelvarLog.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {
const char kModule[] = "vexo";
// How long the worker waits for a stopped run to let go of its files.
constexpr long kRunEndWaitMs = 1500;
}  // namespace

// The state a transfer needs sits in a shared object, because a run that outlasts the wait in a
// stop may still be using it after the task is gone.
CVELDDownloaderTask::CVELDDownloaderTask(CVELDDownloaderCreator& creator, uint64_t id, VELDTaskParams params)
    : m_creator(creator), m_id(id), m_shared(std::make_shared<VELDTaskShared>()) {
    m_shared->params = std::move(params);
}

CVELDDownloaderTask::~CVELDDownloaderTask() = default;

bool CVELDDownloaderTask::HasValidParams() const {
    const VELDTaskParams& p = m_shared->params;
    if (p.albumid.empty() || p.tvid.empty() || p.vid.empty()) return false;
    // The files go beside P, in a folder the application made.
    const std::string& path = p.filePath;
    if (path.empty() || path.front() != '/' || path.find(".rvf") == std::string::npos) return false;
    // The trailing slash is kept: "/a/b/x.rvf" gives "/a/b/". A file directly under the root gives
    // "/", not an empty string.
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True means only that the parameters passed and the start was queued. Later failures arrive
// through the callback's OnError.
bool CVELDDownloaderTask::Start() {
    if (!HasValidParams()) {
        NV_LOG(Error, kModule, "task %llu has invalid parameters (albumid, tvid, vid or file path)",
               (unsigned long long)m_id);
        return false;
    }
    CVELDDownloaderCreator& creator = m_creator;
    const uint64_t id = m_id;
    // The id is looked up again on the worker because the task may have been destroyed while this
    // work was queued.
    creator.Post([&creator, id] {
        if (auto* task = creator.Find(id)) task->startOnWorker();
    });
    return true;
}

void CVELDDownloaderTask::startOnWorker() {
    // A second start during a run is ignored, which leaves the current run and its held reports
    // alone.
    if (m_running) return;
    // A run that a stop could not wait out still holds the files.
    if (m_run && !m_run->done.Wait(kRunEndWaitMs)) {
        NV_LOG(Warning, kModule, "task %llu: the last run has not ended; starting anyway", (unsigned long long)m_id);
    }
    m_run = std::make_shared<VELDRun>(++m_generation);
    m_running = true;
    m_awaitingCallback = true;
    m_held.clear();
    m_lastReceived = 0;
    m_lastTick = m_run->started;
    CVELDDownloaderCreator& creator = m_creator;
    const uint64_t id = m_id;
    const uint64_t generation = m_generation;
    // Called on a pool thread, this carries a report over to the worker. It holds the id and
    // generation instead of the task, so a late report finds either no task or a generation that
    // no longer matches.
    auto post = [&creator, id, generation](Report report, int code) {
        creator.Post([&creator, id, generation, report, code] {
            if (auto* task = creator.Find(id)) task->onReport(generation, report, code);
        });
    };
    // A stop that came after the last run finished its file hid the
    // completion; the finished file is not fetched again.
    nelvar::CContainer container(m_shared->params.filePath);
    if (const std::optional<uint64_t> size = container.FinishedOnlySize()) {
        // This run is never submitted to the pool, so it is cancelled here. Total and position are
        // set to the same size, so the progress sent with the completion reads as full.
        m_run->Cancel();
        m_shared->total = *size;
        m_shared->position = *size;
        // The application registers right after `Start`: the completion
        // waits for that registration, or at most for the next tick.
        m_finishedPending = true;
        return;
    }
    VELDRunReports reports{
        [post] { post(Report::Started, 0); },
        [post] { post(Report::Progress, 0); },
        [post] { post(Report::Complete, 0); },
        [post](int code) { post(Report::Error, code); },
    };
    // The job has its own references to the shared state and the run, and refers to neither the
    // task nor its fields. The services are borrowed from the creator, which ends the pool before
    // its own members go. The additional info is copied now, so a later change applies to the next
    // start.
    creator.Submit([shared = m_shared, run = m_run, &services = creator.Services(), reports, info = m_info] {
        CVELDHttpDownload(shared, run, services, reports, info).Run();
    });
}

void CVELDDownloaderTask::onReport(uint64_t generation, Report report, int code) {
    if (!isCurrent(generation)) return;  // from a run that was stopped
    // Cleared before the callback is told, so an application that reacts to the completion or
    // error by deleting the files is not refused as still running.
    if (report == Report::Complete || report == Report::Error) m_running = false;
    if (report == Report::Error) NV_LOG(Error, kModule, "task %llu failed: %d", (unsigned long long)m_id, code);
    bool unregistered = false;
    {
        std::lock_guard lock(m_callbackMutex);
        unregistered = !m_callback;
    }
    // A run can report before the application's registration that follows
    // `Start` arrives; what is held keeps its order.
    if ((m_awaitingCallback && unregistered) || !m_held.empty()) {
        // Progress is not kept, since it would be stale by then. The next tick or the completion
        // sends the current numbers.
        if (report != Report::Progress) m_held.emplace_back(report, code);
        return;
    }
    emit(report, code);
}

void CVELDDownloaderTask::emit(Report report, int code) {
    switch (report) {
    case Report::Started:
        deliver([this](IVELDDownloaderTaskCallBack* cb) { cb->OnStartTaskSuccess(this); });
        break;
    case Report::Progress: reportProgress(); break;
    case Report::Complete:
        // Ticks come at intervals, so the last one may have shown less than the whole file. The
        // final numbers go out before the completion.
        reportProgress();
        deliver([this](IVELDDownloaderTaskCallBack* cb) { cb->OnComplete(this); });
        break;
    case Report::Error:
        deliver([this, code](IVELDDownloaderTaskCallBack* cb) { cb->OnError(this, uint32_t(code)); });
        break;
    }
}

void CVELDDownloaderTask::registered(IVELDDownloaderTaskCallBack* callback) {
    {
        std::lock_guard lock(m_callbackMutex);
        m_callback = callback;
    }
    m_awaitingCallback = false;
}

void CVELDDownloaderTask::releaseHeld() {
    // The list is moved out first because a callback that stops the task clears m_held while this
    // loop is still running.
    const auto held = std::move(m_held);
    m_held.clear();
    // A callback that stops the task ends what its run still had to say.
    const uint64_t stops = m_stops;
    for (const auto& [report, code] : held) {
        if (m_stops != stops) return;
        emit(report, code);
    }
    // A start that found the file already finished has been waiting for this registration.
    reportFinished();
}

void CVELDDownloaderTask::deliver(const std::function<void(IVELDDownloaderTaskCallBack*)>& call) {
    // The mutex is held during the call. A Stop on another thread clears the pointer under the
    // same mutex, so it waits for a callback in progress and the application's object is not
    // dropped halfway through it.
    std::lock_guard lock(m_callbackMutex);
    if (m_callback) call(m_callback);
}

void CVELDDownloaderTask::reportProgress() {
    unsigned long long total = m_shared->total.load();
    unsigned long long position = m_shared->position.load();
    // A total of zero means the size is not known yet, so there is nothing to measure progress
    // against.
    if (total == 0) return;
    deliver([&](IVELDDownloaderTaskCallBack* cb) { cb->OnProcess(this, total, position); });
}

void CVELDDownloaderTask::reportFinished() {
    if (!m_finishedPending) return;
    // Both flags are cleared before the report, so a tick or registration that follows cannot send
    // the completion twice.
    m_finishedPending = false;
    m_running = false;
    emit(Report::Complete, 0);
}

void CVELDDownloaderTask::Tick() {
    // Sends a pending completion when no registration came before this tick.
    reportFinished();
    if (!m_running || !m_run) {
        m_speedAverage = 0;
        m_speedCurrent = 0;
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const uint64_t received = m_run->received.load();
    // A tick can come a few milliseconds after the start, when the first
    // chunk the limiter lets through would read as many times the limit: a
    // rate is taken over one tick at the least.
    const double shortest = std::chrono::duration<double>(CVELDWorker::kTick).count();
    const double sinceTick = std::max(shortest, std::chrono::duration<double>(now - m_lastTick).count());
    const double sinceStart = std::max(shortest, std::chrono::duration<double>(now - m_run->started).count());
    // Bytes per second since the last tick: 600000 new bytes in 2 seconds give 300000. The average
    // divides everything this run received by its whole age.
    m_speedCurrent = uint32_t(double(received - m_lastReceived) / sinceTick);
    m_speedAverage = uint32_t(double(received) / sinceStart);
    m_lastReceived = received;
    m_lastTick = now;
    reportProgress();
}

// Must run on the worker. The callback goes first, so nothing is delivered during the wait, and
// the files go last, after the run has had up to 1500 ms to let go of them. Type 0 keeps the files
// for a later start; other values remove them and reset the position.
void CVELDDownloaderTask::StopOnWorker(uint32_t stopType) {
    // A registration posted before the stop but run after it is dropped by
    // its generation; this clears one that ran before.
    {
        std::lock_guard lock(m_callbackMutex);
        m_callback = nullptr;
    }
    // The wait is needed only when Cancel returns false; otherwise there is no running job to wait
    // for.
    if (m_run && !m_run->Cancel()) {
        if (!m_run->done.Wait(kRunEndWaitMs)) {
            NV_LOG(Warning, kModule, "task %llu: its run did not end within %ld ms", (unsigned long long)m_id,
                   kRunEndWaitMs);
        }
    }
    m_running = false;
    m_finishedPending = false;
    m_awaitingCallback = false;
    m_held.clear();
    // Tells releaseHeld, which may be further up the call stack, that the reports it still has
    // belong to a stopped run.
    ++m_stops;
    m_speedAverage = 0;
    m_speedCurrent = 0;
    if (stopType != 0) {
        nelvar::CContainer(m_shared->params.filePath).RemoveAll();
        m_shared->position = 0;
    }
}

bool CVELDDownloaderTask::Stop(uint32_t stop_type) {
    // Raised on the calling thread before anything is posted, so a registration still in the queue
    // sees a different number when its turn comes.
    ++m_callbackGeneration;
    if (m_creator.IsWorkerThread()) {
        // Called from a callback: the worker is this thread, so stop at once.
        StopOnWorker(stop_type);
        std::lock_guard lock(m_callbackMutex);
        m_callback = nullptr;
        return true;
    }
    // The event is shared because the wait below can run out. The posted work may then set it
    // after this call has returned.
    auto done = std::make_shared<nelvar::CEvent>();
    CVELDDownloaderCreator& creator = m_creator;
    const uint64_t id = m_id;
    creator.Post([&creator, id, stop_type, done] {
        if (auto* task = creator.Find(id)) task->StopOnWorker(stop_type);
        done->Set();
    });
    done->Wait(kWaitMs);
    // Cleared here as well, in case the wait ran out before the worker got to the stop. When this
    // returns, the task no longer holds the callback.
    std::lock_guard lock(m_callbackMutex);
    m_callback = nullptr;
    return true;
}

bool CVELDDownloaderTask::RegisterTaskCallback(IVELDDownloaderTaskCallBack* callback) {
    if (m_creator.IsWorkerThread()) {
        registered(callback);
        // Reports waiting for a callback go out after the current one returns.
        CVELDDownloaderCreator& creator = m_creator;
        const uint64_t id = m_id;
        creator.Post([&creator, id] {
            if (auto* task = creator.Find(id)) task->releaseHeld();
        });
        return true;
    }
    auto done = std::make_shared<nelvar::CEvent>();
    CVELDDownloaderCreator& creator = m_creator;
    const uint64_t id = m_id;
    // Taken when the caller registers, not when the work runs, so that a Stop made in between
    // shows up as a mismatch.
    const uint64_t generation = m_callbackGeneration;
    creator.Post([&creator, id, callback, generation, done] {
        if (auto* task = creator.Find(id)) {
            if (task->m_callbackGeneration == generation) {
                task->registered(callback);
                task->releaseHeld();
            } else {
                // The callback is not installed after a stop, but a pending completion is still
                // settled so that the task does not stay marked as running.
                task->reportFinished();
            }
        }
        done->Set();
    });
    done->Wait(kWaitMs);
    return true;
}

bool CVELDDownloaderTask::SetAddtionalInfo(const char* info) {
    std::string text = info ? info : "";
    CVELDDownloaderCreator& creator = m_creator;
    const uint64_t id = m_id;
    // The text is written on the worker, where a start reads it. Info set before Start is
    // therefore in place for that run.
    creator.Post([&creator, id, text] {
        if (auto* task = creator.Find(id)) task->m_info = text;
    });
    return true;
}

void CVELDDownloaderTask::GetSpeed(uint32_t* average, uint32_t* current) {
    if (average) *average = m_speedAverage;
    if (current) *current = m_speedCurrent;
}

uint64_t CVELDDownloaderTask::GetFileSize() { return m_shared->total; }

uint64_t CVELDDownloaderTask::GetDownloadSize() { return m_shared->position; }

bool CVELDDownloaderTask::SetSpeedLimit(uint32_t kb_per_second) {
    // Kilobytes become bytes: 200 is stored as 204800. The value is widened first because 4194304
    // or more would overflow 32 bits when multiplied.
    m_shared->explicitLimit = uint64_t(kb_per_second) * 1024;
    return true;
}

bool CVELDDownloaderTask::IsFileExist() { return nelvar::CContainer(m_shared->params.filePath).FinishedExists(); }

bool CVELDDownloaderTask::DeleteDownloaderFile() {
    // Refused during a run, which would otherwise lose the files it is writing.
    if (m_running) return false;
    nelvar::CContainer(m_shared->params.filePath).RemoveAll();
    m_shared->position = 0;
    return true;
}

bool CVELDDownloaderTask::RecreatCurlTask() { return true; }

int CVELDDownloaderTask::SetParam(const char* key, const char* value, uint32_t length) {
    if (!key || !value) return -1;
    // Reads at most length characters and stops earlier at a terminator, so the value need not be
    // null-terminated.
    const std::string v(value, strnlen(value, length));
    if (std::strcmp(key, "ds_level") == 0 && (v == "1" || v == "5")) {
        // The check above admits only single digits, so the first character is the whole number.
        m_shared->dsLevel = uint32_t(v[0] - '0');
        return 0;
    }
    if (std::strcmp(key, "user_level") == 0 && (v == "0" || v == "1")) {
        m_shared->userLevel = uint32_t(v[0] - '0');
        return 0;
    }
    NV_LOG(Info, kModule, "unknown parameter %s", key);
    return -1;
}

int CVELDDownloaderTask::GetParam(const char* key, char* value, uint32_t capacity) {
    if (!key || !value) return -1;
    std::string v;
    if (std::strcmp(key, "ds_level") == 0) v = std::to_string(m_shared->dsLevel.load());
    else if (std::strcmp(key, "user_level") == 0) v = std::to_string(m_shared->userLevel.load());
    else return -1;
    // The terminator needs room too: "5" takes 2 bytes and returns 1. With a capacity of 1 the
    // result is -1 and the buffer is left untouched.
    if (v.size() + 1 > capacity) return -1;
    std::memcpy(value, v.c_str(), v.size() + 1);
    return int(v.size());
}
