// The cursor in full screen: window positions go through the present's letterbox to
// back-buffer pixels and back, and never leave the back buffer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/os/native.h"
#include "platform/os/os.h"

namespace {

os::LResult IgnoreProc(os::Window*, std::uint32_t, os::WParam, os::LParam) { return 0; }

void PushMotion(os::Window* window, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(os::NativeWindow(window));
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

}  // namespace

TEST(FullScreenCursor, MapsThroughTheLetterboxAndClampsToTheBackBuffer) {
  os::Window* window = os::CreateMainWindow("cursor", os::WS_CAPTION, 320, 240, IgnoreProc, 0);
  ASSERT_NE(window, nullptr);
  os::SetWindowStyle(window, os::WS_POPUP | os::WS_SYSMENU | os::WS_VISIBLE);
  os::ApplyWindowStyleNow(window);
  ASSERT_TRUE(os::IsFullscreenPresented(window));

  // A 640 x 400 back buffer shown as large as it fits, centred, in the whole window.
  int ww = 0, wh = 0;
  SDL_GetWindowSize(os::NativeWindow(window), &ww, &wh);
  const double scale = std::min(ww / 640.0, wh / 400.0);
  os::PresentMapping m;
  m.backBufferWidth = 640;
  m.backBufferHeight = 400;
  m.drawableWidth = ww;
  m.drawableHeight = wh;
  m.destWidth = static_cast<int>(640 * scale) & ~1;
  m.destHeight = static_cast<int>(400 * scale) & ~1;
  m.destX = (ww - m.destWidth) / 2;
  m.destY = (wh - m.destHeight) / 2;
  os::SetPresentMapping(window, m);

  struct Case {
    int x, y;          // window coordinates
    int wantX, wantY;  // back-buffer pixels
  } cases[] = {
      {m.destX + m.destWidth / 2, m.destY + m.destHeight / 2, 320, 200},
      {m.destX, m.destY, 0, 0},
      {0, 0, 0, 0},                  // in the bars: clamped
      {ww - 1, wh - 1, 639, 399},
  };
  os::Message msg;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    PushMotion(window, c.x, c.y);
    while (os::PeekMessage(&msg, true)) {
    }
    const os::Point p = os::GetCursorPos();
    EXPECT_EQ(p.x, c.wantX);
    EXPECT_EQ(p.y, c.wantY);
  }

  // Placing the cursor takes back-buffer pixels and reads back the same.
  for (const os::Point want : {os::Point{0, 0}, os::Point{400, 300}, os::Point{639, 399}}) {
    SCOPED_TRACE(testing::Message() << want.x << "," << want.y);
    ASSERT_TRUE(os::SetCursorPos(want));
    while (os::PeekMessage(&msg, true)) {
    }
    const os::Point p = os::GetCursorPos();
    EXPECT_EQ(p.x, want.x);
    EXPECT_EQ(p.y, want.y);
  }

  os::SetWindowStyle(window, os::WS_CAPTION);
  os::ApplyWindowStyleNow(window);
  EXPECT_FALSE(os::IsFullscreenPresented(window));
  os::DestroyWindow(window);
}

TEST(Cursors, PictureCursorsAndTheLastSetCursorWins) {
  std::uint32_t pixels[32 * 32];
  for (std::uint32_t& p : pixels) p = 0xFF336699u;
  os::Cursor* hand = os::CreatePictureCursor(pixels, 32, 32, 5, 1);
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(os::CreatePictureCursor(nullptr, 32, 32, 0, 0), nullptr);
  EXPECT_EQ(os::CreatePictureCursor(pixels, 0, 32, 0, 0), nullptr);

  os::Cursor* arrow = os::LoadStockCursor(os::CursorArrow);
  os::SetCursor(hand);
  os::SetCursor(arrow);
  EXPECT_EQ(os::GetCurrentCursor(), arrow);
  os::SetCursor(nullptr);  // hides it
  EXPECT_EQ(os::GetCurrentCursor(), nullptr);
}
