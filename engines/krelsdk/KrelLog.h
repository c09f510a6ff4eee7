#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(krelsdkLog)

// The engine's own log files in the log folder the module settings name:
// "baselib.log" for this run and "baselib.old.log" for the run before, which
// is what a crash report of that run carries. Opened by the module start-up,
// shared by the player instances. Lines go to the category "mc.krelsdk" as
// well when the file is not open, when echoing is on, and always for warnings.
// Never hand it secrets: callers log keys and paths, not credentials.
class KrelLog {
public:
    static constexpr const char* kFileName = "baselib.log";
    static constexpr const char* kPreviousRunFileName = "baselib.old.log";

    // Starts this run's log file in `folder`, the previous run's becoming
    // the older one; false when it cannot be opened.
    static bool open(const QString& folder, bool echoToConsole);
    static void close();
    static bool isOpen();
    static QString filePath();

    static void info(const QString& line);
    static void warning(const QString& line);
};
