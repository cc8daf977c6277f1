// The fade overlay: colour of the moment, whole screen and rectangle, its schedule.
#include <cmath>

#include "overlay_fixture.h"

namespace overlaytest {
namespace {

TEST(FadeColour, AlphaFollowsTimeAndDirection) {
  struct Case {
    FadeRgba colour;
    float t, d;
    std::uint8_t direction;
    std::uint32_t argb;
  } cases[] = {
      {{0, 0, 0, 1}, 0.0401f, 5, 0, 0xFD000000u},    // 0.99198 -> 253
      {{0, 0, 0, 1}, 2.5f, 5, 1, 0x80000000u},       // fading in, half way
      {{0, 0, 0, 0.5f}, 0.0001f, 5, 0, 0x7F000000u},  // just under half strength
      {{0, 0, 0, 1}, 6, 5, 1, 0xFF000000u},           // alpha above 1 stays 1
      {{1, 0.5f, 2, 1}, 5, 5, 0, 0x00FF80FFu},        // channels clamp and round
      {{0, 0, 0, 1}, 1, 0, 0, 0x00000000u},           // no duration: nothing left to show
  };
  for (const Case& c : cases)
    EXPECT_EQ(FadeColourAt(c.colour, c.t, c.d, c.direction), c.argb) << c.t << " of " << c.d;
}

class FadeTest : public OverlayTest {
 protected:
  void DrawFrame() {
    Begin(0xFFFFFFFFu);
    dev->SetRenderState(gfx::RenderState::ZEnable, gfx::ZbTrue);
    if (FadeTime > 0.0f) DrawFade();
    End();
  }
};

TEST_F(FadeTest, StartAtZeroStartsNothing) {
  CreateFadeQuad();
  StartFadeOut(0, 5);
  EXPECT_EQ(FadeTime, 0.0f);
  DrawFrame();
  EXPECT_EQ(Find(Read(), 0xFFFFFF).count, kW * kH);
}

TEST_F(FadeTest, DarkensTheWholeScreenThenClearsOnSchedule) {
  CreateFadeQuad();
  SetFadeFullScreen();
  StartFadeOut(0.0001f, 5);
  Application.frameSeconds = 0.04f;
  AdvanceFade();
  DrawFrame();
  const auto px = Read();
  for (auto [x, y] : {std::pair{0, 1}, {799, 1}, {0, 598}, {799, 598}, {400, 300}}) {
    const int v = static_cast<int>(At(px, x, y) & 0xFF);
    EXPECT_NEAR(v, 2, 1) << x << ", " << y;  // white under 253/255 black
  }
  Application.frameSeconds = 0.5f;
  int updates = 1;
  while (FadeTime > 0.0f && updates < 100) {
    AdvanceFade();
    ++updates;
  }
  EXPECT_EQ(updates, 11);  // 0.0001 + 0.04 + 9 x 0.5 is still inside, the next passes 5
  DrawFrame();
  EXPECT_EQ(Find(Read(), 0xFFFFFF).count, kW * kH);

  // Reaching the duration exactly is still inside; only passing it ends the fade.
  StartFadeOut(1.0f, 2.0f);
  Application.frameSeconds = 1.0f;
  AdvanceFade();
  EXPECT_EQ(FadeTime, 2.0f);
  AdvanceFade();
  EXPECT_EQ(FadeTime, 0.0f);
}

TEST_F(FadeTest, RectangleFadesOnlyItsPixels) {
  CreateFadeQuad();
  SetFadeRect(300, 400, 500, 500);
  StartFadeOut(0.0001f, 5);
  DrawFrame();
  const auto px = Read();
  EXPECT_EQ(Find(px, 0xFFFFFF).count, kW * kH - 200 * 100);
  // Rows on the rectangle's integer top and bottom edges depend on the device's fill
  // convention; the columns and the inside do not.
  EXPECT_NE(At(px, 300, 450), 0xFFFFFFu);
  EXPECT_NE(At(px, 499, 450), 0xFFFFFFu);
  EXPECT_EQ(At(px, 299, 450), 0xFFFFFFu);
  EXPECT_EQ(At(px, 500, 450), 0xFFFFFFu);
  EXPECT_EQ(At(px, 400, 399), 0xFFFFFFu);
  std::uint32_t arg = 0, blend = 1;
  dev->GetTextureStageState(0, gfx::StageState::ColorArg1, &arg);
  dev->GetRenderState(gfx::RenderState::AlphaBlendEnable, &blend);
  EXPECT_EQ(arg, gfx::TaTexture);
  EXPECT_EQ(blend, 0u);
}

TEST_F(FadeTest, DeviceLossEndsTheFadeAndForgetsTheRectangle) {
  CreateFadeQuad();
  SetFadeRect(300, 400, 500, 500);
  StartFadeOut(0.0001f, 5);
  ReleaseFadeQuad();
  SetFadeRect(0, 0, 10, 10);  // no buffer: nothing happens
  DrawFade();
  CreateFadeQuad();
  EXPECT_EQ(FadeTime, 0.0f);
  StartFadeIn(2.5f, 5);
  DrawFrame();
  const auto px = Read();
  EXPECT_NEAR(static_cast<int>(At(px, 10, 10) & 0xFF), 127, 1);  // half way in, whole screen
  EXPECT_NEAR(static_cast<int>(At(px, 790, 590) & 0xFF), 127, 1);
}

}  // namespace
}  // namespace overlaytest
