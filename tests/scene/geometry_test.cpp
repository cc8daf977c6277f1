// Segment, plane and triangle tests, the heading angle, aiming and the hull collision.
#include <cmath>

#include "scene/geometry.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

constexpr float Pi = 3.1415927f;
const gfx::Vector3 T0{0, 0, 0}, T1{1, 0, 0}, T2{0, 0, 1};  // normal (0, -1, 0)

TEST(Geometry, SegmentsAgainstPlaneAndTriangle) {
  struct Case {
    gfx::Vector3 start, end;
    bool plane, triangle;
    gfx::Vector3 hit;
  } cases[] = {
      {{0.25f, 1, 0.25f}, {0.25f, -1, 0.25f}, true, true, {0.25f, 0, 0.25f}},
      {{5, 1, 0.25f}, {5, -1, 0.25f}, true, false, {5, 0, 0.25f}},   // plane only
      {{0.25f, 1, 0.25f}, {0.25f, 0, 0.25f}, true, true, {0.25f, 0, 0.25f}},  // t = 1
      {{0.25f, 2, 0.25f}, {0.25f, 1, 0.25f}, false, false, {}},  // stops short
      {{0, 1, 0}, {1, 1, 1}, false, false, {}},                  // parallel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start.x + c.end.y);
    gfx::Vector3 hit{9, 9, 9};
    EXPECT_EQ(SegmentHitsPlane(&c.start, &c.end, &T0, &T1, &T2, &hit), c.plane);
    if (c.plane) {
      EXPECT_NEAR(hit.x, c.hit.x, 1e-6f);
      EXPECT_NEAR(hit.y, c.hit.y, 1e-6f);
      EXPECT_NEAR(hit.z, c.hit.z, 1e-6f);
    } else {
      EXPECT_EQ(hit.x, 9.0f);  // untouched without a hit
    }
    EXPECT_EQ(SegmentHitsTriangle(&c.start, &c.end, &T0, &T1, &T2, &hit), c.triangle);
  }
}

TEST(Geometry, SidesAndDistances) {
  const gfx::Vector3 below{0.2f, -2, 0.2f}, above{0.2f, 3, 0.2f}, on{0.2f, 0, 0.2f},
      nearly{0.2f, 0.0005f, 0.2f};
  // The normal points down (-y): below is in front.
  EXPECT_EQ(GetPointSideOfTriangle(&below, &T0, &T1, &T2), 1);
  EXPECT_EQ(GetPointSideOfTriangle(&above, &T0, &T1, &T2), -1);
  EXPECT_EQ(GetPointSideOfTriangle(&on, &T0, &T1, &T2), 0);
  EXPECT_EQ(GetPointSideOfTriangle(&nearly, &T0, &T1, &T2), -1);
  EXPECT_FLOAT_EQ(ComputePlaneDistance(&above, &T0, &T1, &T2), 3.0f);
  EXPECT_FLOAT_EQ(ComputeAbsPlaneDistance(&below, &T0, &T1, &T2), 2.0f);
  EXPECT_EQ(GetPointSideOfPlane(nearly, T0, T1, T2), 0);
  EXPECT_EQ(GetPointSideOfPlane(below, T0, T1, T2), 1);
  EXPECT_EQ(GetPointSideOfPlane(above, T0, T1, T2), -1);
  // The vertical plane through (0, 0, 0) and (1, 0, 0) faces +z.
  EXPECT_EQ(GetPointSideOfVerticalPlane({0, 0, 5}, T0, T1), 1);
  EXPECT_EQ(GetPointSideOfVerticalPlane({0, 0, -5}, T0, T1), -1);

  gfx::Vector3 n;
  ComputeTriangleNormal(&n, &T0, &T2, &T1);
  EXPECT_FLOAT_EQ(n.y, 1.0f);
  const gfx::Vector3 x{2, 0, 0}, y{0, 3, 0}, zero{};
  EXPECT_NEAR(ComputeAngleBetween(&x, &y), Pi / 2, 1e-6f);
  EXPECT_EQ(ComputeAngleBetween(&x, &zero), 0.0f);
}

TEST(Geometry, HeadingAngleWithYDownwards) {
  struct Case {
    float x2, y2, angle;
  } cases[] = {
      {1, 0, 0.0f},          {0, -1, Pi / 2},       {-1, 0, Pi},          {0, 1, 3 * Pi / 2},
      {1, -1, Pi / 4},       {-1, -1, 3 * Pi / 4},  {-1, 1, 5 * Pi / 4},  {1, 1, 7 * Pi / 4},
      {0, 0, Pi / 2},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ComputeHeadingAngle(0, 0, c.x2, c.y2), c.angle, 1e-6f) << c.x2 << "," << c.y2;
  EXPECT_EQ(ComputeHeadingAngle(0, 0, NAN, 1), 0.0f);
}

class CollisionTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // A box 0..2 on every axis.
    AddMesh(0, "box.x", {V(0, 0, 0), V(2, 2, 2)}, {0, 1, 0});
  }
};

TEST_F(CollisionTest, OverlapAndHullCollision) {
  const std::int32_t a = Create("box.x", "", {0, 0, 0});
  const std::int32_t b = Create("box.x", "", {0, 0, 0});
  const std::int32_t far = Create("box.x", "", {50, 0, 0});
  Obj(a).hitFace = Obj(b).hitFace = Obj(far).hitFace = 7;
  EXPECT_FALSE(SceneObjectsOverlap(&Obj(a), &Obj(far)));
  EXPECT_FALSE(SceneObjectsCollide(&Obj(a), &Obj(far)));
  EXPECT_EQ(Obj(a).hitFace, 7);
  EXPECT_EQ(Obj(far).hitFace, 7);

  // Shrink a's hull about b's centre: its points lie well inside b's hull.
  EXPECT_TRUE(SceneObjectsOverlap(&Obj(a), &Obj(b)));
  for (gfx::Vector3& p : Obj(a).hullWorld) p = gfx::Vector3{1, 0.5f, 1.2f};
  Obj(a).position = gfx::Vector3{1, 0.5f, 1.9f};
  EXPECT_TRUE(SceneObjectsCollide(&Obj(a), &Obj(b)));
  EXPECT_EQ(Obj(a).hitFace, 255);
  EXPECT_EQ(Obj(b).hitFace, 1);  // the side at the largest z is nearest to a

  // 0.9 outside b's side x = 2 still counts as behind it; 1.5 outside does not.
  for (gfx::Vector3& p : Obj(a).hullWorld) p = gfx::Vector3{2.9f, 0.2f, 1.0f};
  EXPECT_TRUE(SceneObjectsCollide(&Obj(a), &Obj(b)));
  for (gfx::Vector3& p : Obj(a).hullWorld) p = gfx::Vector3{3.5f, 0.2f, 1.0f};
  EXPECT_FALSE(SceneObjectsCollide(&Obj(a), &Obj(b)));
}

TEST_F(CollisionTest, HullInFrontAlongZ) {
  const std::int32_t a = Create("box.x", "", {});
  const std::int32_t b = Create("box.x", "", {});
  // Object-space hulls: a's far side beyond b's near side towards smaller z.
  for (int j = 3; j <= 5; ++j) Obj(a).hullLocal[j].z = -1.0f;
  EXPECT_TRUE(HullIsInFrontOf(a, b));
  for (int j = 3; j <= 5; ++j) Obj(a).hullLocal[j].z = 0.5f;
  EXPECT_FALSE(HullIsInFrontOf(a, b));
}

TEST_F(CollisionTest, AimTurnsTowardsThePoint) {
  const std::int32_t i = Create("box.x", "", {});
  AimSceneObjectAt(&Obj(i), gfx::Vector3{0, 0, 5});
  EXPECT_FLOAT_EQ(Obj(i).rotation[1], 0.0f);
  EXPECT_FLOAT_EQ(Obj(i).rotation[0], 0.0f);
  AimSceneObjectAt(&Obj(i), gfx::Vector3{0, 5, 5});
  EXPECT_NEAR(Obj(i).rotation[0], -Pi / 4, 1e-6f);
  AimSceneObjectAt(&Obj(i), gfx::Vector3{0, 0, -5});
  EXPECT_NEAR(Obj(i).rotation[1], 2 * Pi, 1e-5f);  // yaw pi, then turned round by pi
  EXPECT_NEAR(Obj(i).rotation[2], Pi, 1e-6f);
  EXPECT_NEAR(Obj(i).rotation[0], Pi, 1e-6f);
}

}  // namespace
}  // namespace scenetest
