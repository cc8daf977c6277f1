// The game's window messages: they fill the input cells, feed the text entry and
// reach the screen's input callback.
#include "app/game_app.h"
#include "app/screens.h"
#include "overlay/text_entry.h"
#include "platform/os/os.h"

// Records input before the framework acts on it; each message then goes on to AppFramework, whose
// result is returned.
os::LResult GameApp::HandleMessage(os::Window* window, std::uint32_t message, os::WParam wParam,
                                   os::LParam lParam) {
  bool record = false;
  switch (message) {
    case os::WM_ACTIVATE:
      // The low half holds the activation state; the high half tells whether the window is
      // minimised and must not affect the test.
      if ((wParam & 0xFFFF) != os::WA_INACTIVE && !windowed) ReactivatedFlag = 1;
      break;
    case os::WM_KEYDOWN:
    case os::WM_KEYUP:
      // HandleTextEntryKey takes no arguments, so the cells must hold this key before it is
      // called.
      MessageParam = static_cast<std::uint32_t>(wParam);
      LastMessage = message;
      if (TextEntryActive) HandleTextEntryKey();
      record = true;
      break;
    case os::WM_LBUTTONDOWN: LeftButtonDown = 1; record = true; break;
    case os::WM_LBUTTONUP: LeftButtonDown = 0; record = true; break;
    case os::WM_RBUTTONDOWN: RightButtonDown = 1; record = true; break;
    case os::WM_RBUTTONUP: RightButtonDown = 0; record = true; break;
    case os::WM_MOUSEMOVE: record = true; break;
    default: break;
  }
  if (record) {
    MessageParam = static_cast<std::uint32_t>(wParam);
    LastMessage = message;
    // Comes before the callback so that it works with the current mouse position.
    TrackMouse();
    if (ScreenInputCallback != nullptr) ScreenInputCallback(static_cast<std::int32_t>(message));
  }
  return AppFramework::HandleMessage(window, message, wParam, lParam);
}
