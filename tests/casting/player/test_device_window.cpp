// The television-device window, and the casting screen over the player
// window; the pictures are saved into $MC_SCREENSHOT_DIR when it is set.
#include "plugins/devicewindow/DLNADeviceWindow.h"
#include "player/DeviceWindowLoader.h"

#include "foundation/ThemeManager.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "player/DLNAScreenView.h"
#include "player/PlayerCasting.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "player/overlays/OverlayFrame.h"
#include "tests/player/FakeEngineWindow.h"
#include "tests/player/FakePlayerEngine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"
#include "ui/ColorTextButton.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// As the discovery paths report them: the service's television (seen by
// both paths), a plain renderer, and a second television of the same name.
QVariantList devices() {
    // Names hold Chinese text and are read as UTF-8; the identifiers are plain ASCII, so Latin-1
    // is enough.
    auto entry = [](const char* name, const char* udn, const char* uuid, int version) {
        return QVariantMap{{"deviceName", QString::fromUtf8(name)},
                           {"deviceUDN", QString::fromLatin1(udn)},
                           {"deviceUUID", QString::fromLatin1(uuid)},
                           {"deviceVersion", version}};
    };
    return {entry("客厅电视", "uuid:5a1e-0001-7c2d", "uuid:5a1e-0001-7c2d", 2),
            entry("Rygel 播放器", "", "uuid:0bd3-0002-e4f1", 0),
            entry("客厅电视", "uuid:9e77-0003-a90b", "", 2)};
}

// Collects the notifications posted under the given names, in the order they arrive. The callbacks
// hold `this`, so the object has to stay where it was built for as long as it observes.
struct Heard {
    QObject receiver;
    // Kept whole, not just by name, so that a test can also read the userInfo of each.
    QList<Notification> notes;
    explicit Heard(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), &receiver,
                                                            [this](const Notification& n) { notes << n; });
        }
    }
    // The destructor body runs before the members go, so no callback can reach `notes` once it is
    // destroyed.
    ~Heard() { NotificationCenter::defaultCenter().removeObserver(&receiver); }
    QStringList names() const {
        QStringList out;
        for (const Notification& n : notes) out << n.name;
        return out;
    }
};

TEST(DeviceWindow, ListsEveryDeviceAndTellsSharedNamesApart) {
    TestHome home;
    ThemeManager theme;
    DeviceWindowLoader host(theme, QString());
    // Built directly with the host here, without going through the plug-in's make().
    DLNADeviceWindow window(host);
    EXPECT_TRUE(window.rows().isEmpty());
    EXPECT_EQ(window.statusText(), QStringLiteral("正在搜索可投屏的设备…"));
    window.setDeviceList(devices());
    QStringList titles;
    for (ColorTextButton* row : window.rows()) titles << row->title();
    // A shared name gets the last four characters of its identifier in capitals:
    // "uuid:5a1e-0001-7c2d" gives 7C2D and "uuid:9e77-0003-a90b" gives A90B. The third entry has
    // no deviceUUID, so its mark can only come from the deviceUDN. The renderer's name is unique
    // and stays bare. Version 2 is labelled as a television, version 0 as DLNA.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("客厅电视 (7C2D)  · 电视"), QStringLiteral("Rygel 播放器  · DLNA"),
                                   QStringLiteral("客厅电视 (A90B)  · 电视")}));
    EXPECT_EQ(window.statusText(), QStringLiteral("找到 3 台设备"));
}

TEST(DeviceWindow, TheSameListAgainKeepsItsRowsAndAChangeOrAClearedChoiceIsShown) {
    TestHome home;
    ThemeManager theme;
    DeviceWindowLoader host(theme, QString());
    DLNADeviceWindow window(host);
    window.setDeviceList(devices());
    // A QPointer turns null when its widget is deleted, so it shows whether the row survived the
    // second list. The comparison by address then shows that the same row is still at index 0 and
    // was not merely left awaiting deletion.
    const QPointer<ColorTextButton> first = window.rows().at(0);
    window.setDeviceList(devices());
    EXPECT_TRUE(first);
    EXPECT_EQ(window.rows().at(0), first.data());

    // The choice is drawn in its own colour; cleared, the row is drawn as the others.
    const auto picture = [&](int row) {
        // The window is not shown in this test, so the row is given its size by hand; pictures of
        // one size can then be compared pixel by pixel.
        window.rows().at(row)->resize(DLNADeviceWindow::kWidth, DLNADeviceWindow::kRowHeight);
        return window.rows().at(row)->grab().toImage();
    };
    // Taken before any choice, as the picture the row must return to once the choice is cleared.
    const QImage plain = picture(1);
    window.choose(1);
    // The same list is set again after the choice, and again after the reset, before the next
    // picture: keeping the rows must not keep an outdated drawing.
    window.setDeviceList(devices());
    EXPECT_NE(picture(1), plain);
    window.resetSelection();
    window.setDeviceList(devices());
    EXPECT_EQ(picture(1), plain);

    QVariantList fewer = devices();
    fewer.removeLast();
    window.setDeviceList(fewer);
    // Removing the last entry leaves two, so a list that did change is not mistaken for the same
    // one.
    ASSERT_EQ(window.rows().size(), 2);
    EXPECT_EQ(window.statusText(), QStringLiteral("找到 2 台设备"));
}

TEST(DeviceWindow, AChoiceIsPostedKeptAndClosesTheWindow) {
    TestHome home;
    ThemeManager theme;
    DeviceWindowLoader host(theme, QString());
    DLNADeviceWindowController controller(host);
    controller.setDeviceList(devices());
    // Observing starts before the modal window opens, since the notifications are posted while
    // showModalWindow() is still running.
    Heard heard{"DLNA_TO_DEVICE", "SEARCH_DLNA_DEVICE", "modalWindowClosed"};
    // The user asks for a search, then picks the second television of the name.
    QTimer::singleShot(0, [&] {
        // showModalWindow() returns only when the window is done, so the clicks are queued with a
        // zero timer and run inside its event loop.
        Q_EMIT controller.window()->searchButton()->clicked();
        Q_EMIT controller.window()->rows().at(2)->clicked();
    });
    // A choice ends the modal window with 1000, while closing it without one gives kStopResponse,
    // as the next test checks.
    EXPECT_EQ(controller.showModalWindow(), 1000);
    // The choice is posted before the close, so whoever hears the close can already know the
    // device.
    EXPECT_EQ(heard.names(), (QStringList{"SEARCH_DLNA_DEVICE", "DLNA_TO_DEVICE", "modalWindowClosed"}));
    const QVariantMap chosen = heard.notes.at(1).userInfo;
    // The posted name is the one with the mark that tells shared names apart, not the bare name
    // from the list. The missing deviceUUID stays empty and is not filled from the deviceUDN.
    EXPECT_EQ(chosen.value("deviceName").toString(), QStringLiteral("客厅电视 (A90B)"));
    EXPECT_EQ(chosen.value("deviceUDN").toString(), QStringLiteral("uuid:9e77-0003-a90b"));
    EXPECT_EQ(chosen.value("deviceUUID").toString(), QString());
    EXPECT_EQ(controller.selectDevice(), chosen);
    // The same map is found in three places: the notification, the controller and the saved
    // defaults.
    EXPECT_EQ(UserDefaults::standard().objectForKey(QStringLiteral("SELECTDLNADEVICE")).toMap(), chosen);
    EXPECT_FALSE(controller.window()->isVisible());
    controller.resetDevice();
    // resetDevice() empties the controller's choice; the saved defaults are not looked at again
    // here.
    EXPECT_TRUE(controller.selectDevice().isEmpty());
}

TEST(DeviceWindow, ClosingWithoutAChoicePostsOnlyTheClose) {
    TestHome home;
    ThemeManager theme;
    DeviceWindowLoader host(theme, QString());
    DLNADeviceWindowController controller(host);
    Heard heard{"DLNA_TO_DEVICE", "modalWindowClosed"};
    // Queued for the same reason as a click: the close has to arrive while the modal loop runs.
    QTimer::singleShot(0, [&] { controller.window()->onCloseButtonClicked(nullptr); });
    EXPECT_EQ(controller.showModalWindow(), ModalWindow::kStopResponse);
    EXPECT_EQ(heard.names(), QStringList{"modalWindowClosed"});
    EXPECT_TRUE(controller.selectDevice().isEmpty());
}

// The title "电视投屏" is drawn on the theme's own colour, in its text colour.
TEST(DeviceWindow, TheTitleBarIsDrawnInTheTheme) {
    TestHome home;
    for (const char* name : {"BlackTheme", "WhiteTheme"}) {
        SCOPED_TRACE(name);
        ThemeManager theme;
        theme.changeTheme(QString::fromLatin1(name), false);
        DeviceWindowLoader host(theme, QString());
        DLNADeviceWindow window(host);
        const QImage picture = window.contentView()->grab().toImage();
        // Pixels of a null image cannot be read, so the test stops here if nothing was drawn.
        ASSERT_FALSE(picture.isNull());
        const QColor background = theme.colorForKey(QStringLiteral("DownloadBk"));
        const QColor title = theme.colorForKey(QStringLiteral("DownloadItemTextHover"));
        // Right of the title, left of nothing: the bar's fill.
        EXPECT_EQ(picture.pixelColor(picture.width() - 60, 18).rgb(), background.rgb());
        // The title's strokes: the pixel of the bar's row farthest from the fill is the title's colour.
        int farthest = 0;
        QColor stroke;
        // The scan stays within the left half of the bar, rows 6 to 29, where the title is.
        for (int y = 6; y < 30; ++y) {
            for (int x = 30; x < picture.width() / 2; ++x) {
                const QColor c = picture.pixelColor(x, y);
                // The distance is the sum of the differences in red, green and blue, from 0 for
                // the fill itself to 765 between black and white. Smoothed edges of a stroke are
                // blends with the fill and lie nearer to it, so the farthest pixel is the one
                // closest to the pure text colour.
                const int d = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                              qAbs(c.blue() - background.blue());
                if (d > farthest) {
                    farthest = d;
                    stroke = c;
                }
            }
        }
        // More than 450 of the possible 765, or 150 per channel on average. Without a drawn title
        // the distance stays 0 and this fails.
        EXPECT_GT(farthest, 3 * 150) << stroke.name().toStdString();
        // Lightness runs from 0 to 255. A tolerance is needed because thin, smoothed strokes may
        // not reach the full colour.
        EXPECT_LT(qAbs(stroke.lightness() - title.lightness()), 40) << stroke.name().toStdString();
    }
}

// The program holds no window code of its own: the window comes from its
// plug-in in the plug-ins folder and answers through the program's own
// notification center and defaults. Without the plug-in the casting button
// shows nothing, the player plays on and the log says casting is unavailable.
TEST(DeviceWindowPlugIn, TheWindowComesFromThePlugInAndWithoutItCastingIsUnavailable) {
    TestHome home;
    ThemeManager theme;
    DeviceWindowLoader plugins(theme, Bundle::main().pluginsPath());
    // Declared after its loader, so the window is destroyed first.
    std::unique_ptr<DLNADeviceWindowDelegate> window = plugins.make();
    ASSERT_NE(window, nullptr) << "the plug-in in " << Bundle::main().pluginsPath().toStdString();
    window->setDeviceList(devices());
    Heard heard{"DLNA_TO_DEVICE", "modalWindowClosed"};
    // The user clicks the renderer's row (the second) once the window shows.
    // The plug-in's controls are its own classes: only Qt's are known here.
    QTimer poll;
    // The timer fires inside the modal loop and looks again every 20 ms until the second row is
    // visible.
    QObject::connect(&poll, &QTimer::timeout, [&poll] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* list = top->isVisible() ? top->findChild<QScrollArea*>() : nullptr;
            // Each step checks the one before, since a top-level widget may be hidden, have no
            // scroll area or not have its rows yet.
            QLayout* rows = list && list->widget() ? list->widget()->layout() : nullptr;
            // With more than one item in the layout, index 1 exists. It is the renderer, the
            // second entry of devices().
            QWidget* row = rows && rows->count() > 1 ? rows->itemAt(1)->widget() : nullptr;
            if (row && row->isVisible()) {
                // Stopped before the click, because the click closes the window and a later tick
                // must not click again.
                poll.stop();
                QTest::mouseClick(row, Qt::LeftButton);
                return;
            }
        }
    });
    poll.start(20);
    QTimer::singleShot(10000, [] {
        // Never reached: the window would stay open.
        for (QWidget* top : QApplication::topLevelWidgets()) top->close();
    });
    window->showModalWindow();
    // An assertion that ends the test on failure, because first() below needs at least one
    // notification and takes it to be the choice.
    ASSERT_EQ(heard.names(), (QStringList{"DLNA_TO_DEVICE", "modalWindowClosed"}));
    const QVariantMap chosen = heard.notes.first().userInfo;
    EXPECT_EQ(chosen.value("deviceUUID").toString(), QStringLiteral("uuid:0bd3-0002-e4f1"));
    EXPECT_EQ(window->selectDevice(), chosen);
    // The choice was saved from inside the plug-in and is read here through the program's own
    // defaults, so both must be using the same ones.
    EXPECT_EQ(UserDefaults::standard().objectForKey(QStringLiteral("SELECTDLNADEVICE")).toMap(), chosen);

    // The test's home takes the place of the plug-ins folder, and the plug-in is not in it.
    // Declared before the player's controller, this loader outlives the factory that refers to it.
    DeviceWindowLoader missing(theme, home.path());
    PlayerWindowController pwc;
    FakePlayerEngine* engine = nullptr;
    useFakeEngine(pwc, engine);
    pwc.casting().setDeviceWindowFactory([&] { return missing.make(); });
    pwc.showWindow();
    pwc.playMovieByInfo(onlineVideo(QStringLiteral("100"), QStringLiteral("77")), false);
    // Capturing starts after playback has begun, so the single message counted below belongs to
    // the button.
    LogCapture log;
    pwc.casting().expendScreenButtonClicked();
    EXPECT_EQ(pwc.casting().deviceWindow(), nullptr);
    EXPECT_TRUE(log.messages().filter(QStringLiteral("casting unavailable")).size() == 1) << log.messages().join('\n').toStdString();
    // The failed attempt must leave no casting state behind, and the player window stays open.
    EXPECT_FALSE(pwc.isCasting());
    EXPECT_TRUE(pwc.playerWindow()->isVisible()) << "the player plays on";
    pwc.releaseKrelplayer();
}

TEST(CastingScreenshots, DeviceWindowAndCastingScreenInBothThemes) {
    const QString dir = qEnvironmentVariable("MC_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "MC_SCREENSHOT_DIR not set";
    // mkpath() also succeeds when the folder is already there, so repeated runs overwrite the
    // pictures in place.
    ASSERT_TRUE(QDir().mkpath(dir));
    TestHome home;
    for (const char* name : {"BlackTheme", "WhiteTheme"}) {
        ThemeManager theme;
        theme.changeTheme(QString::fromLatin1(name), false);
        DeviceWindowLoader host(theme, QString());
        DLNADeviceWindow window(host);
        window.setDeviceList(devices());
        window.show();
        // The condition is never true, so this simply serves events for 300 ms and lets the window
        // paint before it is grabbed.
        waitFor([] { return false; }, 300);
        // The theme's name goes into the file name, as in device-window-BlackTheme.png, so the
        // second theme does not overwrite the first.
        EXPECT_TRUE(window.grab().save(QDir(dir).filePath(QStringLiteral("device-window-%1.png").arg(QLatin1String(name)))));
        window.hide();

        PlayerWindowController pwc;
        FakePlayerEngine* engine = nullptr;
        useFakeEngine(pwc, engine);
        pwc.showWindow();
        // A fixed size makes the pictures of the two themes comparable.
        pwc.playerWindow()->resize(860, 520);
        pwc.playMovieByInfo(onlineVideo(QStringLiteral("100"), QStringLiteral("77")), false);
        pwc.playinfo()->setTvName(QStringLiteral("旅行记录 第1集"));
        // The television is announced before it is chosen, and both calls carry the same UDN,
        // which ties the choice to the device found.
        pwc.casting().televisionAdded(QStringLiteral("uuid:5a1e-0001-7c2d"), QStringLiteral("客厅电视"), 2);
        pwc.casting().DLNAToDevice({{"deviceName", QStringLiteral("客厅电视")},
                                    {"deviceUDN", QStringLiteral("uuid:5a1e-0001-7c2d")},
                                    {"deviceUUID", QString()}});
        // Casting may not have begun when DLNAToDevice() returns; stopping here on failure avoids
        // saving a picture of the ordinary player.
        ASSERT_TRUE(waitFor([&] { return pwc.isCasting(); }));
        // Shown explicitly so that the control bar is in the picture.
        pwc.overlays()->controlBar()->show();
        waitFor([] { return false; }, 300);
        EXPECT_TRUE(pwc.playerWindow()->grab().save(
            QDir(dir).filePath(QStringLiteral("player-casting-screen-%1.png").arg(QLatin1String(name)))));
        pwc.releaseKrelplayer();
    }
}

}  // namespace
