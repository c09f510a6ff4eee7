/*
 * Drives the queries for a variety show's issues against a simulated service. A chain first asks
 * for the years and months under /sdlst/, then for one month after another under /sdvlst/, newest
 * first, and calls back once for every wanted id it finds; it stops when none is left, when the
 * months run out or when a reply fails. It gives no end signal, so the fixture waits for
 * HttpClient to fall idle and then compares the callbacks and the requests the simulator recorded.
 * The last test calls the two single queries directly.
 */
#include "foundation/Utils.h"

#include "tests/support/Catalogue.h"
#include "platform/HttpClient.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/foundation/UtilsTestHelpers.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The catalogue's weekly show: 26 issues from 2023-10-07 to 2024-03-30,
// listed newest first, on channel 6 under source "6000123".
class VarietyQueryTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        for (const QJsonValue& v : Catalogue::albumBySource(sim.catalogue(), "6000123").value("episodes").toArray()) {
            const QJsonObject e = v.toObject();
            issues.append({Catalogue::idText(e.value("tvId")), e.value("issueDate").toString()});
        }
        // The tests index up to issues[25] and count issues by month, so a catalogue of another
        // size stops them here.
        ASSERT_EQ(issues.size(), 26);
    }

    // Runs a chain until the service has been quiet for a moment after its
    // last request (a chain never says that it ended).
    QList<QVariantMap> runChain(const QList<QString>& ids, const QString& channel = "6",
                                const QString& source = "6000123") {
        // The callback refers to this local list, so the chain has to be idle before the function
        // returns; settle() sees to that.
        QList<QVariantMap> calls;
        Utils::queryVarietyVideoYearAndMonthByChannelId(channel, source, ids,
                                                        [&calls](const QVariantMap& found) { calls.append(found); });
        settle();
        return calls;
    }
    void settle() {
        waitFor([] { return HttpClient::shared().operations().isEmpty(); });
        QCoreApplication::processEvents();
        // A step may have queued its next request from within the last completion.
        waitFor([] { return HttpClient::shared().operations().isEmpty(); });
    }
    QStringList monthsAsked() const {
        QStringList months;
        // Section 4 of "/sdvlst/6/6000123/202403/" is the month; section 0 is the empty text
        // before the first slash.
        for (const SimRequest& r : sim.requestsTo("/sdvlst/")) months << r.path.section('/', 4, 4);
        return months;
    }
    QList<QVariantMap> expectedCalls(int from, int to) const {
        QList<QVariantMap> calls;
        // A chain reports one id per call, hence a map with a single pair for each issue; to is
        // not included.
        for (int i = from; i < to; ++i) calls.append(QVariantMap{{issues[i].tvId, issues[i].date}});
        return calls;
    }
    QList<QString> idsOf(int from, int to) const {
        QList<QString> ids;
        for (int i = from; i < to; ++i) ids.append(issues[i].tvId);
        return ids;
    }

    struct Issue {
        QString tvId;
        QString date;
    };
    QList<Issue> issues;
};

TEST_F(VarietyQueryTest, ChainReportsEachListedIssueOnceAndStopsWhenAllAreFound) {
    // The twenty newest issues, one of them twice.
    QList<QString> ids = idsOf(0, 20);
    ids.append(issues[3].tvId);
    const QList<QVariantMap> calls = runChain(ids);
    // March back to December hold 5 + 4 + 4 + 5 = 18 issues, so the last two of the twenty are
    // found in November. The id listed twice is reported once.
    EXPECT_EQ(calls, expectedCalls(0, 20));

    const auto yearQueries = sim.requestsTo("/sdlst/");
    ASSERT_EQ(yearQueries.size(), 1u);
    EXPECT_EQ(yearQueries[0].method, "GET");
    EXPECT_EQ(yearQueries[0].path, "/sdlst/6/6000123/");
    EXPECT_EQ(yearQueries[0].query, srcQuery());
    // Newest year first; the oldest month (October) is never asked.
    EXPECT_EQ(monthsAsked(), QStringList({"202403", "202402", "202401", "202312", "202311"}));
    for (const SimRequest& r : sim.requestsTo("/sdvlst/")) EXPECT_EQ(r.query, srcQuery());
}

TEST_F(VarietyQueryTest, ChainWalksOnWhileAnIdIsMissingAndSkipsOthers) {
    // No issue has the id 999, so the chain can't finish early and asks all six months. Calls
    // follow the service's listing, newest first, not the order of the ids passed in.
    const QList<QVariantMap> calls = runChain({"999", issues[25].tvId, issues[0].tvId});
    EXPECT_EQ(calls, (QList<QVariantMap>{{{issues[0].tvId, issues[0].date}}, {{issues[25].tvId, issues[25].date}}}));
    EXPECT_EQ(monthsAsked(), QStringList({"202403", "202402", "202401", "202312", "202311", "202310"}));

    // All found in the first month asked: one month request only.
    sim.clearRequests();
    EXPECT_EQ(runChain({issues[1].tvId, issues[0].tvId}), expectedCalls(0, 2));
    EXPECT_EQ(monthsAsked(), QStringList({"202403"}));
}

TEST_F(VarietyQueryTest, ChainWithoutIdsOrShowSendsNothing) {
    // Empty ids count for nothing: a list of two is treated as no list. Otherwise no month could
    // satisfy it and the chain would walk them all.
    const struct {
        const char* name;
        QList<QString> ids;
        QString channel, source;
    } cases[] = {
        {"no ids", {}, "6", "6000123"},
        {"only empty ids", {"", ""}, "6", "6000123"},
        {"no channel", {"1"}, "", "6000123"},
        {"no source", {"1"}, "6", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(runChain(c.ids, c.channel, c.source).isEmpty());
        EXPECT_TRUE(sim.requests().empty());
    }
}

TEST_F(VarietyQueryTest, FailedYearAndMonthReplyEndsTheChainAtOnce) {
    // The first reply carries a usable month beside its failure code, so the code has to be
    // checked before the data.
    const struct {
        const char* name;
        SimReply reply;
    } cases[] = {
        {"failure code", SimReply::envelope(QJsonObject{{"2024", QJsonArray{"03"}}}, "A00001")},
        {"no data", SimReply::envelope(QJsonValue(QJsonValue::Undefined))},
        {"not found page", SimReply::text("<html><body>404 Not Found</body></html>", 404)},
        {"not JSON", SimReply::text("<html><body>busy</body></html>", 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        sim.setReply("GET", "/sdlst/*", c.reply);
        EXPECT_TRUE(runChain(idsOf(0, 3)).isEmpty());
        EXPECT_TRUE(monthsAsked().isEmpty());
    }

    sim.clearReplies();
    // With the simulator stopped the request itself fails, and here the log is checked as well.
    sim.stop();
    LogCapture log;
    EXPECT_TRUE(runChain(idsOf(0, 3)).isEmpty());
    EXPECT_TRUE(log.contains("ERROR:"));
}

TEST_F(VarietyQueryTest, FailedMonthKeepsEarlierDatesAndAsksNoFurther) {
    // Callbacks run as a month arrives, so what was reported before the failure stands. The months
    // before January aren't tried, though ids are still missing.
    const struct {
        const char* name;
        SimReply reply;
    } cases[] = {
        {"failure code", SimReply::envelope(QJsonArray{}, "Q00001")},
        {"server error", SimReply::text("<html><body>500</body></html>", 500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        // The third month asked is January 2024.
        sim.setReply("GET", "/sdvlst/6/6000123/202401/", c.reply);
        const QList<QVariantMap> calls = runChain(idsOf(0, 20));
        // March has five issues (the 2nd, 9th, 16th, 23rd and 30th), February four.
        EXPECT_EQ(calls, expectedCalls(0, 9));
        EXPECT_EQ(monthsAsked(), QStringList({"202403", "202402", "202401"}));
    }
}

TEST_F(VarietyQueryTest, EmptyMonthListsAndEpisodesWithoutDate) {
    sim.setReply("GET", "/sdlst/*",
                 SimReply::envelope(QJsonObject{{"2025", QJsonArray{}}, {"2024", QJsonArray{"03"}}, {"2023", QJsonArray{"12"}}}));
    sim.setReply("GET", "/sdvlst/6/6000123/202403/",
                 SimReply::envelope(QJsonArray{
                     QJsonObject{{"tvId", "t1"}},                        // no date: found all the same
                     QJsonObject{{"tvId", 42}, {"tvYear", "20240309"}},  // a number matches its digits
                     QJsonObject{{"tvId", "t1"}, {"tvYear", "20240302"}},
                     QJsonObject{{"tvYear", "20240316"}},
                 }));
    sim.setReply("GET", "/sdvlst/6/6000123/202312/",
                 SimReply::envelope(QJsonArray{QJsonObject{{"tvId", "t3"}, {"tvYear", 20231202}}}));

    // Three ids give three calls: t1 is settled by its first entry, so the later one with a date
    // isn't reported, and the entry without tvId matches nothing.
    const QList<QVariantMap> calls = runChain({"t1", "42", "t3"});
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].keys(), QStringList{"t1"});
    // The key is there with an invalid QVariant, so a receiver can tell an issue found without a
    // date from one not found.
    EXPECT_FALSE(calls[0].value("t1").isValid());
    EXPECT_EQ(calls[1], (QVariantMap{{"42", "20240309"}}));
    EXPECT_EQ(calls[2].keys(), QStringList{"t3"});
    EXPECT_EQ(calls[2].value("t3").toLongLong(), 20231202) << "the date is handed on as the service gives it";
    // 2025 has no months and costs no request.
    EXPECT_EQ(monthsAsked(), QStringList({"202403", "202312"}));
}

TEST_F(VarietyQueryTest, SingleQueriesReadTheReplyAndEncodeTheirValues) {
    const QString hostile = QString::fromUtf8("60/../x?y=1&src=evil#综");
    sim.setReply("GET", "/sdvlst/*",
                 SimReply::scriptAssigned("list", QJsonObject{{"code", "A00000"}, {"data", QJsonArray{1}}}));
    // The outer optional tells that the callback has run, the inner one that it was given a reply;
    // a failed transfer sets the outer one with nothing inside.
    std::optional<std::optional<QJsonValue>> reply;
    Utils::queryVarietyDetailInfoByChannelId(hostile, hostile, "20/24", "0?3",
                                             [&](const std::optional<QJsonValue>& r) { reply = r; });
    ASSERT_TRUE(waitFor([&] { return reply.has_value(); }));
    ASSERT_TRUE(reply->has_value());
    EXPECT_TRUE(Utils::isSuccessEnvelope(**reply));
    EXPECT_EQ(Utils::envelopeData(**reply), QJsonValue(QJsonArray{1}));
    ASSERT_EQ(sim.requests().size(), 1u);
    // Year and month are joined without a slash: "20/24" and "0?3" make "20/240?3". Were the
    // values put in raw, the first '?' would end the path and src=evil would reach the query.
    EXPECT_EQ(sim.requests()[0].path, "/sdvlst/" + hostile + "/" + hostile + "/20/240?3/");
    EXPECT_EQ(sim.requests()[0].query, srcQuery());

    // A transfer or HTTP failure answers nothing.
    sim.clearRequests();
    // Without the reset the wait below would end at once on the first query's reply.
    reply.reset();
    sim.setReply("GET", "/sdlst/*", SimReply::text("<html>404</html>", 404));
    Utils::queryYearAndMonthInfoByChannelId("6", hostile, [&](const std::optional<QJsonValue>& r) { reply = r; });
    ASSERT_TRUE(waitFor([&] { return reply.has_value(); }));
    EXPECT_FALSE(reply->has_value());
    ASSERT_EQ(sim.requests().size(), 1u);
    EXPECT_EQ(sim.requests()[0].path, "/sdlst/6/" + hostile + "/");
}

}  // namespace
