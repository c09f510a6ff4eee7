/*
 * Defines lcSearch, the category under which search messages are logged.
 */
#include "search/SearchLog.h"

Q_LOGGING_CATEGORY(lcSearch, "mediaclient.search")
