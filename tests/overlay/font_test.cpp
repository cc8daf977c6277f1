// Bitmap fonts and text labels: advances, line feeds, shadows, buffer limits, bad atlases.
#include <cstring>
#include <string>

#include "media/mesh_object.h"
#include "overlay_fixture.h"

namespace overlaytest {
namespace {

// Plain 24-bit RGB, the form in which pixels read back are compared here; the colours given to a
// font carry alpha in the top byte as well, so 0xFFFFFF00 there reads back as 0xFFFF00.
constexpr std::uint32_t kWhite = 0xFFFFFF, kBlue = 0x0000FF;

// The block fonts draw each visible glyph as a 4 x 4 block at the top-left of its cell, so a
// block's place on screen shows where the layout had its pen. The base set-up runs before the
// fonts load, and the label colours are set last.
class FontTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    LoadBlockFonts();
    UseCustomColours(255, 255, 255, 0, 0, 255);  // white text on a blue shadow
  }
  // The index is the first argument of ShowLabel, ShowLabelPlain and Show3DLabel, so a test can
  // show a label by number and then inspect its sprite.
  Sprite* Slot(int i) { return Application.sprites[i]; }
  // Whether the 4 x 4 block of a glyph stands at x, y in that colour.
  static bool BlockAt(const std::vector<std::uint32_t>& px, int x, int y, std::uint32_t rgb) {
    // Every pixel must match exactly, so a block that is blended, filtered or one pixel off fails.
    for (int dy = 0; dy < 4; ++dy)
      for (int dx = 0; dx < 4; ++dx)
        if (At(px, x + dx, y + dy) != rgb) return false;
    return true;
  }
};

// The glyph positions are those of the text alone; the shadow's share is derived from their
// number. The bounds leave the shadow out too: large "AB" starts B at 100 + 21 = 121 and ends one
// 32-wide cell later at 153, with nothing added for the shadow's offset of 2.
struct LayoutCase {
  const char* name;
  int font;
  const char* text;
  bool shadowed;
  std::vector<std::pair<int, int>> glyphs;  // top-left of every glyph drawn
  SpriteBounds bounds;
};

TEST_F(FontTest, LabelsLayOutWithTheAdvancesAndLineFeeds) {
  // A line feed goes back to the starting x and down one cell height: 24 in large, 16 in medium.
  // The "\xFF" "A" literal is split because a hex escape takes every hex digit that follows it,
  // and A is one.
  const LayoutCase cases[] = {
      {"large AB", FontLarge, "AB", true, {{100, 50}, {121, 50}}, {100, 50, 153, 74}},
      {"large A newline B", FontLarge, "A\nB", true, {{100, 50}, {100, 74}}, {100, 50, 132, 98}},
      {"medium A newline B", FontMedium, "A\nB", true, {{100, 50}, {100, 66}}, {100, 50, 124, 82}},
      {"small AB plain", FontSmall, "AB", false, {{100, 50}, {110, 50}}, {100, 50, 134, 66}},
      {"tab and return do not move", FontLarge, "\t\rA\x01", true, {{100, 50}}, {100, 50, 132, 74}},
      {"e acute in medium", FontMedium, "\x82x", true, {{100, 50}, {110, 50}}, {100, 50, 134, 66}},
      {"codes above 168 advance 0, 255 draws nothing", FontMedium, "\xC8\xFF" "A", true,
       {{100, 50}}, {100, 50, 124, 66}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.shadowed)
      ShowLabel(7, 100, 50, c.font, c.text, 0);
    else
      ShowLabelPlain(7, 100, 50, c.font, c.text, 0);
    const Sprite* s = Slot(7);
    EXPECT_EQ(s->bounds.left, c.bounds.left);
    EXPECT_EQ(s->bounds.top, c.bounds.top);
    EXPECT_EQ(s->bounds.right, c.bounds.right);
    EXPECT_EQ(s->bounds.bottom, c.bounds.bottom);
    DrawPass();
    const auto px = Read();
    for (auto [x, y] : c.glyphs) {
      EXPECT_TRUE(BlockAt(px, x, y, kWhite)) << "glyph at " << x << ", " << y;
    }
    // Counting over the whole frame also catches glyphs nobody listed, such as a block drawn for a
    // tab. Each case reuses slot 7, so the previous label is replaced and does not add to the
    // count.
    EXPECT_EQ(Find(px, kWhite).count, static_cast<int>(16 * c.glyphs.size()));
    // The shadow block is 2 right and 2 down; a quarter of it hides under the text.
    EXPECT_EQ(Find(px, kBlue).count, c.shadowed ? static_cast<int>(12 * c.glyphs.size()) : 0);
  }
}

TEST_F(FontTest, ShadowedLayoutPutsTheShadowFirst) {
  BitmapFont* f = Application.fonts[FontLarge];
  f->textColour = 0xFFFFFF00u;
  f->shadowColour = 0xFF191900u;
  Sprite* s = Slot(3);
  ASSERT_EQ(s->BindToFont(dev, &Application.caps, f, 1, 1), gfx::kOk);
  ASSERT_EQ(s->SetTextShadowed(100, 50, "AB"), gfx::kOk);
  // Two glyphs, each with a shadow and a text quad of two triangles: 2 x 2 x 2 = 8.
  EXPECT_EQ(s->triangleCount, 8u);
  EXPECT_EQ(s->bounds.right, 153);
  DrawPass();
  const auto px = Read();
  // The shadow block covers 102 to 105 across and 52 to 55 down, so it overlaps the text's last
  // two columns and rows. A whole text block here means that the shadow was drawn first.
  EXPECT_TRUE(BlockAt(px, 100, 50, 0xFFFF00));
  EXPECT_EQ(At(px, 105, 55), 0x191900u);  // shadow corner not covered by the text
}

TEST_F(FontTest, EmptyAndControlOnlyTextsLeaveTheEmptyRectangle) {
  for (const char* text : {"", "\t\r\x1F"}) {
    ShowLabel(4, 10, 10, FontLarge, text, 0);
    EXPECT_EQ(Slot(4)->triangleCount, 0u);
    // With no glyph placed the rectangle stays inverted, left 6000 beyond right 0. The buffer
    // limit test uses the same 6000 to recognise empty bounds.
    EXPECT_EQ(Slot(4)->bounds.left, 6000);
    EXPECT_EQ(Slot(4)->bounds.top, 8000);
    EXPECT_EQ(Slot(4)->bounds.right, 0);
    EXPECT_EQ(Slot(4)->bounds.bottom, 0);
  }
}

// 300 glyphs fit; a shadowed text of n characters keeps its shadow whole and 300 - n text
// glyphs, and the text glyph that fills the buffer does not count in the bounds.
TEST_F(FontTest, LayoutStopsWhenTheBufferIsFull) {
  // At 151 shadowed, 151 shadow and 149 text glyphs make 300, or 600 triangles. At 299 there is
  // room for one text glyph; it fills the buffer and so is not counted, which leaves the bounds
  // empty. At 298 there is room for two, and the first still counts.
  const struct {
    int length;
    bool shadowed;
    std::uint32_t triangles;
    bool bounded;
  } cases[] = {{150, true, 600, true}, {151, true, 600, true},  {200, true, 600, true},
               {298, true, 600, true}, {299, true, 600, false}, {299, false, 598, true},
               {300, false, 598, true}, {400, false, 598, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << (c.shadowed ? " shadowed" : ""));
    const std::string text(static_cast<std::size_t>(c.length), 'A');
    if (c.shadowed) {
      ShowLabel(4, 0, 0, FontSmall, text.c_str(), 0);
    } else {
      ShowLabelPlain(4, 0, 0, FontSmall, text.c_str(), 0);
    }
    // The sprite keeps at most 299 characters, which is why plain texts of 300 and 400 both stop
    // at 598 triangles.
    EXPECT_EQ(std::strlen(Slot(4)->text), std::min<std::size_t>(text.size(), 299u));
    EXPECT_EQ(Slot(4)->triangleCount, c.triangles);
    EXPECT_EQ(Slot(4)->bounds.left, c.bounded ? 0 : 6000);
  }
}

TEST_F(FontTest, DrawStringBatchesEvery300Glyphs) {
  BitmapFont* f = Application.fonts[FontSmall];
  Begin();
  // Exactly 300 glyphs must take one draw call, with no empty batch after it; the 301st starts the
  // second. Unlike a label's, a string's length is not capped.
  for (const auto& [glyphs, draws] : {std::pair{299, 1u}, {300, 1u}, {301, 2u}, {600, 2u}, {601, 3u}}) {
    const std::string text(static_cast<std::size_t>(glyphs), 'A');
    dev->ResetCounters();
    EXPECT_EQ(f->DrawString(0, 0, 0xFFFFFFFFu, text.c_str(), 0), gfx::kOk);
    EXPECT_EQ(dev->GetCounters().drawCalls, draws) << glyphs;
    EXPECT_EQ(dev->GetCounters().triangles, 2u * static_cast<std::uint32_t>(glyphs)) << glyphs;
  }
  End();
}

TEST_F(FontTest, ShadowedStringUsesTheDefaultsAndKeepsTheStates) {
  BitmapFont* f = Application.fonts[FontLarge];
  EXPECT_EQ(f->shadowOffsetX, 2.0f);
  f->textColour = 0xFFFFFF00u;
  f->shadowColour = 0xFF191900u;
  f->drawFlags = FontFlagLinear;
  Begin();
  // Both states are set to values the font's own drawing could disturb, the point filter in
  // particular against FontFlagLinear, so a state that is not put back shows up below.
  dev->SetTextureStageState(0, gfx::StageState::MinFilter, gfx::TexfPoint);
  dev->SetRenderState(gfx::RenderState::ZEnable, gfx::ZbTrue);
  EXPECT_EQ(f->DrawStringShadowed(100, 50, "A"), gfx::kOk);
  std::uint32_t minFilter = 0, z = 0;
  dev->GetTextureStageState(0, gfx::StageState::MinFilter, &minFilter);
  dev->GetRenderState(gfx::RenderState::ZEnable, &z);
  End();
  f->drawFlags = 0;
  EXPECT_EQ(minFilter, static_cast<std::uint32_t>(gfx::TexfPoint));
  EXPECT_EQ(z, static_cast<std::uint32_t>(gfx::ZbTrue));
  const auto px = Read();
  EXPECT_EQ(At(px, 101, 51), 0xFFFF00u);
  EXPECT_EQ(At(px, 105, 55), 0x191900u);
}

// Unknown types, 7 and -1 alike, take the large advance. Code 168 is the last one that moves the
// pen, and 10 gives 0 because the layout handles line feeds itself.
TEST(GlyphAdvance, TablesAndTypes) {
  struct Case {
    int type;
    int code;
    int advance;
  } cases[] = {{FontLarge, 'A', 21}, {FontLarge, 'B', 21}, {FontMedium, 130, 10},
               {FontSmall, 'A', 10},  {7, 'A', 21},         {-1, 'A', 21},
               {FontLarge, 168, 15},  {FontLarge, 169, 0},  {FontSmall, 254, 0},
               {FontMedium, 255, 0},  {FontLarge, 10, 0},   {FontSmall, 32, 4}};
  for (const Case& c : cases)
    EXPECT_EQ(GetGlyphAdvance(c.type, static_cast<std::uint8_t>(c.code)), c.advance)
        << "type " << c.type << " code " << c.code;
}

TEST_F(FontTest, GlyphGridAndUnknownTypes) {
  BitmapFont* f = Application.fonts[FontMedium];
  const GlyphRect& e = f->Glyph(130);  // column 10, row 6
  // 240 / 512 across and 96 / 256 down: a cell's column and row times the medium cell of 24 x 16,
  // as a fraction of the atlas size.
  EXPECT_FLOAT_EQ(e.u0, 10 * 24 / 512.0f);
  EXPECT_FLOAT_EQ(e.v0, 6 * 16 / 256.0f);
  EXPECT_FLOAT_EQ(e.u1 - e.u0, 24 / 512.0f);
  BitmapFont odd;
  // An unknown type still loads, with the line height of the large font.
  ASSERT_EQ(odd.Load(dev, &Application.caps, "large.tga", 7), gfx::kOk);
  EXPECT_EQ(odd.atlasWidth, 1024);
  EXPECT_FLOAT_EQ(odd.LineHeight(), 24.0f);
  odd.OnDeviceDestroyed();
}

TEST_F(FontTest, MissingAtlasGivesAnErrorAndLabelsStillWork) {
  std::string debug;
  static std::string* sink = &debug;
  os::SetDebugSink([](const char* t) { *sink += t; });
  BitmapFont broken;
  EXPECT_LT(broken.Load(dev, &Application.caps, "interface\\nofont.tga", FontSmall), 0);
  std::FILE* junk = std::fopen("junk.tga", "wb");
  std::fputs("not a picture", junk);
  std::fclose(junk);
  BitmapFont junkFont;
  EXPECT_LT(junkFont.Load(dev, &Application.caps, "junk.tga", FontSmall), 0);
  // The sink writes to a local string, so it is detached before that string is checked and goes
  // away.
  os::SetDebugSink(nullptr);
  EXPECT_NE(debug.find("nofont.tga"), std::string::npos);
  EXPECT_EQ(broken.atlas, nullptr);
  // From here on a font without an atlas has to pass through restore, layout and drawing without
  // an error.
  ASSERT_EQ(broken.OnDeviceRestored(), gfx::kOk);
  Sprite* s = Slot(9);
  s->BindToFont(dev, &Application.caps, &broken, 1, 1);
  EXPECT_EQ(s->SetTextShadowed(10, 10, "AB"), gfx::kOk);
  DrawPass();
  Begin();
  EXPECT_EQ(broken.DrawStringShadowed(0, 0, "AB"), gfx::kOk);
  End();
  // The sprite is still bound to the broken font, so it is released before the font is torn down.
  s->Release();
  broken.OnDeviceLost();
  broken.OnDeviceDestroyed();
  junkFont.OnDeviceDestroyed();
}

// Neither object was given a device: the font was never loaded and the sprite never bound.
TEST_F(FontTest, DrawingWithoutADeviceFails) {
  BitmapFont idle;
  EXPECT_EQ(idle.DrawString(0, 0, 0, "A", 0), gfx::kFail);
  Sprite loose;
  EXPECT_EQ(loose.SetText(0, 0, 0, "A"), gfx::kFail);
  EXPECT_EQ(loose.SetTextShadowed(0, 0, "A"), gfx::kFail);
  EXPECT_EQ(loose.SetTextDefaultColour(0, 0, "A"), gfx::kOk);  // no font: nothing to do
  EXPECT_EQ(loose.Draw(), gfx::kFail);
}

TEST_F(FontTest, ClippedAnd3DLayouts) {
  Sprite* s = Slot(6);
  s->BindToFont(dev, &Application.caps, Application.fonts[FontLarge], 1, 1);
  // The limit is on the left: A starts at 100, before 110, and is dropped, while B at 121 stays.
  // B's place shows that the dropped glyph still advances the pen.
  ASSERT_EQ(s->SetTextClipped(100, 50, 0xFFFFFFFFu, "AB", 110), gfx::kOk);
  EXPECT_EQ(s->triangleCount, 2u);
  EXPECT_EQ(s->bounds.left, 121);
  Show3DLabel(8, 1, 2, 3, 0, 0, 0, 1, FontLarge, "A\nB");
  EXPECT_EQ(Slot(8)->is3DText, 1);
  EXPECT_EQ(Slot(8)->visible3D, 1);
  EXPECT_EQ(Slot(8)->visible, 0);
  EXPECT_EQ(Slot(8)->triangleCount, 4u);
  // The line feed starts the next line at x 0, one cell (24) higher in +y.
  MeshVertex* v = nullptr;
  ASSERT_EQ(Slot(8)->vertexBuffer->Lock(0, 0, &v, gfx::LockReadOnly), gfx::kOk);
  const float corners[2][3][2] = {{{0, 0}, {0, 24}, {32, 0}}, {{0, 24}, {0, 48}, {32, 24}}};
  // Each glyph takes six vertices, two triangles, and the first triangle is compared. The corners
  // start at 0, so the label's position 1, 2, 3 is not part of the vertices.
  for (int glyph = 0; glyph < 2; ++glyph) {
    for (int i = 0; i < 3; ++i) {
      const MeshVertex& m = v[glyph * 6 + i];
      EXPECT_EQ(m.x, corners[glyph][i][0]) << glyph << " " << i;
      EXPECT_EQ(m.y, corners[glyph][i][1]) << glyph << " " << i;
      EXPECT_EQ(m.z, 0.0f);
      EXPECT_EQ(m.nz, -1.0f);
    }
  }
  Slot(8)->vertexBuffer->Unlock();
  Begin();
  // Cleared first, so that the count afterwards comes from this one draw.
  Application.objectsDrawn = 0;
  EXPECT_EQ(Slot(8)->Draw3DText(), gfx::kOk);
  End();
  EXPECT_EQ(Application.objectsDrawn, 1u);
}

}  // namespace
}  // namespace overlaytest
