// The single-line text entry field.
#include "overlay/text_entry.h"

#include <cstring>

#include "app/game_app.h"
#include "app/screens.h"
#include "overlay/bitmap_font.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "platform/os/os.h"

// Runs one modal editing session at a time on the shared TextEntryField. BeginTextEntry or
// ResumeTextEntry loads the line, shows both slots, switches off the mouse on other sprites and
// raises TextEntryActive. HandleTextEntryKey then edits line and caret without testing that flag
// itself, and EndTextEntry gives the mouse back and sends the done event. Each start needs its
// EndTextEntry before the next one, because a second start would find the sprites already switched
// off and record nothing to restore.
std::uint8_t TextEntryActive = 0;
TextEntryState TextEntryField = {};

namespace {

std::int32_t LineLength() {
  return static_cast<std::int32_t>(strnlen(TextEntryField.line, TextEntryLineSize));
}

void StoreLine(const char* text) {
  // Zeroing first means the last byte stays '\0' even when text fills the 499 bytes that strncpy
  // may copy.
  std::memset(TextEntryField.line, 0, sizeof TextEntryField.line);
  std::strncpy(TextEntryField.line, text, TextEntryLineSize - 1);
}

std::int32_t FontTypeOfField() {
  // The font is null until the first BeginTextEntry has run.
  return TextEntryField.font != nullptr ? TextEntryField.font->fontType : FontLarge;
}

// Removes the byte at the caret; the rest of the line moves one place left.
void RemoveAtCaret() {
  const std::int32_t length = LineLength();
  const std::int32_t at = TextEntryField.caret;
  if (at >= length) return;
  // With "abcd" and the caret at 1, the 498 bytes from index 2 on move to index 1 and leave "acd".
  std::memmove(TextEntryField.line + at, TextEntryField.line + at + 1,
               static_cast<std::size_t>(TextEntryLineSize - 1 - at));
  TextEntryField.line[TextEntryLineSize - 1] = '\0';
}

char TypedCharacter() {
  const std::uint32_t key = MessageParam;
  if (key >= 'A' && key <= 'Z') {
    // Letter key codes equal the capital ASCII letters, so 'A' (65) plus 32 gives 'a'. Shift and
    // Caps Lock are or-ed: both together still give a capital.
    const bool upper = IsKeyHeld(os::VK_SHIFT) == 1 || os::IsKeyToggled(os::VK_CAPITAL);
    return static_cast<char>(upper ? key : key + 32);
  }
  return static_cast<char>(key);
}

void TakeMouseFromSprites(bool visibleOnly) {
  for (std::int32_t i = 0; i < SpriteCount; ++i) {
    Sprite* s = Application.sprites[i];
    // Cleared for each sprite first, so a mark from an earlier session cannot switch a sprite on
    // when this one ends.
    TextEntryField.savedInteractive[i] = 0;
    if ((!visibleOnly || s->visible) && s->interactive) {
      s->interactive = 0;
      TextEntryField.savedInteractive[i] = 1;
    }
  }
}

void SetStart(float x, const char* initial, std::int32_t capacity, char* target) {
  StoreLine(initial != nullptr ? initial : " ");
  TextEntryField.startX = x;
  (void)capacity;
  (void)target;
}

void Finish(const char* initial, std::int32_t capacity, char* target, bool visibleOnly) {
  // Needs the line stored by SetStart. Without an initial text the line is a single space and the
  // caret stands on it, so overwriting replaces that space.
  TextEntryField.caret = initial == nullptr ? 0 : LineLength();
  PlaceCaret();
  TakeMouseFromSprites(visibleOnly);
  TextEntryField.target = target;
  TextEntryField.capacity = capacity;
  TextEntryActive = 1;
}

}  // namespace

void BeginTextEntry(float x, float y, std::int32_t fontType, const char* initial,
                    std::int32_t capacity, char* target) {
  // At most 499 characters fit beside the terminator. A larger capacity returns before anything is
  // shown or changed.
  if (capacity >= TextEntryLineSize) return;
  SetStart(x, initial, capacity, target);
  ShowLabel(TextEntrySlot, x, y, fontType, TextEntryField.line, 0);
  if (fontType < 0 || fontType >= FontCount) fontType = FontLarge;
  TextEntryField.font = Application.fonts[fontType];
  PushCaretColours();
  const float caretX =
      x + static_cast<float>(GetGlyphAdvance(TextEntryField.font->fontType,
                                             static_cast<std::uint8_t>(TextEntryField.line[0])));
  ShowLabel(TextCaretSlot, caretX, y, fontType, "<", 0);
  PopCaretColours();
  Finish(initial, capacity, target, true);
}

// Shows the two slots again with the font of the last BeginTextEntry, and takes the mouse from
// hidden sprites too.
void ResumeTextEntry(float x, float, std::int32_t, const char* initial, std::int32_t capacity,
                     char* target) {
  if (capacity >= TextEntryLineSize) return;
  SetStart(x, initial, capacity, target);
  ShowSlot(TextEntrySlot);
  ShowSlot(TextCaretSlot);
  Finish(initial, capacity, target, false);
}

void EndTextEntry() {
  TextEntryActive = 0;
  for (std::int32_t i = 0; i < SpriteCount; ++i) {
    // Sprites that were not interactive at the start carry 0 here and are left alone.
    if (TextEntryField.savedInteractive[i] == 1) Application.sprites[i]->interactive = 1;
  }
  ShowSlot(TextEntrySlot);
  HideSlot(TextCaretSlot);
  SendScreenEvent(ScreenMessageTextEntryDone);
}

void HandleTextEntryKey() {
  if (LastMessage != os::WM_KEYDOWN) return;
  const std::uint32_t key = MessageParam;
  switch (key) {
    case os::VK_BACK:
      if (TextEntryField.caret > 0) --TextEntryField.caret;
      RemoveAtCaret();
      SetLabelText(TextEntrySlot, TextEntryField.line);
      PlaceCaret();
      return;
    case os::VK_RETURN:
      if (TextEntryField.target != nullptr) {
        std::memcpy(TextEntryField.target, TextEntryField.line, TextEntryLineSize);
      }
      EndTextEntry();
      return;
    case os::VK_ESCAPE:
      // Cancelling puts the target's text back into the line and leaves the target itself
      // unwritten.
      if (TextEntryField.target != nullptr) StoreLine(TextEntryField.target);
      EndTextEntry();
      return;
    case os::VK_LEFT:
      if (TextEntryField.caret > 0) {
        --TextEntryField.caret;
        PlaceCaret();
      }
      return;
    case os::VK_RIGHT:
      if (TextEntryField.caret < LineLength()) {
        ++TextEntryField.caret;
        PlaceCaret();
      }
      return;
    case os::VK_INSERT:
      return;
    case os::VK_DELETE:
      RemoveAtCaret();
      SetLabelText(TextEntrySlot, TextEntryField.line);
      PlaceCaret();
      return;
    default:
      break;
  }
  if (key >= 32 && key <= 90) {
    // The Insert key has no handling of its own above; its toggle state is read here for each
    // typed character.
    if (os::IsKeyToggled(os::VK_INSERT))
      InsertChar();
    else
      OverwriteChar();
    PlaceCaret();
  }
}

void OverwriteChar() {
  if (TextEntryField.caret >= TextEntryField.capacity) return;
  if (TextEntryField.caret < 0 || TextEntryField.caret >= TextEntryLineSize - 1) return;
  TextEntryField.line[TextEntryField.caret] = TypedCharacter();
  ++TextEntryField.caret;
  SetLabelText(TextEntrySlot, TextEntryField.line);
}

void InsertChar() {
  if (TextEntryField.caret >= TextEntryField.capacity) return;
  if (TextEntryField.caret < 0 || TextEntryField.caret >= TextEntryLineSize - 1) return;
  const std::int32_t at = TextEntryField.caret;
  // Opens a gap at the caret by moving up to index 498, so byte 499 stays free for the terminator.
  // At caret 498 nothing moves.
  std::memmove(TextEntryField.line + at + 1, TextEntryField.line + at,
               static_cast<std::size_t>(TextEntryLineSize - 2 - at));
  TextEntryField.line[TextEntryLineSize - 1] = '\0';
  TextEntryField.line[at] = TypedCharacter();
  ++TextEntryField.caret;
  SetLabelText(TextEntrySlot, TextEntryField.line);
}

void PlaceCaret() {
  float x = TextEntryField.startX;
  const std::int32_t type = FontTypeOfField();
  // Sums the advances up to and including the glyph at the caret. With startX 100 and advances 10,
  // 12 and 8, caret 1 gives 122, while carets 2 and 3 both give 130.
  for (std::int32_t i = 0; i < TextEntryLineSize && TextEntryField.line[i] != '\0'; ++i) {
    x += static_cast<float>(
        GetGlyphAdvance(type, static_cast<std::uint8_t>(TextEntryField.line[i])));
    if (i >= TextEntryField.caret) break;
  }
  Sprite* caret = Application.sprites[TextCaretSlot];
  PushCaretColours();
  MoveSlot(TextCaretSlot, x, caret->y);
  PopCaretColours();
}
