// External subtitles: the line's layout over the picture, the delay, the
// plug-in's notifications and finding the plug-in.
#include "player/SubtitleController.h"
#include "player/SubtitlePluginLoader.h"

#include "player/PlayerWindowController.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PlayControlBar.h"

#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/player/FakePlayerEngine.h"
#include "foundation/ThemeManager.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "ui/PlainWidgetTheme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace {

// 10 points a character at 22 points, 52/7 at 12; 30 and 16 high.
QSizeF measure(const QString& text, int points) {
    // Fixed sizes make the expected numbers below independent of installed fonts: 70 characters
    // are 700 wide at 22 points and 520 at 12.
    if (points == SubtitleController::kSmallFontSize) return {text.size() * 52.0 / 7.0, 16};
    return {text.size() * 10.0 * points / 22.0, 30.0 * points / 22.0};
}

// The wanted size is kept while the bare text fits the view, then 12 points is used, and text too
// wide even for that is cut. An uncut line's frame is 20 wider than its text: 30 characters are
// 300 wide, so the frame is 320 and starts at (640 - 320) / 2 = 160. 64 characters are exactly 640
// and still fit, so the frame passes each side by 10 and x is -10.
TEST(SubtitleLayout, LinesAtWidth640) {
    struct Case {
        const char* name;
        int chars;
        int font;
        double width;
        double x;
        bool shortened;
    };
    const QSize view(640, 400);
    for (const Case& c : {Case{"fits at 22", 30, 22, 320, 160, false},
                          Case{"just fits", 64, 22, 660, -10, false},
                          Case{"700 at 22, 520 at 12", 70, 12, 540, 50, false},
                          Case{"too wide even at 12", 100, 12, 83 * 52.0 / 7.0 + 10, 0, true}}) {
        const QString text(c.chars, QLatin1Char('x'));
        const SubtitleController::Line line = SubtitleController::layoutLine(text, 22, view, 0, 40, measure);
        EXPECT_EQ(line.fontSize, c.font) << c.name;
        EXPECT_DOUBLE_EQ(line.frame.width(), c.width) << c.name;
        EXPECT_DOUBLE_EQ(line.frame.x(), c.x) << c.name;
        if (c.shortened) {
            // A cut line keeps the characters that fit into 620: 83 take 616.57, an 84th would
            // make 624. The dots are not part of that width, so they are taken off before
            // measuring. The frame adds 10 here instead of 20 and starts at 0.
            EXPECT_EQ(line.text, QString(83, QLatin1Char('x')) + "...") << c.name;
            EXPECT_LE(measure(line.text.chopped(3), 12).width(), 620);
        } else {
            EXPECT_EQ(line.text, text) << c.name;
        }
    }
}

// At 22 points a line is 30 high, so y ends at 400 - 30 = 370: 380 and 395.5 are brought back to
// it. A place inside the view only loses its fraction, 40.7 becoming 40.
TEST(SubtitleLayout, LinesStayInsideTheVideo) {
    struct Case {
        double fieldY;
        int height;
        double y;
    };
    const QString text(10, QLatin1Char('x'));
    for (const Case& c : {Case{380, 400, 370}, Case{40.7, 400, 40}, Case{370, 400, 370}, Case{395.5, 400, 370}}) {
        const auto line = SubtitleController::layoutLine(text, 22, QSize(640, c.height), 0, c.fieldY, measure);
        EXPECT_DOUBLE_EQ(line.frame.y(), c.y) << c.fieldY;
        EXPECT_DOUBLE_EQ(line.frame.height(), 30);
    }
    // The view's x is added to the centred position.
    EXPECT_DOUBLE_EQ(SubtitleController::layoutLine(text, 22, QSize(640, 400), 15, 0, measure).frame.x(), 15 + 260);
}

// The limits are the same for both lengths, so neither the number of measurements nor the longest
// text measured may grow with the line. Measuring the whole line once, or cutting one character at
// a time, would break them.
TEST(SubtitleLayout, ALineOfAnyLengthIsCutWithAFewMeasurements) {
    for (int length : {20000, 300000}) {
        int measured = 0;
        qsizetype longest = 0;
        const auto counting = [&](const QString& text, int points) {
            ++measured;
            longest = std::max(longest, text.size());
            return measure(text, points);
        };
        const auto line = SubtitleController::layoutLine(QString(length, 'x'), 22, QSize(640, 400), 0, 40, counting);
        EXPECT_EQ(line.text, QString(83, 'x') + "...") << length;
        EXPECT_LE(measured, 40) << length;
        EXPECT_LE(longest, 1024) << length;
    }
}

// A position is a percentage of the view's height, cut to a whole number: 50 percent of 401 is
// 200.5 and gives 200. It stops where the line would leave the view, so 99 percent of 400, which
// is 396, becomes 370.
TEST(SubtitleLayout, PositionAndDelay) {
    EXPECT_EQ(SubtitleController::positionY(50, 401, 30), 200);
    EXPECT_EQ(SubtitleController::positionY(10, 400, 30), 40);
    EXPECT_EQ(SubtitleController::positionY(99, 400, 30), 370);
    struct Delay {
        double seconds;
        qint64 ms;
        qint64 stored;
    };
    // delayMs drops what is below a millisecond, so 1.5 ms gives 1. storedDelayMs drops what is
    // below a whole second, towards zero: -1.5 gives -1000 and not -2000, and -0.5 gives 0.
    for (const Delay& d : {Delay{1.5, 1500, 1000}, Delay{0.0015, 1, 0}, Delay{-0.5, -500, 0}, Delay{-1.5, -1500, -1000},
                           Delay{2, 2000, 2000}}) {
        EXPECT_EQ(SubtitleController::delayMs(d.seconds), d.ms) << d.seconds;
        EXPECT_EQ(SubtitleController::storedDelayMs(d.seconds), d.stored) << d.seconds;
    }
}

// A plug-in standing in for the subtitle window.
class RecordingPlugin : public SubTitleWindowDelegate {
public:
    QStringList log;
    // The answer to onSubtitleFile. It starts empty, naming no file, and a test fills in
    // "bookmark" before the question comes.
    QVariantMap chosen;
    void setHost(SubTitleWindowHost*) override {}
    void setVideo(const QString& path) override { log << "video " + path; }
    qint64 showModalWindow() override {
        log << "window";
        return 0;
    }
    QVariantMap onSubtitleFile(const QString& path) override {
        log << "asked " + path;
        return chosen;
    }
    void dragSubtitleTovideo(const QUrl& file) override { log << "dropped " + file.toLocalFile(); }
};

// Sets a controller up with a fake engine, a plain widget as the view, and lists that collect tips
// and events. The hooks reach into the other members, so the controller stays the last one:
// members are destroyed in reverse order, and it goes while the engine and the view still exist.
struct SubtitleFixture {
    TestHome home;
    FakePlayerEngine engine;
    QWidget view;
    QString videoPath;
    QStringList tips;
    QStringList events;
    std::unique_ptr<SubtitleController> subtitles;

    SubtitleFixture() {
        view.resize(640, 400);
        subtitles = std::make_unique<SubtitleController>(SubtitleController::Hooks{
            [this] { return &engine; },
            [this]() -> QWidget* { return &view; },
            [this] { return videoPath; },
            [](std::function<void()> work) {
                // The work is queued for the application's thread and not run in place, because
                // onSubtitle is called on another thread and widgets may be touched only on the
                // main one.
                QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
            },
            [this](const QString& key) { tips << key; },
            [this](const QString& source, const QString& file) { events << source + " " + QFileInfo(file).fileName(); },
            {}});
        subtitles->setMeasure(measure);
        // This folder does not exist, so loadSubtitleWindow finds no plug-in unless a test names
        // another folder first.
        subtitles->setPluginFolder(home.path() + "/no-plugins");
        subtitles->addNotifications();
    }
    void line(const char* text, int flag = 1) {
        // join() makes sure the work is queued before processEvents runs it, so the caller can
        // check the field as soon as line() returns. It also keeps text and flag alive while the
        // thread uses them by reference.
        std::thread([&] { subtitles->onSubtitle(text, flag); }).join();
        QCoreApplication::processEvents();
    }
    // isVisible() would be false for a child of a view that is not shown, as here in nearly all
    // tests. isVisibleTo tells whether the field would appear together with the view. Before the
    // field exists the answer is false.
    bool shown() const { return subtitles->field() && subtitles->field()->isVisibleTo(&view); }
    QString subtitleFile() {
        const QString path = home.path() + "/lines.srt";
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("1\n00:00:00,000 --> 00:00:01,000\nx\n");
        return path;
    }
};

TEST(SubtitleController, WithoutAPluginTheNotificationsStillWork) {
    SubtitleFixture f;
    f.videoPath = "/videos/a.mp4";
    f.subtitles->loadSubtitleWindow();
    f.subtitles->initSubtitleField();
    EXPECT_EQ(f.subtitles->delegate(), nullptr);
    f.line("你好");
    EXPECT_TRUE(f.shown());
    // No plug-in: nothing is chosen for the video, so the line goes.
    NotificationCenter::defaultCenter().post("SHOW_SUBTITLE");
    EXPECT_FALSE(f.shown());
    NotificationCenter::defaultCenter().post("SET_SUBTITLE_DELAYTIME", nullptr, {{"delayTime", 1.5}});
    EXPECT_EQ(f.engine.lastArg("SetSubtitleDelay").toLongLong(), 1500);
    NotificationCenter::defaultCenter().post("LOAD_SUBTITLE_FILE", nullptr,
                                             {{"bookmark", f.subtitleFile().toUtf8()}, {"source", "1"}});
    EXPECT_EQ(f.engine.lastArg("LoadSubtitle").toString(), f.subtitleFile());
    EXPECT_EQ(f.events, QStringList{"1 lines.srt"});
}

// initSubtitleField reads the settings, so they are stored before it. The delay of 1.5 seconds is
// cut to 1000 ms, whereas the same number in a notification gives 1500. A position of 25 is 25
// percent of the view's 400, so 100.
TEST(SubtitleController, StoredSettingsAtTheStartOfAFile) {
    SubtitleFixture f;
    UserDefaults::standard().setObject(1.5, "SUBTITLEDELAYTIME");
    UserDefaults::standard().setObject(false, "SUBTITLETURNON");
    UserDefaults::standard().setObject(25, "SUBTITLEPOSITION");
    f.subtitles->initSubtitleField();
    EXPECT_EQ(f.engine.lastArg("SetSubtitleDelay").toLongLong(), 1000);
    EXPECT_FALSE(f.subtitles->isShowSubtitle());
    EXPECT_DOUBLE_EQ(f.subtitles->fieldY(), 100);
    f.line("hidden");
    EXPECT_FALSE(f.shown());
    for (const char* key : {"SUBTITLEDELAYTIME", "SUBTITLETURNON", "SUBTITLEPOSITION"}) {
        UserDefaults::standard().removeObjectForKey(key);
    }
}

TEST(SubtitleController, AStoredPlaceOrSizeBeyondAnyScreenKeepsTheLineInTheVideo) {
    struct Case {
        QVariant position;
        QVariant fontSize;
        double fieldY;
    };
    // Positions are percentages held between 0 and 100, so 9e18 and 150 both give the full 400.
    // -2147483649 is one below the smallest 32-bit int and must not wrap round to a large positive
    // place. The last two rows add font sizes far out of range, which must not change the place.
    const Case cases[] = {
        {9e18, 22, 400}, {-1e15, 22, 0}, {qint64(1) << 62, 22, 400}, {-2147483649.0, 22, 0}, {150, 9e18, 400},
        {50, -1e15, 200},
    };
    for (const Case& c : cases) {
        SubtitleFixture f;
        UserDefaults::standard().setObject(c.position, "SUBTITLEPOSITION");
        UserDefaults::standard().setObject(c.fontSize, "SUBTITLEFONTSIZE");
        f.subtitles->initSubtitleField();
        EXPECT_DOUBLE_EQ(f.subtitles->fieldY(), c.fieldY) << c.position.toString().toStdString();
        f.line("x");
        // A fieldY of 400 is the view's top edge, where a line has no room left. The drawn field
        // is moved back by its height, so its geometry is checked as well as fieldY.
        const QRect place = f.subtitles->field()->geometry();
        EXPECT_GE(place.top(), 0) << c.position.toString().toStdString();
        EXPECT_LE(place.bottom(), 400) << c.position.toString().toStdString();
        EXPECT_GE(f.subtitles->fieldY(), 0);
        for (const char* key : {"SUBTITLEPOSITION", "SUBTITLEFONTSIZE"}) UserDefaults::standard().removeObjectForKey(key);
    }
}

// HIDE_SUBTITLE switches the display off, not just the current line, so later lines stay hidden
// too. SHOW_SUBTITLE asks the plug-in for the video's file, loads it and lets lines through again.
TEST(SubtitleController, HiddenUntilShownAgain) {
    SubtitleFixture f;
    RecordingPlugin plugin;
    f.subtitles->setDelegate(&plugin);
    f.videoPath = "/videos/a.mp4";
    f.subtitles->initSubtitleField();
    NotificationCenter::defaultCenter().post("HIDE_SUBTITLE");
    f.line("one");
    f.line("two");
    EXPECT_FALSE(f.shown());
    // Set before the post, because the plug-in is asked while the post is still running.
    plugin.chosen = {{"bookmark", f.subtitleFile().toUtf8()}};
    NotificationCenter::defaultCenter().post("SHOW_SUBTITLE");
    EXPECT_EQ(plugin.log, QStringList{"asked /videos/a.mp4"});
    EXPECT_EQ(f.engine.count("LoadSubtitle"), 1);
    f.line("three");
    EXPECT_TRUE(f.shown());
    EXPECT_EQ(f.subtitles->field()->text(), "three");
    // A cleared line hides the field; so does a missing text.
    f.line("", 0);
    EXPECT_FALSE(f.shown());
    f.line("four");
    f.line(nullptr);
    EXPECT_FALSE(f.shown());
}

TEST(SubtitleController, ResetAndPositionMoveTheLine) {
    SubtitleFixture f;
    f.subtitles->initSubtitleField();
    f.view.resize(640, 401);
    NotificationCenter::defaultCenter().post("CHANGE_SUBTITLE_POSITION", nullptr, {{"position", 50}});
    EXPECT_DOUBLE_EQ(f.subtitles->fieldY(), 200);
    f.line("x");
    // Widget coordinates count from the top.
    EXPECT_EQ(f.subtitles->field()->geometry().bottom() + 1, 401 - 200);
    NotificationCenter::defaultCenter().post("HIDE_SUBTITLE");
    NotificationCenter::defaultCenter().post("RESET_SUBTITLE");
    EXPECT_TRUE(f.subtitles->isShowSubtitle());
    EXPECT_EQ(f.engine.lastArg("SetSubtitleDelay").toLongLong(), 0);
    // A reset goes to 10 percent of the present height and keeps the fraction, 40.1, where a
    // position from a notification is cut to a whole number.
    EXPECT_NEAR(f.subtitles->fieldY(), 40.1, 1e-9);
}

TEST(SubtitleController, BadBookmarksLoadNothing) {
    SubtitleFixture f;
    // In turn: no bookmark, a relative path, a file that is not there, and a folder. Each is
    // turned down before the engine or the event hook is called.
    for (const QVariant& bookmark : {QVariant(), QVariant(QByteArray("relative.srt")),
                                     QVariant(QByteArray("/no/such/file.srt")), QVariant(f.home.path().toUtf8())}) {
        NotificationCenter::defaultCenter().post("LOAD_SUBTITLE_FILE", nullptr, {{"bookmark", bookmark}, {"source", "1"}});
    }
    EXPECT_EQ(f.engine.count("LoadSubtitle"), 0);
    EXPECT_TRUE(f.events.isEmpty());
}

TEST(SubtitleController, DroppedFilesReachThePluginOnlyForLocalFiles) {
    SubtitleFixture f;
    RecordingPlugin plugin;
    f.subtitles->setDelegate(&plugin);
    // With no path for the playing video the drop is ignored, without even a tip. Once the path is
    // set, the same notification reaches the plug-in and raises one tip.
    NotificationCenter::defaultCenter().post("DRAG_SUBTITLE_FILE", nullptr, {{"file", "/subs/a.srt"}});
    EXPECT_TRUE(plugin.log.isEmpty());
    EXPECT_TRUE(f.tips.isEmpty());
    f.videoPath = "/videos/a.mp4";
    NotificationCenter::defaultCenter().post("DRAG_SUBTITLE_FILE", nullptr, {{"file", "/subs/a.srt"}});
    EXPECT_EQ(plugin.log, QStringList{"dropped /subs/a.srt"});
    EXPECT_EQ(f.tips, QStringList{"drag_subtitle"});
}

// The bar's subtitle button opens the plug-in's window on the file that plays.
TEST(SubtitleController, TheSubtitleButtonOpensThePluginWindowOnTheFile) {
    TestHome home;
    PlayerWindowController pwc;
    pwc.setEngineFactory([] { return std::make_unique<FakePlayerEngine>(); });
    pwc.showWindow();
    const QString clip = home.path() + QStringLiteral("/clip.mp4");
    pwc.playLocalMovieByFilePath(clip, QStringLiteral("03"));
    ASSERT_NE(pwc.overlays(), nullptr);
    PlayerControllerDelegate* bar = pwc.overlays()->controlBar()->delegate();
    RecordingPlugin plugin;
    pwc.subtitles().setDelegate(&plugin);
    bar->subtitleButtonClicked();
    // The order matters: the plug-in has to know the video before its window opens, since a real
    // window holds the call until it is closed.
    EXPECT_EQ(plugin.log, (QStringList{"video " + clip, "window"}));
    // Without a plug-in the button does nothing.
    pwc.subtitles().setDelegate(nullptr);
    bar->subtitleButtonClicked();
    EXPECT_EQ(plugin.log.size(), 2);
}

// --- finding the plug-in ------------------------------------------------------------------

QString builtPlugin() {
    return QDir(Bundle::main().pluginsPath()).filePath(QString::fromLatin1(kSubtitleWindowPluginFile));
}

TEST(SubtitlePlugin, OnlyTheExpectedPluginIsTaken) {
    TestHome home;
    ASSERT_TRUE(QFileInfo(builtPlugin()).isFile()) << builtPlugin().toStdString();
    // Nothing there, or the folder missing.
    EXPECT_EQ(SubtitlePluginLoader::load(home.path()).delegate, nullptr);
    EXPECT_EQ(SubtitlePluginLoader::load(home.path() + "/missing").delegate, nullptr);

    // The right code under another name is not taken.
    QDir().mkpath(home.path() + "/renamed");
    ASSERT_TRUE(QFile::copy(builtPlugin(), home.path() + "/renamed/libother.so"));
    EXPECT_EQ(SubtitlePluginLoader::load(home.path() + "/renamed").delegate, nullptr);

    // A file under the right name that is no plug-in is refused before loading.
    QDir().mkpath(home.path() + "/fake");
    QFile fake(home.path() + "/fake/" + kSubtitleWindowPluginFile);
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\necho not a plug-in\n");
    fake.close();
    QString why;
    EXPECT_FALSE(SubtitlePluginLoader::isExpectedPlugin(fake.fileName(), &why));
    EXPECT_EQ(SubtitlePluginLoader::load(home.path() + "/fake").delegate, nullptr);

    // The built plug-in, checked and created.
    EXPECT_TRUE(SubtitlePluginLoader::isExpectedPlugin(builtPlugin(), &why)) << why.toStdString();
    const SubtitlePluginLoader::Result found = SubtitlePluginLoader::load(Bundle::main().pluginsPath());
    ASSERT_NE(found.delegate, nullptr) << found.error.toStdString();
    EXPECT_TRUE(found.delegate->onSubtitleFile("/videos/a.mp4").isEmpty());
}

// A copy of the plug-in is refused when it is a link, or when it or its
// folder may be written by others.
TEST(SubtitlePlugin, ALinkOrACopyOthersMayWriteIsRefused) {
    ASSERT_TRUE(QFileInfo(builtPlugin()).isFile()) << builtPlugin().toStdString();
    constexpr QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    constexpr QFile::Permissions shared = owner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // Each row below the first differs from the plain copy in one point, so the plain copy being
    // taken shows that this point causes the refusal. shared lets everyone read and run but only
    // the owner write. The folder counts too, because whoever may write to it can replace the
    // file.
    struct Case {
        const char* name;
        bool link;
        QFile::Permissions file;
        QFile::Permissions folder;
        bool taken;
    } const cases[] = {
        {"plain copy", false, shared, shared, true},
        {"link", true, shared, shared, false},
        {"group may write the file", false, shared | QFile::WriteGroup, shared, false},
        {"others may write the file", false, shared | QFile::WriteOther, shared, false},
        {"group may write the folder", false, shared, shared | QFile::WriteGroup, false},
        {"others may write the folder", false, shared, shared | QFile::WriteOther, false},
    };
    for (const Case& c : cases) {
        TestHome home;
        const QString folder = home.path() + "/plugins";
        const QString path = folder + "/" + kSubtitleWindowPluginFile;
        ASSERT_TRUE(QDir().mkpath(folder));
        // No permissions are set for the link: that would follow it and change the built plug-in
        // itself. A copy takes over the permissions of its source, so the row's own are set
        // explicitly.
        if (c.link) {
            ASSERT_TRUE(QFile::link(builtPlugin(), path));
        } else {
            ASSERT_TRUE(QFile::copy(builtPlugin(), path));
            ASSERT_TRUE(QFile::setPermissions(path, c.file));
        }
        ASSERT_TRUE(QFile::setPermissions(folder, c.folder));
        QString why;
        EXPECT_EQ(SubtitlePluginLoader::isExpectedPlugin(path, &why), c.taken) << c.name << " " << why.toStdString();
        if (!c.taken) {
            EXPECT_EQ(SubtitlePluginLoader::load(folder).delegate, nullptr) << c.name;
        }
    }
}

// Follows a drop all the way: the notification reaches the plug-in, which posts LOAD_SUBTITLE_FILE
// back, and the controller then loads the file. This happens within the one post, so the results
// are checked straight after it. The plug-in also keeps the file as its answer for this video.
TEST(SubtitlePlugin, ADroppedFileComesBackAsTheVideosSubtitle) {
    SubtitleFixture f;
    f.subtitles->setPluginFolder(Bundle::main().pluginsPath());
    f.videoPath = f.home.path() + "/movie.mp4";
    f.subtitles->loadSubtitleWindow();
    ASSERT_NE(f.subtitles->delegate(), nullptr);
    const QString srt = f.subtitleFile();
    NotificationCenter::defaultCenter().post("DRAG_SUBTITLE_FILE", nullptr, {{"file", srt}});
    // The plug-in answers with "LOAD_SUBTITLE_FILE", source "2".
    EXPECT_EQ(f.engine.lastArg("LoadSubtitle").toString(), srt);
    EXPECT_EQ(f.events, QStringList{"2 lines.srt"});
    EXPECT_EQ(f.subtitles->delegate()->onSubtitleFile(f.videoPath).value("bookmark").toByteArray(), srt.toUtf8());
}

// The plug-in's settings window opens over the player in the theme's colours,
// in both themes, and in nothing of the desktop style's default grey.
TEST(SubtitlePlugin, ItsWindowOpensOverThePlayerInTheThemesColours) {
    SubtitleFixture f;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    f.view.setGeometry(area.left() + 10, area.top() + 20, 640, 400);
    f.view.show();
    f.subtitles->setPluginFolder(Bundle::main().pluginsPath());
    f.videoPath = f.home.path() + "/movie.mp4";
    f.subtitles->loadSubtitleWindow();
    ASSERT_NE(f.subtitles->delegate(), nullptr);
    ThemeManager theme;
    // The palette is given as a function, set once before the loop, so that each opening takes the
    // colours of the theme current at that moment.
    f.subtitles->setWindowPalette([&theme] { return PlainWidgetTheme::panelPalette(theme); });
    for (const char* name : {"BlackTheme", "WhiteTheme"}) {
        SCOPED_TRACE(name);
        theme.changeTheme(QLatin1String(name), false);
        QRect placed;
        QImage shot;
        QTimer poll;
        // showModalWindow returns only once the window is closed, so the timer is started
        // beforehand and fires inside the window's event loop. It tries every 10 ms until a modal
        // window is visible, then notes its place, takes the picture and closes it, which lets the
        // call return.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            poll.stop();
            placed = modal->frameGeometry();
            shot = Screenshots::grab(modal);
            modal->close();
        });
        poll.start(10);
        f.subtitles->delegate()->showModalWindow();
        ASSERT_FALSE(shot.isNull());
        Screenshots::save(shot, QStringLiteral("subtitle-settings-%1").arg(QLatin1String(name)));
        EXPECT_LE((placed.center() - f.view.frameGeometry().center()).manhattanLength(), 4);
        EXPECT_EQ(Screenshots::mostCommon(shot), theme.colorForKey(QStringLiteral("PanelBk")));
        EXPECT_EQ(Screenshots::defaultLookPatches(shot), 0);
    }
    // The plug-in stays loaded and frees its window at the application's
    // aboutToQuit, which a test process never emits: the window goes here.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowTitle() == QStringLiteral("字幕设置")) delete top;
    }
}

// The window shows a stored place or size beyond its boxes' ranges at the
// nearest end, as the line is placed, whether the number was read from the
// settings file as text or stored in this run; what is no number shows the
// default.
TEST(SubtitlePlugin, ItsWindowShowsAStoredNumberBeyondItsRangeAtTheNearestEnd) {
    struct Case {
        QVariant stored;
        int position;
        int fontSize;
    };
    // Each number is stored for both settings and so held to two ranges, 0 to 90 for the position
    // and 12 to 60 for the size: 9e18 gives 90 and 60. 35.7 loses its fraction. Text such as "nan"
    // gives the defaults, 10 and 22.
    const Case cases[] = {
        {QStringLiteral("9e18"), 90, 60}, {9e18, 90, 60},  {QStringLiteral("-1e15"), 0, 12}, {-1e15, 0, 12},
        {QStringLiteral("35"), 35, 35},   {35.7, 35, 35},  {QStringLiteral("nan"), 10, 22},  {QStringLiteral("高"), 10, 22},
    };
    // One loaded plug-in serves all the rows, so the window has to read the settings each time it
    // opens.
    SubtitleFixture f;
    f.subtitles->setPluginFolder(Bundle::main().pluginsPath());
    f.videoPath = f.home.path() + "/movie.mp4";
    f.subtitles->loadSubtitleWindow();
    ASSERT_NE(f.subtitles->delegate(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        UserDefaults::standard().setObject(c.stored, "SUBTITLEPOSITION");
        UserDefaults::standard().setObject(c.stored, "SUBTITLEFONTSIZE");
        QList<int> shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            poll.stop();
            // The boxes come in the order of the window's children, position before size, and the
            // comparison below depends on that order.
            for (QSpinBox* box : modal->findChildren<QSpinBox*>()) shown << box->value();
            modal->close();
        });
        poll.start(10);
        f.subtitles->delegate()->showModalWindow();
        EXPECT_EQ(shown, (QList<int>{c.position, c.fontSize}));
    }
    for (const char* key : {"SUBTITLEPOSITION", "SUBTITLEFONTSIZE"}) UserDefaults::standard().removeObjectForKey(key);
}

}  // namespace
