// Vector, plane and triangle tests of the 3D scene and the collision tests of
// scene objects (bounding spheres and hulls).
#pragma once

#include <cstdint>

#include "platform/gfx/types.h"

struct SceneObject;

// Direction of the step from (x1, y1) to (x2, y2) with y growing downwards, in [0, 2 pi).
float ComputeHeadingAngle(float x1, float y1, float x2, float y2);
void AimSceneObjectAt(SceneObject* object, gfx::Vector3 point);

void ComputeTriangleNormal(gfx::Vector3* out, const gfx::Vector3* p0, const gfx::Vector3* p1,
                           const gfx::Vector3* p2);
void ComputeTriangleUnitNormal(gfx::Vector3* out, const gfx::Vector3* p0,
                               const gfx::Vector3* p1, const gfx::Vector3* p2);
// Radians between two vectors; 0 when either has no length.
float ComputeAngleBetween(const gfx::Vector3* a, const gfx::Vector3* b);
// 1 on the side the normal points to, -1 behind, 0 exactly on the plane.
std::int32_t GetPointSideOfTriangle(const gfx::Vector3* point, const gfx::Vector3* p0,
                                    const gfx::Vector3* p1, const gfx::Vector3* p2);
// Positive behind the triangle's plane.
float ComputePlaneDistance(const gfx::Vector3* point, const gfx::Vector3* p0,
                           const gfx::Vector3* p1, const gfx::Vector3* p2);
float ComputeAbsPlaneDistance(const gfx::Vector3* point, const gfx::Vector3* p0,
                              const gfx::Vector3* p1, const gfx::Vector3* p2);
// The hit point is written only on a hit.
bool SegmentHitsPlane(const gfx::Vector3* start, const gfx::Vector3* end, const gfx::Vector3* p0,
                      const gfx::Vector3* p1, const gfx::Vector3* p2, gfx::Vector3* hit);
bool SegmentHitsTriangle(const gfx::Vector3* start, const gfx::Vector3* end,
                         const gfx::Vector3* p0, const gfx::Vector3* p1, const gfx::Vector3* p2,
                         gfx::Vector3* hit);
// 1 in front (above 0.001), -1 behind (below -0.001), else 0.
std::int32_t GetPointSideOfPlane(gfx::Vector3 point, gfx::Vector3 q1, gfx::Vector3 q2,
                                 gfx::Vector3 q3);
std::int32_t GetPointSideOfVerticalPlane(gfx::Vector3 point, gfx::Vector3 q1, gfx::Vector3 q2);

bool SceneObjectsOverlap(const SceneObject* a, const SceneObject* b);
// Sets a's hitFace to 255 and, on a hit, b's hitFace to the struck hull triangle.
bool SceneObjectsCollide(SceneObject* a, SceneObject* b);
bool HullIsInFrontOf(std::int32_t a, std::int32_t b);
