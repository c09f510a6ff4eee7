#include "app/ProgramLaunch.h"

#include "app/AppDelegate.h"
#include "app/LaunchRequest.h"
#include "app/OpenRequestHandler.h"
#include "foundation/AppLog.h"
#include "platform/LogLine.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
// Set on the GUI thread once a termination signal was read.
bool g_terminationRequested = false;

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

// SIGTERM and SIGINT end the run through the normal quit path, so the
// shutdown steps run and the exit status is 0.
int ProgramLaunch::exec() {
    // A signal read by a loop of the start-up (its own waits) ended that
    // loop only; exec() would start afresh and the signal would be lost.
    if (g_terminationRequested) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    return QApplication::exec();
}

void ProgramLaunch::installTerminationHandler() {
    if (g_signalPipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        g_terminationRequested = true;
        // Not quit(): a GUI application's quit first closes every window and
        // is dropped when one is still visible after (a window shown while
        // another closes), and the signal would be lost for good.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

namespace {

// How long a launch waits for a program that is starting or busy, and for
// each acknowledgement.
constexpr int kElectionWaitMs = 10000;
constexpr int kAckWaitMs = 30000;

// Becomes the program, or hands the request to the one there is. True when
// this launch is done: handed over, or a program is there that did not take
// it (then it must not start a second one on the same data).
bool handedOver(SingleInstance& instance, const QStringList& arguments, const QString& currentDir, int& exitCode) {
    QStringList refused;
    switch (instance.elect(arguments.mid(1), currentDir, kElectionWaitMs, kAckWaitMs, &refused)) {
    case SingleInstance::Election::Program:
        return false;
    case SingleInstance::Election::ProgramWithoutHandOvers:
        qCWarning(lcApp) << "cannot accept hand-overs from later launches";
        return false;
    case SingleInstance::Election::HandedOver:
        qCInfo(lcApp) << "handed over to the running program";
        for (const QString& argument : refused) {
            qCWarning(lcApp).noquote() << "too long to hand over; left out:" << OpenRequestHandler::forLog(argument);
        }
        exitCode = refused.isEmpty() ? 0 : 1;
        return true;
    case SingleInstance::Election::NotTaken:
        qCWarning(lcApp) << "the running program did not take the request; not starting a second one";
        exitCode = 1;
        return true;
    }
    return false;
}

}  // namespace

void ProgramLaunch::prepareProcess() {
    // Every file the engine opens starts new decoder threads, and glibc gives
    // each new thread a new allocator arena, up to eight per processor, each
    // keeping what it once held: the process grew play after play. Two
    // arenas keep it level (the engine gives freed memory back once playing
    // stops). The mapping threshold stays glibc's own: fixed low, every
    // large decoder buffer was a fresh mapping, faulted in page by page at
    // every load. Set before any thread exists.
    mallopt(M_ARENA_MAX, 2);
    LogLine::install();
    // Chromium refuses to start as root unless its sandbox is off.
    if (::geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void ProgramLaunch::nameApplication() {
    QApplication::setApplicationName("MediaClient");
    QApplication::setApplicationDisplayName(QString::fromUtf8("视频客户端"));
    QApplication::setApplicationVersion(MC_VERSION);
    QApplication::setQuitOnLastWindowClosed(false);
}

ProgramLaunch::ProgramLaunch() = default;

ProgramLaunch::~ProgramLaunch() {
    // The shutdown a quit runs (once), also when the loop never quit.
    if (m_delegate) m_delegate->applicationWillTerminate();
}

bool ProgramLaunch::start(const QStringList& arguments, const QString& currentDir, int& exitCode) {
    exitCode = 0;
    m_instance = std::make_unique<SingleInstance>(SingleInstance::defaultServerName());
    if (handedOver(*m_instance, arguments, currentDir, exitCode)) return false;
    const LaunchRequest request = LaunchRequest::fromCommandLine(arguments, currentDir);

    m_delegate = std::make_unique<AppDelegate>();
    AppDelegate* delegate = m_delegate.get();
    QObject::connect(m_instance.get(), &SingleInstance::argumentsReceived, delegate, &AppDelegate::handleArguments);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, delegate, &AppDelegate::applicationWillTerminate);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, delegate, [delegate](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            delegate->applicationWillBecomeActive();
            delegate->applicationDidBecomeActive();
        }
    });
    installTerminationHandler();

    delegate->applicationWillFinishLaunching();
    if (!request.isEmpty() || request.emptyArguments() > 0) delegate->handleLaunchRequest(request);
    delegate->applicationDidFinishLaunching();
    return true;
}
