#include "game/screens_game.h"

void EnterMainMenu() {}
void EnterLoadingScreen() {}
void EnterOptionsScreen() {}
void EnterGameScreen() {}
void EnterCreditsScreen() {}
void EnterTextPageScreen() {}

void DisableLoaderThread() {}
