/*
 * Answers the P2P calls with fixed refusals: starting logs and fails, and stopping does nothing.
 */
#include "engines/nelvar/NelvarP2P.h"

#include "engines/nelvar/NelvarLog.h"

namespace nelvar {

bool P2PStart(const char*) {
    NV_LOG(Info, "p2p", "no P2P network is reachable; downloads go over HTTP");
    return false;
}

void P2PStop() {}

bool P2PAvailable() { return false; }

}  // namespace nelvar
