// The player instances over libmpv, playing the generated clips for real
// (without video or audio output, as the tests run offscreen).
#include "engines/krelsdk/KrelPlayer.h"
#include "engines/krelsdk/MpvLibrary.h"

#include "tests/support/Catalogue.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/SimAdModule.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// An upper limit in milliseconds, not a delay: a wait ends as soon as its condition holds, so a
// generous value costs time just when something fails.
constexpr int kWaitMs = 10000;

QString clip(const QString& name) {
    return QDir(ServiceSimulator::defaultClipsDir()).filePath(name);
}

// Type 6 plays a file from disk. The default of -1 asks for no particular position and playback
// then begins at 0, while 1500 begins 1.5 seconds in.
QVariantMap localMovie(const QString& path, qint64 startMs = -1) {
    return {{QStringLiteral("type"), 6}, {QStringLiteral("filename"), path},
            {QStringLiteral("uuid"), QStringLiteral("device")}, {QStringLiteral("start_time"), startMs}};
}

// Type 1 names a movie by its ids and leaves the stream address to a look-up, so a test needs
// startService() or its own resolver first. The "uuid" value turns up again as a parameter of the
// look-up request.
QVariantMap onlineMovie(const QString& tvId, const QString& vid) {
    return {{QStringLiteral("type"), 1},          {QStringLiteral("tvid"), tvId},
            {QStringLiteral("vid"), vid},         {QStringLiteral("album_id"), QStringLiteral("1")},
            {QStringLiteral("start_time"), -1},   {QStringLiteral("is_member"), false},
            {QStringLiteral("uuid"), QStringLiteral("device")}};
}

QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Packs both states the way GetState() reports them: the movie state in the low 16 bits, the core
// state above. State 16 with core state 2 gives 2 * 65536 + 16 = 131088. A plain 0 is what
// GetState() returns when there is no instance.
quint32 stateWord(int state, int core) {
    return quint32(state) | (quint32(core) << 16);
}

// Records every callback as a short text, in order.
class Recorder : public KrelPlayerProtocol {
public:
    // Without a player the recorder just listens; with one it also queries the player from inside
    // the advertisement callback.
    explicit Recorder(KrelPlayer* player = nullptr) : m_player(player) {}

    // Called after the event has been stored and with m_mutex released, so it may read the events
    // or call into the player. The member itself is not guarded: set it while no callback can be
    // running.
    std::function<void(const QString&)> hook;  // runs on the callback's thread

    QStringList events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // The events whose text starts with one of `prefixes`.
    QStringList only(const QStringList& prefixes) const {
        // Works on one snapshot, so events arriving meanwhile cannot disturb the result. The inner
        // break keeps an event that matches two prefixes from being listed twice.
        QStringList out;
        for (const QString& e : events()) {
            for (const QString& p : prefixes) {
                if (e.startsWith(p)) {
                    out << e;
                    break;
                }
            }
        }
        return out;
    }
    // Compares the whole text, so "state:1" does not count "state:16" or "state:128".
    int count(const QString& event) const { return int(events().count(event)); }
    // Counts from the recorder's beginning, not from the moment of the call. An event that has
    // come before satisfies the wait at once, so waiting for a repeat needs `times` set to 2 or
    // more.
    bool waitFor(const QString& event, int times = 1) const {
        return ::waitFor([&] { return count(event) >= times; }, kWaitMs);
    }
    int onMainThread() const { return m_onMain; }
    qint64 lastSeek() const { return m_lastSeek; }
    int adRemaining() const { return m_adRemaining; }
    QString adClick() const {
        std::lock_guard lock(m_mutex);
        return m_adClick;
    }

    void OnPlayerStateChanged(int state) override { add(QStringLiteral("state:%1").arg(state)); }
    void OnCorePlayerStateChanged(int core) override { add(QStringLiteral("core:%1").arg(core)); }
    void OnWaiting(bool waiting) override { add(waiting ? QStringLiteral("wait:1") : QStringLiteral("wait:0")); }
    void OnSeekSuccess(qint64 positionMs) override {
        // Stored before the event is added, so a test that has waited for "seek" reads the
        // position belonging to it.
        m_lastSeek = positionMs;
        add(QStringLiteral("seek"));
    }
    void OnCuePoint(int) override {}
    void OnStateChanged(int from, int to) override { add(QStringLiteral("from:%1:%2").arg(from).arg(to)); }
    void OnVideoRenderAreaChanged(int x, int y, int w, int h) override {
        add(QStringLiteral("area:%1,%2,%3,%4").arg(x).arg(y).arg(w).arg(h));
    }
    void OnBitStreamChanging(int from, int to, int) override { add(QStringLiteral("bs-changing:%1:%2").arg(from).arg(to)); }
    void OnBitStreamChanged(int from, int to) override { add(QStringLiteral("bs-changed:%1:%2").arg(from).arg(to)); }
    void OnError(const QVariantMap& error) override {
        // The text ends in the service's own code, as in "error:1002:A00001". A failure without
        // such a code ends in the bare colon, "error:1001:".
        add(QStringLiteral("error:%1:%2").arg(error.value(QStringLiteral("krel_error_code")).toInt())
                .arg(error.value(QStringLiteral("server_code")).toString()));
    }
    void OnPlayerStart() override { add(QStringLiteral("start")); }
    void OnAdCallBack(int type, void* param1, void* param2) override {
        // The type decides what the untyped pointers mean: for 4 the first is a JSON text, for 0
        // both point to an int. Casting before the type is known would misread memory, so other
        // types are dropped. From the JSON just the first "pause_ad" entry is recorded.
        if (type == 4) {
            const QJsonObject ad = QJsonDocument::fromJson(static_cast<const char*>(param1))
                                       .object().value("pause_ad").toArray().first().toObject();
            add(QStringLiteral("pausead:%1:%2").arg(ad.value("ad_id").toInteger()).arg(ad.value("url").toString()));
            return;
        }
        if (type != 0) {
            return;
        }
        const int event = *static_cast<int*>(param1);
        if (event == 1 && m_player) {
            // As the player window does: ask at once, on this thread.
            int remaining = 0;
            // Calling back into the player from its own callback also shows that the engine does
            // not hold a lock these commands need; if it did, the test would hang here. Command 0
            // fills in the time left, command 3 the click address, with the buffer's size passed
            // in `size`.
            m_player->excuteAdCommand(0, &remaining, nullptr);
            m_adRemaining = remaining;
            char url[1024] = {};
            int size = sizeof(url);
            m_player->excuteAdCommand(3, url, &size);
            // Taken after both commands, so the recorder's lock is not held while the engine runs.
            // It ends with this block, before add() locks the same non-recursive mutex.
            std::lock_guard lock(m_mutex);
            m_adClick = QString::fromUtf8(url);
        }
        // Added last, so a test that waits for "ad:1:0" finds the time left and the address
        // already in place.
        add(QStringLiteral("ad:%1:%2").arg(event).arg(*static_cast<int*>(param2)));
    }
    void onSendPingBack(int kind, qint64) override { add(QStringLiteral("ping:%1").arg(kind)); }
    void OnTryAndSee(int kind, qint64 a, qint64 b, const char* json) override {
        add(QStringLiteral("preview:%1:%2:%3:%4").arg(kind).arg(a).arg(b).arg(QString::fromUtf8(json)));
    }
    void onSubtitle(const char* text, int flag) override {
        // A flag of 0 means there is no line to show, and the text is then not read. It is
        // recorded as a bare "sub:".
        add(QStringLiteral("sub:%1").arg(flag ? QString::fromUtf8(text) : QString()));
    }

private:
    // Stores the event, then counts the thread, then runs the hook, in that order. A waiting test
    // can therefore wake up while the hook for that very event is still running.
    void add(const QString& event) {
        {
            // The inner scope releases the mutex before the hook runs. A hook that reads events()
            // would otherwise lock it twice on one thread.
            std::lock_guard lock(m_mutex);
            m_events << event;
        }
        // Counts callbacks that arrive on the application's main thread; the playback fixture
        // expects none by the end of a test.
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++m_onMain;
        }
        if (hook) {
            hook(event);
        }
    }

    KrelPlayer* m_player;
    mutable std::mutex m_mutex;
    QStringList m_events;
    QString m_adClick;
    // These three are written on the callback's thread and read by the test, hence atomic. The
    // texts need the mutex instead.
    std::atomic<int> m_onMain{0};
    std::atomic<qint64> m_lastSeek{-1};
    std::atomic<int> m_adRemaining{-1};
};

// The prefixes whose order the tests compare exactly. Events such as "from:", "ping:", "sub:" and
// "preview:" are left out and checked separately. "pausead:" is left out too, since matching is by
// the start of the text and "ad:" does not match it.
const QStringList kFlow = {QStringLiteral("state:"), QStringLiteral("core:"), QStringLiteral("wait:"),
                           QStringLiteral("start"),  QStringLiteral("seek"),  QStringLiteral("ad:"),
                           QStringLiteral("bs-"),    QStringLiteral("error:")};

class KrelPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing clip fails here with a clear cause, instead of as a timeout in some later
        // wait.
        ASSERT_TRUE(QFile::exists(clip(QStringLiteral("clip-a-1.mp4"))));
        m_player.Initialize({}, &m_recorder);
        ASSERT_EQ(m_player.GetState(), stateWord(KrelPlayer::kStateIdle, KrelPlayer::kCoreStopped));
    }
    void TearDown() override {
        // Comes first so that the callbacks have stopped before the resolver and the host, which
        // are shared by the whole process, are reset and before the thread count is read.
        m_player.Release();
        KrelPlayer::setStreamResolver({});
        KrelPlayer::setVideoInfoHost(QString());
        // Callbacks arrive on the engine's thread only.
        EXPECT_EQ(m_recorder.onMainThread(), 0);
    }

    // Starts the simulator and points the engine's look-ups at it.
    void startService() {
        // Needed before an online movie is prepared, because the address of the simulator is known
        // only once it runs.
        ASSERT_TRUE(m_sim.start());
        KrelPlayer::setVideoInfoHost(m_sim.baseUrl());
    }
    QJsonObject firstEpisode() const {
        return m_sim.catalogue().value("albums").toArray().first().toObject().value("episodes").toArray().first().toObject();
    }

    // Waits for the first "state:2" and the first "start" on the recorder, so it suits the first
    // movie of a test; later ones need waits with a count. A failed ASSERT leaves this helper,
    // while the calling test goes on.
    void prepareAndStart(const QVariantMap& movie) {
        m_player.PrepareMovie(movie);
        ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("state:2"))) << m_recorder.events().join(' ').toStdString();
        m_player.SetWindow(view());
        m_player.Start();
        ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("start"))) << m_recorder.events().join(' ').toStdString();
    }
    // Made when needed: Qt warns about every OpenGL widget made offscreen.
    KrelPlayerView* view() {
        if (!m_view) {
            m_view = std::make_unique<KrelPlayerView>();
        }
        return m_view.get();
    }

    KrelPlayer m_player;
    // Declared after the player, so it is destroyed before it. That is harmless because TearDown()
    // has released the instance by then and no callback can reach the recorder.
    Recorder m_recorder{&m_player};
    std::unique_ptr<KrelPlayerView> m_view;
    ServiceSimulator m_sim;
};

TEST_F(KrelPlaybackTest, LocalClipPreparesPlaysPausesSeeksAndCompletes) {
    m_player.PrepareMovie(localMovie(clip(QStringLiteral("clip-a-1.mp4"))));
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("state:2")));
    EXPECT_EQ(m_player.GetState(), stateWord(KrelPlayer::kStatePrepared, KrelPlayer::kCoreStopped));
    // The clip runs for about four seconds; the margin allows for the container's rounding.
    EXPECT_NEAR(m_player.GetDuration(), 4000, 150);
    EXPECT_EQ(m_player.GetCurrentPlayerTime(), 0);
    // A local file has neither a choice of streams nor a reply from the service, so both stay
    // empty.
    EXPECT_TRUE(m_player.GetBitStreams({}).isEmpty());
    EXPECT_TRUE(m_player.GetMovieJSON().isEmpty());

    m_player.SetWindow(view());
    EXPECT_FALSE(view()->isRendering());  // no display, no video output
    m_player.Start();
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("start")));
    m_player.Pause(true);
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("core:2")));
    EXPECT_EQ(m_player.GetState(), stateWord(KrelPlayer::kStateMoviePlaying, KrelPlayer::kCorePaused));
    m_player.Resume();
    // The second "core:1": the first came when playback started.
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("core:1"), 2));

    // Near the end, so that completion comes soon.
    m_player.SeekTo(3600);
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("seek")));
    EXPECT_NEAR(double(m_recorder.lastSeek()), 3600, 60);
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("state:128")));
    EXPECT_EQ(m_player.GetState(), stateWord(KrelPlayer::kStateEnded, KrelPlayer::kCoreStopped));
    // Once ended, the position reports the full length instead of falling back to 0.
    EXPECT_EQ(m_player.GetCurrentPlayerTime(), m_player.GetDuration());

    // After the end a seek plays the movie again from there.
    m_player.SeekTo(3700);
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("state:128"), 2));

    // The replay differs from a normal start in two ways: "core:1" and "state:16" come before its
    // "wait:0", and there is no second "start". A change in the order of the engine's reports
    // shows up here first.
    const QStringList expected = {
        "wait:1", "wait:0", "state:2",                          // prepared
        "core:1", "state:16", "start",                          // playing
        "core:2", "core:1",                                     // paused, resumed
        "wait:1", "wait:0", "seek",                             // seek
        "state:32", "core:3", "state:128",                      // completed, ended
        "wait:1", "core:1", "state:16", "wait:0", "seek",       // replay
        "state:32", "core:3", "state:128",
    };
    EXPECT_EQ(m_recorder.only(kFlow), expected) << m_recorder.events().join(' ').toStdString();
    // Once, although "state:16" came twice: the replay enters it from the ended state, not from
    // the prepared one.
    EXPECT_EQ(m_recorder.count(QStringLiteral("from:2:16")), 1);
    EXPECT_EQ(m_recorder.count(QStringLiteral("ping:1")), 1);
    EXPECT_EQ(m_recorder.count(QStringLiteral("ping:4")), 1);
}

TEST_F(KrelPlaybackTest, NextMovieFollowsTheCompletedOne) {
    // Starts half a second in, so that the position check after it shows the start time being
    // used.
    prepareAndStart(localMovie(clip(QStringLiteral("clip-a-1.mp4")), 500));
    EXPECT_GE(m_player.GetCurrentPlayerTime(), 500);
    m_player.SetNextMovie(localMovie(clip(QStringLiteral("clip-b-4.mp4"))));
    m_player.SeekTo(3700);
    // The first "state:2" belongs to the first movie. This one comes without a PrepareMovie()
    // call, as the engine prepares the queued movie when the current one completes.
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("state:2"), 2)) << m_recorder.events().join(' ').toStdString();

    EXPECT_EQ(m_player.GetState(), stateWord(KrelPlayer::kStatePrepared, KrelPlayer::kCoreStopped));
    EXPECT_LT(m_player.GetCurrentPlayerTime(), 100);
    EXPECT_EQ(m_player.GetVideoInfo().width, 640);  // the next clip, not the first
    // The queued movie is prepared but does not play by itself; it takes a second Start().
    m_player.Start();
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("start"), 2));
    m_player.Stop();
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("state:128")));

    // No "state:128" appears between the two movies: completion leads straight into the next
    // opening. The single one at the end comes from Stop(), which also skips "state:32", since
    // that movie was cut short.
    const QStringList expected = {
        "wait:1", "wait:0", "state:2", "core:1", "state:16", "start",
        "wait:1", "wait:0", "seek",
        "state:32", "core:3", "wait:1", "wait:0", "state:2",  // the next movie, prepared
        "core:1", "state:16", "start",
        "core:3", "state:128",                              // stopped
    };
    EXPECT_EQ(m_recorder.only(kFlow), expected) << m_recorder.events().join(' ').toStdString();
    EXPECT_EQ(m_player.GetState(), stateWord(KrelPlayer::kStateEnded, KrelPlayer::kCoreStopped));
}

TEST_F(KrelPlaybackTest, PreparingAnotherMovieWhilePlayingStartsOver) {
    prepareAndStart(localMovie(clip(QStringLiteral("clip-a-1.mp4"))));
    m_player.PrepareMovie(localMovie(clip(QStringLiteral("clip-b-4.mp4")), 1000));
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("state:2"), 2));
    EXPECT_EQ(m_player.GetVideoInfo().width, 640);
    EXPECT_NEAR(m_player.GetCurrentPlayerTime(), 1000, 60);
    // Replacing a playing movie stops the core and passes through "state:1" before the new
    // opening. It reports neither completion nor an end.
    const QStringList expected = {"wait:1", "wait:0", "state:2", "core:1", "state:16", "start",
                                  "core:3", "state:1", "wait:1", "wait:0", "state:2"};
    EXPECT_EQ(m_recorder.only(kFlow), expected) << m_recorder.events().join(' ').toStdString();
}

TEST_F(KrelPlaybackTest, OnlineMovieResolvesThroughTheServiceAndSwitchesBitStreamInPlace) {
    startService();
    const QJsonObject episode = firstEpisode();
    const QString tvId = Catalogue::idText(episode.value("tvId"));
    const QString vid = episode.value("vid").toString();
    prepareAndStart(onlineMovie(tvId, vid));

    // One look-up serves the whole test so far; preparing must not ask the service twice.
    EXPECT_EQ(m_sim.requestsTo(QStringLiteral("/m/") + tvId + QLatin1Char('/') + vid + QLatin1Char('/')).size(), 1u);
    EXPECT_EQ(m_player.GetBitStreams({{QStringLiteral("lang"), m_player.GetCurrentAudioTrack()}, {QStringLiteral("type"), 0}}),
              (QList<int>{1, 2, 4}));
    EXPECT_EQ(m_player.GetCurrentBitStream(), 2);  // the service's own choice
    EXPECT_EQ(m_player.GetVideoInfo().width, 320);
    const QVariantMap data = m_player.GetMovieJSON().value(QStringLiteral("data")).toMap();
    EXPECT_EQ(Catalogue::idText(QJsonValue::fromVariant(data.value(QStringLiteral("tvId")))), tvId);
    EXPECT_TRUE(data.contains(QStringLiteral("vp")));

    m_player.Pause(true);
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("core:2")));
    m_player.SeekTo(2000);
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("seek")));
    // Taken while paused, so the position cannot move on by itself and any difference after the
    // switch is the switch's doing.
    const int before = m_player.GetCurrentPlayerTime();

    m_player.SwitchBitStream(4);
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("bs-changed:2:4"))) << m_recorder.events().join(' ').toStdString();
    EXPECT_EQ(m_player.GetCurrentBitStream(), 4);
    EXPECT_NEAR(m_player.GetCurrentPlayerTime(), before, 80);
    EXPECT_EQ(m_player.GetVideoInfo().width, 640);
    // The pause survives the change of stream; a switch that started playback again would show
    // here.
    EXPECT_EQ(m_player.GetState(), stateWord(KrelPlayer::kStateMoviePlaying, KrelPlayer::kCorePaused));
    bool fetched = false;
    for (const SimRequest& r : m_sim.requestsTo(QStringLiteral("/clips/"))) {
        // The clip files carry the stream number before the extension, so this proves that stream
        // 4 was really fetched and not merely reported.
        fetched = fetched || r.path.endsWith(QStringLiteral("-4.mp4"));
    }
    EXPECT_TRUE(fetched);

    // A stream the movie does not have changes nothing.
    m_player.SwitchBitStream(17);
    EXPECT_EQ(m_player.GetCurrentBitStream(), 4);

    // Cuts the flow from the start of the switch to its end. The exact match shows that a switch
    // reports no change of state, and that the request for the missing stream 17 had reported
    // nothing by then.
    const QStringList tail = m_recorder.only(kFlow).mid(m_recorder.only(kFlow).indexOf(QStringLiteral("bs-changing:2:4")));
    EXPECT_EQ(tail, (QStringList{"bs-changing:2:4", "wait:1", "wait:0", "bs-changed:2:4"}));
}

TEST_F(KrelPlaybackTest, SettingsChooseTheStreamAndSkipOpeningAndEnding) {
    startService();
    const QJsonObject episode = firstEpisode();
    const QString tvId = Catalogue::idText(episode.value("tvId"));
    const QString vid = episode.value("vid").toString();
    QJsonArray streams;
    for (int bs : Catalogue::kBitStreams) {
        // The catalogue keys its clips by the stream number as text, so number 4 is looked up as
        // "4".
        streams.append(QJsonObject{{"bid", bs}, {"url", episode.value("clips").toObject().value(QString::number(bs))}});
    }
    // The opening ends at 2 s (a text), the ending starts at 1 s (a number): playing
    // from the end of the opening is already in the ending.
    const QJsonObject data{{"url", episode.value("clip")}, {"streams", streams}, {"vp", QJsonObject{{"bt", "2"}, {"et", 1}}}};
    // Replaces the service's normal answer for this one path, so that the opening and ending marks
    // are known values.
    m_sim.setReply("GET", "/m/" + tvId + "/" + vid + "/",
                   SimReply::scriptAssigned("ipadUrl", QJsonObject{{"code", "A00000"}, {"data", data}}));
    // Initializes a second time, replacing the plain instance from SetUp() with one that carries
    // settings. With adaptive choice off, stream 4 must win over the service's own choice.
    m_player.Initialize({{QStringLiteral("settings"),
                          QVariantMap{{QStringLiteral("bitstream"), 4u}, {QStringLiteral("adaptive_bitstream"), false},
                                      {QStringLiteral("skip_titles"), true}, {QStringLiteral("skip_trailer"), true}}}},
                        &m_recorder);

    m_player.PrepareMovie(onlineMovie(tvId, vid));
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("state:2")));
    EXPECT_EQ(m_player.GetCurrentBitStream(), 4);
    // No start time was asked for, so the skipped opening decides: "bt" of 2 seconds becomes a
    // position of 2000 ms.
    EXPECT_NEAR(m_player.GetCurrentPlayerTime(), 2000, 60);
    // The reply is handed on as it came: the mark is still the text "2", although the engine has
    // used it as a number.
    EXPECT_EQ(m_player.GetMovieJSON().value(QStringLiteral("data")).toMap().value(QStringLiteral("vp")).toMap().value(
                  QStringLiteral("bt")), QVariant(QStringLiteral("2")));

    // Begins before Start(), so it includes the whole way to completion. Playing out the clip from
    // 2 s to its end at about 4 s would take some two seconds, well over the limit below.
    QElapsedTimer clock;
    clock.start();
    m_player.Start();
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("state:32")));
    // At once, not after the two seconds of the clip that are left.
    EXPECT_LT(clock.elapsed(), 1500);
}

TEST_F(KrelPlaybackTest, PreRollNamedByTheServicePlaysFirstWithAdvertisementCallbacks) {
    startService();
    const QJsonObject episode = firstEpisode();
    const QString tvId = Catalogue::idText(episode.value("tvId"));
    const QString vid = episode.value("vid").toString();
    const QString base = m_sim.baseUrl();
    QJsonArray streams;
    for (int bs : Catalogue::kBitStreams) {
        streams.append(QJsonObject{{"bid", bs}, {"url", episode.value("clips").toObject().value(QString::number(bs))}});
    }
    // Each case lists the complete flow up to "start". The working advertisement adds "state:8"
    // and its own begin and end events before the movie's "state:16"; the broken one goes from
    // "core:1" to "state:16" directly.
    struct Case {
        const char* name;
        QString adClip;
        QStringList flow;
    } cases[] = {
        {"advertisement", base + "/clips/clip-b-1.mp4",
         {"wait:1", "wait:0", "state:2", "core:1", "state:8", "ad:1:0", "ad:0:0", "wait:1", "wait:0", "state:16", "start"}},
        // One that cannot be fetched never keeps the movie from playing.
        {"broken advertisement", base + "/clips/no-such-ad.mp4",
         {"wait:1", "wait:0", "state:2", "core:1", "state:16", "start"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The duration of 600 is the upper bound for the time left that the recorder asks for when
        // the advertisement begins.
        const QJsonObject preroll{{"url", c.adClip}, {"duration", 600}, {"click_through_url", base + "/shop"}};
        const QJsonObject data{{"url", episode.value("clip")}, {"streams", streams}, {"preroll", preroll}};
        m_sim.setReply("GET", "/m/" + tvId + "/" + vid + "/",
                       SimReply::scriptAssigned("ipadUrl", QJsonObject{{"code", "A00000"}, {"data", data}}));
        // A new recorder per case, so waits and flows start from nothing. The instance reports to
        // it by pointer, which is why Release() has to come before the end of the loop body.
        Recorder recorder(&m_player);
        m_player.Initialize({}, &recorder);
        m_player.PrepareMovie(onlineMovie(tvId, vid));
        ASSERT_TRUE(recorder.waitFor(QStringLiteral("state:2"))) << recorder.events().join(' ').toStdString();
        m_player.Start();
        ASSERT_TRUE(recorder.waitFor(QStringLiteral("start"))) << recorder.events().join(' ').toStdString();

        EXPECT_EQ(recorder.only(kFlow), c.flow) << recorder.events().join(' ').toStdString();
        if (c.flow.contains(QStringLiteral("ad:1:0"))) {
            EXPECT_GT(recorder.adRemaining(), 0);
            EXPECT_LE(recorder.adRemaining(), 600);
            EXPECT_EQ(recorder.adClick(), base + "/shop");
        }
        EXPECT_EQ(m_player.GetVideoInfo().width, 320);  // the movie now, not the advertisement
        // No advertisement plays any more: nothing to count down.
        int remaining = -1;
        // Preset to -1, so reading 0 afterwards proves that the command wrote its answer.
        m_player.excuteAdCommand(0, &remaining, nullptr);
        EXPECT_EQ(remaining, 0);
        m_player.Release();
    }
}

// The series' first paid episode, seven minutes long.
TEST_F(KrelPlaybackTest, APaidMovieOfTheServiceHoldsAtItsFreePreviewsEndUnlessTheViewerMayWatchItAll) {
    startService();
    QJsonObject episode;
    for (const QJsonValue& e : m_sim.catalogue().value("albums").toArray().first().toObject().value("episodes").toArray()) {
        // Keeps the first paid episode: once one is found, the isEmpty() test stops later ones
        // from replacing it.
        if (episode.isEmpty() && e.toObject().value("isPurchase").toBool()) episode = e.toObject();
    }
    ASSERT_FALSE(episode.isEmpty());
    const QString tvId = Catalogue::idText(episode.value("tvId"));
    const QString vid = episode.value("vid").toString();
    const qint64 end = Catalogue::kPreviewMs;
    QVariantMap movie = onlineMovie(tvId, vid);
    // Begins 600 ms before the preview's end, so a movie of several minutes reaches the limit
    // almost at once.
    movie.insert(QStringLiteral("start_time"), end - 600);
    prepareAndStart(movie);
    // The expected text follows OnTryAndSee()'s arguments: kind 1, preview from 0 to the end mark
    // in milliseconds, then the JSON.
    const QString report = QStringLiteral("preview:1:0:%1:{\"data\":{\"tip_type\":\"1\"}}").arg(end);
    const QStringList events = m_recorder.events();
    ASSERT_TRUE(events.contains(report)) << events.join(' ').toStdString();
    // The limit is announced before the movie counts as prepared, so a client knows it before
    // playback can start.
    EXPECT_LT(events.indexOf(report), events.indexOf(QStringLiteral("state:2")));
    // The device asks; signed out, no cookie goes.
    const std::vector<SimRequest> asked = m_sim.requestsTo(QStringLiteral("/m/") + tvId + QLatin1Char('/'));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.back().params.value(QStringLiteral("uuid")), QStringLiteral("device"));
    EXPECT_FALSE(asked.back().headers.contains(QStringLiteral("cookie")));

    // It plays to the preview's end and holds there, still the movie.
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("core:2"))) << m_recorder.events().join(' ').toStdString();
    EXPECT_EQ(m_player.GetState(), stateWord(KrelPlayer::kStateMoviePlaying, KrelPlayer::kCorePaused));
    EXPECT_GE(m_player.GetCurrentPlayerTime(), end);
    // The hold takes effect at the mark or shortly after it, not on an exact frame; half a second
    // is the most allowed.
    EXPECT_LT(m_player.GetCurrentPlayerTime(), end + 500);
    // Neither playing on nor a seek beyond goes past it; a seek before it plays up to it again.
    m_player.Resume();
    m_player.SeekTo(end + 30000);
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("seek")));
    // The seek asked for 30 seconds beyond the mark and must have been brought back to it.
    EXPECT_LE(m_recorder.lastSeek(), end);
    // Still the one "core:1" from the start: Resume() at the mark did not set the movie going.
    EXPECT_EQ(m_recorder.count(QStringLiteral("core:1")), 1);
    m_player.SeekTo(end - 400);
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("seek"), 2));
    // The seek back leaves the movie paused, so this call is what brings the second "core:1"
    // before the second hold.
    m_player.Resume();
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("core:2"), 2)) << m_recorder.events().join(' ').toStdString();
    EXPECT_EQ(m_recorder.count(QStringLiteral("core:1")), 2);

    // A member's cookie goes with the request, and the whole movie plays past that point.
    m_player.Login({{QStringLiteral("is_login"), true}, {QStringLiteral("is_member"), true},
                    {QStringLiteral("passport_id"), QStringLiteral("1001")},
                    {QStringLiteral("passport_cookie"), QStringLiteral("cookie-demo")}});
    // Counted before the movie is prepared again. An unchanged number at the end means a member
    // gets no preview report.
    const int reports = int(m_recorder.only({QStringLiteral("preview:")}).size());
    m_player.PrepareMovie(movie);
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("state:2"), 2)) << m_recorder.events().join(' ').toStdString();
    m_player.Start();
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("start"), 2)) << m_recorder.events().join(' ').toStdString();
    EXPECT_EQ(m_sim.requestsTo(QStringLiteral("/m/") + tvId + QLatin1Char('/')).back().headers.value(QStringLiteral("cookie")),
              QStringLiteral("P00001=cookie-demo"));
    // Waits for a position clearly past the mark, more than a preview's hold could reach by a
    // rounding error alone.
    ASSERT_TRUE(::waitFor([&] { return m_player.GetCurrentPlayerTime() > end + 300; }, kWaitMs));
    EXPECT_EQ(m_recorder.only({QStringLiteral("preview:")}).size(), reports);
    EXPECT_EQ(m_player.GetState(), stateWord(KrelPlayer::kStateMoviePlaying, KrelPlayer::kCorePlaying));
}

TEST_F(KrelPlaybackTest, PauseAdvertisementOfferedWhenTheUserPauses) {
    startService();
    const QJsonObject episode = firstEpisode();
    // The offer comes from the service, so this needs an online movie that is actually playing.
    prepareAndStart(onlineMovie(Catalogue::idText(episode.value("tvId")), episode.value("vid").toString()));
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("start"))) << m_recorder.events().join(' ').toStdString();
    m_player.Pause(false);  // the system's pause offers nothing
    m_player.Resume();
    m_player.Pause(true);
    // The whole text is compared, so both the advertisement's id and its picture address must come
    // through the JSON unharmed.
    const QString offered = QStringLiteral("pausead:%1:%2/ads/pause.png").arg(SimAds::kPauseAdId).arg(m_sim.baseUrl());
    ASSERT_TRUE(m_recorder.waitFor(offered)) << m_recorder.events().join(' ').toStdString();
    // Going on with the movie closes the offer, reported as event 0 with 1 as second value; the
    // end of a pre-roll carries 0 there.
    m_player.Resume();
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("ad:0:1"))) << m_recorder.events().join(' ').toStdString();
    // One offer for two pauses shows that the pause with `false` was passed over.
    EXPECT_EQ(m_recorder.events().filter(QStringLiteral("pausead:")).size(), 1);
    EXPECT_EQ(m_recorder.events().count(QStringLiteral("ad:0:1")), 1);
}

TEST_F(KrelPlaybackTest, FailuresEndInTheErrorStateWithTheirCode) {
    startService();
    const QJsonObject episode = firstEpisode();
    const QString tvId = Catalogue::idText(episode.value("tvId"));
    const QString vid = episode.value("vid").toString();
    // The codes tell the stages apart: 1004 for a movie refused by its description, 1001 for no
    // answer, 1002 for an answer that is itself an error, 2001 for a stream or file that does not
    // open.
    struct Case {
        const char* name;
        QVariantMap movie;
        QString host;            // empty: the simulator
        QString brokenReplyFor;  // a reply whose stream cannot be fetched
        QString error;
    } cases[] = {
        {"unknown video", onlineMovie(QStringLiteral("999"), QStringLiteral("0f")), {}, {},
         QStringLiteral("error:1002:A00001")},
        {"service unreachable", onlineMovie(tvId, vid), QStringLiteral("http://127.0.0.1:1"), {}, QStringLiteral("error:1001:")},
        {"stream missing", onlineMovie(tvId, vid), {}, QStringLiteral("/m/") + tvId + "/" + vid + "/",
         QStringLiteral("error:2001:")},
        {"ids that would change the path", onlineMovie(QStringLiteral("../m"), vid), {}, {}, QStringLiteral("error:1004:")},
        {"missing file", localMovie(clip(QStringLiteral("no-such-clip.mp4"))), {}, {}, QStringLiteral("error:2001:")},
        {"unknown type", {{QStringLiteral("type"), 3}, {QStringLiteral("filename"), clip(QStringLiteral("clip-a-1.mp4"))}},
         {}, {}, QStringLiteral("error:1004:")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KrelPlayer::setVideoInfoHost(c.host.isEmpty() ? m_sim.baseUrl() : c.host);
        // Drops the reply of an earlier case, which would otherwise still answer for the same
        // path.
        m_sim.clearReplies();
        if (!c.brokenReplyFor.isEmpty()) {
            const QJsonObject data{{"url", m_sim.baseUrl() + "/clips/no-such-clip.mp4"}};
            m_sim.setReply("GET", c.brokenReplyFor, SimReply::scriptAssigned("ipadUrl", QJsonObject{{"code", "A00000"}, {"data", data}}));
        }
        Recorder recorder;
        m_player.Initialize({}, &recorder);
        m_player.PrepareMovie(c.movie);
        // The error is the last report of a failure, after the state.
        ASSERT_TRUE(recorder.waitFor(c.error)) << recorder.events().join(' ').toStdString();
        // The exact flow shows that even a refused movie reports its wait as over, so a client's
        // waiting sign does not stay up.
        EXPECT_EQ(recorder.only(kFlow), (QStringList{"wait:1", "wait:0", "state:64", c.error}))
            << recorder.events().join(' ').toStdString();
        EXPECT_EQ(m_player.GetState(), stateWord(KrelPlayer::kStateError, KrelPlayer::kCoreStopped));
        // The callback that delivered the error may still be running; this waits for it before the
        // recorder goes away.
        m_player.Release();
    }
    // The id holding ".." must be turned down before a request is built, so no request the
    // simulator saw may contain it.
    for (const SimRequest& r : m_sim.requests()) {
        EXPECT_FALSE(r.path.contains(QStringLiteral(".."))) << r.path.toStdString();
    }
}

TEST_F(KrelPlaybackTest, ExternalSubtitleLinesArriveThroughTheCallback) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString srt = dir.filePath(QStringLiteral("clip.srt"));
    QFile file(srt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One line, shown from 0.2 s to 3 s, written as the UTF-8 bytes of the text expected further
    // down. The file is closed before loading so that the text is on disk.
    file.write("1\n00:00:00,200 --> 00:00:03,000\n\xE5\xAD\x97\xE5\xB9\x95\xE4\xB8\x80\xE8\xA1\x8C\n\n");
    file.close();

    prepareAndStart(localMovie(clip(QStringLiteral("clip-a-1.mp4"))));
    m_player.LoadSubtitle(dir.filePath(QStringLiteral("missing.srt")));  // ignored
    m_player.LoadSubtitle(srt);
    ASSERT_TRUE(m_recorder.waitFor(QString::fromUtf8("sub:字幕一行"))) << m_recorder.events().join(' ').toStdString();
    // 3.5 s lies after the line's end at 3 s, so the engine has to report an empty line.
    m_player.SeekTo(3500);
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("sub:")));
}

TEST_F(KrelPlaybackTest, VideoRectangleIsReportedOnTheEngineThread) {
    m_player.SetVideoRect(0, 0, 640, 360);
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("area:0,0,640,360")));
}

// ---- releasing --------------------------------------------------------------------

TEST_F(KrelPlaybackTest, LookUpAnsweredAfterReleaseIsDropped) {
    KrelStreamDone pending;
    // Keeps the answering function instead of calling it, which leaves the look-up open for as
    // long as the test wants.
    KrelPlayer::setStreamResolver([&](const QString&, const QString&, const KrelViewer&, KrelStreamDone done) { pending = std::move(done); });
    m_player.PrepareMovie(onlineMovie(QStringLiteral("101"), QStringLiteral("ab")));
    ASSERT_TRUE(::waitFor([&] { return bool(pending); }));
    m_player.Release();
    EXPECT_EQ(m_player.GetState(), 0u);
    const QStringList before = m_recorder.events();

    KrelStreamSet set;
    // A successful answer on purpose: a failed one might be ignored for that reason alone, and the
    // test would prove nothing about Release().
    set.ok = true;
    set.serverCode = QStringLiteral("A00000");
    set.defaultUrl = QStringLiteral("http://127.0.0.1:1/clip.mp4");
    pending(set);
    ::waitFor([] { return false; }, 200);
    EXPECT_EQ(m_recorder.events(), before);
    EXPECT_LE(before.size(), 1);  // at most the opening's "wait:1"
}

TEST_F(KrelPlaybackTest, ReleaseWaitsForACallbackInProgressAndDropsTheRest) {
    // The flags order the two threads: the callback sets inCallback and spins until `releasing` is
    // set, then lingers while Release() runs. Callbacks that begin once `released` is set are
    // counted.
    std::atomic<bool> inCallback{false};
    std::atomic<bool> releasing{false};
    std::atomic<bool> released{false};
    std::atomic<int> afterRelease{0};
    m_recorder.hook = [&](const QString& event) {
        if (released) {
            ++afterRelease;
        }
        if (event == QLatin1String("start")) {
            inCallback = true;
            while (!releasing) {
                std::this_thread::yield();
            }
            // Long enough for Release() to be waiting on this callback.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    };
    m_player.PrepareMovie(localMovie(clip(QStringLiteral("clip-a-1.mp4"))));
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("state:2")));
    m_player.Start();
    ASSERT_TRUE(::waitFor([&] { return bool(inCallback); }, kWaitMs));
    // Has to be set before Release(): the callback spins until it sees this flag, while Release()
    // waits for the callback, so the other order would hang.
    releasing = true;
    m_player.Release();
    released = true;
    EXPECT_EQ(m_player.GetState(), 0u);
    ::waitFor([] { return false; }, 200);
    EXPECT_EQ(afterRelease, 0);
    // The hook refers to local variables of this test, so it is removed before they go out of
    // scope; TearDown() still uses the recorder.
    m_recorder.hook = nullptr;
}

TEST_F(KrelPlaybackTest, ReleaseFromInsideACallbackEndsTheInstance) {
    // Once only; the hook is never swapped while the engine's thread may run it.
    std::atomic<bool> armed{true};
    m_recorder.hook = [&](const QString& event) {
        // Release() runs here on the engine's own thread, which cannot wait for itself to finish.
        // exchange() turns the flag off and returns its old value in one step, so a later
        // "state:16" does not release again.
        if (event == QLatin1String("state:16") && armed.exchange(false)) {
            m_player.Release();
        }
    };
    m_player.PrepareMovie(localMovie(clip(QStringLiteral("clip-a-1.mp4"))));
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("state:2")));
    m_player.Start();
    ASSERT_TRUE(::waitFor([&] { return m_player.GetState() == 0u; }, kWaitMs));
    // The report in progress finishes...
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("from:2:16"))) << m_recorder.events().join(' ').toStdString();
    ::waitFor([] { return false; }, 200);
    // ...and everything after it is dropped.
    EXPECT_EQ(m_recorder.events().last(), QStringLiteral("from:2:16")) << m_recorder.events().join(' ').toStdString();

    // The engine object takes a new instance afterwards.
    m_player.Initialize({}, &m_recorder);
    // A released player is not used up: Initialize() brings it back to the idle state with the
    // same recorder.
    EXPECT_EQ(m_player.GetState(), stateWord(KrelPlayer::kStateIdle, KrelPlayer::kCoreStopped));
}

TEST(KrelPlayerInstance, StateIsZeroWithoutAnInstanceAndCommandsAreHarmless) {
    // Not initialized, so this covers calls made before a start or after an end. The getters
    // answer 0 or empty instead of failing.
    KrelPlayer player;
    EXPECT_EQ(player.GetState(), 0u);
    player.PrepareMovie(localMovie(clip(QStringLiteral("clip-a-1.mp4"))));
    player.Start();
    player.SeekTo(1000);
    player.Release();
    int remaining = -1;
    player.excuteAdCommand(0, &remaining, nullptr);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(player.GetDuration(), 0);
    EXPECT_TRUE(player.GetBitStreams({}).isEmpty());
}

TEST_F(KrelPlaybackTest, SecretsNeverReachTheLog) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Starts the module just for its log file, in a folder of its own.
    KrelPlayer::IntializeRavloPlayerModule({{QStringLiteral("log_path_file"), dir.path()}});
    startService();
    m_player.Initialize({{QStringLiteral("env"), QVariantMap{{QStringLiteral("device_id"), QStringLiteral("DEV-1D-SECRET")}}}},
                        &m_recorder);
    m_player.Login({{QStringLiteral("is_login"), true},
                    {QStringLiteral("passport_id"), QStringLiteral("PASSPORT-4711")},
                    {QStringLiteral("passport_cookie"), QStringLiteral("C00KIE-SECRET")}});
    // A stream address with an access key that mpv fails to open, and so logs.
    const QJsonObject data{{"url", m_sim.baseUrl() + "/clips/no-such-clip.mp4?key=K3Y-SECRET"}};
    m_sim.setReply("GET", "/m/101/ab/", SimReply::scriptAssigned("ipadUrl", QJsonObject{{"code", "A00000"}, {"data", data}}));
    m_player.PrepareMovie(onlineMovie(QStringLiteral("101"), QStringLiteral("ab")));
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("state:64")));
    // libmpv hands its log lines over after its other events.
    const QString logPath = KrelPlayer::logFilePath();
    ::waitFor([&] { return readFile(logPath).contains(QStringLiteral("no-such-clip.mp4")); }, kWaitMs);
    m_player.Logout();
    m_player.Release();

    // Read before the shutdown and searched afterwards. The two positive checks below show that
    // the log did cover the login and the address; without them an empty log would pass. The
    // "?..." form is how a query part is expected to be shortened.
    const QString text = readFile(logPath);
    KrelPlayer::UninitializeRavloPlayerModule();
    KrelPlayer::uninitialP2P();
    EXPECT_TRUE(text.contains(QStringLiteral("user state set")));
    EXPECT_TRUE(text.contains(QStringLiteral("no-such-clip.mp4?..."))) << text.toStdString();
    for (const char* secret : {"C00KIE-SECRET", "PASSPORT-4711", "DEV-1D-SECRET", "K3Y-SECRET"}) {
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
    }
}

// ---- what the engine asks of libmpv, through a wrapped library -------------

// The real libmpv with a few functions watched. Plain functions, so the
// state they share is file-wide.
struct Spy {
    // Set in the fixture's SetUp() before the wrapped functions can be called, and read by them
    // without the mutex.
    const MpvApi* real = nullptr;
    std::mutex mutex;
    QVariantList commandNodes;       // every mpv_command_node argument
    QStringList positionalLoads;     // every mpv_command "loadfile"
    QList<QPair<QString, QString>> options;
    std::thread::id destroyedOn;
    bool blockLoads = false;         // mpv_command_node waits until unblocked
    bool inLoad = false;
    // Serves both directions: the library call announces that it has arrived, and the test
    // announces that it may go on.
    std::condition_variable changed;
};

// The wrapped functions are plain function pointers and cannot carry a test's data, so they reach
// the shared state through this.
Spy& spy() {
    static Spy s;
    return s;
}

// Copies a tree of mpv nodes into Qt values, calling itself for arrays and maps. The copy matters
// because the nodes belong to the caller and need not outlive the call being watched. Formats not
// listed become an invalid QVariant.
QVariant toVariant(const mpv_node& node) {
    switch (node.format) {
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_INT64:
        return qint64(node.u.int64);
    case MPV_FORMAT_FLAG:
        return node.u.flag != 0;
    case MPV_FORMAT_DOUBLE:
        return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        for (int i = 0; i < node.u.list->num; ++i) {
            list << toVariant(node.u.list->values[i]);
        }
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        for (int i = 0; i < node.u.list->num; ++i) {
            map.insert(QString::fromUtf8(node.u.list->keys[i]), toVariant(node.u.list->values[i]));
        }
        return map;
    }
    default:
        return {};
    }
}

int spyCommandNode(mpv_handle* mpv, mpv_node* args, mpv_node* result) {
    Spy& s = spy();
    {
        std::unique_lock lock(s.mutex);
        s.commandNodes << toVariant(*args);
        s.inLoad = true;
        s.changed.notify_all();
        // wait() gives up the mutex while it blocks, so the test can look at `inLoad` and later
        // clear `blockLoads`. With `blockLoads` false it returns at once, which is the normal
        // case.
        s.changed.wait(lock, [&s] { return !s.blockLoads; });
        s.inLoad = false;
    }
    // Called with the mutex released, so a slow library call does not hold up the other watched
    // functions or the test.
    return s.real->command_node(mpv, args, result);
}

int spyCommand(mpv_handle* mpv, const char** args) {
    // Other commands pass through unrecorded. For "loadfile" the address follows directly as the
    // next argument.
    if (args && args[0] && std::strcmp(args[0], "loadfile") == 0) {
        std::lock_guard lock(spy().mutex);
        spy().positionalLoads << QString::fromUtf8(args[1]);
    }
    return spy().real->command(mpv, args);
}

int spySetOption(mpv_handle* mpv, const char* name, const char* value) {
    {
        std::lock_guard lock(spy().mutex);
        // Kept in call order with repeats, so a later setting of the same option can be told from
        // an earlier one.
        spy().options << qMakePair(QString::fromUtf8(name), QString::fromUtf8(value));
    }
    return spy().real->set_option_string(mpv, name, value);
}

// Notes the calling thread before the real call, which may take a while to wind mpv down, and does
// not hold the mutex during it.
void spyTerminateDestroy(mpv_handle* mpv) {
    {
        std::lock_guard lock(spy().mutex);
        spy().destroyedOn = std::this_thread::get_id();
    }
    spy().real->terminate_destroy(mpv);
}

class KrelLibmpvTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        Spy& s = spy();
        s.real = MpvLibrary::load(QString::fromLatin1(MpvLibrary::kDefaultName), &error);
        ASSERT_NE(s.real, nullptr) << error.toStdString();
        {
            // The record outlives a test, so it is emptied here; otherwise loads and options of
            // the previous test would be counted again.
            std::lock_guard lock(s.mutex);
            s.commandNodes.clear();
            s.positionalLoads.clear();
            s.options.clear();
            s.destroyedOn = {};
            s.blockLoads = false;
        }
        // A copy of the real table with four entries swapped, so the real one keeps working
        // underneath. It is registered under a made-up name, and the player is then told to use
        // that name.
        MpvApi wrapped = *s.real;
        wrapped.command_node = &spyCommandNode;
        wrapped.command = &spyCommand;
        wrapped.set_option_string = &spySetOption;
        wrapped.terminate_destroy = &spyTerminateDestroy;
        MpvLibrary::provide(QStringLiteral("spied-libmpv"), wrapped);
        KrelPlayer::setMpvLibraryName(QStringLiteral("spied-libmpv"));
    }
    void TearDown() override {
        // The order matters: releasing hands the mpv handle to the background, the module's
        // shutdown waits for that to finish, and after that the library name is reset.
        m_player.Release();
        KrelPlayer::UninitializeRavloPlayerModule();
        KrelPlayer::uninitialP2P();
        KrelPlayer::setMpvLibraryName(QString());
    }

    // Returns the last value set for the option, which is the one that counts in mpv, or an empty
    // text if it was not set.
    QString optionValue(const QString& name) const {
        std::lock_guard lock(spy().mutex);
        QString value;
        for (const auto& [key, v] : spy().options) {
            if (key == name) {
                value = v;
            }
        }
        return value;
    }

    KrelPlayer m_player;
    Recorder m_recorder{&m_player};
};

TEST_F(KrelLibmpvTest, LoadfileNamesItsArguments) {
    m_player.Initialize({}, &m_recorder);
    const QString path = clip(QStringLiteral("clip-a-2.mp4"));
    m_player.PrepareMovie(localMovie(path, 1500));
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("state:2"))) << m_recorder.events().join(' ').toStdString();

    std::lock_guard lock(spy().mutex);
    // Named arguments do not depend on the order of loadfile's parameters, which differs between
    // mpv releases, so the positional form must not be used.
    EXPECT_TRUE(spy().positionalLoads.isEmpty()) << spy().positionalLoads.join(' ').toStdString();
    ASSERT_EQ(spy().commandNodes.size(), 1);
    const QVariantMap command = spy().commandNodes.first().toMap();
    EXPECT_EQ(command.value(QStringLiteral("name")), QStringLiteral("loadfile"));
    EXPECT_EQ(command.value(QStringLiteral("url")), QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(command.value(QStringLiteral("flags")), QStringLiteral("replace"));
    // The start time is given in milliseconds and handed over in seconds with three decimals: 1500
    // becomes "1.500".
    EXPECT_EQ(command.value(QStringLiteral("options")).toMap(),
              (QVariantMap{{QStringLiteral("start"), QStringLiteral("1.500")}}));
}

TEST_F(KrelLibmpvTest, ProgressQueriesNeverWaitOnTheEngineLock) {
    m_player.Initialize({}, &m_recorder);
    {
        std::lock_guard lock(spy().mutex);
        spy().blockLoads = true;
    }
    // The engine holds its lock while libmpv takes the file.
    std::thread preparing([this] { m_player.PrepareMovie(localMovie(clip(QStringLiteral("clip-a-1.mp4")))); });
    {
        std::unique_lock lock(spy().mutex);
        // Goes on once the load is truly inside the library call, and so blocked, before the
        // queries are tried.
        ASSERT_TRUE(spy().changed.wait_for(lock, std::chrono::seconds(10), [] { return spy().inLoad; }));
    }
    // Adds the results up simply so that all five queries run on this other thread; the sum is not
    // checked.
    auto tick = std::async(std::launch::async, [this] {
        return m_player.GetState() + quint32(m_player.GetDuration()) + quint32(m_player.GetCurrentPlayerTime())
            + quint32(m_player.GetBufferLength()) + quint32(m_player.GetVideoInfo().speed);
    });
    // Just noted here and checked after the load has been let go. One second is ample for a query
    // that does not wait, while one that does would stay blocked until then.
    const bool answered = tick.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    {
        std::lock_guard lock(spy().mutex);
        spy().blockLoads = false;
    }
    spy().changed.notify_all();
    preparing.join();
    EXPECT_TRUE(answered);
    tick.wait();
    EXPECT_TRUE(m_recorder.waitFor(QStringLiteral("state:2")));
}

TEST_F(KrelLibmpvTest, ReleaseLeavesTheHandleToTheBackground) {
    m_player.Initialize({}, &m_recorder);
    m_player.PrepareMovie(localMovie(clip(QStringLiteral("clip-a-1.mp4"))));
    ASSERT_TRUE(m_recorder.waitFor(QStringLiteral("state:2")));
    m_player.Release();
    EXPECT_EQ(m_player.GetState(), 0u);
    // The module shutdown waits for the instances on their way out.
    KrelPlayer::UninitializeRavloPlayerModule();
    std::lock_guard lock(spy().mutex);
    // A default thread id means that the handle was not destroyed at all, so this check gives the
    // next one its meaning: destroyed, but not on the thread that called Release().
    EXPECT_NE(spy().destroyedOn, std::thread::id());
    EXPECT_NE(spy().destroyedOn, std::this_thread::get_id());
}

TEST_F(KrelLibmpvTest, HardwareDecodingFallsBackWithoutADisplay) {
    // Offscreen there is no X11 or Wayland display to decode onto.
    ASSERT_FALSE(KrelPlayerView::hasNativeDisplay());
    // A "codec_type" of 2 asks for hardware decoding.
    const QVariantMap hardware{{QStringLiteral("settings"), QVariantMap{{QStringLiteral("codec_type"), 2}}}};
    m_player.Initialize(hardware, &m_recorder);
    // Checked before a movie is prepared: the fallback is already decided when the instance is
    // created, and playback must then work with software decoding.
    EXPECT_EQ(optionValue(QStringLiteral("hwdec")), QStringLiteral("no"));
    m_player.PrepareMovie(localMovie(clip(QStringLiteral("clip-a-1.mp4"))));
    EXPECT_TRUE(m_recorder.waitFor(QStringLiteral("state:2")));
}

TEST(KrelPlayerWithoutLibmpv, ProgramGoesOnAndMoviesFailWithAClearError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A name that no installed library has, so loading fails as it would on a system without
    // libmpv.
    KrelPlayer::setMpvLibraryName(QStringLiteral("libmpv-not-installed.so.2"));
    KrelPlayer::IntializeRavloPlayerModule({{QStringLiteral("log_path_file"), dir.path()}});
    EXPECT_FALSE(KrelPlayer::isModuleInitialized());
    EXPECT_TRUE(KrelPlayer::krelPlayerVersion().contains(QStringLiteral("libmpv unavailable")));

    KrelPlayer player;
    Recorder recorder;
    player.Initialize({}, &recorder);
    // Initialize() leaves no instance behind, yet the recorder must still get its report from the
    // next PrepareMovie().
    EXPECT_EQ(player.GetState(), 0u);
    player.PrepareMovie(localMovie(clip(QStringLiteral("clip-a-1.mp4"))));
    EXPECT_TRUE(recorder.waitFor(QStringLiteral("error:2002:")));
    // No "wait:" events here, unlike the failures with libmpv present: there is no engine to begin
    // an opening.
    EXPECT_EQ(recorder.only(kFlow), (QStringList{QStringLiteral("state:64"), QStringLiteral("error:2002:")}));
    // A movie asked for again from inside the report (a retry) fails the same
    // way; the report's own thread is not joined from itself.
    std::atomic<bool> retried{false};
    recorder.hook = [&](const QString& event) {
        // Asks again just once, otherwise every report would cause the next. With the first
        // movie's error before it, this makes three in total: one earlier, one for the call below,
        // one for the retry.
        if (event.startsWith(QStringLiteral("error:")) && !retried.exchange(true)) {
            player.PrepareMovie(localMovie(clip(QStringLiteral("clip-a-1.mp4"))));
        }
    };
    player.PrepareMovie(localMovie(clip(QStringLiteral("clip-a-1.mp4"))));
    EXPECT_TRUE(recorder.waitFor(QStringLiteral("error:2002:"), 3));
    recorder.hook = nullptr;
    player.Release();

    // Read while the module still knows its log path. The log works although the module did not
    // count as initialized, which is how the missing library can be noticed at all.
    const QString text = readFile(KrelPlayer::logFilePath());
    KrelPlayer::UninitializeRavloPlayerModule();
    KrelPlayer::uninitialP2P();
    KrelPlayer::setMpvLibraryName(QString());
    EXPECT_TRUE(text.contains(QStringLiteral("libmpv cannot be loaded (libmpv-not-installed.so.2"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("no playback engine")));
}

} // namespace
