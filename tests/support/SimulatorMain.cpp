// service-simulator: the service's web APIs on 127.0.0.1, for trying the client by hand.
#include "tests/support/ServiceSimulator.h"
#include "tests/support/SimDownloadModule.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace {

void usage(FILE* out) {
    std::fprintf(out, "usage: service-simulator [--port N] [--clips DIR] [--hosts-file PATH] [--download-limit KB]\n");
    std::fprintf(out, "  --download-limit KB  the download speed, KB/s, of a user without membership\n");
}

}  // namespace

// Reads the options, starts the simulator and then sleeps until a stop signal comes. The exit code
// is 2 for bad arguments, 1 when the start or the hosts file fails, and 0 after help or a normal
// stop.
int main(int argc, char** argv) {
    int port = 0;
    QString clips;
    QString hostsFile;
    int downloadLimit = -1;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // An option that needs a value but comes last matches no branch below, so it ends in the
        // usage text and exit code 2.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            usage(stdout);
            return 0;
        } else if (std::strcmp(arg, "--port") == 0 && hasValue) {
            bool ok = false;
            port = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            if (!ok || port < 0 || port > 65535) {
                std::fprintf(stderr, "service-simulator: bad port: %s\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(arg, "--clips") == 0 && hasValue) {
            clips = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(arg, "--download-limit") == 0 && hasValue) {
            bool ok = false;
            downloadLimit = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            if (!ok || downloadLimit < 1) {
                std::fprintf(stderr, "service-simulator: bad download limit: %s\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(arg, "--hosts-file") == 0 && hasValue) {
            hostsFile = QString::fromLocal8Bit(argv[++i]);
        } else {
            usage(stderr);
            return 2;
        }
    }

    // Block the stop signals before the server threads start, so that they
    // inherit the mask and only sigwait() below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The code and face pictures are drawn with text, which needs the font
    // database of a GUI application; no window is shown, so no display is used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, not the options handled above. QGuiApplication keeps a
    // reference to this count, so the variable must live as long as the application object.
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);

    ServiceSimulator sim(clips);
    if (downloadLimit > 0) {
        // The cast gives null when there is no such module or it has another type; the limit is
        // then left out. It is set before the start, so it already holds for the first request.
        if (auto* downloads = dynamic_cast<SimDownloadModule*>(sim.module("download"))) {
            downloads->setLevelOneLimit(downloadLimit);
        }
    }
    if (!sim.start(port)) {
        std::fprintf(stderr, "service-simulator: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    if (!hostsFile.isEmpty() && !sim.writeHostsFile(hostsFile)) {
        std::fprintf(stderr, "service-simulator: cannot write the hosts file %s\n", qPrintable(hostsFile));
        return 1;
    }
    // Missing clips only bring a warning, and the simulator runs on.
    if (!QFileInfo(sim.clipsDir()).isDir()) {
        std::fprintf(stderr, "service-simulator: no clips in %s\n", qPrintable(sim.clipsDir()));
    }
    std::printf("service-simulator listening on %s\n", qPrintable(sim.baseUrl()));
    // Output to a pipe or file is buffered, and the main thread is about to block, so without the
    // flush a waiting script would not see the address.
    std::fflush(stdout);

    int received = 0;
    // No Qt event loop runs here; the main thread waits in sigwait(), and the clean-up runs as
    // ordinary code, not inside a signal handler.
    sigwait(&stopSignals, &received);
    sim.stop();
    return 0;
}
