/*
 * Checks the video list engine in two layers: the static functions that turn JSON elements into
 * video records are called directly, and the album, variety and recommendation requests are sent
 * to a local HTTP simulator. The request tests follow one path: script the simulator's reply or
 * leave it to its catalogue, start a request whose handlers write into an Outcome, wait until a
 * handler has run, then compare the delivered list or error with what was served. The simulator
 * also records what it received, so paths, query values and the number of requests are checked as
 * well. Usage events are captured through a process-wide pointer that a recorder occupies for its
 * own lifetime. PlayUrlEngine takes part where a play-address request has to run beside the lists,
 * and in a test of its own.
 */
#include "foundation/VideosAlbumEngine.h"

#include "foundation/UsageLogEvents.h"
#include "tests/support/Catalogue.h"
#include "platform/HttpClient.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/foundation/UtilsTestHelpers.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

// Records the recommendation events.
class RecordingUsageLog : public UsageLogEvents {
public:
    // Keeps the arguments by value, since the references handed to the callback need not outlive
    // the call.
    struct RecommendEvent {
        QVariant albumId;
        QString tvidList;
        QVariantMap attribute;
    };

    // Construction makes this object the process-wide event sink and destruction clears the
    // pointer. It therefore has to be created before the request it is to observe, and because the
    // destructor stores null and not the previous sink, two recorders must not overlap.
    RecordingUsageLog() { usageLogEvents.store(this); }
    ~RecordingUsageLog() override { usageLogEvents.store(nullptr); }

    // Events other than the recommendation one are dropped, so a test can count recommendEvents
    // without filtering.
    void sendStartupLog(const QString&) override {}
    void sendEnvironmentLog() override {}
    void sendJSCompleteLog(const QString&, const QString&) override {}
    void sendExitLog() override {}
    void sendCrashPingback() override {}
    void sendGetRecommendListLog(const QVariant& albumId, const QString& tvidList,
                                 const QVariantMap& attribute) override {
        recommendEvents.push_back({albumId, tvidList, attribute});
    }
    void sendAccountTipClickedLog(const QString&, const QString&) override {}

    std::vector<RecommendEvent> recommendEvents;
};

// ---- Elements to records ------------------------------------------------

TEST(VideoListElements, AlbumAndVarietyElements) {
    // The field types are mixed on purpose: tv_id is a double beyond the 32-bit range that must
    // become plain digits without a fraction or exponent, and category_id is text that must become
    // the number 2.
    const QJsonObject element{
        {"album_id", 202861101}, {"tv_id", 20286110102.0}, {"tv_name", "孤城"},
        {"video_image", "http://h/img/a.jpg"}, {"category_id", "2"}, {"desc", "d"},
        {"is_purchase", true}, {"vid", "abc"}, {"effect", true},
    };
    const KVideoPtr album = VideosAlbumEngine::createFromAlbumElement(element);
    const KVideoPtr variety = VideosAlbumEngine::createFromVarietyElement(element);
    for (const KVideoPtr& video : {album, variety}) {
        EXPECT_TRUE(video->albumId().typeId() != QMetaType::QString) << "a number stays a number";
        EXPECT_EQ(video->albumIdText(), "202861101");
        EXPECT_EQ(video->tvId(), "20286110102");
        EXPECT_EQ(video->tvName(), QString::fromUtf8("孤城"));
        EXPECT_EQ(video->videoImage(), "http://h/img/a_116_65.jpg");
        EXPECT_EQ(video->categoryId(), 2);
        EXPECT_EQ(video->desc(), "d");
        // The element carries no version; the conversion pairs its vid with version 2.
        EXPECT_EQ(video->vidlist(), (QList<KVid>{KVid{"abc", 2}}));
        EXPECT_EQ(video->loadingType(), 0);
        // A converted record starts at order 0. Numbers from 1 appear only in the lists that
        // requests deliver.
        EXPECT_EQ(video->videoorder(), 0);
    }
    EXPECT_FALSE(album->isRecommended());
    EXPECT_TRUE(album->isPurchase());
    EXPECT_TRUE(variety->isRecommended());
    EXPECT_FALSE(variety->isPurchase()) << "variety elements are never marked paid";

    // An element without any field still gives a record. Missing text fields become null strings
    // and the album id an invalid QVariant, while the image is empty but not null.
    const KVideoPtr empty = VideosAlbumEngine::createFromAlbumElement(QJsonObject{});
    EXPECT_TRUE(empty->tvId().isNull());
    EXPECT_TRUE(empty->tvName().isNull());
    EXPECT_TRUE(empty->desc().isNull());
    EXPECT_FALSE(empty->albumId().isValid());
    EXPECT_TRUE(empty->videoImage().isEmpty());
    EXPECT_FALSE(empty->videoImage().isNull()) << "a missing image is the empty text";
    EXPECT_EQ(empty->categoryId(), 0);
    EXPECT_FALSE(empty->isPurchase());
    // The vid list has one entry even when the element names no vid, so first() may be called on
    // it.
    ASSERT_EQ(empty->vidlist().size(), 1);
    EXPECT_EQ(empty->vidlist().first().version, 2);
}

TEST(VideoListElements, SizeSuffixGoesBeforeTheLastJpg) {
    const struct {
        const char* address;
        const char* sized;
    } cases[] = {
        {"http://h/img/1.jpg", "http://h/img/1_116_65.jpg"},
        {"http://h/a.jpg/b.jpg", "http://h/a.jpg/b_116_65.jpg"},
        {"http://h/a.jpg?w=1", "http://h/a_116_65.jpg?w=1"},
        {"http://h/a.png", "http://h/a.png"},
        {"http://h/a.JPG", "http://h/a.JPG"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(VideosAlbumEngine::sizedImageAddress(c.address), c.sized);
        // The same rule has to hold through a record. Recommended elements carry the image under
        // "imageUrl", where album elements use "video_image".
        const KVideoPtr video = VideosAlbumEngine::createFromRecommendedElement(QJsonObject{{"imageUrl", c.address}});
        EXPECT_EQ(video->videoImage(), c.sized);
    }
}

TEST(VideoListElements, RecommendedLoadingTypeAndDescription) {
    // The flags are ranked, not added up: isPurchase gives 3 whatever the others say, then
    // velmProduced gives 1, then exclusive gives 2, and none gives 0. The last three rows show
    // that a flag may also come as text or a number: "1" and "true" count as set, while 0, "0" and
    // JSON null do not.
    const struct {
        QJsonValue isPurchase, velmProduced, exclusive;
        qint64 loadingType;
    } loading[] = {
        {true, true, true, 3},
        {false, true, true, 1},
        {false, false, true, 2},
        {false, false, false, 0},
        {"1", QJsonValue(), QJsonValue(), 3},
        {QJsonValue(), "true", QJsonValue(), 1},
        {0, 0, "0", 0},
    };
    for (const auto& c : loading) {
        const QJsonObject element{{"isPurchase", c.isPurchase}, {"velmProduced", c.velmProduced},
                                  {"exclusive", c.exclusive}};
        SCOPED_TRACE(QJsonDocument(element).toJson(QJsonDocument::Compact).toStdString());
        const KVideoPtr video = VideosAlbumEngine::createFromRecommendedElement(element);
        EXPECT_EQ(video->loadingType(), c.loadingType);
        // The paid flag goes with type 3 alone, so a row such as {false, true, true} must not be
        // marked paid.
        EXPECT_EQ(video->isPurchase(), c.loadingType == 3);
        EXPECT_TRUE(video->isRecommended());
    }

    // An empty focus falls back to the name, but a missing focus key does not: the description
    // then stays null although a name is there.
    const struct {
        const char* name;
        QJsonObject element;
        QString desc;
    } descs[] = {
        {"focus", {{"name", "n"}, {"focus", "f"}}, "f"},
        {"empty focus", {{"name", "n"}, {"focus", ""}}, "n"},
        {"no focus", {{"name", "n"}}, QString()},
    };
    for (const auto& c : descs) {
        SCOPED_TRACE(c.name);
        const KVideoPtr video = VideosAlbumEngine::createFromRecommendedElement(c.element);
        EXPECT_EQ(video->desc(), c.desc);
        // QString treats a null and an empty text as equal, so the comparison above cannot tell
        // them apart and nullness is checked separately.
        EXPECT_EQ(video->desc().isNull(), c.desc.isNull());
        EXPECT_EQ(video->tvName(), "n");
    }

    // The album id keeps its JSON type, here the text "a7", while the numeric tvId 99 is turned
    // into text.
    const KVideoPtr video = VideosAlbumEngine::createFromRecommendedElement(
        QJsonObject{{"albumId", "a7"}, {"tvId", 99}, {"channelId", 6}, {"vid", "v9"}});
    EXPECT_EQ(video->albumId(), QVariant(QString("a7")));
    EXPECT_EQ(video->tvId(), "99");
    EXPECT_EQ(video->categoryId(), 6);
    EXPECT_EQ(video->vidlist(), (QList<KVid>{KVid{"v9", 2}}));
}

// Keeps the list order, so comparing the result checks the sequence as well as the content.
QStringList tvIds(const QList<KVideoPtr>& videos) {
    QStringList ids;
    for (const KVideoPtr& v : videos) ids << v->tvId();
    return ids;
}

QList<qint64> orders(const QList<KVideoPtr>& videos) {
    QList<qint64> list;
    for (const KVideoPtr& v : videos) list << v->videoorder();
    return list;
}

// The orders expected of a delivered list of n videos: 1 to n without gaps, and an empty list for
// 0.
QList<qint64> oneTo(qint64 n) {
    QList<qint64> list;
    for (qint64 i = 1; i <= n; ++i) list << i;
    return list;
}

// ---- Requests against the simulator --------------------------------------

class AlbumEngineTest : public SimulatorTest {
public:
    // What one request delivered.
    struct Outcome {
        // Set only by a success handler, so an empty delivered list can be told from no delivery
        // at all.
        std::optional<QList<KVideoPtr>> list;
        QVariantMap attribute;
        std::optional<HttpResponse> error;
        // Counts success and error calls together. A value of 1 means that exactly one of the two
        // handlers ran, and ran once.
        int calls = 0;
    };

    // The handler keeps a reference to out, so the Outcome has to stay alive until the request has
    // answered or been cancelled. The same holds for the two handler makers below.
    VideosAlbumEngine::ListHandler listInto(Outcome& out) {
        return [&out](const QList<KVideoPtr>& videos) {
            out.list = videos;
            ++out.calls;
        };
    }
    VideosAlbumEngine::RecommendHandler recommendInto(Outcome& out) {
        return [&out](const QList<KVideoPtr>& videos, const QVariantMap& attribute) {
            out.list = videos;
            out.attribute = attribute;
            ++out.calls;
        };
    }
    VideosAlbumEngine::ErrorHandler errorInto(Outcome& out) {
        return [&out](const HttpResponse& failure) {
            out.error = failure;
            ++out.calls;
        };
    }
    // Returns as soon as the first handler has run, or false when waitFor gives up. It does not
    // wait for a possible second call.
    bool finish(const Outcome& out) { return waitFor([&] { return out.calls > 0; }); }

    // Sends the request and blocks until it is answered. The helper returns a value, so it can use
    // only EXPECT, as gtest's ASSERT needs a void function. After a timeout the test is marked
    // failed but goes on with calls at 0, which is why callers check out.list before they
    // dereference it.
    Outcome album(const QString& albumId) {
        Outcome out;
        engine.getAlbum(albumId, listInto(out), errorInto(out));
        EXPECT_TRUE(finish(out));
        return out;
    }
    Outcome recommend(const QString& referenceId, const QString& area, const QString& cid, qint64 count) {
        Outcome out;
        engine.getRecommend(referenceId, area, cid, count, recommendInto(out), errorInto(out));
        EXPECT_TRUE(finish(out));
        return out;
    }
    Outcome variety(const QString& sourceId, const QString& tvid, const QString& cid) {
        Outcome out;
        engine.getVarietyAlbum(sourceId, tvid, cid, listInto(out), errorInto(out));
        EXPECT_TRUE(finish(out));
        return out;
    }

    QJsonObject varietyShow() const { return Catalogue::albumBySource(sim.catalogue(), "6000123"); }

    // gtest builds a new fixture for each test, so no request state is carried from one test to
    // the next.
    VideosAlbumEngine engine;
};

TEST_F(AlbumEngineTest, AlbumListKeepsEffectiveEpisodesNumberedInReplyOrder) {
    QJsonArray videos;
    // Elements 0, 2 and 4 are effective, which leaves the ids 100, 102 and 104. Their "order"
    // fields run downwards (50, 48, 46), so the expected 1, 2, 3 can come only from the position
    // in the reply.
    const bool effects[] = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i) {
        videos.append(QJsonObject{{"tv_id", 100 + i}, {"effect", effects[i]}, {"order", 50 - i}, {"vid", "v"}});
    }
    sim.setReply("GET", "/r/dolv/videos/album/*", SimReply::json(QJsonObject{{"video", videos}}));
    Outcome out = album("a1");
    ASSERT_TRUE(out.list);
    EXPECT_EQ(tvIds(*out.list), QStringList({"100", "102", "104"}));
    EXPECT_EQ(orders(*out.list), oneTo(3));
    EXPECT_EQ(out.calls, 1);

    const auto requests = sim.requestsTo("/r/dolv/videos/album/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/r/dolv/videos/album/a1/json/");
    EXPECT_EQ(requests[0].query, srcQuery());

    // The catalogue's cartoon lists a preview that is not an episode.
    sim.clearReplies();
    // With the scripted reply cleared, the simulator answers from its catalogue. The id ending in
    // 03 is left out, and the five remaining videos are still numbered 1 to 5 without a gap.
    out = album("202861201");
    ASSERT_TRUE(out.list);
    EXPECT_EQ(tvIds(*out.list),
              QStringList({"20286120101", "20286120102", "20286120104", "20286120105", "20286120106"}));
    EXPECT_EQ(orders(*out.list), oneTo(5));
    EXPECT_EQ(out.list->first()->videoImage(), sim.baseUrl() + "/img/20286120101_116_65.jpg");
}

TEST_F(AlbumEngineTest, AlbumWithoutIdSendsNothing) {
    Outcome out;
    // A null and an empty id are both turned down before anything is sent: the returned operation
    // is null and neither handler is called.
    EXPECT_TRUE(engine.getAlbum(QString(), listInto(out), errorInto(out)).isNull());
    EXPECT_TRUE(engine.getAlbum("", listInto(out), errorInto(out)).isNull());
    // Gives a callback that might have been queued the chance to run before the calls are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(out.calls, 0);
    EXPECT_TRUE(sim.requests().empty());
}

// Each list request with one reply: an HTTP error reaches the error handler
// alone; a success reply that is not a list gives an empty list.
TEST_F(AlbumEngineTest, ListRepliesThatAreNotLists) {
    RecordingUsageLog usage;
    // A well-formed list sent with status 500. It must reach the error handler, which shows that
    // the status decides before the body is looked at.
    const QJsonObject listBody{{"video", QJsonArray{QJsonObject{{"tv_id", 1}, {"effect", true}}}}};
    const struct {
        const char* name;
        SimReply reply;
        bool error;
    } replies[] = {
        {"404 page", SimReply::text("<html><body>404 Not Found</body></html>", 404), true},
        {"500 with a list body", SimReply::json(listBody, 500), true},
        {"not JSON", SimReply::text("<html><body>maintenance</body></html>", 200), false},
        {"no video array", SimReply::json(QJsonObject{{"code", "A00000"}}), false},
    };
    const struct {
        const char* name;
        const char* path;
        // Takes the fixture as a parameter, so the table can hold lambdas without captures and the
        // loop passes in the running test.
        std::function<Outcome(AlbumEngineTest&)> run;
    } operations[] = {
        {"album", "/r/dolv/videos/album/*", [](AlbumEngineTest& t) { return t.album("a1"); }},
        {"variety", "/r/dolv/videos/source/*", [](AlbumEngineTest& t) { return t.variety("6000123", "1", "6"); }},
        {"recommend", "/recommend/videos", [](AlbumEngineTest& t) { return t.recommend("1", "m_area", "5", 10); }},
    };
    for (const auto& op : operations) {
        for (const auto& r : replies) {
            SCOPED_TRACE(std::string(op.name) + " / " + r.name);
            // The recorder and the simulator's request log span all combinations, so both are
            // emptied before each one to keep the counts below specific to it.
            usage.recommendEvents.clear();
            sim.clearRequests();
            sim.setReply("GET", op.path, r.reply);
            const Outcome out = op.run(*this);
            EXPECT_EQ(out.calls, 1);
            EXPECT_EQ(out.error.has_value(), r.error);
            EXPECT_EQ(out.list.has_value(), !r.error);
            if (out.list) {
                EXPECT_TRUE(out.list->isEmpty());
            }
            if (out.error) {
                EXPECT_EQ(out.error->status, r.reply.status);
            }
            EXPECT_TRUE(sim.requestsTo("/sdlst/").empty()) << "no date query for an empty list";
            // The recommendation request reports an event for a successful answer even when
            // nothing could be read from it, with album "0" and an empty id list. After an error
            // it reports none.
            if (std::string(op.name) == "recommend") {
                ASSERT_EQ(usage.recommendEvents.size(), r.error ? 0u : 1u);
                if (!r.error) {
                    EXPECT_EQ(usage.recommendEvents[0].albumId, QVariant(QString("0")));
                    EXPECT_EQ(usage.recommendEvents[0].tvidList, "");
                    EXPECT_TRUE(out.attribute.isEmpty());
                }
            }
        }
        sim.clearReplies();
    }
}

TEST_F(AlbumEngineTest, ConnectionRefusedReachesTheErrorHandler) {
    RecordingUsageLog usage;
    // Once the simulator is stopped nothing accepts connections on its port, so the requests fail
    // in the transfer and never get an HTTP status.
    sim.stop();
    const Outcome outcomes[] = {album("a1"), variety("6000123", "1", "6"), recommend("1", "m", "5", 3)};
    for (const Outcome& out : outcomes) {
        EXPECT_EQ(out.calls, 1);
        EXPECT_FALSE(out.list.has_value());
        ASSERT_TRUE(out.error.has_value());
        EXPECT_TRUE(out.error->transferFailed());
    }
    // A failed transfer must not be logged as a served recommendation.
    EXPECT_TRUE(usage.recommendEvents.empty());
}

// The ids are JSON values, so callers can pass them as numbers or as text.
QJsonObject recommended(const QJsonValue& albumId, const QJsonValue& tvId, int channelId) {
    return QJsonObject{{"albumId", albumId}, {"tvId", tvId}, {"name", "n"}, {"channelId", channelId}, {"vid", "v"}};
}

TEST_F(AlbumEngineTest, RecommendationListsReferOnlyForOtherChannels) {
    RecordingUsageLog usage;
    const QJsonObject attribute{{"eventId", "e1"}, {"area", "m_area"}, {"bucket", "b1"}};
    // The refer video is left out when the requested channel is 1, 2, 6, 12 or 15, and also when
    // the refer itself belongs to channel 1, as the row {"5", 1} shows. Otherwise it is listed:
    // channel 7 with a refer of channel 2 lists it, and so does an empty channel.
    const struct {
        const char* cid;
        int referChannel;
        bool referListed;
    } cases[] = {
        {"2", 2, false}, {"1", 5, false}, {"6", 5, false}, {"12", 5, false}, {"15", 5, false},
        {"5", 5, true},  {"5", 1, false}, {"7", 2, true},  {"", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("cid ") + c.cid + " refer channel " + std::to_string(c.referChannel));
        usage.recommendEvents.clear();
        sim.setReply("GET", "/recommend/videos",
                     SimReply::json(QJsonObject{
                         {"attribute", attribute},
                         {"refer", recommended(777, 70, c.referChannel)},
                         {"mixinVideos", QJsonArray{recommended(1, 11, 2), recommended("2", "12", 4),
                                                    recommended(3, 13, 1)}},
                     }));
        const Outcome out = recommend("70", "m_area", c.cid, 3);
        ASSERT_TRUE(out.list);
        const QStringList mixin{"11", "12", "13"};
        // A listed refer comes first and takes part in the numbering: tv id 70 gets order 1 and
        // the three mixed-in videos get 2 to 4.
        EXPECT_EQ(tvIds(*out.list), c.referListed ? QStringList{"70"} + mixin : mixin);
        EXPECT_EQ(orders(*out.list), oneTo(out.list->size()));
        EXPECT_EQ(out.attribute, attribute.toVariantMap());

        ASSERT_EQ(usage.recommendEvents.size(), 1u);
        const auto& event = usage.recommendEvents[0];
        EXPECT_EQ(event.albumId.toLongLong(), 777) << "the refer's album goes to the event, listed or not";
        // The event names the mixed-in videos only, also in the rows where the refer is part of
        // the delivered list.
        EXPECT_EQ(event.tvidList, "11,12,13");
        EXPECT_EQ(event.attribute, attribute.toVariantMap());
    }

    // Without "refer" the event names album "0".
    usage.recommendEvents.clear();
    sim.setReply("GET", "/recommend/videos", SimReply::json(QJsonObject{{"mixinVideos", QJsonArray{recommended(1, 11, 2)}}}));
    const Outcome out = recommend("70", "m_area", "5", 1);
    ASSERT_TRUE(out.list);
    EXPECT_EQ(tvIds(*out.list), QStringList{"11"});
    ASSERT_EQ(usage.recommendEvents.size(), 1u);
    EXPECT_EQ(usage.recommendEvents[0].albumId, QVariant(QString("0")));
    EXPECT_EQ(usage.recommendEvents[0].tvidList, "11");
}

TEST_F(AlbumEngineTest, RecommendationRequestAndBuiltInReply) {
    // The type is "user" for the area "c_lizard" alone. The upper-case row shows that the
    // comparison is case-sensitive.
    const struct {
        const char* area;
        const char* type;
    } cases[] = {{"c_lizard", "user"}, {"m_side", "video"}, {"C_LIZARD", "video"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area);
        sim.clearRequests();
        const Outcome out = recommend("20286110101", c.area, "2", 4);
        ASSERT_TRUE(out.list);
        EXPECT_EQ(out.list->size(), 4) << "channel 2 lists the mixed-in videos only";
        EXPECT_EQ(out.attribute.value("area").toString(), c.area);
        const auto requests = sim.requestsTo("/recommend/videos");
        ASSERT_EQ(requests.size(), 1u);
        // The size is the count passed in, here 4. Page, withRefer and src are not arguments of
        // the call; the engine adds them itself.
        const auto& params = requests[0].params;
        EXPECT_EQ(params.value("page"), "1");
        EXPECT_EQ(params.value("size"), "4");
        EXPECT_EQ(params.value("type"), c.type);
        EXPECT_EQ(params.value("referenceId"), "20286110101");
        EXPECT_EQ(params.value("area"), c.area);
        EXPECT_EQ(params.value("channelId"), "2");
        EXPECT_EQ(params.value("withRefer"), "true");
        EXPECT_EQ(params.value("src"), ServiceConfig::instance().clientSourceKey());
    }
}

TEST_F(AlbumEngineTest, VarietyListPutsThePlayingIssueFirstAndFillsInDates) {
    const QJsonArray issues = varietyShow().value("episodes").toArray();
    ASSERT_EQ(issues.size(), 26);
    // Index 24 lies outside the 20 videos that are delivered, so this issue can be in the list
    // only if it is moved to the front before the list is cut.
    const QString playing = Catalogue::idText(issues.at(24).toObject().value("tvId"));

    Outcome out;
    bool datesAtDelivery = false;
    engine.getVarietyAlbum(
        "6000123", playing, "6",
        [&](const QList<KVideoPtr>& videos) {
            // This has to be looked at inside the handler. The records are shared and get their
            // dates later, so a check after the wait could already see dates filled in.
            for (const KVideoPtr& v : videos) datesAtDelivery = datesAtDelivery || !v->journal().isNull();
            out.list = videos;
            ++out.calls;
        },
        errorInto(out));
    ASSERT_TRUE(finish(out));
    ASSERT_TRUE(out.list);
    EXPECT_FALSE(datesAtDelivery) << "the list comes before its dates";

    QStringList expected{playing};
    // The playing issue plus the issues 0 to 18 in their own order make the 20 entries.
    for (int i = 0; i < 19; ++i) expected << Catalogue::idText(issues.at(i).toObject().value("tvId"));
    EXPECT_EQ(tvIds(*out.list), expected);
    EXPECT_EQ(orders(*out.list), oneTo(20));
    for (const KVideoPtr& v : *out.list) {
        EXPECT_TRUE(v->isRecommended());
        EXPECT_EQ(v->categoryId(), 6);
    }

    // The dates reach the records the caller already holds.
    const QList<KVideoPtr> held = *out.list;
    // Held shares its records with the delivered list, so the engine has to fill in the dates on
    // those same objects; no second list is handed out.
    ASSERT_TRUE(waitFor([&] {
        for (const KVideoPtr& v : held)
            if (v->journal().isNull()) return false;
        return true;
    }));
    for (const KVideoPtr& v : held) {
        EXPECT_EQ(v->journal(), Catalogue::episode(sim.catalogue(), v->tvId()).value("issueDate").toString());
    }
    const auto dateQueries = sim.requestsTo("/sdlst/");
    // One query serves the whole list. Its path is made of the category and the source id, not of
    // single episodes.
    ASSERT_EQ(dateQueries.size(), 1u);
    EXPECT_EQ(dateQueries[0].path, "/sdlst/6/6000123/");
}

TEST_F(AlbumEngineTest, VarietyListMatchesThePlayingIdAsANumber) {
    // Builds a reply whose filler ids are "9" followed by the index in three digits, so index 7
    // gives "9007" and none equals the requested 123. The elements carry no "effect" field and are
    // still expected in the list: unlike album lists, variety lists are not filtered by it.
    auto reply = [](int count, int matchAt, const QJsonValue& matchId) {
        QJsonArray videos;
        for (int i = 0; i < count; ++i) {
            videos.append(i == matchAt ? QJsonObject{{"tv_id", matchId}, {"category_id", 6}}
                                       : QJsonObject{{"tv_id", QString("9%1").arg(i, 3, 10, QChar('0'))},
                                                     {"category_id", 6}});
        }
        return SimReply::json(QJsonObject{{"video", videos}});
    };
    // Ids are compared by value, so the request "0123" finds the id 123. The last two rows hold
    // ids that are no numbers: if both sides were read as 0 they would match and element 2 would
    // move to the front, so the order has to stay as it was.
    const struct {
        const char* name;
        int count;
        int matchAt;
        QJsonValue matchId;
        QString requested;
        int expectedFirst;  // index in the reply; -1: the order stays
        int expectedSize;
    } cases[] = {
        {"25th of 30", 30, 24, 123, "123", 24, 20},
        {"text id", 10, 3, "123", "123", 3, 10},
        {"number id, text request with zeros", 10, 5, 123, "0123", 5, 10},
        {"first already", 21, 0, 123, "123", 0, 20},
        {"no match", 30, 2, 124, "123", -1, 20},
        {"id that is no number", 5, 2, QJsonValue(), "abc", -1, 5},
        {"empty request", 5, 2, "", "", -1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SimReply r = reply(c.count, c.matchAt, c.matchId);
        sim.setReply("GET", "/r/dolv/videos/source/*", r);
        QStringList replyIds;
        // The expected ids are read back from the body that is served, so number and text ids go
        // through the same conversion to text.
        for (const QJsonValue& v : QJsonDocument::fromJson(r.body).object().value("video").toArray())
            replyIds << Catalogue::idText(v.toObject().value("tv_id"));
        QStringList expected = replyIds;
        // The move has to come before the cut: in the first row index 24 would otherwise be gone.
        // mid() takes what is there, so lists of 5 or 10 keep their length.
        if (c.expectedFirst >= 0) expected.move(c.expectedFirst, 0);
        expected = expected.mid(0, 20);

        const Outcome out = variety("s1", c.requested, "6");
        ASSERT_TRUE(out.list);
        EXPECT_EQ(out.list->size(), c.expectedSize);
        EXPECT_EQ(tvIds(*out.list), expected);
        EXPECT_EQ(orders(*out.list), oneTo(c.expectedSize));
    }
}

// A transport that answers from a local cache first and then from the network;
// only the fresh answer counts.
class CachingAlbumEngine : public VideosAlbumEngine {
public:
    // Has to be set before a request is started, because it is delivered while the request is
    // being sent.
    QByteArray cachedBody;

protected:
    // Calls the completion twice for one request: at once with the cached body, before the caller
    // has its operation, and again when the network answers. The cached response has status 200
    // like a good fresh one, so fromCache is the only mark that tells the engine to skip it.
    HttpOperation* sendRequest(const HttpRequest& request, HttpClient::Completion done) override {
        HttpResponse cached;
        cached.status = 200;
        cached.body = cachedBody;
        cached.fromCache = true;
        done(cached);
        return VideosAlbumEngine::sendRequest(request, done);
    }
};

TEST_F(AlbumEngineTest, CachedAnswerIsIgnored) {
    CachingAlbumEngine caching;
    // The cached body lists one video and the catalogue album five, so the size of the delivered
    // list shows which answer was used.
    caching.cachedBody = QJsonDocument(QJsonObject{{"video", QJsonArray{QJsonObject{{"tv_id", 1}, {"effect", true}}}}})
                             .toJson();
    int calls = 0;
    QList<KVideoPtr> delivered;
    caching.getAlbum(
        "202861101",
        [&](const QList<KVideoPtr>& videos) {
            delivered = videos;
            ++calls;
        },
        nullptr);
    ASSERT_TRUE(waitFor([&] { return calls > 0; }));
    EXPECT_EQ(delivered.size(), 5) << "the fresh list, not the cached one";

    // The recommendation event is sent once, for the fresh list.
    RecordingUsageLog usage;
    calls = 0;
    caching.getRecommend("20286110101", "m", "2", 2, [&](const QList<KVideoPtr>&, const QVariantMap&) { ++calls; },
                         nullptr);
    ASSERT_TRUE(waitFor([&] { return calls > 0; }));
    // Waits, within a limit, until no operation is running, so that a second delivery would be
    // counted by the checks below. The result of the wait itself does not matter.
    waitFor([] { return HttpClient::shared().operations().isEmpty(); }, 1000);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(usage.recommendEvents.size(), 1u);
}

TEST_F(AlbumEngineTest, CancelAllNetworkForPlayDeliversNothing) {
    RecordingUsageLog usage;
    SimReply slow = SimReply::json(QJsonObject{{"video", QJsonArray{}}});
    // The lists answer after 400 ms and the play address below after 600 ms. Once the play address
    // has arrived, a list answer that was not cancelled would have had time to arrive too.
    slow.delayMs = 400;
    for (const char* path : {"/r/dolv/videos/album/*", "/r/dolv/videos/source/*", "/recommend/videos"}) {
        sim.setReply("GET", path, slow);
    }
    SimReply slowPlay = SimReply::scriptAssigned("ipadUrl", QJsonObject{{"code", "A00000"}, {"data", QJsonObject{}}});
    slowPlay.delayMs = 600;
    sim.setReply("GET", "/m/*", slowPlay);

    // These locals hide the helper methods of the same names. The helpers cannot be used here, as
    // they block until an answer comes, and in this test none may come.
    Outcome album, variety, recommend;
    engine.getAlbum("a1", listInto(album), errorInto(album));
    engine.getVarietyAlbum("6000123", "1", "6", listInto(variety), errorInto(variety));
    engine.getRecommend("1", "m", "5", 3, recommendInto(recommend), errorInto(recommend));
    PlayUrlEngine player;
    bool played = false;
    player.getPlayUrl("t1", "v1", [&](const QJsonObject&) { played = true; }, nullptr);
    // Every request is running on the service.
    ASSERT_TRUE(waitFor([&] { return sim.requests().size() == 4; }));

    engine.cancelAllNetworkForPlay();
    // The play-address request is not a list request and still answers, after the lists would have.
    ASSERT_TRUE(waitFor([&] { return played; }));
    // As calls counts both handlers, 0 also shows that a cancelled request is not reported as an
    // error.
    EXPECT_EQ(album.calls, 0);
    EXPECT_EQ(variety.calls, 0);
    EXPECT_EQ(recommend.calls, 0);
    EXPECT_TRUE(usage.recommendEvents.empty());
}

TEST_F(AlbumEngineTest, HostileValuesStayInsideTheirPathSegmentOrQueryValue) {
    RecordingUsageLog usage;
    // Holds characters that would change the address if left unescaped: slashes and dot segments
    // for the path, "?", "&" and "#" for its parts, and also a space and a non-ASCII letter.
    const QString hostile = QString::fromUtf8("12/../x?y=1&src=evil#frag 综");
    sim.setReply("GET", "/r/dolv/videos/*", SimReply::json(QJsonObject{{"video", QJsonArray{}}}));

    album(hostile);
    variety(hostile, "1", "6&x=/");
    recommend(hostile, hostile, hostile, 2);

    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The simulator's path is compared in decoded form. The whole text, with its "?" and "#", has
    // to come back inside one segment, and the query must hold nothing but the engine's own part.
    EXPECT_EQ(requests[0].path, "/r/dolv/videos/album/" + hostile + "/json/");
    EXPECT_EQ(requests[0].query, srcQuery());
    // The first of the two slashes belongs to the value "6&x=/", the second is the separator
    // before "json".
    EXPECT_EQ(requests[1].path, "/r/dolv/videos/source/" + hostile + "/6&x=//json/");
    EXPECT_EQ(requests[1].query, srcQuery());
    EXPECT_EQ(requests[2].path, "/recommend/videos");
    const auto& params = requests[2].params;
    // Comparing the complete set of names shows that the "y=" and "src=" inside the value neither
    // added a parameter nor replaced the real src.
    EXPECT_EQ(params.keys(), QStringList({"area", "channelId", "page", "referenceId", "size", "src", "type", "withRefer"}));
    EXPECT_EQ(params.value("referenceId"), hostile);
    EXPECT_EQ(params.value("area"), hostile);
    EXPECT_EQ(params.value("channelId"), hostile);
    EXPECT_EQ(params.value("src"), ServiceConfig::instance().clientSourceKey());
}

TEST_F(AlbumEngineTest, PlayAddressReply) {
    const QJsonObject e = Catalogue::episode(sim.catalogue(), "20286110101");
    // With a wrong video id neither handler is called: nothing is delivered, and the error handler
    // stays silent too.
    const struct {
        const char* name;
        QString tvId, vid;
        bool delivered;
    } cases[] = {
        {"known episode", "20286110101", e.value("vid").toString(), true},
        {"wrong video id", "20286110101", "nope", false},
    };
    PlayUrlEngine player;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        std::optional<QJsonObject> reply;
        bool failed = false;
        player.getPlayUrl(c.tvId, c.vid, [&](const QJsonObject& r) { reply = r; },
                          [&](const HttpResponse&) { failed = true; });
        // The third condition ends the wait for the wrong video id, where neither reply nor failed
        // would ever be set.
        waitFor([&] { return reply || failed || HttpClient::shared().operations().isEmpty(); });
        QCoreApplication::processEvents();
        EXPECT_FALSE(failed);
        EXPECT_EQ(reply.has_value(), c.delivered);
        if (reply) {
            EXPECT_EQ(reply->value("code").toString(), "A00000");
            EXPECT_EQ(reply->value("data").toObject().value("vid").toString(), c.vid);
        }
        // The request goes out once in both cases, so the missing delivery comes from the answer
        // and not from a check before sending.
        ASSERT_EQ(sim.requests().size(), 1u);
        EXPECT_EQ(sim.requests()[0].target(), "/m/" + c.tvId + "/" + c.vid + "/");
    }
}

}  // namespace
