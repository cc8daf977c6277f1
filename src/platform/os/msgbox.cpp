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
  // A headless run must never wait for a click nobody can give.
  if (Startup() && !detail::HeadlessDisplay()) {
    Uint32 flags = icon == MessageBoxError     ? SDL_MESSAGEBOX_ERROR
                   : icon == MessageBoxWarning ? SDL_MESSAGEBOX_WARNING
                                               : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, title, text, nullptr) == 0) return;
  }
  std::fprintf(stderr, "%s: %s\n", title, text);
}

}  // namespace os
