/*
 * Opens a shared library at run time and finds its functions by name, answering null when either
 * fails.
 */
#include "platform/SystemLibrary.h"

#include "platform/Log.h"

#include <dlfcn.h>

SystemLibrary::SystemLibrary(const char* soname, const char* use) : m_soname(soname), m_use(use) {
    // RTLD_NOW brings out unresolved functions here, not at a later call; RTLD_LOCAL keeps its
    // names from other libraries.
    m_handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        qCWarning(lcPlatform).noquote() << QString::fromLatin1(use)
                                        << "is unavailable:" << QString::fromLocal8Bit(::dlerror());
    }
}

void* SystemLibrary::symbol(const char* name) const {
    if (!m_handle) return nullptr;
    void* found = ::dlsym(m_handle, name);
    if (!found) qCWarning(lcPlatform) << m_use << "is unavailable:" << m_soname << "lacks" << name;
    return found;
}
