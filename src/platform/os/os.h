// os: the operating-system layer the program runs on.
//
// Stands in for the Windows calls the program makes: one main window with a fixed client
// size, a message queue with Windows message numbers, virtual-key codes and parameter
// packing, accelerator tables, key and mouse state, cursors, message boxes, a modal dialog
// host, clocks, files named with backslashes, memory blocks, debug output and the runtime's
// random generator.
//
// Promises: messages reach the window procedure one at a time on the calling thread;
// SendMessage is synchronous and re-entrant; WM_QUIT is handed out only after every other
// queued message; key repeats arrive as further key-downs; Alt combinations and F10 arrive
// as system keys; no double-click messages are made; the window manager's close button
// sends WM_CLOSE. File names are relative to the current directory; when the exact name is
// missing, each path component is matched without regard to case.
//
// Threads: every thread the program starts is an os::Worker, and a worker calls only the
// file functions (ToHostPath to ExecutablePath), the memory blocks, the clocks and
// SleepMilliseconds, DebugOutput and DebugOutputOnce, and Worker itself. Everything else
// here belongs to the main thread. The process environment is set before any static object
// is built, so no thread ever sees it change.
//
// Does not: offer more than one main window, a registry, window classes, menus, or
// resizing by the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/types.h"

namespace os {

// ---- Messages and their parameters -------------------------------------------------------

constexpr std::uint32_t WM_NULL = 0x0000;
constexpr std::uint32_t WM_CREATE = 0x0001;
constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_MOVE = 0x0003;
constexpr std::uint32_t WM_SIZE = 0x0005;
constexpr std::uint32_t WM_ACTIVATE = 0x0006;
constexpr std::uint32_t WM_SETFOCUS = 0x0007;
constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
constexpr std::uint32_t WM_PAINT = 0x000F;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_QUIT = 0x0012;
constexpr std::uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr std::uint32_t WM_SETCURSOR = 0x0020;
constexpr std::uint32_t WM_GETMINMAXINFO = 0x0024;
constexpr std::uint32_t WM_NCHITTEST = 0x0084;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_CHAR = 0x0102;
constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
constexpr std::uint32_t WM_SYSCHAR = 0x0106;
constexpr std::uint32_t WM_INITDIALOG = 0x0110;
constexpr std::uint32_t WM_COMMAND = 0x0111;
constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr std::uint32_t WM_ENTERMENULOOP = 0x0211;
constexpr std::uint32_t WM_EXITMENULOOP = 0x0212;
constexpr std::uint32_t WM_POWERBROADCAST = 0x0218;
constexpr std::uint32_t WM_ENTERSIZEMOVE = 0x0231;
constexpr std::uint32_t WM_EXITSIZEMOVE = 0x0232;
constexpr std::uint32_t WM_USER = 0x0400;

// WM_ACTIVATE, low word of wParam.
constexpr std::uint32_t WA_INACTIVE = 0;
constexpr std::uint32_t WA_ACTIVE = 1;
constexpr std::uint32_t WA_CLICKACTIVE = 2;

// WM_SIZE, wParam.
constexpr std::uint32_t SIZE_RESTORED = 0;
constexpr std::uint32_t SIZE_MINIMIZED = 1;
constexpr std::uint32_t SIZE_MAXIMIZED = 2;
constexpr std::uint32_t SIZE_MAXSHOW = 3;
constexpr std::uint32_t SIZE_MAXHIDE = 4;

// WM_SYSCOMMAND, wParam masked with 0xFFF0.
constexpr std::uint32_t SC_SIZE = 0xF000;
constexpr std::uint32_t SC_MOVE = 0xF010;
constexpr std::uint32_t SC_MINIMIZE = 0xF020;
constexpr std::uint32_t SC_MAXIMIZE = 0xF030;
constexpr std::uint32_t SC_CLOSE = 0xF060;
constexpr std::uint32_t SC_KEYMENU = 0xF100;
constexpr std::uint32_t SC_RESTORE = 0xF120;
constexpr std::uint32_t SC_MONITORPOWER = 0xF170;

// WM_NCHITTEST results.
constexpr std::int32_t HTCLIENT = 1;

// WM_POWERBROADCAST, wParam.
constexpr std::uint32_t PBT_APMQUERYSUSPEND = 0x0000;
constexpr std::uint32_t PBT_APMRESUMESUSPEND = 0x0007;

// Mouse messages, wParam flags.
constexpr std::uint32_t MK_LBUTTON = 0x0001;
constexpr std::uint32_t MK_RBUTTON = 0x0002;
constexpr std::uint32_t MK_SHIFT = 0x0004;
constexpr std::uint32_t MK_CONTROL = 0x0008;
constexpr std::uint32_t MK_MBUTTON = 0x0010;

// WM_COMMAND notification codes (high word of wParam) and dialog results.
constexpr std::uint32_t BN_CLICKED = 0;
constexpr std::uint32_t CBN_SELCHANGE = 1;
constexpr std::uint32_t CBN_SELENDOK = 9;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Window style bits; a style with WS_CAPTION is a framed window, a WS_POPUP style without it
// asks for full-screen presentation, which the graphics layer applies at its next reset.
constexpr std::uint32_t WS_OVERLAPPED = 0x00000000;
constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
constexpr std::uint32_t WS_SYSMENU = 0x00080000;
constexpr std::uint32_t WS_CAPTION = 0x00C00000;
constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr std::uint32_t WS_POPUP = 0x80000000;

constexpr LParam MakeLParam(std::int32_t low, std::int32_t high) {
  return static_cast<LParam>(static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(low) & 0xFFFFu) | (static_cast<std::uint32_t>(high) << 16)));
}
constexpr std::uint32_t LowWord(std::uintptr_t v) { return static_cast<std::uint32_t>(v & 0xFFFFu); }
constexpr std::uint32_t HighWord(std::uintptr_t v) {
  return static_cast<std::uint32_t>((v >> 16) & 0xFFFFu);
}
// Signed client coordinates packed into a mouse message's lParam.
constexpr std::int32_t XFromLParam(LParam l) { return static_cast<std::int16_t>(l & 0xFFFF); }
constexpr std::int32_t YFromLParam(LParam l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }

// ---- Virtual-key codes -------------------------------------------------------------------
// Letters and digits use their upper-case ASCII codes ('A' 0x41, '0' 0x30).

constexpr std::uint8_t VK_LBUTTON = 0x01;
constexpr std::uint8_t VK_RBUTTON = 0x02;
constexpr std::uint8_t VK_MBUTTON = 0x04;
constexpr std::uint8_t VK_BACK = 0x08;
constexpr std::uint8_t VK_TAB = 0x09;
constexpr std::uint8_t VK_RETURN = 0x0D;
constexpr std::uint8_t VK_SHIFT = 0x10;
constexpr std::uint8_t VK_CONTROL = 0x11;
constexpr std::uint8_t VK_MENU = 0x12;
constexpr std::uint8_t VK_PAUSE = 0x13;
constexpr std::uint8_t VK_CAPITAL = 0x14;
constexpr std::uint8_t VK_ESCAPE = 0x1B;
constexpr std::uint8_t VK_SPACE = 0x20;
constexpr std::uint8_t VK_PRIOR = 0x21;
constexpr std::uint8_t VK_NEXT = 0x22;
constexpr std::uint8_t VK_END = 0x23;
constexpr std::uint8_t VK_HOME = 0x24;
constexpr std::uint8_t VK_LEFT = 0x25;
constexpr std::uint8_t VK_UP = 0x26;
constexpr std::uint8_t VK_RIGHT = 0x27;
constexpr std::uint8_t VK_DOWN = 0x28;
constexpr std::uint8_t VK_SNAPSHOT = 0x2C;
constexpr std::uint8_t VK_INSERT = 0x2D;
constexpr std::uint8_t VK_DELETE = 0x2E;
constexpr std::uint8_t VK_NUMPAD0 = 0x60;
constexpr std::uint8_t VK_MULTIPLY = 0x6A;
constexpr std::uint8_t VK_ADD = 0x6B;
constexpr std::uint8_t VK_SUBTRACT = 0x6D;
constexpr std::uint8_t VK_DECIMAL = 0x6E;
constexpr std::uint8_t VK_DIVIDE = 0x6F;
constexpr std::uint8_t VK_F1 = 0x70;
constexpr std::uint8_t VK_F2 = 0x71;
constexpr std::uint8_t VK_F10 = 0x79;
constexpr std::uint8_t VK_F12 = 0x7B;
constexpr std::uint8_t VK_NUMLOCK = 0x90;
constexpr std::uint8_t VK_SCROLL = 0x91;
constexpr std::uint8_t VK_LSHIFT = 0xA0;
constexpr std::uint8_t VK_RSHIFT = 0xA1;
constexpr std::uint8_t VK_LCONTROL = 0xA2;
constexpr std::uint8_t VK_RCONTROL = 0xA3;
constexpr std::uint8_t VK_LMENU = 0xA4;
constexpr std::uint8_t VK_RMENU = 0xA5;
constexpr std::uint8_t VK_OEM_1 = 0xBA;       // ;:
constexpr std::uint8_t VK_OEM_PLUS = 0xBB;    // =+
constexpr std::uint8_t VK_OEM_COMMA = 0xBC;
constexpr std::uint8_t VK_OEM_MINUS = 0xBD;
constexpr std::uint8_t VK_OEM_PERIOD = 0xBE;
constexpr std::uint8_t VK_OEM_2 = 0xBF;       // /?
constexpr std::uint8_t VK_OEM_3 = 0xC0;       // `~
constexpr std::uint8_t VK_OEM_4 = 0xDB;       // [{
constexpr std::uint8_t VK_OEM_5 = 0xDC;       // \|
constexpr std::uint8_t VK_OEM_6 = 0xDD;       // ]}
constexpr std::uint8_t VK_OEM_7 = 0xDE;       // '"

// ---- Start-up ----------------------------------------------------------------------------

// Initialises the video, event and timer parts of the platform library. Safe to call more
// than once; the window and message calls call it themselves. Unless SDL_VIDEODRIVER names a
// driver, only drivers of a real display are tried, never the offscreen or dummy ones; with
// none to be had it fails, and StartupFailure says why.
// From the first call on, SIGINT and SIGTERM ask the program to stop instead of ending it:
// the message queue delivers the request to the main window as one WM_CLOSE, and an open
// dialog or message box ends as if cancelled. A second signal ends the process at once.
bool Startup();
// SDL's reason the last Startup failed; empty after a success.
std::string StartupFailure();
// Releases what Startup took; windows must be destroyed first.
void Shutdown();

// ---- Main window -------------------------------------------------------------------------

using WindowProc = LResult (*)(Window* window, std::uint32_t message, WParam wParam,
                               LParam lParam);

struct MinMaxInfo {
  Point reserved;
  Point maxSize;
  Point maxPosition;
  Point minTrackSize;
  Point maxTrackSize;
};

// Creates the visible main window with that client size and style word, titled, centred
// on the desktop, with the program icon `iconId` when the resources have it. Messages go to
// `proc`. Null on failure (no display).
Window* CreateMainWindow(const char* title, std::uint32_t style, int clientWidth,
                         int clientHeight, WindowProc proc, int iconId);
// No further messages reach the window's procedure; its queued messages are dropped.
void DestroyWindow(Window* window);
bool IsWindow(Window* window);

std::uint32_t GetWindowStyle(Window* window);
// Stores the style; the switch between framed window and full screen takes effect at the
// graphics layer's next device creation or reset.
void SetWindowStyle(Window* window, std::uint32_t style);

// Outer rectangle in desktop coordinates and client rectangle (0, 0, width, height).
Rect GetWindowRect(Window* window);
Rect GetClientRect(Window* window);
Rect GetDesktopRect();
// Moves and sizes the window by its outer rectangle; shows it when `show`.
void PlaceWindow(Window* window, const Rect& outer, bool show);
// Outer size of a window whose client area is `client` with that style.
Rect AdjustWindowRect(const Rect& client, std::uint32_t style);
bool IsMinimised(Window* window);
// Pictures for CreateMainWindow's iconId: 32-bit 0xAARRGGBB pixels, rows top first. The
// pixels must outlive the window.
void RegisterIcon(int iconId, const std::uint32_t* pixels, int width, int height);
void SetWindowTitle(Window* window, const char* title);

// Desktop coordinates to client coordinates and back.
Point ScreenToClient(Window* window, Point p);
Point ClientToScreen(Window* window, Point p);

// ---- Message queue -----------------------------------------------------------------------

struct Message {
  Window* window = nullptr;
  std::uint32_t message = WM_NULL;
  WParam wParam = 0;
  LParam lParam = 0;
  std::uint32_t time = 0;
  // Shift, Control and Alt (AcceleratorModifiers) held when a key message was made.
  std::uint8_t keyModifiers = 0;
};

// Turns pending native events into messages, then takes the oldest one (and removes it when
// `remove`). False when nothing is queued.
bool PeekMessage(Message* msg, bool remove);
// Blocks until a message exists and removes it; false only for WM_QUIT.
bool WaitMessage(Message* msg);
// Adds WM_CHAR for keys that type a character (Return, Backspace, Escape, Tab); printable
// characters arrive as WM_CHAR from text input on their own.
void TranslateMessage(const Message& msg);
// Calls the target window's procedure; dropped when the window is gone or null.
LResult DispatchMessage(const Message& msg);
// Calls the window's procedure at once, on this thread, and returns its result.
LResult SendMessage(Window* window, std::uint32_t message, WParam wParam, LParam lParam);
bool PostMessage(Window* window, std::uint32_t message, WParam wParam, LParam lParam);
// WM_QUIT with that exit code, handed out after every message queued before it.
void PostQuit(int exitCode);
// The default handling of a message: 0 for everything, HTCLIENT for WM_NCHITTEST.
LResult DefaultWindowProc(Window* window, std::uint32_t message, WParam wParam, LParam lParam);

// ---- Accelerators ------------------------------------------------------------------------

enum AcceleratorModifiers : std::uint8_t {
  AccelShift = 0x04,
  AccelControl = 0x08,
  AccelAlt = 0x10,
};

struct AcceleratorEntry {
  std::uint8_t modifiers;  // exact set of AcceleratorModifiers
  std::uint8_t key;        // virtual-key code
  std::uint16_t command;   // WM_COMMAND identifier
};

struct AcceleratorTable {
  const AcceleratorEntry* entries = nullptr;
  int count = 0;
};

// For a key-down (also system key and repeat) whose key and exact modifier set match an
// entry: sends WM_COMMAND (low word the command, high word 1) to `window` and returns true,
// and the key message must not be dispatched.
bool TranslateAccelerator(Window* window, const AcceleratorTable* table, const Message& msg);

// ---- Keyboard, mouse, cursors ------------------------------------------------------------

// Whether the key with that virtual-key code is held now. VK_SHIFT, VK_CONTROL and VK_MENU
// cover both sides; VK_LBUTTON and VK_RBUTTON are the mouse buttons.
bool IsKeyDownNow(std::uint8_t vk);
// Toggle state: Caps Lock and Num Lock from the keyboard, Insert flips on each key-down.
bool IsKeyToggled(std::uint8_t vk);

// Windowed: desktop coordinates. Full screen: back-buffer pixels.
Point GetCursorPos();
bool SetCursorPos(Point desktop);

struct Cursor;
enum StockCursor { CursorArrow, CursorHand };
Cursor* LoadStockCursor(StockCursor which);
// A cursor from a picture (0xAARRGGBB, rows top first) with its hot spot; the program's own
// cursor resources. The pixels are copied. Null only for a picture with no pixels.
Cursor* CreatePictureCursor(const std::uint32_t* pixels, int width, int height, int hotX,
                            int hotY);
// The window's pointer from now on; null hides it while over the window. Last call wins.
void SetCursor(Cursor* cursor);
Cursor* GetCurrentCursor();

// ---- Message box -------------------------------------------------------------------------

enum MessageBoxIcon { MessageBoxError, MessageBoxWarning, MessageBoxInformation };

// Modal; returns when dismissed, or at once when the program is asked to stop, whenever the
// request comes. Owned by the main window when one exists, so that the window manager shows it
// above that window, in full screen too, with the focus. With no display, or when the box
// ended by a stop, the text goes to standard error.
void ShowMessageBox(const char* text, const char* title, MessageBoxIcon icon);

// Test seam: when set, message boxes call this instead and return at once.
using MessageBoxHook = void (*)(const char* text, const char* title, MessageBoxIcon icon);
void SetMessageBoxHook(MessageBoxHook hook);

// ---- Time --------------------------------------------------------------------------------

// Has the kernel map the pages of [start, start + bytes) for reading, on a thread of its own,
// and returns at once; the contents stay as they are. Pages never written map the kernel's
// one shared zero page, so a first read of them later costs no fault. Without kernel
// support, nothing.
void PrefaultForReading(void* start, std::size_t bytes);

// High-resolution monotonic counter.
bool CounterFrequency(std::int64_t* ticksPerSecond);
std::int64_t CounterNow();
// Monotonic milliseconds since an arbitrary start, wrapping at 2^32.
std::uint32_t MillisecondsNow();
void SleepMilliseconds(std::uint32_t ms);
// Test seam: when set, SleepMilliseconds calls this instead of sleeping.
using SleepHook = void (*)(std::uint32_t ms);
void SetSleepHook(SleepHook hook);

// ---- Files -------------------------------------------------------------------------------

// A program file name (backslashes, any case) as a host path relative to the current
// directory: backslashes become slashes; when the exact path does not exist, each component
// is matched without regard to case. The name is returned converted even when nothing
// matches (so it can be created).
std::string ToHostPath(const char* name);

struct File;
// Opens an existing regular file for reading; null for a missing file or a directory.
File* OpenForRead(const char* name);
// Creates or truncates a file for writing; null on failure.
File* OpenForWrite(const char* name);
// Size in bytes; negative on failure.
std::int64_t FileSize(File* file);
// Bytes actually read or written.
std::uint32_t ReadBytes(File* file, void* buffer, std::uint32_t count);
std::uint32_t WriteBytes(File* file, const void* buffer, std::uint32_t count);
bool Close(File* file);

// Whether a regular file exists under that program name.
bool FileExists(const char* name);
bool DirectoryExists(const char* name);
bool CreateDirectory(const char* name);
// Last-write time of a file in seconds since 1970 (UTC); false when it cannot be read.
bool FileModifiedTime(const char* name, std::int64_t* secondsSince1970);
// Full host path of the running executable.
std::string ExecutablePath();

// A fixed heap block; lock hands out the same pointer every time and unlock does nothing.
struct MemBlock;
MemBlock* AllocZeroed(std::uint32_t size);
std::uint32_t BlockSize(MemBlock* block);
char* Lock(MemBlock* block);
void Unlock(MemBlock* block);
void Free(MemBlock* block);

// ---- Debug output and runtime helpers ----------------------------------------------------

// Writes text unchanged to the debug sink: standard error when QUARVEND_DEBUG is set,
// otherwise nowhere, unless a test installed its own sink.
void DebugOutput(const char* text);
using DebugSink = void (*)(const char* text);
// Null restores the default sink.
void SetDebugSink(DebugSink sink);
// As DebugOutput, but a text already written to the current sink is not written again,
// so a fault met every frame gives one line. A new sink hears every text afresh.
void DebugOutputOnce(const char* text);

// The runtime's generator: seed = seed * 214013 + 2531011; result (seed >> 16) & 0x7FFF.
void SeedRandom(std::uint32_t seed);
std::int32_t NextRandom();

// ---- Workers -----------------------------------------------------------------------------

// A thread for work off the main thread. The work runs once and ends by itself, or soon
// after its stop function is called; stop must not block. The handle joins the thread when
// it is joined, assigned to or destroyed. At exit (main returns or exit is called) every
// worker still running is asked to stop and joined before the static objects built before
// it started are destroyed. Once the exit has begun no worker starts: the handle stays
// empty, and the owner does the work itself or goes without.
class Worker {
 public:
  enum class Priority {
    Normal,
    // Yields the processor to the main thread and the graphics driver, and waits before
    // its work while background work is held.
    Background,
  };

  Worker() = default;
  explicit Worker(std::function<void()> work, std::function<void()> stop = nullptr,
                  Priority priority = Priority::Normal);
  Worker(Worker&& other) noexcept = default;
  Worker& operator=(Worker&& other) noexcept;
  ~Worker();

  // Waits for the work to end; nothing for an empty handle.
  void Join();
  // Whether a thread was started and not yet joined.
  explicit operator bool() const { return state_ != nullptr; }

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// While held, background workers wait before their work, so that the start-up the main
// thread is busy with has the processors and the memory map to itself; the release lets
// them go, and joining one lets that one go. Background work not begun when the exit
// begins is never run. Waiting for held work in any other way waits for the release.
void HoldBackgroundWork();
void ReleaseBackgroundWork();

}  // namespace os

#include "platform/os/dialog.h"
