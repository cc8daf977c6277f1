// Draws merged into one GL draw, vertices streamed from small dynamic buffers, the cached
// array set-up, and recycled buffers and state blocks.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

using namespace gfxtest;
using gfx::PrimitiveType;
using gfx::RenderState;

// The tests pass Frame a callback that draws quad q. Frame runs it for each quad, returns the
// pixels and reports the GL draws, so a merged and an unmerged run of the same callback can be
// compared.
class Merge : public DeviceTest {
 protected:
  // Half-transparent quads overlapping in a row, each a colour of its own: the pixels show
  // the order they were blended in.
  static constexpr int kQuads = 6;
  // The alpha of 0x80 makes each quad cover about half of what lies below, so a changed order
  // changes the pixels. q must be below kQuads.
  static std::uint32_t Colour(int q) {
    static constexpr std::uint32_t kColours[kQuads] = {0x80FF0000u, 0x8000FF00u, 0x800000FFu,
                                                       0x80FFFF00u, 0x8000FFFFu, 0x80FF00FFu};
    return kColours[q];
  }
  static void Strip(ColorVertex* v, int q) {
    // Each quad is 30 by 40 pixels and starts 12 further right and 4 further down than the last,
    // so no more than three share a pixel. Edges at .5 fall between Direct3D 8 pixel centres and
    // leave no doubt about coverage.
    const float x0 = 4.5f + 12.0f * q, y0 = 20.5f + 4.0f * q, x1 = x0 + 30, y1 = y0 + 40;
    const std::uint32_t c = Colour(q);
    v[0] = {x0, y0, 0.5f, 1, c};
    v[1] = {x1, y0, 0.5f, 1, c};
    v[2] = {x0, y1, 0.5f, 1, c};
    v[3] = {x1, y1, 0.5f, 1, c};
  }
  static void List(ColorVertex* v, int q) {
    ColorVertex s[4];
    Strip(s, q);
    // The second triangle is 2, 1, 3, which keeps the winding of the first. v must have room for
    // six vertices.
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) v[i] = s[order[i]];
  }

  void Blending() {
    Untextured();
    dev->SetRenderState(RenderState::CullMode, gfx::CullNone);
    dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev->SetRenderState(RenderState::SrcBlend, gfx::BlendSrcAlpha);
    dev->SetRenderState(RenderState::DestBlend, gfx::BlendInvSrcAlpha);
    dev->SetVertexShader(kColorFvf);
  }

  // Draws the quads one call each; apart, a state that changes nothing drawn still changes
  // between the calls, so none can join the one before.
  std::vector<std::uint32_t> Frame(const std::function<void(int)>& draw, bool apart,
                                   std::uint64_t* glDraws) {
    Begin();
    Blending();
    // The counters are cleared after the clear and the state set-up, so that only the quads are
    // counted.
    dev->ResetCounters();
    for (int q = 0; q < kQuads; ++q) {
      if (apart) dev->SetRenderState(RenderState::FogColor, 0xFF000000u + static_cast<std::uint32_t>(q));
      draw(q);
    }
    End();
    *glDraws = dev->GetCounters().glDraws;
    // drawCalls counts the calls made, six in either mode; glDraws counts what was passed on to
    // GL, which is where merging shows.
    EXPECT_EQ(dev->GetCounters().drawCalls, static_cast<std::uint64_t>(kQuads));
    return Read();
  }
};

TEST_F(Merge, AlikeDrawsBecomeOneGlDrawAndBlendAsSeparateOnes) {
  gfx::VertexBuffer* strips = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(kQuads * 4 * sizeof(ColorVertex), gfx::UsageWriteOnly,
                                    kColorFvf, gfx::Pool::Managed, &strips),
            gfx::kOk);
  ColorVertex* v = nullptr;
  ASSERT_EQ(strips->Lock(0, 0, &v, 0), gfx::kOk);
  for (int q = 0; q < kQuads; ++q) Strip(v + 4 * q, q);
  strips->Unlock();
  gfx::VertexBuffer* dynamic = nullptr;
  // The buffer holds just one quad as a list, six vertices. Every callback run overwrites the same
  // bytes, so merging works only if the vertices of earlier quads outlive the next lock.
  ASSERT_EQ(dev->CreateVertexBuffer(6 * sizeof(ColorVertex),
                                    gfx::UsageDynamic | gfx::UsageWriteOnly, 0,
                                    gfx::Pool::Default, &dynamic),
            gfx::kOk);

  struct Case {
    const char* name;
    std::function<void(int)> draw;
  };
  const Case cases[] = {
      {"strips from one managed buffer",
       [&](int q) {
         dev->SetStreamSource(0, strips, sizeof(ColorVertex));
         // Each strip starts at its own four vertices. Drawn together, the strips must not gain
         // triangles that connect one quad to the next.
         dev->DrawPrimitive(PrimitiveType::TriangleStrip, static_cast<std::uint32_t>(4 * q), 2);
       }},
      {"one small dynamic buffer locked again for every quad",
       [&](int q) {
         ColorVertex* d = nullptr;
         // LockDiscard gives up the old contents for new writes, while draws already made from
         // them must still show the old quad.
         ASSERT_EQ(dynamic->Lock(0, 0, &d, gfx::LockDiscard), gfx::kOk);
         List(d, q);
         dynamic->Unlock();
         dev->SetStreamSource(0, dynamic, sizeof(ColorVertex));
         dev->DrawPrimitive(PrimitiveType::TriangleList, 0, 2);
       }},
      {"caller vertices",
       [&](int q) {
         ColorVertex s[4];
         Strip(s, q);
         // s lives only until the callback returns, so a draw held back for merging cannot rely on
         // this pointer later.
         dev->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, s, sizeof s[0]);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t mergedDraws = 0, apartDraws = 0;
    const auto merged = Frame(c.draw, false, &mergedDraws);
    // The same callback runs again with a state change before each quad. This frame is the
    // reference for the merged one, and its six GL draws show that the change does keep the draws
    // apart.
    const auto apart = Frame(c.draw, true, &apartDraws);
    EXPECT_EQ(mergedDraws, 1u);
    EXPECT_EQ(apartDraws, static_cast<std::uint64_t>(kQuads));
    // The comparison covers all pixels exactly, alpha included, without a tolerance.
    EXPECT_TRUE(merged == apart) << "the merged frame differs";
    // Where the first three overlap: blue over green over red over black, by halves.
    const std::uint32_t p = At(merged, 31, 35);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 32, 2);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 64, 2);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 2);
  }
  dev->SetStreamSource(0, nullptr, 0);
  strips->Release();
  dynamic->Release();
}

TEST_F(Merge, MergedStripsKeepEachTrianglesFlatColourAndFacing) {
  // Strips of five vertices, each vertex a colour of its own, flat shaded: a triangle takes
  // the colour of its first vertex in strip order. Counter-clockwise culling leaves the
  // strips as they are; clockwise culling removes all of them.
  auto strip = [](ColorVertex* v, int s) {
    const float x0 = 4.0f + 24.0f * static_cast<float>(s);
    for (int i = 0; i < 5; ++i)
      v[i] = {x0 + 10.0f * static_cast<float>(i / 2), i % 2 == 0 ? 60.0f : 10.0f, 0.5f, 1,
              0xFF000000u | static_cast<std::uint32_t>(0x30 * (i + 1)) << (8 * (s % 3))};
  };
  for (std::uint32_t cull : {gfx::CullCcw, gfx::CullCw}) {
    SCOPED_TRACE(cull == gfx::CullCcw ? "counter-clockwise culled" : "clockwise culled");
    auto draw = [&](int q) {
      ColorVertex v[5];
      strip(v, q);
      dev->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 3, v, sizeof v[0]);
    };
    std::uint64_t mergedDraws = 0, apartDraws = 0;
    auto frame = [&](bool apart, std::uint64_t* draws) {
      Begin();
      Untextured();
      dev->SetRenderState(RenderState::ShadeMode, gfx::ShadeFlat);
      dev->SetRenderState(RenderState::CullMode, cull);
      dev->SetVertexShader(kColorFvf);
      dev->ResetCounters();
      for (int q = 0; q < kQuads; ++q) {
        if (apart) dev->SetRenderState(RenderState::FogColor, 0xFF000000u + static_cast<std::uint32_t>(q));
        draw(q);
      }
      End();
      *draws = dev->GetCounters().glDraws;
      return Read();
    };
    const auto merged = frame(false, &mergedDraws);
    const auto apart = frame(true, &apartDraws);
    EXPECT_EQ(mergedDraws, 1u);
    EXPECT_EQ(apartDraws, static_cast<std::uint64_t>(kQuads));
    EXPECT_TRUE(merged == apart) << "the merged strips differ";
    if (cull == gfx::CullCcw) {
      // The first strip's middle triangle, (4, 10) (14, 60) (14, 10), has vertex 1's colour.
      EXPECT_EQ(At(merged, 11, 20), 0x000060u);
    } else {
      EXPECT_EQ(At(merged, 11, 20), 0u);
    }
  }
  dev->SetRenderState(RenderState::ShadeMode, gfx::ShadeGouraud);
  dev->SetRenderState(RenderState::CullMode, gfx::CullCcw);
}

// The buffer, format and stream are set once before the loop. A cached array set-up keyed on those
// alone would go on feeding the old coordinates when the index changes.
TEST_F(Merge, TheArraysFollowTheCoordinateSetAStageReads) {
  // One buffer, one layout with two coordinate sets: only the stage's index changes.
  struct TwoSetVertex {
    float x, y, z, rhw;
    float u0, v0, u1, v1;
  };
  constexpr std::uint32_t kFvf = gfx::FvfXyzRhw | gfx::FvfTex2;
  gfx::Texture* tex = MakeTexture(2, 1, {0xFFFF0000u, 0xFF0000FFu});
  ASSERT_NE(tex, nullptr);
  gfx::VertexBuffer* vb = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(4 * sizeof(TwoSetVertex), 0, kFvf, gfx::Pool::Managed, &vb),
            gfx::kOk);
  TwoSetVertex* v = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &v, 0), gfx::kOk);
  // From -0.5 to 127.5 the quad covers each pixel centre of the target.
  const float w = kWidth - 0.5f, h = kHeight - 0.5f;
  // All four corners carry the same coordinates, so the whole quad shows one texel: set 0 points
  // at the red one (u = 0.25), set 1 at the blue one (u = 0.75).
  v[0] = {-0.5f, -0.5f, 0.5f, 1, 0.25f, 0.5f, 0.75f, 0.5f};
  v[1] = {w, -0.5f, 0.5f, 1, 0.25f, 0.5f, 0.75f, 0.5f};
  v[2] = {-0.5f, h, 0.5f, 1, 0.25f, 0.5f, 0.75f, 0.5f};
  v[3] = {w, h, 0.5f, 1, 0.25f, 0.5f, 0.75f, 0.5f};
  vb->Unlock();
  dev->SetTexture(0, tex);
  dev->SetTextureStageState(0, gfx::StageState::ColorOp, gfx::TopSelectArg1);
  dev->SetTextureStageState(0, gfx::StageState::ColorArg1, gfx::TaTexture);
  dev->SetVertexShader(kFvf);
  dev->SetStreamSource(0, vb, sizeof(TwoSetVertex));
  // The return to set 0 checks that the arrays also follow a change back to a set used before.
  for (std::uint32_t set : {0u, 1u, 0u}) {
    SCOPED_TRACE(set);
    Begin();
    dev->SetTextureStageState(0, gfx::StageState::TexCoordIndex, set);
    dev->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
    End();
    EXPECT_EQ(At(Read(), 64, 64), set == 0 ? 0xFF0000u : 0x0000FFu);
  }
  dev->SetStreamSource(0, nullptr, 0);
  dev->SetTexture(0, nullptr);
  vb->Release();
  tex->Release();
}

TEST_F(Merge, ReleasedDefaultPoolBuffersAndBlocksAreMadeAgainFromTheSpares) {
  auto make = [&](std::uint32_t bytes) {
    gfx::VertexBuffer* vb = nullptr;
    EXPECT_EQ(dev->CreateVertexBuffer(bytes, gfx::UsageDynamic | gfx::UsageWriteOnly, 0,
                                      gfx::Pool::Default, &vb),
              gfx::kOk);
    return vb;
  };
  gfx::VertexBuffer* first = make(168);
  std::uint8_t* bytes = nullptr;
  ASSERT_EQ(first->Lock(0, 0, &bytes, gfx::LockDiscard), gfx::kOk);
  // A marked byte makes it visible whether old contents survive the recycling.
  bytes[5] = 0xAB;
  first->Unlock();
  EXPECT_EQ(first->Release(), 0u);
  gfx::VertexBuffer* again = make(168);
  // Equal pointers show that the released object itself was handed out again for the same size and
  // usage.
  EXPECT_EQ(again, first);
  // The lock is read-only and without discard, so that it shows the contents the buffer was handed
  // out with.
  ASSERT_EQ(again->Lock(0, 0, &bytes, gfx::LockReadOnly), gfx::kOk);
  EXPECT_EQ(bytes[5], 0u) << "a recycled buffer starts cleared, as a new one does";
  again->Unlock();
  gfx::VertexBuffer* other = make(200);
  EXPECT_NE(other, again);
  other->Release();
  again->Release();

  std::uint32_t token = 0;
  auto record = [&] {
    // Between begin and end the state is recorded into the block instead of being applied.
    dev->BeginStateBlock();
    dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev->EndStateBlock(&token);
    return token;
  };
  const std::uint32_t a = record();
  ASSERT_EQ(dev->DeleteStateBlock(a), gfx::kOk);
  const std::uint32_t b = record();
  // The token of the deleted block is handed out again, so a caller must not keep using a after
  // the delete.
  EXPECT_EQ(b, a);
  // Blending is set to 0 first, so the 1 read back below can come only from applying the block.
  dev->SetRenderState(RenderState::AlphaBlendEnable, 0);
  ASSERT_EQ(dev->ApplyStateBlock(b), gfx::kOk);
  std::uint32_t blend = 0;
  dev->GetRenderState(RenderState::AlphaBlendEnable, &blend);
  EXPECT_EQ(blend, 1u);
  dev->DeleteStateBlock(b);

  // Spares are the device's own: a reset is not refused for them.
  gfx::PresentSettings ps;
  // All the test's default-pool buffers are released by now; Direct3D refuses a reset while an
  // application still holds one.
  ps.windowed = true;
  EXPECT_EQ(dev->Reset(&ps), gfx::kOk);
}

}  // namespace

namespace {

using namespace gfxtest;

// One quad per pixel from caller memory, 1.3 MB of vertices in a frame: the stream arena
// wraps and grows under the merged draws, and every pixel still gets its own colour, in
// this frame and the next.
TEST_F(DeviceTest, AFrameOfVerticesLargerThanTheArenaComesOutWhole) {
  // Neighbouring pixels differ, so a misplaced quad shows, and the frame number shifts red by 40
  // and blue by 1, so vertices left from the first frame show in the second. Pixel (10, 20) in
  // frame 1 has red 60, green 40 and blue 201.
  auto colour = [](int x, int y, int frame) {
    return 0xFF000000u | static_cast<std::uint32_t>((x * 2 + frame * 40) & 0xFF) << 16 |
           static_cast<std::uint32_t>((y * 2) & 0xFF) << 8 | static_cast<std::uint32_t>((x * y + frame) & 0xFF);
  };
  for (int frame = 0; frame < 2; ++frame) {
    Begin();
    Untextured();
    ASSERT_EQ(dev->SetVertexShader(kColorFvf), gfx::kOk);
    for (int y = 0; y < static_cast<int>(kHeight); ++y)
      for (int x = 0; x < static_cast<int>(kWidth); ++x) {
        // Shifting by half a pixel puts exactly one pixel centre inside each quad.
        const float x0 = x - 0.5f, y0 = y - 0.5f;
        const std::uint32_t c = colour(x, y, frame);
        // 128 * 128 quads of four 20-byte vertices make 1,310,720 bytes a frame. v is a local
        // array reused for each pixel, so its data must be taken up during the call.
        ColorVertex v[4] = {{x0, y0, 0.5f, 1, c}, {x0 + 1, y0, 0.5f, 1, c}, {x0, y0 + 1, 0.5f, 1, c},
                            {x0 + 1, y0 + 1, 0.5f, 1, c}};
        ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, v, sizeof v[0]), gfx::kOk);
      }
    End();
    const auto px = Read();
    // Every wrong pixel is counted but only the first three are printed. The expected colour is
    // masked like the result of At, which drops alpha.
    int bad = 0;
    for (int y = 0; y < static_cast<int>(kHeight); ++y)
      for (int x = 0; x < static_cast<int>(kWidth); ++x)
        if (At(px, x, y) != (colour(x, y, frame) & 0xFFFFFF) && ++bad <= 3)
          ADD_FAILURE() << "frame " << frame << " pixel (" << x << ", " << y << ") " << std::hex << At(px, x, y);
    EXPECT_EQ(bad, 0) << "frame " << frame;
  }
}

}  // namespace

namespace {

using namespace gfxtest;

// Past the arena's largest store (4 MB) in one test: three frames, each drawn merged and then
// apart (a state that changes nothing drawn set between every draw), 13 MB of caller-memory
// vertices in all, so that the largest store fills and starts again more than once. Each
// frame: one draw larger than the largest store, an opaque quad a pixel, under half-
// transparent quads a pixel, one draw each, whose rows alternate between vertices of 20 and
// 24 bytes, so that a row's batch starts where the other size left the store. Merged or not,
// the frame is the same, and it is the one worked out here.
TEST_F(DeviceTest, DrawsStreamedPastTheLargestArenaMatchTheSameDrawsUnmerged) {
  struct SpecularVertex {
    float x, y, z, rhw;
    std::uint32_t colour, specular;
  };
  constexpr std::uint32_t kSpecularFvf = kColorFvf | gfx::FvfSpecular;
  static_assert(sizeof(ColorVertex) == 20 && sizeof(SpecularVertex) == 24);
  auto base = [](int x, int y, int frame) {
    return 0xFF000000u | static_cast<std::uint32_t>((x * 2 + frame * 50) & 0xFF) << 16 |
           static_cast<std::uint32_t>((y * 2 + frame * 30) & 0xFF) << 8 |
           static_cast<std::uint32_t>((x + y) & 0xFF);
  };
  auto over = [](int x, int y, int frame) {
    return 0x80000000u | static_cast<std::uint32_t>((x * y + frame * 70) & 0xFF) << 16 |
           static_cast<std::uint32_t>((255 - 2 * x) & 0xFF) << 8 |
           static_cast<std::uint32_t>((y * 3 + frame) & 0xFF);
  };
  // Two triangles covering pixel (x, y), in the order a triangle list draws them.
  auto corners = [](int x, int y, float out[6][2]) {
    const float x0 = x - 0.5f, y0 = y - 0.5f;
    const float c[6][2] = {{x0, y0}, {x0 + 1, y0}, {x0, y0 + 1}, {x0, y0 + 1}, {x0 + 1, y0}, {x0 + 1, y0 + 1}};
    std::memcpy(out, c, sizeof c);
  };
  constexpr int kW = static_cast<int>(kWidth), kH = static_cast<int>(kHeight);
  constexpr int kRepeats = 3;  // 3 x 16384 x 6 x 20 bytes: 5.9 MB in one draw
  std::vector<ColorVertex> under;
  under.reserve(static_cast<std::size_t>(kRepeats) * kW * kH * 6);

  for (int frame = 0; frame < 3; ++frame) {
    under.clear();
    for (int r = 0; r < kRepeats; ++r)
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          float c[6][2];
          corners(x, y, c);
          for (const auto& p : c) under.push_back({p[0], p[1], 0.5f, 1, base(x, y, frame)});
        }
    std::vector<std::uint32_t> frames[2];
    for (bool apart : {false, true}) {
      SCOPED_TRACE(apart ? "apart" : "merged");
      Begin();
      Untextured();
      dev->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
      dev->SetRenderState(gfx::RenderState::SrcBlend, gfx::BlendSrcAlpha);
      dev->SetRenderState(gfx::RenderState::DestBlend, gfx::BlendInvSrcAlpha);
      ASSERT_EQ(dev->SetVertexShader(kColorFvf), gfx::kOk);
      ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList,
                                     static_cast<std::uint32_t>(under.size() / 3), under.data(),
                                     sizeof(ColorVertex)),
                gfx::kOk);
      for (int y = 0; y < kH; ++y) {
        const bool wide = y % 2 == 1;
        ASSERT_EQ(dev->SetVertexShader(wide ? kSpecularFvf : kColorFvf), gfx::kOk);
        for (int x = 0; x < kW; ++x) {
          if (apart)
            dev->SetRenderState(gfx::RenderState::FogColor, static_cast<std::uint32_t>(x + y));
          float c[6][2];
          corners(x, y, c);
          const std::uint32_t colour = over(x, y, frame);
          if (wide) {
            SpecularVertex v[6];
            for (int i = 0; i < 6; ++i) v[i] = {c[i][0], c[i][1], 0.5f, 1, colour, 0xFFFFFFFFu};
            ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 2, v, sizeof v[0]), gfx::kOk);
          } else {
            ColorVertex v[6];
            for (int i = 0; i < 6; ++i) v[i] = {c[i][0], c[i][1], 0.5f, 1, colour};
            ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 2, v, sizeof v[0]), gfx::kOk);
          }
        }
      }
      End();
      frames[apart] = Read();
    }
    EXPECT_TRUE(frames[0] == frames[1]) << "frame " << frame << ": merged and apart differ";
    int bad = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::uint32_t b = base(x, y, frame), o = over(x, y, frame), got = At(frames[0], x, y);
        for (int shift : {16, 8, 0}) {
          const double want = ((o >> shift) & 0xFF) * (128.0 / 255) + ((b >> shift) & 0xFF) * (127.0 / 255);
          if (std::abs(static_cast<double>((got >> shift) & 0xFF) - want) > 2 && ++bad <= 3)
            ADD_FAILURE() << "frame " << frame << " pixel (" << x << ", " << y << ") " << std::hex << got;
        }
      }
    EXPECT_EQ(bad, 0) << "frame " << frame;
  }
}

}  // namespace
