// Any bytes as lang.txt and as a language text file.
#include <cstddef>
#include <cstdint>

#include "app/text_table.h"
#include "common/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool languages = [] {
    // The choice only names a language whose file is there.
    for (const char* file : {"english.txt", "usa.txt", "french.txt", "german.txt"})
      fuzz::WriteInput(file, nullptr, 0);
    return true;
  }();
  (void)languages;
  fuzz::WriteInput("lang.txt", data, size);
  const LanguageId choice = ReadLanguageChoice();
  if (choice < LanguageEnglish || choice > LanguageGerman) __builtin_trap();

  fuzz::WriteInput("fuzz.txt", data, size);
  ClearTextResources();
  LoadTextResourceAs(choice, "fuzz.txt");
  if (TextCount < 0 || TextCount > TextTableSize) __builtin_trap();
  for (TextId id : {0, 1, TextCount - 1, TextCount, 384, 390, TextTableSize - 1, TextTableSize})
    GetText(id);
  LoadGlobalTextArrays();
  return 0;
}
