// The screens GoToScreen can build, by identifier.
#include "app/screens.h"
#include "game/screens_game.h"
#include "scene/logo_screen.h"

// Each row pairs a screen identifier with the function that enters that screen. The explicit
// extern gives these const objects external linkage, which C++ would otherwise deny them.
extern const ScreenBuild ScreenBuilds[] = {
    {ScreenLogo, EnterLogoScreen},         {ScreenMainMenu, EnterMainMenu},
    {ScreenLoading, EnterLoadingScreen},   {ScreenOptions, EnterOptionsScreen},
    {ScreenGame, EnterGameScreen},         {ScreenCredits, EnterCreditsScreen},
    {ScreenTextPage, EnterTextPageScreen},
};
extern const int ScreenBuildCount = sizeof ScreenBuilds / sizeof ScreenBuilds[0];
