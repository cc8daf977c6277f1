// The slot interface: labels, colour schemes, visibility, buttons, pictures and cursor.
#include "overlay/slots.h"

#include <cstring>

#include "app/game_app.h"
#include "media/mesh_object.h"
#include "overlay/bitmap_font.h"
#include "platform/os/os.h"

// Turns a slot number into one of the application's sprites and shows, moves, recolours or hides
// what it holds. Label colours travel through the shared BitmapFont: a function writes them to the
// font and then asks the sprite to lay its text out, so the colours must be on the font before the
// layout call. Pictures need InitFromImage first and a placement after it, because set-up leaves
// the sprite with no triangles. The scheme, its saved copies, the picture texture size and the
// rectangle cell are globals, so a call depends on what earlier calls left there.
ColourScheme TextColourScheme = {};
// Holds one level only: the next save overwrites it.
ColourScheme SavedColourScheme = {};
// Kept apart from SavedColourScheme, so pushing the caret colours does not disturb a scheme
// waiting to be restored.
CaretColours SavedCaretColours = {};
// ShowPicture and ShowPictureScaled divide the source rectangle by this size, so it must match the
// picture before either is called.
std::int32_t PictureTextureWidth = 256;
std::int32_t PictureTextureHeight = 256;

namespace {

// The single cell behind MakeSourceRect; the pointer it hands out sees the values of the latest
// call.
SourceRect SourceRectCell = {0, 0, 0, 0};

// Null for a number outside 0 to SpriteCount - 1; the callers treat that as nothing to do.
Sprite* SlotSprite(std::int32_t slot) {
  if (slot < 0 || slot >= SpriteCount) return nullptr;
  return Application.sprites[slot];
}

// An unknown font type falls back to the large font instead of failing.
BitmapFont* FontOf(std::int32_t fontType) {
  if (fontType < 0 || fontType >= FontCount) fontType = FontLarge;
  return Application.fonts[fontType];
}

// Keeps the low byte of a component and does not clamp: 300 becomes 44 and -1 becomes 255.
SchemeRgb Rgb(std::int32_t r, std::int32_t g, std::int32_t b) {
  return {static_cast<std::uint8_t>(r & 0xFF), static_cast<std::uint8_t>(g & 0xFF),
          static_cast<std::uint8_t>(b & 0xFF)};
}

// Saves the outgoing scheme first, so RestoreColourScheme undoes one preset. After yellow and then
// white, a restore gives yellow, not what was there before yellow.
void Preset(SchemeRgb text, SchemeRgb shadow, SchemeRgb hoverText, SchemeRgb hoverShadow) {
  SaveColourScheme();
  TextColourScheme = {text, shadow, hoverText, hoverShadow};
}

// Lays a label out again at its stored position with its own text.
void Relayout(Sprite* s) {
  // The text is copied out so the layout call is handed a pointer outside the sprite it is
  // changing.
  char copy[SpriteTextSize];
  std::memcpy(copy, s->text, sizeof copy);
  // Takes whatever colours the font holds now, so callers set them beforehand.
  if (s->hasShadow)
    s->SetTextShadowed(s->x, s->y, copy);
  else
    s->SetTextDefaultColour(s->x, s->y, copy);
}

// Lays the text out with a shadow whatever hasShadow says; DisableButton and EnableButton rely on
// it.
void RelayoutShadowed(Sprite* s) {
  char copy[SpriteTextSize];
  std::memcpy(copy, s->text, sizeof copy);
  s->SetTextShadowed(s->x, s->y, copy);
}

// Scheme takes text and shadow colour from TextColourScheme; Plain takes the text colour only and
// is laid out without a shadow.
enum class LabelKind { Scheme, Yellow, Plain };

// Lays the text out at x first and shifts it afterwards, since the width is known only from the
// finished layout. With x 400 and a width of 100, right alignment moves the label to 300 and
// centring to 350; any other align value leaves it starting at x.
void MakeLabel(LabelKind kind, std::int32_t slot, float x, float y, std::int32_t fontType,
               const char* text, std::int32_t align) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr) return;
  BitmapFont* font = FontOf(fontType);
  switch (kind) {
    // The colours are put on the font before binding and layout; the font is shared, so they
    // replace those of the label written before.
    case LabelKind::Scheme:
      font->shadowColour = SchemeColour(TextColourScheme.shadow);
      font->textColour = SchemeColour(TextColourScheme.text);
      break;
    case LabelKind::Yellow:
      font->textColour = 0xFFFFFF00u;
      font->shadowColour = 0xFF000000u;
      break;
    case LabelKind::Plain:
      font->textColour = SchemeColour(TextColourScheme.text);
      break;
  }
  s->BindToFont(Application.device, &Application.caps, font, 1, 1);
  if (kind == LabelKind::Plain)
    s->SetTextDefaultColour(x, y, text);
  else
    s->SetTextShadowed(x, y, text);
  // The setter has just refreshed bounds, so this is the width of the new text, not of the slot's
  // earlier content.
  const float width = static_cast<float>(s->bounds.right - s->bounds.left);
  if (align == AlignRight)
    MoveSlot(slot, x - width, y);
  else if (align == AlignCentre)
    MoveSlot(slot, x - width / 2.0f, y);
}

}  // namespace

// Alpha is always full. The fields are bytes, so no component can carry into the next: {255, 128,
// 0} gives 0xFFFF8000.
std::uint32_t SchemeColour(const SchemeRgb& c) {
  return 0xFF000000u + c.red * 65536u + c.green * 256u + c.blue;
}

// ---- Colour scheme ------------------------------------------------------------------------

void UseYellowColours() { Preset({255, 255, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 0}); }
void UseWhiteColours() { Preset({255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}); }
void UseGreenColours() { Preset({0, 255, 0}, {0, 0, 0}, {0, 0, 0}, {0, 255, 0}); }
// Black text on a grey shadow; hovering leaves the text black and turns the shadow black as well.
void UseGreyShadowColours() { Preset({0, 0, 0}, {177, 177, 177}, {0, 0, 0}, {0, 0, 0}); }

// The caller chooses the normal colours only; hovering is fixed at black text with a white shadow.
void UseCustomColours(std::int32_t textRed, std::int32_t textGreen, std::int32_t textBlue,
                      std::int32_t shadowRed, std::int32_t shadowGreen, std::int32_t shadowBlue) {
  Preset(Rgb(textRed, textGreen, textBlue), Rgb(shadowRed, shadowGreen, shadowBlue), {0, 0, 0},
         {255, 255, 255});
}

void SaveColourScheme() { SavedColourScheme = TextColourScheme; }
// The saved copy stays, so restoring twice gives the same scheme.
void RestoreColourScheme() { TextColourScheme = SavedColourScheme; }

// Replaces text and shadow with red on black and leaves the hover colours alone. This is not a
// stack: a second push before PopCaretColours saves the red and loses the original colours.
void PushCaretColours() {
  SavedCaretColours = {TextColourScheme.text, TextColourScheme.shadow};
  TextColourScheme.text = {255, 0, 0};
  TextColourScheme.shadow = {0, 0, 0};
}

void PopCaretColours() {
  TextColourScheme.text = SavedCaretColours.text;
  TextColourScheme.shadow = SavedCaretColours.shadow;
}

// ---- Labels -------------------------------------------------------------------------------

void ShowLabelYellow(std::int32_t slot, float x, float y, std::int32_t fontType,
                     const char* text, std::int32_t align) {
  MakeLabel(LabelKind::Yellow, slot, x, y, fontType, text, align);
}

void ShowLabel(std::int32_t slot, float x, float y, std::int32_t fontType, const char* text,
               std::int32_t align) {
  MakeLabel(LabelKind::Scheme, slot, x, y, fontType, text, align);
}

void ShowLabelPlain(std::int32_t slot, float x, float y, std::int32_t fontType,
                    const char* text, std::int32_t align) {
  MakeLabel(LabelKind::Plain, slot, x, y, fontType, text, align);
}

// Uses the scheme in force now, not the one the label was made with. Alignment is not applied
// again, so a text of another width still starts at the stored x. A slot without a font is left
// alone.
void SetLabelText(std::int32_t slot, const char* text) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr || s->font == nullptr) return;
  s->font->textColour = SchemeColour(TextColourScheme.text);
  if (s->hasShadow) {
    s->font->shadowColour = SchemeColour(TextColourScheme.shadow);
    s->SetTextShadowed(s->x, s->y, text);
  } else {
    s->SetTextDefaultColour(s->x, s->y, text);
  }
}

// Also needs a sprite with a device, and puts the scheme's shadow colour on the font even if this
// label has no shadow.
void SetLabelTextChecked(std::int32_t slot, const char* text) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr || s->device == nullptr) return;
  if (s->font != nullptr) s->font->shadowColour = SchemeColour(TextColourScheme.shadow);
  SetLabelText(slot, text);
}

// The middle argument is ignored. The text gets a shadow even if the label had none.
void SetLabelTextShadowed(std::int32_t slot, std::int32_t, const char* text) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr || s->font == nullptr) return;
  s->font->textColour = SchemeColour(TextColourScheme.text);
  s->font->shadowColour = SchemeColour(TextColourScheme.shadow);
  s->SetTextShadowed(s->x, s->y, text);
}

// Changes the text colour on the shared font and keeps its present shadow colour. It lasts until a
// call such as SetLabelText writes the scheme colours again.
void SetLabelColour(std::int32_t slot, std::int32_t red, std::int32_t green, std::int32_t blue) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr || s->font == nullptr) return;
  s->font->textColour = SchemeColour(Rgb(red, green, blue));
  Relayout(s);
}

// Text has to be laid out again at the new place, because its position is part of its vertices;
// other content is placed as a picture.
void MoveSlot(std::int32_t slot, float x, float y) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr) return;
  if (s->isText && s->font != nullptr) {
    char copy[SpriteTextSize];
    std::memcpy(copy, s->text, sizeof copy);
    s->font->textColour = SchemeColour(TextColourScheme.text);
    if (s->hasShadow) {
      s->font->shadowColour = SchemeColour(TextColourScheme.shadow);
      s->SetTextShadowed(x, y, copy);
    } else {
      // A label without a shadow keeps its own colour; a shadowed one takes the current scheme
      // above.
      s->SetText(x, y, s->textColour, copy);
    }
    return;
  }
  // PlaceAt uses the natural size, so an earlier scale, stretch or rotation is dropped.
  s->PlaceAt(x, y);
}

// Reads the sprite array directly, so it must be filled before this runs.
void RedrawVisibleSlots() {
  for (std::int32_t i = 0; i < SpriteCount; ++i) {
    Sprite* s = Application.sprites[i];
    if (s->visible == 1) MoveSlot(i, s->x, s->y);
  }
}

void RewriteVisibleSlots() {
  for (Sprite* s : Application.sprites) {
    if (s->visible == 1) s->Rewrite();
  }
}

// Measured from bounds, so it means something only after a layout or placement; 0 for a bad slot
// number.
std::int32_t GetSlotWidth(std::int32_t slot) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr) return 0;
  return s->bounds.right - s->bounds.left;
}

// Follows the order of MakeLabel: colours on the font, bind, then layout. The label is switched on
// through visible3D, which is separate from the visible flag.
void Show3DLabel(std::int32_t slot, float x, float y, float z, float angleX, float angleY,
                 float angleZ, float scale, std::int32_t fontType, const char* text) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr) return;
  BitmapFont* font = FontOf(fontType);
  font->shadowColour = SchemeColour(TextColourScheme.shadow);
  font->textColour = SchemeColour(TextColourScheme.text);
  s->BindTo3DFont(Application.device, &Application.caps, font, 0, 0);
  s->Set3DText(x, y, z, angleX, angleY, angleZ, scale, text);
  s->visible3D = 1;
}

void Set3DLabelText(std::int32_t slot, const char* text) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr || s->font == nullptr) return;
  s->font->textColour = SchemeColour(TextColourScheme.text);
  // Position, rotation and scale come from the sprite's last 3D layout, so only the text changes.
  s->Set3DText(s->position3D.x, s->position3D.y, s->position3D.z, s->rotation3D[0],
               s->rotation3D[1], s->rotation3D[2], s->scale3D, text);
  s->visible3D = 1;
}

void Hide3DSlot(std::int32_t slot) {
  Sprite* s = SlotSprite(slot);
  if (s != nullptr && s->font != nullptr) s->visible3D = 0;
}

void Show3DSlot(std::int32_t slot) {
  Sprite* s = SlotSprite(slot);
  if (s != nullptr && s->font != nullptr) s->visible3D = 1;
}

// ---- Visibility and input -----------------------------------------------------------------

namespace {

// A negative value leaves that flag as it is: (-1, 0) switches input off and keeps the visibility.
void SetFlags(std::int32_t slot, int visible, int interactive) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr) return;
  if (visible >= 0) s->visible = static_cast<std::uint8_t>(visible);
  if (interactive >= 0) s->interactive = static_cast<std::uint8_t>(interactive);
}

}  // namespace

void ShowSlot(std::int32_t slot) { SetFlags(slot, 1, 1); }
void HideSlot(std::int32_t slot) { SetFlags(slot, 0, 0); }
void ShowSlotStatic(std::int32_t slot) { SetFlags(slot, 1, 0); }
void DisableSlotInput(std::int32_t slot) { SetFlags(slot, -1, 0); }
// Sets the input flag to 1 even if it was 0 before; it does not merely preserve it.
void HideSlotKeepInput(std::int32_t slot) { SetFlags(slot, 0, 1); }
// The flag is unsigned and so never negative, which means it is always written.
void SetSlotInteractive(std::int32_t slot, std::uint8_t flag) { SetFlags(slot, -1, flag); }
void MakeSlotStatic(std::int32_t slot) { ShowSlotStatic(slot); }
// Identical to ShowSlot, whose lookup already ignores bad numbers.
void ShowSlotChecked(std::int32_t slot) { ShowSlot(slot); }
void HideSlotChecked(std::int32_t slot) { HideSlot(slot); }
void HideSlotByIndex(std::int32_t slot) { HideSlot(slot); }

// ---- Buttons ------------------------------------------------------------------------------

void HighlightButton(std::int32_t slot) {
  // The cursor changes before the slot is checked, so it turns into a hand even for a button
  // without a font.
  SetHandCursor();
  Sprite* s = SlotSprite(slot);
  if (s == nullptr || s->font == nullptr) return;
  s->font->shadowColour = SchemeColour(TextColourScheme.hoverShadow);
  s->font->textColour = SchemeColour(TextColourScheme.hoverText);
  // Keeps the label's shadow style, so the hover shadow colour shows only on shadowed labels.
  Relayout(s);
}

void UnhighlightButton(std::int32_t slot) {
  SetArrowCursor();
  Sprite* s = SlotSprite(slot);
  if (s == nullptr || s->font == nullptr) return;
  s->font->shadowColour = SchemeColour(TextColourScheme.shadow);
  s->font->textColour = SchemeColour(TextColourScheme.text);
  Relayout(s);
}

void DisableButton(std::int32_t slot) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr) return;
  // The button stays visible; only its input goes.
  s->interactive = 0;
  if (s->font == nullptr) return;
  // Normal colours are put back in case the button was highlighted when it was disabled.
  s->font->textColour = SchemeColour(TextColourScheme.text);
  s->font->shadowColour = SchemeColour(TextColourScheme.shadow);
  RelayoutShadowed(s);
}

void EnableButton(std::int32_t slot) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr) return;
  s->visible = 1;
  s->interactive = 1;
  // A picture button has no text to lay out, so the two flags are enough.
  if (s->font == nullptr) return;
  s->font->textColour = SchemeColour(TextColourScheme.text);
  s->font->shadowColour = SchemeColour(TextColourScheme.shadow);
  RelayoutShadowed(s);
}

// ---- Pictures -----------------------------------------------------------------------------

void ShowPicture(std::int32_t slot, float x, float y, float width, float, const char* imageFile,
                 const SourceRect* source, std::uint32_t flags) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr || source == nullptr) return;
  // Stored on the sprite because PlaceScaled reads it later to decide about centring.
  s->placeFlags = flags;
  // The pool is used only when flags equals PlaceFromPool exactly; combined with another bit, the
  // picture is loaded from its file.
  s->InitFromImage(Application.device, &Application.caps, imageFile, flags == PlaceFromPool,
                   *source, PictureTextureWidth, PictureTextureHeight, 1, 1);
  // The unshifted position is kept, so PlaceScaled can centre again around it for a new width.
  s->anchorX = x;
  s->anchorY = y;
  float px = x;
  // Centres with the caller's width, not the measured one: x 400 and width 300 give 250, while x
  // 100 gives -50, which is raised to 0.
  if (flags & PlaceCentred) {
    px = x - width / 2.0f;
    if (px < 0.0f) px = 0.0f;
  }
  s->PlaceAt(px, y);
}

// The two unnamed sizes are ignored; the size on screen follows from the source rectangle and
// scale.
void ShowPictureScaled(std::int32_t slot, float x, float y, float, float, const char* imageFile,
                       const SourceRect* source, std::uint32_t flags, float scale) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr || source == nullptr) return;
  s->InitFromImage(Application.device, &Application.caps, imageFile, flags == PlaceFromPool,
                   *source, PictureTextureWidth, PictureTextureHeight, 1, 1);
  s->PlaceScaled(x, y, scale);
}

// The whole 800 by 600 picture, loaded from its own file, visible but without input.
void ShowBackground(std::int32_t slot, const char* imageFile) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr) return;
  s->InitFromImage(Application.device, &Application.caps, imageFile, 0, FullScreenRect, 800, 600,
                   0, 1);
  s->PlaceAt(0.0f, 0.0f);
}

// Fractions are cut off, so 10.9 becomes 10. Use the result before the next call, since two
// results are the same rectangle.
SourceRect* MakeSourceRect(float left, float top, float right, float bottom) {
  SourceRectCell.left = static_cast<std::int32_t>(left);
  SourceRectCell.bottom = static_cast<std::int32_t>(bottom);
  SourceRectCell.right = static_cast<std::int32_t>(right);
  SourceRectCell.top = static_cast<std::int32_t>(top);
  return &SourceRectCell;
}

namespace {

bool ApplySourceEdges(Sprite* s, float left, float bottom, float right, float top) {
  if (s->textureWidth == 0 || s->textureHeight == 0) return false;
  const float w = static_cast<float>(s->textureWidth);
  const float h = static_cast<float>(s->textureHeight);
  s->sourceWidth = right - left;
  s->sourceHeight = bottom - top;
  s->u0 = left / w;
  s->v0 = top / h;
  s->u1 = right / w;
  s->v1 = bottom / h;
  return true;
}

}  // namespace

void SetSlotSourceRect(std::int32_t slot, const SourceRect* source) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr || source == nullptr) return;
  if (!ApplySourceEdges(s, static_cast<float>(source->left), static_cast<float>(source->bottom),
                        static_cast<float>(source->right), static_cast<float>(source->top)))
    return;
  // New coordinates reach the screen only when the quad is written again, here at its old
  // position.
  s->PlaceAt(s->x, s->y);
}

void SetSlotSourceRectScaled(std::int32_t slot, const SourceRect* source, float scale) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr || source == nullptr) return;
  if (!ApplySourceEdges(s, static_cast<float>(source->left), static_cast<float>(source->bottom),
                        static_cast<float>(source->right), static_cast<float>(source->top)))
    return;
  s->PlaceScaled(s->x, s->y, scale);
}

// Float edges can lie between texels, which the integer version cannot express.
void SetSlotSourceRectF(std::int32_t slot, const SourceRectF* source) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr || source == nullptr) return;
  if (!ApplySourceEdges(s, source->left, source->bottom, source->right, source->top)) return;
  s->PlaceAt(s->x, s->y);
}

// Leaves usePool alone, and CurrentTexture looks at the entry only when that flag is set. The quad
// is not rewritten here.
void AttachMeshToSlot(std::int32_t slot, std::int32_t poolIndex) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr || poolIndex < 0 || poolIndex >= MeshPoolSize) return;
  s->poolIndex = poolIndex;
  s->poolEntry = GetPoolEntry(poolIndex);
}

void AttachNamedMeshToSlot(std::int32_t slot, const char* fileName) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr || fileName == nullptr) return;
  char name[MeshNameSize];
  std::strncpy(name, fileName, sizeof name - 1);
  name[sizeof name - 1] = '\0';
  // An index outside the pool is refused there, so the sprite keeps its former entry.
  AttachMeshToSlot(slot, FindPoolEntryByName(name));
  // The new entry may have other texture ratios, which NaturalSize works into the coordinates.
  s->PlaceAt(s->x, s->y);
}

void ReloadSlotPicture(std::int32_t slot, const char* imageFile) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr) return;
  if (s->usePool) {
    if (s->poolIndex >= 0 && s->poolIndex < MeshPoolSize) {
      // The texture is replaced in the pool entry itself, so other sprites using that entry change
      // too.
      MeshObject* entry = Application.meshPool[s->poolIndex];
      if (entry != nullptr) entry->ReplaceTexture(Application.device, imageFile);
    }
  } else {
    s->ReloadTexture(Application.device, imageFile);
  }
  s->PlaceAt(s->x, s->y);
}

// Takes two opposite corners in screen coordinates, not a size.
void StretchSlot(std::int32_t slot, float x1, float y1, float x2, float y2) {
  if (Sprite* s = SlotSprite(slot)) s->PlaceStretched(x1, y1, x2, y2);
}

// Here x and y are the centre of the picture, not its top left corner.
void RotateSlot(std::int32_t slot, float x, float y, float angle) {
  if (Sprite* s = SlotSprite(slot)) s->PlaceRotated(x, y, angle);
}

void MoveSlotBy(std::int32_t slot, float dx, float dy) {
  if (Sprite* s = SlotSprite(slot)) s->MoveBy(dx, dy);
}

// A bad slot number leaves both outputs untouched, so callers should initialise them; either
// pointer may be null.
void GetSlotPosition(std::int32_t slot, float* outX, float* outY) {
  Sprite* s = SlotSprite(slot);
  if (s == nullptr) return;
  if (outX != nullptr) *outX = s->x;
  if (outY != nullptr) *outY = s->y;
}

// ---- Cursor -------------------------------------------------------------------------------

void SetHandCursor() {
  // In a window the operating system draws the cursor; otherwise the application picks its own by
  // number, 1 for the hand and 0 for the arrow.
  if (Application.windowed == 1)
    os::SetCursor(Application.handCursor);
  else
    Application.SelectCursor(1);
}

void SetArrowCursor() {
  if (Application.windowed == 1)
    os::SetCursor(Application.arrowCursor);
  else
    Application.SelectCursor(0);
}

void SetCustomCursor(os::Cursor* cursor) {
  // Outside a window the given cursor is not used and number 1 is selected, as for the hand.
  if (Application.windowed == 1)
    os::SetCursor(cursor);
  else
    Application.SelectCursor(1);
}
