// The player's picture: clicks, window drags and dropped files.
#include "player/KrelGLView.h"

#include "foundation/AlertHook.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Sends mouse events and dropped paths straight to a KrelGLView inside a plain window and records
// what comes out. Clicks and subtitle drops come back as notifications, accepted videos through
// the drop handler, and questions to the user through the alert presenter. Single clicks are
// posted only after the double-click interval, so a test must call settle() before it can say
// which clicks were reported.
class VideoViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.setGeometry(100, 100, 400, 300);
        // The window owns the view as its parent, so the fixture never deletes it.
        view = new KrelGLView(&window);
        view->setGeometry(0, 0, 400, 300);
        // A short interval of 20 ms lets the 80 ms of settle() cover a pending single click with
        // room to spare.
        view->setDoubleClickInterval(20);
        for (const char* name : {"PLAYER_VIEW_SINGLECLICKED", "PLAYER_VIEW_DOUBLECLICKED", "DRAG_SUBTITLE_FILE"}) {
            NotificationCenter::defaultCenter().addObserver(
                QString::fromLatin1(name), &receiver,
                [this](const Notification& n) {
                    posted << n.name;
                    if (n.name == QLatin1String("DRAG_SUBTITLE_FILE")) droppedSubtitle = n.userInfo.value("file").toString();
                });
        }
        view->setDropHandler([this](const QString& path, const QString& source) { played << path + "|" + source; });
    }
    // The drop test's presenter captures its local variables by reference and must not stay
    // installed after it.
    void TearDown() override { setAlertPresenter({}); }

    void send(QEvent::Type type, QPoint local, Qt::MouseButtons buttons = Qt::NoButton) {
        // The global point follows from where the window is now, so the same local point gives
        // another global one once a drag has moved the window.
        const QPoint global = window.geometry().topLeft() + local;
        QMouseEvent event(type, QPointF(local), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    }
    void click(QPoint at) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at);
    }
    // Long enough for a pending single click to be posted.
    void settle() { waitFor([] { return false; }, 80); }

    QWidget window;
    KrelGLView* view = nullptr;
    QObject receiver;
    QStringList posted;
    QString droppedSubtitle;
    QStringList played;
};

TEST_F(VideoViewTest, ClicksDoubleClicksAndTripleClicks) {
    click({10, 10});
    EXPECT_TRUE(posted.isEmpty());  // only after the double-click interval
    settle();
    EXPECT_EQ(posted, QStringList{"PLAYER_VIEW_SINGLECLICKED"});

    posted.clear();
    click({10, 10});
    // Qt delivers the second press of a double click as MouseButtonDblClick, so no plain press is
    // sent here.
    send(QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {10, 10});
    settle();
    EXPECT_EQ(posted, QStringList{"PLAYER_VIEW_DOUBLECLICKED"});

    posted.clear();
    click({10, 10});
    send(QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {10, 10});
    // The extra click comes right after the double click and must not add a single click of its
    // own.
    click({10, 10});  // the third click
    settle();
    EXPECT_EQ(posted, QStringList{"PLAYER_VIEW_DOUBLECLICKED"});
}

TEST_F(VideoViewTest, DraggingMovesTheWindowAndIsNoClick) {
    // Before any press on the picture a drag moves nothing.
    const QPoint origin = window.pos();
    send(QEvent::MouseMove, {60, 60}, Qt::LeftButton);
    EXPECT_EQ(window.pos(), origin);

    send(QEvent::MouseButtonPress, {20, 30}, Qt::LeftButton);
    // Press at global (120, 130), move to global (170, 190): the window has to follow by (50, 60).
    send(QEvent::MouseMove, {70, 90}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {70, 90});
    settle();
    // The pointer keeps its offset inside the window; no click is posted.
    EXPECT_EQ(window.pos(), origin + QPoint(50, 60));
    EXPECT_TRUE(posted.isEmpty());

    // In full screen the window stays where it is.
    view->setIsFullScreen(true);
    const QPoint before = window.pos();
    send(QEvent::MouseButtonPress, {20, 30}, Qt::LeftButton);
    send(QEvent::MouseMove, {120, 130}, Qt::LeftButton);
    EXPECT_EQ(window.pos(), before);
}

TEST_F(VideoViewTest, DroppedFiles) {
    TestHome home;
    QDir(home.path()).mkdir(QStringLiteral("folder"));
    int alerts = 0;
    QString alertText;
    int answer = kAlertLeftButton;
    // The presenter reads answer by reference, so changing the variable later changes the reply to
    // the next alert.
    setAlertPresenter([&](const AlertRequest& request) {
        ++alerts;
        alertText = request.informativeText;
        EXPECT_EQ(request.rightButtonText, QStringLiteral("确定"));
        return answer;
    });
    // Only the folder is created on disk. The subtitle and video paths name no real file, so the
    // view has to judge them by name.
    const QString subtitle = home.path() + QStringLiteral("/Film.srt");
    const QString upper = home.path() + QStringLiteral("/Film.SRT");

    EXPECT_TRUE(view->handleDroppedPaths({subtitle, upper}));  // the first one only
    EXPECT_EQ(droppedSubtitle, subtitle);
    EXPECT_EQ(alerts, 0);

    EXPECT_FALSE(view->handleDroppedPaths({home.path() + QStringLiteral("/folder")}));
    EXPECT_EQ(alerts, 0);

    // The extension is matched whatever its case.
    droppedSubtitle.clear();
    EXPECT_TRUE(view->handleDroppedPaths({upper}));
    EXPECT_EQ(droppedSubtitle, upper);
    EXPECT_EQ(alerts, 0);

    // A file that is not a video is refused without asking.
    EXPECT_FALSE(view->handleDroppedPaths({home.path() + QStringLiteral("/notes.txt")}));
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(alertText, QStringLiteral("不支持播放该类型的文件"));
    EXPECT_TRUE(played.isEmpty());

    // A video is confirmed first; cancelling plays nothing.
    EXPECT_FALSE(view->handleDroppedPaths({home.path() + QStringLiteral("/clip.mkv")}));
    EXPECT_EQ(alerts, 2);
    EXPECT_TRUE(played.isEmpty());

    answer = kAlertRightButton;
    const QString video = home.path() + QStringLiteral("/abcdefghij.mp4");
    EXPECT_TRUE(view->handleDroppedPaths({video}));
    // The file name is cut after ten characters: "abcdefghij.mp4" has 14 and is shortened, while
    // "clip01.mp4" below has exactly ten and stays whole.
    EXPECT_EQ(alertText, QStringLiteral("确定播放 \"abcdefghij...\" ？\n如 \"确定\",当前正在播放的视频将会中止"));
    // The handler gets the full path, not the shortened name, together with the source "02".
    EXPECT_EQ(played, QStringList{video + QStringLiteral("|02")});
    EXPECT_EQ(KrelGLView::dropConfirmationText(QStringLiteral("/x/clip01.mp4")),
              QStringLiteral("确定播放 \"clip01.mp4\" ？\n如 \"确定\",当前正在播放的视频将会中止"));
}

} // namespace
