// Any bytes through the picture decoders of texture-from-file.
#include <cstddef>
#include <cstdint>

#include "platform/gfxx/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gfxx::Image image;
  gfxx::DecodeImage(data, size, &image);
  return 0;
}
