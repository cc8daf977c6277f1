/*
 * Checks the vector, matrix, quaternion and plane functions against results worked out by hand or
 * against each other. Points are row vectors: the left factor of a product acts first, and
 * translation sits in _41, _42 and _43. The functions write through an output pointer, so small
 * helpers turn them into values that fit in tables and comparisons. Output that is also an input,
 * singular matrices and zero-length vectors get their own checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfxx/gfxx.h"

namespace {

using namespace gfxx;

constexpr float kPi = 3.14159265358979f;
constexpr float kRight = kPi / 2;
// An absolute tolerance: near 64, as in the determinant check, neighbouring floats are already
// about 7.6e-6 apart, so much larger values would need a wider one.
constexpr float kEps = 1e-5f;

void ExpectNear(const Vector3& got, const Vector3& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, kEps) << what;
  EXPECT_NEAR(got.y, want.y, kEps) << what;
  EXPECT_NEAR(got.z, want.z, kEps) << what;
}

void ExpectNear(const Matrix& got, const Matrix& want, const std::string& what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], kEps) << what << " [" << r << "][" << c << "]";
}

// Lets a function with an output pointer be used inside an expression. The callback has to fill
// the whole matrix.
Matrix Make(const std::function<void(Matrix*)>& f) {
  Matrix m;
  f(&m);
  return m;
}

Matrix Product(const Matrix& a, const Matrix& b) {
  Matrix m;
  MatrixMultiply(&m, &a, &b);
  return m;
}

Matrix Identity() {
  Matrix m;
  MatrixIdentity(&m);
  return m;
}

// A point taken through a matrix (w = 1, divided by w) against the value worked out by hand.
struct PointCase {
  const char* name;
  Matrix matrix;
  Vector3 in;
  Vector3 out;
};

TEST(GfxxMath, TransformsPointsAsWorkedOutByHand) {
  Matrix tx, rz, ry;
  MatrixTranslation(&tx, 1, 0, 0);
  MatrixRotationZ(&rz, kRight);
  MatrixRotationY(&ry, kRight);
  Quaternion qx, qy, qz, qzy;
  // The z axis has length 3 on purpose: the rotations must normalise it, or the matrix would also
  // scale.
  const Vector3 ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 3};
  QuaternionRotationAxis(&qx, &ax, kRight);
  QuaternionRotationAxis(&qy, &ay, kRight);
  QuaternionRotationAxis(&qz, &az, kRight);
  // The order shows in the result: +x turned about z first goes to +y, which the turn about y
  // leaves alone. Turned about y first, it would end at -z.
  QuaternionMultiply(&qzy, &qz, &qy);
  const Vector3 eye{0, 0, -5}, side{5, 0, 0}, origin{0, 0, 0}, up{0, 1, 0};

  // For the perspective rows, a 90 degree field of view and aspect 2 scale y by 1 and x by 1/2, so
  // (2, 1, 1) lands on the corner (1, 1). With planes at 1 and 11, depth before the divide is 1.1z
  // - 1.1, which at z = 6 gives 5.5 / 6.
  const std::vector<PointCase> cases = {
      {"rotation x takes +y to +z", Make([](Matrix* m) { MatrixRotationX(m, kRight); }), {0, 1, 0}, {0, 0, 1}},
      {"rotation y takes +z to +x", ry, {0, 0, 1}, {1, 0, 0}},
      {"rotation z takes +x to +y", rz, {1, 0, 0}, {0, 1, 0}},
      {"axis rotation about long z", Make([&](Matrix* m) { MatrixRotationAxis(m, &az, kRight); }), {1, 0, 0}, {0, 1, 0}},
      {"axis rotation about x", Make([&](Matrix* m) { MatrixRotationAxis(m, &ax, kRight); }), {0, 1, 0}, {0, 0, 1}},
      {"yaw alone is rotation y", Make([](Matrix* m) { MatrixRotationYawPitchRoll(m, kRight, 0, 0); }), {0, 0, 1}, {1, 0, 0}},
      {"pitch alone is rotation x", Make([](Matrix* m) { MatrixRotationYawPitchRoll(m, 0, kRight, 0); }), {0, 1, 0}, {0, 0, 1}},
      {"roll before yaw", Make([](Matrix* m) { MatrixRotationYawPitchRoll(m, kRight, 0, kRight); }), {1, 0, 0}, {0, 1, 0}},
      {"a x b applies a first", Product(tx, rz), {0, 0, 0}, {0, 1, 0}},
      {"b x a applies b first", Product(rz, tx), {0, 0, 0}, {1, 0, 0}},
      {"scaling", Make([](Matrix* m) { MatrixScaling(m, 2, 3, 4); }), {1, 1, 1}, {2, 3, 4}},
      {"quaternion about x", Make([&](Matrix* m) { MatrixRotationQuaternion(m, &qx); }), {0, 1, 0}, {0, 0, 1}},
      {"quaternion product turns q1 first", Make([&](Matrix* m) { MatrixRotationQuaternion(m, &qzy); }), {1, 0, 0}, {0, 1, 0}},
      {"look-at from -z: origin ahead", Make([&](Matrix* m) { MatrixLookAtLH(m, &eye, &origin, &up); }), {0, 0, 0}, {0, 0, 5}},
      {"look-at from -z: +x to the right", Make([&](Matrix* m) { MatrixLookAtLH(m, &eye, &origin, &up); }), {1, 2, 0}, {1, 2, 5}},
      {"look-at from +x: +z to the right", Make([&](Matrix* m) { MatrixLookAtLH(m, &side, &origin, &up); }), {0, 0, 1}, {1, 0, 5}},
      {"perspective near plane at depth 0", Make([](Matrix* m) { MatrixPerspectiveFovLH(m, kRight, 2, 1, 11); }), {0, 0, 1}, {0, 0, 0}},
      {"perspective far plane at depth 1", Make([](Matrix* m) { MatrixPerspectiveFovLH(m, kRight, 2, 1, 11); }), {0, 0, 11}, {0, 0, 1}},
      {"perspective corner of the near plane", Make([](Matrix* m) { MatrixPerspectiveFovLH(m, kRight, 2, 1, 11); }), {2, 1, 1}, {1, 1, 0}},
      {"perspective midway", Make([](Matrix* m) { MatrixPerspectiveFovLH(m, kRight, 2, 1, 11); }), {0, 0, 6}, {0, 0, 5.5f / 6}},
  };
  for (const PointCase& c : cases) {
    Vector3 got;
    Vec3TransformCoord(&got, &c.in, &c.matrix);
    ExpectNear(got, c.out, c.name);
  }
}

TEST(GfxxMath, QuaternionProductMatchesMatrixProduct) {
  const Vector3 a1{1, 2, 3}, a2{-2, 0.5f, 1};
  Quaternion q1, q2, q12;
  QuaternionRotationAxis(&q1, &a1, 0.7f);
  QuaternionRotationAxis(&q2, &a2, -1.3f);
  QuaternionMultiply(&q12, &q1, &q2);
  Matrix m1, m2, m12, axis1;
  MatrixRotationQuaternion(&m1, &q1);
  MatrixRotationQuaternion(&m2, &q2);
  MatrixRotationQuaternion(&m12, &q12);
  ExpectNear(m12, Product(m1, m2), "q1 then q2");
  MatrixRotationAxis(&axis1, &a1, 0.7f);
  // Agreement with the axis form also fixes the sign of the angle, which the product check alone
  // would not.
  ExpectNear(m1, axis1, "quaternion and axis rotation agree");

  Quaternion conj, back;
  QuaternionConjugate(&conj, &q1);
  // For a unit quaternion the conjugate is the inverse, so the product is the identity, with w =
  // 1.
  QuaternionMultiply(&back, &q1, &conj);
  EXPECT_NEAR(back.w, 1, kEps);
  EXPECT_NEAR(back.x, 0, kEps);
}

TEST(GfxxMath, PerspectiveKeepsViewDepthInW) {
  Matrix p;
  MatrixPerspectiveFovLH(&p, kRight, 4.0f / 3, 1, 100);
  const Vector3 v{0, 0, 40};
  Vector4 clip;
  Vec3Transform(&clip, &v, &p);
  // Column 4 copies view z into w, so w is 40. Clip z is 100/99 x (40 - 1), about 39.4, and stays
  // below w.
  EXPECT_NEAR(clip.w, 40, kEps);
  EXPECT_GT(clip.z, 0);
  EXPECT_LT(clip.z, clip.w);
  EXPECT_FLOAT_EQ(p._34, 1);
  EXPECT_FLOAT_EQ(p._44, 0);
}

TEST(GfxxMath, InverseOfKnownMatrices) {
  Matrix t, s, r, inv;
  MatrixTranslation(&t, 1, 2, 3);
  ASSERT_NE(MatrixInverse(&inv, nullptr, &t), nullptr);
  ExpectNear(inv, Make([](Matrix* m) { MatrixTranslation(m, -1, -2, -3); }), "translation");

  float det = 0;
  MatrixScaling(&s, 2, 4, 8);
  ASSERT_NE(MatrixInverse(&inv, &det, &s), nullptr);
  EXPECT_NEAR(det, 64, kEps);
  ExpectNear(inv, Make([](Matrix* m) { MatrixScaling(m, 0.5f, 0.25f, 0.125f); }), "scaling");

  const Vector3 axis{1, 1, 0};
  MatrixRotationAxis(&r, &axis, 0.6f);
  Matrix m = Product(Product(s, r), t);
  // A nonzero _14 makes w depend on x, so an inverse that assumes a last column of 0, 0, 0, 1
  // would fail here.
  m._14 = 0.25f;  // not affine either
  ASSERT_NE(MatrixInverse(&inv, nullptr, &m), nullptr);
  // Both orders are checked, and with scaling, rotation and translation combined, a transposed or
  // misordered result can't pass.
  ExpectNear(Product(m, inv), Identity(), "m x inverse");
  ExpectNear(Product(inv, m), Identity(), "inverse x m");

  // Aliased output.
  Matrix a = m;
  // The input must be read in full before the output is written, as they are the same matrix.
  MatrixInverse(&a, nullptr, &a);
  ExpectNear(a, inv, "in place");
}

TEST(GfxxMath, SingularInverseIsNullAndLeavesOutAlone) {
  Matrix flat, rankTwo;
  MatrixScaling(&flat, 1, 0, 1);
  rankTwo = Identity();
  // The third row is exactly twice the second, in floats too, since doubling changes only the
  // exponent. Unlike the scaling by 0, no row is zero.
  rankTwo._21 = 0.1f; rankTwo._22 = 0.2f; rankTwo._23 = 0.3f;
  rankTwo._31 = 0.2f; rankTwo._32 = 0.4f; rankTwo._33 = 0.6f;
  for (const Matrix* m : {&flat, &rankTwo}) {
    // Known contents make it visible if a failed inverse writes to its output.
    Matrix out = Make([](Matrix* o) { MatrixTranslation(o, 7, 7, 7); });
    EXPECT_EQ(MatrixInverse(&out, nullptr, m), nullptr);
    EXPECT_FLOAT_EQ(out._41, 7);
  }
}

TEST(GfxxMath, MultiplyAndTransposeAlias) {
  Matrix a, b, want;
  MatrixRotationX(&a, 0.3f);
  a._41 = 5;
  MatrixRotationY(&b, -0.8f);
  MatrixMultiply(&want, &a, &b);
  Matrix left = a, right = b;
  // Writing an element straight into an operand would spoil the ones still to be computed, so each
  // operand is tried as the output.
  MatrixMultiply(&left, &left, &b);
  MatrixMultiply(&right, &a, &right);
  ExpectNear(left, want, "out is a");
  ExpectNear(right, want, "out is b");

  MatrixTranspose(&a, &a);
  EXPECT_FLOAT_EQ(a._14, 5);
  EXPECT_FLOAT_EQ(a._41, 0);
}

TEST(GfxxMath, VectorHelpers) {
  const Vector3 x{1, 0, 0}, y{0, 1, 0}, zero{0, 0, 0}, v{3, 0, 4};
  Vector3 out;
  ExpectNear(*Vec3Cross(&out, &x, &y), {0, 0, 1}, "x cross y");
  EXPECT_FLOAT_EQ(Vec3Length(&v), 5);
  EXPECT_FLOAT_EQ(Vec3Dot(&v, &v), 25);
  ExpectNear(*Vec3Normalize(&out, &v), {0.6f, 0, 0.8f}, "normalise");
  // A zero vector stays zero instead of being divided by its length.
  ExpectNear(*Vec3Normalize(&out, &zero), {0, 0, 0}, "normalise zero");

  Matrix m;
  MatrixRotationZ(&m, kRight);
  // Direction and point differ only in this row: x turns to (0, 1, 0) in both cases, and the point
  // then adds (10, 20, 30).
  m._41 = 10; m._42 = 20; m._43 = 30;
  ExpectNear(*Vec3TransformNormal(&out, &x, &m), {0, 1, 0}, "normal ignores translation");
  ExpectNear(*Vec3TransformCoord(&out, &x, &m), {10, 21, 30}, "point takes translation");
}

TEST(GfxxMath, Planes) {
  const Vector3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0};
  Plane p;
  PlaneFromPoints(&p, &o, &x, &y);
  EXPECT_NEAR(p.c, 1, kEps);
  EXPECT_NEAR(p.d, 0, kEps);

  // Winding decides the side; d puts the first point on the plane.
  const Vector3 a{0, 0, 5}, b{0, 1, 5}, c{2, 0, 5};
  // The normal is (b - a) x (c - a) = (0, 0, -2), scaled to -1, and d = 5 makes the plane equation
  // zero at z = 5. At z = 9 it gives -9 + 5 = -4.
  PlaneFromPoints(&p, &a, &b, &c);
  EXPECT_NEAR(p.a, 0, kEps);
  EXPECT_NEAR(p.c, -1, kEps);
  EXPECT_NEAR(p.d, 5, kEps);
  const Vector3 above{0, 0, 9};
  EXPECT_LT(PlaneDotCoord(&p, &above), 0);

  // The whole line counts, not only the segment.
  const Vector3 l1{1, 1, 0}, l2{1, 1, 1};
  Vector3 hit;
  // The points span z = 0 to 1, so the hit lies at 5 times their distance.
  ASSERT_NE(PlaneIntersectLine(&hit, &p, &l1, &l2), nullptr);
  ExpectNear(hit, {1, 1, 5}, "line meets z = 5");
  const Vector3 l3{4, 1, 0};
  // This line stays at z = 0, parallel to the plane, and has no meeting point.
  EXPECT_EQ(PlaneIntersectLine(&hit, &p, &l1, &l3), nullptr);

  const Plane raw{0, 0, 2, 4}, none{0, 0, 0, 3};
  // The plane's d is divided by the normal's length as well, 4 / 2 = 2, or the plane would move.
  // With no normal at all, d becomes 0.
  PlaneNormalize(&p, &raw);
  EXPECT_FLOAT_EQ(p.c, 1);
  EXPECT_FLOAT_EQ(p.d, 2);
  PlaneNormalize(&p, &none);
  EXPECT_FLOAT_EQ(p.d, 0);
}

}  // namespace
