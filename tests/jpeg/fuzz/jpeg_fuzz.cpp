// Any bytes through the two-step JPEG read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/jpeg/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  jpeg::Params params;
  if (jpeg::ReadParamsFromMemory(data, size, &params) != 0) return 0;
  if (params.width <= 0 || params.height <= 0) return 0;
  // Widening before the multiplication keeps the product from overflowing int.
  const std::size_t bytes = static_cast<std::size_t>(params.width) * params.height * 3;
  // Above 64 MiB the input is dropped before allocating, since a few header bytes can claim a huge
  // picture.
  if (bytes > (64u << 20)) return 0;
  std::vector<std::uint8_t> bgr(bytes);
  jpeg::ReadImageBgrFromMemory(data, size, params, bgr.data(), bgr.size());
  return 0;
}
