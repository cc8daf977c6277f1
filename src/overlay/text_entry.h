// A single-line text entry field on two slots: the line as a label and a red "<" caret.
// Key-down messages edit the line while it runs; Enter accepts, Escape cancels.
#pragma once

#include <cstdint>

class BitmapFont;

constexpr std::int32_t TextEntrySlot = 1993;
constexpr std::int32_t TextCaretSlot = 1994;
constexpr int TextEntryLineSize = 500;

struct TextEntryState {
  char line[TextEntryLineSize];
  std::int32_t caret;
  std::int32_t capacity;
  float startX;
  char* target;
  BitmapFont* font;
  std::uint8_t savedInteractive[2000];
};

extern std::uint8_t TextEntryActive;
extern TextEntryState TextEntryField;

void BeginTextEntry(float x, float y, std::int32_t fontType, const char* initial,
                    std::int32_t capacity, char* target);
void ResumeTextEntry(float x, float ignoredY, std::int32_t ignoredFont, const char* initial,
                     std::int32_t capacity, char* target);
void EndTextEntry();
void HandleTextEntryKey();
void PlaceCaret();
void OverwriteChar();
void InsertChar();
