#pragma once

#include "player/AdOverlayPort.h"

class PlayerWindowController;

// The advertisement's part of the control bar: the buttons an advertisement
// turns off and on. The overlay views themselves come with the overlays that
// draw them; until then they are left undrawn.
class ControlBarAdPort : public AdOverlayPort {
public:
    explicit ControlBarAdPort(PlayerWindowController& controller) : m_controller(controller) {}
    void setAdSensitiveButtonsEnabled(bool enabled) override;
    void setDownloadButtonEnabled(bool enabled) override;

private:
    PlayerWindowController& m_controller;
};
