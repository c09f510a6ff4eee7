#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class SubTitleWindowDelegate;

// Finds the subtitle-window plug-in in the plug-ins folder, as PluginLoader
// takes a plug-in.
class SubtitlePluginLoader {
public:
    struct Result {
        SubTitleWindowDelegate* delegate = nullptr;  // owned by the plug-in's loader (never unloaded)
        QObject* root = nullptr;
        QString error;                               // why none was taken
    };

    // `folder` holds the plug-ins; by default the program's plug-ins folder.
    static Result load(const QString& folder);
    // Whether the file's metadata names the expected plug-in (no code runs).
    static bool isExpectedPlugin(const QString& filePath, QString* why = nullptr);
};
