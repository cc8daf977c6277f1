// Sprite set-up from a picture, placements, drawing one sprite and the device hooks.
#include "overlay/sprite.h"

#include <cmath>
#include <cstring>

#include "app/game_app.h"
#include "app/util.h"
#include "media/picture_loaders.h"
#include "overlay/bitmap_font.h"
#include "platform/gfxx/texture.h"

// Left, bottom, right, top: 800 wide and 600 high.
const SourceRect FullScreenRect = {0, 600, 800, 0};
gfx::Texture* CurrentOverlayTexture = nullptr;

namespace {

// A picture is two separate triangles without an index buffer, hence six vertices.
constexpr std::uint32_t PictureBufferBytes = 6 * ScreenVertexStride;
constexpr std::uint32_t TextBufferBytes = TextVertexCount * ScreenVertexStride;
constexpr std::uint32_t Text3DBufferBytes = TextVertexCount * MeshVertexStride;

void CopyName(char* out, const char* name, std::size_t size) {
  if (name == nullptr) name = "";
  std::strncpy(out, name, size - 1);
  // strncpy writes no terminator when the name fills size - 1 bytes, so the last byte is set here;
  // longer names are cut.
  out[size - 1] = '\0';
}

std::uint32_t MaxTextureWidth(gfx::Device* device) {
  gfx::Caps caps;
  // When the query fails, the largest unsigned value stands for "no limit", so the width test in
  // InitFromImage shrinks nothing.
  if (device->GetDeviceCaps(&caps) != gfx::kOk) return 0xFFFFFFFFu;
  return caps.maxTextureWidth;
}

// Takes the pointer by reference and nulls it, so releasing the same field twice does no harm.
void ReleaseTexture(gfx::Texture*& texture) {
  if (texture != nullptr) texture->Release();
  texture = nullptr;
}

}  // namespace

ScreenVertex* MakeScreenVertex(ScreenVertex* out, const float position[4], std::uint32_t colour,
                               float u, float v) {
  out->x = position[0];
  out->y = position[1];
  out->z = position[2];
  out->rhw = position[3];
  out->diffuse = colour;
  out->u = u;
  out->v = v;
  return out;
}

MeshVertex* MakeMeshVertex(MeshVertex* out, const float position[3], const float normal[3],
                           float u, float v) {
  out->x = position[0];
  out->y = position[1];
  out->z = position[2];
  out->nx = normal[0];
  out->ny = normal[1];
  out->nz = normal[2];
  out->tu = u;
  out->tv = v;
  return out;
}

void WriteScreenQuad(ScreenVertex* out, float x, float y, float z, float w, float h, float u0,
                     float v0, float u1, float v1, std::uint32_t colour) {
  // With pixel centres at whole coordinates, the half pixel lines texels up with pixels. For x =
  // 10 and w = 32 the edges are 9.5 and 41.5, which cover exactly the columns 10 to 41; without
  // the shift, point sampling could pick neighbouring texels.
  const float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
  // Both triangles run clockwise on a screen whose y grows downwards. The overlay state block
  // culls counter-clockwise ones, so changing this order would make the quad disappear.
  const float corners[6][4] = {{l, b, u0, v1}, {l, t, u0, v0}, {r, b, u1, v1},
                               {r, t, u1, v0}, {r, b, u1, v1}, {l, t, u0, v0}};
  for (int i = 0; i < 6; ++i) {
    const float pos[4] = {corners[i][0], corners[i][1], z, 1.0f};
    MakeScreenVertex(&out[i], pos, colour, corners[i][2], corners[i][3]);
  }
}

void WriteMeshQuad(MeshVertex* out, float x, float y, float w, float h, float u0, float v0,
                   float u1, float v1) {
  const float normal[3] = {0, 0, -1};
  // Here y grows upwards, unlike in WriteScreenQuad: (x, y) is the lower left corner, and the
  // upper edge y + h takes v0, the top of the picture.
  const float corners[6][4] = {{x, y, u0, v1},     {x, y + h, u0, v0}, {x + w, y, u1, v1},
                               {x + w, y + h, u1, v0}, {x + w, y, u1, v1}, {x, y + h, u0, v0}};
  for (int i = 0; i < 6; ++i) {
    const float pos[3] = {corners[i][0], corners[i][1], 0.0f};
    MakeMeshVertex(&out[i], pos, normal, corners[i][2], corners[i][3]);
  }
}

template <class Vertex>
GlyphBatch<Vertex>::GlyphBatch(gfx::Device* device, gfx::VertexBuffer* buffer,
                               std::uint32_t roomVertices)
    : device_(device), buffer_(buffer), room_(roomVertices) {
  // A failed lock is remembered as a null vertices_; Next then returns null and Finish neither
  // unlocks nor draws.
  if (buffer_->Lock(0, 0, &vertices_, gfx::LockDiscard) != gfx::kOk) vertices_ = nullptr;
}

template <class Vertex>
Vertex* GlyphBatch<Vertex>::Next() {
  if (vertices_ == nullptr) return nullptr;
  // Each glyph takes two triangles, six vertices. With room for 12, two glyphs fit; at the third,
  // (4 + 2) * 3 = 18 exceeds 12, so the four waiting triangles are drawn and filling restarts at
  // the front of the buffer. The buffer must be unlocked before the draw call.
  if ((triangles_ + 2) * 3 > room_) {
    buffer_->Unlock();
    device_->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, triangles_);
    // Reset before the new lock, so that if the lock fails Finish does not draw the same triangles
    // again.
    triangles_ = 0;
    if (buffer_->Lock(0, 0, &vertices_, gfx::LockDiscard) != gfx::kOk) {
      vertices_ = nullptr;
      return nullptr;
    }
  }
  // The caller must fill all six vertices behind this pointer: they are counted as drawn from now
  // on.
  Vertex* out = vertices_ + triangles_ * 3;
  triangles_ += 2;
  return out;
}

// Has to be called after the last glyph, since Next draws only when the buffer is full. Both
// members are cleared, so a second call does nothing.
template <class Vertex>
void GlyphBatch<Vertex>::Finish() {
  if (vertices_ != nullptr) buffer_->Unlock();
  vertices_ = nullptr;
  if (triangles_ > 0) device_->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, triangles_);
  triangles_ = 0;
}

// The template bodies live in this source file, so the two vertex types used elsewhere must be
// instantiated here to link.
template class GlyphBatch<ScreenVertex>;
template class GlyphBatch<MeshVertex>;

// The calls between BeginStateBlock and EndStateBlock are recorded into a block, and its token is
// returned; 0 means that no block was made. A state that drawing an overlay changes must be listed
// here, or it would not be put back afterwards.
std::uint32_t RecordOverlayStateBlock(gfx::Device* device, gfx::Texture* texture) {
  using gfx::RenderState;
  using gfx::StageState;
  if (device->BeginStateBlock() != gfx::kOk) return 0;
  device->SetTexture(0, texture);
  device->SetRenderState(RenderState::AlphaBlendEnable, 1);
  device->SetRenderState(RenderState::SrcBlend, gfx::BlendSrcAlpha);
  device->SetRenderState(RenderState::DestBlend, gfx::BlendInvSrcAlpha);
  device->SetRenderState(RenderState::AlphaTestEnable, 1);
  // Together with the greater-or-equal test this drops pixels whose alpha is below 8: 7 is
  // rejected, 8 is drawn.
  device->SetRenderState(RenderState::AlphaRef, 8);
  device->SetRenderState(RenderState::AlphaFunc, gfx::CmpGreaterEqual);
  device->SetRenderState(RenderState::FillMode, gfx::FillSolid);
  device->SetRenderState(RenderState::CullMode, gfx::CullCcw);
  device->SetRenderState(RenderState::ZEnable, gfx::ZbFalse);
  device->SetRenderState(RenderState::StencilEnable, 0);
  device->SetRenderState(RenderState::Clipping, 1);
  device->SetRenderState(RenderState::EdgeAntialias, 0);
  device->SetRenderState(RenderState::ClipPlaneEnable, 0);
  device->SetRenderState(RenderState::VertexBlend, gfx::VbfDisable);
  device->SetRenderState(RenderState::IndexedVertexBlendEnable, 0);
  device->SetRenderState(RenderState::FogEnable, 0);
  // Texture times vertex colour, for colour and alpha alike: the white vertices of a picture leave
  // it unchanged, while other colours tint it.
  device->SetTextureStageState(0, StageState::ColorOp, gfx::TopModulate);
  device->SetTextureStageState(0, StageState::ColorArg1, gfx::TaTexture);
  device->SetTextureStageState(0, StageState::ColorArg2, gfx::TaDiffuse);
  device->SetTextureStageState(0, StageState::AlphaOp, gfx::TopModulate);
  device->SetTextureStageState(0, StageState::AlphaArg1, gfx::TaTexture);
  device->SetTextureStageState(0, StageState::AlphaArg2, gfx::TaDiffuse);
  device->SetTextureStageState(0, StageState::MinFilter, gfx::TexfPoint);
  device->SetTextureStageState(0, StageState::MagFilter, gfx::TexfPoint);
  device->SetTextureStageState(0, StageState::MipFilter, gfx::TexfNone);
  device->SetTextureStageState(0, StageState::TexCoordIndex, 0);
  device->SetTextureStageState(0, StageState::TextureTransformFlags, gfx::TtffDisable);
  device->SetTextureStageState(1, StageState::ColorOp, gfx::TopDisable);
  device->SetTextureStageState(1, StageState::AlphaOp, gfx::TopDisable);
  std::uint32_t token = 0;
  if (device->EndStateBlock(&token) != gfx::kOk) return 0;
  return token;
}

// Two blocks with the same list of states. Before a draw, savedBlock captures the current values
// of just those states; drawBlock then sets the overlay's values, and applying savedBlock brings
// the earlier ones back.
os::Result OverlayStateBlocks(gfx::Device* device, gfx::Texture* texture,
                              std::uint32_t* savedBlock, std::uint32_t* drawBlock) {
  *savedBlock = RecordOverlayStateBlock(device, texture);
  *drawBlock = RecordOverlayStateBlock(device, texture);
  return (*savedBlock != 0 && *drawBlock != 0) ? gfx::kOk : gfx::kFail;
}

void UnbindStream(gfx::Device* device, gfx::VertexBuffer* buffer) {
  if (device == nullptr || buffer == nullptr) return;
  gfx::VertexBuffer* bound = nullptr;
  std::uint32_t stride = 0;
  if (device->GetStreamSource(0, &bound, &stride) != gfx::kOk || bound == nullptr) return;
  // GetStreamSource hands out a counted reference, which is given back at once. After that the
  // pointer is only compared, not used.
  bound->Release();
  if (bound == buffer) device->SetStreamSource(0, nullptr, 0);
}

os::Result CreateOverlayDeviceObjects(gfx::Device* device, gfx::Texture* texture,
                                      std::uint32_t bufferBytes,
                                      gfx::VertexBuffer** vertexBuffer,
                                      std::uint32_t* savedBlock, std::uint32_t* drawBlock) {
  const os::Result hr =
      device->CreateVertexBuffer(bufferBytes, gfx::UsageDynamic | gfx::UsageWriteOnly, 0,
                                 gfx::Pool::Default, vertexBuffer);
  if (hr != gfx::kOk) {
    *vertexBuffer = nullptr;
    return hr;
  }
  OverlayStateBlocks(device, texture, savedBlock, drawBlock);
  return gfx::kOk;
}

void ReleaseOverlayDeviceObjects(gfx::Device* device, gfx::VertexBuffer** vertexBuffer,
                                 std::uint32_t* savedBlock, std::uint32_t* drawBlock) {
  // The stream is unbound while the buffer still exists, so the device is not left reading from a
  // released one. Pointer and tokens end up as null and 0, which makes a repeated call harmless.
  UnbindStream(device, *vertexBuffer);
  if (*vertexBuffer != nullptr) (*vertexBuffer)->Release();
  *vertexBuffer = nullptr;
  if (device != nullptr) {
    if (*savedBlock != 0) device->DeleteStateBlock(*savedBlock);
    if (*drawBlock != 0) device->DeleteStateBlock(*drawBlock);
  }
  *savedBlock = 0;
  *drawBlock = 0;
}

// A null device marks a sprite as unused, and SpriteLayout::None says that there is no placement
// to repeat.
Sprite::Sprite()
    : placeFlags(0), fileName{}, device(nullptr), texture(nullptr), vertexBuffer(nullptr),
      poolEntry(nullptr), triangleCount(0), capsRef(nullptr), textureWidth(0),
      textureHeight(0), sourceWidth(0), sourceHeight(0), oversizeScale(1), u0(0), v0(0),
      u1(0), v1(0), usePool(0), poolIndex(0), ownLoaderTexture(0), createdWidth(0),
      createdHeight(0), createdLevels(0), createdFormat(gfx::Format::Unknown), uScale(1),
      vScale(1), isText(0), hasShadow(0), font(nullptr), fontAtlas(nullptr),
      textColour(0), x(0), y(0), anchorX(0), anchorY(0), text{}, interactive(0),
      bounds{0, 0, 0, 0}, visible(0), is3DText(0), visible3D(0), position3D{},
      rotation3D{0, 0, 0}, scale3D(1), savedBlock(0), drawBlock(0), layout(SpriteLayout::None),
      layoutArgs{0, 0}, layoutTextColour(0), layoutShadowColour(0), awaitsDevice(0) {}

Sprite::~Sprite() {
  // This order matters: OnDeviceLost needs the device pointer to delete the state blocks, and
  // OnDeviceDestroyed clears it.
  OnDeviceLost();
  OnDeviceDestroyed();
}

// The texture field covers only a picture the sprite loaded itself. Text borrows the font's atlas
// and a pool sprite borrows the first texture of its entry, so neither is released with the
// sprite. Null when the pool entry has no textures or materials.
gfx::Texture* Sprite::CurrentTexture() const {
  if (isText) return fontAtlas;
  if (usePool) {
    if (poolEntry == nullptr || poolEntry->textures == nullptr || poolEntry->materialCount == 0)
      return nullptr;
    return poolEntry->textures[0];
  }
  return texture;
}

std::int32_t Sprite::LoadTgaIntoBuffer(gfx::Device* dev, const char* imageFile) {
  PictureTexture made;
  ownLoaderTexture = 0;
  // The sprite's fields are filled from a local result, so a failed load changes nothing but
  // ownLoaderTexture.
  if (LoadPictureIntoTexture(dev, imageFile, PictureLoadAll, &made) != 0) return 1;
  texture = made.texture;
  ownLoaderTexture = made.ownLoaderTexture;
  createdWidth = made.width;
  createdHeight = made.height;
  createdLevels = made.levels;
  createdFormat = made.format;
  uScale = made.uScale;
  vScale = made.vScale;
  return 0;
}

namespace {

// Own loader first, then the general loader on the resolved path; 1 when both fail.
std::int32_t MakeOwnTexture(Sprite* sprite, gfx::Device* device, const char* file) {
  if (sprite->LoadTgaIntoBuffer(device, file) == 0) return 0;
  // The pointer is overwritten without a release, so callers must have released the old texture
  // first. The cleared ownLoaderTexture makes NaturalSize ignore uScale and vScale, which belong
  // to the sprite's own loader and not to the general one below.
  sprite->texture = nullptr;
  sprite->ownLoaderTexture = 0;
  char path[MaxPath];
  ResolveMediaPath(path, file);
  gfx::Texture* made = nullptr;
  if (gfxx::CreateTextureFromFile(device, path, &made) != gfx::kOk || made == nullptr) {
    sprite->texture = nullptr;
    return 1;
  }
  sprite->texture = made;
  return 0;
}

}  // namespace

std::int32_t Sprite::InitFromImage(gfx::Device* dev, const gfx::Caps* caps, const char* imageFile,
                                   std::uint8_t fromPool, const SourceRect& source,
                                   std::int32_t texWidth, std::int32_t texHeight,
                                   std::uint8_t isInteractive, std::uint8_t isVisible) {
  // A slot can be set up again without releasing it first: its old buffer, state blocks and
  // texture go here, while the old device is still known.
  if (device != nullptr) Release();
  awaitsDevice = 0;
  if (dev == nullptr) return 1;
  // Read the rectangle now: it may live in a cell another call overwrites.
  const SourceRect r = source;
  device = dev;
  capsRef = caps;
  CopyName(fileName, imageFile, sizeof fileName);
  interactive = isInteractive;
  visible = isVisible;
  isText = 0;
  font = nullptr;
  fontAtlas = nullptr;
  is3DText = 0;
  hasShadow = 0;
  // Nothing placed yet: no triangles from an earlier use of the slot, and an empty
  // rectangle, so no hit test finds an old placement.
  triangleCount = 0;
  layout = SpriteLayout::None;
  bounds = {6000, 8000, 0, 0};
  textureWidth = texWidth;
  textureHeight = texHeight;
  oversizeScale = 1.0f;

  const std::uint32_t maxWidth = MaxTextureWidth(dev);
  if (static_cast<std::uint32_t>(texWidth) > maxWidth) {
    // For a 1024 x 512 texture on a device limited to 256, the factor is 0.25 and the size becomes
    // 256 x 128.
    oversizeScale = static_cast<float>(maxWidth) / static_cast<float>(texWidth);
    textureWidth = static_cast<std::int32_t>(maxWidth);
    // The height shrinks by the same factor, so the picture keeps its shape.
    textureHeight = static_cast<std::int32_t>(static_cast<float>(texHeight) * oversizeScale);
    WriteDebugMessageArg("Sprite Texture too large for card", fileName);
  }

  usePool = fromPool;
  poolEntry = nullptr;
  poolIndex = 0;
  ownLoaderTexture = 0;
  if (usePool) {
    const std::int32_t index = FindPoolEntryByName(fileName);
    if (index < 0 || index >= MeshPoolSize) {
      // Clearing the device makes the slot count as unused, so later placements and draws fail
      // early.
      device = nullptr;
      WriteDebugMessageArg("Sprite Texture not found in Memory", fileName);
      return 1;
    }
    // The index is kept beside the pointer because OnDeviceRecreated fetches the entry again by
    // number.
    poolIndex = index;
    poolEntry = GetPoolEntry(index);
  } else if (MakeOwnTexture(this, dev, fileName) != 0) {
    return 1;  // no vertex buffer: never drawn
  }

  // The requested size is passed, not the shrunk one: the source rectangle is in texels of the
  // full picture, and the resulting ratios hold at either size.
  SetUpCoordinates(r, texWidth, texHeight);
  // Comes after the texture is chosen, because the state blocks record CurrentTexture().
  if (vertexBuffer == nullptr) OnDeviceRestored();
  return 0;
}

// Turns texel edges into ratios of a w x h picture: right = 200 with w = 800 gives u1 = 0.25.
// Neither w nor h may be zero.
void Sprite::SetUpCoordinates(const SourceRect& r, std::int32_t w, std::int32_t h) {
  const float fw = static_cast<float>(w);
  const float fh = static_cast<float>(h);
  sourceWidth = static_cast<float>(r.right - r.left);
  sourceHeight = static_cast<float>(r.bottom - r.top);
  u0 = static_cast<float>(r.left) / fw;
  v0 = static_cast<float>(r.top) / fh;
  u1 = (static_cast<float>(r.left) + sourceWidth) / fw;
  v1 = (static_cast<float>(r.top) + sourceHeight) / fh;
}

// The sprite's own loader puts the picture in the corner of a possibly larger texture, so ratios
// of the picture must be scaled to ratios of the texture. For an 800 wide picture in a 1024 wide
// texture uScale is 0.78125, and u1 = 1 becomes 0.78125; without this the empty margin would show.
void Sprite::NaturalSize(float* uu0, float* vv0, float* uu1, float* vv1, float* w,
                         float* h) const {
  float su = 1.0f, sv = 1.0f;
  bool loaderRatios = false;
  if (usePool) {
    if (poolEntry != nullptr && poolEntry->ownLoaderTexture) {
      su = poolEntry->uScale;
      sv = poolEntry->vScale;
      loaderRatios = true;
    }
  } else if (ownLoaderTexture) {
    su = uScale;
    sv = vScale;
    loaderRatios = true;
  }
  *uu0 = u0 * su;
  *uu1 = u1 * su;
  *vv0 = v0 * sv;
  *vv1 = v1 * sv;
  // With loader ratios the size is the source rectangle in pixels. Otherwise it follows
  // textureWidth and textureHeight, so it includes the shrinking done for an oversized texture.
  if (loaderRatios) {
    *w = sourceWidth;
    *h = sourceHeight;
  } else {
    *w = (u1 - u0) * static_cast<float>(textureWidth);
    *h = (v1 - v0) * static_cast<float>(textureHeight);
  }
}

// The common last step of the unrotated placements, which check the buffer before calling.
// Discarding the old contents is fine because all six vertices are rewritten.
os::Result Sprite::WritePicture(float qx, float qy, float w, float h, float uu0, float vv0,
                                float uu1, float vv1) {
  ScreenVertex* v = nullptr;
  if (vertexBuffer->Lock(0, 0, &v, gfx::LockDiscard) != gfx::kOk || v == nullptr)
    return gfx::kFail;
  WriteScreenQuad(v, qx, qy, OverlayDepth, w, h, uu0, vv0, uu1, vv1, 0xFFFFFFFFu);
  vertexBuffer->Unlock();
  triangleCount = 2;
  // The hit rectangle uses the position as given, without the half-pixel shift of the vertices.
  bounds.left = PixelOf(qx);
  bounds.top = PixelOf(qy);
  bounds.right = PixelOf(qx + w);
  bounds.bottom = PixelOf(qy + h);
  return gfx::kOk;
}

os::Result Sprite::PlaceAt(float px, float py) {
  if (device == nullptr || vertexBuffer == nullptr) return gfx::kFail;
  x = px;
  y = py;
  float a, b, c, d, w, h;
  NaturalSize(&a, &b, &c, &d, &w, &h);
  const os::Result hr = WritePicture(px, py, w, h, a, b, c, d);
  // The layout is recorded only after a successful write; Rewrite later uses it to repeat the
  // placement in a new buffer.
  if (hr == gfx::kOk) layout = SpriteLayout::At;
  return hr;
}

os::Result Sprite::PlaceScaled(float px, float py, float scale) {
  if (device == nullptr || vertexBuffer == nullptr) return gfx::kFail;
  triangleCount = 0;
  x = px;
  y = py;
  const float w = (u1 - u0) * static_cast<float>(textureWidth) * scale;
  const float h = (v1 - v0) * static_cast<float>(textureHeight) * scale;
  if (placeFlags & PlaceCentred) {
    // A centred picture ignores px: anchorX = 400 and w = 100 give x = 350. With anchorX = 30 the
    // result would be -20, so it is held at the left screen edge, 0.
    x = anchorX - w / 2.0f;
    if (x < 0.0f) x = 0.0f;
  }
  const os::Result hr = WritePicture(x, y, w, h, u0, v0, u1, v1);
  if (hr == gfx::kOk) {
    layout = SpriteLayout::Scaled;
    layoutArgs[0] = scale;
  }
  return hr;
}

os::Result Sprite::PlaceStretched(float x0, float y0, float x1, float y1) {
  if (device == nullptr || vertexBuffer == nullptr) return gfx::kFail;
  triangleCount = 0;
  x = x0;
  y = y0;
  const os::Result hr = WritePicture(x0, y0, x1 - x0, y1 - y0, u0, v0, u1, v1);
  if (hr == gfx::kOk) {
    layout = SpriteLayout::Stretched;
    // x1 and y1 are the far corner, not a size, and are stored in that form because Rewrite passes
    // them straight back.
    layoutArgs[0] = x1;
    layoutArgs[1] = y1;
  }
  return hr;
}

os::Result Sprite::PlaceRotated(float cx, float cy, float angle) {
  if (device == nullptr || vertexBuffer == nullptr) return gfx::kFail;
  triangleCount = 0;
  x = cx;
  y = cy;
  float a, b, c, d, w, h;
  NaturalSize(&a, &b, &c, &d, &w, &h);
  ScreenVertex* v = nullptr;
  if (vertexBuffer->Lock(0, 0, &v, gfx::LockDiscard) != gfx::kOk || v == nullptr)
    return gfx::kFail;
  // The quad is built around the origin, turned there and then moved to (cx, cy); turning it after
  // the move would swing it around the screen's corner.
  WriteScreenQuad(v, -w / 2.0f, -h / 2.0f, OverlayDepth, w, h, a, b, c, d, 0xFFFFFFFFu);
  gfx::Matrix turn;
  MakeRotationZ(&turn, angle);
  for (int i = 0; i < 6; ++i) {
    gfx::Vector3 p{v[i].x, v[i].y, 0.0f};
    TransformPoint(&p, &p, &turn);
    v[i].x = p.x + cx;
    v[i].y = p.y + cy;
  }
  vertexBuffer->Unlock();
  triangleCount = 2;
  // The hit rectangle is that of the unturned picture, whatever the angle.
  bounds.left = PixelOf(cx - w / 2.0f);
  bounds.top = PixelOf(cy - h / 2.0f);
  bounds.right = PixelOf(cx + w / 2.0f);
  bounds.bottom = PixelOf(cy + h / 2.0f);
  layout = SpriteLayout::Rotated;
  layoutArgs[0] = angle;
  return gfx::kOk;
}

os::Result Sprite::MoveBy(float dx, float dy) {
  if (device == nullptr) return gfx::kFail;
  x += dx;
  y += dy;
  if (isText) {
    char copy[SpriteTextSize];
    // The text is passed from a copy, so the setter does not get the sprite's own text field as
    // its source.
    std::memcpy(copy, text, sizeof copy);
    if (hasShadow) return SetTextShadowed(x, y, copy);
    return SetText(x, y, textColour, copy);
  }
  // Pictures move through PlaceAt, so a scaled, stretched or rotated one returns to its natural
  // size and upright position.
  return PlaceAt(x, y);
}

void Sprite::BindStream(std::uint32_t count) {
  device->SetVertexShader(ScreenVertexFvf);
  device->SetStreamSource(0, vertexBuffer, ScreenVertexStride);
  device->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, count);
}

os::Result Sprite::Draw() {
  if (device == nullptr) return gfx::kFail;
  // A sprite with nothing placed is no error. The visible flag is not tested here, so choosing
  // what to draw is up to the caller.
  if (vertexBuffer == nullptr || triangleCount == 0) return gfx::kOk;
  device->CaptureStateBlock(savedBlock);
  device->ApplyStateBlock(drawBlock);
  // The block holds the texture of its recording; a reloaded picture shows its new one.
  device->SetTexture(0, CurrentTexture());
  BindStream(triangleCount);
  device->ApplyStateBlock(savedBlock);
  Application.objectsDrawn += 1;
  Application.polygonsDrawn += triangleCount;
  return gfx::kOk;
}

// Writes and draws the quad at once. The recorded x, y and layout stay as they were, so a later
// Rewrite repeats the earlier placement and not this one.
os::Result Sprite::DrawAt(float px, float py) {
  if (device == nullptr) return gfx::kFail;
  if (vertexBuffer == nullptr) return gfx::kFail;
  device->CaptureStateBlock(savedBlock);
  device->ApplyStateBlock(drawBlock);
  device->SetTexture(0, CurrentTexture());
  const float w = (u1 - u0) * static_cast<float>(textureWidth);
  const float h = (v1 - v0) * static_cast<float>(textureHeight);
  ScreenVertex* v = nullptr;
  if (vertexBuffer->Lock(0, 0, &v, gfx::LockDiscard) == gfx::kOk && v != nullptr) {
    WriteScreenQuad(v, px, py, OverlayDepth, w, h, u0, v0, u1, v1, 0xFFFFFFFFu);
    vertexBuffer->Unlock();
    BindStream(2);
  }
  device->ApplyStateBlock(savedBlock);
  visible = 0;
  bounds.left = PixelOf(px);
  bounds.top = PixelOf(py);
  bounds.right = PixelOf(px + w);
  bounds.bottom = PixelOf(py + h);
  return gfx::kOk;
}

os::Result Sprite::OnDeviceRestored() {
  if (device == nullptr) return gfx::kOk;
  // Releases the old buffer and blocks first, so calling this on a working sprite rebuilds them
  // without a leak.
  if (vertexBuffer != nullptr) OnDeviceLost();
  const std::uint32_t bytes =
      is3DText ? Text3DBufferBytes : (isText ? TextBufferBytes : PictureBufferBytes);
  const os::Result hr = CreateOverlayDeviceObjects(device, CurrentTexture(), bytes, &vertexBuffer,
                                                   &savedBlock, &drawBlock);
  if (hr != gfx::kOk) return hr;
  // A new buffer has no usable contents, so the last placement is written into it again.
  Rewrite();
  return gfx::kOk;
}

// Repeats the last successful placement from the stored position and layoutArgs, whose meaning
// depends on the layout: a scale, a far corner, an angle or the value given to SetTextClipped.
os::Result Sprite::Rewrite() {
  char copy[SpriteTextSize];
  std::memcpy(copy, text, sizeof copy);
  switch (layout) {
    case SpriteLayout::None:
      return gfx::kOk;
    case SpriteLayout::At:
      return PlaceAt(x, y);
    case SpriteLayout::Scaled:
      return PlaceScaled(x, y, layoutArgs[0]);
    case SpriteLayout::Stretched:
      return PlaceStretched(x, y, layoutArgs[0], layoutArgs[1]);
    case SpriteLayout::Rotated:
      return PlaceRotated(x, y, layoutArgs[0]);
    case SpriteLayout::Text:
      return SetTextClipped(x, y, textColour, copy, layoutArgs[0]);
    case SpriteLayout::Shadowed: {
      if (font == nullptr) return gfx::kFail;
      // The font's colours belong to whoever writes next; lend it the layout's own.
      const std::uint32_t fontText = font->textColour;
      const std::uint32_t fontShadow = font->shadowColour;
      font->textColour = layoutTextColour;
      font->shadowColour = layoutShadowColour;
      const os::Result hr = SetTextShadowed(x, y, copy);
      // The font's colours are put back before returning, whether or not the write succeeded.
      font->textColour = fontText;
      font->shadowColour = fontShadow;
      return hr;
    }
    case SpriteLayout::Text3D: {
      // The colour is held across the call, so a rewrite cannot change the one the sprite had.
      const std::uint32_t colour = textColour;
      const os::Result hr = Set3DText(position3D.x, position3D.y, position3D.z, rotation3D[0],
                                      rotation3D[1], rotation3D[2], scale3D, copy);
      textColour = colour;
      return hr;
    }
  }
  return gfx::kOk;
}

// Gives up only the buffer and state blocks; the texture and the recorded layout stay for
// OnDeviceRestored.
os::Result Sprite::OnDeviceLost() {
  ReleaseOverlayDeviceObjects(device, &vertexBuffer, &savedBlock, &drawBlock);
  return gfx::kOk;
}

os::Result Sprite::OnDeviceDestroyed() {
  ReleaseTexture(texture);
  // Set only when there was a device, so slots not in use are not revived by OnDeviceRecreated,
  // and a second call leaves the flag alone.
  if (device != nullptr) awaitsDevice = 1;
  device = nullptr;
  return gfx::kOk;
}

os::Result Sprite::OnDeviceRecreated(gfx::Device* dev, const gfx::Caps* caps) {
  if (!awaitsDevice || dev == nullptr) return gfx::kOk;
  awaitsDevice = 0;
  device = dev;
  capsRef = caps;
  if (isText) {
    // The atlas pointer is taken from the font again, so the font must have its new atlas before
    // the sprites are recreated.
    fontAtlas = font != nullptr ? font->atlas : nullptr;
  } else if (usePool) {
    poolEntry = GetPoolEntry(poolIndex);
  } else {
    MakeOwnTexture(this, dev, fileName);
  }
  return OnDeviceRestored();
}

os::Result Sprite::Release() {
  OnDeviceLost();
  OnDeviceDestroyed();
  // A deliberate release also cancels the wait for a new device; otherwise OnDeviceRecreated would
  // bring the sprite back.
  awaitsDevice = 0;
  return gfx::kOk;
}

std::int32_t Sprite::ReloadTexture(gfx::Device* dev, const char* imageFile) {
  // A pool texture is shared and not owned by the sprite, so it is refused here.
  if (usePool) return 1;
  ReleaseTexture(texture);
  // An empty name just removes the picture and counts as success.
  if (imageFile == nullptr || imageFile[0] == '\0') return 0;
  if (dev == nullptr) dev = device;
  if (dev == nullptr) return 1;
  // The vertices are not touched: the new picture appears in the old place with the old
  // coordinates until the sprite is placed again.
  return MakeOwnTexture(this, dev, imageFile);
}
