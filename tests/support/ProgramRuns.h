#pragma once

// Several runs of the whole program in one test process: what a run leaves
// for the whole process (flags, the settings file's folder, the engine
// module, objects the launch makes) is put back, so the next run starts as a
// fresh process would, in its own home and against its own simulator.
// Header only: the test binaries that launch the program link all it names.
#include "engines/krelsdk/KrelPlayer.h"
#include "foundation/AppGlobals.h"
#include "foundation/DataStorage.h"
#include "foundation/KWIdentifier.h"
#include "foundation/ServiceConfig.h"
#include "foundation/UsageLogEvents.h"
#include "history/LocalVideoAccessor.h"
#include "logging/KWLog.h"

// Before a run, once the home and the simulator's hosts file are in place.
inline void beginProgramRun() {
    isMainPageLoaded = false;
    isOpenedWithFile = false;
    isPlayerWindowActive = false;
    // Signed out, as a fresh process starts: an earlier run's user is not this one's.
    isSignedIn = false;
    setCurrentUser(nullptr);
    // The settings file of this home, not of the first run's.
    DataStorage::sharedInstance().setSaveFolderPath(DataStorage::defaultPath());
    DataStorage::sharedInstance().initPlist();
    // An engine module an earlier run left started would keep that home's folders.
    KrelPlayer::UninitializeRavloPlayerModule();
    KrelPlayer::uninitialP2P();
    // The start-up keeps a video information host an earlier run set; this run's simulator is another.
    KrelPlayer::setVideoInfoHost(QString());
    // This home's hosts file: the service addresses are read once and kept.
    ServiceConfig::instance().reload();
}

// After a run's shutdown: what its launch made for the whole process goes.
inline void endProgramRun() {
    isMainPageLoaded = false;
    isOpenedWithFile = false;
    usageLogEvents = nullptr;
    delete usageLogger;
    usageLogger = nullptr;
    delete localVideoAccessor;
    localVideoAccessor = nullptr;
    delete appIdentity;
    appIdentity = nullptr;
}
