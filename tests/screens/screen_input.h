// The mouse and messages a player gives a screen, and the close a screen asks for: for the
// fixtures of the screens and of the whole program alike.
#pragma once

#include <cstdint>

#include "app/game_app.h"
#include "app/screens.h"
#include "overlay/sprite.h"
#include "platform/os/os.h"

namespace screenstest {

struct ScreenInput {
  // The mouse over the middle of a slot's sprite, then the message to the screen.
  static void Send(std::int32_t slot, std::uint32_t message) {
    const Sprite* s = Application.sprites[slot];
    MouseX = (s->bounds.left + s->bounds.right) / 2;
    MouseY = (s->bounds.top + s->bounds.bottom) / 2;
    ScreenInputCallback(static_cast<std::int32_t>(message));
  }
  static void SendAt(std::int32_t x, std::int32_t y, std::uint32_t message) {
    MouseX = x;
    MouseY = y;
    ScreenInputCallback(static_cast<std::int32_t>(message));
  }
  static void Click(std::int32_t slot) {
    Send(slot, os::WM_LBUTTONDOWN);
    Send(slot, os::WM_LBUTTONUP);
  }
  // Whether a WM_CLOSE waits in the queue; the queue is emptied.
  static bool ClosePosted() {
    os::Message m;
    bool found = false;
    while (os::PeekMessage(&m, true))
      if (m.message == os::WM_CLOSE) found = true;
    return found;
  }
};

}  // namespace screenstest
