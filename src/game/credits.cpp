/*
 * Builds two static pages from tables of label rows and gives them a shared Back button. Entering
 * a page installs its message handler, draws the background and then the labels. Both handlers
 * pass mouse messages to HandlePageMessage, each with its own hover variable, and a click on Back
 * goes to the main menu.
 */
#include "game/credits.h"

#include "app/game_app.h"
#include "app/screens.h"
#include "app/text_table.h"
#include "overlay/bitmap_font.h"
#include "overlay/slots.h"
#include "platform/os/os.h"

std::int32_t CreditsHoverButton = 0;
std::int32_t TextPageHoverButton = 0;

namespace {

struct PageLine {
  std::int32_t slot;
  float y;
  std::int32_t font;
  TextId text;          // used when name is null
  const char* name;
};

constexpr float CreditsX = 110.0f;
constexpr float TextPageCentre = 400.0f;

// The y value places a row, not its slot number: slot 16 stands below slot 18. Rows with a name
// carry text id 0, which is never looked up.
constexpr PageLine CreditsLines[] = {
    {10, 90, FontLarge, 393, nullptr},   {11, 120, FontMedium, 394, nullptr},
    {12, 140, FontMedium, 395, nullptr}, {13, 160, FontMedium, 396, nullptr},
    {14, 180, FontMedium, 397, nullptr}, {15, 210, FontLarge, 398, nullptr},
    // Who made it, as a team; the libraries it runs on are credited in the README.
    {17, 240, FontMedium, 400, nullptr}, {18, 260, FontMedium, 0, "The Quarvend developers"},
    {16, 280, FontMedium, 0, "Pictures, sounds and tunes made by its own generator"},
    {19, 310, FontLarge, 401, nullptr}, {20, 340, FontMedium, 402, nullptr},
};

// This page's loop reads only the text id, so a name set here would not be shown.
constexpr PageLine TextPageLines[] = {
    {10, 90, FontLarge, 405, nullptr},  {11, 120, FontLarge, 406, nullptr},
    {12, 150, FontLarge, 407, nullptr}, {13, 200, FontLarge, 408, nullptr},
    {14, 230, FontLarge, 409, nullptr}, {15, 260, FontLarge, 410, nullptr},
};

void ShowBackButton() { ShowLabel(PageBackSlot, 620, 542, FontLarge, GetText(289), 0); }

void BeginPage(InputCallback handler) {
  SetInputCallback(handler);
  ShowBackground(BackgroundSlot, "interface\\plain.jpg");
  UseGreenColours();
}

// Highlights Back under the mouse; only leaving every sprite takes the highlight away.
void HandlePageMessage(std::int32_t message, std::int32_t* hover) {
  if (message == static_cast<std::int32_t>(os::WM_MOUSEMOVE)) {
    const std::int32_t hit = Application.PickSpriteAtMouse();
    if (hit == PageBackSlot) {
      // The hover variable starts at 0, so the first hit on Back unhighlights slot 0 once;
      // afterwards it holds 70 and this is skipped.
      if (hit != *hover) UnhighlightButton(*hover);
      HighlightButton(PageBackSlot);
      *hover = PageBackSlot;
    } else if (hit == SpriteCount) {
      // The hover variable keeps its value here, so each further move over empty space
      // unhighlights the same slot again.
      UnhighlightButton(*hover);
    }
  } else if (message == static_cast<std::int32_t>(os::WM_LBUTTONUP)) {
    // Picks afresh at the release, since the hover variable still names Back after the mouse has
    // left it.
    if (Application.PickSpriteAtMouse() == PageBackSlot) GoToScreen(ScreenMainMenu);
  }
}

}  // namespace

void EnterCreditsScreen() {
  BeginPage(HandleCreditsScreenMessage);
  for (const PageLine& line : CreditsLines) {
    ShowLabel(line.slot, CreditsX, line.y, line.font,
              line.name != nullptr ? line.name : GetText(line.text), 0);
  }
  ShowBackButton();
}

void HandleCreditsScreenMessage(std::int32_t message) {
  HandlePageMessage(message, &CreditsHoverButton);
}

void EnterTextPageScreen() {
  BeginPage(HandleTextPageScreenMessage);
  for (const PageLine& line : TextPageLines)
    ShowLabel(line.slot, TextPageCentre, line.y, line.font, GetText(line.text), AlignCentre);
  ShowBackButton();
}

void HandleTextPageScreenMessage(std::int32_t message) {
  HandlePageMessage(message, &TextPageHoverButton);
}
