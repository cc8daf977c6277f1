#include "app/game_app.h"

// Exit codes: 0 for an ordinary end (also after a stop signal), 1 when the game could not
// start or a fatal error ended it; its box said which.
int WinMain(void* instance, void*, const char*, int) {
  // Without its texts, its fonts or its quad mesh the game shows screens nobody can read
  // or use.
  if (os::Failed(Application.CheckLanguageText())) return 1;
  if (os::Failed(Application.Open(instance))) return 1;
  if (os::Failed(Application.CheckFonts()) || os::Failed(Application.CheckQuadMesh())) return 1;
  const int code = Application.RunLoop();
  return Application.failureShown != 0 ? 1 : code;
}
