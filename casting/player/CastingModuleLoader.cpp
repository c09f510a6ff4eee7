/*
 * Opens the casting library on demand and stands in for its stacks until then. makeStack() gives
 * out a ModuleCastStack at once; its first call goes through real(), which opens the library on
 * the calling thread and has the main thread make the facade and the real stack. Core is shared
 * between the loader and its stacks, so it outlives the loader, and its `closed` flag tells late
 * callers that the facade is gone. Two locks keep the slow opening apart from the facade's own
 * state.
 */
#include "casting/player/CastingModuleLoader.h"

#include "engines/krelsdk/LeafFirstLoader.h"
#include "platform/Dispatch.h"

#include <QLoggingCategory>

#include <dlfcn.h>

#include <future>
#include <mutex>

Q_LOGGING_CATEGORY(lcCastingModule, "mediaclient.casting")

struct CastingModuleLoader::Core {
    Core(QString p, CastingModuleFolders f) : path(std::move(p)), folders(std::move(f)) {}

    // Any thread: the module's entry, opened at the first call; null when
    // it cannot be opened (said once) or the loader has gone. The open has a
    // lock of its own, so the main thread's calls never wait for it.
    CastingModuleEntry entry() {
        {
            std::lock_guard lock(mutex);
            if (closed) return nullptr;
        }
        std::lock_guard lock(openMutex);
        if (opened) return entryPoint;
        // Set before the attempt, so a failure is remembered too: later calls return the null
        // entryPoint without trying or warning again.
        opened = true;
        int ahead = 0;
        // RTLD_NOW makes an unresolved symbol fail here instead of at some later call. The handle
        // is not kept or closed, so the library stays loaded and entryPoint stays valid.
        void* handle = LeafFirstLoader::open(path.toLocal8Bit(), RTLD_NOW | RTLD_LOCAL, &ahead);
        if (!handle) {
            const char* why = ::dlerror();
            qCWarning(lcCastingModule).noquote()
                << "casting is unavailable:" << (why ? QString::fromLocal8Bit(why) : path);
            return nullptr;
        }
        entryPoint = reinterpret_cast<CastingModuleEntry>(::dlsym(handle, MC_CASTING_MODULE_ENTRY));
        if (!entryPoint) qCWarning(lcCastingModule).noquote() << "casting is unavailable:" << path << "has no entry";
        else qCDebug(lcCastingModule) << "casting module opened," << ahead << "of its libraries one by one";
        return entryPoint;
    }

    // Main thread: a stack over the facade, made at the first call.
    std::shared_ptr<CastStack> stack(CastingModuleEntry make) {
        std::lock_guard lock(mutex);
        if (closed) return nullptr;
        // The lock is held while the facade is made, so two stacks cannot make two of them, and
        // the loader's destructor cannot slip in between the check of `closed` and the creation.
        if (!module) module.reset(make(folders));
        return module ? module->makeStack() : nullptr;
    }

    const QString path;
    const CastingModuleFolders folders;
    mutable std::mutex mutex;  // closed, module
    bool closed = false;
    std::mutex openMutex;  // opened, entryPoint
    bool opened = false;
    CastingModuleEntry entryPoint = nullptr;
    std::unique_ptr<CastingModule> module;
};

namespace {

// Hands every call to the module's stack, which it gets at its first call.
class ModuleCastStack final : public CastStack {
public:
    explicit ModuleCastStack(std::shared_ptr<CastingModuleLoader::Core> core) : m_core(std::move(core)) {}

    // Without the module the call does nothing and `events` is dropped, so the receiver hears of
    // no device.
    void start(std::shared_ptr<CastStackEvents> events) override {
        if (CastStack* s = real()) s->start(std::move(events));
    }
    void stop() override {
        if (CastStack* s = real()) s->stop();
    }
    void search() override {
        if (CastStack* s = real()) s->search();
    }
    void openLog() override {
        if (CastStack* s = real()) s->openLog();
    }
    void setCurrentTelevision(const QString& udn) override {
        if (CastStack* s = real()) s->setCurrentTelevision(udn);
    }
    std::optional<QByteArray> sendMessage(const QByteArray& json, int shortCode) override {
        CastStack* s = real();
        return s ? s->sendMessage(json, shortCode) : std::nullopt;
    }
    std::optional<QString> sendMessageAsync(const QByteArray& json, int shortCode) override {
        CastStack* s = real();
        return s ? s->sendMessageAsync(json, shortCode) : std::nullopt;
    }
    int selectRenderer(const QString& uuid) override {
        return call([&](CastStack& s) { return s.selectRenderer(uuid); });
    }
    int pushFile(const QString& path) override { return call([&](CastStack& s) { return s.pushFile(path); }); }
    int play() override { return call([](CastStack& s) { return s.play(); }); }
    int pause() override { return call([](CastStack& s) { return s.pause(); }); }
    int stopPush() override { return call([](CastStack& s) { return s.stopPush(); }); }
    int seek(qint64 seconds) override { return call([&](CastStack& s) { return s.seek(seconds); }); }
    int getPosition() override { return call([](CastStack& s) { return s.getPosition(); }); }
    int setVolume(int volume) override { return call([&](CastStack& s) { return s.setVolume(volume); }); }
    int getTransportInfo() override { return call([](CastStack& s) { return s.getTransportInfo(); }); }

private:
    // Runs `f` on the real stack; -1, the code for a request that was not sent, when there is
    // none.
    template <typename F> int call(F f) {
        CastStack* s = real();
        return s ? f(*s) : -1;
    }

    // Gives the real stack, making it on the first call; null without the module or after the
    // loader has gone. m_lock is held throughout, so a second caller waits for the first one's
    // result instead of asking twice.
    CastStack* real() {
        std::lock_guard lock(m_lock);
        if (m_real) return m_real.get();
        if (!m_pending.valid()) {
            const CastingModuleEntry make = m_core->entry();
            if (!make) return nullptr;
            // On the main thread the stack is made directly: waiting here for a task queued to
            // this same thread would never end.
            if (isMainThread()) {
                m_real = m_core->stack(make);
                return m_real.get();
            }
            // Shared with the task, and this local reference ends with the block. The task then
            // holds the last one, so dropping it unrun destroys the promise and wakes the wait
            // below.
            auto promise = std::make_shared<std::promise<std::shared_ptr<CastStack>>>();
            m_pending = promise->get_future();
            std::weak_ptr<CastingModuleLoader::Core> core = m_core;
            dispatchMain([core, make, promise] {
                const std::shared_ptr<CastingModuleLoader::Core> c = core.lock();
                promise->set_value(c ? c->stack(make) : nullptr);
            });
        }
        // The main thread either makes it or, at exit, drops the request
        // unrun, which breaks the promise and ends the wait.
        try {
            // get() empties the future, so after a null answer or a broken promise the next call
            // makes a new request.
            m_real = m_pending.get();
        } catch (const std::future_error&) {
            return nullptr;
        }
        return m_real.get();
    }

    const std::shared_ptr<CastingModuleLoader::Core> m_core;
    std::mutex m_lock;
    std::future<std::shared_ptr<CastStack>> m_pending;
    std::shared_ptr<CastStack> m_real;
};

}  // namespace

CastingModuleLoader::CastingModuleLoader(QString path, CastingModuleFolders folders)
    : m_core(std::make_shared<Core>(std::move(path), std::move(folders))) {}

// Once `closed` is set, entry() and stack() give null. The facade is moved out under the lock but
// destroyed after it is released, so its destructor does not run with the mutex held. A stack that
// already has its real one goes on handing calls to it.
CastingModuleLoader::~CastingModuleLoader() {
    std::unique_ptr<CastingModule> module;
    {
        std::lock_guard lock(m_core->mutex);
        m_core->closed = true;
        module = std::move(m_core->module);
    }
}

std::shared_ptr<CastStack> CastingModuleLoader::makeStack() { return std::make_shared<ModuleCastStack>(m_core); }

// Does not open or make anything: before the first real call there is no facade and nothing to
// stop.
void CastingModuleLoader::stop() {
    std::lock_guard lock(m_core->mutex);
    if (m_core->module) m_core->module->stop();
}

bool CastingModuleLoader::isFacadeMade() const {
    std::lock_guard lock(m_core->mutex);
    return bool(m_core->module);
}
