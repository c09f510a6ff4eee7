/*
 * Defines lcLogging, the category that Qt's logging rules address as "mc.logging".
 */
#include "logging/LoggingLog.h"

Q_LOGGING_CATEGORY(lcLogging, "mc.logging")
