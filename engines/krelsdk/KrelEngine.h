#pragma once

// One player instance over one libmpv handle: the commands of `KrelPlayer`
// land here, and a dedicated event thread turns mpv's events into the
// callbacks of `KrelPlayerProtocol`. Internal to the library.

#include "engines/krelsdk/KrelPlayer.h"
#include "engines/krelsdk/KrelStreams.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct mpv_handle;
struct mpv_event;
struct MpvApi;

class KrelEngine : public std::enable_shared_from_this<KrelEngine> {
public:
    // Null when libmpv cannot be set up (logged). `api` is the loaded libmpv.
    static std::shared_ptr<KrelEngine> create(const MpvApi* api, const QVariantMap& settings,
                                              KrelPlayerProtocol* handler);
    ~KrelEngine();

    // Stops every report at once and lets go of the view (on the GUI thread);
    // the event thread is joined and the handle destroyed in the background.
    void shutdown();
    // Waits until every released instance is gone (module shutdown, tests).
    static void waitForReleased();

    void login(const QVariantMap& user);
    void logout();
    void prepareMovie(const QVariantMap& movie);
    void setNextMovie(const QVariantMap& movie);
    void setWindow(KrelPlayerView* view);
    void start();
    void pause(bool byUser);
    void resume();
    void seekTo(qint64 ms);
    void stop();

    quint32 state() const;
    int duration() const;
    int position() const;
    int bufferLength() const;
    KrelVideoInfo videoInfo() const;
    QVariantMap movieJson() const;
    QList<int> bitStreams() const;
    int currentBitStream() const;
    int currentAudioTrack() const;
    QList<int> audioTracks() const;
    void switchBitStream(int bitStream);
    void switchAudioTrack(int track);

    void setVolume(int left, int right);
    void setMute(bool mute);
    void zoom(int percent);
    void setVideoScale(int scale);
    void setVideoRect(int x, int y, int width, int height);
    void setSkipTitles(bool skip);
    void setSkipTrailer(bool skip);
    void loadSubtitle(const QString& path);
    void setSubtitleDelay(qint64 ms);
    void adCommand(int command, void* param1, void* param2);

private:
    enum class Phase { Idle, Opening, Prepared, Ad, Movie, Ended, Stopped, Failed };
    enum class Load { None, Ad, Movie, AfterAd, Switch };

    struct Movie {
        bool valid = false;
        int type = 0;
        QString tvId;
        QString vid;
        QString file;
        QString deviceId;
        qint64 startMs = -1;
        bool resolved = false;
        KrelStreamSet streams;
        quint64 resolveTicket = 0;  // the pending look-up this movie waits for
    };
    using Report = std::function<void(KrelPlayerProtocol*)>;

    KrelEngine() = default;
    bool setUp(const QVariantMap& settings, KrelPlayerProtocol* handler);
    void run();
    void teardown();
    void finish();
    static void returnFreedMemory();
    // The file was played to its end (it stays open there).
    static bool reachedEnd(const mpv_event* event);
    // How long after a file ends, with no other started, its memory goes back.
    static constexpr std::chrono::milliseconds kIdleTrimDelay{2000};

    static Movie parseMovie(const QVariantMap& dict);
    void onRenderChanged(bool ready);

    // Everything below runs with m_mutex held.
    void handleEvent(mpv_event* event);
    void onReady();
    void onEof();
    void endAd();
    void endPauseAd();
    void complete();
    void beginOpening(qint64 startMs);
    void open(Movie movie);
    void dispatchResolve(quint64 ticket, const Movie& movie);
    void onResolved(quint64 ticket, const KrelStreamSet& set);  // takes the lock itself
    void loadPrepared();
    void load(Load kind, const QString& url, qint64 startMs, int endMs);
    void beginPlayback();
    void reportStart();
    void seekNow(qint64 ms);
    void fail(int code, const QString& serverCode = QString());
    void stopPlayback();
    void setPlayerState(int state);
    void setCoreState(int core);
    void setWaiting(bool waiting);
    void post(Report report);
    void applyScale();
    int chooseBitStream(const KrelStreamSet& set) const;
    QString streamUrl(const KrelStreamSet& set, int bitStream) const;
    QString movieUrl() const;
    qint64 movieStartMs() const;
    qint64 titlesEndMs() const;
    qint64 trailerStartMs() const;
    // Where the free preview of the movie ends; 0 when it plays in full.
    qint64 previewEndMs() const;
    void reportPreview();
    // True when the movie has reached its preview's end (and is held there).
    bool atPreviewEnd() const;

    void drainReports();
    bool onEngineThread() const { return std::this_thread::get_id() == m_threadId; }

    const MpvApi* m_api = nullptr;
    mutable std::mutex m_mutex;
    mpv_handle* m_mpv = nullptr;
    std::thread m_thread;
    std::thread::id m_threadId;
    std::atomic<bool> m_quit{false};
    bool m_tornDown = false;
    bool m_videoOutput = false;          // a display: a bound view can show the picture

    std::recursive_mutex m_handlerMutex;  // held while a callback runs
    KrelPlayerProtocol* m_handler = nullptr;
    std::deque<Report> m_reports;

    int m_state = KrelPlayer::kStateIdle;
    int m_core = KrelPlayer::kCoreStopped;
    // What the GUI's progress tick reads, written by the engine and read
    // without m_mutex: the tick never waits on the event thread.
    std::atomic<quint32> m_packedState{quint32(KrelPlayer::kStateIdle) | (quint32(KrelPlayer::kCoreStopped) << 16)};
    std::atomic<qint64> m_bufferMs{0};
    std::atomic<qint64> m_cacheSpeed{0};   // bytes per second
    std::atomic<int> m_videoWidth{0};
    std::atomic<int> m_videoHeight{0};
    bool m_waiting = false;
    Phase m_phase = Phase::Idle;

    QVariantMap m_user;
    Movie m_movie;
    Movie m_next;
    quint64 m_ticket = 0;                // bumped by every look-up and every new movie
    int m_currentBitStream = 0;
    int m_preferredBitStream = 0;        // 0: the service's choice
    int m_switchFrom = -1;               // a bit-stream switch in flight, from this stream
    bool m_startRequested = false;
    bool m_eofWhilePrepared = false;
    bool m_adPrepared = false;           // the prepared file is the pre-roll
    bool m_pauseAdOffered = false;       // a pause advertisement went out with the user's pause

    // The file mpv plays for us and what it is for.
    qint64 m_entryId = 0;
    Load m_entryKind = Load::None;
    qint64 m_activeEntry = 0;            // the entry of mpv's last start-file
    bool m_fileLoaded = false;
    bool m_readyPending = false;
    qint64 m_seekAfterReadyMs = -1;
    bool m_seekPending = false;

    std::atomic<qint64> m_positionMs{0};
    std::atomic<qint64> m_durationMs{0};
    QString m_subtitleText;
    QElapsedTimer m_prepareClock;
    QElapsedTimer m_stallClock;

    bool m_skipTitles = false;
    bool m_skipTrailer = false;
    int m_scale = 0;
    int m_zoomPercent = 100;
    int m_rectWidth = 0;
    int m_rectHeight = 0;
    QPointer<KrelPlayerView> m_view;
};
