// The texture font: glyphs rasterised into an A4R4G4B4 texture at device creation.
#include "overlay/texture_font.h"

#include <cstring>
#include <memory>
#include <vector>

#include "overlay/sprite.h"
#include "platform/glyphs/glyphs.h"

namespace {

// Turns a typeface into one texture of white glyphs with alpha, and draws strings from it as
// textured quads. OnDeviceCreated rasterises the characters and records their texture rectangles;
// OnDeviceRestored then makes the vertex buffer and two state blocks that the draw calls need.
// Each draw captures the device state into savedBlock, applies drawBlock, writes one quad per
// visible glyph through a GlyphBatch and applies savedBlock again. OnDeviceLost undoes the restore
// step and OnDeviceDestroyed undoes the creation step, in that order.
constexpr std::uint32_t FontBufferBytes = 50400;
constexpr std::uint32_t MeshVertexRoom = FontBufferBytes / MeshVertexStride;  // 1575

// Newlines fall in this range as well, so the draw loops must handle '\n' before asking.
bool Skipped(unsigned char c) { return c < 32 || c >= 128; }

// Windows' MulDiv: a x b / c rounded to the nearest.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long p = static_cast<long long>(a) * b;
  // Half the divisor is added away from zero before the truncating division: 10 x 96 / 72 is 13.33
  // and gives 13, while 11 x 96 / 72 is 14.67 and gives 15. The 64-bit product keeps the
  // multiplication from overflowing.
  const long long half = (c > 0 ? c : -c) / 2;
  return static_cast<int>(p >= 0 ? (p + half) / c : (p - half) / c);
}

}  // namespace

GdiTextureFont::GdiTextureFont(const char* name, std::uint32_t pointHeight, std::uint32_t styleFlags)
    : faceName{}, height(pointHeight), flags(styleFlags), device(nullptr), texture(nullptr),
      vertexBuffer(nullptr), textureWidth(0), textureHeight(0), textScale(1.0f), glyphs{},
      savedBlock(0), drawBlock(0) {
  // faceName starts zeroed and at most 79 bytes are copied, so a longer name is cut but stays
  // terminated.
  std::strncpy(faceName, name != nullptr ? name : "", sizeof faceName - 1);
}

GdiTextureFont::~GdiTextureFont() {
  // Must run before OnDeviceDestroyed, which clears the device pointer that releasing the buffer
  // and blocks takes.
  OnDeviceLost();
  OnDeviceDestroyed();
}

os::Result GdiTextureFont::OnDeviceCreated(gfx::Device* dev) {
  device = dev;
  textScale = 1.0f;
  if (dev == nullptr) return gfx::kFail;
  // The texture side follows the point height: 20 gives 256, 21 gives 512 and 41 gives 1024.
  std::uint32_t size = height > 40 ? 1024 : height > 20 ? 512 : 256;
  gfx::Caps caps;
  if (dev->GetDeviceCaps(&caps) == gfx::kOk && size > caps.maxTextureWidth) {
    // A device with smaller textures gets a smaller rasterised font. For a height of 48 and a
    // limit of 512, textScale is 512 / 1024 = 0.5, and the draw calls divide by it to bring glyphs
    // back to full size.
    textScale = static_cast<float>(caps.maxTextureWidth) / static_cast<float>(size);
    size = caps.maxTextureWidth;
  }
  textureWidth = textureHeight = size;
  // A second creation replaces the old texture instead of leaking it.
  if (texture != nullptr) texture->Release();
  texture = nullptr;
  const os::Result made =
      dev->CreateTexture(size, size, 1, 0, gfx::Format::A4R4G4B4, gfx::Pool::Managed, &texture);
  if (made != gfx::kOk) {
    texture = nullptr;
    return made;
  }

  const int dpi = static_cast<int>(static_cast<float>(glyphs::GlyphRasterizer::LogicalDpiY()) *
                                   textScale);
  std::unique_ptr<glyphs::GlyphRasterizer> raster;
  // Points become pixels at 72 points to the inch. At 96 dpi a height of 48 gives 64 pixels; with
  // textScale 0.5 the dpi is 48 and the result 32.
  if (glyphs::GlyphRasterizer::Create(faceName, -MulDiv(static_cast<int>(height), dpi, 72),
                                      (flags & TextureFontBold) != 0,
                                      (flags & TextureFontItalic) != 0, &raster) != os::kOk)
    return gfx::kFail;

  const int w = static_cast<int>(size), h = static_cast<int>(size);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, 0);
  int x = 0, y = 0;
  for (int c = 32; c <= 126; ++c) {
    int cx = 0, cy = 0;
    raster->MeasureChar(static_cast<std::uint8_t>(c), &cx, &cy);
    // Glyphs are packed left to right with one empty pixel after each, which keeps neighbours out
    // of a filtered edge. One that would not fit with its gap starts a new row.
    if (x + cx + 1 > w) {
      x = 0;
      y += cy + 1;
    }
    raster->DrawChar(static_cast<std::uint8_t>(c), x, y, pixels.data(), w, h);
    GlyphRect& g = glyphs[c - 32];
    // Stored as fractions of the texture; multiplying the difference by the texture side gives the
    // size in texels again.
    g.u0 = static_cast<float>(x) / static_cast<float>(w);
    g.v0 = static_cast<float>(y) / static_cast<float>(h);
    g.u1 = static_cast<float>(x + cx) / static_cast<float>(w);
    g.v1 = static_cast<float>(y + cy) / static_cast<float>(h);
    x += cx + 1;
  }

  gfx::LockedRect locked;
  if (texture->LockRect(0, &locked, nullptr, 0) == gfx::kOk && locked.bits != nullptr) {
    for (int row = 0; row < h; ++row) {
      // Rows are stepped by the locked pitch, which may be wider than the pixels of a row.
      auto* out = reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(locked.bits) +
                                                   static_cast<std::ptrdiff_t>(row) * locked.pitch);
      for (int col = 0; col < w; ++col) {
        const std::uint32_t a = (pixels[static_cast<std::size_t>(row) * w + col] & 0xFF) >> 4;
        // The top four bits are alpha and the rest is white, so the vertex colour can tint the
        // glyph. A source value of 0x80 gives a = 8 and 0x8FFF; values below 16 give 0.
        out[col] = a > 0 ? static_cast<std::uint16_t>(a * 4096 + 0x0FFF) : 0;
      }
    }
    texture->UnlockRect(0);
  }
  return gfx::kOk;
}

os::Result GdiTextureFont::OnDeviceRestored() {
  if (device == nullptr) return gfx::kFail;
  // Restoring twice releases the earlier buffer and blocks first. The texture must exist by now,
  // as it is handed on for the new objects.
  if (vertexBuffer != nullptr) OnDeviceLost();
  return CreateOverlayDeviceObjects(device, texture, FontBufferBytes, &vertexBuffer, &savedBlock,
                                    &drawBlock);
}

os::Result GdiTextureFont::OnDeviceLost() {
  ReleaseOverlayDeviceObjects(device, &vertexBuffer, &savedBlock, &drawBlock);
  return gfx::kOk;
}

os::Result GdiTextureFont::OnDeviceDestroyed() {
  if (texture != nullptr) texture->Release();
  texture = nullptr;
  device = nullptr;
  return gfx::kOk;
}

os::Result GdiTextureFont::MeasureString(const char* text, TextSize* size) {
  if (text == nullptr || size == nullptr) return gfx::kFail;
  // The space, glyph 0, sets the line height for the whole font.
  const float lineHeight = (glyphs[0].v1 - glyphs[0].v0) * static_cast<float>(textureHeight);
  float width = 0, total = lineHeight, line = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '\n') {
      line = 0;
      // A newline adds a line even when nothing follows it, so "A\n" measures two lines high.
      // Width is that of the widest line.
      total += lineHeight;
    } else if (*p >= 32 && *p <= 127) {
      const GlyphRect& g = glyphs[*p - 32];
      line += (g.u1 - g.u0) * static_cast<float>(textureWidth);
      if (line > width) width = line;
    }
  }
  size->cx = static_cast<std::int32_t>(width);
  size->cy = static_cast<std::int32_t>(total);
  return gfx::kOk;
}

namespace {

// Writes screen quads for the text and draws them in batches of at most 300 glyphs.
// glyphSize: the size of a glyph in pixels from its texel size.
template <class Size>
void DrawScreenText(gfx::Device* device, gfx::VertexBuffer* buffer, const GlyphRect* glyphs,
                    float x, float y, float z, float lineStep, std::uint32_t colour,
                    const char* text, Size glyphSize) {
  const float startX = x;
  GlyphBatch<ScreenVertex> batch(device, buffer, TextVertexCount);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '\n') {
      x = startX;
      y += lineStep;
      continue;
    }
    if (Skipped(*p)) continue;
    const GlyphRect& g = glyphs[*p - 32];
    float w = 0, h = 0;
    glyphSize(g, &w, &h);
    ScreenVertex* v = batch.Next();
    // Running out of room ends the text early, but Finish still runs after the loop.
    if (v == nullptr) break;
    WriteScreenQuad(v, x, y, z, w, h, g.u0, g.v0, g.u1, g.v1, colour);
    x += w;
  }
  batch.Finish();
}

}  // namespace

os::Result GdiTextureFont::DrawString(float x, float y, std::uint32_t colour, const char* text,
                                      std::uint32_t drawFlags) {
  if (device == nullptr) return gfx::kFail;
  if (vertexBuffer == nullptr || text == nullptr) return gfx::kOk;
  // A capture refreshes just the items recorded in savedBlock, so a state changed below survives
  // the draw unless that block lists it.
  device->CaptureStateBlock(savedBlock);
  device->ApplyStateBlock(drawBlock);
  device->SetVertexShader(ScreenVertexFvf);
  device->SetStreamSource(0, vertexBuffer, ScreenVertexStride);
  if (drawFlags & FontFlagLinear) {
    device->SetTextureStageState(0, gfx::StageState::MinFilter, gfx::TexfLinear);
    device->SetTextureStageState(0, gfx::StageState::MagFilter, gfx::TexfLinear);
  }
  const float tw = static_cast<float>(textureWidth), th = static_cast<float>(textureHeight);
  const float scale = textScale;
  DrawScreenText(device, vertexBuffer, glyphs, x, y, OverlayDepth,
                 (glyphs[0].v1 - glyphs[0].v0) * th, colour, text,
                 [=](const GlyphRect& g, float* w, float* h) {
                   *w = (g.u1 - g.u0) * tw / scale;
                   *h = (g.v1 - g.v0) * th / scale;
                 });
  device->ApplyStateBlock(savedBlock);
  return gfx::kOk;
}

os::Result GdiTextureFont::DrawStringScaled(float x, float y, float z, float xScale, float yScale,
                                            std::uint32_t colour, const char* text,
                                            std::uint32_t drawFlags) {
  if (device == nullptr) return gfx::kFail;
  if (vertexBuffer == nullptr || text == nullptr) return gfx::kOk;
  gfx::Viewport vp;
  device->GetViewport(&vp);
  device->CaptureStateBlock(savedBlock);
  device->ApplyStateBlock(drawBlock);
  device->SetVertexShader(ScreenVertexFvf);
  device->SetStreamSource(0, vertexBuffer, ScreenVertexStride);
  if (drawFlags & FontFlagLinear) {
    device->SetTextureStageState(0, gfx::StageState::MinFilter, gfx::TexfLinear);
    device->SetTextureStageState(0, gfx::StageState::MagFilter, gfx::TexfLinear);
  }
  const float vw = static_cast<float>(vp.width), vh = static_cast<float>(vp.height);
  const float tw = static_cast<float>(textureWidth), th = static_cast<float>(textureHeight);
  const float lineTexels = (glyphs[0].v1 - glyphs[0].v0) * th;
  // Viewport units: -1 is the left (bottom) edge, 1 the right (top) edge.
  const float startX = (x + 1.0f) * vw / 2.0f;
  const float startY = (1.0f - y) * vh / 2.0f;
  // Before rasterising, the glyph rectangles are all zero; the test avoids dividing by that
  // height. Both scales are fractions of the viewport height, so yScale 0.1 at 480 makes a
  // full-height glyph 48 pixels tall.
  if (lineTexels > 0.0f) {
    DrawScreenText(device, vertexBuffer, glyphs, startX, startY, z, vh * yScale, colour, text,
                   [=](const GlyphRect& g, float* w, float* h) {
                     *w = (g.u1 - g.u0) * tw * vh * xScale / lineTexels;
                     *h = (g.v1 - g.v0) * th * vh * yScale / lineTexels;
                   });
  }
  device->ApplyStateBlock(savedBlock);
  return gfx::kOk;
}

os::Result GdiTextureFont::DrawString3D(const char* text, std::uint32_t drawFlags) {
  if (device == nullptr) return gfx::kFail;
  if (vertexBuffer == nullptr || text == nullptr) return gfx::kOk;
  device->CaptureStateBlock(savedBlock);
  device->ApplyStateBlock(drawBlock);
  device->SetVertexShader(MeshVertexFvf);
  device->SetStreamSource(0, vertexBuffer, MeshVertexStride);
  if (drawFlags & FontFlagLinear) {
    device->SetTextureStageState(0, gfx::StageState::MinFilter, gfx::TexfLinear);
    device->SetTextureStageState(0, gfx::StageState::MagFilter, gfx::TexfLinear);
  }
  float x0 = 0, y0 = 0;
  if (drawFlags & TextureFontCentred) {
    TextSize size{};
    MeasureString(text, &size);
    // Ten texels make one unit in space. A text 200 texels wide is 20 units wide and starts at
    // -10.
    x0 = -(static_cast<float>(size.cx) / 10.0f) / 2.0f;
    y0 = -(static_cast<float>(size.cy) / 10.0f) / 2.0f;
  }
  if (drawFlags & TextureFontTwoSided) device->SetRenderState(gfx::RenderState::CullMode, gfx::CullNone);
  const float tw = static_cast<float>(textureWidth), th = static_cast<float>(textureHeight);
  float x = x0, y = y0;
  GlyphBatch<MeshVertex> batch(device, vertexBuffer, MeshVertexRoom);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '\n') {
      x = x0;
      // Y grows upwards here, so a new line goes down by subtracting, unlike the screen text.
      y -= (glyphs[0].v1 - glyphs[0].v0) * th / 10.0f;
      continue;
    }
    if (Skipped(*p)) continue;
    const GlyphRect& g = glyphs[*p - 32];
    const float w = (g.u1 - g.u0) * tw / (10.0f * textScale);
    const float h = (g.v1 - g.v0) * th / (10.0f * textScale);
    MeshVertex* v = batch.Next();
    if (v == nullptr) break;
    WriteMeshQuad(v, x, y, w, h, g.u0, g.v0, g.u1, g.v1);
    x += w;
  }
  batch.Finish();
  device->ApplyStateBlock(savedBlock);
  return gfx::kOk;
}
