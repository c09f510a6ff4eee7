#include "engines/nelvar/NelvarLog.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace nelvar {

namespace {

std::mutex g_mutex;
std::atomic<int> g_threshold{int(LogLevel::Info)};
std::atomic<bool> g_started{false};

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return "D";
    case LogLevel::Info: return "I";
    case LogLevel::Warning: return "W";
    case LogLevel::Error: return "E";
    }
    return "?";
}

}  // namespace

void LogStart(LogLevel threshold) {
    // NELVAR_LOG_LEVEL=0 shows the debug lines when tracing a download by hand.
    if (const char* env = std::getenv("NELVAR_LOG_LEVEL"); env && *env >= '0' && *env <= '3' && !env[1]) {
        threshold = LogLevel(*env - '0');
    }
    g_threshold = int(threshold);
    g_started = true;
}

void LogStop() { g_started = false; }

bool LogEnabled(LogLevel level) { return int(level) >= g_threshold.load(); }

void LogWrite(LogLevel level, const char* module, const char* function, int line, const char* format, ...) {
    // Before the start and after the stop only errors get through.
    if (!LogEnabled(level) || (!g_started && level != LogLevel::Error)) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Addresses and replies from outside are in the text: a control
    // character must not start a forged line.
    char escaped[sizeof text * 4];
    size_t n = 0;
    for (const char* c = text; *c; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7f) n += size_t(std::snprintf(escaped + n, sizeof escaped - n, "\\x%02x", byte));
        else escaped[n++] = *c;
    }
    escaped[n] = 0;
    std::lock_guard lock(g_mutex);
    std::fprintf(stderr, "[%s][%s] %s: %d. %s\n", module, levelName(level), function, line, escaped);
}

}  // namespace nelvar
