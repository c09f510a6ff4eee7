#pragma once

#include <QLoggingCategory>

// One category per layer. Secrets (cookies, passwords, tokens) are never logged.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
