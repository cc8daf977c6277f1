// Any bytes as each of the four name lists: every list holds the names worked out here from
// the same bytes (the text up to a zero byte, split at carriage returns and line feeds, empty
// lines skipped, each name cut to its slot less the terminator, the first 100), each slot
// zero-filled after its name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/fuzz_input.h"
#include "game/name_lists.h"

namespace {

std::vector<std::string> Names(const std::uint8_t* data, std::size_t size, std::size_t width) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> names;
  std::string line;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') {
      line += text[i];
      continue;
    }
    if (!line.empty() && names.size() < NameListCapacity) names.push_back(line.substr(0, width - 1));
    line.clear();
  }
  return names;
}

void CheckList(const std::vector<std::string>& want, const char* array, std::int32_t width,
               std::int32_t count) {
  if (count != static_cast<std::int32_t>(want.size())) __builtin_trap();
  for (std::int32_t i = 0; i < count; ++i) {
    const char* slot = array + i * width;
    const std::string& name = want[static_cast<std::size_t>(i)];
    if (std::memcmp(slot, name.data(), name.size()) != 0) __builtin_trap();
    for (std::size_t k = name.size(); k < static_cast<std::size_t>(width); ++k)
      if (slot[k] != 0) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const char* file : {"level/pNames.txt", "level/rNames.txt", "level/hNames.txt",
                           "level/jNames.txt"})
    fuzz::WriteInput(file, data, size);
  // An empty file is one that cannot be read.
  if (LoadNameLists() != (size > 0 ? 1 : 0)) __builtin_trap();
  if (size == 0) return 0;
  CheckList(Names(data, size, NameWidthP), &NameListP[0][0], NameWidthP, NameCountP);
  CheckList(Names(data, size, NameWidthR), &NameListR[0][0], NameWidthR, NameCountR);
  CheckList(Names(data, size, NameWidthH), &NameListH[0][0], NameWidthH, NameCountH);
  CheckList(Names(data, size, NameWidthJ), &NameListJ[0][0], NameWidthJ, NameCountJ);
  return 0;
}
