// The download module beside curl: one large file from the loopback
// simulator (a process of its own), the library through its exported
// functions (dlopen), curl on the same segment addresses with the same key
// into one file, and curl on the whole file in one request. The three sides
// take turns in a rotating order. Each side's time is its transfer: the
// library's from its start report (the plan, the key and the policy behind
// it) to its completion, curl's the sum of its transfers' own times (its
// process start outside). CPU is each side's own process, user and system:
// the library's from `Start()` to the completion, curl's whole run.
//
// The library checks every segment's MD5, which curl does not: on its turn,
// curl on the segments is followed by the MD5 of the bytes it wrote, segment
// by segment in the pieces libcurl hands a receiver (the same hashing the
// library does), timed on this thread's CPU clock, so the last figure shows
// which share of the library's CPU is that check.
//
//   bench_download <file> [rounds]
#include "bench/BenchStats.h"
#include "downloadmodule/IVELDDownloader.h"
#include "engines/nelvar/NelvarHash.h"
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
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr qint64 kSegment = 4 * 1024 * 1024;

constexpr size_t kCurlPiece = 16 * 1024;  // the most libcurl hands a receiver at once

// A process's CPU seconds, user and system.
struct Cpu {
    double user = 0;
    double sys = 0;
    double total() const { return user + sys; }
};

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

Cpu cpuOf(const rusage& u) { return {seconds(u.ru_utime), seconds(u.ru_stime)}; }

Cpu ownCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuOf(u);
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Segment {
    qint64 size = 0;
    std::string md5;
};

// The CPU seconds of hashing `bytes` segment by segment as the library does;
// -1 when a digest differs from the plan's.
double md5Seconds(const QByteArray& bytes, const std::vector<Segment>& segments) {
    std::vector<std::string> digests;
    digests.reserve(segments.size());
    const double before = threadCpuSeconds();
    qint64 offset = 0;
    for (const Segment& s : segments) {
        nelvar::CMd5 md5;
        for (qint64 at = 0; at < s.size; at += qint64(kCurlPiece)) {
            md5.Update(bytes.constData() + offset + at, size_t(std::min<qint64>(kCurlPiece, s.size - at)));
        }
        digests.push_back(md5.Hex());
        offset += s.size;
    }
    const double spent = threadCpuSeconds() - before;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (digests[i] != segments[i].md5) return -1;
    }
    return spent;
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
    Cpu cpu;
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
    run.cpu = cpuOf(usage);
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

// The file's bytes, the file removed; empty when it cannot be read.
QByteArray takeFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    f.remove();
    return bytes;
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
    std::vector<Segment> segments;
    for (const QJsonValue& s : QJsonDocument::fromJson(QByteArray::fromStdString(plan->body))
                                   .object().value("data").toObject().value("segments").toArray()) {
        curlArgs.push_back(s.toObject().value("url").toString().toStdString());
        segments.push_back({s.toObject().value("size").toInteger(), s.toObject().value("md5").toString().toStdString()});
    }

    const std::vector<std::string> curlWholeArgs{"curl", "-sS", "--fail",
                                                 "http://127.0.0.1:" + std::to_string(port) + "/bench/whole"};
    const std::string what = std::to_string(bytes.size() / (1024 * 1024)) + " MB in " +
                             std::to_string(curlArgs.size() - 5) + " segments";
    bench::Pair rate{"download rate of " + what + ", beside the faster curl", "MB/s", {}, {}};
    bench::Pair cpu{"CPU per MB of " + what + ", beside the leaner curl", "ms/MB", {}, {}};
    bench::Pair checked{"CPU per MB of " + what + ", beside curl on the same segments and the MD5 of their bytes",
                        "ms/MB", {}, {}};
    std::vector<double> curlSegmentRates, curlWholeRates, md5PerMb;
    std::vector<double> libUser, libSys, segUser, segSys, wholeUser, wholeSys;
    const double mb = double(bytes.size()) / (1024.0 * 1024.0);
    // Round 0 warms the page cache and the connections and is not counted.
    for (int i = 0; i <= rounds; ++i) {
        const std::string base = QDir(work.path()).filePath("round" + QString::number(i)).toStdString();
        double libSeconds = 0, md5 = 0;
        Cpu libCpu;
        CurlRun onSegments, whole;
        const auto library = [&]() -> bool {
            const std::string file = base + ".rvf";
            IVELDDownloaderTask* task = creator->CreateTask(albumId.c_str(), tvId.c_str(), vid.c_str(),
                                                            file.c_str(), "bench", "", "", "bench_12", false, false);
            task->SetParam("ds_level", "5", 1);
            task->SetParam("user_level", "0", 1);
            Waiter waiter;
            task->RegisterTaskCallback(&waiter);
            const Cpu before = ownCpu();
            task->Start();
            const auto [result, span] = waiter.wait();
            const Cpu after = ownCpu();
            libCpu = {after.user - before.user, after.sys - before.sys};
            libSeconds = span;
            creator->DestroryTask(task);
            if (result != 0 || takeFile(file) != bytes) {
                std::fprintf(stderr, "bench: the library's download failed (%d)\n", result);
                return false;
            }
            return true;
        };
        const auto curl = [&](const std::vector<std::string>& args, CurlRun& run, const char* name,
                              double* md5Cpu) -> bool {
            run = runCurl(args, base + ".curl", base + ".times");
            const QByteArray got = takeFile(base + ".curl");
            if (run.transferSeconds <= 0 || got != bytes) {
                std::fprintf(stderr, "bench: curl on %s failed\n", name);
                return false;
            }
            if (md5Cpu && (*md5Cpu = md5Seconds(got, segments)) < 0) {
                std::fprintf(stderr, "bench: the bytes curl got do not match the segments' MD5\n");
                return false;
            }
            return true;
        };
        const std::function<bool()> sides[] = {
            library,
            [&] { return curl(curlArgs, onSegments, "the segments", &md5); },
            [&] { return curl(curlWholeArgs, whole, "the whole file", nullptr); },
        };
        // A rotating order: each side goes first, second and last in turn.
        for (int k = 0; k < 3; ++k) {
            if (!sides[(i + k) % 3]()) return 1;
        }
        if (i == 0) continue;
        const double libRate = mb / libSeconds;
        const double segmentRate = mb / onSegments.transferSeconds;
        const double wholeRate = mb / whole.transferSeconds;
        const auto perMb = [mb](double seconds) { return seconds * 1000 / mb; };
        curlSegmentRates.push_back(segmentRate);
        curlWholeRates.push_back(wholeRate);
        rate.a.push_back(libRate);
        rate.b.push_back(std::max(segmentRate, wholeRate));
        cpu.a.push_back(perMb(libCpu.total()));
        cpu.b.push_back(perMb(std::min(onSegments.cpu.total(), whole.cpu.total())));
        checked.a.push_back(perMb(libCpu.total()));
        checked.b.push_back(perMb(onSegments.cpu.total() + md5));
        md5PerMb.push_back(perMb(md5));
        libUser.push_back(perMb(libCpu.user));
        libSys.push_back(perMb(libCpu.sys));
        segUser.push_back(perMb(onSegments.cpu.user));
        segSys.push_back(perMb(onSegments.cpu.sys));
        wholeUser.push_back(perMb(whole.cpu.user));
        wholeSys.push_back(perMb(whole.cpu.sys));
    }
    destroy();
    close(down[1]);
    waitpid(server, nullptr, 0);
    bench::print(rate, "libVexoForMac:", "the faster curl:", 1.0, true);
    std::printf("  (curl on the same segments %.1f MB/s [%.1f-%.1f], on the whole file %.1f MB/s [%.1f-%.1f])\n",
                bench::median(curlSegmentRates), bench::minimum(curlSegmentRates), bench::maximum(curlSegmentRates),
                bench::median(curlWholeRates), bench::minimum(curlWholeRates), bench::maximum(curlWholeRates));
    bench::print(cpu, "libVexoForMac:", "the leaner curl:", 1.2);
    using bench::median;
    std::printf("  (user + system: libVexoForMac %.1f + %.1f, curl on the same segments %.1f + %.1f, "
                "on the whole file %.1f + %.1f ms/MB)\n",
                median(libUser), median(libSys), median(segUser), median(segSys), median(wholeUser),
                median(wholeSys));
    bench::print(checked, "libVexoForMac:", "curl on the segments, and the MD5:", 1.2);
    std::vector<double> shares, lessMd5;
    for (size_t i = 0; i < md5PerMb.size(); ++i) {
        shares.push_back(100 * md5PerMb[i] / cpu.a[i]);
        lessMd5.push_back((cpu.a[i] - md5PerMb[i]) / cpu.b[i]);
    }
    std::printf("  (the MD5 of the bytes, which each segment's check needs: %.1f ms/MB [%.1f-%.1f], %.0f %% of the "
                "library's CPU; the library less it: %.2fx the leaner curl)\n",
                median(md5PerMb), bench::minimum(md5PerMb), bench::maximum(md5PerMb), median(shares),
                median(lessMd5));
    return 0;
}
