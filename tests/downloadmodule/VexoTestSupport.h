/*
 * Lets a test drive the download library from outside and watch what it does. The fixture starts
 * the simulator, initialises the library with the simulator's address for statistics, and hands
 * out tasks that write into its own folder. A task gets its parameters first, is then started, and
 * only after that has its recorder registered. The recorder takes callbacks on the library's
 * threads and stores them as events under a mutex, where the test thread waits for them. What was
 * loaded is then checked against the simulator's own bytes, requests and fetches.
 */
#pragma once

// What the download-module tests share: the library bound by name, a
// simulator with its download services, and a callback that records.

#include "tests/downloadmodule/VexoLibrary.h"
#include "tests/support/Catalogue.h"
#include "tests/support/SimDownloadModule.h"
#include "tests/support/SimulatorFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

// Everything written to stderr while it lives.
class StderrCapture {
public:
    StderrCapture() {
        m_file.open();
        // Text still buffered belongs to the time before the capture and must go to the old
        // stderr.
        std::fflush(stderr);
        m_saved = dup(2);
        // Replaces the descriptor itself, so output of the loaded library is caught as well.
        dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QByteArray text() {
        // Flushes the last text into the file and ends the capture. Anything written later is not
        // in the result.
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore() {
        // -1 means stderr is already back, so the destructor does nothing after text().
        if (m_saved < 0) return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Records every callback with the thread it came on.
class Recorder : public IVELDDownloaderTaskCallBack {
public:
    enum Kind { Started, Progress, Complete, Error };
    // `total` and `pos` are filled for Progress alone, and `code` for Error alone.
    struct Event {
        Kind kind;
        unsigned long long total = 0;
        unsigned long long pos = 0;
        int32_t code = 0;
        std::thread::id thread{};
        std::chrono::steady_clock::time_point at{};
    };
    // Called inside each callback, on the library's thread.
    std::function<void(IVELDDownloaderTask*, const Event&)> hook;

    void OnComplete(IVELDDownloaderTask* t) override { add(t, {Complete}); }
    // Kept as a signed number, so a code of 0xFFFFFFFF reads as -1.
    void OnError(IVELDDownloaderTask* t, uint32_t code) override { add(t, {Error, 0, 0, int32_t(code)}); }
    void OnProcess(IVELDDownloaderTask* t, unsigned long long& total, unsigned long long& pos) override {
        add(t, {Progress, total, pos});
    }
    void OnStartTaskSuccess(IVELDDownloaderTask* t) override { add(t, {Started}); }

    // Returns a copy, which the caller can read without the lock while more events arrive.
    std::vector<Event> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    size_t count() const {
        std::lock_guard lock(m_mutex);
        return m_events.size();
    }
    bool waitFor(const std::function<bool(const std::vector<Event>&)>& pred, int ms = 10000) {
        std::unique_lock lock(m_mutex);
        // The predicate runs with the mutex held, so it must not call events() or count(), which
        // would lock it again. Events recorded before the call count too.
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(m_events); });
    }
    // Until the task completes or fails.
    bool waitEnd(int ms = 10000) {
        return waitFor([](const std::vector<Event>& e) { return has(e, Complete) || has(e, Error); }, ms);
    }
    static bool has(const std::vector<Event>& events, Kind kind) {
        for (const Event& e : events) {
            if (e.kind == kind) return true;
        }
        return false;
    }
    // The pointer leads into the given vector and is valid only as long as that vector lives
    // unchanged. Null when there is no such event.
    static const Event* first(const std::vector<Event>& events, Kind kind) {
        for (const Event& e : events) {
            if (e.kind == kind) return &e;
        }
        return nullptr;
    }

private:
    void add(IVELDDownloaderTask* t, Event e) {
        e.thread = std::this_thread::get_id();
        e.at = std::chrono::steady_clock::now();
        // Runs before the lock is taken, so a hook may call events(). The event is not in the list
        // yet, and waiters see it only after the hook has returned.
        if (hook) hook(t, e);
        std::lock_guard lock(m_mutex);
        m_events.push_back(e);
        m_cv.notify_all();
    }
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
};

struct Episode {
    QString albumId, tvId, vid;
};

class VexoTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // A failed ASSERT in the base returns only from the base, so it has to be asked for here.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(library().ok()) << library().error();
        download = static_cast<SimDownloadModule*>(sim.module("download"));
        ASSERT_NE(download, nullptr);
        // The environment holds the simulator's port, so the simulator has to be running by now.
        creator = library().init(nullptr, nullptr, nullptr, environment());
        ASSERT_NE(creator, nullptr);
        folder = home.path() + "/download";
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    void TearDown() override {
        // The library is shut down while the simulator still answers, and only if its start
        // succeeded.
        if (creator) library().destroy();
        SimulatorTest::TearDown();
    }

    // The client ids and the statistics domain at the simulator.
    VELDEnvironment_ environment() const {
        // The temporary string lasts until the call returns, and clientEnvironment copies it into
        // the structure.
        return clientEnvironment(("127.0.0.1:" + QByteArray::number(sim.port())).constData());
    }

    static VexoLibrary& library() {
        // Loaded at the first use and shared by the tests of this process, while init and destroy
        // run for each test.
        static VexoLibrary lib;
        return lib;
    }

    // An episode of the catalogue, by album and episode position.
    Episode episode(int album = 0, int index = 0) const {
        // A position past the end gives an empty object and no crash, so a wrong index shows up as
        // an episode with an empty vid.
        const QJsonObject a = sim.catalogue().value("albums").toArray().at(album).toObject();
        const QJsonObject e = a.value("episodes").toArray().at(index).toObject();
        return {Catalogue::idText(a.value("albumId")), Catalogue::idText(e.value("tvId")), e.value("vid").toString()};
    }
    SimContext context() const { return SimContext{sim.catalogue(), sim.baseUrl(), sim.clipsDir()}; }
    QByteArray source(const Episode& e) { return download->episodeBytes(context(), e.tvId); }
    QString path(const QString& name = "video.rvf") const { return folder + "/" + name; }

    IVELDDownloaderTask* create(const Episode& e, const QString& file, const QByteArray& cookie = {},
                                bool vip = false) {
        // The UTF-8 temporaries live only until CreateTask returns.
        return creator->CreateTask(e.albumId.toUtf8().constData(), e.tvId.toUtf8().constData(),
                                   e.vid.toUtf8().constData(), file.toUtf8().constData(), "test-uuid", "1001",
                                   cookie.constData(), "test_12", vip, false);
    }
    static void setLevel(IVELDDownloaderTask* task, const char* ds, const char* user) {
        // A failure here leaves only this helper, and the caller goes on with the task.
        ASSERT_EQ(task->SetParam("ds_level", ds, 1), 0);
        ASSERT_EQ(task->SetParam("user_level", user, 1), 0);
    }
    // Start and register, as the application does.
    static void run(IVELDDownloaderTask* task, Recorder& recorder) {
        ASSERT_TRUE(task->Start());
        // The task keeps reporting to this recorder, so it must outlive the callbacks.
        ASSERT_TRUE(task->RegisterTaskCallback(&recorder));
    }
    // A task at the trial level held to `kb` KB/s, started and reporting.
    IVELDDownloaderTask* startLimited(const Episode& e, Recorder& recorder, uint32_t kb,
                                      const QString& name = "video.rvf") {
        IVELDDownloaderTask* task = create(e, path(name));
        setLevel(task, "5", "0");
        // Set before the start, so the limit holds from the first byte.
        task->SetSpeedLimit(kb);
        run(task, recorder);
        EXPECT_TRUE(recorder.waitFor([](const auto& ev) { return Recorder::has(ev, Recorder::Started); }));
        return task;
    }
    static QByteArray readFile(const QString& file) {
        QFile f(file);
        // A file that cannot be opened also reads as empty; use exists() to tell the two apart.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool exists(const QString& file) { return QFile::exists(file); }
    // Whether a run of `e` has sent its end statistics.
    bool endStatsSent(const Episode& e) const {
        const auto stats = sim.requestsTo("/vexo/stats");
        return std::any_of(stats.begin(), stats.end(), [&](const SimRequest& r) {
            return r.params.value("t") == "end" && r.params.value("tvid") == e.tvId;
        });
    }
    // Segment indexes fetched so far for `vid`, in order.
    std::vector<int> fetched(const Episode& e) const {
        std::vector<int> out;
        for (const auto& f : download->fetches()) {
            // A segment fetched twice appears twice, which makes repeated loading visible.
            if (f.vid == e.vid) out.push_back(f.index);
        }
        return out;
    }

    SimDownloadModule* download = nullptr;
    IVELDDownloaderCreator* creator = nullptr;
    QString folder;
};
