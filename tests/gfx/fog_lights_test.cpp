// Fog and point and spot lights against Direct3D's formulas, computed here.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/gfxx/gfxx.h"

namespace {

using namespace gfxtest;
using gfx::RenderState;

// Shift 16 takes red, 8 green and 0 blue: from 0xFF2080 they give 255, 32 and 128. The shift binds
// tighter than the mask, so no brackets are needed.
int Channel(std::uint32_t c, int shift) { return static_cast<int>(c >> shift & 0xFF); }

// What fog factor f leaves of a colour channel c over the fog colour's channel g.
int Fogged(int c, int g, float f) { return static_cast<int>(std::lround(f * c + (1 - f) * g)); }

using Fog = DeviceTest;

// Two triangles a cell over a (cells + 1)-square grid of vertices, row by row.
std::vector<std::uint16_t> GridIndices(int cells) {
  // With 32 cells a row has 33 vertices, so the first cell has a = 0 and b = 33 and gives
  // triangles (0, 1, 33) and (1, 34, 33). Indices are 16 bits wide, which limits cells to 255: 256
  // * 256 vertices.
  std::vector<std::uint16_t> idx;
  for (int j = 0; j < cells; ++j)
    for (int k = 0; k < cells; ++k) {
      const auto a = static_cast<std::uint16_t>(j * (cells + 1) + k);
      const auto b = static_cast<std::uint16_t>(a + cells + 1);
      for (std::uint16_t i : {a, static_cast<std::uint16_t>(a + 1), b,
                              static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(b + 1), b})
        idx.push_back(i);
    }
  return idx;
}

// Four quads differ only in specular alpha, from full fog at 0 to none at 0xFF, so each pixel read
// shows the blend for one factor.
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
    // The quads start at x = 10, 38, 66 and 94 and are 20 pixels wide, so the last ends at 114,
    // inside the 128-pixel target. The reads at 20 + 28 * k fall in their middles, away from the
    // edges.
    const float x0 = 10.0f + 28 * static_cast<float>(k), x1 = x0 + 20;
    const std::uint32_t s = alphas[k] << 24 | 0x102030u;  // specular colour off: not added
    V q[4] = {{x0, 10, 0.5f, 1, 0xFF0040FFu, s}, {x1, 10, 0.5f, 1, 0xFF0040FFu, s},
              {x0, 30, 0.5f, 1, 0xFF0040FFu, s}, {x1, 30, 0.5f, 1, 0xFF0040FFu, s}};
    ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, q, sizeof q[0]), gfx::kOk);
  }
  End();
  const auto px = Read();
  for (int k = 0; k < 4; ++k) {
    // Alpha 0x40 gives f = 64 / 255, about 0.25. Red is then 191 (all from the fog), green 40
    // (between 64 and 32) and blue 160 (between 255 and 128).
    const float f = static_cast<float>(alphas[k]) / 255;
    const std::uint32_t got = At(px, 20 + 28 * k, 20);
    SCOPED_TRACE("specular alpha " + std::to_string(alphas[k]));
    EXPECT_NEAR(Channel(got, 16), Fogged(0x00, 0xFF, f), 2);
    EXPECT_NEAR(Channel(got, 8), Fogged(0x40, 0x20, f), 2);
    EXPECT_NEAR(Channel(got, 0), Fogged(0xFF, 0x80, f), 2);
  }
}

// Each shader draws a quad at a known eye depth, and the colour read back must match the fog
// formula for that depth. Red and green run opposite ways, so a wrong factor shows in both.
TEST_F(Fog, TableFogUnderAVertexShaderMeasuresThePositionsW) {
  // The second shader writes a fog factor of its own (0, all fog): table fog overrides it.
  const std::string sources[2] = {"vs.1.1\nm4x4 oPos, v0, c0\nmov oD0, c4\n",
                                  "vs.1.1\nm4x4 oPos, v0, c0\nmov oD0, c4\nmov oFog, c5.x\n"};
  // One stream with three floats in v0, which is why the draw below passes a stride of 12 bytes.
  const std::uint32_t decl[] = {gfx::DeclStream(0), gfx::DeclReg(0, gfx::DeclFloat3),
                                gfx::DeclEnd()};
  std::uint32_t shaders[2] = {0, 0};
  // An ASSERT inside MakeShader leaves only that helper. The wrapper ends the test as well, so
  // that no draw goes on with a handle that was never filled.
  for (int k = 0; k < 2; ++k) ASSERT_NO_FATAL_FAILURE(MakeShader(sources[k], decl, &shaders[k]));
  // The eye at the origin looking down +z: w is the eye depth.
  gfx::Matrix proj, t;
  gfxx::MatrixPerspectiveFovLH(&proj, 3.14159265f / 2, 1.0f, 0.5f, 100.0f);
  // m4x4 takes the dot product of v0 with each of c0 to c3, while the matrix is laid out for row
  // vectors. Transposing puts each column in one register; without it w would not be the depth.
  gfxx::MatrixTranspose(&t, &proj);
  struct Case {
    gfx::FogMode mode;
    float depth;
  };
  // The expected factors are about 0.89, 0.44 and 0 for linear fog (depth 12 lies past the end and
  // is clamped), 0.64 for exp and 0.70 for exp2.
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
    // Render states are 32-bit integers, so a float travels as its bit pattern; a plain conversion
    // would turn 0.15 into 0.
    dev->SetRenderState(RenderState::FogStart, gfx::FloatBits(kStart));
    dev->SetRenderState(RenderState::FogEnd, gfx::FloatBits(kEnd));
    dev->SetRenderState(RenderState::FogDensity, gfx::FloatBits(kDensity));
    const float colour[4] = {1, 0, 0.5f, 1}, ownFog[4] = {0, 0, 0, 0};
    ASSERT_EQ(dev->SetVertexShaderConstant(0, &t, 4), gfx::kOk);
    ASSERT_EQ(dev->SetVertexShaderConstant(4, colour, 1), gfx::kOk);
    ASSERT_EQ(dev->SetVertexShaderConstant(5, ownFog, 1), gfx::kOk);
    ASSERT_EQ(dev->SetVertexShader(shader), gfx::kOk);
    // A 90 degree field of view scales x and y by 1, so x / w is h / depth = 0.5 at any depth. At
    // depth 6, h is 3 and the right edge lands on pixel 64 + 32 = 96, with the pixel read at 64
    // well inside.
    const float h = c.depth * 0.5f;  // covers the middle half of the screen
    const float quad[12] = {-h, h, c.depth, h, h, c.depth, -h, -h, c.depth, h, -h, c.depth};
    ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad, 12), gfx::kOk);
    End();
    float f = 0;
    if (c.mode == gfx::FogLinear) f = std::clamp((kEnd - c.depth) / (kEnd - kStart), 0.0f, 1.0f);
    if (c.mode == gfx::FogExp) f = std::exp(-kDensity * c.depth);
    if (c.mode == gfx::FogExp2) f = std::exp(-(kDensity * c.depth) * (kDensity * c.depth));
    // Linear fog at depth 6 has f = 4 / 9, so about 113 red, 142 green and 57 blue are expected.
    const std::uint32_t got = At(Read(), 64, 64);
    EXPECT_NEAR(Channel(got, 16), Fogged(0xFF, 0x00, f), 3);
    EXPECT_NEAR(Channel(got, 8), Fogged(0x00, 0xFF, f), 3);
    EXPECT_NEAR(Channel(got, 0), Fogged(0x80, 0x00, f), 3);
  }
  dev->SetRenderState(RenderState::FogEnable, 0);
  // A plain vertex format replaces the current shader first, so neither handle is in use when it
  // is deleted.
  ASSERT_EQ(dev->SetVertexShader(gfx::FvfXyz), gfx::kOk);
  for (std::uint32_t shader : shaders) EXPECT_EQ(dev->DeleteVertexShader(shader), gfx::kOk);
}

// ---- point and spot lights ---------------------------------------------------------------

struct LightCase {
  const char* name;
  gfx::LightType type;
  // Unclamped reads no position for a directional light and no direction for a point light, so the
  // cases leave those as {}.
  gfx::Vector3 position, direction;
  // a0, a1 and a2 are the constant, linear and quadratic attenuation terms. theta and phi are the
  // full inner and outer cone angles in radians; Unclamped halves them.
  float range, a0, a1, a2, theta, phi, falloff;
};

// The same light goes to the device and to the expected sum in CountBad, so the picture and the
// formula can't drift apart in their inputs.
gfx::Light MakeLight(const LightCase& c, gfx::ColorValue diffuse, gfx::ColorValue ambient) {
  gfx::Light l;
  l.type = c.type;
  l.diffuse = diffuse;
  l.ambient = ambient;
  l.position = c.position;
  l.direction = c.direction;
  l.range = c.range;
  l.attenuation0 = c.a0;
  l.attenuation1 = c.a1;
  l.attenuation2 = c.a2;
  l.theta = c.theta;
  l.phi = c.phi;
  l.falloff = c.falloff;
  return l;
}

// Direct3D's light at a vertex of a surface facing -z: ambient and diffuse, each scaled by
// the attenuation (none past the range) and the spot factor; a directional light has
// neither. Not clamped: the lights of a draw add up first.
gfx::ColorValue Unclamped(const gfx::Light& l, gfx::Vector3 p) {
  float ndl, factor = 1.0f;
  if (l.type == gfx::LightDirectional) {
    const gfx::Vector3& d = l.direction;
    // The normal is (0, 0, -1) and the way to the light is -d, so their dot product is d.z over
    // the length. Direction (0.3, -0.2, 1) gives 1 / 1.063, about 0.94.
    ndl = std::max(0.0f, d.z / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
  } else {
    // v runs from the vertex to the light. A light in front of the surface has the smaller z,
    // which makes v.z negative and ndl positive; one behind it gives 0, leaving ambient only.
    const gfx::Vector3 v{l.position.x - p.x, l.position.y - p.y, l.position.z - p.z};
    const float d = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    ndl = std::max(0.0f, -v.z / d);
    // With factors 0.4, 0.15 and 0.03, a distance of 3 gives 1 / (0.4 + 0.45 + 0.27), about 0.89.
    factor = d > l.range ? 0.0f : 1.0f / (l.attenuation0 + l.attenuation1 * d + l.attenuation2 * d * d);
    if (l.type == gfx::LightSpot) {
      const gfx::Vector3& s = l.direction;
      const float dl = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
      // rho is the cosine between the spot's axis and the ray from the light to the vertex. The
      // minus is needed because v points the other way.
      const float rho = -(v.x * s.x + v.y * s.y + v.z * s.z) / (d * dl);
      const float inner = std::cos(l.theta / 2), outer = std::cos(l.phi / 2);
      // Cosines fall as angles grow, so inner is at least outer. When theta equals phi the first
      // two branches cover every rho, and the division by inner - outer = 0 is never reached.
      // Halfway between the cosines, a falloff of 3 leaves 0.125.
      factor *= rho > inner    ? 1.0f
                : rho <= outer ? 0.0f
                               : std::pow((rho - outer) / (inner - outer), l.falloff);
    }
  }
  // Ambient is scaled by factor but not by ndl, so it fades with distance and cone yet ignores the
  // angle of the surface.
  return {factor * (l.ambient.r + ndl * l.diffuse.r), factor * (l.ambient.g + ndl * l.diffuse.g),
          factor * (l.ambient.b + ndl * l.diffuse.b), 1};
}

// A white grid on the plane z = 5 facing the eye at the origin, vertices every 4 pixels on
// pixel centres (orthographic, 16 units across the 128 pixels), lit by the lights enabled.
class Lights : public DeviceTest {
 protected:
  // Position then normal, as FvfXyz | FvfNormal lays them out; sizeof(V) is the stride of the
  // draw.
  struct V {
    float x, y, z, nx, ny, nz;
  };
  static constexpr int kCells = 32;

  void SetUp() override {
    DeviceTest::SetUp();
    // Vertices are stored row by row from the top, the order GridIndices and CountBad count on:
    // (j, k) is at j * 33 + k. For k = 10, x is -3, which projects to pixel 64 - 3 * 8 = 40 = 4 *
    // k.
    for (int j = 0; j <= kCells; ++j)
      for (int k = 0; k <= kCells; ++k) grid_.push_back({-8 + 0.5f * k, 8 - 0.5f * j, 5, 0, 0, -1});
    idx_ = GridIndices(kCells);
  }

  // The caller sets and enables its lights beforehand; everything else that affects the lit colour
  // is fixed here, so the picture depends on the lights alone.
  std::vector<std::uint32_t> DrawGrid() {
    gfx::Matrix proj{};
    proj._11 = proj._22 = 1.0f / 8;
    // The plane at z = 5 gets depth 0.05, inside the 0 to 1 range, and _44 = 1 keeps w at 1, so
    // there is no perspective.
    proj._33 = 1.0f / 100;
    proj._44 = 1;
    // White in both terms makes a vertex's colour equal to the light that reaches it, which is
    // what Unclamped returns.
    gfx::Material white;
    white.diffuse = white.ambient = {1, 1, 1, 1};
    Begin();
    Untextured();
    const gfx::Matrix id = Identity();
    dev->SetTransform(gfx::TransformType::World, &id);
    dev->SetTransform(gfx::TransformType::View, &id);
    dev->SetTransform(gfx::TransformType::Projection, &proj);
    dev->SetRenderState(RenderState::Lighting, 1);
    // Scene ambient would add light that the expected sum doesn't contain.
    dev->SetRenderState(RenderState::Ambient, 0);
    dev->SetRenderState(RenderState::CullMode, gfx::CullNone);
    EXPECT_EQ(dev->SetMaterial(&white), gfx::kOk);
    EXPECT_EQ(dev->SetVertexShader(gfx::FvfXyz | gfx::FvfNormal), gfx::kOk);
    EXPECT_EQ(dev->DrawIndexedPrimitiveUP(gfx::PrimitiveType::TriangleList, 0,
                                          static_cast<std::uint32_t>(grid_.size()),
                                          static_cast<std::uint32_t>(idx_.size() / 3), idx_.data(),
                                          gfx::Format::Index16, grid_.data(), sizeof(V)),
              gfx::kOk);
    End();
    dev->SetRenderState(RenderState::Lighting, 0);
    return Read();
  }

  // The inner vertices that differ from the sum of the lights, clamped, by more than 2 of 255;
  // *lit counts those the lights reach.
  int CountBad(const std::vector<std::uint32_t>& px, const std::vector<gfx::Light>& lights, int* lit) {
    // Mismatches are counted per channel, so one vertex can add up to three.
    int bad = 0;
    *lit = 0;
    // The border is left out: the last row and column would fall on pixel 4 * 32 = 128, outside
    // the image, and the first lie on its edge.
    for (int j = 1; j < kCells; ++j)
      for (int k = 1; k < kCells; ++k) {
        const V& v = grid_[static_cast<std::size_t>(j * (kCells + 1) + k)];
        gfx::ColorValue want{0, 0, 0, 1};
        for (const gfx::Light& l : lights) {
          const gfx::ColorValue c = Unclamped(l, {v.x, v.y, v.z});
          want.r += c.r;
          want.g += c.g;
          want.b += c.b;
        }
        // Each vertex sits on a pixel centre, so this pixel shows the vertex's own colour and
        // interpolation between vertices plays no part.
        const std::uint32_t got = At(px, 4 * k, 4 * j);
        // Clamping waits until the lights are summed: two lights of 0.7 make 1.0 here. The lit
        // count looks at red alone, which works because each light in these tests has some red.
        const float channels[3][2] = {{std::min(1.0f, want.r), static_cast<float>(Channel(got, 16))},
                                      {std::min(1.0f, want.g), static_cast<float>(Channel(got, 8))},
                                      {std::min(1.0f, want.b), static_cast<float>(Channel(got, 0))}};
        *lit += want.r > 0;
        // Only the first four mismatches are printed, but all are counted; && keeps bad from
        // growing on channels that match.
        for (const auto& ch : channels)
          if (std::fabs(ch[0] * 255 - ch[1]) > 2 && ++bad <= 4)
            ADD_FAILURE() << "vertex " << v.x << "," << v.y << ": " << ch[1] << " instead of "
                          << ch[0] * 255;
      }
    return bad;
  }

  std::vector<V> grid_;
  std::vector<std::uint16_t> idx_;
};

TEST_F(Lights, PointAndSpotLightsFollowRangeAttenuationAndCone) {
  // Each case isolates one part of the formula. The first light is 2 units in front of the plane
  // with range 6, so it reaches about 5.7 units across it and the grid has vertices on both sides
  // of the cut-off. The last has equal cone angles, so no soft rim.
  const LightCase cases[] = {
      {"point within its range", gfx::LightPoint, {1, -2, 3}, {}, 6, 1, 0, 0, 0, 0, 0},
      {"point, three factors", gfx::LightPoint, {-2, 1, 2}, {}, 100, 0.4f, 0.15f, 0.03f, 0, 0, 0},
      {"spot, falloff 1", gfx::LightSpot, {0, 0, 0}, {0.2f, -0.1f, 1}, 100, 1, 0, 0, 0.4f, 1.2f, 1},
      {"spot, falloff 3, range", gfx::LightSpot, {1, 1, 1}, {-0.1f, 0, 1}, 6.5f, 0.5f, 0.05f, 0, 0.3f,
       0.9f, 3},
      {"spot, hard edge", gfx::LightSpot, {0, 0, 1}, {0, 0, 1}, 100, 1, 0, 0, 0.8f, 0.8f, 1},
  };
  for (const LightCase& c : cases) {
    SCOPED_TRACE(c.name);
    const gfx::Light l = MakeLight(c, {0.9f, 0.6f, 0.3f, 1}, {0.1f, 0.1f, 0.1f, 1});
    ASSERT_EQ(dev->SetLight(0, &l), gfx::kOk);
    ASSERT_EQ(dev->LightEnable(0, true), gfx::kOk);
    int lit = 0;
    EXPECT_EQ(CountBad(DrawGrid(), {l}, &lit), 0);
    // An all-black picture would match a light that reaches nothing, so the case must also light
    // more than 20 vertices.
    EXPECT_GT(lit, 20);
    dev->LightEnable(0, false);
  }
}

// Lights of every type in one draw, in slots apart, each its own colour: they add up. With
// one of them switched off, the others move up in the driver's light list and their range
// and cone go with them.
TEST_F(Lights, LightsOfEachTypeInOneDrawAddUpAndKeepTheirOwnRangeAndCone) {
  // Indices 0, 2 and 5 leave gaps, so a slot number can't stand in for a position among the
  // enabled lights.
  struct Slot {
    std::uint32_t index;
    LightCase light;
    gfx::ColorValue diffuse, ambient;
  } slots[] = {
      {0, {"directional", gfx::LightDirectional, {}, {0.3f, -0.2f, 1}, 0, 0, 0, 0, 0, 0, 0},
       {0.25f, 0.1f, 0.05f, 1}, {0.02f, 0.02f, 0.05f, 1}},
      {2, {"point", gfx::LightPoint, {1, -2, 3}, {}, 6, 1, 0.1f, 0, 0, 0, 0}, {0.1f, 0.5f, 0.1f, 1},
       {0.05f, 0.02f, 0.02f, 1}},
      {5, {"spot", gfx::LightSpot, {-1, 1, 0}, {0.1f, -0.2f, 1}, 7.5f, 1, 0, 0.01f, 0.5f, 1.1f, 2},
       {0.2f, 0.05f, 0.6f, 1}, {0.03f, 0.05f, 0.02f, 1}},
  };
  // Filled in the order of slots, so lights[i] and on[i] both belong to slots[i].
  std::vector<gfx::Light> lights;
  for (const Slot& s : slots) {
    lights.push_back(MakeLight(s.light, s.diffuse, s.ambient));
    ASSERT_EQ(dev->SetLight(s.index, &lights.back()), gfx::kOk);
  }
  // The cases run in order on one device, each changing the enabled set left by the one before.
  // The last turns the first two lights back on without another SetLight, so their settings have
  // to survive being switched off.
  const struct {
    const char* name;
    bool on[3];
  } cases[] = {
      {"all three", {true, true, true}},
      {"the directional one off", {false, true, true}},
      {"the point light off", {true, false, true}},
      {"the spot alone", {false, false, true}},
      {"all three again", {true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<gfx::Light> enabled;
    for (int i = 0; i < 3; ++i) {
      // Called for lights that stay off too, so the enabled set is exactly this case's whatever
      // came before.
      ASSERT_EQ(dev->LightEnable(slots[i].index, c.on[i]), gfx::kOk);
      if (c.on[i]) enabled.push_back(lights[static_cast<std::size_t>(i)]);
    }
    int lit = 0;
    EXPECT_EQ(CountBad(DrawGrid(), enabled, &lit), 0);
    EXPECT_GT(lit, 20);
  }
}

TEST_F(Lights, APointLitDrawKeepsSpecularVertexColourTextureAndFog) {
  // One point light over the grid with the rest of the lit path in use: specular from a local
  // viewer, the vertex colour as the diffuse material, a texture and vertex fog.
  struct V {
    // The members follow the format set below: position, normal, diffuse colour, texture
    // coordinates.
    float x, y, z, nx, ny, nz;
    std::uint32_t colour;
    float u, v;
  };
  constexpr int kCells = 16;  // vertices every 8 pixels
  std::vector<V> grid;
  // Red grows by 15 a column and blue by 15 a row while green stays at 0x80, so swapped channels
  // or a shifted vertex would show. The left half samples the texture at u = 0.25, the right half
  // at 0.75.
  for (int j = 0; j <= kCells; ++j)
    for (int k = 0; k <= kCells; ++k)
      grid.push_back({-8 + 1.0f * k, 8 - 1.0f * j, 5, 0, 0, -1,
                      0xFF000000u | static_cast<std::uint32_t>(k * 15) << 16 | 0x8000u |
                          static_cast<std::uint32_t>(j * 15),
                      k < kCells / 2 ? 0.25f : 0.75f, 0.5f});
  const std::vector<std::uint16_t> idx = GridIndices(kCells);
  // Two texels, white and mid grey: the left half of the grid keeps its lit colour and the right
  // half gets about half of it.
  gfx::Texture* tex = MakeTexture(2, 1, {0xFFFFFFFFu, 0xFF808080u});
  ASSERT_NE(tex, nullptr);
  gfx::Matrix proj{};
  proj._11 = proj._22 = 1.0f / 8;
  proj._33 = 1.0f / 100;
  proj._44 = 1;
  gfx::Material m;
  m.ambient = {0.2f, 0.2f, 0.2f, 1};
  m.diffuse = {1, 1, 1, 1};
  m.specular = {1, 1, 1, 1};
  m.power = 8;
  gfx::Light l;
  l.type = gfx::LightPoint;
  l.diffuse = {0.8f, 0.7f, 0.6f, 1};
  l.specular = {0.5f, 0.5f, 0.5f, 1};
  l.ambient = {0.1f, 0.1f, 0.1f, 1};
  l.position = {1, -1, 2};
  l.range = 100;
  l.attenuation0 = 1;
  l.attenuation1 = 0.05f;
  constexpr float kFogStart = 4, kFogEnd = 12;
  Begin();
  const gfx::Matrix id = Identity();
  dev->SetTransform(gfx::TransformType::World, &id);
  dev->SetTransform(gfx::TransformType::View, &id);
  dev->SetTransform(gfx::TransformType::Projection, &proj);
  dev->SetTexture(0, tex);
  // Point filtering takes one whole texel, so the expected value needs no blend of the two.
  dev->SetTextureStageState(0, gfx::StageState::MinFilter, gfx::TexfPoint);
  dev->SetTextureStageState(0, gfx::StageState::MagFilter, gfx::TexfPoint);
  dev->SetRenderState(RenderState::Lighting, 1);
  dev->SetRenderState(RenderState::SpecularEnable, 1);
  dev->SetRenderState(RenderState::Ambient, 0x00202020u);
  dev->SetRenderState(RenderState::CullMode, gfx::CullNone);
  dev->SetRenderState(RenderState::FogEnable, 1);
  // Against black fog the blend is a plain multiplication by the fog factor, as the expected value
  // below has it.
  dev->SetRenderState(RenderState::FogColor, 0);
  dev->SetRenderState(RenderState::FogVertexMode, gfx::FogLinear);
  dev->SetRenderState(RenderState::FogStart, gfx::FloatBits(kFogStart));
  dev->SetRenderState(RenderState::FogEnd, gfx::FloatBits(kFogEnd));
  ASSERT_EQ(dev->SetMaterial(&m), gfx::kOk);
  ASSERT_EQ(dev->SetLight(0, &l), gfx::kOk);
  ASSERT_EQ(dev->LightEnable(0, true), gfx::kOk);
  ASSERT_EQ(dev->SetVertexShader(gfx::FvfXyz | gfx::FvfNormal | gfx::FvfDiffuse | gfx::FvfTex1),
            gfx::kOk);
  ASSERT_EQ(dev->DrawIndexedPrimitiveUP(gfx::PrimitiveType::TriangleList, 0,
                                        static_cast<std::uint32_t>(grid.size()),
                                        static_cast<std::uint32_t>(idx.size() / 3), idx.data(),
                                        gfx::Format::Index16, grid.data(), sizeof(V)),
            gfx::kOk);
  End();
  // The texture is unbound before its release so that the device no longer holds it and the count
  // can reach 0.
  dev->SetTexture(0, nullptr);
  EXPECT_EQ(tex->Release(), 0u);
  const auto px = Read();
  // The whole grid lies at depth 5, so one factor serves every vertex: (12 - 5) / 8 = 0.875.
  const float ambient = 0x20 / 255.0f, fog = (kFogEnd - 5) / (kFogEnd - kFogStart);
  int bad = 0;
  for (int j = 1; j < kCells; ++j)
    for (int k = 1; k < kCells; ++k) {
      const V& v = grid[static_cast<std::size_t>(j * (kCells + 1) + k)];
      // At j = k = 9 the vertex is (1, -1, 5), straight behind the light: d = 3, att = 1 / 1.15 =
      // 0.87 and ndl = 1. Its red is 135, the highlight about 0.40 and the lit red about 0.41,
      // halved by the grey texel to 0.21. Their sum times the fog factor 0.875 gives about 136 of
      // 255.
      const float lx = l.position.x - v.x, ly = l.position.y - v.y, lz = l.position.z - v.z;
      const float d = std::sqrt(lx * lx + ly * ly + lz * lz);
      const float att = 1 / (l.attenuation0 + l.attenuation1 * d);
      const float ndl = std::max(0.0f, -lz / d);
      // Half vector of the light and the eye at the origin.
      const float e = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      // The way to the eye is -v / e, hence the subtraction. Only hz is normalised, because the
      // normal (0, 0, -1) makes the dot product -hz.
      float hx = lx / d - v.x / e, hy = ly / d - v.y / e, hz = lz / d - v.z / e;
      const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
      hz /= hl;
      // A vertex facing away from the light gets no highlight, whatever the half vector. The 0.5
      // is the light's specular colour; the material's is 1.
      const float highlight = ndl > 0 ? att * 0.5f * std::pow(std::max(0.0f, -hz), m.power) : 0.0f;
      const float texel = v.u < 0.5f ? 1.0f : 128 / 255.0f;
      const float vd[3] = {Channel(v.colour, 16) / 255.0f, Channel(v.colour, 8) / 255.0f,
                           Channel(v.colour, 0) / 255.0f};
      const float ld[3] = {l.diffuse.r, l.diffuse.g, l.diffuse.b};
      const std::uint32_t got = At(px, 8 * k, 8 * j);
      for (int c = 0; c < 3; ++c) {
        // The vertex colour scales only the diffuse term. Ambient keeps the material's 0.2,
        // applied to the scene's ambient plus the light's attenuated 0.1.
        const float lit = std::min(1.0f, 0.2f * (ambient + att * 0.1f) + att * ndl * ld[c] * vd[c]);
        // The highlight is added after the texture, so a grey texel doesn't dim it, and fog comes
        // last over the clamped sum. Changing this order changes the expected colour.
        const float want = fog * std::min(1.0f, lit * texel + std::min(1.0f, highlight));
        // Channels 0, 1 and 2 map to shifts 16, 8 and 0, the same red, green, blue order as ld and
        // vd.
        const int have = Channel(got, 16 - 8 * c);
        if (std::abs(have - want * 255) > 3 && ++bad <= 4)
          ADD_FAILURE() << "vertex " << v.x << "," << v.y << " channel " << c << ": " << have
                        << " instead of " << want * 255;
      }
    }
  EXPECT_EQ(bad, 0);
}

}  // namespace
