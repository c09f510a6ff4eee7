#include "SimModule.h"

std::unique_ptr<SimModule> makeSimVarietyModule() { return nullptr; }
