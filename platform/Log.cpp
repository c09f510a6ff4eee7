/*
 * Defines the logging category that the header declares for other code.
 */
#include "platform/Log.h"

Q_LOGGING_CATEGORY(lcPlatform, "mc.platform")
