// The states of a play record as saves, deletions and service answers move it,
// for each combination of signed-in and network-reachable.

#include "tests/history/HistoryFixture.h"

using namespace history_test;

namespace {

// Follows a play record through saving, deleting and the service's answers, by way of the two
// flags needUpload and hasDeleted. The table-driven test brings a record in step with the service
// where one is needed, sets the network and a failing path, performs one action, waits until
// everything has settled and then compares the stored row and the requests sent. The tests after
// it cover the upload pass, which sends what was left waiting. Sign-in state and
// isNetworkReachable decide whether an action stays local, so they must be set before the action.
enum class Action { Save, Delete, DeleteAll };

struct StateCase {
    const char* name;
    bool signedIn;
    bool online;
    Action action;
    const char* failingPath;  // this service path answers a failing code
    // Expected afterwards, once every answer has arrived.
    bool exists;
    bool needUpload;
    bool hasDeleted;
    const char* sentPath;     // the one request sent, or null for none
};

// A save goes out at once just when the user is signed in and online. Signed out, deleting one
// record removes the row even offline, whereas deleting all offline merely marks it. Signed in, a
// row is removed once the service has confirmed; after a failure or offline it stays with
// hasDeleted set and needUpload cleared.
const StateCase kStateCases[] = {
    {"SaveSignedOutOffline", false, false, Action::Save, nullptr, true, true, false, nullptr},
    {"SaveSignedOutOnline", false, true, Action::Save, nullptr, true, true, false, nullptr},
    {"SaveSignedInOffline", true, false, Action::Save, nullptr, true, true, false, nullptr},
    {"SaveSignedInOnlineUploaded", true, true, Action::Save, nullptr, true, false, false, "/apis/velmrc/setrc"},
    {"SaveSignedInOnlineUploadFails", true, true, Action::Save, "/apis/velmrc/setrc", true, true, false,
     "/apis/velmrc/setrc"},
    {"DeleteSignedOutOnline", false, true, Action::Delete, nullptr, false, false, false, nullptr},
    {"DeleteSignedOutOffline", false, false, Action::Delete, nullptr, false, false, false, nullptr},
    {"DeleteSignedInOffline", true, false, Action::Delete, nullptr, true, false, true, nullptr},
    {"DeleteSignedInOnlineDeleted", true, true, Action::Delete, nullptr, false, false, false, "/apis/velmrc/delrc"},
    {"DeleteSignedInOnlineDeleteFails", true, true, Action::Delete, "/apis/velmrc/delrc", true, false, true,
     "/apis/velmrc/delrc"},
    {"DeleteAllSignedOutOnline", false, true, Action::DeleteAll, nullptr, false, false, false, nullptr},
    {"DeleteAllSignedOutOffline", false, false, Action::DeleteAll, nullptr, true, false, true, nullptr},
    {"DeleteAllSignedInOffline", true, false, Action::DeleteAll, nullptr, true, false, true, nullptr},
    {"DeleteAllSignedInOnlineDeleted", true, true, Action::DeleteAll, nullptr, false, false, false,
     "/apis/velmrc/delall"},
    {"DeleteAllSignedInOnlineDeleteFails", true, true, Action::DeleteAll, "/apis/velmrc/delall", true, false, true,
     "/apis/velmrc/delall"},
};

class PlayRecordStateTest : public HistoryTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(PlayRecordStateTest, EndsInTheExpectedState) {
    const StateCase& c = GetParam();
    if (c.signedIn) signIn();
    // Save cases start from an empty store, so the row they find was made by the action itself.
    if (c.action != Action::Save) {
        // A record in step with the service to start from.
        save(kSeries, kSeriesEp1, 600000);
        ASSERT_TRUE(settle());
        if (c.signedIn) {
            ASSERT_EQ(module->records(signedInUser()).size(), 1);
        }
        // A signed-out save is not uploaded by itself and would still be pending here. Marking it
        // as uploaded gives both kinds of user the same starting point.
        store->successToUploadByInterface(kSeriesEp1, c.signedIn);
    }
    // The order matters: the preparing save needed a working service and network, so its requests
    // are dropped and the failure and the network state are set after it has settled.
    sim.clearRequests();
    if (c.failingPath) failReplies(c.failingPath);
    isNetworkReachable = c.online;

    switch (c.action) {
    case Action::Save: save(kSeries, kSeriesEp1, 600000); break;
    case Action::Delete: store->deletePlayRecordWithAlbumId(kSeries, kSeriesEp1); break;
    case Action::DeleteAll: store->deleteAllPlayRecords(); break;
    }
    ASSERT_TRUE(settle());

    const QList<PlayRecordEntity> records = all(c.signedIn);
    ASSERT_EQ(records.size(), c.exists ? 1 : 0);
    if (c.exists) {
        const PlayRecordEntity& r = records.first();
        EXPECT_EQ(r.needUpload, c.needUpload);
        EXPECT_EQ(r.hasDeleted, c.hasDeleted);
        EXPECT_EQ(r.isLogin, c.signedIn);
        // An anonymous row has an empty user id, not a null one.
        EXPECT_EQ(r.userId, c.signedIn ? kUser : QString(""));
        // The save was given 600000 milliseconds, and the store keeps whole seconds.
        EXPECT_EQ(r.videoPlayTime, 600);
        // A record waiting for its deletion is hidden from the lists.
        EXPECT_EQ(store->fetechPlayRecordsByLoginStatus(c.signedIn, false).has_value(), !c.hasDeleted);
    }
    const auto sent = sim.requests();
    if (c.sentPath) {
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front().path, QString(c.sentPath));
        EXPECT_EQ(sent.front().params.value("auth"), kCookie);
        EXPECT_FALSE(sent.front().params.contains("ckuid"));
    } else {
        EXPECT_TRUE(sent.empty());
    }
}

// The case name becomes part of the test name, so names in the table must be unique and contain no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Store, PlayRecordStateTest, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// ---- What waits is sent when the network returns -----------------------------

using PlayRecordUploadPassTest = HistoryTest;

// Leaves one record waiting for upload and one waiting for deletion, then lets the notification
// alone start the pass.
TEST_F(PlayRecordUploadPassTest, NetworkReturnSendsOfflineSavesAndDeletions) {
    signIn();
    isNetworkReachable = false;
    save(kSeries, kSeriesEp2, 61000);
    save(kFilm, kFilmEp, 30000);
    // The film was never uploaded, but as a signed-in user's record it is still marked and its
    // deletion is sent later.
    store->deletePlayRecordWithAlbumId(kFilm, kFilmEp);
    ASSERT_TRUE(sim.requests().empty());

    isNetworkReachable = true;
    NotificationCenter::defaultCenter().post("NETWORK_STATUS_CHANGE");
    // The pass runs in answer to the notification, so the requests are awaited first; settle()
    // then waits until their answers have been applied to the store.
    ASSERT_TRUE(waitFor([this] { return requestCount("/apis/velmrc/setrc") == 1 && requestCount("/apis/velmrc/delrc") == 1; }));
    ASSERT_TRUE(settle());

    const auto upload = sim.requestsTo("/apis/velmrc/setrc").front();
    EXPECT_EQ(upload.params.value("tvId"), kSeriesEp2);
    EXPECT_EQ(upload.params.value("videoPlayTime"), "61");
    EXPECT_EQ(upload.params.value("auth"), kCookie);
    EXPECT_EQ(upload.params.value("terminalId"), "12");
    EXPECT_EQ(upload.params.value("agent_type"), "81");
    // The upload carries the time at which the record was saved offline, not the time at which it
    // was sent.
    EXPECT_EQ(upload.params.value("ad"), QString::number(kStart));
    EXPECT_EQ(sim.requestsTo("/apis/velmrc/delrc").front().params.value("tvId"), kFilmEp);

    const QList<PlayRecordEntity> records = all(true);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().tvId, kSeriesEp2);
    EXPECT_FALSE(records.first().needUpload);
    ASSERT_EQ(module->records(signedInUser()).size(), 1);
}

TEST_F(PlayRecordUploadPassTest, OnlineSaveStaysPendingUntilTheServiceConfirms) {
    signIn();
    save(kSeries, kSeriesEp1, 5000);
    ASSERT_TRUE(settle());
    ASSERT_FALSE(all(true).first().needUpload);

    // A quit before the answer must not lose the new position.
    delayReplies("/apis/velmrc/setrc", 300);
    // Another episode of the same album updates the same row, so first() refers to one record
    // throughout. The delayed answer leaves time to see it pending.
    save(kSeries, kSeriesEp2, 8000);
    EXPECT_TRUE(all(true).first().needUpload);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(all(true).first().needUpload);
}

// The answer to position 5 arrives when the row already holds position 9. If it cleared
// needUpload, the newer position would never be sent.
TEST_F(PlayRecordUploadPassTest, ConfirmationOfAnOlderUploadKeepsANewerSavePending) {
    signIn();
    delayReplies("/apis/velmrc/setrc", 300);
    save(kSeries, kSeriesEp1, 5000);
    // The network goes while that upload is on its way; the next position stays local.
    isNetworkReachable = false;
    save(kSeries, kSeriesEp1, 9000);
    ASSERT_TRUE(settle());
    ASSERT_EQ(all(true).size(), 1);
    EXPECT_TRUE(all(true).first().needUpload);
    EXPECT_EQ(all(true).first().videoPlayTime, 9);

    // Back online, the newer position goes out.
    isNetworkReachable = true;
    store->uploadToServer();
    ASSERT_TRUE(settle());
    const auto sent = sim.requestsTo("/apis/velmrc/setrc");
    // The first request carried position 5 and the second 9; nothing was sent in between, as the
    // network was off.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back().params.value("videoPlayTime"), "9");
    EXPECT_FALSE(all(true).first().needUpload);
}

TEST_F(PlayRecordUploadPassTest, AnonymousSavesGoOutAsTheDevice) {
    save(kSeries, kSeriesEp1, 5000);
    // A signed-out save waits for a pass, so without this call no request would be made.
    store->uploadToServer();
    ASSERT_TRUE(settle());
    const auto sent = sim.requestsTo("/apis/urc/setrc");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().params.value("ckuid"), kDevice);
    EXPECT_FALSE(sent.front().params.contains("auth"));
    EXPECT_FALSE(all(false).first().needUpload);
}

TEST_F(PlayRecordUploadPassTest, DoesNothingOffline) {
    signIn();
    isNetworkReachable = false;
    save(kSeries, kSeriesEp1, 5000);
    store->deleteAllPlayRecords();
    save(kFilm, kFilmEp, 5000);
    store->uploadToServer();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(sim.requests().empty());
    // Both rows are still there: the series marked as deleted and the film waiting for upload.
    EXPECT_EQ(all(true).size(), 2);
}

TEST_F(PlayRecordUploadPassTest, FailedDeleteAllIsSentRecordByRecordAndNeverComesBack) {
    signIn();
    save(kSeries, kSeriesEp1, 5000);
    save(kFilm, kFilmEp, 7000);
    ASSERT_TRUE(settle());
    ASSERT_EQ(module->records(signedInUser()).size(), 2);

    // Just the call that deletes everything fails. Deleting single records still works, which the
    // later pass depends on.
    failReplies("/apis/velmrc/delall");
    store->deleteAllPlayRecords();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(store->fetechPlayRecordsByLoginStatus(true, false).has_value());

    // A merge before the retry does not bring them back.
    ASSERT_TRUE(fetchAndMerge(0, true));
    EXPECT_FALSE(store->fetechPlayRecordsByLoginStatus(true, false).has_value());

    store->uploadToServer();
    ASSERT_TRUE(settle());
    // One request for each of the two marked records, after which both sides are empty.
    EXPECT_EQ(requestCount("/apis/velmrc/delrc"), 2u);
    EXPECT_TRUE(all(true).isEmpty());
    EXPECT_TRUE(module->records(signedInUser()).isEmpty());
}

// Offline the row is merely marked. The next pass online removes it locally, with no request to
// the anonymous deletion path.
TEST_F(PlayRecordUploadPassTest, SignedOutOfflineDeleteAllFinishesLocallyWhenOnline) {
    save(kSeries, kSeriesEp1, 5000);
    isNetworkReachable = false;
    store->deleteAllPlayRecords();
    EXPECT_EQ(all(false).size(), 1);
    isNetworkReachable = true;
    store->uploadToServer();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(all(false).isEmpty());
    EXPECT_TRUE(sim.requestsTo("/apis/urc/del").empty());
}

TEST_F(PlayRecordUploadPassTest, ScheduledPassRunsAfterItsDelay) {
    save(kSeries, kSeriesEp1, 5000);
    store->scheduleUploadToServer(20);
    // Checked before the event loop has had a chance to run: scheduling must not send anything by
    // itself.
    EXPECT_TRUE(sim.requests().empty());
    ASSERT_TRUE(waitFor([this] { return requestCount("/apis/urc/setrc") == 1; }));
}

}  // namespace
