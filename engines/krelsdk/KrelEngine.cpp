/*
 * Plays service videos and local files through one libmpv handle, taking a movie through look-up,
 * optional pre-roll, prepared, playing and ended. Commands from other threads and mpv's events,
 * read by the engine's own thread, change the same state under m_mutex. Neither calls the handler
 * directly: they queue reports, which the event thread delivers once that lock is free. Each load
 * yields a playlist entry id, and file events that do not match the current id are dropped.
 * Release runs in stages: silence, the view's render context, the event thread, then the handle.
 */
#include "engines/krelsdk/KrelEngine.h"

#include "engines/krelsdk/KrelLog.h"
#include "engines/krelsdk/MpvLibrary.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <vector>
#include <condition_variable>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Ids given to observe_property and returned in reply_userdata, by which handleEvent tells the
// properties apart. They start at 1 because commandLater sends its requests with 0.
enum Observed : uint64_t {
    kObsEof = 1, kObsTimePos, kObsDuration, kObsCacheWait, kObsSubText,
    kObsCacheDuration, kObsCacheSpeed, kObsWidth, kObsHeight,
};

// Passed to switchBitStream in place of a stream id, it asks for the automatic choice and clears
// the stored preference.
constexpr int kAutomaticBitStream = -1000;
// A failed look-up that still carries this code counts as "no stream to play" in onResolved, not
// as a refusal by the service.
constexpr const char* kOkCode = "A00000";

// Without a display there is nothing to draw on and nobody to hear: the
// engine plays without video or audio output then.
bool displayAvailable() {
    // A plain QCoreApplication has no window system platform, so the type is tested before the
    // platform name is asked for.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return false;
    }
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Formats a time as mpv's options and seek command take it, in seconds with three decimals so that
// no millisecond is lost: 83456 becomes "83.456".
QByteArray seconds(qint64 ms) {
    return QByteArray::number(double(ms) / 1000.0, 'f', 3);
}

// A time in whole seconds from the service (number or numeric text), as ms;
// 0 when absent or below 1.
qint64 pointMs(const QVariant& value) {
    // An absent key arrives as an invalid QVariant, whose empty text does not convert. "90" gives
    // 90000, while "0" gives 0, which callers read as "no such point".
    bool ok = false;
    const double s = value.toString().toDouble(&ok);
    return ok && s >= 1 ? qint64(s * 1000) : 0;
}

// False without a handle or when mpv has no value at the moment. Callers either test the result or
// give `out` a usable value beforehand.
bool getDouble(const MpvApi* api, mpv_handle* mpv, const char* name, double* out) {
    return mpv && api->get_property(mpv, name, MPV_FORMAT_DOUBLE, out) >= 0;
}

qint64 getInt(const MpvApi* api, mpv_handle* mpv, const char* name, qint64 fallback = 0) {
    int64_t value = 0;
    return mpv && api->get_property(mpv, name, MPV_FORMAT_INT64, &value) >= 0 ? qint64(value) : fallback;
}

// A value mpv refuses is logged and playback goes on; the setters below do not tell their callers.
void warnUnset(const MpvApi* api, const char* name, int rc) {
    if (rc < 0) {
        KrelLog::warning(QStringLiteral("mpv: %1 not set: %2")
                             .arg(QLatin1String(name), QString::fromUtf8(api->error_string(rc))));
    }
}

void setFlag(const MpvApi* api, mpv_handle* mpv, const char* name, bool on) {
    // MPV_FORMAT_FLAG reads an int through the pointer, so the bool is widened first.
    int flag = on ? 1 : 0;
    warnUnset(api, name, api->set_property(mpv, name, MPV_FORMAT_FLAG, &flag));
}

void setDouble(const MpvApi* api, mpv_handle* mpv, const char* name, double value) {
    warnUnset(api, name, api->set_property(mpv, name, MPV_FORMAT_DOUBLE, &value));
}

void setText(const MpvApi* api, mpv_handle* mpv, const char* name, const char* value) {
    warnUnset(api, name, api->set_property_string(mpv, name, value));
}

// From the GUI thread, which draws the picture too: a call that waits for
// mpv's core can wait for a frame only this thread would draw (mpv gives up
// after 200 ms). Only where no waiting call follows that needs it done: a
// waiting call runs at once, before any sent unanswered.
void commandLater(const MpvApi* api, mpv_handle* mpv, const char** args) {
    // Only a request that could not be queued shows up here. One that fails later comes back as
    // MPV_EVENT_COMMAND_REPLY and is logged in handleEvent.
    const int rc = api->command_async(mpv, 0, args);
    if (rc < 0) {
        KrelLog::warning(
            QStringLiteral("mpv: %1 not sent: %2").arg(QLatin1String(args[0]), QString::fromUtf8(api->error_string(rc))));
    }
}

} // namespace

// ---- life ------------------------------------------------------------------

std::shared_ptr<KrelEngine> KrelEngine::create(const MpvApi* api, const QVariantMap& settings,
                                               KrelPlayerProtocol* handler) {
    if (!api) {
        return nullptr;
    }
    // libmpv refuses to run under a locale whose decimal separator is not '.'.
    std::setlocale(LC_NUMERIC, "C");
    // A shared_ptr has to own the engine before setUp starts the event thread, because shutdown,
    // teardown, setWindow and dispatchResolve rely on shared_from_this or weak_from_this.
    std::shared_ptr<KrelEngine> engine(new KrelEngine);
    engine->m_api = api;
    if (!engine->setUp(settings, handler)) {
        return nullptr;
    }
    return engine;
}

// Creates the handle, sets its options, initializes it, subscribes to properties and starts the
// event thread last. On failure it returns false with m_mpv null, so that the destructor finds no
// handle to release.
bool KrelEngine::setUp(const QVariantMap& settings, KrelPlayerProtocol* handler) {
    m_mpv = m_api->create();
    if (!m_mpv) {
        KrelLog::warning(QStringLiteral("instance: mpv_create failed"));
        return false;
    }
    m_videoOutput = displayAvailable();
    const QVariantMap s = settings.value(QStringLiteral("settings")).toMap();
    // 0 or a missing key means software decoding; any other number asks for hardware.
    bool hardware = s.value(QStringLiteral("codec_type")).toInt() != 0;
    if (hardware && !KrelPlayerView::hasNativeDisplay()) {
        // Hardware decoding reaches the picture through the window system's
        // display; without one it could never start.
        KrelLog::info(QStringLiteral("hardware decoding asked for, but no X11 or Wayland display: software decoding"));
        hardware = false;
    }

    // These go in between mpv_create and mpv_initialize, because some of them, such as `config`,
    // are read only while mpv starts up.
    const std::pair<const char*, QByteArray> options[] = {
        // No picture until a view has a render context (see onRenderChanged()).
        {"vo", "null"},
        {"ao", m_videoOutput ? "" : "null"},
        {"hwdec", hardware ? "auto-safe" : "no"},
        // The last file stays open at its end, so that a replay is a seek.
        {"idle", "yes"},
        {"keep-open", "yes"},
        // Never paused by mpv at an end: its pause can come after the end is
        // reported, and so after the unpause of the next file (the movie
        // after a pre-roll), which then stood still. The engine pauses at an
        // end itself.
        {"keep-open-pause", "no"},
        {"pause", "yes"},
        {"hr-seek", "yes"},
        // The user's own mpv set-up and helpers stay out of the engine.
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"osc", "no"},
        // mpv's own overlays (statistics, console) and profile switching:
        // no key reaches them here, and each starts a script at the first
        // play (the overlays set up libass's fonts too).
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"terminal", "no"},
        {"audio-display", "no"},
        // The player window draws subtitle lines itself.
        {"sub-visibility", "no"},
        {"sub-auto", "no"},
        {"cache", "yes"},
        {"network-timeout", "15"},
    };
    for (const auto& [name, value] : options) {
        // Empty means "leave mpv's default": with a display `ao` stays unset and mpv picks the
        // audio output itself.
        if (value.isEmpty()) {
            continue;
        }
        // libmpv releases differ in the options they know, so a refused one is logged and passed
        // over instead of ending the set-up.
        const int rc = m_api->set_option_string(m_mpv, name, value.constData());
        if (rc < 0) {
            KrelLog::warning(QStringLiteral("instance: option %1: %2")
                                 .arg(QLatin1String(name), QString::fromUtf8(m_api->error_string(rc))));
        }
    }
    const int rc = m_api->initialize(m_mpv);
    if (rc < 0) {
        KrelLog::warning(QStringLiteral("instance: mpv_initialize failed: %1").arg(QString::fromUtf8(m_api->error_string(rc))));
        m_api->terminate_destroy(m_mpv);
        // Cleared so that finish(), called from the destructor, does not destroy the handle a
        // second time.
        m_mpv = nullptr;
        return false;
    }
    m_api->request_log_messages(m_mpv, "warn");
    m_api->observe_property(m_mpv, kObsEof, "eof-reached", MPV_FORMAT_FLAG);
    m_api->observe_property(m_mpv, kObsTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    m_api->observe_property(m_mpv, kObsDuration, "duration", MPV_FORMAT_DOUBLE);
    m_api->observe_property(m_mpv, kObsCacheWait, "paused-for-cache", MPV_FORMAT_FLAG);
    m_api->observe_property(m_mpv, kObsSubText, "sub-text", MPV_FORMAT_STRING);
    // Read by the progress tick from the values these leave behind.
    m_api->observe_property(m_mpv, kObsCacheDuration, "demuxer-cache-duration", MPV_FORMAT_DOUBLE);
    m_api->observe_property(m_mpv, kObsCacheSpeed, "cache-speed", MPV_FORMAT_INT64);
    m_api->observe_property(m_mpv, kObsWidth, "width", MPV_FORMAT_INT64);
    m_api->observe_property(m_mpv, kObsHeight, "height", MPV_FORMAT_INT64);

    std::lock_guard lock(m_mutex);
    m_handler = handler;
    if (s.contains(QStringLiteral("volume_left")) || s.contains(QStringLiteral("volume_right"))) {
        // mpv has a single volume, so the louder channel decides: left 30 and right 80 give 80.
        // setVolume follows the same rule.
        const int volume = std::max(s.value(QStringLiteral("volume_left")).toInt(),
                                    s.value(QStringLiteral("volume_right")).toInt());
        setDouble(m_api, m_mpv, "volume", std::clamp(volume, 0, 100));
    }
    setFlag(m_api, m_mpv, "mute", s.value(QStringLiteral("mute")).toBool());
    m_scale = s.value(QStringLiteral("scale")).toInt();
    applyScale();
    m_skipTitles = s.value(QStringLiteral("skip_titles")).toBool();
    m_skipTrailer = s.value(QStringLiteral("skip_trailer")).toBool();
    const bool adaptive = s.value(QStringLiteral("adaptive_bitstream"), true).toBool();
    // 0 stands for the automatic choice in chooseBitStream. Adaptive is taken as on when the key
    // is absent, and the `bitstream` setting then has no effect.
    m_preferredBitStream = adaptive ? 0 : s.value(QStringLiteral("bitstream")).toInt();

    // Started under the lock: its first event waits until the set-up is complete.
    m_thread = std::thread(&KrelEngine::run, this);
    m_threadId = m_thread.get_id();
    KrelLog::info(QStringLiteral("instance started, video output %1, %2 decoding")
                      .arg(m_videoOutput ? QStringLiteral("on") : QStringLiteral("off"),
                           hardware ? QStringLiteral("hardware") : QStringLiteral("software")));
    return true;
}

KrelEngine::~KrelEngine() {
    if (m_thread.joinable() && onEngineThread()) {
        m_quit = true;
        m_thread.detach();
        return;
    }
    // Never shut down (a failed set-up): nothing left to hand to the background.
    m_tornDown = true;
    m_quit = true;
    if (m_mpv) {
        m_api->wakeup(m_mpv);
    }
    // After a regular shutdown the Reaper has already run this: the thread is joined and m_mpv is
    // null, so nothing is left to do here.
    finish();
}

// Cuts the handler off, drops reports not yet delivered and silences mpv, then passes the rest to
// teardown(). From another thread that is queued to the GUI thread; otherwise it runs here, or on
// a helper thread if the caller is the engine's own.
void KrelEngine::shutdown() {
    {
        // Waits for a callback in progress; none starts after this.
        std::lock_guard handlerLock(m_handlerMutex);
        m_handler = nullptr;
    }
    {
        std::lock_guard lock(m_mutex);
        m_reports.clear();
        ++m_ticket;
        if (m_mpv && !m_tornDown) {
            // Silence at once, even when the rest has to wait for the GUI thread.
            const char* cmd[] = {"stop", nullptr};
            commandLater(m_api, m_mpv, cmd);
        }
    }
    // Each deferred path captures this pointer, which keeps the engine alive after the owner has
    // let go of it.
    std::shared_ptr<KrelEngine> self = shared_from_this();
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The render context belongs to the GUI thread and goes before the core.
        QMetaObject::invokeMethod(app, [self] { self->teardown(); }, Qt::QueuedConnection);
        return;
    }
    if (onEngineThread()) {
        std::thread([self] { self->teardown(); }).detach();
        return;
    }
    teardown();
}

namespace {

// Released instances on their way out: joining the event thread and
// destroying the handle take tens of milliseconds, which the GUI thread does
// not wait for. One thread does it for all of them, so that releases do not
// leave a trail of threads (and their allocator arenas) behind.
class Reaper {
public:
    static Reaper& instance() {
        // Never destroyed: its thread may still wait at exit.
        static Reaper* r = new Reaper;
        return *r;
    }

    // The thread starts with the first piece of work and is then kept for later ones. m_pending
    // counts work that is queued or running, not just the length of the queue.
    void add(std::function<void()> work) {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
        ++m_pending;
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
        }
        m_changed.notify_all();
    }

    void waitUntilIdle() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_pending == 0; });
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return !m_work.empty(); });
            std::function<void()> work = std::move(m_work.front());
            m_work.pop_front();
            lock.unlock();
            work();
            work = nullptr;  // the engine goes here, off the lock
            lock.lock();
            // Counted down only after the work and the engine it held are gone. Done when the item
            // left the queue, waitUntilIdle could return while a handle was still being destroyed.
            --m_pending;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_work;
    int m_pending = 0;
    std::thread m_thread;
};

} // namespace

// Marks the engine as torn down under the lock, so that a second call returns at once and commands
// that come later do nothing, then detaches the view and hands the slow part to the Reaper.
void KrelEngine::teardown() {
    QPointer<KrelPlayerView> view;
    mpv_handle* mpv = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_tornDown) {
            return;
        }
        m_tornDown = true;
        view = m_view;
        m_view = nullptr;
        mpv = m_mpv;
    }
    // The render context belongs to the view's thread and goes before the core.
    if (view && mpv) {
        // Called without m_mutex, because the callback that setWindow gave the view ends in
        // onRenderChanged, which takes that mutex.
        view->detachPlayer(mpv);
    }
    m_quit = true;
    if (mpv) {
        // run() may be asleep in wait_event with no timeout; without this the join in finish()
        // could wait indefinitely.
        m_api->wakeup(mpv);
    }
    Reaper::instance().add([self = shared_from_this()] { self->finish(); });
}

// The event thread passes m_mpv to wait_event without the lock, so it must be joined before the
// handle is cleared and destroyed. Clearing it under the lock first makes the queries that test
// m_mpv see null rather than a dying handle.
void KrelEngine::finish() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
    mpv_handle* mpv = nullptr;
    {
        std::lock_guard lock(m_mutex);
        mpv = m_mpv;
        m_mpv = nullptr;
    }
    if (mpv) {
        m_api->terminate_destroy(mpv);
        KrelLog::info(QStringLiteral("instance released"));
        returnFreedMemory();
    }
}

// Blocks until the engines handed to the Reaper are gone. One whose teardown is still queued for
// the GUI thread has not reached the Reaper yet and is not waited for.
void KrelEngine::waitForReleased() {
    Reaper::instance().waitUntilIdle();
}

// The event thread's loop: one event is handled under m_mutex, then the queued reports go out
// without it, then memory is looked after. Since m_mutex is free during a callback, the handler
// may call commands such as seekTo from there.
void KrelEngine::run() {
    using Clock = std::chrono::steady_clock;
    // When the memory of the last file goes back; none while `trimPending` is clear.
    Clock::time_point trimAt{};
    bool trimPending = false;
    while (!m_quit) {
        // -1 sleeps until an event or a wake-up. With a trim pending the sleep ends at trimAt at
        // the latest, and the MPV_EVENT_NONE returned then leads to the trim check below.
        double timeout = -1;
        if (trimPending) {
            timeout = std::max(0.0, std::chrono::duration<double>(trimAt - Clock::now()).count());
        }
        mpv_event* event = m_api->wait_event(m_mpv, timeout);
        if (m_quit || event->event_id == MPV_EVENT_SHUTDOWN) {
            break;
        }
        if (event->event_id != MPV_EVENT_NONE) {
            std::lock_guard lock(m_mutex);
            // Events that still arrive during teardown are read and dropped, so they cannot start
            // a load or queue reports.
            if (!m_tornDown) {
                handleEvent(event);
            }
        }
        drainReports();
        // A file that ends or is played to its end is given back once
        // nothing follows it for a while. Not at once: the next file of a
        // hand-over or a playlist is loading then, and a trim at that moment
        // unmaps the very pages its decoders are about to take again
        // (thousands of page faults a load).
        if (event->event_id == MPV_EVENT_END_FILE || reachedEnd(event)) {
            // Each further end moves the time back, so the delay runs from the last one.
            trimAt = Clock::now() + kIdleTrimDelay;
            trimPending = true;
        } else if (event->event_id == MPV_EVENT_START_FILE) {
            trimPending = false;
        } else if (trimPending && Clock::now() >= trimAt) {
            trimPending = false;
            returnFreedMemory();
        }
    }
}

// With `keep-open` the last file stays loaded at its end and sends no END_FILE, so eof-reached
// turning true is the sign to look for.
bool KrelEngine::reachedEnd(const mpv_event* event) {
    if (event->event_id != MPV_EVENT_PROPERTY_CHANGE || event->reply_userdata != kObsEof) return false;
    const auto* prop = static_cast<const mpv_event_property*>(event->data);
    // A property that becomes unavailable arrives as MPV_FORMAT_NONE without a value, so the
    // format is tested before `data` is read.
    return prop->format == MPV_FORMAT_FLAG && *static_cast<const int*>(prop->data);
}

void KrelEngine::returnFreedMemory() {
    // A file closed leaves its decoders' buffers freed but scattered through
    // the allocator's arenas, whose pages stay the process's until given
    // back. Back to back, the next file reuses them and the process stays
    // level; when playing stops they go back to the system.
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// Queues a callback for the event thread; the caller holds m_mutex. Calling the handler right here
// would run foreign code under that lock.
void KrelEngine::post(Report report) {
    m_reports.push_back(std::move(report));
    // On the event thread no wake-up is needed, because run() drains the queue after each event.
    // From any other thread it may be asleep in wait_event.
    if (!onEngineThread() && m_mpv) {
        m_api->wakeup(m_mpv);
    }
}

// Takes one report at a time, so that m_mutex is free during the callback and reports queued by it
// go out in the same pass, in order. m_handlerMutex is held across the call; shutdown() takes it
// to wait for a running callback, and a report popped just before finds the handler null and is
// dropped.
void KrelEngine::drainReports() {
    for (;;) {
        Report report;
        {
            std::lock_guard lock(m_mutex);
            if (m_reports.empty()) {
                return;
            }
            report = std::move(m_reports.front());
            m_reports.pop_front();
        }
        std::lock_guard handlerLock(m_handlerMutex);
        if (m_handler) {
            report(m_handler);
        }
    }
}

// ---- reports -----------------------------------------------------------------

void KrelEngine::setPlayerState(int state) {
    // Setting the same state again reports nothing, so callers need not check first. The core
    // state and the waiting flag work the same way.
    if (state == m_state) {
        return;
    }
    const int from = m_state;
    m_state = state;
    // The player state fills the low 16 bits and the core state the four above: player state 5
    // with core state 2 gives 0x20005. Packed into one value, state() returns a matching pair
    // without the lock.
    m_packedState = (quint32(m_state) & 0xFFFFu) | ((quint32(m_core) & 0xFu) << 16);
    post([state, from](KrelPlayerProtocol* h) {
        h->OnPlayerStateChanged(state);
        h->OnStateChanged(from, state);
    });
}

void KrelEngine::setCoreState(int core) {
    if (core == m_core) {
        return;
    }
    m_core = core;
    m_packedState = (quint32(m_state) & 0xFFFFu) | ((quint32(m_core) & 0xFu) << 16);
    post([core](KrelPlayerProtocol* h) { h->OnCorePlayerStateChanged(core); });
}

void KrelEngine::setWaiting(bool waiting) {
    if (waiting == m_waiting) {
        return;
    }
    m_waiting = waiting;
    post([waiting](KrelPlayerProtocol* h) { h->OnWaiting(waiting); });
}

// Ends the current movie with an error; the caller holds m_mutex. stopPlayback() clears the entry
// id first, so that late events of the failed file match nothing, and the handler then hears of
// the stopped core, the error state and the details, in that order.
void KrelEngine::fail(int code, const QString& serverCode) {
    const QString server = serverCode.isEmpty() ? QString() : QStringLiteral(" (") + serverCode + QLatin1Char(')');
    KrelLog::warning(QStringLiteral("playback error %1%2").arg(code).arg(server));
    stopPlayback();
    m_phase = Phase::Failed;
    setWaiting(false);
    setCoreState(KrelPlayer::kCoreStopped);
    setPlayerState(KrelPlayer::kStateError);
    const QVariantMap error{{QStringLiteral("krel_error_code"), code}, {QStringLiteral("server_code"), serverCode}};
    post([error](KrelPlayerProtocol* h) { h->OnError(error); });
}

// ---- mpv events ------------------------------------------------------------------

void KrelEngine::handleEvent(mpv_event* event) {
    // Runs on the event thread with m_mutex held. m_entryId is the file the engine asked for last,
    // 0 for none, and m_activeEntry the one mpv started last. Events of a replaced file can still
    // be in the queue, hence the comparisons before anything is changed.
    switch (event->event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* msg = static_cast<mpv_event_log_message*>(event->data);
        // Stream addresses may carry access keys in their queries; those stay out of the log.
        static const QRegularExpression kQuery(QStringLiteral("(https?://[^\\s?#]+)[?#]\\S*"));
        // Everything from the first ? or # up to the next blank goes, so a path ending in
        // "a.ts?k=1" is logged as "a.ts?...".
        const QString text = QString::fromUtf8(msg->text).trimmed().replace(kQuery, QStringLiteral("\\1?..."));
        KrelLog::warning(QStringLiteral("mpv %1: %2").arg(QString::fromUtf8(msg->prefix), text));
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
        if (event->error < 0) {
            KrelLog::warning(QStringLiteral("mpv: a request sent unanswered failed: %1")
                                 .arg(QString::fromUtf8(m_api->error_string(event->error))));
        }
        break;
    case MPV_EVENT_START_FILE:
        m_activeEntry = static_cast<mpv_event_start_file*>(event->data)->playlist_entry_id;
        // Until FILE_LOADED arrives, property changes may still describe the previous file, so
        // none of its times are taken over.
        m_fileLoaded = false;
        break;
    case MPV_EVENT_FILE_LOADED:
        if (m_entryId && m_activeEntry == m_entryId) {
            m_fileLoaded = true;
            double d = 0;
            // The pre-roll's length is left out, because duration() and position() speak of the
            // movie even while the pre-roll runs.
            if (m_entryKind != Load::Ad && getDouble(m_api, m_mpv, "duration", &d)) {
                m_durationMs = qint64(d * 1000);
            }
        }
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // mpv sends this event after a load and after a seek alike. The first one after a load
        // goes to onReady(); a later one completes a pending seek, and with neither flag set it
        // means nothing here.
        if (!m_entryId || m_activeEntry != m_entryId || !m_fileLoaded) {
            break;
        }
        if (m_readyPending) {
            m_readyPending = false;
            onReady();
        } else if (m_seekPending) {
            m_seekPending = false;
            double pos = 0;
            if (getDouble(m_api, m_mpv, "time-pos", &pos)) {
                m_positionMs = qint64(pos * 1000);
            }
            // If mpv gave no position, this is still the target that seekNow() stored.
            const qint64 reached = m_positionMs;
            setWaiting(false);
            post([reached](KrelPlayerProtocol* h) { h->OnSeekSuccess(reached); });
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<mpv_event_end_file*>(event->data);
        if (!m_entryId || end->playlist_entry_id != m_entryId) {
            break;
        }
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            KrelLog::warning(QStringLiteral("cannot play: %1").arg(QString::fromUtf8(m_api->error_string(end->error))));
            if (m_entryKind == Load::Ad) {
                // A broken advertisement never keeps the movie from playing.
                endAd();
            } else {
                fail(KrelPlayer::kErrorOpen);
            }
        } else if (end->reason == MPV_END_FILE_REASON_EOF) {
            // Other reasons, such as a stop or a replacement by the next load, come from the
            // engine's own commands and need no answer.
            onEof();
        }
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* prop = static_cast<mpv_event_property*>(event->data);
        // Property changes carry no entry id. This stands in for it: the file mpv started is the
        // one asked for, and it is open.
        const bool current = m_entryId && m_activeEntry == m_entryId && m_fileLoaded;
        switch (event->reply_userdata) {
        case kObsEof:
            if (current && prop->format == MPV_FORMAT_FLAG && *static_cast<int*>(prop->data)) {
                onEof();
            }
            break;
        case kObsTimePos:
            // After the end the position stays at the end, wherever mpv's last frame lies.
            if (current && m_entryKind != Load::Ad && prop->format == MPV_FORMAT_DOUBLE && !m_seekPending
                && (m_phase == Phase::Opening || m_phase == Phase::Prepared || m_phase == Phase::Movie)) {
                // Taken only when no seek is pending: until mpv gets there its reports may still
                // be from the old place, and would pull the position back from the target.
                m_positionMs = qint64(*static_cast<double*>(prop->data) * 1000);
                // Requiring the core to be playing makes the pause and its log line happen once,
                // not with each further position change.
                if (!m_readyPending && m_core == KrelPlayer::kCorePlaying && atPreviewEnd()) {
                    // The preview is over: the picture stays at its end.
                    setFlag(m_api, m_mpv, "pause", true);
                    setCoreState(KrelPlayer::kCorePaused);
                    KrelLog::info(QStringLiteral("free preview ended"));
                    break;
                }
                const qint64 trailer = trailerStartMs();
                // Reaching the trailer counts as reaching the end: complete() puts the position at
                // the full duration and moves on to the next movie, if one is set.
                if (m_skipTrailer && trailer > 0 && m_phase == Phase::Movie && !m_readyPending && m_positionMs >= trailer) {
                    complete();
                }
            }
            break;
        case kObsDuration:
            if (current && m_entryKind != Load::Ad && prop->format == MPV_FORMAT_DOUBLE) {
                m_durationMs = qint64(*static_cast<double*>(prop->data) * 1000);
            }
            break;
        case kObsCacheWait:
            if (current && !m_readyPending && (m_phase == Phase::Movie || m_phase == Phase::Ad)
                && prop->format == MPV_FORMAT_FLAG) {
                const bool waiting = *static_cast<int*>(prop->data) != 0;
                // The clock measures a stall from its first report until data flows again, sent as
                // ping-back 3 in milliseconds. mpv also sends a plain "not waiting" with no stall
                // before it; the clock is invalid then and no ping-back is posted.
                if (waiting) {
                    m_stallClock.start();
                } else if (m_stallClock.isValid()) {
                    const qint64 stall = m_stallClock.elapsed();
                    m_stallClock.invalidate();
                    post([stall](KrelPlayerProtocol* h) { h->onSendPingBack(3, stall); });
                }
                setWaiting(waiting);
            }
            break;
        case kObsCacheDuration:
            // Unavailable counts as 0. This value, the speed and the picture size are taken
            // without testing `current`; stopPlayback() resets them.
            m_bufferMs = prop->format == MPV_FORMAT_DOUBLE ? qint64(*static_cast<double*>(prop->data) * 1000) : 0;
            break;
        case kObsCacheSpeed:
            m_cacheSpeed = prop->format == MPV_FORMAT_INT64 ? qint64(*static_cast<int64_t*>(prop->data)) : 0;
            break;
        case kObsWidth:
        case kObsHeight: {
            const int value = prop->format == MPV_FORMAT_INT64 ? int(*static_cast<int64_t*>(prop->data)) : 0;
            (event->reply_userdata == kObsWidth ? m_videoWidth : m_videoHeight) = value;
            break;
        }
        case kObsSubText: {
            const QString text = prop->format == MPV_FORMAT_STRING
                ? QString::fromUtf8(*static_cast<char**>(prop->data)) : QString();
            // Only a changed text is reported, and an empty one goes out with 0 so that the line
            // is cleared. The bytes travel inside the report, so the handler's pointer holds only
            // during the callback.
            if (text != m_subtitleText) {
                m_subtitleText = text;
                const QByteArray utf8 = text.toUtf8();
                post([utf8](KrelPlayerProtocol* h) { h->onSubtitle(utf8.constData(), utf8.isEmpty() ? 0 : 1); });
            }
            break;
        }
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}

// The current file is ready: loaded, and its first picture decoded.
void KrelEngine::onReady() {
    // A pre-roll or a movie stops at Prepared until start(), unless that was called during the
    // opening. The movie after a pre-roll plays straight on, and a switched stream keeps the phase
    // it had, paused or playing.
    switch (m_entryKind) {
    case Load::Ad:
    case Load::Movie:
        setWaiting(false);
        m_phase = Phase::Prepared;
        setPlayerState(KrelPlayer::kStatePrepared);
        if (m_startRequested) {
            m_startRequested = false;
            beginPlayback();
        }
        break;
    case Load::AfterAd:
        setWaiting(false);
        m_phase = Phase::Movie;
        setCoreState(KrelPlayer::kCorePlaying);
        setPlayerState(KrelPlayer::kStateMoviePlaying);
        reportStart();
        break;
    case Load::Switch: {
        setWaiting(false);
        const int from = m_switchFrom;
        const int to = m_currentBitStream;
        // -1 marks that no switch is under way; switchBitStream reads this field to find the
        // stream last confirmed.
        m_switchFrom = -1;
        post([from, to](KrelPlayerProtocol* h) { h->OnBitStreamChanged(from, to); });
        break;
    }
    case Load::None:
        break;
    }
    // Carries out a seek that came while the file was loading; -1 means there was none. It is read
    // after the switch because beginPlayback() may have gone on to the next movie, and
    // stopPlayback() clears the target then.
    if (m_seekAfterReadyMs >= 0 && m_entryKind != Load::Ad) {
        const qint64 target = m_seekAfterReadyMs;
        m_seekAfterReadyMs = -1;
        seekNow(target);
    }
}

// The pre-roll is over (or unplayable): on to the movie.
void KrelEngine::endAd() {
    // Reached when the pre-roll ends or cannot be played. A pre-roll that was playing is reported
    // as over and the movie follows unpaused. Before the start the movie is loaded paused in its
    // place, and a start() already asked for stays in m_startRequested.
    m_adPrepared = false;
    if (m_phase == Phase::Ad) {
        int event0 = 0, slot = 0;
        // OnAdCallBack takes plain pointers, so the values travel as the report's own copies.
        // Pointers to these locals would dangle by the time the event thread runs it.
        post([event0, slot](KrelPlayerProtocol* h) mutable { h->OnAdCallBack(0, &event0, &slot); });
        setWaiting(true);
        load(Load::AfterAd, movieUrl(), movieStartMs(), 0);
        return;
    }
    // Not started yet: the movie is prepared in its place.
    m_phase = Phase::Opening;
    load(Load::Movie, movieUrl(), movieStartMs(), 0);
}

// Both eof-reached and END_FILE lead here, so one end may arrive twice. After the first,
// complete() has left Phase::Movie and the second does nothing.
void KrelEngine::onEof() {
    if (m_entryKind == Load::Ad) {
        endAd();
        return;
    }
    if (m_phase == Phase::Prepared) {
        // A paused file can stand at its end before start(), for instance when its start point is
        // there. That is kept for beginPlayback(), so that the start is reported before the
        // completion.
        m_eofWhilePrepared = true;
    } else if (m_phase == Phase::Movie && !m_readyPending) {
        complete();
    }
}

// Finishes the movie, by its real end or at its trailer, and opens the next one or rests in Ended.
// The caller holds m_mutex.
void KrelEngine::complete() {
    m_positionMs = m_durationMs.load();
    setWaiting(false);
    setPlayerState(KrelPlayer::kStateCompleted);
    setCoreState(KrelPlayer::kCoreStopped);
    // `keep-open-pause` is off, so mpv does not pause here by itself.
    setFlag(m_api, m_mpv, "pause", true);
    if (m_next.valid) {
        Movie next = std::move(m_next);
        // Moving leaves plain members such as `valid` as they were, so the slot is reset by hand;
        // otherwise the same movie would be opened again at the next end.
        m_next = Movie{};
        // beginOpening() also clears m_startRequested, so the next movie stops at Prepared and
        // waits for start() like any other.
        beginOpening(next.startMs);
        open(std::move(next));
        return;
    }
    m_phase = Phase::Ended;
    setPlayerState(KrelPlayer::kStateEnded);
}

// ---- opening movies -------------------------------------------------------------

KrelEngine::Movie KrelEngine::parseMovie(const QVariantMap& dict) {
    // Type 1 is a service video named by two ids, type 6 a local file. Any other type leaves
    // `valid` false, and open() then fails the movie.
    Movie m;
    m.type = dict.value(QStringLiteral("type")).toInt();
    m.tvId = dict.value(QStringLiteral("tvid")).toString();
    m.vid = dict.value(QStringLiteral("vid")).toString();
    m.file = dict.value(QStringLiteral("filename")).toString();
    m.deviceId = dict.value(QStringLiteral("uuid")).toString();
    bool ok = false;
    const qint64 start = dict.value(QStringLiteral("start_time")).toLongLong(&ok);
    // -1 when the time is absent or not a number. movieStartMs() treats it like 0, so opening
    // titles may still be skipped.
    m.startMs = ok ? start : -1;
    // Ids go into a request path, so only plain ones are taken.
    m.valid = (m.type == 1 && KrelStreams::isSafeId(m.tvId) && KrelStreams::isSafeId(m.vid))
        || (m.type == 6 && !m.file.isEmpty());
    return m;
}

// Resets what belongs to one movie and enters Opening. It has to run before open(), since
// stopPlayback() clears the very fields that load() fills and onResolved() accepts an answer only
// in this phase.
void KrelEngine::beginOpening(qint64 startMs) {
    stopPlayback();
    m_phase = Phase::Opening;
    m_positionMs = std::max<qint64>(0, startMs);
    m_durationMs = 0;
    m_currentBitStream = 0;
    m_subtitleText.clear();
    endPauseAd();
    // Read by reportStart(), so the time reported there covers the look-up, a pre-roll and any
    // wait for start().
    m_prepareClock.start();
    setWaiting(true);
}

// A local file and a movie already looked up by setNextMovie() load at once. Any other waits for
// its look-up, and onResolved() goes on from there.
void KrelEngine::open(Movie movie) {
    m_movie = std::move(movie);
    if (!m_movie.valid) {
        fail(KrelPlayer::kErrorBadMovie);
        return;
    }
    if (m_movie.type == 6) {
        const QFileInfo file(m_movie.file);
        if (!file.isFile() || !file.isReadable()) {
            KrelLog::warning(QStringLiteral("no readable file to play"));
            fail(KrelPlayer::kErrorOpen);
            return;
        }
        m_movie.resolved = true;
        loadPrepared();
        return;
    }
    if (m_movie.resolved) {
        loadPrepared();
        return;
    }
    // Each look-up has a ticket of its own. The answer must carry the one stored in the movie, so
    // a late answer for a movie since replaced is dropped.
    m_movie.resolveTicket = ++m_ticket;
    dispatchResolve(m_movie.resolveTicket, m_movie);
}

void KrelEngine::dispatchResolve(quint64 ticket, const Movie& movie) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        fail(KrelPlayer::kErrorStreamRequest);
        return;
    }
    // Copied, because `movie` refers to m_movie or m_next, which may be replaced before the queued
    // call runs.
    const QString tvId = movie.tvId;
    const QString vid = movie.vid;
    // The service decides by who asks what it answers for a paid video.
    const KrelViewer viewer{movie.deviceId, m_user.value(QStringLiteral("passport_cookie")).toString()};
    // The look-up runs on the GUI thread, away from this lock, and may answer from any thread.
    std::weak_ptr<KrelEngine> weak = weak_from_this();
    QMetaObject::invokeMethod(app, [weak, ticket, tvId, vid, viewer] {
        if (weak.expired()) {
            return;
        }
        KrelPlayer::resolveStreams(tvId, vid, viewer, [weak, ticket](const KrelStreamSet& set) {
            if (const auto engine = weak.lock()) {
                engine->onResolved(ticket, set);
            }
        });
    }, Qt::QueuedConnection);
}

void KrelEngine::onResolved(quint64 ticket, const KrelStreamSet& set) {
    std::lock_guard lock(m_mutex);
    if (m_tornDown) {
        return;
    }
    // The next movie's answer is only stored. After a failure it stays valid but unresolved, so
    // open() asks again when its turn comes, and no error disturbs the movie now playing.
    if (m_next.valid && ticket == m_next.resolveTicket && !m_next.resolved) {
        if (set.ok) {
            m_next.streams = set;
            m_next.resolved = true;
        }
        return;
    }
    // Drops an answer that belongs to an earlier movie or comes after a stop, a failure or an
    // earlier answer.
    if (ticket != m_movie.resolveTicket || m_phase != Phase::Opening || m_movie.resolved) {
        return;
    }
    if (!set.ok) {
        // Without a server code the request itself failed. A code other than the accepted one is a
        // refusal and is passed on to the handler; the accepted code without a usable result means
        // there is nothing to play.
        if (set.serverCode.isEmpty()) {
            fail(KrelPlayer::kErrorStreamRequest);
        } else if (set.serverCode != QLatin1String(kOkCode)) {
            fail(KrelPlayer::kErrorStreamRefused, set.serverCode);
        } else {
            fail(KrelPlayer::kErrorNoStream);
        }
        return;
    }
    m_movie.streams = set;
    m_movie.resolved = true;
    loadPrepared();
}

void KrelEngine::loadPrepared() {
    if (m_movie.type == 1) {
        reportPreview();
        // Chosen before the pre-roll is loaded: endAd() builds the movie's address from it, and
        // switchBitStream() may still change it while the pre-roll runs.
        m_currentBitStream = chooseBitStream(m_movie.streams);
        if (!m_movie.streams.prerollUrl.isEmpty()) {
            m_adPrepared = true;
            // The service's duration becomes the file's `end` option, so a longer file is cut
            // there; 0 plays it whole.
            load(Load::Ad, m_movie.streams.prerollUrl, 0, m_movie.streams.prerollDurationMs);
            return;
        }
    }
    m_adPrepared = false;
    load(Load::Movie, movieUrl(), movieStartMs(), 0);
}

// Replaces the open file through mpv's `loadfile` and arms onReady() for it. The caller holds
// m_mutex and has set m_currentBitStream if the address depends on it.
void KrelEngine::load(Load kind, const QString& url, qint64 startMs, int endMs) {
    if (!m_mpv) {
        return;
    }
    if (kind != Load::Switch) {
        // A pre-roll and a movie load paused until start(), the movie after a pre-roll runs at
        // once, and a stream switch leaves the pause as the user has it.
        setFlag(m_api, m_mpv, "pause", kind != Load::AfterAd);
    }
    // Named arguments: libmpv releases differ in what the positional ones
    // mean (newer ones take an index before the options).
    const QByteArray target = url.toUtf8();
    const QByteArray start = seconds(startMs);
    const QByteArray end = seconds(endMs);
    std::vector<char*> optionKeys;
    std::vector<mpv_node> optionValues;
    // `start` and `end` are given as options of this one file, so they do not carry over to the
    // next load.
    if (startMs > 0) {
        optionKeys.push_back(const_cast<char*>("start"));
        optionValues.push_back(mpv_node{{.string = const_cast<char*>(start.constData())}, MPV_FORMAT_STRING});
    }
    if (endMs > 0) {
        optionKeys.push_back(const_cast<char*>("end"));
        optionValues.push_back(mpv_node{{.string = const_cast<char*>(end.constData())}, MPV_FORMAT_STRING});
    }
    // The nodes only point into the byte arrays and vectors above. Those must outlive
    // command_node(), and the vectors must not grow once data() has been taken.
    mpv_node_list options{int(optionKeys.size()), optionValues.data(), optionKeys.data()};
    char* keys[] = {const_cast<char*>("name"), const_cast<char*>("url"), const_cast<char*>("flags"),
                    const_cast<char*>("options")};
    mpv_node values[] = {
        {{.string = const_cast<char*>("loadfile")}, MPV_FORMAT_STRING},
        {{.string = const_cast<char*>(target.constData())}, MPV_FORMAT_STRING},
        {{.string = const_cast<char*>("replace")}, MPV_FORMAT_STRING},
        {{.list = &options}, MPV_FORMAT_NODE_MAP},
    };
    mpv_node_list args{4, values, keys};
    mpv_node command{{.list = &args}, MPV_FORMAT_NODE_MAP};
    mpv_node result{};
    const int rc = m_api->command_node(m_mpv, &command, &result);
    if (rc < 0) {
        KrelLog::warning(QStringLiteral("loadfile failed: %1").arg(QString::fromUtf8(m_api->error_string(rc))));
        fail(KrelPlayer::kErrorOpen);
        return;
    }
    qint64 entry = 0;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            // The reply names the playlist entry of the new file, the id that START_FILE and
            // END_FILE events are matched with.
            if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0
                && result.u.list->values[i].format == MPV_FORMAT_INT64) {
                entry = result.u.list->values[i].u.int64;
            }
        }
    }
    // Frees what mpv allocated for the reply; the command's own nodes live on this stack and are
    // not mpv's to free.
    m_api->free_node_contents(&result);
    // Set only after the command, which is early enough: run() needs m_mutex to handle the new
    // file's events, and the caller still holds it.
    m_entryId = entry;
    m_entryKind = kind;
    m_fileLoaded = false;
    m_readyPending = true;
    m_seekPending = false;
}

// Closes the file and forgets its state, with no report and no change of phase; both are left to
// the caller. Called again with nothing open it sends mpv no command.
void KrelEngine::stopPlayback() {
    if (m_entryId && m_mpv) {
        const char* cmd[] = {"stop", nullptr};
        // A waiting call on purpose: a `loadfile` may follow at once, and a `stop` sent unanswered
        // could run after it and end the new file.
        m_api->command(m_mpv, cmd);
    }
    m_entryId = 0;
    m_entryKind = Load::None;
    m_fileLoaded = false;
    m_readyPending = false;
    m_seekPending = false;
    m_seekAfterReadyMs = -1;
    m_switchFrom = -1;
    m_adPrepared = false;
    m_eofWhilePrepared = false;
    m_startRequested = false;
    m_stallClock.invalidate();
    m_bufferMs = 0;
    m_cacheSpeed = 0;
    m_videoWidth = 0;
    m_videoHeight = 0;
}

QString KrelEngine::movieUrl() const {
    if (m_movie.type == 6) {
        // An absolute path: mpv takes nothing in it for a protocol or option.
        return QFileInfo(m_movie.file).absoluteFilePath();
    }
    return streamUrl(m_movie.streams, m_currentBitStream);
}

// For example, with no start asked for, titles ending at 90 s and skipping on, the movie starts at
// 90000. A preview of 60000 ms cuts that to 60000, while an asked start of 1 stays 1 and so shows
// the titles.
qint64 KrelEngine::movieStartMs() const {
    qint64 start = m_movie.startMs;
    const qint64 titles = titlesEndMs();
    if (start <= 0 && m_skipTitles && titles > 0) {
        start = titles;
    }
    const qint64 previewEnd = previewEndMs();
    if (previewEnd > 0) {
        start = std::min(start, previewEnd);
    }
    return std::max<qint64>(0, start);
}

// 0 means no limit, which holds for local files and for movies not yet looked up.
qint64 KrelEngine::previewEndMs() const {
    return m_movie.type == 1 && m_movie.resolved ? m_movie.streams.previewEndMs : 0;
}

bool KrelEngine::atPreviewEnd() const {
    const qint64 end = previewEndMs();
    return end > 0 && m_phase == Phase::Movie && m_positionMs >= end;
}

void KrelEngine::reportPreview() {
    const qint64 end = previewEndMs();
    if (end <= 0) {
        return;
    }
    // The text is captured by the report, so its pointer is good during the callback and no
    // longer.
    const QByteArray json = QJsonDocument(QJsonObject{
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("tip_type"), m_movie.streams.previewTipType}}}})
                                .toJson(QJsonDocument::Compact);
    KrelLog::info(QStringLiteral("free preview up to %1 ms").arg(end));
    post([end, json](KrelPlayerProtocol* h) { h->OnTryAndSee(1, 0, end, json.constData()); });
}

// With a preference the last listed stream not above it wins: from 1, 2, 4 a preference of 3 gives
// 2. If all are above it, or there is no preference, the stream with the service's default address
// is taken, failing that the last in the list. An empty list gives 0.
int KrelEngine::chooseBitStream(const KrelStreamSet& set) const {
    if (set.streams.isEmpty()) {
        return 0;
    }
    if (m_preferredBitStream > 0) {
        int best = -1;
        for (const KrelStream& s : set.streams) {
            if (s.bitStream <= m_preferredBitStream) {
                best = s.bitStream;
            }
        }
        if (best >= 0) {
            return best;
        }
    }
    for (const KrelStream& s : set.streams) {
        if (s.url == set.defaultUrl) {
            return s.bitStream;
        }
    }
    return set.streams.last().bitStream;
}

// An id that is not in the set falls back to the default address, then to the last stream's. With
// neither the result is empty.
QString KrelEngine::streamUrl(const KrelStreamSet& set, int bitStream) const {
    for (const KrelStream& s : set.streams) {
        if (s.bitStream == bitStream) {
            return s.url;
        }
    }
    return set.defaultUrl.isEmpty() && !set.streams.isEmpty() ? set.streams.last().url : set.defaultUrl;
}

qint64 KrelEngine::titlesEndMs() const {
    // A missing level reads as an empty map and ends as 0, which is also what a movie without
    // service data gives.
    return pointMs(m_movie.streams.data.value(QStringLiteral("vp")).toMap().value(QStringLiteral("bt")));
}

qint64 KrelEngine::trailerStartMs() const {
    return pointMs(m_movie.streams.data.value(QStringLiteral("vp")).toMap().value(QStringLiteral("et")));
}

// ---- commands --------------------------------------------------------------------

void KrelEngine::login(const QVariantMap& user) {
    std::lock_guard lock(m_mutex);
    // Read at the next look-up, where the passport cookie goes along with the request. Streams
    // already resolved are not asked for again.
    m_user = user;
    KrelLog::info(QStringLiteral("user state set"));
}

void KrelEngine::logout() {
    std::lock_guard lock(m_mutex);
    m_user.clear();
    KrelLog::info(QStringLiteral("user state cleared"));
}

// Drops the current movie and any next one, whatever the phase, and opens the new one. The handler
// hears the old movie's end and the idle state before anything about the new one.
void KrelEngine::prepareMovie(const QVariantMap& dict) {
    Movie movie = parseMovie(dict);
    std::lock_guard lock(m_mutex);
    if (m_tornDown) {
        return;
    }
    ++m_ticket;
    m_next = Movie{};
    // Whatever played before is over; the new movie is answered by state 2.
    if (m_phase == Phase::Ad) {
        int event0 = 0, slot = 0;
        post([event0, slot](KrelPlayerProtocol* h) mutable { h->OnAdCallBack(0, &event0, &slot); });
    }
    stopPlayback();
    setCoreState(KrelPlayer::kCoreStopped);
    setPlayerState(KrelPlayer::kStateIdle);
    beginOpening(movie.startMs);
    open(std::move(movie));
}

// Stores the movie for complete() and looks it up ahead, so that the hand-over need not wait for
// the service. It replaces an earlier next movie, and one that cannot be played clears the slot.
void KrelEngine::setNextMovie(const QVariantMap& dict) {
    Movie movie = parseMovie(dict);
    std::lock_guard lock(m_mutex);
    if (m_tornDown) {
        return;
    }
    if (!movie.valid) {
        KrelLog::warning(QStringLiteral("next movie cannot be played, dropped"));
        m_next = Movie{};
        return;
    }
    m_next = std::move(movie);
    if (m_next.type == 1) {
        m_next.resolveTicket = ++m_ticket;
        dispatchResolve(m_next.resolveTicket, m_next);
    }
}

void KrelEngine::setWindow(KrelPlayerView* view) {
    QPointer<KrelPlayerView> previous;
    mpv_handle* mpv = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_tornDown || m_view == view) {
            return;
        }
        previous = m_view;
        m_view = view;
        // Without video output the view is only remembered and gets no render context.
        mpv = m_videoOutput ? m_mpv : nullptr;
    }
    if (!mpv) {
        return;
    }
    // One render context per handle: the old view lets go first.
    if (previous) {
        previous->detachPlayer(mpv);
    }
    if (view) {
        std::weak_ptr<KrelEngine> weak = weak_from_this();
        // Attached without m_mutex, since the callback takes it in onRenderChanged(). The weak
        // pointer keeps the view from prolonging the engine's life.
        view->attachPlayer(m_api, mpv, [weak](bool ready) {
            if (const auto engine = weak.lock()) {
                engine->onRenderChanged(ready);
            }
        });
    }
}

void KrelEngine::onRenderChanged(bool ready) {
    // The video output follows the view's render context: mpv's libmpv output
    // cannot start without one, and must be gone before the context is freed.
    std::lock_guard lock(m_mutex);
    if (m_mpv && !m_tornDown) {
        setText(m_api, m_mpv, "vo", ready ? "libmpv" : "null");
    }
}

// During the opening the wish is kept for onReady(). In the other phases it has no effect; a
// paused movie goes on through resume().
void KrelEngine::start() {
    std::lock_guard lock(m_mutex);
    if (m_tornDown) {
        return;
    }
    if (m_phase == Phase::Opening) {
        m_startRequested = true;
    } else if (m_phase == Phase::Prepared) {
        beginPlayback();
    }
}

// Leaves Prepared for the pre-roll, if that is the open file, or else for the movie. The caller
// holds m_mutex. After a pre-roll the movie does not come through here, but through endAd() and
// onReady().
void KrelEngine::beginPlayback() {
    setFlag(m_api, m_mpv, "pause", false);
    if (m_adPrepared) {
        m_phase = Phase::Ad;
        setCoreState(KrelPlayer::kCorePlaying);
        setPlayerState(KrelPlayer::kStateAdPlaying);
        int event1 = 1, slot = 0;
        post([event1, slot](KrelPlayerProtocol* h) mutable { h->OnAdCallBack(0, &event1, &slot); });
        return;
    }
    m_phase = Phase::Movie;
    setCoreState(KrelPlayer::kCorePlaying);
    setPlayerState(KrelPlayer::kStateMoviePlaying);
    reportStart();
    // The file already stood at its end while paused and eof-reached will not change again, so the
    // completion is made here.
    if (m_eofWhilePrepared) {
        m_eofWhilePrepared = false;
        complete();
    }
}

void KrelEngine::reportStart() {
    // Milliseconds since beginOpening(), sent as ping-back 4.
    const qint64 timing = m_prepareClock.isValid() ? m_prepareClock.elapsed() : 0;
    post([timing](KrelPlayerProtocol* h) {
        h->OnPlayerStart();
        h->onSendPingBack(1, 0);
        h->onSendPingBack(4, timing);
    });
}

void KrelEngine::pause(bool byUser) {
    std::lock_guard lock(m_mutex);
    // Only something that is playing can be paused, so a second call does nothing and one pause
    // offers its advertisement once.
    if (m_tornDown || (m_phase != Phase::Movie && m_phase != Phase::Ad) || m_core != KrelPlayer::kCorePlaying) {
        return;
    }
    setFlag(m_api, m_mpv, "pause", true);
    setCoreState(KrelPlayer::kCorePaused);
    KrelLog::info(byUser ? QStringLiteral("paused by the user") : QStringLiteral("paused by the system"));
    // A movie the user paused offers the service's pause advertisement.
    if (byUser && m_phase == Phase::Movie && !m_movie.streams.pauseAdJson.isEmpty()) {
        const QByteArray json = m_movie.streams.pauseAdJson;
        m_pauseAdOffered = true;
        // The const_cast only fits the callback's pointer type; the text belongs to the report and
        // ends with the callback.
        post([json](KrelPlayerProtocol* h) { h->OnAdCallBack(4, const_cast<char*>(json.constData()), nullptr); });
    }
}

void KrelEngine::resume() {
    std::lock_guard lock(m_mutex);
    if (m_tornDown || (m_phase != Phase::Movie && m_phase != Phase::Ad) || m_core != KrelPlayer::kCorePaused) {
        return;
    }
    // Unpausing here would run on past the preview until the next position change. After a seek
    // back resume() works again.
    if (atPreviewEnd()) {
        KrelLog::info(QStringLiteral("resume refused at the end of the free preview"));
        return;
    }
    setFlag(m_api, m_mpv, "pause", false);
    setCoreState(KrelPlayer::kCorePlaying);
    endPauseAd();
}

// The pause advertisement's slot (kind 1) ends with the pause.
void KrelEngine::endPauseAd() {
    // The flag pairs each offer with one end, so resume() and beginOpening() can both call this
    // without checking.
    if (!m_pauseAdOffered) {
        return;
    }
    m_pauseAdOffered = false;
    int event0 = 0, slot = 1;
    post([event0, slot](KrelPlayerProtocol* h) mutable { h->OnAdCallBack(0, &event0, &slot); });
}

// What a seek does depends on what is open: it seeks at once, is kept until the file is ready, or
// moves the movie's start point. While the pre-roll is playing, and when idle, stopped or failed,
// it is dropped.
void KrelEngine::seekTo(qint64 ms) {
    std::lock_guard lock(m_mutex);
    if (m_tornDown) {
        return;
    }
    ms = std::max<qint64>(0, ms);
    // No position past the free preview can be reached: with a preview of 60000 ms a seek to 90000
    // lands at 60000.
    if (const qint64 previewEnd = previewEndMs(); previewEnd > 0) {
        ms = std::min(ms, previewEnd);
    }
    switch (m_phase) {
    case Phase::Ended:
        if (!m_entryId) {
            break;
        }
        // Played again from there.
        m_phase = Phase::Movie;
        setFlag(m_api, m_mpv, "pause", false);
        seekNow(ms);
        setCoreState(KrelPlayer::kCorePlaying);
        setPlayerState(KrelPlayer::kStateMoviePlaying);
        break;
    case Phase::Opening:
    case Phase::Prepared:
    case Phase::Movie:
        m_positionMs = ms;
        if (m_adPrepared || !m_entryId) {
            // The movie is not open yet: it starts there instead (1 ms keeps
            // an explicit 0 from skipping the opening titles).
            m_movie.startMs = std::max<qint64>(1, ms);
        } else if (m_readyPending) {
            // mpv could not seek in a file still loading; onReady() picks this up, and a later
            // seek overwrites it.
            m_seekAfterReadyMs = ms;
        } else {
            seekNow(ms);
        }
        break;
    default:
        break;
    }
}

// Limits the target to the duration if known and shows it as the position right away.
// OnSeekSuccess follows with the next playback restart, handled in handleEvent().
void KrelEngine::seekNow(qint64 ms) {
    if (m_durationMs > 0) {
        ms = std::min<qint64>(ms, m_durationMs);
    }
    m_positionMs = ms;
    // The position leaves the end, so the end noted while prepared no longer holds; left set,
    // beginPlayback() would complete the movie at once.
    m_eofWhilePrepared = false;
    const QByteArray target = seconds(ms);
    // "exact" lands on the time asked for instead of the nearest keyframe.
    const char* cmd[] = {"seek", target.constData(), "absolute+exact", nullptr};
    if (m_api->command(m_mpv, cmd) < 0) {
        KrelLog::warning(QStringLiteral("seek refused"));
        return;
    }
    // The restart event cannot overtake this, because the event thread needs the lock the caller
    // holds.
    m_seekPending = true;
    setWaiting(true);
}

void KrelEngine::stop() {
    std::lock_guard lock(m_mutex);
    if (m_tornDown) {
        return;
    }
    // Taken before the phase changes: stopping an idle or already stopped player reports no
    // states.
    const bool active = m_phase != Phase::Idle && m_phase != Phase::Stopped;
    if (m_phase == Phase::Ad) {
        int event0 = 0, slot = 0;
        post([event0, slot](KrelPlayerProtocol* h) mutable { h->OnAdCallBack(0, &event0, &slot); });
    }
    ++m_ticket;
    // With the slot emptied, a look-up still under way for the next movie finds nothing to fill.
    m_next = Movie{};
    stopPlayback();
    m_phase = Phase::Stopped;
    if (active) {
        setWaiting(false);
        setCoreState(KrelPlayer::kCoreStopped);
        setPlayerState(KrelPlayer::kStateEnded);
    }
}

// The queries of the progress tick read what the event thread left behind,
// without the engine's lock.
quint32 KrelEngine::state() const {
    return m_packedState;
}

int KrelEngine::duration() const {
    // The interface counts in int milliseconds, enough for about 24 days; longer values are held
    // at the maximum instead of wrapping.
    return int(std::clamp<qint64>(m_durationMs, 0, INT32_MAX));
}

int KrelEngine::position() const {
    // Each is read once into a local, as the event thread may change it between the comparison and
    // its use.
    const qint64 duration = m_durationMs;
    const qint64 position = m_positionMs;
    return int(std::clamp<qint64>(duration > 0 ? std::min(position, duration) : position, 0, INT32_MAX));
}

int KrelEngine::bufferLength() const {
    return int(std::clamp<qint64>(m_bufferMs, 0, INT32_MAX));
}

KrelVideoInfo KrelEngine::videoInfo() const {
    KrelVideoInfo info;
    // mpv gives the cache speed in bytes per second and this is bits: 250000 becomes 2000000.
    info.speed = int(std::clamp<qint64>(m_cacheSpeed * 8, 0, INT32_MAX));
    info.width = m_videoWidth;
    info.height = m_videoHeight;
    return info;
}

QVariantMap KrelEngine::movieJson() const {
    std::lock_guard lock(m_mutex);
    if (m_movie.type != 1 || !m_movie.resolved) {
        return {};
    }
    QVariantMap data = m_movie.streams.data;
    // Written back as a map even if the service left it out or sent something else, so that a
    // reader can look into `vp` without testing it.
    data.insert(QStringLiteral("vp"), data.value(QStringLiteral("vp")).toMap());
    return {{QStringLiteral("data"), data}};
}

QList<int> KrelEngine::bitStreams() const {
    std::lock_guard lock(m_mutex);
    QList<int> ids;
    for (const KrelStream& s : m_movie.streams.streams) {
        ids << s.bitStream;
    }
    return ids;
}

int KrelEngine::currentBitStream() const {
    std::lock_guard lock(m_mutex);
    // Already the target while a switch is still loading; OnBitStreamChanged tells when it has
    // taken effect.
    return m_currentBitStream;
}

// Reloads the movie from another stream at the present position. The request is checked against
// the movie's own list before anything is changed or reported, so an unknown id leaves playback
// alone.
void KrelEngine::switchBitStream(int bitStream) {
    std::lock_guard lock(m_mutex);
    if (m_tornDown || m_movie.type != 1 || !m_movie.resolved
        || (m_phase != Phase::Prepared && m_phase != Phase::Movie && m_phase != Phase::Ad)) {
        return;
    }
    int target = bitStream;
    if (bitStream == kAutomaticBitStream) {
        // chooseBitStream() reads the preference from the member, so it is set to automatic for
        // this one call. Putting it back leaves it unchanged if the request is turned down below.
        const int saved = m_preferredBitStream;
        m_preferredBitStream = 0;
        target = chooseBitStream(m_movie.streams);
        m_preferredBitStream = saved;
    }
    const bool known = std::any_of(m_movie.streams.streams.cbegin(), m_movie.streams.streams.cend(),
                                   [target](const KrelStream& s) { return s.bitStream == target; });
    if (!known) {
        KrelLog::warning(QStringLiteral("no bit stream %1 for this movie").arg(bitStream));
        return;
    }
    if (target == m_currentBitStream && m_switchFrom < 0) {
        return;
    }
    // If an earlier switch has not finished, the stream last confirmed counts as the old one: 1 to
    // 2, then 4 before 2 is ready, is reported as 1 to 4.
    const int from = m_switchFrom >= 0 ? m_switchFrom : m_currentBitStream;
    // Kept beyond this movie, so chooseBitStream() applies it to the following ones too.
    m_preferredBitStream = bitStream == kAutomaticBitStream ? 0 : target;
    post([from, target](KrelPlayerProtocol* h) { h->OnBitStreamChanging(from, target, 0); });
    m_currentBitStream = target;
    if (m_adPrepared) {
        // The movie is not open yet; it opens in the new stream.
        post([from, target](KrelPlayerProtocol* h) { h->OnBitStreamChanged(from, target); });
        return;
    }
    m_switchFrom = from;
    double pos = 0;
    // mpv's own time is the freshest, but a file still loading has none that counts; the stored
    // position is used then. A seek waiting for that file survives the reload and runs once the
    // new stream is ready.
    const qint64 at = !m_readyPending && getDouble(m_api, m_mpv, "time-pos", &pos) ? qint64(pos * 1000) : m_positionMs.load();
    m_positionMs = at;
    setWaiting(true);
    load(Load::Switch, streamUrl(m_movie.streams, target), at, 0);
}

int KrelEngine::currentAudioTrack() const {
    std::lock_guard lock(m_mutex);
    // 0 with no file open, or when mpv has no track number to give, as with audio switched off.
    return m_entryId ? int(getInt(m_api, m_mpv, "aid")) : 0;
}

QList<int> KrelEngine::audioTracks() const {
    std::lock_guard lock(m_mutex);
    QList<int> ids;
    if (!m_entryId || !m_mpv) {
        return ids;
    }
    const qint64 count = getInt(m_api, m_mpv, "track-list/count");
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray base = "track-list/" + QByteArray::number(i) + '/';
        char* type = m_api->get_property_string(m_mpv, (base + "type").constData());
        if (type && std::strcmp(type, "audio") == 0) {
            // This is mpv's track id, the value `aid` takes, not the index in the list, which also
            // counts video and subtitle tracks.
            ids << int(getInt(m_api, m_mpv, (base + "id").constData()));
        }
        // The string was allocated by mpv and goes back through its own free function.
        m_api->free(type);
    }
    return ids;
}

void KrelEngine::switchAudioTrack(int track) {
    // Both queries take m_mutex themselves, so they must run before it is taken below.
    const QList<int> tracks = audioTracks();
    const int from = currentAudioTrack();
    std::lock_guard lock(m_mutex);
    if (m_tornDown || !tracks.contains(track) || track == from) {
        return;
    }
    post([from, track](KrelPlayerProtocol* h) { h->OnAudioTrackChanging(from, track, 0); });
    int64_t id = track;
    // The "changed" report follows only if mpv accepts the track; a refusal leaves the handler
    // with "changing" alone.
    if (m_api->set_property(m_mpv, "aid", MPV_FORMAT_INT64, &id) >= 0) {
        post([from, track](KrelPlayerProtocol* h) { h->OnAudioTrackChanged(from, track); });
    }
}

void KrelEngine::setVolume(int left, int right) {
    std::lock_guard lock(m_mutex);
    if (m_mpv && !m_tornDown) {
        setDouble(m_api, m_mpv, "volume", std::clamp(std::max(left, right), 0, 100));
    }
}

void KrelEngine::setMute(bool mute) {
    std::lock_guard lock(m_mutex);
    if (m_mpv && !m_tornDown) {
        setFlag(m_api, m_mpv, "mute", mute);
    }
}

void KrelEngine::zoom(int percent) {
    std::lock_guard lock(m_mutex);
    if (!m_mpv || m_tornDown || percent <= 0) {
        return;
    }
    // Held between 10 and 400 percent. On mpv's scale 200 percent is 1, 100 is 0 and 50 is -1.
    m_zoomPercent = std::clamp(percent, 10, 400);
    // mpv's zoom is a power of two.
    setDouble(m_api, m_mpv, "video-zoom", std::log2(m_zoomPercent / 100.0));
}

void KrelEngine::setVideoScale(int scale) {
    std::lock_guard lock(m_mutex);
    if (!m_mpv || m_tornDown) {
        return;
    }
    m_scale = scale;
    applyScale();
}

void KrelEngine::applyScale() {
    // 1 forces 4:3, 2 forces 16:9 and 3 fills the rectangle; any other number keeps the file's own
    // aspect, which mpv writes as -1. The caller holds m_mutex and has a handle.
    QByteArray aspect = m_scale == 1 ? "4:3" : m_scale == 2 ? "16:9" : "-1";
    bool keep = true;
    if (m_scale == 3) {
        // Filling is the rectangle's own aspect, so that zooming still applies;
        // before the rectangle is known, plain stretching.
        if (m_rectWidth > 0 && m_rectHeight > 0) {
            // A rectangle of 1280 by 536 gives "2.388060".
            aspect = QByteArray::number(double(m_rectWidth) / m_rectHeight, 'f', 6);
        } else {
            keep = false;
        }
    }
    setText(m_api, m_mpv, "video-aspect-override", aspect.constData());
    // Set in each mode, so that leaving plain stretching turns the aspect back on.
    setText(m_api, m_mpv, "keepaspect", keep ? "yes" : "no");
}

// Reports the new rectangle, then turns it into margins of the view. The lock is taken twice, so
// that the view's size is read without it.
void KrelEngine::setVideoRect(int x, int y, int width, int height) {
    QPointer<KrelPlayerView> view;
    {
        std::lock_guard lock(m_mutex);
        if (m_tornDown) {
            return;
        }
        view = m_view;
        post([x, y, width, height](KrelPlayerProtocol* h) { h->OnVideoRenderAreaChanged(x, y, width, height); });
        m_rectWidth = width;
        m_rectHeight = height;
        // In mode 3 the aspect comes from the rectangle and has to be worked out again.
        if (m_mpv && m_scale == 3) {
            applyScale();
        }
    }
    // The picture keeps to the rectangle inside the view by margins.
    const bool onGui = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    // The view belongs to the GUI thread, so its size is read only there; from elsewhere the
    // margins stay as they were. The size tests also keep the divisions below from dividing by 0.
    if (!view || !onGui || view->width() <= 0 || view->height() <= 0 || width <= 0 || height <= 0) {
        return;
    }
    const double w = view->width();
    const double h = view->height();
    // Shares of the view's size: in a view 1000 wide, x 100 with width 800 gives 0.1 on the left
    // and 0.1 on the right. A rectangle reaching outside the view gets 0 on that side.
    const double margins[] = {
        std::clamp(x / w, 0.0, 1.0), std::clamp((w - x - width) / w, 0.0, 1.0),
        std::clamp(y / h, 0.0, 1.0), std::clamp((h - y - height) / h, 0.0, 1.0),
    };
    const char* names[] = {"video-margin-ratio-left", "video-margin-ratio-right", "video-margin-ratio-top",
                           "video-margin-ratio-bottom"};
    std::lock_guard lock(m_mutex);
    // Tested again, because a teardown may have come while the lock was free.
    if (!m_mpv || m_tornDown) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        setDouble(m_api, m_mpv, names[i], margins[i]);
    }
}

void KrelEngine::setSkipTitles(bool skip) {
    std::lock_guard lock(m_mutex);
    // Read when a start point is worked out, so a movie already open is not moved.
    m_skipTitles = skip;
}

void KrelEngine::setSkipTrailer(bool skip) {
    std::lock_guard lock(m_mutex);
    // Tested at each position change, so it acts on the current movie too: switched on inside the
    // trailer, it completes the movie at the next one.
    m_skipTrailer = skip;
}

void KrelEngine::loadSubtitle(const QString& path) {
    const QFileInfo file(path);
    std::lock_guard lock(m_mutex);
    if (m_tornDown || !m_mpv) {
        return;
    }
    if (!file.isFile() || !file.isReadable()) {
        KrelLog::warning(QStringLiteral("subtitle: no readable file"));
        return;
    }
    // An external subtitle belongs to the file that is open and goes with it, so one added during
    // the pre-roll would never reach the movie.
    if (!m_entryId || m_entryKind == Load::Ad) {
        KrelLog::warning(QStringLiteral("subtitle: no movie is open"));
        return;
    }
    const QByteArray absolute = file.absoluteFilePath().toUtf8();
    // "select" makes the new track the current one; its lines then arrive through sub-text and
    // onSubtitle, as mpv draws none itself.
    const char* cmd[] = {"sub-add", absolute.constData(), "select", nullptr};
    const int rc = m_api->command(m_mpv, cmd);
    if (rc < 0) {
        KrelLog::warning(QStringLiteral("subtitle: not loaded: %1").arg(QString::fromUtf8(m_api->error_string(rc))));
    }
}

void KrelEngine::setSubtitleDelay(qint64 ms) {
    std::lock_guard lock(m_mutex);
    if (m_mpv && !m_tornDown) {
        // mpv counts in seconds, and a positive delay shows the lines later: 1500 becomes 1.5.
        setDouble(m_api, m_mpv, "sub-delay", double(ms) / 1000.0);
    }
}

// Answers through the pointers the caller passes. Command 0 writes the remaining milliseconds as
// an int to param1; 2 and 3 write the click address to the buffer at param1, whose size is the int
// at param2. The rest are only logged.
void KrelEngine::adCommand(int command, void* param1, void* param2) {
    std::lock_guard lock(m_mutex);
    const bool adOn = m_entryKind == Load::Ad && (m_phase == Phase::Ad || m_phase == Phase::Prepared);
    switch (command) {
    case 0: {
        if (!param1) {
            return;
        }
        qint64 remaining = 0;
        double length = 0;
        double pos = 0;
        if (adOn && getDouble(m_api, m_mpv, "duration", &length)) {
            qint64 lengthMs = qint64(length * 1000);
            // The pre-roll was loaded with this duration as its end, so the countdown must use it
            // too: a file of 30 s limited to 15 s has 11000 ms left at second 4.
            if (m_movie.streams.prerollDurationMs > 0) {
                lengthMs = std::min<qint64>(lengthMs, m_movie.streams.prerollDurationMs);
            }
            // If mpv has no position yet, `pos` stays 0 and the full length is returned.
            getDouble(m_api, m_mpv, "time-pos", &pos);
            remaining = std::max<qint64>(0, lengthMs - qint64(pos * 1000));
        }
        *static_cast<int*>(param1) = int(remaining);
        return;
    }
    case 2:
    case 3: {
        if (!param1 || !param2) {
            return;
        }
        const int size = *static_cast<int*>(param2);
        if (size <= 0) {
            return;
        }
        // Outside a pre-roll the address is empty, so the buffer still receives a terminated text
        // instead of keeping its old contents.
        const QByteArray url = adOn ? m_movie.streams.prerollClickUrl.toUtf8() : QByteArray();
        // One byte is kept for the terminating zero: a buffer of 10 takes at most 9 bytes of the
        // address, and a longer one is cut.
        const int n = std::min<int>(int(url.size()), size - 1);
        std::memcpy(param1, url.constData(), size_t(n));
        static_cast<char*>(param1)[n] = '\0';
        if (command == 2) {
            KrelLog::info(QStringLiteral("advertisement clicked"));
        }
        return;
    }
    case 1:
    case 7:
    case 8:
    case 9:
    case 13:
        KrelLog::info(QStringLiteral("advertisement command %1").arg(command));
        return;
    default:
        KrelLog::info(QStringLiteral("advertisement command %1 ignored").arg(command));
        return;
    }
}
