// Shared state of the os layer's window, message and dialog parts.
#pragma once

#include <SDL.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/native.h"
#include "platform/os/os.h"

namespace os {

struct DialogControlState {
  ControlKind kind = ControlKind::Label;
  std::string text;
  int group = 0;
  bool enabled = true;
  bool checked = false;
  int selection = -1;
  std::vector<std::string> items;
  std::vector<std::intptr_t> itemData;
};

struct DialogState {
  const DialogTemplate* dialogTemplate = nullptr;
  DialogProc proc = nullptr;
  std::map<int, DialogControlState> controls;
  bool ended = false;
  std::intptr_t result = 0;
};

struct Window {
  SDL_Window* sdl = nullptr;
  WindowProc proc = nullptr;
  std::uint32_t style = 0;
  bool destroyed = false;
  int clientWidth = 0, clientHeight = 0;
  bool fullscreenPresented = false;
  bool hidden = false;  // unmapped since the last SDL_WINDOWEVENT_HIDDEN
  PresentMapping mapping;
  bool hasMapping = false;
  std::unique_ptr<DialogState> dialog;
};

namespace detail {

// The one main window (null when none exists).
Window* MainWindow();
// Translates every pending native event into queued messages.
void PumpEvents();
// Converts window coordinates of `window` into its client (back-buffer) pixels.
Point WindowToClient(Window* window, int x, int y);
bool HeadlessDisplay();
// Every key and button counts as released again.
void ForgetKeyState();

// SIGINT and SIGTERM from now on only set the stop request (a second one ends the process).
void InstallStopSignals();
bool StopRequested();
// Whether the main window was already sent its WM_CLOSE for the request.
bool StopDelivered();
void MarkStopDelivered();
// For tests: forget a stop request already delivered.
void ClearStopRequest();
// Around a native message box: a stop ends the process that shows it.
void ShowingMessageBox(bool showing);

}  // namespace detail
}  // namespace os
