// Each screen's sprite slots against its table: where each label stands, its font, the
// colours laid into its glyphs and its text, and where each picture lies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/text_table.h"
#include "game/main_menu.h"
#include "game/options.h"
#include "media/media_fixtures.h"
#include "screens_fixture.h"

namespace {

// Holds the expected layout of the screens as rows of labels and pictures and compares the live
// sprite slots with them. Each test sets Options if it matters, opens a screen and passes its rows
// to ExpectScreen, which hands them to ExpectLabel and ExpectPicture. Slot numbers are shared
// between screens: slot 70 is a button at 270, 202 on the main menu and another at 620, 542 on the
// credits page. A table therefore holds only while its own screen is open.
constexpr std::uint32_t Green = 0xFF00FF00u, Yellow = 0xFFFFFF00u, White = 0xFFFFFFFFu,
                        Black = 0xFF000000u;
constexpr TextId OwnText = -1;  // a text the table does not name

// Rows are filled by position, so the order of the fields is part of every table below. Leaving
// out the last value makes a label that starts at x.
struct Label {
  std::int32_t slot;
  float x, y;  // x: the centre for a centred label
  std::int32_t font;
  TextId text;
  std::uint32_t textColour, shadowColour;
  bool centred = false;
};

// The right and bottom bounds lie one past the last pixel, so a picture from 0 to 800 is 800 wide.
struct Picture {
  std::int32_t slot;
  SpriteBounds bounds;
  std::uint8_t interactive;
};

// Each case in a folder of its own: the cases of this program run side by side in one
// folder, and the fixture clears the folders it copies the pictures into.
class SlotTablesTest : public screenstest::ScreensTest {
 protected:
  // The scratch folder comes first because the base SetUp clears folders by relative path, and the
  // pictures come after it because that clearing removes the interface folder.
  void SetUp() override {
    scratch = std::make_unique<media_fixtures::ScratchFolder>();
    ScreensTest::SetUp();
    screenstest::CopyFromGame("interface\\controls.tga");
    screenstest::CopyFromGame("interface\\conf.tga");
    screenstest::CopyFromGame("interface\\plain.jpg");
    screenstest::CopyFromGame("interface\\loading.jpg");
    Options = {1, 1, 1, 1, 0, 2, 100, 0, 0, 1};
    // The mouse globals outlive a case; 0, 0 lies above and to the left of the labels in these
    // tables.
    MouseX = MouseY = 0;
  }
  void TearDown() override {
    ScreensTest::TearDown();
    scratch.reset();
  }
  std::unique_ptr<media_fixtures::ScratchFolder> scratch;

  // The shadow pass is laid first, then the text pass; every glyph carries its colour.
  static void ExpectLabel(const Label& row) {
    SCOPED_TRACE(testing::Message() << "slot " << row.slot);
    const Sprite* s = Application.sprites[row.slot];
    // An assert, not an expect: the checks below read the sprite's text and vertex buffer, which
    // need a slot that has been set up.
    ASSERT_NE(s->device, nullptr);
    ASSERT_EQ(s->isText, 1u);
    EXPECT_EQ(s->visible, 1);
    EXPECT_EQ(s->font, Application.fonts[row.font]);
    const float width = static_cast<float>(s->bounds.right - s->bounds.left);
    // A centred label is stored by its left edge, worked out from its width: with centre 400 and a
    // width of 120, x is 340.
    EXPECT_FLOAT_EQ(s->x, row.centred ? row.x - width / 2 : row.x);
    EXPECT_FLOAT_EQ(s->y, row.y);
    if (row.text != OwnText) {
      EXPECT_STREQ(s->text, GetText(row.text));
    }
    // With no triangles the index of the last vertex below would wrap round to a huge number.
    ASSERT_GT(s->triangleCount, 0u);
    EXPECT_EQ(s->hasShadow, 1u);
    ScreenVertex* v = nullptr;
    ASSERT_EQ(s->vertexBuffer->Lock(0, 0, &v, gfx::LockReadOnly), gfx::kOk);
    // Three vertices make a triangle, so with 8 triangles the last vertex is number 23. The first
    // vertex belongs to the shadow pass and the last to the text pass, which is enough to check
    // both colours.
    EXPECT_EQ(v[0].diffuse, row.shadowColour);
    // Expects, not asserts, stand between Lock and Unlock, so a wrong colour cannot return early
    // and leave the buffer locked.
    EXPECT_EQ(v[s->triangleCount * 3 - 1].diffuse, row.textColour);
    s->vertexBuffer->Unlock();
  }
  static void ExpectPicture(const Picture& row) {
    SCOPED_TRACE(testing::Message() << "slot " << row.slot);
    const Sprite* s = Application.sprites[row.slot];
    ASSERT_NE(s->device, nullptr);
    EXPECT_EQ(s->isText, 0u);
    EXPECT_EQ(s->visible, 1);
    EXPECT_EQ(s->interactive, row.interactive);
    EXPECT_EQ(s->bounds.left, row.bounds.left);
    EXPECT_EQ(s->bounds.top, row.bounds.top);
    EXPECT_EQ(s->bounds.right, row.bounds.right);
    EXPECT_EQ(s->bounds.bottom, row.bounds.bottom);
  }
  // A failed assert in a row's check leaves that check alone, so the remaining rows are still
  // compared. Slots that no row names are not looked at, which lets a test pass a partial table.
  static void ExpectScreen(const std::vector<Label>& labels, const std::vector<Picture>& pictures) {
    for (const Label& row : labels) ExpectLabel(row);
    for (const Picture& row : pictures) ExpectPicture(row);
  }
};

// Slot 0 filling the 800 by 600 screen, shared by the tables that have it; it takes no mouse
// input.
const Picture Background = {0, {0, 0, 800, 600}, 0};

TEST_F(SlotTablesTest, MainMenuAndItsQuitBox) {
  GoToScreen(ScreenMainMenu);
  ExpectScreen({{70, 270, 202, FontLarge, 340, Green, Black},
                {72, 270, 237, FontLarge, 342, Green, Black},
                {73, 270, 272, FontLarge, 403, Green, Black},
                {74, 270, 342, FontLarge, 343, Green, Black}},
               {Background});
  OpenConfirmDialog(ConfirmQuit);
  // The box uses slots from 1960 up, clear of the menu's own. Its title and its two answers look
  // alike in the table, so the checks after it tell them apart: the answers are interactive and
  // the title is not.
  ExpectScreen({{1961, 319, 194, FontLarge, 281, Yellow, Black},
                {1962, 280, 302, FontLarge, 283, Yellow, Black},
                {1967, 460, 302, FontLarge, 284, Yellow, Black}},
               {{1960, {200, 184, 601, 416}, 0}});
  EXPECT_EQ(Application.sprites[1961]->interactive, 0);
  EXPECT_EQ(Application.sprites[1962]->interactive, 1);
  EXPECT_EQ(Application.sprites[1967]->interactive, 1);
}

TEST_F(SlotTablesTest, OptionsScreen) {
  // Volume 25 puts the knob's left edge at 400 + 25 * 1.6 = 440; the knob is 11 pixels wide, so
  // its right edge is 451.
  Options.volume = 25;
  GoToScreen(ScreenOptions);
  ExpectScreen({{201, 266, 106, FontLarge, 294, Yellow, Black},
                {202, 260, 140, FontLarge, 295, Yellow, Black},
                {203, 260, 168, FontLarge, 296, Yellow, Black},
                {205, 258, 196, FontLarge, 297, Yellow, Black},
                {209, 400, 142, FontLarge, 305, Green, Black},
                {210, 400, 170, FontLarge, 307, Green, Black},
                {220, 650, 550, FontLarge, 303, Green, Black}},
               {Background,
                {321, {402, 205, 570, 213}, 1},
                {323, {440, 195, 451, 221}, 1}});
  Options.musicOn = 0;
  Options.soundOn = 0;
  // The labels are chosen when the screen opens, so it is opened again. The two values change from
  // texts 305 and 307 to 304 and 306 and keep their places.
  GoToScreen(ScreenOptions);
  ExpectScreen({{209, 400, 142, FontLarge, 304, Green, Black},
                {210, 400, 170, FontLarge, 306, Green, Black}},
               {});
}

TEST_F(SlotTablesTest, CreditsPage) {
  GoToScreen(ScreenCredits);
  // Slot order is not reading order here: slot 16 stands below slot 18. Those two have OwnText, so
  // their place, font and colours are checked but not their wording.
  ExpectScreen({{10, 110, 90, FontLarge, 393, Green, Black},
                {11, 110, 120, FontMedium, 394, Green, Black},
                {12, 110, 140, FontMedium, 395, Green, Black},
                {13, 110, 160, FontMedium, 396, Green, Black},
                {14, 110, 180, FontMedium, 397, Green, Black},
                {15, 110, 210, FontLarge, 398, Green, Black},
                {17, 110, 240, FontMedium, 400, Green, Black},
                {18, 110, 260, FontMedium, OwnText, Green, Black},
                {16, 110, 280, FontMedium, OwnText, Green, Black},
                {19, 110, 310, FontLarge, 401, Green, Black},
                {20, 110, 340, FontMedium, 402, Green, Black},
                {70, 620, 542, FontLarge, 289, Green, Black}},
               {Background});
}

TEST_F(SlotTablesTest, TextPage) {
  GoToScreen(ScreenTextPage);
  // The page's lines are centred on 400, the middle of the screen; the button in slot 70 is not,
  // and its 620 is a left edge.
  ExpectScreen({{10, 400, 90, FontLarge, 405, Green, Black, true},
                {11, 400, 120, FontLarge, 406, Green, Black, true},
                {12, 400, 150, FontLarge, 407, Green, Black, true},
                {13, 400, 200, FontLarge, 408, Green, Black, true},
                {14, 400, 230, FontLarge, 409, Green, Black, true},
                {15, 400, 260, FontLarge, 410, Green, Black, true},
                {70, 620, 542, FontLarge, 289, Green, Black}},
               {Background});
}

TEST_F(SlotTablesTest, LoadingScreen) {
  GoToScreen(ScreenLoading);
  // Plain labels, laid out again shadowed by DisableButton in the white scheme.
  ExpectScreen({{1, 15, 520, FontLarge, 292, White, Black},
                {2, 315, 490, FontLarge, 404, White, Black}},
               {});
  EXPECT_EQ(Application.sprites[1]->interactive, 0);
  EXPECT_EQ(Application.sprites[2]->interactive, 0);
  // Slot 0 is looked at directly, for its right and bottom edges alone, so it has no row in the
  // table above.
  const Sprite* picture = Application.sprites[0];
  EXPECT_EQ(picture->bounds.right, 800);
  EXPECT_EQ(picture->bounds.bottom, 600);
}

}  // namespace
