// A graphics device in memory for the loader tests: textures, buffers and the few states
// the media code touches, with a record of draws and binds and a count of live objects.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "common/null_device.h"
#include "platform/gfx/gfx.h"

namespace fake {

// Counts every living Counted object, the fake device included. A test therefore takes its
// baseline after making the device and compares against that.
inline int liveObjects = 0;

// Adds reference counting to an interface. An object starts with one reference, owned by its
// creator, and deletes itself when the last is released. A device declared as a local variable
// must never have its count brought to 0, since Release would then delete an object that isn't on
// the heap.
template <class Base>
class Counted : public Base {
 public:
  Counted() { ++liveObjects; }
  std::uint32_t AddRef() override { return ++refs; }
  std::uint32_t Release() override {
    // The count is copied first because refs no longer exists after delete this.
    const std::uint32_t left = --refs;
    if (left == 0) delete this;
    return left;
  }
  std::uint32_t refs = 1;

 protected:
  ~Counted() override { --liveObjects; }
};

// Any format not listed counts as 4 bytes a texel.
inline std::uint32_t BytesPerTexel(gfx::Format f) {
  switch (f) {
    case gfx::Format::R5G6B5:
    case gfx::Format::A1R5G5B5:
    case gfx::Format::X1R5G5B5:
    case gfx::Format::A4R4G4B4:
      return 2;
    default:
      return 4;
  }
}

// Each mip level owns its own zero-filled bytes. LockRect hands out a pointer straight into them,
// so what the loader writes can be read at once through Texel16, Texel32 or levels.
class Texture : public Counted<gfx::Texture> {
 public:
  struct Level {
    std::uint32_t width, height, pitch;
    std::vector<std::uint8_t> bits;
  };
  Texture(std::uint32_t w, std::uint32_t h, std::uint32_t levels, gfx::Format f, gfx::Pool p,
          std::uint32_t rowPadding = 8)
      : format(f), pool(p) {
    // Zero levels asks for the full chain down to 1 by 1. An 8 by 2 texture gets four: 8x2, 4x1,
    // 2x1 and 1x1.
    if (levels == 0) {
      levels = 1;
      for (std::uint32_t a = w, b = h; a > 1 || b > 1; a = a > 1 ? a / 2 : 1, b = b > 1 ? b / 2 : 1)
        ++levels;
    }
    for (std::uint32_t i = 0; i < levels; ++i) {
      // Rows a little longer than the texels by default, so code that ignores the pitch shows.
      const std::uint32_t pitch = w * BytesPerTexel(f) + rowPadding;
      // The parameter levels hides the member, hence this->. With the default padding a 4 texel
      // wide 16-bit level has a pitch of 4 * 2 + 8 = 16 bytes. Each side is then halved, rounding
      // down, but never below 1.
      this->levels.push_back({w, h, pitch, std::vector<std::uint8_t>(pitch * h, 0)});
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  }
  std::uint32_t GetLevelCount() override { return static_cast<std::uint32_t>(levels.size()); }
  os::Result GetLevelDesc(std::uint32_t level, gfx::SurfaceDesc* d) override {
    if (level >= levels.size()) return gfx::kInvalidCall;
    d->format = format;
    d->type = gfx::ResourceType::Texture;
    d->pool = pool;
    d->width = levels[level].width;
    d->height = levels[level].height;
    return gfx::kOk;
  }
  // The rectangle is ignored and the whole level is handed out. Flags and count are recorded only
  // for a lock that succeeds.
  os::Result LockRect(std::uint32_t level, gfx::LockedRect* locked, const os::Rect*,
                      std::uint32_t flags) override {
    if (level >= levels.size() || locked == nullptr) return gfx::kInvalidCall;
    lastLockFlags = flags;
    locked->pitch = static_cast<std::int32_t>(levels[level].pitch);
    locked->bits = levels[level].bits.data();
    ++lockCount;
    return gfx::kOk;
  }
  os::Result UnlockRect(std::uint32_t) override { return gfx::kOk; }

  // Finds the texel through the pitch: with a pitch of 16, texel (1, 2) starts at byte 2 * 16 + 1
  // * 2 = 34. The level and coordinates have to be in range, and the format has to be a 2-byte
  // one. memcpy avoids reading the bytes through a pointer of another type.
  std::uint16_t Texel16(std::uint32_t x, std::uint32_t y, std::uint32_t level = 0) const {
    std::uint16_t v;
    std::memcpy(&v, &levels[level].bits[y * levels[level].pitch + x * 2], 2);
    return v;
  }
  std::uint32_t Texel32(std::uint32_t x, std::uint32_t y, std::uint32_t level = 0) const {
    std::uint32_t v;
    std::memcpy(&v, &levels[level].bits[y * levels[level].pitch + x * 4], 4);
    return v;
  }

  gfx::Format format;
  gfx::Pool pool;
  std::vector<Level> levels;
  std::uint32_t lastLockFlags = 0;
  int lockCount = 0;
};

// Plain zero-filled memory. Lock returns a pointer at the given offset and ignores the size and
// flags, so the caller has to stay within the length it created. Unlock has nothing to copy back.
class VertexBuffer : public Counted<gfx::VertexBuffer> {
 public:
  VertexBuffer(std::uint32_t length, std::uint32_t u, std::uint32_t f, gfx::Pool p)
      : data(length), usage(u), fvf(f), pool(p) {}
  os::Result Lock(std::uint32_t offset, std::uint32_t, void** out, std::uint32_t) override {
    *out = data.data() + offset;
    return gfx::kOk;
  }
  os::Result Unlock() override { return gfx::kOk; }
  os::Result GetDesc(gfx::VertexBufferDesc* d) override {
    d->size = static_cast<std::uint32_t>(data.size());
    d->usage = usage;
    d->fvf = fvf;
    d->pool = pool;
    return gfx::kOk;
  }
  std::vector<std::uint8_t> data;
  std::uint32_t usage, fvf;
  gfx::Pool pool;
};

class IndexBuffer : public Counted<gfx::IndexBuffer> {
 public:
  IndexBuffer(std::uint32_t length, std::uint32_t u, gfx::Format f, gfx::Pool p)
      : data(length), usage(u), format(f), pool(p) {}
  os::Result Lock(std::uint32_t offset, std::uint32_t, void** out, std::uint32_t) override {
    *out = data.data() + offset;
    return gfx::kOk;
  }
  os::Result Unlock() override { return gfx::kOk; }
  os::Result GetDesc(gfx::IndexBufferDesc* d) override {
    d->size = static_cast<std::uint32_t>(data.size());
    d->usage = usage;
    d->pool = pool;
    return gfx::kOk;
  }
  std::vector<std::uint8_t> data;
  std::uint32_t usage;
  gfx::Format format;
  gfx::Pool pool;
};

// The device state as it was at the moment of the draw, copied so that later state changes don't
// alter it. The texture pointer holds no reference, so it should be compared and not followed once
// the texture may be gone.
struct DrawRecord {
  gfx::Texture* texture;
  float materialAlpha;
  std::uint32_t startIndex;
  std::uint32_t primitives;
  bool blending;
  gfx::Matrix world;
};

// The null device with textures, buffers, the world transform, render states, the bound
// texture and material, and a record of indexed draws.
class Device : public Counted<NullDevice> {
 public:
  // world starts as all zeros, so setting the diagonal makes it the identity.
  Device() {
    caps.textureCaps = gfx::TextureCapsMipMap;
    caps.maxTextureWidth = 4096;
    caps.maxTextureHeight = 4096;
    for (int i = 0; i < 4; ++i) world.m[i][i] = 1;
  }

  // Public so that a test can change the limits before the code under test asks for them.
  gfx::Caps caps;
  // While set, CreateTexture returns kInvalidCall and leaves the out pointer untouched. The two
  // buffer flags below work the same way.
  bool failTextures = false;
  std::uint32_t rowPadding = 8;  // bytes after each texture row
  bool failIndexBuffers = false;
  bool failVertexBuffers = false;
  // One slot stands for every stage. SetTexture takes no reference here, so the texture has to
  // outlive its binding.
  gfx::Texture* boundTexture = nullptr;
  gfx::Material material{};
  int setMaterialCount = 0;
  int setTextureCount = 0;
  std::vector<DrawRecord> draws;
  gfx::Matrix world{};
  std::map<std::uint32_t, std::uint32_t> renderStates;
  // Counts successful creations and doesn't go down when a texture is released. liveObjects tells
  // what is still alive.
  int texturesMade = 0;

  os::Result GetDeviceCaps(gfx::Caps* c) override {
    *c = caps;
    return gfx::kOk;
  }
  os::Result CreateTexture(std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint32_t,
                           gfx::Format f, gfx::Pool p, gfx::Texture** out) override {
    if (failTextures || w == 0 || h == 0) return gfx::kInvalidCall;
    *out = new Texture(w, h, levels, f, p, rowPadding);
    ++texturesMade;
    return gfx::kOk;
  }
  os::Result CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf,
                                gfx::Pool pool, gfx::VertexBuffer** out) override {
    if (failVertexBuffers || length == 0) return gfx::kInvalidCall;
    *out = new VertexBuffer(length, usage, fvf, pool);
    return gfx::kOk;
  }
  os::Result CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, gfx::Format f,
                               gfx::Pool pool, gfx::IndexBuffer** out) override {
    if (failIndexBuffers || length == 0) return gfx::kInvalidCall;
    *out = new IndexBuffer(length, usage, f, pool);
    return gfx::kOk;
  }
  // Only the world matrix is kept. The others are accepted and dropped, and GetTransform leaves
  // the caller's matrix unchanged for them.
  os::Result SetTransform(gfx::TransformType t, const gfx::Matrix* m) override {
    if (t == gfx::TransformType::World) world = *m;
    return gfx::kOk;
  }
  os::Result GetTransform(gfx::TransformType t, gfx::Matrix* m) override {
    if (t == gfx::TransformType::World) *m = world;
    return gfx::kOk;
  }
  os::Result SetRenderState(gfx::RenderState s, std::uint32_t v) override {
    renderStates[static_cast<std::uint32_t>(s)] = v;
    return gfx::kOk;
  }
  // A state that was never set reads as 0, because the map's operator[] inserts a zero for a
  // missing key.
  os::Result GetRenderState(gfx::RenderState s, std::uint32_t* v) override {
    *v = renderStates[static_cast<std::uint32_t>(s)];
    return gfx::kOk;
  }
  os::Result SetTexture(std::uint32_t, gfx::Texture* t) override {
    boundTexture = t;
    ++setTextureCount;
    return gfx::kOk;
  }
  // The caller gets a reference of its own and has to release it, unlike in SetTexture, which adds
  // none.
  os::Result GetTexture(std::uint32_t, gfx::Texture** t) override {
    *t = boundTexture;
    if (boundTexture != nullptr) boundTexture->AddRef();
    return gfx::kOk;
  }
  os::Result SetMaterial(const gfx::Material* m) override {
    material = *m;
    ++setMaterialCount;
    return gfx::kOk;
  }
  os::Result GetMaterial(gfx::Material* m) override {
    *m = material;
    return gfx::kOk;
  }
  // Nothing is rendered. The blend flag comes from the stored render state, where unset counts as
  // off, and the alpha from the diffuse colour of the last material set.
  os::Result DrawIndexedPrimitive(gfx::PrimitiveType, std::uint32_t, std::uint32_t,
                                  std::uint32_t startIndex, std::uint32_t count) override {
    draws.push_back({boundTexture, material.diffuse.a, startIndex, count,
                     renderStates[static_cast<std::uint32_t>(gfx::RenderState::AlphaBlendEnable)] != 0,
                     world});
    return gfx::kOk;
  }
};

}  // namespace fake
