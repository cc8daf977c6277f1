// Stencil shadow volumes and planar shadows, built and drawn on the offscreen device.
#include <vector>

#include "fx_support.h"
#include "game/options.h"
#include "platform/gfxx/gfxx.h"
#include "scene/camera.h"
#include "scene/planar_shadows.h"
#include "scene/scene_renderer.h"
#include "scene/shadow_volume.h"

namespace {

using fxtest::DeviceTest;

MeshVertex At(float x, float y, float z) { return MeshVertex({x, y, z}, {0, 1, 0}, 0, 0); }

// One triangle in the plane y = 0, clockwise seen from above.
void PutTriangle(DeviceTest* test, std::int32_t index) {
  (void)test;
  // Fills only the system-memory arrays of level 0, which is enough to build a volume but not to
  // draw. usedEntries is protected, so the calling test has to add the index itself for TearDown
  // to destroy the entry.
  MeshObject* m = Application.meshPool[index];
  m->vertexCount[0] = 3;
  m->indexCount[0] = 3;
  m->vertices[0] = static_cast<MeshVertex*>(std::malloc(3 * sizeof(MeshVertex)));
  m->vertices[0][0] = At(0, 0, 0);
  m->vertices[0][1] = At(0, 0, 1);
  m->vertices[0][2] = At(1, 0, 0);
  m->indices[0] = static_cast<std::uint16_t*>(std::malloc(3 * sizeof(std::uint16_t)));
  m->indices[0][0] = 0;
  m->indices[0][1] = 1;
  m->indices[0][2] = 2;
}

class ShadowVolumeTest : public DeviceTest {};

TEST_F(ShadowVolumeTest, OneLitTriangleGivesThreeQuadsMovedTenLightsAway) {
  PutTriangle(this, 5);
  usedEntries.push_back(5);
  ShadowVolumeBuffer& volume = *Application.shadowVolume;
  // n = (p2 - p1) x (p1 - p0) = (1, 0, -1) x (0, 0, 1) = (0, -1, 0).
  for (gfx::Vector3 light : {gfx::Vector3{0, -3, 0}, gfx::Vector3{2, 0, 0}}) {
    // A face is lit when n . light is not negative: (0, -3, 0) gives 3, and (2, 0, 0) gives 0, so
    // a face seen edge-on counts too. Each of the three edges becomes two triangles: 3 x 6 = 18
    // positions.
    volume.Reset();
    EXPECT_EQ(volume.BuildFromPart(5, 0, Application.meshPool[5]->vertices[0], light), 0);
    ASSERT_EQ(volume.count, 18u) << light.y;
    const MeshVertex* v = Application.meshPool[5]->vertices[0];
    const std::uint16_t edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (int e = 0; e < 3; ++e) {
      const gfx::Vector3 p{v[edges[e][0]].x, v[edges[e][0]].y, v[edges[e][0]].z};
      const gfx::Vector3 q{v[edges[e][1]].x, v[edges[e][1]].y, v[edges[e][1]].z};
      // The vector points towards the light, so the far copy goes the other way. For light (0, -3,
      // 0) the corner (0, 0, 0) ends at (0, 30, 0).
      const gfx::Vector3 pf{p.x - 10 * light.x, p.y - 10 * light.y, p.z - 10 * light.z};
      const gfx::Vector3 qf{q.x - 10 * light.x, q.y - 10 * light.y, q.z - 10 * light.z};
      // The two triangles share the line from q to pf and have the same winding.
      const gfx::Vector3 want[6] = {p, q, pf, q, qf, pf};
      for (int k = 0; k < 6; ++k) {
        const gfx::Vector3& got = volume.positions[e * 6 + k];
        EXPECT_EQ(got.x, want[k].x);
        EXPECT_EQ(got.y, want[k].y);
        EXPECT_EQ(got.z, want[k].z);
      }
    }
  }
  // The same triangle as a mesh gives the same volume.
  gfxx::Mesh* mesh = nullptr;
  const MeshVertex* v = Application.meshPool[5]->vertices[0];
  // The mesh takes its vertices as raw bytes, so the range spans three whole vertices.
  std::vector<std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(v),
                                  reinterpret_cast<const std::uint8_t*>(v + 3));
  ASSERT_TRUE(os::Succeeded(gfxx::Mesh::Create(gfxx::MeshSystemMem, MeshVertexFvf, device,
                                               bytes, {0, 1, 2}, {0}, &mesh)));
  volume.Reset();
  const gfx::Vector3 light{2, 0, 0};
  volume.BuildFromMesh(mesh, light);
  ASSERT_EQ(volume.count, 18u);
  // The far copy of the first corner: 0 - 10 x 2 = -20.
  EXPECT_EQ(volume.positions[2].x, v[0].x - 20.0f);
  mesh->Release();
  // Facing away adds nothing.
  volume.Reset();
  // Here n . light is -3, so the face is skipped.
  volume.BuildFromPart(5, 0, Application.meshPool[5]->vertices[0], {0, 3, 0});
  EXPECT_EQ(volume.count, 0u);
}

TEST_F(ShadowVolumeTest, ABuildStopsAtTheBufferWithWholeQuads) {
  // 2000 copies of a lit triangle: more than the buffer holds.
  MeshObject* m = Application.meshPool[6];
  usedEntries.push_back(6);
  // These faces ask for 2000 x 18 = 36000 positions.
  const int faces = 2000;
  m->vertexCount[0] = 3;
  m->indexCount[0] = faces * 3;
  m->vertices[0] = static_cast<MeshVertex*>(std::malloc(3 * sizeof(MeshVertex)));
  m->vertices[0][0] = At(0, 0, 0);
  m->vertices[0][1] = At(0, 0, 1);
  m->vertices[0][2] = At(1, 0, 0);
  m->indices[0] = static_cast<std::uint16_t*>(std::malloc(faces * 3 * sizeof(std::uint16_t)));
  for (int k = 0; k < faces * 3; ++k) m->indices[0][k] = static_cast<std::uint16_t>(k % 3);
  ShadowVolumeBuffer& volume = *Application.shadowVolume;
  volume.Reset();
  volume.BuildFromPart(6, 0, m->vertices[0], {0, -1, 0});
  // Together these checks require the largest multiple of 6 that fits the capacity: the buffer is
  // filled as far as possible, but no quad is cut in half.
  EXPECT_LE(volume.count, ShadowVolumeCapacity);
  EXPECT_GT(volume.count, ShadowVolumeCapacity - 6);
  EXPECT_EQ(volume.count % 6, 0u);
}

TEST_F(ShadowVolumeTest, TheVolumeOfABoxDarkensItsShadowOnTheGround) {
  std::vector<MeshVertex> v;
  std::vector<std::uint16_t> i;
  fxtest::MakeBox({-1, 2, -1}, {1, 4, 1}, &v, &i);
  PutMesh(8, 0, v, i);
  std::vector<MeshVertex> gv;
  std::vector<std::uint16_t> gi;
  fxtest::MakeSquare(12.0f, 0.0f, &gv, &gi);
  PutMesh(9, 0, gv, gi);
  // 80 bytes are four corners of 20 bytes each, four floats and a colour, as in the Corner struct
  // below.
  ASSERT_TRUE(os::Succeeded(device->CreateVertexBuffer(80, gfx::UsageWriteOnly,
                                                       ScreenColourVertexFvf, gfx::Pool::Managed,
                                                       &Application.screenQuad)));
  struct Corner {
    float x, y, z, rhw;
    std::uint32_t colour;
  };
  Corner* quad = nullptr;
  Application.screenQuad->Lock(0, 0, &quad, 0);
  const float w = fxtest::kWidth, h = fxtest::kHeight;
  // Bottom left, top left, bottom right, top right: the order of a triangle strip. The vertices
  // carry rhw, so these are screen pixels and no transform applies.
  const float corners[4][2] = {{0, h}, {0, 0}, {w, h}, {w, 0}};
  // Black with alpha 127 of 255. Blended over white it leaves 255 - 127 = 128, the value expected
  // of the dark probes.
  for (int k = 0; k < 4; ++k) quad[k] = {corners[k][0], corners[k][1], 0, 1, 0x7F000000u};
  Application.screenQuad->Unlock();

  LookDownFrom(30.0f);
  // The stencil is cleared along with depth, because the volume is counted up from 0.
  device->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer | gfx::ClearStencil,
                0xFFFFFFFFu, 1.0f, 0);
  device->BeginScene();
  device->SetRenderState(gfx::RenderState::Lighting, 0);
  gfx::Matrix identity;
  gfxx::MatrixIdentity(&identity);
  device->SetTransform(gfx::TransformType::World, &identity);
  device->SetVertexShader(MeshVertexFvf);
  for (int entry : {9, 8}) {
    MeshObject* m = Application.meshPool[entry];
    device->SetStreamSource(0, m->vertexBuffers[0], sizeof(MeshVertex));
    device->SetIndices(m->indexBuffers[0], 0);
    device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, m->vertexCount[0], 0,
                                 m->indexCount[0] / 3);
  }
  // The light of an object at the origin: up and to the side along (-1, 1, 1).
  ShadowLightPosition = {-500.0f, 500.0f, 500.0f};
  // The volume is built in the object's own space and placed by this matrix. With identity, the
  // box coordinates are world coordinates.
  ShadowWorldMatrix = identity;
  Application.shadowVolume->Reset();
  Application.shadowVolume->BuildFromPart(8, 0, Application.meshPool[8]->vertices[0],
                                          ShadowLightPosition);
  EXPECT_GT(Application.shadowVolume->count, 0u);
  // Ground and box must already be in the depth buffer, since the volume is compared with it to
  // mark the stencil. Only then can the darkening quad be blended over the marked pixels.
  Application.RenderShadowVolume();
  Application.DarkenShadowedPixels();
  device->EndScene();
  const std::vector<std::uint32_t> pixels = ReadPixels();

  // The shadow falls along (1, -1, -1): x in 1..5, z in -5..-1 on the ground.
  struct Probe {
    float x, y, z;
    bool dark;
  };
  // Going from (3, 0, -3) towards the light by 3 gives (0, 3, 0), the middle of the box, so that
  // point is dark. (0, 4, 0) is the lit top of the box, and (8, 0, -8) lies past the shadow's end
  // on the same diagonal.
  const Probe probes[] = {
      {3.0f, 0.0f, -3.0f, true}, {2.0f, 0.0f, -4.0f, true},  {-3.0f, 0.0f, 3.0f, false},
      {3.0f, 0.0f, 3.0f, false}, {-3.0f, 0.0f, -3.0f, false}, {0.0f, 4.0f, 0.0f, false},
      {8.0f, 0.0f, -8.0f, false},
  };
  for (const Probe& p : probes) {
    int sx, sy;
    Project(p.x, p.y, p.z, &sx, &sy);
    // Pixel does not check its coordinates, so a probe off the screen has to stop the test here.
    ASSERT_TRUE(sx >= 0 && sx < int(w) && sy >= 0 && sy < int(h));
    const std::uint32_t c = Pixel(pixels, sx, sy);
    if (p.dark) {
      EXPECT_NEAR(fxtest::Red(c), 128, 3) << p.x << "," << p.z;
    } else {
      EXPECT_EQ(fxtest::Red(c), 255) << p.x << "," << p.z;
    }
  }
  // The stencil is ready at 0 for the next frame, and the states are back.
  std::uint32_t stencil = 1, fog = 0, cull = 0;
  device->GetRenderState(gfx::RenderState::StencilEnable, &stencil);
  device->GetRenderState(gfx::RenderState::FogEnable, &fog);
  device->GetRenderState(gfx::RenderState::CullMode, &cull);
  EXPECT_EQ(stencil, 0u);
  EXPECT_EQ(fog, 1u);
  EXPECT_EQ(cull, gfx::CullCcw);
  // A second darkening with no clear and no new volume must leave this lit ground point white.
  device->BeginScene();
  Application.DarkenShadowedPixels();
  device->EndScene();
  const std::vector<std::uint32_t> again = ReadPixels();
  int sx, sy;
  Project(-3.0f, 0.0f, 3.0f, &sx, &sy);
  EXPECT_EQ(fxtest::Red(Pixel(again, sx, sy)), 255);

  // TearDown does not release the quad, so the test does it while the device still exists and
  // clears the shared pointer.
  Application.screenQuad->Release();
  Application.screenQuad = nullptr;
}

TEST_F(ShadowVolumeTest, AnEmptyVolumeStillRendersAndDarkensNothing) {
  ASSERT_TRUE(os::Succeeded(device->CreateVertexBuffer(80, gfx::UsageWriteOnly,
                                                       ScreenColourVertexFvf, gfx::Pool::Managed,
                                                       &Application.screenQuad)));
  // With no positions nothing is marked in the stencil, so the quad has to be rejected at each
  // pixel. That is also why its corners need no values here.
  Application.shadowVolume->Reset();
  device->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearStencil, 0xFFFFFFFFu, 1.0f, 0);
  device->BeginScene();
  Application.RenderShadowVolume();
  Application.DarkenShadowedPixels();
  device->EndScene();
  for (std::uint32_t c : ReadPixels()) ASSERT_EQ(c & 0xFFFFFFu, 0xFFFFFFu);
  Application.screenQuad->Release();
  Application.screenQuad = nullptr;
}

class PlanarShadowTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Options is a global shared with other tests, so it is saved here and put back in TearDown.
    // The last camera height is set to 0 because a refill depends on the height having changed
    // since the previous pass.
    savedOptions = Options;
    Options.shadowsOn = 1;
    LastShadowCameraHeight = 0.0f;
  }
  void TearDown() override {
    FreeShadowScratch();
    Options = savedOptions;
    DeviceTest::TearDown();
  }
  SceneObject* Caster(std::int32_t index) {
    // Sets what an object needs to cast a planar shadow. The other fields keep the defaults from
    // TearDown's reset, so its height above ground is 0.
    SceneObject* o = &Application.sceneObjects[index];
    o->inUse = 1;
    o->visible = 1;
    o->castsPlanarShadow = 1;
    o->meshIndex = 2;
    o->uniformScale = 1.0f;
    return o;
  }
  OptionsBlock savedOptions;
};

TEST_F(PlanarShadowTest, ThePlaneFollowsTheEyeHeightAndOnlyRefillsBetweenTheLimits) {
  struct Case {
    float eye;
    float height;
    bool refills;
  };
  // The heights fit 0.1 + 3 x (eye - 420) / 580, held between 0.1 and 3.1: for 710 that is 0.1 + 3
  // x 0.5 = 1.6. A refill needs an eye strictly between 420 and 1000 and a changed height, so the
  // second 710 asks for none, and neither do 1000 and 1200.
  const Case cases[] = {{300, 0.1f, false}, {420, 0.1f, false}, {710, 1.6f, true},
                        {710, 1.6f, false}, {999, 3.1f - 3.0f / 580, true},
                        {1000, 3.1f, false}, {1200, 3.1f, false}};
  SceneObject* o = Caster(4);
  o->meshIndex = 1000;  // nothing to draw: the pass only marks it
  for (const Case& c : cases) {
    // Lowered by hand before each pass, so that a 1 afterwards belongs to this case.
    o->shadowRefill = 0;
    CameraEye.y = c.eye;
    DrawPlanarShadows();
    EXPECT_NEAR(ShadowHeight, c.height, 1e-4) << c.eye;
    EXPECT_EQ(o->shadowRefill, c.refills ? 1 : 0) << c.eye;
    EXPECT_EQ(o->shadowAnchor.y, ShadowHeight);
  }
  // The pass has to leave depth writes on and the bias at 0 for whatever is drawn next.
  std::uint32_t zwrite = 0, bias = 7;
  device->GetRenderState(gfx::RenderState::ZWriteEnable, &zwrite);
  device->GetRenderState(gfx::RenderState::ZBias, &bias);
  EXPECT_EQ(zwrite, 1u);
  EXPECT_EQ(bias, 0u);
}

TEST_F(PlanarShadowTest, OptionOffTouchesNothingAndRaisedObjectsCastNoShadowWithOptionOne) {
  Options.shadowsOn = 0;
  // A pass that runs ends with 1 and 0 here, as the previous test shows, so finding 0 and 3 again
  // means that it returned before touching the device.
  device->SetRenderState(gfx::RenderState::ZWriteEnable, 0);
  device->SetRenderState(gfx::RenderState::ZBias, 3);
  SceneObject* o = Caster(4);
  // An eye height that would ask for a refill if the option were on.
  CameraEye.y = 710.0f;
  DrawPlanarShadows();
  std::uint32_t zwrite = 9, bias = 9;
  device->GetRenderState(gfx::RenderState::ZWriteEnable, &zwrite);
  device->GetRenderState(gfx::RenderState::ZBias, &bias);
  EXPECT_EQ(zwrite, 0u);
  EXPECT_EQ(bias, 3u);
  EXPECT_EQ(o->shadowRefill, 0);

  o->heightAboveGround = 0.2f;
  Options.shadowsOn = 1;
  DrawPlanarShadows();
  EXPECT_EQ(o->shadowRefill, 0);
  Options.shadowsOn = 2;
  // The option 1 pass may already have stored 710 as the last height, and an unchanged height asks
  // for no refill.
  LastShadowCameraHeight = 0.0f;
  DrawPlanarShadows();
  EXPECT_EQ(o->shadowRefill, 1);  // with option 2 any height casts
}

TEST_F(PlanarShadowTest, AShadowLandsFlatOnThePlaneUnderItsObject) {
  // Lighting off: the untextured shadow comes out white on blue.
  constexpr std::uint32_t kBlue = 0xFF2040C0u;
  // A box standing on the ground as the coarsest level of entry 2.
  std::vector<MeshVertex> v;
  std::vector<std::uint16_t> i;
  fxtest::MakeBox({-1, 0, -1}, {1, 2, 1}, &v, &i);
  // Only level 2 is filled, so the shadow has to come from that level.
  PutMesh(2, 2, v, i);
  SceneObject* o = Caster(10);
  o->position = {4.0f, 0.0f, 0.0f};
  LookDownFrom(30.0f);
  // Below 420, so the plane stays at its lowest height, 0.1, and the camera asks for no refill.
  CameraEye.y = 30.0f;

  device->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, kBlue, 1.0f, 0);
  device->BeginScene();
  device->SetRenderState(gfx::RenderState::Lighting, 0);
  DrawPlanarShadows();
  device->EndScene();
  EXPECT_EQ(Application.objectsDrawn, 1u);
  // No refill was asked for, yet the buffer is there: an object without one gets it on its first
  // draw.
  ASSERT_NE(o->shadowBuffer, nullptr);
  EXPECT_EQ(o->shadowRefill, 0);

  // Every vertex flattened to the plane, pushed along the fixed light direction.
  ASSERT_NE(ShadowScratchVertices, nullptr);
  gfx::Matrix yaw;
  gfxx::MatrixRotationY(&yaw, ShadowAngle);
  // Each point is turned by ShadowAngle, then shifted by its own height along -x and -z. A turned
  // corner at (1, 2, 1) lands at (-1, 0.1, -1), while base corners with y = 0 keep their x and z.
  for (std::size_t k = 0; k < v.size(); ++k) {
    const gfx::Vector3 p{v[k].x, v[k].y, v[k].z};
    gfx::Vector3 q;
    gfxx::Vec3TransformCoord(&q, &p, &yaw);
    EXPECT_EQ(ShadowScratchVertices[k].y, ShadowHeight);
    EXPECT_NEAR(ShadowScratchVertices[k].x, q.x - q.y, 1e-4);
    EXPECT_NEAR(ShadowScratchVertices[k].z, q.z - q.y, 1e-4);
    EXPECT_EQ(ShadowScratchVertices[k].tu, v[k].tu);
  }

  // The footprint of the box's base is covered, the far side of the screen is not.
  const std::vector<std::uint32_t> pixels = ReadPixels();
  // The base does not shift, so the shadow surely covers the object's own position. From there it
  // reaches towards -x no further than about 0.6, well short of the probe at -6.
  int sx, sy;
  Project(4.0f, 0.0f, 0.0f, &sx, &sy);
  EXPECT_NE(Pixel(pixels, sx, sy) & 0xFFFFFFu, kBlue & 0xFFFFFFu);
  Project(-6.0f, 0.0f, 0.0f, &sx, &sy);
  EXPECT_EQ(Pixel(pixels, sx, sy) & 0xFFFFFFu, kBlue & 0xFFFFFFu);

  // Turning the object keeps the old shape until a refill; the place follows at once.
  o->rotation[1] = 1.0f;
  o->position = {-4.0f, 0.0f, 0.0f};
  device->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, kBlue, 1.0f, 0);
  device->BeginScene();
  DrawPlanarShadows();
  device->EndScene();
  // The scratch vertices are present only after a pass that shaped a shadow, so null here shows
  // that the turn alone caused no refill.
  EXPECT_EQ(ShadowScratchVertices, nullptr);
  const std::vector<std::uint32_t> moved = ReadPixels();
  Project(-4.0f, 0.0f, 0.0f, &sx, &sy);
  EXPECT_NE(Pixel(moved, sx, sy) & 0xFFFFFFu, kBlue & 0xFFFFFFu);
  // The old place has to be blue again: around -4 the shadow reaches no further right than about
  // -2.6.
  Project(4.0f, 0.0f, 0.0f, &sx, &sy);
  EXPECT_EQ(Pixel(moved, sx, sy) & 0xFFFFFFu, kBlue & 0xFFFFFFu);
}

}  // namespace
