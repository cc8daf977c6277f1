// FreeType text rendering into coverage masks.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"

namespace cg {

struct GlyphBitmap {
  int left = 0, top = 0;  // offset of the bitmap from the pen on the baseline (top is upward)
  int w = 0, h = 0;
  float advance = 0;      // in pixels, after horizontal scaling
  std::vector<float> cov;
};

class Face {
 public:
  explicit Face(const std::string& file);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // One glyph at `pixelSize`, stretched horizontally by `xScale`.
  GlyphBitmap Render(char32_t code, int pixelSize, float xScale = 1.0f);
  float NaturalAdvance(char32_t code, int pixelSize);
  // A whole line as a mask; `baseline` gets the row of the baseline. Extra tracking in pixels.
  Mask RenderLine(const std::u32string& text, int pixelSize, int* baseline, float tracking = 0,
                  float xScale = 1.0f);

 private:
  void* lib_ = nullptr;
  void* face_ = nullptr;
};

std::u32string Utf8ToUtf32(const std::string& s);

}  // namespace cg
