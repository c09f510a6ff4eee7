#pragma once

#include <QObject>
#include <QString>

// Finds one expected Qt plug-in in the plug-ins folder. Only that plug-in is
// taken: its file name, metadata and interface id are checked before any of
// its code runs (a link, or a file or folder others may write, is refused).
class PluginLoader {
public:
    struct Expected {
        const char* file;  // the file name in the folder
        const char* iid;   // the interface its root object implements
        const char* name;  // the "name" of its metadata
        const char* what;  // for the log
    };
    struct Result {
        QObject* root = nullptr;  // owned by its loader (never unloaded)
        QString error;            // why none was taken
    };

    static Result load(const QString& folder, const Expected& expected);
    // Whether the file's metadata names the expected plug-in (no code runs).
    static bool isExpectedPlugin(const QString& filePath, const Expected& expected, QString* why = nullptr);
};
