#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class CloudConfigureManager;

// Start-up and shutdown of the player engine module and its P2P cache, once
// per run. The P2P cache starts only when the cloud configuration's
// "hard_soft_decode" entry of the program's channel says "veld".
class KrelStartup {
public:
    // Free bytes of the file system holding a folder; nothing when unreadable.
    using FreeSpaceReader = std::function<std::optional<quint64>(const QString& folder)>;

    struct Inputs {
        QString documentPath;   // application-support folder, ending in "/"
        QString downloadPath;   // its "download/" folder
        QString deviceId;
        bool p2pEnabled = false;
    };

    // What the start-up passes to the engine, exposed for tests.
    static QVariantMap moduleSettings(const QString& documentPath, const QString& downloadPath);
    static QVariantMap p2pSettings(const QString& downloadPath, quint64 maxCacheSize, const QString& deviceId);

    // Main thread, start-up step 18. Reads the folders, the device identifier
    // (`deviceId`, else the identity object) and the cloud configuration.
    // Answers whether the P2P cache was started.
    static bool initializeKrel();
    static bool initializeKrel(const CloudConfigureManager& cloud, const FreeSpaceReader& freeSpace = {});
    static bool initializeKrel(const Inputs& inputs, const FreeSpaceReader& freeSpace = {});

    // Begins loading the engine's libmpv in the background; called at a
    // launch with a file and at every play request, never before.
    static void loadEngineLibrary();

    // Termination: the module, then the P2P cache, whether or not it started.
    static void uninitializeKrel();
};
