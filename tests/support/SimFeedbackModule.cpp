#include "SimModule.h"

std::unique_ptr<SimModule> makeSimFeedbackModule() { return nullptr; }
