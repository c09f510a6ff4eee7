#pragma once

#include "casting/player/CastingModule.h"

#include <memory>

// The casting module, opened the first time one of its stacks is called: on
// the player's casting worker, its libraries one by one, so the engine's
// thread starts at the same moment (the first video) wait for no more than
// one of them. The facade is a QObject of the main thread and is made there;
// the worker's first call waits for it.
// Without the module, casting finds no device and the log says why once.
class CastingModuleLoader {
public:
    CastingModuleLoader(QString path, CastingModuleFolders folders);
    // The facade goes with it (main thread); stacks still held do nothing.
    ~CastingModuleLoader();
    CastingModuleLoader(const CastingModuleLoader&) = delete;
    CastingModuleLoader& operator=(const CastingModuleLoader&) = delete;

    // A stack over the program's one facade. Main thread; opens nothing yet.
    std::shared_ptr<CastStack> makeStack();
    // Serving and discovery end at once, if the facade was ever made.
    void stop();
    bool isFacadeMade() const;

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};
