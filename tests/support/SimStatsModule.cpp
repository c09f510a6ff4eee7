#include "SimModule.h"

std::unique_ptr<SimModule> makeSimStatsModule() { return nullptr; }
