// In-process, like for like: the engine from PrepareMovie to playing (state
// 16) against a bare libmpv handle, made beforehand with the same options,
// from loadfile to its playback restart. Interleaved rounds.
//
//   bench_engine [clip] [rounds]
#include "bench/BenchStats.h"
#include "engines/krelsdk/KrelPlayer.h"
#include "engines/krelsdk/MpvLibrary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <clocale>
#include <cstdio>

namespace {

constexpr int kTimeoutMs = 20000;

// Starts the movie when prepared and ends the wait when it plays.
class Driver : public KrelPlayerProtocol {
public:
    Driver(KrelPlayer* player, QEventLoop* loop) : m_player(player), m_loop(loop) {}
    bool failed = false;

    void OnPlayerStateChanged(int state) override {
        // Callbacks come on the engine's thread; commands go from the main thread.
        if (state == KrelPlayer::kStatePrepared) {
            QMetaObject::invokeMethod(m_loop, [this] { m_player->Start(); }, Qt::QueuedConnection);
        } else if (state == KrelPlayer::kStateMoviePlaying || state == KrelPlayer::kStateError) {
            failed = state == KrelPlayer::kStateError;
            QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
        }
    }
    void OnCorePlayerStateChanged(int) override {}
    void OnWaiting(bool) override {}
    void OnSeekSuccess(qint64) override {}
    void OnCuePoint(int) override {}
    void OnStateChanged(int, int) override {}
    void OnVideoRenderAreaChanged(int, int, int, int) override {}
    void OnBitStreamChanging(int, int, int) override {}
    void OnBitStreamChanged(int, int) override {}

private:
    KrelPlayer* m_player;
    QEventLoop* m_loop;
};

// Milliseconds from PrepareMovie to state 16; negative on failure.
double engineRun(const QString& clip) {
    KrelPlayer player;
    QEventLoop loop;
    Driver driver(&player, &loop);
    player.Initialize({}, &driver);
    QTimer::singleShot(kTimeoutMs, &loop, [&] { driver.failed = true; loop.quit(); });
    QElapsedTimer clock;
    clock.start();
    player.PrepareMovie({{QStringLiteral("type"), 6}, {QStringLiteral("filename"), clip}, {QStringLiteral("start_time"), -1}});
    loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    player.Release();
    return driver.failed ? -1 : ms;
}

// A bare handle with the options the engine's instance has offscreen, made
// beforehand as the instance is: loadfile until the playback restarts.
double libmpvRun(const MpvApi& mpv, const QString& clip) {
    mpv_handle* handle = mpv.create();
    if (!handle) return -1;
    const char* options[][2] = {
        {"vo", "null"},          {"ao", "null"},        {"hwdec", "no"},       {"idle", "yes"},
        {"keep-open", "yes"},    {"pause", "yes"},      {"hr-seek", "yes"},    {"config", "no"},
        {"load-scripts", "no"},  {"ytdl", "no"},        {"osc", "no"},         {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"}, {"terminal", "no"}, {"audio-display", "no"}, {"sub-visibility", "no"},
        {"sub-auto", "no"},      {"cache", "yes"},      {"network-timeout", "15"},
        {"load-stats-overlay", "no"}, {"load-osd-console", "no"}, {"load-auto-profiles", "no"},
    };
    for (const auto& option : options) mpv.set_option_string(handle, option[0], option[1]);
    if (mpv.initialize(handle) < 0) {
        mpv.terminate_destroy(handle);
        return -1;
    }
    const QByteArray path = clip.toUtf8();
    const char* cmd[] = {"loadfile", path.constData(), nullptr};
    QElapsedTimer clock;
    clock.start();
    double ms = -1;
    if (mpv.command(handle, cmd) >= 0) {
        while (clock.elapsed() < kTimeoutMs) {
            mpv_event* event = mpv.wait_event(handle, 1.0);
            if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) {
                ms = clock.nsecsElapsed() / 1e6;
                break;
            }
            if (event->event_id == MPV_EVENT_END_FILE) break;
        }
    }
    mpv.terminate_destroy(handle);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    // Without video or audio output on both sides.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString clip = args.size() > 1 ? args[1] : QStringLiteral(MC_BENCH_CLIP);
    const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 15;
    if (!QFileInfo(clip).isFile()) {
        std::fprintf(stderr, "no clip at %s (build mc_clips, or pass a path)\n", qPrintable(clip));
        return 2;
    }
    std::setlocale(LC_NUMERIC, "C");
    QString error;
    const MpvApi* mpv = MpvLibrary::load(QString::fromLatin1(MpvLibrary::kDefaultName), &error);
    if (!mpv) {
        std::fprintf(stderr, "libmpv: %s\n", qPrintable(error));
        return 2;
    }

    bench::Pair pair{"engine PrepareMovie to playing vs libmpv loadfile to playback restart", "ms", {}, {}};
    // One of each first, so that the file cache and the libraries are warm for both.
    engineRun(clip);
    libmpvRun(*mpv, clip);
    for (int i = 0; i < rounds; ++i) {
        const bool engineFirst = i % 2 == 0;
        const double first = engineFirst ? engineRun(clip) : libmpvRun(*mpv, clip);
        const double second = engineFirst ? libmpvRun(*mpv, clip) : engineRun(clip);
        const double e = engineFirst ? first : second;
        const double b = engineFirst ? second : first;
        if (e < 0 || b < 0) {
            std::fprintf(stderr, "round %d failed (engine %.1f, libmpv %.1f)\n", i + 1, e, b);
            return 1;
        }
        pair.a.push_back(e);
        pair.b.push_back(b);
    }
    std::printf("clip: %s\n", qPrintable(clip));
    bench::print(pair, "engine:", "libmpv, same options:", 0);
    return 0;
}
