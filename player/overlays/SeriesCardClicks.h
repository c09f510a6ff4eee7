#pragma once

#include "foundation/KVideo.h"

#include <QObject>

class PlayerWindowController;

// A click on a card of the episode strip: the strip closes and, unless it is
// the episode playing, that video plays in the same window with the list
// kept.
class SeriesCardClicks : public QObject {
    Q_OBJECT
public:
    explicit SeriesCardClicks(PlayerWindowController* controller, QObject* parent = nullptr);
    ~SeriesCardClicks() override;

    void seriesCardClicked(const KVideoPtr& video);

private:
    PlayerWindowController* m_controller;
};
