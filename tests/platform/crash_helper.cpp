// Enables crash recording into the folder given first, then fails the way the
// second argument names ("none" exits normally).
#include "platform/CrashReporter.h"

#include <QCoreApplication>
#include <QString>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <thread>

extern "C" {

// Read at run time, so the optimiser cannot see the store goes to address 0
// and drop it.
volatile std::uintptr_t crashHelperAddress = 0;

__attribute__((noinline)) void crashHelperNullWrite() {
    *reinterpret_cast<volatile int*>(crashHelperAddress) = 1;
}

__attribute__((noinline)) int crashHelperRecurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    // Deep enough for any stack the helper gets.
    if (depth < 100000000) return crashHelperRecurse(depth + 1) + frame[0];
    return frame[0];
}

__attribute__((noinline)) void crashHelperFault(const char* mode) {
    if (!std::strcmp(mode, "null")) crashHelperNullWrite();
    else if (!std::strcmp(mode, "overflow")) crashHelperRecurse(0);
    else if (!std::strcmp(mode, "abort")) std::abort();
    else if (!std::strcmp(mode, "segv")) std::raise(SIGSEGV);
    else if (!std::strcmp(mode, "bus")) std::raise(SIGBUS);
    else if (!std::strcmp(mode, "fpe")) std::raise(SIGFPE);
    else if (!std::strcmp(mode, "ill")) std::raise(SIGILL);
    else if (!std::strcmp(mode, "thread")) std::thread([] { crashHelperNullWrite(); }).join();
}

}  // extern "C"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: crash_helper <folder> <none|null|overflow|abort|segv|bus|fpe|ill|thread>\n");
        return 2;
    }
    // No core files in the build tree.
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    QCoreApplication app(argc, argv);
    QString error;
    if (!CrashReporter::shared().enable(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "enable failed: %s\n", qPrintable(error));
        return 3;
    }
    crashHelperFault(argv[2]);
    return 0;
}
