/*
 * Keeps the process-wide state of the player (settings, the libmpv load, the cache cap, the stream
 * resolver) and forwards an instance's commands and queries to the KrelEngine behind it. Module
 * calls work on one ModuleState under its mutex; the resolver and the host sit in a second state
 * under their own. libmpv is loaded in the background and its result shared through a future,
 * which Initialize() waits for and krelPlayerVersion() only looks at. Forwarded commands take a
 * counted reference to the engine under m_mutex and run with the mutex free. When no engine could
 * be made, PrepareMovie() reports the failure to the handler from a separate thread.
 */
#include "engines/krelsdk/KrelPlayer.h"

#include "engines/krelsdk/KrelEngine.h"
#include "engines/krelsdk/KrelLog.h"
#include "engines/krelsdk/MpvLibrary.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStorageInfo>
#include <QStringList>

#include <cstdlib>
#include <chrono>
#include <future>
#include <thread>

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
    QStringLiteral("video_info_host"),
};
const QString kVideoInfoHostKey = QStringLiteral("video_info_host");

// Guarded by `mutex` throughout. A valid `mpv` means only that a load has begun: it may still be
// running, or have ended with a null pointer. The two started flags also decide together when the
// log file closes.
struct ModuleState {
    QMutex mutex;
    bool moduleStarted = false;
    QString libraryName = QString::fromLatin1(MpvLibrary::kDefaultName);
    // libmpv as the module start-up loads it, off the calling thread.
    std::shared_future<const MpvApi*> mpv;
    QVariantMap moduleSettings;
    bool p2pStarted = false;
    QVariantMap p2pSettings;
    quint64 p2pCapacity = 0;
};

ModuleState& state() {
    static ModuleState s;
    return s;
}

// Has its own mutex because IntializeRavloPlayerModule() sets the host while it holds the
// module's. The order is module first, then resolver; code that holds this one must not take the
// module's.
struct ResolverState {
    QMutex mutex;
    KrelStreamResolver resolver;
    QString host;
};

ResolverState& resolverState() {
    static ResolverState s;
    return s;
}

// Formats settings for the log in key order, masking what kLoggableKeys does not list: "type" = 1
// and "uuid" = "abc" come out as "type=1, uuid=<set>". A new setting therefore stays masked until
// its key is added there.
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
    // mkpath() also succeeds when the folder already exists, so a second run passes here without
    // touching what the folder holds.
    if (!QDir().mkpath(clean)) {
        KrelLog::warning(QStringLiteral("%1: cannot create %2").arg(key, clean));
        return {};
    }
    return clean;
}

const MpvApi* loadMpv(const QString& name) {
    QString error;
    const MpvApi* api = MpvLibrary::load(name, &error);
    if (!api) {
        KrelLog::warning(QStringLiteral("libmpv cannot be loaded (%1): videos cannot be played, "
                                        "everything else works")
                             .arg(error));
    }
    return api;
}

// Starts loading libmpv on a thread of its own unless that has begun. With
// the module's mutex held.
void startLoading(ModuleState& s) {
    // A finished load counts as begun even if it failed, so a null result is kept and handed out
    // again. Only a changed library name or a module shutdown clears it and lets a new load start.
    if (s.mpv.valid()) {
        return;
    }
    // A quit under a load in flight waits for it before the statics go: the
    // loader still logs, and the exit would destroy what that uses.
    static const bool waitsAtExit = [] {
        // Registered once, through the initialiser of the static. The ModuleState already exists
        // by now, and exit handlers and static destructors run in reverse order, so the handler
        // still finds it alive. It copies the future and waits with the mutex free.
        std::atexit([] {
            std::shared_future<const MpvApi*> pending;
            {
                ModuleState& s = state();
                QMutexLocker lock(&s.mutex);
                pending = s.mpv;
            }
            if (pending.valid()) {
                pending.wait();
            }
        });
        return true;
    }();
    Q_UNUSED(waitsAtExit);
    const QString name = s.libraryName;
    // The name is captured by value because libraryName may change later. This thread must never
    // take the module's mutex: UninitializeRavloPlayerModule() and setMpvLibraryName() wait for it
    // while holding that mutex.
    s.mpv = std::async(std::launch::async, [name] {
                const MpvApi* api = loadMpv(name);
                if (api) {
                    const unsigned long version = api->client_api_version();
                    // The major version sits in the high 16 bits and the minor in the low 16:
                    // 0x20001 is logged as 2.1.
                    KrelLog::info(QStringLiteral("libmpv loaded, client API %1.%2").arg(version >> 16).arg(version & 0xffff));
                }
                return api;
            }).share();
}

// The libmpv the instances use: the load begun earlier, waited for, or
// begun now.
const MpvApi* moduleMpv() {
    ModuleState& s = state();
    std::shared_future<const MpvApi*> pending;
    {
        QMutexLocker lock(&s.mutex);
        startLoading(s);
        pending = s.mpv;
    }
    // Waits with the mutex free, so the other module calls are not held up by a slow load. The
    // result is null when the load failed.
    return pending.get();
}

quint64 freeSpace(const QString& folder) {
    const QStorageInfo storage(folder);
    // QStorageInfo gives a negative size when it has no answer, which the cast below would turn
    // into a huge one; everything unusable becomes 0 here.
    if (!storage.isValid() || !storage.isReady() || storage.bytesAvailable() <= 0) {
        return 0;
    }
    return quint64(storage.bytesAvailable());
}

} // namespace

// The whole start-up runs under the module's mutex, so another thread sees it either not begun or
// complete. An unusable folder is logged and skipped and does not undo the start: the module
// counts as started even without a log file.
void KrelPlayer::IntializeRavloPlayerModule(const QVariantMap& settings) {
    ModuleState& s = state();
    QMutexLocker lock(&s.mutex);
    if (s.moduleStarted) {
        KrelLog::info(QStringLiteral("module already initialised, second call ignored"));
        return;
    }
    s.moduleStarted = true;
    s.moduleSettings = settings;
    if (settings.contains(kVideoInfoHostKey)) {
        setVideoInfoHost(settings.value(kVideoInfoHostKey).toString());
    }

    // The log folder comes before the others so that the file is open when the settings and any
    // trouble with the remaining folders are logged. A warning about the log folder itself can
    // only reach the logging category, unless a file was already open.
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

    KrelLog::info(QStringLiteral("module initialised"));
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

    // The cache folder is made first because its path is needed below to measure the free space;
    // the loop then skips it.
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
    // The request can only lower the base, and 0, an absent value or text that is no number leaves
    // it at the free space. With 6 GB free, a request of 4 GB gives a cap of 2 GB, while 10 GB or
    // none gives 3 GB. Without a usable folder the base is 0 and so is the cap.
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
    // Nothing of the engine outlives the module: the instances on their way
    // out, and a load in progress, are waited for.
    KrelEngine::waitForReleased();
    ModuleState& s = state();
    QMutexLocker lock(&s.mutex);
    if (!s.moduleStarted) {
        KrelLog::info(QStringLiteral("module not initialised, nothing to release"));
        return;
    }
    s.moduleStarted = false;
    // Waiting under the mutex works because the loader takes only the log's lock. The wait also
    // keeps the loader from logging after the file is closed below.
    if (s.mpv.valid()) {
        s.mpv.wait();
    }
    // Forgets the result, so that a later start-up goes through MpvLibrary::load() again.
    s.mpv = {};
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
    // Mirrors the module's shutdown: whichever of the two ends last closes the log, so they may
    // come in either order.
    if (!s.moduleStarted) {
        KrelLog::close();
    }
}

QString KrelPlayer::krelPlayerVersion() {
    // Asked from windows: never waits on the load nor starts it.
    std::shared_future<const MpvApi*> pending;
    {
        ModuleState& s = state();
        QMutexLocker lock(&s.mutex);
        pending = s.mpv;
    }
    // A wait of zero seconds only polls. The outcome has three cases: no load or one still running
    // gives "not loaded yet", a finished load with a null pointer "unavailable", and otherwise the
    // version.
    const bool loaded = pending.valid() && pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    const MpvApi* mpv = loaded ? pending.get() : nullptr;
    const QString library = mpv       ? QStringLiteral("libmpv %1.%2").arg(mpv->client_api_version() >> 16)
                                      .arg(mpv->client_api_version() & 0xffff)
                            : loaded  ? QStringLiteral("libmpv unavailable")
                                      : QStringLiteral("libmpv not loaded yet");
    return QStringLiteral(KRELSDK_VERSION " (%1)\n%2").arg(library, kCdnVersion);
}

// The flag is read in a scope of its own because moduleMpv() takes the same mutex, which is not
// recursive. With the module started, the call begins the load if nobody has and waits for its
// end.
bool KrelPlayer::isModuleInitialized() {
    {
        ModuleState& s = state();
        QMutexLocker lock(&s.mutex);
        if (!s.moduleStarted) {
            return false;
        }
    }
    return moduleMpv() != nullptr;
}

void KrelPlayer::preloadMpv() {
    ModuleState& s = state();
    QMutexLocker lock(&s.mutex);
    startLoading(s);
}

void KrelPlayer::setMpvLibraryName(const QString& name) {
    ModuleState& s = state();
    QMutexLocker lock(&s.mutex);
    const QString chosen = name.isEmpty() ? QString::fromLatin1(MpvLibrary::kDefaultName) : name;
    // Setting the name already in use keeps the current load, including a failed one; it is no way
    // to retry.
    if (chosen == s.libraryName) {
        return;
    }
    s.libraryName = chosen;
    // The load under the old name is let finish before it is forgotten. The new name is loaded
    // when somebody next asks for libmpv, not here.
    if (s.mpv.valid()) {
        s.mpv.wait();
    }
    s.mpv = {};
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

// ---- stream resolving --------------------------------------------------

void KrelPlayer::setStreamResolver(KrelStreamResolver resolver) {
    ResolverState& r = resolverState();
    QMutexLocker lock(&r.mutex);
    r.resolver = std::move(resolver);
}

void KrelPlayer::setVideoInfoHost(const QString& baseUrl) {
    ResolverState& r = resolverState();
    QMutexLocker lock(&r.mutex);
    QString host = baseUrl.trimmed();
    // Strips every trailing slash, not just one, so a path can be appended with its own. A value
    // of nothing but blanks and slashes ends up empty.
    while (host.endsWith(QLatin1Char('/'))) {
        host.chop(1);
    }
    r.host = host;
}

QString KrelPlayer::videoInfoHost() {
    ResolverState& r = resolverState();
    QMutexLocker lock(&r.mutex);
    return r.host;
}

// Copies the resolver and the host under the lock and calls with it free. A resolver may thus take
// its time, or call setStreamResolver() or videoInfoHost() itself, without a deadlock. `done` is
// moved into exactly one of the two paths.
void KrelPlayer::resolveStreams(const QString& tvId, const QString& vid, const KrelViewer& viewer,
                                KrelStreamDone done) {
    KrelStreamResolver resolver;
    QString host;
    {
        ResolverState& r = resolverState();
        QMutexLocker lock(&r.mutex);
        resolver = r.resolver;
        host = r.host;
    }
    if (resolver) {
        resolver(tvId, vid, viewer, std::move(done));
    } else {
        KrelStreams::resolveOverHttp(host, tvId, vid, viewer, std::move(done));
    }
}

// ---- the instance --------------------------------------------------------

KrelPlayer::KrelPlayer() = default;

KrelPlayer::~KrelPlayer() {
    Release();
}

// Returns a counted copy, so the engine outlives the caller's use of it even if Release() drops
// m_engine meanwhile. Must not be called with m_mutex held, as std::mutex is not recursive.
std::shared_ptr<KrelEngine> KrelPlayer::engine() const {
    std::lock_guard lock(m_mutex);
    return m_engine;
}

void KrelPlayer::Initialize(const QVariantMap& settings, KrelPlayerProtocol* handler) {
    // An instance left open would go on playing unseen.
    Release();
    {
        ModuleState& s = state();
        QMutexLocker lock(&s.mutex);
        if (!s.moduleStarted) {
            KrelLog::info(QStringLiteral("instance started before the module start-up"));
        }
    }
    // Made before m_mutex is taken, since this may wait for libmpv to load. The engine is null
    // when the load or its own set-up failed, and the handler is then kept for PrepareMovie() to
    // report to.
    std::shared_ptr<KrelEngine> engine = KrelEngine::create(moduleMpv(), settings, handler);
    std::lock_guard lock(m_mutex);
    m_engine = std::move(engine);
    // Without an engine the movies it is given fail with an error the user sees.
    m_failingHandler = m_engine ? nullptr : handler;
}

// A std::thread that is destroyed or assigned to while joinable ends the process, so whatever is
// moved out of m_failureReporter has to pass through here. A thread cannot join itself, hence the
// detach when the handler calls back from within its report.
void KrelPlayer::joinReporter(std::thread& reporter) {
    if (!reporter.joinable()) {
        return;
    }
    if (reporter.get_id() == std::this_thread::get_id()) {
        reporter.detach();  // called from inside the report
    } else {
        reporter.join();
    }
}

// Moves everything out under the mutex, then joins and shuts down with it free: a callback still
// running may call a command, which needs m_mutex to finish. A second call finds nothing left and
// does nothing, so the destructor may follow an explicit Release().
void KrelPlayer::Release() {
    std::shared_ptr<KrelEngine> engine;
    std::thread reporter;
    {
        std::lock_guard lock(m_mutex);
        engine = std::move(m_engine);
        m_failingHandler = nullptr;
        reporter = std::move(m_failureReporter);
    }
    joinReporter(reporter);
    if (engine) {
        engine->shutdown();
    }
}

void KrelPlayer::PrepareMovie(const QVariantMap& movie) {
    if (const auto e = engine()) {
        e->prepareMovie(movie);
        return;
    }
    std::thread previous;
    {
        std::lock_guard lock(m_mutex);
        previous = std::move(m_failureReporter);
    }
    joinReporter(previous);
    std::lock_guard lock(m_mutex);
    // Checked only after the join, because the earlier report's handler may have called Release()
    // in the meantime. It is also null when the instance was given no handler or never
    // initialised, and the call then passes silently.
    if (!m_failingHandler) {
        return;
    }
    KrelLog::warning(QStringLiteral("movie not prepared: no playback engine (libmpv is unavailable)"));
    // Reported from a thread of the engine's, as every report is.
    KrelPlayerProtocol* handler = m_failingHandler;
    // Captures the handler alone and not `this`, so a detached report does not depend on the
    // KrelPlayer object. The handler is called without m_mutex and sees the state first, then the
    // change from 1 to 64, then error 2002. It stays registered until Release(), so every further
    // movie is answered the same way.
    m_failureReporter = std::thread([handler] {
        handler->OnPlayerStateChanged(kStateError);
        handler->OnStateChanged(kStateIdle, kStateError);
        handler->OnError({{QStringLiteral("krel_error_code"), kErrorNoEngine}, {QStringLiteral("server_code"), QString()}});
    });
}

// Drops the command silently when there is no engine. The local `e` keeps the engine alive until
// the call returns.
#define KREL_FORWARD(call) \
    if (const auto e = engine()) { e->call; }
// Declares a local and returns, so it has to be the whole body of a function. `none` is the answer
// without an engine; GetState() uses 0 there, which differs from every player state, idle being 1.
#define KREL_QUERY(call, none) \
    const auto e = engine(); \
    return e ? e->call : none;

void KrelPlayer::Login(const QVariantMap& user) { KREL_FORWARD(login(user)) }
void KrelPlayer::Logout() { KREL_FORWARD(logout()) }
void KrelPlayer::SetNextMovie(const QVariantMap& movie) { KREL_FORWARD(setNextMovie(movie)) }
void KrelPlayer::SetWindow(KrelPlayerView* view) { KREL_FORWARD(setWindow(view)) }
void KrelPlayer::Start() { KREL_FORWARD(start()) }
void KrelPlayer::Pause(bool byUser) { KREL_FORWARD(pause(byUser)) }
void KrelPlayer::Resume() { KREL_FORWARD(resume()) }
void KrelPlayer::SeekTo(qint64 ms) { KREL_FORWARD(seekTo(ms)) }
void KrelPlayer::Stop() { KREL_FORWARD(stop()) }

quint32 KrelPlayer::GetState() const { KREL_QUERY(state(), 0u) }
int KrelPlayer::GetDuration() const { KREL_QUERY(duration(), 0) }
int KrelPlayer::GetCurrentPlayerTime() const { KREL_QUERY(position(), 0) }
int KrelPlayer::GetBufferLength() const { KREL_QUERY(bufferLength(), 0) }
KrelVideoInfo KrelPlayer::GetVideoInfo() const { KREL_QUERY(videoInfo(), KrelVideoInfo{}) }
QVariantMap KrelPlayer::GetMovieJSON() const { KREL_QUERY(movieJson(), QVariantMap{}) }
QList<int> KrelPlayer::GetBitStreams(const QVariantMap&) const { KREL_QUERY(bitStreams(), QList<int>{}) }
int KrelPlayer::GetCurrentBitStream() const { KREL_QUERY(currentBitStream(), 0) }
void KrelPlayer::SwitchBitStream(int bitStream) { KREL_FORWARD(switchBitStream(bitStream)) }
int KrelPlayer::GetCurrentAudioTrack() const { KREL_QUERY(currentAudioTrack(), 0) }
QList<int> KrelPlayer::GetAudioTracks() const { KREL_QUERY(audioTracks(), QList<int>{}) }
void KrelPlayer::SwitchAudioTrack(int track) { KREL_FORWARD(switchAudioTrack(track)) }

void KrelPlayer::SetVolume(int left, int right) { KREL_FORWARD(setVolume(left, right)) }
void KrelPlayer::SetMute(bool mute) { KREL_FORWARD(setMute(mute)) }
void KrelPlayer::Zoom(int percent) { KREL_FORWARD(zoom(percent)) }
void KrelPlayer::SetVideoScale(int scale) { KREL_FORWARD(setVideoScale(scale)) }
void KrelPlayer::SetVideoRect(int x, int y, int width, int height) { KREL_FORWARD(setVideoRect(x, y, width, height)) }
void KrelPlayer::SetSkipTitles(bool skip) { KREL_FORWARD(setSkipTitles(skip)) }
void KrelPlayer::SetSkipTrailer(bool skip) { KREL_FORWARD(setSkipTrailer(skip)) }
void KrelPlayer::LoadSubtitle(const QString& path) { KREL_FORWARD(loadSubtitle(path)) }
void KrelPlayer::SetSubtitleDelay(qint64 ms) { KREL_FORWARD(setSubtitleDelay(ms)) }

// Without an engine only command 0 is answered, with no time remaining, so that the caller's int
// does not stay unset. The buffers of the other commands are left untouched, and a caller must not
// read them as filled.
void KrelPlayer::excuteAdCommand(int command, void* param1, void* param2) {
    if (const auto e = engine()) {
        e->adCommand(command, param1, param2);
    } else if (command == 0 && param1) {
        *static_cast<int*>(param1) = 0;
    }
}

#undef KREL_FORWARD
#undef KREL_QUERY
