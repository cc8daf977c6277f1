/*
 * Draws the font atlases and supplies the byte encoding and text widths that go with them. The
 * advance tables are the fixed side: MakeAtlas bends each glyph to its table advance, so the sums
 * from TextWidth fit the drawn letters. Encoding, tables and atlas share the code range 32 to 168.
 * Text has to pass through Utf8ToCp437 before it is measured, since widths are looked up by byte.
 */
#include "fonts.h"

#include <algorithm>
#include <cmath>

#include "overlay/font_advances.h"

namespace cg {
namespace {

// Code page 437, codes 127..168.
constexpr char32_t kHigh[42] = {
    0x2302, 0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE,
    0xEC,   0xC4, 0xC5, 0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC,
    0xA2,   0xA3, 0xA5, 0x20A7, 0x192, 0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF};

// The digit one with about half a digit's advance: the face's serifed 1 squeezed that
// far comes out as a thin, cramped figure beside the full digits. Drawn as strokes at
// the digits' height and stroke weight instead: stem, flag and foot, with the
// advance's last column left clear.
void DrawNarrowOne(Image& img, int cx, int cy, int advance, float top, float baseline, float stroke) {
  // The scratch picture shares its origin with the cell, so top and baseline are cell rows. The
  // overlapping strokes merge here before the result is copied.
  Image glyph(advance, static_cast<int>(std::ceil(baseline)) + 1);
  const Color white{1, 1, 1, 1};
  const float right = advance - 0.9f, left = 0.9f;
  // With advance 12 and stroke 3.6 the stem runs from 4.5 to 8.1.
  const float stemX = (left + right) / 2 - stroke / 2 + 0.3f;
  glyph.Rect(stemX, top, stemX + stroke, baseline, white);
  glyph.Polygon({{stemX + stroke, top}, {stemX, top}, {left - 0.4f, top + 2.6f}, {left + 0.4f, top + 3.6f}, {stemX, top + 2.4f}},
                white);
  glyph.Rect(left, baseline - stroke * 0.8f, right, baseline, white);
  for (int y = 0; y < glyph.h; ++y)
    for (int x = 0; x < glyph.w; ++x)
      if (glyph.At(x, y).a > 0) img.At(cx + x, cy + y) = Color{1, 1, 1, glyph.At(x, y).a};
}

}  // namespace

// MakeAtlas sets 20 cells to a row and ends at code 168 in row 8, so a layout needs room for 20
// columns and 9 rows; the large one uses 640 by 216.
AtlasLayout LayoutOf(AtlasFont f) {
  switch (f) {
    case AtlasFont::Medium: return {512, 256, 24, 16, 16, 12};
    case AtlasFont::Small: return {512, 256, 24, 16, 11, 10};
    default: return {1024, 256, 32, 24, 24, 18};
  }
}

int Advance(AtlasFont f, unsigned char code) {
  if (code < 32 || code > 168) return 0;
  const std::int32_t* t = f == AtlasFont::Medium  ? MediumAdvances
                         : f == AtlasFont::Small ? SmallAdvances
                                                 : LargeAdvances;
  return t[code - 32];
}

char32_t Cp437ToUnicode(unsigned char code) {
  if (code >= 32 && code < 127) return code;
  // For example, é (0xE9) is entry 3 and so has code 130.
  if (code >= 127 && code <= 168) return kHigh[code - 127];
  return 0;
}

bool Utf8ToCp437(const std::string& utf8, std::string* out) {
  out->clear();
  bool ok = true;
  for (char32_t c : Utf8ToUtf32(utf8)) {
    int found = -1;
    for (int k = 32; k <= 168; ++k)
      if (Cp437ToUnicode(static_cast<unsigned char>(k)) == c) found = k;
    // Line feed and tab pass unchanged although they have no glyph; Advance gives them no width.
    if (c == '\n' || c == '\t') found = static_cast<int>(c);
    if (found < 0) {
      ok = false;
      // The output stays complete even on failure, with a question mark for each unknown
      // character.
      found = '?';
    }
    out->push_back(static_cast<char>(found));
  }
  return ok;
}

int TextWidth(AtlasFont f, const std::string& cp437) {
  int w = 0;
  for (unsigned char c : cp437) w += Advance(f, c);
  return w;
}

Image MakeAtlas(Face& face, AtlasFont f) {
  AtlasLayout L = LayoutOf(f);
  Image img(L.width, L.height);
  for (int code = 33; code <= 168; ++code) {
    int adv = Advance(f, static_cast<unsigned char>(code));
    char32_t uc = Cp437ToUnicode(static_cast<unsigned char>(code));
    // Code 65 goes to column 5, row 3, which is pixel (160, 72) in the large atlas.
    int cx = (code % 20) * L.cellW, cy = (code / 20) * L.cellH;
    if (cy + L.cellH > L.height) continue;
    // Stretch the glyph so its natural advance matches the table, then shrink the size
    // until the ink fits the cell and stays left of the next pen position.
    int size = L.pixelSize;
    GlyphBitmap g;
    for (; size > 4; --size) {
      float natural = face.NaturalAdvance(uc, size);
      // Aims one pixel short of the advance to leave a gap: advance 13 and natural width 16 give
      // 0.75. The limits stop extreme distortion.
      float sx = natural > 0 ? std::clamp((adv - 1) / natural, 0.6f, 1.5f) : 1.0f;
      g = face.Render(uc, size, sx);
      int top = L.baseline - g.top, bottom = top + g.h;
      int left = std::max(0, g.left), right = left + g.w;
      // If no size down to 5 fits, the last rendering is kept and the copy below clips it.
      if (top >= 0 && bottom <= L.cellH && right <= std::max(adv, 1) + 1 && right <= L.cellW) break;
    }
    const float natural = face.NaturalAdvance(uc, L.pixelSize);
    if (uc == U'1' && natural > 0 && (adv - 1) / natural < 0.75f) {
      // The zero supplies the height of the digits, so the drawn one lines up with them.
      const GlyphBitmap zero = face.Render(U'0', L.pixelSize, 1.0f);
      DrawNarrowOne(img, cx, cy, adv, static_cast<float>(L.baseline - zero.top) + 0.3f, static_cast<float>(L.baseline),
                    L.pixelSize * 0.15f);
      continue;
    }
    int ox = std::max(0, g.left), oy = L.baseline - g.top;
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x) {
        int tx = ox + x, ty = oy + y;
        if (tx < 0 || ty < 0 || tx >= L.cellW || ty >= L.cellH || tx > adv) continue;
        float a = g.cov[static_cast<size_t>(y) * g.w + x];
        if (a <= 0) continue;
        img.At(cx + tx, cy + ty) = Color{1, 1, 1, a};
      }
  }
  return img;
}

}  // namespace cg
