/*
 * Keeps the program's windows on top of SDL: it starts the video subsystem, creates and destroys
 * windows, and converts between outer, client, screen and back-buffer coordinates.
 * CreateMainWindow and GetDesktopRect call Startup themselves, which does nothing once it has
 * succeeded. A window's style is only a stored number until ApplyWindowStyleNow turns it into
 * fullscreen or windowed display. Destroyed windows keep their record but lose their SDL window,
 * so most functions check both before calling SDL.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/os/internal.h"

namespace os {
namespace {

// Still points at the record after DestroyWindow; its sdl is null by then, which Borders answers
// with zeros.
Window* g_main = nullptr;
bool g_started = false;
std::string g_startupFailure;

bool IsHeadlessDriver(const char* name) {
  return std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0 ||
         std::strcmp(name, "evdev") == 0;
}

// The drivers of a real display, in SDL's order of preference.
std::string DisplayDrivers() {
  std::string list;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (name == nullptr || IsHeadlessDriver(name)) continue;
    // With nowhere to look, the Wayland library complains on standard error.
    if (std::strcmp(name, "wayland") == 0 && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("XDG_RUNTIME_DIR") == nullptr) {
      continue;
    }
    // Builds a comma-separated list such as "wayland,x11", which SDL tries from left to right.
    if (!list.empty()) list += ',';
    list += name;
  }
  return list;
}

// Borrows the pixels: the array passed to RegisterIcon must stay valid for as long as a window may
// still be created with that icon.
struct IconImage {
  const std::uint32_t* pixels;
  int width, height;
};
// Built on first use, so an icon can be registered from another file's static initialiser,
// whatever the order those run in.
std::map<int, IconImage>& Icons() {
  static std::map<int, IconImage> icons;
  return icons;
}

void SetIcon(SDL_Window* sdl, int iconId) {
  auto it = Icons().find(iconId);
  if (it == Icons().end()) return;
  const IconImage& icon = it->second;
  // The surface wraps the registered pixels without copying them; a row is width * 4 bytes, so 128
  // for a 32-pixel icon. SDL makes its own copy for the window, and freeing the surface leaves the
  // pixels alone.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint32_t*>(icon.pixels), icon.width, icon.height, 32, icon.width * 4,
      SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(sdl, surface);
  SDL_FreeSurface(surface);
}

// Size of the frame around the client area; zero where no window manager draws one.
Rect Borders(SDL_Window* sdl) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (sdl == nullptr || SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right) != 0) {
    return {};
  }
  // These are thicknesses, not coordinates, reordered from SDL's top, left, bottom, right into
  // Rect's order.
  return {left, top, right, bottom};
}

}  // namespace

namespace detail {

Window* MainWindow() { return g_main; }

// Also true while no video driver is running, as before Startup.
bool HeadlessDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver == nullptr || IsHeadlessDriver(driver);
}

Point WindowToClient(Window* window, int x, int y) {
  // Without a usable mapping the point is returned as it came; the size check below also keeps the
  // divisions from dividing by zero.
  if (window == nullptr || window->sdl == nullptr || !window->hasMapping) return {x, y};
  const PresentMapping& m = window->mapping;
  if (m.destWidth <= 0 || m.destHeight <= 0) return {x, y};
  int w = 0, h = 0;
  SDL_GetWindowSize(window->sdl, &w, &h);
  // Window coordinates to drawable pixels (they differ on high-density displays), then
  // through the letterbox back to back-buffer pixels.
  const double dx = w > 0 ? static_cast<double>(x) * m.drawableWidth / w : x;
  const double dy = h > 0 ? static_cast<double>(y) * m.drawableHeight / h : y;
  // Example: a 1000x600 window with a drawable of the same size shows a 640x480 back buffer 800
  // wide at destX 100. Then x = 500 gives (500 - 100) * 640 / 800 = 320, the middle. A point on
  // the bars comes out negative or past the buffer's edge, as nothing is clamped here.
  const double bx = (dx - m.destX) * m.backBufferWidth / m.destWidth;
  const double by = (dy - m.destY) * m.backBufferHeight / m.destHeight;
  return {static_cast<std::int32_t>(bx), static_cast<std::int32_t>(by)};
}

}  // namespace detail

// The final 0 keeps a value the user has already set.
void LimitSoftwareRasteriserThreads() { setenv("LP_NUM_THREADS", "2", 0); }

namespace {

// Runs before the static objects of the program are built, so before any thread exists
// that could read the environment while it changes.
__attribute__((constructor(101))) void SetProcessEnvironment() { LimitSoftwareRasteriserThreads(); }

}  // namespace

bool Startup() {
  // A failed attempt leaves g_started false, so a later call tries again from the top.
  if (g_started) return true;
  detail::InstallStopSignals();
  // Keeps SDL from putting its own SIGINT and SIGTERM handlers in place of those just installed.
  // Like the driver hint below, it has to be set before SDL_Init.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The headless drivers only when asked for by name: otherwise the game would run on no
  // window at all.
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked == nullptr || *asked == 0) {
    const std::string drivers = DisplayDrivers();
    if (drivers.empty()) {
      g_startupFailure = "this SDL has no driver for a real display";
      return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  // No SDL timers: their subsystem would only add a thread.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    // Copied at once, because later SDL calls may overwrite the error text.
    g_startupFailure = SDL_GetError();
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
      g_startupFailure += " (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    }
    std::string line = "os: no video: " + g_startupFailure + "\n";
    DebugOutput(line.c_str());
    return false;
  }
  // Drops the reason left by an earlier failed attempt.
  g_startupFailure.clear();
  g_started = true;
  return true;
}

std::string StartupFailure() { return g_startupFailure; }

void Shutdown() {
  if (!g_started) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  g_started = false;
}

void RegisterIcon(int iconId, const std::uint32_t* pixels, int width, int height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  // Registering an id again replaces its image, but windows already created keep the icon they
  // were given.
  Icons()[iconId] = IconImage{pixels, width, height};
}

namespace {
SDL_Window* g_spare = nullptr;
}  // namespace

void OfferSpareWindow(SDL_Window* window) { g_spare = window; }

SDL_Window* ReclaimSpareWindow() {
  SDL_Window* w = g_spare;
  // The slot is emptied so that the same window cannot be handed out twice.
  g_spare = nullptr;
  return w;
}

Window* CreateMainWindow(const char* title, std::uint32_t style, int clientWidth,
                         int clientHeight, WindowProc proc, int iconId) {
  if (!Startup() || clientWidth <= 0 || clientHeight <= 0) return nullptr;
  // A spare window is reused before a new one is made. Only its title, size, position and
  // visibility are set again; the flags it was created with stay.
  SDL_Window* sdl = ReclaimSpareWindow();
  if (sdl != nullptr) {
    SDL_SetWindowTitle(sdl, title ? title : "");
    SDL_SetWindowSize(sdl, clientWidth, clientHeight);
    SDL_SetWindowPosition(sdl, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_ShowWindow(sdl);
  } else {
    sdl = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                           clientWidth, clientHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  }
  if (sdl == nullptr) {
    std::string line = std::string("os: CreateMainWindow: ") + SDL_GetError() + "\n";
    DebugOutput(line.c_str());
    return nullptr;
  }
  SDL_SetWindowMinimumSize(sdl, 100, 100);
  SetIcon(sdl, iconId);
  auto* w = new Window;
  w->sdl = sdl;
  w->proc = proc;
  w->style = style;
  // Remembered as the windowed size, which ApplyWindowStyleNow restores on leaving fullscreen.
  w->clientWidth = clientWidth;
  w->clientHeight = clientHeight;
  g_main = w;
  return w;
}

void DestroyWindow(Window* window) {
  // A second call does nothing, so the SDL window is destroyed once and the record is retired
  // once.
  if (window == nullptr || window->destroyed) return;
  window->destroyed = true;
  if (window->sdl != nullptr) {
    SDL_DestroyWindow(window->sdl);
    window->sdl = nullptr;
  }
  // The record stays allocated, held here for the rest of the run: messages already
  // queued for it are dropped on dispatch, and IsWindow may still be asked about it.
  static auto* retired = new std::vector<Window*>;
  retired->push_back(window);
}

bool IsWindow(Window* window) { return window != nullptr && !window->destroyed; }

std::uint32_t GetWindowStyle(Window* window) { return window ? window->style : 0; }

void SetWindowStyle(Window* window, std::uint32_t style) {
  // Nothing changes on screen until ApplyWindowStyleNow reads the new style.
  if (window != nullptr) window->style = style;
}

Rect GetDesktopRect() {
  SDL_Rect r;
  // May start SDL as a side effect. Only the first display counts, and if SDL or its bounds are
  // unavailable the answer is 1024x768.
  if (Startup() && SDL_GetNumVideoDisplays() > 0 && SDL_GetDisplayBounds(0, &r) == 0 && r.w > 0 &&
      r.h > 0) {
    return {r.x, r.y, r.x + r.w, r.y + r.h};
  }
  return {0, 0, 1024, 768};
}

Rect GetWindowRect(Window* window) {
  if (!IsWindow(window) || window->sdl == nullptr) return {};
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window->sdl, &x, &y);
  SDL_GetWindowSize(window->sdl, &w, &h);
  const Rect b = Borders(window->sdl);
  // SDL reports the client area, so the frame is added around it. A 640x480 client at (100, 130)
  // with borders of 1, and 30 on top, gives {99, 100, 741, 611}.
  return {x - b.left, y - b.top, x + w + b.right, y + h + b.bottom};
}

Rect GetClientRect(Window* window) {
  if (!IsWindow(window) || window->sdl == nullptr) return {};
  int w = 0, h = 0;
  SDL_GetWindowSize(window->sdl, &w, &h);
  return {0, 0, w, h};
}

Rect AdjustWindowRect(const Rect& client, std::uint32_t style) {
  Rect b{};
  // The frame is measured on the main window; before one exists, or without the full WS_CAPTION
  // mask, the rectangle comes back unchanged.
  if ((style & WS_CAPTION) == WS_CAPTION && g_main != nullptr) b = Borders(g_main->sdl);
  return {client.left - b.left, client.top - b.top, client.right + b.right,
          client.bottom + b.bottom};
}

void PlaceWindow(Window* window, const Rect& outer, bool show) {
  if (!IsWindow(window) || window->sdl == nullptr) return;
  const Rect b = Borders(window->sdl);
  // The reverse of GetWindowRect: {99, 100, 741, 611} with the same borders gives back 640x480 at
  // (100, 130).
  const int w = (outer.right - outer.left) - b.left - b.right;
  const int h = (outer.bottom - outer.top) - b.top - b.bottom;
  // While fullscreen, neither the window nor the remembered windowed size is touched.
  if (!window->fullscreenPresented) {
    if (w > 0 && h > 0) {
      SDL_SetWindowSize(window->sdl, w, h);
      window->clientWidth = w;
      window->clientHeight = h;
    }
    SDL_SetWindowPosition(window->sdl, outer.left + b.left, outer.top + b.top);
  }
  if (show) SDL_ShowWindow(window->sdl);
}

bool IsMinimised(Window* window) {
  return IsWindow(window) && window->sdl != nullptr &&
         (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

void SetWindowTitle(Window* window, const char* title) {
  if (IsWindow(window) && window->sdl != nullptr) SDL_SetWindowTitle(window->sdl, title ? title : "");
}

Point ScreenToClient(Window* window, Point p) {
  if (!IsWindow(window) || window->sdl == nullptr) return p;
  int x = 0, y = 0;
  SDL_GetWindowPosition(window->sdl, &x, &y);
  // Subtracting the window's origin gives window coordinates; WindowToClient then takes them to
  // back-buffer pixels if a mapping is set.
  return detail::WindowToClient(window, p.x - x, p.y - y);
}

Point ClientToScreen(Window* window, Point p) {
  if (!IsWindow(window) || window->sdl == nullptr) return p;
  int x = 0, y = 0;
  SDL_GetWindowPosition(window->sdl, &x, &y);
  return {p.x + x, p.y + y};
}

// ---- native.h ----

SDL_Window* NativeWindow(Window* window) { return IsWindow(window) ? window->sdl : nullptr; }

void SetPresentMapping(Window* window, const PresentMapping& mapping) {
  if (window == nullptr) return;
  window->mapping = mapping;
  // An empty destination counts as no mapping, so points then pass through WindowToClient
  // unchanged.
  window->hasMapping = mapping.destWidth > 0 && mapping.destHeight > 0;
}

PresentMapping GetPresentMapping(Window* window) {
  return window ? window->mapping : PresentMapping{};
}

bool IsFullscreenPresented(Window* window) { return window && window->fullscreenPresented; }

void ApplyWindowStyleNow(Window* window) {
  if (!IsWindow(window) || window->sdl == nullptr) return;
  // A style without the full caption mask means fullscreen; the next line skips SDL when the
  // window is already in that state.
  const bool wantFullscreen = (window->style & WS_CAPTION) != WS_CAPTION;
  if (wantFullscreen == window->fullscreenPresented) return;
  if (wantFullscreen) {
    // This mode covers the desktop at its current resolution instead of switching the display
    // mode.
    SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window->sdl, 0);
    SDL_SetWindowSize(window->sdl, window->clientWidth, window->clientHeight);
  }
  window->fullscreenPresented = wantFullscreen;
}

}  // namespace os
