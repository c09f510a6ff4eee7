/*
 * Defines the Qt logging category that filter rules address as "mc.mainwindow".
 */
#include "mainwindow/MainWindowLog.h"

Q_LOGGING_CATEGORY(lcMainWindow, "mc.mainwindow")
