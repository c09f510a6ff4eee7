#include "engines/krelsdk/MpvLibrary.h"

#include "engines/krelsdk/KrelLog.h"
#include "engines/krelsdk/LeafFirstLoader.h"

#include <map>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <dlfcn.h>

#include <memory>
#include <vector>

namespace {

struct Loaded {
    std::unique_ptr<MpvApi> api;  // null: the library failed
    QString error;
};

QMutex& loadMutex() {
    static QMutex m;
    return m;
}

std::map<QString, Loaded>& loaded() {
    static std::map<QString, Loaded> table;
    return table;
}

// Tables replaced by provide().
std::vector<std::unique_ptr<MpvApi>>& retired() {
    static std::vector<std::unique_ptr<MpvApi>> tables;
    return tables;
}

Loaded open(const QString& name) {
    Loaded result;
    // Lazy binding: of libmpv's some 175 libraries not all bind at load, and
    // resolving every function of theirs up front costs a fifth of the load.
    // Its libraries come one by one, so threads started meanwhile (the
    // launch's) do not wait for the whole tree.
    int ahead = 0;
    void* handle = LeafFirstLoader::open(name.toLocal8Bit(), RTLD_LAZY | RTLD_LOCAL, &ahead);
    KrelLog::info(QStringLiteral("%1: %2 of its libraries opened one by one before it").arg(name).arg(ahead));
    if (!handle) {
        const char* why = ::dlerror();
        result.error = why ? QString::fromLocal8Bit(why) : QStringLiteral("%1 cannot be opened").arg(name);
        return result;
    }
    auto api = std::make_unique<MpvApi>();
    QStringList missing;
#define KREL_MPV_RESOLVE(name) \
    api->name = reinterpret_cast<decltype(api->name)>(::dlsym(handle, "mpv_" #name)); \
    if (!api->name) missing << QStringLiteral("mpv_" #name);
    KREL_MPV_FUNCTIONS(KREL_MPV_RESOLVE)
#undef KREL_MPV_RESOLVE
    if (!missing.isEmpty()) {
        result.error = QStringLiteral("%1 lacks %2").arg(name, missing.join(QStringLiteral(", ")));
        ::dlclose(handle);
        return result;
    }
    const unsigned long version = api->client_api_version();
    if ((version >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
        result.error = QStringLiteral("%1 speaks client API %2.%3, the engine needs %4.x")
                           .arg(name)
                           .arg(version >> 16)
                           .arg(version & 0xffff)
                           .arg(MPV_CLIENT_API_VERSION >> 16);
        ::dlclose(handle);
        return result;
    }
    // Kept open for good: libmpv and its libraries are not made to be unloaded.
    result.api = std::move(api);
    return result;
}

} // namespace

const MpvApi* MpvLibrary::load(const QString& name, QString* error) {
    QMutexLocker lock(&loadMutex());
    auto it = loaded().find(name);
    if (it == loaded().end()) {
        it = loaded().emplace(name, open(name)).first;
    }
    if (error) {
        *error = it->second.error;
    }
    return it->second.api.get();
}

void MpvLibrary::provide(const QString& name, const MpvApi& api) {
    QMutexLocker lock(&loadMutex());
    Loaded& entry = loaded()[name];
    // An earlier table stays alive for the run: instances may still hold it.
    if (entry.api) {
        retired().push_back(std::move(entry.api));
    }
    entry.api = std::make_unique<MpvApi>(api);
    entry.error.clear();
}
