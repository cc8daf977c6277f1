// The slot interface: colour schemes, label alignment and redraws, buttons and hover,
// pictures, and slots out of range.
#include <cstring>
#include <vector>

#include "app/screens.h"
#include "overlay_fixture.h"

namespace overlaytest {
namespace {

// The block fonts make a glyph a solid 4 x 4 square with its shadow two pixels further right and
// down, so the tests can count pixels: 16 for a text colour, and fewer where text and shadow
// overlap.
class SlotsTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    LoadBlockFonts();
  }
  Sprite* Slot(int i) { return Application.sprites[i]; }
};

bool Same(const SchemeRgb& a, const SchemeRgb& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
bool Same(const ColourScheme& a, const ColourScheme& b) {
  return Same(a.text, b.text) && Same(a.shadow, b.shadow) && Same(a.hoverText, b.hoverText) &&
         Same(a.hoverShadow, b.hoverShadow);
}

// Plain TEST, without the device fixture: the calls here work on the global current scheme and the
// one saved beside it.
TEST(ColourScheme, PresetsSaveAndRestore) {
  // Zeroed first, so that the white hover shadow expected below can come only from
  // UseCustomColours.
  TextColourScheme = {};
  UseCustomColours(0x1FF, 2, 3, 4, 5, 0x106);  // low bytes only
  EXPECT_TRUE(Same(TextColourScheme, ColourScheme{{255, 2, 3}, {4, 5, 6}, {0, 0, 0}, {255, 255, 255}}));
  // A copy by value, because the presets that follow overwrite the global scheme.
  const ColourScheme custom = TextColourScheme;
  UseYellowColours();
  EXPECT_TRUE(Same(SavedColourScheme, custom));
  UseGreenColours();  // two presets in a row: the first preset is the saved one
  EXPECT_TRUE(Same(SavedColourScheme, ColourScheme{{255, 255, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 0}}));
  // Only one earlier scheme is kept. The second preset has already replaced custom with yellow as
  // the saved one, so the restore lands on yellow.
  RestoreColourScheme();
  EXPECT_EQ(SchemeColour(TextColourScheme.text), 0xFFFFFF00u);
  UseGreyShadowColours();
  EXPECT_EQ(SchemeColour(TextColourScheme.shadow), 0xFFB1B1B1u);
  // The caret colours are pushed and popped around whatever is current. Both globals are compared
  // afterwards, since a push that used up the single saved scheme would break a later
  // RestoreColourScheme.
  const ColourScheme before = TextColourScheme;
  const ColourScheme saved = SavedColourScheme;
  PushCaretColours();
  EXPECT_EQ(SchemeColour(TextColourScheme.text), 0xFFFF0000u);
  EXPECT_EQ(SchemeColour(TextColourScheme.shadow), 0xFF000000u);
  PopCaretColours();
  EXPECT_TRUE(Same(TextColourScheme, before));
  EXPECT_TRUE(Same(SavedColourScheme, saved));
}

TEST_F(SlotsTest, BeforeAnyPresetLabelsAreBlackOnBlack) {
  ShowLabel(3, 100, 100, FontLarge, "A", 0);
  EXPECT_EQ(Application.fonts[FontLarge]->textColour, 0xFF000000u);
  EXPECT_EQ(Application.fonts[FontLarge]->shadowColour, 0xFF000000u);
  // Cleared to grey, because on black a glyph that was never drawn would also read as 0.
  DrawPass(0xFF808080u);
  EXPECT_EQ(At(Read(), 101, 101), 0u);
}

TEST_F(SlotsTest, AlignmentMovesTheLabelOnce) {
  UseWhiteColours();
  // "AB" is 53 wide in the large font. Align 32 puts the right edge at x (400 - 53 = 347), align 1
  // centres it (400 - 26.5 = 373.5), and 0 and 2 leave the left edge at 400.
  struct Case {
    std::int32_t align;
    float x;
  } cases[] = {{32, 400 - 53}, {1, 400 - 26.5f}, {0, 400}, {2, 400}};
  for (const Case& c : cases) {
    ShowLabel(5, 400, 50, FontLarge, "AB", c.align);
    EXPECT_FLOAT_EQ(Slot(5)->x, c.x) << "align " << c.align;
    EXPECT_EQ(Slot(5)->y, 50);
    EXPECT_EQ(GetSlotWidth(5), 53);
  }
  ShowLabel(5, 400, 50, FontLarge, "AB", 1);
  SetLabelText(5, "ABAB");  // keeps the old left edge: not centred again
  EXPECT_FLOAT_EQ(Slot(5)->x, 400 - 26.5f);
  // The label stands at 373.5, but the hit rectangle holds whole pixels and drops the half.
  EXPECT_EQ(Slot(5)->bounds.left, 373);
  EXPECT_EQ(std::strcmp(Slot(5)->text, "ABAB"), 0);
}

TEST_F(SlotsTest, ANewColourLaysTheLabelOutAgain) {
  UseWhiteColours();
  ShowLabel(7, 100, 100, FontLarge, "A", 0);
  ShowLabelPlain(8, 200, 100, FontLarge, "A", 0);
  DrawPass();
  EXPECT_EQ(At(Read(), 101, 101), 0xFFFFFFu);
  SetLabelColour(7, 0x1FF, 0, 0);  // low bytes only
  SetLabelColour(8, 0, 0, 255);
  DrawPass();
  const auto px = Read();
  EXPECT_EQ(At(px, 101, 101), 0xFF0000u);
  EXPECT_EQ(At(px, 105, 105), 0u);  // the shadow keeps the font's shadow colour
  // All 16 pixels of the block are red, so the text lies over its shadow where the two overlap.
  EXPECT_EQ(Find(px, 0xFF0000).count, 16);
  EXPECT_EQ(At(px, 201, 101), 0x0000FFu);
  EXPECT_EQ(Find(px, 0x0000FF).count, 16);
  // A new colour keeps the kind of label: slot 7 still has its shadow and slot 8 still has none.
  EXPECT_EQ(Slot(7)->hasShadow, 1u);
  EXPECT_EQ(Slot(8)->hasShadow, 0u);
}

TEST_F(SlotsTest, RedrawTakesTheCurrentSchemeExceptForPlainLabels) {
  UseWhiteColours();
  ShowLabelYellow(1, 100, 100, FontLarge, "A", 0);
  ShowLabelPlain(2, 200, 100, FontLarge, "A", 0);
  DrawPass();
  auto px = Read();
  EXPECT_EQ(At(px, 101, 101), 0xFFFF00u);
  EXPECT_EQ(At(px, 201, 101), 0xFFFFFFu);
  UseGreenColours();
  ShowLabel(3, 300, 100, FontLarge, "A", 0);
  HideSlot(3);
  ShowLabel(4, 400, 100, FontLarge, "A", 0);
  UseWhiteColours();
  HideSlot(4);
  RedrawVisibleSlots();
  // Showing a slot does not lay it out again, so slot 4 reveals what it was last written with.
  ShowSlot(4);
  DrawPass();
  px = Read();
  EXPECT_EQ(At(px, 101, 101), 0xFFFFFFu);  // the yellow label takes the white scheme
  EXPECT_EQ(At(px, 201, 101), 0xFFFFFFu);  // the plain label keeps its first colour
  EXPECT_EQ(At(px, 401, 101), 0x00FF00u);  // hidden while redrawing: still green
  // Green is current while the plain label moves. Had the move taken its colour from the scheme,
  // the pixel below would be green and not white.
  UseGreenColours();
  MoveSlot(2, 250, 100);
  DrawPass();
  EXPECT_EQ(At(Read(), 251, 101), 0xFFFFFFu);
}

TEST_F(SlotsTest, HoverChangesAButtonsColours) {
  UseGreenColours();
  ShowLabel(10, 100, 100, FontLarge, "A", 0);
  DrawPass();
  EXPECT_EQ(Find(Read(), 0x00FF00).count, 16);
  MouseX = 101;
  MouseY = 101;
  // The pick reads MouseX and MouseY and returns the slot under them; the highlight is a separate
  // call.
  ASSERT_EQ(Application.PickSpriteAtMouse(), 10);
  HighlightButton(10);
  DrawPass();
  auto px = Read();
  // The hover colours swap text and shadow. The shadow's 16 green pixels lose the 2 x 2 corner
  // under the black text, which leaves 12.
  EXPECT_EQ(Find(px, 0x00FF00).count, 12);  // the shadow in green, the text black
  EXPECT_EQ(At(px, 101, 101), 0u);
  EXPECT_EQ(At(px, 105, 105), 0x00FF00u);
  UnhighlightButton(10);
  DrawPass();
  px = Read();
  EXPECT_EQ(At(px, 101, 101), 0x00FF00u);
  EXPECT_EQ(Find(px, 0x00FF00).count, 16);
}

TEST_F(SlotsTest, DisableAndEnableButtons) {
  UseWhiteColours();
  ShowLabelPlain(6, 100, 100, FontLarge, "A", 0);
  EXPECT_EQ(Slot(6)->hasShadow, 0u);
  DisableButton(6);
  EXPECT_EQ(Slot(6)->interactive, 0);
  EXPECT_EQ(Slot(6)->hasShadow, 1u);  // laid out shadowed
  // Two triangles for the glyph's quad and two for its shadow's. The slot was laid out plain, so
  // disabling it has written the label again.
  EXPECT_EQ(Slot(6)->triangleCount, 4u);
  // Hidden first, to show that enabling a button also makes it visible.
  HideSlot(6);
  EnableButton(6);
  EXPECT_EQ(Slot(6)->visible, 1);
  EXPECT_EQ(Slot(6)->interactive, 1);
}

TEST_F(SlotsTest, HighlightingAPictureInFullScreenOnlySwitchesTheCursor) {
  WriteSolidTga("pic.tga", 64, 64, 0xFFFF0000u);
  ShowPicture(11, 0, 0, 64, 64, "pic.tga", MakeSourceRect(0, 0, 64, 64), 0);
  Application.windowed = 0;
  Application.currentCursor = 0;
  HighlightButton(11);
  EXPECT_EQ(Application.currentCursor, 1);
  EXPECT_EQ(Application.cursorSprites[1]->visible, 1);
  UnhighlightButton(11);
  EXPECT_EQ(Application.currentCursor, 0);
  // The picture's own quad is untouched by the highlight: still two triangles, still 64 wide.
  EXPECT_EQ(Slot(11)->triangleCount, 2u);
  EXPECT_EQ(Slot(11)->bounds.right, 64);
}

TEST_F(SlotsTest, PicturesFromFlagsCellsAndBackgrounds) {
  WriteSolidTga("pic.tga", 128, 32, 0xFFFF0000u);
  // Arguments run left, top, right, bottom, and fractions are cut, not rounded: 170.9 becomes 170.
  const SourceRect* r = MakeSourceRect(2.7f, 134.2f, 170.9f, 142.5f);
  EXPECT_EQ(r->left, 2);
  EXPECT_EQ(r->bottom, 142);
  EXPECT_EQ(r->right, 170);
  EXPECT_EQ(r->top, 134);

  // These globals give the size of the whole texture and are set before the pictures that cut 80 x
  // 20 out of it.
  PictureTextureWidth = 128;
  PictureTextureHeight = 32;
  ShowPicture(1, 10, 50, 100, 20, "pic.tga", MakeSourceRect(0, 0, 80, 20), 1);
  EXPECT_EQ(Slot(1)->x, 0);  // 10 - 50 is below 0
  // The anchor keeps the x that was asked for, although the position was held at 0.
  EXPECT_EQ(Slot(1)->anchorX, 10);
  EXPECT_EQ(Slot(1)->interactive, 1);
  ShowPicture(4, 49.5f, 50, 100, 20, "pic.tga", MakeSourceRect(0, 0, 80, 20), 1);
  EXPECT_EQ(Slot(4)->x, 0);  // half a pixel below 0 is below 0 too
  ShowPicture(2, 300, 50, 100, 20, "pic.tga", MakeSourceRect(0, 0, 80, 20), 257);
  EXPECT_EQ(Slot(2)->usePool, 0);  // only 256 exactly takes the pool
  EXPECT_NE(Slot(2)->device, nullptr);
  // 257 still centres as 1 does: 300 less half of the width 100 is 250.
  EXPECT_EQ(Slot(2)->x, 250);
  ShowPicture(3, 0, 0, 0, 0, "pic.tga", MakeSourceRect(0, 0, 80, 20), 256);
  // The file exists on disk, yet a pool request that finds no entry does not fall back to loading
  // it.
  EXPECT_EQ(Slot(3)->device, nullptr);  // not in the pool

  WriteSolidTga("back.tga", 800, 600, 0xFF00FF00u);
  ShowBackground(BackgroundSlot, "back.tga");
  EXPECT_EQ(Slot(0)->visible, 1);
  EXPECT_EQ(Slot(0)->interactive, 0);
  MouseX = 400;
  MouseY = 300;
  // SpriteCount means that no slot was hit: the mouse is over the background, but that slot takes
  // no input.
  EXPECT_EQ(Application.PickSpriteAtMouse(), SpriteCount);
  DrawPass();
  // Green background and red pictures together fill the frame, so no pixel is left uncovered.
  EXPECT_EQ(Find(Read(), 0x00FF00).count + Find(Read(), 0xFF0000).count, kW * kH);

  StretchSlot(1, 400, 400, 600, 500);
  RedrawVisibleSlots();  // back at its natural size at the first corner
  EXPECT_EQ(Slot(1)->bounds.left, 400);
  // The natural width is the source rectangle's 80, neither the 100 passed to ShowPicture nor the
  // stretched 200. Slot 1 was first shown centred, but the redraw does not centre it again.
  EXPECT_EQ(Slot(1)->bounds.right, 480);
  float x = 0, y = 0;
  GetSlotPosition(1, &x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 400);
}

// What a slot call could touch: every sprite, the cursor sprites right after the 2000 in
// the application object, and the fonts' colours.
struct SpriteState {
  gfx::Device* device;
  std::uint8_t visible, interactive, visible3D;
  std::uint32_t isText, triangleCount;
  float x, y;
  // Compares every member, floats exactly, so a member added here joins the check once Snapshot
  // fills it.
  bool operator==(const SpriteState&) const = default;
};
std::vector<SpriteState> Snapshot() {
  std::vector<SpriteState> out;
  auto add = [&](const Sprite* s) {
    out.push_back({s->device, s->visible, s->interactive, s->visible3D, s->isText,
                   s->triangleCount, s->x, s->y});
  };
  for (const Sprite* s : Application.sprites) add(s);
  for (const Sprite* s : Application.cursorSprites) add(s);
  // Fonts share the sprite record: their text and shadow colours travel in isText and
  // triangleCount.
  for (const BitmapFont* f : Application.fonts)
    out.push_back({nullptr, 0, 0, 0, f->textColour, f->shadowColour, 0, 0});
  return out;
}

// A font type outside 0..2 lays the label out in the large font.
TEST_F(SlotsTest, FontTypesOutsideTheThreeTakeTheLargeFont) {
  UseWhiteColours();
  // -1 and 3 lie just outside the range; 0 and 2 are valid types for comparison.
  for (std::int32_t type : {-1, 0, 2, 3}) {
    ShowLabel(5, 10, 10, type, "A", 0);
    EXPECT_EQ(Slot(5)->font, Application.fonts[type == 2 ? FontSmall : FontLarge]) << type;
  }
}

TEST_F(SlotsTest, SlotsOutOfRangeAndNonLabelsChangeNothing) {
  WriteSolidTga("pic.tga", 64, 64, 0xFFFF0000u);
  UseGreenColours();
  // The last and the first valid slot hold green labels, so a bad index that was clamped to either
  // end would show in the snapshot.
  ShowLabel(1999, 10, 10, FontLarge, "Z", 0);
  ShowLabel(0, 10, 40, FontMedium, "Z", 0);
  // White is current from here on, so any label laid out by mistake would also change the font
  // colours that the snapshot records.
  UseWhiteColours();
  const std::vector<SpriteState> before = Snapshot();
  // Just below the range, the first index past its end, and one far beyond. Each is compared with
  // the same snapshot, so the first slot reported is the one that did the damage.
  for (std::int32_t slot : {-1, 2000, 1 << 30}) {
    ShowLabel(slot, 0, 0, FontLarge, "A", 1);
    ShowLabelYellow(slot, 0, 0, FontLarge, "A", 32);
    ShowLabelPlain(slot, 0, 0, FontLarge, "A", 0);
    SetLabelText(slot, "B");
    SetLabelTextChecked(slot, "B");
    SetLabelTextShadowed(slot, 0, "B");
    SetLabelColour(slot, 1, 2, 3);
    MoveSlot(slot, 1, 1);
    Show3DLabel(slot, 0, 0, 0, 0, 0, 0, 1, FontLarge, "A");
    Set3DLabelText(slot, "A");
    Hide3DSlot(slot);
    Show3DSlot(slot);
    ShowSlot(slot);
    HideSlot(slot);
    ShowSlotStatic(slot);
    DisableSlotInput(slot);
    HideSlotKeepInput(slot);
    SetSlotInteractive(slot, 1);
    HighlightButton(slot);
    UnhighlightButton(slot);
    DisableButton(slot);
    EnableButton(slot);
    ShowPicture(slot, 0, 0, 1, 1, "pic.tga", &FullScreenRect, 0);
    ShowPictureScaled(slot, 0, 0, 1, 1, "pic.tga", &FullScreenRect, 0, 2);
    ShowBackground(slot, "pic.tga");
    SetSlotSourceRect(slot, &FullScreenRect);
    AttachMeshToSlot(slot, 0);
    AttachNamedMeshToSlot(slot, "pic.tga");
    ReloadSlotPicture(slot, "pic.tga");
    StretchSlot(slot, 0, 0, 1, 1);
    RotateSlot(slot, 0, 0, 1);
    MoveSlotBy(slot, 1, 1);
    EXPECT_TRUE(Snapshot() == before) << "slot " << slot;
  }
  // Both are hidden so that the count of drawn objects at the end does not include them.
  HideSlot(0);
  HideSlot(1999);
  // A picture slot is no label: the label calls leave it be.
  ShowPicture(4, 0, 0, 64, 64, "pic.tga", MakeSourceRect(0, 0, 64, 64), 0);
  SetLabelText(4, "B");
  SetLabelColour(4, 1, 2, 3);
  Hide3DSlot(4);
  EXPECT_EQ(Slot(4)->isText, 0u);
  EXPECT_NE(std::strcmp(Slot(4)->text, "B"), 0);
  AttachMeshToSlot(4, 1000);
  EXPECT_EQ(Slot(4)->poolEntry, nullptr);
  // A released label: layouts fail quietly.
  ShowLabel(5, 0, 0, FontLarge, "A", 0);
  Slot(5)->Release();
  SetLabelText(5, "B");
  MoveSlot(5, 10, 10);
  // Neither call sets the released slot up again.
  EXPECT_EQ(Slot(5)->device, nullptr);
  DrawPass();
  // The one object is the picture in slot 4, which also shows that Hide3DSlot left it visible.
  EXPECT_EQ(Application.objectsDrawn, 1u);
}

}  // namespace
}  // namespace overlaytest
