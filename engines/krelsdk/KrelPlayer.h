#pragma once

#include <QString>
#include <QVariantMap>
#include <QtGlobal>

// The player engine, over libmpv. The module-level calls below are made on
// the main thread at start-up and termination; player instances (created by
// the player windows) build on the state they set up.
//
// None of the calls reports a failure to its caller: failures go to the
// engine's log and to the logging category "mc.krelsdk".
class KrelPlayer {
public:
    KrelPlayer(const KrelPlayer&) = delete;
    KrelPlayer& operator=(const KrelPlayer&) = delete;

    // Module start-up, once per run before any player exists. Reads
    // "log_path_file", "ad_cache_path" and "config_path" (folders, created
    // when missing; an absent, empty or relative one is skipped),
    // "print_in_console" (non-zero: log lines are echoed to the console) and
    // "platform". Starts the log file "krelsdk.log" in the log folder and
    // checks that libmpv can create and initialise a handle. A second call
    // before UninitializeRavloPlayerModule() is ignored.
    static void IntializeRavloPlayerModule(const QVariantMap& settings);

    // P2P cache start-up, at most once per run after the module. No P2P
    // network is reachable here: only the local cache is prepared. Creates
    // "local_cache_path" and "p2p_kernel_path" and caps the cache at half of
    // the smaller of "max_cache_size" (when above 0) and the free space of the
    // cache folder's file system. "uuid" is kept but never logged.
    static void initialP2P(const QVariantMap& settings);

    // Termination. Both release only in-memory state and the log file: the
    // folders hold the user's data and stay. Harmless when the matching
    // start-up never ran.
    static void UninitializeRavloPlayerModule();
    static void uninitialP2P();

    // Two lines separated by "\n": the engine's version, the library's own
    // dotted version followed by the libmpv client API it runs on, e.g.
    // "4.2.0 (libmpv 2.0)"; then the CDN component's version, "0.0.0.0" as
    // there is none.
    static QString krelPlayerVersion();

    // True after a module start-up whose libmpv check succeeded, until shutdown.
    static bool isModuleInitialized();
    // Copies of the settings last passed to the start-up calls (empty when
    // not started).
    static QVariantMap moduleSettings();
    static QVariantMap p2pSettings();
    // The local P2P cache's size cap in bytes; 0 when the P2P cache is off.
    static quint64 p2pCacheCapacity();
    // The module's log file, empty when none is open.
    static QString logFilePath();

private:
    KrelPlayer() = default;
};
