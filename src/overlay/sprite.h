// Sprites of the 800 x 600 overlay: pre-transformed textured quads, each with its own
// vertex buffer and a pair of state blocks; also text labels laid out from a bitmap font
// and flat 3D text. GameApp owns 2000 of them (the slots) and two cursor sprites.
#pragma once

#include <cstdint>

#include "media/mesh_object.h"
#include "platform/gfx/gfx.h"

class BitmapFont;

// Position with reciprocal w, diffuse colour, one texture pair: format 0x144, 28 bytes.
struct ScreenVertex {
  float x;
  float y;
  float z;
  float rhw;
  std::uint32_t diffuse;
  float u;
  float v;
};
static_assert(sizeof(ScreenVertex) == 28);

constexpr std::uint32_t ScreenVertexFvf = 0x144;
constexpr std::uint32_t ScreenVertexStride = 28;
constexpr std::uint32_t MeshVertexStride = 32;

// Room of the text buffers: 300 glyph quads.
constexpr int TextVertexCount = 1800;
constexpr int SpriteTextSize = 300;
constexpr int SpriteFileNameSize = 80;

// Depth of every sprite and glyph quad.
constexpr float OverlayDepth = 0.9f;

// A position as the bounds keep it: truncated toward zero and held to the int32 range, since
// positions can come from a file (the options' volume places the slider's knob); NaN is 0.
constexpr std::int32_t PixelOf(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// A texel rectangle: rows counted downwards, right and bottom exclusive. Stored left,
// bottom, right, top.
struct SourceRect {
  std::int32_t left;
  std::int32_t bottom;
  std::int32_t right;
  std::int32_t top;
};

extern const SourceRect FullScreenRect;  // {0, 600, 800, 0}

// Screen rectangle of a placement or a text layout, truncated towards zero.
struct SpriteBounds {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

// position: x, y, z, rhw.
ScreenVertex* MakeScreenVertex(ScreenVertex* out, const float position[4], std::uint32_t colour,
                               float u, float v);
// position and normal: x, y, z.
MeshVertex* MakeMeshVertex(MeshVertex* out, const float position[3], const float normal[3],
                           float u, float v);

// Two triangles (six vertices) of a w x h screen quad whose top left is (x, y), moved by
// half a pixel onto the pixel centres; u0 v0 is the top left texel corner, u1 v1 the other.
void WriteScreenQuad(ScreenVertex* out, float x, float y, float z, float w, float h, float u0,
                     float v0, float u1, float v1, std::uint32_t colour);
// The same quad flat in the scene at depth 0, (x, y) its lower left corner, facing -z.
void WriteMeshQuad(MeshVertex* out, float x, float y, float w, float h, float u0, float v0,
                   float u1, float v1);

// Glyph quads written into a text buffer locked with discard and drawn as a triangle list
// each time the next quad would pass the buffer's room of vertices, and once more by Finish.
template <class Vertex>
class GlyphBatch {
 public:
  GlyphBatch(gfx::Device* device, gfx::VertexBuffer* buffer, std::uint32_t roomVertices);
  GlyphBatch(const GlyphBatch&) = delete;
  GlyphBatch& operator=(const GlyphBatch&) = delete;
  // Six vertices for the next quad; null when the buffer could not be locked.
  Vertex* Next();
  // Unlocks and draws what is written.
  void Finish();

 private:
  gfx::Device* device_;
  gfx::VertexBuffer* buffer_;
  std::uint32_t room_;
  Vertex* vertices_ = nullptr;
  std::uint32_t triangles_ = 0;
};

// Records one overlay state block (texture in stage 0, blending, alpha test at 8, no depth,
// no fog, point filtering, stage 1 off). 0 when the device refused.
std::uint32_t RecordOverlayStateBlock(gfx::Device* device, gfx::Texture* texture);
// Records the saved block and then the draw block of the same content.
os::Result OverlayStateBlocks(gfx::Device* device, gfx::Texture* texture,
                              std::uint32_t* savedBlock, std::uint32_t* drawBlock);

// Unbinds stream 0 when it still holds the buffer, so that releasing the buffer really
// frees it before a device reset.
void UnbindStream(gfx::Device* device, gfx::VertexBuffer* buffer);
// What every overlay object makes again after a reset: a dynamic vertex buffer of that
// size in the default pool and its two state blocks for the texture. On failure the buffer
// stays null and the result is the device's.
os::Result CreateOverlayDeviceObjects(gfx::Device* device, gfx::Texture* texture,
                                      std::uint32_t bufferBytes,
                                      gfx::VertexBuffer** vertexBuffer,
                                      std::uint32_t* savedBlock, std::uint32_t* drawBlock);
// What every overlay object gives up on device loss: its vertex buffer (unbound first) and
// its two state blocks. Leaves the three handles empty.
void ReleaseOverlayDeviceObjects(gfx::Device* device, gfx::VertexBuffer** vertexBuffer,
                                 std::uint32_t* savedBlock, std::uint32_t* drawBlock);

// Texture last bound to stage 0 by a batch or the world-sprite pass; a cache only.
extern gfx::Texture* CurrentOverlayTexture;

// Places bit: centre horizontally on anchorX. Pool value: texture from the media pool.
constexpr std::uint32_t PlaceCentred = 1;
constexpr std::uint32_t PlaceFromPool = 256;

// The writer that last filled a sprite's vertex buffer. A reset takes the default-pool
// buffer away; the restore hook writes the same vertices again from this record.
enum class SpriteLayout : std::uint8_t {
  None,       // nothing written since the set-up
  At,         // PlaceAt (x, y)
  Scaled,     // PlaceScaled (x, y, scale)
  Stretched,  // PlaceStretched (x, y, far x, far y)
  Rotated,    // PlaceRotated (x, y, angle)
  Text,       // SetTextClipped (x, y, textColour, text, clip edge)
  Shadowed,   // SetTextShadowed (x, y, text) in the two colours of that layout
  Text3D,     // Set3DText with the stored position, angles and scale
};

class Sprite {
 public:
  Sprite();
  ~Sprite();
  Sprite(const Sprite&) = delete;
  Sprite& operator=(const Sprite&) = delete;

  // Pictures.
  std::int32_t InitFromImage(gfx::Device* device, const gfx::Caps* caps, const char* imageFile,
                             std::uint8_t fromPool, const SourceRect& source,
                             std::int32_t textureWidth, std::int32_t textureHeight,
                             std::uint8_t interactive, std::uint8_t visible);
  os::Result PlaceAt(float x, float y);
  os::Result PlaceScaled(float x, float y, float scale);
  os::Result PlaceStretched(float x0, float y0, float x1, float y1);
  os::Result PlaceRotated(float x, float y, float angle);
  os::Result MoveBy(float dx, float dy);
  os::Result Draw();
  os::Result DrawAt(float x, float y);
  std::int32_t ReloadTexture(gfx::Device* device, const char* imageFile);
  // The own picture loader (picture placed top-left in a texture that may be larger).
  std::int32_t LoadTgaIntoBuffer(gfx::Device* device, const char* imageFile);

  // Device hooks. OnDeviceRestored writes the last layout again into the new buffer.
  os::Result OnDeviceRestored();
  os::Result OnDeviceLost();
  os::Result OnDeviceDestroyed();
  // After a device was destroyed and made again: a sprite that was set up when its device
  // went takes the new one with what it showed (its own picture loaded again from its
  // file, its font's new atlas or its pool entry) and writes its last layout again.
  os::Result OnDeviceRecreated(gfx::Device* device, const gfx::Caps* caps);
  os::Result Release();
  // Writes the vertices of the last placement or text layout again; nothing without one.
  os::Result Rewrite();

  // Batch of the sprite pass.
  os::Result BeginBatch();
  os::Result DrawInBatch();
  os::Result EndBatch();

  // Text.
  os::Result BindToFont(gfx::Device* device, const gfx::Caps* caps, BitmapFont* font,
                        std::uint8_t interactive, std::uint8_t visible);
  os::Result SetText(float x, float y, std::uint32_t colour, const char* text);
  os::Result SetTextClipped(float x, float y, std::uint32_t colour, const char* text,
                            float minimumX);
  os::Result SetTextShadowed(float x, float y, const char* text);
  os::Result SetTextDefaultColour(float x, float y, const char* text);
  os::Result BindTo3DFont(gfx::Device* device, const gfx::Caps* caps, BitmapFont* font,
                          std::uint8_t interactive, std::uint8_t visible);
  os::Result Set3DText(float x, float y, float z, float angleX, float angleY, float angleZ,
                       float scale, const char* text);
  os::Result Draw3DText();

  // The texture drawn: the font atlas for text, the pool entry's texture 0 for a pool
  // picture, else the own texture.
  gfx::Texture* CurrentTexture() const;

  std::uint32_t placeFlags;
  char fileName[SpriteFileNameSize];
  gfx::Device* device;
  gfx::Texture* texture;
  gfx::VertexBuffer* vertexBuffer;
  MeshObject* poolEntry;
  std::uint32_t triangleCount;
  const gfx::Caps* capsRef;
  std::int32_t textureWidth;
  std::int32_t textureHeight;
  float sourceWidth;
  float sourceHeight;
  float oversizeScale;
  float u0;
  float v0;
  float u1;
  float v1;
  std::uint8_t usePool;
  std::int32_t poolIndex;
  std::int32_t ownLoaderTexture;
  std::int32_t createdWidth;
  std::int32_t createdHeight;
  std::int32_t createdLevels;
  gfx::Format createdFormat;
  float uScale;
  float vScale;
  std::uint32_t isText;
  std::uint32_t hasShadow;
  BitmapFont* font;
  gfx::Texture* fontAtlas;
  std::uint32_t textColour;
  float x;
  float y;
  float anchorX;
  float anchorY;
  char text[SpriteTextSize];
  std::uint8_t interactive;
  SpriteBounds bounds;
  std::uint8_t visible;
  std::uint8_t is3DText;
  std::uint8_t visible3D;
  gfx::Vector3 position3D;
  float rotation3D[3];
  float scale3D;
  std::uint32_t savedBlock;
  std::uint32_t drawBlock;
  SpriteLayout layout;
  // Scale, far corner, angle or clip edge of the last layout, as its kind needs.
  float layoutArgs[2];
  // Text and shadow colour of the last shadowed layout.
  std::uint32_t layoutTextColour;
  std::uint32_t layoutShadowColour;
  // Set up when OnDeviceDestroyed took its device; cleared by a new set-up or a release.
  std::uint8_t awaitsDevice;

 private:
  os::Result BindFont(gfx::Device* dev, const gfx::Caps* caps, BitmapFont* boundFont,
                      std::uint8_t isInteractive, std::uint8_t isVisible, bool threeD);
  void SetUpCoordinates(const SourceRect& r, std::int32_t w, std::int32_t h);
  void NaturalSize(float* uu0, float* vv0, float* uu1, float* vv1, float* w, float* h) const;
  os::Result WritePicture(float x, float y, float w, float h, float uu0, float vv0, float uu1,
                          float vv1);
  void BindStream(std::uint32_t count);
  std::uint32_t LayoutPass(ScreenVertex* buffer, float x0, float y0, std::uint32_t colour,
                           const char* text, bool recordBounds, bool clip, float minimumX);
};
