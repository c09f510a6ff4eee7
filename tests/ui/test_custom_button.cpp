/*
 * Checks a set of image and text buttons that differ in when they send a click, which states they
 * pass through and how they paint. The first half plays tables of mouse events on new buttons and
 * compares state and running click total after each event; cursor, window activation and hover
 * notifications have tests of their own. The second half renders buttons to images and probes
 * single pixels, using solid colours so that a pixel tells which picture was drawn. Expected
 * picture positions are given from the lower-left corner and converted to Qt's top-left
 * coordinates. Tests that need hovering in an active window must show and activate it first.
 */
#include "ui/CustomButton.h"

#include "ui/Geometry.h"
#include "platform/NotificationCenter.h"
#include "tests/ui/UiTestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace uitest;

namespace {

// What a state number means depends on the class under test: 1 is hovered for CustomControl but
// selected for RadioButton.
struct Step {
    Mouse event;
    quint64 state;  // after the event
    int clicks;     // sent so far
};

// The steps of one case build on each other; nothing carries over to the next case, which gets a
// new button.
struct Case {
    const char* label;
    bool enabled;
    std::vector<Step> steps;
};

// Runs each case on a fresh button made by `make`, reading its state with `state`.
template <typename Button>
void runCases(const std::vector<Case>& cases, const std::function<quint64(const Button&)>& state) {
    for (const Case& c : cases) {
        Button button;
        button.resize(30, 30);
        button.setEnabled(c.enabled);
        // The signal is looked up on Button itself, so the classes need no common base. Their
        // state() results differ in type, which is why the caller passes a function that yields
        // quint64.
        QSignalSpy clicked(&button, &Button::clicked);
        for (const Step& step : c.steps) {
            send(&button, step.event);
            EXPECT_EQ(state(button), step.state) << c.label << " after " << name(step.event);
            EXPECT_EQ(clicked.count(), step.clicks) << c.label << " after " << name(step.event);
        }
    }
}

// Supplies real image files for the setters that take a name instead of an image. Each test gets
// its own fixture, and with it an empty directory that is removed when the test ends.
class Pictures : public ::testing::Test {
protected:
    QString write(const char* name, const QColor& colour, int size = 10) {
        const QString path = dir.path() + "/" + name + ".png";
        // A failed save is reported here, where it happens, rather than only as a wrong pixel
        // later. The path is returned either way.
        EXPECT_TRUE(solid(colour, size).save(path));
        return path;
    }
    QTemporaryDir dir;
};

}  // namespace

// The release sets state 0 even with the pointer inside, so hover is lost until the next Enter.
// Neither the enabled flag nor the place of the release holds back the signal.
TEST(CustomControl, ReleaseAlwaysReturnsToNormalAndSends) {
    runCases<CustomControl>(
        {
            {"click", true, {{Mouse::Enter, 1, 0}, {Mouse::Down, 2, 0}, {Mouse::UpInside, 0, 1}, {Mouse::Leave, 0, 1}}},
            {"release outside still sends", true, {{Mouse::Down, 2, 0}, {Mouse::UpOutside, 0, 1}}},
            {"disabled still sends", false, {{Mouse::Enter, 1, 0}, {Mouse::Down, 2, 0}, {Mouse::UpInside, 0, 1}}},
        },
        [](const CustomControl& b) { return b.state(); });
    runCases<Minimize>({{"click", true, {{Mouse::Enter, 1, 0}, {Mouse::Down, 2, 0}, {Mouse::UpInside, 0, 1}}}},
                       [](const Minimize& b) { return b.state(); });
}

// There is no pressed state here: Down sends and leaves the state at 1. A release that follows
// Leave neither sends again nor brings hover back.
TEST(CustomControlEx, SendsOnThePressAndKeepsHover) {
    runCases<CustomControlEx>(
        {
            {"click", true, {{Mouse::Enter, 1, 0}, {Mouse::Down, 1, 1}, {Mouse::UpInside, 1, 1}, {Mouse::Leave, 0, 1}}},
            {"release after leaving stays normal", true, {{Mouse::Enter, 1, 0}, {Mouse::Down, 1, 1},
                                                          {Mouse::Leave, 0, 1}, {Mouse::UpOutside, 0, 1}}},
        },
        [](const CustomControlEx& b) { return quint64(b.state()); });
}

// Disabling stops only the signal; the states still run 1, 2, 1, 0. A release outside ends in
// state 1, as one inside does, and stays there until a Leave.
TEST(ImageButton, StatesFollowTheMouseAndOnlyAnEnabledButtonSends) {
    runCases<ImageButton>(
        {
            {"click", true, {{Mouse::Enter, 1, 0}, {Mouse::Down, 2, 0}, {Mouse::UpInside, 1, 1}, {Mouse::Leave, 0, 1}}},
            {"release outside sends", true, {{Mouse::Down, 2, 0}, {Mouse::UpOutside, 1, 1}}},
            {"disabled", false, {{Mouse::Enter, 1, 0}, {Mouse::Down, 2, 0}, {Mouse::UpInside, 1, 0}, {Mouse::Leave, 0, 0}}},
        },
        [](const ImageButton& b) { return b.state(); });
}

TEST(KButton, SendsOnTheReleaseWhereverThePointerIs) {
    runCases<KButton>(
        {
            {"click", true, {{Mouse::Enter, 1, 0}, {Mouse::Down, 2, 0}, {Mouse::UpInside, 1, 1}, {Mouse::Leave, 0, 1}}},
            {"release outside", true, {{Mouse::Enter, 1, 0}, {Mouse::Down, 2, 0}, {Mouse::UpOutside, 1, 1}}},
        },
        [](const KButton& b) { return quint64(b.state()); });
}

TEST(RadioButton, APressSelectsUnlessInvalid) {
    runCases<RadioButton>(
        {
            {"select", true, {{Mouse::Down, 1, 1}, {Mouse::UpInside, 1, 1}, {Mouse::Down, 1, 2}}},  // never deselects
        },
        [](const RadioButton& b) { return b.state(); });

    // Tested apart from the table because runCases starts from the default state. From the invalid
    // state a full press and release must change nothing and send nothing.
    RadioButton invalid;
    invalid.resize(20, 20);
    invalid.setState(RadioButton::kInvalidState);
    QSignalSpy clicked(&invalid, &RadioButton::clicked);
    send(&invalid, Mouse::Down);
    send(&invalid, Mouse::UpInside);
    EXPECT_EQ(invalid.state(), RadioButton::kInvalidState);
    EXPECT_EQ(clicked.count(), 0);
}

TEST(TextButton, SendsOnThePressWithTheHandWhileInside) {
    TextButton button;
    button.resize(40, 20);
    QSignalSpy clicked(&button, &TextButton::clicked);
    send(&button, Mouse::Enter);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    send(&button, Mouse::Down);
    // Checked before the release as well as after it, so a click sent on the release instead of
    // the press would be noticed.
    EXPECT_EQ(clicked.count(), 1);
    send(&button, Mouse::UpInside);
    EXPECT_EQ(clicked.count(), 1);
    send(&button, Mouse::Leave);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
}

TEST(ArrowButton, HoversOnlyInTheActiveWindowAndSendsOnThePress) {
    QWidget window;
    window.resize(100, 60);
    ArrowButton button(&window);
    button.setGeometry(10, 10, 20, 20);
    button.setObjectName("nextSeries");
    QSignalSpy clicked(&button, &ArrowButton::clicked);

    // The window has not been shown yet, so it cannot be active and the entry must be ignored.
    send(&button, Mouse::Enter);
    EXPECT_EQ(button.state(), 0);  // not the active window

    window.show();
    window.activateWindow();
    // Activation arrives asynchronously from the window system. Without the wait the next Enter
    // could still find an inactive window, and if activation fails the later checks mean nothing,
    // so the test stops.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    send(&button, Mouse::Enter);
    EXPECT_EQ(button.state(), 1);
    send(&button, Mouse::Down);
    EXPECT_EQ(clicked.count(), 1);
    send(&button, Mouse::UpInside);
    EXPECT_EQ(clicked.count(), 1);
    send(&button, Mouse::Leave);
    EXPECT_EQ(button.state(), 0);

    // Its own flag gates nothing.
    EXPECT_FALSE(button.enabledFlag());
    // Sent while enabledFlag() is false, yet the click total still goes from 1 to 2.
    send(&button, Mouse::Down);
    EXPECT_EQ(clicked.count(), 2);
    button.setIsEnabled(true);
    EXPECT_TRUE(button.enabledFlag());
}

TEST(CustomControl, HoverIsAnnouncedForTips) {
    QWidget window;
    window.resize(200, 100);
    struct Seen {
        QString name;
        QObject* object;
        QVariantMap info;
        // Read inside the callback, so it records whether the notification came before or after
        // the state change.
        quint64 stateAtPost;
    };
    for (const bool minimize : {false, true}) {
        // The control has a parent but is owned by the unique_ptr. It is destroyed at the end of
        // each pass, before the window, and a deleted child removes itself from its parent, so it
        // is not deleted twice.
        std::unique_ptr<CustomControl> control(minimize ? new Minimize(&window) : new CustomControl(&window));
        control->setGeometry(50, 20, 30, 30);
        std::vector<Seen> seen;
        // Declared after control and seen, so it is destroyed before the objects that the
        // callbacks refer to.
        QObject receiver;
        for (const char* n : {"CUSTOMCONTROL_MOUSE_MOVED", "CUSTOMCONTROL_MOUSE_EXITED"})
            NotificationCenter::defaultCenter().addObserver(n, &receiver, [&](const Notification& note) {
                seen.push_back({note.name, note.object, note.userInfo, control->state()});
            });
        send(control.get(), Mouse::Enter);
        EXPECT_EQ(control->cursor().shape(), Qt::PointingHandCursor);
        send(control.get(), Mouse::Move);
        // Entry and move together must give exactly one post. With the control at (50, 20) and the
        // centre of its 30 by 30 rect at (14, 14), the expected location is (64, 34).
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].name, "CUSTOMCONTROL_MOUSE_MOVED");
        EXPECT_EQ(seen[0].object, control.get());
        EXPECT_EQ(seen[0].info.value("id").value<QObject*>(), control.get());
        // Moves are sent at the control's centre; the location is in the window's coordinates.
        EXPECT_EQ(seen[0].info.value("location").toPointF(), QPointF(50, 20) + QPointF(control->rect().center()));

        send(control.get(), Mouse::Down);
        if (minimize) {
            // Posted before the pressed image shows.
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(seen[1].name, "CUSTOMCONTROL_MOUSE_EXITED");
            // State 1 means still hovered: the exit notice goes out before Down turns the state
            // into 2.
            EXPECT_EQ(seen[1].stateAtPost, 1u);
        } else {
            EXPECT_EQ(seen.size(), 1u);
        }
        send(control.get(), Mouse::UpInside);
        send(control.get(), Mouse::Leave);
        // The last entry is used because the two passes reach this point with different totals:
        // Minimize already had two after the press, the plain control one.
        EXPECT_EQ(seen.back().name, "CUSTOMCONTROL_MOUSE_EXITED");
        EXPECT_EQ(seen.back().info.value("id").value<QObject*>(), control.get());
        EXPECT_EQ(control->cursor().shape(), Qt::ArrowCursor);
    }
}

// --- Drawing ----------------------------------------------------------------------

TEST(CustomControl, DrawsTheImageOfItsStateAtTheLowerLeftCorner) {
    CustomControl control;
    control.resize(30, 30);
    control.setNormalImg(solid(QColor(1, 0, 0), 10));
    control.setMouseEnterImg(solid(QColor(2, 0, 0), 10));
    control.setMouseDownImg(solid(QColor(3, 0, 0), 10));
    // The image's frame, given from the lower-left corner.
    const QRect at = Geometry::fromBottomLeft(QRectF(0, 0, 10, 10), 30);
    // Pins the conversion first, since the probes below rely on it: a 10 high image at the bottom
    // of a 30 high control has its top at 30 - 0 - 10 = 20.
    ASSERT_EQ(at, QRect(0, 20, 10, 10));
    struct Case {
        quint64 state;
        QColor colour;  // invalid: nothing drawn
    };
    // State 3 has no image, so the control must stay fully transparent instead of keeping the
    // previous look.
    const Case cases[] = {{0, QColor(1, 0, 0)}, {1, QColor(2, 0, 0)}, {2, QColor(3, 0, 0)}, {3, QColor()}};
    for (const Case& c : cases) {
        control.setState(c.state);
        const QImage image = render(&control);
        if (!c.colour.isValid()) {
            EXPECT_TRUE(isBlank(image)) << c.state;
            continue;
        }
        EXPECT_EQ(image.pixelColor(at.center()), c.colour) << c.state;
        EXPECT_EQ(image.pixelColor(at.left(), at.bottom()), c.colour) << c.state;
        // Both probes lie inside the control but outside the image, one above it and one to its
        // right. An image stretched to 30 by 30 would colour them.
        EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0) << c.state;  // unscaled
        EXPECT_EQ(image.pixelColor(15, 25).alpha(), 0) << c.state;
    }
}

TEST(KButton, PressedLookIsTheHotImageDimmed) {
    KButton button;
    button.resize(10, 10);
    button.setNormalImg(solid(QColor(0, 0, 255), 10));
    button.setHotImg(solid(QColor(255, 0, 0), 10));
    EXPECT_EQ(render(&button).pixelColor(5, 5), QColor(0, 0, 255));
    send(&button, Mouse::Enter);
    EXPECT_EQ(render(&button).pixelColor(5, 5), QColor(255, 0, 0));
    send(&button, Mouse::Down);
    const QColor pressed = render(&button).pixelColor(5, 5);
    // Red stays at 255 while alpha falls to 0.8 x 255 = 204, so the dimming is transparency and
    // not a darker colour. The tolerance of 1 allows for rounding.
    EXPECT_EQ(pressed.red(), 255);
    EXPECT_NEAR(pressed.alpha(), 204, 1);  // opacity 0.8
    // A state with no look of its own draws nothing.
    button.setState(5);
    EXPECT_TRUE(isBlank(render(&button)));
}

TEST_F(Pictures, ImageButtonDrawsTheNamedImageScaledAndTheDisableImageWhenDisabled) {
    ImageButton button;
    button.resize(24, 24);
    button.setNormalImageName(write("normal", QColor(10, 0, 0), 4));
    button.setHotImageName(write("hot", QColor(20, 0, 0), 4));
    button.setSelectImageName(write("selected", QColor(30, 0, 0), 4));
    button.setDisableImageName(write("disabled", QColor(40, 0, 0), 4));
    struct Case {
        bool enabled;
        std::vector<Mouse> events;
        QColor colour;
    };
    const Case cases[] = {
        {true, {}, QColor(10, 0, 0)},
        {true, {Mouse::Enter}, QColor(20, 0, 0)},
        {true, {Mouse::Enter, Mouse::Down}, QColor(30, 0, 0)},
        {true, {Mouse::Enter, Mouse::Down, Mouse::UpInside}, QColor(20, 0, 0)},
        {false, {}, QColor(40, 0, 0)},
        {false, {Mouse::Enter}, QColor(40, 0, 0)},
        {false, {Mouse::Enter, Mouse::Down}, QColor(40, 0, 0)},
    };
    for (const Case& c : cases) {
        // One button serves all the rows, so each begins by clearing the hover left by the row
        // before.
        send(&button, Mouse::Leave);
        button.setEnabled(c.enabled);
        for (Mouse m : c.events) send(&button, m);
        const QImage image = render(&button);
        for (const QPoint p : {QPoint(0, 0), QPoint(12, 12), QPoint(23, 23)})  // the 4 x 4 image fills 24 x 24
            EXPECT_EQ(image.pixelColor(p), c.colour) << c.enabled << " " << c.events.size();
        // Completes a press the row left open, so the next one does not begin with the button held
        // down. The release leaves a hover, which the Leave at the top of the loop then clears.
        if (!c.events.empty() && c.events.back() == Mouse::Down) send(&button, Mouse::UpInside);
    }

    // A name for the current look that is empty or names nothing draws nothing.
    ImageButton empty;
    empty.resize(24, 24);
    EXPECT_TRUE(isBlank(render(&empty)));
    // The path lies in the fixture's own directory, where this test never wrote that name, so the
    // file cannot exist.
    empty.setNormalImageName(dir.path() + "/missing.png");
    EXPECT_TRUE(isBlank(render(&empty)));
}

TEST_F(Pictures, CustomControlExDrawsItsNamedImagesAtTheLowerLeftCorner) {
    CustomControlEx control;
    control.resize(20, 20);
    control.setImage(write("ex-normal", QColor(0, 10, 0), 8));
    control.setAlternateImage(write("ex-hover", QColor(0, 20, 0), 8));
    // Gives (0, 12, 8, 8), so the probe at (4, 4) falls above the image and stays transparent only
    // if the image is not scaled up.
    const QRect at = Geometry::fromBottomLeft(QRectF(0, 0, 8, 8), 20);
    EXPECT_EQ(render(&control).pixelColor(at.center()), QColor(0, 10, 0));
    EXPECT_EQ(render(&control).pixelColor(4, 4).alpha(), 0);
    send(&control, Mouse::Enter);
    EXPECT_EQ(render(&control).pixelColor(at.center()), QColor(0, 20, 0));
}

TEST(ArrowButton, DrawsTheHoverImageWhileHovered) {
    QWidget window;
    window.resize(40, 40);
    ArrowButton button(&window);
    button.setGeometry(0, 0, 12, 12);
    button.setImageNormal(solid(QColor(0, 0, 10), 6));
    button.setImageHover(solid(QColor(0, 0, 20), 6));
    const QRect at = Geometry::fromBottomLeft(QRectF(0, 0, 6, 6), 12);
    EXPECT_EQ(render(&button).pixelColor(at.center()), QColor(0, 0, 10));
    // Hovering counts only in an active window, so the hover image cannot be checked before this.
    // The normal image needs no shown window.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    send(&button, Mouse::Enter);
    EXPECT_EQ(render(&button).pixelColor(at.center()), QColor(0, 0, 20));
}

TEST(RadioButton, DrawsTheShippedPictureOfItsState) {
    RadioButton button;
    button.resize(14, 14);
    // No image is set on the button, so whatever appears is a picture the class brings itself.
    const QImage unselected = render(&button);
    EXPECT_FALSE(isBlank(unselected));
    button.setState(1);
    const QImage selected = render(&button);
    EXPECT_FALSE(isBlank(selected));
    button.setState(RadioButton::kInvalidState);
    const QImage invalid = render(&button);
    EXPECT_FALSE(isBlank(invalid));
    // All three pairs are compared, because two states sharing one picture would still pass the
    // blank checks.
    EXPECT_NE(selected, unselected);
    EXPECT_NE(invalid, unselected);
    EXPECT_NE(invalid, selected);
    button.setState(2);
    EXPECT_TRUE(isBlank(render(&button)));
}

TEST(TextButton, DrawsItsTextWithItsAttributesAtTheLowerLeftCorner) {
    TextButton button;
    button.resize(60, 60);
    QTextCharFormat attributes;
    QFont font;
    font.setPixelSize(20);
    font.setBold(true);
    attributes.setFont(font);
    attributes.setForeground(QColor(0, 120, 240));
    button.setTextAttributes(attributes);
    button.setText("H");
    const QImage image = render(&button);
    const QFontMetricsF metrics(font);
    // The box is as wide as the text's advance and as high as the font's line, resting on the
    // bottom edge of the 60 high button.
    const QRect textBox = Geometry::fromBottomLeft(QRectF(0, 0, metrics.horizontalAdvance("H"), metrics.height()), 60);
    bool inColour = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 0) continue;
            // One pixel of slack on each side allows for smoothed glyph edges that spill over the
            // measured box.
            EXPECT_TRUE(textBox.adjusted(-1, -1, 1, 1).contains(x, y)) << x << "," << y;
            // Smoothed edges blend the colour, so a single pixel in the exact colour is enough.
            // The flag also catches an empty image, for which the loop would check nothing.
            if (image.pixel(x, y) == QColor(0, 120, 240).rgba()) inColour = true;
        }
    }
    EXPECT_TRUE(inColour);
}
