// The player's playback events as the usage logger sends them.
#include "player/PlaybackUsageLog.h"

#include "tests/logging/LoggingFixture.h"

using namespace logtest;

namespace {

// The album, programme and video ids all differ, so an expected value shows which one was used:
// "r" is "tv1" for the initialised player but "a1" in the later rows that name a video. Each call
// builds a new object, so events share no video.
PlayInfoPtr video() {
    auto info = std::make_shared<PlayInfo>();
    info->setAlbumId(QStringLiteral("a1"));
    info->setTvId(QStringLiteral("tv1"));
    info->setVid(KVid{QStringLiteral("v1"), 2});
    info->setCategoryId(6);
    info->setIsPurchase(true);
    return info;
}

class PlaybackUsageLogTest : public LoggingTest {
protected:
    // The common starting point of the events. Type, value and the flags keep their defaults until
    // a test sets them.
    PlaybackEvent event(PlaybackEventKind kind) const {
        PlaybackEvent e;
        e.kind = kind;
        e.video = video();
        e.playSource = QStringLiteral("src");
        return e;
    }
    // Passes one event through the usage log and returns the keys that ownKeys leaves of the
    // captured request.
    Params sent(const PlaybackEvent& e) {
        return ownKeys(capture([&] { usage.playbackEvent(e); }));
    }
    // Starts without a logger. The last test depends on that, so a test that expects a request
    // must call setLog first.
    PlaybackUsageLog usage;
};

// Covers the mapping from event fields to request keys. The same field lands under different keys
// depending on the kind: value becomes "ra" for a success, "result" for a cast search and
// "cachepos" for a stall.
TEST_F(PlaybackUsageLogTest, EachEventIsTheLoggersCall) {
    // Only a plain pointer is handed over; the fixture keeps owning the logger.
    usage.setLog(log.get());
    clockMs = kLaterMs;
    const Params initKeys = sent(event(PlaybackEventKind::PlayerInitialised));
    for (const auto& [key, value] : Params{{"t", "25"}, {"albumid", "a1"}, {"r", "tv1"}, {"playsource", "src"},
                                           {"succession", "0"}}) {
        // The key is asserted before it is read, because at() throws for a missing one.
        ASSERT_TRUE(initKeys.count(key)) << key.toStdString();
        EXPECT_EQ(initKeys.at(key), value) << key.toStdString();
    }
    // A continuation is a succession: the "0" is left out.
    PlaybackEvent continued = event(PlaybackEventKind::PlayerInitialised);
    continued.succession = true;
    // The absence of the key is what is checked, since a continuation sends no other value in its
    // place.
    EXPECT_FALSE(sent(continued).count("succession"));

    struct Row {
        const char* name;
        PlaybackEvent event;
        // Keys that are sent but not listed here do not fail a row.
        Params expected;  // a part of the event's own keys
    };
    PlaybackEvent complete = event(PlaybackEventKind::PlayComplete);
    complete.type = QStringLiteral("17");
    // Given in milliseconds and sent as whole seconds: 95400 goes out as "tm" 95. The type set
    // above is sent as "t".
    complete.value = 95400;
    PlaybackEvent pause = event(PlaybackEventKind::PauseClicked);
    // The value picks the action code: 1 gives "a" 1 for a pause, and 0 gives "a" 2 for a resume.
    // The type travels separately as "source".
    pause.value = 1;
    pause.type = QStringLiteral("2");
    PlaybackEvent resume = event(PlaybackEventKind::PauseClicked);
    resume.value = 0;
    resume.type = QStringLiteral("2");
    // Copied from resume, so the two rows differ only in the source, 2 against 1.
    PlaybackEvent barResume = resume;
    barResume.type = QStringLiteral("1");
    PlaybackEvent dragged = event(PlaybackEventKind::SliderDragged);
    dragged.type = QStringLiteral("1");
    PlaybackEvent seek = event(PlaybackEventKind::Seek);
    seek.forward = true;
    seek.value = 2;
    PlaybackEvent stuck = event(PlaybackEventKind::PlayStuck);
    // The remainder is cut off, not rounded up: 4500 is sent as "cachepos" 4.
    stuck.value = 4500;
    PlaybackEvent success = event(PlaybackEventKind::PlaySuccess);
    // Goes out unscaled as "ra". The "tm" key of this request carries the programme id "tv1",
    // unlike the "tm" of a completed play, which is a time.
    success.value = 4;
    PlaybackEvent local = event(PlaybackEventKind::LocalPlayResult);
    // A local file has no video, so this event must be sent without touching one. The format comes
    // from the file name instead: "movie.MKV" gives "mkv", in lower case. The value stays in its
    // own unit, 3000 going out as "td" 3000.
    local.video.reset();
    local.localFileName = QStringLiteral("movie.MKV");
    local.localSource = QStringLiteral("05");
    local.value = 3000;
    local.type = QStringLiteral("1");
    PlaybackEvent castSearch = event(PlaybackEventKind::CastSearch);
    castSearch.value = 3;
    PlaybackEvent castShown = event(PlaybackEventKind::CastDevicesShown);
    castShown.value = 2;
    castShown.type = QStringLiteral("2");
    PlaybackEvent castLocal = event(PlaybackEventKind::CastStart);
    // Without a video the "r" key is still expected, but empty; leaving it out would fail the row.
    castLocal.video.reset();
    PlaybackEvent castStop = event(PlaybackEventKind::CastStop);
    castStop.type = QStringLiteral("3");
    // Each row holds its own copy of the event, so changing one of the variables after this point
    // has no effect on the table.
    const Row rows[] = {
        {"cast search", castSearch, {{"t", "5"}, {"a", "114"}, {"r", "a1"}, {"result", "3"}}},
        {"cast devices shown", castShown, {{"a", "120"}, {"r", "a1"}, {"result", "2"}, {"source", "2"}}},
        {"cast start", event(PlaybackEventKind::CastStart), {{"a", "115"}, {"r", "a1"}, {"source", "1"}}},
        {"cast start of a local file", castLocal, {{"a", "115"}, {"r", ""}}},
        {"cast success", event(PlaybackEventKind::CastSuccess), {{"a", "122"}, {"r", "a1"}, {"result", "1"}}},
        {"cast stop", castStop, {{"a", "116"}, {"r", "a1"}, {"source", "3"}}},
        {"start", event(PlaybackEventKind::StartPlay), {{"t", "15"}, {"c1", "6"}, {"albumid", "a1"}}},
        {"titles skipped", event(PlaybackEventKind::SkipTitleTrailer), {{"a", "27"}, {"c1", "6"}, {"r", "a1"}}},
        {"left", complete, {{"t", "17"}, {"tm", "95"}, {"c1", "6"}}},
        {"paused", pause, {{"a", "1"}, {"source", "2"}}},
        {"resumed", resume, {{"a", "2"}, {"source", "2"}}},
        {"resumed from the bar", barResume, {{"a", "2"}, {"source", "1"}}},
        {"next episode", event(PlaybackEventKind::NextEpisodeClicked), {{"a", "11"}, {"source", "1"}, {"r", "a1"}}},
        {"slider dragged", dragged, {{"a", "3"}, {"s", "1"}, {"source", "1"}, {"r", "a1"}}},
        {"thumbnails shown", event(PlaybackEventKind::PreviewShown), {{"a", "102"}, {"r", "a1"}}},
        {"thumbnail clicked", event(PlaybackEventKind::PreviewClicked), {{"a", "103"}, {"r", "a1"}}},
        {"seek", seek, {{"a", "9"}, {"source", "2"}, {"c1", "6"}, {"r", "a1"}}},
        {"stall", stuck, {{"t", "8"}, {"cachepos", "4"}, {"vid", "v1"}}},
        {"success", success, {{"t", "1"}, {"ra", "4"}, {"tm", "tv1"}}},
        {"local file", local, {{"type", "99"}, {"fileformat", "mkv"}, {"result", "1"}, {"td", "3000"},
                               {"localsource", "05"}}},
    };
    for (const Row& row : rows) {
        // Names the row in every failure below, since many rows share the same keys.
        SCOPED_TRACE(row.name);
        const Params own = sent(row.event);
        for (const auto& [key, value] : row.expected) {
            ASSERT_TRUE(own.count(key)) << key.toStdString();
            EXPECT_EQ(own.at(key), value) << key.toStdString();
        }
    }
}

// Two different reasons for silence are checked: first no logger at all, then a logger with an
// event that does not qualify.
TEST_F(PlaybackUsageLogTest, WithoutALoggerNothingIsSent) {
    EXPECT_TRUE(sendsNothing([&] { usage.playbackEvent(event(PlaybackEventKind::PlayerInitialised)); }));
    // A continuation outside a recommendation list is not reported.
    usage.setLog(log.get());
    PlaybackEvent continued = event(PlaybackEventKind::Continuation);
    // The long-video mark and the attributes are both filled in, so neither of them is enough to
    // have a continuation sent.
    continued.isLongVideo = true;
    continued.guessYoulikeAttribute = {{"k", "v"}};
    EXPECT_TRUE(sendsNothing([&] { usage.playbackEvent(continued); }));
}

} // namespace
