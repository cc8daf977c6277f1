/*
 * Turns SDL events into Windows-style messages for the one main window and runs the queue the
 * program's loop reads. PumpEvents translates the pending native events, PeekMessage and
 * WaitMessage hand the results out, and DispatchMessage calls the window procedure; SendMessage
 * calls it directly. The translators also keep a key table and the last pointer position, which
 * the state queries and cursor functions use. That state is as fresh as the last pump, so a
 * program that polls keys must keep reading messages.
 */
#include <cstring>
#include <vector>

#include "platform/os/internal.h"

namespace os {
namespace {

// Function-local so that calls made during static construction find it ready.
std::deque<Message>& TheQueue() {
  static std::deque<Message> queue;
  return queue;
}
// Kept apart from the queue, so that WM_QUIT comes out only after the queued messages are gone.
bool g_quitPosted = false;
int g_quitCode = 0;

// Key state as of the last translated event, by virtual-key code.
bool g_keyDown[256] = {};
// SDL's modifier state has no Insert lock, so it is tracked from the key presses.
bool g_insertToggled = false;
// Last pointer position in window coordinates of the main window.
int g_mouseX = 0, g_mouseY = 0;

// Maps an SDL key to its virtual-key code, or 0 for keys without one. Letters and digits use their
// ASCII capitals and digits ('c' gives 'C'), and F5 is VK_F1 + 4.
std::uint8_t MapKey(const SDL_Keysym& key) {
  const SDL_Keycode k = key.sym;
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<std::uint8_t>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<std::uint8_t>('0' + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<std::uint8_t>(VK_F1 + (k - SDLK_F1));
  // The keypad goes by scan code, so its digits map to the numpad codes whatever Num Lock says.
  switch (key.scancode) {
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_1: return VK_NUMPAD0 + 1;
    case SDL_SCANCODE_KP_2: return VK_NUMPAD0 + 2;
    case SDL_SCANCODE_KP_3: return VK_NUMPAD0 + 3;
    case SDL_SCANCODE_KP_4: return VK_NUMPAD0 + 4;
    case SDL_SCANCODE_KP_5: return VK_NUMPAD0 + 5;
    case SDL_SCANCODE_KP_6: return VK_NUMPAD0 + 6;
    case SDL_SCANCODE_KP_7: return VK_NUMPAD0 + 7;
    case SDL_SCANCODE_KP_8: return VK_NUMPAD0 + 8;
    case SDL_SCANCODE_KP_9: return VK_NUMPAD0 + 9;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    default: break;
  }
  switch (k) {
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
  }
}

// Side-specific codes, kept beside the generic ones for IsKeyDownNow.
std::uint8_t SideKey(SDL_Keycode k) {
  switch (k) {
    case SDLK_LSHIFT: return VK_LSHIFT;
    case SDLK_RSHIFT: return VK_RSHIFT;
    case SDLK_LCTRL: return VK_LCONTROL;
    case SDLK_RCTRL: return VK_RCONTROL;
    case SDLK_LALT: return VK_LMENU;
    case SDLK_RALT: return VK_RMENU;
    default: return 0;
  }
}

// Folds left and right keys into one bit each; TranslateAccelerator compares the result for
// equality.
std::uint8_t Modifiers(Uint16 mod) {
  std::uint8_t m = 0;
  if (mod & KMOD_SHIFT) m |= AccelShift;
  if (mod & KMOD_CTRL) m |= AccelControl;
  if (mod & KMOD_ALT) m |= AccelAlt;
  return m;
}

// Reads the key table, so a button's new state must be stored before this is called for its
// message.
std::uint32_t MouseFlags() {
  std::uint32_t f = 0;
  if (g_keyDown[VK_LBUTTON]) f |= MK_LBUTTON;
  if (g_keyDown[VK_RBUTTON]) f |= MK_RBUTTON;
  if (g_keyDown[VK_MBUTTON]) f |= MK_MBUTTON;
  if (g_keyDown[VK_SHIFT]) f |= MK_SHIFT;
  if (g_keyDown[VK_CONTROL]) f |= MK_CONTROL;
  return f;
}

void Queue(Window* w, std::uint32_t message, WParam wParam, LParam lParam,
           std::uint8_t modifiers = 0) {
  Message m;
  m.window = w;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = MillisecondsNow();
  // Modifiers are stored as they were at the event; by the time the message is read the keys may
  // have changed.
  m.keyModifiers = modifiers;
  TheQueue().push_back(m);
}

// The main window if the event is meant for it, else null. Id 0 skips the comparison and takes
// whatever main window is alive.
Window* TargetOf(Uint32 windowId) {
  Window* main = detail::MainWindow();
  if (main == nullptr || main->destroyed || main->sdl == nullptr) return nullptr;
  if (windowId != 0 && SDL_GetWindowID(main->sdl) != windowId) return nullptr;
  return main;
}

void TranslateKey(const SDL_KeyboardEvent& e) {
  Window* w = TargetOf(e.windowID);
  const std::uint8_t vk = MapKey(e.keysym);
  const bool down = e.type == SDL_KEYDOWN;
  const bool wasDown = vk != 0 && g_keyDown[vk];
  // The state is updated before the target check, so a key-up meant for no window of ours still
  // releases the key.
  if (vk != 0) g_keyDown[vk] = down;
  if (std::uint8_t side = SideKey(e.keysym.sym)) g_keyDown[side] = down;
  // Auto-repeat is ignored, or holding Insert would flip the state over and over.
  if (down && vk == VK_INSERT && !e.repeat) g_insertToggled = !g_insertToggled;
  if (w == nullptr || vk == 0) return;

  // The key itself is tested as well, because on its own release the modifier bits may no longer
  // include Alt.
  const bool alt = (e.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
  // F10 is a system key without Alt, so it does not set the context bit below.
  const bool system = alt || vk == VK_F10;
  std::uint32_t message;
  if (down) {
    message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
  } else {
    message = system ? WM_SYSKEYUP : WM_KEYUP;
  }
  // Repeat count 1, scan code, context (Alt) bit 29, previous state bit 30, transition 31.
  std::uint32_t l = 1u | ((static_cast<std::uint32_t>(e.keysym.scancode) & 0xFFu) << 16);
  if (alt) l |= 1u << 29;
  // Example: the A key has SDL scan code 4, so its first press gives 0x00040001 and its release
  // 0xC0040001.
  if (!down || wasDown || e.repeat) l |= 1u << 30;
  if (!down) l |= 1u << 31;
  // Goes through a signed 32-bit value, so that a release stays negative if LParam is wider.
  Queue(w, message, vk, static_cast<LParam>(static_cast<std::int32_t>(l)),
        Modifiers(e.keysym.mod));
}

void TranslateText(const SDL_TextInputEvent& e) {
  Window* w = TargetOf(e.windowID);
  if (w == nullptr) return;
  // UTF-8 to code points; those that fit a byte become characters.
  const unsigned char* s = reinterpret_cast<const unsigned char*>(e.text);
  // Example: the bytes C3 A9 leave 3 from the lead byte, then (3 << 6) | 0x29 = 0xE9, one
  // character. The euro sign decodes to 0x20AC, does not fit a byte and is dropped.
  while (*s) {
    std::uint32_t cp = *s;
    int extra = 0;
    if (cp >= 0xF0) { cp &= 0x07; extra = 3; }
    else if (cp >= 0xE0) { cp &= 0x0F; extra = 2; }
    else if (cp >= 0xC0) { cp &= 0x1F; extra = 1; }
    ++s;
    // Stops at any byte that is not a continuation, the terminating zero included, so a cut-off
    // sequence is not read past its end.
    for (int i = 0; i < extra && (*s & 0xC0) == 0x80; ++i, ++s) cp = (cp << 6) | (*s & 0x3F);
    // Control characters are left out here; TranslateMessage makes those for Enter, Backspace,
    // Escape and Tab.
    if (cp >= 32 && cp < 256 && cp != 127) {
      Queue(w, (g_keyDown[VK_MENU] ? WM_SYSCHAR : WM_CHAR), cp, 1);
    }
  }
}

void TranslateMotion(const SDL_MouseMotionEvent& e) {
  Window* w = TargetOf(e.windowID);
  // Saved in window coordinates; GetCursorPos converts when asked.
  g_mouseX = e.x;
  g_mouseY = e.y;
  if (w == nullptr) return;
  const Point c = detail::WindowToClient(w, e.x, e.y);
  // Queued ahead of the move, so the window procedure can choose the cursor first.
  Queue(w, WM_SETCURSOR, reinterpret_cast<WParam>(w),
        MakeLParam(HTCLIENT, static_cast<std::int32_t>(WM_MOUSEMOVE)));
  Queue(w, WM_MOUSEMOVE, MouseFlags(), MakeLParam(c.x, c.y));
}

void TranslateButton(const SDL_MouseButtonEvent& e) {
  Window* w = TargetOf(e.windowID);
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  std::uint8_t vk = 0;
  std::uint32_t message = 0;
  switch (e.button) {
    case SDL_BUTTON_LEFT:
      vk = VK_LBUTTON;
      message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      break;
    case SDL_BUTTON_RIGHT:
      vk = VK_RBUTTON;
      message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      break;
    case SDL_BUTTON_MIDDLE:
      vk = VK_MBUTTON;
      message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      break;
    default:
      // Other buttons have no message here and leave the stored state untouched.
      return;
  }
  // Before MouseFlags, so a press includes its own button in the flags and a release does not.
  g_keyDown[vk] = down;
  g_mouseX = e.x;
  g_mouseY = e.y;
  if (w == nullptr) return;
  const Point c = detail::WindowToClient(w, e.x, e.y);
  Queue(w, message, MouseFlags(), MakeLParam(c.x, c.y));
}

// Returns true only for a close, which PumpEvents uses to skip the SDL_QUIT that goes with it.
bool TranslateWindowEvent(const SDL_WindowEvent& e) {
  Window* w = TargetOf(e.windowID);
  if (w == nullptr) return false;
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Queue(w, WM_ACTIVATE, WA_ACTIVE, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Keys released while away never send their key-ups.
      for (bool& k : g_keyDown) k = false;
      Queue(w, WM_ACTIVATE, WA_INACTIVE, 0);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      Queue(w, WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: {
      int cw = 0, ch = 0;
      SDL_GetWindowSize(w->sdl, &cw, &ch);
      // Maximizing is reported as SIZE_RESTORED too; the program learns the new size from lParam.
      Queue(w, WM_SIZE, SIZE_RESTORED, MakeLParam(cw, ch));
      break;
    }
    case SDL_WINDOWEVENT_HIDDEN:
      w->hidden = true;
      Queue(w, WM_SIZE, SIZE_MAXHIDE, 0);
      break;
    case SDL_WINDOWEVENT_SHOWN:
      // Window managers that unmap windows on other desktops show them again without a
      // restore; without this the program would stay inactive.
      if (w->hidden) {
        w->hidden = false;
        int cw = 0, ch = 0;
        SDL_GetWindowSize(w->sdl, &cw, &ch);
        Queue(w, WM_SIZE, SIZE_MAXSHOW, MakeLParam(cw, ch));
      }
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      Queue(w, WM_PAINT, 0, 0);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Queue(w, WM_CLOSE, 0, 0);
      return true;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // Only a size the window manager imposed on the framed window counts as a user
      // resize; our own switches to and from full screen do not.
      if (!w->fullscreenPresented && (e.data1 != w->clientWidth || e.data2 != w->clientHeight)) {
        // Stored before the messages go out, so another event with the same size is not reported
        // again.
        w->clientWidth = e.data1;
        w->clientHeight = e.data2;
        Queue(w, WM_ENTERSIZEMOVE, 0, 0);
        Queue(w, WM_EXITSIZEMOVE, 0, 0);
      }
      break;
    default:
      break;
  }
  return false;
}

}  // namespace

namespace detail {

// Drains the SDL queue without blocking; does nothing when Startup fails.
void PumpEvents() {
  if (!Startup()) return;
  SDL_Event e;
  bool closeSeen = false;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        TranslateKey(e.key);
        break;
      case SDL_TEXTINPUT:
        TranslateText(e.text);
        break;
      case SDL_MOUSEMOTION:
        TranslateMotion(e.motion);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        TranslateButton(e.button);
        break;
      case SDL_WINDOWEVENT:
        // The call stands left of the ||, so window events after a close are still translated.
        closeSeen = TranslateWindowEvent(e.window) || closeSeen;
        break;
      case SDL_QUIT:
        // The window close already said it.
        if (!closeSeen) {
          if (Window* w = TargetOf(0)) Queue(w, WM_CLOSE, 0, 0);
        }
        break;
      default:
        break;
    }
  }
  // A stop signal closes the main window once, by the same message as its close button.
  if (StopRequested() && !StopDelivered()) {
    if (Window* w = TargetOf(0)) {
      Queue(w, WM_CLOSE, 0, 0);
      // Marked only once the message is queued; with no main window yet, the request waits for a
      // later pump.
      MarkStopDelivered();
    }
  }
}

// Used after a modal dialog, whose own loop took the key-ups. The Insert toggle is kept.
void ForgetKeyState() {
  for (bool& k : g_keyDown) k = false;
}

}  // namespace detail

// Pumps first, then offers the oldest queued message, and a pending quit only when the queue is
// empty. Without `remove` the same message is returned again next time.
bool PeekMessage(Message* msg, bool remove) {
  detail::PumpEvents();
  if (!TheQueue().empty()) {
    if (msg != nullptr) *msg = TheQueue().front();
    if (remove) TheQueue().pop_front();
    return true;
  }
  if (g_quitPosted) {
    if (msg != nullptr) {
      *msg = Message{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WParam>(g_quitCode);
    }
    if (remove) g_quitPosted = false;
    return true;
  }
  return false;
}

// Blocks until a message comes and returns false for WM_QUIT, so it can be the condition of the
// main loop.
bool WaitMessage(Message* msg) {
  for (;;) {
    if (PeekMessage(msg, true)) return msg == nullptr || msg->message != WM_QUIT;
    // A null event leaves the arrival in SDL's queue for the next pump. The 50 ms limit is there
    // because a stop request only sets a flag, which the pump has to look at.
    if (Startup()) SDL_WaitEventTimeout(nullptr, 50);
  }
}

// Adds the characters SDL text input does not deliver. These four virtual-key codes equal their
// ASCII codes, so wParam passes unchanged.
void TranslateMessage(const Message& msg) {
  if (msg.message != WM_KEYDOWN) return;
  switch (msg.wParam) {
    case VK_RETURN:
    case VK_BACK:
    case VK_ESCAPE:
    case VK_TAB:
      Queue(msg.window, WM_CHAR, msg.wParam, 1);
      break;
    default:
      break;
  }
}

LResult DispatchMessage(const Message& msg) {
  // The window may have been destroyed while the message sat in the queue.
  if (!IsWindow(msg.window) || msg.window->proc == nullptr) return 0;
  return msg.window->proc(msg.window, msg.message, msg.wParam, msg.lParam);
}

// Calls the procedure at once, ahead of anything queued, and returns its result.
LResult SendMessage(Window* window, std::uint32_t message, WParam wParam, LParam lParam) {
  if (!IsWindow(window) || window->proc == nullptr) return 0;
  return window->proc(window, message, wParam, lParam);
}

// A null window is accepted, for messages meant for the loop itself.
bool PostMessage(Window* window, std::uint32_t message, WParam wParam, LParam lParam) {
  if (window != nullptr && window->destroyed) return false;
  Queue(window, message, wParam, lParam);
  return true;
}

void PostQuit(int exitCode) {
  g_quitPosted = true;
  g_quitCode = exitCode;
}

LResult DefaultWindowProc(Window*, std::uint32_t message, WParam, LParam) {
  if (message == WM_NCHITTEST) return HTCLIENT;
  return 0;
}

// Runs the command of the first matching entry and returns true; the caller should then not
// translate or dispatch the message as well.
bool TranslateAccelerator(Window* window, const AcceleratorTable* table, const Message& msg) {
  if (table == nullptr || !IsWindow(window)) return false;
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  for (int i = 0; i < table->count; ++i) {
    const AcceleratorEntry& a = table->entries[i];
    // Modifiers must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
    if (a.key == (msg.wParam & 0xFF) && a.modifiers == msg.keyModifiers) {
      // The 1 in the high word marks an accelerator: command 40 arrives as 0x10028.
      SendMessage(window, WM_COMMAND, (static_cast<WParam>(1) << 16) | a.command, 0);
      return true;
    }
  }
  return false;
}

// ---- Keyboard, mouse and cursors ----

bool IsKeyDownNow(std::uint8_t vk) { return g_keyDown[vk]; }

// Only Insert, Caps Lock and Num Lock have a toggle state; other keys give false.
bool IsKeyToggled(std::uint8_t vk) {
  if (vk == VK_INSERT) return g_insertToggled;
  const SDL_Keymod mod = Startup() ? SDL_GetModState() : KMOD_NONE;
  if (vk == VK_CAPITAL) return (mod & KMOD_CAPS) != 0;
  if (vk == VK_NUMLOCK) return (mod & KMOD_NUM) != 0;
  return false;
}

// Desktop coordinates for a framed window: (10, 20) inside a window at (300, 200) gives (310,
// 220). In full screen the result is in back-buffer pixels, the same units SetCursorPos takes.
Point GetCursorPos() {
  Window* w = detail::MainWindow();
  if (!IsWindow(w) || w->sdl == nullptr) return {g_mouseX, g_mouseY};
  if (w->fullscreenPresented) {
    Point p = detail::WindowToClient(w, g_mouseX, g_mouseY);
    const int bw = w->hasMapping ? w->mapping.backBufferWidth : w->clientWidth;
    const int bh = w->hasMapping ? w->mapping.backBufferHeight : w->clientHeight;
    // The pointer can be over the letterbox bars, outside the picture; it is held to the nearest
    // edge pixel.
    if (p.x < 0) p.x = 0;
    if (p.y < 0) p.y = 0;
    if (bw > 0 && p.x > bw - 1) p.x = bw - 1;
    if (bh > 0 && p.y > bh - 1) p.y = bh - 1;
    return p;
  }
  int x = 0, y = 0;
  SDL_GetWindowPosition(w->sdl, &x, &y);
  return {g_mouseX + x, g_mouseY + y};
}

namespace {

// Back-buffer pixels to window coordinates of a full-screen window: the way back through
// the present's letterbox.
Point BackBufferToWindow(Window* w, Point p) {
  const PresentMapping& m = w->mapping;
  if (!w->hasMapping || m.backBufferWidth <= 0 || m.backBufferHeight <= 0 ||
      m.drawableWidth <= 0 || m.drawableHeight <= 0) {
    // Without a usable mapping the point passes unchanged, which also avoids dividing by zero.
    return p;
  }
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w->sdl, &ww, &wh);
  // Back buffer to drawable, then drawable to window units; the half aims at the pixel's centre.
  // With 640 pixels shown 1440 wide from 240 in a 1920 drawable and window, x 100 gives 240 +
  // 100.5 * 2.25 = 466.125, so 466.
  const double dx = m.destX + (p.x + 0.5) * m.destWidth / m.backBufferWidth;
  const double dy = m.destY + (p.y + 0.5) * m.destHeight / m.backBufferHeight;
  return {static_cast<std::int32_t>(dx * ww / m.drawableWidth),
          static_cast<std::int32_t>(dy * wh / m.drawableHeight)};
}

}  // namespace

bool SetCursorPos(Point desktop) {
  Window* w = detail::MainWindow();
  if (!IsWindow(w) || w->sdl == nullptr) return false;
  if (w->fullscreenPresented) {
    // Full screen: the position is in back-buffer pixels.
    const Point p = BackBufferToWindow(w, desktop);
    // Stored at once, so GetCursorPos agrees before the motion event of the warp arrives.
    g_mouseX = p.x;
    g_mouseY = p.y;
    SDL_WarpMouseInWindow(w->sdl, g_mouseX, g_mouseY);
    return true;
  }
  int x = 0, y = 0;
  SDL_GetWindowPosition(w->sdl, &x, &y);
  g_mouseX = desktop.x - x;
  g_mouseY = desktop.y - y;
  SDL_WarpMouseInWindow(w->sdl, g_mouseX, g_mouseY);
  return true;
}

// The SDL cursor is null until it is made, or when making it failed.
struct Cursor {
  SDL_Cursor* sdl;
};

namespace {
Cursor* g_current = nullptr;
}

// Returns a shared static object the caller must not free. The SDL cursor is made on first use and
// tried again on a later call if that failed.
Cursor* LoadStockCursor(StockCursor which) {
  static Cursor arrow{nullptr}, hand{nullptr};
  Cursor& c = which == CursorHand ? hand : arrow;
  if (c.sdl == nullptr && Startup()) {
    c.sdl = SDL_CreateSystemCursor(which == CursorHand ? SDL_SYSTEM_CURSOR_HAND
                                                       : SDL_SYSTEM_CURSOR_ARROW);
  }
  return &c;
}

// Null hides the pointer. In full screen the system cursor is hidden as well, while the choice is
// still recorded for GetCurrentCursor.
void SetCursor(Cursor* cursor) {
  g_current = cursor;
  if (!Startup()) return;
  Window* w = detail::MainWindow();
  const bool fullscreen = w != nullptr && w->fullscreenPresented;
  if (cursor == nullptr || fullscreen) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  // A cursor without an SDL one leaves the previous shape in place.
  if (cursor->sdl != nullptr) SDL_SetCursor(cursor->sdl);
  SDL_ShowCursor(SDL_ENABLE);
}

// Takes 32-bit ARGB rows without padding. Null comes back only for bad arguments; if SDL cannot
// make the cursor, the object is returned with no picture.
Cursor* CreatePictureCursor(const std::uint32_t* pixels, int width, int height, int hotX,
                            int hotY) {
  if (pixels == nullptr || width <= 0 || height <= 0) return nullptr;
  // Kept, and held here, for the whole run, like a loaded resource.
  static auto* made = new std::vector<Cursor*>;
  auto* c = new Cursor{nullptr};
  made->push_back(c);
  if (Startup()) {
    // The surface borrows the caller's pixels, and the colour cursor takes its own copy, so both
    // surface and pixels may go afterwards.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(pixels), width, height, 32, width * 4,
        SDL_PIXELFORMAT_ARGB8888);
    if (surface != nullptr) {
      c->sdl = SDL_CreateColorCursor(surface, hotX, hotY);
      SDL_FreeSurface(surface);
    }
  }
  return c;
}

Cursor* GetCurrentCursor() { return g_current; }

}  // namespace os
