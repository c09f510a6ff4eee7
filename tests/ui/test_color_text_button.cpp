/*
 * Sends synthetic mouse and key events to ColorTextButton and the buttons derived from it, then
 * checks state, click signals, cursor, notifications and painted pixels. Mouse sequences are
 * tables of steps that one helper plays on a button, comparing state and running click total after
 * each event, so an expectation depends on the steps before it. Notifications go through the
 * process-wide default center, so a log has to exist before the events it should catch. Other
 * tests set properties directly and read back the cell, the geometry or a rendered image.
 */
#include "ui/ColorTextButton.h"

#include "platform/NotificationCenter.h"
#include "tests/ui/UiTestSupport.h"

#include <QFontMetricsF>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

using namespace uitest;

namespace {

// The click count is a running total, not a count per step: the "two clicks" row reads 1, 1, 2, 2.
// In the state column, 0 is idle, 1 hovered and 2 pressed.
struct Step {
    Mouse event;
    int state;   // after the event
    int clicks;  // sent so far
};

// Runs the steps on a fresh button, enabled or not.
template <typename Button>
void runSteps(bool enabled, const std::vector<Step>& steps, const char* label) {
    Button button;
    button.resize(60, 24);
    button.setEnabled(enabled);
    // The signal is named through the base class, so Button must be ColorTextButton or derive from
    // it.
    QSignalSpy clicked(&button, &ColorTextButton::clicked);
    for (const Step& step : steps) {
        send(&button, step.event);
        EXPECT_EQ(button.state(), step.state) << label << " after " << name(step.event);
        EXPECT_EQ(clicked.count(), step.clicks) << label << " after " << name(step.event);
    }
}

// Holds the notification's fields so they can be checked after the callback has returned. The
// object pointer is not owned and serves only for comparison.
struct Posted {
    QString name;
    QObject* object = nullptr;
    QVariantMap userInfo;
};

// Records the named notifications while it lives.
class NotificationLog {
public:
    // Every name appends to the same vector, so posts keeps the order of arrival across names. The
    // callbacks capture this, which stays valid because the QObject member makes the log
    // impossible to copy or move.
    explicit NotificationLog(const QStringList& names) {
        for (const QString& n : names)
            NotificationCenter::defaultCenter().addObserver(n, &m_receiver, [this](const Notification& note) {
                posts.push_back({note.name, note.object, note.userInfo});
            });
    }
    std::vector<Posted> posts;

private:
    // Declared after posts, so it is destroyed first, while the vector still exists.
    QObject m_receiver;
};

}  // namespace

TEST(ColorTextButton, MouseEventsStatesAndTheActionOnThePress) {
    struct Case {
        const char* label;
        bool enabled;
        std::vector<Step> steps;
    };
    // The count rises on Down and no release adds to it. In "press without entry" the release
    // gives 1 although no Enter came first, so hover after a release does not depend on a
    // remembered entry.
    const Case cases[] = {
        {"click inside", true,
         {{Mouse::Enter, 1, 0}, {Mouse::Down, 2, 1}, {Mouse::UpInside, 1, 1}, {Mouse::Leave, 0, 1}}},
        {"release outside keeps pressed until exit", true,
         {{Mouse::Enter, 1, 0}, {Mouse::Down, 2, 1}, {Mouse::UpOutside, 2, 1}, {Mouse::Leave, 0, 1}}},
        {"press without entry", true, {{Mouse::Down, 2, 1}, {Mouse::UpInside, 1, 1}}},
        {"two clicks", true, {{Mouse::Down, 2, 1}, {Mouse::UpInside, 1, 1}, {Mouse::Down, 2, 2}, {Mouse::UpInside, 1, 2}}},
        {"disabled follows the mouse, sends nothing", false,
         {{Mouse::Enter, 1, 0}, {Mouse::Down, 2, 0}, {Mouse::UpInside, 1, 0}, {Mouse::Leave, 0, 0}}},
    };
    for (const Case& c : cases) runSteps<ColorTextButton>(c.enabled, c.steps, c.label);
}

TEST(ColorTextButton, KindsReactByTheirOwnRules) {
    // TipView ignores press and entry; the release and exit behave as in the base.
    runSteps<TipView>(true,
                      {{Mouse::Enter, 0, 0}, {Mouse::Down, 0, 0}, {Mouse::UpInside, 1, 0}, {Mouse::Leave, 0, 0}},
                      "tip view");
    // Leave comes while the button is still pressed and must take the state from 2 straight to 0,
    // without a release.
    runSteps<HoverUnderlineButton>(true, {{Mouse::Enter, 1, 0}, {Mouse::Down, 2, 1}, {Mouse::Leave, 0, 1}},
                                   "hover underline");
    runSteps<ContentSelectButton>(true, {{Mouse::Enter, 1, 0}, {Mouse::Down, 2, 1}, {Mouse::UpInside, 1, 1}},
                                  "content select");

    HoverUnderlineButton link;
    link.resize(40, 20);
    EXPECT_FALSE(link.cell()->bUnderline());
    send(&link, Mouse::Enter);
    EXPECT_TRUE(link.cell()->bUnderline());
    send(&link, Mouse::Leave);
    EXPECT_FALSE(link.cell()->bUnderline());
}

TEST(ColorTextButton, CursorOnEntryAndExit) {
    for (const bool hand : {true, false}) {
        ColorTextButton button;
        button.resize(60, 24);
        button.setUseHandStyle(hand);
        // The cross is a marker that neither entry nor exit sets: finding it after Enter proves
        // the cursor was left alone, and finding the arrow after Leave proves it was replaced.
        button.setCursor(Qt::CrossCursor);
        send(&button, Mouse::Enter);
        EXPECT_EQ(button.cursor().shape(), hand ? Qt::PointingHandCursor : Qt::CrossCursor) << hand;
        send(&button, Mouse::Leave);
        EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor) << hand;  // whatever useHandStyle says
    }
}

TEST(ColorTextButton, MoveAndExitNotificationsOnlyWhenSwitchedOn) {
    QWidget window;
    window.resize(200, 100);
    ColorTextButton button(&window);
    // The offset tells window coordinates from the button's own. The centre of a 60 by 24 QRect is
    // (29, 11), so the expected location is (59, 51).
    button.setGeometry(30, 40, 60, 24);
    NotificationLog log({"COLORTEXTBUTTON_MOUSE_MOVED", "COLORTEXTBUTTON_MOUSE_EXITED"});

    send(&button, Mouse::Move);
    send(&button, Mouse::Leave);
    EXPECT_TRUE(log.posts.empty());

    button.setEnableMoveAndExitNotifaction(true);
    EXPECT_TRUE(button.mouseMoveAndEixtNotificationEnabled());
    send(&button, Mouse::Move);
    send(&button, Mouse::Leave);
    // Fatal on a mismatch, because the lines below index both entries.
    ASSERT_EQ(log.posts.size(), 2u);
    EXPECT_EQ(log.posts[0].name, "COLORTEXTBUTTON_MOUSE_MOVED");
    EXPECT_EQ(log.posts[0].object, &button);
    EXPECT_EQ(log.posts[0].userInfo.value("id").value<QObject*>(), &button);
    // In the window's coordinates.
    EXPECT_EQ(log.posts[0].userInfo.value("location").toPointF(), QPointF(30, 40) + QPointF(button.rect().center()));
    EXPECT_EQ(log.posts[1].name, "COLORTEXTBUTTON_MOUSE_EXITED");
    EXPECT_EQ(log.posts[1].object, &button);
    EXPECT_EQ(log.posts[1].userInfo.value("id").value<QObject*>(), &button);

    // Clears the switch that the other setter turned on. The total staying at 2 shows that the
    // move posted nothing.
    button.setMouseMoveAndEixtNotificationEnabled(false);
    send(&button, Mouse::Move);
    EXPECT_EQ(log.posts.size(), 2u);
}

TEST(ColorTextButton, ReturnAndTabReleasesArePosted) {
    ColorTextButton button;
    NotificationLog log({"ENTERKEYUP", "TABKEYUP"});
    struct Case {
        Qt::Key key;
        const char* posted;  // null: nothing
    };
    const Case cases[] = {{Qt::Key_Return, "ENTERKEYUP"}, {Qt::Key_Tab, "TABKEYUP"}, {Qt::Key_A, nullptr},
                          {Qt::Key_Space, nullptr}};
    for (const Case& c : cases) {
        // Emptied on each pass, so the size check counts the posts of this key alone.
        log.posts.clear();
        QTest::keyRelease(&button, c.key);
        if (!c.posted) {
            EXPECT_TRUE(log.posts.empty()) << c.key;
            continue;
        }
        ASSERT_EQ(log.posts.size(), 1u) << c.key;
        EXPECT_EQ(log.posts[0].name, c.posted);
        // Unlike the mouse notifications, these carry no object; the button is found only under
        // "control".
        EXPECT_EQ(log.posts[0].object, nullptr);
        EXPECT_EQ(log.posts[0].userInfo.value("control").value<QObject*>(), &button);
    }
}

TEST(ColorTextButton, HighlightAndSelection) {
    ColorTextButton button;
    button.setSelected(true);
    EXPECT_TRUE(button.cell()->bClick());
    EXPECT_FALSE(button.heightLight());
    button.setHeightLight(true);
    EXPECT_TRUE(button.heightLight());
    EXPECT_TRUE(button.cell()->bClick());
    button.setHeightLight(false);
    // Ending the highlight also clears bClick, even though setSelected(true) had set it before the
    // highlight began.
    EXPECT_FALSE(button.cell()->bClick());
}

TEST(ColorTextButton, DrawsThePushedColoursOfEachLook) {
    ColorTextButton button;
    button.resize(60, 24);
    button.setNormalBackgroundColor(QColor(11, 22, 33));
    button.setHoverBackgroundColor(QColor(44, 55, 66));
    button.setPushBackgroundColor(QColor(77, 88, 99));
    button.setDisableBackgroundColor(QColor(1, 2, 3));
    EXPECT_EQ(render(&button).pixelColor(30, 12), QColor(11, 22, 33));
    send(&button, Mouse::Enter);
    EXPECT_EQ(render(&button).pixelColor(30, 12), QColor(44, 55, 66));
    // The pointer is still inside, so this shows the highlight taking precedence over the hover
    // colour.
    button.setHeightLight(true);
    EXPECT_EQ(render(&button).pixelColor(30, 12), QColor(77, 88, 99));
    button.setHeightLight(false);
    // No Leave has been sent, so the disabled colour must also win over hover.
    button.setEnabled(false);
    EXPECT_EQ(render(&button).pixelColor(30, 12), QColor(1, 2, 3));
}

TEST(ContentSelectButton, WidthFollowsTheTitleAndTheTitleStartsAt10) {
    ContentSelectButton button;
    button.resize(30, 20);
    // Setting the title replaces the width of 30 given above, while the height of 20 stays.
    button.setTitle("综艺节目");
    const qreal titleWidth = QFontMetricsF(button.cell()->titleFont()).horizontalAdvance("综艺节目");
    EXPECT_EQ(button.width(), int(std::ceil(titleWidth + 18)));
    EXPECT_EQ(button.height(), 20);
    const QRectF title = button.cell()->titleRectInBand(QRectF(button.rect()));
    EXPECT_DOUBLE_EQ(title.x(), 10);

    EXPECT_TRUE(button.cell()->drawThreePartImage());
    // The three frames add up to a width of 66: 10 + 46 + 10. By the rule above that is a title
    // advance of 48, since 48 + 18 = 66, so these figures hold only for a title font giving more
    // than 47 and at most 48.
    EXPECT_EQ(button.cell()->startCap(), QRectF(0, 0, 10, 20));
    EXPECT_EQ(button.cell()->centerFill(), QRectF(10, 0, 46, 20));
    EXPECT_EQ(button.cell()->endCap(), QRectF(56, 0, 10, 20));

    button.setIsSelected(true);
    EXPECT_TRUE(button.isSelected());
    EXPECT_TRUE(button.heightLight());
}

TEST(PlayButton, EachClickToggles) {
    PlayButton button;
    button.resize(30, 30);
    EXPECT_FALSE(button.isChecked());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isChecked());
    // The second click tells a toggle from a switch that only goes on.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.isChecked());
}
