// Access to the native window for the rest of the platform layer (graphics, dialogs).
// Not for the program's own code.
#pragma once

#include <SDL.h>

#include "platform/os/types.h"

namespace os {

SDL_Window* NativeWindow(Window* window);

// A hidden OpenGL window made before the main window (the graphics driver probe). The
// main window takes it over instead of opening a second one; whoever takes it owns it.
void OfferSpareWindow(SDL_Window* window);
// The spare when nothing took it yet, else null.
SDL_Window* ReclaimSpareWindow();

// How the graphics layer shows its back buffer in the window: the back-buffer size and the
// rectangle of the drawable (in drawable pixels) it is scaled into. The cursor position in
// full screen is mapped back through it.
struct PresentMapping {
  int backBufferWidth = 0, backBufferHeight = 0;
  int drawableWidth = 0, drawableHeight = 0;
  int destX = 0, destY = 0, destWidth = 0, destHeight = 0;
};
void SetPresentMapping(Window* window, const PresentMapping& mapping);
PresentMapping GetPresentMapping(Window* window);

// Whether the window is currently shown as a desktop-size full-screen window.
bool IsFullscreenPresented(Window* window);
// Applies the stored style word: framed window at its placement, or desktop full screen.
// The graphics layer calls this at device creation and reset.
void ApplyWindowStyleNow(Window* window);

// Mesa's software rasteriser runs a thread per core unless LP_NUM_THREADS says otherwise; at
// this program's frame sizes two keep the frame rate and the rest only add hand-off work. A
// value the user set is kept. Set once, before the program's static objects are built.
void LimitSoftwareRasteriserThreads();

}  // namespace os
