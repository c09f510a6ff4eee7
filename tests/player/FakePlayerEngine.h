/*
 * Commands append to a mutex-guarded log, and a few also move the state or core value, while
 * queries answer with fixed values or with what the test stored beforehand. Reports travel the
 * other way: a test calls a report method, which runs the handler's callback on a short-lived
 * thread and waits for it. That handler arrives through Initialize, so a report needs Initialize
 * first. Tests then read the log through snapshot helpers that count calls, find the latest
 * argument or check the calling thread.
 */
#pragma once

#include "player/PlayerEngine.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

// Stands in for the engine object: records every call with the thread it
// came from and lets a test make the engine's reports, on a thread of their
// own as the engine does.
class FakePlayerEngine : public PlayerEngine {
public:
    struct Call {
        QString name;
        QVariant arg;
        bool onMainThread = false;
    };

    // Hands out a copy made under the lock, so the helpers below can loop over it while another
    // thread goes on recording.
    QList<Call> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int count(const QString& name) const {
        int n = 0;
        for (const Call& call : calls()) n += call.name == name;
        return n;
    }
    // Searches from the newest call back. An invalid QVariant means either that no such call was
    // made or that it was recorded without an argument; count() tells the two apart.
    QVariant lastArg(const QString& name) const {
        const QList<Call> all = calls();
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (it->name == name) return it->arg;
        }
        return {};
    }
    QStringList names() const {
        QStringList out;
        for (const Call& call : calls()) out << call.name;
        return out;
    }
    // An empty log also gives true, so a test should check as well that the calls it expects were
    // made.
    bool allOnMainThread() const {
        for (const Call& call : calls()) {
            if (!call.onMainThread) return false;
        }
        return true;
    }
    void clearCalls() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

    // These setters change what GetState answers without telling the handler; reportState and
    // reportCore do both.
    void setState(int state) { m_state = state; }
    void setCore(int core) { m_core = core; }
    void setTimes(int positionMs, int durationMs) {
        m_position = positionMs;
        m_duration = durationMs;
    }
    void setBitStreams(const QList<int>& ids, int current) {
        std::lock_guard lock(m_mutex);
        m_bitStreams = ids;
        m_currentBitStream = current;
    }

    // The engine's reports, made on another thread (joined before returning,
    // so the report has been made when this returns).
    void onEngineThread(const std::function<void(KrelPlayerProtocol*)>& report) {
        KrelPlayerProtocol* handler = m_handler;
        // The thread can capture locals by reference because join comes before they go out of
        // scope. While it runs, the calling thread handles no events, so a callback that blocks
        // until the calling thread does something would never finish.
        std::thread thread([&] { report(handler); });
        thread.join();
    }
    void reportState(int state) {
        // Stored before the callback, so a handler that asks GetState from inside it already sees
        // the new state.
        m_state = state;
        onEngineThread([state](KrelPlayerProtocol* h) { h->OnPlayerStateChanged(state); });
    }
    void reportCore(int core) {
        m_core = core;
        onEngineThread([core](KrelPlayerProtocol* h) { h->OnCorePlayerStateChanged(core); });
    }
    void reportWaiting(bool waiting) {
        onEngineThread([waiting](KrelPlayerProtocol* h) { h->OnWaiting(waiting); });
    }

    void Initialize(const QVariantMap& settings, KrelPlayerProtocol* handler) override {
        m_handler = handler;
        m_state = 1;
        m_core = 3;
        record(QStringLiteral("Initialize"), settings);
    }
    void Release() override {
        // The handler pointer is left in place, so a test can still make a late report after
        // Release.
        m_state = 0;
        m_core = 0;
        record(QStringLiteral("Release"));
    }
    void Login(const QVariantMap& user) override { record(QStringLiteral("Login"), user); }
    void Logout() override { record(QStringLiteral("Logout")); }
    void PrepareMovie(const QVariantMap& movie) override { record(QStringLiteral("PrepareMovie"), movie); }
    void SetNextMovie(const QVariantMap& movie) override { record(QStringLiteral("SetNextMovie"), movie); }
    void SetWindow(KrelPlayerView* view) override {
        // The view is logged as its address, so a test reads it back as a quintptr and compares
        // pointers.
        record(QStringLiteral("SetWindow"), QVariant::fromValue(reinterpret_cast<quintptr>(view)));
    }
    void Start() override { record(QStringLiteral("Start")); }
    void Pause(bool byUser) override {
        // Pause and Resume move just the core value; the state stays as it was, unlike Stop, which
        // sets both.
        m_core = 2;
        record(QStringLiteral("Pause"), byUser);
    }
    void Resume() override {
        m_core = 1;
        record(QStringLiteral("Resume"));
    }
    void SeekTo(qint64 ms) override { record(QStringLiteral("SeekTo"), ms); }
    void Stop() override {
        m_state = 128;
        m_core = 3;
        record(QStringLiteral("Stop"));
    }

    // Packs the state into the low 16 bits and the core above them: state 16 with core 1 gives
    // 65536 + 16 = 65552.
    quint32 GetState() const override { return quint32(m_state.load()) | (quint32(m_core.load()) << 16); }
    int GetDuration() const override { return m_duration; }
    int GetCurrentPlayerTime() const override { return m_position; }
    int GetBufferLength() const override { return 0; }
    KrelVideoInfo GetVideoInfo() const override { return {}; }
    QVariantMap GetMovieJSON() const override {
        std::lock_guard lock(m_mutex);
        return m_movieJson;
    }
    void setMovieJson(const QVariantMap& json) {
        std::lock_guard lock(m_mutex);
        m_movieJson = json;
    }
    QList<int> GetBitStreams(const QVariantMap& query) const override {
        // The query is const but has to be logged, hence the cast. record() takes and releases the
        // mutex itself, so it must run before the lock below: std::mutex can't be locked twice by
        // one thread.
        const_cast<FakePlayerEngine*>(this)->record(QStringLiteral("GetBitStreams"), query);
        std::lock_guard lock(m_mutex);
        return m_bitStreams;
    }
    int GetCurrentBitStream() const override {
        std::lock_guard lock(m_mutex);
        return m_currentBitStream;
    }
    int GetCurrentAudioTrack() const override { return 0; }
    void SwitchBitStream(int bitStream) override { record(QStringLiteral("SwitchBitStream"), bitStream); }
    QList<int> GetAudioTracks() const override { return {}; }
    void SwitchAudioTrack(int) override {}
    void SetVolume(int left, int right) override { record(QStringLiteral("SetVolume"), QVariantList{left, right}); }
    void SetMute(bool mute) override { record(QStringLiteral("SetMute"), mute); }
    void Zoom(int percent) override { record(QStringLiteral("Zoom"), percent); }
    void SetVideoScale(int scale) override { record(QStringLiteral("SetVideoScale"), scale); }
    void SetVideoRect(int, int, int, int) override {}
    void SetSkipTitles(bool skip) override { record(QStringLiteral("SetSkipTitles"), skip); }
    void SetSkipTrailer(bool skip) override { record(QStringLiteral("SetSkipTrailer"), skip); }
    void LoadSubtitle(const QString& path) override { record(QStringLiteral("LoadSubtitle"), path); }
    void SetSubtitleDelay(qint64 ms) override { record(QStringLiteral("SetSubtitleDelay"), ms); }
    // Command 0 answers the advertisement's remaining time, 2 and 3 its
    // click-through address; 13 is recorded with its text.
    void excuteAdCommand(int command, void* param1, void* param2) override {
        if (command == 0 && param1) *static_cast<int*>(param1) = m_adRemainingMs;
        if ((command == 2 || command == 3) && param1 && param2) {
            const QByteArray url = adClickUrl();
            // param2 holds the buffer's size on entry, and one byte of it is kept for the
            // terminator. With a size of 8 and a 20-byte address, 7 bytes are copied and the zero
            // goes to index 7.
            const int n = std::min<int>(int(url.size()), *static_cast<int*>(param2) - 1);
            std::memcpy(param1, url.constData(), size_t(std::max(0, n)));
            static_cast<char*>(param1)[std::max(0, n)] = '\0';
        }
        // The command number becomes part of the logged name, such as "Ad0" or "Ad13", so count()
        // can tell commands apart.
        record(QStringLiteral("Ad%1").arg(command),
               command == 13 && param1 ? QVariant(QString::fromUtf8(static_cast<const char*>(param1))) : QVariant());
    }
    void setAdAnswers(int remainingMs, const QByteArray& clickUrl) {
        m_adRemainingMs = remainingMs;
        std::lock_guard lock(m_mutex);
        m_adClickUrl = clickUrl;
    }

private:
    void record(const QString& name, const QVariant& arg = {}) {
        // Needs a living QCoreApplication, whose thread counts as the main one. The check
        // describes the thread that made the engine call, as record() runs directly on it.
        const bool onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        std::lock_guard lock(m_mutex);
        m_calls.append({name, arg, onMain});
    }

    // Guards the call log, the bit streams, the movie JSON and the advertisement address. The
    // plain numbers and the handler are atomics instead, so they are read without it.
    mutable std::mutex m_mutex;
    QList<Call> m_calls;
    std::atomic<KrelPlayerProtocol*> m_handler{nullptr};
    std::atomic<int> m_state{0};
    std::atomic<int> m_core{0};
    std::atomic<int> m_position{0};
    std::atomic<int> m_duration{0};
    QByteArray adClickUrl() const {
        std::lock_guard lock(m_mutex);
        return m_adClickUrl;
    }

    QList<int> m_bitStreams;
    int m_currentBitStream = 0;
    QVariantMap m_movieJson;
    std::atomic<int> m_adRemainingMs{0};
    QByteArray m_adClickUrl;
};
