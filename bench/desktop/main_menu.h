// The game opened once in this process, in its window at the main menu.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "app/game_app.h"
#include "app/screens.h"
#include "platform/os/os.h"

namespace {

// The application object loads its texts and sounds from the current folder as it is built:
// the run folder, as in the game, before any static object is built.
__attribute__((constructor(103))) void RunFromTheRunFolder() {
  std::error_code ignored;
  std::filesystem::current_path(QUARVEND_GAME_DIR, ignored);
}

}  // namespace

inline void DrainMessages() {
  os::Message msg;
  while (os::PeekMessage(&msg, true)) {
    if (msg.message != os::WM_QUIT) os::DispatchMessage(msg);
  }
}

// Opens the game once in its window and goes to the main menu as a player does: a second
// of the logo, a key, a second of the title, a key, the menu. False when there is no display
// or no run folder.
inline bool MainMenuReady() {
  static const bool ready = [] {
    if (std::getenv("DISPLAY") == nullptr) return false;
    if (!std::filesystem::exists(QUARVEND_GAME_DIR "/interface")) return false;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    GameApp& app = Application;
    if (app.Open(nullptr) != 0 || app.device == nullptr) return false;
    if (!app.windowed && app.SwitchFullscreen() != 0) return false;
    app.StartGame();
    for (int step = 0; step < 2; ++step) {
      for (int i = 0; i < 60; ++i) {
        DrainMessages();
        app.StepFrame();
      }
      os::PostMessage(app.mainWindow, os::WM_KEYUP, os::VK_SPACE, 0);
    }
    DrainMessages();
    return CurrentScreen == ScreenMainMenu;
  }();
  return ready;
}
