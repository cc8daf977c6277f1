// The game's own device hooks visit the fonts, the slots and the fade: after a reset and
// after the device is destroyed and made again, labels and pictures draw as before.
#include <filesystem>

#include "media/media_fixtures.h"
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
  // Build, then slots 7 to 12 of every kind of layout, each last written otherwise than
  // the scheme or its natural size would make it now.
  void BuildEveryKind() {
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
  }
  // The hit rectangles of slots 5 onwards.
  static std::vector<SpriteBounds> BoundsFrom5(int count) {
    std::vector<SpriteBounds> out;
    for (int i = 0; i < count; ++i) out.push_back(Application.sprites[5 + i]->bounds);
    return out;
  }
  static void ExpectBounds(const std::vector<SpriteBounds>& want) {
    for (std::size_t i = 0; i < want.size(); ++i) {
      const SpriteBounds& b = Application.sprites[5 + i]->bounds;
      EXPECT_EQ(b.left, want[i].left) << "slot " << 5 + i;
      EXPECT_EQ(b.top, want[i].top) << "slot " << 5 + i;
      EXPECT_EQ(b.right, want[i].right) << "slot " << 5 + i;
      EXPECT_EQ(b.bottom, want[i].bottom) << "slot " << 5 + i;
    }
  }
  static int CountDiffering(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    int differ = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) differ += a[i] != b[i];
    return differ + static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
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
  BuildEveryKind();
  DrawPass();
  const auto before = Read();
  const std::vector<SpriteBounds> bounds = BoundsFrom5(6);
  HideSlot(10);

  Application.OnDeviceLost();
  ASSERT_TRUE(ResetDevice());
  ASSERT_EQ(Application.OnDeviceRestored(), gfx::kOk);
  ShowSlot(10);  // shown again after the reset without being laid out
  DrawPass();
  EXPECT_EQ(CountDiffering(before, Read()), 0);
  ExpectBounds(bounds);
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

// Destroyed, and a new device made in its place: once the pool has its entries again,
// every slot set up before (labels, own pictures, a pool picture, a hidden one) and the
// cursor come back as they were last written, hit rectangles included; a slot released
// in between stays empty. The same again on a second new device.
TEST_F(HooksTest, OnANewDeviceEverySlotComesBackAsItWasWritten) {
  media_fixtures::WriteText("xdata/dummy.x", media_fixtures::QuadText());
  WriteSolidTga("blue.tga", 32, 32, 0xFF0000FFu);
  Application.meshPoolCount = 0;
  ASSERT_EQ(Application.meshPool[0]->LoadTexturedQuad(dev, "blue.tga"), 0);
  Application.meshPoolCount = 1;
  BuildEveryKind();
  PictureTextureWidth = PictureTextureHeight = 32;
  ShowPicture(13, 700, 20, 32, 32, "blue.tga", MakeSourceRect(0, 0, 32, 32), PlaceFromPool);
  ShowPicture(14, 700, 100, 64, 64, "red.tga", MakeSourceRect(0, 0, 64, 64), 0);
  Sprite* cursor = Application.cursorSprites[0];
  ASSERT_EQ(cursor->InitFromImage(dev, &Application.caps, "blue.tga", 0, MakeSourceRect(0, 0, 32, 32)[0],
                                  32, 32, 0, 1),
            0);
  cursor->PlaceAt(20, 500);
  auto frame = [&] {
    Begin();
    Application.DrawScreenSprites();
    cursor->Draw();
    End();
    return Read();
  };
  HideSlot(10);
  const auto before = frame();
  ASSERT_EQ(Find(before, 0x0000FF).count, 2 * 32 * 32);
  const std::vector<SpriteBounds> bounds = BoundsFrom5(9);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the first new device" : "the second");
    Application.OnDeviceLost();
    Application.OnDeviceDestroyed();
    if (round == 1) Application.sprites[14]->Release();  // as a screen change does
    ASSERT_EQ(dev->Release(), 0u);
    dev = nullptr;
    ASSERT_EQ(gfx::CreateOffscreenDevice(kW, kH, &dev), gfx::kOk);
    Application.device = dev;
    ASSERT_EQ(dev->GetDeviceCaps(&Application.caps), gfx::kOk);
    // Held first, so that no new texture takes the address of one the old device freed.
    std::vector<gfx::Texture*> decoys(8, nullptr);
    for (gfx::Texture*& t : decoys)
      ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t), gfx::kOk);
    ASSERT_EQ(Application.OnDeviceCreated(), gfx::kOk);
    ASSERT_EQ(Application.OnDeviceRestored(), gfx::kOk);
    ASSERT_EQ(Application.OnDeviceRecreated(), gfx::kOk);
    for (gfx::Texture* t : decoys) t->Release();

    std::vector<std::uint32_t> want = before;
    if (round == 1) {
      for (int y = 100; y < 164; ++y)
        for (int x = 700; x < 764; ++x) want[static_cast<std::size_t>(y) * kW + x] = kClear;
    }
    EXPECT_EQ(CountDiffering(want, frame()), 0);
    ExpectBounds(bounds);
    EXPECT_EQ(Application.sprites[14]->device, round == 0 ? dev : nullptr);
  }
  cursor->Release();
  Application.ReleaseMeshPool();
}

}  // namespace
}  // namespace overlaytest
