// Program entry: one running program per user; later launches hand their
// addresses and files to it and exit.
#include "app/ProgramLaunch.h"
#include "platform/HandOverClient.h"

#include <QApplication>
#include <QDir>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A later launch hands its arguments over before the toolkit and the
    // program are set up: the file plays as soon as through the launcher.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const handover::LaunchHandOver handed = handover::handOverLaunch(MC_BUNDLE_IDENTIFIER, arguments);
    std::vector<char*> rest{argv[0]};
    if (handed.told && handed.result == handover::Result::Closed) {
        // The program quit as it took them: what it had not taken goes to
        // the election, which starts a program or hands them to a new one.
        arguments = handed.unsent;
        for (std::string& a : arguments) rest.push_back(a.data());
        rest.push_back(nullptr);
        argc = int(rest.size()) - 1;
        argv = rest.data();
    } else if (handed.told && handed.result != handover::Result::NoProgram) {
        return handover::reportEnd(handed);
    }

    ProgramLaunch::prepareProcess();
    QApplication app(argc, argv);
    ProgramLaunch::nameApplication();

    ProgramLaunch launch;
    int exitCode = 0;
    if (!launch.start(QCoreApplication::arguments(), QDir::currentPath(), exitCode)) return exitCode;
    // aboutToQuit runs the shutdown sequence before exec() returns.
    return ProgramLaunch::exec();
}
