// The FreeType rasteriser: measuring, drawing inside the cell, faces and styles.
#include <gtest/gtest.h>

#include <vector>

#include "platform/glyphs/glyphs.h"

namespace {

// EXPECT is used here because ASSERT's bare return does not compile in a function that returns a
// value. A failed Create is therefore reported, and the pointer still reaches the caller.
std::unique_ptr<glyphs::GlyphRasterizer> Make(const char* face, int height, bool bold = false,
                                              bool italic = false) {
  std::unique_ptr<glyphs::GlyphRasterizer> r;
  EXPECT_EQ(glyphs::GlyphRasterizer::Create(face, height, bold, italic, &r), os::kOk);
  return r;
}

TEST(Glyphs, AnyFaceNameGivesAFont) {
  for (const char* face : {"Arial", "Courier New", "Times New Roman", "", "no such face"}) {
    auto r = Make(face, -16);
    ASSERT_NE(r, nullptr) << face;
    int cx = 0, cy = 0;
    r->MeasureChar('W', &cx, &cy);
    EXPECT_GT(cx, 5) << face;
    // A negative height sizes the letters and not the cell, so the cell may come out taller than
    // 16 but not shorter.
    EXPECT_GE(cy, 16) << face;
  }
  EXPECT_EQ(glyphs::GlyphRasterizer::LogicalDpiY(), 96);
  EXPECT_EQ(glyphs::GlyphRasterizer::Create("Arial", 12, false, false, nullptr), os::kInvalidArg);
}

TEST(Glyphs, MeasuresFollowSizeStyleAndPitch) {
  auto small = Make("Arial", -12), large = Make("Arial", -48), bold = Make("Arial", -48, true);
  auto mono = Make("Courier New", -20);
  int a = 0, b = 0, h1 = 0, h2 = 0;
  small->MeasureChar('M', &a, &h1);
  large->MeasureChar('M', &b, &h2);
  // The heights are 4 to 1. The bound of 3 leaves room for rounding to whole pixels: a small M 10
  // wide needs a large one above 30.
  EXPECT_GT(b, 3 * a);
  EXPECT_GT(h2, 3 * h1);
  int wide = 0, narrow = 0;
  large->MeasureChar('W', &wide, nullptr);
  large->MeasureChar('i', &narrow, nullptr);
  EXPECT_GT(wide, 2 * narrow);
  int boldW = 0;
  bold->MeasureChar('W', &boldW, nullptr);
  EXPECT_GE(boldW, wide);
  int m1 = 0, m2 = 0;
  mono->MeasureChar('W', &m1, nullptr);
  mono->MeasureChar('i', &m2, nullptr);
  EXPECT_EQ(m1, m2);
  // A positive height is the whole cell.
  auto cell = Make("Arial", 30);
  int ch = 0;
  cell->MeasureChar('A', nullptr, &ch);
  EXPECT_NEAR(ch, 30, 1);
}

TEST(Glyphs, DrawsWhiteCoverageInsideItsCellOnly) {
  auto r = Make("Arial", -24);
  constexpr int W = 64, H = 48;
  // The fill is neither zero nor grey, so an untouched pixel differs from a cleared one and from
  // glyph coverage.
  std::vector<std::uint32_t> px(W * H, 0x00123456u);
  int cx = 0, cy = 0;
  r->MeasureChar('H', &cx, &cy);
  r->DrawChar('H', 10, 5, px.data(), W, H);
  int lit = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const std::uint32_t p = px[y * W + x];
      const bool inCell = x >= 10 && x < 10 + cx && y >= 5 && y < 5 + cy;
      if (!inCell) {
        EXPECT_EQ(p, 0x00123456u) << x << ", " << y;
      } else if (p != 0) {
        // Zero pixels in the cell are its cleared background and do not count as coverage.
        ++lit;
        EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);  // grey: the three bytes agree
        EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
      }
    }
  EXPECT_GT(lit, 40);
  // Space draws nothing but clears its cell; a glyph hanging off the surface is clipped.
  r->DrawChar(' ', 10, 5, px.data(), W, H);
  EXPECT_EQ(px[15 * W + 15], 0u);
  // Four columns and rows of this cell stay on the surface, the next cell starts far outside, and
  // the last call has no surface. Nothing is checked afterwards; the calls just have to return.
  r->DrawChar('W', W - 4, H - 4, px.data(), W, H);
  r->DrawChar('W', -100, -100, px.data(), W, H);
  r->DrawChar('A', 0, 0, nullptr, W, H);
}

TEST(Glyphs, HighBytesAreCodePage1252) {
  auto r = Make("Arial", -24);
  int euro = 0, e = 0, undefined = 0;
  r->MeasureChar(0x80, &euro, nullptr);   // euro sign
  r->MeasureChar(0xE9, &e, nullptr);      // e acute
  r->MeasureChar(0x81, &undefined, nullptr);
  EXPECT_GT(euro, 5);
  EXPECT_GT(e, 5);
  // 0x81 has no character in code page 1252, so no minimum width can be asked for.
  EXPECT_GE(undefined, 0);
}

}  // namespace
