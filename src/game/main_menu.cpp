/*
 * Runs the main menu and a modal dialog that can lie over another screen. EnterMainMenu places the
 * labels, and its message handler follows the mouse and starts the chosen screen.
 * OpenConfirmDialog saves the callbacks and the interactive flags of the sprites beneath, then
 * BuildConfirmDialog puts its own callbacks and sprites in place. HandleConfirmDialogMessage acts
 * on the answer, and CloseConfirmDialog brings the suspended screen back from the saved state.
 */
#include "game/main_menu.h"

#include "app/game_app.h"
#include "app/screens.h"
#include "app/text_table.h"
#include "audio/audio_manager.h"
#include "overlay/bitmap_font.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "platform/os/os.h"

std::int32_t MainMenuHoverButton = 0;
std::uint8_t GameStartedBefore = 0;

ConfirmDialogKind ConfirmKind = ConfirmQuit;
char ConfirmDialogTitle[ConfirmTextSize];
char ConfirmDialogLines[ConfirmLineCount][ConfirmTextSize];

namespace {

constexpr std::int32_t StartSlot = 70;
constexpr std::int32_t OptionsSlot = 72;
constexpr std::int32_t CreditsSlot = 73;
constexpr std::int32_t QuitSlot = 74;
// Compared with the picked slot to tell that no sprite is under the mouse; valid slots run from 0
// to SpriteCount - 1.
constexpr std::int32_t NoSprite = SpriteCount;

constexpr std::int32_t BoxPictureSlot = 1960;
constexpr std::int32_t QuestionSlot = 1961;
constexpr std::int32_t FirstLineSlot = 1962;

// There is one saved set, so a dialog must be closed before another is opened. Otherwise the
// cleared flags and the dialog's own callbacks would replace those of the screen.
std::uint8_t SavedInteractive[SpriteCount];
InputCallback SavedInputCallback = nullptr;
UpdateCallback SavedUpdateCallback = nullptr;

bool IsMessageKind(ConfirmDialogKind kind) {
  return kind == ConfirmMessage || kind == ConfirmMessageThenMenu;
}

// Stands in as the update callback while the dialog is open, so the screen's own update does not
// run.
void FreezeScreen(float) {}

// Takes the sprite out of the mouse's reach and leaves its colours alone.
void MakeNotInteractive(std::int32_t slot) { Application.sprites[slot]->interactive = 0; }

}  // namespace

void EnterMainMenu() {
  PlaySoundSegment(SoundBoing, 0);
  SetInputCallback(HandleMainMenuMessage);
  ShowBackground(BackgroundSlot, "interface\\plain.jpg");
  UseGreenColours();
  ShowLabel(StartSlot, 270, 202, FontLarge, GetText(340), 0);
  ShowLabel(OptionsSlot, 270, 237, FontLarge, GetText(342), 0);
  ShowLabel(CreditsSlot, 270, 272, FontLarge, GetText(403), 0);
  ShowLabel(QuitSlot, 270, 342, FontLarge, GetText(343), 0);
}

void HandleMainMenuMessage(std::int32_t message) {
  switch (message) {
    case static_cast<std::int32_t>(os::WM_MOUSEMOVE): {
      const std::int32_t hit = Application.PickSpriteAtMouse();
      // The range also takes in slot 71, which has no label here. A hit on a sprite outside the
      // range leaves the highlight as it is.
      if (hit >= StartSlot && hit <= QuitSlot) {
        if (hit != MainMenuHoverButton) UnhighlightButton(MainMenuHoverButton);
        HighlightButton(hit);
        MainMenuHoverButton = hit;
      } else if (hit == NoSprite) {
        UnhighlightButton(MainMenuHoverButton);
      }
      break;
    }
    case static_cast<std::int32_t>(os::WM_LBUTTONDOWN): {
      const std::int32_t hit = Application.PickSpriteAtMouse();
      if (hit == StartSlot) {
        // Only the first start goes through the loading screen; later ones go straight to the game
        // with the media already loaded.
        if (!GameStartedBefore) {
          GameStartedBefore = 1;
          GoToScreen(ScreenLoading);
        } else {
          GoToScreen(ScreenGame);
        }
        StopSoundSegment(SoundStartMusic);
        PlaySoundSegment(SoundTouchdown, 0);
      } else if (hit == OptionsSlot) {
        GoToScreen(ScreenOptions);
      } else if (hit == CreditsSlot) {
        GoToScreen(ScreenCredits);
      }
      break;
    }
    case static_cast<std::int32_t>(os::WM_LBUTTONUP):
      // Acts on release, as the dialog does, so the click that opens the dialog is over before the
      // dialog handles input.
      if (Application.PickSpriteAtMouse() == QuitSlot) OpenConfirmDialog(ConfirmQuit);
      break;
    default:
      break;
  }
}

void OpenConfirmDialog(ConfirmDialogKind kind) {
  LastMessage = 0;
  ConfirmKind = kind;
  // Must come before BuildConfirmDialog, or the dialog's own buttons would be made non-interactive
  // and its callbacks saved as the screen's.
  for (int i = 0; i < SpriteCount; ++i) {
    Sprite* sprite = Application.sprites[i];
    SavedInteractive[i] = sprite->interactive;
    sprite->interactive = 0;
  }
  SavedInputCallback = ScreenInputCallback;
  SavedUpdateCallback = ScreenUpdateCallback;
  BuildConfirmDialog();
}

void BuildConfirmDialog() {
  SetInputCallback(HandleConfirmDialogMessage);
  SetUpdateCallback(FreezeScreen);

  PictureTextureWidth = 512;
  PictureTextureHeight = 256;
  ShowPicture(BoxPictureSlot, 200, 184, 401, 232, "interface\\conf.tga",
              MakeSourceRect(0, 0, 401, 232), 0);
  MakeNotInteractive(BoxPictureSlot);

  const bool message = IsMessageKind(ConfirmKind);
  if (!message) {
    const bool quit = ConfirmKind == ConfirmQuit;
    ShowLabelYellow(QuestionSlot, quit ? 319.0f : 280.0f, 194, FontLarge,
                    GetText(quit ? 281 : 280), 0);
  } else {
    // Paired with RestoreColourScheme in the second message branch below; the title and the text
    // lines between them use the custom colours.
    SaveColourScheme();
    UseCustomColours(255, 255, 255, 0, 0, 0);
    ShowLabel(QuestionSlot, 219, 194, FontLarge, ConfirmDialogTitle, 0);
  }
  MakeNotInteractive(QuestionSlot);

  if (message) {
    ShowLabelYellow(ConfirmRightSlot, 219, 317, FontLarge, GetText(282), 0);
    for (int i = 0; i < ConfirmLineCount; ++i) {
      // The lines take slots 1962 to 1965 at heights 227, 247, 267 and 287, above the button at
      // 317. The first shares its slot with the left button, which message kinds do not show.
      const std::int32_t slot = FirstLineSlot + i;
      ShowLabel(slot, 219, 227.0f + 20.0f * i, FontMedium, ConfirmDialogLines[i], 0);
      MakeNotInteractive(slot);
    }
    RestoreColourScheme();
  } else {
    ShowLabelYellow(ConfirmLeftSlot, 280, 302, FontLarge, GetText(283), 0);
    ShowLabelYellow(ConfirmRightSlot, 460, 302, FontLarge, GetText(284), 0);
  }
}

// The left button confirms quitting or going back to the menu. The right one closes the dialog,
// except for ConfirmMessageThenMenu, where it leads to the menu.
void HandleConfirmDialogMessage(std::int32_t message) {
  if (message != static_cast<std::int32_t>(os::WM_LBUTTONUP)) return;
  const std::int32_t hit = Application.PickSpriteAtMouse();
  if (hit == ConfirmLeftSlot) {
    if (ConfirmKind == ConfirmQuit) {
      ScreenReady = 0;
      os::PostMessage(Application.mainWindow, os::WM_CLOSE, 0, 0);
    } else if (ConfirmKind == ConfirmBackToMenu) {
      GoToScreen(ScreenMainMenu);
    }
  } else if (hit == ConfirmRightSlot) {
    if (ConfirmKind == ConfirmMessageThenMenu)
      GoToScreen(ScreenMainMenu);
    else
      CloseConfirmDialog();
  }
}

void CloseConfirmDialog() {
  for (std::int32_t slot = ConfirmDialogFirstSlot; slot <= ConfirmDialogLastSlot; ++slot)
    Application.sprites[slot]->Release();
  for (int i = 0; i < SpriteCount; ++i) {
    // OpenConfirmDialog cleared every flag, so only those that were set need putting back.
    if (SavedInteractive[i]) Application.sprites[i]->interactive = 1;
  }
  SetInputCallback(SavedInputCallback);
  SetUpdateCallback(SavedUpdateCallback);
}
