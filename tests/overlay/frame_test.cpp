// A whole drawn frame on the real device: the software cursor only in full screen and
// above everything, the statistics line in both modes, and the label redraw that a
// re-activation asks for.
#include <cstdio>
#include <cstring>

#include "app/app_framework.h"
#include "app/screens.h"
#include "overlay_fixture.h"
#include "platform/os/os.h"

namespace overlaytest {
namespace {

constexpr std::uint32_t Blue = 0x0000FF, Yellow = 0xFFFF00, Green = 0x00FF00;

class FrameTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    LoadBlockFonts();
    Application.backBuffer.width = kW;
    Application.backBuffer.height = kH;
    Application.hasStencil = 0;
    ScreenReady = 1;
    SceneEnabled = 0;
    ReactivatedFlag = 0;
    DebugMarker = 0;
    ClearColour = 0xFF000000u;
    ScreenRenderCallback = nullptr;
    WriteSolidTga("cursor.tga", 32, 32, 0xFF0000FFu);
    Application.currentCursor = 0;
    ASSERT_EQ(Application.cursorSprites[0]->InitFromImage(dev, &Application.caps, "cursor.tga", 0,
                                                          {0, 32, 32, 0}, 32, 32, 0, 1),
              0);
  }
  void TearDown() override {
    Application.windowed = 1;
    ScreenReady = 0;
    ReactivatedFlag = 0;
    DebugMarker = 0;
    ClearColour = 0;
    Application.statsLine[0] = 0;
    OverlayTest::TearDown();
  }
  std::vector<std::uint32_t> Frame() {
    EXPECT_EQ(Application.OnDraw(), 0);
    return Read();
  }
};

TEST_F(FrameTest, CursorOnlyInFullScreenAndDrawnAfterTheStatisticsLine) {
  DebugMarker = 1;
  ClearColour = 0xFF808080u;
  std::snprintf(Application.statsLine, sizeof Application.statsLine, "%s", "A");
  BitmapFont* small = Application.fonts[FontSmall];
  small->textColour = 0xFF00FF00u;
  small->shadowColour = 0xFFFFFFFFu;

  Application.windowed = 0;
  auto px = Frame();
  const os::Point mouse = os::GetCursorPos();
  EXPECT_EQ(MouseX, mouse.x);
  EXPECT_EQ(MouseY, mouse.y);
  const Box cursor = Find(px, Blue);
  EXPECT_EQ(cursor.left, mouse.x);
  EXPECT_EQ(cursor.top, mouse.y);
  EXPECT_EQ(cursor.count, std::min(32, kW - mouse.x) * std::min(32, kH - mouse.y));
  // The statistics glyph's block stands at 4, 2, its shadow's two pixels further on.
  const bool covered = mouse.x <= 5 && mouse.x + 32 > 5 && mouse.y <= 3 && mouse.y + 32 > 3;
  EXPECT_EQ(At(px, 5, 3), covered ? Blue : Yellow);

  // Back in a window the cursor sprite, placed and visible, is no longer drawn.
  Application.windowed = 1;
  px = Frame();
  EXPECT_EQ(Find(px, Blue).count, 0);
  EXPECT_EQ(At(px, 5, 3), Yellow);
  EXPECT_EQ(At(px, 9, 7), 0u);
  EXPECT_EQ(small->textColour, 0xFFFFFF00u);
  EXPECT_EQ(small->shadowColour, 0xFF000000u);

  Application.windowed = 0;
  Application.cursorSprites[0]->visible = 0;
  EXPECT_EQ(Find(Frame(), Blue).count, 0);
}

// A re-activation writes every visible label again from its own record: the colours it
// was laid out in stay, and vertices lost meanwhile come back.
TEST_F(FrameTest, ReactivationRedrawsTheVisibleLabelsOnce) {
  UseGreenColours();
  ShowLabel(5, 200, 200, FontLarge, "A", 0);
  UseWhiteColours();
  EXPECT_EQ(At(Frame(), 201, 201), Green);  // laid out once: the old colours stay
  Sprite* label = Application.sprites[5];
  void* v = nullptr;
  ASSERT_EQ(label->vertexBuffer->Lock(0, 0, &v, gfx::LockDiscard), gfx::kOk);
  std::memset(v, 0, label->triangleCount * 3 * sizeof(ScreenVertex));
  label->vertexBuffer->Unlock();
  EXPECT_EQ(At(Frame(), 201, 201), 0u);
  ReactivatedFlag = 1;
  EXPECT_EQ(At(Frame(), 201, 201), Green);
  EXPECT_EQ(ReactivatedFlag, 0);
  // Not before a frame is drawn at all.
  UseGreenColours();
  ReactivatedFlag = 1;
  ScreenReady = 0;
  Application.OnDraw();
  EXPECT_EQ(ReactivatedFlag, 1);
}

}  // namespace
}  // namespace overlaytest
