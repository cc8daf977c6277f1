// Blend modes and their cache, the sun and the added lights, the lit shading of an
// object, and fog set up from the device's caps.
#include <cmath>

#include "scene_fixture.h"

namespace scenetest {
namespace {

using BlendLightsTest = SceneTest;

// Returns the state by value for use inside an expectation. The starting value 0xDEAD keeps a read
// that writes nothing from passing as a 0 or 1.
std::uint32_t State(gfx::Device* dev, gfx::RenderState s) {
  std::uint32_t v = 0xDEADu;
  dev->GetRenderState(s, &v);
  return v;
}

TEST_F(BlendLightsTest, BlendModesSetTheirStatesAndKeepTheAlphaTestForAdditive) {
  using RS = gfx::RenderState;
  // Works on a copy, so the changes to the compare caps stay inside this test. The bit is forced
  // on to reach the alpha-test path whatever the device reports.
  gfx::Caps caps = Application.caps;
  caps.alphaCmpCaps |= gfx::CmpCapsGreaterEqual;
  SetBlendMode(dev, &caps, BlendAlpha);
  EXPECT_EQ(State(dev, RS::AlphaBlendEnable), 1u);
  EXPECT_EQ(State(dev, RS::SrcBlend), gfx::BlendSrcAlpha);
  EXPECT_EQ(State(dev, RS::DestBlend), gfx::BlendInvSrcAlpha);
  EXPECT_EQ(State(dev, RS::AlphaTestEnable), 1u);
  EXPECT_EQ(State(dev, RS::AlphaRef), 8u);
  EXPECT_EQ(State(dev, RS::AlphaFunc), gfx::CmpGreaterEqual);
  // Additive blending sets the blend factors but leaves the alpha test as it was, so the 1
  // expected here is left over from BlendAlpha. The order of these two calls matters.
  SetBlendMode(dev, &caps, BlendAdditive);
  EXPECT_EQ(State(dev, RS::SrcBlend), gfx::BlendOne);
  EXPECT_EQ(State(dev, RS::DestBlend), gfx::BlendOne);
  EXPECT_EQ(State(dev, RS::AlphaTestEnable), 1u);
  SetBlendMode(dev, &caps, BlendOff);
  EXPECT_EQ(State(dev, RS::AlphaBlendEnable), 0u);
  EXPECT_EQ(State(dev, RS::AlphaTestEnable), 0u);

  // Without the greater-or-equal compare: blending without an alpha test.
  caps.alphaCmpCaps = 0;
  // The mode was just switched to off, so this request is a change and reaches the device. Asked
  // for straight after another BlendAlpha, it would be skipped by the cache.
  SetBlendMode(dev, &caps, BlendAlpha);
  EXPECT_EQ(State(dev, RS::AlphaBlendEnable), 1u);
  EXPECT_EQ(State(dev, RS::AlphaTestEnable), 0u);
}

TEST_F(BlendLightsTest, BlendModeTouchesTheDeviceOnlyWhenItChanges) {
  using RS = gfx::RenderState;
  // Starting at off, a request for off changes nothing.
  dev->SetRenderState(RS::AlphaBlendEnable, 1);
  SetBlendMode(dev, &Application.caps, BlendOff);
  EXPECT_EQ(State(dev, RS::AlphaBlendEnable), 1u);
  SetBlendMode(dev, &Application.caps, BlendAlpha);
  // Writes a factor behind the cache's back. A second request for BlendAlpha that reached the
  // device would set BlendSrcAlpha again, so finding BlendZero proves it was skipped.
  dev->SetRenderState(RS::SrcBlend, gfx::BlendZero);
  SetBlendMode(dev, &Application.caps, BlendAlpha);
  EXPECT_EQ(State(dev, RS::SrcBlend), gfx::BlendZero);
  EXPECT_EQ(CurrentBlendMode, BlendAlpha);
}

TEST_F(BlendLightsTest, SceneLightsAreTheSunAlone) {
  dev->LightEnable(7, true);
  InitSceneLights();
  for (std::uint32_t i = 0; i < SceneLightCount; ++i) {
    // Starts as true, so a query that leaves it unwritten fails for the lights that should be off.
    bool on = true;
    dev->GetLightEnable(i, &on);
    EXPECT_EQ(on, i == 0) << i;
  }
  gfx::Light sun;
  ASSERT_EQ(dev->GetLight(0, &sun), 0);
  EXPECT_EQ(sun.type, gfx::LightDirectional);
  EXPECT_FLOAT_EQ(sun.diffuse.g, 0.91f);
  EXPECT_FLOAT_EQ(sun.ambient.b, 0.7f);
  EXPECT_FLOAT_EQ(sun.specular.r, 0.0f);
  EXPECT_FLOAT_EQ(sun.direction.x, 0.5f);
  EXPECT_FLOAT_EQ(sun.direction.y, -0.5f);
  EXPECT_FLOAT_EQ(sun.direction.z, -0.5f);
  EXPECT_EQ(State(dev, gfx::RenderState::Lighting), 1u);
  EXPECT_EQ(State(dev, gfx::RenderState::Ambient), 0u);

  // Light 0 belongs to the sun, so 1 is the first free index.
  EXPECT_EQ(AddLight(1, 2, 3, 40), 1);
  gfx::Light point;
  dev->GetLight(1, &point);
  EXPECT_EQ(point.type, gfx::LightPoint);
  // AddLight places the light 5 above the given point: a y of 2 reads back as 7.
  EXPECT_FLOAT_EQ(point.position.y, 7.0f);
  EXPECT_FLOAT_EQ(point.range, 40.0f);
  EXPECT_FLOAT_EQ(point.attenuation0, 1.0f);
  RemoveLight(1);
  bool on = true;
  dev->GetLightEnable(1, &on);
  EXPECT_FALSE(on);
  // The sun can't be removed; its entry stays marked as used.
  RemoveLight(0);
  EXPECT_EQ(LightUsed[0], 1);

  // Relies on light 1 having been freed above, or the first index returned would be 2. Once the
  // table is full, AddLight returns SceneLightCount, one past the last valid index.
  for (int k = 1; k < SceneLightCount; ++k) ASSERT_EQ(AddLight(0, 0, 0, 1), k);
  EXPECT_EQ(AddLight(0, 0, 0, 1), SceneLightCount);
  // Starting the lights anew also frees the added ones, so the next light gets index 1 again.
  InitSceneLights();
  EXPECT_EQ(AddLight(0, 0, 0, 1), 1);
  for (int k = 1; k < SceneLightCount; ++k) RemoveLight(k);
}

TEST_F(BlendLightsTest, TheSunLightsFacesTurnedTowardsIt) {
  InitSceneLights();
  // Scales the sun's direction (0.5, -0.5, -0.5) to unit length, giving (s, -s, -s), so the two
  // normals lie exactly along it and against it.
  const float s = 1.0f / std::sqrt(3.0f);
  // Two quads ahead of the camera: the left one's normal points along the sun's
  // direction (away from the sun), the right one's against it (to the sun).
  auto quad = [](float x0, float x1, gfx::Vector3 n) {
    return std::vector<MeshVertex>{V(x0, -1, 10, n.x, n.y, n.z), V(x0, 1, 10, n.x, n.y, n.z),
                                   V(x1, -1, 10, n.x, n.y, n.z), V(x1, 1, 10, n.x, n.y, n.z)};
  };
  const std::vector<std::uint16_t> twoTriangles{0, 1, 2, 2, 1, 3};
  AddMesh(0, "away.x", quad(-3, -1, {s, -s, -s}), twoTriangles, true);
  AddMesh(1, "to.x", quad(1, 3, {-s, s, s}), twoTriangles, true);
  Create("away.x", "", {});
  Create("to.x", "", {});
  Obj(0).neverCull = Obj(1).neverCull = 1;
  gfx::Material white;
  white.diffuse = white.ambient = gfx::ColorValue{1, 1, 1, 1};
  dev->SetMaterial(&white);
  // Without culling, the winding of the quads can't hide either of them.
  dev->SetRenderState(gfx::RenderState::CullMode, gfx::CullNone);
  Frame();
  std::vector<std::uint32_t> px;
  std::uint32_t w = 0, h = 0;
  ASSERT_EQ(dev->ReadBackBuffer(&px, &w, &h), 0);
  // Columns 247 and 553 lie 153 to either side of column 400, one on each quad. The low byte is
  // blue: the sun's ambient of 0.7 gives 0.7 * 255 = 178.5, and adding the full diffuse goes past
  // 1 and is clamped to 255.
  const std::uint32_t away = px[300 * w + 247] & 0xFF;
  const std::uint32_t toward = px[300 * w + 553] & 0xFF;
  EXPECT_NEAR(static_cast<int>(away), 178, 2);  // the sun's ambient alone
  EXPECT_EQ(toward, 255u);                      // ambient and full diffuse
}

TEST_F(BlendLightsTest, ShaderLightChoiceAndTheSunSweep) {
  InitSceneLights();
  ShaderLights[0] = 4;
  ShaderLights[1] = 5;
  ShaderLights[2] = 6;
  // With no shader light registered, ChooseShaderLights must leave the earlier choice of 4, 5 and
  // 6 alone.
  for (int& cell : RegisteredShaderLights) cell = 0;
  ChooseShaderLights();
  EXPECT_EQ(ShaderLights[0], 4);
  EXPECT_EQ(ShaderLights[2], 6);

  const float z = SceneLights[0].direction.z;
  // One factor is too small and the other too large for the sweep, so neither may move the sun.
  for (float factor : {0.005f, 150.0f}) {
    FrameFactor = factor;
    SweepSunDirection();
    EXPECT_EQ(SceneLights[0].direction.z, z) << factor;
  }
  FrameFactor = 1.0f;
  // Fixes the direction of the sweep, so the step at factor 1 is known to be +0.015.
  SunSweepUp = 1;
  SweepSunDirection();
  EXPECT_FLOAT_EQ(SceneLights[0].direction.z, z + 0.015f);
}

TEST_F(BlendLightsTest, FogFromTheCapsAndTheOption) {
  using RS = gfx::RenderState;
  gfx::Caps caps;
  dev->GetDeviceCaps(&caps);
  // The expected values follow the device's own caps, so the test holds with or without w-based
  // fog.
  const bool wFog = (caps.rasterCaps & gfx::RasterCapsWFog) != 0;
  Options.fogMode = 0;
  SetupFog();
  EXPECT_EQ(DeviceHasWFog, wFog ? 1 : 0);
  EXPECT_EQ(DeviceHasRangeFog, (caps.rasterCaps & gfx::RasterCapsFogRange) != 0 ? 1 : 0);
  EXPECT_EQ(FogEnabled, 1);
  EXPECT_EQ(UseTableFog, 1);
  // Fog by w is given in eye-space depth, otherwise in the 0 to 1 depth range. Both pairs match
  // the same fractions of a span from 1 to 2000: 1 + 0.41 * 1999 = 820.59 and 1 + 0.87 * 1999 =
  // 1740.13.
  EXPECT_NEAR(FogStart, wFog ? 820.59f : 0.41f, 1e-3f);
  EXPECT_NEAR(FogEnd, wFog ? 1740.13f : 0.87f, 1e-3f);
  ApplyFog();
  EXPECT_EQ(State(dev, RS::FogEnable), 1u);
  EXPECT_EQ(State(dev, RS::FogColor), 0x526BA5u);
  // Render states are 32-bit integers, so a float is stored and compared as its bit pattern.
  EXPECT_EQ(State(dev, RS::FogStart), gfx::FloatBits(FogStart));
  EXPECT_EQ(State(dev, RS::FogDensity), gfx::FloatBits(1.0f));
  EXPECT_EQ(State(dev, RS::FogTableMode), gfx::FogLinear);
  EXPECT_EQ(State(dev, RS::FogVertexMode), gfx::FogNone);

  Options.fogMode = 1;
  SetupFog();
  EXPECT_EQ(FogEnabled, 1);
  ApplyFog();
  // Table and vertex fog exclude each other: choosing one sets the other to none. Range fog is
  // asked for here only if the device has it.
  EXPECT_EQ(State(dev, RS::FogTableMode), gfx::FogNone);
  EXPECT_EQ(State(dev, RS::FogVertexMode), gfx::FogLinear);
  EXPECT_EQ(State(dev, RS::RangeFogEnable), static_cast<std::uint32_t>(DeviceHasRangeFog));

  Options.fogMode = 2;
  // No ApplyFog follows, so SetupFog itself must switch off the fog that the previous mode left
  // on.
  SetupFog();
  EXPECT_EQ(FogEnabled, 0);
  EXPECT_EQ(State(dev, RS::FogEnable), 0u);
  EXPECT_EQ(State(dev, RS::FogVertexMode), gfx::FogNone);
}

}  // namespace
}  // namespace scenetest
