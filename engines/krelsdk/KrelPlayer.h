#pragma once

#include "engines/krelsdk/KrelPlayerProtocol.h"
#include "engines/krelsdk/KrelPlayerView.h"
#include "engines/krelsdk/KrelStreams.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <memory>
#include <mutex>
#include <thread>

class KrelEngine;

// What GetVideoInfo() answers: `speed` is the download speed in bits per
// second, the size that of the decoded picture.
struct KrelVideoInfo {
    int speed = 0;
    int width = 0;
    int height = 0;
};

// The player engine, over libmpv. The module-level calls below are made on
// the main thread at start-up and termination; player instances (created by
// the player windows) build on the state they set up.
//
// A KrelPlayer object is one engine object; an instance is started on it
// with Initialize() and ended with Release(), as often as needed. Commands
// are made on the main thread; the instance reports through its
// KrelPlayerProtocol handler on its own event thread.
//
// None of the calls reports a failure to its caller: failures go to the
// engine's log and to the logging category "mc.krelsdk", and failures of
// playback to the handler's OnError().
class KrelPlayer {
public:
    // Player states, the low 16 bits of GetState().
    static constexpr int kStateIdle = 1;       // an instance, nothing prepared
    static constexpr int kStatePrepared = 2;
    static constexpr int kStateAdPlaying = 8;
    static constexpr int kStateMoviePlaying = 16;  // paused included
    static constexpr int kStateCompleted = 32;
    static constexpr int kStateError = 64;
    static constexpr int kStateEnded = 128;
    // Core states, bits 16-19 of GetState().
    static constexpr int kCorePlaying = 1;
    static constexpr int kCorePaused = 2;
    static constexpr int kCoreStopped = 3;    // nothing plays: prepared, completed, stopped
    // "krel_error_code" values of OnError().
    static constexpr int kErrorStreamRequest = 1001;  // no usable answer from the service
    static constexpr int kErrorStreamRefused = 1002;  // the service refused; "server_code" says why
    static constexpr int kErrorNoStream = 1003;       // the answer named nothing playable
    static constexpr int kErrorBadMovie = 1004;       // the movie dictionary cannot be played
    static constexpr int kErrorOpen = 2001;           // the stream or file could not be played
    static constexpr int kErrorNoEngine = 2002;       // libmpv could not be loaded: nothing plays

    KrelPlayer();
    ~KrelPlayer();
    KrelPlayer(const KrelPlayer&) = delete;
    KrelPlayer& operator=(const KrelPlayer&) = delete;

    // -- the instance ---------------------------------------------------
    // Starts an instance with the engine settings ({"env": ..., "settings":
    // {"bitstream", "adaptive_bitstream", "mute", "volume_left",
    // "volume_right", "scale", "codec_type", "skip_titles",
    // "skip_trailer"}}). An instance still open is released first.
    void Initialize(const QVariantMap& settings, KrelPlayerProtocol* handler);
    // Ends the instance: from the moment it is called no report reaches the
    // handler (a callback in progress is waited for).
    void Release();

    // The signed-in user's state; kept in memory only, never logged.
    void Login(const QVariantMap& user);
    void Logout();

    // Movie dictionary: "type" (1 online by "tvid" and "vid", 6 the local
    // file "filename"), "start_time" (ms; -1 or absent for none),
    // "album_id", "is_member", "uuid". Answered by state 2, or 64 and OnError()
    // (2002 when libmpv could not be loaded). The service is asked with the
    // "uuid" and the signed-in user's cookie; a paid movie it answers with a
    // free preview is reported by OnTryAndSee() before it plays, and it
    // pauses at the preview's end, beyond which neither Resume() nor
    // SeekTo() takes it.
    void PrepareMovie(const QVariantMap& movie);
    // The movie that follows when this one completes (state 32, then 2).
    void SetNextMovie(const QVariantMap& movie);
    void SetWindow(KrelPlayerView* view);
    void Start();
    // `byUser`: the user paused (else the system did).
    void Pause(bool byUser);
    void Resume();
    // Answered by OnWaiting(true), OnWaiting(false), OnSeekSuccess(). After
    // the end (state 128) it plays the movie again from there.
    void SeekTo(qint64 ms);
    void Stop();

    // Player state in the low 16 bits, core state in bits 16-19; 0 without
    // an instance.
    quint32 GetState() const;
    int GetDuration() const;
    int GetCurrentPlayerTime() const;
    int GetBufferLength() const;
    KrelVideoInfo GetVideoInfo() const;
    // {"data": the service's video information, with "vp" {"bt", "et"}};
    // empty for a local file.
    QVariantMap GetMovieJSON() const;

    // The bit streams of the movie ({"lang": audio track, "type": 0}).
    QList<int> GetBitStreams(const QVariantMap& query) const;
    int GetCurrentBitStream() const;
    // Switches at the same position; -1000 goes back to the service's choice.
    void SwitchBitStream(int bitStream);
    int GetCurrentAudioTrack() const;
    QList<int> GetAudioTracks() const;
    void SwitchAudioTrack(int track);

    void SetVolume(int left, int right);  // 0-100
    void SetMute(bool mute);
    void Zoom(int percent);               // 50, 75, 100
    void SetVideoScale(int scale);        // 0 normal, 1 4:3, 2 16:9, 3 fill
    void SetVideoRect(int x, int y, int width, int height);
    void SetSkipTitles(bool skip);
    void SetSkipTrailer(bool skip);
    // An external subtitle file (.srt) for the movie that plays; its lines
    // arrive through onSubtitle().
    void LoadSubtitle(const QString& path);
    void SetSubtitleDelay(qint64 ms);
    // 0: *(int*)param1 = the advertisement's remaining ms; 2 (click), 3
    // (query): its click-through address into param1 (NUL-terminated UTF-8),
    // *(int*)param2 being the buffer's size; others are noted only.
    void excuteAdCommand(int command, void* param1, void* param2);

    // -- the module -----------------------------------------------------
    // Where online movies are resolved. The default asks the service at the
    // video information host (setVideoInfoHost(), or the module setting
    // "video_info_host"); an application may register its own. An empty
    // function restores the default.
    static void setStreamResolver(KrelStreamResolver resolver);
    static void setVideoInfoHost(const QString& baseUrl);
    static QString videoInfoHost();
    // Used by the instances.
    static void resolveStreams(const QString& tvId, const QString& vid, const KrelViewer& viewer, KrelStreamDone done);

    // Module start-up, once per run before any player exists. Reads
    // "log_path_file", "ad_cache_path" and "config_path" (folders, created
    // when missing; an absent, empty or relative one is skipped),
    // "print_in_console" (non-zero: log lines are echoed to the console) and
    // "platform"; "video_info_host" when given (see setVideoInfoHost()).
    // Starts the log file "baselib.log" in the log folder (the previous
    // run's becomes "baselib.old.log"). A second call
    // before UninitializeRavloPlayerModule() is ignored.
    static void IntializeRavloPlayerModule(const QVariantMap& settings);
    // libmpv is not linked: it is opened at run time, once. This starts
    // that on a thread of its own; whatever needs libmpv first (an instance,
    // the version) waits for the load, or begins it itself when nobody
    // asked before. The program calls it where the load (some 175 libraries,
    // which hold the dynamic loader meanwhile) does not slow its first page.
    static void preloadMpv();
    // The libmpv library loaded: "libmpv.so.2" unless set (an empty name
    // restores it); a change forgets the library loaded before.
    static void setMpvLibraryName(const QString& name);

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
    // "4.2.0 (libmpv 2.0)", or "4.2.0 (libmpv unavailable)"; then the CDN
    // component's version, "0.0.0.0" as there is none.
    static QString krelPlayerVersion();

    // True after a module start-up whose libmpv loaded, until shutdown
    // (waits for the load).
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
    std::shared_ptr<KrelEngine> engine() const;
    // Joins a failure report's thread, or lets it go when called from it.
    static void joinReporter(std::thread& reporter);

    mutable std::mutex m_mutex;  // Release() may come from a callback's thread
    std::shared_ptr<KrelEngine> m_engine;
    KrelPlayerProtocol* m_failingHandler = nullptr;  // an instance without libmpv
    std::thread m_failureReporter;
};
