// The self-drawn buttons and the progress bar of the offline page.

#include "download/windows/CustomProgressIndicator.h"
#include "download/windows/EpisodeChooserButtons.h"
#include "download/windows/OfflineButtons.h"
#include "platform/NotificationCenter.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

using uitest::Mouse;

namespace {

// Takes ownership of a freshly allocated button and gives it a real 80 by 24 area before a mouse
// step reaches it. The result converts to a PopupButton pointer when pushed into a vector, so one
// loop can drive different kinds of button.
template <typename Button>
std::unique_ptr<Button> sized(Button* b) {
    b->resize(80, 24);
    return std::unique_ptr<Button>(b);
}

TEST(OfflineButtons, ActOnlyWhenReleasedOverThemselves) {
    struct Case {
        const char* what;
        std::vector<Mouse> steps;
        bool enabled;
        int actions;
        // Expected state after the last step: 0 with the pointer gone, 1 with it over the button,
        // 2 while the press is held. A disabled button still ends at 1 after a release inside, but
        // acts 0 times.
        qint64 finalState;
    };
    const Case cases[] = {
        {"press and release inside", {Mouse::Enter, Mouse::Down, Mouse::UpInside}, true, 1, 1},
        {"press, drag off and release", {Mouse::Enter, Mouse::Down, Mouse::UpOutside}, true, 0, 0},
        {"press alone", {Mouse::Enter, Mouse::Down}, true, 0, 2},
        {"disabled", {Mouse::Enter, Mouse::Down, Mouse::UpInside}, false, 0, 1},
        {"leave", {Mouse::Enter, Mouse::Leave}, true, 0, 0},
    };
    for (const Case& c : cases) {
        // New buttons are made for each case, so a press left hanging by one script cannot affect
        // the next.
        std::vector<std::unique_ptr<PopupButton>> buttons;
        buttons.push_back(sized(new BatchOperationButton));
        buttons.push_back(sized(new SortButton(SortButton::ByName)));
        buttons.push_back(sized(new FilterButton));
        auto* control = new ControlButton;
        control->setDownloadState(5);
        buttons.push_back(sized(control));
        for (auto& b : buttons) {
            int actions = 0;
            // The slot refers to a counter that lives for one pass of this loop, so the button
            // must get no click after that pass ends.
            QObject::connect(b.get(), &PopupButton::clicked, [&actions] { ++actions; });
            b->setEnabled(c.enabled);
            for (Mouse m : c.steps) uitest::send(b.get(), m);
            EXPECT_EQ(actions, c.actions) << c.what << " " << b->metaObject()->className();
            EXPECT_EQ(b->state(), c.finalState) << c.what << " " << b->metaObject()->className();
        }
    }
}

TEST(ControlButton, KindsSetTheirLabelsAndFollowTheStatus) {
    ControlButton b;
    const std::pair<int, const char*> kinds[] = {{1, "暂停"}, {2, "开始"}, {3, "播放"}, {5, "删除"}, {6, "加速"}};
    for (const auto& [kind, label] : kinds) {
        b.setDownloadState(kind);
        EXPECT_EQ(b.textContent(), QString::fromUtf8(label)) << kind;
    }
    // These kinds have no caption of their own. The text is set again before each one, so finding
    // it unchanged shows that the kind left it alone.
    for (int kind : {4, 0, 7}) {
        b.setTextContent(QStringLiteral("离线更多视频"));
        b.setDownloadState(kind);
        EXPECT_EQ(b.textContent(), QStringLiteral("离线更多视频")) << kind;
    }
    // Pairs of download status and resulting kind: 1 and 5 give the pause kind 1, 6 gives the play
    // kind 3, and the other values here give the start kind 2.
    const std::pair<int, int> statuses[] = {{1, 1}, {5, 1}, {6, 3}, {2, 2}, {3, 2}, {4, 2}, {9, 2}};
    for (const auto& [status, kind] : statuses) {
        b.setControlButtonState(status);
        EXPECT_EQ(b.downloadState(), kind) << status;
    }
    // Kind 6 changes its caption with the enabled state in both directions. Kind 1 keeps its
    // caption when disabled, so the change hangs on the kind and not on disabling alone.
    b.setDownloadState(6);
    b.setEnabled(false);
    EXPECT_EQ(b.textContent(), QStringLiteral("加速中"));
    b.setEnabled(true);
    EXPECT_EQ(b.textContent(), QStringLiteral("加速"));
    b.setDownloadState(1);
    b.setEnabled(false);
    EXPECT_EQ(b.textContent(), QStringLiteral("暂停"));
}

TEST(ControlButton, OnlyTheSpeedUpKindAnnouncesThePointer) {
    QObject receiver;
    QList<QObject*> entered;
    int exited = 0;
    NotificationCenter::defaultCenter().addObserver(kSpeedDownloadMouseEntered, &receiver, [&](const Notification& n) {
        entered << n.userInfo.value("SENDER").value<QObject*>();
    });
    NotificationCenter::defaultCenter().addObserver(kSpeedDownloadMouseExited, &receiver,
                                                    [&](const Notification&) { ++exited; });
    ControlButton speed, pause;
    speed.setDownloadState(6);
    pause.setDownloadState(1);
    for (ControlButton* b : {&speed, &pause}) {
        b->resize(60, 24);
        uitest::send(b, Mouse::Enter);
        uitest::send(b, Mouse::Leave);
    }
    // Both buttons got the same enter and leave, so a single entry pointing at speed shows that
    // the pause button stayed silent.
    EXPECT_EQ(entered, QList<QObject*>{&speed});
    EXPECT_EQ(exited, 1);
}

TEST(SortButtons, NameButtonRestoresItsCaptionAndArrowsPointOpposite) {
    SortButton name(SortButton::ByName), date(SortButton::ByData);
    FilterButton filter;
    name.setTextContent(QStringLiteral("视频    首字母A-Z"));
    date.setTextContent(QStringLiteral("开始时间  "));
    // Hiding the arrow takes the name button back to its short caption, dropping the letter order,
    // while the date button keeps the text it was given.
    name.setShouldShowImage(false);
    date.setShouldShowImage(false);
    EXPECT_EQ(name.textContent(), QStringLiteral("视频  "));
    EXPECT_EQ(date.textContent(), QStringLiteral("开始时间  "));
    name.setDirectionState(true);
    filter.setDirectionState(true);
    EXPECT_EQ(name.arrowKey(), QStringLiteral("DownloadIconDown"));
    EXPECT_EQ(filter.arrowKey(), QStringLiteral("DownloadIconUp"));
    BatchOperationButton caption;
    // Button state 1 holds the colour at normal even with show state 2; without it, show state 1
    // is enough for the hover colour.
    caption.setButtonState(1);
    caption.setShowState(2);
    EXPECT_EQ(caption.colorKey(), QStringLiteral("DownloadHeaderTextNormal"));
    BatchOperationButton batch;
    batch.setShowState(1);
    EXPECT_EQ(batch.colorKey(), QStringLiteral("DownloadHeaderTextHover"));
}

TEST(ConfirmButton, CountEnablesAndTitles) {
    PopupConfirmButton b;
    // The title shows the exact count up to 99 and then stays at 99+, so 100 and 250 read alike.
    // Zero drops the count and disables the button; the 99 that follows enables it again.
    const std::tuple<quint64, bool, const char*> cases[] = {
        {0, false, "开始离线"}, {99, true, "开始离线(99)"}, {100, true, "开始离线(99+)"}, {250, true, "开始离线(99+)"}};
    for (const auto& [n, enabled, title] : cases) {
        b.setDownloadNum(n);
        EXPECT_EQ(b.isEnabled(), enabled) << n;
        EXPECT_EQ(b.title(), QString::fromUtf8(title)) << n;
    }
}

TEST(ProgressIndicator, ShowsBarTextOrNothing) {
    struct Case {
        int status;
        double value;
        CustomProgressIndicator::Look look;
        double fill;
        const char* text;
        int buttonKind;
    };
    // The percentage is cut, not rounded: 42.9 reads 42% while the fill keeps 0.429. Status 5 at
    // 100 draws nothing although its text says 100%.
    const Case cases[] = {
        {5, 42.9, CustomProgressIndicator::Look::Bar, 0.429, "42%", 1},
        {5, 0, CustomProgressIndicator::Look::Bar, 0, "0%", 1},
        {1, 12, CustomProgressIndicator::Look::Bar, 0.12, "12%", 1},
        {6, 100, CustomProgressIndicator::Look::Completion, 0, "已完成", 3},
        {4, 30, CustomProgressIndicator::Look::Completion, 0, "离线失败，请重试或删除", 2},
        {5, 100, CustomProgressIndicator::Look::Nothing, 0, "100%", 1},
    };
    for (const Case& c : cases) {
        // Declared before the bar so that it is destroyed after it; the bar is given this button
        // as its delegate.
        ControlButton pause;
        CustomProgressIndicator bar;
        bar.setDelegate(&pause);
        bar.setValue(c.value);
        bar.setDownloadState(c.status);
        EXPECT_EQ(bar.look(), c.look) << c.status << " " << c.value;
        EXPECT_NEAR(bar.fillFraction(), c.fill, 1e-9) << c.status << " " << c.value;
        EXPECT_EQ(bar.textContext(), QString::fromUtf8(c.text)) << c.status << " " << c.value;
        EXPECT_EQ(pause.downloadState(), c.buttonKind) << c.status;
    }
    CustomProgressIndicator bar;
    // Here the status comes before the value, the reverse of the table above. The later value
    // replaces the finished text with 100%, but the look stays at Completion.
    bar.setDownloadState(6);
    bar.setValue(100);
    EXPECT_EQ(bar.textContext(), QStringLiteral("100%"));
    EXPECT_EQ(bar.look(), CustomProgressIndicator::Look::Completion);
}

TEST(EpisodeButtons, PaidIsDisabledMembersOnlyStaysClickable) {
    SetButton paid, membersOnly;
    paid.setIsVIP(true);
    membersOnly.setIsOnlyVIPDownload(true);
    EXPECT_FALSE(paid.isEnabled());
    EXPECT_TRUE(paid.showsBadge());
    EXPECT_TRUE(membersOnly.isEnabled());
    EXPECT_TRUE(membersOnly.showsBadge());
    paid.setIsVIP(false);
    EXPECT_TRUE(paid.isEnabled());
}

// Serves as delegate for both grid classes. Their addButtonWithRect callbacks differ in parameter
// count: the four-parameter one just reports a rect, while the three-parameter one must return the
// button.
struct GridRecorder : CollectionButtonsDelegate, SimpleCollectionViewDelegate {
    QList<std::pair<QRectF, int>> made;
    int separators = 0;
    QList<int> completedIndexes;
    void addButtonWithRect(const QRectF& rect, double, int, int index) override { made.append({rect, index}); }
    void addSeparator(const QRectF&) override { ++separators; }
    ColorTextButton* addButtonWithRect(const QRectF& rect, int, int index) override {
        made.append({rect, index});
        return new ColorTextButton(QStringLiteral("b"));
    }
    void addButtonCompelete(ColorTextButton*, int, int index) override { completedIndexes << index; }
    void buttonClicked(ColorTextButton*, const QList<ColorTextButton*>&) override {}
};

TEST(ChooserGrids, RowsAndSeparators) {
    struct Case {
        int count, perRow;
        int rowsOfSeries, separatorsOfSeries;
    };
    // Separators stand between neighbours in a row, so a row of n has n - 1: 23 buttons at 10 per
    // row make rows of 10, 10 and 3, hence 9 + 9 + 2 = 20.
    const Case cases[] = {{10, 10, 1, 9}, {0, 10, 0, 0}, {23, 10, 3, 9 + 9 + 2}};
    for (const Case& c : cases) {
        GridRecorder r;
        CollectionButtons grid;
        grid.collectionButtonsDelegate = &r;
        grid.putSelectButtons(c.count, c.perRow, QRectF(64, 268, 40, 24), 8, 8, kEpisodeButton);
        EXPECT_EQ(r.made.size(), c.count) << c.count;
        EXPECT_EQ(r.separators, c.separatorsOfSeries) << c.count;
        if (c.count > 10) {
            // The second row starts one height and one gap lower, at 268 - (24 + 8) = 236, so y
            // shrinks from row to row.
            EXPECT_EQ(r.made[10].first.y(), 268 - 32) << "rows go down";
            EXPECT_EQ(r.made[10].second, 0) << "index within the row";
        }

        GridRecorder v;
        SimpleCollectionView view;
        view.resize(510, 200);
        view.delegate = &v;
        view.putSelectButtons(c.count, c.perRow, QRectF(0, 176, 32, 24), 8, 10, kMonthButton);
        EXPECT_EQ(view.layOutButtonArray().size(), c.count) << c.count;
        EXPECT_EQ(view.separatorCount(), c.separatorsOfSeries) << c.count;
        if (c.count > 10) {
            // The two callbacks of this view number differently: the eleventh button is 10 when it
            // is requested and 0, its place in the second row, when it is completed.
            EXPECT_EQ(v.made[10].second, 10) << "running index over the grid";
            EXPECT_EQ(v.completedIndexes[10], 0) << "index within the row";
        }
    }
    GridRecorder r;
    SimpleCollectionView view;
    view.resize(510, 100);
    view.delegate = &r;
    // With the range and episode kinds this view requests no buttons and lays none out, unlike the
    // month kind above.
    view.putSelectButtons(4, 8, QRectF(0, 76, 32, 24), 8, 10, kRangeButton);
    view.putSelectButtons(4, 8, QRectF(0, 76, 32, 24), 8, 10, kEpisodeButton);
    EXPECT_TRUE(r.made.isEmpty());
    EXPECT_TRUE(view.layOutButtonArray().isEmpty());
}

}  // namespace
