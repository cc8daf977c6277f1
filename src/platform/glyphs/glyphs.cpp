// FreeType rasteriser over the DejaVu faces.
#include "platform/glyphs/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "platform/os/os.h"

namespace glyphs {
namespace {

// File names are appended directly, so the final slash is needed.
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";

// Code page 1252 bytes 0x80..0x9F; the rest map to the code point of the same value.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Gives the Unicode value that the face's character map expects: 0x80 becomes 0x20AC, while 0xE9
// stays 0xE9.
std::uint32_t CodePoint(std::uint8_t c) {
  if (c >= 0x80 && c <= 0x9F) return kCp1252High[c - 0x80];
  return c;
}

std::string Lower(const char* s) {
  std::string out = s != nullptr ? s : "";
  // tolower is undefined for negative values, hence the cast to unsigned char first.
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// The DejaVu file standing in for a face name.
std::string FontFile(const char* faceName, bool bold, bool italic) {
  // Matching is by substring and the order counts: "DejaVu Sans Mono" is caught by the first test,
  // and "MS Sans Serif" stays sans because it contains both words. A null or unmatched name gets
  // DejaVuSans.
  const std::string name = Lower(faceName);
  std::string family = "DejaVuSans";
  bool serif = false;
  if (name.find("mono") != std::string::npos || name.find("courier") != std::string::npos ||
      name.find("console") != std::string::npos) {
    family = "DejaVuSansMono";
  } else if (name.find("serif") != std::string::npos && name.find("sans") == std::string::npos) {
    family = "DejaVuSerif";
    serif = true;
  } else if (name.find("times") != std::string::npos || name.find("georgia") != std::string::npos) {
    family = "DejaVuSerif";
    serif = true;
  }
  // The serif family names its slanted files Italic, the others Oblique: "Times New Roman" in bold
  // italic gives DejaVuSerif-BoldItalic.ttf.
  std::string style;
  if (bold && italic)
    style = serif ? "-BoldItalic" : "-BoldOblique";
  else if (bold)
    style = "-Bold";
  else if (italic)
    style = serif ? "-Italic" : "-Oblique";
  return std::string(kFontFolder) + family + style + ".ttf";
}

// Holds one face at one size. The drawing methods use face_ unchecked, so Open must succeed first,
// which Create ensures. Each FT_Load_Char overwrites the face's single glyph slot, so even the
// const methods must not run on one object from two threads at once.
class FreeTypeRasterizer final : public GlyphRasterizer {
 public:
  ~FreeTypeRasterizer() override {
    // The face goes before the library that made it. Either may be null after a failed Open.
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }

  os::Result Open(const char* faceName, int height, bool bold, bool italic) {
    if (FT_Init_FreeType(&library_) != 0) return os::kFail;
    const std::string wanted = FontFile(faceName, bold, italic);
    // If the wanted file does not open, the plain sans face is used and bold or italic is lost.
    if (FT_New_Face(library_, wanted.c_str(), 0, &face_) != 0) {
      face_ = nullptr;
      const std::string plain = std::string(kFontFolder) + "DejaVuSans.ttf";
      if (FT_New_Face(library_, plain.c_str(), 0, &face_) != 0) {
        face_ = nullptr;
        os::DebugOutput("glyphs: no font file could be opened\n");
        return os::kFail;
      }
    }
    FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
    // Negative: the em height in pixels. Positive: the cell height (ascent + descent).
    int em = height < 0 ? -height : height;
    // The descender is negative, so the subtraction gives the full cell. With 2048 units per em,
    // ascender 1900 and descender -500, height 24 gives 24 * 2048 / 2400 = 20.48, so em 20.
    if (height > 0 && face_->ascender - face_->descender > 0) {
      em = static_cast<int>(std::lround(static_cast<double>(height) * face_->units_per_EM /
                                        (face_->ascender - face_->descender)));
    }
    // A height of 0 also ends up as 1 pixel.
    if (em < 1) em = 1;
    if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(em)) != 0) return os::kFail;
    // In the same example, ascent is 18.55 rounded to 19 and descent 4.88 rounded to 5, a cell of
    // 24 again.
    const double perUnit = static_cast<double>(em) / face_->units_per_EM;
    ascent_ = static_cast<int>(std::lround(face_->ascender * perUnit));
    descent_ = static_cast<int>(std::lround(-face_->descender * perUnit));
    return os::kOk;
  }

  void MeasureChar(std::uint8_t c, int* cx, int* cy) const override {
    // Advances come in 1/64 pixel, and adding 32 rounds to the nearest: 500 becomes 532 >> 6 = 8.
    // A character that fails to load measures 0 wide but keeps the full cell height.
    int advance = 0;
    if (FT_Load_Char(face_, CodePoint(c), FT_LOAD_DEFAULT) == 0)
      advance = static_cast<int>((face_->glyph->advance.x + 32) >> 6);
    if (cx != nullptr) *cx = advance;
    if (cy != nullptr) *cy = ascent_ + descent_;
  }

  void DrawChar(std::uint8_t c, int x, int y, std::uint32_t* pixels, int width,
                int height) const override {
    if (pixels == nullptr) return;
    int cx = 0, cy = 0;
    MeasureChar(c, &cx, &cy);
    // Blanks the character's cell, clipped to the image, before drawing. This happens even if the
    // glyph then fails to load.
    for (int py = std::max(y, 0); py < std::min(y + cy, height); ++py)
      for (int px = std::max(x, 0); px < std::min(x + cx, width); ++px)
        pixels[static_cast<std::size_t>(py) * width + px] = 0;
    if (FT_Load_Char(face_, CodePoint(c), FT_LOAD_RENDER) != 0) return;
    const FT_Bitmap& bm = face_->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    const int left = x + face_->glyph->bitmap_left;
    // The baseline lies ascent_ rows below y, and bitmap_top counts upwards from it: y 10, ascent
    // 19 and bitmap_top 14 put the first row at 15.
    const int top = y + ascent_ - face_->glyph->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row) {
      const int py = top + static_cast<int>(row);
      if (py < 0 || py >= height) continue;
      // Rows are pitch bytes apart, which can differ from the width and can be negative, so the
      // product must be signed.
      const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
      for (unsigned col = 0; col < bm.width; ++col) {
        const int px = left + static_cast<int>(col);
        if (px < 0 || px >= width) continue;
        const std::uint32_t a = src[col];
        std::uint32_t& out = pixels[static_cast<std::size_t>(py) * width + px];
        const std::uint32_t was = out & 0xFF;
        // A glyph may reach outside its cell; keeping the larger value stops its faint edges from
        // darkening a neighbour already drawn.
        const std::uint32_t v = std::max(a, was);
        // Copies the value into the three low bytes, so 0x80 becomes 0x00808080.
        out = v * 0x010101u;
      }
    }
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  int ascent_ = 0;
  int descent_ = 0;
};

}  // namespace

os::Result GlyphRasterizer::Create(const char* faceName, int height, bool bold, bool italic,
                                   std::unique_ptr<GlyphRasterizer>* out) {
  if (out == nullptr) return os::kInvalidArg;
  auto r = std::make_unique<FreeTypeRasterizer>();
  const os::Result hr = r->Open(faceName, height, bold, italic);
  // *out keeps its old value on failure, and the destructor releases whatever Open had acquired.
  if (hr != os::kOk) return hr;
  *out = std::move(r);
  return os::kOk;
}

// A fixed value, so point sizes convert the same on any screen: 12 points are 12 * 96 / 72 = 16
// pixels.
int GlyphRasterizer::LogicalDpiY() { return 96; }

}  // namespace glyphs
