// The credits page and the text page.
#include <gtest/gtest.h>

#include "game/credits.h"
#include "screens_fixture.h"

namespace {

// Opens the credits page and the text page, reads labels and bounds from their sprite slots, and
// sends mouse messages to single slots to see which screen is current and which button is
// remembered as hovered.
class PagesTest : public screenstest::ScreensTest {};

TEST_F(PagesTest, CreditsShowItsTextsAndTwoNames) {
  GoToScreen(ScreenCredits);
  EXPECT_EQ(ScreenInputCallback, HandleCreditsScreenMessage);
  EXPECT_EQ(LabelText(10), "QUARVEND");
  EXPECT_EQ(LabelText(20), "Thank you for playing!");
  // The two lines under "Design and programming" stay on the page.
  EXPECT_EQ(LabelText(17), "Design and programming");
  // These two lines are checked only for having text and for ending within x 800, not for their
  // wording.
  for (std::int32_t slot : {18, 16}) {
    EXPECT_FALSE(LabelText(slot).empty()) << slot;
    EXPECT_LE(Application.sprites[slot]->bounds.right, 800) << slot;
  }
  EXPECT_EQ(LabelText(PageBackSlot), "Back");
}

TEST_F(PagesTest, TextPageCentresItsLines) {
  GoToScreen(ScreenTextPage);
  EXPECT_EQ(ScreenInputCallback, HandleTextPageScreenMessage);
  EXPECT_EQ(LabelText(10), "HOW TO FLY");
  for (std::int32_t slot = 10; slot <= 15; ++slot) {
    const SpriteBounds b = Application.sprites[slot]->bounds;
    // The middle may be 16 off: a label from 300 to 530 has its middle at 415 and passes.
    EXPECT_NEAR((b.left + b.right) / 2.0, 400.0, 16.0) << slot;
  }
}

TEST_F(PagesTest, BackReturnsOnReleaseAndLabelsTakeNoClicks) {
  struct Page {
    std::int32_t screen;
    std::int32_t* hover;
  };
  // Both pages use the same Back slot, but each remembers its hovered button in a variable of its
  // own.
  for (const Page& page : {Page{ScreenCredits, &CreditsHoverButton},
                           Page{ScreenTextPage, &TextPageHoverButton}}) {
    SCOPED_TRACE(page.screen);
    GoToScreen(page.screen);
    Click(11);
    EXPECT_EQ(CurrentScreen, page.screen);
    // Pressing alone must not leave the page; the release further down does.
    Send(PageBackSlot, os::WM_LBUTTONDOWN);
    EXPECT_EQ(CurrentScreen, page.screen);

    // From Back straight onto a label: Back stays the remembered button.
    Send(PageBackSlot, os::WM_MOUSEMOVE);
    EXPECT_EQ(*page.hover, PageBackSlot);
    Send(11, os::WM_MOUSEMOVE);
    EXPECT_EQ(*page.hover, PageBackSlot);

    Send(PageBackSlot, os::WM_LBUTTONUP);
    EXPECT_EQ(CurrentScreen, ScreenMainMenu);
  }
}

}  // namespace
