// glyphs: rasterises single characters of a named font face into a 32-bit pixel surface.
//
// Stands in for the GDI text calls the texture font uses (a memory DC with a DIB section,
// CreateFontA, GetTextExtentPoint32A, ExtTextOutA): white anti-aliased glyphs on black
// at a top-left reference point.
//
// Promises: a face name always gives a font (an unknown name falls back to DejaVu Sans,
// bold and italic picking the matching DejaVu file); byte codes are read as code page
// 1252; heights follow GDI (negative = em height in pixels); coverage is written into the
// three colour bytes, so the blue byte is the coverage; drawing is clipped to the surface.
//
// Does not: hint like GDI, kern, use subpixel rendering, or draw more than one character
// per call. Only kFail when no font file at all can be opened.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/os/types.h"

namespace glyphs {

class GlyphRasterizer {
 public:
  static os::Result Create(const char* faceName, int height, bool bold, bool italic,
                           std::unique_ptr<GlyphRasterizer>* out);
  // Logical pixels per inch of the rasteriser's surface (96).
  static int LogicalDpiY();

  virtual ~GlyphRasterizer() = default;
  // Advance width (rounded) and line height (ascent + descent) of one character.
  virtual void MeasureChar(std::uint8_t c, int* cx, int* cy) const = 0;
  // Draws the character with its cell's top-left at x, y into width x height pixels
  // (0x00RRGGBB, top row first); the cell is first cleared to black.
  virtual void DrawChar(std::uint8_t c, int x, int y, std::uint32_t* pixels, int width,
                        int height) const = 0;
};

}  // namespace glyphs
