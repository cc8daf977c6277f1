/*
 * Draws text through FreeType into coverage values from 0 to 1. Face owns a library handle and a
 * font handle from construction to destruction; Render turns one code point into a bitmap, and
 * RenderLine places such bitmaps along a pen position in one mask. Both change the size and
 * transform on the shared font handle, so calls on one Face must not run at the same time.
 */
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace cg {

Face::Face(const std::string& file) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType init failed");
  FT_Face face;
  if (FT_New_Face(lib, file.c_str(), 0, &face)) throw std::runtime_error("cannot open font " + file);
  lib_ = lib;
  face_ = face;
}

Face::~Face() {
  // The font goes first, because closing the library also frees the fonts opened from it.
  FT_Done_Face(static_cast<FT_Face>(face_));
  FT_Done_FreeType(static_cast<FT_Library>(lib_));
}

GlyphBitmap Face::Render(char32_t code, int pixelSize, float xScale) {
  FT_Face face = static_cast<FT_Face>(face_);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  FT_Matrix m;
  // 16.16 fixed point, where 65536 is 1.0: an xScale of 0.5 gives 32768. Only the width is scaled.
  m.xx = static_cast<FT_Fixed>(std::lround(xScale * 65536.0));
  m.xy = 0;
  m.yx = 0;
  m.yy = 0x10000;
  FT_Set_Transform(face, &m, nullptr);
  GlyphBitmap g;
  // A character the font lacks yields index 0, the font's missing-glyph shape.
  FT_UInt index = FT_Get_Char_Index(face, code);
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER)) return g;
  FT_GlyphSlot s = face->glyph;
  g.left = s->bitmap_left;
  g.top = s->bitmap_top;
  g.w = static_cast<int>(s->bitmap.width);
  g.h = static_cast<int>(s->bitmap.rows);
  g.advance = s->advance.x / 64.0f;
  // The pixels are copied because the next glyph load reuses the slot.
  g.cov.resize(static_cast<size_t>(g.w) * g.h);
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x)
      g.cov[static_cast<size_t>(y) * g.w + x] = s->bitmap.buffer[y * s->bitmap.pitch + x] / 255.0f;
  FT_Set_Transform(face, nullptr, nullptr);
  return g;
}

float Face::NaturalAdvance(char32_t code, int pixelSize) { return Render(code, pixelSize).advance; }

Mask Face::RenderLine(const std::u32string& text, int pixelSize, int* baseline, float tracking,
                      float xScale) {
  FT_Face face = static_cast<FT_Face>(face_);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  int asc = static_cast<int>(std::ceil(face->size->metrics.ascender / 64.0));
  int desc = static_cast<int>(std::ceil(-face->size->metrics.descender / 64.0));
  std::vector<GlyphBitmap> glyphs;
  float pen = 0, right = 0;
  std::vector<float> pens;
  for (char32_t c : text) {
    glyphs.push_back(Render(c, pixelSize, xScale));
    pens.push_back(pen);
    right = std::max(right, pen + glyphs.back().left + glyphs.back().w);
    pen += glyphs.back().advance + tracking;
  }
  Mask m;
  // Ink may reach past the last advance, so the wider of the two counts, without the tracking
  // after the final glyph. The extra column leaves room for rounding the pen.
  m.w = static_cast<int>(std::ceil(std::max(right, pen - tracking))) + 1;
  m.h = asc + desc;
  m.v.assign(static_cast<size_t>(m.w) * m.h, 0.0f);
  *baseline = asc;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const GlyphBitmap& g = glyphs[i];
    int ox = static_cast<int>(std::lround(pens[i])) + g.left, oy = asc - g.top;
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x) {
        int tx = ox + x, ty = oy + y;
        if (tx < 0 || ty < 0 || tx >= m.w || ty >= m.h) continue;
        float& d = m.v[static_cast<size_t>(ty) * m.w + tx];
        // Overlapping glyphs add up, capped at full coverage: 0.7 and 0.5 give 1.
        d = std::min(1.0f, d + g.cov[static_cast<size_t>(y) * g.w + x]);
      }
  }
  return m;
}

std::u32string Utf8ToUtf32(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
    else { cp = c & 0x07; n = 4; }
    // Each continuation byte adds six bits: C3 A9 gives 3, then E9. A sequence cut off by the end
    // of the string uses the bytes present. The input must be valid UTF-8.
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += static_cast<size_t>(n);
  }
  return out;
}

}  // namespace cg
