// Casting as a user meets it, on a network the test makes: a renderer of the
// kind that says it plays before it can seek, a local file opened from the
// desktop, the control bar's casting button and the device window.
#include "tests/journeys/Journey.h"

#include "foundation/AppGlobals.h"
#include "history/LocalVideoAccessor.h"
#include "player/DLNAScreenView.h"
#include "player/PlayerCasting.h"
#include "player/PlayerController.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PlayControlBar.h"
#include "ui/ColorTextButton.h"

#include "FakeUpnpDevice.h"
#include "NetLab.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLayout>
#include <QProcess>
#include <QScrollArea>
#include <QTest>

namespace {

class CastingJourney : public Journey {
protected:
    void SetUp() override {
        // Before the simulator listens, so it is on the network the test makes.
        QString why;
        if (!NetLab::available(&why)) GTEST_SKIP() << "casting journeys skipped: " << why.toStdString();
        // This program casts: there is no network here but the test's own.
        qunsetenv("MC_NO_CASTING");
        Journey::SetUp();
    }
    void TearDown() override {
        Journey::TearDown();
        qputenv("MC_NO_CASTING", "1");
    }
    // The control bar shows while the pointer moves over the picture.
    // The device window's rows, top to bottom, when `w` is that window: it
    // comes from its plug-in, whose classes are its own, so only Qt's are
    // known here.
    static QList<QWidget*> deviceRows(QWidget* w) {
        QList<QWidget*> rows;
        auto* list = w->isWindow() ? w->findChild<QScrollArea*>() : nullptr;
        QLayout* layout = list && list->widget() ? list->widget()->layout() : nullptr;
        for (int i = 0; layout && i < layout->count(); ++i) {
            if (QWidget* row = layout->itemAt(i)->widget(); row && row->isVisible()) rows << row;
        }
        return rows;
    }
    static void pointAt(PlayerWindowController* player) {
        QWidget* window = player->playerWindow();
        QTest::mouseMove(window, window->rect().center());
        QTest::mouseMove(window, window->rect().center() + QPoint(8, 8));
    }

    NetLab lab;
};

TEST_F(CastingJourney, ALocalFileCastAtTwentySecondsPlaysThereFromTwentySecondsAndTheClockFollows) {
    FakeRenderer renderer(lab.addHost(), QStringLiteral("书房电视"));
    renderer.setEagerStart(1500);
    // An earlier run left the file at 0:20.
    const QString path = home.path() + QStringLiteral("/旅行记录.mp4");
    ASSERT_TRUE(QFile::copy(QStringLiteral(MC_CLIPS_DIR "/clip-cast.mp4"), path));
    {
        LocalVideoAccessor history(LocalVideoAccessor::defaultFilePath());
        const std::optional<QString> key = LocalVideoAccessor::keyForFile(path);
        ASSERT_TRUE(key);
        history.updateLocalVideoPlayHistory({{"md5", *key},
                                             {"playTime", "20"},
                                             {"durationTime", "30"},
                                             {"updateTime", QDateTime::currentDateTime()},
                                             {"name", QStringLiteral("旅行记录.mp4")},
                                             {"path", path}});
    }
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(FakeUpnpDevice::waitForAnnouncements());

    // Opened from the desktop, as a double click opens it.
    QProcess open;
    open.start(QCoreApplication::applicationDirPath() + QStringLiteral("/mediaclient-open"), {path});
    ASSERT_TRUE(waitFor([&] { return open.state() == QProcess::NotRunning; }, 20000));
    PlayerWindowController* player = playerController->playerWindowController();
    ASSERT_TRUE(waitFor([&] { return player->overlays() != nullptr; }, 20000));
    PlayControlBar* bar = player->overlays()->controlBar();
    ASSERT_TRUE(waitFor([&] { return bar->currentTimeText() == QStringLiteral("00:20"); }, 30000))
        << bar->currentTimeText().toStdString();
    // Paused there with the space key, while the renderer is looked for.
    QTest::keyClick(player->playerWindow(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return !bar->isPlaying(); }));
    ASSERT_EQ(bar->currentTimeText(), QStringLiteral("00:20"));

    // The renderer in the device window, picked there.
    whenShown<QWidget>([](QWidget* w) { return !deviceRows(w).isEmpty(); },
                       [this](QWidget* w) {
                           EXPECT_EQ(w->windowTitle(), QStringLiteral("电视投屏"));
                           screenshot(QStringLiteral("casting-device-window"));
                           click(deviceRows(w).first());
                       });
    ASSERT_TRUE(waitFor([&] {
        pointAt(player);
        return bar->expendScreenButton()->isVisible() && bar->expendScreenButton()->isEnabled() &&
               !player->casting().devices().entries().isEmpty();
    }, 30000));
    click(bar->expendScreenButton());
    ASSERT_TRUE(stepsDone());
    ASSERT_TRUE(waitFor([&] { return player->isCasting(); }));
    DLNAScreenView* screen = player->casting().screen();
    EXPECT_EQ(screen->tip(), QStringLiteral("请确保电视支持此类格式的视频播放"));

    // It plays there from 0:20, though it dropped the first seek.
    ASSERT_TRUE(waitFor([&] { return !renderer.seekTargets().isEmpty(); }, 20000));
    EXPECT_FALSE(renderer.droppedSeeks().isEmpty());
    EXPECT_EQ(renderer.seekTargets().last(), QStringLiteral("00:00:20"));
    EXPECT_EQ(renderer.state(), QStringLiteral("PLAYING"));
    // The clock goes on with the television while the video here is paused.
    ASSERT_TRUE(waitFor([&] { return bar->currentTimeText() >= QStringLiteral("00:24"); }, 20000))
        << bar->currentTimeText().toStdString();
    const qint64 there = renderer.position();
    EXPECT_GE(there, 24);
    EXPECT_LE(bar->currentTimeText(), QStringLiteral("00:%1").arg(there + 1, 2, 10, QLatin1Char('0')));
    pointAt(player);
    screenshot(QStringLiteral("casting-local-file"));

    // Back on the computer: the renderer stops.
    click(screen->returnToMacButton());
    ASSERT_TRUE(waitFor([&] { return renderer.state() == QStringLiteral("STOPPED"); }, 20000));
    EXPECT_FALSE(player->isCasting());
}

}  // namespace
