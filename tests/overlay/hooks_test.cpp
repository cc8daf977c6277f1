// The game's own device hooks visit the fonts, the slots and the fade: after a reset and
// after the device is destroyed and made again, labels and pictures draw as before.
#include <filesystem>

#include "overlay_fixture.h"

namespace overlaytest {
namespace {

class HooksTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    std::filesystem::create_directories("interface");
    WriteBlockAtlas("interface/Font1E.tga", 1024, 256, 32, 24);
    WriteBlockAtlas("interface/Font1F.tga", 512, 256, 24, 16);
    WriteBlockAtlas("interface/Font1G.tga", 512, 256, 24, 16);
    WriteSolidTga("red.tga", 64, 64, 0xFFFF0000u);
    ASSERT_EQ(Application.OnDeviceCreated(), gfx::kOk);
    ASSERT_EQ(Application.OnDeviceRestored(), gfx::kOk);
    UseWhiteColours();
  }
  void TearDown() override {
    Application.OnDeviceLost();
    Application.OnDeviceDestroyed();
    OverlayTest::TearDown();
  }
  void Build() {
    ShowLabel(5, 100, 100, FontMedium, "AB", 0);
    PictureTextureWidth = PictureTextureHeight = 64;
    ShowPicture(6, 300, 300, 64, 64, "red.tga", MakeSourceRect(0, 0, 64, 64), 0);
  }
  // White glyph blocks and red picture pixels of one drawn frame.
  std::pair<int, int> Frame() {
    DrawPass();
    const auto px = Read();
    return {Find(px, 0xFFFFFF).count, Find(px, 0xFF0000).count};
  }
  bool ResetDevice() {
    gfx::PresentSettings s{};
    s.windowed = true;
    s.backBufferWidth = kW;
    s.backBufferHeight = kH;
    s.backBufferFormat = gfx::Format::X8R8G8B8;
    s.enableAutoDepthStencil = true;
    s.autoDepthStencilFormat = gfx::Format::D24S8;
    return dev->Reset(&s) == gfx::kOk;
  }
};

TEST_F(HooksTest, ResetThenRedrawGivesTheSameFrame) {
  Build();
  const auto before = Frame();
  EXPECT_EQ(before.first, 32);
  EXPECT_EQ(before.second, 64 * 64);
  StartFadeOut(0.0001f, 5);
  Application.OnDeviceLost();
  ASSERT_TRUE(ResetDevice());
  ASSERT_EQ(Application.OnDeviceRestored(), gfx::kOk);
  EXPECT_EQ(FadeTime, 0.0f);  // the reset ended the fade
  RedrawVisibleSlots();
  EXPECT_EQ(Frame(), before);
}

// Without any redraw call: each slot comes back as it was last written, not as the scheme
// or its natural size would make it now, and keeps its hit rectangle.
TEST_F(HooksTest, ResetAloneBringsEverySlotBackAsItWasWritten) {
  Build();
  HighlightButton(5);
  StretchSlot(6, 300, 300, 420, 340);
  ShowLabelYellow(7, 100, 200, FontLarge, "Y", 0);
  ShowPictureScaled(8, 500, 100, 0, 0, "red.tga", MakeSourceRect(0, 0, 64, 64), 0, 0.5f);
  ShowPicture(9, 600, 400, 64, 64, "red.tga", MakeSourceRect(0, 0, 64, 32), 0);
  RotateSlot(9, 600, 400, 0.5f);
  ShowLabelPlain(10, 100, 400, FontSmall, "Hidden", 0);
  UseGreenColours();  // a plain redraw would now turn the labels green
  // Later labels leave their colours in the two fonts.
  ShowLabel(11, 100, 500, FontLarge, "G", 0);
  ShowLabel(12, 300, 500, FontMedium, "G", 0);
  DrawPass();
  const auto before = Read();
  SpriteBounds bounds[6];
  for (int i = 0; i < 6; ++i) bounds[i] = Application.sprites[5 + i]->bounds;
  HideSlot(10);

  Application.OnDeviceLost();
  ASSERT_TRUE(ResetDevice());
  ASSERT_EQ(Application.OnDeviceRestored(), gfx::kOk);
  ShowSlot(10);  // shown again after the reset without being laid out
  DrawPass();
  const auto after = Read();
  int differ = 0;
  for (std::size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
  EXPECT_EQ(differ, 0);
  for (int i = 0; i < 6; ++i) {
    const SpriteBounds& b = Application.sprites[5 + i]->bounds;
    EXPECT_EQ(b.left, bounds[i].left) << "slot " << 5 + i;
    EXPECT_EQ(b.top, bounds[i].top) << "slot " << 5 + i;
    EXPECT_EQ(b.right, bounds[i].right) << "slot " << 5 + i;
    EXPECT_EQ(b.bottom, bounds[i].bottom) << "slot " << 5 + i;
  }
}

TEST_F(HooksTest, DestroyedAndMadeAgainTheSlotsStartEmpty) {
  Build();
  const auto before = Frame();
  Application.OnDeviceLost();
  Application.OnDeviceDestroyed();
  EXPECT_EQ(Application.sprites[5]->device, nullptr);
  EXPECT_EQ(Application.fonts[FontMedium]->device, nullptr);
  ASSERT_EQ(Application.OnDeviceCreated(), gfx::kOk);
  ASSERT_EQ(Application.OnDeviceRestored(), gfx::kOk);
  EXPECT_EQ(Frame(), std::make_pair(0, 0));  // nothing set up any more
  Build();
  EXPECT_EQ(Frame(), before);
}

}  // namespace
}  // namespace overlaytest
