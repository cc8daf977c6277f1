// Bitmap fonts: one glyph atlas picture on a 20-column grid, the glyph rectangles and the
// default colours; advance widths come from three constant tables, one per font type.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

enum FontType : std::int32_t {
  FontLarge = 0,   // interface\Font1E.tga, 1024 x 256, cells 32 x 24
  FontMedium = 1,  // interface\Font1F.tga, 512 x 256, cells 24 x 16
  FontSmall = 2,   // interface\Font1G.tga, 512 x 256, cells 24 x 16
};

// Texture coordinates of one glyph cell: left, top, right, bottom.
struct GlyphRect {
  float u0;
  float v0;
  float u1;
  float v1;
};

constexpr int GlyphCount = 224;  // codes 32..255
constexpr int GlyphGridColumns = 20;
constexpr std::uint32_t FontFlagLinear = 4;
constexpr int FontFileNameSize = 80;

// Advance widths in pixels of codes 0..254 for each font type.
extern const std::int32_t (&GlyphAdvanceTables)[3][255];

// Advance of character c in the font type (any type other than 1 and 2 is FontLarge);
// 0 for code 255.
std::int32_t GetGlyphAdvance(std::int32_t fontType, std::uint8_t c);

class BitmapFont {
 public:
  BitmapFont();
  ~BitmapFont();
  BitmapFont(const BitmapFont&) = delete;
  BitmapFont& operator=(const BitmapFont&) = delete;

  os::Result Load(gfx::Device* device, const gfx::Caps* caps, const char* atlasFile,
                  std::int32_t fontType);
  os::Result OnDeviceRestored();
  os::Result OnDeviceLost();
  os::Result OnDeviceDestroyed();

  os::Result DrawString(float x, float y, std::uint32_t colour, const char* text,
                        std::uint32_t flags);
  os::Result DrawStringDefault(float x, float y, const char* text);
  os::Result DrawStringShadowed(float x, float y, const char* text);

  // Glyph rectangle of a code 32..255.
  const GlyphRect& Glyph(std::uint8_t c) const { return glyphs[c - 32]; }
  // One cell height in pixels: the line feed step.
  float LineHeight() const { return (glyphs[0].v1 - glyphs[0].v0) * atlasHeight; }

  char fileName[FontFileNameSize];
  gfx::Device* device;
  gfx::Texture* atlas;
  gfx::VertexBuffer* vertexBuffer;
  const gfx::Caps* capsRef;
  std::int32_t atlasWidth;
  std::int32_t atlasHeight;
  float scale;
  GlyphRect glyphs[GlyphCount];
  FontType fontType;
  std::uint32_t savedBlock;
  std::uint32_t drawBlock;
  std::uint32_t textColour;
  std::uint32_t shadowColour;
  float shadowOffsetX;
  float shadowOffsetY;
  std::uint32_t drawFlags;
};
