// Any bytes as each of the four name lists.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/fuzz_input.h"
#include "game/name_lists.h"

namespace {

void CheckList(const char* array, std::int32_t width, std::int32_t count) {
  if (count < 0 || count > NameListCapacity) __builtin_trap();
  for (std::int32_t i = 0; i < count; ++i)
    if (memchr(array + i * width, 0, static_cast<std::size_t>(width)) == nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const char* file : {"level/pNames.txt", "level/rNames.txt", "level/hNames.txt",
                           "level/jNames.txt"})
    fuzz::WriteInput(file, data, size);
  // An empty file is one that cannot be read.
  if (LoadNameLists() != (size > 0 ? 1 : 0)) __builtin_trap();
  CheckList(&NameListP[0][0], NameWidthP, NameCountP);
  CheckList(&NameListR[0][0], NameWidthR, NameCountR);
  CheckList(&NameListH[0][0], NameWidthH, NameCountH);
  CheckList(&NameListJ[0][0], NameWidthJ, NameCountJ);
  return 0;
}
