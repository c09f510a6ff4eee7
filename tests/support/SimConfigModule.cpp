#include "SimModule.h"

std::unique_ptr<SimModule> makeSimConfigModule() { return nullptr; }
