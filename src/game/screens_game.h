// Build functions of the game's screens (menus, loading, options, the lander
// game, credits and the text page).
#pragma once

void EnterMainMenu();
void EnterLoadingScreen();
void EnterOptionsScreen();
void EnterGameScreen();
void EnterCreditsScreen();
void EnterTextPageScreen();

// Switches the asset loader to the calling thread (the only mode the game uses).
void DisableLoaderThread();
