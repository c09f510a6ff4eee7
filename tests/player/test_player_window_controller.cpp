// The playback core of the player window against a recording engine.
#include "player/PlayerWindowController.h"

#include "foundation/AppGlobals.h"
#include "tests/player/FakePlayerEngine.h"
#include "tests/player/PlayInfoFixtures.h"
#include "history/LocalVideoAccessor.h"
#include "platform/NotificationCenter.h"
#include "history/PlayRecordDBManager.h"
#include "player/PlayerWindow.h"
#include "player/ScreenSaverInhibitor.h"
#include "tests/support/TestEnvironment.h"
#include "foundation/UserInfo.h"
#include "foundation/Utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QThread>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Delivers what has been queued to the main thread so far.
void drainEvents() {
    // Several passes, because handling one queued event may queue another. Used where a test
    // expects nothing to happen and so has no condition to wait for.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Keeps its notes in a Log owned by the test, because the backend itself is moved into the
// inhibitor and out of reach. The Log must outlive the inhibitor that owns the backend.
class RecordingSaver : public ScreenSaverBackend {
public:
    struct Log {
        int inhibits = 0;
        QList<quint32> uninhibited;
        // Counts up with every granted request, so the list of returned cookies tells which
        // inhibit was given back: {1, 2} means the first and then the second.
        quint32 nextCookie = 1;
        // When set, answers are parked in `pending` and the test calls them itself, which lets it
        // place a release between a request and its answer.
        bool answerLater = false;
        std::vector<CookieHandler> pending;
    };
    explicit RecordingSaver(Log* log) : m_log(log) {}
    void inhibit(const QString&, const QString&, CookieHandler done) override {
        ++m_log->inhibits;
        if (m_log->answerLater) {
            m_log->pending.push_back(done);
        } else {
            done(true, m_log->nextCookie++);
        }
    }
    void uninhibit(quint32 cookie) override { m_log->uninhibited << cookie; }

private:
    Log* m_log;
};

// Notes what is asked and never answers. An episode list or a next episode therefore exists in
// these tests just when the test sets it, which keeps the order of events under its control.
class RecordingFetcher : public PlayerInfoFetcher {
public:
    struct Fetch {
        quint64 generation;
        bool getVideoList;
    };
    void fetchVIAndAlbum(PlayerWindowController*, quint64 generation, bool getVideoList) override {
        fetches.append({generation, getVideoList});
    }
    void prepareNextMovie(PlayerWindowController*) override { ++nextMovieRequests; }
    QList<Fetch> fetches;
    int nextMovieRequests = 0;
};

// Holds every store operation of the position recorder (on its worker) until
// opened, for at most kHoldMs each, and notes the threads they ran on.
class StoreGate {
public:
    // The bound keeps a controller that waits for the store on the main thread from hanging the
    // test for good. Tests compare against half of it, so a call that did wait is clearly too
    // long.
    static constexpr int kHoldMs = 4000;
    void pass() {
        std::unique_lock lock(m_mutex);
        m_threads.push_back(std::this_thread::get_id());
        // The wait gives up the mutex while it sleeps, so open() and threads() can be called
        // meanwhile. The predicate absorbs spurious wake-ups and lets later operations straight
        // through once the gate is open, since m_open is never set back.
        m_opened.wait_for(lock, std::chrono::milliseconds(kHoldMs), [this] { return m_open; });
    }
    void open() {
        {
            // The flag changes under the mutex so that a worker between testing it and going to
            // sleep cannot miss the notification.
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    std::vector<std::thread::id> m_threads;
};

enum class Kind { Online, Downloaded, Local };

// With queryPlaytime false the movie is prepared inside the play call, which start() relies on for
// online and downloaded videos. With true the stored position is looked up first, and the
// preparation follows once events run.
PlayInfoPtr makeInfo(const QString& tvId, Kind kind = Kind::Online, bool queryPlaytime = false) {
    PlayInfoPtr info = testPlayInfo(tvId);
    info->setIsQueryPlaytime(queryPlaytime);
    if (kind == Kind::Downloaded) info->setFilename(QStringLiteral("clip.mp4"));
    return info;
}

// Joins the controller to real stores in a temporary home and to a fake engine, fetcher, screen
// saver and page, so that a test can drive engine reports and read every effect. The controller
// holds plain pointers to the stores; it is declared last and reset in TearDown, so it goes before
// they do.
class PlayerWindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<PlayRecordDBManager>(home.path() + QStringLiteral("/PlayRecord.sqlite"));
        local = std::make_unique<LocalVideoAccessor>(home.path() + QStringLiteral("/localVideoPlayHistory.sqlite"));
        localFile = home.path() + QStringLiteral("/movie.mp4");
        QFile file(localFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'm'));
        file.close();

        pwc = std::make_unique<PlayerWindowController>();
        pwc->setEngineFactory([this] {
            auto fake = std::make_unique<FakePlayerEngine>();
            // The controller owns the engine and this pointer just watches it, so it is valid for
            // as long as the controller lives. enginesMade counts objects made, which is different
            // from the number of "Initialize" calls on one object.
            engine = fake.get();
            ++enginesMade;
            return fake;
        });
        auto fetcherOwned = std::make_unique<RecordingFetcher>();
        // Taken before the move, after which fetcherOwned is empty.
        fetcher = fetcherOwned.get();
        pwc->setInfoFetcher(std::move(fetcherOwned));
        pwc->setPlayRecordStore(store.get());
        pwc->setLocalVideoAccessor(local.get());
        pwc->setScreenSaverInhibitor(std::make_unique<ScreenSaverInhibitor>(std::make_unique<RecordingSaver>(&saver)));
        // Stands for the web page. On "playEnd" it parses the JSON text in the first argument and
        // reads the store in the same call, so pageReports and reportedRecords grow together and
        // each record shows what the store held at the moment of that report.
        pwc->setPageCaller([this](const QString& function, const QVariantList& args) {
            if (function == QLatin1String("playEnd")) {
                const QJsonObject report = QJsonDocument::fromJson(args.value(0).toString().toUtf8()).object();
                pageReports << report;
                // What the page would list at once.
                const auto record = store->queryPlayrecordWithAlbumIdandTvid(
                    {QStringLiteral("100"), report.value(QStringLiteral("tvid")).toString()});
                reportedRecords << (record ? std::optional<double>(record->videoPlayTime) : std::nullopt);
            }
        });
        QObject::connect(pwc.get(), &PlayerWindowController::loadStateHandled,
                         [this](int state) { handled << state; });
        pwc->showWindow();
        // Showing the window is what calls the factory. The engine object exists from here on,
        // although no "Initialize" has been sent to it yet.
        ASSERT_NE(engine, nullptr);
    }

    void TearDown() override {
        // Destroyed first, while the stores it saves to are still there. The current user is
        // global and would otherwise leak into the next test.
        pwc.reset();
        setCurrentUser(nullptr);
    }

    void start(Kind kind, const QString& tvId = QStringLiteral("1")) {
        if (kind == Kind::Local) {
            // The start position of a local file is looked up off the main thread.
            const int before = engine->count(QStringLiteral("PrepareMovie"));
            pwc->playLocalMovieByFilePath(localFile, QStringLiteral("03"));
            ASSERT_TRUE(waitFor([&] { return engine->count(QStringLiteral("PrepareMovie")) > before; }));
        } else {
            pwc->playMovieByInfo(makeInfo(tvId, kind), false);
        }
    }
    // A state report of the engine, handled on the main thread.
    void report(int state) {
        const qsizetype before = handled.size();
        engine->reportState(state);
        ASSERT_TRUE(waitFor([&] { return handled.size() > before; })) << "state " << state;
    }
    // An online video left at 50 s of two minutes, its save held by `gate`.
    void closeWhileTheStoreIsHeld(StoreGate& gate) {
        pwc->positionRecorder()->setStoreHook([&gate] { gate.pass(); });
        start(Kind::Online);
        report(2);
        engine->setTimes(50000, 120000);
        pwc->closePlayerWindow();
    }
    // The saves asked so far have reached their stores.
    void settle() { ASSERT_TRUE(pwc->waitForPendingSaves(5000)); }
    // Waits for pending saves before it reads, so it must not be used while a gate holds the
    // store. Positions go into the store in milliseconds and come out in seconds: 50000 becomes
    // 50. nullopt means that there is no record.
    std::optional<double> storedSeconds(const QString& tvId) {
        settle();
        const auto record = store->queryPlayrecordWithAlbumIdandTvid({QStringLiteral("100"), tvId});
        if (!record) return std::nullopt;
        return record->videoPlayTime;
    }

    TestHome home;
    std::unique_ptr<PlayRecordDBManager> store;
    std::unique_ptr<LocalVideoAccessor> local;
    QString localFile;
    RecordingSaver::Log saver;
    FakePlayerEngine* engine = nullptr;
    int enginesMade = 0;
    RecordingFetcher* fetcher = nullptr;
    QList<QJsonObject> pageReports;
    // The stored seconds of each reported video when its report came.
    QList<std::optional<double>> reportedRecords;
    QList<int> handled;
    std::unique_ptr<PlayerWindowController> pwc;
};

// --- the state machine -------------------------------------------------------------------

struct StateCase {
    const char* name;
    Kind kind;
    bool queriesBitStreams;
    bool recordAt32;    // a play record with position 0 after completion
    bool pageReport;    // "playEnd" with "playtime" "0"
    bool localAt128;    // the local-file history says finished after the end
};

// Gives the parameterised test the same fixture, so each kind starts with fresh stores, a fresh
// controller and counters at zero.
class StateMachineTest : public PlayerWindowControllerTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateMachineTest, PreparedPlayingCompletedEnded) {
    const StateCase c = GetParam();
    start(c.kind);
    ASSERT_EQ(engine->count(QStringLiteral("PrepareMovie")), 1);
    // Set before the reports, because the controller asks for the list while it handles state 16,
    // and only for the online video.
    engine->setBitStreams({2, 4, 5}, 4);

    report(2);
    EXPECT_EQ(engine->count(QStringLiteral("SetWindow")), 1);
    // The engine is handed the address of the view object itself, so the argument is compared with
    // the pointer of the current movie view.
    EXPECT_EQ(engine->lastArg(QStringLiteral("SetWindow")).value<quintptr>(),
              reinterpret_cast<quintptr>(pwc->movieView()));
    EXPECT_EQ(engine->count(QStringLiteral("Start")), 1);
    EXPECT_FALSE(pwc->completeToEndState());

    report(16);
    EXPECT_EQ(engine->count(QStringLiteral("GetBitStreams")), c.queriesBitStreams ? 1 : 0);
    if (c.queriesBitStreams) {
        EXPECT_EQ(pwc->bitStreams(), (QList<int>{2, 4, 5}));
        EXPECT_EQ(pwc->bitStreamType(), QStringLiteral("H264"));
        EXPECT_TRUE(pwc->playinfo()->is1080P());  // id 5 is offered
    }
    engine->reportWaiting(false);
    ASSERT_TRUE(waitFor([&] { return pwc->movieView()->isPictureShown(); }));

    // Position and duration are equal, which counts as finished: the stored position becomes 0,
    // not 4, and the next play starts from the beginning.
    engine->setTimes(4000, 4000);
    report(32);
    EXPECT_TRUE(pwc->completeToEndState());
    EXPECT_TRUE(pwc->isSuccession());
    // Reading the record also waits for pending saves, so the check of the local history below
    // would see a write made too early.
    EXPECT_EQ(storedSeconds(QStringLiteral("1")), c.recordAt32 ? std::optional<double>(0) : std::nullopt);
    if (c.pageReport) {
        EXPECT_TRUE(waitFor([&] { return !pageReports.isEmpty(); }));
    }
    ASSERT_EQ(pageReports.size(), c.pageReport ? 1 : 0);
    if (c.pageReport) {
        EXPECT_EQ(pageReports.first().value(QStringLiteral("playtime")).toString(), QStringLiteral("0"));
    }
    // Empty for all three kinds at this point. A local file is entered in its history at state
    // 128, not at 32.
    EXPECT_FALSE(local->localVideoPlayHistory().value_or(QList<LocalVideoItem>()).size() > 0);

    report(128);
    EXPECT_FALSE(pwc->completeToEndState());
    // The end must not send a second report: the page was already told at the completion.
    EXPECT_EQ(pageReports.size(), c.pageReport ? 1 : 0);
    settle();
    const auto items = local->localVideoPlayHistory().value_or(QList<LocalVideoItem>());
    ASSERT_EQ(items.size(), c.localAt128 ? 1 : 0);
    if (c.localAt128) {
        EXPECT_EQ(items.first().playTime, QStringLiteral("0"));
        EXPECT_EQ(items.first().durationTime, QStringLiteral("4"));
        EXPECT_EQ(items.first().videoName, QStringLiteral("movie.mp4"));
    }
    // Only downloaded and local files show their end instead of the picture.
    EXPECT_EQ(pwc->movieView()->isPictureShown(), c.kind == Kind::Online);

    // The completion view's replay plays from the start.
    NotificationCenter::defaultCenter().post(QStringLiteral("REPLAYLOCALVIDEO"));
    // Compared as a qint64 variant, the type in which the fake records the argument of the seek.
    EXPECT_EQ(engine->lastArg(QStringLiteral("SeekTo")), QVariant(qint64(0)));
}

// Read across, online is the one kind that queries bit streams and reports to the page, a
// downloaded file leaves just a play record, and a local file leaves just an entry in the local
// history. The names become the test names.
INSTANTIATE_TEST_SUITE_P(Kinds, StateMachineTest,
                         ::testing::Values(StateCase{"online", Kind::Online, true, true, true, false},
                                           StateCase{"downloaded", Kind::Downloaded, false, true, false, false},
                                           StateCase{"local", Kind::Local, false, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerWindowControllerTest, CompletionMovesOnToThePreparedNextEpisode) {
    start(Kind::Downloaded);
    report(2);
    report(16);
    // Reaching state 16 is what asks for the next episode. The recording fetcher does not answer,
    // so the test supplies one itself before the completion.
    EXPECT_EQ(fetcher->nextMovieRequests, 1);
    const PlayInfoPtr next = makeInfo(QStringLiteral("2"), Kind::Downloaded);
    pwc->setNextPlayInfo(next);
    // Remembered to show that moving on counts as a new request: the generation rises, and answers
    // that still carry the old one are stale.
    const quint64 before = pwc->requestGeneration();

    engine->setTimes(4000, 4000);
    report(32);
    // The switch happens while state 32 is handled, before the engine reports anything about the
    // new episode. The completed flag stays set until the next state 2 clears it.
    EXPECT_EQ(pwc->playinfo(), next);
    EXPECT_TRUE(pwc->isSuccession());
    EXPECT_TRUE(pwc->completeToEndState());
    ASSERT_FALSE(fetcher->fetches.isEmpty());
    EXPECT_FALSE(fetcher->fetches.last().getVideoList);  // the list stays
    EXPECT_GT(fetcher->fetches.last().generation, before);
    EXPECT_FALSE(pwc->isCurrentRequest(before));

    // The engine prepared the next episode by itself.
    engine->setTimes(1500, 4000);
    report(2);
    // Two after the second state 2: the view is handed over and playback started once for each
    // episode.
    EXPECT_EQ(engine->count(QStringLiteral("SetWindow")), 2);
    EXPECT_EQ(engine->count(QStringLiteral("Start")), 2);
    EXPECT_FALSE(pwc->completeToEndState());

    // An end that follows no completion runs no end handling: nothing saved for it.
    report(128);
    EXPECT_EQ(storedSeconds(QStringLiteral("2")), std::nullopt);
    // The first episode keeps the 0 written at its completion. The unanswered end must neither add
    // a record for the second one nor touch this one.
    EXPECT_EQ(storedSeconds(QStringLiteral("1")), std::optional<double>(0));
}

// Copies the fields out of the event instead of keeping the event, so the list can be read after
// the call has returned. An event without a video is noted with an empty id.
class RecordingListener : public PlaybackEventListener {
public:
    struct Heard {
        PlaybackEventKind kind;
        QString tvId;
        bool succession;
        QString type;
        qint64 value;
    };
    void playbackEvent(const PlaybackEvent& event) override {
        heard.append({event.kind, event.video ? event.video->tvId() : QString(), event.succession, event.type,
                      event.value});
    }
    QList<Heard> heard;
};

// What the usage log hears of a play that moves on by itself, in order.
TEST_F(PlayerWindowControllerTest, ListenersHearThePlayAndItsContinuation) {
    RecordingListener listener;
    pwc->addPlaybackEventListener(&listener);
    start(Kind::Online);
    report(2);
    report(16);
    pwc->setNextPlayInfo(makeInfo(QStringLiteral("2")));
    engine->setTimes(4000, 4000);
    report(32);
    report(2);
    engine->setTimes(1000, 4000);
    pwc->closePlayerWindow();
    // The listener lives in this function while the controller lives until TearDown, so it is
    // taken out before it goes away.
    pwc->removePlaybackEventListener(&listener);

    using K = PlaybackEventKind;
    struct Want {
        K kind;
        const char* tvId;
        bool succession;
    };
    // The continuation already names the second video but still has succession false; the flag
    // shows from that video's own initialisation on. SkipTitleTrailer appears once because state
    // 16 is reported for the first video alone.
    const Want wanted[] = {{K::PlayerInitialised, "1", false}, {K::StartPlay, "1", false},
                           {K::SkipTitleTrailer, "1", false},  {K::PlayComplete, "1", false},
                           {K::Continuation, "2", false},      {K::PlayerInitialised, "2", true},
                           {K::StartPlay, "2", true},          {K::PlayComplete, "2", true}};
    ASSERT_EQ(listener.heard.size(), qsizetype(std::size(wanted)));
    for (qsizetype i = 0; i < listener.heard.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(listener.heard[i].kind, wanted[i].kind);
        EXPECT_EQ(listener.heard[i].tvId, QString::fromLatin1(wanted[i].tvId));
        EXPECT_EQ(listener.heard[i].succession, wanted[i].succession);
    }
    // The two ends differ in type and value: "13" for a video that ran to its end, with its
    // duration, and "17" for one closed on the way, with its position.
    EXPECT_EQ(listener.heard[3].type, QStringLiteral("13"));
    EXPECT_EQ(listener.heard[3].value, 4000);  // the duration
    EXPECT_EQ(listener.heard[7].type, QStringLiteral("17"));
    EXPECT_EQ(listener.heard[7].value, 1000);  // where it was left
}

TEST_F(PlayerWindowControllerTest, TheCompletionEventCarriesTheDurationOfTheMovieThatEnded) {
    RecordingListener listener;
    pwc->addPlaybackEventListener(&listener);
    start(Kind::Online);
    report(2);
    // The duration is known when state 16 is handled, and the controller has to keep it from here:
    // at state 32 the engine answers 0 for both times, so asking it then would report 0 and not
    // 7000.
    engine->setTimes(0, 7000);
    report(16);
    pwc->setNextPlayInfo(makeInfo(QStringLiteral("2")));
    // The engine has already opened the next episode, whose duration it does not know yet.
    engine->setTimes(0, 0);
    report(32);
    pwc->removePlaybackEventListener(&listener);
    const auto complete = std::find_if(listener.heard.begin(), listener.heard.end(),
                                       [](const RecordingListener::Heard& e) { return e.kind == PlaybackEventKind::PlayComplete; });
    ASSERT_NE(complete, listener.heard.end());
    EXPECT_EQ(complete->type, QStringLiteral("13"));
    EXPECT_EQ(complete->value, 7000);
}

TEST_F(PlayerWindowControllerTest, LastEpisodeCompletesWithoutMovingOnToItself) {
    start(Kind::Online);
    report(2);
    report(16);
    const PlayInfoPtr next = makeInfo(QStringLiteral("2"));
    pwc->setNextPlayInfo(next);
    engine->setTimes(4000, 4000);
    report(32);
    ASSERT_EQ(pwc->playinfo(), next);

    // The last episode plays: no later one is prepared, and it completes.
    report(2);
    report(16);
    // Taken before the last completion. With no next episode set, state 32 must start no request,
    // so both the generation and the number of fetches have to stay as they are.
    const quint64 generation = pwc->requestGeneration();
    const qsizetype fetches = fetcher->fetches.size();
    report(32);
    EXPECT_EQ(pwc->playinfo(), next);
    EXPECT_TRUE(pwc->isCurrentRequest(generation));
    EXPECT_EQ(fetcher->fetches.size(), fetches);
    EXPECT_TRUE(pwc->completeToEndState());
}

TEST_F(PlayerWindowControllerTest, ReportOfAReleasedInstanceIsDropped) {
    start(Kind::Online);
    pwc->releaseKrelplayer();
    // Releasing ends the engine's instance but not the engine object, so `engine` can still be
    // used to send a late report and to count calls.
    EXPECT_EQ(engine->count(QStringLiteral("Release")), 1);
    engine->reportState(2);
    // A dropped report gives no signal to wait for, so the queue is run a few times and then
    // nothing must have changed.
    drainEvents();
    EXPECT_EQ(engine->count(QStringLiteral("SetWindow")), 0);
    EXPECT_TRUE(handled.isEmpty());

    // Made while an instance was open, delivered after it ended: still handled.
    pwc->initializeKrelPlayer(pwc->appinfoDic(), pwc.get());
    // Whether a report counts is settled when the engine makes it, not when the main thread gets
    // to it. This one is queued before the release and handled after it, so SetWindow reaches 1.
    engine->reportState(2);
    pwc->releaseKrelplayer();
    ASSERT_TRUE(waitFor([&] { return !handled.isEmpty(); }));
    EXPECT_EQ(engine->count(QStringLiteral("SetWindow")), 1);
}

TEST_F(PlayerWindowControllerTest, EngineCallbacksAreHandledOnTheMainThread) {
    start(Kind::Online);
    QList<bool> onMain;
    // The lambda is connected without a context object and so runs in the thread that emits. That
    // makes the current thread a true record of where the controller handled the callback.
    const auto note = [&] { onMain << (QThread::currentThread() == QCoreApplication::instance()->thread()); };
    QObject::connect(pwc.get(), &PlayerWindowController::loadStateHandled, note);
    QObject::connect(pwc.get(), &PlayerWindowController::coreStateHandled, note);
    QObject::connect(pwc.get(), &PlayerWindowController::playerStarted, note);
    QObject::connect(pwc.get(), &PlayerWindowController::playerErrorShown, note);

    // Sends several kinds of callback from the engine's thread in one go. Since the main thread
    // runs no events in between, the checks that follow see a controller that has merely queued
    // them.
    engine->onEngineThread([](KrelPlayerProtocol* h) {
        h->OnPlayerStateChanged(2);
        h->OnCorePlayerStateChanged(1);
        h->OnWaiting(false);
        h->OnPlayerStart();
        h->onSendPingBack(1, 0);
        h->OnBitStreamChanged(2, 4);
        h->OnError({{QStringLiteral("krel_error_code"), 2001}, {QStringLiteral("server_code"), QString()}});
    });
    // Nothing has touched the window or the engine from the engine's thread.
    EXPECT_EQ(engine->count(QStringLiteral("SetWindow")), 0);
    EXPECT_FALSE(pwc->screenSaverInhibitor()->isHeld());

    // Four, because four of the seven callbacks have a connected signal: state, core state, start
    // and error. The other three are checked through their effects or through allOnMainThread().
    ASSERT_TRUE(waitFor([&] { return onMain.size() == 4; }));
    EXPECT_EQ(onMain, (QList<bool>{true, true, true, true}));
    EXPECT_TRUE(engine->allOnMainThread());
    // OnBitStreamChanged(2, 4) leaves the second argument as the current choice.
    EXPECT_EQ(pwc->customBitStream(), 4);
    EXPECT_FALSE(pwc->isIngroePause());
}

// --- start positions ------------------------------------------------------------------------

struct StartCase {
    const char* name;
    bool queryPlaytime;
    bool paid;
    bool downloaded;
    std::optional<float> recordMs;
    const char* vipType;  // null: nobody signed in
    qint64 startTime;
    int type;
};

class StartPositionTest : public PlayerWindowControllerTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartPositionTest, MovieDictionaryStartsWhereTheRecordSays) {
    const StartCase c = GetParam();
    const PlayInfoPtr info = makeInfo(QStringLiteral("7"), c.downloaded ? Kind::Downloaded : Kind::Online, c.queryPlaytime);
    info->setIsPurchase(c.paid);
    // Written straight to the store before the request, since the controller's lookup begins as
    // soon as the video is asked for.
    if (c.recordMs) store->updatePlayRecord(*info, *c.recordMs);
    if (c.vipType) {
        auto user = std::make_shared<CurrentUserInfo>();
        user->setVipType(QString::fromLatin1(c.vipType));
        setCurrentUser(user);
    }

    pwc->playMovieByInfo(info, true);
    // With a lookup the preparation follows only after its answer, so the rows are treated alike
    // and wait for it.
    ASSERT_TRUE(waitFor([&] { return engine->count(QStringLiteral("PrepareMovie")) == 1; }));
    const QVariantMap movie = engine->lastArg(QStringLiteral("PrepareMovie")).toMap();
    EXPECT_EQ(movie.value(QStringLiteral("start_time")).toLongLong(), c.startTime);
    EXPECT_EQ(movie.value(QStringLiteral("type")).toInt(), c.type);
    EXPECT_EQ(movie.value(QStringLiteral("tvid")).toString(), QStringLiteral("7"));
    EXPECT_EQ(movie.value(QStringLiteral("vid")).toString(), QStringLiteral("vid7"));
    EXPECT_EQ(movie.value(QStringLiteral("album_id")).toString(), QStringLiteral("100"));
    EXPECT_EQ(movie.value(QStringLiteral("is_member")).toBool(), c.paid);
    if (c.downloaded) {
        EXPECT_EQ(movie.value(QStringLiteral("filename")).toString(), Utils::downloadFilePath() + QStringLiteral("clip.mp4"));
    } else {
        EXPECT_FALSE(movie.contains(QStringLiteral("filename")));
    }
}

// The record of 12 s is used only if a lookup is asked for, the file is not a downloaded one, and
// a paid video meets a user of VIP type 1 or 4. Otherwise the start is 0. "-1" is kept apart from
// 0: the lookup ran and found nothing. Type 6 goes with the downloaded file and 1 with the rest.
INSTANTIATE_TEST_SUITE_P(
    Requests, StartPositionTest,
    ::testing::Values(StartCase{"NoLookupStartsAtZero", false, false, false, 12000.f, nullptr, 0, 1},
                      StartCase{"DownloadedFileStartsAtZero", true, false, true, 12000.f, nullptr, 0, 6},
                      StartCase{"RecordResumes", true, false, false, 12000.f, nullptr, 12000, 1},
                      StartCase{"NoRecordMeansNone", true, false, false, std::nullopt, nullptr, -1, 1},
                      StartCase{"PaidWithoutMembershipStartsAtZero", true, true, false, 12000.f, "3", 0, 1},
                      StartCase{"PaidForNobodySignedInStartsAtZero", true, true, false, 12000.f, nullptr, 0, 1},
                      StartCase{"PaidForMemberType1Resumes", true, true, false, 12000.f, "1", 12000, 1},
                      StartCase{"PaidForMemberType4Resumes", true, true, false, 12000.f, "4", 12000, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayTimeText, SecondsAsFloatTimesThousandTruncated) {
    EXPECT_EQ(PlayerWindowController::startTimeFromPlayTime(QStringLiteral("0")), 0);
    // "-0.001" seconds becomes -1 ms, the same value the movie dictionary carries as start_time
    // when no record was found.
    EXPECT_EQ(PlayerWindowController::startTimeFromPlayTime(QStringLiteral("-0.001")), -1);
    EXPECT_EQ(PlayerWindowController::startTimeFromPlayTime(QStringLiteral("1.500000")), 1500);
}

TEST_F(PlayerWindowControllerTest, DownloadedFileNameCannotLeaveTheDownloadFolder) {
    const PlayInfoPtr info = makeInfo(QStringLiteral("8"), Kind::Downloaded);
    info->setFilename(QStringLiteral("../../.ssh/id_rsa"));
    pwc->playMovieByInfo(info, false);
    EXPECT_EQ(engine->count(QStringLiteral("PrepareMovie")), 0);
}

TEST_F(PlayerWindowControllerTest, RequestWithoutEpisodeOrSourceIsDropped) {
    const PlayInfoPtr info = makeInfo(QString());
    pwc->playMovieByInfo(info, true);
    const PlayInfoPtr unsourced = makeInfo(QStringLiteral("3"));
    unsourced->setPlaySource(QString());
    pwc->playMovieByInfo(unsourced, true);
    EXPECT_EQ(engine->count(QStringLiteral("PrepareMovie")), 0);
    // A request without an episode id or a play source leaves no trace: neither does the engine
    // prepare a movie nor does the controller take the video as its current one.
    EXPECT_EQ(pwc->playinfo(), nullptr);
}

// --- stored positions -----------------------------------------------------------------------

TEST(StoredPosition, FinishedRule) {
    struct Row {
        qint64 duration, position;
        std::optional<qint64> stored;
    };
    // For two minutes the last 10 s count as finished: 110000 gives 0, while 109000 is kept. One
    // minute gets no such margin: 59999 is kept and just the full 60000 gives 0. A position below
    // one second, such as 400, is raised to 1000, because 0 already means finished. With no
    // duration nothing is stored.
    const Row rows[] = {
        {120000, 110000, 0},      {120000, 109000, 109000}, {60000, 59999, 59999},
        {60000, 60000, 0},        {120000, 400, 1000},      {0, 0, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(PlayerWindowController::storedPosition(row.position, row.duration), row.stored)
            << row.position << " of " << row.duration;
    }
}

TEST_F(PlayerWindowControllerTest, LeavingAVideoStoresItsPositionAndReportsIt) {
    const PlayInfoPtr first = makeInfo(QStringLiteral("1"));
    // The address carries its size suffix twice. The report to the page is expected with a single
    // one.
    first->setPicUrl(QStringLiteral("http://pic/a_116_65_116_65.jpg"));
    pwc->playMovieByInfo(first, false);
    report(2);
    engine->setTimes(109000, 120000);
    // Asking for another video is what leaves the first. Its times are still those set above, and
    // 109000 of 120000 is one second short of counting as finished.
    pwc->playMovieByInfo(makeInfo(QStringLiteral("2")), false);

    EXPECT_EQ(storedSeconds(QStringLiteral("1")), std::optional<double>(109));
    ASSERT_TRUE(waitFor([&] { return !pageReports.isEmpty(); }));
    ASSERT_EQ(pageReports.size(), 1);
    const QJsonObject page = pageReports.first();
    // The page is told milliseconds as text, while the store answers the same position as 109
    // seconds.
    EXPECT_EQ(page.value(QStringLiteral("playtime")).toString(), QStringLiteral("109000"));
    EXPECT_EQ(page.value(QStringLiteral("tvid")).toString(), QStringLiteral("1"));
    EXPECT_EQ(page.value(QStringLiteral("picurl")).toString(), QStringLiteral("http://pic/a_116_65.jpg"));
    EXPECT_EQ(page.value(QStringLiteral("channelid")).toString(), QStringLiteral("2"));
    EXPECT_EQ(page.value(QStringLiteral("area")).toString(), QStringLiteral("c_swan"));
    EXPECT_EQ(page.value(QStringLiteral("ispurchase")).toString(), QString());
    EXPECT_EQ(page.value(QStringLiteral("filename")).toString(), QString());
}

TEST_F(PlayerWindowControllerTest, LeavingAnUnpreparedVideoKeepsTheResumePoint) {
    const PlayInfoPtr first = makeInfo(QStringLiteral("1"));
    store->updatePlayRecord(*first, 50000.f);
    pwc->playMovieByInfo(first, false);
    // Both times are 0, as before any preparation. A duration of 0 means nothing to store, so the
    // earlier 50 s must survive and the page must hear nothing.
    engine->setTimes(0, 0);  // never prepared
    pwc->playMovieByInfo(makeInfo(QStringLiteral("2")), false);
    EXPECT_EQ(storedSeconds(QStringLiteral("1")), std::optional<double>(50));
    EXPECT_TRUE(pageReports.isEmpty());

    // The same for a local file left before it was prepared.
    const auto key = LocalVideoAccessor::keyForFile(localFile);
    ASSERT_TRUE(key);
    local->updateLocalVideoPlayHistory({{QStringLiteral("md5"), *key},
                                        {QStringLiteral("playTime"), QStringLiteral("30")},
                                        {QStringLiteral("durationTime"), QStringLiteral("60")},
                                        {QStringLiteral("name"), QStringLiteral("movie.mp4")},
                                        {QStringLiteral("path"), localFile}});
    start(Kind::Local);
    // The history keeps seconds as text, and the engine wants milliseconds: "30" becomes 30000.
    EXPECT_EQ(engine->lastArg(QStringLiteral("PrepareMovie")).toMap().value(QStringLiteral("start_time")).toInt(), 30000);
    // Closed without a state 2, so the engine has no times for this file, and the entry must still
    // say 30 s.
    pwc->closePlayerWindow();
    settle();
    EXPECT_EQ(local->queryPlayHistoryByMD5(*key)->playTime, QStringLiteral("30"));
}

// Left while its saved position is still being looked up, a video is not yet
// open in the engine: the engine's times are those of the one before, and
// storing them would move (or finish) the resume point of the one left.
TEST_F(PlayerWindowControllerTest, LeavingAVideoBeforeItOpensKeepsItsResumePoint) {
    // Records are kept per album: the video left is of another album.
    const PlayInfoPtr second = makeInfo(QStringLiteral("2"), Kind::Online, true);
    second->setAlbumId(QStringLiteral("200"));
    store->updatePlayRecord(*second, 50000.f);
    // Reads the record under album 200, for which the fixture's storedSeconds(), fixed to album
    // 100, would find nothing. It waits for pending saves first in the same way.
    const auto secondSeconds = [&]() -> std::optional<double> {
        settle();
        const auto record = store->queryPlayrecordWithAlbumIdandTvid({QStringLiteral("200"), QStringLiteral("2")});
        if (!record) return std::nullopt;
        return record->videoPlayTime;
    };
    struct Case {
        const char* name;
        int position;
        int duration;
    };
    // Each case would spoil the record in its own way if the engine's times were taken for the
    // second video: mid-way would turn 50 s into 100, and the end would turn it into 0.
    const Case cases[] = {{"mid-way", 100000, 120000}, {"at the end", 120000, 120000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pwc->playMovieByInfo(makeInfo(QStringLiteral("1")), false);
        report(2);
        engine->setTimes(c.position, c.duration);
        pwc->playMovieByInfo(second, false);  // its lookup stays unanswered: no events run
        pwc->playMovieByInfo(makeInfo(QStringLiteral("3")), false);
        EXPECT_EQ(secondSeconds(), std::optional<double>(50));
        // Lets the abandoned lookup's answer arrive and be dropped before the next round begins.
        drainEvents();
    }
    pwc->closePlayerWindow();
    drainEvents();
}

TEST_F(PlayerWindowControllerTest, ClosingTheWindowStoresTheLocalPosition) {
    start(Kind::Local);
    report(2);
    engine->setTimes(12500, 60000);
    pwc->closePlayerWindow();
    settle();
    const auto key = LocalVideoAccessor::keyForFile(localFile);
    ASSERT_TRUE(key);
    const auto item = local->queryPlayHistoryByMD5(*key);
    ASSERT_TRUE(item);
    // Cut to whole seconds, not rounded: 12500 ms is stored as "12".
    EXPECT_EQ(item->playTime, QStringLiteral("12"));
    EXPECT_EQ(item->durationTime, QStringLiteral("60"));
    EXPECT_EQ(engine->count(QStringLiteral("Stop")), 1);
    EXPECT_EQ(pwc->localVideoName(), QString());
    EXPECT_FALSE(isPlayerWindowActive.load());
}

// At pause, on the position timer and at the close the position goes to the
// store on the recorder's worker; the main thread goes on meanwhile.
TEST_F(PlayerWindowControllerTest, PositionsAreSavedOffTheMainThreadAndASlowStoreNeverStallsIt) {
    StoreGate gate;
    pwc->positionRecorder()->setStoreHook([&] { gate.pass(); });
    // Both intervals are in milliseconds and far shorter than the hold of the gate, so position
    // saves and ticks fall due many times while the store is blocked.
    pwc->setPlayRecordInterval(10);
    pwc->setProgressInterval(5);
    // Stops the timer that runs with the old interval. The play request that follows starts it
    // anew with 5 ms.
    pwc->cancelTimer();
    start(Kind::Online);
    report(2);
    engine->reportWaiting(false);
    ASSERT_TRUE(waitFor([&] { return !pwc->isIngroePause(); }));
    engine->setState(16);
    engine->setCore(1);
    engine->setTimes(30000, 120000);

    // No call waits for the store.
    qint64 longest = 0;
    // Keeps the longest of the measured calls, so one comparison at the end covers the two toggles
    // and the close.
    const auto timed = [&](const std::function<void()>& call) {
        QElapsedTimer clock;
        clock.start();
        call();
        longest = std::max(longest, clock.elapsed());
    };
    timed([&] { pwc->togglePlayStopInMovieViewOrKeyBoard(); });  // pause: saved
    EXPECT_EQ(engine->count(QStringLiteral("Pause")), 1);
    timed([&] { pwc->togglePlayStopInMovieViewOrKeyBoard(); });  // playing again
    engine->setTimes(45000, 120000);
    bool started = false;
    QObject::connect(pwc.get(), &PlayerWindowController::playerStarted, [&] { started = true; });
    engine->onEngineThread([](KrelPlayerProtocol* h) { h->OnPlayerStart(); });
    ASSERT_TRUE(waitFor([&] { return started; }));
    // The store is held: the picture's ticks and the position timer go on.
    int ticks = 0;
    QObject::connect(pwc.get(), &PlayerWindowController::progressTick, [&] { ++ticks; });
    // Five ticks within 2 s while the store may be held for 4 s: a main thread waiting for the
    // store would not manage them in time.
    ASSERT_TRUE(waitFor([&] { return ticks >= 5; }, StoreGate::kHoldMs / 2));
    engine->setTimes(60000, 120000);
    timed([&] { pwc->closePlayerWindow(); });
    EXPECT_LT(longest, StoreGate::kHoldMs / 2);
    // Asked of the store directly. storedSeconds() would first wait for the saves that the gate is
    // still holding.
    EXPECT_FALSE(store->queryPlayrecordWithAlbumIdandTvid({QStringLiteral("100"), QStringLiteral("1")}));

    gate.open();
    // The saves asked for came at 30, 45 and 60 s. They are written in the order they were asked
    // for, so the position at the close is the one that stays.
    EXPECT_EQ(storedSeconds(QStringLiteral("1")), std::optional<double>(60));  // the close came last
    const std::vector<std::thread::id> threads = gate.threads();
    // At least two operations must have passed, and none of them on this thread, which is the main
    // one.
    EXPECT_GE(threads.size(), 2u);
    for (const std::thread::id& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

// The page lists what the store holds when told of the end: a slow store
// holds the report back until the record is there.
TEST_F(PlayerWindowControllerTest, ThePageHearsOfTheEndOnceTheRecordIsWritten) {
    StoreGate gate;
    closeWhileTheStoreIsHeld(gate);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // For 200 ms events ran and the gate stayed shut, so a report that did not wait for the store
    // would have arrived by now.
    EXPECT_TRUE(pageReports.isEmpty()) << "reported before the record was written";
    gate.open();
    ASSERT_TRUE(waitFor([&] { return !pageReports.isEmpty(); }));
    ASSERT_EQ(reportedRecords.size(), 1);
    // The page saw 50 s in the store during the very call that told it of the end, so the write
    // came first.
    EXPECT_EQ(reportedRecords.first(), std::optional<double>(50));
    EXPECT_EQ(pageReports.first().value(QStringLiteral("playtime")).toString(), QStringLiteral("50000"));
}

TEST_F(PlayerWindowControllerTest, TheLastPositionOutlivesTheEndOfTheRun) {
    StoreGate gate;
    closeWhileTheStoreIsHeld(gate);
    // The wait at the end of the run is bounded...
    QElapsedTimer clock;
    clock.start();
    // Gives up after 50 ms and says so with false. Giving up does not cancel the save, which is
    // still held in the worker.
    EXPECT_FALSE(pwc->waitForPendingSaves(50));
    EXPECT_LT(clock.elapsed(), StoreGate::kHoldMs);
    gate.open();
    // ...and what was asked still arrives.
    EXPECT_TRUE(pwc->waitForPendingSaves(5000));
    EXPECT_EQ(storedSeconds(QStringLiteral("1")), std::optional<double>(50));

    // Closed and gone at once: the controller finishes the save before it goes.
    pwc->showWindow();
    start(Kind::Local);
    engine->setTimes(20000, 60000);
    pwc->closePlayerWindow();
    // Destroyed with a save possibly still queued. The local history is read right after it, with
    // no other wait, so the destructor itself must have finished the write. The accessor belongs
    // to the fixture and survives the controller.
    pwc.reset();
    const auto key = LocalVideoAccessor::keyForFile(localFile);
    ASSERT_TRUE(key);
    const auto item = local->queryPlayHistoryByMD5(*key);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->playTime, QStringLiteral("20"));
}

// --- timers -----------------------------------------------------------------------------------

TEST_F(PlayerWindowControllerTest, PositionTimerSavesOnlyWhileAnOnlineVideoPlays) {
    // 10 ms, so that a save falls due several times within the short waits below.
    pwc->setPlayRecordInterval(10);
    start(Kind::Online);
    engine->setTimes(30000, 120000);
    engine->setState(16);
    engine->setCore(1);
    bool started = false;
    QObject::connect(pwc.get(), &PlayerWindowController::playerStarted, [&] { started = true; });
    engine->onEngineThread([](KrelPlayerProtocol* h) { h->OnPlayerStart(); });
    ASSERT_TRUE(waitFor([&] { return started; }));
    // The record appears without a pause or a close, so the position timer must have written it.
    ASSERT_TRUE(waitFor([&] { return storedSeconds(QStringLiteral("1")) == std::optional<double>(30); }));

    // Paused: the timer stores nothing; playing again it does.
    engine->setCore(2);
    engine->setTimes(45000, 120000);
    waitFor([] { return false; }, 60);
    EXPECT_EQ(storedSeconds(QStringLiteral("1")), std::optional<double>(30));
    engine->setCore(1);
    EXPECT_TRUE(waitFor([&] { return storedSeconds(QStringLiteral("1")) == std::optional<double>(45); }));

    // A downloaded file gets no such timer.
    start(Kind::Downloaded, QStringLiteral("2"));
    started = false;
    engine->onEngineThread([](KrelPlayerProtocol* h) { h->OnPlayerStart(); });
    // Waits for the start to be handled, since for an online video that is the point after which
    // position saves begin. Without this the check below could pass simply because nothing had
    // started.
    ASSERT_TRUE(waitFor([&] { return started; }));
    waitFor([] { return false; }, 60);
    EXPECT_EQ(storedSeconds(QStringLiteral("2")), std::nullopt);
}

TEST_F(PlayerWindowControllerTest, ProgressTicksOnlyWhileTheMovieIsShown) {
    pwc->setProgressInterval(5);
    // Drops the timer started with the longer interval, so the request below starts one with 5 ms.
    pwc->cancelTimer();
    QList<qint64> ticks;
    QObject::connect(pwc.get(), &PlayerWindowController::progressTick,
                     [&](qint64 position, qint64, qint64) { ticks << position; });
    start(Kind::Online);  // every request (re)starts the timer
    engine->setState(2);
    // About eight intervals in which no tick may be heard.
    waitFor([] { return false; }, 40);
    EXPECT_TRUE(ticks.isEmpty());  // idle while preparing

    engine->setTimes(1234, 4000);
    engine->setState(16);
    ASSERT_TRUE(waitFor([&] { return !ticks.isEmpty(); }));
    EXPECT_EQ(ticks.first(), 1234);
    pwc->cancelTimer();
    // The count after the cancel is the baseline; a further 40 ms must not add to it.
    const qsizetype stopped = ticks.size();
    waitFor([] { return false; }, 40);
    EXPECT_EQ(ticks.size(), stopped);
}

// Within the last five seconds of a film, or of its trailer's start when
// trailers are skipped and a recommendation list follows it, the tick asks
// for "begin_play_recommend", and not again while the strip shows it.
TEST_F(PlayerWindowControllerTest, NearTheEndTheTickAsksForTheRecommendationTip) {
    struct Case {
        const char* name;
        bool recommendations;
        QString et;
        qint64 before;  // no tip here
        qint64 from;    // the tip here
    };
    // For 120 s without a list the tip begins at 120000 - 5000 = 115000, so 114900 is too early
    // and 115001 is in. With a list and a trailer from 100 s it begins at 95000. The first case
    // has the trailer time as well, but without a list it is ignored.
    const Case cases[] = {
        {"a film without a list, from the duration", false, "100", 114900, 115001},
        {"a film with its list, skipping the trailer from 100 s", true, "100", 94900, 95001},
        {"a film with its list, no trailer time", true, "", 114900, 115001},
    };
    pwc->setProgressInterval(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayInfoPtr film = makeInfo(QStringLiteral("7"));
        film->setCategoryId(1);
        film->setEt(c.et);
        pwc->playMovieByInfo(film, false);
        // A current list with the film as its single entry, so no later episode follows it and the
        // recommendations are what comes next.
        auto entry = std::make_shared<KVideo>();
        entry->setTvId(film->tvId());
        entry->setVideoorder(1);
        pwc->setCurrentVideoList({entry});
        pwc->setRecommendVideoList(c.recommendations ? KVideoList{std::make_shared<KVideo>()} : KVideoList{});
        QStringList asked;
        int ticks = 0;
        const auto tipConnection = QObject::connect(pwc.get(), &PlayerWindowController::playerTipRequested,
                                                    [&](const QString& key) { asked << key; });
        const auto tickConnection =
            QObject::connect(pwc.get(), &PlayerWindowController::progressTick, [&] { ++ticks; });
        engine->setState(16);
        engine->setTimes(c.before, 120000);
        ASSERT_TRUE(waitFor([&] { return ticks >= 3; }));
        EXPECT_FALSE(asked.contains("begin_play_recommend"));
        engine->setTimes(c.from, 120000);
        ASSERT_TRUE(waitFor([&] { return asked.contains("begin_play_recommend"); }));
        // Three more ticks inside the same last seconds give the controller a chance to ask again,
        // and it must not take it.
        const int seen = ticks;
        ASSERT_TRUE(waitFor([&] { return ticks >= seen + 3; }));
        EXPECT_EQ(asked.count("begin_play_recommend"), 1) << "asked again while the strip shows it";
        // Both lambdas refer to variables of this round of the loop, so they must be disconnected
        // before those go out of scope.
        QObject::disconnect(tipConnection);
        QObject::disconnect(tickConnection);
        // Back to preparing, in which ticks are idle, so the next film begins without a stray one.
        engine->setState(2);
    }
}

// --- overlapping requests -------------------------------------------------------------------

TEST_F(PlayerWindowControllerTest, OnlyTheNewestOfOverlappingRequestsPlays) {
    const PlayInfoPtr older = makeInfo(QStringLiteral("1"), Kind::Online, true);
    const PlayInfoPtr newer = makeInfo(QStringLiteral("2"), Kind::Online, true);
    // Only the older video has a record. The start time therefore tells whose lookup was used:
    // 12000 would be the older one's, -1 is the newer one's.
    store->updatePlayRecord(*older, 12000.f);

    pwc->playMovieByInfo(older, true);
    const quint64 olderGeneration = pwc->requestGeneration();
    pwc->playMovieByInfo(newer, true);
    const quint64 newerGeneration = pwc->requestGeneration();

    ASSERT_TRUE(waitFor([&] { return engine->count(QStringLiteral("PrepareMovie")) >= 1; }));
    // Gives a second preparation the chance to show up before the count is required to be exactly
    // one.
    drainEvents();
    ASSERT_EQ(engine->count(QStringLiteral("PrepareMovie")), 1);
    const QVariantMap movie = engine->lastArg(QStringLiteral("PrepareMovie")).toMap();
    EXPECT_EQ(movie.value(QStringLiteral("tvid")).toString(), QStringLiteral("2"));
    EXPECT_EQ(movie.value(QStringLiteral("start_time")).toInt(), -1);
    // The older lookup's answer went nowhere.
    EXPECT_EQ(older->playTime(), QStringLiteral("0"));
    EXPECT_EQ(pwc->playinfo(), newer);

    // The fetch of each request carries its generation; the older one is stale.
    ASSERT_EQ(fetcher->fetches.size(), 2);
    EXPECT_EQ(fetcher->fetches.at(0).generation, olderGeneration);
    EXPECT_EQ(fetcher->fetches.at(1).generation, newerGeneration);
    EXPECT_FALSE(pwc->isCurrentRequest(olderGeneration));
    EXPECT_TRUE(pwc->isCurrentRequest(newerGeneration));
    pwc->closePlayerWindow();
    // Closing the window ends the request too, so an answer that comes afterwards finds its
    // generation out of date.
    EXPECT_FALSE(pwc->isCurrentRequest(newerGeneration));
}

// --- display sleep --------------------------------------------------------------------------

TEST_F(PlayerWindowControllerTest, OneDisplayInhibitWhilePlaying) {
    start(Kind::Online);
    report(2);
    // Reports a core state and returns when it has been handled. The connection is taken down each
    // time because its lambda refers to the local counter.
    const auto core = [&](int state) {
        int seen = 0;
        auto connection = QObject::connect(pwc.get(), &PlayerWindowController::coreStateHandled, [&] { ++seen; });
        engine->reportCore(state);
        EXPECT_TRUE(waitFor([&] { return seen > 0; }));
        QObject::disconnect(connection);
    };
    core(1);
    core(1);
    core(1);
    // Three playing reports in a row make one inhibit. A second one would bring a second cookie,
    // and giving back just one of them would leave the display awake.
    EXPECT_EQ(saver.inhibits, 1);
    EXPECT_TRUE(pwc->screenSaverInhibitor()->isHeld());
    core(2);
    EXPECT_EQ(saver.uninhibited, (QList<quint32>{1}));
    core(1);
    EXPECT_EQ(saver.inhibits, 2);
    pwc->stopKrelPlayer();
    // Stopping gives back cookie 2 at once, without a report from the engine. The close further
    // down does the same with cookie 3.
    EXPECT_EQ(saver.uninhibited, (QList<quint32>{1, 2}));
    core(1);
    pwc->closePlayerWindow();
    EXPECT_EQ(saver.uninhibited, (QList<quint32>{1, 2, 3}));
    EXPECT_FALSE(pwc->screenSaverInhibitor()->isHeld());
    // A late playing report for the closed window keeps nothing awake.
    core(1);
    EXPECT_EQ(saver.inhibits, 3);
}

TEST(ScreenSaverInhibitorTest, AnswerAfterReleaseIsGivenBack) {
    RecordingSaver::Log log;
    log.answerLater = true;
    ScreenSaverInhibitor inhibitor(std::make_unique<RecordingSaver>(&log));
    inhibitor.inhibit();
    inhibitor.inhibit();
    EXPECT_EQ(log.inhibits, 1);  // one request on its way is enough
    inhibitor.release();
    ASSERT_EQ(log.pending.size(), 1u);
    // The answer arrives after the release. Its cookie is the one way to end the inhibit it
    // grants, so 42 must be handed back at once instead of being kept.
    log.pending.front()(true, 42);
    EXPECT_EQ(log.uninhibited, (QList<quint32>{42}));
    EXPECT_FALSE(inhibitor.isHeld());
}

TEST(ScreenSaverInhibitorTest, WithoutASessionBusNothingHappens) {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    TestHome home;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Removing the bus address is not enough, as D-Bus may also find the session bus through a
    // socket in the runtime folder. The temporary home has none.
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    std::optional<bool> answered;
    makeDBusScreenSaverBackend()->inhibit(QStringLiteral("test"), QStringLiteral("Wake up!"),
                                          [&](bool ok, quint32) { answered = ok; });
    // No events run between the request and this check, so the failure has to be answered within
    // the call.
    EXPECT_EQ(answered, std::optional<bool>(false));
    {
        ScreenSaverInhibitor inhibitor;
        inhibitor.inhibit();
        inhibitor.release();
    }
    // The environment belongs to the whole process, so later tests need it back. A null value
    // means the variable was not set before; the runtime folder is then unset again, as this test
    // had set it.
    if (!address.isNull()) qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    if (!runtime.isNull()) qputenv("XDG_RUNTIME_DIR", runtime); else qunsetenv("XDG_RUNTIME_DIR");
}

// --- clicks on the picture ------------------------------------------------------------------

TEST_F(PlayerWindowControllerTest, ClickOnThePictureTogglesPauseButADragDoesNot) {
    start(Kind::Online);
    report(2);
    engine->reportWaiting(false);
    engine->setState(16);
    engine->setCore(1);
    ASSERT_TRUE(waitFor([&] { return !pwc->isIngroePause(); }));
    engine->setTimes(30000, 120000);
    KrelGLView* view = pwc->movieView();
    // A press and release may be the first half of a double click, so the view waits this long
    // before it takes them for a single one. 10 ms keeps the test short.
    view->setDoubleClickInterval(10);
    view->show();

    // Builds the event with both local and global coordinates and delivers it within the call, so
    // the view has dealt with it when send() returns.
    const auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        const QPoint global = view->mapToGlobal(local);
        QMouseEvent event(type, QPointF(local), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {50, 50}, Qt::NoButton);
    ASSERT_TRUE(waitFor([&] { return engine->count(QStringLiteral("Pause")) == 1; }));
    EXPECT_TRUE(engine->lastArg(QStringLiteral("Pause")).toBool());  // by the user
    EXPECT_TRUE(storedSeconds(QStringLiteral("1")).has_value());     // a pause saves the position

    // The pointer moves 40 to the right and 20 down between press and release, which makes it a
    // drag. The release must not leave a single click waiting.
    send(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
    send(QEvent::MouseMove, {90, 70}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {90, 70}, Qt::NoButton);
    EXPECT_FALSE(view->isSingleClickPending());
    // Five times the double click interval, long enough for a wrongly pending click to have paused
    // or resumed.
    waitFor([] { return false; }, 50);
    EXPECT_EQ(engine->count(QStringLiteral("Pause")), 1);
    EXPECT_EQ(engine->count(QStringLiteral("Resume")), 0);
}

// --- engine instances ---------------------------------------------------------------------------

// The window is shown before the first video plays; the instance started for
// it has the decoding that video needs, and is the only one.
// The decoding the engine instance started last was given.
class EngineInstanceTest : public PlayerWindowControllerTest {
protected:
    // Looks at the last "Initialize" alone, under settings and then codec_type. It needs an
    // instance to have been started; without one the result is 0, the same as software decoding.
    int startedCodec() const {
        const QVariantMap settings = engine->lastArg(QStringLiteral("Initialize")).toMap();
        return settings.value(QStringLiteral("settings")).toMap().value(QStringLiteral("codec_type")).toInt();
    }
};

TEST_F(EngineInstanceTest, FirstPlayMakesOneEngineInstance) {
    // The premise of the test: if the configured decoding were software already, the change from
    // local to online video would need no second instance.
    ASSERT_EQ(pwc->krelCodecType(), 2) << "the test configuration chooses hardware decoding";
    EXPECT_EQ(engine->count(QStringLiteral("Initialize")), 0);

    start(Kind::Local);
    EXPECT_EQ(enginesMade, 1);
    EXPECT_EQ(engine->count(QStringLiteral("Initialize")), 1);
    EXPECT_EQ(engine->count(QStringLiteral("Release")), 0);
    // The local file runs with codec_type 0 on the software view although the configuration says
    // 2. The choice is made before the instance starts, hence one "Initialize" and no "Release".
    EXPECT_EQ(startedCodec(), 0);
    EXPECT_EQ(pwc->movieView(), pwc->softDecodeMovieView());

    // The next online video decodes in hardware again: an instance of its own.
    start(Kind::Online);
    EXPECT_EQ(engine->count(QStringLiteral("Initialize")), 2);
    EXPECT_EQ(engine->count(QStringLiteral("Release")), 1);
    EXPECT_EQ(startedCodec(), 2);
    EXPECT_EQ(pwc->movieView(), pwc->hardDecodeMovieView());
    // The same decoding as before, so the running instance is used again and the count stays at
    // two.
    start(Kind::Online, QStringLiteral("2"));
    EXPECT_EQ(engine->count(QStringLiteral("Initialize")), 2);
    EXPECT_EQ(enginesMade, 1);  // one engine object for the window's life
}

TEST_F(EngineInstanceTest, FirstPlayOfAnH265ChoiceMakesOneEngineInstance) {
    // Chosen before the first play, so the controller must start in software straight away and not
    // start a hardware instance just to replace it.
    pwc->setHasSelectedH265(true);
    start(Kind::Online);
    EXPECT_EQ(engine->count(QStringLiteral("Initialize")), 1);
    EXPECT_EQ(engine->count(QStringLiteral("Release")), 0);
    EXPECT_EQ(startedCodec(), 0);
    EXPECT_EQ(engine->count(QStringLiteral("PrepareMovie")), 1);
}

// Watches what reaches the controller's event filter while its window goes.
class WatchingController : public PlayerWindowController {
public:
    QObject* watchedWindow = nullptr;
    // Counts events from an object that is still the watched window by address but no longer casts
    // to PlayerWindow. That is so once the PlayerWindow destructor has run and the base class
    // destructors are at work, when handling it as a PlayerWindow would be undefined.
    int halfDestroyedEvents = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // While the window is destroyed it is no longer a PlayerWindow.
        if (watchedWindow && watched == watchedWindow && !qobject_cast<PlayerWindow*>(watched)) ++halfDestroyedEvents;
        return QObject::eventFilter(watched, event);
    }
};

TEST(PlayerWindowTeardownTest, TheControllerSeesNoEventOfItsWindowWhileItIsDestroyed) {
    TestHome home;
    RecordingSaver::Log saver;
    WatchingController pwc;
    pwc.setEngineFactory([] { return std::make_unique<FakePlayerEngine>(); });
    pwc.setScreenSaverInhibitor(std::make_unique<ScreenSaverInhibitor>(std::make_unique<RecordingSaver>(&saver)));
    pwc.showWindow();
    // Kept as a plain pointer because the test deletes the window itself, while the controller is
    // still alive.
    PlayerWindow* window = pwc.playerWindow();
    ASSERT_NE(window, nullptr);
    // A resize still lays the pictures out.
    window->resize(640, 360);
    drainEvents();
    EXPECT_EQ(pwc.hardDecodeMovieView()->geometry(), window->rect());
    EXPECT_EQ(pwc.softDecodeMovieView()->geometry(), window->rect());

    // Set just before the delete, so the ordinary events of showing and resizing are not looked
    // at.
    pwc.watchedWindow = window;
    delete window;
    EXPECT_EQ(pwc.halfDestroyedEvents, 0);
    // The controller must have let go of the pointer, or its own destructor at the end of the test
    // would meet a window that is gone.
    EXPECT_EQ(pwc.playerWindow(), nullptr);
}

// --- engine settings and login ------------------------------------------------------------------

TEST_F(PlayerWindowControllerTest, EngineSettings) {
    // Volume 0 must show up in two places of the settings: as the mute flag and as a left volume
    // of 0.
    pwc->setSoundVolume(0);
    const QVariantMap info = pwc->appinfoDic();
    const QVariantMap env = info.value(QStringLiteral("env")).toMap();
    const QVariantMap settings = info.value(QStringLiteral("settings")).toMap();
    EXPECT_EQ(env.value(QStringLiteral("p1_id")).toInt(), 115);
    EXPECT_EQ(env.value(QStringLiteral("p2_id")).toString(), QStringLiteral("3000"));
    EXPECT_TRUE(env.value(QStringLiteral("os")).toString().startsWith(QStringLiteral("osx")));
    EXPECT_FALSE(settings.contains(QStringLiteral("bitstream")));
    EXPECT_TRUE(settings.value(QStringLiteral("adaptive_bitstream")).toBool());
    EXPECT_TRUE(settings.value(QStringLiteral("mute")).toBool());
    EXPECT_EQ(settings.value(QStringLiteral("volume_left")).toInt(), 0);
    EXPECT_EQ(settings.value(QStringLiteral("codec_type")).toInt(), pwc->krelCodecType());
    // The view has to fit the decoder: codec_type 0 goes with the software view and other values
    // with the hardware view. The test follows the configured type instead of assuming one.
    EXPECT_EQ(pwc->movieView(), pwc->krelCodecType() == 0 ? pwc->softDecodeMovieView() : pwc->hardDecodeMovieView());
    EXPECT_TRUE(settings.value(QStringLiteral("skip_titles")).toBool());  // absent default: skip

    // H265 streams decode in software, on the software view.
    pwc->setHasSelectedH265(true);
    const QVariantMap h265 = pwc->appinfoDic().value(QStringLiteral("settings")).toMap();
    EXPECT_EQ(h265.value(QStringLiteral("codec_type")).toInt(), 0);
    EXPECT_EQ(pwc->movieView(), pwc->softDecodeMovieView());
}

TEST_F(PlayerWindowControllerTest, LoginDictionaryFollowsTheMembership) {
    struct Row {
        const char* status;
        const char* type;
        int userType;
    };
    // With status "1", types "1" and "4" give user type 1, type "3" gives 2 and type "2" gives 0.
    // The row with status "2" and type "9" gives 2 as well.
    const Row rows[] = {{"1", "4", 1}, {"1", "1", 1}, {"1", "3", 2}, {"2", "9", 2}, {"1", "2", 0}};
    for (const Row& row : rows) {
        auto user = std::make_shared<CurrentUserInfo>();
        user->setIsMember(true);
        user->setVipStatus(QString::fromLatin1(row.status));
        user->setVipType(QString::fromLatin1(row.type));
        user->setUserId(QStringLiteral("u1"));
        user->setAuthcookie(QStringLiteral("cookie"));
        setCurrentUser(user);
        // The sign-in flag is a global apart from the user object, and both are set here before
        // the dictionary is asked for.
        isSignedIn.store(true);
        const QVariantMap login = pwc->krelLoginUserInfo();
        EXPECT_EQ(login.value(QStringLiteral("user_type")).toInt(), row.userType) << row.status << "/" << row.type;
        EXPECT_TRUE(login.value(QStringLiteral("is_login")).toBool());
        // Stays true even in the row whose user type is 0: it follows setIsMember() and not the
        // status and type.
        EXPECT_TRUE(login.value(QStringLiteral("is_member")).toBool());
        EXPECT_EQ(login.value(QStringLiteral("passport_id")).toString(), QStringLiteral("u1"));
        EXPECT_EQ(login.value(QStringLiteral("passport_cookie")).toString(), QStringLiteral("cookie"));
    }
    // Puts both globals back to nobody signed in. The checks below need that state, and so do
    // tests that run later in the same process.
    isSignedIn.store(false);
    setCurrentUser(nullptr);
    const QVariantMap anonymous = pwc->krelLoginUserInfo();
    EXPECT_FALSE(anonymous.value(QStringLiteral("is_login")).toBool());
    EXPECT_EQ(anonymous.value(QStringLiteral("user_type")).toInt(), 0);
    EXPECT_EQ(anonymous.value(QStringLiteral("passport_id")), QVariant(QString()));
    EXPECT_EQ(anonymous.value(QStringLiteral("passport_cookie")), QVariant(QString()));
}

} // namespace
