#pragma once

#include <QtGlobal>

// What the control bar reports: its button clicks and every volume change
// (0 to 100). The player window's side implements it.
class PlayerControllerDelegate {
public:
    virtual ~PlayerControllerDelegate() = default;
    virtual void setButtonClicked() = 0;
    virtual void playButtonClicked() = 0;
    virtual void nextSerieButtonClicked() = 0;
    virtual void downloadButtonClicked() = 0;
    virtual void maximizeButtonClicked() = 0;
    virtual void subtitleButtonClicked() = 0;
    virtual void expendScreenButtonClicked() = 0;
    virtual void seriesButtonClicked() = 0;
    virtual void bitStreamButtonClicked() = 0;
    virtual void handleChangedSoundValue(qint64 volume) = 0;
};
