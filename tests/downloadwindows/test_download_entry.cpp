// The series download entry: an album id becomes the chooser, one task or
// the membership offer; one reply is handled at a time.

#include "download/DownloadRouting.h"
#include "download/windows/DownloadChooserWindows.h"
#include "foundation/AppGlobals.h"
#include "foundation/UserInfo.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestEnvironment.h"
#include "ui/ModalWindow.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Builds a reply with n videos whose tv_id runs from 101 to 100 + n. The sets_count stays 120
// whatever n is, so a title or total taken from it can be told apart from the number of videos
// supplied.
QJsonObject album(int n, bool membersOnly = false, int purchase = 0) {
    QVariantList videos;
    for (int k = 1; k <= n; ++k)
        videos.append(QVariantMap{{"album_id", 42}, {"tv_id", 100 + k}, {"vid", "v"}, {"tv_name", QStringLiteral("集%1").arg(k)},
                                  {"is_purchase", purchase}, {"category_id", 2}});
    return QJsonObject::fromVariantMap({{"name", "剧"},
                                        {"album", QVariantMap{{"mdown", membersOnly}, {"sets_count", 120}}},
                                        {"video_list", QVariantMap{{"video", videos}}}});
}

// Member order matters: services must be built before the two choosers that take it, and those
// before entry, which takes them all. The callbacks capture this, so an Entry has to stay where it
// was constructed.
struct Entry {
    QVariantList requests;
    QStringList titles;
    // Runs in place of the series chooser's modal session, and its return value becomes the
    // session's response. When it is empty, the run ends at once with kStopResponse.
    std::function<qint64()> whileOpen;
    int runs = 0;
    DownloadWindowServices services{[this](const QVariantMap& r) { requests.append(r); }, {}, {}, {}, {}};
    DownloadPopupWindowController series{services};
    VarietyDownloadManager variety{services};
    DownloadChooserWindows entry{series, variety, services};
    Entry() {
        // Replaces the modal run, so no test waits for a user. The count rises and the title is
        // read before whileOpen acts, which records the chooser as it was opened.
        entry.setRunSeries([this] {
            ++runs;
            titles << series.fileNameLable()->text();
            return whileOpen ? whileOpen() : qint64(ModalWindow::kStopResponse);
        });
    }
};

// Episode 75 of 120 has to be selected on opening and lie under the second range button. The same
// album opened without a videoOrder must show no selection and leave that second range unselected,
// so the two passes check that the range follows from the request.
TEST(DownloadEntry, PlayerRequestOpensTheRangeOfItsEpisode) {
    for (const bool fromPlayer : {true, false}) {
        Entry e;
        QList<quint64> chosen;
        bool rangeTwo = false;
        e.whileOpen = [&]() -> qint64 {
            // The selection is copied while the chooser is up, because the expectations are
            // checked only after the run has ended.
            chosen = {e.series.buttonsHasSelected.begin(), e.series.buttonsHasSelected.end()};
            rangeTwo = e.series.selectButtons().at(1)->isSelected();
            return ModalWindow::kStopResponse;
        };
        e.entry.setAlbumFetch([](const QString&, std::function<void(std::optional<QJsonObject>)> done) { done(album(120)); });
        if (fromPlayer) e.entry.showDownloadWindowThroughPlayWindow({{"albumId", 42}, {"videoOrder", 75}});
        else e.entry.showDownloadWindow({{"albumDocInfo", QVariantMap{{"albumId", 42}}}});
        ASSERT_TRUE(waitFor([&] { return e.runs == 1; }));
        EXPECT_EQ(chosen, fromPlayer ? QList<quint64>{75} : QList<quint64>{});
        EXPECT_EQ(rangeTwo, fromPlayer);
        EXPECT_EQ(e.titles, QStringList{"剧(120集全)"});
        EXPECT_FALSE(e.entry.isHandlingReply());
    }
}

// The flag from isHandlingReply has to cover the whole span from accepting a reply to the end of
// its chooser. One extra reply arrives before the chooser opens and another from inside it, so a
// run count of 1 shows that neither opened a second chooser or was queued for later.
TEST(DownloadEntry, RepliesWhileAChooserIsOpenAreDropped) {
    Entry e;
    e.whileOpen = [&]() -> qint64 {
        e.entry.downloadInformationWithNet(album(3), ~quint64(0), 1);  // dropped
        return ModalWindow::kStopResponse;
    };
    e.entry.downloadInformationWithNet(album(2), ~quint64(0), 1);
    EXPECT_TRUE(e.entry.isHandlingReply());
    e.entry.downloadInformationWithNet(album(4), ~quint64(0), 1);  // dropped, still being prepared
    ASSERT_TRUE(waitFor([&] { return !e.entry.isHandlingReply(); }));
    EXPECT_EQ(e.runs, 1);
    // An album without videos opens no chooser whose end could clear the flag, so the flag must
    // already be down when the call returns. Otherwise the reply that follows would be dropped and
    // the second run would never come.
    e.entry.downloadInformationWithNet(album(0), ~quint64(0), 1);  // empty: nothing, and free again
    EXPECT_FALSE(e.entry.isHandlingReply());
    e.whileOpen = {};
    e.entry.downloadInformationWithNet(album(2), ~quint64(0), 1);
    ASSERT_TRUE(waitFor([&] { return e.runs == 2; }));
}

// An album with one video skips the chooser, hence runs stays 0, and is decided within the call
// itself: the results are checked straight after it without waiting.
TEST(DownloadEntry, SingleEpisodeAlbums) {
    struct Case {
        bool membersOnly;
        bool member;
        int purchase;
        bool task;
        bool offer;
    };
    // In order: a free episode gives a task, a members-only one gives a non-member the offer and a
    // member the task, and a paid one gives neither to a non-member.
    const Case cases[] = {{false, false, 0, true, false}, {true, false, 0, false, true}, {true, true, 0, true, false},
                          {false, false, 1, false, false}};
    for (const Case& c : cases) {
        Entry e;
        auto user = std::make_shared<CurrentUserInfo>();
        // Only the type separates member from non-member here; the status is "1" in both cases.
        user->setVipType(QString::fromLatin1(c.member ? "1" : "0"));
        user->setVipStatus(QStringLiteral("1"));
        setCurrentUser(user);
        setDownloadSettings({{"downloadBitStream", 4}});
        QStringList offers;
        QObject receiver;
        NotificationCenter::defaultCenter().addObserver(kShowBuyVipWindow, &receiver, [&](const Notification& n) {
            offers << n.userInfo.value("albumId").toString();
        });
        e.entry.downloadInformationWithNet(album(1, c.membersOnly, c.purchase), ~quint64(0), 0);
        EXPECT_EQ(e.requests.size(), c.task ? 1 : 0);
        EXPECT_EQ(offers, c.offer ? QStringList{"42"} : QStringList{});
        EXPECT_EQ(e.runs, 0);
        if (c.task) {
            // The request holds its tasks in a list under "task". The total must be 1, the single
            // video, although the reply's sets_count says 120, and definite must carry the 4 set
            // as downloadBitStream above.
            const QVariantMap t = e.requests[0].toMap()["task"].toList()[0].toMap();
            EXPECT_EQ(t["video_order"], QVariant("0"));
            EXPECT_EQ(t["video_type"].toInt(), 0);
            EXPECT_EQ(t["total_count"].toInt(), 1);
            EXPECT_EQ(t["definite"], QVariant("4"));
            EXPECT_EQ(t["dlsource"], QVariant("5"));
            EXPECT_EQ(t["tv_id"], QVariant("101"));
            EXPECT_EQ(t["short_title"], QVariant(""));
        }
        // The current user is global, so it is cleared before the next case or test can see it.
        setCurrentUser(nullptr);
    }
}

// Whichever road opens the series chooser, a user without membership never
// gets a members-only episode, nor a paid one: not the one the player shows,
// not through a click or select-all.
TEST(DownloadEntry, TheMembershipRuleHoldsOnEveryRoad) {
    // Episode 2 may be downloaded by members only; 3 is a paid members' episode.
    QVariantList videos;
    for (int k = 1; k <= 4; ++k)
        videos.append(QVariantMap{{"album_id", 42}, {"tv_id", 100 + k}, {"vid", "v"}, {"category_id", 2},
                                  {"is_purchase", k == 3 ? 1 : 0}, {"mdown", k == 2 || k == 3}});
    // The album itself is not members-only, so a refusal has to come from the flags of the single
    // episodes.
    const QJsonObject reply = QJsonObject::fromVariantMap(
        {{"name", "剧"}, {"album", QVariantMap{{"mdown", false}, {"sets_count", 4}}}, {"video_list", QVariantMap{{"video", videos}}}});
    struct Road {
        const char* name;
        std::function<void(DownloadRouting&)> ask;
        QStringList queued;  // after the user also picks episode 1 and confirms
        bool offer;
    };
    // Every road ends with episode 1 picked and confirmed. With the paid episode 3 requested, only
    // 101 is queued. With the members-only episode 2 requested, nothing is queued, not even the
    // free episode 1, and the offer for album 42 appears instead.
    const Road roads[] = {
        {"home tile", [](DownloadRouting& r) { r.downloadFromDictionary({{"albumId", 42}, {"sourceCode", 0}, {"name", "剧"}}, 5); },
         {"101"}, false},
        {"album bar", [](DownloadRouting& r) { r.downloadFromDictionary({{"albumDocInfo", QVariantMap{{"albumId", 42}}}}, 1); },
         {"101"}, false},
        {"search", [](DownloadRouting& r) { r.onSearchDownload(R"({"albumid": 42})"); }, {"101"}, false},
        {"player on the paid episode",
         [](DownloadRouting& r) { r.downloadFromDictionary({{"sourceCode", "0"}, {"albumId", 42}, {"videoOrder", 3}}, 0); },
         {"101"}, false},
        {"player on the members-only episode",
         [](DownloadRouting& r) { r.downloadFromDictionary({{"sourceCode", "0"}, {"albumId", 42}, {"videoOrder", 2}}, 0); }, {},
         true},
    };
    auto user = std::make_shared<CurrentUserInfo>();
    user->setVipType(QStringLiteral("0"));
    user->setVipStatus(QStringLiteral("1"));
    setCurrentUser(user);
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        Entry e;
        e.entry.setAlbumFetch([&](const QString&, std::function<void(std::optional<QJsonObject>)> done) { done(reply); });
        // Starts as true so that the check below fails if the hook never ran to look.
        bool paidChosen = true;
        e.whileOpen = [&]() -> qint64 {
            // The selection holds episode numbers counted from 1, while setButtons is indexed from
            // 0: episode 3 is the button at 2.
            paidChosen = e.series.buttonsHasSelected.count(3) > 0;
            SetButton* first = e.series.setButtons().at(0);
            // A road may already have selected episode 1, so it is clicked only when it is not.
            if (!first->isSelected()) e.series.buttonSingle(first);
            // The paid one cannot be clicked: it is disabled.
            EXPECT_FALSE(e.series.setButtons().at(2)->isEnabled());
            e.series.confirmButton();
            return 1000;
        };
        DownloadRouting::Hooks hooks;
        hooks.choosers = &e.entry;
        hooks.albumInfo = [&](const QString&) { return std::optional<QJsonObject>(reply); };
        hooks.isMember = [] { return false; };
        // Tasks that the routing prepares go to the same list as those the choosers request, so a
        // task slipping through by either way shows up in queued.
        hooks.prepare = [&](const QVariantMap& r) { e.requests.append(r); };
        // Both runners execute the job at once on the calling thread, so the routing needs no
        // worker thread here.
        hooks.runInBackground = [](std::function<void()> job) { job(); };
        hooks.runOnMain = [](std::function<void()> job) { job(); };
        DownloadRouting routing(hooks);
        QStringList offers;
        QObject receiver;
        NotificationCenter::defaultCenter().addObserver(kShowBuyVipWindow, &receiver, [&](const Notification& n) {
            offers << n.userInfo.value("albumId").toString();
        });
        road.ask(routing);
        // The run count rises before the hook confirms, so the wait also asks for the reply to be
        // finished before the queue is read.
        ASSERT_TRUE(waitFor([&] { return e.runs == 1 && !e.entry.isHandlingReply(); }));
        EXPECT_FALSE(paidChosen);
        QStringList queued;
        for (const QVariant& r : e.requests)
            for (const QVariant& t : r.toMap()["task"].toList()) queued << t.toMap()["tv_id"].toString();
        EXPECT_EQ(queued, road.queued);
        if (road.offer) EXPECT_TRUE(waitFor([&] { return offers == QStringList{"42"}; }, 2000));
        else EXPECT_TRUE(offers.isEmpty());
    }
    setCurrentUser(nullptr);
}

}  // namespace
