// Scene objects placed from pool meshes: bounds, hull, world matrix, detail level and
// the record operations.
#include <cmath>

#include "app/util.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

using ObjectTest = SceneTest;

// Builds small meshes in numbered pool entries, creates objects from them by mesh and texture
// name, and compares the stored records with values worked out by hand. Obj(i) reaches the live
// record, so tests write fields such as position, flags or scale directly and then call the
// operation under test. The world matrix is cached behind worldValid: a direct write shows in it
// once that field is cleared and the transform applied. Detail levels depend on which mesh levels
// hold buffers, and on the camera, fog and frame rate globals.
TEST_F(ObjectTest, BoxKeepsItsStartValuesAndIgnoresVerticesBelowGround) {
  struct Case {
    std::vector<MeshVertex> vertices;
    gfx::Vector3 boxMin, boxMax;
  } cases[] = {
      {{V(2, 1, 2), V(4, 3, 4)}, {2, 1, 2}, {4, 3, 4}},
      // Negative x: the start value 0 of boxMax stays.
      {{V(-4, 1, -3), V(-2, 2, -1)}, {-4, 1, -3}, {0, 2, 0}},
      // y below 0 takes no part; all below keeps 1000 and 0.
      {{V(0, -5, 0), V(1, -1, 1)}, {0, 1000, 0}, {1, 0, 1}},
      {{V(0, -5, 0), V(1, 0.5f, 1)}, {0, 0.5f, 0}, {1, 0.5f, 1}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // n goes up here, before AddMesh reads it: the case traced as 0 is named box0.x and sits in
    // pool entry 1.
    const std::string name = "box" + std::to_string(n++) + ".x";
    AddMesh(n, name.c_str(), c.vertices, {0, 1, 1});
    const std::int32_t i = Create(name.c_str(), "", {});
    ASSERT_NE(i, NoSceneObject);
    // In the third case x and z still run from 0 to 1 although both vertices lie below ground,
    // because only their y is dropped.
    EXPECT_FLOAT_EQ(Obj(i).boxMin.x, c.boxMin.x);
    EXPECT_FLOAT_EQ(Obj(i).boxMin.y, c.boxMin.y);
    EXPECT_FLOAT_EQ(Obj(i).boxMin.z, c.boxMin.z);
    EXPECT_FLOAT_EQ(Obj(i).boxMax.x, c.boxMax.x);
    EXPECT_FLOAT_EQ(Obj(i).boxMax.y, c.boxMax.y);
    EXPECT_FLOAT_EQ(Obj(i).boxMax.z, c.boxMax.z);
  }
}

TEST_F(ObjectTest, CreationFillsTheRecordAndScalesBoundsButNotTheHull) {
  AddMesh(0, "cube.x", CubeVertices(), CubeIndices());
  AddMesh(1, "tex_cube.tga", {}, {});
  const std::int32_t i = Create("cube.x", "tex_cube.tga", {5, 6, 7}, {}, 0.1f);
  ASSERT_EQ(i, 0);
  const SceneObject& o = Obj(i);
  EXPECT_EQ(o.meshIndex, 0);
  EXPECT_EQ(o.textureIndex, 1);
  EXPECT_STREQ(o.meshName, "cube.x");
  EXPECT_EQ(o.renderType, RenderMesh);
  EXPECT_EQ(o.visible, 1);
  EXPECT_EQ(o.shown, 1);
  EXPECT_EQ(o.worldValid, 1);
  EXPECT_EQ(o.placementFlags, 1u);
  EXPECT_EQ(o.tag, -1);
  EXPECT_EQ(o.userSlots[9], -1);
  EXPECT_FLOAT_EQ(o.uniformScale, 0.1f);
  // The corners below y = 0 are ignored: the box is flat at y = 1.
  EXPECT_FLOAT_EQ(o.unscaledBoxMin.y, 1.0f);
  // The box is kept twice: unscaled, and multiplied by the scale, here -1 * 0.1.
  EXPECT_FLOAT_EQ(o.boxMin.x, -0.1f);
  EXPECT_FLOAT_EQ(o.boxMax.y, 0.1f);
  // The indexed vertices lie sqrt(3) from the centre, above half the box diagonal (1.5).
  EXPECT_NEAR(o.radius, std::sqrt(3.0f) * 0.1f, 1e-5f);
  // The hull comes from the unscaled box and is scaled only by the world matrix.
  EXPECT_FLOAT_EQ(o.hullLocal[0].x, -1.0f);
  EXPECT_FLOAT_EQ(o.hullLocal[0].y, 1.0f);
  // Hull point 0 is (-1, 1) in local x and y; scale 0.1 and position (5, 6, 7) take it to x 4.9
  // and y 6.1. Scaling the local hull as well would shrink it twice.
  EXPECT_NEAR(o.hullWorld[0].x, 5.0f - 0.1f, 1e-5f);
  EXPECT_NEAR(o.hullWorld[0].y, 6.0f + 0.1f, 1e-5f);
  EXPECT_NEAR(o.hullWorld[1].y, 6.0f + 0.1f, 1e-5f);
  EXPECT_NEAR(o.hullWorld[1].z, 7.0f - 0.1f, 1e-5f);
}

TEST_F(ObjectTest, RadiusIsAtLeastHalfTheBoxDiagonal) {
  // Indexed vertices close together; an unindexed one far away widens the box.
  AddMesh(0, "far.x", {V(0, 0, 0), V(0.1f, 0, 0), V(0, 0.1f, 0), V(6, 8, 0)}, {0, 1, 2});
  // The box spans 6 by 8, so half its diagonal is 10 / 2 = 5, while the indexed vertices stay
  // within 0.1 of their centre.
  const std::int32_t i = Create("far.x", "", {});
  EXPECT_FLOAT_EQ(Obj(i).radius, 5.0f);
  // Also when the indexed vertices reach within a fraction of it: 5 from their centre,
  // while a vertex outside them makes half the diagonal 5.15.
  AddMesh(1, "near.x", {V(0, 0, 0), V(6, 8, 0), V(3, 4, 0), V(6.5f, 8, 0)}, {0, 1, 2});
  EXPECT_FLOAT_EQ(Obj(Create("near.x", "", {})).radius, std::sqrt(6.5f * 6.5f + 64.0f) / 2);
}

TEST_F(ObjectTest, MissingMeshOrTextureAndAFullTable) {
  AddMesh(0, "cube.x", CubeVertices(), CubeIndices());
  EXPECT_EQ(Create("nothing.x", "", {}), NoSceneObject);
  // A failed creation leaves the first record free, so the next object gets index 0.
  EXPECT_EQ(Obj(0).inUse, 0);
  const std::int32_t i = Create("cube.x", "missing.tga", {});
  // A missing texture does not stop the creation. The index then holds MeshPoolSize, one past the
  // last pool entry, so code that uses it has to check the range first.
  EXPECT_EQ(Obj(i).textureIndex, MeshPoolSize);

  // Record 0 is taken already, so the loop fills the rest in rising order; the creation after it
  // finds no free record.
  for (std::int32_t k = 1; k < SceneObjectCount; ++k) ASSERT_EQ(Create("cube.x", "", {}), k);
  EXPECT_EQ(Create("cube.x", "", {}), NoSceneObject);
  EXPECT_EQ(DeleteSceneObjectByIndex(5, 0), 1);
  // The freed record 5 is the only gap, and the next creation fills it.
  EXPECT_EQ(Create("cube.x", "", {}), 5);
  EXPECT_EQ(DeleteSceneObjectByIndex(SceneObjectCount, 0), 0);
}

TEST_F(ObjectTest, AlternativeTextureSetRewritesTheCallersName) {
  Options.textureSet = 1;
  AddMesh(0, "cube.x", CubeVertices(), CubeIndices());
  AddMesh(1, "texture2.tga", {}, {});
  char mesh[] = "cube.x";
  // Writable arrays, not literals, because the call changes the texture name in place.
  char texture[] = "texture1.tga";
  const std::int32_t i = CreateSceneObject(mesh, texture, 0, 0, 0, 0, 0, 0, 1);
  EXPECT_STREQ(texture, "texture2.tga");
  EXPECT_EQ(Obj(i).textureIndex, 1);
}

TEST_F(ObjectTest, WorldMatrixFollowsTheRotationOrder) {
  AddMesh(0, "cube.x", CubeVertices(), CubeIndices());
  struct Case {
    gfx::Vector3 angles;
  } cases[] = {{{0, 0, 0}}, {{0, 1, 0}}, {{0.5f, 1, 0}}, {{0.5f, 1, 0.25f}}};
  for (const Case& c : cases) {
    // The first two cases both trace as 0, since y is left out of the sum.
    SCOPED_TRACE(c.angles.x + c.angles.z);
    const std::int32_t i = Create("cube.x", "", {3, 4, 5}, c.angles, 2.0f);
    gfx::Matrix m;
    gfxx::MatrixScaling(&m, 2, 2, 2);
    // The position goes straight into the fourth row after the scaling is built, so the factor 2
    // does not touch it.
    m._41 = 3;
    m._42 = 4;
    m._43 = 5;
    gfx::Matrix rx, ry, rz, expected = m;
    MakeRotationX(&rx, c.angles.x);
    MakeRotationY(&ry, c.angles.y);
    MakeRotationZ(&rz, c.angles.z);
    // Each product puts the new rotation in front of what is there, so a vertex is turned about z
    // first, then x, then y, and only then scaled and moved. With x and z at 0 the turn about y is
    // all that remains.
    if (c.angles.x != 0 || c.angles.z != 0) {
      gfxx::MatrixMultiply(&expected, &ry, &expected);
      gfxx::MatrixMultiply(&expected, &rx, &expected);
      gfxx::MatrixMultiply(&expected, &rz, &expected);
    } else if (c.angles.y != 0) {
      gfxx::MatrixMultiply(&expected, &ry, &expected);
    }
    ExpectMatrixNear(Obj(i).world, expected);
  }
}

TEST_F(ObjectTest, MeshCentreDropsComponentsBelowAMillionthAndEmptyMeans0) {
  // The centre is the mean over the indices, so a vertex used twice counts twice: {0, 0, 1} with y
  // 2 and 4 gives (2 + 2 + 4) / 3 = 8/3. In the last row (1 + 3 + 3) / 3 = 7/3, and the matrix
  // adds 10. The size without sign decides what is dropped: -9e-7 becomes 0, -1 stays.
  struct Case {
    const char* label;
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;
    float moveX;
    gfx::Vector3 centre;
  } cases[] = {
      {"tiny parts", {V(4e-7f, 2, 3e-6f), V(-2e-7f, 4, 3e-6f)}, {0, 0, 1}, 0, {0, 8.0f / 3, 3e-6f}},
      {"tiny negative", {V(-9e-7f, -1, 1)}, {0, 0, 0}, 0, {0, -1, 1}},
      {"no indices", {V(5, 5, 5)}, {}, 0, {0, 0, 0}},
      {"through the matrix", {V(1, 0, 0), V(3, 0, 0)}, {0, 1, 1}, 10, {12.0f + 1.0f / 3, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case goes into entry 0, the pool index handed to ComputeMeshCentre below.
    AddMesh(0, "centre.x", c.vertices, c.indices);
    gfx::Matrix m;
    gfxx::MatrixIdentity(&m);
    m._41 = c.moveX;
    gfx::Vector3 centre{0, 0, 0};
    ComputeMeshCentre(&m, &centre, 0);
    // A mean over no indices would be 0 / 0, which is not a number.
    for (float got : {centre.x, centre.y, centre.z}) EXPECT_FALSE(std::isnan(got));
    if (c.centre.x == 0) EXPECT_EQ(centre.x, 0.0f);  // exactly, not nearly
    else EXPECT_FLOAT_EQ(centre.x, c.centre.x);
    EXPECT_FLOAT_EQ(centre.y, c.centre.y);
    EXPECT_FLOAT_EQ(centre.z, c.centre.z);
  }
}

TEST_F(ObjectTest, WorldMatrixTakesThePivotAndTheCentreUnlessFlagged) {
  AddMesh(0, "cube.x", CubeVertices(), CubeIndices());
  SceneObject& o = Obj(Create("cube.x", "", {10, 5, 20}, {}, 1.0f));
  o.scale.y = 3;
  o.pivotHeight = 2;
  o.centre = {1, 7, 2};
  // From position (10, 5, 20) the centre takes 1 off x and 2 off z. Its y of 7 is not used; the
  // height drops by pivotHeight times the y scale, 2 * 3 = 6, unless keepPivot is set. Flag 0x08
  // keeps x and z at 10 and 20.
  struct Case {
    std::uint32_t flags;
    std::int32_t keepPivot;
    float x, y, z;
  } cases[] = {{1, 0, 9, 5 - 6, 18}, {1, 1, 9, 5, 18}, {1 | 0x08, 0, 10, 5 - 6, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.keepPivot);
    o.placementFlags = c.flags;
    // Without this the call would keep the matrix of the case before.
    o.worldValid = 0;
    ApplySceneObjectTransform(&o, c.keepPivot);
    EXPECT_FLOAT_EQ(o.world._41, c.x);
    EXPECT_FLOAT_EQ(o.world._42, c.y);
    EXPECT_FLOAT_EQ(o.world._43, c.z);
    EXPECT_FLOAT_EQ(o.world._22, 3);
  }
  // The matrix builder always takes the centre off.
  BuildSceneObjectMatrix(&o, 1);
  // The flags still hold 0x08 from the last case, which made the transform call leave x at 10; the
  // builder gives 9 all the same.
  EXPECT_FLOAT_EQ(o.world._41, 9);
  EXPECT_FLOAT_EQ(o.world._43, 18);
}

TEST_F(ObjectTest, HullApexesInTheWorldStayAboveGround) {
  // Box y is 1..1 (the lower corners are below 0); at y -5 every hull point lies at -4.
  AddMesh(0, "cube.x", CubeVertices(), CubeIndices());
  const SceneObject& o = Obj(Create("cube.x", "", {0, -5, 0}));
  // The twelve points come in threes, and the first of each three (0, 3, 6, 9) is the apex. The
  // apexes are lifted from -4 to 0, the others stay at 1 - 5 = -4.
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(o.hullWorld[i].y, i % 3 == 0 ? 0.0f : -4.0f) << i;
  EXPECT_FLOAT_EQ(o.hullWorld[0].x, -1.0f);  // only y is clamped
}

TEST_F(ObjectTest, MovedObjectGetsItsWorldRebuiltAndSetOnTheDevice) {
  AddMesh(0, "cube.x", CubeVertices(), CubeIndices());
  const std::int32_t i = Create("cube.x", "", {1, 2, 3});
  SceneObject& o = Obj(i);
  Obj(i).position.x = 50;  // moved without clearing worldValid: the cache stays
  ApplySceneObjectTransform(&o, 0);
  EXPECT_FLOAT_EQ(o.world._41, 1.0f);

  // The setter, unlike the direct write above, clears worldValid, so the next transform call
  // rebuilds the matrix.
  SetSceneObjectPositionByIndex(i, 10, 20, 30);
  EXPECT_EQ(o.worldValid, 0);
  EXPECT_EQ(o.moved, 0);
  ApplySceneObjectTransformByIndex(i, 0);
  EXPECT_EQ(o.worldValid, 1);
  EXPECT_FLOAT_EQ(o.world._41, 10.0f);
  EXPECT_FLOAT_EQ(o.world._43, 30.0f);
  // Read back from the device to show that the call also sets the matrix there, not only in the
  // record.
  gfx::Matrix onDevice;
  dev->GetTransform(gfx::TransformType::World, &onDevice);
  ExpectMatrixNear(onDevice, o.world);
}

TEST_F(ObjectTest, DetailLevelTakesTheFinestLevelWithBuffers) {
  MeshObject* m = AddMesh(0, "cube.x", CubeVertices(), CubeIndices(), true);
  const std::int32_t i = Create("cube.x", "", {});
  SceneObject& o = Obj(i);
  EXPECT_EQ(o.renderType, RenderBuffers);
  // Only level 0 has buffers, so 2, 3 and even 7 come down to it. Level -1 asks for the plain mesh
  // instead of buffers; -2 counts as level 0.
  struct Case {
    std::int32_t level, detail, type;
  } cases[] = {{2, 0, RenderBuffers}, {3, 0, RenderBuffers}, {7, 0, RenderBuffers},
               {-1, 0, RenderMesh},    {-2, 0, RenderBuffers}, {0, 0, RenderBuffers}};
  for (const Case& c : cases) {
    SelectSceneObjectLod(&o, c.level);
    EXPECT_EQ(o.detailLevel, c.detail) << c.level;
    EXPECT_EQ(o.renderType, c.type) << c.level;
  }
  // Level 1 has buffers too: asking for 2 finds 1.
  m->vertexBuffers[1] = m->vertexBuffers[0];
  m->indexBuffers[1] = m->indexBuffers[0];
  SelectSceneObjectLod(&o, 2);
  EXPECT_EQ(o.detailLevel, 1);
  // Level 1 only borrowed these pointers from level 0, so they are taken out again and the entry
  // holds each buffer once.
  m->vertexBuffers[1] = nullptr;
  m->indexBuffers[1] = nullptr;
  // A shader effect keeps its render type.
  o.renderType = RenderHalo;
  // For an ordinary object -1 would switch the type to RenderMesh, as in the table above.
  SelectSceneObjectLod(&o, -1);
  EXPECT_EQ(o.renderType, RenderHalo);
}

// By distance from the eye: level 1 beyond 500, level 2 beyond 1500 when fog hides detail,
// level 1 at any distance while the frame rate is below 25.
TEST_F(ObjectTest, DetailLevelByDistanceAndFrameRate) {
  MeshObject* m = AddMesh(0, "cube.x", CubeVertices(), CubeIndices(), true);
  // Every level gets buffers, so the level chosen by distance is not lowered for want of them.
  for (int l = 1; l < MeshDetailLevels; ++l) {
    m->vertexBuffers[l] = m->vertexBuffers[0];
    m->indexBuffers[l] = m->indexBuffers[0];
  }
  const std::int32_t i = Create("cube.x", "", {});
  // These globals outlive the test, so their values are kept here and put back at the end.
  const gfx::Vector3 eye = CameraEye;
  const std::int32_t fog = FogEnabled, fogMode = Options.fogMode;
  const float fps = Application.framesPerSecond;
  // The limits themselves still belong to the finer side: 500 gives level 0 and 500.5 level 1, 25
  // frames a second gives level 0 and 24.9 level 1. At 1500.5 level 2 needs fog enabled and a
  // fogMode other than the 2 tried here; otherwise it stays at 1.
  const struct {
    float distance, fps;
    std::int32_t fogEnabled, fogMode, level;
  } cases[] = {{500, 30, 1, 0, 0},    {500.5f, 30, 1, 0, 1}, {1500, 30, 1, 0, 1},
               {1500.5f, 30, 1, 0, 2}, {1500.5f, 30, 0, 0, 1}, {1500.5f, 30, 1, 2, 1},
               {100, 25, 1, 0, 0},     {100, 24.9f, 1, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " " << c.fps << " " << c.fogEnabled
                                    << " " << c.fogMode);
    Obj(i).position = {0, 0, 0};
    // With the object at the origin and the eye on the z axis, the distance is exactly c.distance.
    CameraEye = {0, 0, -c.distance};
    Application.framesPerSecond = c.fps;
    FogEnabled = c.fogEnabled;
    Options.fogMode = c.fogMode;
    SelectSceneObjectLodByDistance(&Obj(i));
    // EXPECT lets the test run on after a failure; an ASSERT would return before the globals are
    // restored.
    EXPECT_EQ(Obj(i).detailLevel, c.level);
  }
  for (int l = 1; l < MeshDetailLevels; ++l) {
    m->vertexBuffers[l] = nullptr;
    m->indexBuffers[l] = nullptr;
  }
  CameraEye = eye;
  FogEnabled = fog;
  Options.fogMode = fogMode;
  Application.framesPerSecond = fps;
}

TEST_F(ObjectTest, ShowHideFindAndShown) {
  AddMesh(0, "cube.x", CubeVertices(), CubeIndices());
  const std::int32_t a = Create("cube.x", "", {});
  const std::int32_t b = Create("cube.x", "", {});
  Obj(b).tag = 7;
  EXPECT_EQ(FindSceneObjectByTag(7), b);
  EXPECT_EQ(FindSceneObjectByTag(8), NoSceneObject);
  // Both objects use this mesh, and the one with the lower index is found. The comparison minds
  // upper and lower case.
  EXPECT_EQ(FindSceneObjectByMeshName("cube.x"), a);
  EXPECT_EQ(FindSceneObjectByMeshName("CUBE.X"), NoSceneObject);
  SetSceneObjectVisibleByTag(7, 0);
  EXPECT_EQ(Obj(b).visible, 0);
  // An unknown tag, an index one past the table and a null object are all accepted and change
  // nothing.
  ShowSceneObjectByTag(8);
  HideSceneObjectByIndex(SceneObjectCount);
  HideSceneObject(nullptr);
  EXPECT_EQ(Obj(b).visible, 0);
  SetSceneObjectShownByIndex(a, 2);
  // The value 2 is stored as given, not reduced to 1, and visible is a separate field that stays
  // as it was.
  EXPECT_EQ(Obj(a).shown, 2);
  EXPECT_EQ(Obj(a).visible, 1);
}

TEST_F(ObjectTest, FacingAPointTurnsAboutY) {
  constexpr float Pi = 3.1415927f;
  // d is the object's position minus the point. With the object at the origin, the point (0, 0,
  // -1) gives d.z = 1 and the point (-1, 0, 0) gives d.x = 1.
  struct Case {
    gfx::Vector3 point;
    float yaw;
  } cases[] = {
      {{0, 0, -1}, -Pi},  // d.x = 0, d.z above 0
      {{0, 0, 1}, 0.0f},  // d.x = 0, d.z below 0
      {{-1, 0, 0}, 1.5707964f},
      {{1, 0, 0}, -1.5707964f},
  };
  AddMesh(0, "cube.x", CubeVertices(), CubeIndices());
  const std::int32_t i = Create("cube.x", "", {});
  for (const Case& c : cases) {
    // Set by hand so that the check below proves this very call cleared it.
    Obj(i).worldValid = 1;
    FaceSceneObjectToPoint(&Obj(i), &c.point);
    EXPECT_NEAR(Obj(i).rotation[1], c.yaw, 1e-6f) << c.point.x << " " << c.point.z;
    EXPECT_EQ(Obj(i).worldValid, 0);
  }
}

TEST_F(ObjectTest, MeshVariantSwitchesAtMostTwice) {
  AddMesh(0, "blockA1.x", CubeVertices(), CubeIndices());
  AddMesh(1, "blockA12.x", CubeVertices(), CubeIndices());
  const std::int32_t i = Create("blockA1.x", "", {});
  char name[16];
  for (int k = 0; k < 3; ++k) {
    // Copied afresh each round, so every call starts from the same text whatever the last one left
    // in the buffer.
    std::strcpy(name, "blockA1X.x");
    // The first two calls succeed and the third is refused, although the mesh exists.
    EXPECT_EQ(SwitchSceneObjectMeshVariant(name, i), k < 2 ? 1 : 0) << k;
  }
  EXPECT_EQ(Obj(i).variantSwitches, 2);
  // Entry 1 is blockA12.x, which differs from the name passed in only at the X.
  EXPECT_EQ(Obj(i).meshIndex, 1);
  std::strcpy(name, "none000.x");
  EXPECT_EQ(SwitchSceneObjectMeshVariant(name, i), 0);
}

TEST_F(ObjectTest, SnapPutsFlaggedObjectsOnTheGround) {
  AddMesh(0, "cube.x", CubeVertices(), CubeIndices());
  const std::int32_t a = Create("cube.x", "", {1, 9, 2});
  const std::int32_t b = Create("cube.x", "", {1, 9, 2});
  // Added with or, so the flag 1 set at creation stays.
  Obj(a).placementFlags |= 0x10;
  SnapFlaggedSceneObjectsToGround();
  EXPECT_FLOAT_EQ(Obj(a).position.y, 0.0f);
  // The shadow's anchor has to come down with the object; b, without the flag, keeps its height of
  // 9.
  EXPECT_FLOAT_EQ(Obj(a).shadowAnchor.y, 0.0f);
  EXPECT_FLOAT_EQ(Obj(b).position.y, 9.0f);
}

}  // namespace
}  // namespace scenetest
