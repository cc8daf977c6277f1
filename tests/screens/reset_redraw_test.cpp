// Every screen survives a device reset: the whole program runs on the offscreen device in a
// window, and a frame read back before Alt+Enter twice (with an activation in full screen
// between), or before a forced loss and the restore, must equal the frame after it; the
// buttons still act afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "program_fixture.h"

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
};

TEST_F(ResetRedrawTest, MainMenuWithAHighlightedButtonThenStartGameActs) {
  GoToScreen(ScreenMainMenu);
  Steps(2);
  Send(kOptions, os::WM_MOUSEMOVE);
  ASSERT_EQ(MainMenuHoverButton, kOptions);
  ExpectResetsKeepTheFrame("main menu");
  Send(kStart, os::WM_LBUTTONDOWN);
  EXPECT_EQ(CurrentScreen, ScreenLoading);
}

TEST_F(ResetRedrawTest, QuitBoxThenItsNoButtonActs) {
  GoToScreen(ScreenMainMenu);
  Steps(2);
  Send(kQuit, os::WM_LBUTTONUP);
  ASSERT_EQ(ScreenInputCallback, HandleConfirmDialogMessage);
  ExpectResetsKeepTheFrame("quit box");
  Send(ConfirmRightSlot, os::WM_LBUTTONUP);
  EXPECT_EQ(ScreenInputCallback, HandleMainMenuMessage);
}

TEST_F(ResetRedrawTest, OptionsAndCreditsThenTheirWayBackActs) {
  GoToScreen(ScreenOptions);
  Steps(2);
  Send(kOptionsAccept, os::WM_MOUSEMOVE);
  ExpectResetsKeepTheFrame("options");
  Click(kOptionsAccept);
  EXPECT_EQ(CurrentScreen, ScreenMainMenu);

  GoToScreen(ScreenCredits);
  Steps(2);
  Send(PageBackSlot, os::WM_MOUSEMOVE);
  ExpectResetsKeepTheFrame("credits");
  Click(PageBackSlot);
  EXPECT_EQ(CurrentScreen, ScreenMainMenu);
}

TEST_F(ResetRedrawTest, LoadingScreenThenTheGameBeforeDuringAndAfterARound) {
  GoToScreen(ScreenLoading);
  Steps(1);
  ExpectResetsKeepTheFrame("loading screen");
  for (int i = 0; i < 400 && CurrentScreen != ScreenGame; ++i) Steps(1, 0.25f);
  ASSERT_EQ(CurrentScreen, ScreenGame);
  Steps(10);

  Send(StartButtonSlot, os::WM_MOUSEMOVE);
  ExpectResetsKeepTheFrame("game screen before a round");
  Click(StartButtonSlot);
  Steps(4, 1.0f);  // the countdown
  ASSERT_EQ(Game.controlsOn, 1);
  Steps(3);
  ExpectResetsKeepTheFrame("game screen during a round");

  // Over the pad, let down softly.
  Game.lander.x = Game.padX + 14;
  Game.lander.y = 640;
  for (int i = 0; i < 60 && Game.round == RoundRunning; ++i) Steps(1);
  ASSERT_EQ(Game.round, RoundSuccess);
  Steps(3);
  ExpectResetsKeepTheFrame("game screen after a landing");
  Click(ExitButtonSlot);
  EXPECT_EQ(ScreenReady, 0);
  EXPECT_TRUE(ClosePosted());
}

}  // namespace
