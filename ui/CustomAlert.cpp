/*
 * Builds a MessageBox from the caller's values, shows it and returns its result; registration
 * routes alert requests from elsewhere through the same function.
 */
#include "ui/CustomAlert.h"

#include "foundation/AlertHook.h"
#include "ui/MessageBox.h"
#include "foundation/ThemeManager.h"

namespace {
// Read anew for each alert; while it is null, no theme is applied to the box.
ThemeManager* g_alertTheme = nullptr;
}

int customAlert(const QString& messageText, const QString& informativeText, const QString& leftButtonText,
                const QString& rightButtonText, int alertType, bool showCloseButton) {
    MessageBox box;
    if (g_alertTheme) box.applyTheme(*g_alertTheme);
    // The right button places itself by the left button's state: keep this order.
    box.setMessageText(messageText);
    box.setInformativeText(informativeText);
    box.setLeftButtonText(leftButtonText);
    box.setRightButtonText(rightButtonText);
    box.setMessageBoxStyle(alertType);
    box.setShowCloseButton(showCloseButton);
    return int(box.showWindow());
}

void registerCustomAlertPresenter(ThemeManager* theme) {
    // Registering again replaces the theme, and registering without one clears it.
    g_alertTheme = theme;
    setAlertPresenter([](const AlertRequest& r) {
        return customAlert(r.messageText, r.informativeText, r.leftButtonText, r.rightButtonText, r.alertType,
                           r.showCloseButton);
    });
}
