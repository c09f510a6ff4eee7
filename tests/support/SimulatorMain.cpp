// service-simulator: the service's web APIs on 127.0.0.1, for trying the client by hand.
#include "tests/support/ServiceSimulator.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace {

void usage(FILE* out) {
    std::fprintf(out, "usage: service-simulator [--port N] [--clips DIR] [--hosts-file PATH]\n");
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    QString clips;
    QString hostsFile;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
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
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);

    ServiceSimulator sim(clips);
    if (!sim.start(port)) {
        std::fprintf(stderr, "service-simulator: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    if (!hostsFile.isEmpty() && !sim.writeHostsFile(hostsFile)) {
        std::fprintf(stderr, "service-simulator: cannot write the hosts file %s\n", qPrintable(hostsFile));
        return 1;
    }
    if (!QFileInfo(sim.clipsDir()).isDir()) {
        std::fprintf(stderr, "service-simulator: no clips in %s\n", qPrintable(sim.clipsDir()));
    }
    std::printf("service-simulator listening on %s\n", qPrintable(sim.baseUrl()));
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    sim.stop();
    return 0;
}
