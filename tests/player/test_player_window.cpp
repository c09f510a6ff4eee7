// The player window's frame and its loading picture.
#include "player/PlayerWindow.h"

#include "foundation/AppGlobals.h"
#include "platform/NotificationCenter.h"
#include "foundation/PlayInfo.h"
#include "player/PlayLoadingView.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

// The title bar is expected across the full width and 30 high. Events are processed after the
// resize so that the layout has run before its geometry is read.
TEST(PlayerWindowTest, TitleBarFollowsTheWidth) {
    PlayerWindow window;
    window.awakeFromNib();
    window.show();
    window.resize(480, 270);
    QCoreApplication::processEvents();
    ASSERT_NE(window.titleBar(), nullptr);
    EXPECT_EQ(window.titleBar()->geometry(), QRect(0, 0, 480, 30));
    window.setTitle(QStringLiteral("第1集"));
    EXPECT_EQ(window.titleBar()->titleText(), QStringLiteral("第1集"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("第1集"));
}

TEST(PlayerWindowTest, KeysArePostedAndClosingIsAnnouncedOnce) {
    PlayerWindow window;
    window.awakeFromNib();
    QObject receiver;
    QList<QVariantMap> keys;
    int closes = 0;
    NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("PLAYER_WINDOW_KEYDOWN"), &receiver,
        [&](const Notification& n) { keys << n.userInfo.value(QStringLiteral("value")).toMap(); });
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("PLAYER_CLOSEWINDOW"), &receiver,
                                                    [&](const Notification&) { ++closes; });
    int willClose = 0;
    window.setWillCloseHandler([&] { ++willClose; });

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::AltModifier, QStringLiteral(" "));
    // sendEvent delivers within the call, so the posted notification can be checked on the next
    // line without waiting.
    QCoreApplication::sendEvent(&window, &press);
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys.first().value(QStringLiteral("key")).toInt(), int(Qt::Key_Space));
    EXPECT_EQ(keys.first().value(QStringLiteral("modifiers")).toInt(), int(Qt::AltModifier));
    EXPECT_TRUE(press.isAccepted());

    window.show();
    // Set by hand, since no controller is involved here: the check below can then see closing
    // clear it.
    isPlayerWindowActive.store(true);
    window.onCloseButtonClicked(nullptr);
    window.close();  // already closed: nothing more
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(willClose, 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(isPlayerWindowActive.load());
}

TEST(PlayLoadingViewTest, PictureByKindOfContent) {
    struct Row {
        const char* name;
        bool downloaded;
        bool paid;
        qint64 loadingType;
        const char* picture;
    };
    // The rows fix the order of precedence: a downloaded file wins over payment, and payment wins
    // over the loading type. The first row is paid and has type 3, yet gets the default picture.
    // An unlisted type such as 5 falls back to the default too.
    const Row rows[] = {
        {"downloaded paid", true, true, 3, "defaultLoading"}, {"paid", false, true, 0, "vipLoading"},
        {"zizhiju", false, false, 1, "zizhijuLoading"},      {"dubo", false, false, 2, "duboLoading"},
        {"vip type", false, false, 3, "vipLoading"},         {"unknown type", false, false, 5, "defaultLoading"},
    };
    for (const Row& row : rows) {
        PlayInfo info;
        if (row.downloaded) info.setFilename(QStringLiteral("a.mp4"));
        info.setIsPurchase(row.paid);
        info.setLoadingType(row.loadingType);
        EXPECT_EQ(PlayLoadingView::pictureNameFor(&info), QString::fromLatin1(row.picture)) << row.name;
    }
    EXPECT_EQ(PlayLoadingView::pictureNameFor(nullptr), QStringLiteral("defaultLoading"));  // a local file
}

TEST(PlayLoadingViewTest, PlacementAndSpeed) {
    // The frame is the picture plus 30 below it for the speed text, centred in the window: x =
    // (800 - 200) / 2 = 300, y = (450 - 130) / 2 = 160.
    EXPECT_EQ(PlayLoadingView::frameFor(QRect(0, 0, 800, 450), QSize(200, 100)), QRect(300, 160, 200, 130));
    // QSize() is -1 by -1 but counts as nothing: the width is 0, the height is the 30 of the text,
    // and y = (450 - 30) / 2 = 210.
    EXPECT_EQ(PlayLoadingView::frameFor(QRect(0, 0, 800, 450), QSize()), QRect(400, 210, 0, 30));

    PlayLoadingView view;
    view.setBufferSpeed(1);
    EXPECT_TRUE(view.isBufferSpeedVisible());
    EXPECT_EQ(view.bufferSpeedText(), QStringLiteral("正在缓冲...      1KB/S"));
    // Zero and negative speeds hide the text instead of showing "0KB/S". The view was showing a
    // speed just before, so this also checks that a visible text goes away.
    for (qint64 none : {0, -1}) {
        view.setBufferSpeed(none);
        EXPECT_FALSE(view.isBufferSpeedVisible());
    }
}

} // namespace
