// The main menu's buttons and the confirmation box over it.
#include <gtest/gtest.h>

#include <cstring>

#include "game/main_menu.h"
#include "screens_fixture.h"

namespace {

// The tests send mouse messages to these sprite slots and read the outcome from CurrentScreen, the
// installed callbacks and the message queue. Opening the confirmation box swaps the input callback
// and switches the menu's sprites off; answering No puts both back.
constexpr std::int32_t kStart = 70, kOptions = 72, kCredits = 73, kQuit = 74;

class MenuTest : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // The flag outlives a test. It must be 0 here for the first Start to lead to the loading
    // screen.
    GameStartedBefore = 0;
    MainMenuHoverButton = 0;
    GoToScreen(ScreenMainMenu);
    os::Message m;
    // Drains the queue, so that a close message left from earlier is not taken for one posted by
    // the test.
    while (os::PeekMessage(&m, true)) {
    }
  }
};

TEST_F(MenuTest, BuildsTheFourButtons) {
  EXPECT_EQ(ScreenInputCallback, HandleMainMenuMessage);
  EXPECT_EQ(LabelText(kStart), "Start Game");
  EXPECT_EQ(LabelText(kOptions), "Options");
  EXPECT_EQ(LabelText(kCredits), "Credits");
  EXPECT_EQ(LabelText(kQuit), "Quit");
  for (std::int32_t slot : {kStart, kOptions, kCredits, kQuit})
    EXPECT_EQ(Application.sprites[slot]->interactive, 1) << slot;
}

TEST_F(MenuTest, ButtonsActOnPressExceptQuitOnRelease) {
  struct Case {
    std::int32_t slot;
    std::uint32_t message;
    std::int32_t screen;  // after the message
  };
  // The first three cases send the half of a click that the button ignores, so the menu stays. The
  // Start press comes last because it sets GameStartedBefore, which the checks after the loop rely
  // on.
  const Case cases[] = {
      {kStart, os::WM_LBUTTONUP, ScreenMainMenu},
      {kOptions, os::WM_LBUTTONUP, ScreenMainMenu},
      {kQuit, os::WM_LBUTTONDOWN, ScreenMainMenu},
      {kOptions, os::WM_LBUTTONDOWN, ScreenOptions},
      {kCredits, os::WM_LBUTTONDOWN, ScreenCredits},
      {kStart, os::WM_LBUTTONDOWN, ScreenLoading},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    // Every case starts from a fresh menu, since the one before may have left it.
    GoToScreen(ScreenMainMenu);
    Send(c.slot, c.message);
    EXPECT_EQ(CurrentScreen, c.screen);
    EXPECT_NE(ScreenInputCallback, HandleConfirmDialogMessage);
  }
  // The first start went through the loading screen; later starts go to the game.
  EXPECT_EQ(GameStartedBefore, 1);
  GoToScreen(ScreenMainMenu);
  Send(kStart, os::WM_LBUTTONDOWN);
  EXPECT_EQ(CurrentScreen, ScreenGame);
}

TEST_F(MenuTest, HoverFollowsTheButtons) {
  Send(kOptions, os::WM_MOUSEMOVE);
  EXPECT_EQ(MainMenuHoverButton, kOptions);
  Send(kQuit, os::WM_MOUSEMOVE);
  EXPECT_EQ(MainMenuHoverButton, kQuit);
  SendAt(5, 5, os::WM_MOUSEMOVE);  // nothing there: the highlight goes, the memory stays
  EXPECT_EQ(MainMenuHoverButton, kQuit);
}

TEST_F(MenuTest, QuitBoxBlocksTheMenuAndNoRestoresIt) {
  // A label in the last slot takes the mouse too; the box holds it like the others.
  ShowLabel(SpriteCount - 1, 10, 580, FontSmall, "last", 0);
  ASSERT_EQ(Application.sprites[SpriteCount - 1]->interactive, 1);
  Send(kQuit, os::WM_LBUTTONUP);
  ASSERT_EQ(ScreenInputCallback, HandleConfirmDialogMessage);
  EXPECT_EQ(ConfirmKind, ConfirmQuit);
  EXPECT_EQ(LabelText(1961), "Quit the game?");
  EXPECT_EQ(Application.sprites[1961]->interactive, 0);
  DrawPass();
  EXPECT_LT(Find(Read(), 0xFFFF00).top, 210);  // the question drawn in yellow too
  EXPECT_EQ(LabelText(ConfirmLeftSlot), "Yes");
  EXPECT_EQ(LabelText(ConfirmRightSlot), "No");
  EXPECT_EQ(Application.sprites[kOptions]->interactive, 0);
  EXPECT_EQ(Application.sprites[SpriteCount - 1]->interactive, 0);

  // Clicks where the menu's buttons lie reach nothing.
  Click(kOptions);
  Click(kStart);
  EXPECT_EQ(CurrentScreen, ScreenMainMenu);
  EXPECT_EQ(ScreenInputCallback, HandleConfirmDialogMessage);
  // The box acts on the release only.
  Send(ConfirmRightSlot, os::WM_LBUTTONDOWN);
  EXPECT_EQ(ScreenInputCallback, HandleConfirmDialogMessage);

  Send(ConfirmRightSlot, os::WM_LBUTTONUP);
  EXPECT_EQ(ScreenInputCallback, HandleMainMenuMessage);
  for (std::int32_t slot = ConfirmDialogFirstSlot; slot <= ConfirmDialogLastSlot; ++slot)
    EXPECT_EQ(Application.sprites[slot]->device, nullptr) << slot;
  EXPECT_EQ(Application.sprites[kOptions]->interactive, 1);
  EXPECT_EQ(Application.sprites[SpriteCount - 1]->interactive, 1);
  EXPECT_EQ(Application.sprites[BackgroundSlot]->interactive, 0);  // stays as it was
  EXPECT_FALSE(ClosePosted());

  Send(kOptions, os::WM_LBUTTONDOWN);
  EXPECT_EQ(CurrentScreen, ScreenOptions);
}

TEST_F(MenuTest, YesOnTheQuitBoxClosesTheProgram) {
  Send(kQuit, os::WM_LBUTTONUP);
  Send(ConfirmLeftSlot, os::WM_LBUTTONUP);
  // Yes marks the screen as not ready and posts a close message; the program ends through its
  // message loop.
  EXPECT_EQ(ScreenReady, 0);
  EXPECT_TRUE(ClosePosted());
}

TEST_F(MenuTest, OtherBoxKinds) {
  // Back to the menu: yes leaves for the menu.
  OpenConfirmDialog(ConfirmBackToMenu);
  EXPECT_EQ(LabelText(1961), "Back to the main menu?");
  Send(ConfirmLeftSlot, os::WM_LBUTTONUP);
  EXPECT_EQ(ScreenInputCallback, HandleMainMenuMessage);
  EXPECT_EQ(Application.sprites[ConfirmLeftSlot]->device, nullptr);  // torn down

  // Messages: OK closes the box, or leaves for the menu; the lines take no clicks.
  for (ConfirmDialogKind kind : {ConfirmMessage, ConfirmMessageThenMenu}) {
    SCOPED_TRACE(kind);
    // Starting from Credits tells the two kinds apart: one returns to Credits, the other goes to
    // the menu.
    GoToScreen(ScreenCredits);
    // The box takes its texts from these globals, so they are filled before it is opened.
    std::strcpy(ConfirmDialogTitle, "Title");
    std::strcpy(ConfirmDialogLines[0], "First line");
    OpenConfirmDialog(kind);
    EXPECT_EQ(LabelText(1961), "Title");
    EXPECT_EQ(LabelText(ConfirmLeftSlot), "First line");
    EXPECT_EQ(LabelText(ConfirmRightSlot), "OK");
    // In the message kinds the left slot holds a text line instead of Yes, so a release on it must
    // leave the box open.
    Send(ConfirmLeftSlot, os::WM_LBUTTONUP);
    EXPECT_EQ(ScreenInputCallback, HandleConfirmDialogMessage);
    Send(ConfirmRightSlot, os::WM_LBUTTONUP);
    EXPECT_EQ(CurrentScreen, kind == ConfirmMessage ? ScreenCredits : ScreenMainMenu);
    EXPECT_NE(ScreenInputCallback, HandleConfirmDialogMessage);
  }
  // The texts are globals and would otherwise carry over into later tests.
  ConfirmDialogTitle[0] = '\0';
  ConfirmDialogLines[0][0] = '\0';
}

TEST_F(MenuTest, TheScreenUnderTheBoxDoesNotAdvance) {
  // The counter is static because the lambda captures nothing. It is set to 0 separately, since a
  // static's initialiser runs only once even if the test is repeated.
  static int updates = 0;
  updates = 0;
  // Set before the box opens, so that this is the callback the box must hold back and No must
  // restore.
  SetUpdateCallback([](float) { ++updates; });
  OpenConfirmDialog(ConfirmQuit);
  ScreenUpdateCallback(0.1f);
  EXPECT_EQ(updates, 0);
  Send(ConfirmRightSlot, os::WM_LBUTTONUP);
  ScreenUpdateCallback(0.1f);
  EXPECT_EQ(updates, 1);
}

}  // namespace
