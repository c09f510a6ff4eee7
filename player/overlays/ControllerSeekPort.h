/*
 * Binds the abstract SeekPort to PlayerWindowController, so code written against SeekPort can
 * drive the player without including the controller.
 */
#pragma once

#include "player/overlays/SeekPort.h"

class PlayerWindowController;

// The slider's seeks as the player window controller carries them out.
class ControllerSeekPort : public SeekPort {
public:
    explicit ControllerSeekPort(PlayerWindowController* controller) : m_controller(controller) {}

    bool seekTo(qint64 ms, int source) override;
    void step(bool forward) override;
    qint64 tryAndSeeEnd() const override;
    void showBuyVipView(const QString& reason) override;
    qint64 currentPosition() const override;
    bool isPaused() const override;
    bool isCasting() const override;
    void resume() override;
    void startProgress() override;
    void stopProgress() override;
    void sliderDragged() override;

private:
    // Borrowed, not owned: it must be non-null and stay alive as long as calls come in.
    PlayerWindowController* m_controller;
};
