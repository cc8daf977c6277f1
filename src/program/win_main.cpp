#include "app/game_app.h"

int WinMain(void* instance, void*, const char*, int) {
  // Without its texts or its fonts the game shows menus nobody can read or use.
  if (os::Failed(Application.CheckLanguageText())) return 1;
  if (os::Failed(Application.Open(instance))) return 0;
  if (os::Failed(Application.CheckFonts())) return 1;
  return Application.RunLoop();
}
