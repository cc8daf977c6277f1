/*
 * Lets the user switch music and sound and set the volume. EnterOptionsScreen lays out the labels
 * and slider from the global Options record, and the message handler changes that record directly,
 * so a change holds at once. RefreshOptionLabels then brings the two value labels in line with it.
 * The file is written only when the accept button is pressed.
 */
#include "game/options_screen.h"

#include "app/game_app.h"
#include "app/screens.h"
#include "app/text_table.h"
#include "audio/audio_manager.h"
#include "game/options.h"
#include "overlay/bitmap_font.h"
#include "overlay/slots.h"
#include "platform/os/os.h"

// Starts at SpriteCount, one past the last slot, so at first it names no button.
std::int32_t OptionsHoverButton = SpriteCount;

namespace {

constexpr std::int32_t TitleSlot = 201;
constexpr std::int32_t MusicCaptionSlot = 202;
constexpr std::int32_t SoundCaptionSlot = 203;
constexpr std::int32_t VolumeCaptionSlot = 205;
constexpr std::int32_t MusicValueSlot = 209;
constexpr std::int32_t SoundValueSlot = 210;
constexpr std::int32_t AcceptSlot = 220;
constexpr std::int32_t SliderBarSlot = 321;
constexpr std::int32_t SliderKnobSlot = 323;

constexpr const char* ControlsPicture = "interface\\controls.tga";
constexpr float SliderLeft = 400.0f;
constexpr float SliderRight = 560.0f;
// The 160 pixels from SliderLeft to SliderRight divided by 1.6 give the 100 steps of the volume.
constexpr float SliderStep = 1.6f;  // pixels per volume step
constexpr float KnobY = 195.0f;

// The slider is left out, so it is clickable but never highlighted.
bool IsOptionsButton(std::int32_t slot) {
  return slot == MusicValueSlot || slot == SoundValueSlot || slot == AcceptSlot;
}

}  // namespace

void EnterOptionsScreen() {
  PlaySoundSegment(SoundStartMusic, 0);
  SetInputCallback(HandleOptionsScreenMessage);
  ShowBackground(BackgroundSlot, "interface\\plain.jpg");

  UseYellowColours();
  ShowLabel(TitleSlot, 266, 106, FontLarge, GetText(294), 0);
  ShowLabel(MusicCaptionSlot, 260, 140, FontLarge, GetText(295), 0);
  ShowLabel(SoundCaptionSlot, 260, 168, FontLarge, GetText(296), 0);
  ShowLabel(VolumeCaptionSlot, 258, 196, FontLarge, GetText(297), 0);

  UseGreenColours();
  ShowLabel(MusicValueSlot, 400, 142, FontLarge, GetText(300), 0);
  SetLabelText(MusicValueSlot, GetText(Options.musicOn == 0 ? 304 : 305));
  ShowLabel(SoundValueSlot, 400, 170, FontLarge, GetText(302), 0);
  SetLabelText(SoundValueSlot, GetText(Options.soundOn == 0 ? 306 : 307));

  UseGreenColours();
  ShowLabel(AcceptSlot, 650, 550, FontLarge, GetText(303), 0);

  PictureTextureWidth = 256;
  PictureTextureHeight = 256;
  ShowPicture(SliderBarSlot, 402, 205, 168, 8, ControlsPicture, MakeSourceRect(2, 134, 170, 142),
              0);
  ShowPicture(SliderKnobSlot, 400, KnobY, 11, 26, ControlsPicture,
              MakeSourceRect(122, 228, 133, 254), 0);
  // Moves the knob from its place for volume 0 to the stored one: volume 50 gives 50 * 1.6 + 400 =
  // 480.
  MoveSlot(SliderKnobSlot, static_cast<float>(Options.volume) * SliderStep + SliderLeft, KnobY);
  RefreshOptionLabels();
}

void RefreshOptionLabels() {
  UseGreenColours();
  SetLabelText(MusicValueSlot, GetText(Options.musicOn == 0 ? 304 : 305));
  SetLabelText(SoundValueSlot, GetText(Options.soundOn == 0 ? 306 : 307));
}

void HandleOptionsScreenMessage(std::int32_t message) {
  if (message == static_cast<std::int32_t>(os::WM_MOUSEMOVE)) {
    const std::int32_t hit = Application.PickSpriteAtMouse();
    if (IsOptionsButton(hit)) {
      if (hit != OptionsHoverButton) UnhighlightButton(OptionsHoverButton);
      HighlightButton(hit);
      OptionsHoverButton = hit;
    } else {
      UnhighlightButton(OptionsHoverButton);
    }
    return;
  }
  if (message != static_cast<std::int32_t>(os::WM_LBUTTONDOWN)) return;

  const std::int32_t hit = Application.PickSpriteAtMouse();
  switch (hit) {
    case SliderBarSlot: {
      float k = static_cast<float>(MouseX);
      // The limits keep the volume within 0 to 100. The bar reaches to 570, so a click at 565 is
      // taken as 560.
      if (k < SliderLeft) k = SliderLeft;
      if (k > SliderRight) k = SliderRight;
      // The reverse of the knob placement, cut to a whole step: a click at 481 gives 81 / 1.6 =
      // 50.6, so 50. The knob stays at 481 until the screen is entered again, which puts it at
      // 480.
      Options.volume = static_cast<std::int32_t>((k - SliderLeft) / SliderStep);
      MoveSlot(SliderKnobSlot, k, KnobY);
      ApplyVolumeOption();
      break;
    }
    case MusicValueSlot:
      // Flipped before the refresh, because RefreshOptionLabels reads the record.
      Options.musicOn ^= 1;
      RefreshOptionLabels();
      if (Options.musicOn != 0)
        PlaySoundSegment(SoundStartMusic, 0);
      else
        StopSoundSegment(SoundStartMusic);
      break;
    case SoundValueSlot:
      Options.soundOn ^= 1;
      RefreshOptionLabels();
      break;
    case AcceptSlot:
      SaveOptions();
      StopSoundSegment(SoundStartMusic);
      GoToScreen(ScreenMainMenu);
      break;
    default:
      break;
  }
}
