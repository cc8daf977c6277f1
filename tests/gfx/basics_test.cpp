// Enumeration, checks, caps, clear, present and read-back.
#include <cstring>

#include <SDL.h>

#include "fixture.h"

namespace {

using namespace gfxtest;

TEST(GfxSystem, EnumeratesTheOffscreenDesktopWithAn800x600Mode) {
  gfx::System* sys = gfx::OpenSystem();
  ASSERT_NE(sys, nullptr);
  ASSERT_GE(sys->GetAdapterCount(), 1u);
  gfx::DisplayMode desk;
  ASSERT_EQ(sys->GetAdapterDisplayMode(0, &desk), gfx::kOk);
  EXPECT_EQ(desk.format, gfx::Format::X8R8G8B8);
  // The exact desktop size is known only for SDL's offscreen driver; under another driver it
  // depends on the display, so it is left unchecked.
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0) {
    // The offscreen driver's one virtual desktop.
    EXPECT_EQ(desk.width, 1024u);
    EXPECT_EQ(desk.height, 768u);
  }
  bool found800 = false;
  for (std::uint32_t i = 0; i < sys->GetAdapterModeCount(0); ++i) {
    gfx::DisplayMode m;
    ASSERT_EQ(sys->EnumAdapterModes(0, i, &m), gfx::kOk);
    EXPECT_EQ(m.format, gfx::Format::X8R8G8B8);
    found800 |= m.width == 800 && m.height == 600;
  }
  EXPECT_TRUE(found800);
  gfx::DisplayMode none;
  // Valid mode indices end at the count minus one, so the count itself is the first that must be
  // refused. Failures are negative results.
  EXPECT_LT(sys->EnumAdapterModes(0, sys->GetAdapterModeCount(0), &none), 0);
  gfx::AdapterInfo info;
  ASSERT_EQ(sys->GetAdapterIdentifier(0, 0, &info), gfx::kOk);
  EXPECT_GT(std::strlen(info.description), 0u);
  // Release returns the references that remain; 0 shows that none of the queries above kept one.
  EXPECT_EQ(sys->Release(), 0u);
}

TEST(GfxSystem, FormatChecksAndCaps) {
  gfx::System* sys = gfx::OpenSystem();
  ASSERT_NE(sys, nullptr);
  using gfx::DeviceType;
  using gfx::Format;
  const Format desk = Format::X8R8G8B8;
  EXPECT_EQ(sys->CheckDeviceType(0, DeviceType::Hal, desk, desk, false), gfx::kOk);
  // The same call with a 16-bit display format, asked for full screen like the one above, must be
  // refused.
  EXPECT_LT(sys->CheckDeviceType(0, DeviceType::Hal, Format::R5G6B5, Format::R5G6B5, false), 0);
  struct {
    Format depth;
    // D15S1 is a depth format that is not offered, and A8R8G8B8 is a colour format that can never
    // serve as depth. Both checks in the loop must agree on each row.
    bool ok;
  } depths[] = {{Format::D24S8, true}, {Format::D16, true}, {Format::D15S1, false},
                {Format::A8R8G8B8, false}};
  for (const auto& d : depths) {
    gfx::Result r = sys->CheckDeviceFormat(0, DeviceType::Hal, desk, gfx::UsageDepthStencil,
                                      gfx::ResourceType::Surface, d.depth);
    EXPECT_EQ(r >= 0, d.ok) << static_cast<int>(d.depth);
    EXPECT_EQ(sys->CheckDepthStencilMatch(0, DeviceType::Hal, desk, desk, d.depth) >= 0, d.ok);
  }
  // Zero samples means no multisampling and is accepted, while four samples are refused.
  EXPECT_EQ(sys->CheckDeviceMultiSampleType(0, DeviceType::Hal, desk, true, 0), gfx::kOk);
  EXPECT_LT(sys->CheckDeviceMultiSampleType(0, DeviceType::Hal, desk, true, 4), 0);

  gfx::Caps caps;
  ASSERT_EQ(sys->GetDeviceCaps(0, DeviceType::Hal, &caps), gfx::kOk);
  EXPECT_EQ(caps.deviceType, DeviceType::Hal);
  EXPECT_TRUE(caps.caps2 & gfx::Caps2CanRenderWindowed);
  EXPECT_TRUE(caps.devCaps & gfx::DevCapsHwTransformAndLight);
  EXPECT_GT(caps.maxTextureBlendStages, 1u);
  EXPECT_GE(caps.vertexShaderVersion, gfx::VertexShaderVersion(1, 0));
  EXPECT_TRUE(caps.alphaCmpCaps & gfx::CmpCapsGreaterEqual);
  EXPECT_TRUE(caps.rasterCaps & gfx::RasterCapsWFog);
  // llvmpipe is Mesa's software rasteriser, so the reference kind is offered too.
  EXPECT_EQ(sys->GetDeviceCaps(0, DeviceType::Ref, &caps), gfx::kOk);
  EXPECT_LT(sys->GetDeviceCaps(0, DeviceType::Sw, &caps), 0);
  // The struct still held the values of the successful Ref query, so a zero here shows that a
  // failed query clears it instead of leaving old data.
  EXPECT_EQ(caps.maxTextureWidth, 0u);
  EXPECT_LT(sys->CheckDeviceType(0, DeviceType::Sw, desk, desk, true), 0);

  gfx::SetMaxTextureSizeLimit(256);
  ASSERT_EQ(sys->GetDeviceCaps(0, DeviceType::Hal, &caps), gfx::kOk);
  EXPECT_EQ(caps.maxTextureWidth, 256u);
  // The limit is set through a free function and not on this system object, so it is put back to 0
  // before other tests read the caps.
  gfx::SetMaxTextureSizeLimit(0);
  EXPECT_EQ(sys->Release(), 0u);
}

TEST(GfxSystem, CreateDeviceWithoutAWindowFails) {
  gfx::System* sys = gfx::OpenSystem();
  ASSERT_NE(sys, nullptr);
  gfx::PresentSettings ps;
  ps.windowed = true;
  gfx::Device* d = nullptr;
  // Windowed mode with a null window gives the device nothing to show its frames in, so creation
  // must fail and leave the output pointer null.
  EXPECT_LT(sys->CreateDevice(0, gfx::DeviceType::Hal, nullptr, 0x40, &ps, &d), 0);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(sys->Release(), 0u);
}

using DeviceBasics = DeviceTest;

TEST_F(DeviceBasics, ClearHonoursRectsAndViewportAndPresentShowsTheFrameAgain) {
  ASSERT_EQ(dev->Clear(0, nullptr, gfx::ClearTarget, 0xFF102030u, 1, 0), gfx::kOk);
  // Left and top are inside the rectangle, right and bottom are not: pixel (29, 39) turns red,
  // while (30, 39) keeps the background.
  os::Rect r{10, 20, 30, 40};
  ASSERT_EQ(dev->Clear(1, &r, gfx::ClearTarget, 0xFFFF0000u, 1, 0), gfx::kOk);
  gfx::Viewport vp{64, 64, 32, 32, 0, 1};
  ASSERT_EQ(dev->SetViewport(&vp), gfx::kOk);
  // Without rectangles the clear fills the current viewport, not the whole target. It starts at 64
  // and is 32 wide, so 95 is the last green column and 96 keeps the background.
  ASSERT_EQ(dev->Clear(0, nullptr, gfx::ClearTarget, 0xFF00FF00u, 1, 0), gfx::kOk);
  auto px = Read();
  EXPECT_EQ(At(px, 0, 0), 0x102030u);
  EXPECT_EQ(At(px, 10, 20), 0xFF0000u);
  EXPECT_EQ(At(px, 29, 39), 0xFF0000u);
  EXPECT_EQ(At(px, 30, 39), 0x102030u);
  EXPECT_EQ(At(px, 64, 64), 0x00FF00u);
  EXPECT_EQ(At(px, 95, 95), 0x00FF00u);
  EXPECT_EQ(At(px, 96, 95), 0x102030u);
  EXPECT_EQ(dev->Present(), gfx::kOk);
  EXPECT_EQ(dev->Present(), gfx::kOk);
  // The back buffer keeps its contents through Present, so a frame can be shown again without
  // being redrawn.
  EXPECT_EQ(At(Read(), 10, 20), 0xFF0000u);
  EXPECT_EQ(dev->GetCounters().presents, 2u);
}

TEST_F(DeviceBasics, BackBufferDescriptionAndViewportLimits) {
  gfx::Surface* bb = nullptr;
  ASSERT_EQ(dev->GetBackBuffer(0, gfx::BackBufferType::Mono, &bb), gfx::kOk);
  gfx::SurfaceDesc d;
  ASSERT_EQ(bb->GetDesc(&d), gfx::kOk);
  EXPECT_EQ(d.width, kWidth);
  EXPECT_EQ(d.height, kHeight);
  EXPECT_EQ(d.format, gfx::Format::X8R8G8B8);
  EXPECT_EQ(bb->Release(), 0u);
  // One row more than the back buffer has. The call must be refused, and the viewport read back
  // afterwards still has the old height.
  gfx::Viewport tooTall{0, 0, kWidth, kHeight + 1, 0, 1};
  EXPECT_EQ(dev->SetViewport(&tooTall), gfx::kInvalidCall);
  gfx::Viewport v;
  ASSERT_EQ(dev->GetViewport(&v), gfx::kOk);
  EXPECT_EQ(v.height, kHeight);
}

TEST_F(DeviceBasics, SceneBracketsAndDrawsOutsideThemFail) {
  ColorVertex v[3] = {};
  // The vertex format is set and three whole vertices are supplied, so the missing BeginScene is
  // what makes the draw fail.
  dev->SetVertexShader(kColorFvf);
  EXPECT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 1, v, sizeof v[0]),
            gfx::kInvalidCall);
  EXPECT_EQ(dev->EndScene(), gfx::kInvalidCall);
  EXPECT_EQ(dev->BeginScene(), gfx::kOk);
  EXPECT_EQ(dev->BeginScene(), gfx::kInvalidCall);
  // Presenting is refused while a scene is open. Neither this nor the second BeginScene closes the
  // scene, so the EndScene that follows still succeeds.
  EXPECT_EQ(dev->Present(), gfx::kInvalidCall);
  EXPECT_EQ(dev->EndScene(), gfx::kOk);
}

}  // namespace
