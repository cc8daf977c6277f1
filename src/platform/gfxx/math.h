// Matrix, vector, plane and quaternion helpers over the gfx value types.
//
// Conventions: row vectors multiplied on the left (p' = p * M), left-handed
// coordinates, clip depth 0..1. Every function writes its result through `out`
// and returns `out` (or null where noted), and `out` may alias any input.
#pragma once

#include "platform/gfx/types.h"

namespace gfxx {

using gfx::Matrix;
using gfx::Plane;
using gfx::Quaternion;
using gfx::Vector2;
using gfx::Vector3;
using gfx::Vector4;

// ---- Vectors ---------------------------------------------------------------

float Vec3Length(const Vector3* v);
float Vec3LengthSq(const Vector3* v);
float Vec3Dot(const Vector3* a, const Vector3* b);
Vector3* Vec3Cross(Vector3* out, const Vector3* a, const Vector3* b);
Vector3* Vec3Add(Vector3* out, const Vector3* a, const Vector3* b);
Vector3* Vec3Subtract(Vector3* out, const Vector3* a, const Vector3* b);
Vector3* Vec3Scale(Vector3* out, const Vector3* v, float s);
// A zero vector stays zero.
Vector3* Vec3Normalize(Vector3* out, const Vector3* v);
// (x, y, z, 1) * m.
Vector4* Vec3Transform(Vector4* out, const Vector3* v, const Matrix* m);
// (x, y, z, 1) * m, divided by the resulting w.
Vector3* Vec3TransformCoord(Vector3* out, const Vector3* v, const Matrix* m);
// (x, y, z, 0) * m: the upper 3x3 only.
Vector3* Vec3TransformNormal(Vector3* out, const Vector3* v, const Matrix* m);
Vector4* Vec4Transform(Vector4* out, const Vector4* v, const Matrix* m);

// ---- Matrices --------------------------------------------------------------

Matrix* MatrixIdentity(Matrix* out);
bool MatrixIsIdentity(const Matrix* m);
// out = a * b: a point is transformed by a first, then by b.
Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b);
Matrix* MatrixTranspose(Matrix* out, const Matrix* m);
float MatrixDeterminant(const Matrix* m);
// General inverse. Returns null and leaves out untouched when m is singular.
// determinant (may be null) receives m's determinant.
Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix* m);
Matrix* MatrixTranslation(Matrix* out, float x, float y, float z);
Matrix* MatrixScaling(Matrix* out, float sx, float sy, float sz);
// Rotations by an angle in radians. Looking from the positive end of the axis
// towards the origin, a positive angle turns clockwise (left-handed): X takes
// +y towards +z, Y takes +z towards +x, Z takes +x towards +y.
Matrix* MatrixRotationX(Matrix* out, float angle);
Matrix* MatrixRotationY(Matrix* out, float angle);
Matrix* MatrixRotationZ(Matrix* out, float angle);
// Rotation about an arbitrary axis (need not be unit length), same sense as above.
Matrix* MatrixRotationAxis(Matrix* out, const Vector3* axis, float angle);
// Roll about z first, then pitch about x, then yaw about y.
Matrix* MatrixRotationYawPitchRoll(Matrix* out, float yaw, float pitch, float roll);
Matrix* MatrixRotationQuaternion(Matrix* out, const Quaternion* q);
// View matrix: z = norm(at - eye), x = norm(up x z), y = z x x.
Matrix* MatrixLookAtLH(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up);
// Projection: view depth zn..zf maps to 0..1 after division by w (= view z).
Matrix* MatrixPerspectiveFovLH(Matrix* out, float fovY, float aspect, float zn, float zf);

// ---- Planes ----------------------------------------------------------------

// a*x + b*y + c*z + d.
float PlaneDotCoord(const Plane* p, const Vector3* v);
// a*x + b*y + c*z.
float PlaneDotNormal(const Plane* p, const Vector3* v);
// Divides all four by |(a, b, c)|; a zero normal gives the zero plane.
Plane* PlaneNormalize(Plane* out, const Plane* p);
Plane* PlaneFromPointNormal(Plane* out, const Vector3* point, const Vector3* normal);
// Normal = norm((p2 - p1) x (p3 - p1)), through p1.
Plane* PlaneFromPoints(Plane* out, const Vector3* p1, const Vector3* p2, const Vector3* p3);
// Where the line through v1 and v2 (not only the segment) meets the plane.
// Returns null when the line is parallel to the plane.
Vector3* PlaneIntersectLine(Vector3* out, const Plane* p, const Vector3* v1, const Vector3* v2);

// ---- Quaternions -----------------------------------------------------------

Quaternion* QuaternionIdentity(Quaternion* out);
Quaternion* QuaternionConjugate(Quaternion* out, const Quaternion* q);
float QuaternionLength(const Quaternion* q);
Quaternion* QuaternionNormalize(Quaternion* out, const Quaternion* q);
// The rotation q1 followed by q2 (the product q2 * q1), so that
// MatrixRotationQuaternion(QuaternionMultiply(q1, q2)) equals
// MatrixRotationQuaternion(q1) * MatrixRotationQuaternion(q2).
Quaternion* QuaternionMultiply(Quaternion* out, const Quaternion* q1, const Quaternion* q2);
// Rotation about an axis (need not be unit length), in the sense of MatrixRotationAxis.
Quaternion* QuaternionRotationAxis(Quaternion* out, const Vector3* axis, float angle);

}  // namespace gfxx
