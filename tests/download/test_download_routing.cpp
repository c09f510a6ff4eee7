// Where download requests go, and the album service's part in them.
#include "download/DownloadRouting.h"
#include "platform/Dispatch.h"
#include "tests/download/DownloadTestSupport.h"

namespace {

// Follows download requests from their entry point to the chooser or preparation they end in. The
// recorder turns each chooser call into a short string, so a test compares the whole list and also
// notices a call too many. The fixture's hooks answer album queries from a map, keep the prepared
// requests and note whether they ran on the main thread. The table test calls the routing
// directly, while the fixture's `send` passes JSON in and waits for the album query. The last test
// leaves the routing aside and follows queued tasks through the manager to the simulator and the
// store.
class RecordingChoosers : public DownloadChooserPort {
public:
    void showDownloadWindow(const QVariantMap&) override { calls << "series"; }
    void showDownloadWindowThroughPlayWindow(const QVariantMap&) override { calls << "series-player"; }
    void netWorkAccess(const QString& albumId, quint64 order, int source) override {
        // The all-ones value is -1 as an unsigned number. Another order is written as "?", so it
        // fails the comparison.
        calls << QString("series-album %1 %2 %3").arg(albumId).arg(order == ~quint64(0) ? "-1" : "?").arg(source);
    }
    void downloadInformationWithNet(const QJsonObject&, quint64, int source) override {
        calls << QString("series-info %1").arg(source);
    }
    void parseVarietyDownloadData(const QVariantMap&, int source, bool play) override {
        calls << QString("variety %1%2").arg(source).arg(play ? " play" : "");
    }
    void showForbidDownloadAlert() override { calls << "forbidden"; }
    QStringList calls;
};

TEST(DownloadRoutingKinds, EachSourceReadsItsOwnField) {
    // Sources 0 and 5 look at the top-level sourceCode, 1 at the one inside albumDocInfo and 4 at
    // videoType. The same value can mean different things: "0" leads to the series chooser for
    // source 5 but to the variety chooser for source 1, where only a missing field means a series.
    struct Case {
        int source;
        QVariantMap request;
        const char* expected;
    } cases[] = {
        {1, {}, "series"},
        {1, {{"albumDocInfo", QVariantMap{{"sourceCode", "0"}}}}, "variety 1"},
        {1, {{"albumDocInfo", QVariantMap{{"sourceCode", ""}}}}, "variety 1"},
        {0, {}, "variety 0"},
        {0, {{"sourceCode", 0}}, "series-player"},
        {5, {{"sourceCode", "0"}, {"albumId", "77"}}, "series-album 77 -1 5"},
        {5, {{"sourceCode", "12"}}, "variety 5"},
        {4, {{"videoType", 1}, {"albumId", "78"}}, "series-album 78 -1 4"},
        {4, {{"videoType", 2}}, "variety 4"},
        {9, {}, "variety 9"},
    };
    for (const Case& c : cases) {
        RecordingChoosers choosers;
        DownloadRouting::Hooks hooks;
        // These routes need the choosers alone, so the other hooks stay empty.
        hooks.choosers = &choosers;
        DownloadRouting routing(hooks);
        routing.downloadFromDictionary(c.request, c.source);
        EXPECT_EQ(choosers.calls, QStringList{c.expected}) << c.source;
    }
}

class DownloadRoutingTest : public DownloadEngineTest {
protected:
    void SetUp() override {
        DownloadEngineTest::SetUp();
        if (HasFatalFailure()) return;
        DownloadRouting::Hooks hooks;
        hooks.choosers = &choosers;
        hooks.albumInfo = [this](const QString& id) -> std::optional<QJsonObject> {
            // Once set it stays set, so a single query on the main thread shows at the end of the
            // test.
            queriedOnMain = queriedOnMain || isMainThread();
            ++queries;
            if (!infos.contains(id)) return std::nullopt;
            return infos.value(id);
        };
        hooks.prepare = [this](const QVariantMap& request) {
            // Holds the last preparation only. It starts as true, so a false also proves that the
            // hook ran.
            preparedOnMain = isMainThread();
            prepared.append(request);
        };
        hooks.isMember = [this] { return member; };
        hooks.bitStream = [] { return QString("4"); };
        routing = std::make_unique<DownloadRouting>(hooks);
    }
    void send(bool search, const QString& json) {
        // Compared by count, because one test sends several messages through the same routing.
        const int before = queries;
        if (search) routing->onSearchDownload(json);
        else routing->onPlayListSelection(json);
        waitFor([&] { return queries > before; });
        QCoreApplication::processEvents();
        // The condition is never true, so this is a plain 50 ms wait for whatever follows the
        // query. Tests that expect no call or no task rely on it.
        waitFor([&] { return false; }, 50);
    }
    RecordingChoosers choosers;
    std::unique_ptr<DownloadRouting> routing;
    QMap<QString, QJsonObject> infos;
    QList<QVariantMap> prepared;
    bool member = false, queriedOnMain = false, preparedOnMain = true;
    int queries = 0;
};

QJsonObject single(const QJsonObject& albumExtra, bool mdown = false) {
    QJsonObject album{{"name", "Film"}, {"tv_id", 5001}, {"vid", "vv"}};
    // insert() replaces an existing key, so the extra fields can also override the defaults above.
    for (auto it = albumExtra.begin(); it != albumExtra.end(); ++it) album.insert(it.key(), it.value());
    return {{"album", album},
            {"video_list", QJsonObject{{"video", QJsonArray{QJsonObject{{"album_id", 500}, {"tv_name", "Film"},
                                                                        {"category_id", 1}, {"mdown", mdown}}}}}}};
}

TEST_F(DownloadRoutingTest, SearchResultsGoWhereTheirAlbumSaysWithoutBlockingTheWindow) {
    // A sets_count of 1 still counts as a single film and makes a task, while 20 opens the series
    // chooser. A source_code leads to the variety chooser unless is_purchase is set too. With
    // mdown set, a member gets the task and anyone else gets the offer instead.
    struct Case {
        QJsonObject info;
        bool member;
        QStringList calls;
        int tasks;
    } cases[] = {
        {single({}), false, {}, 1},
        {single({{"sets_count", 1}}), false, {}, 1},
        {single({{"sets_count", 20}}), false, {"series-info 3"}, 0},
        {single({{"source_code", 9}}), false, {"variety 3"}, 0},
        {single({{"source_code", 9}, {"is_purchase", 1}}), false, {"forbidden"}, 0},
        {single({}, true), false, {}, 0},
        {single({}, true), true, {}, 1},
    };
    for (const Case& c : cases) {
        choosers.calls.clear();
        prepared.clear();
        member = c.member;
        infos["500"] = c.info;
        // Made anew for each case, so it counts the offers of this case alone.
        NotificationLog offers("SHOW_BUY_VIP_WINODW");
        send(true, R"({"albumid": 500})");
        EXPECT_EQ(choosers.calls, c.calls);
        // The preparation runs on another thread and may come after `send` returns.
        waitFor([&] { return prepared.size() == c.tasks; });
        ASSERT_EQ(prepared.size(), c.tasks);
        if (c.tasks) {
            // The first entry exists only when a task is expected. Numbers from the album answer
            // arrive as text, 5001 as "5001".
            const QVariantMap t = prepared.first().value("task").toList().first().toMap();
            EXPECT_EQ(t.value("dlsource"), "20");
            EXPECT_EQ(t.value("video_order"), "0");
            EXPECT_EQ(t.value("tv_id"), "5001");
            EXPECT_EQ(t.value("album_id"), "500");
            EXPECT_FALSE(preparedOnMain);
        }
        // The && binds before the ?:, so one offer is expected when mdown is set and the user is
        // no member. The sixth case gives 1 and the seventh 0.
        EXPECT_EQ(offers.infos.size(), c.info.value("video_list").toObject().value("video").toArray().first()
                                                   .toObject().value("mdown").toBool() && !c.member ? 1 : 0);
    }
    EXPECT_FALSE(queriedOnMain);
}

TEST_F(DownloadRoutingTest, PlayListsReachOnlyTheDatedChooser) {
    infos["7"] = QJsonObject{{"album", QJsonObject{{"source_code", 3}}}};
    infos["8"] = QJsonObject{{"album", QJsonObject{{"name", "series"}}}};
    send(false, R"({"albumId": "7"})");
    // Album 8 has no source_code, so its message must add nothing to the list checked below.
    send(false, R"({"albumId": "8"})");
    EXPECT_EQ(choosers.calls, QStringList{"variety 3 play"});
    EXPECT_FALSE(queriedOnMain);
}

TEST_F(DownloadRoutingTest, TheVideoListPathCarriesTheAlbumIdEncodedAndGivesTheChosenDefinition) {
    openManager(false);
    settings["concurrenceDownloadNum"] = 0;
    manager->downloadSettingChanged();
    // The answer covers episode 61 alone. Its record must take "v4", the id listed for version 4,
    // while 62 keeps the vid it came with.
    sim.setReply("POST", "/r/dolv/videos/album/*",
                 SimReply::json(QJsonObject{{"video", QJsonArray{QJsonObject{
                                                          {"tv_id", 61},
                                                          {"vid_list", QJsonObject{{"vid", QJsonArray{
                                                                                               QJsonObject{{"version", 1}, {"video_id", "v1"}},
                                                                                               QJsonObject{{"version", 4}, {"video_id", "v4"}}}}}}}}}}));
    // Left unencoded, the slash would start a new path segment and the question mark would start
    // the query.
    const QString hostile = "a/b c?d";
    // Both tasks share an album, so a single request has to serve them.
    queue({QVariantMap{{"album_id", hostile}, {"tv_id", "61"}, {"vid", "own"}, {"tv_name", "x"}},
           QVariantMap{{"album_id", hostile}, {"tv_id", "62"}, {"vid", "own2"}, {"tv_name", "y"}}});
    const auto requests = sim.requestsTo("/r/dolv/videos/album/");
    ASSERT_EQ(requests.size(), 1u);
    // One path segment, whatever it holds: the query is the source key alone.
    EXPECT_EQ(requests[0].path, "/r/dolv/videos/album/" + hostile + "/json/");
    EXPECT_EQ(requests[0].query, srcQuery());
    EXPECT_EQ(store->queryVideosEntityWithTVID("61").first()->vid(), "v4");
    EXPECT_EQ(store->queryVideosEntityWithTVID("62").first()->vid(), "own2");
}

}  // namespace
