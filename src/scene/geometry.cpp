// Vector, plane and triangle tests, and the collision tests of scene objects.
#include "scene/geometry.h"

#include <cmath>

#include "app/game_app.h"
#include "app/util.h"
#include "platform/gfxx/math.h"
#include "scene/scene_object.h"

namespace {

constexpr float HalfPi = 1.5707964f;
constexpr float Pi = 3.1415927f;

gfx::Vector3 Minus(const gfx::Vector3& a, const gfx::Vector3& b) {
  return gfx::Vector3{a.x - b.x, a.y - b.y, a.z - b.z};
}

float Dot(const gfx::Vector3& a, const gfx::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float ApplyPlane(const gfx::Plane& p, const gfx::Vector3& v) {
  return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

// Working copies of the collision test points.
gfx::Vector3 CollisionPoints[12];
// Indexed by hull triangle, then by point: 1 in front, -1 behind. Both arrays are shared scratch
// space that the next SceneObjectsCollide call overwrites.
std::int32_t CollisionSides[4][12];

}  // namespace

float ComputeHeadingAngle(float x1, float y1, float x2, float y2) {
  const double dx = static_cast<double>(x2) - static_cast<double>(x1);
  // Swapping the operands makes upwards positive, so angles grow from +x towards the top of the
  // screen.
  const double dy = static_cast<double>(y1) - static_cast<double>(y2);
  const double halfPi = HalfPi;
  const double pi = Pi;
  double result = 0.0;  // also for a coordinate that is not a number
  if (dx > 0.0 && dy >= 0.0) {
    result = std::atan(dy / dx);
  } else if (dx < 0.0 && dy >= 0.0) {
    // A step straight left has dy = 0; the division then gives infinity, its arctangent is pi / 2,
    // and the result is pi.
    result = std::atan(-dx / dy) + halfPi;
  } else if (dx < 0.0 && dy < 0.0) {
    result = std::atan(dy / dx) + pi;
  } else if (dx > 0.0 && dy < 0.0) {
    result = std::atan(-dx / dy) + halfPi + pi;
  } else if (dx == 0.0) {
    // Two equal points also land here and give pi / 2.
    if (dy >= 0.0) {
      result = halfPi;
    } else if (dy < 0.0) {
      result = pi + halfPi;
    }
  }
  return static_cast<float>(result);
}

// Writes pitch, yaw and roll into rotation[0], [1] and [2], replacing the old values. Yaw 0 faces
// +z and pi / 2 faces +x: an offset of (1, 0, 1) gives pi / 2 - pi / 4 = pi / 4, and (-1, 0, 1)
// gives -pi / 4.
void AimSceneObjectAt(SceneObject* object, gfx::Vector3 point) {
  if (object == nullptr) return;
  const gfx::Vector3 d = Minus(point, object->position);
  object->rotation[0] = object->rotation[1] = object->rotation[2] = 0.0f;
  float yaw;
  if (d.x == 0.0f) {
    yaw = d.z > 0.0f ? 0.0f : Pi;
  } else if (d.x > 0.0f) {
    yaw = HalfPi - static_cast<float>(std::atan(static_cast<double>(d.z) / d.x));
  } else {
    yaw = -static_cast<float>(std::atan(static_cast<double>(d.z) / d.x)) - HalfPi;
  }
  object->rotation[1] = yaw;
  float pitch = 0.0f;
  if (d.z > 0.0f) {
    pitch = -static_cast<float>(std::atan(static_cast<double>(d.y) / d.z));
  } else if (d.z < 0.0f) {
    // Pitch, yaw and roll all take an extra half turn here; half turns about all three axes
    // together cancel out. A point straight behind at equal height gives (pi, 2 pi, pi).
    pitch = Pi - static_cast<float>(std::atan(static_cast<double>(d.y) / d.z));
    object->rotation[2] = Pi;
    object->rotation[1] = yaw + Pi;
  }
  object->rotation[0] = pitch;
}

// The order of the points sets the direction: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), and
// swapping the last two flips it. The length is twice the triangle's area, so use the unit version
// for distances.
void ComputeTriangleNormal(gfx::Vector3* out, const gfx::Vector3* p0, const gfx::Vector3* p1,
                           const gfx::Vector3* p2) {
  const gfx::Vector3 e1 = Minus(*p1, *p0);
  const gfx::Vector3 e2 = Minus(*p2, *p0);
  gfxx::Vec3Cross(out, &e1, &e2);
}

void ComputeTriangleUnitNormal(gfx::Vector3* out, const gfx::Vector3* p0,
                               const gfx::Vector3* p1, const gfx::Vector3* p2) {
  ComputeTriangleNormal(out, p0, p1, p2);
  gfxx::Vec3Normalize(out, out);
}

float ComputeAngleBetween(const gfx::Vector3* a, const gfx::Vector3* b) {
  // A vector without length has no direction to normalize, so it is answered before the division
  // by length.
  if (gfxx::Vec3LengthSq(a) == 0.0f || gfxx::Vec3LengthSq(b) == 0.0f) return 0.0f;
  gfx::Vector3 na, nb;
  gfxx::Vec3Normalize(&na, a);
  gfxx::Vec3Normalize(&nb, b);
  double c = Dot(na, nb);
  // Rounding can push the cosine of parallel vectors just past 1.
  if (c > 1.0) c = 1.0;
  // The same holds for opposite vectors; outside -1..1 acos would return not-a-number.
  if (c < -1.0) c = -1.0;
  return static_cast<float>(std::acos(c));
}

// The sign is turned round because ComputePlaneDistance is negative in front. There is no
// tolerance, unlike GetPointSideOfPlane, so rounding can decide for points very near the plane.
std::int32_t GetPointSideOfTriangle(const gfx::Vector3* point, const gfx::Vector3* p0,
                                    const gfx::Vector3* p1, const gfx::Vector3* p2) {
  const float s = ComputePlaneDistance(point, p0, p1, p2);
  if (s < 0.0f) return 1;
  if (s > 0.0f) return -1;
  return 0;
}

float ComputePlaneDistance(const gfx::Vector3* point, const gfx::Vector3* p0,
                           const gfx::Vector3* p1, const gfx::Vector3* p2) {
  gfx::Vector3 n;
  ComputeTriangleUnitNormal(&n, p0, p1, p2);
  // Measured from the point to the plane, hence the sign: with the normal along +z and the
  // triangle at z = 0, a point at z = 3 gives -3.
  return Dot(Minus(*p0, *point), n);
}

float ComputeAbsPlaneDistance(const gfx::Vector3* point, const gfx::Vector3* p0,
                              const gfx::Vector3* p1, const gfx::Vector3* p2) {
  return std::fabs(ComputePlaneDistance(point, p0, p1, p2));
}

bool SegmentHitsPlane(const gfx::Vector3* start, const gfx::Vector3* end, const gfx::Vector3* p0,
                      const gfx::Vector3* p1, const gfx::Vector3* p2, gfx::Vector3* hit) {
  gfx::Vector3 n;
  ComputeTriangleUnitNormal(&n, p0, p1, p2);
  const gfx::Vector3 dir = Minus(*end, *start);
  const float den = Dot(dir, n);
  // A segment parallel to the plane never counts as a hit, even when it lies in it.
  if (std::fabs(den) < 0.00001f) return false;
  // t is the fraction of the segment before the plane. From z = 2 to z = -2 against the plane z =
  // 0, it is -2 / -4 = 0.5; both ends count as hits.
  const float t = Dot(Minus(*p0, *start), n) / den;
  if (t < 0.0f || t > 1.0f) return false;
  if (hit != nullptr)
    *hit = gfx::Vector3{start->x + dir.x * t, start->y + dir.y * t, start->z + dir.z * t};
  return true;
}

bool SegmentHitsTriangle(const gfx::Vector3* start, const gfx::Vector3* end,
                         const gfx::Vector3* p0, const gfx::Vector3* p1, const gfx::Vector3* p2,
                         gfx::Vector3* hit) {
  gfx::Vector3 at;
  if (!SegmentHitsPlane(start, end, p0, p1, p2, &at)) return false;
  // Stored before the inside test, so callers should read it only when the result is true.
  if (hit != nullptr) *hit = at;
  gfx::Vector3 u0 = Minus(at, *p0), u1 = Minus(at, *p1), u2 = Minus(at, *p2);
  gfxx::Vec3Normalize(&u0, &u0);
  gfxx::Vec3Normalize(&u1, &u1);
  gfxx::Vec3Normalize(&u2, &u2);
  const float sum =
      ComputeAngleBetween(&u0, &u1) + ComputeAngleBetween(&u1, &u2) + ComputeAngleBetween(&u2, &u0);
  // Seen from inside, the corners span a full turn, 6.2832, which is 0.0032 from 6.28 and passes.
  // Clearly outside, the angles add up to less. A point along an edge sees pi plus pi and counts
  // as inside.
  return std::fabs(sum - 6.28f) < 0.01f;
}

std::int32_t GetPointSideOfPlane(gfx::Vector3 point, gfx::Vector3 q1, gfx::Vector3 q2,
                                 gfx::Vector3 q3) {
  gfx::Plane plane;
  gfxx::PlaneFromPoints(&plane, &q1, &q2, &q3);
  const float s = ApplyPlane(plane, point);
  if (s > 0.001f) return 1;
  if (s < -0.001f) return -1;
  return 0;
}

// The third point lies 10 above the first, which makes the plane upright, so the tested point's
// height does not matter. The two points must differ in x or z to define a plane.
std::int32_t GetPointSideOfVerticalPlane(gfx::Vector3 point, gfx::Vector3 q1, gfx::Vector3 q2) {
  return GetPointSideOfPlane(point, q1, q2, gfx::Vector3{q1.x, q1.y + 10.0f, q1.z});
}

bool SceneObjectsOverlap(const SceneObject* a, const SceneObject* b) {
  if (a == nullptr || b == nullptr) return false;
  return !(ComputePointDistance(a->position, b->position) > a->radius + b->radius);
}

// Tests the points of a against the hull of b, so swapping the arguments can change the result.
// When the spheres are apart, it returns before touching either hitFace.
bool SceneObjectsCollide(SceneObject* a, SceneObject* b) {
  if (a == nullptr || b == nullptr) return false;
  if (ComputePointDistance(a->position, b->position) > a->radius + b->radius) return false;
  a->hitFace = 255;
  for (int j = 0; j < 12; ++j) CollisionPoints[j] = a->hullWorld[j];
  gfx::Vector3 middles[4];
  // Every three hull points of b form one triangle whose front must face outwards. The middle kept
  // for it is that of its second edge, not of the whole triangle.
  for (int k = 0; k < 4; ++k) {
    const gfx::Vector3& t0 = b->hullWorld[3 * k];
    const gfx::Vector3& t1 = b->hullWorld[3 * k + 1];
    const gfx::Vector3& t2 = b->hullWorld[3 * k + 2];
    middles[k] = gfx::Vector3{(t1.x + t2.x) * 0.5f, (t1.y + t2.y) * 0.5f, (t1.z + t2.z) * 0.5f};
    gfx::Plane plane;
    gfxx::PlaneFromPoints(&plane, &t0, &t1, &t2);
    for (int j = 0; j < 12; ++j) {
      // Cut towards zero: less than one unit in front counts as behind.
      const float s = std::trunc(ApplyPlane(plane, CollisionPoints[j]));
      CollisionSides[k][j] = s > 0.001f ? 1 : -1;
    }
  }
  for (int j = 0; j < 12; ++j) {
    const int sum = CollisionSides[0][j] + CollisionSides[1][j] + CollisionSides[2][j] +
                    CollisionSides[3][j];
    // Four times -1 means the point is behind all four planes, so it is inside the hull.
    if (sum != -4) continue;
    // The struck face is the one whose middle is nearest to a's position, whichever point got
    // inside. On a tie the lower index wins.
    int nearest = 0;
    float best = ComputePointDistance(middles[0], a->position);
    for (int k = 1; k < 4; ++k) {
      const float d = ComputePointDistance(middles[k], a->position);
      if (d < best) {
        best = d;
        nearest = k;
      }
    }
    b->hitFace = static_cast<std::uint8_t>(nearest);
    return true;
  }
  return false;
}

// True as soon as one of the first hull's points 3 to 5 is in front of the upright plane through
// points 10 and 11 of the second. It reads hullLocal, not the hullWorld points of the collision
// test.
bool HullIsInFrontOf(std::int32_t a, std::int32_t b) {
  if (a < 0 || a >= SceneObjectCount || b < 0 || b >= SceneObjectCount) return false;
  const SceneObject& first = Application.sceneObjects[a];
  const SceneObject& second = Application.sceneObjects[b];
  for (int j = 3; j <= 5; ++j) {
    if (GetPointSideOfVerticalPlane(first.hullLocal[j], second.hullLocal[10],
                                    second.hullLocal[11]) == 1)
      return true;
  }
  return false;
}
