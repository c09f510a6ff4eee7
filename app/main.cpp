// Program entry: one running program per user; later launches hand their
// addresses and files to it and exit.
#include "app/ProgramLaunch.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    ProgramLaunch::prepareProcess();
    QApplication app(argc, argv);
    ProgramLaunch::nameApplication();

    ProgramLaunch launch;
    int exitCode = 0;
    if (!launch.start(QCoreApplication::arguments(), QDir::currentPath(), exitCode)) return exitCode;
    // aboutToQuit runs the shutdown sequence before exec() returns.
    return ProgramLaunch::exec();
}
