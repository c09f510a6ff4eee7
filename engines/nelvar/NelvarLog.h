#pragma once

// The kernel logger: one line per message, "[module][level] function: line. text",
// to stderr. Started and stopped by the library that links the kernel; lines
// below the threshold are dropped. Secrets (cookies, keys, tokens) are never
// passed to it.

#include <cstdarg>

namespace nelvar {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

void LogStart(LogLevel threshold);
void LogStop();
bool LogEnabled(LogLevel level);
void LogWrite(LogLevel level, const char* module, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

}  // namespace nelvar

#define NV_LOG(level, module, ...) \
    ::nelvar::LogWrite(::nelvar::LogLevel::level, module, __func__, __LINE__, __VA_ARGS__)
