// Any bytes through the TGA pixel decoding into a texture-sized block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/picture_loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TgaHeader header;
  if (!ReadTgaHeader(data, size, &header)) return 0;
  // A texture of a size the device might give: the picture's or a fixed small one.
  const std::uint32_t w = header.width > 512 ? 64 : header.width;
  const std::uint32_t h = header.height > 512 ? 64 : header.height;
  const gfx::Format format = TgaTextureFormat(header);
  const std::uint32_t texel = format == gfx::Format::A8R8G8B8 ? 4 : 2;
  const std::int32_t pitch = static_cast<std::int32_t>(w * texel + 4);
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(pitch) * (h ? h : 1));
  DecodeTgaPixels(data, size, bits.data(), pitch, w, h, format);
  return 0;
}
