#include "SimModule.h"

std::unique_ptr<SimModule> makeSimPlayRecordModule() { return nullptr; }
