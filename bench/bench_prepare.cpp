// How long the engine takes from PrepareMovie to playing (state 16) on a
// local clip, beside plain mpv opening the same clip: `mpv --vo=null` when
// installed, else a bare libmpv handle.
//
//   bench_prepare [clip] [runs]
#include "engines/krelsdk/KrelPlayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <mpv/client.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTimeoutMs = 20000;

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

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

// The mpv program opening the clip and showing its first frame, start-up included.
double mpvProgramRun(const QString& clip) {
    QProcess mpv;
    QElapsedTimer clock;
    clock.start();
    mpv.start(QStringLiteral("/usr/bin/mpv"),
              {QStringLiteral("--no-config"), QStringLiteral("--vo=null"), QStringLiteral("--ao=null"),
               QStringLiteral("--frames=1"), QStringLiteral("--really-quiet"), clip});
    if (!mpv.waitForFinished(kTimeoutMs) || mpv.exitCode() != 0) {
        return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}

// A bare handle: loadfile until playback starts, the handle made beforehand
// as the engine's instance is.
double libmpvRun(const QString& clip) {
    mpv_handle* mpv = mpv_create();
    if (!mpv) {
        return -1;
    }
    for (const char* option : {"vo", "ao"}) {
        mpv_set_option_string(mpv, option, "null");
    }
    mpv_set_option_string(mpv, "config", "no");
    if (mpv_initialize(mpv) < 0) {
        mpv_terminate_destroy(mpv);
        return -1;
    }
    const QByteArray path = clip.toUtf8();
    const char* cmd[] = {"loadfile", path.constData(), nullptr};
    QElapsedTimer clock;
    clock.start();
    double ms = -1;
    if (mpv_command(mpv, cmd) >= 0) {
        while (clock.elapsed() < kTimeoutMs) {
            mpv_event* event = mpv_wait_event(mpv, 1.0);
            if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) {
                ms = clock.nsecsElapsed() / 1e6;
                break;
            }
            if (event->event_id == MPV_EVENT_END_FILE) {
                break;
            }
        }
    }
    mpv_terminate_destroy(mpv);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    // Measured without video or audio output, as mpv --vo=null runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString clip = args.size() > 1 ? args[1] : QStringLiteral(MC_BENCH_CLIP);
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 10;
    if (!QFileInfo(clip).isFile()) {
        std::fprintf(stderr, "no clip at %s (build mc_clips, or pass a path)\n", qPrintable(clip));
        return 2;
    }
    std::setlocale(LC_NUMERIC, "C");

    const bool program = QFileInfo(QStringLiteral("/usr/bin/mpv")).isExecutable();
    std::vector<double> engine;
    std::vector<double> baseline;
    // One warm-up of each, so that the file cache and the libraries are hot for both.
    engineRun(clip);
    program ? mpvProgramRun(clip) : libmpvRun(clip);
    for (int i = 0; i < runs; ++i) {
        const double e = engineRun(clip);
        const double b = program ? mpvProgramRun(clip) : libmpvRun(clip);
        if (e < 0 || b < 0) {
            std::fprintf(stderr, "run %d failed (engine %.1f, baseline %.1f)\n", i + 1, e, b);
            return 1;
        }
        engine.push_back(e);
        baseline.push_back(b);
    }
    const double e = median(engine);
    const double b = median(baseline);
    std::printf("clip: %s, %d runs (medians)\n", qPrintable(clip), runs);
    std::printf("engine, PrepareMovie to state 16:      %8.1f ms\n", e);
    std::printf("%-38s %8.1f ms\n", program ? "mpv --vo=null, start to first frame:" : "bare libmpv, loadfile to playback:", b);
    std::printf("ratio engine / baseline:               %8.2f\n", b > 0 ? e / b : 0.0);
    return 0;
}
