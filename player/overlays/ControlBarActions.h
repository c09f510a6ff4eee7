/*
 * Receives the control bar's button clicks and volume changes through the PlayerControllerDelegate
 * interface, so the bar needs to know nothing of the window controller this object holds.
 */
#pragma once

#include "player/overlays/PlayerControllerDelegate.h"

class PlayerWindowController;

// What the control bar's buttons and volume do in the player window.
class ControlBarActions : public PlayerControllerDelegate {
public:
    explicit ControlBarActions(PlayerWindowController* controller) : m_controller(controller) {}

    void setButtonClicked() override;
    void playButtonClicked() override;
    void nextSerieButtonClicked() override;
    void downloadButtonClicked() override;
    void maximizeButtonClicked() override;
    void subtitleButtonClicked() override;
    void expendScreenButtonClicked() override;
    void seriesButtonClicked() override;
    void bitStreamButtonClicked() override;
    void handleChangedSoundValue(qint64 volume) override;

private:
    // Not owned: no destructor here deletes it, so it must outlive this object.
    PlayerWindowController* m_controller;
};
