// Fog and point and spot lights against Direct3D's formulas, computed here.
#include <algorithm>
#include <cmath>
#include <string>

#include "fixture.h"
#include "platform/gfxx/gfxx.h"

namespace {

using namespace gfxtest;
using gfx::RenderState;

int Channel(std::uint32_t c, int shift) { return static_cast<int>(c >> shift & 0xFF); }

// What fog factor f leaves of a colour channel c over the fog colour's channel g.
int Fogged(int c, int g, float f) { return static_cast<int>(std::lround(f * c + (1 - f) * g)); }

using Fog = DeviceTest;

TEST_F(Fog, PreTransformedVerticesTakeTheFactorFromTheSpecularAlpha) {
  struct V {
    float x, y, z, rhw;
    std::uint32_t diffuse, specular;
  };
  const std::uint32_t alphas[] = {0x00, 0x40, 0xA0, 0xFF};
  Begin();
  Untextured();
  dev->SetRenderState(RenderState::FogEnable, 1);
  dev->SetRenderState(RenderState::FogColor, 0xFF2080u);
  ASSERT_EQ(dev->SetVertexShader(gfx::FvfXyzRhw | gfx::FvfDiffuse | gfx::FvfSpecular), gfx::kOk);
  for (int k = 0; k < 4; ++k) {
    const float x0 = 10.0f + 28 * static_cast<float>(k), x1 = x0 + 20;
    const std::uint32_t s = alphas[k] << 24 | 0x102030u;  // specular colour off: not added
    V q[4] = {{x0, 10, 0.5f, 1, 0xFF0040FFu, s}, {x1, 10, 0.5f, 1, 0xFF0040FFu, s},
              {x0, 30, 0.5f, 1, 0xFF0040FFu, s}, {x1, 30, 0.5f, 1, 0xFF0040FFu, s}};
    ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, q, sizeof q[0]), gfx::kOk);
  }
  End();
  const auto px = Read();
  for (int k = 0; k < 4; ++k) {
    const float f = static_cast<float>(alphas[k]) / 255;
    const std::uint32_t got = At(px, 20 + 28 * k, 20);
    SCOPED_TRACE("specular alpha " + std::to_string(alphas[k]));
    EXPECT_NEAR(Channel(got, 16), Fogged(0x00, 0xFF, f), 2);
    EXPECT_NEAR(Channel(got, 8), Fogged(0x40, 0x20, f), 2);
    EXPECT_NEAR(Channel(got, 0), Fogged(0xFF, 0x80, f), 2);
  }
}

TEST_F(Fog, TableFogUnderAVertexShaderMeasuresThePositionsW) {
  // The second shader writes a fog factor of its own (0, all fog): table fog overrides it.
  const std::string sources[2] = {"vs.1.1\nm4x4 oPos, v0, c0\nmov oD0, c4\n",
                                  "vs.1.1\nm4x4 oPos, v0, c0\nmov oD0, c4\nmov oFog, c5.x\n"};
  const std::uint32_t decl[] = {gfx::DeclStream(0), gfx::DeclReg(0, gfx::DeclFloat3),
                                gfx::DeclEnd()};
  std::uint32_t shaders[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    gfxx::Buffer* code = nullptr;
    ASSERT_EQ(gfxx::AssembleVertexShader(sources[k].data(), sources[k].size(), 0, nullptr, &code,
                                         nullptr),
              gfx::kOk);
    ASSERT_EQ(dev->CreateVertexShader(
                  decl, static_cast<const std::uint32_t*>(code->GetBufferPointer()), &shaders[k], 0),
              gfx::kOk);
    code->Release();
  }
  // The eye at the origin looking down +z: w is the eye depth.
  gfx::Matrix proj, t;
  gfxx::MatrixPerspectiveFovLH(&proj, 3.14159265f / 2, 1.0f, 0.5f, 100.0f);
  gfxx::MatrixTranspose(&t, &proj);
  struct Case {
    gfx::FogMode mode;
    float depth;
  };
  const Case cases[] = {{gfx::FogLinear, 2}, {gfx::FogLinear, 6}, {gfx::FogLinear, 12},
                        {gfx::FogExp, 3}, {gfx::FogExp2, 4}};
  constexpr float kStart = 1, kEnd = 10, kDensity = 0.15f;
  for (std::uint32_t shader : shaders)
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " depth " + std::to_string(c.depth));
    Begin();
    Untextured();
    dev->SetRenderState(RenderState::FogEnable, 1);
    dev->SetRenderState(RenderState::FogColor, 0x00FF00u);
    dev->SetRenderState(RenderState::FogTableMode, c.mode);
    dev->SetRenderState(RenderState::FogStart, gfx::FloatBits(kStart));
    dev->SetRenderState(RenderState::FogEnd, gfx::FloatBits(kEnd));
    dev->SetRenderState(RenderState::FogDensity, gfx::FloatBits(kDensity));
    const float colour[4] = {1, 0, 0.5f, 1}, ownFog[4] = {0, 0, 0, 0};
    ASSERT_EQ(dev->SetVertexShaderConstant(0, &t, 4), gfx::kOk);
    ASSERT_EQ(dev->SetVertexShaderConstant(4, colour, 1), gfx::kOk);
    ASSERT_EQ(dev->SetVertexShaderConstant(5, ownFog, 1), gfx::kOk);
    ASSERT_EQ(dev->SetVertexShader(shader), gfx::kOk);
    const float h = c.depth * 0.5f;  // covers the middle half of the screen
    const float quad[12] = {-h, h, c.depth, h, h, c.depth, -h, -h, c.depth, h, -h, c.depth};
    ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad, 12), gfx::kOk);
    End();
    float f = 0;
    if (c.mode == gfx::FogLinear) f = std::clamp((kEnd - c.depth) / (kEnd - kStart), 0.0f, 1.0f);
    if (c.mode == gfx::FogExp) f = std::exp(-kDensity * c.depth);
    if (c.mode == gfx::FogExp2) f = std::exp(-(kDensity * c.depth) * (kDensity * c.depth));
    const std::uint32_t got = At(Read(), 64, 64);
    EXPECT_NEAR(Channel(got, 16), Fogged(0xFF, 0x00, f), 3);
    EXPECT_NEAR(Channel(got, 8), Fogged(0x00, 0xFF, f), 3);
    EXPECT_NEAR(Channel(got, 0), Fogged(0x80, 0x00, f), 3);
  }
  dev->SetRenderState(RenderState::FogEnable, 0);
  ASSERT_EQ(dev->SetVertexShader(gfx::FvfXyz), gfx::kOk);
  for (std::uint32_t shader : shaders) EXPECT_EQ(dev->DeleteVertexShader(shader), gfx::kOk);
}

}  // namespace
