// The tips strip, the resume and ending notices and the one-time bubbles:
// what a tip shows, where, and for how long.
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "player/overlays/BubbleTipView.h"
#include "player/overlays/DelayedRequests.h"
#include "player/overlays/PlaybackNotices.h"
#include "player/overlays/PlayerTipsStrip.h"
#include "player/overlays/PlayerTipsView.h"
#include "player/overlays/TitleTrailerView.h"
#include "ui/ColorTextButton.h"
#include "tests/support/SimConfigModule.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the player's short notices: the text a tip shows, where it sits, when it goes away and
// what its buttons post. tipEntry() builds one configured tip, leaving the button out for a null
// string but keeping an empty one; TipContent::compose() joins an entry with a fragment, and the
// strip finds its entries by key through a hook. In the timing tests the clock is a plain number,
// and a hide takes effect when runDue() is called after the number has moved. Later tests cover
// the resume and ending notices and the bubbles, whose closing is kept in UserDefaults.
QVariantMap tipEntry(const QString& text, qint64 position, const QString& button = QString(), bool on = true) {
    QVariantMap entry{{"on", on}, {"text", text}, {"position", position}};
    if (!button.isNull()) entry.insert("button", button);
    return entry;
}

TEST(TipContent, TheFragmentLandsAtItsPositionKeptInsideTheText) {
    const QString text = QStringLiteral("上次观看到正在续播");  // 9 characters
    // position counts characters, so 5 splits the nine after the fifth. start is where the
    // fragment begins in the finished text, and is -1 when there is none.
    struct Row {
        qint64 position;
        const char* fragment;  // null: none
        const char* shown;
        qint64 start;
    } rows[] = {
        {0, " 01:05 ", " 01:05 上次观看到正在续播", 0},
        {5, " 01:05 ", "上次观看到 01:05 正在续播", 5},
        {9, " 01:05 ", "上次观看到正在续播 01:05 ", 9},
        // From the service: outside the text it goes to the nearer end.
        {42, " 01:05 ", "上次观看到正在续播 01:05 ", 9},
        {-3, " 01:05 ", " 01:05 上次观看到正在续播", 0},
        {5, nullptr, "上次观看到正在续播", -1},
    };
    for (const Row& row : rows) {
        const QString fragment = row.fragment ? QString::fromUtf8(row.fragment) : QString();
        const std::optional<TipContent> tip = TipContent::compose(tipEntry(text, row.position), fragment);
        // ASSERT rather than EXPECT, because the checks below dereference the optional.
        ASSERT_TRUE(tip) << row.position;
        EXPECT_EQ(tip->text, QString::fromUtf8(row.shown)) << row.position;
        EXPECT_EQ(tip->insertStart, row.start) << row.position;
        EXPECT_EQ(tip->insertLength, row.fragment ? fragment.size() : 0) << row.position;
        EXPECT_TRUE(tip->button.isEmpty());
    }
}

TEST(TipContent, OffEmptyOrAbsentEntriesShowNothing) {
    EXPECT_FALSE(TipContent::compose({}, QString()));
    EXPECT_FALSE(TipContent::compose(tipEntry("开通会员可跳过广告", 0, "", false), QString()));
    // This entry has a text but no "on" key: an absent flag counts as off.
    EXPECT_FALSE(TipContent::compose(QVariantMap{{"text", "开通会员可跳过广告"}}, QString()));
    // The fragment alone is not enough: with an empty text there is no tip, although the entry is
    // on.
    EXPECT_FALSE(TipContent::compose(tipEntry("", 0), QStringLiteral(" x ")));
    const std::optional<TipContent> withButton = TipContent::compose(tipEntry("试看已结束", 0, "立即购买"), QString());
    ASSERT_TRUE(withButton);
    EXPECT_EQ(withButton->button, QStringLiteral("立即购买"));
}

// A strip in a window, a clock the test moves and the tips it knows.
class TipsStripTest : public ::testing::Test {
protected:
    // Wires the strip to fields a test may change at any time. The hooks capture this and read the
    // fields when called, so a changed entry or flag counts from the next time the strip asks.
    TipsStripTest() : requests([this] { return now; }) {
        window.resize(800, 500);
        // The window is the parent and deletes the view, so the fixture holds a plain pointer.
        view = new PlayerTipsView(&window);
        view->hide();
        entries = {{"skip_ad", tipEntry("开通会员可跳过广告", 0)},
                   {"continue_play", tipEntry("上次观看到，正在为您续播", 5, "从头观看")},
                   {"begin_play_recommend", tipEntry("即将为您播放推荐视频", 0)},
                   {"test_see_end", tipEntry("试看已结束", 0, "立即购买")},
                   {"drag_subtitle", tipEntry("字幕已加载", 0, "", false)}};
        PlayerTipsStrip::Hooks hooks;
        hooks.entry = [this](const QString& key) { return entries.value(key).toMap(); };
        // Leaves 50 pixels free at the bottom of the window; the check of the lift takes off the
        // same 50.
        hooks.pictureArea = [this] { return QRect(0, 0, window.width(), window.height() - 50); };
        hooks.sliderShown = [this] { return sliderShown; };
        hooks.sliderPointerInside = [this] { return pointerInside; };
        hooks.isFullScreen = [this] { return fullScreen; };
        strip = std::make_unique<PlayerTipsStrip>(view, &requests, hooks);
    }
    // Moving the number alone hides nothing: runDue() has to follow to carry out what has fallen
    // due.
    void advance(qint64 ms) {
        now += ms;
        requests.runDue();
    }

    // Declared before requests, whose clock reads it, so it is initialised first.
    qint64 now = 0;
    DelayedRequests requests;
    QWidget window;
    PlayerTipsView* view = nullptr;
    QVariantMap entries;
    bool sliderShown = false, pointerInside = false, fullScreen = false;
    // Declared last and so destroyed first, while the view, the requests and the fields its hooks
    // read still exist.
    std::unique_ptr<PlayerTipsStrip> strip;
};

// The first tip is shown at 0 and would hide at 3000; the second replaces it at 2000. If the
// pending hide were not tied to its own tip, the check at 3000 would find the strip empty.
TEST_F(TipsStripTest, AnAutoHideBelongsToTheTipThatAskedForIt) {
    strip->showPlayerTipsView("skip_ad");
    advance(2000);
    strip->showPlayerTipsView("begin_play_recommend");
    advance(1000);
    // The first tip's three seconds are up; the second tip stays.
    EXPECT_TRUE(strip->isShown());
    EXPECT_EQ(view->tipType(), QStringLiteral("begin_play_recommend"));
    // This tip has no time limit of its own, so it is still up a minute later.
    advance(60000);
    EXPECT_TRUE(strip->isShown());

    // A second self-hiding tip gets its own three seconds.
    strip->showPlayerTipsView("skip_ad");
    advance(2000);
    strip->showPlayerTipsView("continue_play", QStringLiteral(" 01:05 "));
    // The hide left over from skip_ad falls due 1000 ms into this tip and must pass without
    // effect. At 1500 ms the tip is still up, and at 3000 ms its own hide takes it away.
    advance(1500);
    EXPECT_TRUE(strip->isShown());
    advance(1500);
    EXPECT_FALSE(strip->isShown());
}

// A switched-off entry still takes down the tip on show. An unknown key reaches the strip as an
// empty map, which has no "on" flag and so counts as off too.
TEST_F(TipsStripTest, ADisabledKeyHidesTheTipShownAndShowsNothing) {
    strip->showPlayerTipsView("begin_play_recommend");
    ASSERT_TRUE(strip->isShown());
    strip->showPlayerTipsView("drag_subtitle");
    EXPECT_FALSE(strip->isShown());
    strip->showPlayerTipsView("no_such_key");
    EXPECT_FALSE(strip->isShown());
}

TEST_F(TipsStripTest, SizedToItsTextAndButtonAndLiftedAboveTheSlider) {
    strip->showPlayerTipsView("continue_play", QStringLiteral(" 01:05 "));
    const QFontMetrics metrics(PlayerTipsView::tipFont());
    // The tip text, fragment included, and the button's title are measured as one run of text,
    // plus a fixed 54 pixels.
    EXPECT_EQ(view->width(), metrics.horizontalAdvance(QStringLiteral("上次观看到 01:05 ，正在为您续播从头观看")) + 54);
    EXPECT_EQ(view->height(), 30);
    EXPECT_EQ(view->content().insertStart, 5);
    // Without the slider the lift is 0, whatever the other flags say. With it the base is 3, a
    // pointer inside adds 15 and full screen adds 50, so all together give 3 + 15 + 50 = 68.
    struct Row {
        bool slider, inside, full;
        int lift;
    } rows[] = {{false, false, false, 0}, {false, true, true, 0}, {true, false, false, 3},
                {true, true, false, 18},  {true, false, true, 53}, {true, true, true, 68}};
    for (const Row& row : rows) {
        sliderShown = row.slider;
        pointerInside = row.inside;
        fullScreen = row.full;
        // Changing the fields tells the strip nothing, so it has to be laid out again before its
        // place is checked.
        strip->relayoutPlayerTipView(false);
        EXPECT_EQ(PlayerTipsStrip::liftFor(row.slider, row.inside, row.full), row.lift);
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: in the
        // 500-pixel window an unlifted strip ends on row 449, and 500 - 50 - 449 - 1 = 0.
        EXPECT_EQ(window.height() - 50 - view->geometry().bottom() - 1, row.lift);
        EXPECT_EQ(view->x(), 0);
    }
}

// The function button acts by its title: three titles open the purchase view under one key, while
// another title under that key posts nothing. The close button acts by the tip instead, and closes
// the window for test_see_end but not for continue_play. Every row must also hide the tip.
TEST_F(TipsStripTest, ItsButtonsPostByTheirTitles) {
    struct Row {
        const char* key;
        const char* button;  // the entry's function-button title
        bool close;          // the close button instead
        const char* posted;  // null: nothing
    } rows[] = {
        {"continue_play", "从头观看", false, "SEEKTOHEAD"},
        {"test_see_end", "立即购买", false, "SHOWBUYVIPVIEW"},
        {"test_see_end", "点此购买", false, "SHOWBUYVIPVIEW"},
        {"test_see_end", "用券观看", false, "SHOWBUYVIPVIEW"},
        {"test_see_end", "去看看", false, nullptr},
        {"test_see_end", "", true, "CLOSEPLAYERWINDOW"},
        {"continue_play", "", true, nullptr},
    };
    for (const Row& row : rows) {
        QStringList posted;
        QObject observer;
        // Listens for all three names in each row, so a wrong or additional post fails as well as
        // a missing one.
        for (const char* name : {"SEEKTOHEAD", "SHOWBUYVIPVIEW", "CLOSEPLAYERWINDOW"}) {
            NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), &observer,
                                                            [&posted](const Notification& n) { posted << n.name; });
        }
        // Changes the fixture's own entry, which the hook hands out at the next show. The title
        // stays for later rows, but each of them sets its own first.
        QVariantMap entry = entries.value(row.key).toMap();
        entry.insert("button", QString::fromUtf8(row.button));
        entries.insert(row.key, entry);
        strip->showPlayerTipsView(row.key);
        ASSERT_TRUE(strip->isShown());
        if (row.close) {
            view->closeView();
        } else {
            EXPECT_FALSE(view->funcButton()->isHidden()) << row.button;
            view->funcBtnClicked();
        }
        EXPECT_FALSE(strip->isShown());
        EXPECT_EQ(posted, row.posted ? QStringList{QString::fromLatin1(row.posted)} : QStringList()) << row.button;
        // The notification centre is shared, while observer and posted end with this pass of the
        // loop, so the observer is taken out before the next row.
        NotificationCenter::defaultCenter().removeObserver(&observer);
    }
}

// The stream whose value matches gives both parts: its type picks h264 or h265 in the key, and its
// name, set between spaces, is the fragment. The done flag chooses between changing and changed.
// No stream has the value 96, so no tip is asked for.
TEST(QualitySwitchTip, KeyByTheStreamsCodecAndItsNameAsTheFragment) {
    const QVariantList streams{QVariantMap{{"value", 4}, {"name", "超清"}, {"type", "H264"}},
                               QVariantMap{{"value", 17}, {"name", "720P"}, {"type", "H265"}}};
    struct Row {
        int bitStream;
        bool done;
        const char* key;  // null: no tip
        const char* fragment;
    } rows[] = {{4, false, "h264_changing_bitstream", " 超清 "},
                {4, true, "h264_changed_bitstream", " 超清 "},
                {17, false, "h265_changing_bitstream", " 720P "},
                {17, true, "h265_changed_bitstream", " 720P "},
                {96, true, nullptr, ""}};
    for (const Row& row : rows) {
        const auto ask = PlayerTipsStrip::bitStreamTip(streams, row.bitStream, row.done);
        ASSERT_EQ(bool(ask), row.key != nullptr) << row.bitStream;
        if (!ask) continue;
        EXPECT_EQ(ask->key, QString::fromLatin1(row.key));
        EXPECT_EQ(ask->fragment, QString::fromUtf8(row.fragment));
    }
}

// The sentences the user reads, from the tips the program ships and those the
// service gives: each fragment where the sentence needs it.
TEST(QualitySwitchTip, ReadsAsASentenceInTheShippedAndTheServedTips) {
    QFile shipped(QStringLiteral(MC_RESOURCES_BUILD_DIR "/global_player_configure.json"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    // If player_tips were absent this would be an empty map; compose() then returns nothing, and
    // the ASSERT below names the source and the key.
    const QVariantMap shippedTips =
        QJsonDocument::fromJson(shipped.readAll()).object().value("player_tips").toObject().toVariantMap();
    const QVariantMap servedTips = SimConfigModule::defaultPlayerTips().toVariantMap();
    // The spaces belong to the fragment, so they stay in the sentence even before a comma or at
    // its end.
    struct Row {
        const char* key;
        const char* fragment;
        const char* text;
    } rows[] = {
        {"h264_changed_bitstream", " 流畅 ", "已切换到 流畅 "},
        {"h265_changed_bitstream", " 720P ", "已切换到 720P （省流量）"},
        {"h264_changing_bitstream", " 流畅 ", "正在切换到 流畅 ，请稍候"},
        {"h265_changing_bitstream", " 720P ", "正在切换到 720P （省流量），请稍候"},
        {"continue_play", " 01:05 ", "上次观看到 01:05 ，正在为您续播"},
    };
    // Both sets must read the same, so a text or position changed in one alone fails here, and the
    // message tells which one.
    for (const auto& [source, tips] : {std::pair{"shipped", shippedTips}, std::pair{"served", servedTips}}) {
        for (const Row& row : rows) {
            const std::optional<TipContent> tip =
                TipContent::compose(tips.value(row.key).toMap(), QString::fromUtf8(row.fragment));
            ASSERT_TRUE(tip) << source << " " << row.key;
            EXPECT_EQ(tip->text, QString::fromUtf8(row.text)) << source << " " << row.key;
        }
    }
}

TEST(ResumeNotice, WhatAResumedVideoShows) {
    using Kind = PlaybackNotices::ResumeNotice::Kind;
    // positionMs is in milliseconds, bt and playTime are texts in seconds. A local file shows its
    // position, with hours once there are any: 3725000 ms is 01:02:05. The other rows go by the
    // saved playTime, so 3725.4 also gives 01:02:05 although the position is 50000. A playTime of
    // 0 or below shows nothing.
    struct Row {
        const char* name;
        qint64 positionMs;
        bool local;
        const char* bt;
        const char* playTime;
        bool skip;
        Kind kind;
        const char* text;
    } rows[] = {
        {"below two seconds", 1500, true, "", "1.5", true, Kind::None, ""},
        {"local file past the hour", 3725000, true, "", "", true, Kind::ContinueTip, " 01:02:05 "},
        {"local file", 65000, true, "", "", true, Kind::ContinueTip, " 01:05 "},
        {"end of the opening, skipping", 92000, false, "90", "92", true, Kind::OpeningLabel, "01:30"},
        {"past the opening", 96000, false, "90", "96", true, Kind::ContinueTip, " 01:36 "},
        {"end of the opening, not skipping", 92000, false, "90", "92", false, Kind::None, ""},
        {"no saved position", 50000, false, "", "-0.001", true, Kind::None, ""},
        {"from the start", 50000, false, "", "0", true, Kind::None, ""},
        {"saved position", 50000, false, "", "3725.4", true, Kind::ContinueTip, " 01:02:05 "},
    };
    for (const Row& row : rows) {
        // With bt at 90, a video resumed at 92 counts as at the end of the opening, and the label
        // names the opening's time, 01:30. At 96 it is past that and gets the ordinary tip with
        // 01:36.
        PlaybackNotices::ResumeFacts facts;
        facts.positionMs = row.positionMs;
        facts.localFile = row.local;
        facts.bt = QString::fromLatin1(row.bt);
        facts.playTime = QString::fromLatin1(row.playTime);
        facts.skipTitleTrailer = row.skip;
        facts.sliderShown = true;
        const PlaybackNotices::ResumeNotice notice = PlaybackNotices::resumeNotice(facts);
        EXPECT_EQ(notice.kind, row.kind) << row.name;
        EXPECT_EQ(notice.text, QString::fromLatin1(row.text)) << row.name;
    }
    // The opening label needs the slider shown and no tip over it.
    PlaybackNotices::ResumeFacts hidden;
    // Close to the opening row of the table, but sliderShown is left unset, which is enough to
    // withhold the label.
    hidden.positionMs = 92000;
    hidden.bt = "90";
    hidden.skipTitleTrailer = true;
    EXPECT_EQ(PlaybackNotices::resumeNotice(hidden).kind, Kind::None);
}

// The ending is given in seconds, 1200, and the position in milliseconds. The notice is due
// strictly between 3000 and 2000 ms before it, so 1197001 and 1197999 count while 1197000 and
// 1198000 do not.
TEST(EndingNotice, DueWhileTheEndingIsTwoToThreeSecondsAhead) {
    struct Row {
        qint64 positionMs;
        bool due;
    } rows[] = {{1196999, false}, {1197000, false}, {1197001, true}, {1197999, true}, {1198000, false}, {0, false}};
    for (const Row& row : rows) EXPECT_EQ(PlaybackNotices::endingNoticeDue(row.positionMs, 1200), row.due) << row.positionMs;
    // An ending of 0 means there is none. By the sum alone -2500 would lie 2500 ms ahead of it and
    // be due.
    EXPECT_FALSE(PlaybackNotices::endingNoticeDue(-2500, 0));
}

TEST(PlaybackNoticeLabel, ShownAboveTheSliderAndHiddenByItsOwnTime) {
    qint64 now = 0;
    DelayedRequests requests([&now] { return now; });
    QWidget window;
    auto* label = new TitleTrailerView(&window);
    label->hide();
    QStringList tips;
    PlaybackNotices::Hooks hooks;
    hooks.showTip = [&tips](const QString& key, const QString& fragment) { tips << key + "|" + fragment; };
    // Gives a different x for each side, so the geometry check shows that the ending label asked
    // for the right-hand one.
    hooks.labelFrame = [](bool right) { return right ? QRect(600, 400, 150, 20) : QRect(17, 400, 150, 20); };
    PlaybackNotices notices(label, &requests, hooks);
    notices.showSkipTrailerView(1200);
    EXPECT_TRUE(notices.isLabelShown());
    EXPECT_EQ(label->labelText(), QStringLiteral("20:00 此处开始进入片尾"));
    EXPECT_EQ(label->geometry(), QRect(600, 400, 150, 20));
    // The label lasts four seconds exactly: still up at 3999 and gone at 4000, a second longer
    // than a self-hiding tip.
    now = 3999;
    requests.runDue();
    EXPECT_TRUE(notices.isLabelShown());
    now = 4000;
    requests.runDue();
    EXPECT_FALSE(notices.isLabelShown());

    PlaybackNotices::ResumeFacts facts;
    facts.positionMs = 65000;
    facts.localFile = true;
    // This resume notice does not use the label: it leaves through the showTip hook as a key and a
    // fragment, 65000 ms becoming 01:05.
    notices.showContinuePlayTipsView(facts);
    EXPECT_EQ(tips, QStringList{"continue_play| 01:05 "});
}

// Up to fourteen characters the text keeps one line in a box of 160, a little wider than the
// bounds. The fifteenth makes it wrap into a box of 140 by 40, twice the height of the bounds.
TEST(PlaybackNoticeLabel, FourteenCharactersOnOneLineFifteenOnTwo) {
    const QRectF bounds(0, 0, 150, 20);
    const auto one = TitleTrailerView::textBoxFor(bounds, false, QString(14, QLatin1Char('x')));
    EXPECT_FALSE(one.wraps);
    EXPECT_EQ(one.rect.width(), 160);
    const auto two = TitleTrailerView::textBoxFor(bounds, false, QString(15, QLatin1Char('x')));
    EXPECT_TRUE(two.wraps);
    EXPECT_EQ(two.rect.size(), QSizeF(140, 40));
    EXPECT_EQ(TitleTrailerView::textBoxFor(bounds, true, QString(30, QLatin1Char('x'))).rect.width(), 140);
}

TEST(Bubble, ClosedOnceItNeverComesBackHiddenItDoes) {
    // Holds the defaults file, so the test starts with no stored flag. Declared before defaults,
    // it is removed after that object is gone.
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + QStringLiteral("/defaults.plist"));
    QWidget window;
    window.resize(800, 500);
    auto* bubble = new BubbleTipView(&defaults, &window);
    const QRect button(600, 460, 30, 30);
    ASSERT_TRUE(bubble->showOver(1, button));
    EXPECT_EQ(bubble->text(), QStringLiteral("有可投屏的设备，试试看"));
    // Centred over the 30-pixel button: half of the extra width goes to each side.
    EXPECT_EQ(bubble->x(), 600 - (BubbleTipView::kWidth - 30) / 2);
    // The gap above the button depends on the bubble: 2 pixels for bubble 1 here, 5 for bubble 0
    // at the end.
    EXPECT_EQ(bubble->geometry().bottom() + 1, 460 - 2);
    // Hidden by the idle step: nothing stored, it may come back.
    bubble->hide();
    EXPECT_FALSE(defaults.contains("SHOWDLNABUBBLETIP"));
    ASSERT_TRUE(bubble->showOver(1, button));
    // Closing, unlike hide(), stores the flag. From then on showOver(1, ...) returns false and
    // leaves the bubble hidden.
    bubble->closeButtonClicked();
    EXPECT_TRUE(bubble->isHidden());
    EXPECT_TRUE(defaults.contains("SHOWDLNABUBBLETIP"));
    EXPECT_FALSE(bubble->showOver(1, button));
    EXPECT_TRUE(bubble->isHidden());
    // The other bubble keeps its own flag.
    EXPECT_TRUE(bubble->showOver(0, button));
    EXPECT_EQ(bubble->geometry().bottom() + 1, 460 - 5);
}

}  // namespace
