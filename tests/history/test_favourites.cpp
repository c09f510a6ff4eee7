// The favourites client against the simulated service.

#include "tests/history/HistoryFixture.h"

#include "history/FavouriteEngine.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

using namespace history_test;

namespace {

// Runs the favourites client against a simulated service and checks both ends: the request that
// arrived and the handler that was called. Each test starts reads or removals with handlers that
// write into an Outcome, then waits in finished() until one of them has run before it looks at
// counters, items or recorded requests. The service keeps one list per user or device, which tests
// fill through module and read back after removals. md5() gives the hex digest that the antiCsrf
// parameter is compared with.
QString md5(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// albumId is a QJsonValue so that a test can send it as a number or as text, since the client has
// to read both forms. The members that are not parameters are constant, which lets the list test
// compare them with literals.
QJsonObject entry(qint64 subKey, qint64 subType, const QJsonValue& albumId, int purchaseType) {
    return QJsonObject{{"channelId", 2},     {"terminalId", 12},       {"videoName", "第1集"},
                       {"albumName", "山海长歌"}, {"albumId", albumId},     {"tvId", "20286110101"},
                       {"videoId", "abc123"}, {"subType", subType},    {"subkey", subKey},
                       {"purchaseType", purchaseType}};
}

class FavouriteTest : public HistoryTest {
protected:
    // Counts calls instead of setting flags, so a handler called twice shows up as 2. The handlers
    // hold a reference to this object, so it must stay alive until the answer has arrived.
    struct Outcome {
        int done = 0;
        int errors = 0;
        QList<FavouriteItem> items;
    };
    FavouriteEngine::ListHandler onDone(Outcome& o) {
        return [&o](const QList<FavouriteItem>& items) {
            ++o.done;
            o.items = items;
        };
    }
    FavouriteEngine::ErrorHandler onError(Outcome& o) {
        return [&o](const HttpResponse&) { ++o.errors; };
    }
    // Either handler ends the wait, so a failing call is noticed as quickly as a successful one.
    // The caller then reads the counters to learn which of the two ran.
    bool finished(const Outcome& o) {
        return waitFor([&o] { return o.done + o.errors > 0; });
    }
    // Fills just what a single removal sends: subKey and subType go out under their own names,
    // categoryId goes out as channelId.
    FavouriteItem item(qint64 subKey, qint32 subType, qint64 categoryId) {
        FavouriteItem i;
        i.subKey = subKey;
        i.subType = subType;
        i.categoryId = categoryId;
        return i;
    }

    FavouriteEngine favourites;
};

// Reading and removing all have a separate path for each kind of identity. Removing one entry uses
// the same path for both and tells them apart by its parameters alone.
TEST_F(FavouriteTest, RequestsNameTheUserOrTheDevice) {
    enum Op { Read, RemoveOne, RemoveAll };
    struct Case {
        const char* name;
        bool signedIn;
        Op op;
        const char* path;
    };
    const Case cases[] = {
        {"ReadAnonymous", false, Read, "/apis/urc/getqd"},
        {"ReadSignedIn", true, Read, "/apis/velmrc/getqd"},
        {"RemoveOneAnonymous", false, RemoveOne, "/dingyue/api/unsubscribe.action"},
        {"RemoveOneSignedIn", true, RemoveOne, "/dingyue/api/unsubscribe.action"},
        {"RemoveAllAnonymous", false, RemoveAll, "/apis/uwl/deleteAllSubscriptions.action"},
        {"RemoveAllSignedIn", true, RemoveAll, "/apis/watchlater/deleteAllSubscriptions.action"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.signedIn ? signIn() : signOut();
        // Requests of earlier cases would otherwise still be in the record, and the check for
        // exactly one request would fail.
        sim.clearRequests();
        Outcome o;
        switch (c.op) {
        case Read: favourites.getAllSubscriptions(onDone(o), onError(o)); break;
        case RemoveOne: favourites.unSubscribe(item(7, 1, 2), onDone(o), onError(o)); break;
        case RemoveAll: favourites.deleteAllSubscriptions(onDone(o), onError(o)); break;
        }
        ASSERT_TRUE(finished(o));
        EXPECT_EQ(o.done, 1);
        EXPECT_EQ(o.errors, 0);
        EXPECT_TRUE(o.items.isEmpty());

        const auto sent = sim.requests();
        ASSERT_EQ(sent.size(), 1u);
        const SimRequest& r = sent.front();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, QString(c.path));
        EXPECT_EQ(r.params.value("agent_type"), "81");
        const QString identity = c.signedIn ? kCookie : kDevice;
        EXPECT_EQ(r.params.value(c.signedIn ? "authcookie" : "ckuid"), identity);
        EXPECT_FALSE(r.params.contains(c.signedIn ? "ckuid" : "authcookie"));
        // A removal carries a digest of the same identity it sends in clear, the cookie or the
        // device id. A read must not have the parameter at all.
        EXPECT_EQ(r.params.contains("antiCsrf"), c.op != Read);
        if (c.op != Read) {
            EXPECT_EQ(r.params.value("antiCsrf"), md5(identity));
        }
        if (c.op == RemoveOne) {
            EXPECT_EQ(r.params.value("subKey"), "7");
            EXPECT_EQ(r.params.value("subType"), "1");
            EXPECT_EQ(r.params.value("channelId"), "2");
        } else {
            EXPECT_FALSE(r.params.contains("subKey"));
        }
        // The cookie travels as the authcookie parameter, not as a header.
        EXPECT_FALSE(r.headers.contains("cookie"));
    }
}

TEST_F(FavouriteTest, ListEntriesBecomeItemsInOrder) {
    // An entry with just a name and a subkey shows what absent members turn into: empty text, 0
    // and false.
    QJsonObject sparse{{"albumName", "归途"}, {"subkey", 9}};
    module->setFavourites(SimPlayRecordModule::device(kDevice),
                          {entry(7, 1, 202861101, 1), entry(8, 2, "A-17", 0), sparse});
    Outcome o;
    favourites.getAllSubscriptions(onDone(o), onError(o));
    ASSERT_TRUE(finished(o));
    ASSERT_EQ(o.items.size(), 3);

    const FavouriteItem& first = o.items.at(0);
    // The JSON number 202861101 becomes text here, while "A-17" in the next entry passes
    // unchanged, so an album id need not be numeric.
    EXPECT_EQ(first.albumid, "202861101");
    EXPECT_EQ(first.tvid, "20286110101");
    EXPECT_EQ(first.vid, "abc123");
    EXPECT_EQ(first.tvName, QString::fromUtf8("第1集"));
    EXPECT_EQ(first.albumName, QString::fromUtf8("山海长歌"));
    EXPECT_EQ(first.categoryId, 2);
    EXPECT_EQ(first.terminalId, 12);
    EXPECT_EQ(first.subKey, 7);
    EXPECT_EQ(first.subType, 1);
    // purchaseType 1 gives true; 0 and an absent member give false.
    EXPECT_TRUE(first.isPurchase);
    EXPECT_EQ(o.items.at(1).albumid, "A-17");
    EXPECT_FALSE(o.items.at(1).isPurchase);
    const FavouriteItem& bare = o.items.at(2);
    EXPECT_EQ(bare.subKey, 9);
    EXPECT_TRUE(bare.albumid.isEmpty());
    EXPECT_EQ(bare.categoryId, 0);
    EXPECT_FALSE(bare.isPurchase);
}

TEST_F(FavouriteTest, RemovalsChangeTheServiceList) {
    signIn();
    const QString user = SimPlayRecordModule::signedInUser(kCookie);
    module->setFavourites(user, {entry(7, 1, 1, 0), entry(8, 1, 2, 0)});
    Outcome removed;
    favourites.unSubscribe(item(7, 1, 2), onDone(removed), onError(removed));
    ASSERT_TRUE(finished(removed));
    // The list held subkeys 7 and 8 and the removal named 7, so 8 is the one that must remain.
    ASSERT_EQ(module->favourites(user).size(), 1);
    EXPECT_EQ(module->favourites(user).at(0).toObject().value("subkey").toInt(), 8);

    Outcome cleared;
    favourites.deleteAllSubscriptions(onDone(cleared), onError(cleared));
    ASSERT_TRUE(finished(cleared));
    EXPECT_TRUE(module->favourites(user).isEmpty());
    // The device's list is another one.
    EXPECT_TRUE(module->favourites(SimPlayRecordModule::device(kDevice)).isEmpty());
}

TEST_F(FavouriteTest, FailuresReachTheErrorHandlerNotAnEmptyList) {
    struct Case {
        const char* name;
        SimReply reply;
    };
    // A bad HTTP status is one failure among several. The last case has a well-formed empty list
    // but no code, and it still has to count as an error, because otherwise a broken answer would
    // look like a user without favourites.
    const Case cases[] = {
        {"FailingCode", SimReply::json(QJsonObject{{"code", "E00010"}, {"msg", "busy"}})},
        {"HttpError", SimReply::text("oops", 500)},
        {"NotJson", SimReply::text("<html></html>", 200)},
        {"NoCode", SimReply::json(QJsonObject{{"data", QJsonObject{{"data", QJsonArray()}}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearReplies();
        // This test does not sign in, so the paths are those of the anonymous user.
        for (const char* path : {"/apis/urc/getqd", "/dingyue/api/unsubscribe.action",
                                 "/apis/uwl/deleteAllSubscriptions.action"}) {
            sim.setReply("POST", path, c.reply);
        }
        // The three calls are under way together, so each needs its own Outcome to keep the counts
        // apart.
        Outcome read, one, all;
        favourites.getAllSubscriptions(onDone(read), onError(read));
        favourites.unSubscribe(item(1, 1, 1), onDone(one), onError(one));
        favourites.deleteAllSubscriptions(onDone(all), onError(all));
        for (Outcome* o : {&read, &one, &all}) {
            ASSERT_TRUE(finished(*o));
            EXPECT_EQ(o->done, 0);
            EXPECT_EQ(o->errors, 1);
        }
    }
}

TEST_F(FavouriteTest, UnreachableServiceReachesTheErrorHandler) {
    // With the service stopped there is no HTTP answer to interpret, yet the error handler must
    // still run exactly once.
    sim.stop();
    Outcome o;
    favourites.getAllSubscriptions(onDone(o), onError(o));
    ASSERT_TRUE(finished(o));
    EXPECT_EQ(o.done, 0);
    EXPECT_EQ(o.errors, 1);
}

}  // namespace
