// Any bytes as the options file: read over the defaults, the ten values are the file's
// leading bytes laid over the defaults' own, as little-endian 32-bit numbers in the file's
// order; saved, the file holds exactly those 40 bytes, and it reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/fuzz_input.h"
#include "game/options.h"

namespace {

// The record's values in the file's order.
void Values(const OptionsBlock& o, std::int32_t out[10]) {
  const std::int32_t v[10] = {o.musicOn,      o.soundOn, o.extraSoundsOn, o.spareChoiceA, o.fogMode,
                              o.spareChoiceB, o.volume,  o.textureSet,    o.spareValue,   o.shadowsOn};
  std::memcpy(out, v, sizeof v);
}

std::int32_t Le32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                   std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The defaults, as the file would hold them.
  fuzz::EnterWorkFolder();
  std::remove("saves/quarvend.opt");
  InitOptions();
  std::int32_t defaults[10];
  Values(Options, defaults);
  std::uint8_t image[40];
  for (int i = 0; i < 10; ++i)
    for (int b = 0; b < 4; ++b) image[4 * i + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(defaults[i]) >> (8 * b));
  std::memcpy(image, data, size < sizeof image ? size : sizeof image);

  fuzz::WriteInput("saves/quarvend.opt", data, size);
  InitOptions();
  std::int32_t read[10];
  Values(Options, read);
  for (int i = 0; i < 10; ++i)
    if (read[i] != Le32(image + 4 * i)) __builtin_trap();

  const OptionsBlock kept = Options;
  if (SaveOptions() != 1) __builtin_trap();
  std::ifstream saved("saves/quarvend.opt", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(saved)), {});
  if (bytes.size() != sizeof image || std::memcmp(bytes.data(), image, sizeof image) != 0) __builtin_trap();
  Options = OptionsBlock{};
  if (LoadOptions() != 1) __builtin_trap();
  if (std::memcmp(&kept, &Options, sizeof kept) != 0) __builtin_trap();
  return 0;
}
