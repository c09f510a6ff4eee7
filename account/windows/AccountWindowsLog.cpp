#include "account/windows/AccountWindowsLog.h"

Q_LOGGING_CATEGORY(lcAccountWindows, "mc.account.windows")
