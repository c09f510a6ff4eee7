// The play-record engine against the simulated service: request families,
// merges into the store and the sign-in merge.

#include "tests/history/HistoryFixture.h"

#include "platform/HttpClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QTimer>

using namespace history_test;

namespace {

using PlayRecordSyncTest = HistoryTest;

// The signed-in flag and the status passed to the call must both be true for an upload to go to
// velmrc with an auth parameter. The other three combinations go to urc and identify the device by
// ckuid.
TEST_F(PlayRecordSyncTest, UploadFamilyFollowsLoginStatusAndSignedInFlag) {
    struct Case {
        const char* name;
        bool signedIn;
        bool loginStatus;
        const char* path;
        const char* identity;
    };
    const Case cases[] = {
        {"SignedInAsUser", true, true, "/apis/velmrc/setrc", "auth"},
        {"SignedInAsDevice", true, false, "/apis/urc/setrc", "ckuid"},
        {"SignedOutAskedAsUser", false, true, "/apis/urc/setrc", "ckuid"},
        {"SignedOutAsDevice", false, false, "/apis/urc/setrc", "ckuid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size check below expects exactly one request, so those of the previous case have to
        // go first.
        sim.clearRequests();
        c.signedIn ? signIn() : signOut();
        // Saving offline keeps the save from sending a request of its own, which leaves the
        // explicit upload as the only one to count.
        isNetworkReachable = false;
        save(kSeries, kSeriesEp1, 1000);  // waits for upload under the current flags
        isNetworkReachable = true;
        // The position is cut down to whole seconds, not rounded, so 59.9 arrives as "59". The
        // time travels as epoch seconds in "ad".
        engine.uploadPlayRecord(kSeriesEp1, 59.9f, QDateTime::fromSecsSinceEpoch(kStart + 7), c.loginStatus);
        ASSERT_TRUE(settle());
        const auto sent = sim.requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front().path, QString(c.path));
        EXPECT_TRUE(sent.front().params.contains(c.identity));
        EXPECT_EQ(sent.front().params.contains("auth"), QString(c.identity) == "auth");
        EXPECT_EQ(sent.front().params.value("videoPlayTime"), "59");
        EXPECT_EQ(sent.front().params.value("ad"), QString::number(kStart + 7));
        // The getter takes no status, yet in SignedInAsDevice it must name the urc address
        // although the user is signed in. It therefore has to follow the upload just made and not
        // the signed-in flag alone.
        EXPECT_TRUE(engine.URL_UPLOAD_PLAYRECORD().endsWith(c.path));
        // The outcome lands on the record of the family the request went to.
        const bool reportedStatus = QString(c.identity) == "auth";
        // The save filed the record under the signed-in flag, so there is a record to look up only
        // where that flag matches the family used. SignedInAsDevice saves under true but reports
        // under false, and is skipped.
        if (c.signedIn == reportedStatus) {
            const auto record = store->fetechPlayRecordWitTVID(kSeriesEp1, reportedStatus);
            ASSERT_TRUE(record.has_value());
            EXPECT_FALSE(record->needUpload);
        }
    }
}

TEST_F(PlayRecordSyncTest, FetchSendsItsFlagAndLimit) {
    // Flag 3 shows that the raw number is not passed on: anything but 0 in this list is sent as
    // only_long "1".
    for (const int flag : {0, 1, 3}) {
        sim.clearRequests();
        ASSERT_TRUE(fetchAndMerge(flag, false));
        const auto sent = sim.requestsTo("/apis/urc/getrc");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front().params.value("only_long"), flag == 0 ? "0" : "1");
        EXPECT_EQ(sent.front().params.value("limit"), "20");
        EXPECT_EQ(sent.front().params.value("agent_type"), "81");
        EXPECT_EQ(sent.front().params.value("ckuid"), kDevice);
    }
}

TEST_F(PlayRecordSyncTest, FailingFetchLeavesTheStoreAndPostsNothing) {
    // The service does hold a record, so a store that stays empty below is due to the failed reply
    // and not to a lack of data.
    module->setRecords(anonymousUser(), {SimPlayRecordModule::recordFor(sim.catalogue(), kSeriesEp1, 30, kStart)});
    failReplies("/apis/urc/getrc");
    int posted = 0;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver("RECORD_DB_UPDATE_DONE", &receiver,
                                                    [&posted](const Notification&) { ++posted; });
    // The operation goes once its completion has run.
    const QPointer<HttpOperation> fetch = engine.getRecentlyPlayRecordByFlag(0, false);
    ASSERT_TRUE(waitFor([this] { return requestCount("/apis/urc/getrc") == 1; }));
    // Checked any earlier, the count and the store could look right merely because the failed
    // reply had not been handled yet.
    ASSERT_TRUE(waitFor([&] { return fetch.isNull(); }));
    EXPECT_EQ(posted, 0);
    EXPECT_TRUE(all(false).isEmpty());

    // The same fetch with normal replies stores the record, which proves that the failure alone
    // kept it out.
    sim.clearReplies();
    ASSERT_TRUE(fetchAndMerge(0, false));
    EXPECT_EQ(all(false).size(), 1);
}

TEST_F(PlayRecordSyncTest, MergeTakesTheServiceRecordUnlessLocalWorkIsPending) {
    struct Case {
        const char* name;
        bool localPending;     // the local record waits for upload
        qint64 localAge;       // local write, seconds after kStart
        qint64 serviceAge;     // service addtime, seconds after kStart
        bool localDeleted;
        double expectedPosition;
        bool expectedNeedUpload;
    };
    // The local position is always 70 and the service's 300, so the expected position tells which
    // side won. A pending local record yields to a newer service record (0 against 100) but
    // survives an older one (100 against 0). A record already in step yields even to an older one,
    // and a deleted one stays deleted even against a newer one.
    const Case cases[] = {
        {"ServiceNewerWins", true, 0, 100, false, 300, false},
        {"InStepRecordTakesOlderService", false, 100, 0, false, 300, false},
        {"NewerPendingLocalKept", true, 100, 0, false, 70, true},
        {"PendingDeletionNotRevived", false, 0, 100, true, 70, false},
    };
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        isNetworkReachable = false;
        // Deleting offline and then pushing with uploadToServer clears the deletions on both
        // sides. A deletion mark left over from one case would change the merge of the next, and
        // all(true) would still list it.
        store->deleteAllPlayRecords();
        isNetworkReachable = true;
        store->uploadToServer();
        ASSERT_TRUE(settle());
        ASSERT_TRUE(all(true).isEmpty());

        isNetworkReachable = false;
        // The save takes its time from this clock, so it must be set first for localAge to have an
        // effect.
        clock = kStart + c.localAge;
        save(kSeries, kSeriesEp1, 70000);
        // Reporting a successful upload by hand clears needUpload while still offline, so the
        // record counts as in step without any request being sent.
        if (!c.localPending) store->successToUploadByInterface(kSeriesEp1, true);
        if (c.localDeleted) store->deletePlayRecordWithAlbumId(kSeries, kSeriesEp1);
        isNetworkReachable = true;

        // The service record is for another episode of the same series. The merge has to match by
        // album, or the store would end up with two records instead of one.
        module->setRecords(signedInUser(),
                           {SimPlayRecordModule::recordFor(sim.catalogue(), kSeriesEp2, 300, kStart + c.serviceAge, 7)});
        ASSERT_TRUE(fetchAndMerge(0, true));
        const QList<PlayRecordEntity> records = all(true);
        ASSERT_EQ(records.size(), 1);
        const PlayRecordEntity& r = records.first();
        EXPECT_EQ(r.videoPlayTime, c.expectedPosition);
        EXPECT_EQ(r.needUpload, c.expectedNeedUpload);
        EXPECT_EQ(r.hasDeleted, c.localDeleted);
        // When the service wins, the whole record must be replaced, not just its position:
        // episode, terminal, time, names and picture come along, filed under the signed-in user.
        if (c.expectedPosition == 300) {
            EXPECT_EQ(r.tvId, kSeriesEp2);
            EXPECT_EQ(r.terminalId, 7);
            EXPECT_EQ(r.addTime.toSecsSinceEpoch(), kStart + c.serviceAge);
            EXPECT_EQ(r.albumName, QString::fromUtf8("山海长歌"));
            EXPECT_TRUE(r.albumImageUrl.endsWith("/img/" + kSeriesEp2 + ".jpg"));
            EXPECT_EQ(r.userId, kUser);
            EXPECT_TRUE(r.isLogin);
        }
    }
}

TEST_F(PlayRecordSyncTest, MergeFallsBackToTheAlbumPicture) {
    QJsonObject record = SimPlayRecordModule::recordFor(sim.catalogue(), kFilmEp, 5, kStart);
    // The key stays present with a JSON null, which must count as no picture just as the fallback
    // expects.
    record.insert("videoImageUrl", QJsonValue::Null);
    QJsonObject bare = SimPlayRecordModule::recordFor(sim.catalogue(), kSeriesEp1, 5, kStart);
    bare.insert("videoImageUrl", QJsonValue::Null);
    bare.insert("albumImageUrl", QJsonValue::Null);
    module->setRecords(anonymousUser(), {record, bare});
    ASSERT_TRUE(fetchAndMerge(0, false));
    const auto film = store->fetechPlayRecordWitTVID(kFilmEp, false);
    ASSERT_TRUE(film.has_value());
    EXPECT_TRUE(film->albumImageUrl.endsWith("/img/" + kFilm + ".jpg"));
    // With both pictures null there is nothing to fall back to, and the record is stored with an
    // empty picture address.
    EXPECT_EQ(store->fetechPlayRecordWitTVID(kSeriesEp1, false)->albumImageUrl, "");
}

TEST_F(PlayRecordSyncTest, SignInMergeUploadsBeforeItFetches) {
    // Watched offline while signed in; the service still holds an older position.
    signIn();
    isNetworkReachable = false;
    save(kSeries, kSeriesEp3, 900000);
    // This older record is for another episode of the same series. Had the fetch come first, it
    // could have been merged before the service knew of the offline viewing.
    module->setRecords(signedInUser(), {SimPlayRecordModule::recordFor(sim.catalogue(), kSeriesEp1, 10, kStart - 50)});
    isNetworkReachable = true;
    // The slow reply opens a window of 300 ms between the upload's arrival and its completion. A
    // fetch that did not wait for the upload would show up in it.
    delayReplies("/apis/velmrc/setrc", 300);

    int posted = 0;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver("RECORD_DB_UPDATE_DONE", &receiver,
                                                    [&posted](const Notification&) { ++posted; });
    engine.mergePlayRecord();
    ASSERT_TRUE(waitFor([this] { return requestCount("/apis/velmrc/setrc") == 1; }));
    EXPECT_EQ(requestCount("/apis/velmrc/getrc"), 0u);
    // The notice is posted at the end of the merge, so the request list and the store are read
    // only after it.
    ASSERT_TRUE(waitFor([&posted] { return posted == 1; }));

    const auto sent = sim.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].path, "/apis/velmrc/setrc");
    EXPECT_EQ(sent[1].path, "/apis/velmrc/getrc");
    EXPECT_EQ(sent[1].params.value("only_long"), "0");
    const QList<PlayRecordEntity> records = all(true);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().tvId, kSeriesEp3);
    // Saved positions are in milliseconds and stored ones in seconds: 900000 becomes 900.
    EXPECT_EQ(records.first().videoPlayTime, 900);
    EXPECT_FALSE(records.first().needUpload);
}

// Without a pending record there is no upload whose completion could trigger the fetch, so the
// merge has to start it directly.
TEST_F(PlayRecordSyncTest, SignInMergeFetchesAtOnceWithNothingPending) {
    signIn();
    module->setRecords(signedInUser(), {SimPlayRecordModule::recordFor(sim.catalogue(), kFilmEp, 10, kStart)});
    engine.mergePlayRecord();
    ASSERT_TRUE(waitFor([this] { return all(true).size() == 1; }));
    EXPECT_EQ(requestCount("/apis/velmrc/setrc"), 0u);
}

TEST_F(PlayRecordSyncTest, RequestsLeaveThePagesCookiesOutAndInPlace) {
    QNetworkCookie cookie("P00001", "page-session");
    cookie.setPath("/");
    // The cookie is set for the simulator's own address and the root path, so it would match these
    // requests if they used the jar.
    HttpClient::shared().cookieJar()->setCookiesFromUrl({cookie}, QUrl(sim.baseUrl() + "/"));
    ASSERT_GE(HttpClient::shared().cookieCount(), 1);

    signIn();
    save(kSeries, kSeriesEp1, 1000);
    ASSERT_TRUE(fetchAndMerge(0, true));
    ASSERT_TRUE(settle());
    for (const SimRequest& r : sim.requests()) EXPECT_FALSE(r.headers.contains("cookie")) << r.path.toStdString();
    EXPECT_GE(HttpClient::shared().cookieCount(), 1);
    // The client is shared by the whole process, so the cookie would otherwise reach later tests.
    HttpClient::shared().clearCookies();
}

TEST_F(PlayRecordSyncTest, ScheduledRecentFetchOnlyWhileSignedIn) {
    engine.scheduleRecentPlayRecordFetch(10);
    // A timer due after the fetch's: by then the fetch would be listed.
    bool passed = false;
    QTimer::singleShot(50, [&] { passed = true; });
    ASSERT_TRUE(waitFor([&] { return passed; }));
    // Looking at the client's operations also catches a fetch that has started but not yet reached
    // the simulator.
    EXPECT_TRUE(HttpClient::shared().operations().isEmpty());
    EXPECT_EQ(requestCount("/apis/"), 0u);

    signIn();
    engine.scheduleRecentPlayRecordFetch(10);
    // No event loop has run since the call, so this shows that scheduling does not send anything
    // by itself.
    EXPECT_EQ(requestCount("/apis/"), 0u);
    ASSERT_TRUE(waitFor([this] { return requestCount("/apis/velmrc/getrc") == 1; }));
    EXPECT_EQ(sim.requests().front().params.value("only_long"), "0");
}

}  // namespace
