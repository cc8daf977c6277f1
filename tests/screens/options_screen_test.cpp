// The options screen: toggles, the volume slider and accept.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/options.h"
#include "game/options_screen.h"
#include "screens_fixture.h"

namespace {

constexpr std::int32_t kMusic = 209, kSound = 210, kAccept = 220, kBar = 321, kKnob = 323;

class OptionsScreenTest : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // The picture and the option values have to be in place before the screen is entered, since
    // entering it sets up the labels and the knob from them.
    screenstest::CopyFromGame("interface\\controls.tga");
    Options = {1, 1, 1, 1, 0, 2, 100, 0, 0, 1};
    GoToScreen(ScreenOptions);
  }
  void TearDown() override {
    std::filesystem::remove_all("saves");
    ScreensTest::TearDown();
  }
  static float KnobX() { return Application.sprites[kKnob]->x; }
};

TEST_F(OptionsScreenTest, ShowsTheOptionsAsTheyAre) {
  EXPECT_EQ(LabelText(201), "OPTIONS");
  EXPECT_EQ(LabelText(kMusic), "On");
  EXPECT_EQ(LabelText(kSound), "On");
  EXPECT_FLOAT_EQ(KnobX(), 560.0f);

  Options.soundOn = 0;
  Options.volume = 25;
  // Writing to Options directly changes nothing on display; entering the screen again does.
  GoToScreen(ScreenOptions);
  EXPECT_EQ(LabelText(kSound), "Off");
  // The knob stands at 400 + 1.6 x volume: 25 gives 440, 100 gives 560 and 150 gives 640.
  EXPECT_FLOAT_EQ(KnobX(), 440.0f);
  Options.volume = 150;  // from a file: drawn beyond the bar, not corrected
  GoToScreen(ScreenOptions);
  EXPECT_FLOAT_EQ(KnobX(), 640.0f);
  EXPECT_EQ(Options.volume, 150);
}

TEST_F(OptionsScreenTest, AVolumeFarOutOfRangeKeepsTheKnobBeyondItsEnd) {
  // A copy, because the screen is entered again for each volume below.
  const SpriteBounds bar = Application.sprites[kBar]->bounds;
  // Far enough that the knob's position has no int32 value.
  for (const std::int32_t volume : {INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(volume);
    Options.volume = volume;
    GoToScreen(ScreenOptions);
    const SpriteBounds knob = Application.sprites[kKnob]->bounds;
    if (volume > 0) {
      EXPECT_GT(knob.left, bar.right);
      // 1.6 x INT32_MAX is about 3.4 billion, so the edge is held at the largest int32 instead of
      // wrapping round to the other side of the bar. The negative volume mirrors this at the left
      // edge.
      EXPECT_EQ(knob.right, INT32_MAX);
    } else {
      EXPECT_EQ(knob.left, INT32_MIN);
      EXPECT_LT(knob.right, bar.left);
    }
    EXPECT_EQ(Options.volume, volume);
  }
}

TEST_F(OptionsScreenTest, SliderClickSetsTheVolume) {
  const SpriteBounds bar = Application.sprites[kBar]->bounds;
  // With empty bounds the clicks below would miss the bar, and the case built from its right end
  // would mean nothing.
  ASSERT_LT(bar.left, bar.right);
  const int y = (bar.top + bar.bottom) / 2;
  struct Case {
    int mouseX;
    int volume;
    float knob;
  };
  // The bar's pixels run from 402; its right end lies past 560, where the volume stops.
  const Case cases[] = {{402, 1, 402},  {403, 1, 403},  {480, 50, 480},          {500, 62, 500},
                        {559, 99, 559}, {560, 100, 560}, {561, 100, 560}, {bar.right - 1, 100, 560}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mouseX);
    SendAt(c.mouseX, y, os::WM_LBUTTONDOWN);
    EXPECT_EQ(Options.volume, c.volume);
    EXPECT_FLOAT_EQ(KnobX(), c.knob);
  }
  // Moving with the button held does not drag the knob.
  LeftButtonDown = 1;
  // A drag to 420 would have set the volume to 12; it stays at the 100 of the last click.
  SendAt(420, y, os::WM_MOUSEMOVE);
  EXPECT_EQ(Options.volume, 100);
}

TEST_F(OptionsScreenTest, TogglesFlipTheLowBit) {
  Options.musicOn = 2;  // any value but 0 means on
  GoToScreen(ScreenOptions);
  EXPECT_EQ(LabelText(kMusic), "On");
  Send(kMusic, os::WM_LBUTTONDOWN);
  // Only the lowest bit flips, so 2 becomes 3. That is still not 0, and the label keeps saying On
  // after the press.
  EXPECT_EQ(Options.musicOn, 3);
  EXPECT_EQ(LabelText(kMusic), "On");

  Send(kSound, os::WM_LBUTTONDOWN);
  EXPECT_EQ(Options.soundOn, 0);
  EXPECT_EQ(LabelText(kSound), "Off");
  Send(kSound, os::WM_LBUTTONUP);  // presses only
  EXPECT_EQ(Options.soundOn, 0);
  Send(kSound, os::WM_LBUTTONDOWN);
  EXPECT_EQ(Options.soundOn, 1);
  EXPECT_EQ(LabelText(kSound), "On");
}

TEST_F(OptionsScreenTest, AcceptSavesAndReturnsToTheMenu) {
  std::filesystem::create_directories("saves");
  // The old file is longer than the new one and holds no zero byte. A size of 40 then shows that
  // nothing of it is left at the end, and the zero at byte 4 that the new value was written.
  screenstest::WriteFile("saves\\quarvend.opt", std::string(64, '\x7f'));
  Send(kSound, os::WM_LBUTTONDOWN);
  Send(kAccept, os::WM_LBUTTONDOWN);
  EXPECT_EQ(CurrentScreen, ScreenMainMenu);
  const std::string saved = screenstest::ReadWholeFile("saves/quarvend.opt");
  ASSERT_EQ(saved.size(), 40u);
  EXPECT_EQ(saved[4], 0);  // soundOn

  // Without a saves folder the screen still goes back.
  std::filesystem::remove_all("saves");
  GoToScreen(ScreenOptions);
  Send(kAccept, os::WM_LBUTTONDOWN);
  EXPECT_EQ(CurrentScreen, ScreenMainMenu);
}

TEST_F(OptionsScreenTest, HoverOnlyOnTheValuesAndAccept) {
  Send(kMusic, os::WM_MOUSEMOVE);
  EXPECT_EQ(OptionsHoverButton, kMusic);
  Send(kBar, os::WM_MOUSEMOVE);
  // Moving onto the bar does not clear the remembered button either; it keeps the last one until
  // another takes over.
  EXPECT_EQ(OptionsHoverButton, kMusic);
  Send(kAccept, os::WM_MOUSEMOVE);
  EXPECT_EQ(OptionsHoverButton, kAccept);
}

}  // namespace
