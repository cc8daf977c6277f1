// The three bitmap-font atlases and the code-page 437 byte encoding the game draws with.
#pragma once

#include <string>

#include "canvas.h"
#include "text.h"

namespace cg {

enum class AtlasFont { Large = 0, Medium = 1, Small = 2 };

struct AtlasLayout {
  int width, height;  // nominal atlas size
  int cellW, cellH;
  int pixelSize;      // FreeType size of the glyphs
  int baseline;       // baseline row inside a cell
};

AtlasLayout LayoutOf(AtlasFont f);
// Pen advance of a byte code (0 for codes that draw nothing or are not in the table).
int Advance(AtlasFont f, unsigned char code);
// Unicode character of a code-page 437 byte (0 where there is none).
char32_t Cp437ToUnicode(unsigned char code);
// UTF-8 to code-page 437 bytes; false when a character has no drawable code (32..168).
bool Utf8ToCp437(const std::string& utf8, std::string* out);
// Width of a text as the game lays it out: sum of advances (one line).
int TextWidth(AtlasFont f, const std::string& cp437);

Image MakeAtlas(Face& face, AtlasFont f);

}  // namespace cg
