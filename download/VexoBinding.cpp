/*
 * Loads the download library on first use, owns its single factory object and lends its queue to
 * the code that makes library calls. load must succeed before creator can build the factory, and
 * releaseCreator raises the generation so that holders of tasks can tell theirs are gone. One
 * mutex guards the handle, the factory and the generation.
 */
#include "download/VexoBinding.h"

#include "download/SerialQueue.h"
#include "platform/Bundle.h"

#include <QLoggingCategory>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcVexo, "mc.download.library")

VexoBinding::VexoBinding(QString libraryPath)
    : m_path(std::move(libraryPath)), m_queue(std::make_unique<SerialQueue>(QStringLiteral("VexoCalls"))) {
    m_env.pf = 1;
    m_env.p = 11;
    m_env.p1 = 115;
}

VexoBinding::~VexoBinding() {
    // Queued jobs may still use the factory, so they finish before it is released.
    m_queue->waitIdle();
    releaseCreator();
    m_queue.reset();
    // The library stays mapped: its threads may still be winding down.
}

QString VexoBinding::defaultLibraryPath() { return Bundle::main().libraryPath(QStringLiteral("libVexoForMac.so")); }

void VexoBinding::setEnvironment(const VELDEnvironment_& env) {
    std::lock_guard lock(m_mutex);
    m_env = env;
}

bool VexoBinding::load() {
    std::lock_guard lock(m_mutex);
    if (m_handle) return true;
    // A failed attempt is not repeated; later calls return false and loadError keeps the reason.
    if (m_loadTried) return false;
    m_loadTried = true;
    // RTLD_NOW makes unresolved symbols fail here and not in the middle of a download.
    void* handle = dlopen(m_path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        m_error = QString::fromLocal8Bit(dlerror());
        qCWarning(lcVexo).noquote() << "The download module cannot be opened; downloads will not start:" << m_error;
        return false;
    }
    auto init = reinterpret_cast<InitVELDDownloaderCreatorFn>(dlsym(handle, "InitVELDDownloaderCreator"));
    auto destroy = reinterpret_cast<DestroyVELDDownloaderCreatorFn>(dlsym(handle, "DestroyVELDDownloaderCreator"));
    auto version = reinterpret_cast<GetVexoVersionFn>(dlsym(handle, "GetVexoVersion"));
    if (!init || !destroy || !version) {
        m_error = QStringLiteral("%1 lacks one of its three functions").arg(m_path);
        qCWarning(lcVexo).noquote() << "The download module cannot be used; downloads will not start:" << m_error;
        dlclose(handle);
        return false;
    }
    // Stored only once all three functions were found, so a set handle means they can be called.
    m_handle = handle;
    m_init = init;
    m_destroy = destroy;
    m_version = version;
    return true;
}

QString VexoBinding::loadError() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

QString VexoBinding::version() {
    if (!load()) return QString();
    const char* text = m_version();
    return text ? QString::fromUtf8(text) : QString();
}

IVELDDownloaderCreator* VexoBinding::creator() {
    // load takes the same non-recursive mutex, so it has to run before the lock below.
    if (!load()) {
        qCWarning(lcVexo) << "ErrorCode:KWOFFLINE_VEXO_CEATEOR_INIT_FAIL, error InitVELDDownloaderCreator";
        return nullptr;
    }
    std::lock_guard lock(m_mutex);
    if (!m_creator) {
        // The environment is read only here; a change made later counts from the next factory on.
        m_creator = m_init(nullptr, nullptr, nullptr, m_env);
        if (!m_creator) qCWarning(lcVexo) << "ErrorCode:KWOFFLINE_VEXO_CEATEOR_INIT_FAIL, error InitVELDDownloaderCreator";
    }
    return m_creator;
}

bool VexoBinding::hasCreator() const {
    std::lock_guard lock(m_mutex);
    return m_creator != nullptr;
}

void VexoBinding::releaseCreator() {
    std::lock_guard lock(m_mutex);
    if (!m_creator || !m_destroy) return;
    m_destroy();
    m_creator = nullptr;
    // Counts only real releases: a call without a factory returns above and leaves existing
    // generations valid.
    ++m_generation;
}

int VexoBinding::generation() const {
    std::lock_guard lock(m_mutex);
    return m_generation;
}

void VexoBinding::post(std::function<void()> job) { m_queue->post(std::move(job)); }

bool VexoBinding::waitIdle(int timeoutMs) { return m_queue->waitIdle(timeoutMs); }
