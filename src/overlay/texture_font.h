// A font rasterised at device creation into a 16-bit texture with alpha, drawn as screen
// quads, as quads sized from the viewport, or as flat quads in 3D.
#pragma once

#include <cstdint>

#include "overlay/bitmap_font.h"
#include "platform/gfx/gfx.h"

constexpr std::uint32_t TextureFontBold = 1;
constexpr std::uint32_t TextureFontItalic = 2;
constexpr std::uint32_t TextureFontCentred = 1;   // DrawString3D
constexpr std::uint32_t TextureFontTwoSided = 2;  // DrawString3D

struct TextSize {
  std::int32_t cx;
  std::int32_t cy;
};

class GdiTextureFont {
 public:
  GdiTextureFont(const char* faceName, std::uint32_t height, std::uint32_t flags);
  ~GdiTextureFont();
  GdiTextureFont(const GdiTextureFont&) = delete;
  GdiTextureFont& operator=(const GdiTextureFont&) = delete;

  os::Result OnDeviceCreated(gfx::Device* device);
  os::Result OnDeviceRestored();
  os::Result OnDeviceLost();
  os::Result OnDeviceDestroyed();
  os::Result MeasureString(const char* text, TextSize* size);
  os::Result DrawString(float x, float y, std::uint32_t colour, const char* text,
                        std::uint32_t flags);
  os::Result DrawStringScaled(float x, float y, float z, float xScale, float yScale,
                              std::uint32_t colour, const char* text, std::uint32_t flags);
  os::Result DrawString3D(const char* text, std::uint32_t flags);

  char faceName[80];
  std::uint32_t height;
  std::uint32_t flags;
  gfx::Device* device;
  gfx::Texture* texture;
  gfx::VertexBuffer* vertexBuffer;
  std::uint32_t textureWidth;
  std::uint32_t textureHeight;
  float textScale;
  GlyphRect glyphs[GlyphCount];
  std::uint32_t savedBlock;
  std::uint32_t drawBlock;
};
