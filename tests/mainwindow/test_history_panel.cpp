// The title bar's history and favourites pop-up and its panels.
#include "foundation/AppGlobals.h"
#include "foundation/ServiceConfig.h"
#include "foundation/ThemeManager.h"
#include "mainwindow/HistoryPanel.h"
#include "mainwindow/HistoryPanelViews.h"
#include "mainwindow/MainWindowController.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestEnvironment.h"
#include "ui/CheckBox.h"
#include "ui/ColorTextButton.h"
#include "ui/CustomMainWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrlQuery>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using Panel = FavouriteAndPlayHistoryViewController;

PlayRecordEntity record(const QString& tvId, const QString& name, double playTime) {
    PlayRecordEntity r;
    r.albumId = "202861101";
    r.tvId = tvId;
    r.videoId = "v" + tvId;
    r.tvName = name;
    r.categoryId = 2;
    r.videoPlayTime = playTime;
    r.isPurchase = true;
    return r;
}

FavouriteItem favourite(const QString& albumId, const QString& albumName) {
    FavouriteItem f;
    f.albumid = albumId;
    f.tvid = albumId + "01";
    f.vid = "fv";
    f.albumName = albumName;
    f.tvName = albumName + " 第1集";
    f.categoryId = 4;
    return f;
}

TEST(HistoryPanelRules, TitlesStatesAndPlayDictionaries) {
    EXPECT_EQ(Panel::rowTitle(QString::fromUtf8("一二三四五六七八九十一")), QString::fromUtf8("一二三四五六七八九十一"));
    EXPECT_EQ(Panel::rowTitle(QString::fromUtf8("一二三四五六七八九十一二")), QString::fromUtf8("一二三四五六七八九十一..."));
    struct State {
        double playTime;
        bool hovered;
        const char* text;
    } states[] = {{125, false, "继续观看"}, {125, true, "继续观看"}, {0, false, "已看完"}, {0, true, "重新观看"}};
    for (const State& s : states) {
        EXPECT_EQ(Panel::recordStateText(record("1", "x", s.playTime), s.hovered), QString::fromUtf8(s.text));
    }
    EXPECT_EQ(Panel::playDictionary(record("202861102", "山海长歌 第2集", 30)),
              (QVariantMap{{"albumid", "202861101"}, {"tvid", "202861102"}, {"vid", "v202861102"},
                           {"playsource", "038000000"}, {"channelid", qint64(2)}, {"name", "山海长歌 第2集"},
                           {"area", ""}, {"purl", ""}, {"ispurchase", 1}}));
    EXPECT_EQ(Panel::playDictionary(favourite("202861201", "星星探险队")),
              (QVariantMap{{"albumid", "202861201"}, {"tvid", "20286120101"}, {"vid", "fv"},
                           {"playsource", "040000000"}, {"channelid", qint64(4)}, {"name", "星星探险队 第1集"},
                           {"area", ""}, {"purl", ""}, {"ispurchase", 0}}));
}

TEST(HistoryPanelRules, CompleteListOnTheWebsite) {
    TestHome home;
    const QString www = ServiceConfig::instance().host("www");
    const QString account = ServiceConfig::instance().host("account");
    EXPECT_EQ(Panel::moreRecordsUrl(0, false, "c"), QUrl(www + "/u/record"));
    EXPECT_EQ(Panel::moreRecordsUrl(1, false, "c"), QUrl(www + "/u/fav"));
    EXPECT_EQ(Panel::moreRecordsUrl(1, true, "ck1").toString(QUrl::FullyEncoded),
              account + "/user/relogin.php?openurl=" + QUrl::toPercentEncoding(www + "/u/fav") + "&authcookie=ck1");
    EXPECT_FALSE(Panel::moreRecordsUrl(2, true, "c").isValid());

    // The cookie goes to the account service over https only, encoded whole,
    // whatever scheme the account host is configured with.
    const QString path = ServiceConfig::instance().userFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{"hosts", QJsonObject{{"account", "http://passport.example.test"}}}}).toJson());
    ASSERT_TRUE(f.commit());
    ServiceConfig::instance().reload();
    const QString cookie = QStringLiteral("ck+/=&1 x");
    const QUrl url = Panel::moreRecordsUrl(0, true, cookie);
    // The user's file names the hosts in effect, so the site's own host is read under it too.
    const QString wwwThen = ServiceConfig::instance().host("www");
    QFile::remove(path);
    ServiceConfig::instance().reload();
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.host(), "passport.example.test");
    EXPECT_EQ(url.path(), "/user/relogin.php");
    EXPECT_EQ(QUrlQuery(url).queryItems().size(), 2);
    EXPECT_EQ(QUrlQuery(url).queryItemValue("authcookie", QUrl::FullyDecoded), cookie);
    EXPECT_EQ(QUrlQuery(url).queryItemValue("openurl", QUrl::FullyDecoded), wwwThen + "/u/record");
    EXPECT_FALSE(url.toEncoded().contains("ck+"));
}

class HistoryPopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        isSignedIn = false;
        historyLongVideoFilter = false;
        HistoryPanelSources s;
        s.fetchRecords = [this](bool longOnly, std::function<void(HistoryPanelSources::Records)> done) {
            calls << QString("fetchRecords(%1)").arg(longOnly);
            const HistoryPanelSources::Records read = longOnly ? HistoryPanelSources::Records{} : records;
            if (holdAnswers)
                heldAnswers.push_back([done, read] { done(read); });
            else
                done(read);
        };
        s.fetchFavourites = [this](std::function<void(HistoryPanelSources::Favourites)> done) {
            calls << "fetchFavourites";
            done(favourites);
        };
        s.deleteRecord = [this](const PlayRecordEntity& r) { calls << "deleteRecord(" + r.tvId + ")"; };
        s.deleteAllRecords = [this] { calls << "deleteAllRecords"; };
        s.unsubscribe = [this](const FavouriteItem& f) { calls << "unsubscribe(" + f.albumid + ")"; };
        s.deleteAllFavourites = [this] { calls << "deleteAllFavourites"; };
        s.play = [this](const QVariantMap& d) { calls << "play(" + d.value("tvid").toString() + ")"; };
        s.longVideoFilter = [] { return historyLongVideoFilter.load(); };
        s.setLongVideoFilter = [](bool on) { historyLongVideoFilter = on; };
        s.startTimer = [this](int ms, std::function<void()> fire) {
            calls << QString("timer(%1)").arg(ms);
            timers.push_back(std::move(fire));
        };
        controller.setHistorySources(s, [this] { calls << "recentFromService"; });
        controller.mainWindow()->show();
    }

    TestHome home;
    MainWindowController controller;
    HistoryPanelSources::Records records{record("11", "第1集", 30), record("12", "第2集", 0)};
    HistoryPanelSources::Favourites favourites{favourite("202861201", "星星探险队")};
    QStringList calls;
    std::vector<std::function<void()>> timers;
    // Reads answered when the test says, as the pool may answer them.
    bool holdAnswers = false;
    std::vector<std::function<void()>> heldAnswers;
};

TEST_F(HistoryPopupTest, TheButtonsOpenTheirPanelUnderTheTitleBarAndCloseIt) {
    controller.historyButtonClicked();
    HistoryView* view = controller.historyView();
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(view->type(), 0);
    EXPECT_TRUE(controller.historyButton()->isChecked());
    EXPECT_FALSE(controller.favoriteButton()->isChecked());
    ASSERT_NE(controller.fvc(), nullptr);
    EXPECT_EQ(controller.fvc()->itemCount(), 2);
    EXPECT_EQ(view->geometry().top(), 43);
    EXPECT_EQ(view->geometry().right(), controller.mainWindow()->contentView()->width() - 1);
    EXPECT_EQ(view->height(), Panel::kListHeight);
    EXPECT_EQ(calls, QStringList{"fetchRecords(0)"}) << "signed out: no service refresh";

    // The favourites button replaces the panel.
    QPointer<Panel> first = controller.fvc();
    calls.clear();
    controller.favoriteButtonClicked();
    EXPECT_EQ(view->type(), 1);
    EXPECT_TRUE(controller.favoriteButton()->isChecked());
    EXPECT_FALSE(controller.historyButton()->isChecked());
    EXPECT_EQ(calls, QStringList{"fetchFavourites"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the previous panel goes";

    // Its own button again closes it, and both buttons read unselected.
    controller.favoriteButtonClicked();
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(controller.favoriteButton()->isChecked());

    // Signed in, the history also asks the service for the recent records.
    isSignedIn = true;
    calls.clear();
    controller.historyButtonClicked();
    EXPECT_EQ(calls, (QStringList{"fetchRecords(0)", "recentFromService"}));
    isSignedIn = false;
}

TEST_F(HistoryPopupTest, EmptyStatesAndTheFilter) {
    struct Case {
        int type;
        bool filter;
        bool emptyState;
        int height;
        const char* message;
    } cases[] = {
        {0, false, true, Panel::kEmptyHeight, "您还没有播放记录"},
        {1, false, true, Panel::kEmptyHeight, "您还没有收藏任何视频"},
        // Filtered to nothing, the list keeps its size and offers all records.
        {0, true, false, Panel::kListHeight, ""},
    };
    records.clear();
    favourites.clear();
    for (const Case& c : cases) {
        historyLongVideoFilter = c.filter;
        c.type == 0 ? controller.historyButtonClicked() : controller.favoriteButtonClicked();
        Panel* panel = controller.fvc();
        EXPECT_EQ(panel->isEmptyState(), c.emptyState) << c.type << c.filter;
        EXPECT_EQ(controller.historyView()->height(), c.height) << c.type << c.filter;
        EXPECT_EQ(panel->noneMessage(), QString::fromUtf8(c.message));
        controller.historyView()->hide();
    }
    // "查看全部" switches the filter off and reads everything again.
    records = {record("11", "第1集", 30)};
    controller.historyButtonClicked();
    calls.clear();
    controller.fvc()->filterVideosWithStatus(false);
    EXPECT_EQ(calls, QStringList{"fetchRecords(0)"});
    EXPECT_FALSE(historyLongVideoFilter.load());
    EXPECT_EQ(controller.fvc()->itemCount(), 1);
}

TEST_F(HistoryPopupTest, RowsPlayDeleteSearchAndClear) {
    controller.historyButtonClicked();
    Panel* panel = controller.fvc();
    calls.clear();
    panel->playWithIndex(1);
    panel->deleteWithIndex(0);
    EXPECT_EQ(calls, (QStringList{"play(12)", "deleteRecord(11)"}));
    EXPECT_EQ(panel->itemCount(), 1);
    calls.clear();
    panel->removeAllConfirmed();
    EXPECT_EQ(calls, QStringList{"deleteAllRecords"});
    EXPECT_TRUE(panel->isEmptyState());
    EXPECT_EQ(controller.historyView()->height(), Panel::kEmptyHeight) << "the pop-up follows the panel";

    controller.favoriteButtonClicked();
    panel = controller.fvc();
    QVariantMap searched;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver("SEARCHFROMSUGGESTVIEW", &receiver,
                                                    [&](const Notification& n) { searched = n.userInfo; });
    panel->searchWithIndex(0);
    EXPECT_EQ(searched, (QVariantMap{{"keyWord", "星星探险队"}, {"searchSource", "9"}}));
    calls.clear();
    panel->deleteWithIndex(0);
    EXPECT_EQ(calls, (QStringList{"unsubscribe(202861201)", "timer(300)"}));
    EXPECT_EQ(panel->itemCount(), 1) << "the row stays until the delay ends";
    ASSERT_EQ(timers.size(), 1u);
    timers.front()();
    EXPECT_EQ(panel->itemCount(), 0);
}

TEST_F(HistoryPopupTest, RecordsMergedFromTheServiceReplaceTheListWhenItsLengthChanged) {
    controller.historyButtonClicked();
    Panel* panel = controller.fvc();
    calls.clear();
    // As many records as shown, other ones: nothing changes.
    records = {record("21", "第21集", 5), record("22", "第22集", 5)};
    NotificationCenter::defaultCenter().post("RECORD_DB_UPDATE_DONE");
    EXPECT_EQ(calls, QStringList{"fetchRecords(0)"});
    ASSERT_EQ(panel->itemCount(), 2);
    EXPECT_EQ(panel->showRecords().at(0).tvId, "11");
    EXPECT_EQ(panel->showRecords().at(1).tvId, "12");
    records.append(record("13", "第3集", 10));
    NotificationCenter::defaultCenter().post("RECORD_DB_UPDATE_DONE");
    EXPECT_EQ(panel->itemCount(), 3);
    // A favourites panel does not listen.
    controller.favoriteButtonClicked();
    calls.clear();
    NotificationCenter::defaultCenter().post("RECORD_DB_UPDATE_DONE");
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(HistoryPopupTest, AnOlderReadAnsweringLastDoesNotUndoTheNewerOne) {
    // The read asked as the panel opened, before the record just played was
    // written, answers after the one asked once it was.
    for (const int written : {1, 0}) {
        SCOPED_TRACE(written);
        holdAnswers = true;
        heldAnswers.clear();
        records.clear();
        controller.historyButtonClicked();
        Panel* panel = controller.fvc();
        ASSERT_NE(panel, nullptr);
        if (written) records = {record("11", "第1集", 30)};
        NotificationCenter::defaultCenter().post("RECORD_DB_UPDATE_DONE");
        ASSERT_EQ(heldAnswers.size(), 2u);
        heldAnswers[1]();
        heldAnswers[0]();
        ASSERT_EQ(panel->itemCount(), written);
        if (written) EXPECT_EQ(panel->showRecords().at(0).tvId, "11");
        EXPECT_FALSE(panel->isWaiting());
        controller.historyButtonClicked();
    }
}

// The rows' pictures, by the theme: the device of each play record, the
// favourite's star, the delete and search buttons; the bar's check boxes.
TEST_F(HistoryPopupTest, RowsAndTheBarShowTheThemesPictures) {
    ThemeManager theme;
    theme.changeTheme("BlackTheme", false);
    controller.setTheme(&theme);
    const struct {
        qint64 terminalId;
        const char* key;
    } devices[] = {{212, "HistoryPad"}, {224, "HistoryMobile"}, {52, "HistoryTV"}, {12, "HistoryPC"}, {213, "HistoryPC"}};
    records.clear();
    for (const auto& d : devices) {
        PlayRecordEntity r = record(QString::number(d.terminalId), "x", 0);
        r.terminalId = d.terminalId;
        records.append(r);
    }
    controller.historyButtonClicked();
    Panel* panel = controller.fvc();
    const QList<HistoryRow*> rows = panel->findChildren<HistoryRow*>();
    ASSERT_EQ(rows.size(), qsizetype(std::size(devices)));
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(devices[i].key);
        EXPECT_EQ(HistoryRow::deviceImageKey(int(devices[i].terminalId)), devices[i].key);
        const QImage shown = rows[i]->icon()->pixmap().toImage();
        const QImage wanted = theme.imageForKey(devices[i].key).scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        ASSERT_FALSE(wanted.isNull());
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), wanted.convertToFormat(QImage::Format_ARGB32));
        // Delete is a picture button, there only while the pointer is over the row.
        EXPECT_TRUE(rows[i]->sideButton()->title().isEmpty());
        EXPECT_FALSE(rows[i]->sideButton()->isVisible());
    }
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(rows[0], &enter);
    EXPECT_TRUE(rows[0]->sideButton()->isVisible());
    EXPECT_EQ(rows[0]->stateText(), QString::fromUtf8("重新观看"));
    calls.clear();
    Q_EMIT rows[0]->sideButton()->clicked();
    EXPECT_EQ(calls, QStringList{"deleteRecord(212)"});

    // The filter and "清空全部" are check boxes with the theme's pictures: the filter's state is its picture.
    QList<CheckBox*> boxes = panel->findChildren<CheckBox*>();
    ASSERT_EQ(boxes.size(), 2);
    CheckBox* filter = boxes[0]->title() == QString::fromUtf8("过滤短视频") ? boxes[0] : boxes[1];
    CheckBox* clear = filter == boxes[0] ? boxes[1] : boxes[0];
    EXPECT_EQ(clear->title(), QString::fromUtf8("清空全部"));
    EXPECT_EQ(filter->unCheckedImage(), theme.imageForKey("HistoryunCheckBoxNormal"));
    EXPECT_EQ(filter->checkedImage(), theme.imageForKey("HistoryCheckBoxNormal"));
    EXPECT_EQ(clear->unCheckedImage(), theme.imageForKey("HistoryTrashNormal"));
    EXPECT_FALSE(filter->unCheckedImage().isNull());

    // A favourite row: the star, and the search picture button with its tip.
    controller.favoriteButtonClicked();
    const QList<HistoryRow*> favouriteRows = controller.fvc()->findChildren<HistoryRow*>();
    ASSERT_EQ(favouriteRows.size(), 1);
    EXPECT_EQ(favouriteRows[0]->icon()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              theme.imageForKey("FavouriteItemIconPush")
                  .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_ARGB32));
    EXPECT_TRUE(favouriteRows[0]->sideButton()->isVisible());
    EXPECT_EQ(favouriteRows[0]->sideButton()->toolTip(), QString::fromUtf8("搜索"));
    controller.setTheme(nullptr);
}

TEST_F(HistoryPopupTest, TheFavouritesPanelWaitsWithItsIndicatorUntilTheListComes) {
    HistoryPanelSources s;
    std::function<void(HistoryPanelSources::Favourites)> answer;
    s.fetchFavourites = [&](std::function<void(HistoryPanelSources::Favourites)> done) { answer = std::move(done); };
    controller.setHistorySources(s, {});
    controller.favoriteButtonClicked();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(controller.fvc()->isWaiting());
    answer({});
    EXPECT_FALSE(controller.fvc()->isWaiting());
    EXPECT_EQ(controller.fvc()->noneMessage(), QString::fromUtf8("您还没有收藏任何视频"));
}

TEST_F(HistoryPopupTest, TheEmptyStatesTextLiesUnderItsPicture) {
    favourites.clear();
    records.clear();
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        type == 0 ? controller.historyButtonClicked() : controller.favoriteButtonClicked();
        Panel* panel = controller.fvc();
        ASSERT_TRUE(panel->isEmptyState());
        QLabel* none = nullptr;
        for (QLabel* label : panel->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == panel->noneMessage()) none = label;
        }
        ASSERT_NE(none, nullptr);
        const QRect text = none->fontMetrics()
                               .boundingRect(none->contentsRect(), int(none->alignment()), none->text())
                               .translated(none->mapTo(panel, QPoint(0, 0)));
        // The pictures' star and clock end 82 points down the 140.
        EXPECT_GT(text.top(), 82);
        EXPECT_LT(text.bottom(), Panel::kEmptyHeight);
        controller.historyView()->hide();
    }
}

TEST_F(HistoryPopupTest, ThePopUpHidesThreeSecondsAfterThePointerLeftUnlessItCameBack) {
    controller.historyButtonClicked();
    HistoryView* view = controller.historyView();
    int hidden = 0;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver("HISTORYVIEWHIDDEN", &receiver, [&](const Notification&) { ++hidden; });
    calls.clear();
    timers.clear();
    QEvent leave(QEvent::Leave), enter(QEvent::Enter);
    QCoreApplication::sendEvent(view, &leave);
    QCoreApplication::sendEvent(view, &enter);
    ASSERT_EQ(calls, QStringList{"timer(3000)"});
    timers.front()();
    EXPECT_TRUE(view->isVisible()) << "the pointer came back in time";
    QCoreApplication::sendEvent(view, &leave);
    ASSERT_EQ(timers.size(), 2u);
    timers.back()();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(hidden, 1);
}

}  // namespace
