#include "game/screens_game.h"

