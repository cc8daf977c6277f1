// What the screens around the game play and stop, and the volume the options file and the
// slider give the audio, through the sound recorder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/sound_recorder.h"
#include "game/main_menu.h"
#include "game/options.h"
#include "media/media_fixtures.h"
#include "screens_fixture.h"

namespace {

using namespace soundrec;

// Records what the screens play and stop, in order, and the volume that reaches the audio path.
// Each test opens a screen, empties the recorded list where earlier events would get in the way,
// sends presses and compares the exact sequence. The volume tests load a stored record and then
// click the slider, looking at FakePath after each.
constexpr std::int32_t kMenuStart = 70, kMusic = 209, kSound = 210, kAccept = 220, kBar = 321;

class ScreenSoundsTest : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    scratch = std::make_unique<media_fixtures::ScratchFolder>();
    ScreensTest::SetUp();
    Options = {1, 1, 1, 1, 0, 2, 100, 0, 0, 1};
    GameStartedBefore = 0;
    // Installed after the base SetUp and removed after the base TearDown, so the recorder is still
    // in place while GoToScreen(0) takes the last screen down.
    InstallSoundRecorder();
  }
  void TearDown() override {
    ScreensTest::TearDown();
    RemoveSoundRecorder();
    scratch.reset();
  }
  std::unique_ptr<media_fixtures::ScratchFolder> scratch;  // the files of this case only
};

TEST_F(ScreenSoundsTest, MenuBoingsAndStartTradesTheTuneForTheTouchdown) {
  GoToScreen(ScreenMainMenu);
  EXPECT_EQ(Sounds, (std::vector<SoundEvent>{Played(SoundBoing)}));
  // The order matters: GameStartedBefore begins at 0, so the first press of Start leads to the
  // loading screen and the second straight to the game.
  for (std::int32_t screen : {ScreenLoading, ScreenGame}) {
    SCOPED_TRACE(screen);
    GoToScreen(ScreenMainMenu);
    ClearSounds();
    Send(kMenuStart, os::WM_LBUTTONDOWN);
    EXPECT_EQ(CurrentScreen, screen);
    EXPECT_EQ(Sounds, (std::vector<SoundEvent>{Stopped(SoundStartMusic), Played(SoundTouchdown)}));
  }
}

TEST_F(ScreenSoundsTest, OptionsTuneRunsWithTheScreenAndFollowsTheMusicToggle) {
  GoToScreen(ScreenOptions);
  EXPECT_EQ(Sounds, (std::vector<SoundEvent>{Played(SoundStartMusic)}));
  Sounds.clear();
  Send(kMusic, os::WM_LBUTTONDOWN);  // off
  Send(kSound, os::WM_LBUTTONDOWN);  // the sound toggle plays and stops nothing
  Send(kMusic, os::WM_LBUTTONDOWN);  // on again
  EXPECT_EQ(Sounds, (std::vector<SoundEvent>{Stopped(SoundStartMusic), Played(SoundStartMusic)}));
  // The single press on the sound toggle left soundOn at 0; it is put back before the menu's boing
  // is expected.
  Options.soundOn = 1;
  Sounds.clear();
  Send(kAccept, os::WM_LBUTTONDOWN);
  EXPECT_EQ(CurrentScreen, ScreenMainMenu);
  EXPECT_EQ(Sounds, (std::vector<SoundEvent>{Stopped(SoundStartMusic), Played(SoundBoing)}));
}

TEST_F(ScreenSoundsTest, VolumeFromTheOptionsFileAndFromTheSlider) {
  OptionsBlock stored = Options;
  stored.volume = 40;
  std::string bytes(sizeof stored, '\0');
  std::memcpy(bytes.data(), &stored, sizeof stored);
  screenstest::WriteFile("saves\\quarvend.opt", bytes);
  // 7 is neither expected result, so the check fails if the load does not set the volume. The
  // stored 40 arrives as -2500 + 25 * 40 = -1500.
  FakePath.volume = 7;
  ASSERT_EQ(LoadOptions(), 1);
  EXPECT_EQ(FakePath.volume, -1500);

  screenstest::CopyFromGame("interface\\controls.tga");
  GoToScreen(ScreenOptions);
  FakePath.volume = 7;
  const SpriteBounds bar = Application.sprites[kBar]->bounds;
  // x 480 gives volume (480 - 400) / 1.6 = 50, which reaches the audio as -2500 + 25 * 50 = -1250.
  SendAt(480, (bar.top + bar.bottom) / 2, os::WM_LBUTTONDOWN);
  EXPECT_EQ(Options.volume, 50);
  EXPECT_EQ(FakePath.volume, -1250);
}

}  // namespace
