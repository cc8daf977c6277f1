/*
 * Loads the quoted texts of a language file and hands them out by number. ParseTextResource reads
 * the file into TextBuffer, copies each text into TextPool and points a TextTable entry at it; the
 * GetText functions then return copies. Loads append to what is there, so ClearTextResources has
 * to come first when a file is to replace the texts. LoadGlobalTextArrays copies a few texts into
 * fixed-width arrays and must follow the parse.
 */
#include "app/text_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/util.h"
#include "platform/os/os.h"

TextTableEntry TextTable[TextTableSize];
char TextPool[TextPoolSize];
std::int32_t TextCount = 0;
std::int32_t LanguageFlags[4];
std::int32_t UsedTextIds[UsedTextIdCapacity];
std::int32_t UsedTextIdCount = 0;
char GlobalTextArrayA[2][32];
char GlobalTextArrayB[5][32];
std::int32_t GlobalTextOverruns = 0;
TextFileState LastTextFileState = TextFileLoaded;

namespace {

char TextBuffer[TextBufferSize];
std::int32_t PoolCursor = 0;
// How far TextBuffer and TextPool were written since they were last cleared.
std::size_t BufferTouched = 0;
// Can be ahead of PoolCursor, which steps back when an escape of two characters shrinks to one.
std::size_t PoolTouched = 0;
char CurrentLanguageFile[260];
char TextResult[TextResultSize];
char TextResult2[TextResultSize];
char TextResult3[TextResultSize];
char TextResult4[TextResultSize];

const char* const LanguageFiles[4] = {"english.txt", "usa.txt", "french.txt", "german.txt"};

void SetCurrentFileName(const char* name) {
  std::snprintf(CurrentLanguageFile, sizeof CurrentLanguageFile, "%s", name);
}

// An unknown id or an entry without text gives an empty string, not null, and is not marked as
// used.
char* CopyTextInto(char* result, TextId id) {
  std::int32_t index = FindTextIndex(id);
  if (index == TextTableSize || TextTable[index].text == nullptr) {
    result[0] = 0;
    return result;
  }
  MarkTextUsed(id);
  std::snprintf(result, TextResultSize, "%s", TextTable[index].text);
  return result;
}

// Reads the whole file into TextBuffer, zero-terminated. Files longer than the
// buffer are cut. Returns the number of bytes read; 0 also when it cannot be opened,
// which `opened` tells apart.
std::uint32_t ReadIntoTextBuffer(const char* fileName, bool* opened) {
  os::File* file = os::OpenForRead(fileName);
  *opened = file != nullptr;
  if (file == nullptr) return 0;
  std::int64_t size = os::FileSize(file);
  std::uint32_t wanted = 0;
  if (size > 0) {
    // One byte is held back for the terminating zero.
    wanted = size >= TextBufferSize ? TextBufferSize - 1 : static_cast<std::uint32_t>(size);
  }
  std::uint32_t got = wanted > 0 ? os::ReadBytes(file, TextBuffer, wanted) : 0;
  os::Close(file);
  TextBuffer[got] = 0;
  BufferTouched = std::max<std::size_t>(BufferTouched, std::size_t{got} + 1);
  return got;
}

}  // namespace

const char* CurrentTextFileName() { return CurrentLanguageFile; }

void ClearTextResources() {
  // Bytes past what was ever written are still the zeros of static storage.
  std::memset(TextBuffer, 0, BufferTouched);
  std::memset(TextPool, 0, PoolTouched);
  BufferTouched = 0;
  PoolTouched = 0;
  PoolCursor = 0;
  TextCount = 0;
}

// Takes the word before the first dot, line feed or end of file and appends .txt, so both "french"
// and "french.txt" select french.txt. A missing lang.txt, an unknown word or an absent language
// file falls back to English.
LanguageId ReadLanguageChoice() {
  if (!ReadFileLocked("lang.txt")) return LanguageEnglish;
  const char* data = LockedFileData;
  char word[260];
  int n = 0;
  while (data[n] != '.' && data[n] != 0) {
    word[n] = data[n];
    ++n;
    // The limit fits the array exactly: 255 characters, 4 for ".txt" and the terminating zero make
    // 260.
    if (data[n] == '\n' || n == 255) break;
  }
  word[n] = 0;
  std::strcat(word, ".txt");
  os::Unlock(LockedFileHandle);
  os::Free(LockedFileHandle);

  for (int i = 0; i < 4; ++i) {
    if (std::strcmp(word, LanguageFiles[i]) == 0) {
      return FileExists(LanguageFiles[i]) ? static_cast<LanguageId>(i) : LanguageEnglish;
    }
  }
  return LanguageEnglish;
}

// A language out of range is treated as index 0. Flags are only ever raised here, and each index
// other than French and German raises flag 0, usa.txt included.
void LoadLanguageText(LanguageId language) {
  int index = (language >= LanguageEnglish && language <= LanguageGerman) ? language : 0;
  SetCurrentFileName(LanguageFiles[index]);
  switch (index) {
    case LanguageFrench: LanguageFlags[2] = 1; break;
    case LanguageGerman: LanguageFlags[3] = 1; break;
    default: LanguageFlags[0] = 1; break;
  }
  ParseTextResource(LanguageFiles[index]);
  LoadGlobalTextArrays();
}

// Unlike LoadLanguageText, this leaves the global arrays as they were.
void LoadTextResourceAs(LanguageId language, const char* fileName) {
  SetCurrentFileName(fileName);
  int flag = (language >= LanguageEnglish && language <= LanguageGerman) ? language : 0;
  LanguageFlags[flag] = 1;
  ParseTextResource(fileName);
}

// Works in two passes: the first counts lines, the second takes at most that many quoted texts. A
// text's id is its running number, not its label, so after a clear the first text is 0 and
// reordering the file renumbers everything behind the change.
void ParseTextResource(const char* fileName) {
  bool opened = false;
  // Assumes the worst first, so an empty file, or one without quotes, ends in this state with no
  // further code.
  LastTextFileState = TextFileNoTexts;
  if (ReadIntoTextBuffer(fileName, &opened) == 0) {
    if (!opened) LastTextFileState = TextFileMissing;
    return;
  }
  const char* t = TextBuffer;

  char report[320];
  std::snprintf(report, sizeof report, "\n\nLoading Text Resource < %s >.\n", CurrentLanguageFile);
  os::DebugOutput(report);

  // Count lines: a label up to its space, then the rest of the line, where a
  // quoted stretch may hold line feeds.
  std::int32_t lines = 0;
  std::int32_t p = 0;
  while (t[p] != 0) {
    while (t[p] != 0 && t[p] != ' ') ++p;
    if (t[p] != 0) ++p;
    while (t[p] != 0 && t[p] != '\n') {
      if (t[p] == '"') {
        ++p;
        while (t[p] != 0 && t[p] != '"') ++p;
        if (t[p] != 0) ++p;
      } else {
        ++p;
      }
    }
    if (t[p] != 0) ++p;
    ++lines;
  }

  // Take the quoted texts.
  p = 0;
  std::int32_t taken = 0;
  bool full = false;
  while (t[p] != 0 && taken < lines && !full) {
    while (t[p] != 0 && t[p] != '"') ++p;
    if (t[p] == 0) break;
    ++p;
    // Stops while the pool still has a byte for the terminating zero.
    if (TextCount >= TextTableSize || PoolCursor >= TextPoolSize - 1) break;
    TextTable[TextCount].id = TextCount;
    TextTable[TextCount].text = &TextPool[PoolCursor];
    std::int32_t start = PoolCursor;
    while (t[p] != 0 && t[p] != '"') {
      // A text that fills the pool is cut short but still terminated and counted; the flag then
      // ends the outer loop.
      if (PoolCursor >= TextPoolSize - 1) {
        full = true;
        break;
      }
      TextPool[PoolCursor++] = t[p++];
      PoolTouched = std::max<std::size_t>(PoolTouched, static_cast<std::size_t>(PoolCursor));
      // Folds an escape once both of its characters are in the pool: for a\nb the cursor goes back
      // two after the n, a line feed is written, and b follows. Requiring two characters since
      // start keeps a backslash of the previous text out of it. Other pairs, such as \q, stay as
      // they are.
      if (PoolCursor - start >= 2 && TextPool[PoolCursor - 2] == '\\') {
        char c = TextPool[PoolCursor - 1];
        char replaced = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : 0;
        if (replaced != 0) {
          PoolCursor -= 2;
          TextPool[PoolCursor++] = replaced;
        }
      }
    }
    TextPool[PoolCursor++] = 0;
    PoolTouched = std::max<std::size_t>(PoolTouched, static_cast<std::size_t>(PoolCursor));
    // Steps over the closing quote, which would otherwise be taken as the opening one of the next
    // text.
    if (t[p] == '"') ++p;
    ++TextCount;
    ++taken;
  }
  if (taken > 0) LastTextFileState = TextFileLoaded;

  os::DebugOutput("Loading Text Resource - Complete.\n");
  std::snprintf(report, sizeof report, "Resource Strings Loaded : %d\n\n", TextCount);
  os::DebugOutput(report);
}

// Searches the whole table, not just the first TextCount entries. Before any load, id 0 therefore
// matches a zeroed entry, which is why CopyTextInto also tests for null text.
std::int32_t FindTextIndex(TextId id) {
  for (std::int32_t i = 0; i < TextTableSize; ++i) {
    if (TextTable[i].id == id) return i;
  }
  return TextTableSize;
}

// Each of the four has its own buffer, overwritten by its next call. Texts needed at the same time
// must come from different functions.
char* GetText(TextId id) { return CopyTextInto(TextResult, id); }
char* GetText2(TextId id) { return CopyTextInto(TextResult2, id); }
char* GetText3(TextId id) { return CopyTextInto(TextResult3, id); }
char* GetText4(TextId id) { return CopyTextInto(TextResult4, id); }

// Keeps each id once, in order of first use; when the list is full, new ids are dropped silently.
void MarkTextUsed(TextId id) {
  if (UsedTextIdCount >= UsedTextIdCapacity) return;
  for (std::int32_t i = 0; i < UsedTextIdCount; ++i) {
    if (UsedTextIds[i] == id) return;
  }
  UsedTextIds[UsedTextIdCount++] = id;
}

void LoadGlobalTextArrays() {
  GlobalTextOverruns = 0;
  os::DebugOutput("\n\nLoading text into global arrays..................\n");
  // Fills ids 384 and 385 into the first array and 386 to 390 into the second.
  CopyTextsToArray(384, &GlobalTextArrayA[0][0], 32, 2);
  CopyTextsToArray(386, &GlobalTextArrayB[0][0], 32, 5);
  os::DebugOutput("\n\nLoading text into global arrays complete.\n");
  char report[64];
  std::snprintf(report, sizeof report, "Global Text Overruns : %d\n\n", GlobalTextOverruns);
  os::DebugOutput(report);
}

// The array must hold slotWidth * slotCount bytes. Going through GetText overwrites that
// function's buffer, so a pointer obtained from it earlier now shows another text.
void CopyTextsToArray(TextId firstId, char* array, std::int32_t slotWidth, std::int32_t slotCount) {
  if (slotWidth < 1) return;
  for (std::int32_t i = 0; i < slotCount; ++i) {
    char copy[TextResultSize];
    std::snprintf(copy, sizeof copy, "%s", GetText(firstId + i));
    // One place is needed for the zero: with a width of 32, a text of 31 characters fits, while
    // one of 32 is reported, counted and cut to 31.
    if (static_cast<std::int32_t>(std::strlen(copy)) > slotWidth - 1) {
      char report[TextResultSize + 40];
      std::snprintf(report, sizeof report, "SID%06d %s - TOO LONG.\n", firstId + i, copy);
      os::DebugOutput(report);
      ++GlobalTextOverruns;
    }
    copy[slotWidth - 1 < TextResultSize ? slotWidth - 1 : TextResultSize - 1] = 0;
    std::memcpy(array + i * slotWidth, copy, std::strlen(copy) + 1);
  }
}
