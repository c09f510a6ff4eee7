#pragma once

#include <QString>

class ThemeManager;

// The custom alert: builds one message box, shows it modally on the main
// thread and answers the code that ended it: 1001 left button, 1000 right
// button, -1000 the title bar's close button. Alert type 1 shows the success
// icon, 2 the warning icon; an empty left title hides the left button.
int customAlert(const QString& messageText, const QString& informativeText, const QString& leftButtonText,
                const QString& rightButtonText, int alertType, bool showCloseButton = true);

// Registers customAlert as the foundation's alert presenter (AlertHook.h), so
// that code below the controls can show alerts. Boxes then take their colours
// from `theme` when one is given (not owned; it must outlive the alerts).
void registerCustomAlertPresenter(ThemeManager* theme = nullptr);
