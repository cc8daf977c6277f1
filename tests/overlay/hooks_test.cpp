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
