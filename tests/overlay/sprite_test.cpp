// Sprite placements on the device, the sprite pass and its counters, device hooks.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "media/mesh_object.h"
#include "overlay_fixture.h"

namespace overlaytest {
namespace {

// Checks sprites one level below the slot functions, by calling InitFromImage and the Place
// methods directly and then drawing. Most tests build a picture with MakePicture, place it, run
// DrawPass and compare colour counts and edges with hand-worked numbers. The order matters: a
// sprite that is set up but not placed has no triangles, so the pass skips it. The rest covers
// texture reloads, shared and pooled textures, what the pass leaves on the device, and a device
// reset.
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// A 128 x 32 picture: the 80 x 20 source area red, the rest blue, so any texel read from
// outside the source shows.
void WritePicture(const char* name, std::uint32_t inside = 0xFFFF0000u) {
  std::vector<std::uint32_t> px(128 * 32, 0xFF0000FFu);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x) px[y * 128 + x] = inside;
  WriteTga(name, 128, 32, px);
}

// The fields go left, bottom, right, top: 80 wide and 20 high from the picture's top-left corner.
constexpr SourceRect kSource = {0, 20, 80, 0};

class SpriteTest : public OverlayTest {
 protected:
  Sprite* Slot(int i) { return Application.sprites[i]; }
  void MakePicture(int slot, const char* file) {
    // Slots live in the global Application, so a centring flag set earlier would shift the
    // placement.
    Slot(slot)->placeFlags = 0;
    // 128 x 32 is the size of the whole file; the visible size comes from kSource. As this is a
    // helper, a failure here does not stop the calling test.
    ASSERT_EQ(Slot(slot)->InitFromImage(dev, &Application.caps, file, 0, kSource, 128, 32, 1, 1),
              0);
  }
};

struct PlacementCase {
  const char* name;
  std::function<os::Result(Sprite*)> place;
  Box expected;  // count 0: nothing drawn
};

// The expected counts are plain areas: 80 x 20 = 1600, doubled on both axes 160 x 40 = 6400,
// stretched to 100 x 50 = 5000. Reversing a single axis flips the winding of the quad and nothing
// is drawn. Rotation turns about the given point, so angle 0 at (400, 300) covers 360 to 440 by
// 290 to 310. A quarter turn swaps width and height, and its left edge is pinned at 391, not 390.
TEST_F(SpriteTest, PlacementsCoverExactlyTheirPixels) {
  WritePicture("pic.tga");
  const float quarter = static_cast<float>(M_PI / 2);
  const PlacementCase cases[] = {
      {"at", [](Sprite* s) { return s->PlaceAt(10, 20); }, {10, 20, 90, 40, 1600}},
      {"scaled", [](Sprite* s) { return s->PlaceScaled(10, 20, 2); }, {10, 20, 170, 60, 6400}},
      {"stretched", [](Sprite* s) { return s->PlaceStretched(10, 20, 110, 70); },
       {10, 20, 110, 70, 5000}},
      {"x reversed", [](Sprite* s) { return s->PlaceStretched(110, 20, 10, 70); }, {}},
      {"y reversed", [](Sprite* s) { return s->PlaceStretched(10, 70, 110, 20); }, {}},
      {"rotated 0", [](Sprite* s) { return s->PlaceRotated(400, 300, 0); },
       {360, 290, 440, 310, 1600}},
      {"rotated quarter", [=](Sprite* s) { return s->PlaceRotated(400, 300, quarter); },
       {391, 260, 411, 340, 1600}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting the picture up again for each case keeps one placement from influencing the next.
    MakePicture(1, "pic.tga");
    ASSERT_EQ(c.place(Slot(1)), gfx::kOk);
    DrawPass();
    const auto px = Read();
    // Blue lies right next to the source area, so a quad even slightly off in position or texture
    // coordinates would pick some up.
    EXPECT_EQ(Find(px, kBlue).count, 0) << "texels outside the source rectangle drawn";
    const Box b = Find(px, kRed);
    EXPECT_EQ(b.count, c.expected.count);
    if (c.expected.count > 0) {
      EXPECT_EQ(b.left, c.expected.left);
      EXPECT_EQ(b.top, c.expected.top);
      EXPECT_EQ(b.right, c.expected.right);
      EXPECT_EQ(b.bottom, c.expected.bottom);
    }
  }
}

TEST_F(SpriteTest, PlaceAtRecordsBoundsAndLoaderRatios) {
  WritePicture("pic.tga");
  MakePicture(1, "pic.tga");
  Sprite* s = Slot(1);
  ASSERT_EQ(s->PlaceAt(10, 20), gfx::kOk);
  EXPECT_EQ(s->triangleCount, 2u);
  EXPECT_EQ(s->bounds.left, 10);
  EXPECT_EQ(s->bounds.top, 20);
  EXPECT_EQ(s->bounds.right, 90);
  EXPECT_EQ(s->bounds.bottom, 40);
  // 80 / 128 and 20 / 32: the share of the texture that the source covers.
  EXPECT_FLOAT_EQ(s->u1, 0.625f);
  EXPECT_FLOAT_EQ(s->v1, 0.625f);
}

TEST_F(SpriteTest, ScaledCentringStopsAtTheLeftEdgeAndMovesFollow) {
  WritePicture("pic.tga");
  MakePicture(1, "pic.tga");
  Sprite* s = Slot(1);
  s->placeFlags = PlaceCentred;
  s->anchorX = 30;
  ASSERT_EQ(s->PlaceScaled(200, 20, 1.25f), gfx::kOk);  // 100 wide
  EXPECT_EQ(s->x, 0);
  EXPECT_EQ(s->bounds.right, 100);
  s->anchorX = 49.5f;  // half a pixel short of the edge
  s->PlaceScaled(200, 20, 1.25f);
  EXPECT_EQ(s->x, 0);
  s->anchorX = 300;
  s->PlaceScaled(200, 20, 1.25f);
  EXPECT_EQ(s->x, 250);
  ASSERT_EQ(s->MoveBy(10, 5), gfx::kOk);  // a picture moves at its natural size
  EXPECT_EQ(s->bounds.left, 260);
  EXPECT_EQ(s->bounds.top, 25);
  EXPECT_EQ(s->bounds.right, 340);
  LoadBlockFonts();
  UseWhiteColours();
  ShowLabel(2, 100, 100, FontLarge, "AB", 0);
  ASSERT_EQ(Slot(2)->MoveBy(-50, 10), gfx::kOk);
  EXPECT_EQ(Slot(2)->bounds.left, 50);
  EXPECT_EQ(Slot(2)->bounds.top, 110);
  EXPECT_EQ(Slot(2)->triangleCount, 8u);  // laid out again with its shadow
}

TEST_F(SpriteTest, ReloadedTextureShowsInThePassAndInDraw) {
  WritePicture("red.tga");
  WritePicture("green.tga", 0xFF00FF00u);
  MakePicture(1, "red.tga");
  Slot(1)->PlaceAt(0, 0);
  // Swapping the texture keeps the placement, so the sprite is drawable without another PlaceAt.
  EXPECT_EQ(Slot(1)->ReloadTexture(dev, "green.tga"), 0);
  DrawPass();
  EXPECT_EQ(Find(Read(), kGreen).count, 1600);
  // Begin clears the frame, so the green pixels counted next come from Draw alone.
  Begin();
  EXPECT_EQ(Slot(1)->Draw(), gfx::kOk);
  End();
  EXPECT_EQ(Find(Read(), kGreen).count, 1600);
  // Returns 1 when the file is missing. A null name is no failure: it drops the texture and
  // returns 0.
  EXPECT_EQ(Slot(1)->ReloadTexture(dev, "missing.tga"), 1);
  EXPECT_EQ(Slot(1)->ReloadTexture(dev, nullptr), 0);
  EXPECT_EQ(Slot(1)->texture, nullptr);
  Slot(1)->usePool = 1;
  // A sprite marked as using the pool refuses a reload, even with a file that exists.
  EXPECT_EQ(Slot(1)->ReloadTexture(dev, "green.tga"), 1);
  Slot(1)->usePool = 0;
  Begin();
  // Succeeds even though the sprite has no texture at this point.
  EXPECT_EQ(Slot(1)->DrawAt(100, 100), gfx::kOk);  // drawn at once, then hidden
  End();
  EXPECT_EQ(Slot(1)->visible, 0);
  EXPECT_EQ(Slot(1)->bounds.left, 100);
}

// Reversing both axes keeps the winding, so unlike a single reversed axis this draws, turned by
// 180 degrees: the red left half ends up on the right.
TEST_F(SpriteTest, BothAxesReversedTurnsThePictureHalfway) {
  std::vector<std::uint32_t> px(128 * 32, 0xFF0000FFu);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x) px[y * 128 + x] = x < 40 ? 0xFFFF0000u : 0xFF00FF00u;
  WriteTga("halves.tga", 128, 32, px);
  MakePicture(1, "halves.tga");
  ASSERT_EQ(Slot(1)->PlaceStretched(110, 70, 10, 20), gfx::kOk);
  DrawPass();
  const auto out = Read();
  const Box green = Find(out, kGreen), red = Find(out, kRed);
  EXPECT_EQ(green.count + red.count, 5000);
  EXPECT_EQ(green.left, 10);
  EXPECT_EQ(red.right, 110);
  // Green must end where red begins or before it, so the halves do not overlap.
  EXPECT_LT(green.right, red.left + 1);
}

// Red covers 0 to 80 by 0 to 20 and green 40 to 120 by 10 to 30, so (50, 15) lies in both and the
// other two probes in one each. Swapping the slots shows that the slot number decides, not the
// picture.
TEST_F(SpriteTest, HigherSlotPaintsOverLowerSlot) {
  WritePicture("red.tga");
  WritePicture("green.tga", 0xFF00FF00u);
  for (int order = 0; order < 2; ++order) {
    const int redSlot = order == 0 ? 10 : 20, greenSlot = order == 0 ? 20 : 10;
    MakePicture(redSlot, "red.tga");
    MakePicture(greenSlot, "green.tga");
    Slot(redSlot)->PlaceAt(0, 0);
    Slot(greenSlot)->PlaceAt(40, 10);
    DrawPass();
    const auto px = Read();
    EXPECT_EQ(At(px, 50, 15), order == 0 ? kGreen : kRed) << "order " << order;
    EXPECT_EQ(At(px, 5, 5), kRed);
    EXPECT_EQ(At(px, 110, 25), kGreen);
  }
}

TEST_F(SpriteTest, MissingPictureAndMissingPoolNameDrawNothing) {
  std::string debug;
  static std::string* sink = &debug;
  os::SetDebugSink([](const char* t) { *sink += t; });
  Sprite* s = Slot(3);
  // The fourth argument picks the source: 0 reads the file and 1 looks the name up in the mesh
  // pool. Both report 1 when nothing is found, but the debug message checked below is about the
  // pool.
  EXPECT_EQ(s->InitFromImage(dev, &Application.caps, "nothere.tga", 0, kSource, 128, 32, 1, 1), 1);
  EXPECT_NE(s->PlaceAt(0, 0), gfx::kOk);
  EXPECT_EQ(s->InitFromImage(dev, &Application.caps, "nothere.tga", 1, kSource, 128, 32, 1, 1), 1);
  EXPECT_EQ(s->device, nullptr);
  // debug is a local string, so the sink is taken out before it goes out of scope.
  os::SetDebugSink(nullptr);
  EXPECT_NE(debug.find("Sprite Texture not found in Memory nothere.tga"), std::string::npos);
  DrawPass();
  EXPECT_EQ(Application.objectsDrawn, 0u);
  EXPECT_EQ(Application.PickSpriteAtMouse(), SpriteCount);
}

TEST_F(SpriteTest, OversizeWidthIsClampedWithAMessage) {
  WritePicture("pic.tga");
  std::string debug;
  static std::string* sink = &debug;
  os::SetDebugSink([](const char* t) { *sink += t; });
  // Twice what the device allows, so the width is cut to the maximum and oversizeScale records
  // 1/2. Setup still succeeds and the sprite can be placed.
  const std::int32_t wide = static_cast<std::int32_t>(Application.caps.maxTextureWidth) * 2;
  EXPECT_EQ(Slot(1)->InitFromImage(dev, &Application.caps, "pic.tga", 0, kSource, wide, 32, 1, 1), 0);
  os::SetDebugSink(nullptr);
  EXPECT_NE(debug.find("Sprite Texture too large for card pic.tga"), std::string::npos);
  EXPECT_EQ(Slot(1)->textureWidth, static_cast<std::int32_t>(Application.caps.maxTextureWidth));
  EXPECT_FLOAT_EQ(Slot(1)->oversizeScale, 0.5f);
  EXPECT_EQ(Slot(1)->PlaceAt(0, 0), gfx::kOk);
}

// Shares one texture between two own-texture sprites.
void ShareTexture(Sprite* from, Sprite* to) {
  if (to->texture != nullptr) to->texture->Release();
  to->texture = from->texture;
  to->texture->AddRef();
}

// The numbers in each case are binds, draws, objects and polygons. Neighbouring sprites with the
// same texture share one bind, and a hidden slot between them does not break the run. A, B, A
// costs three binds because the slot order is the paint order and may not be sorted by texture. A
// slot without triangles costs nothing, not even a bind.
TEST_F(SpriteTest, PassCountsBindsDrawsObjectsAndPolygons) {
  WritePicture("a.tga");
  WritePicture("b.tga", 0xFF00FF00u);
  struct Case {
    const char* name;
    std::function<void()> build;
    std::uint64_t binds, draws;
    std::uint32_t objects, polygons;
  };
  const Case cases[] = {
      {"nothing visible", [] {}, 0, 0, 0, 0},
      {"5 and 7 share a texture, 6 hidden",
       [this] {
         MakePicture(5, "a.tga");
         MakePicture(6, "b.tga");
         MakePicture(7, "a.tga");
         ShareTexture(Slot(5), Slot(7));
         for (int i = 5; i <= 7; ++i) Slot(i)->PlaceAt(10.0f * i, 0);
         // Hidden after being placed, so it has triangles and only the flag keeps it out of the
         // pass.
         Slot(6)->visible = 0;
       },
       1, 2, 2, 4},
      {"A, B, A",
       [this] {
         MakePicture(5, "a.tga");
         MakePicture(6, "b.tga");
         MakePicture(7, "a.tga");
         ShareTexture(Slot(5), Slot(7));
         for (int i = 5; i <= 7; ++i) Slot(i)->PlaceAt(10.0f * i, 0);
       },
       3, 3, 3, 6},
      {"first visible slot has no triangles",
       [this] {
         MakePicture(2, "a.tga");  // set up, never placed
         MakePicture(9, "b.tga");
         Slot(9)->PlaceAt(0, 0);
       },
       1, 1, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the slots left by the previous case, which would otherwise be counted again.
    Application.ReleaseAllSprites();
    c.build();
    Begin();
    Application.objectsDrawn = 0;
    Application.polygonsDrawn = 0;
    // Counting starts after Begin and is read before End, so the clear and the scene calls stay
    // out of it.
    dev->ResetCounters();
    Application.DrawScreenSprites();
    const gfx::Counters n = dev->GetCounters();
    End();
    EXPECT_EQ(n.drawCalls, c.draws);
    EXPECT_EQ(n.textureBinds, c.binds);
    EXPECT_EQ(Application.objectsDrawn, c.objects);
    EXPECT_EQ(Application.polygonsDrawn, c.polygons);
  }
}

TEST_F(SpriteTest, PassLeavesTheCallersStates) {
  WritePicture("a.tga");
  MakePicture(1, "a.tga");
  Slot(1)->PlaceAt(0, 0);
  Begin();
  dev->SetRenderState(gfx::RenderState::ZEnable, gfx::ZbTrue);
  dev->SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
  dev->SetTextureStageState(0, gfx::StageState::MagFilter, gfx::TexfLinear);
  Application.DrawScreenSprites();
  // The starting values differ from the expected ones, so a getter that wrote nothing would fail
  // the test.
  std::uint32_t z = 0, blend = 1, filter = 0;
  dev->GetRenderState(gfx::RenderState::ZEnable, &z);
  dev->GetRenderState(gfx::RenderState::AlphaBlendEnable, &blend);
  dev->GetTextureStageState(0, gfx::StageState::MagFilter, &filter);
  gfx::Texture* bound = nullptr;
  dev->GetTexture(0, &bound);
  End();
  EXPECT_EQ(z, static_cast<std::uint32_t>(gfx::ZbTrue));
  EXPECT_EQ(blend, 0u);
  EXPECT_EQ(filter, static_cast<std::uint32_t>(gfx::TexfLinear));
  // The pass must unbind its last texture too, not just put the states back.
  EXPECT_EQ(bound, nullptr);
  if (bound != nullptr) bound->Release();
}

TEST_F(SpriteTest, PoolPictureUsesTheEntrysTextureAndRatios) {
  WritePicture("pool.tga", 0xFF00FF00u);
  MeshObject* entry = Application.meshPool[4];
  std::strcpy(entry->name, "pool.tga");
  // The entry needs its texture array in place before the loader can fill it.
  entry->materialCount = 1;
  entry->textures = new gfx::Texture*[1]{nullptr};
  ASSERT_EQ(entry->LoadTgaIntoBuffer(dev, "pool.tga"), 0);
  char name[] = "pool.tga";
  ASSERT_EQ(FindPoolEntryByName(name), 4);
  // The slot finds its entry by name and draws with that entry's texture; 1600 green pixels show
  // that the source rectangle still applies.
  ASSERT_EQ(Slot(8)->InitFromImage(dev, &Application.caps, "pool.tga", 1, kSource, 128, 32, 1, 1), 0);
  EXPECT_EQ(Slot(8)->poolIndex, 4);
  Slot(8)->PlaceAt(100, 100);
  DrawPass();
  const Box b = Find(Read(), kGreen);
  EXPECT_EQ(b.count, 1600);
  EXPECT_EQ(b.left, 100);
  // The sprite goes before the entry whose texture it draws with. The pool outlives this test, so
  // the entry is emptied and its name put back; a leftover texture would also keep the device
  // alive in TearDown.
  Application.ReleaseAllSprites();
  entry->Destroy();
  std::strcpy(entry->name, EmptyMeshName);
}

// Calls the hooks on the sprites and fonts directly, in the order a reset needs: all of them let
// go first, then Reset, then restore, and only then a redraw.
TEST_F(SpriteTest, DeviceHooksLeaveSpritesDrawableAfterReset) {
  WritePicture("a.tga");
  LoadBlockFonts();
  MakePicture(1, "a.tga");
  Slot(1)->PlaceAt(10, 20);
  UseWhiteColours();
  ShowLabel(2, 300, 300, FontLarge, "A", 0);
  DrawPass();
  const Box before = Find(Read(), kRed);
  const Box labelBefore = Find(Read(), 0xFFFFFF);

  for (Sprite* s : Application.sprites) s->OnDeviceLost();
  for (BitmapFont* f : Application.fonts) f->OnDeviceLost();
  // Same size and format as before, so pixel positions and colours can be compared across the
  // reset.
  gfx::PresentSettings settings{};
  settings.windowed = true;
  settings.backBufferWidth = kW;
  settings.backBufferHeight = kH;
  settings.backBufferFormat = gfx::Format::X8R8G8B8;
  settings.enableAutoDepthStencil = true;
  settings.autoDepthStencilFormat = gfx::Format::D24S8;
  settings.swapEffect = gfx::SwapEffect::Discard;
  ASSERT_EQ(dev->Reset(&settings), gfx::kOk);
  // The fonts come back before the labels that are laid out from them.
  for (BitmapFont* f : Application.fonts) ASSERT_EQ(f->OnDeviceRestored(), gfx::kOk);
  for (Sprite* s : Application.sprites) ASSERT_EQ(s->OnDeviceRestored(), gfx::kOk);
  RedrawVisibleSlots();
  DrawPass();
  const auto after = Read();
  const Box red = Find(after, kRed), white = Find(after, 0xFFFFFF);
  EXPECT_EQ(red.count, before.count);
  EXPECT_EQ(red.left, before.left);
  // The shadow is black, so white counts the letter's own block and nothing else.
  EXPECT_EQ(white.count, labelBefore.count);
  EXPECT_EQ(white.left, 300);
}

}  // namespace
}  // namespace overlaytest
