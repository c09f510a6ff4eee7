#include "SimModule.h"

std::unique_ptr<SimModule> makeSimCrashModule() { return nullptr; }
