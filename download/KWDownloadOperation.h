#pragma once

#include "download/DownloadDetails.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class IVELDDownloaderTask;
class KWDownloadCallback;
class VexoBinding;

// Who is signed in, as the download tasks need it.
struct DownloadUserState {
    bool signedIn = false;
    bool isMember = false;
    QString authcookie;
    QString userId;
};

// An error a download reports: its domain, code and description.
struct DownloadError {
    QString domain;
    qint64 code = 0;
    QString description;
    qint64 libraryCode = 0;  // the library's own code, 0 for a failed start
};

// Drives one record through one task of the download module. Every library
// call runs on the binding's thread in the order asked, so `start`, `pause`
// and `cancel` return at once from any thread. The callbacks arrive on the
// library's worker thread and go to the handlers from there.
class KWDownloadOperation : public std::enable_shared_from_this<KWDownloadOperation> {
public:
    using Ptr = std::shared_ptr<KWDownloadOperation>;
    using SuccessBlock = std::function<void(const Ptr&)>;
    using FailureBlock = std::function<void(const Ptr&, const DownloadError&)>;
    using ProgressBlock = std::function<void(const Ptr&, quint64 increment, qint64 position, qint64 total)>;

    struct Environment {
        VexoBinding* binding = nullptr;
        QString deviceId;
        std::function<DownloadUserState()> user;
    };

    // Nothing without a record.
    static Ptr initWithDetails(const DownloadDetailsPtr& details, const Environment& environment);
    ~KWDownloadOperation();

    DownloadDetailsPtr details() const { return m_details; }
    void setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure);
    void setDownloadProgressBlock(ProgressBlock progress);

    void start();
    // Stops the task and keeps it for a later start.
    void pause();
    // Stops the task, removes its files and destroys it.
    void cancel();
    void setupDownloadLevel();
    void trySpeedDownload();
    // The task's current speed, bytes per second, as last read on the
    // library's thread (each call asks for a fresh reading); 0 without a task.
    qint64 getRealSpeed();
    bool isCancelled() const { return m_isCancelled; }
    bool hasTask() const;
    // After the library was shut down: forgets the task it took with it and
    // the callback object, which frees the operation once nobody holds it.
    void forgetTask();

    // What a failed row says for the library's error code, where the user can
    // act on the cause; empty for the general failure text.
    static QString failureTextFor(qint64 libraryCode);

    // The task id text sent with the task.
    static QString kwpidFor(const QString& albumId, const QString& tvid);

    // From the callback object, on the library's thread.
    void onComplete(IVELDDownloaderTask* task);
    void onError(IVELDDownloaderTask* task, qint64 code);
    void onProcess(IVELDDownloaderTask* task, quint64 total, quint64 position);
    void onStartTaskSucess(IVELDDownloaderTask* task);

private:
    KWDownloadOperation(const DownloadDetailsPtr& details, const Environment& environment);
    // On the binding's thread.
    void initAndStart();
    void destroyTask(uint32_t stopType);
    void applyLevel(bool member);
    void fail(const DownloadError& error);
    void failToStart();

    DownloadDetailsPtr m_details;
    Environment m_env;
    mutable std::recursive_mutex m_lock;
    IVELDDownloaderTask* m_task = nullptr;  // binding thread only
    KWDownloadCallback* m_callback = nullptr;
    mutable std::mutex m_taskMutex;  // guards m_liveTask against its destruction
    IVELDDownloaderTask* m_liveTask = nullptr;
    int m_taskGeneration = 0;
    int m_failedStarts = 0;
    quint64 m_lastpos = 0;
    bool m_completed = false;
    std::atomic<bool> m_isCancelled{false};
    std::atomic<qint64> m_speed{0};
    std::atomic<bool> m_speedRefreshPending{false};
    SuccessBlock m_success;
    FailureBlock m_failure;
    ProgressBlock m_progress;
    std::unique_ptr<QObject> m_observer;  // membership notifications
};
