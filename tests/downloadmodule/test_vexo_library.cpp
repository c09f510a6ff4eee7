// The download module driven only through its public header, against the
// simulator's download services.
#include "tests/downloadmodule/VexoTestSupport.h"
#include "engines/nelvar/NelvarContainer.h"
#include "tests/support/RawHttpSink.h"

#include <algorithm>
#include <atomic>
#include <set>

namespace {

using Kind = Recorder::Kind;

// Progress never going back nor past the total and ending whole; each of the
// `segmentSize` segments of `size` bytes fetched once, in any order.
void expectWholeProgressAndEachSegmentOnce(const std::vector<Recorder::Event>& events, std::vector<int> fetched,
                                           qint64 size, qint64 segmentSize) {
    unsigned long long last = 0;
    for (const auto& ev : events) {
        if (ev.kind != Kind::Progress) continue;
        EXPECT_EQ(ev.total, uint64_t(size));
        EXPECT_GE(ev.pos, last);
        EXPECT_LE(ev.pos, uint64_t(size));
        last = ev.pos;
    }
    EXPECT_EQ(last, uint64_t(size));
    std::sort(fetched.begin(), fetched.end());
    const int segments = int((size + segmentSize - 1) / segmentSize);
    ASSERT_EQ(int(fetched.size()), segments);
    for (int i = 0; i < segments; ++i) EXPECT_EQ(fetched[i], i);
}

}  // namespace

TEST(VexoExports, OnlyTheThreeFunctionsByName) {
    VexoLibrary lib;
    ASSERT_TRUE(lib.ok()) << lib.error();
    EXPECT_STREQ(lib.version(), "10.20.1.2");
    // The library's own classes stay inside it.
    EXPECT_EQ(dlsym(lib.handle(), "_ZN20CVELDDownloaderTask5StartEv"), nullptr);
    EXPECT_EQ(sizeof(VELDEnvironment_), 140u);
    VELDEnvironment_ env;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&env);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof env, [](unsigned char b) { return b == 0; }));
}

TEST(VexoStateFile, OnlyWholeSizesAndMd5TextsAreTakenAndTheyComeBackTheSame) {
    const std::string hex = "0123456789abcdef0123456789abcdef";
    auto state = [](const std::string& total, const std::string& segments) {
        return R"({"version":1,"total":)" + total + R"(,"segments":[)" + segments + "]}";
    };
    auto segment = [](const std::string& size, const std::string& md5) {
        return R"({"size":)" + size + R"(,"md5":")" + md5 + R"(","done":true})";
    };
    struct Case {
        const char* what;
        std::string text;
        bool taken;
    };
    const Case cases[] = {
        {"two segments", state("7", segment("3", hex) + "," + segment("4", hex)), true},
        {"sizes that wrap past 2^64", state("0", segment("18446744073709551615", hex) + "," + segment("1", hex)), false},
        {"the largest size alone", state("18446744073709551615", segment("18446744073709551615", hex)), true},
        {"an MD5 of 31 digits", state("3", segment("3", hex.substr(1))), false},
        {"an MD5 with a letter past f", state("3", segment("3", hex.substr(1) + "g")), false},
        {"an MD5 of 32 bytes that are not all digits", state("3", segment("3", hex.substr(2) + "\xc3\xa9")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto parsed = nelvar::CContainer::ParseState(c.text);
        ASSERT_EQ(parsed.has_value(), c.taken);
        if (!parsed) continue;
        const auto again = nelvar::CContainer::ParseState(nelvar::CContainer::StateText(*parsed));
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->total, parsed->total);
        ASSERT_EQ(again->segments.size(), parsed->segments.size());
        for (size_t i = 0; i < parsed->segments.size(); ++i) EXPECT_EQ(again->segments[i].md5, parsed->segments[i].md5);
    }
    // Upper-case digits are the same digest, kept as the library writes it.
    const auto upper = nelvar::CContainer::ParseState(state("3", segment("3", "0123456789ABCDEF0123456789ABCDEF")));
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ(upper->segments.at(0).md5, hex);
}

TEST_F(VexoTest, FactoryIsCountedAndSharedUntilTheLastDestroy) {
    VELDEnvironment_ env;
    IVELDDownloaderCreator* second = library().init(nullptr, nullptr, nullptr, env);
    EXPECT_EQ(second, creator);
    EXPECT_TRUE(library().destroy());
    // Still one reference: the factory works.
    Recorder recorder;
    IVELDDownloaderTask* task = create(episode(), path());
    ASSERT_NE(task, nullptr);
    setLevel(task, "5", "0");
    run(task, recorder);
    ASSERT_TRUE(recorder.waitEnd());
    EXPECT_TRUE(Recorder::has(recorder.events(), Kind::Complete));
    EXPECT_TRUE(creator->DestroryTask(task));
    // The last reference goes, and a new first call builds a working factory again.
    EXPECT_TRUE(library().destroy());
    creator = library().init(nullptr, nullptr, nullptr, env);
    ASSERT_NE(creator, nullptr);
    EXPECT_NE(create(episode(), path("again.rvf")), nullptr);
}

TEST_F(VexoTest, RefusesTasksItCannotRun) {
    const Episode e = episode();
    EXPECT_EQ(create(e, folder + "/video.mp4"), nullptr);
    EXPECT_EQ(creator->CreateTask("http://127.0.0.1/x.mp4", path().toUtf8().constData(), "k"), nullptr);
    EXPECT_FALSE(creator->DestroryTask(nullptr));

    struct Case {
        const char* what;
        Episode episode;
        QString file;
    };
    const Case cases[] = {
        {"no album id", {"", e.tvId, e.vid}, path()},
        {"no tv id", {e.albumId, "", e.vid}, path()},
        {"no vid", {e.albumId, e.tvId, ""}, path()},
        {"a relative path", e, "video.rvf"},
        {"a folder that does not exist", e, folder + "/missing/video.rvf"},
    };
    for (const Case& c : cases) {
        IVELDDownloaderTask* task = create(c.episode, c.file);
        ASSERT_NE(task, nullptr) << c.what;
        EXPECT_FALSE(task->Start()) << c.what;
        EXPECT_TRUE(creator->DestroryTask(task));
    }
    EXPECT_FALSE(exists(folder + "/missing"));
}

TEST_F(VexoTest, DownloadsSegmentsIntoTheContainerAndReportsOnOneWorkerThread) {
    const Episode e = episode();
    const QByteArray bytes = source(e);
    ASSERT_GT(bytes.size(), 3 * SimDownloadModule::kDefaultSegmentSize);
    Recorder recorder;
    IVELDDownloaderTask* task = create(e, path());
    setLevel(task, "5", "0");
    run(task, recorder);
    ASSERT_TRUE(recorder.waitEnd());
    const auto events = recorder.events();
    ASSERT_TRUE(Recorder::has(events, Kind::Complete));
    EXPECT_EQ(readFile(path()), bytes);
    EXPECT_FALSE(exists(path() + ".temp"));
    EXPECT_FALSE(exists(path() + ".tqs"));
    EXPECT_TRUE(task->IsFileExist());
    EXPECT_EQ(task->GetFileSize(), uint64_t(bytes.size()));
    EXPECT_EQ(task->GetDownloadSize(), uint64_t(bytes.size()));

    // Started first, completion last, all on one thread; several segments arrive at once.
    EXPECT_EQ(events.front().kind, Kind::Started);
    EXPECT_EQ(events.back().kind, Kind::Complete);
    for (const auto& ev : events) EXPECT_EQ(ev.thread, events.front().thread);
    EXPECT_NE(events.front().thread, std::this_thread::get_id());
    expectWholeProgressAndEachSegmentOnce(events, fetched(e), bytes.size(), SimDownloadModule::kDefaultSegmentSize);

    // One statistics request at the start and one at the end, to the environment's domain.
    EXPECT_TRUE(creator->DestroryTask(task));
    ASSERT_TRUE(waitFor([&] { return sim.requestsTo("/vexo/stats").size() >= 2; }));
    const auto stats = sim.requestsTo("/vexo/stats");
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0].params.value("t"), "start");
    EXPECT_EQ(stats[1].params.value("t"), "end");
    EXPECT_EQ(stats[1].params.value("code"), "0");
    EXPECT_EQ(stats[1].params.value("tvid"), e.tvId);
    EXPECT_EQ(stats[0].params.value("pf") + stats[0].params.value("p") + stats[0].params.value("p1"), "111115");
}

TEST_F(VexoTest, CookieAndKeyGoOnlyToTheirHostsAndNeverIntoTheLog) {
    const QByteArray cookie = SimDownloadModule::kDefaultMemberCookie;
    // Every level, debug lines too: the level is read when the module starts.
    qputenv("NELVAR_LOG_LEVEL", "0");
    library().destroy();
    creator = library().init(nullptr, nullptr, nullptr, environment());
    qunsetenv("NELVAR_LOG_LEVEL");
    ASSERT_NE(creator, nullptr);
    StderrCapture log;
    Recorder recorder;
    IVELDDownloaderTask* task = create(episode(), path(), cookie, true);
    setLevel(task, "5", "1");
    run(task, recorder);
    ASSERT_TRUE(recorder.waitEnd());
    ASSERT_TRUE(Recorder::has(recorder.events(), Kind::Complete));
    const QStringList keys = download->issuedKeys();
    ASSERT_EQ(keys.size(), 1);
    const QString key = keys.front();
    for (const SimRequest& r : sim.requests()) {
        const bool cookieSent = r.target().contains(QString::fromLatin1(cookie)) ||
                                r.headers.value("cookie").contains(QString::fromLatin1(cookie));
        EXPECT_EQ(cookieSent, r.path == "/vexo/token") << qPrintable(r.path);
        EXPECT_FALSE(r.target().contains(key)) << qPrintable(r.path);
        EXPECT_EQ(r.headers.value("x-vexo-key") == key, r.path.startsWith("/vexo/seg/")) << qPrintable(r.path);
    }
    const QByteArray text = log.text();
    EXPECT_TRUE(text.contains("[D]"));
    EXPECT_FALSE(text.contains(cookie));
    EXPECT_FALSE(text.contains(key.toLatin1()));
    EXPECT_TRUE(creator->DestroryTask(task));
}

TEST_F(VexoTest, ASegmentOutsideTheDataHostNeverGetsTheKey) {
    RawHttpSink elsewhere;
    ASSERT_TRUE(elsewhere.start());
    const Episode e = episode();
    sim.setReply("GET", "/vexo/play",
                 SimReply::envelope(QJsonObject{
                     {"total", 4},
                     {"segments", QJsonArray{QJsonObject{{"url", elsewhere.url() + "/vexo/seg/" + e.vid + "/0"},
                                                         {"size", 4},
                                                         {"md5", "0123456789abcdef0123456789abcdef"}}}}}));
    Recorder recorder;
    IVELDDownloaderTask* task = create(e, path());
    run(task, recorder);
    ASSERT_TRUE(recorder.waitEnd());
    const auto events = recorder.events();
    const auto* error = Recorder::first(events, Kind::Error);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, VELD_ERR_SEGMENT_HOST);
    EXPECT_TRUE(elsewhere.requestLine().isEmpty());
    EXPECT_FALSE(exists(path() + ".temp"));
    EXPECT_TRUE(creator->DestroryTask(task));
}

TEST_F(VexoTest, PauseKeepsTheCompletedSegmentsAndResumeFetchesOnlyTheRest) {
    const Episode e = episode();
    const QByteArray bytes = source(e);
    Recorder recorder;
    IVELDDownloaderTask* task = create(e, path());
    setLevel(task, "5", "0");
    task->SetSpeedLimit(64);
    run(task, recorder);
    ASSERT_TRUE(recorder.waitFor([](const auto& ev) {
        return std::any_of(ev.begin(), ev.end(), [](const auto& x) {
            return x.kind == Kind::Progress && x.pos >= 3 * SimDownloadModule::kDefaultSegmentSize;
        });
    }));
    EXPECT_TRUE(task->Stop(0));
    const size_t atStop = recorder.count();
    ASSERT_TRUE(exists(path() + ".temp"));
    nelvar::ContainerState state;
    ASSERT_EQ(nelvar::CContainer(path().toStdString()).LoadState(state), nelvar::CContainer::Load::Ok);
    std::set<int> done;
    for (size_t i = 0; i < state.segments.size(); ++i) {
        if (state.segments[i].done) done.insert(int(i));
    }
    ASSERT_FALSE(done.empty());
    ASSERT_LT(done.size(), state.segments.size());
    const size_t fetchesAtStop = download->fetches().size();

    // A start without a registration runs, but calls nobody.
    task->SetSpeedLimit(0);
    ASSERT_TRUE(task->Start());
    ASSERT_TRUE(waitFor([&] { return task->IsFileExist(); }));
    EXPECT_EQ(recorder.count(), atStop);
    EXPECT_EQ(readFile(path()), bytes);
    const auto fetches = download->fetches();
    for (size_t i = fetchesAtStop; i < fetches.size(); ++i) {
        EXPECT_EQ(done.count(fetches[i].index), 0u) << "segment " << fetches[i].index << " fetched again";
    }
    EXPECT_TRUE(creator->DestroryTask(task));
}

// Many small segments arrive at once, so segments complete while the others'
// bytes come: the progress counts every byte once, never goes back and ends whole.
TEST_F(VexoTest, ProgressOfSegmentsArrivingAtOnceNeverGoesBackAndEndsWhole) {
    download->setSegmentSize(2048);
    const Episode e = episode();
    const QByteArray bytes = source(e);
    Recorder recorder;
    IVELDDownloaderTask* task = create(e, path());
    setLevel(task, "5", "0");
    run(task, recorder);
    ASSERT_TRUE(recorder.waitEnd());
    const auto events = recorder.events();
    ASSERT_TRUE(Recorder::has(events, Kind::Complete));
    EXPECT_EQ(readFile(path()), bytes);
    expectWholeProgressAndEachSegmentOnce(events, fetched(e), bytes.size(), 2048);
    EXPECT_TRUE(creator->DestroryTask(task));
}

// A member's token the service refuses is asked for once per run, not again
// before every segment.
TEST_F(VexoTest, ARefusedTokenIsAskedForOncePerRun) {
    download->setSegmentSize(2048);
    Recorder recorder;
    IVELDDownloaderTask* task = create(episode(), path(), "not-a-member", true);
    setLevel(task, "5", "1");
    run(task, recorder);
    ASSERT_TRUE(recorder.waitEnd());
    ASSERT_TRUE(Recorder::has(recorder.events(), Kind::Complete));
    ASSERT_GT(download->fetches().size(), 2u);
    EXPECT_EQ(sim.requestsTo("/vexo/token").size(), 1u);
    EXPECT_TRUE(creator->DestroryTask(task));
}

// A callback that stops its own task runs on the worker: the stop is done at
// once, not after a wait for work queued behind that very callback.
TEST_F(VexoTest, AStopFromInsideACallbackTakesEffectAtOnce) {
    const Episode e = episode();
    Recorder recorder;
    IVELDDownloaderTask* task = create(e, path());
    setLevel(task, "5", "0");
    task->SetSpeedLimit(64);
    std::atomic<bool> stopped{false};
    std::atomic<long long> gained{-1};
    recorder.hook = [&](IVELDDownloaderTask* t, const Recorder::Event& ev) {
        if (ev.kind != Kind::Progress || ev.pos == 0 || stopped.exchange(true)) return;
        const uint64_t before = t->GetDownloadSize();
        t->Stop(0);
        gained = (long long)(t->GetDownloadSize() - before);
    };
    run(task, recorder);
    ASSERT_TRUE(waitFor([&] { return gained.load() >= 0; }));
    // A stop posted behind this callback would let the run go on through the
    // worker's 2000 ms wait; stopped inline, it ends within the chunk under way.
    ASSERT_GT(source(e).size(), 3 * SimDownloadModule::kDefaultSegmentSize);
    EXPECT_LT(gained.load(), SimDownloadModule::kDefaultSegmentSize);
    // Paused, not finished: the data is kept for a resume.
    EXPECT_TRUE(exists(path() + ".temp"));
    EXPECT_FALSE(task->IsFileExist());
    EXPECT_TRUE(creator->DestroryTask(task));
}

TEST_F(VexoTest, ResumeAfterPauseReportsAgainOnceRegistered) {
    const Episode e = episode();
    Recorder first;
    IVELDDownloaderTask* task = startLimited(e, first, 64);
    EXPECT_TRUE(task->Stop(0));
    const size_t atStop = first.count();
    Recorder second;
    task->SetSpeedLimit(0);
    run(task, second);
    ASSERT_TRUE(second.waitEnd());
    EXPECT_TRUE(Recorder::has(second.events(), Kind::Complete));
    EXPECT_EQ(first.count(), atStop);
    EXPECT_EQ(readFile(path()), source(e));
    EXPECT_TRUE(creator->DestroryTask(task));
}

TEST_F(VexoTest, CancelDeletesTheData) {
    // The state file's temporary that a crash left behind goes at the start.
    QFile stale(path() + ".tqs.tmp");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    Recorder recorder;
    IVELDDownloaderTask* task = startLimited(episode(), recorder, 64);
    ASSERT_TRUE(exists(path() + ".tqs"));
    EXPECT_FALSE(exists(path() + ".tqs.tmp"));
    EXPECT_TRUE(task->Stop(1));
    EXPECT_FALSE(exists(path()));
    EXPECT_FALSE(exists(path() + ".temp"));
    EXPECT_FALSE(exists(path() + ".tqs"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(creator->DestroryTask(task));
}

TEST_F(VexoTest, DestroyAnswersAtOnceAndKeepsTheFiles) {
    Recorder recorder;
    IVELDDownloaderTask* task = startLimited(episode(), recorder, 32);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(creator->DestroryTask(task));
    // Well below the worker's 2000 ms waits: the call posts and returns.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
    // The deletion ran once another task's registration, posted after it, is through.
    IVELDDownloaderTask* other = create(episode(0, 1), path("other.rvf"));
    Recorder otherRecorder;
    ASSERT_TRUE(other->RegisterTaskCallback(&otherRecorder));
    const size_t after = recorder.count();
    EXPECT_TRUE(exists(path() + ".temp"));
    EXPECT_TRUE(exists(path() + ".tqs"));
    EXPECT_FALSE(exists(path()));
    // A tick or report still on its way would come within the next ticks:
    // the other task, started now, reports through them.
    setLevel(other, "5", "0");
    other->SetSpeedLimit(64);
    ASSERT_TRUE(other->Start());
    ASSERT_TRUE(otherRecorder.waitFor([](const auto& ev) {
        return std::count_if(ev.begin(), ev.end(), [](const auto& x) { return x.kind == Kind::Progress; }) >= 3;
    }));
    EXPECT_EQ(recorder.count(), after);
    EXPECT_TRUE(creator->DestroryTask(other));
}

// Errors from a failing simulator reach OnError once the retries are spent;
// a fault that mends within them does not.
TEST_F(VexoTest, FailuresReachOnErrorPastTheRetriesOnly) {
    const Episode known = episode();
    struct Case {
        const char* what;
        std::function<void(SimDownloadModule*, ServiceSimulator&)> fault;
        Episode episode;
        int32_t code;        // 0: completes
        int segmentFetches;  // of segment 1, -1: not checked
    };
    const Case cases[] = {
        {"a segment failing twice", [](auto* d, auto&) { d->failSegment(1, 2); }, known, 0, 3},
        // The bytes that came are in the file before the rest is asked for,
        // and the segment's MD5 over the file then holds at once.
        {"a segment whose connection drops halfway", [](auto* d, auto&) { d->cutSegment(1, 1, 20000); }, known, 0,
         2},
        {"a segment failing past the retries", [](auto* d, auto&) { d->failSegment(1, 100); }, known,
         VELD_ERR_SEGMENT_FETCH, 5},
        {"a segment that is gone", [](auto* d, auto&) { d->failSegment(1, 100, 404); }, known,
         VELD_ERR_SEGMENT_FETCH, 1},
        {"a wrong MD5", [](auto* d, auto&) { d->setWrongMd5(1); }, known, VELD_ERR_SEGMENT_MD5, 5},
        {"a refused key", [](auto* d, auto&) { d->setRefuseKey(true); }, known, VELD_ERR_KEY_REFUSED, 0},
        {"segments refusing the key",
         [](auto*, ServiceSimulator& s) { s.setReply("GET", "/vexo/seg/*", SimReply::text("no", 403)); }, known,
         VELD_ERR_SEGMENT_REFUSED, -1},
        {"a key used for another video's segments",
         [](auto*, ServiceSimulator& s) {
             const QJsonObject album = s.catalogue().value("albums").toArray().at(0).toObject();
             const QString other = album.value("episodes").toArray().at(1).toObject().value("vid").toString();
             s.setReply("GET", "/vexo/play",
                        SimReply::envelope(QJsonObject{
                            {"total", 4},
                            {"segments", QJsonArray{QJsonObject{{"url", s.baseUrl() + "/vexo/seg/" + other + "/0"},
                                                                {"size", 4},
                                                                {"md5", "0123456789abcdef0123456789abcdef"}}}}}));
         },
         known, VELD_ERR_SEGMENT_REFUSED, -1},
        {"an unknown video", [](auto*, auto&) {}, {known.albumId, "1", known.vid}, VELD_ERR_PLAY_SERVICE, 0},
        {"an unreadable segment list",
         [](auto*, ServiceSimulator& s) { s.setReply("GET", "/vexo/play", SimReply::envelope(QJsonObject{})); },
         known, VELD_ERR_SERVICE_REPLY, 0},
        {"segment sizes that wrap past 2^64 to the total",
         [](auto*, ServiceSimulator& s) {
             const QString seg = s.baseUrl() + "/vexo/seg/x/";
             const QString md5 = R"("md5":"0123456789abcdef0123456789abcdef")";
             s.setReply("GET", "/vexo/play",
                        SimReply::text((R"({"code":"A00000","data":{"total":0,"segments":[{"url":")" + seg +
                                        R"(0","size":18446744073709551615,)" + md5 + R"(},{"url":")" + seg +
                                        R"(1","size":1,)" + md5 + "}]}}")
                                           .toUtf8(),
                                       200, "application/json"));
         },
         known, VELD_ERR_SERVICE_REPLY, 0},
        {"an MD5 that is not 32 hex digits",
         [](auto*, ServiceSimulator& s) {
             s.setReply("GET", "/vexo/play",
                        SimReply::envelope(QJsonObject{
                            {"total", 4},
                            {"segments", QJsonArray{QJsonObject{{"url", s.baseUrl() + "/vexo/seg/x/0"},
                                                                {"size", 4},
                                                                {"md5", "0123456789abcdef0123456789abcdeg"}}}}}));
         },
         known, VELD_ERR_SERVICE_REPLY, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.clearReplies();
        // A fresh simulator state per case.
        ServiceSimulator local;
        ASSERT_TRUE(local.start());
        ASSERT_TRUE(local.writeHostsFile(ServiceConfig::instance().userFilePath()));
        library().destroy();
        creator = library().init(nullptr, nullptr, nullptr, VELDEnvironment_());
        auto* d = static_cast<SimDownloadModule*>(local.module("download"));
        c.fault(d, local);
        const QString file = path("case" + QString::number(n++) + ".rvf");
        Recorder recorder;
        IVELDDownloaderTask* task = create(c.episode, file);
        setLevel(task, "5", "0");
        run(task, recorder);
        ASSERT_TRUE(recorder.waitEnd());
        const auto events = recorder.events();
        if (c.code == 0) {
            EXPECT_TRUE(Recorder::has(events, Kind::Complete));
            QByteArray bytes = d->episodeBytes({local.catalogue(), local.baseUrl(), local.clipsDir()}, c.episode.tvId);
            EXPECT_EQ(readFile(file), bytes);
        } else {
            const auto* error = Recorder::first(events, Kind::Error);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->code, c.code);
            EXPECT_FALSE(Recorder::has(events, Kind::Complete));
            EXPECT_FALSE(exists(file));
        }
        if (c.segmentFetches >= 0) {
            int ones = 0;
            for (const auto& f : d->fetches()) ones += f.index == 1;
            EXPECT_EQ(ones, c.segmentFetches);
        }
        EXPECT_TRUE(creator->DestroryTask(task));
    }
}

// A secret that would end its header line is never put into a request.
TEST_F(VexoTest, SecretsThatWouldBreakAHeaderAreNotSent) {
    struct Case {
        const char* what;
        QByteArray cookie;
        bool badKey;
        int32_t code;  // 0: completes
    };
    const Case cases[] = {
        {"a cookie with a line break", "abc\r\nX-Injected: 1", false, 0},
        {"a key with a line break", {}, true, VELD_ERR_KEY_REFUSED},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.clearReplies();
        sim.clearRequests();
        if (c.badKey) {
            sim.setReply("GET", "/vexo/key", SimReply::envelope(QJsonObject{{"key", "k\r\nX-Injected: 1"}}));
        }
        Recorder recorder;
        IVELDDownloaderTask* task = create(episode(), path("secret" + QString::number(n++) + ".rvf"), c.cookie, true);
        setLevel(task, "5", c.cookie.isEmpty() ? "0" : "1");
        run(task, recorder);
        ASSERT_TRUE(recorder.waitEnd());
        const auto events = recorder.events();
        if (c.code) {
            const auto* error = Recorder::first(events, Kind::Error);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->code, c.code);
        } else {
            EXPECT_TRUE(Recorder::has(events, Kind::Complete));
        }
        EXPECT_TRUE(sim.requestsTo("/vexo/token").empty());
        for (const SimRequest& r : sim.requests()) EXPECT_FALSE(r.headers.contains("x-injected")) << qPrintable(r.path);
        EXPECT_TRUE(creator->DestroryTask(task));
    }
}

// A registration that reaches a stalled worker only after a `Stop` called
// later has given up waiting is dropped: after `Stop` returns nothing calls
// the stopped callback, not even a later start.
TEST_F(VexoTest, ARegistrationOvertakenByAStopIsDropped) {
    // Another task's callback holds the worker until released.
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool released = false;
        std::atomic<bool> holding{false};
        std::thread registrar;
        void release() {
            std::lock_guard lock(mutex);
            released = true;
            cv.notify_all();
        }
        ~Gate() {
            release();
            if (registrar.joinable()) registrar.join();
        }
    } gate;
    Recorder staller;
    staller.hook = [&gate](IVELDDownloaderTask*, const Recorder::Event& e) {
        if (e.kind != Kind::Started) return;
        gate.holding = true;
        std::unique_lock lock(gate.mutex);
        gate.cv.wait(lock, [&] { return gate.released; });
    };
    IVELDDownloaderTask* stalling = create(episode(0, 1), path("stall.rvf"));
    setLevel(stalling, "5", "0");
    run(stalling, staller);
    ASSERT_TRUE(waitFor([&] { return gate.holding.load(); }));

    const Episode e = episode();
    IVELDDownloaderTask* task = create(e, path());
    setLevel(task, "5", "0");
    Recorder late;
    std::atomic<bool> registering{false};
    gate.registrar = std::thread([&] {
        registering = true;
        task->RegisterTaskCallback(&late);
    });
    ASSERT_TRUE(waitFor([&] { return registering.load(); }));
    // Lets the registration be posted before the stop below.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(task->Stop(0));
    gate.release();
    gate.registrar.join();

    ASSERT_TRUE(task->Start());
    // The run's end statistics go out after its completion is posted; a
    // registration posted after that is through once the completion is.
    ASSERT_TRUE(waitFor([&] { return endStatsSent(e); }, 10000));
    ASSERT_TRUE(stalling->RegisterTaskCallback(&staller));
    EXPECT_TRUE(task->IsFileExist());
    EXPECT_EQ(late.count(), 0u);
    EXPECT_TRUE(creator->DestroryTask(task));
    EXPECT_TRUE(creator->DestroryTask(stalling));
}

// With the three HTTP threads busy, a started task waits for one; stopping
// it then answers at once and its run never begins, and so does the
// factory's shut-down with such tasks left.
TEST_F(VexoTest, StoppingARunThatWaitsForAThreadAnswersAtOnce) {
    constexpr int kBusy = 3;
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<IVELDDownloaderTask*> busy;
    for (int i = 0; i < kBusy; ++i) {
        recorders.push_back(std::make_unique<Recorder>());
        // Each on its own file: runs sharing one would spoil each other's and fail.
        busy.push_back(startLimited(episode(i % 2, i / 2), *recorders.back(), 8,
                                    "busy" + QString::number(i) + ".rvf"));
    }
    std::vector<Episode> waiting{episode(1, 1), episode(0, 2)};
    std::vector<IVELDDownloaderTask*> queued;
    for (size_t i = 0; i < waiting.size(); ++i) {
        recorders.push_back(std::make_unique<Recorder>());
        IVELDDownloaderTask* t = create(waiting[i], path("queued" + QString::number(i) + ".rvf"));
        setLevel(t, "5", "0");
        run(t, *recorders.back());
        queued.push_back(t);
    }
    // A stop that waits for a run to end and gives up logs it; a queued run
    // is never waited for, nor is a thread: that stop would wait out its 2000 ms.
    StderrCapture log;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(queued[0]->Stop(0));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1900));
    EXPECT_TRUE(library().destroy());
    creator = nullptr;
    EXPECT_FALSE(log.text().contains("did not end within"));
    // No busy run gave its thread up before the shut-down.
    for (const auto& r : recorders) EXPECT_FALSE(Recorder::has(r->events(), Kind::Error));
    for (const Episode& e : waiting) {
        for (const SimRequest& r : sim.requests()) {
            EXPECT_FALSE(r.params.value("tvid") == e.tvId) << qPrintable(r.target());
        }
    }
    EXPECT_EQ(busy.size(), size_t(kBusy));
}

// The application registers just after the start: whatever the run said
// before that arrives is delivered to it, in order.
TEST_F(VexoTest, ReportsBeforeTheRegistrationReachIt) {
    const Episode e = episode();
    IVELDDownloaderTask* task = create(e, path());
    setLevel(task, "5", "0");
    ASSERT_TRUE(task->Start());
    // The end statistics go out after the completion is posted.
    ASSERT_TRUE(waitFor([&] { return endStatsSent(e); }));
    Recorder recorder;
    ASSERT_TRUE(task->RegisterTaskCallback(&recorder));
    ASSERT_TRUE(recorder.waitEnd());
    const auto events = recorder.events();
    EXPECT_EQ(events.front().kind, Kind::Started);
    EXPECT_EQ(events.back().kind, Kind::Complete);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto& ev) { return ev.kind == Kind::Complete; }),
              1);
    EXPECT_FALSE(Recorder::has(events, Kind::Error));

    // A stop drops what a run held for a registration that never came.
    const Episode other = episode(0, 1);
    IVELDDownloaderTask* stopped = create(other, path("stopped.rvf"));
    setLevel(stopped, "5", "0");
    ASSERT_TRUE(stopped->Start());
    ASSERT_TRUE(waitFor([&] { return !fetched(other).empty(); }));
    EXPECT_TRUE(stopped->Stop(0));
    Recorder late;
    ASSERT_TRUE(stopped->RegisterTaskCallback(&late));
    EXPECT_TRUE(task->RegisterTaskCallback(&recorder));  // a round trip through the worker
    EXPECT_EQ(late.count(), 0u);
    EXPECT_TRUE(creator->DestroryTask(stopped));
    EXPECT_TRUE(creator->DestroryTask(task));
}

// The statistics sent as a run begins give way to a stop.
TEST_F(VexoTest, StopCutsTheStartStatisticsShort) {
    SimReply slow = SimReply::text("", 200, "text/plain");
    slow.delayMs = 1800;
    sim.setReply("GET", "/vexo/stats", slow);
    IVELDDownloaderTask* task = create(episode(), path());
    Recorder recorder;
    run(task, recorder);
    ASSERT_TRUE(waitFor([&] { return !sim.requestsTo("/vexo/stats").empty(); }));
    // A run stuck in the statistics would outlast the stop's wait, which logs it.
    StderrCapture log;
    EXPECT_TRUE(task->Stop(0));
    EXPECT_FALSE(log.text().contains("did not end within"));
    sim.clearReplies();
    EXPECT_TRUE(creator->DestroryTask(task));
}

// A finished file with no companions is complete: a start reports it so
// instead of fetching it again over itself.
TEST_F(VexoTest, StartOnAFinishedFileReportsCompletion) {
    const Episode e = episode();
    const QByteArray bytes = source(e);
    {
        Recorder recorder;
        IVELDDownloaderTask* task = create(e, path());
        setLevel(task, "5", "0");
        run(task, recorder);
        ASSERT_TRUE(recorder.waitEnd());
        ASSERT_TRUE(Recorder::has(recorder.events(), Kind::Complete));
        EXPECT_TRUE(creator->DestroryTask(task));
    }
    const size_t fetches = download->fetches().size();
    Recorder recorder;
    IVELDDownloaderTask* task = create(e, path());
    run(task, recorder);
    ASSERT_TRUE(recorder.waitEnd());
    const auto events = recorder.events();
    ASSERT_TRUE(Recorder::has(events, Kind::Complete));
    EXPECT_FALSE(Recorder::has(events, Kind::Error));
    EXPECT_EQ(download->fetches().size(), fetches);
    EXPECT_EQ(readFile(path()), bytes);
    EXPECT_EQ(task->GetFileSize(), uint64_t(bytes.size()));
    EXPECT_EQ(task->GetDownloadSize(), uint64_t(bytes.size()));
    EXPECT_TRUE(creator->DestroryTask(task));
}
