/*
 * Reads four name files into global tables of fixed-width slots. LoadNameLists goes through a
 * local table that pairs each file with its array, slot width and counter, and hands the text to
 * SplitNames. The file block is locked only while its names are copied out, then freed.
 */
#include "game/name_lists.h"

#include <cstring>

#include "app/util.h"
#include "platform/os/os.h"

char NameListP[NameListCapacity][NameWidthP];
char NameListR[NameListCapacity][NameWidthR];
char NameListH[NameListCapacity][NameWidthH];
char NameListJ[NameListCapacity][NameWidthJ];
std::int32_t NameCountP = 0;
std::int32_t NameCountR = 0;
std::int32_t NameCountH = 0;
std::int32_t NameCountJ = 0;

std::int32_t SplitNames(const char* text, std::uint32_t size, char* array,
                        std::int32_t slotWidth, std::int32_t slotCount) {
  if (text == nullptr || array == nullptr || slotWidth < 1) return 0;
  std::int32_t count = 0;
  std::uint32_t pos = 0;
  while (pos < size && count < slotCount) {
    while (pos < size && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
    const std::uint32_t start = pos;
    while (pos < size && text[pos] != '\r' && text[pos] != '\n') ++pos;
    if (pos == start) break;  // only line ends were left
    std::uint32_t length = pos - start;
    // One character is kept for the closing zero: with a width of 10, a name of 12 characters
    // keeps its first 9.
    if (length > static_cast<std::uint32_t>(slotWidth - 1)) length = slotWidth - 1;
    char* slot = array + static_cast<std::size_t>(count) * slotWidth;
    std::memcpy(slot, text + start, length);
    // Clears the rest of the slot, so nothing of a longer name from an earlier read remains.
    std::memset(slot + length, 0, slotWidth - length);
    ++count;
  }
  // Slots from this count on are not touched and may hold older names, so readers must go by the
  // count.
  return count;
}

namespace {

struct NameListFile {
  const char* file;
  char* array;
  std::int32_t width;
  // Points at the global counter, which is written only after its file was read.
  std::int32_t* count;
};

}  // namespace

std::int32_t LoadNameLists() {
  const NameListFile lists[] = {
      {"level\\pNames.txt", &NameListP[0][0], NameWidthP, &NameCountP},
      {"level\\rNames.txt", &NameListR[0][0], NameWidthR, &NameCountR},
      {"level\\hNames.txt", &NameListH[0][0], NameWidthH, &NameCountH},
      {"level\\jNames.txt", &NameListJ[0][0], NameWidthJ, &NameCountJ},
  };
  for (const NameListFile& list : lists) {
    std::uint32_t size = 0;
    os::MemBlock* block = ReadFileToMemory(list.file, &size);
    if (block == nullptr) {
      WriteDebugMessageArg("Cannot read name list", list.file);
      return 0;
    }
    const char* text = os::Lock(block);
    // A zero byte inside the file ends the text.
    const std::uint32_t length = static_cast<std::uint32_t>(strnlen(text, size));
    *list.count = SplitNames(text, length, list.array, list.width, NameListCapacity);
    os::Unlock(block);
    os::Free(block);
  }
  return 1;
}
