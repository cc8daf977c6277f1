// The text entry field driven by key events through the platform's message queue.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_framework.h"
#include "app/screens.h"
#include "overlay/text_entry.h"
#include "overlay_fixture.h"
#include "platform/os/os.h"

namespace overlaytest {
namespace {

// Drives the text entry with synthetic key events and checks the line, the caret, the label slots
// and the target buffer. A test begins an entry, then Press or Type queues SDL key events and
// pumps them through the shared window, after which the test reads the results from globals.
// Messages passed to the input callback are gathered here by Record. The window lasts for the
// whole suite and the entry state is global, so SetUp and TearDown put the rest back around each
// test.
std::vector<std::int32_t> Received;
void Record(std::int32_t message) { Received.push_back(message); }

class TextEntryTest : public OverlayTest {
 protected:
  static void SetUpTestSuite() {
    window = os::CreateMainWindow("entry", WindowStyleWindowed, 320, 200, ForwardWindowMessage, 0);
  }
  static void TearDownTestSuite() {
    if (window != nullptr) os::DestroyWindow(window);
    window = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(window, nullptr);
    OverlayTest::SetUp();
    LoadBlockFonts();
    UseWhiteColours();
    ActiveApp = &Application;
    Received.clear();
    SetInputCallback(Record);
    // Drains events left over from creating the window or from an earlier test, so that none
    // reaches the entry a test is about to begin.
    Pump();
  }
  void TearDown() override {
    // The Insert toggle outlives a test. Pressing the key once more flips it back, so the next
    // test starts in overwrite mode.
    if (os::IsKeyToggled(os::VK_INSERT)) Press(SDLK_INSERT);
    SDL_SetModState(KMOD_NONE);
    TextEntryActive = 0;
    SetInputCallback(nullptr);
    OverlayTest::TearDown();
  }

  // Only queues the event; nothing reacts until Pump runs. The modifiers are sampled here, so
  // SDL_SetModState has to come before the key it should affect. SDL copies the pushed event, so a
  // local is enough.
  static void Send(Uint32 type, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = SDL_GetModState();
    SDL_PushEvent(&e);
  }
  static void Pump() {
    os::Message m;
    while (os::PeekMessage(&m, true)) os::DispatchMessage(m);
  }
  static void Press(SDL_Keycode sym) {
    Send(SDL_KEYDOWN, sym);
    Send(SDL_KEYUP, sym);
    Pump();
  }
  static void Type(const char* keys) {
    // SDL's keycode for a letter key is its lower-case ASCII value, so the strings passed in are
    // lower case and capitals come from Shift or Caps Lock.
    for (const char* k = keys; *k; ++k) Press(static_cast<SDL_Keycode>(*k));
  }
  static std::string Line() { return TextEntryField.line; }
  Sprite* Slot(int i) { return Application.sprites[i]; }

  static os::Window* window;
};
os::Window* TextEntryTest::window = nullptr;

TEST_F(TextEntryTest, NullTextStartsWithASpaceThatTypingReplaces) {
  char target[500] = "old";
  BeginTextEntry(100, 50, FontLarge, nullptr, 20, target);
  EXPECT_EQ(TextEntryActive, 1);
  EXPECT_EQ(Line(), " ");
  EXPECT_EQ(TextEntryField.caret, 0);
  // Outside insert mode a typed character overwrites the one under the caret, so "q" takes the
  // place of the space at index 0 instead of pushing it along.
  Type("q");
  EXPECT_EQ(Line(), "q");
  EXPECT_EQ(TextEntryField.caret, 1);
  EXPECT_EQ(std::strcmp(Slot(TextEntrySlot)->text, "q"), 0);
}

TEST_F(TextEntryTest, CaseShiftCapsLockAndOddKeys) {
  char target[500] = "";
  BeginTextEntry(100, 50, FontLarge, "", 40, target);
  Type("a");  // neither Shift nor Caps Lock
  Send(SDL_KEYDOWN, SDLK_LSHIFT);
  Pump();
  Type("a1");  // Shift: upper case; digits stay digits
  SDL_SetModState(KMOD_CAPS);
  Type("a");  // Shift and Caps Lock
  Send(SDL_KEYUP, SDLK_LSHIFT);
  Pump();
  Type("a");  // Caps Lock alone
  SDL_SetModState(KMOD_NONE);
  Press(SDLK_HOME);
  Press(SDLK_PAGEUP);
  Press(SDLK_UP);
  EXPECT_EQ(Line(), "aA1AA$!&");
  // Both ends of the typed keys: the space (32) and Z (90), lower and upper case.
  Type(" z");
  Send(SDL_KEYDOWN, SDLK_LSHIFT);
  Pump();
  Type("z");
  Send(SDL_KEYUP, SDLK_LSHIFT);
  Pump();
  EXPECT_EQ(Line(), "aA1AA$!& zZ");
}

TEST_F(TextEntryTest, CaretFollowsTheAdvances) {
  char target[500] = "";
  BeginTextEntry(100, 50, FontLarge, "AB", 20, target);
  EXPECT_EQ(TextEntryField.caret, 2);
  EXPECT_FLOAT_EQ(Slot(TextCaretSlot)->x, 142);  // after "B": 100 + 21 + 21
  EXPECT_EQ(Slot(TextCaretSlot)->y, 50);
  Press(SDLK_LEFT);
  EXPECT_FLOAT_EQ(Slot(TextCaretSlot)->x, 142);  // caret on "B": drawn just after it
  // Caret indexes 2 and 1 share x 142, because a caret on a character is drawn at that character's
  // far edge. Index 0 therefore gives 100 + 21 = 121, not 100.
  Press(SDLK_LEFT);
  EXPECT_FLOAT_EQ(Slot(TextCaretSlot)->x, 121);
  DrawPass();
  EXPECT_EQ(At(Read(), 122, 51), 0xFF0000u);  // the red caret
}

TEST_F(TextEntryTest, BackspaceDeleteLeftAndRight) {
  char target[500] = "";
  BeginTextEntry(0, 0, FontSmall, "abc", 20, target);
  Press(SDLK_DELETE);  // at the end: nothing
  Press(SDLK_RIGHT);
  EXPECT_EQ(Line(), "abc");
  EXPECT_EQ(TextEntryField.caret, 3);
  Press(SDLK_BACKSPACE);
  EXPECT_EQ(Line(), "ab");
  // The caret is at 2, so the last two presses must stop at 0 and not go below it.
  for (int i = 0; i < 4; ++i) Press(SDLK_LEFT);
  EXPECT_EQ(TextEntryField.caret, 0);
  Press(SDLK_BACKSPACE);  // at the start the first character goes
  EXPECT_EQ(Line(), "b");
  EXPECT_EQ(TextEntryField.caret, 0);
  Press(SDLK_DELETE);
  EXPECT_EQ(Line(), "");
  EXPECT_EQ(std::strcmp(Slot(TextEntrySlot)->text, ""), 0);
}

TEST_F(TextEntryTest, InsertModeAndTheCapacity) {
  char target[500] = "";
  BeginTextEntry(0, 0, FontSmall, "abcdefghij", 10, target);
  Type("k");  // caret at the capacity: nothing typed
  EXPECT_EQ(Line(), "abcdefghij");
  // Seven steps back from index 10 put the caret at 3, on "d".
  for (int i = 0; i < 7; ++i) Press(SDLK_LEFT);
  EXPECT_EQ(TextEntryField.caret, 3);
  Press(SDLK_INSERT);
  ASSERT_TRUE(os::IsKeyToggled(os::VK_INSERT));
  Type("x");
  EXPECT_EQ(Line(), "abcxdefghij");  // insert may grow past the capacity
  Press(SDLK_INSERT);
  // After the inserted "x" the caret is at 4, on "d" again, so overwriting turns "d" into "y" and
  // the length stays 11. The capacity of 10 limits the caret position, not the length of the line.
  Type("y");
  EXPECT_EQ(Line(), "abcxyefghij");
}

TEST_F(TextEntryTest, EnterAcceptsAndGivesTheMouseBack) {
  char target[500] = "old";
  ShowLabel(3, 0, 300, FontLarge, "button", 0);
  ShowLabel(4, 0, 400, FontLarge, "hidden", 0);
  // Leaves slot 4 invisible but still interactive before the entry begins, to show that only
  // visible slots lose their mouse input.
  HideSlotKeepInput(4);
  BeginTextEntry(100, 50, FontLarge, "ab", 20, target);
  EXPECT_EQ(Slot(3)->interactive, 0);
  EXPECT_EQ(Slot(4)->interactive, 1);  // not visible: left alone
  EXPECT_EQ(Slot(TextEntrySlot)->interactive, 0);
  Type("c");
  Press(SDLK_RETURN);
  EXPECT_EQ(TextEntryActive, 0);
  EXPECT_STREQ(target, "abc");
  ASSERT_FALSE(Received.empty());
  // Searches the list instead of comparing all of it, since the callback may record other messages
  // as well.
  EXPECT_NE(std::find(Received.begin(), Received.end(), ScreenMessageTextEntryDone), Received.end());
  EXPECT_EQ(Slot(3)->interactive, 1);
  EXPECT_EQ(Slot(TextEntrySlot)->visible, 1);
  EXPECT_EQ(Slot(TextEntrySlot)->interactive, 1);
  EXPECT_EQ(Slot(TextCaretSlot)->visible, 0);
  Type("z");  // the entry is over: no more editing
  EXPECT_EQ(Line(), "abc");
}

TEST_F(TextEntryTest, EscapeRestoresTheLineFromTheTarget) {
  char target[500] = "keep";
  BeginTextEntry(100, 50, FontLarge, "ab", 20, target);
  Type("c");
  // Typing changes only the line, and the target is written on Enter. Escape can therefore copy
  // the untouched "keep" back over "abc".
  Press(SDLK_ESCAPE);
  EXPECT_STREQ(target, "keep");
  EXPECT_EQ(Line(), "keep");
  EXPECT_EQ(std::strcmp(Slot(TextEntrySlot)->text, "abc"), 0);  // shown until laid out anew
}

TEST_F(TextEntryTest, ResumeReusesTheLabels) {
  char target[500] = "";
  BeginTextEntry(100, 50, FontLarge, "ab", 20, target);
  Press(SDLK_RETURN);
  // Enter hid the caret label and made the text label interactive again; resuming has to reverse
  // both. Null text gives the single space, as it does for a new entry.
  ResumeTextEntry(100, 0, 0, nullptr, 20, target);
  EXPECT_EQ(TextEntryActive, 1);
  EXPECT_EQ(Line(), " ");
  EXPECT_EQ(TextEntryField.caret, 0);
  EXPECT_EQ(Slot(TextCaretSlot)->visible, 1);
  EXPECT_EQ(Slot(TextEntrySlot)->interactive, 0);
}

TEST_F(TextEntryTest, TooLargeACapacityStartsNothing) {
  char target[600] = "";
  BeginTextEntry(100, 50, FontLarge, "ab", 500, target);
  EXPECT_EQ(TextEntryActive, 0);
  // The slot still has no device, so the capacity is refused before a label is made.
  EXPECT_EQ(Slot(TextEntrySlot)->device, nullptr);
  LastMessage = os::WM_KEYUP;
  MessageParam = 'A';
  HandleTextEntryKey();  // key-up messages are ignored
}

}  // namespace
}  // namespace overlaytest
