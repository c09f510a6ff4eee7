// The playback state machine on its own: engine reports in, steps out.
#include "player/PlaybackStateMachine.h"

#include "engines/krelsdk/KrelPlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using A = PlaybackAction;

// The succession flag of a step is dropped here, so comparisons through this helper cover only
// which actions come out and in what order. Tests that care about the flag index into the steps
// themselves.
std::vector<A> actions(const PlaybackStateMachine::Result& result) {
    std::vector<A> out;
    for (const PlaybackStep& step : result.steps) out.push_back(step.action);
    return out;
}

// Failure text for a list of actions, each printed as its enumerator's integer followed by a
// space. An empty list gives an empty string.
std::string names(const std::vector<A>& list) {
    std::string out;
    for (A a : list) out += std::to_string(int(a)) + ' ';
    return out;
}

// The kinds of video the controller-level table plays, as facts.
struct KindCase {
    // Becomes the last part of the generated test's name, so it must be unique in the table and
    // hold only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // The same facts go with all four reports of a case.
    PlaybackFacts facts;
    // This list and the three after it are compared whole, so an extra, missing or reordered step
    // fails the case.
    std::vector<A> prepared;
    std::vector<A> playing;
    std::vector<A> completed;
    std::vector<A> ended;
};

class StateTableTest : public ::testing::TestWithParam<KindCase> {};

// One machine takes all four reports in turn, because the later answers depend on what the earlier
// reports left behind. Completion raises a waiting mark, and the end yields its step only while
// that mark stands.
TEST_P(StateTableTest, PreparedPlayingCompletedEnded) {
    const KindCase c = GetParam();
    PlaybackStateMachine machine;
    machine.startRequest();

    const auto prepared = machine.onLoadState(KrelPlayer::kStatePrepared, true, c.facts);
    // A dropped report would carry no steps and leave the machine unchanged, so the remaining
    // checks would say nothing about the table.
    ASSERT_TRUE(prepared.handled);
    EXPECT_EQ(prepared.state, PlaybackState::Prepared);
    EXPECT_EQ(actions(prepared), c.prepared) << names(actions(prepared));
    EXPECT_FALSE(machine.completeToEndState());

    const auto playing = machine.onLoadState(KrelPlayer::kStateMoviePlaying, true, c.facts);
    EXPECT_EQ(actions(playing), c.playing) << names(actions(playing));

    const auto completed = machine.onLoadState(KrelPlayer::kStateCompleted, true, c.facts);
    EXPECT_EQ(actions(completed), c.completed) << names(actions(completed));
    // Completion sets both marks for every kind, the local one included, even where no next
    // episode follows.
    EXPECT_TRUE(machine.completeToEndState());
    EXPECT_TRUE(machine.isSuccession());

    const auto ended = machine.onLoadState(KrelPlayer::kStateEnded, true, c.facts);
    EXPECT_EQ(actions(ended), c.ended) << names(actions(ended));
    // The first end uses up the mark, which is why the repeated end below returns no steps.
    EXPECT_FALSE(machine.completeToEndState());
    // A second end follows no completion: nothing to do.
    EXPECT_TRUE(actions(machine.onLoadState(KrelPlayer::kStateEnded, true, c.facts)).empty());
}

// The values are positional and follow the field order of PlaybackFacts, so reordering those
// fields silently changes all three constants. The online and downloaded facts differ only in the
// second value, and the expected lists then differ only by ReadQualities.
const PlaybackFacts kOnline{true, false, false, true};
const PlaybackFacts kDownloaded{true, true, false, true};
// Only the first value differs from the online facts. That alone removes the start, title-skip and
// completion announcements, the saved position, the quality reading and the preparation of a next
// movie.
const PlaybackFacts kLocal{false, false, false, true};

INSTANTIATE_TEST_SUITE_P(
    Kinds, StateTableTest,
    ::testing::Values(
        KindCase{"online", kOnline,
                 {A::AttachPictureAndStart, A::SetWindowTitle, A::AnnounceStartPlay},
                 {A::EnablePreviewImages, A::ReadQualities, A::PrepareNextMovie, A::AnnounceSkipTitleTrailer},
                 {A::SaveCompletedPosition, A::AnnouncePlayComplete, A::UpdateListAtCompletion,
                  A::AnnounceSuccessionInit},
                 {A::HandleEnd}},
        KindCase{"downloaded", kDownloaded,
                 {A::AttachPictureAndStart, A::SetWindowTitle, A::AnnounceStartPlay},
                 {A::EnablePreviewImages, A::PrepareNextMovie, A::AnnounceSkipTitleTrailer},
                 {A::SaveCompletedPosition, A::AnnouncePlayComplete, A::UpdateListAtCompletion,
                  A::AnnounceSuccessionInit},
                 {A::HandleEnd}},
        KindCase{"local", kLocal,
                 {A::AttachPictureAndStart, A::SetWindowTitle},
                 {A::EnablePreviewImages},
                 {A::UpdateListAtCompletion, A::AnnounceSuccessionInit},
                 {A::HandleEnd}}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one succession from completion into the next video and then out of it through a new
// request. No startRequest is needed first, since a fresh machine accepts reports at once.
TEST(PlaybackStateMachineTest, CompletionWithANextEpisodeMovesOn) {
    PlaybackStateMachine machine;
    PlaybackFacts facts = kOnline;
    facts.hasNextEpisode = true;
    machine.onLoadState(KrelPlayer::kStatePrepared, true, facts);
    const auto completed = machine.onLoadState(KrelPlayer::kStateCompleted, true, facts);
    EXPECT_EQ(actions(completed),
              (std::vector<A>{A::SaveCompletedPosition, A::AnnouncePlayComplete, A::UpdateListAtCompletion,
                              A::MoveToNextEpisode, A::AnnounceContinuation, A::AnnounceSuccessionInit}));
    // The completed video is reported as it was reached; what follows is a succession.
    ASSERT_EQ(completed.steps.size(), 6u);
    // The succession flag belongs to each step, not to the whole result. It is still false at
    // index 1, AnnouncePlayComplete, and true at index 5, AnnounceSuccessionInit, so one value
    // taken for the entire list would be wrong for one of them.
    EXPECT_FALSE(completed.steps[1].succession);
    EXPECT_TRUE(completed.steps[5].succession);

    // The engine prepares the next episode by itself: the end no longer waits.
    const auto prepared = machine.onLoadState(KrelPlayer::kStatePrepared, true, facts);
    ASSERT_EQ(prepared.steps.size(), 3u);
    EXPECT_TRUE(prepared.steps[2].succession);  // its start is reported as a succession
    // Preparing the next video withdraws the waiting mark. The end reported afterwards therefore
    // yields no HandleEnd, which would otherwise act on the video that has just begun.
    EXPECT_FALSE(machine.completeToEndState());
    EXPECT_TRUE(actions(machine.onLoadState(KrelPlayer::kStateEnded, true, facts)).empty());

    // A new request is no succession.
    machine.startRequest();
    EXPECT_FALSE(machine.isSuccession());
    EXPECT_FALSE(machine.onLoadState(KrelPlayer::kStatePrepared, true, facts).steps[2].succession);
}

// The second argument of onLoadState is false for the dropped reports. The machine is first
// brought to a completed state, so that there is a mark to lose if a report slipped through.
TEST(PlaybackStateMachineTest, ReportsWithoutAnOpenInstanceAreDropped) {
    PlaybackStateMachine machine;
    machine.onLoadState(KrelPlayer::kStatePrepared, true, kOnline);
    machine.onLoadState(KrelPlayer::kStateCompleted, true, kOnline);
    // The end comes last on purpose: had it been accepted, it would have cleared the mark checked
    // after the loop.
    for (int state : {KrelPlayer::kStatePrepared, KrelPlayer::kStateMoviePlaying, KrelPlayer::kStateCompleted,
                      KrelPlayer::kStateEnded}) {
        const auto result = machine.onLoadState(state, false, kOnline);
        EXPECT_FALSE(result.handled) << state;
        EXPECT_TRUE(result.steps.empty()) << state;
    }
    // Nothing changed: the completion still waits for its end.
    EXPECT_TRUE(machine.completeToEndState());
    EXPECT_EQ(actions(machine.onLoadState(KrelPlayer::kStateEnded, true, kOnline)), (std::vector<A>{A::HandleEnd}));
}

// Each row starts from a completed machine, so it also shows that these reports leave the waiting
// mark alone.
TEST(PlaybackStateMachineTest, OtherStatesOnlyNoteThemselves) {
    struct Row {
        int engineState;
        PlaybackState state;
        std::vector<A> steps;
    };
    // Idle and the two bare numbers give the same action, so the state is compared as well: Idle
    // is kept as such, while 4 and 0 both come out as None.
    const Row rows[] = {
        {KrelPlayer::kStateAdPlaying, PlaybackState::AdPlaying, {A::NoteAdvertisement}},
        {KrelPlayer::kStateError, PlaybackState::Error, {A::NoteError}},
        {KrelPlayer::kStateIdle, PlaybackState::Idle, {A::NoteOtherState}},
        {4, PlaybackState::None, {A::NoteOtherState}},
        {0, PlaybackState::None, {A::NoteOtherState}},
    };
    for (const Row& row : rows) {
        PlaybackStateMachine machine;
        machine.onLoadState(KrelPlayer::kStateCompleted, true, kOnline);
        const auto result = machine.onLoadState(row.engineState, true, kOnline);
        EXPECT_EQ(result.state, row.state) << row.engineState;
        EXPECT_EQ(actions(result), row.steps) << row.engineState;
        EXPECT_TRUE(machine.completeToEndState()) << row.engineState;  // only an end clears it
    }
}

TEST(PlaybackStateMachineTest, SkippingTitlesIsReportedOnlyWhenChosen) {
    PlaybackStateMachine machine;
    PlaybackFacts facts = kOnline;
    // The other facts stay as in the online case, so the expected list is that case's playing list
    // without its last entry, AnnounceSkipTitleTrailer.
    facts.skipTitleTrailer = false;
    EXPECT_EQ(actions(machine.onLoadState(KrelPlayer::kStateMoviePlaying, true, facts)),
              (std::vector<A>{A::EnablePreviewImages, A::ReadQualities, A::PrepareNextMovie}));
}

} // namespace
