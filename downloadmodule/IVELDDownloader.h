#pragma once

// The exported interface of libVexoForMac, the download module.
//
// The application binds the three functions below by name (dlsym) and talks
// to everything else through the abstract interfaces' tables of virtual
// operations, so their slot orders are binding: slots 0 and 1 are the two
// destructors g++ lays out, then the operations in the order declared here.
// All texts are UTF-8.
//
// Threads. One worker thread of the library runs all task work in the order
// it was posted, with a 1000 ms tick that reports progress and speed; the
// callbacks arrive only on it. HTTP transfers run on a pool of three threads.
// `Stop` and `RegisterTaskCallback` wait up to 2000 ms for their work on the
// worker; called from a callback (on the worker itself) they wait the full
// 2000 ms, so call them from another thread. After `Stop` has returned the
// task calls no callback until one is registered again.
//
// Tasks. `CreateTask` makes a segmented HTTP task for a path containing
// ".rvf" (P). A start resolves the video through the video-play service (its
// segment list: address, size and MD5 of each segment), takes the task's key
// from the key service and, for a member at level 5, a token from the
// membership-token service; then it fetches the segments in order with
// ranged GETs into P.temp, checks each against its MD5, and records the
// completed ones in P.tqs after each (see engines/nelvar/NelvarContainer.h).
// Each save of P.tqs goes through P.tqs.tmp and a rename, the one short-lived
// extra file (a start and a deletion remove one a crash left behind). A
// restart verifies the completed segments and refetches only the others; a
// state file that is corrupt or no longer matches the video restarts the
// download from nothing. At the end P.temp becomes P and P.tqs goes; a start
// finding P alone reports completion without fetching anything. The key
// and the passport cookie go only to the configured service hosts (the
// "vexo*" entries of hosts.json), never into a log.
//
// Speed. `SetParam` "ds_level" "1" is limited to the speed policy's rate
// (300 KB/s unless the policy service says otherwise); "5" is unlimited, for
// a member ("user_level" "1") once the token service grants the token, and as
// a trial for others ("user_level" "0"). `SetSpeedLimit` adds a limit of its
// own; the lower of the two holds. A failed transfer is retried with a backoff doubling
// from 50 ms, five attempts in all; past them the error reaches `OnError`.
//
// Results are integers: 0 success, negative codes by range (below).

#include <cstdint>
#include <cstring>

#if defined(VEXO_BUILDING_LIBRARY)
#define VEXO_EXPORT __attribute__((visibility("default")))
#else
#define VEXO_EXPORT
#endif

// Error codes delivered to OnError (as their two's complement in the unsigned argument).
enum VELDErrorCode : int32_t {
    VELD_OK = 0,
    // -1xx: the task itself
    VELD_ERR_INVALID_PARAM = -101,      // missing ids or a path without ".rvf"
    // -2xx: the services
    VELD_ERR_PLAY_SERVICE = -201,       // the video-play service failed or knows no such video
    VELD_ERR_KEY_REFUSED = -202,        // the key service refused the task
    VELD_ERR_SERVICE_REPLY = -203,      // a reply that cannot be read
    // -3xx: the transfer
    VELD_ERR_SEGMENT_FETCH = -301,      // a segment failed past the retries
    VELD_ERR_SEGMENT_MD5 = -302,        // a segment's bytes never matched its MD5
    VELD_ERR_SEGMENT_HOST = -303,       // a segment address outside the configured data host
    VELD_ERR_SEGMENT_REFUSED = -304,    // the data host refused the key
    // -4xx: the disk
    VELD_ERR_FILE_WRITE = -401,         // P.temp or P.tqs cannot be written
    VELD_ERR_FILE_FINISH = -402,        // P.temp cannot become P
};

// Passed by value to InitVELDDownloaderCreator; 140 bytes, all zero when built.
struct VELDEnvironment_ {
    int32_t pf;
    int32_t p;
    int32_t p1;
    char reserved[64];       // not read by the library
    char stat_domain[64];    // statistics host ("host[:port]"); empty: the library's default
    VELDEnvironment_() { std::memset(this, 0, sizeof *this); }
};
static_assert(sizeof(VELDEnvironment_) == 140, "VELDEnvironment_ is 140 bytes");

class IVELDDownloaderTask;

class IVELDDownloaderTaskCallBack {
public:
    virtual ~IVELDDownloaderTaskCallBack() {}
    virtual void OnComplete(IVELDDownloaderTask* task) = 0;
    // `code`: a VELDErrorCode as unsigned.
    virtual void OnError(IVELDDownloaderTask* task, uint32_t code) = 0;
    // Byte counts: the video's size and the bytes completed so far.
    virtual void OnProcess(IVELDDownloaderTask* task, unsigned long long& total, unsigned long long& pos) = 0;
    virtual void OnStartTaskSuccess(IVELDDownloaderTask* task) = 0;
};

class IVELDDownloaderTask {
public:
    virtual ~IVELDDownloaderTask() {}
    // Posts the start; false (and logged) for a task with invalid parameters.
    virtual bool Start() = 0;
    // Posts the stop and waits up to 2000 ms, then clears the callback. A stop
    // type other than 0 also removes P, P.temp and P.tqs.
    virtual bool Stop(uint32_t stop_type) = 0;
    // Posts the registration and waits up to 2000 ms for it.
    virtual bool RegisterTaskCallback(IVELDDownloaderTaskCallBack* callback) = 0;
    // A free text sent with the task's statistics.
    virtual bool SetAddtionalInfo(const char* info) = 0;
    // Bytes per second: the average of the current run, and the rate over the last tick.
    virtual void GetSpeed(uint32_t* average, uint32_t* current) = 0;
    // The video's size (0 until known) and the bytes completed.
    virtual uint64_t GetFileSize() = 0;
    virtual uint64_t GetDownloadSize() = 0;
    // A limit in KB/s besides the level's (the lower holds); 0 removes it.
    virtual bool SetSpeedLimit(uint32_t kb_per_second) = 0;
    // Whether the finished P exists.
    virtual bool IsFileExist() = 0;
    // Removes P, P.temp and P.tqs of a task that is not running; false while it runs.
    virtual bool DeleteDownloaderFile() = 0;
    // The task is already an HTTP task: true, nothing changes.
    virtual bool RecreatCurlTask() = 0;
    // "ds_level" ("1" or "5"), "user_level" ("0" or "1"): 0, or -1 for an
    // unknown key or value.
    virtual int SetParam(const char* key, const char* value, uint32_t length) = 0;
    // Copies the value with its terminating zero into `value`: its length, or
    // -1 for an unknown key or a buffer too small.
    virtual int GetParam(const char* key, char* value, uint32_t capacity) = 0;
};

class IVELDDownloaderCreator {
public:
    virtual ~IVELDDownloaderCreator() {}
    // The album form: a segmented HTTP task for a ".rvf" path, null otherwise.
    virtual IVELDDownloaderTask* CreateTask(const char* albumid, const char* tvid, const char* vid,
                                            const char* file_path, const char* user_uuid, const char* passport_id,
                                            const char* passport_cookie, const char* kwpid, bool vip,
                                            bool force_curl) = 0;
    // The address form: a download of one address; such tasks go through the
    // P2P kernel, which is not reachable here, so it answers null.
    virtual IVELDDownloaderTask* CreateTask(const char* url, const char* file_path, const char* kwpid) = 0;
    // False for null; otherwise posts a stop (type 0) and the task's removal
    // and answers at once.
    virtual bool DestroryTask(IVELDDownloaderTask* task) = 0;
};

extern "C" {
// `kernel_path`, `reserved` and `curl_dir` are not used (the application passes null).
VEXO_EXPORT IVELDDownloaderCreator* InitVELDDownloaderCreator(const char* kernel_path, void* reserved,
                                                             const char* curl_dir, VELDEnvironment_ env);
VEXO_EXPORT bool DestroyVELDDownloaderCreator();
VEXO_EXPORT const char* GetVexoVersion();
}

// The function types the application binds.
using InitVELDDownloaderCreatorFn = IVELDDownloaderCreator* (*)(const char*, void*, const char*, VELDEnvironment_);
using DestroyVELDDownloaderCreatorFn = bool (*)();
using GetVexoVersionFn = const char* (*)();
