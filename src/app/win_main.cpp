/*
 * Runs the application loop once opening succeeds, otherwise returns 0.
 */
#include "app/game_app.h"

int WinMain(void* instance, void*, const char*, int) {
  if (os::Failed(Application.Open(instance))) return 0;
  return Application.RunLoop();
}
