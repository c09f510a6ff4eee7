#pragma once

#include <QLoggingCategory>

// Foundation and application shell. Secrets (cookies, passwords, tokens) are never logged.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
