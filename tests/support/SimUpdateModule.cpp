#include "SimModule.h"

std::unique_ptr<SimModule> makeSimUpdateModule() { return nullptr; }
