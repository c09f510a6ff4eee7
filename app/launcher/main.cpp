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

bool isCleanAbsolute(const char* path) {
    if (!path || path[0] != '/') return false;
    const std::string p(path);
    if (p.size() > 1 && p.back() == '/') return false;
    for (const char* odd : {"//", "/./", "/../"}) {
        if (p.find(odd) != std::string::npos) return false;
    }
    return !(p.size() >= 2 && (p.compare(p.size() - 2, 2, "/.") == 0)) &&
           !(p.size() >= 3 && (p.compare(p.size() - 3, 3, "/..") == 0));
}

// The data folder the program's name is made from, when it can be told
// here without the toolkit; empty otherwise (the program then decides).
std::string dataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data) return isCleanAbsolute(data) ? std::string(data) : std::string();
    const char* home = std::getenv("HOME");
    if (!isCleanAbsolute(home)) return {};
    return std::string(home) == "/" ? "/.local/share" : std::string(home) + "/.local/share";
}

// The temporary folder, used without a runtime folder, as the toolkit
// names it; empty when that cannot be told here.
std::string tempFolder() {
    const char* temp = std::getenv("TMPDIR");
    if (!temp || !*temp) return "/tmp";
    return isCleanAbsolute(temp) ? std::string(temp) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Switches are the toolkit's (or refused by the program, which says so).
    for (const std::string& a : arguments) {
        if (!a.empty() && a[0] == '-') startProgram(argv);
    }
    const std::string data = dataFolder();
    const std::string temp = tempFolder();
    char folder[PATH_MAX];
    if (data.empty() || temp.empty() || !::getcwd(folder, sizeof folder)) startProgram(argv);

    const std::string path = handover::socketPath(handover::serverName(MC_BUNDLE_IDENTIFIER, ::getuid(), data), temp);
    std::vector<std::string> refused;
    std::vector<std::string> unsent;
    switch (handover::handOver(path, folder, arguments, handover::Waits{}, handover::kDefaultMaxMessageBytes, &refused,
                               &unsent)) {
    case handover::Result::NoProgram:
        startProgram(argv);
    case handover::Result::Closed:
        // The program closed the connection unanswered: it is quitting, not busy.
        startProgramWith(unsent);
    case handover::Result::Delivered:
        std::fprintf(stderr, "handed over to the running program\n");
        for (const std::string& a : refused) {
            std::fprintf(stderr, "too long to hand over; left out: %.200s...(%zu bytes)\n", a.c_str(), a.size());
        }
        return refused.empty() ? 0 : 1;
    case handover::Result::Failed:
        std::fprintf(stderr, "the running program did not take the request; not starting a second one\n");
        return 1;
    }
    return 1;
}
