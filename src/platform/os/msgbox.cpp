#include <cstdio>

#include "platform/os/internal.h"

namespace os {
namespace {
MessageBoxHook g_hook = nullptr;
}

void SetMessageBoxHook(MessageBoxHook hook) { g_hook = hook; }

void ShowMessageBox(const char* text, const char* title, MessageBoxIcon icon) {
  if (text == nullptr) text = "";
  if (title == nullptr) title = "";
  if (g_hook != nullptr) {
    g_hook(text, title, icon);
    return;
  }
  // A headless run must never wait for a click nobody can give, nor a stopping one.
  if (Startup() && !detail::HeadlessDisplay() && !detail::StopRequested()) {
    Uint32 flags = icon == MessageBoxError     ? SDL_MESSAGEBOX_ERROR
                   : icon == MessageBoxWarning ? SDL_MESSAGEBOX_WARNING
                                               : SDL_MESSAGEBOX_INFORMATION;
    // Owned by the main window, so that the window manager keeps it above that window, also
    // in full screen, and gives it the focus.
    Window* main = detail::MainWindow();
    SDL_Window* owner = main != nullptr && !main->destroyed ? main->sdl : nullptr;
    // SDL shows the box from a process of its own; a stop signal ends that process.
    detail::ShowingMessageBox(true);
    const bool shown = SDL_ShowSimpleMessageBox(flags, title, text, owner) == 0;
    detail::ShowingMessageBox(false);
    if (shown && !detail::StopRequested()) return;
  }
  std::fprintf(stderr, "%s: %s\n", title, text);
}

}  // namespace os
