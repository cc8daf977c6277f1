// Native events pushed through SDL become Windows-numbered messages in order.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/os/native.h"
#include "platform/os/os.h"

namespace {

// Builds SDL events by hand, pushes them into the queue, and checks the messages that PeekMessage
// hands back: their numbers, parameters and order. One window serves the whole suite, and SetUp
// empties the queue and g_seen so that a test starts without leftovers. Most tests inspect the
// messages they collected directly; only what is dispatched or sent reaches RecordProc and so
// lands in g_seen. Key and cursor state changes as events are translated, so a test has to collect
// before it asks for that state.
struct Seen {
  std::uint32_t message;
  os::WParam wParam;
  os::LParam lParam;
};
std::vector<Seen> g_seen;

os::LResult RecordProc(os::Window*, std::uint32_t message, os::WParam w, os::LParam l) {
  g_seen.push_back({message, w, l});
  return 0;
}

class MessagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window = os::CreateMainWindow("test", os::WS_CAPTION | os::WS_SYSMENU, 320, 240, RecordProc, 0);
    ASSERT_NE(window, nullptr);
  }
  static void TearDownTestSuite() { os::DestroyWindow(window); }
  void SetUp() override {
    Drain();
    g_seen.clear();
  }
  // Takes messages off the queue without dispatching them, so draining does not itself call the
  // window procedure for them.
  static void Drain() {
    os::Message m;
    while (os::PeekMessage(&m, true)) {
    }
  }
  // Looked up on each call because SendIsSynchronousAndReentrant replaces the window, and the new
  // one has its own ID.
  static Uint32 Id() { return SDL_GetWindowID(os::NativeWindow(window)); }
  // The modifiers travel inside the event: the tests set Alt or Ctrl through mod without pushing a
  // press of that key first.
  static void PushKey(Uint32 type, SDL_Keycode sym, Uint16 mod, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = Id();
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  static std::vector<os::Message> Collect() {
    std::vector<os::Message> out;
    os::Message m;
    while (os::PeekMessage(&m, true)) out.push_back(m);
    return out;
  }
  static os::Window* window;
};
os::Window* MessagesTest::window = nullptr;

}  // namespace


// Alt makes X a system key and F10 is one by itself, while plain Q stays an ordinary key. Letters
// arrive as upper-case codes, so SDLK_x is expected as 'X'.
TEST_F(MessagesTest, KeysBecomeKeyAndSystemKeyMessages) {
  PushKey(SDL_KEYDOWN, SDLK_DOWN, KMOD_NONE);
  PushKey(SDL_KEYDOWN, SDLK_DOWN, KMOD_NONE, 1);  // auto-repeat
  PushKey(SDL_KEYUP, SDLK_DOWN, KMOD_NONE);
  PushKey(SDL_KEYDOWN, SDLK_x, KMOD_LALT);
  PushKey(SDL_KEYDOWN, SDLK_F10, KMOD_NONE);
  PushKey(SDL_KEYDOWN, SDLK_q, KMOD_NONE);
  auto got = Collect();
  struct Want {
    std::uint32_t message;
    os::WParam key;
    bool previouslyDown;
  };
  const Want want[] = {
      {os::WM_KEYDOWN, os::VK_DOWN, false}, {os::WM_KEYDOWN, os::VK_DOWN, true},
      {os::WM_KEYUP, os::VK_DOWN, true},    {os::WM_SYSKEYDOWN, 'X', false},
      {os::WM_SYSKEYDOWN, os::VK_F10, false}, {os::WM_KEYDOWN, 'Q', false},
  };
  // Has to stop the test on a mismatch, since the loop indexes want by the size of got.
  ASSERT_EQ(got.size(), std::size(want));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].message, want[i].message);
    EXPECT_EQ(got[i].wParam, want[i].key);
    // Bit 30 tells whether the key was already down before this message: 0 for a first press, 1
    // for a repeat and for a release.
    EXPECT_EQ((got[i].lParam >> 30) & 1, want[i].previouslyDown ? 1 : 0);
  }
  EXPECT_EQ((got[3].lParam >> 29) & 1, 1);  // Alt context bit
}

// The right Shift key has to set both its own code and the general VK_SHIFT, but not the left one.
// The releases at the end also leave no key held for the tests that follow.
TEST_F(MessagesTest, KeyStateFollowsTranslatedEvents) {
  PushKey(SDL_KEYDOWN, SDLK_LEFT, KMOD_NONE);
  PushKey(SDL_KEYDOWN, SDLK_RSHIFT, KMOD_RSHIFT);
  Collect();
  EXPECT_TRUE(os::IsKeyDownNow(os::VK_LEFT));
  EXPECT_TRUE(os::IsKeyDownNow(os::VK_SHIFT));
  EXPECT_TRUE(os::IsKeyDownNow(os::VK_RSHIFT));
  EXPECT_FALSE(os::IsKeyDownNow(os::VK_LSHIFT));
  PushKey(SDL_KEYUP, SDLK_LEFT, KMOD_NONE);
  PushKey(SDL_KEYUP, SDLK_RSHIFT, KMOD_NONE);
  Collect();
  EXPECT_FALSE(os::IsKeyDownNow(os::VK_LEFT));
  EXPECT_FALSE(os::IsKeyDownNow(os::VK_SHIFT));
}

// Four SDL events give five messages, because the motion yields a WM_SETCURSOR before its
// WM_MOUSEMOVE.
TEST_F(MessagesTest, MouseMotionAndButtons) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = Id();
  e.motion.x = 17;
  e.motion.y = 23;
  SDL_PushEvent(&e);
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.windowID = Id();
  b.button.button = SDL_BUTTON_LEFT;
  b.button.state = SDL_PRESSED;
  b.button.clicks = 2;  // a double click is still a plain button-down
  b.button.x = 17;
  b.button.y = 23;
  SDL_PushEvent(&b);
  // SDL_PushEvent copies the event into the queue, so b can be changed and pushed again without
  // touching the button-down before it.
  b.type = SDL_MOUSEBUTTONUP;
  b.button.state = SDL_RELEASED;
  SDL_PushEvent(&b);
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.button = SDL_BUTTON_RIGHT;
  SDL_PushEvent(&b);
  auto got = Collect();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].message, os::WM_SETCURSOR);
  EXPECT_EQ(os::LowWord(static_cast<std::uintptr_t>(got[0].lParam)), static_cast<std::uint32_t>(os::HTCLIENT));
  EXPECT_EQ(got[1].message, os::WM_MOUSEMOVE);
  EXPECT_EQ(os::XFromLParam(got[1].lParam), 17);
  EXPECT_EQ(os::YFromLParam(got[1].lParam), 23);
  EXPECT_EQ(got[2].message, os::WM_LBUTTONDOWN);
  // The button mask describes the state after the event: the left bit is set in the press and
  // already gone in the release.
  EXPECT_EQ(got[2].wParam & os::MK_LBUTTON, os::MK_LBUTTON);
  EXPECT_EQ(got[3].message, os::WM_LBUTTONUP);
  EXPECT_EQ(got[3].wParam & os::MK_LBUTTON, 0u);
  EXPECT_EQ(got[4].message, os::WM_RBUTTONDOWN);
  // The cursor position is kept in screen coordinates; converted back to the client area it must
  // be the 17, 23 of the pushed events.
  os::Point p = os::ScreenToClient(window, os::GetCursorPos());
  EXPECT_EQ(p.x, 17);
  EXPECT_EQ(p.y, 23);
}

// Focus changes become WM_ACTIVATE, and minimise and restore become WM_SIZE, with wParam telling
// the two directions apart. Six pushed events give five messages.
TEST_F(MessagesTest, FocusMinimiseRestoreAndClose) {
  const Uint8 events[] = {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED,
                          SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED,
                          SDL_WINDOWEVENT_CLOSE};
  for (Uint8 ev : events) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = ev;
    SDL_PushEvent(&e);
  }
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);  // follows the close of the last window; no second WM_CLOSE
  auto got = Collect();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].message, os::WM_ACTIVATE);
  EXPECT_EQ(got[0].wParam, os::WA_INACTIVE);
  EXPECT_EQ(got[1].message, os::WM_SIZE);
  EXPECT_EQ(got[1].wParam, os::SIZE_MINIMIZED);
  EXPECT_EQ(got[2].message, os::WM_SIZE);
  EXPECT_EQ(got[2].wParam, os::SIZE_RESTORED);
  EXPECT_EQ(got[3].message, os::WM_ACTIVATE);
  EXPECT_EQ(got[3].wParam, os::WA_ACTIVE);
  EXPECT_EQ(got[4].message, os::WM_CLOSE);
}

TEST_F(MessagesTest, ShownAgainAfterHiddenMakesTheWindowActive) {
  // Some window managers unmap a window on another desktop and map it again without a
  // restore; the size message after the hide must not be the last word.
  for (Uint8 ev : {SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN}) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = ev;
    SDL_PushEvent(&e);
  }
  auto got = Collect();
  ASSERT_EQ(got.size(), 2u);  // a show without a hide before it says nothing
  EXPECT_EQ(got[0].message, os::WM_SIZE);
  EXPECT_EQ(got[0].wParam, os::SIZE_MAXHIDE);
  EXPECT_EQ(got[1].message, os::WM_SIZE);
  EXPECT_EQ(got[1].wParam, os::SIZE_MAXSHOW);
  // The show message carries the window's size, width in the low word and height in the high word,
  // as given to CreateMainWindow.
  EXPECT_EQ(os::XFromLParam(got[1].lParam), 320);
  EXPECT_EQ(os::YFromLParam(got[1].lParam), 240);
}

// PostQuit is called between the two posts, yet the message posted after it still comes out first:
// the quit is held back until the queue is empty.
TEST_F(MessagesTest, QuitComesAfterEveryQueuedMessage) {
  os::PostMessage(window, os::WM_USER, 1, 0);
  os::PostQuit(0);
  os::PostMessage(window, os::WM_USER, 2, 0);
  os::Message m;
  ASSERT_TRUE(os::PeekMessage(&m, false));  // peek without removal leaves it first
  EXPECT_EQ(m.wParam, 1u);
  ASSERT_TRUE(os::WaitMessage(&m));
  EXPECT_EQ(m.wParam, 1u);
  ASSERT_TRUE(os::WaitMessage(&m));
  EXPECT_EQ(m.wParam, 2u);
  // A false return here means quit, and m is still filled in with WM_QUIT. Taking it uses it up,
  // so the peek below finds nothing.
  EXPECT_FALSE(os::WaitMessage(&m));
  EXPECT_EQ(m.message, os::WM_QUIT);
  EXPECT_FALSE(os::PeekMessage(&m, true));
}

namespace {
std::vector<int> g_order;
// Records wParam on entry, and 3 once the nested send has returned. Message 1 therefore gives 1,
// 2, 3; a queued nested message would put 3 ahead of 2. The result is wParam times ten, so a
// caller can tell whose result it got.
os::LResult ReentrantProc(os::Window* w, std::uint32_t message, os::WParam wParam, os::LParam) {
  g_order.push_back(static_cast<int>(wParam));
  if (message == os::WM_USER && wParam == 1) {
    os::SendMessage(w, os::WM_USER + 1, 2, 0);  // runs inside this call
    g_order.push_back(3);
  }
  return static_cast<os::LResult>(wParam) * 10;
}
}  // namespace

TEST_F(MessagesTest, SendIsSynchronousAndReentrant) {
  os::Window* w = os::CreateMainWindow("send", os::WS_CAPTION, 64, 64, ReentrantProc, 0);
  ASSERT_NE(w, nullptr);
  Drain();  // the new window's own focus and paint events
  g_order.clear();
  // 10 is the outer call's own result, 1 * 10, not the 20 that the nested call returned.
  EXPECT_EQ(os::SendMessage(w, os::WM_USER, 1, 0), 10);
  EXPECT_EQ(g_order, (std::vector<int>{1, 2, 3}));
  os::Message m;
  EXPECT_FALSE(os::PeekMessage(&m, false));  // nothing was queued
  os::DestroyWindow(w);
  // Had the procedure run, the result would be 50.
  EXPECT_EQ(os::SendMessage(w, os::WM_USER, 5, 0), 0);  // gone: dropped
  // Restore the suite's window as the main one: a new one in place of the old.
  os::DestroyWindow(window);
  // Keeps RecordProc and the 320 by 240 size, because other tests read g_seen and compare that
  // size whichever order they run in.
  window = os::CreateMainWindow("test", os::WS_CAPTION, 320, 240, RecordProc, 0);
}

TEST_F(MessagesTest, AcceleratorsMatchExactModifiersAndSendCommand) {
  const os::AcceleratorEntry entries[] = {
      {os::AccelControl, os::VK_F2, 40001},
      {os::AccelAlt, os::VK_RETURN, 40002},
      {os::AccelAlt, 'X', 40003},
  };
  // The 3 is the number of rows in entries and has to change with them.
  const os::AcceleratorTable table{entries, 3};
  PushKey(SDL_KEYDOWN, SDLK_F2, KMOD_LCTRL);
  PushKey(SDL_KEYDOWN, SDLK_F2, KMOD_LCTRL | KMOD_LSHIFT);  // extra modifier: no match
  PushKey(SDL_KEYDOWN, SDLK_RETURN, KMOD_RALT);
  PushKey(SDL_KEYDOWN, SDLK_RETURN, KMOD_RALT, 1);  // repeats fire too
  PushKey(SDL_KEYDOWN, SDLK_x, KMOD_NONE);
  std::vector<bool> swallowed;
  // Collect has translated all five events before the first match is tried, so matching must go by
  // the modifiers of each event and not by the key state after the last one.
  for (const os::Message& m : Collect()) {
    const bool hit = os::TranslateAccelerator(window, &table, m);
    swallowed.push_back(hit);
    if (!hit) os::DispatchMessage(m);
  }
  // Ctrl+F2 hits, Ctrl+Shift+F2 misses, Alt+Return hits twice, and X without Alt misses, so
  // command 40003 does not appear below.
  EXPECT_EQ(swallowed, (std::vector<bool>{true, false, true, true, false}));
  std::vector<std::uint32_t> commands;
  // The two unmatched keys were dispatched and are in g_seen as well, hence the filter. The
  // commands got there without another read of the queue, so they are sent, not posted.
  for (const Seen& s : g_seen) {
    if (s.message == os::WM_COMMAND) {
      // A high word of 1 marks a command that came from an accelerator; a menu would give 0.
      EXPECT_EQ(os::HighWord(s.wParam), 1u);
      commands.push_back(os::LowWord(s.wParam));
    }
  }
  EXPECT_EQ(commands, (std::vector<std::uint32_t>{40001, 40002, 40002}));
}
