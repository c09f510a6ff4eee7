/*
 * Sends clicks and key events to the plain and the secure text field and checks their focus
 * border, their key-up notifications and the vertical place of the text. Border tests use Form, a
 * shown window with a second field, and read the state from the drawn edge as well as from the
 * cell's bFocus(). Key-up tests send events straight to fields that are not shown and listen at
 * the shared notification center. The centring cases need no field: they ask a cell with a fixed
 * text height for its rectangles.
 */
#include "platform/NotificationCenter.h"
#include "ui/SecureTextField.h"
#include "tests/support/TestEnvironment.h"
#include "ui/TextField.h"
#include "tests/ui/ViewsTestUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

const QColor kNormal(0x10, 0x30, 0xc0);
const QColor kFocus(0xe0, 0x20, 0x20);

// A window with two fields, so that Tab has somewhere to go.
template <typename Field>
struct Form {
    QWidget window;
    // Plain pointers are enough, as the layout makes both fields children of the window, which
    // deletes them.
    Field* field = new Field;
    TextField* next = new TextField;

    Form() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(next);
        field->setNormalBorderColor(kNormal);
        field->setFocusBorderColor(kFocus);
        // Makes sure that the clicks at (20, 15) land inside the field.
        field->setMinimumSize(200, 30);
        window.show();
        // Keyboard focus goes to a widget only while its window is active.
        window.activateWindow();
        // An ASSERT cannot be used here, because it returns from the function with a value-less
        // return, which a constructor does not allow in gtest's macros.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The colour of the frame's edge, on the top and the left side.
    bool borderIs(const QColor& color) {
        const QImage image = grabImage(*field);
        // Two edges are read, so a line along just one side does not count as a border.
        return sameColor(image.pixelColor(image.width() / 2, 0), color) &&
               sameColor(image.pixelColor(0, image.height() / 2), color);
    }
};

}  // namespace

TEST(TextFieldTest, BorderShowsNormalThenFocusOnClickThenNormalWhenEditingEnds) {
    Form<TextField> form;
    EXPECT_FALSE(form.field->cell()->bFocus());
    EXPECT_TRUE(form.borderIs(kNormal));

    QTest::mouseClick(form.field, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_TRUE(form.field->cell()->bFocus());
    EXPECT_TRUE(form.borderIs(kFocus));

    // Tab moves on to the next field, which ends editing here.
    QTest::keyClick(form.field, Qt::Key_Tab);
    // The focus change is waited for first, as the two checks below describe the state after it.
    EXPECT_TRUE(waitFor([&] { return form.next->hasFocus(); }, 2000));
    EXPECT_FALSE(form.field->cell()->bFocus());
    EXPECT_TRUE(form.borderIs(kNormal));

    // Return also ends editing.
    QTest::mouseClick(form.field, Qt::LeftButton, {}, QPoint(20, 15));
    // The field has to be in editing again here, or the check after Return would pass without
    // Return having done anything.
    ASSERT_TRUE(form.field->cell()->bFocus());
    QTest::keyClick(form.field, Qt::Key_Return);
    EXPECT_FALSE(form.field->cell()->bFocus());
}

TEST(TextFieldTest, WithoutAColourForTheStateNoBorderIsDrawn) {
    Form<TextField> form;
    form.field->setNormalBorderColor(QColor());
    EXPECT_FALSE(form.borderIs(kNormal));
    // The focus colour is still set, so this also shows that it does not stand in for the missing
    // one.
    EXPECT_FALSE(form.borderIs(kFocus));
}

// Here the secure field differs from the plain one: a click gives it the keyboard focus but leaves
// the cell's flag off, so the border stays normal.
TEST(SecureTextFieldTest, ClickAloneDoesNotShowFocusButSetFocusDoes) {
    Form<SecureTextField> form;
    QTest::mouseClick(form.field, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_TRUE(form.field->hasFocus());
    EXPECT_FALSE(form.field->cell()->bFocus());
    EXPECT_TRUE(form.borderIs(kNormal));

    // The field already has the keyboard focus, so the change of border comes from this call and
    // not from focus moving in.
    form.field->setFocus(true);
    EXPECT_TRUE(form.borderIs(kFocus));

    QTest::keyClick(form.field, Qt::Key_Tab);
    EXPECT_TRUE(waitFor([&] { return form.next->hasFocus(); }, 2000));
    EXPECT_TRUE(form.borderIs(kNormal));
}

TEST(SecureTextFieldTest, HidesItsText) {
    Form<SecureTextField> form;
    QTest::mouseClick(form.field, Qt::LeftButton, {}, QPoint(20, 15));
    QTest::keyClicks(form.field, "secret");
    EXPECT_EQ(form.field->text(), QStringLiteral("secret"));
    EXPECT_FALSE(form.field->displayText().contains(QStringLiteral("secret")));
    // One masking character stands for each of the 6 typed.
    EXPECT_EQ(form.field->displayText().size(), 6);

    // Nothing of it can be copied out.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // With the text selected there is something to copy, so the clipboard would lose its known
    // content if copy() had any effect.
    form.field->selectAll();
    form.field->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST(TextFieldTest, ConstructionInstallsABorderedEditableCellWithTheFieldBackground) {
    QWidget parent;
    QPalette palette = parent.palette();
    // Set on the parent before the field is built, so the field inherits this colour from the
    // start.
    palette.setColor(QPalette::Base, QColor(0x12, 0x34, 0x56));
    parent.setPalette(palette);
    auto* field = new TextField(&parent);
    EXPECT_TRUE(field->cell()->isBordered());
    EXPECT_TRUE(field->cell()->isEditable());
    EXPECT_TRUE(field->cell()->drawsBackground());
    EXPECT_EQ(field->cell()->bezelStyle(), 0);
    EXPECT_EQ(field->cell()->backgroundColor(), QColor(0x12, 0x34, 0x56));

    field->resize(200, 30);
    EXPECT_TRUE(pixelIs(grabImage(*field), 100, 15, QColor(0x12, 0x34, 0x56)));
}

// --- Return and Tab key-ups ----------------------------------------------------

struct KeyCase {
    Qt::Key key;
    bool autoRepeat;
    const char* posted;  // null: nothing
};

class FieldKeyUpTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(FieldKeyUpTest, AnnouncesReturnAndTabOnly) {
    const KeyCase c = GetParam();
    TextField text;
    SecureTextField secure;
    QObject receiver;
    std::vector<Notification> seen;
    // Both names are observed for each key, so a key that posted the other one as well would push
    // the count above one.
    for (const char* name : {"ENTERKEYUP", "TABKEYUP"}) {
        NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), &receiver,
                                                        [&](const Notification& n) { seen.push_back(n); });
    }

    for (FocusBorderField* field : std::initializer_list<FocusBorderField*>{&text, &secure}) {
        // Both fields report into the same list, so what the first one posted is cleared before
        // the second has its turn.
        seen.clear();
        QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier, QString(), c.autoRepeat);
        // sendEvent() delivers directly, so the fields need neither focus nor a shown window.
        QApplication::sendEvent(field, &release);
        EXPECT_TRUE(release.isAccepted());  // never passed on
        if (!c.posted) {
            EXPECT_TRUE(seen.empty());
            // There is no notification to look into, but the loop still goes on to the other
            // field.
            continue;
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].name, QString::fromLatin1(c.posted));
        // The notification names no sending object; the field travels in the user info under
        // "control" instead.
        EXPECT_EQ(seen[0].object, nullptr);
        EXPECT_EQ(qvariant_cast<QObject*>(seen[0].userInfo.value(QStringLiteral("control"))), field);
    }
}

// Qt gives the keypad's Enter a key code of its own, and it must stay silent. While a key is held
// down, Qt can report releases marked as auto-repeat; these are ignored too, so the notification
// waits for the real release.
INSTANTIATE_TEST_SUITE_P(Keys, FieldKeyUpTest,
                         ::testing::Values(KeyCase{Qt::Key_Return, false, "ENTERKEYUP"},
                                           KeyCase{Qt::Key_Tab, false, "TABKEYUP"},
                                           KeyCase{Qt::Key_Backtab, false, "TABKEYUP"},  // Shift-Tab
                                           KeyCase{Qt::Key_Enter, false, nullptr},       // keypad
                                           KeyCase{Qt::Key_A, false, nullptr},
                                           KeyCase{Qt::Key_Escape, false, nullptr},
                                           KeyCase{Qt::Key_Return, true, nullptr}));     // held down

TEST(TextFieldTest, ReleasingReturnPostsOnceThroughRealKeyEvents) {
    Form<TextField> form;
    QObject receiver;
    int posts = 0;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("ENTERKEYUP"), &receiver,
                                                    [&](const Notification&) { ++posts; });
    // keyClick() sends a press and a release, so a count of 1 shows that the press does not post
    // as well.
    QTest::keyClick(form.field, Qt::Key_Return);
    EXPECT_EQ(posts, 1);
}

// --- Vertical centring ------------------------------------------------------------

namespace {

// Reports the same text height for whatever bounds it gets, which keeps the expected rectangles
// independent of the font.
class FixedHeightCell : public TextFieldCell {
public:
    explicit FixedHeightCell(qreal needed) : m_needed(needed) {}
    QSizeF cellSizeForBounds(const QRectF& bounds) const override { return QSizeF(bounds.width(), m_needed); }

private:
    qreal m_needed;
};

}  // namespace

// Holds the frame, the height the text needs and the rectangle that must come out.
struct CentringCase {
    QRectF base;
    qreal needed;
    QRectF expected;
};

class CentringTest : public ::testing::TestWithParam<CentringCase> {};

TEST_P(CentringTest, CentresTheLineAndPlacesTheEditorOverIt) {
    const CentringCase c = GetParam();
    FixedHeightCell cell(c.needed);
    EXPECT_EQ(cell.drawingRectForBounds(c.base), c.expected);
    // Placing the editor centres once, so it covers the drawn text exactly.
    EXPECT_EQ(cell.editorRectForFrame(c.base), c.expected);
    EXPECT_EQ(cell.drawingRectForBounds(c.base), c.expected);  // the flag does not stick
}

// In a height of 26 a line of 16 leaves 10, so it starts 5 down; with the frame at y 10 that is
// 15. A line as high as the frame, or higher like 40, gets the whole frame and no negative offset.
// The odd height 27 gives 5.5, which is not rounded.
INSTANTIATE_TEST_SUITE_P(Heights, CentringTest,
                         ::testing::Values(CentringCase{QRectF(0, 0, 100, 26), 16, QRectF(0, 5, 100, 16)},
                                           CentringCase{QRectF(3, 10, 80, 26), 16, QRectF(3, 15, 80, 16)},
                                           CentringCase{QRectF(0, 0, 100, 26), 26, QRectF(0, 0, 100, 26)},
                                           CentringCase{QRectF(0, 0, 100, 26), 40, QRectF(0, 0, 100, 26)},
                                           CentringCase{QRectF(0, 0, 100, 27), 16, QRectF(0, 5.5, 100, 16)}));

TEST(TextFieldTest, TextAndCursorSitInTheMiddleOfATallField) {
    Form<TextField> form;
    form.field->setFixedHeight(60);
    QTest::mouseClick(form.field, Qt::LeftButton, {}, QPoint(20, 30));
    QTest::keyClicks(form.field, "abc");
    QCoreApplication::processEvents();
    // This query gives the cursor's place in the field's own coordinates, so 30 is the middle of
    // the 60 high field.
    const QRect cursor = form.field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The tolerance of 2 pixels leaves room for differences between fonts.
    EXPECT_NEAR(cursor.center().y(), 30, 2);
}
