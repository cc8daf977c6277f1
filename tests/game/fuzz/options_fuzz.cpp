// Any bytes as the options file: read over the defaults, then saved and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/fuzz_input.h"
#include "game/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteInput("saves/quarvend.opt", data, size);
  InitOptions();
  const OptionsBlock read = Options;
  if (SaveOptions() != 1) __builtin_trap();
  Options = OptionsBlock{};
  if (LoadOptions() != 1) __builtin_trap();
  if (std::memcmp(&read, &Options, sizeof read) != 0) __builtin_trap();
  return 0;
}
