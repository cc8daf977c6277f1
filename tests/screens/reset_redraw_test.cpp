// Every screen survives a device reset and a new device: the whole program runs on the
// offscreen device in a window, and a frame read back before Alt+Enter twice (with an
// activation in full screen between), before a forced loss and the restore, or before each
// change of the device dialog (full screen, another device in full screen, a window again)
// must equal the frame after it; the buttons still act afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "overlay/fade.h"
#include "program_fixture.h"
#include "resources/resources.h"
#include "scene/logo_screen.h"

namespace {

using programtest::Boxes;

constexpr std::int32_t kStart = 70, kOptions = 72, kQuit = 74;
constexpr std::int32_t kOptionsAccept = 220;

class ResetRedrawTest : public programtest::ProgramTest {
 protected:
  // The current screen read back, then Alt+Enter twice, then a forced loss and its
  // restore; each time the frame must come back unchanged.
  static void ExpectResetsKeepTheFrame(const char* what) {
    SCOPED_TRACE(what);
    const std::vector<std::uint32_t> before = Frame();
    AltEnter();
    ASSERT_EQ(Application.windowed, 0);
    // Activated in full screen: the next frame redraws the visible slots once.
    os::SendMessage(Application.mainWindow, os::WM_ACTIVATE, os::WA_ACTIVE, 0);
    ASSERT_EQ(ReactivatedFlag, 1);
    const std::vector<std::uint32_t> fullScreen = Frame();
    ASSERT_EQ(ReactivatedFlag, 0);
    const Sprite* cursor = Application.cursorSprites[Application.currentCursor];
    EXPECT_EQ(Differing(before, fullScreen, cursor->bounds), 0) << "in full screen";
    AltEnter();
    ASSERT_EQ(Application.windowed, 1);
    EXPECT_EQ(Differing(before, Frame()), 0) << "after Alt+Enter twice";

    Application.device->SimulateLoss(true);
    Steps(1);  // lost: nothing is drawn
    Application.device->SimulateLoss(false);
    Steps(1);  // the reset
    EXPECT_EQ(Differing(before, Frame()), 0) << "after a loss and the restore";
    EXPECT_TRUE(Boxes.empty());
  }

  // Ctrl+F2 with a stand-in for the user: the device at that list index (the reference
  // device when there is one, else the only one), window or full screen, then OK.
  static void ChooseInDialog(int device, bool fullScreen) {
    os::SetDialogScript([&](os::DialogSession& s) {
      const int count = os::ComboCount(s.window(), DialogDeviceList);
      s.Choose(DialogDeviceList, device < count ? device : count - 1);
      s.Click(fullScreen ? DialogFullscreenRadio : DialogWindowRadio);
      s.Click(os::IDOK);
    });
    os::SendMessage(Application.mainWindow, os::WM_COMMAND, AppCommandChooseDevice, 0);
    os::SetDialogScript(nullptr);
  }

  // The current screen read back, then each change the device dialog makes a new device
  // for: full screen, the other device in full screen, the first device in a window again.
  // The frame must come back unchanged each time, the cursor aside in full screen.
  static void ExpectNewDevicesKeepTheFrame(const char* what) {
    SCOPED_TRACE(what);
    const std::vector<std::uint32_t> before = Frame();
    struct Change {
      const char* what;
      int device;
      bool fullScreen;
    } changes[] = {{"full screen", 0, true},
                   {"the other device in full screen", 1, true},
                   {"a window again", 0, false}};
    for (const Change& c : changes) {
      SCOPED_TRACE(c.what);
      ASSERT_GT(Application.device->GetCounters().drawCalls, 0u);
      ChooseInDialog(c.device, c.fullScreen);
      ASSERT_NE(Application.device, nullptr);
      // A new device has drawn nothing yet (it may take the old one's address).
      EXPECT_EQ(Application.device->GetCounters().drawCalls, 0u) << "no new device";
      ASSERT_EQ(Application.windowed, c.fullScreen ? 0 : 1);
      EXPECT_EQ(Application.readyToDraw, 1);
      const std::vector<std::uint32_t> after = Frame();
      const Sprite* cursor = Application.cursorSprites[Application.currentCursor];
      EXPECT_EQ(Differing(before, after, c.fullScreen ? cursor->bounds : SpriteBounds{}), 0);
      if (c.fullScreen && cursor->visible) {
        EXPECT_GT(Differing(before, after), 0) << "no cursor drawn";
      }
    }
    EXPECT_TRUE(Boxes.empty());
  }
};

TEST_F(ResetRedrawTest, MainMenuWithAHighlightedButtonThenStartGameActs) {
  GoToScreen(ScreenMainMenu);
  Steps(2);
  Send(kOptions, os::WM_MOUSEMOVE);
  ASSERT_EQ(MainMenuHoverButton, kOptions);
  ExpectResetsKeepTheFrame("main menu");
  ExpectNewDevicesKeepTheFrame("main menu");
  Send(kStart, os::WM_LBUTTONDOWN);
  EXPECT_EQ(CurrentScreen, ScreenLoading);
}

TEST_F(ResetRedrawTest, QuitBoxThenItsNoButtonActs) {
  GoToScreen(ScreenMainMenu);
  Steps(2);
  Send(kQuit, os::WM_LBUTTONUP);
  ASSERT_EQ(ScreenInputCallback, HandleConfirmDialogMessage);
  ExpectResetsKeepTheFrame("quit box");
  ExpectNewDevicesKeepTheFrame("quit box");
  Send(ConfirmRightSlot, os::WM_LBUTTONUP);
  EXPECT_EQ(ScreenInputCallback, HandleMainMenuMessage);
}

TEST_F(ResetRedrawTest, OptionsAndCreditsThenTheirWayBackActs) {
  GoToScreen(ScreenOptions);
  Steps(2);
  Send(kOptionsAccept, os::WM_MOUSEMOVE);
  ExpectResetsKeepTheFrame("options");
  ExpectNewDevicesKeepTheFrame("options");
  Click(kOptionsAccept);
  EXPECT_EQ(CurrentScreen, ScreenMainMenu);

  GoToScreen(ScreenCredits);
  Steps(2);
  Send(PageBackSlot, os::WM_MOUSEMOVE);
  ExpectResetsKeepTheFrame("credits");
  ExpectNewDevicesKeepTheFrame("credits");
  Click(PageBackSlot);
  EXPECT_EQ(CurrentScreen, ScreenMainMenu);
}

TEST_F(ResetRedrawTest, LoadingScreenThenTheGameBeforeDuringAndAfterARound) {
  GoToScreen(ScreenLoading);
  Steps(1);
  ExpectResetsKeepTheFrame("loading screen");
  ExpectNewDevicesKeepTheFrame("loading screen");
  for (int i = 0; i < 400 && CurrentScreen != ScreenGame; ++i) Steps(1, 0.25f);
  ASSERT_EQ(CurrentScreen, ScreenGame);
  Steps(10);

  Send(StartButtonSlot, os::WM_MOUSEMOVE);
  ExpectResetsKeepTheFrame("game screen before a round");
  ExpectNewDevicesKeepTheFrame("game screen before a round");
  Click(StartButtonSlot);
  Steps(4, 1.0f);  // the countdown
  ASSERT_EQ(Game.controlsOn, 1);
  Steps(3);
  ExpectResetsKeepTheFrame("game screen during a round");
  ExpectNewDevicesKeepTheFrame("game screen during a round");

  // Over the pad, let down softly.
  Game.lander.x = Game.padX + 14;
  Game.lander.y = 640;
  for (int i = 0; i < 60 && Game.round == RoundRunning; ++i) Steps(1);
  ASSERT_EQ(Game.round, RoundSuccess);
  Steps(3);
  ExpectResetsKeepTheFrame("game screen after a landing");
  ExpectNewDevicesKeepTheFrame("game screen after a landing");
  Click(ExitButtonSlot);
  EXPECT_EQ(ScreenReady, 0);
  EXPECT_TRUE(ClosePosted());
}

// The intro with its pool entries (the logo's meshes and their texture), then the title.
TEST_F(ResetRedrawTest, IntroThenTitleThenAKeyReachesTheMenu) {
  ASSERT_EQ(CurrentScreen, ScreenLogo);
  Steps(20);
  ASSERT_EQ(SceneEnabled, 1);
  ASSERT_EQ(Application.meshPoolCount, 3);
  ExpectResetsKeepTheFrame("intro");
  ExpectNewDevicesKeepTheFrame("intro");
  HandleLogoScreenMessage(static_cast<std::int32_t>(os::WM_KEYUP));
  Steps(130);  // past the fade in, which a reset would end
  ASSERT_EQ(SceneEnabled, 0);
  ASSERT_EQ(FadeTime, 0.0f);
  ExpectResetsKeepTheFrame("title");
  ExpectNewDevicesKeepTheFrame("title");
  HandleLogoScreenMessage(static_cast<std::int32_t>(os::WM_KEYUP));
  EXPECT_EQ(CurrentScreen, ScreenMainMenu);
}

}  // namespace
