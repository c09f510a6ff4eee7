// The command the desktop entry runs. With the program already running, a
// double-clicked file must reach it as fast as a running player takes one:
// this launcher hands its arguments over loading nothing but the C library,
// and starts the full program (which takes the election from there) only
// when no program answers.
#include "platform/HandOverClient.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The full program lies beside this launcher.
std::string programPath() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string path(self, size_t(n));
    return path.substr(0, path.rfind('/') + 1) + MC_PROGRAM_NAME;
}

[[noreturn]] void startProgram(char** argv) {
    const std::string program = programPath();
    argv[0] = const_cast<char*>(program.c_str());
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    std::_Exit(127);
}

// The program with `arguments` only: it runs the election itself, so a
// program that quit meanwhile is replaced, or a new one is handed them.
[[noreturn]] void startProgramWith(const std::vector<std::string>& arguments) {
    std::vector<char*> argv{nullptr};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    startProgram(argv.data());
}

}  // namespace

int main(int argc, char** argv) {
    const handover::LaunchHandOver handed =
        handover::handOverLaunch(MC_BUNDLE_IDENTIFIER, std::vector<std::string>(argv + 1, argv + argc));
    if (!handed.told) startProgram(argv);
    switch (handed.result) {
    case handover::Result::NoProgram:
        startProgram(argv);
    case handover::Result::Closed:
        // The program closed the connection unanswered: it is quitting, not busy.
        startProgramWith(handed.unsent);
    case handover::Result::Delivered:
    case handover::Result::Failed:
        return handover::reportEnd(handed);
    }
    return 1;
}
