// One launch as the program makes it: waits at a barrier (a shared lock on
// `barrier`, released by the test), then takes part in the election.
//
//   election_helper <server name> <barrier> <wait ms> <ack ms> <argument>
// Prints "program" (then serves until it has received `argument` as a count
// of hand-overs, or SIGTERM), "handed over", "not taken" or "program without
// hand-overs".
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_quitPipe[2] = {-1, -1};
void onTerm(int) {
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(g_quitPipe[1], &b, 1);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    QCoreApplication app(argc, argv);
    const int barrier = ::open(argv[2], O_RDONLY | O_CLOEXEC);
    std::printf("waiting\n");
    std::fflush(stdout);
    if (barrier < 0 || ::flock(barrier, LOCK_SH) != 0) return 2;
    ::close(barrier);  // the test takes it again for the next launches

    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    const QString argument = QString::fromLocal8Bit(argv[5]);
    switch (instance.elect({argument}, QDir::currentPath(), std::atoi(argv[3]), std::atoi(argv[4]))) {
    case SingleInstance::Election::HandedOver: std::printf("handed over\n"); return 0;
    case SingleInstance::Election::NotTaken: std::printf("not taken\n"); return 3;
    case SingleInstance::Election::ProgramWithoutHandOvers: std::printf("program without hand-overs\n"); return 4;
    case SingleInstance::Election::Program: break;
    }
    std::printf("program\n");
    std::fflush(stdout);
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_quitPipe) != 0) return 2;
    QSocketNotifier quit(g_quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onTerm);
    const int expected = argument.toInt();
    int received = 0;
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &app, [&](const QStringList&) {
        std::printf("received\n");
        std::fflush(stdout);
        if (++received >= expected) QCoreApplication::quit();
    });
    return app.exec();
}
