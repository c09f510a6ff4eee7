#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(krelsdkLog)

// The engine's own log file, "krelsdk.log" in the log folder the module
// settings name. Opened by the module start-up, shared by the player
// instances. Lines go to the category "mc.krelsdk" as well when the file is
// not open, when echoing is on, and always for warnings.
// Never hand it secrets: callers log keys and paths, not credentials.
class KrelLog {
public:
    static constexpr const char* kFileName = "krelsdk.log";

    // Opens (appending) the log file in `folder`; false when it cannot be.
    static bool open(const QString& folder, bool echoToConsole);
    static void close();
    static bool isOpen();
    static QString filePath();

    static void info(const QString& line);
    static void warning(const QString& line);
};
