// The real dialog host, run on the offscreen driver through its frame hook.
#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/os/native.h"
#include "platform/os/os.h"

namespace {

constexpr int kList = 200, kWindow = 201, kFull = 202;

const os::DialogControl kControls[] = {
    {kList, os::ControlKind::ComboList, nullptr, 60, 10, 80, 100, false},
    {kWindow, os::ControlKind::RadioButton, "&Window", 10, 30, 60, 12, true},
    {kFull, os::ControlKind::RadioButton, "&Full", 10, 45, 60, 12, false},
    {os::IDOK, os::ControlKind::DefaultButton, "OK", 150, 10, 40, 14, true},
    {os::IDCANCEL, os::ControlKind::PushButton, "Cancel", 150, 30, 40, 14, false},
    {-1, os::ControlKind::Label, "&Mode:", 10, 12, 45, 10, true},
};
// The 6 is the number of entries in kControls; change both together.
const os::DialogTemplate kTemplate{"Host", 200, 70, kControls, 6};

std::vector<std::uint32_t> g_commands;

// Fills the list at the start and afterwards records each command. OK and Cancel end the dialog
// with their own ids as its result.
std::intptr_t Proc(os::Window* d, std::uint32_t message, os::WParam w, os::LParam) {
  if (message == os::WM_INITDIALOG) {
    for (const char* text : {"640 x 480 x 32", "800 x 600 x 32"}) os::ComboAddString(d, kList, text);
    // Starting at entry 0 makes the hook's later choice of entry 1 a real change.
    os::ComboSetSelection(d, kList, 0);
    os::SetCheck(d, kWindow, true);
    return 1;
  }
  if (message != os::WM_COMMAND) return 0;
  // Keeps the whole word parameter, control id in the low half and notification code in the high
  // half, so the test can compare both at once.
  g_commands.push_back(static_cast<std::uint32_t>(w));
  if (os::LowWord(w) == os::IDOK) os::EndDialog(d, os::IDOK);
  if (os::LowWord(w) == os::IDCANCEL) os::EndDialog(d, os::IDCANCEL);
  return 1;
}

os::LResult OwnerProc(os::Window*, std::uint32_t, os::WParam, os::LParam) { return 0; }

// Pixels of the current drawable that are not the dialog's plain background.
int DrawnPixels() {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &w, &h);
  std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // The first pixel read, the bottom left corner, serves as the background colour, so no control
  // may cover it. Alpha is not compared.
  const unsigned char* corner = rgba.data();
  int drawn = 0;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    if (rgba[i] != corner[0] || rgba[i + 1] != corner[1] || rgba[i + 2] != corner[2]) ++drawn;
  }
  return drawn;
}

}  // namespace

TEST(DialogHost, DrawsInItsOwnWindowAndGivesTheOwnerItsContextAndKeysBack) {
  os::Window* owner = os::CreateMainWindow("owner", os::WS_CAPTION, 320, 240, OwnerProc, 0);
  ASSERT_NE(owner, nullptr);
  SDL_Window* ownerSdl = os::NativeWindow(owner);
  SDL_GLContext ownerContext = SDL_GL_CreateContext(ownerSdl);
  ASSERT_NE(ownerContext, nullptr) << SDL_GetError();
  // Makes the owner's context current so that the checks at the end can show it was given back.
  ASSERT_EQ(SDL_GL_MakeCurrent(ownerSdl, ownerContext), 0);

  // Ctrl goes down in the owner; its release happens while the dialog has the keyboard.
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = SDL_GetWindowID(ownerSdl);
  key.key.state = SDL_PRESSED;
  key.key.keysym.sym = SDLK_LCTRL;
  key.key.keysym.scancode = SDL_SCANCODE_LCTRL;
  key.key.keysym.mod = KMOD_LCTRL;
  SDL_PushEvent(&key);
  // Draining the queue is what lets the pushed key reach the key state.
  os::Message m;
  while (os::PeekMessage(&m, true)) {
  }
  // Without this the last key check could pass simply because Ctrl was never seen as down.
  ASSERT_TRUE(os::IsKeyDownNow(os::VK_CONTROL));

  int drawn = 0;
  bool ownContext = false;
  // The hook captures locals by reference, so it is removed as soon as the dialog returns. The
  // contexts and pixels are examined inside it, because the dialog's own context is current only
  // while the dialog runs.
  os::SetDialogFrameHook([&](os::DialogSession& session, int frame) {
    if (frame == 1) {
      ownContext = SDL_GL_GetCurrentContext() != ownerContext &&
                   SDL_GL_GetCurrentWindow() != ownerSdl;
      drawn = DrawnPixels();
      session.Click(kFull);
      session.Choose(kList, 1);
    }
    // OK comes two frames after the other input, so the dialog also runs on with the changed
    // controls.
    if (frame == 3) session.Click(os::IDOK);
    if (frame > 50) session.Cancel();  // never hang the suite
  });
  g_commands.clear();
  const std::intptr_t result = os::RunModalDialog(owner, kTemplate, Proc, 0);
  os::SetDialogFrameHook(nullptr);

  EXPECT_EQ(result, os::IDOK);
  EXPECT_TRUE(ownContext);
  EXPECT_GT(drawn, 200) << "the controls were drawn";
  // A click sends the bare id with code 0, while the list choice carries CBN_SELENDOK in its high
  // half. The order must match the order of the hook's calls.
  const std::vector<std::uint32_t> want = {
      kFull, (os::CBN_SELENDOK << 16) | kList, static_cast<std::uint32_t>(os::IDOK)};
  EXPECT_EQ(g_commands, want);
  EXPECT_EQ(SDL_GL_GetCurrentContext(), ownerContext);
  EXPECT_EQ(SDL_GL_GetCurrentWindow(), ownerSdl);
  // No key-up event was ever sent to the owner, so running the dialog must itself have cleared the
  // held key.
  EXPECT_FALSE(os::IsKeyDownNow(os::VK_CONTROL));

  // Unbind the context before deleting it, and delete it before its window goes.
  SDL_GL_MakeCurrent(ownerSdl, nullptr);
  SDL_GL_DeleteContext(ownerContext);
  os::DestroyWindow(owner);
}
