// The application delegate's start-up, page-complete and shutdown sequences,
// run in-process against the simulator and a fresh home folder.
#include "app/AppDelegate.h"
#include "app/LaunchRequest.h"
#include "app/OpenRequestHandler.h"
#include "foundation/AppGlobals.h"
#include "foundation/DataStorage.h"
#include "mainwindow/JSHandler.h"
#include "foundation/UsageLogEvents.h"
#include "mainwindow/MainWindowController.h"
#include "player/PlayerController.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/Reachability.h"
#include "foundation/ServiceConfig.h"
#include "tests/support/ServiceSimulator.h"
#include "ui/SplashController.h"
#include "tests/support/TestEnvironment.h"
#include "platform/UserDefaults.h"
#include "foundation/UserInfo.h"
#include "foundation/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process-wide flags an earlier test in this binary may have set.
        isOpenedWithFile = false;
        isPlayerWindowActive = false;
        ASSERT_TRUE(sim.start());
        ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath()));
        ServiceConfig::instance().reload();
    }

    void launch() {
        delegate.setReachabilityProbeInterval(20);
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
    }

    bool waitForPage() { return waitFor([] { return isMainPageLoaded.load(); }, 30000); }

    TestHome home;
    ServiceSimulator sim;
    AppDelegate delegate;
};

int indexOf(const QStringList& trace, const QString& step) {
    const int i = trace.indexOf(step);
    EXPECT_GE(i, 0) << "missing step " << step.toStdString();
    return i;
}

TEST_F(StartupTest, RunsItsStepsInOrderAndCreatesTheFolders) {
    launch();
    const QStringList& t = delegate.trace();
    const QStringList order = {"willFinishLaunching", "flags", "splash", "prepareSandbox", "appIdentity", "deviceId",
                               "albumEngine", "playRecordEngine", "localVideoAccessor", "favouriteEngine",
                               "mainWindowController", "playerController", "usageLogger", "currentUser",
                               "autoLogin", "globalFlags", "showMainWindow", "startupLog", "recentFiles", "launched",
                               "reachability", "observeJSLoadComplete", "initializeKrel", "dealWithCrash",
                               "didFinishLaunching"};
    for (int i = 1; i < order.size(); ++i) {
        EXPECT_LT(indexOf(t, order[i - 1]), indexOf(t, order[i])) << order[i].toStdString();
    }

    const QString support = home.appSupportPath();
    EXPECT_EQ(Utils::ZvdDocumentPath(), support);
    for (const char* sub : {"download/", "PlayRecord/", "previewImages/", "p2p/"}) {
        EXPECT_TRUE(QFileInfo(support + sub).isDir()) << sub;
    }
    EXPECT_TRUE(QFileInfo::exists(support + "appData.plist"));
    EXPECT_TRUE(QFileInfo::exists(UserDefaults::standard().filePath()));

    EXPECT_TRUE(isNetworkReachable);
    EXPECT_FALSE(isAlwaysOnTop);
    EXPECT_TRUE(historyLongVideoFilter);
    EXPECT_TRUE(isCellHoverEnabled);
    EXPECT_TRUE(delegate.isLaunched());
    EXPECT_EQ(deviceId.size(), 32);
    ASSERT_NE(currentUser(), nullptr);
    EXPECT_EQ(currentUser()->authcookie().value_or("?"), QString());
    EXPECT_FALSE(autoLoginEnabled);
}

TEST_F(StartupTest, FirstPageCompleteShowsTheWindowOnceAndSchedulesOneUpdateCheck) {
    launch();
    ASSERT_NE(mainWindowController, nullptr);
    EXPECT_TRUE(mainWindowController->isWindowHidden());
    ASSERT_TRUE(waitForPage()) << "the main page never reported JS_LOAD_COMPLETE";
    EXPECT_FALSE(mainWindowController->isWindowHidden());
    EXPECT_TRUE(mainWindowController->window()->isVisible());
    EXPECT_EQ(delegate.updateChecksScheduled(), 1);
    ASSERT_NE(delegate.splash(), nullptr);
    EXPECT_TRUE(delegate.splash()->isClosed());

    // A reload reports again; nothing acts a second time.
    NotificationCenter::defaultCenter().post("JS_LOAD_COMPLETE", mainWindowController->webView());
    EXPECT_EQ(delegate.updateChecksScheduled(), 1);
    EXPECT_EQ(delegate.trace().count("mainPageLoaded"), 1);
}

TEST_F(StartupTest, OpenedWithAFileShowsNoSplashAndKeepsTheMainWindowHidden) {
    isOpenedWithFile = true;
    launch();
    EXPECT_EQ(delegate.splash(), nullptr);
    EXPECT_FALSE(delegate.trace().contains("showMainWindow"));
    // The page still loads behind the scenes; its report leaves the window hidden.
    mainWindowController->showWindow();
    mainWindowController->window()->hide();
    ASSERT_TRUE(waitForPage());
    EXPECT_FALSE(mainWindowController->window()->isVisible());
}

TEST_F(StartupTest, ReachabilityReportsDriveTheFlagAndTheNetworkNotification) {
    QTcpServer host;
    ASSERT_TRUE(host.listen(QHostAddress::LocalHost));
    const quint16 port = host.serverPort();
    // Point the main web host at a server this test can close and reopen.
    QByteArray hosts = sim.hostsFileJson();
    {
        QFile f(ServiceConfig::instance().userFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString::fromUtf8(hosts)
                    .replace(QString("\"www\": \"%1\"").arg(sim.baseUrl()),
                             QString("\"www\": \"http://127.0.0.1:%1\"").arg(port))
                    .toUtf8());
    }
    ServiceConfig::instance().reload();
    ASSERT_EQ(ServiceConfig::instance().host("www"), QString("http://127.0.0.1:%1").arg(port));

    int posted = 0;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver("NETWORK_STATUS_CHANGE", &receiver,
                                                    [&](const Notification&) { ++posted; });
    launch();
    ASSERT_TRUE(waitFor([&] { return posted == 1; }));
    EXPECT_TRUE(isNetworkReachable);

    host.close();
    ASSERT_TRUE(waitFor([] { return !isNetworkReachable.load(); }));
    EXPECT_EQ(posted, 1) << "an unreachable report posts nothing";

    ASSERT_TRUE(host.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(waitFor([&] { return posted == 2; }));
    EXPECT_TRUE(isNetworkReachable);
}

bool sawEvent(const ServiceSimulator& sim, const QString& t, const QString& type = QString()) {
    for (const SimRequest& r : sim.requestsTo("/b")) {
        if (r.params.value("t") == t && (type.isEmpty() || r.params.value("type") == type)) return true;
    }
    return false;
}

TEST_F(StartupTest, SendsTheUsageEventsAtTheirPoints) {
    launch();
    ASSERT_NE(usageLogEvents.load(), nullptr);
    EXPECT_TRUE(waitFor([&] { return sawEvent(sim, "3") && sawEvent(sim, "10"); })) << "start-up and environment";
    ASSERT_TRUE(waitForPage());
    EXPECT_TRUE(waitFor([&] { return sawEvent(sim, "11", "100"); })) << "page complete";
    EXPECT_FALSE(sawEvent(sim, "14"));
    delegate.applicationWillTerminate();
    EXPECT_TRUE(waitFor([&] { return sawEvent(sim, "14"); })) << "exit";
}

struct AutoLoginCase {
    const char* name;
    QVariant stored;
    bool expectEnabled;
    bool expectCookie;
};

class AutoLoginTest : public StartupTest, public ::testing::WithParamInterface<AutoLoginCase> {};

TEST_P(AutoLoginTest, ReadsTheSettingsFileAndClearsThePageCookieOnlyWithoutIt) {
    const AutoLoginCase& c = GetParam();
    DataStorage::sharedInstance().setItemValue(c.stored, "ISAUTOLOGIN");
    DataStorage::sharedInstance().setItemValue(QString("cookie-value"), "AUTHCOOKIE");
    launch();
    EXPECT_EQ(autoLoginEnabled.load(), c.expectEnabled);
    EXPECT_EQ(currentUser()->authcookie().value_or(QString()), c.expectCookie ? "cookie-value" : "");

    delegate.applicationWillTerminate();
    EXPECT_EQ(delegate.trace().contains("clearPageCookie"), !c.expectEnabled);
}

INSTANTIATE_TEST_SUITE_P(Table, AutoLoginTest,
                         ::testing::Values(AutoLoginCase{"text1", QString("1"), true, true},
                                           AutoLoginCase{"number1", 1, true, true},
                                           AutoLoginCase{"number0", 0, false, true},
                                           AutoLoginCase{"absent", QVariant(), false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, ShutdownWritesTheBridgeStoreAndForgetsTheCastingDevice) {
    UserDefaults::standard().setObject(QString("uuid:tv"), "SELECTDLNADEVICE");
    launch();
    JSHandler::sharedJSHandler().setStoreValue("lastChannel", QString("电视剧"));
    delegate.applicationWillTerminate();

    const QStringList& t = delegate.trace();
    EXPECT_LT(indexOf(t, "writeJSData"), indexOf(t, "exitLog"));
    EXPECT_LT(indexOf(t, "exitLog"), indexOf(t, "releasePlayer"));
    EXPECT_LT(indexOf(t, "releasePlayer"), indexOf(t, "uninitializeEngine"));
    EXPECT_LT(indexOf(t, "uninitializeEngine"), indexOf(t, "forgetDevice"));
    const auto stored = PropertyList::readFile(home.appSupportPath() + "JSPlist.bin");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->toMap().value("lastChannel").toString(), QString("电视剧"));
    EXPECT_FALSE(UserDefaults::standard().contains("SELECTDLNADEVICE"));

    // Quitting again runs nothing twice.
    const int steps = t.size();
    delegate.applicationWillTerminate();
    EXPECT_EQ(delegate.trace().size(), steps);
}

// A file handed over while the program launches plays as soon as launch has
// finished, not at the wait timer's next tick (set here to an hour).
TEST_F(StartupTest, AFileHandedOverDuringLaunchPlaysAsSoonAsLaunchFinishes) {
    const QString clip = ServiceSimulator::defaultClipsDir() + "/clip-a-1.mp4";
    ASSERT_TRUE(QFileInfo(clip).isFile());
    isPlayerWindowActive = false;
    delegate.setReachabilityProbeInterval(20);
    delegate.applicationWillFinishLaunching();
    delegate.openRequests()->setWaitInterval(60 * 60 * 1000);
    delegate.handleLaunchRequest(LaunchRequest::fromArguments({clip}));
    EXPECT_TRUE(isOpenedWithFile);
    delegate.applicationDidFinishLaunching();
    EXPECT_FALSE(isPlayerWindowActive) << "not inside the start-up sequence";
    QCoreApplication::processEvents();
    EXPECT_TRUE(isPlayerWindowActive);
    EXPECT_FALSE(delegate.openRequests()->isWaitingForLaunch());
    EXPECT_EQ(delegate.splash(), nullptr);
    isOpenedWithFile = false;
    delegate.applicationWillTerminate();
}

// At quit the player window closes (its position saved, its timers stopped)
// before the engine goes.
TEST_F(StartupTest, ShutdownClosesThePlayerWindowBeforeReleasingTheEngine) {
    const QString clip = ServiceSimulator::defaultClipsDir() + "/clip-a-1.mp4";
    isPlayerWindowActive = false;
    launch();
    delegate.handleLaunchRequest(LaunchRequest::fromArguments({clip}));
    ASSERT_TRUE(waitFor([] { return isPlayerWindowActive.load(); }));
    QWidget* window = playerController->playerWindowController()->window();
    ASSERT_TRUE(window->isVisible());
    delegate.applicationWillTerminate();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(isPlayerWindowActive);
}

struct DownloadSwitchCase {
    const char* name;
    QVariant value;
    bool supported;
};

TEST(DownloadSupport, TheCloudSwitchDecides) {
    const DownloadSwitchCase cases[] = {
        {"absent", QVariant(), true},     {"zero", 0, true},         {"zeroText", QString("0"), true},
        {"one", 1, false},                {"oneText", QString("1"), false},
        {"unreadable", QString("on"), true}, {"leadingDigits", QString(" 2 on"), false},
    };
    for (const auto& c : cases) {
        QVariantMap setting;
        if (c.value.isValid()) setting.insert("switch", c.value);
        setDownloadCloudSetting(setting);
        downloadCloudRetry = false;
        AppDelegate delegate;
        delegate.checkSupportDownload();
        EXPECT_EQ(isDownloadSupported.load(), c.supported) << c.name;
        EXPECT_TRUE(downloadCloudRetry) << c.name;
    }
}

TEST(DownloadSettings, StoredDictionaryOrTheDefaults) {
    TestHome home;
    AppDelegate delegate;
    delegate.loadDownloadSetting();
    const QVariantMap defaults = downloadSettings();
    EXPECT_EQ(defaults.value("downloadBitStream").toInt(), 4);
    EXPECT_EQ(defaults.value("concurrenceDownloadNum").toInt(), 3);
    EXPECT_TRUE(defaults.value("autoDownload").toBool());
    EXPECT_TRUE(defaults.value("downloadNotify").toBool());
    EXPECT_FALSE(UserDefaults::standard().contains("downloadSetting")) << "defaults are not written back";

    UserDefaults::standard().setObject(QVariantMap{{"concurrenceDownloadNum", 1}}, "downloadSetting");
    delegate.loadDownloadSetting();
    EXPECT_EQ(downloadSettings(), (QVariantMap{{"concurrenceDownloadNum", 1}}));
}

TEST(ReferenceDate, MillisecondsSince2001) {
    EXPECT_EQ(AppDelegate::millisecondsSinceReferenceDate(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)), 0);
    EXPECT_EQ(AppDelegate::millisecondsSinceReferenceDate(QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1), Qt::UTC)),
              86401000);
}

}  // namespace
