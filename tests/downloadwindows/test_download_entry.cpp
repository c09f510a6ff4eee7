// The series download entry: an album id becomes the chooser, one task or
// the membership offer; one reply is handled at a time.

#include "download/windows/DownloadChooserWindows.h"
#include "foundation/AppGlobals.h"
#include "foundation/UserInfo.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestEnvironment.h"
#include "ui/ModalWindow.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject album(int n, bool membersOnly = false, int purchase = 0) {
    QVariantList videos;
    for (int k = 1; k <= n; ++k)
        videos.append(QVariantMap{{"album_id", 42}, {"tv_id", 100 + k}, {"vid", "v"}, {"tv_name", QStringLiteral("集%1").arg(k)},
                                  {"is_purchase", purchase}, {"category_id", 2}});
    return QJsonObject::fromVariantMap({{"name", "剧"},
                                        {"album", QVariantMap{{"mdown", membersOnly}, {"sets_count", 120}}},
                                        {"video_list", QVariantMap{{"video", videos}}}});
}

struct Entry {
    QVariantList requests;
    QStringList titles;
    std::function<qint64()> whileOpen;
    int runs = 0;
    DownloadWindowServices services{[this](const QVariantMap& r) { requests.append(r); }, {}, {}, {}};
    DownloadPopupWindowController series{services};
    VarietyDownloadManager variety{services};
    DownloadChooserWindows entry{series, variety, services};
    Entry() {
        entry.setRunSeries([this] {
            ++runs;
            titles << series.fileNameLable()->text();
            return whileOpen ? whileOpen() : qint64(ModalWindow::kStopResponse);
        });
    }
};

TEST(DownloadEntry, PlayerRequestOpensTheRangeOfItsEpisode) {
    for (const bool fromPlayer : {true, false}) {
        Entry e;
        QList<quint64> chosen;
        bool rangeTwo = false;
        e.whileOpen = [&]() -> qint64 {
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
    e.entry.downloadInformationWithNet(album(0), ~quint64(0), 1);  // empty: nothing, and free again
    EXPECT_FALSE(e.entry.isHandlingReply());
    e.whileOpen = {};
    e.entry.downloadInformationWithNet(album(2), ~quint64(0), 1);
    ASSERT_TRUE(waitFor([&] { return e.runs == 2; }));
}

TEST(DownloadEntry, SingleEpisodeAlbums) {
    struct Case {
        bool membersOnly;
        bool member;
        int purchase;
        bool task;
        bool offer;
    };
    const Case cases[] = {{false, false, 0, true, false}, {true, false, 0, false, true}, {true, true, 0, true, false},
                          {false, false, 1, false, false}};
    for (const Case& c : cases) {
        Entry e;
        auto user = std::make_shared<CurrentUserInfo>();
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
            const QVariantMap t = e.requests[0].toMap()["task"].toList()[0].toMap();
            EXPECT_EQ(t["video_order"], QVariant("0"));
            EXPECT_EQ(t["video_type"].toInt(), 0);
            EXPECT_EQ(t["total_count"].toInt(), 1);
            EXPECT_EQ(t["definite"], QVariant("4"));
            EXPECT_EQ(t["dlsource"], QVariant("5"));
            EXPECT_EQ(t["tv_id"], QVariant("101"));
            EXPECT_EQ(t["short_title"], QVariant(""));
        }
        setCurrentUser(nullptr);
    }
}

}  // namespace
