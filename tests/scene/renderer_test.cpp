// The 3D pass: frustum and distance culling, the visible list kept while the camera
// stands still, the draw queue and its counters, and the world-placed text.
#include <cmath>

#include "overlay/sprite.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

class RendererTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    AddMesh(0, "cube.x", CubeVertices(), CubeIndices(), true);
  }
  std::int32_t At(float x, float y, float z) { return Create("cube.x", "", {x, y, z}); }
};

TEST_F(RendererTest, FrustumPlanesOfTheCamera) {
  BuildFrustum();
  // A point straight ahead is inside every plane; the near plane sits at view depth 1.
  const gfx::Vector3 ahead{0, 0, 10};
  for (const gfx::Plane& p : FrustumPlanes) {
    EXPECT_GT(gfxx::PlaneDotCoord(&p, &ahead), 0.0f);
    EXPECT_NEAR(p.a * p.a + p.b * p.b + p.c * p.c, 1.0f, 1e-4f);
  }
  const gfx::Vector3 nearPoint{0, 0, 1};
  EXPECT_NEAR(gfxx::PlaneDotCoord(&FrustumPlanes[4], &nearPoint), 0.0f, 1e-4f);
}

TEST_F(RendererTest, CullsByFrustumAndDistance) {
  const std::int32_t ahead = At(0, 0, 20);
  const std::int32_t behind = At(0, 0, -20);
  const std::int32_t left = At(-200, 0, 20);
  const std::int32_t straddles = At(0, 0, -0.5f);  // its radius sqrt 3 reaches the near plane
  const std::int32_t atLimit = At(0, 0, 300.0f);
  const std::int32_t pastLimit = At(0, 0, 300.01f);
  const std::int32_t facing = At(0, 0, 450.0f);
  Obj(facing).facesCamera = 1;
  const std::int32_t hiddenForGood = At(0, 0, 30);
  Obj(hiddenForGood).shown = 0;
  Frame();
  EXPECT_EQ(CameraMoved, 1);
  EXPECT_EQ(Queued(), (std::vector<std::int32_t>{ahead, straddles, atLimit, facing}));
  EXPECT_EQ(Obj(behind).visible, 0);
  EXPECT_EQ(Obj(left).visible, 0);
  EXPECT_EQ(Obj(pastLimit).visible, 0);
  // The facing object was turned to the eye: d = (0, 0, 450), so d.x = 0 and d.z above 0.
  EXPECT_NEAR(Obj(facing).rotation[1], -3.1415927f, 1e-6f);
  EXPECT_EQ(Obj(facing).worldValid, 1);
  EXPECT_EQ(Application.objectsDrawn, 4u);
  EXPECT_EQ(Application.polygonsDrawn, 48u);
}

TEST_F(RendererTest, NeverCullAndTheScanLimit) {
  const std::int32_t behind = At(0, 0, -20);
  Obj(behind).neverCull = 1;
  for (int k = 1; k < 1201; ++k) At(0, 0, 10);  // index 1200 is the last one
  Frame();
  ASSERT_EQ(DrawList.count, 1200);
  EXPECT_EQ(DrawList.entries[0], behind);
  EXPECT_EQ(DrawList.entries[1199], 1199);
}

TEST_F(RendererTest, StillCameraReplaysTheListAndOnlyMovedObjectsAreTested) {
  const std::int32_t a = At(0, 0, 20);
  const std::int32_t b = At(0, 0, 30);
  const std::int32_t outside = At(0, 0, -20);
  Frame();
  const auto first = Queued();
  Frame();
  EXPECT_EQ(CameraMoved, 0);
  EXPECT_EQ(Queued(), first);

  // b leaves the frustum without the camera moving: it stays drawn.
  Obj(b).position.z = -50;
  Obj(b).worldValid = 0;
  Obj(b).moved = 1;
  Frame();
  EXPECT_EQ(Queued(), first);
  EXPECT_EQ(Obj(b).world._43, -50.0f);
  EXPECT_EQ(Obj(b).moved, 0);

  // The outside object comes into view: drawn only once marked moved.
  Obj(outside).position.z = 40;
  Obj(outside).worldValid = 0;
  Frame();
  EXPECT_EQ(Queued(), first);
  Obj(outside).moved = 1;
  Frame();
  EXPECT_EQ(Queued(), (std::vector<std::int32_t>{a, b, outside}));

  // Hidden while listed and marked moved again: listed once, not twice.
  Obj(outside).visible = 0;
  Obj(outside).moved = 1;
  Frame();
  EXPECT_EQ(VisibleList.count, 3);

  // The smallest step of the eye counts as a move and rebuilds the list.
  CameraEye.x = std::nextafter(0.0f, 1.0f);
  Frame();
  EXPECT_EQ(CameraMoved, 1);
  EXPECT_EQ(Queued(), (std::vector<std::int32_t>{a, outside}));
}

TEST_F(RendererTest, FreedRecordsAreNotReplayed) {
  const std::int32_t a = At(0, 0, 20);
  Frame();
  DeleteSceneObjectByIndex(a, 0);
  Frame();
  EXPECT_EQ(DrawList.count, 0);
}

TEST_F(RendererTest, NothingWithoutAReadyScreen) {
  At(0, 0, 20);
  ScreenReady = 0;
  Frame();
  EXPECT_EQ(DrawList.count, 0);
  EXPECT_EQ(Application.objectsDrawn, 0u);
}

TEST_F(RendererTest, DrawPassBlendAndTextureCachesAndCounters) {
  gfx::Texture* red = nullptr;
  ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &red), 0);
  AddMesh(1, "lit.x", CubeVertices(), CubeIndices(), false, true, red);
  const std::int32_t meshObject = Create("lit.x", "lit.x", {0, 0, 20});
  const std::int32_t buffers = Create("cube.x", "", {0, 0, 25});
  const std::int32_t blended = Create("lit.x", "lit.x", {0, 0, 30});
  Obj(blended).alphaBlend = 1;
  EXPECT_EQ(Obj(meshObject).renderType, RenderMesh);
  EXPECT_EQ(Obj(buffers).textureIndex, MeshPoolSize);
  Frame();
  // The mesh-drawn objects add nothing to the counters; the buffer one adds 1 and 12.
  EXPECT_EQ(Application.objectsDrawn, 1u);
  EXPECT_EQ(Application.polygonsDrawn, 12u);
  EXPECT_EQ(LastSceneTextureIndex, 1);
  EXPECT_EQ(LastSceneBlendMode, 1);
  EXPECT_EQ(CurrentBlendMode, BlendAlpha);
  std::uint32_t blend = 0;
  dev->GetRenderState(gfx::RenderState::AlphaBlendEnable, &blend);
  EXPECT_EQ(blend, 1u);
  gfx::Texture* bound = nullptr;
  dev->GetTexture(0, &bound);
  EXPECT_EQ(bound, red);
  if (bound != nullptr) bound->Release();
  // The object without a texture kept the binding; the world of the last one is set.
  gfx::Matrix world;
  dev->GetTransform(gfx::TransformType::World, &world);
  EXPECT_EQ(world._43, 30.0f);
}

TEST_F(RendererTest, WorldSpritesLeaveTheBlendModeAloneWhenNoneIsShown) {
  CurrentBlendMode = BlendAdditive;
  Application.DrawWorldSprites();
  EXPECT_EQ(CurrentBlendMode, BlendAdditive);
}

TEST_F(RendererTest, WorldSpriteIsPlacedScaledAndTurnedAboutY) {
  Sprite* s = Application.sprites[3];
  ASSERT_NE(s, nullptr);
  s->device = dev;
  s->is3DText = 1;
  s->visible3D = 1;
  s->triangleCount = 0;
  s->position3D = gfx::Vector3{1, 2, 3};
  s->scale3D = 2;
  s->rotation3D[0] = s->rotation3D[2] = 0;
  s->rotation3D[1] = 0.5f;
  CurrentBlendMode = BlendAdditive;
  Application.DrawWorldSprites();
  EXPECT_EQ(CurrentBlendMode, BlendOff);
  gfx::Matrix world, expected, ry;
  dev->GetTransform(gfx::TransformType::World, &world);
  gfxx::MatrixScaling(&expected, 2, 2, 2);
  expected._41 = 1;
  expected._42 = 2;
  expected._43 = 3;
  gfxx::MatrixRotationY(&ry, 0.5f);
  gfxx::MatrixMultiply(&expected, &ry, &expected);
  ExpectMatrixNear(world, expected);
  s->device = nullptr;
  s->is3DText = 0;
  s->visible3D = 0;
}

}  // namespace
}  // namespace scenetest
