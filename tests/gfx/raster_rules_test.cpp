// Texel storage and pixel coverage against Direct3D's rules, computed here for every pixel.
#include <cmath>
#include <cstring>
#include <string>

#include "fixture.h"
#include "platform/gfxx/gfxx.h"

namespace {

using namespace gfxtest;
using gfx::RenderState;
using gfx::StageState;

using Rules = DeviceTest;

// ---- 16-bit and 32-bit texture formats -----------------------------------------------------

struct Field {
  int shift, bits;  // bits 0: the format has no such field
};
// Describes one texel layout. The test uses the same row to pack the texels and to work out the
// colours expected back.
struct FormatCase {
  const char* name;
  gfx::Format format;
  std::uint32_t bytes;
  Field a, r, g, b;
  std::uint32_t unused;  // bits no field takes
};

// Direct3D shows an n-bit field v as round(v * 255 / (2^n - 1)); a missing alpha reads 255.
int Shown(std::uint32_t v, int bits) {
  if (bits == 0) return 255;
  // A 5-bit 16 shows as 16 * 255 / 31 = 131.6, rounded to 132; a 1-bit field shows as 0 or 255.
  return static_cast<int>(std::lround(v * 255.0 / ((1u << bits) - 1)));
}

// The 256 texels are enough for an 8-bit field to take each of its values once, and narrower
// fields repeat theirs. Each texel is drawn onto one pixel, so the pixel read back tells how the
// device expanded that texel.
TEST_F(Rules, EveryValueOfEveryTextureFieldShowsAsDirect3DExpandsIt) {
  const FormatCase cases[] = {
      {"R5G6B5", gfx::Format::R5G6B5, 2, {0, 0}, {11, 5}, {5, 6}, {0, 5}, 0},
      {"X1R5G5B5", gfx::Format::X1R5G5B5, 2, {0, 0}, {10, 5}, {5, 5}, {0, 5}, 0x8000u},
      {"A1R5G5B5", gfx::Format::A1R5G5B5, 2, {15, 1}, {10, 5}, {5, 5}, {0, 5}, 0},
      {"A4R4G4B4", gfx::Format::A4R4G4B4, 2, {12, 4}, {8, 4}, {4, 4}, {0, 4}, 0},
      {"X4R4G4B4", gfx::Format::X4R4G4B4, 2, {0, 0}, {8, 4}, {4, 4}, {0, 4}, 0xF000u},
      {"X8R8G8B8", gfx::Format::X8R8G8B8, 4, {0, 0}, {16, 8}, {8, 8}, {0, 8}, 0xFF000000u},
      {"A8R8G8B8", gfx::Format::A8R8G8B8, 4, {24, 8}, {16, 8}, {8, 8}, {0, 8}, 0},
  };
  // Texel i of a 128 x 2 texture holds i mod 2^n in each field (blue counts down), and the
  // unused bit of X formats is set on every other texel: it must not show.
  constexpr std::uint32_t kW = 128, kH = 2;
  // Texel 40 in a 5-bit field gives 40 & 31 = 8 counting up and 31 - 8 = 23 counting down. Running
  // blue the other way makes a red and blue swap visible. A missing field gives 0 and so adds
  // nothing to the packed texel.
  auto value = [](std::uint32_t i, const Field& f, bool down) -> std::uint32_t {
    if (f.bits == 0) return 0;
    const std::uint32_t max = (1u << f.bits) - 1;
    return down ? max - (i & max) : i & max;
  };
  for (const FormatCase& fc : cases) {
    SCOPED_TRACE(fc.name);
    gfx::Texture* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(kW, kH, 1, 0, fc.format, gfx::Pool::Managed, &tex), gfx::kOk);
    gfx::LockedRect lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), gfx::kOk);
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 0; x < kW; ++x) {
        const std::uint32_t i = y * kW + x;
        std::uint32_t t = value(i, fc.a, false) << fc.a.shift | value(i, fc.r, false) << fc.r.shift |
                          value(i, fc.g, false) << fc.g.shift | value(i, fc.b, true) << fc.b.shift;
        if (i & 1) t |= fc.unused;
        auto* row = static_cast<std::uint8_t*>(lr.bits) + static_cast<std::size_t>(y) * lr.pitch;
        std::memcpy(row + x * fc.bytes, &t, fc.bytes);  // little endian: the low bytes
      }
    ASSERT_EQ(tex->UnlockRect(0), gfx::kOk);

    Begin();
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, StageState::MinFilter, gfx::TexfPoint);
    dev->SetTextureStageState(0, StageState::MagFilter, gfx::TexfPoint);
    dev->SetTextureStageState(0, StageState::AlphaOp, gfx::TopSelectArg1);
    dev->SetTextureStageState(0, StageState::AlphaArg1, gfx::TaTexture);
    dev->SetTextureStageState(0, StageState::ColorOp, gfx::TopSelectArg1);
    ASSERT_EQ(dev->SetVertexShader(kScreenFvf), gfx::kOk);
    // Rows 10-11 show the colour, rows 20-21 the alpha replicated.
    for (int pass = 0; pass < 2; ++pass) {
      // Alpha is checked through the colour channels: the replicate modifier copies the texture's
      // alpha into red, green and blue, and the second pass is then read from the low byte.
      dev->SetTextureStageState(0, StageState::ColorArg1,
                                gfx::TaTexture | (pass ? gfx::TaAlphaReplicate : 0));
      // The edges 9.5 and 11.5 enclose the centres of rows 10 and 11 only, one row of pixels per
      // row of texels.
      const float top = pass ? 19.5f : 9.5f, bottom = top + kH;
      ScreenVertex q[4] = {{-0.5f, top, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                           {kW - 0.5f, top, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                           {-0.5f, bottom, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                           {kW - 0.5f, bottom, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
      ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, q, sizeof q[0]),
                gfx::kOk);
    }
    End();
    // Unbinding drops the device's hold on the texture, so the Release below can reach zero.
    dev->SetTexture(0, nullptr);
    EXPECT_EQ(tex->Release(), 0u);

    const auto px = Read();
    int bad = 0;
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 0; x < kW; ++x) {
        const std::uint32_t i = y * kW + x;
        // Kept in the order red, green, blue, alpha, which the "RGBA" index in the failure message
        // relies on.
        const int want[4] = {Shown(value(i, fc.r, false), fc.r.bits),
                             Shown(value(i, fc.g, false), fc.g.bits),
                             Shown(value(i, fc.b, true), fc.b.bits),
                             Shown(value(i, fc.a, false), fc.a.bits)};
        const std::uint32_t colour = At(px, static_cast<int>(x), static_cast<int>(10 + y));
        const std::uint32_t alpha = At(px, static_cast<int>(x), static_cast<int>(20 + y));
        const int got[4] = {static_cast<int>(colour >> 16 & 0xFF),
                            static_cast<int>(colour >> 8 & 0xFF), static_cast<int>(colour & 0xFF),
                            static_cast<int>(alpha & 0xFF)};
        // One step of difference is accepted, since hardware may expand by repeating bits: a 5-bit
        // 3 becomes 24 that way, while exact rounding of 24.7 gives 25.
        for (int c = 0; c < 4; ++c)
          if (std::abs(got[c] - want[c]) > 1 && ++bad <= 4)
            ADD_FAILURE() << "texel " << i << " channel " << "RGBA"[c] << ": " << got[c]
                          << " instead of " << want[c];
      }
    EXPECT_EQ(bad, 0);
  }
}

// ---- the top-left fill rule ------------------------------------------------------------------

// A rectangle in pixel coordinates (centres on whole numbers).
struct Rect {
  float x0, y0, x1, y1;
};

// Direct3D covers a pixel whose centre is inside; a centre on the left or top edge is inside,
// one on the right or bottom edge is not.
bool Covers(const Rect& r, int x, int y) {
  const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  // With x0 = 10 and x1 = 30 the columns are 10 to 29. Move both edges right by 1/256 and they
  // become 11 to 30.
  return r.x0 <= fx && fx < r.x1 && r.y0 <= fy && fy < r.y1;
}

// PreTransformed hands over window coordinates as they are; the other two start from the same
// numbers and reach the window through Check's projection matrix.
enum class Path { PreTransformed, FixedFunction, VertexShader };

class FillRule : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    const std::uint32_t decl[] = {gfx::DeclStream(0), gfx::DeclReg(0, gfx::DeclFloat3),
                                  gfx::DeclEnd()};
    MakeShader("vs.1.1\nm4x4 oPos, v0, c0\nmov oD0, c4\n", decl, &shader_);
  }
  void TearDown() override {
    if (dev) {
      dev->SetVertexShader(gfx::FvfXyz);
      dev->DeleteVertexShader(shader_);
    }
    DeviceTest::TearDown();
  }

  // Draws each rectangle as a two-triangle strip in the viewport, adding 0x40 to every pixel
  // each time it is drawn, and compares every pixel with the rule.
  void Check(Path path, const gfx::Viewport& vp, const std::vector<Rect>& rects,
             const std::string& what) {
    SCOPED_TRACE(what);
    gfx::Viewport full{0, 0, kWidth, kHeight, 0, 1};
    // Direct3D clears only inside the current viewport, so the full one is set before Begin and
    // the tested one after it. Otherwise pixels outside a small viewport could keep sums from the
    // check before.
    ASSERT_EQ(dev->SetViewport(&full), gfx::kOk);
    Begin();
    ASSERT_EQ(dev->SetViewport(&vp), gfx::kOk);
    Untextured();
    dev->SetRenderState(RenderState::Lighting, 0);
    dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev->SetRenderState(RenderState::SrcBlend, gfx::BlendOne);
    dev->SetRenderState(RenderState::DestBlend, gfx::BlendOne);
    // With both blend factors at one, every hit adds 0x40 per channel. A missed pixel stays 0 and
    // one hit twice, such as on the diagonal both triangles share, reads 0x808080, so gaps and
    // double hits both show.
    constexpr std::uint32_t kAdd = 0xFF404040u;
    // Pixel coordinates to clip space for this viewport, as a row-vector matrix.
    gfx::Matrix proj = Identity();
    const auto W = static_cast<float>(vp.width), H = static_cast<float>(vp.height);
    // Gives clip x = 2 * (x - vp.x) / W - 1. In the viewport at 16 with width 64, x = 16 becomes
    // -1 and x = 80 becomes 1. No half pixel is added, because Direct3D's pixel centres are whole
    // numbers.
    proj._11 = 2 / W;
    proj._41 = -2 * static_cast<float>(vp.x) / W - 1;
    // Negative because clip space points up while rows count down: the viewport's top row maps to
    // +1.
    proj._22 = -2 / H;
    proj._42 = 2 * static_cast<float>(vp.y) / H + 1;
    const gfx::Matrix id = Identity();
    dev->SetTransform(gfx::TransformType::World, &id);
    dev->SetTransform(gfx::TransformType::View, &id);
    dev->SetTransform(gfx::TransformType::Projection, &proj);
    if (path == Path::VertexShader) {
      gfx::Matrix t;
      // m4x4 takes the dot product of the position with each constant register, so each register
      // must hold a column of the row-vector matrix; hence the transpose.
      gfxx::MatrixTranspose(&t, &proj);
      // 0.25 * 255 = 63.75 rounds to 0x40, the same step that kAdd gives the other two paths.
      const float add[4] = {0.25f, 0.25f, 0.25f, 1};
      ASSERT_EQ(dev->SetVertexShaderConstant(0, &t, 4), gfx::kOk);
      ASSERT_EQ(dev->SetVertexShaderConstant(4, add, 1), gfx::kOk);
      ASSERT_EQ(dev->SetVertexShader(shader_), gfx::kOk);
    }
    for (const Rect& r : rects) {
      if (path == Path::PreTransformed) {
        Quad(r.x0, r.y0, r.x1, r.y1, kAdd);
        continue;
      }
      struct V {
        float x, y, z;
        std::uint32_t color;
      } v[4] = {{r.x0, r.y0, 0.5f, kAdd}, {r.x1, r.y0, 0.5f, kAdd}, {r.x0, r.y1, 0.5f, kAdd},
                {r.x1, r.y1, 0.5f, kAdd}};
      // The vertex format goes through the same call that selects a shader, so it must not be set
      // on the shader path, where it would replace shader_.
      if (path == Path::FixedFunction) {
        ASSERT_EQ(dev->SetVertexShader(gfx::FvfXyz | gfx::FvfDiffuse), gfx::kOk);
      }
      ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, v, sizeof v[0]),
                gfx::kOk);
    }
    End();
    dev->SetRenderState(RenderState::AlphaBlendEnable, 0);
    const auto px = Read();
    int bad = 0;
    for (int y = 0; y < static_cast<int>(kHeight); ++y)
      for (int x = 0; x < static_cast<int>(kWidth); ++x) {
        // The viewport is expected to cut all three paths, pre-transformed vertices included.
        const bool inViewport = x >= static_cast<int>(vp.x) &&
                                x < static_cast<int>(vp.x + vp.width) &&
                                y >= static_cast<int>(vp.y) && y < static_cast<int>(vp.y + vp.height);
        std::uint32_t want = 0;
        for (const Rect& r : rects)
          if (inViewport && Covers(r, x, y)) want += 0x404040u;
        const std::uint32_t got = At(px, x, y);
        if (got != want && ++bad <= 4)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " instead of "
                        << want;
      }
    EXPECT_EQ(bad, 0);
  }

  std::uint32_t shader_ = 0;
};

// Three paths, two viewports and ten offsets make 60 checks. At offset 0.5 the second rectangle
// spans 40.5 to 89.5 by 49.5 to 100.5, which is columns 41 to 89 and rows 50 to 100; the small
// viewport then cuts it after column 79 and row 95.
TEST_F(FillRule, EdgesNearPixelCentresOnEveryPathAndTheSharedDiagonalOnce) {
  // Steps as small as 1/256 on both sides of a centre show whether the edge position survives:
  // rounding 10 + 1/256 down to 10 would wrongly take in column 10.
  const float offsets[] = {0,          0.5f,        1.0f / 256, -1.0f / 256, 1.0f / 128,
                           -1.0f / 128, 1.0f / 64, -1.0f / 64, 0.25f,       -0.25f};
  const gfx::Viewport viewports[] = {{0, 0, kWidth, kHeight, 0, 1}, {16, 32, 64, 64, 0, 1}};
  const std::pair<Path, const char*> paths[] = {{Path::PreTransformed, "pre-transformed"},
                                                {Path::FixedFunction, "fixed function"},
                                                {Path::VertexShader, "vertex shader"}};
  for (const auto& [path, name] : paths)
    for (const gfx::Viewport& vp : viewports)
      for (float d : offsets) {
        // Square corners on whole numbers put the strip's diagonal through pixel centres; the
        // second rectangle moves its edges both ways and crosses the small viewport's edges.
        const std::vector<Rect> rects = {{10 + d, 20 + d, 30 + d, 40 + d},
                                         {40 + d, 50 - d, 90 - d, 100 + d}};
        Check(path, vp, rects,
              std::string(name) + " viewport x " + std::to_string(vp.x) + " offset " +
                  std::to_string(d));
      }
}

}  // namespace
