// The download module beside curl: one large clip from the loopback
// simulator, segment by segment, the library through its exported functions
// (dlopen) and curl fetching the same segment addresses with the same key
// into one file. Prints the rate ratio beside its goal.
//
//   bench_download <clip> [rounds]
#include "bench/BenchStats.h"
#include "downloadmodule/IVELDDownloader.h"
#include "tests/support/Catalogue.h"
#include "tests/support/SimDownloadModule.h"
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
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr qint64 kSegment = 4 * 1024 * 1024;

class Waiter : public IVELDDownloaderTaskCallBack {
public:
    void OnComplete(IVELDDownloaderTask*) override { end(0); }
    void OnError(IVELDDownloaderTask*, uint32_t code) override { end(int32_t(code)); }
    void OnProcess(IVELDDownloaderTask*, unsigned long long&, unsigned long long&) override {}
    void OnStartTaskSuccess(IVELDDownloaderTask*) override {}
    int wait() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_done; });
        return m_result;
    }

private:
    void end(int result) {
        std::lock_guard lock(m_mutex);
        m_result = result;
        m_done = true;
        m_cv.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    int m_result = 0;
};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// curl with `args`, its output into `out`; seconds from spawn to exit, or -1.
double runCurl(const std::vector<std::string>& args, const std::string& out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = seconds(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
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
        std::fprintf(stderr, "usage: bench_download <clip> [rounds]\n");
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

    bench::Pair pair{"download of " + std::to_string(bytes.size() / (1024 * 1024)) + " MB in " +
                         std::to_string(curlArgs.size() - 5) + " segments",
                     "MB/s"};
    const double mb = double(bytes.size()) / (1024.0 * 1024.0);
    // Round 0 warms the page cache and the connections and is not counted.
    for (int i = 0; i <= rounds; ++i) {
        const std::string file = QDir(work.path()).filePath("round" + QString::number(i) + ".rvf").toStdString();
        IVELDDownloaderTask* task = creator->CreateTask(albumId.c_str(), tvId.c_str(), vid.c_str(), file.c_str(),
                                                        "bench", "", "", "bench_12", false, false);
        task->SetParam("ds_level", "5", 1);
        task->SetParam("user_level", "0", 1);
        Waiter waiter;
        const auto start = std::chrono::steady_clock::now();
        task->Start();
        task->RegisterTaskCallback(&waiter);
        const int result = waiter.wait();
        const double libSeconds = seconds(start);
        creator->DestroryTask(task);
        QFile got(QString::fromStdString(file));
        if (result != 0 || !got.open(QIODevice::ReadOnly) || got.readAll() != bytes) {
            std::fprintf(stderr, "bench: the library's download failed (%d)\n", result);
            return 1;
        }
        got.remove();
        const std::string curlOut = file + ".curl";
        const double curlSeconds = runCurl(curlArgs, curlOut);
        QFile curled(QString::fromStdString(curlOut));
        if (curlSeconds <= 0 || !curled.open(QIODevice::ReadOnly) || curled.readAll() != bytes) {
            std::fprintf(stderr, "bench: curl failed\n");
            return 1;
        }
        curled.remove();
        if (i == 0) continue;
        pair.a.push_back(mb / libSeconds);
        pair.b.push_back(mb / curlSeconds);
    }
    destroy();
    close(down[1]);
    waitpid(server, nullptr, 0);
    bench::print(pair, "libVexoForMac:", "curl, same segments:", 0.95, true);
    return 0;
}
