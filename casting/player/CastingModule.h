#pragma once

#include "casting/CGUpnp.h"
#include "player/CastStack.h"

#include <memory>

// The casting stack as a library of its own ("libmccasting.so"), opened the
// first time a video starts: GUPnP, libsoup and the libraries under them
// would otherwise load with the program, before its first window.
class CastingModule {
public:
    virtual ~CastingModule() = default;
    // A stack over the module's one facade. Main thread.
    virtual std::shared_ptr<CastStack> makeStack() = 0;
    // Serving and discovery end at once; never waits for a device. Main thread.
    virtual void stop() = 0;
};

// The facade's folders; its header needs no GUPnP.
using CastingModuleFolders = CGUpnp::Folders;

// The one function the module exports: its facade, made on the main thread.
#define MC_CASTING_MODULE_ENTRY "mc_casting_module_create"
using CastingModuleEntry = CastingModule* (*)(const CastingModuleFolders& folders);
