// Any bytes through the game's own picture loaders, all four variants, as a TGA and (by its
// name) as a JPEG, on a device whose textures live in memory up to 4096 x 4096. Whatever the
// header claims, a texture is made only for a picture its file can fill: never more texels
// than the densest coding gives per byte of file (a JPEG run of 32 flat blocks a byte).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/fuzz_input.h"
#include "gfxx_load/fake_device.h"
#include "media/mesh_object.h"
#include "media/picture_loaders.h"
#include "overlay/sprite.h"

namespace {

// The in-memory device, noting the largest texture asked for.
class Device : public fake::Device {
 public:
  os::Result CreateTexture(std::uint32_t w, std::uint32_t h, std::uint32_t levels,
                           std::uint32_t usage, gfx::Format f, gfx::Pool p,
                           gfx::Texture** out) override {
    largest = std::max(largest, static_cast<std::uint64_t>(w) * h);
    return fake::Device::CreateTexture(w, h, levels, usage, f, p, out);
  }
  std::uint64_t largest = 0;
};

Device& TheDevice() {
  static Device* device = new Device();
  return *device;
}

// A failed load leaves no texture; whatever was made is released again.
void Check(std::int32_t result, gfx::Texture*& texture, std::int32_t ownLoader) {
  if (result != 0 && (texture != nullptr || ownLoader != 0)) __builtin_trap();
  if (texture != nullptr) texture->Release();
  texture = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteInput("textures/p.tga", data, size);
  fuzz::WriteInput("textures/p.jpg", data, size);
  Device& device = TheDevice();
  device.largest = 0;
  const int live = fake::liveObjects;

  static MeshObject* entry = [] {
    auto* m = new MeshObject("fuzz");
    m->textures = new gfx::Texture*[1]{nullptr};
    return m;
  }();
  for (const char* name : {"textures\\p.tga", "textures\\p.jpg"}) {
    Check(entry->LoadTgaIntoBuffer(&device, name), entry->textures[0], entry->ownLoaderTexture);
  }
  Check(entry->LoadTga16IntoBuffer(&device, "textures\\p.tga"), entry->textures[0],
        entry->ownLoaderTexture);

  // Into an existing texture of the format the header asks for, or the other one.
  TgaHeader header;
  const bool deep = ReadTgaHeader(data, size, &header) && header.pixelDepth > 24;
  const int made = device.texturesMade;
  if (device.fake::Device::CreateTexture(64, 64, 1, 0,
                                         deep ? gfx::Format::A8R8G8B8 : gfx::Format::R5G6B5,
                                         gfx::Pool::Managed, &entry->textures[0]) >= 0) {
    entry->ReloadTgaIntoBuffer(&device, "textures\\p.tga");
    if (device.texturesMade != made + 1) __builtin_trap();
    entry->textures[0]->Release();
    entry->textures[0] = nullptr;
  }

  Sprite sprite;
  Check(sprite.LoadTgaIntoBuffer(&device, "textures\\p.tga"), sprite.texture,
        sprite.ownLoaderTexture);

  if (device.largest > static_cast<std::uint64_t>(size) * 32 * 64 + 64 * 64) __builtin_trap();
  if (fake::liveObjects != live) __builtin_trap();
  return 0;
}
