// A downloading process killed at random points and started again finishes
// with the source's bytes, and never fetches a segment it had completed.
#include "engines/nelvar/NelvarContainer.h"
#include "tests/downloadmodule/VexoTestSupport.h"

#include <QProcess>

#include <chrono>
#include <iostream>
#include <random>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

pid_t spawnChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

}  // namespace

TEST_F(VexoTest, SurvivesBeingKilledAndRestarted) {
    constexpr int kKills = 5;
    constexpr int kSegment = 128 * 1024;
    constexpr int kRateKb = 1200;  // the whole clip in about 2.5 s, so most kills land mid-way
    const Episode e = episode();
    download->setEpisodeFile(e.tvId, sim.clipsDir() + "/clip-long.mp4");
    download->setSegmentSize(kSegment);
    const QByteArray bytes = source(e);
    ASSERT_GT(bytes.size(), 20 * kSegment);

    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    std::cout << "kill test seed " << seed << std::endl;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(150, 700);

    const std::string file = path().toStdString();
    const std::vector<std::string> args{VEXO_CHILD_PATH,      VEXO_LIBRARY_PATH,
                                        "127.0.0.1:" + std::to_string(sim.port()),
                                        e.albumId.toStdString(), e.tvId.toStdString(), e.vid.toStdString(), file,
                                        std::to_string(kRateKb)};
    // For each kill: the keys issued before it, and the segments complete at it.
    std::vector<std::pair<int, std::set<int>>> kills;
    int partial = 0;
    bool finished = false;
    for (int k = 0; k < kKills && !finished; ++k) {
        const pid_t pid = spawnChild(args);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status)) {
            // It finished before the kill.
            ASSERT_EQ(WEXITSTATUS(status), 0);
            finished = true;
            break;
        }
        nelvar::ContainerState state;
        std::set<int> done;
        if (nelvar::CContainer(file).LoadState(state) == nelvar::CContainer::Load::Ok) {
            for (size_t i = 0; i < state.segments.size(); ++i) {
                if (state.segments[i].done) done.insert(int(i));
            }
        }
        if (!done.empty() && done.size() < state.segments.size()) ++partial;
        kills.push_back({int(download->issuedKeys().size()), done});
    }
    EXPECT_GE(partial, 2) << "too few kills landed in the middle of the download";

    if (!finished) {
        const pid_t last = spawnChild(args);
        ASSERT_GT(last, 0);
        int status = 0;
        ASSERT_EQ(waitpid(last, &status, 0), last);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_EQ(readFile(path()), bytes);
    EXPECT_FALSE(exists(path() + ".temp"));
    EXPECT_FALSE(exists(path() + ".tqs"));

    // Each run has a key of its own, so a fetch is known by the run that made it.
    const QStringList keys = download->issuedKeys();
    for (const auto& f : download->fetches()) {
        const int run = int(keys.indexOf(f.key));
        ASSERT_GE(run, 0);
        for (const auto& [keysBefore, done] : kills) {
            if (run >= keysBefore) {
                EXPECT_EQ(done.count(f.index), 0u) << "segment " << f.index << " fetched again by run " << run;
            }
        }
    }
    // Within a run no segment is fetched twice either.
    std::set<std::pair<int, int>> seen;
    for (const auto& f : download->fetches()) {
        EXPECT_TRUE(seen.insert({int(keys.indexOf(f.key)), f.index}).second) << "segment " << f.index;
    }
}
