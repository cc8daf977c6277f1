// The texture font: texture sizes, measuring, batches and drawing.
#include <string>

#include "overlay/texture_font.h"
#include "overlay_fixture.h"

namespace overlaytest {
namespace {

// Checks GdiTextureFont on a real device: the texture size it picks, the layout of its glyphs, the
// measuring of strings and the number of triangles and calls used to draw them. A font must go
// through OnDeviceCreated before it can measure or draw, and the drawing test calls
// OnDeviceRestored as well. The texture size limit is global, so TearDown lifts it even when a
// failed assertion ends a test early.
class TextureFontTest : public OverlayTest {
 protected:
  void TearDown() override {
    gfx::SetMaxTextureSizeLimit(0);
    OverlayTest::TearDown();
  }
};

TEST_F(TextureFontTest, TextureSizeFollowsTheHeight) {
  // The cases sit on both sides of each step: 20 and 40 are the last heights to fit 256 and 512,
  // while 21 and 41 are the first to need the next size.
  struct Case {
    std::uint32_t points, size;
  } cases[] = {{20, 256}, {21, 512}, {40, 512}, {41, 1024}};
  for (const Case& c : cases) {
    GdiTextureFont font("Arial", c.points, 0);
    ASSERT_EQ(font.OnDeviceCreated(dev), gfx::kOk);
    EXPECT_EQ(font.textureWidth, c.size) << c.points;
    EXPECT_EQ(font.textureHeight, c.size);
    EXPECT_EQ(font.textScale, 1.0f);
    gfx::SurfaceDesc desc;
    font.texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.format, gfx::Format::A4R4G4B4);
  }
}

TEST_F(TextureFontTest, SmallCardHalvesTheTextureAndDoublesTheGlyphs) {
  // A height of 48 calls for a 1024 texture, so a limit of 512 gives a scale of 512 / 1024 = 0.5.
  // The size is chosen in OnDeviceCreated, so the limit has to be set before that call and lifted
  // before the second font's.
  gfx::SetMaxTextureSizeLimit(512);
  GdiTextureFont small("Arial", 48, TextureFontBold);
  ASSERT_EQ(small.OnDeviceCreated(dev), gfx::kOk);
  EXPECT_EQ(small.textureWidth, 512u);
  EXPECT_FLOAT_EQ(small.textScale, 0.5f);
  gfx::SetMaxTextureSizeLimit(0);
  GdiTextureFont full("Arial", 48, TextureFontBold);
  ASSERT_EQ(full.OnDeviceCreated(dev), gfx::kOk);
  TextSize a{}, b{};
  small.MeasureString("W", &a);
  full.MeasureString("W", &b);
  EXPECT_NEAR(a.cx * 2, b.cx, 3);  // rasterised at half size, in texels
}

TEST_F(TextureFontTest, MeasureStringWidthsAndLines) {
  GdiTextureFont font("Arial", 16, 0);
  ASSERT_EQ(font.OnDeviceCreated(dev), gfx::kOk);
  TextSize empty{}, ab{}, two{};
  ASSERT_EQ(font.MeasureString("", &empty), gfx::kOk);
  // The v range of a glyph times the texture height is the line height in texels. Even an empty
  // string measures one line.
  const float line = (font.glyphs[0].v1 - font.glyphs[0].v0) * font.textureHeight;
  EXPECT_EQ(empty.cx, 0);
  EXPECT_EQ(empty.cy, static_cast<int>(line));
  font.MeasureString("ab", &ab);
  font.MeasureString("ab\nc", &two);
  // The width is that of the widest line, here "ab", and the height counts both lines.
  EXPECT_EQ(two.cx, ab.cx);
  EXPECT_EQ(two.cy, static_cast<int>(2 * line));
  EXPECT_EQ(font.MeasureString(nullptr, &ab), gfx::kFail);
  EXPECT_EQ(font.MeasureString("a", nullptr), gfx::kFail);
  // Glyphs lie left to right with a free column, wrapping to a new row.
  const GlyphRect& a = font.glyphs['a' - 32];
  const GlyphRect& next = font.glyphs['b' - 32];
  if (next.v0 == a.v0) {
    EXPECT_FLOAT_EQ(next.u0, a.u1 + 1.0f / font.textureWidth);
  }
  bool wrapped = false;
  // A glyph at u 0 with v above 0 starts a later row, which shows that the layout wrapped.
  for (int c = 33; c <= 126; ++c)
    if (font.glyphs[c - 32].u0 == 0.0f && font.glyphs[c - 32].v0 > 0.0f) wrapped = true;
  EXPECT_TRUE(wrapped);
}

TEST_F(TextureFontTest, DrawsTextInBatchesAndKeepsTheStates) {
  GdiTextureFont font("Arial", 20, 0);
  // Drawing before the device objects exist has to fail, not crash.
  EXPECT_EQ(font.DrawString(0, 0, 0, "A", 0), gfx::kFail);
  ASSERT_EQ(font.OnDeviceCreated(dev), gfx::kOk);
  ASSERT_EQ(font.OnDeviceRestored(), gfx::kOk);
  // Each character takes two triangles, so 301 make 602. Two calls mean that one batch holds fewer
  // than 301 characters but at least 151.
  const std::string many(301, 'x');
  Begin();
  // A known cull mode is set first, because the two-sided draw must put the caller's mode back
  // afterwards.
  dev->SetRenderState(gfx::RenderState::CullMode, gfx::CullCw);
  dev->ResetCounters();
  EXPECT_EQ(font.DrawString(0, 0, 0xFFFFFFFFu, many.c_str(), 4), gfx::kOk);
  EXPECT_EQ(dev->GetCounters().drawCalls, 2u);
  EXPECT_EQ(dev->GetCounters().triangles, 602u);
  dev->ResetCounters();
  EXPECT_EQ(font.DrawString3D(many.c_str(), TextureFontCentred | TextureFontTwoSided), gfx::kOk);
  EXPECT_EQ(dev->GetCounters().triangles, 602u);
  EXPECT_GE(dev->GetCounters().drawCalls, 2u);
  std::uint32_t cull = 0;
  dev->GetRenderState(gfx::RenderState::CullMode, &cull);
  EXPECT_EQ(cull, static_cast<std::uint32_t>(gfx::CullCw));
  End();

  Begin();
  // The bytes 0x01 and 0xE9 lie outside printable ASCII; the draw must still succeed with them in
  // the string.
  EXPECT_EQ(font.DrawString(100, 100, 0xFFFFFFFFu, "HH\nH\x01\xE9", 0), gfx::kOk);
  // Green keeps this glyph out of the count of white pixels below.
  EXPECT_EQ(font.DrawStringScaled(0, 0, 0.5f, 0.05f, 0.05f, 0xFF00FF00u, "H", 0), gfx::kOk);
  End();
  const auto px = Read();
  Box white;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (At(px, x, y) == 0xFFFFFFu) {
        // Only fully white pixels count, so blended glyph edges are left out. The bottom is
        // exclusive, hence y + 1.
        white.left = std::min(white.left, x), white.top = std::min(white.top, y);
        white.bottom = std::max(white.bottom, y + 1), ++white.count;
      }
  EXPECT_GT(white.count, 30);
  EXPECT_GE(white.left, 100);
  EXPECT_GE(white.top, 100);
  EXPECT_GT(white.bottom - white.top, 20);  // two lines
  EXPECT_GT(Find(px, 0x00FF00).count, 10);  // the scaled glyph at the viewport centre
  font.OnDeviceLost();
  font.OnDeviceDestroyed();
}

}  // namespace
}  // namespace overlaytest
