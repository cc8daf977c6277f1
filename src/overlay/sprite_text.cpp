// Text sprites: labels laid out once from a bitmap font into the sprite's own buffer, and
// flat 3D text for the world-sprite pass.
#include <algorithm>
#include <cstring>

#include "app/game_app.h"
#include "overlay/bitmap_font.h"
#include "overlay/sprite.h"

namespace {

// Compared with triangleCount * 3, so the limit counts vertices: 299 quads give 598 * 3 = 1794 and
// pass, the 300th gives 1800 and ends the layout.
constexpr std::uint32_t MaxLayoutTriangles = 1794;  // x 3 vertices: the buffer is full after it

// A replayed layout can hand the sprite's own text back, and strncpy must not copy a buffer onto
// itself. Null is stored as empty text, and longer text is cut to 299 characters.
void StoreText(char* out, const char* text) {
  if (text == out) return;
  if (text == nullptr) text = "";
  std::strncpy(out, text, SpriteTextSize - 1);
  out[SpriteTextSize - 1] = '\0';
}

}  // namespace

os::Result Sprite::BindToFont(gfx::Device* dev, const gfx::Caps* caps, BitmapFont* boundFont,
                              std::uint8_t isInteractive, std::uint8_t isVisible) {
  return BindFont(dev, caps, boundFont, isInteractive, isVisible, false);
}

os::Result Sprite::BindTo3DFont(gfx::Device* dev, const gfx::Caps* caps, BitmapFont* boundFont,
                                std::uint8_t isInteractive, std::uint8_t isVisible) {
  return BindFont(dev, caps, boundFont, isInteractive, isVisible, true);
}

// A label on the screen or, with threeD, text placed in the scene; the buffer made at the
// end is sized for the kind.
os::Result Sprite::BindFont(gfx::Device* dev, const gfx::Caps* caps, BitmapFont* boundFont,
                            std::uint8_t isInteractive, std::uint8_t isVisible, bool threeD) {
  // The old content goes before the font is checked, so a failed bind does not bring it back.
  if (device != nullptr) Release();
  awaitsDevice = 0;
  if (boundFont == nullptr) return gfx::kFail;
  device = dev;
  capsRef = caps;
  std::strncpy(fileName, boundFont->fileName, SpriteFileNameSize - 1);
  fileName[SpriteFileNameSize - 1] = '\0';
  // The kind and the empty layout must be set before OnDeviceRestored below, which sizes the
  // buffer by the kind and replays the recorded layout.
  isText = 1;
  is3DText = threeD ? 1 : 0;
  if (threeD) visible3D = 0;
  hasShadow = 0;
  usePool = 0;
  interactive = isInteractive;
  visible = isVisible;
  triangleCount = 0;
  layout = SpriteLayout::None;
  font = boundFont;
  fontAtlas = boundFont->atlas;
  // An inverted box, left, top, right, bottom, for the min and max of LayoutPass to close around
  // the glyphs. Text without a drawn glyph leaves it inverted.
  bounds = {6000, 8000, 0, 0};
  if (vertexBuffer == nullptr) OnDeviceRestored();
  return gfx::kOk;
}

// Appends quads at triangleCount instead of starting at zero, so two passes can share one locked
// buffer; the caller resets the count first.
std::uint32_t Sprite::LayoutPass(ScreenVertex* buffer, float x0, float y0, std::uint32_t colour,
                                 const char* str, bool recordBounds, bool clip, float minimumX) {
  float penX = x0, penY = y0;
  const std::int32_t type = font->fontType;
  // Read as unsigned, so that codes from 128 up stay positive in the comparisons and the glyph
  // lookup.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(str); *p; ++p) {
    const unsigned char c = *p;
    if (c == '\n') {
      penX = x0;
      penY += font->LineHeight();
      continue;
    }
    if (c < 32 || c == 255) continue;
    // A glyph starting left of the edge is dropped whole, but the pen still advances, so the
    // remaining glyphs keep their places.
    if (!(clip && penX < minimumX)) {
      const GlyphRect& g = font->Glyph(c);
      // Texture coordinates become pixels: a span of 0.125 in an atlas 256 wide gives a quad 32
      // wide. The pen moves by the separate advance, not by this width.
      const float w = (g.u1 - g.u0) * static_cast<float>(font->atlasWidth);
      const float h = (g.v1 - g.v0) * static_cast<float>(font->atlasHeight);
      WriteScreenQuad(buffer + triangleCount * 3, penX, penY, OverlayDepth, w, h, g.u0, g.v0,
                      g.u1, g.v1, colour);
      triangleCount += 2;
      if (triangleCount * 3 > MaxLayoutTriangles) break;
      if (recordBounds) {
        bounds.left = std::min(bounds.left, PixelOf(penX));
        bounds.top = std::min(bounds.top, PixelOf(penY));
        bounds.right = std::max(bounds.right, PixelOf(penX + w));
        bounds.bottom = std::max(bounds.bottom, PixelOf(penY + h));
      }
    }
    penX += static_cast<float>(GetGlyphAdvance(type, c));
  }
  return triangleCount;
}

os::Result Sprite::SetText(float px, float py, std::uint32_t colour, const char* str) {
  // The value lies below the -1e29 threshold in SetTextClipped, which turns clipping off; it is
  // also what the layout record keeps, so a replay stays unclipped.
  return SetTextClipped(px, py, colour, str, -1e30f);
}

os::Result Sprite::SetTextClipped(float px, float py, std::uint32_t colour, const char* str,
                                  float minimumX) {
  if (device == nullptr || vertexBuffer == nullptr || font == nullptr) return gfx::kFail;
  x = px;
  y = py;
  textColour = colour;
  StoreText(text, str);
  bounds = {6000, 8000, 0, 0};
  // Cleared before the lock, so a failed lock leaves a sprite with nothing to draw.
  triangleCount = 0;
  ScreenVertex* v = nullptr;
  if (vertexBuffer->Lock(0, 0, &v, gfx::LockDiscard) != gfx::kOk || v == nullptr)
    return gfx::kFail;
  // Lays out the stored copy, not the argument, so the screen matches what a later rewrite will
  // produce.
  LayoutPass(v, px, py, colour, text, true, minimumX > -1e29f, minimumX);
  vertexBuffer->Unlock();
  layout = SpriteLayout::Text;
  layoutArgs[0] = minimumX;
  return gfx::kOk;
}

os::Result Sprite::SetTextShadowed(float px, float py, const char* str) {
  if (device == nullptr || vertexBuffer == nullptr || font == nullptr) return gfx::kFail;
  x = px;
  y = py;
  StoreText(text, str);
  hasShadow = 1;
  bounds = {6000, 8000, 0, 0};
  triangleCount = 0;
  ScreenVertex* v = nullptr;
  if (vertexBuffer->Lock(0, 0, &v, gfx::LockDiscard) != gfx::kOk || v == nullptr)
    return gfx::kFail;
  // The shadow comes first because triangles are drawn in list order without depth, which puts the
  // text on top. It records no bounds, so they cover the text alone.
  LayoutPass(v, px + font->shadowOffsetX, py + font->shadowOffsetY, font->shadowColour, text,
             false, false, 0);
  // Both passes share the 300 quads: 100 glyphs need 200, while a shadow of 200 leaves room for
  // only 100 glyphs of text.
  if (triangleCount * 3 <= MaxLayoutTriangles)
    LayoutPass(v, px, py, font->textColour, text, true, false, 0);
  vertexBuffer->Unlock();
  layout = SpriteLayout::Shadowed;
  // Keeps the colours used here, since the font's own may differ by the time the layout is
  // replayed.
  layoutTextColour = font->textColour;
  layoutShadowColour = font->shadowColour;
  return gfx::kOk;
}

os::Result Sprite::SetTextDefaultColour(float px, float py, const char* str) {
  // Without a font this reports success and changes nothing, unlike the other setters, which fail.
  if (font == nullptr) return gfx::kOk;
  return SetText(px, py, font->textColour, str);
}

os::Result Sprite::Set3DText(float px, float py, float pz, float angleX, float angleY,
                             float angleZ, float scale, const char* str) {
  if (device == nullptr || vertexBuffer == nullptr || font == nullptr) return gfx::kFail;
  // Placement is only stored; the quads below are laid out around a local origin, so position,
  // angles and scale never enter the vertices.
  position3D = {px, py, pz};
  rotation3D[0] = angleX;
  rotation3D[1] = angleY;
  rotation3D[2] = angleZ;
  scale3D = scale;
  textColour = font->textColour;
  StoreText(text, str);
  triangleCount = 0;
  MeshVertex* v = nullptr;
  if (vertexBuffer->Lock(0, 0, &v, gfx::LockDiscard) != gfx::kOk || v == nullptr)
    return gfx::kFail;
  float penX = 0, penY = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    const unsigned char c = *p;
    if (c == '\n') {
      penX = 0;
      penY += font->LineHeight();
      continue;
    }
    if (c < 32 || c == 255) continue;
    const GlyphRect& g = font->Glyph(c);
    const float w = (g.u1 - g.u0) * static_cast<float>(font->atlasWidth);
    const float h = (g.v1 - g.v0) * static_cast<float>(font->atlasHeight);
    WriteMeshQuad(v + triangleCount * 3, penX, penY, w, h, g.u0, g.v0, g.u1, g.v1);
    triangleCount += 2;
    if (triangleCount * 3 > MaxLayoutTriangles) break;
    penX += static_cast<float>(GetGlyphAdvance(font->fontType, c));
  }
  vertexBuffer->Unlock();
  layout = SpriteLayout::Text3D;
  return gfx::kOk;
}

os::Result Sprite::Draw3DText() {
  if (device == nullptr || vertexBuffer == nullptr || triangleCount == 0) return gfx::kOk;
  gfx::Texture* t = CurrentTexture();
  // Shares the bound-texture cache with the sprite batches, so consecutive objects with one atlas
  // bind it once. Whoever binds stage 0 by another route must reset the cache.
  if (t != CurrentOverlayTexture) {
    CurrentOverlayTexture = t;
    device->SetTexture(0, t);
  }
  // Only the vertex format and stream are set here; the transform and render states must already
  // be in place.
  device->SetVertexShader(MeshVertexFvf);
  device->SetStreamSource(0, vertexBuffer, MeshVertexStride);
  device->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, triangleCount);
  Application.objectsDrawn += 1;
  Application.polygonsDrawn += triangleCount;
  return gfx::kOk;
}
