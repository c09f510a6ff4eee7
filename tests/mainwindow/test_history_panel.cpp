// The title bar's history and favourites pop-up and its panels.
#include "foundation/AppGlobals.h"
#include "foundation/ServiceConfig.h"
#include "foundation/ThemeManager.h"
#include "mainwindow/HistoryPanel.h"
#include "mainwindow/HistoryPanelViews.h"
#include "mainwindow/HistoryRows.h"
#include "mainwindow/MainWindowController.h"
#include "platform/NotificationCenter.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "ui/CheckBox.h"
#include "ui/ColorTextButton.h"
#include "ui/CustomMainWindow.h"
#include "ui/KWScroller.h"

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
#include <QAbstractScrollArea>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <QToolTip>

#include <vector>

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
    EXPECT_EQ(view->height(), 329);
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
        {0, false, true, 140, "您还没有播放记录"},
        {1, false, true, 140, "您还没有收藏任何视频"},
        // Filtered to nothing, the list keeps its size and offers all records.
        {0, true, false, 329, ""},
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
    EXPECT_EQ(controller.historyView()->height(), 140) << "the pop-up follows the panel";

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
        if (written) { EXPECT_EQ(panel->showRecords().at(0).tvId, "11"); }
        EXPECT_FALSE(panel->isWaiting());
        controller.historyButtonClicked();
    }
}

// What the list shows at a place, and a picture drawn there over a row's
// background colour, to compare (painting may round a channel by one or two).
QImage shownAt(HistoryRowList* list, const QRect& place) {
    return list->viewport()->grab(place).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage pictureOnRow(const QColor& background, const QImage& picture, const QSize& place, bool scaleToPlace) {
    QImage image(place, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(image.rect(), background);
    if (scaleToPlace) p.drawImage(QRectF(image.rect()), picture);
    else p.drawImage(QPoint(0, 0), picture.scaled(place, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                std::abs(qBlue(p) - qBlue(q)) > 2 || std::abs(qAlpha(p) - qAlpha(q)) > 2)
                return false;
        }
    }
    return true;
}

// The rows' pictures, by the theme: the device of each play record, the
// favourite's star, the delete and search buttons; the bar's check boxes.
TEST_F(HistoryPopupTest, RowsAndTheBarShowTheThemesPictures) {
    ThemeManager theme;
    theme.changeTheme("BlackTheme", false);
    controller.setTheme(&theme);
    const QColor normal = theme.colorForKey("HistoryItemNormal"), hover = theme.colorForKey("HistoryItemHover");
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
    auto* list = panel->findChild<HistoryRowList*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), int(std::size(devices)));
    // The pointer reaches a window once it is on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.mainWindow()));
    const QSize icon(16, 16), side(18, 18);
    for (int i = 0; i < int(std::size(devices)); ++i) {
        SCOPED_TRACE(devices[i].key);
        EXPECT_EQ(HistoryRowLook::deviceImageKey(int(devices[i].terminalId)), devices[i].key);
        const QImage wanted = theme.imageForKey(devices[i].key);
        ASSERT_FALSE(wanted.isNull());
        EXPECT_TRUE(samePixels(shownAt(list, HistoryRowDelegate::iconRect(list->rowRect(i))),
                               pictureOnRow(normal, wanted, icon, false)));
        // Delete is a picture button, there only while the pointer is over the row.
        EXPECT_FALSE(samePixels(shownAt(list, list->sideRect(i)),
                                pictureOnRow(normal, theme.imageForKey("HistoryDeleteNormal"), side, true)));
    }
    QTest::mouseMove(list->viewport(), list->rowRect(0).center());
    EXPECT_TRUE(samePixels(shownAt(list, list->sideRect(0)),
                           pictureOnRow(hover, theme.imageForKey("HistoryDeleteNormal"), side, true)));
    EXPECT_EQ(list->model()->index(0, 0).data(HistoryRowModel::StateTextRole).toString(), QString::fromUtf8("重新观看"));
    QTest::mouseMove(list->viewport(), list->sideRect(0).center());
    EXPECT_TRUE(samePixels(shownAt(list, list->sideRect(0)),
                           pictureOnRow(hover, theme.imageForKey("HistoryDeleteHover"), side, true)));
    calls.clear();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->sideRect(0).center());
    EXPECT_EQ(calls, QStringList{"deleteRecord(212)"}) << calls.join(",").toStdString();
    QTest::mouseMove(panel, QPoint(4, Panel::kListHeight - 4));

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
    list = controller.fvc()->findChild<HistoryRowList*>();
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_TRUE(samePixels(shownAt(list, HistoryRowDelegate::iconRect(list->rowRect(0))),
                           pictureOnRow(normal, theme.imageForKey("FavouriteItemIconPush"), icon, false)));
    EXPECT_TRUE(samePixels(shownAt(list, list->sideRect(0)),
                           pictureOnRow(normal, theme.imageForKey("FavouriteDetialNormal"), side, true)));
    const QPoint onSearch = list->sideRect(0).center();
    QHelpEvent help(QEvent::ToolTip, onSearch, list->viewport()->mapToGlobal(onSearch));
    QCoreApplication::sendEvent(list->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QString::fromUtf8("搜索"));
    QToolTip::hideText();

    // A theme change shows the open list in the new theme's colours and pictures.
    theme.changeTheme("WhiteTheme", true);
    ASSERT_NE(theme.colorForKey("HistoryItemNormal"), normal);
    EXPECT_TRUE(samePixels(shownAt(list, HistoryRowDelegate::iconRect(list->rowRect(0))),
                           pictureOnRow(theme.colorForKey("HistoryItemNormal"), theme.imageForKey("FavouriteItemIconPush"),
                                        icon, false)));
    controller.setTheme(nullptr);
}

// Every terminal id of the table picks its device picture; any other id,
// this program's own among them, the computer's.
TEST(HistoryRowLookTest, TheDevicePictureOfEveryTerminalId) {
    const struct {
        std::vector<int> ids;
        const char* key;
    } table[] = {
        {{21, 22, 211, 212, 214}, "HistoryPad"},
        {{31, 32, 221, 222, 224}, "HistoryMobile"},
        {{51, 52}, "HistoryTV"},
        {{0, -1, -21, 1, 11, 12, 13, 20, 23, 30, 33, 50, 53, 210, 213, 215, 220, 223, 225, 2120}, "HistoryPC"},
    };
    for (const auto& row : table) {
        for (int id : row.ids) EXPECT_EQ(HistoryRowLook::deviceImageKey(id), QString::fromUtf8(row.key)) << id;
    }
}

// The list's scroller: its track in "ScrollerBk" and its knob in
// "ScrollerKnoBk", in both panels, taken afresh at each theme change.
TEST_F(HistoryPopupTest, TheScrollerTakesTheThemesColours) {
    for (int i = 0; i < 10; ++i) {
        records.append(record(QString::number(100 + i), "x", 0));
        favourites.append(favourite(QString::number(300 + i), "y"));
    }
    ThemeManager theme;
    theme.changeTheme("BlackTheme", false);
    controller.setTheme(&theme);
    for (int type : {0, 1}) {
        SCOPED_TRACE(type == 0 ? "history" : "favourites");
        type == 0 ? controller.historyButtonClicked() : controller.favoriteButtonClicked();
        auto* list = controller.fvc()->findChild<HistoryRowList*>();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.mainWindow()));
        QScrollBar* bar = list->verticalScrollBar();
        for (const char* name : {"BlackTheme", "WhiteTheme", "BlackTheme"}) {
            SCOPED_TRACE(name);
            theme.changeTheme(QString::fromLatin1(name), true);
            QCoreApplication::processEvents();
            ASSERT_TRUE(bar->isVisible());
            ASSERT_EQ(bar->value(), 0);
            const QImage shown = bar->grab().toImage();
            const QColor track = theme.colorForKey("ScrollerBk"), knob = theme.colorForKey("ScrollerKnoBk");
            ASSERT_TRUE(track.isValid() && knob.isValid());
            ASSERT_NE(track, knob);
            // The knob lies at the top; the bottom row is the bare track.
            auto* scroller = qobject_cast<KWScroller*>(bar);
            ASSERT_NE(scroller, nullptr);
            const QRect knobAt = scroller->knobRect();
            ASSERT_LT(knobAt.bottom(), shown.height() - 2);
            EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() - 2).rgb(), track.rgb());
            EXPECT_EQ(shown.pixelColor(knobAt.center()).rgb(), knob.rgb());
        }
        controller.historyView()->hide();
    }
    controller.setTheme(nullptr);
}

// The rows through the pointer and the keys, as a user reaches them.
TEST_F(HistoryPopupTest, TheRowsAnswerThePointerTheWheelAndTheKeys) {
    records.clear();
    for (int i = 0; i < 12; ++i) records.append(record(QString::number(11 + i), "第" + QString::number(i + 1) + "集", i == 1 ? 0 : 30));
    controller.historyButtonClicked();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.mainWindow()));
    Panel* panel = controller.fvc();
    auto* list = panel->findChild<HistoryRowList*>();
    ASSERT_NE(list, nullptr);
    QWidget* rows = list->viewport();
    const auto state = [&](int row) { return list->model()->index(row, 0).data(HistoryRowModel::StateTextRole).toString(); };
    const auto hovered = [&] { return list->rows()->hoveredRow(); };

    // Over a watched record, "已看完" reads "重新观看", and again "已看完" once the pointer left.
    EXPECT_EQ(state(1), QString::fromUtf8("已看完"));
    QTest::mouseMove(rows, list->rowRect(1).center());
    EXPECT_EQ(hovered(), 1);
    EXPECT_EQ(state(1), QString::fromUtf8("重新观看"));
    EXPECT_EQ(rows->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(panel, QPoint(4, Panel::kListHeight - 4));
    EXPECT_EQ(hovered(), -1);
    EXPECT_EQ(state(1), QString::fromUtf8("已看完"));

    // A press on a row plays it; on its delete picture deletes it; the right button does neither.
    calls.clear();
    QTest::mouseClick(rows, Qt::RightButton, {}, list->rowRect(2).center());
    QTest::mouseClick(rows, Qt::LeftButton, {}, list->rowRect(2).center());
    QTest::mouseMove(rows, list->sideRect(0).center());
    QTest::mouseClick(rows, Qt::LeftButton, {}, list->sideRect(0).center());
    EXPECT_EQ(calls, (QStringList{"play(13)", "deleteRecord(11)"}));
    ASSERT_EQ(panel->itemCount(), 11);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QString::fromUtf8("第2集"));

    // The wheel scrolls the list and leaves no row hovered; the keys scroll it and play nothing.
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QTest::mouseMove(rows, list->rowRect(1).center());
    ASSERT_EQ(hovered(), 1);
    const QPoint at = list->rowRect(1).center();
    QWheelEvent wheel(at, rows->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(rows, &wheel);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(hovered(), -1);
    calls.clear();
    list->setFocus();
    const int scrolled = bar->value();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_GT(bar->value(), scrolled);
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_TRUE(calls.isEmpty());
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

// While the pointer is over the pop-up the lists behind it do not light up
// their rows; leaving or hiding the pop-up gives them back the pointer.
TEST_F(HistoryPopupTest, ThePopUpPausesTheListsHoverWhileThePointerIsOverIt) {
    controller.historyButtonClicked();
    HistoryView* view = controller.historyView();
    isCellHoverEnabled = true;
    struct Step {
        QEvent::Type event;
        bool enabled;
    } steps[] = {{QEvent::Enter, false}, {QEvent::Leave, true}, {QEvent::Enter, false}, {QEvent::Hide, true}};
    for (const Step& s : steps) {
        QEvent e(s.event);
        QCoreApplication::sendEvent(view, &e);
        EXPECT_EQ(isCellHoverEnabled.load(), s.enabled) << int(s.event);
    }
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(view, &enter);
    view->hide();
    EXPECT_TRUE(isCellHoverEnabled.load()) << "hidden while the pointer was over it";
}

// The pop-up in each theme, its pointer nowhere, over a row, over a row's
// delete picture; the favourites; saved into $MC_SCREENSHOT_DIR when set.
TEST_F(HistoryPopupTest, ThePopUpsRowsSavedWhenAsked) {
    const QString dir = qEnvironmentVariable("MC_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "MC_SCREENSHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(dir));
    records.clear();
    const char* names[] = {"山海长歌 第3集", "星星探险队 第2集", "归途", "周末欢乐汇 20240330期：春日歌会", "第5集", "第6集", "第7集"};
    for (int i = 0; i < 7; ++i) {
        PlayRecordEntity r = record(QString::number(i), QString::fromUtf8(names[i]), i == 1 ? 0 : 600);
        r.terminalId = QList<qint64>{11, 212, 224, 52, 11, 11, 11}.at(i);
        records.append(r);
    }
    favourites.append(favourite("202861202", "周末欢乐汇 20240330期"));
    for (const char* name : {"BlackTheme", "WhiteTheme"}) {
        ThemeManager theme;
        theme.changeTheme(QString::fromLatin1(name), false);
        controller.setTheme(&theme);
        const auto save = [&](const QString& what) {
            QCoreApplication::processEvents();
            const QImage shot = Screenshots::grab(controller.historyView());
            EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("popup-%1-%2.png").arg(what, QLatin1String(name)))));
            // Nothing of it in the desktop style's default looks.
            EXPECT_EQ(Screenshots::defaultLookPatches(shot), 0) << what.toStdString();
        };
        for (int type : {0, 1}) {
            type == 0 ? controller.historyButtonClicked() : controller.favoriteButtonClicked();
            Panel* panel = controller.fvc();
            QWidget* rows = panel->findChild<QAbstractScrollArea*>()->viewport();
            const QString kind = type == 0 ? "history" : "favourites";
            QTest::mouseMove(panel, QPoint(Panel::kWidth / 2, Panel::kListHeight - 4));
            save(kind);
            QTest::mouseMove(rows, QPoint(100, 44 + 22));
            save(kind + "-hovered");
            QTest::mouseMove(rows, QPoint(rows->width() - 21, 22));
            save(kind + "-side");
            QTest::mouseMove(panel, QPoint(Panel::kWidth / 2, Panel::kListHeight - 4));
            controller.historyView()->hide();
        }
        controller.setTheme(nullptr);
    }
}

}  // namespace
