#pragma once

// The kernel's P2P calls. No P2P network is reachable from this client, so
// they say so, and the download module takes its HTTP road instead.

namespace nelvar {

// False: the P2P module cannot start, there is no network of peers to join.
bool P2PStart(const char* clientQuery);
void P2PStop();
bool P2PAvailable();

}  // namespace nelvar
