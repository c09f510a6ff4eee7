/*
 * Takes one download record through one library task, from creation and start to completion, pause
 * or cancellation. Public calls post jobs to the binding's thread, where the task is made, stopped
 * and destroyed, and the library's reports come back through the callback object to the handlers.
 * m_lock covers the handlers, the last position and the completed flag, while m_taskMutex covers
 * the task pointer that other threads look at. The generation stored beside the task tells whether
 * the factory that made it still exists. Handlers belong in place before start, because a start
 * can fail at once.
 */
#include "download/KWDownloadOperation.h"

#include "download/VexoBinding.h"
#include "downloadmodule/IVELDDownloader.h"
#include "platform/NotificationCenter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDownloadOp, "mc.download.operation")

// The library's callback object of one operation; it keeps its operation
// alive while the library may still call it.
class KWDownloadCallback : public IVELDDownloaderTaskCallBack {
public:
    explicit KWDownloadCallback(KWDownloadOperation::Ptr owner) : m_owner(std::move(owner)) {}
    ~KWDownloadCallback() override = default;
    void OnComplete(IVELDDownloaderTask* task) override {
        qCInfo(lcDownloadOp) << "OnComplete";
        // The local copy holds the operation for the whole length of the call.
        if (auto owner = m_owner) owner->onComplete(task);
    }
    void OnError(IVELDDownloaderTask* task, uint32_t code) override {
        qCInfo(lcDownloadOp) << "OnError";
        // The unsigned code is read back as signed, so 0xFFFFFFFF arrives as -1 and not as
        // 4294967295.
        if (auto owner = m_owner) owner->onError(task, qint64(int32_t(code)));
    }
    void OnProcess(IVELDDownloaderTask* task, unsigned long long& total, unsigned long long& pos) override {
        qCDebug(lcDownloadOp).noquote()
            << QString::asprintf("OnProcess total=%lldKB pos=%lldKB", (long long)(total / 1024), (long long)(pos / 1024));
        if (auto owner = m_owner) owner->onProcess(task, total, pos);
    }
    void OnStartTaskSuccess(IVELDDownloaderTask* task) override {
        qCInfo(lcDownloadOp) << "OnStartTaskSuccess";
        if (auto owner = m_owner) owner->onStartTaskSucess(task);
    }

private:
    KWDownloadOperation::Ptr m_owner;
};

namespace {
// Both kinds of failure carry code 404, so the domain is what separates a task that did not start
// from one that failed later.
const QString kStartFailDomain = QStringLiteral("ErrorCode:KWOFFLINE_VEXO_TASK_START_FAIL");
const QString kDownFailDomain = QStringLiteral("ErrorCode:KWOFFLINE_VEXO_TASK_DOWN_FAIL");
}  // namespace

KWDownloadOperation::Ptr KWDownloadOperation::initWithDetails(const DownloadDetailsPtr& details,
                                                              const Environment& environment) {
    if (!details) return nullptr;
    // The constructor is private, which rules out make_shared. The shared pointer has to exist
    // before the weak one below can be taken from it.
    Ptr op(new KWDownloadOperation(details, environment));
    // A change of membership sets the level of a task already made.
    std::weak_ptr<KWDownloadOperation> weak = op;
    // The operation is no QObject, so this plain one stands in as the observer and is the key by
    // which the destructor unregisters.
    op->m_observer = std::make_unique<QObject>();
    for (const char* name : {"VIP_STATUS_ISCHANGED", "LOGOUT"}) {
        // A strong pointer in the handler would keep the operation alive from the notification
        // center, and the destructor that removes the observer would not run.
        NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), op->m_observer.get(),
                                                        [weak](const Notification&) {
                                                            if (auto self = weak.lock()) self->setupDownloadLevel();
                                                        });
    }
    return op;
}

KWDownloadOperation::KWDownloadOperation(const DownloadDetailsPtr& details, const Environment& environment)
    : m_details(details), m_env(environment) {}

KWDownloadOperation::~KWDownloadOperation() {
    if (m_observer) NotificationCenter::defaultCenter().removeObserver(m_observer.get());
    // Only an operation without a callback object ends here (the callback
    // holds its operation), so any task left was never started.
    if (m_task && m_env.binding && m_env.binding->generation() == m_taskGeneration) {
        if (IVELDDownloaderCreator* creator = m_env.binding->creator()) {
            IVELDDownloaderTask* task = m_task;
            // The job captures the two raw pointers and not the operation, which may be gone when
            // it runs.
            m_env.binding->post([creator, task] {
                task->Stop(0);
                creator->DestroryTask(task);
            });
        }
    }
}

void KWDownloadOperation::setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure) {
    std::lock_guard lock(m_lock);
    m_success = std::move(success);
    m_failure = std::move(failure);
}

void KWDownloadOperation::setDownloadProgressBlock(ProgressBlock progress) {
    std::lock_guard lock(m_lock);
    m_progress = std::move(progress);
}

QString KWDownloadOperation::failureTextFor(qint64 libraryCode) {
    switch (libraryCode) {
    case VELD_ERR_FILE_WRITE:
    case VELD_ERR_FILE_FINISH:
        return QStringLiteral("离线失败，磁盘空间不足或无法写入");
    case VELD_ERR_SEGMENT_MD5:
        return QStringLiteral("离线失败，文件校验未通过");
    case VELD_ERR_PLAY_SERVICE:
    case VELD_ERR_KEY_REFUSED:
    case VELD_ERR_SEGMENT_REFUSED:
        return QStringLiteral("离线失败，服务拒绝了下载");
    default:
        return QString();
    }
}

QString KWDownloadOperation::kwpidFor(const QString& albumId, const QString& tvid) {
    // A tvid of one character or none gives way to the album: album "500" with tvid "0" makes
    // "500_12", with tvid "73" it makes "73_12".
    return (tvid.size() >= 2 ? tvid : albumId) + QStringLiteral("_12");
}

bool KWDownloadOperation::hasTask() const {
    std::lock_guard lock(m_taskMutex);
    // Reads the copy kept under m_taskMutex, since m_task itself belongs to the binding's thread.
    return m_liveTask != nullptr;
}

void KWDownloadOperation::start() {
    // With no binding there is no thread to post to, so the failure handler runs on the caller's
    // thread before start returns.
    if (!m_env.binding) {
        qCWarning(lcDownloadOp) << "ErrorCode:KWOFFLINE_VEXO_CEATEOR_INIT_FAIL, downloadCreate init failed";
        failToStart();
        return;
    }
    Ptr self = shared_from_this();
    m_env.binding->post([self] { self->initAndStart(); });
}

// Serves both a first start and a resume: a task that pause left in place is started again, and a
// new one is created only when there is none.
void KWDownloadOperation::initAndStart() {
    const DownloadDetailsPtr d = m_details;
    if (d->albumId().isEmpty() || d->tvid().isEmpty() || d->vid().isEmpty()) {
        qCWarning(lcDownloadOp) << "albumId or tvid or vid is nil!";
        failToStart();
        return;
    }
    IVELDDownloaderCreator* creator = m_env.binding->creator();
    if (!creator) {
        qCWarning(lcDownloadOp) << "ErrorCode:KWOFFLINE_VEXO_CEATEOR_INIT_FAIL, downloadCreate init failed";
        failToStart();
        return;
    }
    // A pointer from an earlier generation must not even be stopped. It is only dropped, together
    // with the callback that was registered with it.
    if (m_task && m_taskGeneration != m_env.binding->generation()) {
        // The factory that made it is gone, and the task with it.
        std::lock_guard lock(m_taskMutex);
        m_task = nullptr;
        m_liveTask = nullptr;
        delete m_callback;
        m_callback = nullptr;
    }
    // From here operation and callback hold each other, and the operation cannot be freed until
    // destroyTask or forgetTask deletes the callback. A resumed task goes on using the same one.
    if (!m_callback) m_callback = new KWDownloadCallback(shared_from_this());

    bool vip = false;
    const QString reservied = d->reservied();
    if (!reservied.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(reservied.toUtf8());
        // Going through QVariant accepts true, 1 and "1" alike; text that is not a JSON object
        // leaves the flag false.
        if (doc.isObject()) vip = doc.object().value(QLatin1String("isVip")).toVariant().toBool();
    }
    const DownloadUserState user = m_env.user ? m_env.user() : DownloadUserState{};
    const QByteArray cookie = user.signedIn ? user.authcookie.toUtf8() : QByteArray();
    const QByteArray passportId = user.signedIn ? user.userId.toUtf8() : QByteArray();
    {
        // Progress is first measured from the length already on record, and clearing m_completed
        // lets the callbacks of a repeated start through again.
        std::lock_guard lock(m_lock);
        m_lastpos = quint64(d->downloadLen());
        m_completed = false;
    }
    qCInfo(lcDownloadOp) << "VexoDownload downloadCreator->CreateTask/Start/RegisterCallback begin...";
    if (!m_task) {
        // The temporary UTF-8 buffers live only until this call returns. Account, path and vip
        // flag are handed over here alone, so a resumed task keeps those it was created with.
        m_task = creator->CreateTask(d->albumId().toUtf8().constData(), d->tvid().toUtf8().constData(),
                                     d->vid().toUtf8().constData(), d->filePath().toUtf8().constData(),
                                     m_env.deviceId.toUtf8().constData(), passportId.constData(), cookie.constData(),
                                     kwpidFor(d->albumId(), d->tvid()).toUtf8().constData(), vip, false);
        m_taskGeneration = m_env.binding->generation();
        // m_liveTask mirrors m_task for hasTask and getRealSpeed, which may run on other threads.
        std::lock_guard lock(m_taskMutex);
        m_liveTask = m_task;
    }
    bool started = false;
    if (m_task) {
        // The level is set before Start, so the task does not begin with that of an earlier user.
        applyLevel(user.signedIn && user.isMember);
        started = m_task->Start();
        // Registered only after a successful Start, so a failed one reaches the handlers once,
        // through failToStart.
        if (started) m_task->RegisterTaskCallback(m_callback);
    }
    if (!started) {
        qCWarning(lcDownloadOp) << "ErrorCode:KWOFFLINE_VEXO_TASK_START_FAIL, VexoDownload ->Start() Failed.";
        // The task goes first, so a failure handler that looks at hasTask finds none and a new
        // start creates a fresh task.
        destroyTask(0);
        failToStart();
    }
    qCInfo(lcDownloadOp) << "VexoDownload downloadCreator->CreateTask/Start/RegisterCallback end...";
}

// A task that cannot start gives its slot back, and the retry rule applies.
void KWDownloadOperation::failToStart() { fail(DownloadError{kStartFailDomain, 404, QStringLiteral("VexoErrorCode: 0"), 0}); }

void KWDownloadOperation::fail(const DownloadError& error) {
    FailureBlock failure;
    {
        std::lock_guard lock(m_lock);
        // The handler is copied under the lock and called outside it, so a slow handler does not
        // block the setters or the library's callbacks.
        failure = m_failure;
    }
    if (failure) failure(shared_from_this(), error);
}

void KWDownloadOperation::applyLevel(bool member) {
    if (!m_task) return;
    if (member) {
        m_task->SetParam("ds_level", "5", 1);
        m_task->SetParam("user_level", "1", 1);
    } else {
        m_task->SetParam("ds_level", "1", 1);
        m_task->SetParam("user_level", "0", 1);
    }
}

void KWDownloadOperation::setupDownloadLevel() {
    if (!m_env.binding) return;
    Ptr self = shared_from_this();
    m_env.binding->post([self] {
        // The user is read when the job runs, not when it was posted, so the level follows the
        // latest sign-in state. A signed-out user counts as no member whatever isMember says.
        const DownloadUserState user = self->m_env.user ? self->m_env.user() : DownloadUserState{};
        self->applyLevel(user.signedIn && user.isMember);
    });
}

void KWDownloadOperation::trySpeedDownload() {
    if (!m_env.binding) return;
    Ptr self = shared_from_this();
    m_env.binding->post([self] {
        if (!self->m_task) return;
        // Combines the member's ds_level with the non-member's user_level; the next applyLevel
        // overwrites both.
        self->m_task->SetParam("ds_level", "5", 1);
        self->m_task->SetParam("user_level", "0", 1);
    });
}

void KWDownloadOperation::pause() {
    // Raised at once, before the job runs. cancel raises the same flag, so isCancelled does not
    // tell the two apart.
    m_isCancelled = true;
    if (!m_env.binding) return;
    Ptr self = shared_from_this();
    m_env.binding->post([self] {
        if (!self->m_task) return;
        // After the factory was released the pointer is stale; initAndStart drops it at the next
        // start.
        if (self->m_taskGeneration != self->m_env.binding->generation()) return;
        if (!self->m_task->Stop(0))
            qCWarning(lcDownloadOp) << "ErrorCode:KWOFFLINE_VEXO_CEATEOR_DESTROY_FAIL, currentDownloadTask->Stop(0) failed";
    });
}

void KWDownloadOperation::cancel() {
    m_isCancelled = true;
    if (!m_env.binding) return;
    Ptr self = shared_from_this();
    // Only this path passes 1 to Stop; pause, completion and a failed start pass 0.
    m_env.binding->post([self] { self->destroyTask(1); });
}

void KWDownloadOperation::destroyTask(uint32_t stopType) {
    // Makes a second call harmless, for instance when a cancel and a completion are both queued.
    if (!m_task) return;
    IVELDDownloaderTask* task = m_task;
    {
        // The pointers are cleared before the library destroys the task, so no other thread can
        // still see it as live.
        std::lock_guard lock(m_taskMutex);
        m_liveTask = nullptr;
        m_task = nullptr;
    }
    m_speed.store(0);
    // With a newer generation the task went with its factory, and only the callback is left to
    // delete.
    if (m_taskGeneration == m_env.binding->generation()) {
        if (!task->Stop(stopType))
            qCWarning(lcDownloadOp) << "ErrorCode:KWOFFLINE_VEXO_CEATEOR_DESTROY_FAIL, currentDownloadTask->Stop(0) failed";
        IVELDDownloaderCreator* creator = m_env.binding->creator();
        if (!creator || !creator->DestroryTask(task))
            qCWarning(lcDownloadOp)
                << "ErrorCode:KWOFFLINE_VEXO_TASK_DESTROY_FAIL, downloadCreator->DestroryTask(currentDownloadTask) failed";
    }
    // After Stop returned the library calls it no more; deleting it may free this operation.
    KWDownloadCallback* callback = m_callback;
    m_callback = nullptr;
    // The callback may hold the last reference. This one lasts until the function returns, so the
    // operation is not destroyed in the middle of its own method.
    Ptr keep = shared_from_this();
    delete callback;
}

void KWDownloadOperation::forgetTask() {
    if (!m_env.binding) return;
    Ptr self = shared_from_this();
    // Unlike destroyTask this makes no library call, because the task is already gone. Deleting
    // the callback breaks the ownership cycle, and the job's own reference keeps the operation
    // until the end.
    m_env.binding->post([self] {
        {
            std::lock_guard lock(self->m_taskMutex);
            self->m_task = nullptr;
            self->m_liveTask = nullptr;
        }
        self->m_speed.store(0);
        KWDownloadCallback* callback = self->m_callback;
        self->m_callback = nullptr;
        delete callback;
    });
}

qint64 KWDownloadOperation::getRealSpeed() {
    {
        std::lock_guard lock(m_taskMutex);
        if (!m_liveTask) return 0;
    }
    // The library is asked on its own thread; the caller gets its last answer.
    if (m_env.binding && !m_speedRefreshPending.exchange(true)) {
        Ptr self = shared_from_this();
        m_env.binding->post([self] {
            qint64 speed = 0;
            if (self->m_task && self->m_taskGeneration == self->m_env.binding->generation()) {
                uint32_t average = 0, current = 0;
                self->m_task->GetSpeed(&average, &current);
                speed = qint64(current);
            }
            self->m_speed.store(speed);
            self->m_speedRefreshPending.store(false);
        });
    }
    return m_speed.load();
}

void KWDownloadOperation::onComplete(IVELDDownloaderTask* task) {
    SuccessBlock success;
    {
        std::lock_guard lock(m_lock);
        // Drops a repeated completion, and once the flag is set onError and onProcess stay silent
        // too.
        if (m_completed) return;
        m_completed = true;
        success = m_success;
    }
    Ptr self = shared_from_this();
    if (success) success(self);
    // Never on the library's own thread: its Stop waits for that thread.
    if (m_env.binding) m_env.binding->post([self] { self->destroyTask(0); });
}

// Leaves m_completed and the task untouched, so a later start can take the same task up again and
// a further error is reported again.
void KWDownloadOperation::onError(IVELDDownloaderTask* task, qint64 code) {
    FailureBlock failure;
    {
        std::lock_guard lock(m_lock);
        if (m_completed) return;
        failure = m_failure;
    }
    qCWarning(lcDownloadOp).noquote() << QStringLiteral("onError withError: %1").arg(code);
    if (failure)
        failure(shared_from_this(), DownloadError{kDownFailDomain, 404, QStringLiteral("VexoErrorCode: %1").arg(code), code});
}

void KWDownloadOperation::onProcess(IVELDDownloaderTask* task, quint64 total, quint64 position) {
    ProgressBlock progress;
    quint64 old = 0;
    {
        std::lock_guard lock(m_lock);
        // With m_lastpos at 1000, a position of 1500 reports an increment of 500, while 900 is
        // dropped. Checking first also keeps the unsigned subtraction below from wrapping.
        if (m_completed || position < m_lastpos) return;
        old = m_lastpos;
        m_lastpos = position;
        progress = m_progress;
    }
    if (progress) progress(shared_from_this(), position - old, qint64(position), qint64(total));
}

void KWDownloadOperation::onStartTaskSucess(IVELDDownloaderTask* task) {
    std::lock_guard lock(m_lock);
    m_lastpos = 0;
}
