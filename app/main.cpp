// Program entry: one running program per user; later launches hand their
// addresses and files to it and exit.
#include "app/AppDelegate.h"
#include "foundation/AppLog.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the run through the normal quit path, so the
// shutdown steps run and the exit status is 0.
void installTerminationHandler(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

QStringList openRequests(const QStringList& arguments) {
    QStringList requests;
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith('-')) continue;  // toolkit switches
        if (argument.contains("://")) requests << argument;
        else requests << QFileInfo(argument).absoluteFilePath();
    }
    return requests;
}

}  // namespace

int main(int argc, char** argv) {
    // Chromium refuses to start as root unless its sandbox is off.
    if (::geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QApplication app(argc, argv);
    QApplication::setApplicationName("MediaClient");
    QApplication::setApplicationDisplayName(QString::fromUtf8("视频客户端"));
    QApplication::setApplicationVersion(MC_VERSION);
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList requests = openRequests(QCoreApplication::arguments());
    SingleInstance instance(SingleInstance::defaultServerName());
    if (instance.handOver(requests)) {
        qCInfo(lcApp) << "handed over to the running program";
        return 0;
    }
    if (!instance.listen()) qCWarning(lcApp) << "cannot accept hand-overs from later launches";

    AppDelegate delegate;
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &delegate, &AppDelegate::handleArguments);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            delegate.applicationWillBecomeActive();
            delegate.applicationDidBecomeActive();
        }
    });
    installTerminationHandler(app);

    delegate.applicationWillFinishLaunching();
    if (!requests.isEmpty()) delegate.handleArguments(requests);
    delegate.applicationDidFinishLaunching();

    // aboutToQuit runs the shutdown sequence before exec() returns.
    return app.exec();
}
