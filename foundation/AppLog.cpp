/*
 * Defines the one "mc.app" logging category behind each lcApp message.
 */
#include "foundation/AppLog.h"

Q_LOGGING_CATEGORY(lcApp, "mc.app")
