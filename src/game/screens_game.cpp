#include "game/screens_game.h"

void EnterGameScreen() {}
