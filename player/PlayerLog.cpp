/*
 * Defines the logging category "mc.player" that the player's messages go to.
 */
#include "player/PlayerLog.h"

Q_LOGGING_CATEGORY(lcPlayer, "mc.player")
