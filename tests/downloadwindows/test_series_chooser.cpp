// The series episode chooser: layout by episode count, picks across ranges,
// select-all, the paid and members-only marks and the tasks it confirms.

#include "download/windows/DownloadChooserWindows.h"
#include "download/windows/DownloadPopupWindowController.h"
#include "foundation/AppGlobals.h"
#include "foundation/UserInfo.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestEnvironment.h"
#include "ui/CheckBox.h"
#include "ui/ModalWindow.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// An album-information reply with n episodes; `paid` and `membersOnly` name episode numbers.
QVariantMap serviceReply(int n, std::set<int> paid = {}, std::set<int> membersOnly = {}) {
    // Episode k gets tv_id 9000 + k and video_order k, both counted from 1, so a test can read an
    // episode number back from a task: tv_id 9051 is episode 51.
    QVariantList videos;
    for (int k = 1; k <= n; ++k) {
        videos.append(QVariantMap{{"album_id", 202401},
                                  {"tv_id", 9000 + k},
                                  {"vid", QStringLiteral("v%1").arg(k)},
                                  {"tv_name", QStringLiteral("第%1集").arg(k)},
                                  {"video_order", k},
                                  {"is_purchase", paid.count(k) ? 1 : 0},
                                  {"mdown", membersOnly.count(k) > 0}});
    }
    // The planned total is kept ten above the listed count, so a test can tell which of the two a
    // result came from: 120 listed episodes give a sets_count of 130.
    return {{"name", QStringLiteral("长剧")},
            {"album", QVariantMap{{"category_id", 2}, {"sets_count", n + 10}, {"mdown", false}}},
            {"video_list", QVariantMap{{"video", videos}}}};
}

// Drives the controller directly, with no modal loop, and keeps what it sends out. The callbacks
// hold this object's address, so a Chooser must stay where it was built. The two lists are
// declared before the controller, so they exist before it is made and outlive it.
struct Chooser {
    QVariantList requests;
    QStringList logs;
    DownloadPopupWindowController c{DownloadWindowServices{
        [this](const QVariantMap& r) { requests.append(r); },
        [this](const QString& count, const QString& source, const QString& channel) {
            // The three values are joined so one comparison covers them: "70|5|2" is 70 picks,
            // source "5" and channel "2".
            logs << count + "|" + source + "|" + channel;
        },
        {},
        {},
        {}}};

    // The order matters: the reply and the preselected number go in before showWindow and
    // putAllButtons, because laying out the buttons is what opens the right range and drops a
    // number that cannot be chosen. The count comes from episodesOf, not from the raw list, so
    // entries that are no episodes are left out.
    explicit Chooser(const QVariantMap& reply, std::optional<quint64> preselected = {}, int source = 0) {
        c.whichType = 1;
        c.dicVideoInfo = reply;
        if (preselected) c.buttonsHasSelected.insert(*preselected);
        c.showWindow();
        c.downloadSource = source;
        c.putAllButtons(DownloadPopupWindowController::episodesOf(reply, 1).size());
    }
    // Takes a position in the range on show, counted from 0, not an episode number. With the
    // second range open, position 0 is episode 51.
    SetButton* episode(int i) { return c.setButtons().at(i); }
    // These are episode numbers, and they include picks in ranges that are not on show.
    QList<quint64> chosen() const { return {c.buttonsHasSelected.begin(), c.buttonsHasSelected.end()}; }
    // isHidden is true only for a button hidden itself, so the answer does not depend on whether
    // the window is on screen, as isVisible would.
    QStringList visibleTitles() {
        QStringList t;
        for (SetButton* b : c.setButtons())
            if (!b->isHidden()) t << b->title();
        return t;
    }
};

TEST(SeriesChooser, LayoutFollowsTheEpisodeCount) {
    struct Case {
        int n;
        int ranges;
        int height;
        const char* lastRange;
    };
    // The counts sit on the edges of the layout. 50 episodes fill one grid and need no range
    // buttons, and 51 need two. 251 need six, for 50 each and one left over, which takes a second
    // row of range buttons and makes the window 32 taller: 374 + 32 = 406. The grid itself has 50
    // buttons in every case.
    const Case cases[] = {{50, 0, 374, ""}, {51, 2, 374, "51-51"}, {251, 6, 406, "251-251"}};
    for (const Case& k : cases) {
        Chooser ch(serviceReply(k.n));
        EXPECT_EQ(ch.c.window()->frameSize().height(), k.height) << k.n;
        EXPECT_EQ(ch.c.selectButtons().size(), k.ranges) << k.n;
        EXPECT_EQ(ch.c.setButtons().size(), 50) << k.n;
        if (k.ranges) {
            EXPECT_EQ(ch.c.selectButtons().last()->title(), QString::fromUtf8(k.lastRange)) << k.n;
            EXPECT_TRUE(ch.c.selectButtons().first()->isSelected()) << k.n;
        }
    }
    // Episode rows are 32 apart; the grid starts lower below two range rows.
    Chooser two(serviceReply(251));
    const int firstTop = two.episode(0)->geometry().top();
    EXPECT_EQ(two.episode(10)->geometry().top() - firstTop, 32);
    // The distance is 70: 144 - 106 = 38 from a single range row to the grid, and 32 more for the
    // second row.
    EXPECT_EQ(firstTop - two.c.selectButtons().first()->geometry().top(), 144 + 32 - 106);
}

TEST(SeriesChooser, TheLastRangeShowsOnlyItsEpisodes) {
    // One episode more than a full range, so the second range uses a single button and the other
    // 49 have to be hidden, since the 50 buttons are shared by all ranges.
    Chooser ch(serviceReply(51));
    ch.c.buttonRangeClicked(ch.c.selectButtons().at(1));
    EXPECT_EQ(ch.visibleTitles(), QStringList{"51"});
    EXPECT_TRUE(ch.c.selectButtons().at(1)->isSelected());
    EXPECT_FALSE(ch.c.selectButtons().at(0)->isSelected());
}

TEST(SeriesChooser, PreselectedEpisodeOpensItsRange) {
    struct Case {
        int n;
        quint64 pre;
        int range;  // selected range button, -1 none
        QList<quint64> chosen;
        quint64 count;
    };
    // With 120 episodes, number 75 lies in range (75 - 1) / 50 = 1, the second button. 0 and 121
    // fall outside the list, so they are dropped and the first range opens. With 30 episodes there
    // are no range buttons, hence -1, but 7 is still picked and 31 is still dropped.
    const Case cases[] = {
        {120, 75, 1, {75}, 1}, {120, 0, 0, {}, 0}, {120, 121, 0, {}, 0}, {30, 7, -1, {7}, 1}, {30, 31, -1, {}, 0},
        // A paid episode cannot be chosen, neither when asked for.
        {30, 9, -1, {}, 0}, {120, 99, 0, {}, 0}};
    for (const Case& k : cases) {
        Chooser ch(serviceReply(k.n, {9, 99}), k.pre);
        // Comparing every button with the expected index also proves that no second range is
        // selected. For the albums of 30 the list is empty and the loop checks nothing.
        for (int r = 0; r < ch.c.selectButtons().size(); ++r)
            EXPECT_EQ(ch.c.selectButtons().at(r)->isSelected(), r == k.range) << k.pre << " range " << r;
        EXPECT_EQ(ch.chosen(), k.chosen) << k.pre;
        EXPECT_EQ(ch.c.conButton()->downloadNum(), k.count) << k.pre;
        if (!k.chosen.isEmpty()) {
            const quint64 p = k.chosen.first();
            // The position restarts in each range: episode 75 is at (75 - 1) % 50 = 24. Its setNum
            // must still be the full number 75.
            SetButton* b = ch.episode(int((p - 1) % 50));
            EXPECT_EQ(b->setNum(), p);
            EXPECT_TRUE(b->isSelected());
        }
    }
}

TEST(SeriesChooser, SelectAllKeepsPicksAcrossRanges) {
    Chooser ch(serviceReply(120));
    ch.c.buttonRangeClicked(ch.c.selectButtons().at(1));
    // Select-all works on the range on show, here episodes 51 to 100, so 50 are picked and not
    // 120.
    ch.c.selectAllButtons();
    EXPECT_TRUE(ch.c.allSelectedImg()->checked());
    EXPECT_EQ(ch.c.conButton()->downloadNum(), 50u);

    // The box and the button highlights describe the range on show, while the count covers the
    // whole album. The same buttons now stand for 1 to 50, so a highlight left over from 51 to 100
    // would show picks nobody made.
    ch.c.buttonRangeClicked(ch.c.selectButtons().at(0));
    EXPECT_FALSE(ch.c.allSelectedImg()->checked());
    EXPECT_EQ(ch.c.conButton()->downloadNum(), 50u);
    for (SetButton* b : ch.c.setButtons()) EXPECT_FALSE(b->isSelected()) << b->setNum();

    // The last range holds 20 episodes: select-all stops at the hidden buttons.
    ch.c.buttonRangeClicked(ch.c.selectButtons().at(2));
    // Episodes 101 to 120 join the earlier 50, which gives 70. Were the 30 hidden buttons taken
    // too, the count would be 100 and numbers from 121 on would be picked with no episode behind
    // them.
    ch.c.selectAllButtons();
    EXPECT_EQ(ch.c.conButton()->downloadNum(), 70u);
    EXPECT_EQ(ch.c.buttonsHasSelected.count(120), 1u);
    EXPECT_EQ(ch.c.buttonsHasSelected.count(121), 0u);

    // One confirmation sends the picks of both ranges in a single request.
    ch.c.confirmButton();
    ASSERT_EQ(ch.requests.size(), 1);
    const QVariantList tasks = ch.requests[0].toMap()["task"].toList();
    ASSERT_EQ(tasks.size(), 70);
    const QVariantMap first = tasks.first().toMap();
    // Tasks follow the episode numbers, so the first is 51, the lowest pick. The ids are numbers
    // in the reply but strings in the task.
    EXPECT_EQ(first["tv_id"], QVariant(QStringLiteral("9051")));
    EXPECT_EQ(first["album_id"], QVariant(QStringLiteral("202401")));
    EXPECT_EQ(first["name"], QVariant(QStringLiteral("长剧")));
    EXPECT_EQ(first["dlsource"], QVariant(QStringLiteral("5")));
    EXPECT_EQ(first["video_type"].toInt(), 1);
    // The total is the planned 120 + 10, not the 120 episodes listed so far.
    EXPECT_EQ(first["total_count"].toInt(), 130);
    EXPECT_EQ(ch.logs, QStringList{"70|5|2"});
}

TEST(SeriesChooser, OneByOneAndSelectAllInAShortAlbum) {
    // Episode 2 is paid, so only 1 and 3 can be picked. The box has to count those two as
    // everything, or it could never become ticked in an album with a paid episode.
    Chooser ch(serviceReply(3, {2}));
    EXPECT_FALSE(ch.episode(1)->isEnabled());
    EXPECT_TRUE(ch.episode(1)->showsBadge());
    ch.c.buttonSingle(ch.episode(0));
    EXPECT_FALSE(ch.c.allSelectedImg()->checked());
    ch.c.buttonSingle(ch.episode(2));
    EXPECT_TRUE(ch.c.allSelectedImg()->checked());  // every selectable one
    ch.c.selectAllButtons();                          // clears them
    EXPECT_EQ(ch.c.conButton()->downloadNum(), 0u);
    // With no pick left there is nothing to confirm, so the button is disabled.
    EXPECT_FALSE(ch.c.conButton()->isEnabled());
    // Select-all is a toggle: the call before found everything picked and cleared it, and this one
    // picks again, still passing over the paid episode 2.
    ch.c.selectAllButtons();
    EXPECT_EQ(ch.chosen(), (QList<quint64>{1, 3}));
}

TEST(SeriesChooser, MembersOnlyPickStopsTheWholeConfirmationForNonMembers) {
    for (const bool member : {false, true}) {
        auto user = std::make_shared<CurrentUserInfo>();
        user->setVipType(QString::fromLatin1(member ? "1" : "0"));
        // The status is "1" for both users, so the type alone makes the difference between them.
        user->setVipStatus(QStringLiteral("1"));
        setCurrentUser(user);
        QStringList asked;
        QObject receiver;
        NotificationCenter::defaultCenter().addObserver(kShowBuyVipWindow, &receiver, [&](const Notification& n) {
            asked << n.userInfo.value("albumId").toString();
        });
        Chooser ch(serviceReply(5, {}, {4}));
        EXPECT_TRUE(ch.episode(3)->isEnabled());
        EXPECT_TRUE(ch.episode(3)->showsBadge());
        // Picks episodes 1, 3 and 4. Only 4 is for members, which shows what happens to the two
        // free ones beside it.
        for (int i : {0, 2, 3}) ch.c.buttonSingle(ch.episode(i));
        ch.c.confirmButton();
        if (member) {
            ASSERT_EQ(ch.requests.size(), 1);
            EXPECT_EQ(ch.requests[0].toMap()["task"].toList().size(), 3);
            // The condition is never true, so this just runs the event loop for 300 ms. The notice
            // is posted with a delay, and an immediate check would pass even if one were on its
            // way.
            waitFor([] { return false; }, 300);
            EXPECT_TRUE(asked.isEmpty());
        } else {
            // A single members-only pick holds back the free ones as well: no request is sent and
            // no count is logged.
            EXPECT_TRUE(ch.requests.isEmpty());
            EXPECT_TRUE(ch.logs.isEmpty());
            EXPECT_TRUE(asked.isEmpty());  // not at once
            EXPECT_TRUE(waitFor([&] { return !asked.isEmpty(); }, 2000));
            EXPECT_EQ(asked, QStringList{"202401"});
        }
        // The current user is global, so it is cleared before the next round and the tests that
        // follow.
        setCurrentUser(nullptr);
    }
}

TEST(SeriesChooser, ConfirmSkipsEntriesWithoutAlbumButCountsThem) {
    QVariantMap reply = serviceReply(3);
    // toMap and toList return copies, so a change to one entry has to be stored back level by
    // level: entry, list, video_list, reply. Leave out one step and the reply stays as it was.
    QVariantMap list = reply["video_list"].toMap();
    QVariantList videos = list["video"].toList();
    QVariantMap second = videos[1].toMap();
    second["album_id"] = QString();
    videos[1] = second;
    list["video"] = videos;
    reply["video_list"] = list;
    Chooser ch(reply, {}, 3);
    ch.c.selectAllButtons();
    ch.c.confirmButton();
    ASSERT_EQ(ch.requests.size(), 1);
    // Three are picked but episode 2 has an empty album_id, so two tasks are sent. The log still
    // reports the three picks. Source 3 appears there as "20", where source 0 gives "5".
    EXPECT_EQ(ch.requests[0].toMap()["task"].toList().size(), 2);
    EXPECT_EQ(ch.logs, QStringList{"3|20|2"});
    EXPECT_TRUE(ch.c.setButtons().isEmpty());  // emptied
}

TEST(SeriesChooser, PageDataTasks) {
    QVariantList infos;
    for (int k = 1; k <= 3; ++k)
        infos.append(QVariantMap{{"tvId", 700 + k}, {"vid", "pv"}, {"itemTitle", QStringLiteral("节目%1").arg(k)},
                                 {"timeLength", 1200}, {"is_vip", k == 3}});
    // With no callbacks set, the test reads the tasks from assemble instead of confirming.
    DownloadPopupWindowController c{DownloadWindowServices{}};
    // Type 2 reads another shape of reply: the episodes are in albumDocInfo under videoinfos, with
    // tvId and itemTitle for tv_id and tv_name, and is_vip marks the one that cannot be chosen.
    c.whichType = 2;
    c.dicVideoInfo = {{"channel_id", 4},
                      {"albumDocInfo", QVariantMap{{"albumId", 55}, {"albumTitle", "动画"}, {"albumVImage", "pic"},
                                                   {"itemTotalNumber", 26}, {"videoinfos", infos}}}};
    c.showWindow();
    c.putAllButtons(3);
    c.selectAllButtons();
    const auto a = c.assemble();
    ASSERT_EQ(a.tasks.size(), 2);  // the paid one cannot be chosen
    // The second task is episode 2, with tvId 700 + 2. The entries have no picture of their own,
    // so the task takes the album's.
    const QVariantMap t = a.tasks[1].toMap();
    EXPECT_EQ(t["tv_id"], QVariant(QStringLiteral("702")));
    EXPECT_EQ(t["album_id"], QVariant(QStringLiteral("55")));
    EXPECT_EQ(t["video_order"].toInt(), 2);
    EXPECT_EQ(t["video_image"], QVariant(QStringLiteral("pic")));
    // The key has to be absent, not present with an empty value.
    EXPECT_FALSE(t.contains("short_title"));
    EXPECT_EQ(a.channelId, QStringLiteral("4"));
}

// The service lists a trailer among the episodes ("effect" false): it is no
// episode, so it has no button and takes no number.
TEST(SeriesChooser, TrailersInTheListGetNoNumber) {
    QVariantMap reply = serviceReply(5);
    QVariantMap list = reply["video_list"].toMap();
    QVariantList videos = list["video"].toList();
    for (QVariant& v : videos) {
        QVariantMap e = v.toMap();
        e["effect"] = true;
        v = e;
    }
    // The trailer goes between episodes 2 and 3. If it took a number, every later episode would
    // shift by one and the third button would queue the trailer.
    videos.insert(2, QVariantMap{{"album_id", 202401}, {"tv_id", 9999}, {"vid", "trailer"}, {"tv_name", "新季预告"},
                                 {"video_order", 0}, {"is_purchase", 0}, {"effect", false}});
    list["video"] = videos;
    reply["video_list"] = list;
    const QVariantList episodes = DownloadPopupWindowController::episodesOf(reply, 1);
    ASSERT_EQ(episodes.size(), 5);
    {
        // The entry counts the episodes alone: five of the five planned.
        DownloadPopupWindowController series{DownloadWindowServices{}};
        VarietyDownloadManager variety{DownloadWindowServices{}};
        DownloadChooserWindows entry{series, variety, DownloadWindowServices{}};
        QString title;
        quint64 buttons = 0;
        // Runs in place of the modal window and copies what is needed while the series window is
        // filled, then reports a stop as if the user had closed it.
        entry.setRunSeries([&] {
            title = series.fileNameLable()->text();
            buttons = quint64(series.setButtons().size());
            return qint64(ModalWindow::kStopResponse);
        });
        QVariantMap planned = reply;
        QVariantMap album = planned["album"].toMap();
        // With as many planned as listed, the title takes its finished form. Counting the trailer
        // would make six of five and give a different title.
        album["sets_count"] = 5;
        planned["album"] = album;
        entry.downloadInformationWithNet(QJsonObject::fromVariantMap(planned), ~quint64(0), 5);
        ASSERT_TRUE(waitFor([&] { return !entry.isHandlingReply(); }));
        EXPECT_EQ(title, QStringLiteral("长剧(5集全)"));
        EXPECT_EQ(buttons, 5u);
    }
    Chooser ch(reply);
    EXPECT_EQ(ch.visibleTitles(), (QStringList{"1", "2", "3", "4", "5"}));
    // Position 2 is episode 3, although the raw list holds the trailer at index 2. The task's name
    // proves that numbers are looked up among the episodes alone.
    ch.c.buttonSingle(ch.episode(2));
    ch.c.confirmButton();
    ASSERT_EQ(ch.requests.size(), 1);
    const QVariantList tasks = ch.requests[0].toMap()["task"].toList();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].toMap()["tv_name"], QVariant(QStringLiteral("第3集")));
}

// A name from the service of any length: the title line fits its field,
// the name cut once with an ellipsis and the episode count kept whole.
TEST(SeriesChooser, ALongNameIsCutAndTheCountStays) {
    // Two characters fit and must stay uncut; the two long names must be shortened.
    for (int length : {2, 20000, 300000}) {
        QVariantMap reply = serviceReply(5);
        const QString name(length, QChar(0x957F));
        reply["name"] = name;
        DownloadPopupWindowController series{DownloadWindowServices{}};
        VarietyDownloadManager variety{DownloadWindowServices{}};
        DownloadChooserWindows entry{series, variety, DownloadWindowServices{}};
        QString title;
        int room = 0;
        int width = 0;
        entry.setRunSeries([&] {
            // The text is measured with the label's own font while the window is up, so the
            // comparison holds for whatever font the machine has.
            QLabel* line = series.fileNameLable();
            title = line->text();
            room = line->width();
            width = line->fontMetrics().horizontalAdvance(title);
            return qint64(ModalWindow::kStopResponse);
        });
        entry.downloadInformationWithNet(QJsonObject::fromVariantMap(reply), ~quint64(0), 5);
        ASSERT_TRUE(waitFor([&] { return !entry.isHandlingReply(); })) << length;
        EXPECT_TRUE(title.endsWith(QStringLiteral("(更新5集/共15集)"))) << length;
        EXPECT_LE(width, room) << length;
        if (length == 2) {
            EXPECT_EQ(title, QStringLiteral("长长(更新5集/共15集)"));
        } else {
            // One ellipsis shows that the name was cut in a single step, and the first ten
            // characters that the cut is not at its start. The counts read 5 listed of 5 + 10
            // planned.
            EXPECT_EQ(title.count(QStringLiteral("…")), 1) << length;
            EXPECT_TRUE(title.startsWith(name.left(10))) << length;
        }
    }
}

// Episodes in the download list already are marked and cannot be chosen,
// neither by a click, nor by select-all, nor as the player's episode.
TEST(SeriesChooser, DownloadedEpisodesAreMarkedNotOffered) {
    // These are the tv_ids of episodes 2 and 4, which stand at positions 1 and 3.
    const QSet<QString> downloaded{"9002", "9004"};
    struct Case {
        const char* name;
        std::optional<quint64> preselected;
        QList<quint64> chosenAtOpen;
    };
    const Case cases[] = {{"nothing asked for", {}, {}}, {"a downloaded one asked for", 2, {}}, {"a new one asked for", 3, {3}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QVariantList requests;
        DownloadWindowServices services{[&](const QVariantMap& r) { requests.append(r); }, {}, {}, {}, {}};
        // The lookup is by tv_id as text, not by episode number.
        services.isDownloaded = [&](const QString& tvId) { return downloaded.contains(tvId); };
        DownloadPopupWindowController c{services};
        c.whichType = 1;
        c.dicVideoInfo = serviceReply(5);
        if (k.preselected) c.buttonsHasSelected.insert(*k.preselected);
        c.showWindow();
        c.putAllButtons(5);
        EXPECT_EQ(QList<quint64>(c.buttonsHasSelected.begin(), c.buttonsHasSelected.end()), k.chosenAtOpen);
        for (int i : {1, 3}) {
            EXPECT_TRUE(c.setButtons().at(i)->isDownloaded());
            EXPECT_FALSE(c.setButtons().at(i)->isEnabled());
        }
        EXPECT_TRUE(c.setButtons().at(0)->isEnabled());
        // Covers both ways to pick: select-all where nothing was picked at opening, and otherwise
        // a click that adds episode 1 to the preselected 3.
        if (c.buttonsHasSelected.empty()) c.selectAllButtons();
        else c.buttonSingle(c.setButtons().at(0));
        EXPECT_FALSE(c.buttonsHasSelected.count(2) || c.buttonsHasSelected.count(4));
        c.confirmButton();
        // A request must exist, or the loop below would have no tasks to check.
        ASSERT_EQ(requests.size(), 1);
        for (const QVariant& t : requests[0].toMap()["task"].toList())
            EXPECT_FALSE(downloaded.contains(t.toMap()["tv_id"].toString())) << t.toMap()["tv_id"].toString().toStdString();
    }
}

TEST(SeriesChooser, CancelQueuesNothing) {
    Chooser ch(serviceReply(10));
    ch.c.buttonSingle(ch.episode(1));
    // Cancelling also drops the pick, so it cannot turn up in a later confirmation.
    ch.c.closeWindowUseCancelButton();
    EXPECT_TRUE(ch.requests.isEmpty());
    EXPECT_TRUE(ch.c.buttonsHasSelected.empty());
}

}  // namespace
