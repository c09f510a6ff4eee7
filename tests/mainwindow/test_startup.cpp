// The application delegate's start-up, page-complete and shutdown sequences,
// run in-process against the simulator and a fresh home folder.
#include "app/AppDelegate.h"
#include "app/LaunchRequest.h"
#include "app/OpenRequestHandler.h"
#include "engines/krelsdk/KrelPlayer.h"
#include "platform/Bundle.h"
#include "foundation/AppGlobals.h"
#include "foundation/CrashReportEngine.h"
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
#include "foundation/KWIdentifier.h"
#include "foundation/VideosAlbumEngine.h"
#include "history/LocalVideoAccessor.h"
#include "history/FavouriteEngine.h"
#include "history/PlayRecordEngine.h"
#include "logging/KWLog.h"
#include "platform/CrashReporter.h"
#include "platform/Crypto.h"
#include "tests/support/CrashUploadBytes.h"
#include "tests/support/RawHttpSink.h"
#include "tests/support/ZipEntries.h"
#include "tests/mainwindow/LaunchFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

// Runs the application delegate through launch, page completion and termination inside the test
// process, and checks the globals, files, notifications and server requests each phase leaves
// behind. The fixture supplies the home folder, the simulator and the delegate; launch() runs the
// start-up and waitForPage() waits for the main page's report. Anything start-up reads, such as
// settings, hosts or flags, has to be in place before launch(). Work on other threads or over the
// network is polled with waitFor, while results of the sequence itself are checked at once. The
// tests at the end use a delegate without launching it.
class StartupTest : public LaunchTest {};

// What a page function was called with, recorded inside the loaded page.
class PageCalls {
public:
    // Replaces the named page function with one that notes its arguments and then calls the real
    // one, so the page behaves as before. The page must have loaded already, since the function
    // has to exist, and a reload would discard the recorder along with the page's window object.
    PageCalls(QWebEngineView* view, const QString& function) : m_page(view->page()) {
        bool installed = false;
        m_page->runJavaScript(QStringLiteral("window.__calls = [];"
                                             "(function (real) {"
                                             "  window.%1 = function () {"
                                             "    window.__calls.push(Array.prototype.slice.call(arguments));"
                                             "    return real.apply(this, arguments);"
                                             "  };"
                                             "})(window.%1); true;")
                                  .arg(function),
                              [&installed](const QVariant&) { installed = true; });
        // A non-fatal check, because gtest's ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(waitFor([&] { return installed; }, 30000)) << "recorder not installed";
    }
    // Every call so far, as JSON: scripts run in order, so calls made before
    // this read are in it.
    QJsonArray calls() const {
        QString text;
        // A flag of its own tells "answered" apart from "answered with empty text".
        bool read = false;
        m_page->runJavaScript(QStringLiteral("JSON.stringify(window.__calls)"), [&](const QVariant& v) {
            text = v.toString();
            read = true;
        });
        EXPECT_TRUE(waitFor([&] { return read; }, 30000)) << "calls not read";
        // Text that is not valid JSON yields an empty array, so a failed read looks like no calls;
        // the check above reports that case.
        return QJsonDocument::fromJson(text.toUtf8()).array();
    }

private:
    // Not owned: the view and its page must outlive this object.
    QWebEnginePage* m_page;
};

TEST_F(StartupTest, MakesTheAppWideObjectsStartsTheEngineAndCreatesTheFolders) {
    launch();
    EXPECT_NE(appIdentity, nullptr);
    EXPECT_NE(albumEngine, nullptr);
    EXPECT_NE(playRecordEngine, nullptr);
    EXPECT_NE(localVideoAccessor, nullptr);
    EXPECT_NE(favouriteEngine, nullptr);
    EXPECT_NE(playerController, nullptr);
    EXPECT_NE(usageLogger, nullptr);
    EXPECT_EQ(usageLogEvents.load(), usageLogger);
    ASSERT_NE(mainWindowController, nullptr);
    EXPECT_TRUE(mainWindowController->window()->isVisible());
    ASSERT_NE(delegate.splash(), nullptr);
    // The splash stays open after launch; the first page report closes it.
    EXPECT_FALSE(delegate.splash()->isClosed());
    EXPECT_EQ(UserDefaults::standard().stringForKey("CurrentVersion"), Bundle::main().shortVersion());
    EXPECT_TRUE(KrelPlayer::isModuleInitialized());
    EXPECT_EQ(KrelPlayer::moduleSettings().value("log_path_file").toString(), home.appSupportPath());
    // Waited for, because crash recording need not be on yet when launch() returns.
    EXPECT_TRUE(waitFor([] { return CrashReporter::shared().isEnabled(); })) << "crash recording";

    const QString support = home.appSupportPath();
    EXPECT_EQ(Utils::ZvdDocumentPath(), support);
    // The support path ends with a slash, so the names are appended to it directly.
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
    // The "?" would show up if no cookie were set at all, so this demands one that is present and
    // empty.
    EXPECT_EQ(currentUser()->authcookie().value_or("?"), QString());
    EXPECT_FALSE(autoLoginEnabled);
}

TEST_F(StartupTest, FirstPageCompleteShowsTheWindowOnceAndSchedulesOneUpdateCheck) {
    launch();
    ASSERT_NE(mainWindowController, nullptr);
    // isVisible() is already true at this stage, as the test above shows; isWindowHidden is the
    // controller's own state and changes with the page's report.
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
}

TEST_F(StartupTest, OnlyTheMainViewsPageReportStartsThings) {
    launch();
    ASSERT_NE(mainWindowController, nullptr);
    // Another page (the player's purchase page) reports first.
    QWebEngineView other;
    // First a report from a different view, then one without a sender. Both must be ignored, which
    // is checked without waiting for anything.
    NotificationCenter::defaultCenter().post("JS_LOAD_COMPLETE", &other);
    NotificationCenter::defaultCenter().post("JS_LOAD_COMPLETE");
    EXPECT_FALSE(isMainPageLoaded.load());
    EXPECT_EQ(delegate.updateChecksScheduled(), 0);
    EXPECT_TRUE(mainWindowController->isWindowHidden());
    // The real report must still count after the ignored ones, so they must not have used up the
    // single start.
    ASSERT_TRUE(waitForPage());
    EXPECT_EQ(delegate.updateChecksScheduled(), 1);
}

TEST_F(StartupTest, OpenedWithAFileShowsNoSplashAndKeepsTheMainWindowHidden) {
    // Set before launch, because the start-up decides by it whether to make a splash and show the
    // window.
    isOpenedWithFile = true;
    launch();
    EXPECT_EQ(delegate.splash(), nullptr);
    ASSERT_NE(mainWindowController, nullptr);
    EXPECT_FALSE(mainWindowController->window()->isVisible());
    // The page still loads behind the scenes; its report leaves the window hidden.
    mainWindowController->showWindow();
    // Hidden again before the report comes in, so a window that is visible afterwards could have
    // been shown only by the report.
    mainWindowController->window()->hide();
    ASSERT_TRUE(waitForPage());
    EXPECT_FALSE(mainWindowController->window()->isVisible());
}

TEST_F(StartupTest, ReachabilityReportsDriveTheFlagAndTheNetworkNotification) {
    // It only listens and never answers a request, so being able to connect is what makes the host
    // reachable here.
    QTcpServer host;
    ASSERT_TRUE(host.listen(QHostAddress::LocalHost));
    // Remembered so that the server can later come back at the address already written into the
    // hosts file.
    const quint16 port = host.serverPort();
    // Point the main web host at a server this test can close and reopen.
    ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath(),
                                   {{"www", QString("http://127.0.0.1:%1").arg(port)}}));
    ServiceConfig::instance().reload();
    ASSERT_EQ(ServiceConfig::instance().host("www"), QString("http://127.0.0.1:%1").arg(port));

    int posted = 0;
    QObject receiver;
    // Registered before launch so that the first report is counted as well.
    NotificationCenter::defaultCenter().addObserver("NETWORK_STATUS_CHANGE", &receiver,
                                                    [&](const Notification&) { ++posted; });
    launch();
    ASSERT_TRUE(waitFor([&] { return posted == 1; }));
    EXPECT_TRUE(isNetworkReachable);

    host.close();
    // Closing the port turns the flag off while the count stays at 1; opening it again brings the
    // count to 2. Listeners to this notification therefore hear only of the network being there.
    ASSERT_TRUE(waitFor([] { return !isNetworkReachable.load(); }));
    EXPECT_EQ(posted, 1) << "an unreachable report posts nothing";

    ASSERT_TRUE(host.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(waitFor([&] { return posted == 2; }));
    EXPECT_TRUE(isNetworkReachable);
}

// Looks through the requests the simulator received at /b for an event number t; with no type
// given, an event of any type matches.
bool sawEvent(const ServiceSimulator& sim, const QString& t, const QString& type = QString()) {
    for (const SimRequest& r : sim.requestsTo("/b")) {
        if (r.params.value("t") == t && (type.isEmpty() || r.params.value("type") == type)) return true;
    }
    return false;
}

TEST_F(StartupTest, SendsTheUsageEventsAtTheirPoints) {
    launch();
    ASSERT_NE(usageLogEvents.load(), nullptr);
    // Polled, since the events travel over HTTP and arrive some time after the code that sent
    // them.
    EXPECT_TRUE(waitFor([&] { return sawEvent(sim, "3") && sawEvent(sim, "10"); })) << "start-up and environment";
    ASSERT_TRUE(waitForPage());
    EXPECT_TRUE(waitFor([&] { return sawEvent(sim, "11", "100"); })) << "page complete";
    // The exit event must not have gone out yet, otherwise the check after termination would prove
    // nothing.
    EXPECT_FALSE(sawEvent(sim, "14"));
    delegate.applicationWillTerminate();
    EXPECT_TRUE(waitFor([&] { return sawEvent(sim, "14"); })) << "exit";
}

struct AutoLoginCase {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // An invalid QVariant stands for a setting that is not there.
    QVariant stored;
    bool expectEnabled;
    bool expectCookie;
};

class AutoLoginTest : public StartupTest, public ::testing::WithParamInterface<AutoLoginCase> {};

TEST_P(AutoLoginTest, ReadsTheSettingsFileAndClearsThePageCookieOnlyWithoutIt) {
    const AutoLoginCase& c = GetParam();
    // Both values are stored before launch, since start-up reads them; the cookie is present in
    // every case, so only the switch decides whether it is used.
    DataStorage::sharedInstance().setItemValue(c.stored, "ISAUTOLOGIN");
    DataStorage::sharedInstance().setItemValue(QString("cookie-value"), "AUTHCOOKIE");
    launch();
    EXPECT_EQ(autoLoginEnabled.load(), c.expectEnabled);
    // The remembered cookie is read off the GUI thread.
    const QString expected = c.expectCookie ? "cookie-value" : "";
    // The result is dropped on purpose: after a timeout the comparison below fails and prints the
    // cookie it found.
    waitFor([&] { return currentUser() && currentUser()->authcookie().value_or(QString()) == expected; });
    EXPECT_EQ(currentUser()->authcookie().value_or(QString()), expected);

    ASSERT_TRUE(waitForPage());
    // Put in after the page has loaded and before termination, so it holds only the calls made
    // while quitting.
    PageCalls page(mainWindowController->webView(), "setAuthCookie");
    delegate.applicationWillTerminate();
    // Without auto-login the pages forget the cookie: one call with "". Built
    // by append: clang takes QJsonArray{QJsonArray{...}} for a copy.
    QJsonArray forgotten;
    forgotten.append(QJsonArray{""});
    // calls() still works after termination because the page is alive; its script is queued behind
    // those the shutdown sent.
    EXPECT_EQ(page.calls(), c.expectEnabled ? QJsonArray() : forgotten);
}

// Text "1" and number 1 both switch auto-login on, so a settings file with either form behaves the
// same; 0 and no value at all leave it off.
INSTANTIATE_TEST_SUITE_P(Table, AutoLoginTest,
                         ::testing::Values(AutoLoginCase{"text1", QString("1"), true, true},
                                           AutoLoginCase{"number1", 1, true, true},
                                           AutoLoginCase{"number0", 0, false, false},
                                           AutoLoginCase{"absent", QVariant(), false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, ARememberedCookieLeftInTheSettingsFileSignsInAndMovesToTheCredentialFile) {
    DataStorage::sharedInstance().setItemValue(QString("1"), "ISAUTOLOGIN");
    // Here the cookie starts out in the general settings file; the test follows it into a file of
    // its own.
    DataStorage::sharedInstance().setItemValue(QString("cookie-demo"), "AUTHCOOKIE");
    launch();
    ASSERT_TRUE(waitFor([] { return isSignedIn.load(); }, 10000)) << "the start-up sign-in";
    // Moved, not copied: after the sign-in the settings file no longer has the key.
    EXPECT_FALSE(DataStorage::sharedInstance().isItemValueExistsForKey("AUTHCOOKIE"));
    EXPECT_TRUE(waitFor([] { return currentUser() && currentUser()->nickName() == QString("演示用户"); }, 10000));
    QFile credential(home.appSupportPath() + "authcookie");
    ASSERT_TRUE(credential.open(QIODevice::ReadOnly)) << "no Secret Service here: the owner-only file";
    EXPECT_EQ(credential.readAll(), QByteArray("cookie-demo"));
    // The mask picks out the read bits for group and others, and both must be clear.
    EXPECT_EQ(credential.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
    // The page's sign-out ends the session and forgets the cookie.
    JSHandler::sharedJSHandler().logout();
    // Checked without a wait, so logout() must have cleared the flag and the user before it
    // returns.
    EXPECT_FALSE(isSignedIn);
    EXPECT_FALSE(currentUser());
    delegate.applicationWillTerminate();
    EXPECT_FALSE(QFileInfo::exists(home.appSupportPath() + "authcookie"));
}

TEST_F(StartupTest, ShutdownWritesTheBridgeStoreAndForgetsTheCastingDevice) {
    UserDefaults::standard().setObject(QString("uuid:tv"), "SELECTDLNADEVICE");
    launch();
    // No periodic write is waited for, so the value found in the file below was written by the
    // shutdown.
    JSHandler::sharedJSHandler().setStoreValue("lastChannel", QString("电视剧"));
    ASSERT_TRUE(KrelPlayer::isModuleInitialized());
    delegate.applicationWillTerminate();

    const auto stored = PropertyList::readFile(home.appSupportPath() + "JSPlist.bin");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->toMap().value("lastChannel").toString(), QString("电视剧"));
    EXPECT_TRUE(waitFor([&] { return sawEvent(sim, "14"); })) << "exit";
    // The engine module, then its cache (also when it never started).
    EXPECT_FALSE(KrelPlayer::isModuleInitialized());
    QFile engineLog(home.appSupportPath() + "baselib.log");
    ASSERT_TRUE(engineLog.open(QIODevice::ReadOnly));
    const QByteArray log = engineLog.readAll();
    const qsizetype moduleDown = log.indexOf("module shut down");
    // indexOf gives -1 when the text is not found, so this has to hold before the position can be
    // compared with another.
    EXPECT_GE(moduleDown, 0);
    // Only one of the two P2P lines is needed. With the module line at 900, "P2P shut down" at 950
    // and the other at -1, max gives 950, which is after 900.
    EXPECT_GT(std::max(log.indexOf("P2P shut down"), log.indexOf("P2P not initialised")), moduleDown);
    EXPECT_FALSE(UserDefaults::standard().contains("SELECTDLNADEVICE"));

    // Quitting again runs nothing twice.
    JSHandler::sharedJSHandler().setStoreValue("lastChannel", QString("综艺"));
    // Both traces are set up again: a second run of the shutdown would write the new value and
    // remove the device, and neither may happen.
    UserDefaults::standard().setObject(QString("uuid:tv"), "SELECTDLNADEVICE");
    delegate.applicationWillTerminate();
    EXPECT_EQ(PropertyList::readFile(home.appSupportPath() + "JSPlist.bin")->toMap().value("lastChannel").toString(),
              QString("电视剧"));
    EXPECT_TRUE(UserDefaults::standard().contains("SELECTDLNADEVICE"));
}

TEST_F(StartupTest, ACrashedRunsNextStartUploadsItsReportWithTheEngineLogOfThatRun) {
    // The crash host takes the upload as raw bytes.
    RawHttpSink sink;
    ASSERT_TRUE(sink.start());
    // Written before the crashing run starts, so that run and the next start in this process share
    // the same crash host.
    ASSERT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath(), {{"crash", sink.url()}}));
    ServiceConfig::instance().reload();

    // The run that crashes: the program itself, on this home.
    QProcess crashed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform, together with removing DISPLAY, lets the program run on a machine
    // without a screen.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
    env.remove("DISPLAY");
    // The runtime folder named in the environment has to exist before the program starts.
    QDir().mkpath(home.path() + "/run");
    crashed.setProcessEnvironment(env);
    // Output and errors come in one stream, so the marker is found whichever of them it is printed
    // to.
    crashed.setProcessChannelMode(QProcess::MergedChannels);
    crashed.start(MC_PROGRAM_PATH, {});
    ASSERT_TRUE(crashed.waitForStarted(10000));
    QByteArray out;
    ASSERT_TRUE(waitFor([&] {
        out += crashed.readAll();
        // A program that exits early also ends the wait; the second contains() then fails the
        // assertion and prints what it said.
        return out.contains("elapse :") || crashed.state() == QProcess::NotRunning;
    }, 60000) && out.contains("elapse :")) << out.toStdString();
    ::kill(crashed.processId(), SIGSEGV);
    ASSERT_TRUE(crashed.waitForFinished(30000));
    // A process ended by a signal is reported as CrashExit, which tells it apart from one that
    // merely quit.
    ASSERT_EQ(crashed.exitStatus(), QProcess::CrashExit);
    QFile runLog(home.appSupportPath() + "baselib.log");
    ASSERT_TRUE(runLog.open(QIODevice::ReadOnly));
    // Read now, because the next start keeps this log under another name, baselib.old.log, and
    // begins its own.
    const QByteArray crashedRunLog = runLog.readAll();
    ASSERT_TRUE(crashedRunLog.contains("module initialised")) << crashedRunLog.toStdString();

    // The next start, here: the report goes out without the usual wait.
    CrashReportEngine& engine = CrashReportEngine::sharedBugReportEngine();
    engine.setCollectionDelayMs(0);
    launch();
    const bool received = waitFor([&] { return sink.isComplete(); }, 30000);
    // The engine is a singleton, so the usual delay is put back before the assertion; a failure
    // must not leave later tests with a delay of zero.
    engine.setCollectionDelayMs(CrashReportEngine::kCollectionDelayMs);
    ASSERT_TRUE(received);

    // Its body, piece by piece as the crash-report host reads it.
    const QByteArray body = sink.body();
    const QByteArray disposition = "Content-Disposition: form-data; name=\"velm_f\"; filename=\"";
    // The report's name is not known in advance, so the archive path is cut out of the body, from
    // the end of this header up to the closing quote.
    const qsizetype pathStart = body.indexOf(disposition) + disposition.size();
    const QByteArray archivePath = body.mid(pathStart, body.indexOf('"', pathStart) - pathStart);
    // completeBaseName drops only the last suffix, so dots inside the report's name survive:
    // "a.b.zip" gives "a.b".
    const QString name = QFileInfo(QString::fromUtf8(archivePath)).completeBaseName();
    EXPECT_EQ(archivePath, (home.appSupportPath() + name + ".zip").toUtf8());
    const QByteArray head = crashUploadHead(archivePath);
    // The tail carries an MD5 over the archive's file name, without its folder, followed by a
    // fixed text; it has to be built from exactly the name found in the body.
    const QByteArray tail = crashUploadTail(Crypto::md5Hex(name + ".zip" + "r7Vq2mXk9").toUtf8());
    ASSERT_TRUE(body.startsWith(head)) << body.left(head.size()).toStdString();
    ASSERT_TRUE(body.endsWith(tail)) << body.right(tail.size()).toStdString();

    // The archive: the crashed run's report and its engine log.
    const QMap<QString, QByteArray> entries = zipEntries(body.mid(head.size(), body.size() - head.size() - tail.size()));
    EXPECT_TRUE(entries.value(name + "/" + name + ".crash").contains("Signal: 11 (SIGSEGV)")) << entries.keys().join(", ").toStdString();
    // Compared byte for byte with the log read before this start, so it cannot be the log of the
    // run now going on.
    EXPECT_EQ(entries.value(name + "/baselib.old.log"), crashedRunLog);
    // The pending report is cleared some time after the sink has the whole body, so this is
    // polled.
    EXPECT_TRUE(waitFor([] { return !CrashReporter::shared().hasPendingReport(); }));
}

// A file handed over while the program launches plays as soon as launch has
// finished, not at the wait timer's next tick (set here to an hour).
TEST_F(StartupTest, AFileHandedOverDuringLaunchPlaysAsSoonAsLaunchFinishes) {
    const QString clip = ServiceSimulator::defaultClipsDir() + "/clip-a-1.mp4";
    ASSERT_TRUE(QFileInfo(clip).isFile());
    // A process-wide flag that an earlier test may have left on; it must start off to show that
    // this test turns it on.
    isPlayerWindowActive = false;
    delegate.setReachabilityProbeInterval(20);
    // The start-up steps are run one by one instead of through launch(), because the file has to
    // arrive between the two.
    delegate.applicationWillFinishLaunching();
    delegate.openRequests()->setWaitInterval(60 * 60 * 1000);
    delegate.handleLaunchRequest(LaunchRequest::fromArguments({clip}));
    EXPECT_TRUE(isOpenedWithFile);
    delegate.applicationDidFinishLaunching();
    EXPECT_FALSE(isPlayerWindowActive) << "not inside the start-up sequence";
    // One pass over the event loop is enough, so the file is waiting as a queued event and not on
    // the hour-long timer.
    QCoreApplication::processEvents();
    EXPECT_TRUE(isPlayerWindowActive);
    EXPECT_FALSE(delegate.openRequests()->isWaitingForLaunch());
    EXPECT_EQ(delegate.splash(), nullptr);
    // Set by the launch request and shared by the process, so it is reset for the tests that
    // follow.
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
    // Fetched before termination, because it is used afterwards to see that the window has closed.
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
    // Only a number other than zero switches downloads off. Text is read by its leading number: "
    // 2 on" counts as 2 and switches them off, while "on" has none and leaves them on.
    const DownloadSwitchCase cases[] = {
        {"absent", QVariant(), true},     {"zero", 0, true},         {"zeroText", QString("0"), true},
        {"one", 1, false},                {"oneText", QString("1"), false},
        {"unreadable", QString("on"), true}, {"leadingDigits", QString(" 2 on"), false},
    };
    for (const auto& c : cases) {
        QVariantMap setting;
        // An invalid value means that the key is left out of the dictionary altogether.
        if (c.value.isValid()) setting.insert("switch", c.value);
        setDownloadCloudSetting(setting);
        // Cleared for each row, so the check below shows that every call sets it, whatever the
        // switch says.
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
    // Nothing is stored, so a later change of the defaults still reaches users who never changed a
    // setting.
    EXPECT_FALSE(UserDefaults::standard().contains("downloadSetting")) << "defaults are not written back";

    UserDefaults::standard().setObject(QVariantMap{{"concurrenceDownloadNum", 1}}, "downloadSetting");
    delegate.loadDownloadSetting();
    // A stored dictionary is taken as it is: the defaults are not merged in, so the other keys are
    // absent and readers have to cope with that.
    EXPECT_EQ(downloadSettings(), (QVariantMap{{"concurrenceDownloadNum", 1}}));
}

TEST(ReferenceDate, MillisecondsSince2001) {
    EXPECT_EQ(AppDelegate::millisecondsSinceReferenceDate(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)), 0);
    // One day and one second after the start: 86400 s + 1 s = 86401 s, or 86401000 ms. Both dates
    // are given in UTC, so the machine's time zone does not shift the result.
    EXPECT_EQ(AppDelegate::millisecondsSinceReferenceDate(QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1), Qt::UTC)),
              86401000);
}

}  // namespace
