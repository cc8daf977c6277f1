// Language text table: the quoted strings of one language file, addressed by
// their ordinal number (TextId). Loaded once by the application constructor.
#pragma once

#include <cstdint>

enum LanguageId : std::int32_t {
  LanguageEnglish = 0,
  LanguageUsa = 1,
  LanguageFrench = 2,
  LanguageGerman = 3,
};

using TextId = std::int32_t;

constexpr int TextTableSize = 10000;       // also "not found"
constexpr int TextPoolSize = 1000000;
constexpr int TextBufferSize = 1000000;
constexpr int TextResultSize = 1000;
constexpr int UsedTextIdCapacity = 9999;
// The last text the screens show (the logo's prompt): a language file needs texts up to it.
constexpr std::int32_t HighestScreenText = 411;

struct TextTableEntry {
  std::int32_t id;
  char* text;  // into TextPool; null while unset
};

extern TextTableEntry TextTable[TextTableSize];
extern char TextPool[TextPoolSize];
extern std::int32_t TextCount;
// English, USA, French, German.
extern std::int32_t LanguageFlags[4];
extern std::int32_t UsedTextIds[UsedTextIdCapacity];
extern std::int32_t UsedTextIdCount;
extern char GlobalTextArrayA[2][32];  // texts 384, 385
extern char GlobalTextArrayB[5][32];  // texts 386..390
extern std::int32_t GlobalTextOverruns;

// What the last ParseTextResource found in its file.
enum TextFileState : std::int32_t {
  TextFileLoaded = 0,   // at least one text taken
  TextFileMissing = 1,  // the file does not open
  TextFileNoTexts = 2,  // it opens but gives no quoted text
};
extern TextFileState LastTextFileState;
// The language file named by the last load (the name its report shows).
const char* CurrentTextFileName();

void ClearTextResources();
LanguageId ReadLanguageChoice();
void LoadLanguageText(LanguageId language);
void LoadTextResourceAs(LanguageId language, const char* fileName);
void ParseTextResource(const char* fileName);
std::int32_t FindTextIndex(TextId id);
// Static result buffers: the next call of the same function overwrites them.
char* GetText(TextId id);
char* GetText2(TextId id);
char* GetText3(TextId id);
char* GetText4(TextId id);
void MarkTextUsed(TextId id);
void LoadGlobalTextArrays();
void CopyTextsToArray(TextId firstId, char* array, std::int32_t slotWidth, std::int32_t slotCount);
