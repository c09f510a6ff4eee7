/*
 * Defines the logging category "mc.history" that the history stores write to.
 */
#include "history/HistoryLog.h"

Q_LOGGING_CATEGORY(lcHistory, "mc.history")
