// Pre-transformed drawing: pixel centres, culling, blending, alpha test, depth, stencil, stages.
#include <cstring>

#include "fixture.h"
#include "platform/gfx/gl_device.h"

namespace {

using namespace gfxtest;
using gfx::RenderState;
using gfx::StageState;

using Screen = DeviceTest;

// Pixel centres lie on whole numbers, so edges at 9.5 and 89.5 fall midway between pixels and no
// centre touches an edge: 10 to 89 are covered, 80 pixels each way.
TEST_F(Screen, AQuadFrom9Point5To89Point5CoversPixels10To89Exactly) {
  Begin();
  Untextured();
  Quad(9.5f, 9.5f, 89.5f, 89.5f, 0xFFFFFFFFu);
  End();
  auto px = Read();
  // Two rounds only, i = 10 and i = 89: the first and last covered column and row.
  for (int i = 10; i <= 89; i += 79) {
    EXPECT_EQ(At(px, i, 50), 0xFFFFFFu) << i;
    EXPECT_EQ(At(px, 50, i), 0xFFFFFFu) << i;
  }
  EXPECT_EQ(At(px, 9, 50), 0u);
  EXPECT_EQ(At(px, 90, 50), 0u);
  EXPECT_EQ(At(px, 50, 9), 0u);
  EXPECT_EQ(At(px, 50, 90), 0u);
  int covered = 0;
  // Counting the whole target also catches stray pixels that the eight probes would miss.
  for (std::uint32_t p : px) covered += (p & 0xFFFFFF) != 0;
  EXPECT_EQ(covered, 80 * 80);
  // Absolute values, so this needs the counters at zero when the test starts, and needs the quad
  // to go out as one draw.
  EXPECT_EQ(dev->GetCounters().drawCalls, 1u);
  EXPECT_EQ(dev->GetCounters().triangles, 2u);
}

TEST_F(Screen, WholeNumberEdgesFollowTheTopLeftRule) {
  // Edges exactly on pixel centres: the top and left rows are in, the bottom and right out.
  Begin();
  Untextured();
  // Covers x 10 to 19 and y 40 to 99: the centres at 10 and 40 lie on the left and top edges and
  // count, those at 20 and 100 lie on the right and bottom edges and do not.
  Quad(10.0f, 40.0f, 20.0f, 100.0f, 0xFFFFFFFFu);
  End();
  auto px = Read();
  EXPECT_EQ(At(px, 15, 40), 0xFFFFFFu);
  EXPECT_EQ(At(px, 15, 99), 0xFFFFFFu);
  EXPECT_EQ(At(px, 15, 39), 0u);
  EXPECT_EQ(At(px, 15, 100), 0u);
  EXPECT_EQ(At(px, 10, 70), 0xFFFFFFu);
  EXPECT_EQ(At(px, 19, 70), 0xFFFFFFu);
  EXPECT_EQ(At(px, 9, 70), 0u);
  EXPECT_EQ(At(px, 20, 70), 0u);
}

TEST_F(Screen, PointSampledTexelsLandOnPixelCentres) {
  // A 4x4 texture drawn 1:1 at (20, 30) with the -0.5 corner shift.
  std::vector<std::uint32_t> texels(16);
  // Each texel gets its own grey: texel 1 is 0x0F0F0F and texel 15 is 0xE1E1E1. Since 15 * 15 =
  // 225 fits a byte, no channel carries into the next.
  for (int i = 0; i < 16; ++i) texels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x0F0F0F);
  gfx::Texture* tex = MakeTexture(4, 4, texels);
  ASSERT_NE(tex, nullptr);
  Begin();
  dev->SetTexture(0, tex);
  // No filter is set here. Each sample falls on a texel centre, where point and linear filtering
  // give the same value.
  dev->SetTextureStageState(0, StageState::ColorOp, gfx::TopSelectArg1);
  dev->SetTextureStageState(0, StageState::ColorArg1, gfx::TaTexture);
  dev->SetVertexShader(kScreenFvf);
  // Four pixels for four texels. Pixel 20 lies 0.5 into the quad, so u = 0.5 / 4 = 0.125, the
  // centre of texel 0; without the half-pixel shift the samples would fall on texel borders.
  const float x0 = 19.5f, y0 = 29.5f, x1 = 23.5f, y1 = 33.5f;
  ScreenVertex v[4] = {{x0, y0, 0, 1, 0xFFFFFFFFu, 0, 0}, {x1, y0, 0, 1, 0xFFFFFFFFu, 1, 0},
                       {x0, y1, 0, 1, 0xFFFFFFFFu, 0, 1}, {x1, y1, 0, 1, 0xFFFFFFFFu, 1, 1}};
  ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, v, sizeof v[0]), gfx::kOk);
  End();
  auto px = Read();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(px, 20 + x, 30 + y), texels[y * 4 + x] & 0xFFFFFF);
  EXPECT_EQ(At(px, 19, 30), 0u);
  EXPECT_EQ(At(px, 24, 30), 0u);
  // The device holds the texture while it is bound.
  EXPECT_EQ(tex->Release(), 1u);
  // The test's own reference is already gone, so this drops the last one and tex must not be used
  // afterwards.
  dev->SetTexture(0, nullptr);
}

TEST_F(Screen, CullingFollowsTheOnScreenWinding) {
  struct Case {
    std::uint32_t cull;
    bool reversed;
    // The cull mode names the winding that is thrown away, so CullCcw keeps the plain quad and
    // drops the mirrored one, CullCw does the opposite, and CullNone keeps both.
    bool drawn;
  } cases[] = {{gfx::CullCcw, false, true}, {gfx::CullCcw, true, false},
               {gfx::CullCw, false, false}, {gfx::CullCw, true, true},
               {gfx::CullNone, false, true}, {gfx::CullNone, true, true}};
  for (const auto& c : cases) {
    Begin();
    Untextured();
    dev->SetRenderState(RenderState::CullMode, c.cull);
    if (c.reversed)
      Quad(89.5f, 9.5f, 9.5f, 89.5f, 0xFFFFFFFFu);  // mirrored in x: counter-clockwise
    else
      Quad(9.5f, 9.5f, 89.5f, 89.5f, 0xFFFFFFFFu);
    End();
    // Only drawn or not drawn matters, so the test is for anything other than the cleared black.
    EXPECT_EQ(At(Read(), 50, 50) != 0, c.drawn) << c.cull << " " << c.reversed;
  }
  // Both axes reversed is a half turn: clockwise again, so drawn under the default.
  Begin();
  Untextured();
  dev->SetRenderState(RenderState::CullMode, gfx::CullCcw);
  // Reversing one axis flips the winding and reversing the second flips it back, so a cull check
  // that looked only at the order of the x coordinates would fail here.
  Quad(89.5f, 89.5f, 9.5f, 9.5f, 0xFFFFFFFFu);
  End();
  EXPECT_NE(At(Read(), 50, 50), 0u);
}

TEST_F(Screen, AlphaBlendingAndTheAlphaTestAt8) {
  // Blue is the destination for the blend and also the mark that a pixel was left alone by the
  // alpha test.
  Begin(0xFF0000FFu);
  Untextured();
  dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
  dev->SetRenderState(RenderState::SrcBlend, gfx::BlendSrcAlpha);
  dev->SetRenderState(RenderState::DestBlend, gfx::BlendInvSrcAlpha);
  // Alpha 0x80 is 128/255, so red becomes 255 * 128/255 = 128 (0x80) and the blue beneath keeps
  // 255 * 127/255 = 127 (0x7F). The checks allow 2 either way for rounding.
  Quad(9.5f, 9.5f, 29.5f, 29.5f, 0x80FF0000u);
  dev->SetRenderState(RenderState::AlphaTestEnable, 1);
  dev->SetRenderState(RenderState::AlphaRef, 8);
  dev->SetRenderState(RenderState::AlphaFunc, gfx::CmpGreaterEqual);
  // With blending off, a kept pixel shows its full red. Blended at alpha 8 it would stay almost
  // entirely blue and be hard to tell from a discarded one.
  dev->SetRenderState(RenderState::AlphaBlendEnable, 0);
  Quad(39.5f, 9.5f, 59.5f, 29.5f, 0x07FF0000u);  // alpha 7: discarded
  Quad(69.5f, 9.5f, 89.5f, 29.5f, 0x08FF0000u);  // alpha 8: kept
  End();
  auto px = Read();
  std::uint32_t blended = At(px, 20, 20);
  EXPECT_NEAR(static_cast<int>((blended >> 16) & 0xFF), 0x80, 2);
  EXPECT_NEAR(static_cast<int>(blended & 0xFF), 0x7F, 2);
  EXPECT_EQ(At(px, 50, 20), 0x0000FFu);
  EXPECT_EQ(At(px, 80, 20), 0xFF0000u);
}

TEST_F(Screen, DepthTestOnAndOff) {
  Begin();
  Untextured();
  // Default: depth test on, less-equal, writes on.
  Quad(9.5f, 9.5f, 49.5f, 49.5f, 0xFFFF0000u, 0.2f);
  Quad(29.5f, 29.5f, 69.5f, 69.5f, 0xFF00FF00u, 0.6f);  // behind: hidden where they overlap
  // This pair starts at pixel 70, just past the first pair's last pixel 69, so neither pair
  // affects the other's probes.
  dev->SetRenderState(RenderState::ZEnable, gfx::ZbFalse);
  Quad(69.5f, 69.5f, 109.5f, 109.5f, 0xFFFF0000u, 0.2f);
  Quad(89.5f, 89.5f, 119.5f, 119.5f, 0xFF00FF00u, 0.9f);  // no test: on top
  End();
  auto px = Read();
  // Pixel 40 is in both quads and keeps the nearer red, drawn first; pixel 60 is only in the green
  // one, which shows that green was drawn at all and not merely missing.
  EXPECT_EQ(At(px, 40, 40), 0xFF0000u);
  EXPECT_EQ(At(px, 60, 60), 0x00FF00u);
  // Pixel 100 is in both quads of the untested pair and takes the later green although its depth
  // of 0.9 is farther; pixel 75 is only in the red one.
  EXPECT_EQ(At(px, 100, 100), 0x00FF00u);
  EXPECT_EQ(At(px, 75, 75), 0xFF0000u);
}

TEST_F(Screen, StencilIncrementThenTest) {
  Begin();
  Untextured();
  dev->SetRenderState(RenderState::StencilEnable, 1);
  // The first two quads only count: the test always passes, so each covered pixel goes up by one
  // per quad, and with colour writes off nothing becomes visible.
  dev->SetRenderState(RenderState::StencilFunc, gfx::CmpAlways);
  dev->SetRenderState(RenderState::StencilPass, gfx::StencilOpIncr);
  dev->SetRenderState(RenderState::ZEnable, gfx::ZbFalse);
  dev->SetRenderState(RenderState::ColorWriteEnable, 0);
  Quad(9.5f, 9.5f, 59.5f, 59.5f, 0xFFFFFFFFu);
  Quad(39.5f, 39.5f, 89.5f, 89.5f, 0xFFFFFFFFu);  // overlap now holds 2
  dev->SetRenderState(RenderState::ColorWriteEnable, 0xF);
  // Keep lets the last quad read the counts without changing them.
  dev->SetRenderState(RenderState::StencilPass, gfx::StencilOpKeep);
  dev->SetRenderState(RenderState::StencilFunc, gfx::CmpLessEqual);
  // The reference is the left operand of the comparison. Reading it the other way round, stencil
  // <= 2, would let every pixel here through.
  dev->SetRenderState(RenderState::StencilRef, 2);  // 2 <= stencil
  Quad(0, 0, 128, 128, 0xFFFFFF00u);
  End();
  auto px = Read();
  // The quads overlap on pixels 40 to 59, so (50, 50) holds 2 and passes; (20, 20) and (80, 80)
  // hold 1 and (100, 10) holds 0, so they stay black.
  EXPECT_EQ(At(px, 50, 50), 0xFFFF00u);
  EXPECT_EQ(At(px, 20, 20), 0u);
  EXPECT_EQ(At(px, 80, 80), 0u);
  EXPECT_EQ(At(px, 100, 10), 0u);
}

TEST_F(Screen, DefaultStageModulatesColourAndTakesTextureAlpha) {
  gfx::Texture* tex = MakeTexture(1, 1, {0x40FFFFFFu});
  ASSERT_NE(tex, nullptr);
  Begin(0xFF000000u);
  // No stage state is set, since the defaults are what is being tested. The white texel leaves the
  // diffuse green unchanged when the two are multiplied.
  dev->SetTexture(0, tex);
  dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
  dev->SetRenderState(RenderState::SrcBlend, gfx::BlendSrcAlpha);
  dev->SetRenderState(RenderState::DestBlend, gfx::BlendInvSrcAlpha);
  dev->SetVertexShader(kScreenFvf);
  // Diffuse alpha 0xFF does not take part: alpha is the texture's (0x40).
  ScreenVertex v[4] = {{0, 0, 0, 1, 0xFF00FF00u, 0, 0}, {128, 0, 0, 1, 0xFF00FF00u, 1, 0},
                       {0, 128, 0, 1, 0xFF00FF00u, 0, 1}, {128, 128, 0, 1, 0xFF00FF00u, 1, 1}};
  ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, v, sizeof v[0]), gfx::kOk);
  End();
  std::uint32_t p = At(Read(), 64, 64);
  EXPECT_EQ(p & 0xFF00FF, 0u);
  // Green at alpha 0x40 over black gives 255 * 64/255 = 64, which is 0x40. Had the diffuse alpha
  // of 0xFF been used instead, green would read 0xFF.
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x40, 2);
  // Unbinding comes first so that the device's reference is gone and the release below can return
  // 0.
  dev->SetTexture(0, nullptr);
  EXPECT_EQ(tex->Release(), 0u);
}

TEST_F(Screen, DynamicBufferDiscardDoesNotDisturbEarlierDraws) {
  gfx::VertexBuffer* vb = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(4 * sizeof(ColorVertex), gfx::UsageDynamic | gfx::UsageWriteOnly,
                                    0, gfx::Pool::Default, &vb),
            gfx::kOk);
  Begin();
  Untextured();
  dev->SetVertexShader(kColorFvf);
  dev->SetStreamSource(0, vb, sizeof(ColorVertex));
  for (int i = 0; i < 2; ++i) {
    ColorVertex* v = nullptr;
    // Discard gives up the old contents, so all four vertices must be written again. The draw
    // already issued from this buffer must still see the earlier ones.
    ASSERT_EQ(vb->Lock(0, 0, &v, gfx::LockDiscard), gfx::kOk);
    // The first round covers x 10 to 29, the second 60 to 79.
    float x0 = 9.5f + 50 * i, x1 = x0 + 20;
    std::uint32_t c = i ? 0xFF00FF00u : 0xFFFF0000u;
    v[0] = {x0, 9.5f, 0, 1, c};
    v[1] = {x1, 9.5f, 0, 1, c};
    v[2] = {x0, 29.5f, 0, 1, c};
    v[3] = {x1, 29.5f, 0, 1, c};
    ASSERT_EQ(vb->Unlock(), gfx::kOk);
    ASSERT_EQ(dev->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2), gfx::kOk);
  }
  End();
  auto px = Read();
  // If the second fill reached the first draw, both draws would land on the right in green and
  // this pixel would stay black.
  EXPECT_EQ(At(px, 20, 20), 0xFF0000u);
  EXPECT_EQ(At(px, 70, 20), 0x00FF00u);
  dev->SetStreamSource(0, nullptr, 0);
  EXPECT_EQ(vb->Release(), 0u);
}

}  // namespace

namespace {

using namespace gfxtest;
using gfx::StageState;

// A 2x1 texture (red, blue) over a quad whose u runs 0..2: wrap repeats, clamp holds blue.
TEST_F(DeviceTest, AddressModesAndTheSingleLevelRule) {
  gfx::Texture* tex = MakeTexture(2, 1, {0xFFFF0000u, 0xFF0000FFu});
  ASSERT_NE(tex, nullptr);
  struct Case {
    std::uint32_t address;
    std::uint32_t mip;
    std::uint32_t beyondOne;  // u past 1: wrap gives red again, clamp holds blue
  } cases[] = {{gfx::TaddressWrap, gfx::TexfNone, 0xFF0000u},
               {gfx::TaddressClamp, gfx::TexfNone, 0x0000FFu},
               // A mipmapped filter on a one-level texture still samples that level.
               {gfx::TaddressWrap, gfx::TexfLinear, 0xFF0000u}};
  for (const auto& c : cases) {
    Begin();
    dev->SetTexture(0, tex);
    // The colour argument and the minifying and magnifying filters stay at their defaults; the
    // probes need the texture as the argument and point sampling, or red and blue would mix.
    dev->SetTextureStageState(0, StageState::ColorOp, gfx::TopSelectArg1);
    dev->SetTextureStageState(0, StageState::AddressU, c.address);
    dev->SetTextureStageState(0, StageState::MipFilter, c.mip);
    dev->SetVertexShader(kScreenFvf);
    // Here u = (x + 0.5) / 64, so pixel 10 has 0.16 (red half), pixel 40 has 0.63 (blue half) and
    // pixel 72 has 1.13, which wraps to 0.13 or clamps to the last texel.
    ScreenVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0},
                         {127.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 2, 0},
                         {-0.5f, 127.5f, 0, 1, 0xFFFFFFFFu, 0, 1},
                         {127.5f, 127.5f, 0, 1, 0xFFFFFFFFu, 2, 1}};
    ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, v, sizeof v[0]),
              gfx::kOk);
    End();
    auto px = Read();
    EXPECT_EQ(At(px, 10, 64), 0xFF0000u) << c.address << " " << c.mip;
    EXPECT_EQ(At(px, 40, 64), 0x0000FFu) << c.address << " " << c.mip;
    EXPECT_EQ(At(px, 72, 64), c.beyondOne) << c.address << " " << c.mip;
  }
  dev->SetTexture(0, nullptr);
  tex->Release();
}

}  // namespace

namespace {

using namespace gfxtest;

// Two quads in one managed buffer, red at x 10..29 and green at x 70..89; the six indices
// name the first, so a base vertex of 4 draws the second.
void TwoQuads(gfx::Device* dev, gfx::VertexBuffer** vb, gfx::IndexBuffer** ib) {
  // The assertions below leave only this function when they fail, so the caller has to check for a
  // fatal failure before using the buffers.
  ColorVertex quads[8];
  const float xs[2] = {9.5f, 69.5f};
  for (int q = 0; q < 2; ++q) {
    const float x0 = xs[q], x1 = x0 + 20;
    const std::uint32_t c = q ? 0xFF00FF00u : 0xFFFF0000u;
    quads[q * 4 + 0] = {x0, 9.5f, 0, 1, c};
    quads[q * 4 + 1] = {x1, 9.5f, 0, 1, c};
    quads[q * 4 + 2] = {x0, 29.5f, 0, 1, c};
    quads[q * 4 + 3] = {x1, 29.5f, 0, 1, c};
  }
  ASSERT_EQ(dev->CreateVertexBuffer(sizeof quads, gfx::UsageWriteOnly, kColorFvf,
                                    gfx::Pool::Managed, vb),
            gfx::kOk);
  // Twelve bytes hold the six 16-bit indices.
  ASSERT_EQ(dev->CreateIndexBuffer(12, gfx::UsageWriteOnly, gfx::Format::Index16,
                                   gfx::Pool::Managed, ib),
            gfx::kOk);
  void* p = nullptr;
  (*vb)->Lock(0, 0, &p, 0);
  std::memcpy(p, quads, sizeof quads);
  (*vb)->Unlock();
  // Corners 0 to 3 are top left, top right, bottom left and bottom right. Both triangles run
  // clockwise, so default culling keeps them.
  const std::uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
  (*ib)->Lock(0, 0, &p, 0);
  std::memcpy(p, idx, sizeof idx);
  (*ib)->Unlock();
}

// Once with GL's base-vertex path, once without it, as on drivers that lack it: the arrays
// then start at the base vertex.
TEST_F(DeviceTest, IndexedDrawsTakeTheBaseVertexAndFansAndLinesDraw) {
  gfx::VertexBuffer* vb = nullptr;
  gfx::IndexBuffer* ib = nullptr;
  ASSERT_NO_FATAL_FAILURE(TwoQuads(dev, &vb, &ib));
  for (const bool glBaseVertex : {true, false}) {
    SCOPED_TRACE(glBaseVertex ? "GL's base vertex" : "arrays from the base vertex");
    // The switch is never turned back on, so the round that uses GL's path has to come first.
    if (!glBaseVertex) static_cast<gfx::gl::GLDevice*>(dev)->UseGlBaseVertex(false);
    // The counter runs on across both rounds, so each round is measured by difference.
    const std::uint64_t trianglesBefore = dev->GetCounters().triangles;
    Begin();
    Untextured();
    dev->SetVertexShader(kColorFvf);
    dev->SetStreamSource(0, vb, sizeof(ColorVertex));
    // The base vertex is set together with the index buffer and added to each index: 0 to 3 become
    // vertices 4 to 7, the green quad.
    dev->SetIndices(ib, 4);
    ASSERT_EQ(dev->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 4, 0, 2), gfx::kOk);
    // The corners run round the quad, as a fan needs: its triangles are 0-1-2 and 0-2-3.
    ColorVertex fan[4] = {{9.5f, 49.5f, 0, 1, 0xFF0000FFu}, {29.5f, 49.5f, 0, 1, 0xFF0000FFu},
                          {29.5f, 69.5f, 0, 1, 0xFF0000FFu}, {9.5f, 69.5f, 0, 1, 0xFF0000FFu}};
    ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleFan, 2, fan, sizeof fan[0]), gfx::kOk);
    ColorVertex line[2] = {{10, 100, 0, 1, 0xFFFFFFFFu}, {100, 100, 0, 1, 0xFFFFFFFFu}};
    ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::LineList, 1, line, sizeof line[0]), gfx::kOk);
    End();
    auto px = Read();
    // The first quad's place must stay empty; red here would mean that the base vertex was
    // ignored.
    EXPECT_EQ(At(px, 20, 20), 0u);
    EXPECT_EQ(At(px, 80, 20), 0x00FF00u);
    EXPECT_EQ(At(px, 20, 60), 0x0000FFu);
    EXPECT_EQ(At(px, 50, 100), 0xFFFFFFu);
    // The rows above and below stay black, so the line is one pixel thick.
    EXPECT_EQ(At(px, 50, 99), 0u);
    EXPECT_EQ(At(px, 50, 101), 0u);
    // Two from the indexed draw and two from the fan; the line adds none.
    EXPECT_EQ(dev->GetCounters().triangles - trianglesBefore, 4u);
  }
  dev->SetStreamSource(0, nullptr, 0);
  dev->SetIndices(nullptr, 0);
  vb->Release();
  ib->Release();
}

}  // namespace
