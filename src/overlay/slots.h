// The slot interface: screens address the 2000 sprites of GameApp::sprites by number to
// show labels, pictures and buttons, in the colours of one global text scheme.
#pragma once

#include <cstdint>

#include "overlay/sprite.h"

namespace os {
struct Cursor;
}

constexpr std::int32_t BackgroundSlot = 0;

struct SchemeRgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

struct ColourScheme {
  SchemeRgb text;
  SchemeRgb shadow;
  SchemeRgb hoverText;
  SchemeRgb hoverShadow;
};

struct CaretColours {
  SchemeRgb text;
  SchemeRgb shadow;
};

extern ColourScheme TextColourScheme;
extern ColourScheme SavedColourScheme;
extern CaretColours SavedCaretColours;

// 0xFF000000 + red x 65536 + green x 256 + blue.
std::uint32_t SchemeColour(const SchemeRgb& c);

// Alignment codes of the label functions.
constexpr std::int32_t AlignCentre = 1;
constexpr std::int32_t AlignRight = 32;

// ---- Colour scheme ------------------------------------------------------------------------
void UseYellowColours();
void UseWhiteColours();
void UseGreenColours();
void UseGreyShadowColours();
void UseCustomColours(std::int32_t textRed, std::int32_t textGreen, std::int32_t textBlue,
                      std::int32_t shadowRed, std::int32_t shadowGreen, std::int32_t shadowBlue);
void SaveColourScheme();
void RestoreColourScheme();
void PushCaretColours();
void PopCaretColours();

// ---- Labels -------------------------------------------------------------------------------
void ShowLabelYellow(std::int32_t slot, float x, float y, std::int32_t fontType,
                     const char* text, std::int32_t align);
void ShowLabel(std::int32_t slot, float x, float y, std::int32_t fontType, const char* text,
               std::int32_t align);
void ShowLabelPlain(std::int32_t slot, float x, float y, std::int32_t fontType,
                    const char* text, std::int32_t align);
void SetLabelText(std::int32_t slot, const char* text);
void SetLabelTextChecked(std::int32_t slot, const char* text);
void SetLabelTextShadowed(std::int32_t slot, std::int32_t ignored, const char* text);
void SetLabelColour(std::int32_t slot, std::int32_t red, std::int32_t green, std::int32_t blue);
void MoveSlot(std::int32_t slot, float x, float y);
void RedrawVisibleSlots();
// Every visible slot written again exactly as it was last laid out or placed: hover
// colours, stretched and scaled pictures included (RedrawVisibleSlots takes the current
// scheme and the natural size instead).
void RewriteVisibleSlots();
std::int32_t GetSlotWidth(std::int32_t slot);
void Show3DLabel(std::int32_t slot, float x, float y, float z, float angleX, float angleY,
                 float angleZ, float scale, std::int32_t fontType, const char* text);
void Set3DLabelText(std::int32_t slot, const char* text);
void Hide3DSlot(std::int32_t slot);
void Show3DSlot(std::int32_t slot);

// ---- Visibility and input -----------------------------------------------------------------
void ShowSlot(std::int32_t slot);
void HideSlot(std::int32_t slot);
void ShowSlotStatic(std::int32_t slot);
void DisableSlotInput(std::int32_t slot);
void HideSlotKeepInput(std::int32_t slot);
void SetSlotInteractive(std::int32_t slot, std::uint8_t flag);
void MakeSlotStatic(std::int32_t slot);
void ShowSlotChecked(std::int32_t slot);
void HideSlotChecked(std::int32_t slot);
void HideSlotByIndex(std::int32_t slot);

// ---- Buttons ------------------------------------------------------------------------------
void HighlightButton(std::int32_t slot);
void UnhighlightButton(std::int32_t slot);
void DisableButton(std::int32_t slot);
void EnableButton(std::int32_t slot);

// ---- Pictures -----------------------------------------------------------------------------
extern std::int32_t PictureTextureWidth;   // 256 at start
extern std::int32_t PictureTextureHeight;  // 256 at start

// Floating-point texel edges, stored left, bottom, right, top.
struct SourceRectF {
  float left;
  float bottom;
  float right;
  float top;
};

void ShowPicture(std::int32_t slot, float x, float y, float width, float height,
                 const char* imageFile, const SourceRect* source, std::uint32_t flags);
void ShowPictureScaled(std::int32_t slot, float x, float y, float ignoredWidth,
                       float ignoredHeight, const char* imageFile, const SourceRect* source,
                       std::uint32_t flags, float scale);
void ShowBackground(std::int32_t slot, const char* imageFile);
// Fills the one global rectangle cell and returns its address.
SourceRect* MakeSourceRect(float left, float top, float right, float bottom);
void SetSlotSourceRect(std::int32_t slot, const SourceRect* source);
void SetSlotSourceRectScaled(std::int32_t slot, const SourceRect* source, float scale);
void SetSlotSourceRectF(std::int32_t slot, const SourceRectF* source);
void AttachMeshToSlot(std::int32_t slot, std::int32_t poolIndex);
void AttachNamedMeshToSlot(std::int32_t slot, const char* fileName);
void ReloadSlotPicture(std::int32_t slot, const char* imageFile);
void StretchSlot(std::int32_t slot, float x1, float y1, float x2, float y2);
void RotateSlot(std::int32_t slot, float x, float y, float angle);
void MoveSlotBy(std::int32_t slot, float dx, float dy);
void GetSlotPosition(std::int32_t slot, float* outX, float* outY);

// ---- Cursor -------------------------------------------------------------------------------
void SetHandCursor();
void SetArrowCursor();
void SetCustomCursor(os::Cursor* cursor);
