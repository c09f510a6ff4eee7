// The download module beside curl: one large file from the loopback
// simulator (a process of its own), the library through its exported
// functions (dlopen), curl on the same segment addresses with the same key
// into one file, and curl on the whole file in one request. The three sides
// take turns in a rotating order. Each side's time is its transfer: the
// library's from its start report (the plan, the key and the policy behind
// it) to its completion, curl's the sum of its transfers' own times (its
// process start outside). CPU is each side's own process: the library's from
// `Start()` to the completion, curl's whole run.
//
//   bench_download <file> [rounds]
#include "bench/BenchStats.h"
#include "downloadmodule/IVELDDownloader.h"
#include "tests/support/Catalogue.h"
#include "tests/support/SimDownloadModule.h"
#include "tests/support/SimModule.h"
#include "tests/support/ServiceSimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFileInfo>
#include <QTemporaryDir>

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr qint64 kSegment = 4 * 1024 * 1024;

double cpuSeconds(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ownCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuSeconds(u);
}

class Waiter : public IVELDDownloaderTaskCallBack {
public:
    void OnComplete(IVELDDownloaderTask*) override { end(0); }
    void OnError(IVELDDownloaderTask*, uint32_t code) override { end(int32_t(code)); }
    void OnProcess(IVELDDownloaderTask*, unsigned long long&, unsigned long long&) override {}
    void OnStartTaskSuccess(IVELDDownloaderTask*) override {
        std::lock_guard lock(m_mutex);
        m_started = std::chrono::steady_clock::now();
    }
    // The result, and the seconds from the start report to the end.
    std::pair<int, double> wait() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_done; });
        return {m_result, std::chrono::duration<double>(m_ended - m_started).count()};
    }

private:
    void end(int result) {
        std::lock_guard lock(m_mutex);
        m_ended = std::chrono::steady_clock::now();
        m_result = result;
        m_done = true;
        m_cv.notify_all();
    }
    std::chrono::steady_clock::time_point m_started{}, m_ended{};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    int m_result = 0;
};

struct CurlRun {
    double transferSeconds = -1;  // the sum of its transfers' own times; -1 when it failed
    double cpuSeconds = 0;
};

// curl with `args` (each transfer's time on stderr), its output into `out`.
CurlRun runCurl(std::vector<std::string> args, const std::string& out, const std::string& times) {
    args.insert(args.begin() + 1, {"-w", "%{stderr}%{time_total}\n"});
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, times.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    CurlRun run;
    if (rc != 0) return run;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    run.cpuSeconds = cpuSeconds(usage);
    QFile f(QString::fromStdString(times));
    if (!f.open(QIODevice::ReadOnly)) return run;
    double sum = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        bool ok = false;
        const double t = line.trimmed().toDouble(&ok);
        if (ok) sum += t;
    }
    run.transferSeconds = sum;
    return run;
}

bool sameBytes(const std::string& path, const QByteArray& bytes) {
    QFile f(QString::fromStdString(path));
    const bool same = f.open(QIODevice::ReadOnly) && f.size() == bytes.size() && f.readAll() == bytes;
    f.remove();
    return same;
}

// The simulator in a process of its own, as the service is: its allocations
// and page faults are not charged to the library's process. Answers the
// port and the episode's ids on `out`; ends when `in` closes.
[[noreturn]] void serve(const QString& clip, int out, int in) {
    ServiceSimulator sim;
    if (!sim.start()) _exit(1);
    auto* download = static_cast<SimDownloadModule*>(sim.module("download"));
    const QJsonObject album = sim.catalogue().value("albums").toArray().at(0).toObject();
    const QJsonObject episode = album.value("episodes").toArray().at(0).toObject();
    const QString tvId = Catalogue::idText(episode.value("tvId"));
    download->setEpisodeFile(tvId, clip);
    download->setSegmentSize(kSegment);
    // The whole file in one reply, for curl's single request.
    const QByteArray whole =
        download->episodeBytes(SimContext{sim.catalogue(), sim.baseUrl(), sim.clipsDir()}, tvId);
    sim.setHandler("GET", "/bench/whole", [whole](const SimRequest&) {
        return SimReply::slice(whole, 0, whole.size(), "application/octet-stream");
    });
    const std::string line = std::to_string(sim.port()) + " " +
                             Catalogue::idText(album.value("albumId")).toStdString() + " " + tvId.toStdString() +
                             " " + episode.value("vid").toString().toStdString() + "\n";
    if (write(out, line.data(), line.size()) != ssize_t(line.size())) _exit(1);
    char c;
    while (read(in, &c, 1) > 0) {
    }
    sim.stop();
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_download <file> [rounds]\n");
        return 2;
    }
    const QString clip = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QByteArray bytes;
    {
        QFile f(clip);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench: cannot read %s\n", argv[1]);
            return 2;
        }
        bytes = f.readAll();
    }
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return 1;
    const pid_t server = fork();
    if (server == 0) {
        close(up[0]);
        close(down[1]);
        QCoreApplication app(argc, argv);
        serve(clip, up[1], down[0]);
    }
    close(up[1]);
    close(down[0]);
    char reply[256] = {};
    FILE* fromServer = fdopen(up[0], "r");
    int port = 0;
    char albumBuf[64], tvBuf[64], vidBuf[64];
    if (!fromServer || !fgets(reply, sizeof reply, fromServer) ||
        std::sscanf(reply, "%d %63s %63s %63s", &port, albumBuf, tvBuf, vidBuf) != 4) {
        std::fprintf(stderr, "bench: the simulator did not start\n");
        return 1;
    }
    const std::string albumId = albumBuf, tvId = tvBuf, vid = vidBuf;
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    // The library reads its hosts where the program does; a folder of the
    // bench's own keeps a user's real hosts file untouched.
    QTemporaryDir configDir;
    const QString config = configDir.path();
    if (!configDir.isValid() || !qputenv("XDG_CONFIG_HOME", QFile::encodeName(config))) {
        std::fprintf(stderr, "bench: cannot make a configuration folder\n");
        return 1;
    }
    ServiceSimulator hosts;  // not started: only its hosts file, pointed at the server's port
    const QString hostsPath = config + "/" MC_BUNDLE_IDENTIFIER "/hosts.json";
    QByteArray json = hosts.hostsFileJson();
    json.replace("http://127.0.0.1:0", "http://127.0.0.1:" + QByteArray::number(port));
    QDir().mkpath(QFileInfo(hostsPath).absolutePath());
    QFile hostsFile(hostsPath);
    if (!hostsFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || hostsFile.write(json) < 0) {
        std::fprintf(stderr, "bench: cannot write the hosts file\n");
        return 1;
    }
    hostsFile.close();

    void* lib = dlopen(VEXO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    auto init = lib ? reinterpret_cast<InitVELDDownloaderCreatorFn>(dlsym(lib, "InitVELDDownloaderCreator")) : nullptr;
    auto destroy = lib ? reinterpret_cast<DestroyVELDDownloaderCreatorFn>(dlsym(lib, "DestroyVELDDownloaderCreator")) : nullptr;
    if (!init || !destroy) {
        std::fprintf(stderr, "bench: cannot load %s\n", VEXO_LIBRARY_PATH);
        return 2;
    }
    IVELDDownloaderCreator* creator = init(nullptr, nullptr, nullptr, VELDEnvironment_());

    // curl's share: the segment addresses and a key, as the library gets them.
    httplib::Client client("127.0.0.1", port);
    const auto key = client.Get(("/vexo/key?tvid=" + tvId + "&vid=" + vid).c_str());
    const auto plan = client.Get(("/vexo/play?albumid=" + albumId + "&tvid=" + tvId + "&vid=" + vid).c_str());
    if (!key || !plan) return 1;
    std::vector<std::string> curlArgs{"curl", "-sS", "--fail", "-H",
                                      "X-Vexo-Key: " + QJsonDocument::fromJson(QByteArray::fromStdString(key->body))
                                                           .object().value("data").toObject().value("key")
                                                           .toString().toStdString()};
    for (const QJsonValue& s : QJsonDocument::fromJson(QByteArray::fromStdString(plan->body))
                                   .object().value("data").toObject().value("segments").toArray()) {
        curlArgs.push_back(s.toObject().value("url").toString().toStdString());
    }

    const std::vector<std::string> curlWholeArgs{"curl", "-sS", "--fail",
                                                 "http://127.0.0.1:" + std::to_string(port) + "/bench/whole"};
    const std::string what = std::to_string(bytes.size() / (1024 * 1024)) + " MB in " +
                             std::to_string(curlArgs.size() - 5) + " segments";
    bench::Pair rate{"download rate of " + what + ", beside the faster curl", "MB/s", {}, {}};
    bench::Pair cpu{"CPU per MB of " + what + ", beside the leaner curl", "ms/MB", {}, {}};
    std::vector<double> curlSegmentRates, curlWholeRates;
    const double mb = double(bytes.size()) / (1024.0 * 1024.0);
    // Round 0 warms the page cache and the connections and is not counted.
    for (int i = 0; i <= rounds; ++i) {
        const std::string base = QDir(work.path()).filePath("round" + QString::number(i)).toStdString();
        double libSeconds = 0, libCpu = 0;
        CurlRun segments, whole;
        const auto library = [&]() -> bool {
            const std::string file = base + ".rvf";
            IVELDDownloaderTask* task = creator->CreateTask(albumId.c_str(), tvId.c_str(), vid.c_str(),
                                                            file.c_str(), "bench", "", "", "bench_12", false, false);
            task->SetParam("ds_level", "5", 1);
            task->SetParam("user_level", "0", 1);
            Waiter waiter;
            task->RegisterTaskCallback(&waiter);
            const double cpuBefore = ownCpuSeconds();
            task->Start();
            const auto [result, span] = waiter.wait();
            libCpu = ownCpuSeconds() - cpuBefore;
            libSeconds = span;
            creator->DestroryTask(task);
            if (result != 0 || !sameBytes(file, bytes)) {
                std::fprintf(stderr, "bench: the library's download failed (%d)\n", result);
                return false;
            }
            return true;
        };
        const auto curl = [&](const std::vector<std::string>& args, CurlRun& run, const char* name) -> bool {
            run = runCurl(args, base + ".curl", base + ".times");
            if (run.transferSeconds <= 0 || !sameBytes(base + ".curl", bytes)) {
                std::fprintf(stderr, "bench: curl on %s failed\n", name);
                return false;
            }
            return true;
        };
        const std::function<bool()> sides[] = {
            library,
            [&] { return curl(curlArgs, segments, "the segments"); },
            [&] { return curl(curlWholeArgs, whole, "the whole file"); },
        };
        // A rotating order: each side goes first, second and last in turn.
        for (int k = 0; k < 3; ++k) {
            if (!sides[(i + k) % 3]()) return 1;
        }
        if (i == 0) continue;
        const double libRate = mb / libSeconds;
        const double segmentRate = mb / segments.transferSeconds;
        const double wholeRate = mb / whole.transferSeconds;
        curlSegmentRates.push_back(segmentRate);
        curlWholeRates.push_back(wholeRate);
        rate.a.push_back(libRate);
        rate.b.push_back(std::max(segmentRate, wholeRate));
        cpu.a.push_back(libCpu * 1000 / mb);
        cpu.b.push_back(std::min(segments.cpuSeconds, whole.cpuSeconds) * 1000 / mb);
    }
    destroy();
    close(down[1]);
    waitpid(server, nullptr, 0);
    bench::print(rate, "libVexoForMac:", "the faster curl:", 1.0, true);
    std::printf("  (curl on the same segments %.1f MB/s [%.1f-%.1f], on the whole file %.1f MB/s [%.1f-%.1f])\n",
                bench::median(curlSegmentRates), bench::minimum(curlSegmentRates), bench::maximum(curlSegmentRates),
                bench::median(curlWholeRates), bench::minimum(curlWholeRates), bench::maximum(curlWholeRates));
    bench::print(cpu, "libVexoForMac:", "the leaner curl:", 1.2);
    return 0;
}
