// Restarts over what an earlier run left behind, speed levels, and the
// callback contract under load.
#include "engines/nelvar/NelvarContainer.h"
#include "engines/nelvar/NelvarHash.h"
#include "tests/downloadmodule/VexoTestSupport.h"

#include <QCryptographicHash>

#include <algorithm>
#include <atomic>
#include <set>

namespace {

using Kind = Recorder::Kind;

QString md5(const QByteArray& b) {
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex());
}

void writeFile(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The state a finished first part of `bytes` leaves: segments [0, done) complete.
nelvar::ContainerState stateFor(const QByteArray& bytes, qint64 segment, int done) {
    nelvar::ContainerState s;
    s.total = uint64_t(bytes.size());
    int i = 0;
    for (qint64 off = 0; off < bytes.size(); off += segment, ++i) {
        const QByteArray part = bytes.mid(off, segment);
        s.segments.push_back({uint64_t(part.size()), md5(part).toStdString(), i < done});
    }
    return s;
}

}  // namespace

// What an earlier run left in P.temp and P.tqs decides what is fetched again:
// good completed segments are kept, anything doubtful is fetched anew.
TEST_F(VexoTest, RestartKeepsOnlyVerifiedSegments) {
    const Episode e = episode();
    const QByteArray bytes = source(e);
    const qint64 seg = SimDownloadModule::kDefaultSegmentSize;
    const int segments = int((bytes.size() + seg - 1) / seg);
    ASSERT_GE(segments, 4);
    const std::string goodState = nelvar::CContainer::StateText(stateFor(bytes, seg, 3));
    QByteArray damaged = bytes;
    damaged[int(seg + 10)] = char(damaged[int(seg + 10)] ^ 0x55);  // inside segment 1
    nelvar::ContainerState otherVideo = stateFor(bytes, seg, 3);
    otherVideo.segments[0].md5 = std::string(32, 'a');

    struct Case {
        const char* what;
        QByteArray temp;       // P.temp as left
        std::string state;     // P.tqs as left
        std::set<int> kept;    // segments not fetched again
    };
    const QByteArray firstThree = bytes.left(3 * seg);
    const Case cases[] = {
        {"a good state", firstThree, goodState, {0, 1, 2}},
        {"a completed segment changed on disk", damaged.left(3 * seg), goodState, {0, 2}},
        {"a temporary file cut short", bytes.left(2 * seg + 5), goodState, {0, 1}},
        {"a state that is not JSON", firstThree, "{\"version\": 1, \"total\"", {}},
        {"a state of another version", firstThree,
         std::string(goodState).replace(goodState.find("\"version\":1"), 11, "\"version\":7"), {}},
        {"a state whose sizes miss the total", firstThree,
         std::string(goodState).replace(goodState.find("\"total\":"), 8, "\"total\":1"), {}},
        {"a state of another video", firstThree, nelvar::CContainer::StateText(otherVideo), {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path("restart" + QString::number(n++) + ".rvf");
        writeFile(file + ".temp", c.temp);
        writeFile(file + ".tqs", QByteArray::fromStdString(c.state));
        const size_t before = download->fetches().size();
        Recorder recorder;
        IVELDDownloaderTask* task = create(e, file);
        setLevel(task, "5", "0");
        run(task, recorder);
        ASSERT_TRUE(recorder.waitEnd());
        ASSERT_TRUE(Recorder::has(recorder.events(), Kind::Complete));
        EXPECT_EQ(readFile(file), bytes);
        EXPECT_FALSE(exists(file + ".tqs"));
        std::set<int> fetchedNow;
        const auto fetches = download->fetches();
        for (size_t i = before; i < fetches.size(); ++i) fetchedNow.insert(fetches[i].index);
        for (int i = 0; i < segments; ++i) {
            EXPECT_EQ(fetchedNow.count(i) == 0, c.kept.count(i) == 1) << "segment " << i;
        }
        EXPECT_TRUE(creator->DestroryTask(task));
    }
}

// The limit each run paces by, as it logs it, and a limited run no faster
// than its limit. A limit bounds the rate from above, which a slow machine
// cannot break, so the rate is checked only against that bound.
TEST_F(VexoTest, LevelsLimitTheRate) {
    constexpr int kPolicyKb = 200;
    constexpr double kMargin = 1.2;  // a chunk paid for after it arrived
    download->setLevelOneLimit(kPolicyKb);
    struct Case {
        const char* what;
        const char* ds;
        const char* user;
        QByteArray cookie;
        uint32_t ownLimitKb;
        int expectedKb;  // 0: unlimited
    };
    const Case cases[] = {
        {"level 1", "1", "0", {}, 0, kPolicyKb},
        {"a member at level 5", "5", "1", SimDownloadModule::kDefaultMemberCookie, 0, 0},
        {"level 5 with a cookie the token service refuses", "5", "1", "not-a-member", 0, kPolicyKb},
        {"the level 5 trial", "5", "0", {}, 0, 0},
        {"the trial under a limit of its own", "5", "0", {}, 150, 150},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Episode e = episode(0, n % 2);
        const QString file = path("level" + QString::number(n++) + ".rvf");
        Recorder recorder;
        std::atomic<uint32_t> averageSeen{0};
        std::atomic<uint32_t> currentSeen{0};
        recorder.hook = [&](IVELDDownloaderTask* t, const Recorder::Event& ev) {
            if (ev.kind != Kind::Progress) return;
            uint32_t average = 0, current = 0;
            t->GetSpeed(&average, &current);
            averageSeen = std::max(averageSeen.load(), average);
            currentSeen = std::max(currentSeen.load(), current);
        };
        IVELDDownloaderTask* task = create(e, file, c.cookie, !c.cookie.isEmpty());
        setLevel(task, c.ds, c.user);
        if (c.ownLimitKb) task->SetSpeedLimit(c.ownLimitKb);
        StderrCapture log;
        // Taken before the start, so the run's time is never undercounted.
        const auto begun = std::chrono::steady_clock::now();
        run(task, recorder);
        ASSERT_TRUE(recorder.waitEnd());
        const auto events = recorder.events();
        ASSERT_TRUE(Recorder::has(events, Kind::Complete));
        std::vector<int> paced;
        const QByteArray prefix = "tvid " + e.tvId.toUtf8() + ": ";
        for (const QByteArray& line : log.text().split('\n')) {
            const qsizetype at = line.indexOf(prefix);
            if (at < 0) continue;
            const QByteArray what = line.mid(at + prefix.size());
            if (what == "no speed limit") paced.push_back(0);
            else if (what.startsWith("speed limit ") && what.endsWith(" KB/s")) paced.push_back(what.mid(12).chopped(5).toInt());
        }
        EXPECT_EQ(paced, std::vector<int>{c.expectedKb});
        if (c.expectedKb) {
            const double seconds =
                std::chrono::duration<double>(Recorder::first(events, Kind::Complete)->at - begun).count();
            EXPECT_LE(double(source(e).size()) / 1024.0 / seconds, c.expectedKb * kMargin);
            // The ticks inside the run saw it, never above the limit on average.
            EXPECT_GT(currentSeen.load(), 0u);
            EXPECT_LE(averageSeen / 1024.0, c.expectedKb * kMargin);
        }
        EXPECT_TRUE(creator->DestroryTask(task));
    }
}

// Many tasks reporting at once: once Stop has returned, a task's callback is
// never called again, neither by what was under way nor by a start without a
// new registration.
TEST_F(VexoTest, NoCallbackAfterStopUnderLoad) {
    download->setSegmentSize(2048);
    constexpr int kTasks = 6;
    constexpr int kThreads = 3;  // the library's HTTP threads
    struct Slot {
        Recorder recorder;
        std::atomic<bool> stopped{false};
        std::atomic<int> late{0};
        IVELDDownloaderTask* task = nullptr;
        size_t progress() const {
            const auto ev = recorder.events();
            return size_t(std::count_if(ev.begin(), ev.end(), [](const auto& x) { return x.kind == Kind::Progress; }));
        }
    };
    std::vector<std::unique_ptr<Slot>> slots;
    for (int i = 0; i < kTasks; ++i) {
        auto slot = std::make_unique<Slot>();
        Slot* s = slot.get();
        s->recorder.hook = [s](IVELDDownloaderTask*, const Recorder::Event&) {
            if (s->stopped) ++s->late;
        };
        s->task = create(episode(i % 2, i / 2), path("load" + QString::number(i) + ".rvf"));
        setLevel(s->task, "5", "0");
        slots.push_back(std::move(slot));
    }
    // Three HTTP threads: every task is brought part of the way, three at a
    // time, so that each has its size and reports at every tick.
    for (int first = 0; first < kTasks; first += kThreads) {
        for (int i = first; i < first + kThreads; ++i) {
            slots[i]->task->SetSpeedLimit(96);
            run(slots[i]->task, slots[i]->recorder);
        }
        for (int i = first; i < first + kThreads; ++i) {
            ASSERT_TRUE(slots[i]->recorder.waitFor([](const auto& ev) {
                return std::count_if(ev.begin(), ev.end(), [](const auto& x) { return x.kind == Kind::Progress; }) >= 3;
            }));
            ASSERT_TRUE(slots[i]->task->Stop(0));
        }
    }
    // All six under way again: three fetching, three waiting for a thread,
    // every one of them reporting.
    std::vector<size_t> before;
    for (auto& s : slots) {
        before.push_back(s->progress());
        s->task->SetSpeedLimit(16);
        run(s->task, s->recorder);
    }
    for (int i = 0; i < kTasks; ++i) {
        Slot* s = slots[i].get();
        const size_t from = before[i];
        ASSERT_TRUE(s->recorder.waitFor([from](const auto& ev) {
            return size_t(std::count_if(ev.begin(), ev.end(),
                                        [](const auto& x) { return x.kind == Kind::Progress; })) >= from + 2;
        }));
    }
    for (auto& s : slots) {
        EXPECT_GT(s->task->GetDownloadSize(), 0u);
        EXPECT_LT(s->task->GetDownloadSize(), s->task->GetFileSize());
        EXPECT_FALSE(s->task->IsFileExist());
    }
    // Stop them all at once from threads of their own, while the others report.
    std::vector<std::thread> stoppers;
    for (auto& s : slots) {
        Slot* p = s.get();
        stoppers.emplace_back([p] {
            p->task->Stop(0);
            p->stopped = true;
        });
    }
    for (auto& t : stoppers) t.join();
    // Started again without a registration: they run to the end and stay silent.
    for (auto& s : slots) {
        s->task->SetSpeedLimit(0);
        ASSERT_TRUE(s->task->Start());
    }
    for (auto& s : slots) {
        ASSERT_TRUE(waitFor([&] { return s->task->IsFileExist(); }, 10000));
        EXPECT_EQ(s->late.load(), 0);
        EXPECT_TRUE(creator->DestroryTask(s->task));
    }
}
