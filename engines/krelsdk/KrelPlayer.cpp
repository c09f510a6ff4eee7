#include "KrelPlayer.h"

#include "KrelLog.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStorageInfo>
#include <QStringList>

#include <mpv/client.h>

#include <clocale>

namespace {

const char* const kModuleFolderKeys[] = {"log_path_file", "ad_cache_path", "config_path"};
const char* const kP2PFolderKeys[] = {"local_cache_path", "p2p_kernel_path"};
const QString kLogFolderKey = QStringLiteral("log_path_file");
const QString kCacheFolderKey = QStringLiteral("local_cache_path");
const QString kCdnVersion = QStringLiteral("0.0.0.0");

// Only these values may reach the log; any other key (device ids, tokens)
// shows by name alone.
const QSet<QString> kLoggableKeys = {
    QStringLiteral("platform"),         QStringLiteral("log_path_file"),
    QStringLiteral("ad_cache_path"),    QStringLiteral("config_path"),
    QStringLiteral("print_in_console"), QStringLiteral("local_cache_path"),
    QStringLiteral("p2p_kernel_path"),  QStringLiteral("max_cache_file_size"),
    QStringLiteral("max_cache_size"),   QStringLiteral("type"),
};

struct ModuleState {
    QMutex mutex;
    bool moduleStarted = false;
    bool mpvUsable = false;
    QVariantMap moduleSettings;
    bool p2pStarted = false;
    QVariantMap p2pSettings;
    quint64 p2pCapacity = 0;
};

ModuleState& state() {
    static ModuleState s;
    return s;
}

QString describe(const QVariantMap& settings) {
    QStringList parts;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        parts << (kLoggableKeys.contains(it.key()) ? it.key() + QLatin1Char('=') + it.value().toString()
                                                   : it.key() + QStringLiteral("=<set>"));
    }
    return parts.join(QStringLiteral(", "));
}

// The folder named under `key`, created when missing; empty when the key is
// absent or its value unusable. Relative paths would land wherever the
// process happens to run, so they are refused.
QString ensureFolder(const QVariantMap& settings, const QString& key) {
    if (!settings.contains(key)) {
        return {};
    }
    const QString path = settings.value(key).toString();
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        KrelLog::warning(QStringLiteral("%1: not an absolute folder (\"%2\"), skipped").arg(key, path));
        return {};
    }
    const QString clean = QDir::cleanPath(path);
    if (!QDir().mkpath(clean)) {
        KrelLog::warning(QStringLiteral("%1: cannot create %2").arg(key, clean));
        return {};
    }
    return clean;
}

// libmpv is usable when a handle can be created and initialised.
bool checkMpv() {
    // libmpv refuses to start under a locale whose decimal separator is not '.'.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* handle = mpv_create();
    if (!handle) {
        KrelLog::warning(QStringLiteral("libmpv: mpv_create failed"));
        return false;
    }
    for (const char* option : {"vo", "ao"}) {
        const int rc = mpv_set_option_string(handle, option, "null");
        if (rc < 0) {
            KrelLog::warning(QStringLiteral("libmpv: setting %1 failed: %2")
                                 .arg(QLatin1String(option), QString::fromUtf8(mpv_error_string(rc))));
        }
    }
    const int rc = mpv_initialize(handle);
    mpv_terminate_destroy(handle);
    if (rc < 0) {
        KrelLog::warning(QStringLiteral("libmpv: mpv_initialize failed: %1").arg(QString::fromUtf8(mpv_error_string(rc))));
        return false;
    }
    return true;
}

quint64 freeSpace(const QString& folder) {
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady() || storage.bytesAvailable() <= 0) {
        return 0;
    }
    return quint64(storage.bytesAvailable());
}

} // namespace

void KrelPlayer::IntializeRavloPlayerModule(const QVariantMap& settings) {
    ModuleState& s = state();
    QMutexLocker lock(&s.mutex);
    if (s.moduleStarted) {
        KrelLog::info(QStringLiteral("module already initialised, second call ignored"));
        return;
    }
    s.moduleStarted = true;
    s.moduleSettings = settings;

    const QString logFolder = ensureFolder(settings, kLogFolderKey);
    if (!logFolder.isEmpty()) {
        KrelLog::open(logFolder, settings.value(QStringLiteral("print_in_console")).toInt() != 0);
    }
    KrelLog::info(QStringLiteral("module initialising: %1").arg(describe(settings)));
    for (const char* key : kModuleFolderKeys) {
        if (QLatin1String(key) != kLogFolderKey) {
            ensureFolder(settings, QString::fromLatin1(key));
        }
    }

    s.mpvUsable = checkMpv();
    if (s.mpvUsable) {
        KrelLog::info(QStringLiteral("module initialised, %1").arg(krelPlayerVersion().section(QLatin1Char('\n'), 0, 0)));
    } else {
        KrelLog::warning(QStringLiteral("module initialised without a usable libmpv: playback will fail"));
    }
}

void KrelPlayer::initialP2P(const QVariantMap& settings) {
    ModuleState& s = state();
    QMutexLocker lock(&s.mutex);
    if (s.p2pStarted) {
        KrelLog::info(QStringLiteral("P2P already initialised, second call ignored"));
        return;
    }
    s.p2pStarted = true;
    s.p2pSettings = settings;
    KrelLog::info(QStringLiteral("P2P initialising: %1").arg(describe(settings)));

    const QString cacheFolder = ensureFolder(settings, kCacheFolderKey);
    for (const char* key : kP2PFolderKeys) {
        if (QLatin1String(key) != kCacheFolderKey) {
            ensureFolder(settings, QString::fromLatin1(key));
        }
    }

    // A cache allowed to fill the disk would starve the downloads and the
    // system sharing it, so it keeps to half of what is free.
    quint64 base = cacheFolder.isEmpty() ? 0 : freeSpace(cacheFolder);
    const quint64 requested = settings.value(QStringLiteral("max_cache_size")).toULongLong();
    if (requested > 0 && requested < base) {
        base = requested;
    }
    s.p2pCapacity = base / 2;
    if (s.p2pCapacity == 0) {
        KrelLog::warning(QStringLiteral("P2P cache: no usable space, cache disabled"));
    }
    KrelLog::info(QStringLiteral("P2P transfers are unavailable: no P2P network is reachable; "
                                 "local cache %1 capped at %2 bytes")
                      .arg(cacheFolder.isEmpty() ? QStringLiteral("<none>") : cacheFolder)
                      .arg(s.p2pCapacity));
}

void KrelPlayer::UninitializeRavloPlayerModule() {
    ModuleState& s = state();
    QMutexLocker lock(&s.mutex);
    if (!s.moduleStarted) {
        KrelLog::info(QStringLiteral("module not initialised, nothing to release"));
        return;
    }
    s.moduleStarted = false;
    s.mpvUsable = false;
    s.moduleSettings.clear();
    KrelLog::info(QStringLiteral("module shut down"));
    // The P2P shutdown follows and still logs into the file.
    if (!s.p2pStarted) {
        KrelLog::close();
    }
}

void KrelPlayer::uninitialP2P() {
    ModuleState& s = state();
    QMutexLocker lock(&s.mutex);
    if (!s.p2pStarted) {
        KrelLog::info(QStringLiteral("P2P not initialised, nothing to release"));
        return;
    }
    s.p2pStarted = false;
    s.p2pSettings.clear();
    s.p2pCapacity = 0;
    KrelLog::info(QStringLiteral("P2P shut down"));
    if (!s.moduleStarted) {
        KrelLog::close();
    }
}

QString KrelPlayer::krelPlayerVersion() {
    const unsigned long api = mpv_client_api_version();
    return QStringLiteral(KRELSDK_VERSION " (libmpv %1.%2)\n%3").arg(api >> 16).arg(api & 0xffff).arg(kCdnVersion);
}

bool KrelPlayer::isModuleInitialized() {
    ModuleState& s = state();
    QMutexLocker lock(&s.mutex);
    return s.moduleStarted && s.mpvUsable;
}

QVariantMap KrelPlayer::moduleSettings() {
    ModuleState& s = state();
    QMutexLocker lock(&s.mutex);
    return s.moduleSettings;
}

QVariantMap KrelPlayer::p2pSettings() {
    ModuleState& s = state();
    QMutexLocker lock(&s.mutex);
    return s.p2pSettings;
}

quint64 KrelPlayer::p2pCacheCapacity() {
    ModuleState& s = state();
    QMutexLocker lock(&s.mutex);
    return s.p2pCapacity;
}

QString KrelPlayer::logFilePath() {
    return KrelLog::filePath();
}
