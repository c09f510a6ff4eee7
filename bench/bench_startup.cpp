// The whole program against its anchors, each pair in turns (A B A B ...):
//  - cold launch with a file to "playing" against mpv's "playback restart",
//    with each clip given (a small one and real-sized ones);
//  - cold start to the page's loaded report against a bare QWebEngineView
//    loading the same page, and the idle private-dirty memory of both
//    process trees;
//  - each clip handed to the running program by the desktop entry's
//    launcher, and by a second launch of the program itself, to "playing",
//    against a running mpv's loadfile over its IPC socket to "playback
//    restart", with the CPU time and page faults the receiving process
//    spends on it;
//  - quitting while each clip plays, from SIGTERM to the exit, against mpv
//    quitting the same way;
//  - the running program's memory after 25, 100 and 200 hand-overs of a clip;
//  - start-up over stores of 100 download and 1,000 play records and of
//    1,000 and 10,000, to the main page and to the download manager's
//    readiness, against the same start over empty stores, with sqlite3
//    reading the same rows beside the difference.
// Every launch is a new process; the environment (home, service hosts) is
// the caller's: bench/run prepares it.
//
//   bench_startup --program P --launcher L --bare-view V --page HTML --clip CLIP [--clip CLIP2 ...] [--rounds N]
//                 [--plays 25,100,200]
// The first clip serves the memory over hand-overs.
#include "bench/BenchStats.h"
#include "bench/RecordStores.h"
#include "foundation/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include <unistd.h>

namespace {

constexpr int kTimeoutMs = 30000;

struct Options {
    QString program, launcher, bareView, page;
    QStringList clips;
    int rounds = 7;
    QList<int> plays{25, 100, 200};
    int settleMs = 2000;
    // Which measurements run.
    QStringList parts{"launch", "start", "handover", "quit", "memory", "records"};
};

// A started process and everything it printed so far.
class Run {
public:
    Run(const QString& path, const QStringList& args, const QProcessEnvironment& env) {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setProcessEnvironment(env);
        m_clock.start();
        m_process.start(path, args);
        m_process.waitForStarted(kTimeoutMs);
    }
    ~Run() { stop(); }

    // Milliseconds from the start until `count` lines hold `needle`; -1 when it never comes.
    double waitFor(const QByteArray& needle, int count = 1) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kTimeoutMs) {
            if (m_output.count(needle) >= count) return m_seenAt;
            if (m_process.state() == QProcess::NotRunning) return -1;
            if (m_process.waitForReadyRead(100)) {
                m_output += m_process.readAll();
                m_seenAt = m_clock.nsecsElapsed() / 1e6;
            }
        }
        return -1;
    }
    qint64 pid() const { return m_process.processId(); }
    double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }
    // Milliseconds from SIGTERM to the exit; -1 when it does not end in time.
    double terminate() {
        if (m_process.state() == QProcess::NotRunning) return -1;
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(m_process.processId()), SIGTERM);
        return m_process.waitForFinished(kTimeoutMs) ? clock.nsecsElapsed() / 1e6 : -1;
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning) return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool waitForExit() { return m_process.waitForFinished(kTimeoutMs); }

private:
    QProcess m_process;
    QElapsedTimer m_clock;
    QByteArray m_output;
    double m_seenAt = -1;
};

// Private_Dirty of one process, in KiB.
double privateDirtyKib(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    double total = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Private_Dirty:")) total += line.mid(14).trimmed().split(' ').first().toDouble();
    }
    return total;
}

// The process and all its descendants.
double treePrivateDirtyKib(qint64 root) {
    std::multimap<qint64, qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1) children.emplace(fields[1].toLongLong(), pid);
    }
    double total = 0;
    QList<qint64> pending{root};
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeFirst();
        total += privateDirtyKib(pid);
        auto [begin, end] = children.equal_range(pid);
        for (auto it = begin; it != end; ++it) pending << it->second;
    }
    return total;
}

// CPU time of a process, its ended threads included, and its minor page faults.
struct ProcessCost {
    double cpuMs = 0;
    double minorFaults = 0;
};

ProcessCost costOf(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray text = file.readAll();
    // Fields from the third (state) on: minflt is the 10th, utime and stime the 14th and 15th.
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13) return {};
    const double tick = 1000.0 / double(::sysconf(_SC_CLK_TCK));
    return {(f[11].toDouble() + f[12].toDouble()) * tick, f[7].toDouble()};
}

// Milliseconds sqlite3 takes to read every row of a home's two stores.
double readEveryRow(const QStringList& files) {
    QElapsedTimer clock;
    clock.start();
    for (const QString& file : files) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            continue;
        }
        const char* sql = file.endsWith(QLatin1String("Download.sqlite")) ? "SELECT * FROM ZDOWNLOADDETAILS"
                                                                           : "SELECT * FROM PlayRecordEntity";
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        qint64 bytes = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c) bytes += sqlite3_column_bytes(s, c);
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        // Read to the last byte, as the program's start-up reads them.
        volatile qint64 sink = bytes;
        (void)sink;
    }
    return clock.nsecsElapsed() / 1e6;
}

// A data folder whose stores hold `downloads` download records and `plays`
// play records; its two files.
QStringList seedHome(const QString& dataHome, int downloads, int plays) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString downloadFolder = Utils::downloadFilePath();
    const QString playFile = PlayRecordDBManager::defaultFilePath();
    qputenv("XDG_DATA_HOME", saved);
    if (!downloadFolder.startsWith(dataHome)) return {};
    if (!bench::makeDownloadStore(downloadFolder, downloads) || !bench::makePlayRecordStore(playFile, plays)) return {};
    return {downloadFolder + QLatin1String(DownloadDataStore::kFileName), playFile};
}

void idle(int ms) {
    QThread::msleep(ms);
}

bool parse(const QStringList& args, Options* o) {
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const QString& value = args[i + 1];
        if (key == QLatin1String("--program")) o->program = value;
        else if (key == QLatin1String("--launcher")) o->launcher = value;
        else if (key == QLatin1String("--bare-view")) o->bareView = value;
        else if (key == QLatin1String("--page")) o->page = value;
        else if (key == QLatin1String("--clip")) o->clips << value;
        else if (key == QLatin1String("--rounds")) o->rounds = std::max(1, value.toInt());
        else if (key == QLatin1String("--settle-ms")) o->settleMs = std::max(0, value.toInt());
        else if (key == QLatin1String("--parts")) o->parts = value.split(QLatin1Char(','));
        else if (key == QLatin1String("--plays")) {
            o->plays.clear();
            for (const QString& n : value.split(QLatin1Char(','))) o->plays << n.toInt();
        } else return false;
    }
    if (o->launcher.isEmpty()) o->launcher = o->program;
    return !o->program.isEmpty() && !o->bareView.isEmpty() && !o->page.isEmpty() && !o->clips.isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    if (!parse(app.arguments(), &o)) {
        std::fprintf(stderr, "usage: bench_startup --program P [--launcher L] --bare-view V --page HTML --clip CLIP "
                             "[--clip CLIP2 ...] [--rounds N] [--plays 25,100,200] [--settle-ms MS] "
                             "[--parts launch,start,handover,quit,memory,records]\n");
        return 2;
    }
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment playerEnv = env;
    // The player's debug line marks "playing".
    playerEnv.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("mc.player.debug=true"));
    // mpv opens the same audio output the program does (the first that
    // works, as the program's engine asks), so both sides do the same work
    // per file, also where no sound device answers.
    const QStringList mpvOptions{QStringLiteral("--no-config"), QStringLiteral("--vo=null"),
                                 QStringLiteral("--msg-level=all=no,cplayer=v")};
    // Each clip's figures under its name.
    struct ClipFigures {
        QString clip;
        bench::Pair launch{"", "ms", {}, {}};
        bench::Pair handOver{"", "ms", {}, {}};
        bench::Pair handOverCpu{"", "ms", {}, {}};
        bench::Pair handOverFaults{"", "faults", {}, {}};
        bench::Pair secondLaunch{"", "ms", {}, {}};
        bench::Pair quit{"", "ms", {}, {}};
    };
    std::vector<ClipFigures> figures;
    for (const QString& clip : o.clips) figures.push_back({clip});
    const auto named = [](const char* what, const QString& clip) {
        return std::string(what) + " (" + QFileInfo(clip).fileName().toStdString() + ")";
    };

    // A side's measure, the two sides in turns after one uncounted run of each.
    const auto alternate = [&](bench::Pair& pair, const std::function<double()>& a, const std::function<double()>& b,
                               const char* what) {
        a();
        b();
        for (int i = 0; i < o.rounds; ++i) {
            const bool aFirst = i % 2 == 0;
            const double first = aFirst ? a() : b();
            const double second = aFirst ? b() : a();
            pair.a.push_back(aFirst ? first : second);
            pair.b.push_back(aFirst ? second : first);
            std::fprintf(stderr, "%s round %d: program %.0f ms, mpv %.0f ms\n", what, i + 1, pair.a.back(), pair.b.back());
        }
    };
    for (ClipFigures& f : figures) {
        if (!o.parts.contains("launch")) break;
        f.launch.name = named("cold launch with a file to the first frame", f.clip);
        alternate(f.launch,
                  [&] { Run r(o.program, {f.clip}, playerEnv); return r.waitFor("playing a local file"); },
                  [&] { Run r(QStringLiteral("mpv"), mpvOptions + QStringList{f.clip}, env); return r.waitFor("playback restart"); },
                  "launch");
    }
    // Quitting while playing: a second of playing, then SIGTERM, to the exit.
    const auto quitWhilePlaying = [&](const QString& path, const QStringList& args, const QProcessEnvironment& e,
                                      const QByteArray& playing) {
        Run r(path, args, e);
        if (r.waitFor(playing) < 0) return -1.0;
        idle(1000);
        return r.terminate();
    };
    for (ClipFigures& f : figures) {
        if (!o.parts.contains("quit")) break;
        f.quit.name = named("quitting while playing, SIGTERM to the exit", f.clip);
        alternate(f.quit, [&] { return quitWhilePlaying(o.program, {f.clip}, playerEnv, "playing a local file"); },
                  [&] { return quitWhilePlaying(QStringLiteral("mpv"), mpvOptions + QStringList{f.clip}, env, "playback restart"); },
                  "quit");
    }

    bench::Pair start{"cold start to the page's loaded report", "ms", {}, {}};
    bench::Pair memory{"idle private-dirty memory, whole process tree", "MiB", {}, {}};
    auto programStart = [&](bool counted) {
        Run r(o.program, {}, env);
        const double ms = r.waitFor("elapse :");
        if (!counted) return;
        idle(o.settleMs);
        start.a.push_back(ms);
        memory.a.push_back(treePrivateDirtyKib(r.pid()) / 1024.0);
    };
    auto bareStart = [&](bool counted) {
        Run r(o.bareView, {o.page}, env);
        const double ms = r.waitFor("loaded");
        if (!counted) return;
        idle(o.settleMs);
        start.b.push_back(ms);
        memory.b.push_back(treePrivateDirtyKib(r.pid()) / 1024.0);
    };
    if (o.parts.contains("start")) {
        programStart(false);
        bareStart(false);
    }
    for (int i = 0; o.parts.contains("start") && i < o.rounds; ++i) {
        if (i % 2 == 0) {
            programStart(true);
            bareStart(true);
        } else {
            bareStart(true);
            programStart(true);
        }
        std::fprintf(stderr, "start round %d: program %.0f ms %.1f MiB, bare view %.0f ms %.1f MiB\n", i + 1,
                     start.a.back(), memory.a.back(), start.b.back(), memory.b.back());
    }

    // Each clip handed to the running program against a running mpv's
    // loadfile, in turns; each side's receiving process is measured over the
    // same span. The program takes it from the launcher and from a second
    // launch of itself.
    if (o.parts.contains("handover")) {
        Run running(o.program, {}, playerEnv);
        const QString ipcPath = QDir::tempPath() + QStringLiteral("/bench-mpv-%1.sock").arg(QCoreApplication::applicationPid());
        Run mpv(QStringLiteral("mpv"),
                QStringList{QStringLiteral("--idle=yes"), QStringLiteral("--input-ipc-server=") + ipcPath} + mpvOptions, env);
        QLocalSocket ipc;
        bool ok = running.waitFor("elapse :") >= 0;
        for (int i = 0; ok && i < 100 && ipc.state() != QLocalSocket::ConnectedState; ++i) {
            ipc.connectToServer(ipcPath);
            if (!ipc.waitForConnected(100)) idle(50);
        }
        ok = ok && ipc.state() == QLocalSocket::ConnectedState;
        int played = 0;
        int restarts = 0;
        // One load on one side: `start` hands the clip over, `needle` in the
        // receiving process's output marks it playing. Its span, CPU time and
        // faults go to `into` (span, CPU, faults), or nowhere.
        auto load = [&](Run& receiver, const std::function<void()>& start, const QByteArray& needle, int& loads,
                        std::vector<double>* span, std::vector<double>* cpu, std::vector<double>* faults) {
            const ProcessCost before = costOf(receiver.pid());
            const double from = receiver.elapsedMs();
            start();
            const double seen = receiver.waitFor(needle, loads + 1);
            const ProcessCost after = costOf(receiver.pid());
            if (seen < 0) return false;
            ++loads;
            if (span) span->push_back(seen - from);
            if (cpu) cpu->push_back(after.cpuMs - before.cpuMs);
            if (faults) faults->push_back(after.minorFaults - before.minorFaults);
            return true;
        };
        std::unique_ptr<Run> launch;
        auto programLoad = [&](const QString& launcher, const QString& clip, std::vector<double>* span,
                               std::vector<double>* cpu, std::vector<double>* faults) {
            const bool ok = load(running, [&] { launch = std::make_unique<Run>(launcher, QStringList{clip}, env); },
                                 "playing a local file", played, span, cpu, faults);
            launch->waitForExit();
            return ok;
        };
        auto mpvLoad = [&](const QString& clip, std::vector<double>* span, std::vector<double>* cpu,
                           std::vector<double>* faults) {
            return load(mpv, [&] {
                ipc.write(QByteArray(R"({"command":["loadfile",")") + clip.toUtf8() + "\"]}\n");
                ipc.flush();
            }, "playback restart", restarts, span, cpu, faults);
        };
        for (ClipFigures& f : figures) {
            f.handOver.name = named("a clip handed to the running program by the launcher, to the first frame", f.clip);
            f.handOverCpu.name = named("CPU time of the receiving process over that span", f.clip);
            f.handOverFaults.name = named("minor page faults of the receiving process over that span", f.clip);
            f.secondLaunch.name = named("a clip handed to the running program by a second launch of it", f.clip);
            ok = ok && programLoad(o.launcher, f.clip, nullptr, nullptr, nullptr) && mpvLoad(f.clip, nullptr, nullptr, nullptr)
                && programLoad(o.program, f.clip, nullptr, nullptr, nullptr);
            for (int i = 0; ok && i < o.rounds * 2; ++i) {
                // The launcher against mpv, then the program against mpv, each pair in turns.
                const bool programFirst = i % 2 == 0;
                const auto pairOf = [&](const QString& launcher, bench::Pair& span, bench::Pair* cpu, bench::Pair* faults) {
                    idle(300);
                    const auto ours = [&] {
                        return programLoad(launcher, f.clip, &span.a, cpu ? &cpu->a : nullptr, faults ? &faults->a : nullptr);
                    };
                    const auto theirs = [&] {
                        return mpvLoad(f.clip, &span.b, cpu ? &cpu->b : nullptr, faults ? &faults->b : nullptr);
                    };
                    return programFirst ? ours() && theirs() : theirs() && ours();
                };
                ok = pairOf(o.launcher, f.handOver, &f.handOverCpu, &f.handOverFaults)
                    && pairOf(o.program, f.secondLaunch, nullptr, nullptr);
                if (ok) {
                    std::fprintf(stderr, "hand-over round %d: launcher %.0f ms %.0f ms CPU %.0f faults, mpv %.0f ms %.0f ms CPU "
                                 "%.0f faults; second launch %.0f ms, mpv %.0f ms\n",
                                 i + 1, f.handOver.a.back(), f.handOverCpu.a.back(), f.handOverFaults.a.back(),
                                 f.handOver.b.back(), f.handOverCpu.b.back(), f.handOverFaults.b.back(),
                                 f.secondLaunch.a.back(), f.secondLaunch.b.back());
                }
            }
        }
        if (!ok) std::fprintf(stderr, "hand-over rounds stopped: a side did not report\n");
    }

    // Hand-overs: later launches hand the clip to the running program. At
    // each mark a few more hand-overs give the noise around it.
    constexpr int kSamples = 5;
    std::vector<std::pair<int, std::vector<double>>> grown;
    if (o.parts.contains("memory")) {
        Run running(o.program, {}, playerEnv);
        int played = 0;
        auto handOverOnce = [&] {
            Run second(o.launcher, {o.clips.first()}, env);
            second.waitForExit();
            if (running.waitFor("playing a local file", played + 1) < 0) return false;
            ++played;
            return true;
        };
        bool ok = running.waitFor("elapse :") >= 0;
        for (const int target : o.plays) {
            while (ok && played < target) ok = handOverOnce();
            std::vector<double> samples;
            for (int i = 0; ok && i < kSamples; ++i) {
                idle(o.settleMs / kSamples);
                samples.push_back(privateDirtyKib(running.pid()) / 1024.0);
                if (i + 1 < kSamples) ok = handOverOnce();
            }
            if (!ok) break;
            grown.emplace_back(target, samples);
            std::fprintf(stderr, "after %d hand-overs: %.1f MiB\n", target, bench::median(samples));
        }
    }

    // Start-up over many records: each size and the empty stores in turns.
    struct Size {
        int downloads, plays;
        QTemporaryDir home;
        QStringList files;
        bench::Pair page, ready;
        std::vector<double> read;
    };
    std::vector<std::unique_ptr<Size>> sizes;
    if (o.parts.contains("records")) {
        for (auto [downloads, plays] : {std::pair{0, 0}, std::pair{100, 1000}, std::pair{1000, 10000}}) {
            auto size = std::make_unique<Size>();
            size->downloads = downloads;
            size->plays = plays;
            size->files = seedHome(size->home.path(), downloads, plays);
            if (size->files.isEmpty()) {
                std::fprintf(stderr, "bench: cannot make the stores of %d and %d records\n", downloads, plays);
                return 1;
            }
            sizes.push_back(std::move(size));
        }
    }
    // One start over `size`'s stores: to the main page, and to readiness.
    auto recordsStart = [&](Size& size, double* page, double* ready) {
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("XDG_DATA_HOME"), size.home.path());
        Run r(o.program, {}, e);
        *page = r.waitFor("elapse :");
        *ready = r.waitFor("download manager ready");
        return *page >= 0 && *ready >= 0;
    };
    bool recordsOk = true;
    for (int i = 0; recordsOk && o.parts.contains("records") && i <= o.rounds; ++i) {
        // Round 0 makes each home's first-start files and is not counted.
        std::map<Size*, std::pair<double, double>> took;
        for (size_t k = 0; recordsOk && k < sizes.size(); ++k) {
            Size& size = *sizes[(k + size_t(i)) % sizes.size()];
            double page = 0, ready = 0;
            recordsOk = recordsStart(size, &page, &ready);
            took[&size] = {page, ready};
            if (i > 0) size.read.push_back(readEveryRow(size.files));
        }
        if (!recordsOk || i == 0) continue;
        const auto [emptyPage, emptyReady] = took[sizes[0].get()];
        for (auto& size : sizes) {
            size->page.a.push_back(took[size.get()].first);
            size->page.b.push_back(emptyPage);
            size->ready.a.push_back(took[size.get()].second);
            size->ready.b.push_back(emptyReady);
        }
        std::fprintf(stderr, "records round %d: main page %.0f/%.0f/%.0f ms, ready %.0f/%.0f/%.0f ms\n", i,
                     took[sizes[0].get()].first, took[sizes[1].get()].first, took[sizes[2].get()].first,
                     took[sizes[0].get()].second, took[sizes[1].get()].second, took[sizes[2].get()].second);
    }
    if (!recordsOk) std::fprintf(stderr, "records rounds stopped: a start did not report\n");

    std::printf("\n");
    for (const ClipFigures& f : figures) {
        if (o.parts.contains("launch")) bench::print(f.launch, "program, to \"playing\":", "mpv, to \"playback restart\":", 1.5);
        if (o.parts.contains("handover")) {
            bench::print(f.handOver, "program, launcher to \"playing\":", "mpv, IPC loadfile to restart:", 1.3);
            bench::print(f.handOverCpu, "program:", "mpv:", 0);
            bench::print(f.handOverFaults, "program:", "mpv:", 0);
            bench::print(f.secondLaunch, "program, itself to \"playing\":", "mpv, IPC loadfile to restart:", 1.3);
        }
        if (o.parts.contains("quit")) bench::print(f.quit, "program:", "mpv:", 1.2);
    }
    if (o.parts.contains("start")) {
        bench::print(start, "program, to \"elapse :\":", "bare QWebEngineView, to loaded:", 1.15);
        bench::print(memory, "program:", "bare QWebEngineView:", 1.2);
    }
    if (o.parts.contains("memory")) {
        std::printf("memory of the running program (private dirty, main process) after hand-overs of a clip\n");
        for (const auto& [plays, mib] : grown) {
            std::printf("  %4d hand-overs: %8.1f MiB  [%.1f-%.1f]\n", plays, bench::median(mib), bench::minimum(mib),
                        bench::maximum(mib));
        }
        if (grown.size() >= 2) {
            const auto& [fromPlays, from] = grown.front();
            const auto& [toPlays, to] = grown.back();
            const double growth = bench::median(to) - bench::median(from);
            // Noise: the larger spread of the two marks, and at least 2 MiB.
            const double noise = std::max({2.0, bench::maximum(from) - bench::minimum(from),
                                           bench::maximum(to) - bench::minimum(to)});
            std::printf("  growth %d to %d: %+.1f MiB (%+.1f KiB per play), noise %.1f MiB   goal: none beyond the noise: %s\n",
                        fromPlays, toPlays, growth, growth * 1024 / (toPlays - fromPlays), noise,
                        growth <= noise ? "met" : "NOT met");
        } else {
            std::printf("  hand-overs not measured\n");
        }
    }
    for (size_t k = 1; k < sizes.size(); ++k) {
        Size& size = *sizes[k];
        const std::string counts = std::to_string(size.downloads) + " download and " + std::to_string(size.plays) +
                                   " play records";
        size.page.name = "start-up over " + counts + ", to the main page";
        size.page.unit = "ms";
        size.ready.name = "start-up over " + counts + ", to the download manager's readiness";
        size.ready.unit = "ms";
        bench::print(size.page, "program, to \"elapse :\":", "the same over empty stores:", 2.0);
        bench::print(size.ready, "program, to \"download manager ready\":", "the same over empty stores:", 2.0);
        std::printf("  sqlite3 reading every row of both stores: %.1f ms [%.1f-%.1f]\n", bench::median(size.read),
                    bench::minimum(size.read), bench::maximum(size.read));
    }
    if (sizes.size() == 3 && !sizes[1]->ready.a.empty()) {
        // What the records add, at each size, beside the rows: the cost of
        // the empty start is not theirs. Within the rounds' spread it is noise.
        const auto extra = [](const bench::Pair& p) { return bench::median(p.a) - bench::median(p.b); };
        const auto spread = [](const bench::Pair& p) { return bench::maximum(p.b) - bench::minimum(p.b); };
        for (auto [name, small, large] : {std::tuple{"main page", &sizes[1]->page, &sizes[2]->page},
                                          std::tuple{"readiness", &sizes[1]->ready, &sizes[2]->ready}}) {
            const double a = extra(*small), b = extra(*large), noise = std::max(spread(*small), spread(*large));
            // A smaller addition than the spread counts as the spread.
            const bool met = b <= 10.0 * std::max(a, noise);
            std::printf("start-up %s: the records add %+.0f ms and %+.0f ms (spread of the empty start %.0f ms) "
                        "for 10x the records   goal <= 10x: %s\n",
                        name, a, b, noise, met ? "met" : "NOT met");
        }
    }
    return 0;
}
