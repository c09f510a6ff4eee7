// The dated-programme chooser: reply decoding, the year and month model with
// picks that survive switching months, the tasks it queues and play mode.

#include "download/windows/VarietyDownloadManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/UserInfo.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestEnvironment.h"
#include "ui/CheckBox.h"
#include "ui/ModalWindow.h"

#include <QJsonDocument>
#include <QLabel>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

TEST(VarietyReply, DropsOnlyALeadingScriptAssignment) {
    struct Case {
        const char* body;
        bool parsed;
        const char* desc;  // the "desc" of the reply when parsed
    };
    // An equals sign inside the JSON is left alone, because the text before it is no assignment. A
    // plain name or "var" and a name may lead, with spaces around them and a semicolon at the end.
    // Any other leading words, text after the object, cut JSON and an empty body all give no
    // reply.
    const Case cases[] = {
        {R"({"code":"A00000","desc":"a=b"})", true, "a=b"},
        {R"(var tvInfoJs={"code":"A00000","desc":"x=1&y=2"})", true, "x=1&y=2"},
        {R"(  info = {"code":"A00000","desc":"="};)", true, "="},
        {R"(not json = {"code":"A00000"})", false, ""},
        {R"({"code":"A00000","desc":"a=b")", false, ""},  // cut JSON stays refused
        {R"(x={"desc":"a"} trailing)", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        const auto reply = VarietyReply::decode(QByteArray(c.body));
        EXPECT_EQ(reply.has_value(), c.parsed) << c.body;
        // The reply is read only when there is one, so a failed expectation above does not go on
        // to open an empty optional.
        if (reply && c.parsed) {
            EXPECT_EQ(reply->value("desc").toString(), QString::fromUtf8(c.desc)) << c.body;
        }
    }
}

TEST(VarietyReply, ShortDatesGiveEmptyParts) {
    // The first eight digits make the date and the rest is ignored. Seven digits give an empty
    // string, not a date with a part missing.
    const std::pair<const char*, const char*> stamps[] = {
        {"20240315101010", "2024-03-15"}, {"20240315", "2024-03-15"}, {"2024031", ""}, {"", ""}};
    for (const auto& [stamp, date] : stamps)
        EXPECT_EQ(VarietyReply::latestDate(QString::fromLatin1(stamp)), QString::fromLatin1(date)) << stamp;
    // The reverse direction: the first ten characters lose their dashes and a time after them is
    // ignored. "2024-03-1" has only nine, so it gives nothing.
    const std::pair<const char*, const char*> years[] = {
        {"2024-03-15", "20240315"}, {"2024-03-15 20:00", "20240315"}, {"2024-03-1", ""}, {"2024", ""}, {"", ""}};
    for (const auto& [tvYear, order] : years)
        EXPECT_EQ(VarietyReply::episodeOrder(QString::fromLatin1(tvYear)), QString::fromLatin1(order)) << tvYear;
}

QByteArray json(const QVariantMap& m) { return QJsonDocument::fromVariant(m).toJson(QJsonDocument::Compact); }

// The tvid must be digits, since it goes into the reply as a number; other text would become 0.
// Tasks and picks show it as a string again.
QVariantMap episode(const QString& tvid, const QString& date, const QString& subtitle, bool membersOnly = false) {
    return {{"tvSbtitle", subtitle}, {"videoName", "名"},   {"tvYear", date}, {"tvId", tvid.toLongLong()},
            {"vid", "v" + tvid},     {"desc", "d"},        {"timeLength", "3600"}, {"tvPicUrl", "p"},
            {"mdown", membersOnly}};
}

// Answers the service's requests from tables; the chooser window runs a script.
struct Fixture {
    // The key must equal the whole path of the request, with both outer slashes. A path that is
    // not in the table is answered with no body at all.
    QMap<QString, QByteArray> replies;  // by the path's last parts
    QStringList asked;
    QVariantList requests;
    QList<QVariantMap> played;
    // Above zero only while a reply's callback is running, which lets a test see whether the
    // window was opened from inside one.
    int inReply = 0;  // replies being delivered
    std::function<qint64(VarietyDownloadManager&, ModalWindow*)> whileOpen;
    VarietyDownloadManager m{DownloadWindowServices{
        [this](const QVariantMap& r) { requests.append(r); }, {}, [this](const QVariantMap& d) { played << d; }, {}, {}}};

    Fixture() {
        // The body is looked up when the request is made, so a test has to change the table before
        // the call it is meant to affect.
        m.setFetch([this](const QUrl& url, std::function<void(std::optional<QByteArray>)> done) {
            const QString path = url.path();
            asked << path;
            const auto it = replies.constFind(path);
            std::optional<QByteArray> body;
            if (it != replies.constEnd()) body = *it;
            // The answer comes from the event loop, never inside the request itself, as it would
            // from a network. Without that, the state between request and reply could not be
            // tested.
            QTimer::singleShot(0, [this, done, body] {
                ++inReply;
                done(body);
                --inReply;
            });
        });
        // A test without a script gets a window that closes at once.
        m.setRunWindow([this](ModalWindow* w) { return whileOpen ? whileOpen(m, w) : qint64(ModalWindow::kStopResponse); });
        // The index lists the months of each year, oldest first here, so the chooser has to find
        // the newest itself. Month paths join year and month without padding: 20243 is March 2024
        // and 202311 is November 2023.
        replies["/sdlst/6/777/"] = json({{"code", "A00000"},
                                         {"timestamp", "20240315"},
                                         {"count", "40"},
                                         {"data", QVariantMap{{"2023", QVariantList{11, 12}}, {"2024", QVariantList{2, 3}}}}});
        // 302 and 303 share date and subtitle and differ in id, and 303 is for members only.
        replies["/sdvlst/6/777/20243/"] = json({{"code", "A00000"},
                                                {"data", QVariantList{episode("301", "2024-03-15", "三月中"),
                                                                      episode("302", "2024-03-08", "三月初"),
                                                                      episode("303", "2024-03-08", "三月初", true)}}});
        replies["/sdvlst/6/777/20242/"] = json({{"code", "A00000"},
                                                {"data", QVariantList{episode("201", "2024-02-20", "二月")}}});
        replies["/sdvlst/6/777/202312/"] = json({{"code", "A00000"},
                                                 {"data", QVariantList{episode("1201", "2023-12-31", "年末")}}});
        // This is no JSON, so November 2023 stands for a month whose reply fails.
        replies["/sdvlst/6/777/202311/"] = "broken";
    }
    // The programme has two ids: 777 is used in the request paths and for grouping tasks, and 5001
    // is the album. Keeping them different shows which one a result carries.
    static QVariantMap request(const QString& tvid = QString()) {
        return {{"sourceCode", "777"}, {"channelId", "6"}, {"albumId", "5001"}, {"albumName", "综艺秀"}, {"tvId", tvid}};
    }
    // Waits for every month of the open chooser to be answered.
    static void settle() { waitFor([] { return false; }, 100); }
    // Both indexes count from the newest: (0, 0) is March 2024 and (1, 1) is November 2023.
    static VarietyMonth* month(VarietyDownloadManager& m, int y, int mo) {
        return m.variety()->varietyYearArray[size_t(y)]->varietyMonthArray[size_t(mo)].get();
    }
    // Sends the signal directly, so no mouse event or visible window is needed.
    static void click(ColorTextButton* b) { Q_EMIT b->clicked(); }
};

TEST(VarietyChooser, OpensOnTheNewestMonthAndKeepsPicksAcrossMonths) {
    Fixture f;
    bool opened = false;
    f.whileOpen = [&](VarietyDownloadManager& m, ModalWindow*) -> qint64 {
        opened = true;
        // The months load through the event loop, so the script lets their replies arrive before
        // it looks at any episodes.
        Fixture::settle();
        Variety* v = m.variety();
        EXPECT_EQ(v->varietyYearArray[0]->year, QStringLiteral("2024"));
        EXPECT_EQ(v->selectedVarietyYear, v->varietyYearArray[0].get());
        EXPECT_EQ(v->selectedVarietyYear->selectedVarietyMonth->month, QStringLiteral("3月"));
        EXPECT_EQ(m.windowController()->fileNameLable()->text(), QStringLiteral("综艺秀(更新至2024-03-15期,共40期)"));
        EXPECT_EQ(m.varietyView()->itemButtons().size(), 3);
        EXPECT_EQ(m.varietyView()->itemButtons()[1]->geometry().topLeft(), QPoint(0, 38));

        // Same date and subtitle, different episodes: both are picks.
        m.windowController()->allSelectedImg()->setChecked(true);
        // Calling the handler does not tick the box as a real click would, so the box is set
        // first.
        m.onAllSelectButtonClicked(m.windowController()->allSelectedImg());
        // Picks are kept by episode id. Keyed by date and subtitle, 302 and 303 would fall
        // together and leave two.
        EXPECT_EQ(m.selectedVarietyDic().size(), 3);
        EXPECT_EQ(m.windowController()->conButton()->downloadNum(), 3u);

        // Another month of the year, then another year: the picks stay.
        Fixture::click(m.varietyView()->varietyMonthView()->layOutButtonArray()[1]);
        EXPECT_EQ(v->selectedVarietyYear->selectedVarietyMonth->month, QStringLiteral("2月"));
        // The box speaks for the month on show, and nothing in February is picked yet.
        EXPECT_FALSE(m.windowController()->allSelectedImg()->checked());
        // Picked through the model and not a button, it must reach the same collection: 3 from
        // March and this one make the 4 counted below.
        m.varietyView()->itemButtons()[0]->varietyItem->setBSelected(true);
        Fixture::click(m.varietyView()->varietyYearView()->layOutButtonArray()[1]);
        EXPECT_EQ(v->selectedVarietyYear->year, QStringLiteral("2023"));
        // A year opened for the first time starts on its newest month.
        EXPECT_EQ(v->selectedVarietyYear->selectedVarietyMonth->month, QStringLiteral("12月"));
        Fixture::click(m.varietyView()->varietyYearView()->layOutButtonArray()[0]);
        EXPECT_EQ(v->selectedVarietyYear->selectedVarietyMonth->month, QStringLiteral("2月"));  // the one last shown
        EXPECT_EQ(m.selectedVarietyDic().size(), 4);
        // One failed month stays empty and does not disturb the others.
        EXPECT_TRUE(Fixture::month(m, 1, 1)->varietyItemArray.empty());  // its reply failed
        return 0;
    };
    auto member = std::make_shared<CurrentUserInfo>();
    member->setVipType(QStringLiteral("1"));
    member->setVipStatus(QStringLiteral("1"));
    setCurrentUser(member);
    setDownloadSettings({{"downloadBitStream", 2}});
    f.m.parseVarietyDownloadData(Fixture::request(), 0, false);
    // The call returns before the window opens, and canShowWindow turns true again only when the
    // request is over, so this waits for the whole run. A failed request ends the same way, which
    // is why opened is checked as well.
    EXPECT_TRUE(waitFor([&] { return f.m.canShowWindow(); }));
    EXPECT_TRUE(opened);
    // The window closed without confirming: nothing queued.
    EXPECT_TRUE(f.requests.isEmpty());
    // The user is global and must not carry over to the next test.
    setCurrentUser(nullptr);
}

TEST(VarietyChooser, TheWindowRunsOutsideTheRepliesCallback) {
    Fixture f;
    // Starts at -1, so a window that never opened is not mistaken for one opened at depth 0.
    // Opened from within a reply, it would read 1, and that callback could not return until the
    // user closed the window.
    int depthWhenOpened = -1;
    f.whileOpen = [&](VarietyDownloadManager&, ModalWindow*) -> qint64 {
        depthWhenOpened = f.inReply;
        return ModalWindow::kStopResponse;
    };
    f.m.parseVarietyDownloadData(Fixture::request(), 0, false);
    EXPECT_TRUE(waitFor([&] { return f.m.canShowWindow(); }));
    EXPECT_EQ(depthWhenOpened, 0);
}

// A show's name of any length is cut once on the title line, which keeps
// its counts and fits its field.
TEST(VarietyChooser, ALongNameIsCutAndTheCountsStay) {
    Fixture f;
    QString title;
    bool fits = false;
    f.whileOpen = [&](VarietyDownloadManager& m, ModalWindow*) -> qint64 {
        QLabel* line = m.windowController()->fileNameLable();
        title = line->text();
        // Measured inside the script, while the label has its final font and width.
        fits = line->fontMetrics().horizontalAdvance(title) <= line->width();
        return ModalWindow::kStopResponse;
    };
    QVariantMap request = Fixture::request();
    request["albumName"] = QString(300000, QChar(0x7EFC));
    f.m.parseVarietyDownloadData(request, 0, false);
    ASSERT_TRUE(waitFor([&] { return !title.isEmpty(); }));
    EXPECT_TRUE(title.endsWith(QStringLiteral("(更新至2024-03-15期,共40期)")));
    EXPECT_EQ(title.count(QStringLiteral("…")), 1);
    EXPECT_TRUE(fits);
}

TEST(VarietyChooser, ConfirmQueuesTasksOrAsksForMembership) {
    for (const bool member : {true, false}) {
        Fixture f;
        QStringList asked;
        QObject receiver;
        NotificationCenter::defaultCenter().addObserver(kShowBuyVipWindow, &receiver, [&](const Notification& n) {
            asked << n.userInfo.value("albumId").toString();
        });
        auto user = std::make_shared<CurrentUserInfo>();
        user->setVipType(QString::fromLatin1(member ? "1" : "0"));
        user->setVipStatus(QStringLiteral("1"));
        setCurrentUser(user);
        setDownloadSettings({{"downloadBitStream", 2}});
        f.whileOpen = [&](VarietyDownloadManager& m, ModalWindow*) -> qint64 {
            Fixture::settle();
            // All three March episodes are picked, 303 among them, so the same picks go through
            // for a member and are stopped for anyone else.
            for (auto& item : Fixture::month(m, 0, 0)->varietyItemArray) item->setBSelected(true);
            // Confirms while the window is still running, as the user would.
            m.windowController()->confirmButton();
            return 1000;
        };
        f.m.parseVarietyDownloadData(Fixture::request(), 4, false);
        ASSERT_TRUE(waitFor([&] { return f.m.canShowWindow(); }));
        if (member) {
            ASSERT_EQ(f.requests.size(), 1);
            const QVariantList tasks = f.requests[0].toMap()["task"].toList();
            ASSERT_EQ(tasks.size(), 3);
            const QVariantMap t = tasks[0].toMap();
            EXPECT_EQ(t["album_id"], QVariant("777"));  // grouped under the programme
            EXPECT_EQ(t["tv_id"], QVariant("301"));
            // The name joins date and subtitle, and the order is the same date as digits, so later
            // programmes have higher numbers.
            EXPECT_EQ(t["tv_name"], QVariant("2024-03-15 三月中"));
            EXPECT_EQ(t["video_order"], QVariant("20240315"));
            // This is the downloadBitStream setting of 2, passed on as text.
            EXPECT_EQ(t["definite"], QVariant("2"));
            EXPECT_EQ(t["dlsource"], QVariant("3"));
            EXPECT_EQ(t["video_type"].toInt(), 2);
            // The index gives the count as the text "40", and the task gives the programme's
            // total, not the three episodes picked.
            EXPECT_EQ(t["total_count"].toInt(), 40);
            EXPECT_EQ(t["category_id"], QVariant("6"));
        } else {
            // The two free episodes are held back together with the members-only one.
            EXPECT_TRUE(f.requests.isEmpty());
            EXPECT_TRUE(waitFor([&] { return !asked.isEmpty(); }, 2000));
            // The notice comes later, hence the wait, and names the programme 777 instead of album
            // 5001.
            EXPECT_EQ(asked, QStringList{"777"});
        }
        setCurrentUser(nullptr);
    }
}

TEST(VarietyChooser, DefaultEpisodeOfAnOlderYearIsPicked) {
    Fixture f;
    bool opened = false;
    f.whileOpen = [&](VarietyDownloadManager& m, ModalWindow*) -> qint64 {
        opened = true;
        Fixture::settle();
        // The requested episode 1201 is from December 2023, so that month opens in place of the
        // newest, March 2024, with the episode already picked.
        EXPECT_EQ(m.variety()->selectedVarietyYear->year, QStringLiteral("2023"));
        EXPECT_EQ(m.variety()->selectedVarietyYear->selectedVarietyMonth->month, QStringLiteral("12月"));
        EXPECT_EQ(m.windowController()->conButton()->downloadNum(), 1u);
        EXPECT_EQ(m.selectedVarietyDic().keys(), QStringList{"1201"});
        return ModalWindow::kStopResponse;
    };
    f.m.parseVarietyDownloadData(Fixture::request("1201"), 0, false);
    EXPECT_TRUE(waitFor([&] { return f.m.canShowWindow(); }));
    EXPECT_TRUE(opened);
}

TEST(VarietyChooser, RequestsThatCannotOpenLeaveItAvailable) {
    Fixture f;
    int opened = 0;
    f.whileOpen = [&](VarietyDownloadManager&, ModalWindow*) -> qint64 {
        ++opened;
        return ModalWindow::kStopResponse;
    };
    // This and the request without a channel are turned down within the call, so the chooser is
    // free again at once.
    f.m.parseVarietyDownloadData(Fixture::request(), 2, false);  // no such source
    EXPECT_TRUE(f.m.canShowWindow());
    QVariantMap noChannel = Fixture::request();
    noChannel.remove("channelId");
    f.m.parseVarietyDownloadData(noChannel, 0, false);
    EXPECT_TRUE(f.m.canShowWindow());
    // Valid JSON, but its code reports a failure. The request does go out, so the chooser is busy
    // until the answer arrives and then becomes free without opening.
    f.replies["/sdlst/6/777/"] = R"({"code":"Q00001"})";
    f.m.parseVarietyDownloadData(Fixture::request(), 0, false);
    EXPECT_FALSE(f.m.canShowWindow());
    f.m.parseVarietyDownloadData(Fixture::request(), 0, false);  // ignored while pending
    EXPECT_TRUE(waitFor([&] { return f.m.canShowWindow(); }));
    // A single request proves that neither the two refused calls nor the repeated one reached the
    // service.
    EXPECT_EQ(f.asked.count("/sdlst/6/777/"), 1);
    EXPECT_EQ(opened, 0);
}

TEST(VarietyChooser, PlayModePlaysTheClickedEpisode) {
    Fixture f;
    QString title;
    f.whileOpen = [&](VarietyDownloadManager& m, ModalWindow* w) -> qint64 {
        Fixture::settle();
        title = w->windowTitle();
        EXPECT_TRUE(m.windowController()->conButton()->isHidden());
        EXPECT_TRUE(m.windowController()->allSelectedImg()->isHidden());
        // In this mode a click on an episode plays it, so the confirm button and select-all have
        // no use and are hidden.
        m.varietyItemClicked(m.varietyView()->itemButtons()[0]);
        return 1001;
    };
    // A search result names the same facts differently, such as source_code for sourceCode and id
    // for albumId, and holds numbers where the other request has strings.
    QVariantMap search{{"source_code", 777}, {"category_id", 6}, {"id", 5001}, {"name", "综艺秀"}};
    f.m.parseVarietyDownloadData(search, 3, true);
    ASSERT_TRUE(waitFor([&] { return f.m.canShowWindow(); }));
    ASSERT_EQ(f.played.size(), 1);
    // The first item of the newest month is 301. The album sent to the player is 5001, not the
    // programme's 777.
    EXPECT_EQ(f.played[0]["tvid"], QVariant("301"));
    EXPECT_EQ(f.played[0]["albumid"], QVariant("5001"));
    EXPECT_EQ(f.played[0]["playsource"], QVariant("036"));
    EXPECT_EQ(f.played[0]["area"], QVariant("c_swan"));
}

TEST(VarietyView, HeightsFollowYearsMonthsAndRows) {
    EXPECT_EQ(VarietyView::yearRowsHeight(9), 64);
    // No years take no room, while an empty month row still keeps 8.
    EXPECT_EQ(VarietyView::yearRowsHeight(0), 0);
    EXPECT_EQ(VarietyView::monthRowsHeight(12), 42);
    EXPECT_EQ(VarietyView::monthRowsHeight(0), 8);
    // Nine years and twelve months take 64 + 42 = 106. Four episodes then add 150, and the fifth
    // brings that to 190.
    EXPECT_EQ(64 + 42 + VarietyView::episodeAreaHeight(4), 256);
    EXPECT_EQ(64 + 42 + VarietyView::episodeAreaHeight(5), 296);
}

TEST(VarietyModels, StartEmptyAndUnpicked) {
    VarietyMonth month;
    EXPECT_TRUE(month.varietyItemArray.empty());
    EXPECT_FALSE(month.bSelected);
    EXPECT_FALSE(month.bAllSelected);
    VarietyItem item;
    EXPECT_FALSE(item.bSelected());
    EXPECT_FALSE(item.bOnlySupportVIPDownload);
    QList<std::pair<bool, bool>> changes;
    // The signal carries the old value and then the new one, so each change is recorded as a pair.
    QObject::connect(&item, &VarietyItem::bSelectedChanged, [&](bool o, bool n) { changes.append({o, n}); });
    item.setBSelected(true);
    item.setBSelected(false);
    EXPECT_EQ(changes, (QList<std::pair<bool, bool>>{{false, true}, {true, false}}));
}

}  // namespace
