/*
 * Checks the geometry, texts, button widths and icons of MessageBox directly, then the alert
 * functions that run it as a modal window. Frames are compared in bottom-up coordinates, so a
 * larger y lies higher in the box. An alert call blocks until its box is answered, so each test
 * first hands whenModal a handler, which runs while the box is open and presses a button; the call
 * then returns that button's code. The presenters behind the alerts are global, so the fixture
 * registers the alert presenter before each test and clears both afterwards.
 */
#include "foundation/AlertHook.h"
#include "ui/CustomAlert.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/MessageBox.h"
#include "tests/support/TestEnvironment.h"

#include <QFontMetricsF>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

using dialogtest::bottomUpFrame;

namespace {

// Measured in the same font as the buttons' titles; with another font the expected widths would
// not match the frames.
qreal titleWidth(const QString& text) { return QFontMetricsF(MessageBox::systemFont(14)).horizontalAdvance(text); }

// A title at least `minWidth` wide in the buttons' font.
QString titleAtLeast(qreal minWidth) {
    // Grows by two characters at a time and so can overshoot minWidth by an amount that depends on
    // the font. Tests therefore measure the result instead of counting on minWidth itself.
    QString t = QStringLiteral("查看");
    while (titleWidth(t) < minWidth) t += QStringLiteral("列表");
    return t;
}

}  // namespace

TEST(MessageBox, DefaultLayout) {
    MessageBox box;
    EXPECT_EQ(box.size(), QSize(400, 180));
    // 144 + 36 = 180, so in bottom-up terms the bar touches the top edge of the box.
    EXPECT_EQ(bottomUpFrame(box.modalTitleBar()), QRectF(0, 144, 400, 36));
    EXPECT_EQ(box.modalTitleBar()->titleText(), QStringLiteral("沃澜星"));
    EXPECT_EQ(bottomUpFrame(box.messageTextView()), QRectF(100, 106, 280, 17));
    EXPECT_EQ(bottomUpFrame(box.textView()), QRectF(100, 65, 280, 36));
    EXPECT_EQ(bottomUpFrame(box.imageButton()), QRectF(34, 80, 50, 50));
    EXPECT_EQ(bottomUpFrame(box.leftButton()), QRectF(85, 24, 100, 32));
    EXPECT_EQ(bottomUpFrame(box.rightButton()), QRectF(215, 24, 100, 32));
    EXPECT_EQ(box.leftButton()->title(), QStringLiteral("取消"));
    EXPECT_EQ(box.rightButton()->title(), QStringLiteral("确定"));
    EXPECT_EQ(box.iconName(), "okIcon");
    EXPECT_FALSE(box.leftButton()->useHandStyle());
}

TEST(MessageBox, ButtonsWidenFromNinetyEightPoints) {
    // The second argument, 100, is the width that narrow titles get. From 98 up the width is the
    // title plus 12, so it jumps from 100 to 110 at the threshold, and 120 gives 132.
    const struct {
        qreal title;
        qreal width;
    } cases[] = {{97.9, 100}, {98, 110}, {120, 132}, {40, 100}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(MessageBox::buttonWidthForTitle(c.title, 100), c.width) << c.title;
}

TEST(MessageBox, RightButtonPlacesItselfByTheLeftButton) {
    const QString wide = titleAtLeast(120);
    // Widths are rounded up to whole points: a title of 120.4 needs 132.4 and gets 133.
    const int wideWidth = int(std::ceil(titleWidth(wide) + 12));
    // Beside a left button the right one starts at x = 215 and grows to the right. Alone, it keeps
    // its right edge 40 from the side of the box: 400 - 100 - 40 = 260, and a width of 132 would
    // start at 228.
    const struct {
        const char* name;
        QString left;
        QString right;
        QRectF rightFrame;
        bool leftShown;
    } cases[] = {
        {"both", QStringLiteral("查看列表"), QStringLiteral("确定"), {215, 24, 100, 32}, true},
        {"no left", QString(), QStringLiteral("确定"), {260, 24, 100, 32}, false},
        {"wide right", QStringLiteral("取消"), wide, {215, 24, qreal(wideWidth), 32}, true},
        {"wide right, no left", QString(), wide, {qreal(400 - wideWidth - 40), 24, qreal(wideWidth), 32}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBox box;
        // Set first, because the place of the right button depends on whether the left one is
        // shown.
        box.setLeftButtonText(c.left);
        box.setRightButtonText(c.right);
        // The box itself is not shown here, so isVisible() would be false for both buttons;
        // isHidden() tells whether this one was hidden explicitly.
        EXPECT_EQ(!box.leftButton()->isHidden(), c.leftShown);
        EXPECT_EQ(bottomUpFrame(box.rightButton()), c.rightFrame);
    }
}

TEST(MessageBox, WideLeftTitleGrowsToTheRight) {
    MessageBox box;
    // 100 is above the threshold of 98, so the width has to be the title plus 12.
    const QString wide = titleAtLeast(100);
    box.setLeftButtonText(wide);
    const QRectF frame = bottomUpFrame(box.leftButton());
    EXPECT_EQ(frame.topLeft(), QPointF(85, 24));
    EXPECT_EQ(frame.width(), std::ceil(titleWidth(wide) + 12));
}

TEST(MessageBox, FirstQuotedPhraseIsHighlighted) {
    // Start and length include both quotation marks: in the first text the opening quote is at
    // index 3, and four characters plus two quotes make 6. A single quote, curly quotes or no text
    // give (-1, 0).
    const struct {
        QString text;
        int start;
        int length;
    } cases[] = {
        {QStringLiteral("点击 \"查看列表\" 可管理离线缓存任务"), 3, 6},
        {QStringLiteral("a \"b\" and \"c\""), 2, 3},
        {QStringLiteral("only \"one quote"), -1, 0},
        {QStringLiteral("typographic “quotes” only"), -1, 0},
        {QString(), -1, 0},
    };
    for (const auto& c : cases) {
        const auto range = MessageBox::highlightRange(c.text);
        EXPECT_EQ(range.first, c.start) << c.text.toStdString();
        EXPECT_EQ(range.second, c.length) << c.text.toStdString();
    }
    MessageBox box;
    box.setInformativeText(QStringLiteral("点击 \"查看列表\" 可管理离线缓存任务"));
    // The label holds rich text, so the quotes appear escaped inside the coloured span.
    EXPECT_TRUE(box.textView()->text().contains(QStringLiteral("color:#45b000\">&quot;查看列表&quot;</span>")));
}

TEST(MessageBox, EmptyMessageMovesTheInformativeTextUp) {
    MessageBox box;
    box.setMessageText(QStringLiteral("第一行"));
    // An empty message leaves the old text in its label; what changes is the informative text,
    // which moves up by 14, from y = 65 to 79.
    box.setMessageText(QString());
    EXPECT_EQ(box.messageTextView()->text(), QStringLiteral("第一行"));
    EXPECT_EQ(bottomUpFrame(box.textView()), QRectF(100, 79, 280, 36));
}

TEST(MessageBox, StylesChooseTheIcon) {
    MessageBox box;
    box.setMessageBoxStyle(2);
    EXPECT_EQ(box.iconName(), "warningIcon");
    box.setMessageBoxStyle(3);
    EXPECT_EQ(box.iconName(), "warningIcon");
    // Style 1 comes last because okIcon is also the default: checked first, it could not show that
    // the icon changes back.
    box.setMessageBoxStyle(1);
    EXPECT_EQ(box.iconName(), "okIcon");
}

TEST(MessageBox, CloseButtonCanBeHidden) {
    MessageBox box;
    box.setShowCloseButton(false);
    EXPECT_TRUE(box.modalTitleBar()->buttonClose()->isHidden());
    box.setShowCloseButton(true);
    EXPECT_FALSE(box.modalTitleBar()->buttonClose()->isHidden());
}

// --- the custom alert ---------------------------------------------------------------

class CustomAlertTest : public ::testing::Test {
protected:
    void SetUp() override { registerCustomAlertPresenter(); }
    void TearDown() override {
        setAlertPresenter({});
        // A test's presenter can hold references to its local variables, so it must not stay
        // registered for later tests.
        setOfflinePagePresenter({});
    }
    static MessageBox* box(QWidget* modal) { return qobject_cast<MessageBox*>(modal); }
};

TEST_F(CustomAlertTest, AnswersFollowTheButtonPressed) {
    // The left and right buttons answer as soon as the mouse goes down. The close button gets a
    // full click, at the middle of its 16 x 16 area.
    const struct {
        const char* name;
        std::function<void(MessageBox*)> press;
        int answer;
    } cases[] = {
        {"left", [](MessageBox* b) { QTest::mousePress(b->leftButton(), Qt::LeftButton); }, 1001},
        {"right", [](MessageBox* b) { QTest::mousePress(b->rightButton(), Qt::LeftButton); }, 1000},
        {"close",
         [](MessageBox* b) { QTest::mouseClick(b->modalTitleBar()->buttonClose(), Qt::LeftButton, {}, QPoint(8, 8)); },
         -1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString seenLeft;
        dialogtest::whenModal([&](QWidget* modal) {
            ASSERT_NE(box(modal), nullptr);
            seenLeft = box(modal)->leftButton()->title();
            c.press(box(modal));
        });
        EXPECT_EQ(downloadOkAlert(), c.answer);
        EXPECT_EQ(seenLeft, QStringLiteral("查看列表"));
    }
}

TEST_F(CustomAlertTest, ReturnAndEscapeDoNotAnswer) {
    dialogtest::whenModal([](QWidget* modal) {
        MessageBox* b = box(modal);
        QTest::keyClick(b, Qt::Key_Escape);
        QTest::keyClick(b, Qt::Key_Return);
        QTest::keyClick(b->rightButton(), Qt::Key_Return);
        EXPECT_TRUE(b->isVisible());
        EXPECT_TRUE(b->isRunningModal());
        // Ended with the left button on purpose: had Return counted as the right button, the
        // answer would be 1000 instead of 1001.
        QTest::mousePress(b->leftButton(), Qt::LeftButton);
    });
    EXPECT_EQ(downloadOkAlert(), 1001);
}

TEST_F(CustomAlertTest, ForbiddenDownloadShowsOnlyTheRightButtonAtTheEdge) {
    // No answer is compared in this test, so the flag proves that the handler and its checks ran.
    bool checked = false;
    dialogtest::whenModal([&](QWidget* modal) {
        MessageBox* b = box(modal);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->leftButton()->isHidden());
        EXPECT_EQ(bottomUpFrame(b->rightButton()), QRectF(260, 24, 100, 32));
        EXPECT_FALSE(b->modalTitleBar()->buttonClose()->isHidden());
        EXPECT_EQ(b->iconName(), "warningIcon");
        EXPECT_EQ(b->messageText(), QStringLiteral("无法离线"));
        checked = true;
        QTest::mousePress(b->rightButton(), Qt::LeftButton);
    });
    showForbidDownloadAlert();
    EXPECT_TRUE(checked);
}

TEST_F(CustomAlertTest, FullFormWithoutCloseButtonAndPlainTypes) {
    // Both types show okIcon, although setMessageBoxStyle(3) gives warningIcon: an alert's type is
    // not the same numbering as a box's style.
    for (int type : {0, 3}) {
        dialogtest::whenModal([&](QWidget* modal) {
            MessageBox* b = box(modal);
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(b->modalTitleBar()->buttonClose()->isHidden());
            EXPECT_EQ(b->iconName(), "okIcon");
            QTest::mousePress(b->rightButton(), Qt::LeftButton);
        });
        EXPECT_EQ(showCustomAlert(QStringLiteral("消息"), QStringLiteral("说明"), QStringLiteral("取消"),
                                  QStringLiteral("确定"), type, false),
                  1000);
    }
}

TEST_F(CustomAlertTest, OfflinePageOpensOnlyOnViewList) {
    int pagesShown = 0;
    setOfflinePagePresenter([&] { ++pagesShown; });
    // The expected counts add up over the rounds: the left button opens the page once, and the
    // right button then leaves the count at 1.
    for (auto [press, expected] : {std::pair{0, 1}, std::pair{1, 1}}) {
        // The init capture is needed because C++17 does not let a lambda capture a structured
        // binding directly.
        dialogtest::whenModal([press = press](QWidget* modal) {
            MessageBox* b = box(modal);
            QTest::mousePress(press == 0 ? b->leftButton() : b->rightButton(), Qt::LeftButton);
        });
        addDownloadTaskOkAlert();
        EXPECT_EQ(pagesShown, expected);
    }
}

TEST_F(CustomAlertTest, CallsFromAnotherThreadAreShownOnTheMainThread) {
    dialogtest::whenModal([](QWidget* modal) { QTest::mousePress(box(modal)->leftButton(), Qt::LeftButton); });
    int answer = 0;
    QThread* worker = QThread::create([&] { answer = downloadDuplicateAlert(); });
    worker->start();
    // The main thread has to stay responsive here, since it shows the box for the worker. Joining
    // the worker straight away would leave both threads waiting for each other.
    EXPECT_TRUE(waitFor([&] { return worker->isFinished(); }, 5000));
    // Joins the thread before it is deleted and before answer is read, so the worker's write is
    // complete by then.
    worker->wait();
    delete worker;
    EXPECT_EQ(answer, 1001);
}

TEST(CustomAlertHook, WithoutAPresenterNoButtonCountsAsPressed) {
    // With no presenter there is no box to press, so the call returns by itself and no handler is
    // set up.
    setAlertPresenter({});
    EXPECT_EQ(downloadOkAlert(), kAlertCloseButton);
}
