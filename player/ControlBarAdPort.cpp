/*
 * Passes an advertisement's button switches on to the control bar of the controller's current
 * overlays.
 */
#include "player/ControlBarAdPort.h"

#include "player/PlayerWindowController.h"
#include "player/overlays/OverlayFrame.h"

void ControlBarAdPort::setAdSensitiveButtonsEnabled(bool enabled) {
    OverlayFrame* overlays = m_controller.overlays();
    // Without overlays the call is dropped, and nothing here keeps the state to apply it later.
    if (!overlays) return;
    overlays->controlBar()->setBitStreamButtonState(enabled);
    overlays->controlBar()->setSetButtonState(enabled);
    overlays->controlBar()->setExpendScreenButtonState(enabled);
}

void ControlBarAdPort::setDownloadButtonEnabled(bool enabled) {
    if (OverlayFrame* overlays = m_controller.overlays()) overlays->controlBar()->setDownloadButtonState(enabled);
}
