#pragma once

#include "mainwindow/HistoryPanel.h"

class FavouriteEngine;
class PlayRecordDBManager;
class PlayerController;

// The history and favourites panel's reach into the play-record store (read
// and written on workers), the favourites service, the player and the browser.
HistoryPanelSources makeHistoryPanelSources(PlayRecordDBManager* records, FavouriteEngine* favourites,
                                            PlayerController* player);
