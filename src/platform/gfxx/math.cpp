/*
 * Computes vector, matrix, plane and quaternion results for row vectors, with no state kept
 * between calls. The public functions dereference their pointers without a null check, apart from
 * the optional determinant, and lean on a few by-value helpers. Results are built in a local or
 * temporary, or inputs are copied first, so writing through out cannot spoil a value still to be
 * read. Translation therefore sits in row 4 of a matrix, and products read left to right in the
 * order the transforms apply. A singular inverse and a parallel line give null with out untouched,
 * while zero-length input to the normalizing code gives zeros instead of a division by zero.
 */
#include "platform/gfxx/math.h"

#include <cmath>

namespace gfxx {

namespace {

Matrix Zero() {
  Matrix m;
  for (auto& row : m.m)
    for (float& v : row) v = 0.0f;
  return m;
}

// Clears through the m array and then sets the diagonal by name, which relies on _RC naming the
// same storage as m[R-1][C-1]. The rest of the code mixes both spellings on that basis.
Matrix Identity() {
  Matrix m = Zero();
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

Vector3 Sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Only an exact zero length is caught. Components so small that their squares underflow to 0 take
// the same path and also come back as zero.
Vector3 Normalized(const Vector3& v) {
  float len = std::sqrt(Dot(v, v));
  if (len == 0.0f) return {0.0f, 0.0f, 0.0f};
  return {v.x / len, v.y / len, v.z / len};
}

}  // namespace

// ---- Vectors ---------------------------------------------------------------

float Vec3Length(const Vector3* v) { return std::sqrt(Dot(*v, *v)); }
// Skips the square root, which is enough for comparing lengths against a squared limit.
float Vec3LengthSq(const Vector3* v) { return Dot(*v, *v); }
float Vec3Dot(const Vector3* a, const Vector3* b) { return Dot(*a, *b); }

Vector3* Vec3Cross(Vector3* out, const Vector3* a, const Vector3* b) {
  *out = Cross(*a, *b);
  return out;
}

Vector3* Vec3Add(Vector3* out, const Vector3* a, const Vector3* b) {
  *out = {a->x + b->x, a->y + b->y, a->z + b->z};
  return out;
}

Vector3* Vec3Subtract(Vector3* out, const Vector3* a, const Vector3* b) {
  *out = Sub(*a, *b);
  return out;
}

Vector3* Vec3Scale(Vector3* out, const Vector3* v, float s) {
  *out = {v->x * s, v->y * s, v->z * s};
  return out;
}

Vector3* Vec3Normalize(Vector3* out, const Vector3* v) {
  *out = Normalized(*v);
  return out;
}

// Each result component is the dot product of p with one column of m, so row 4, the translation,
// counts in proportion to p.w: fully at w = 1, not at all at w = 0.
Vector4* Vec4Transform(Vector4* out, const Vector4* v, const Matrix* m) {
  const Vector4 p = *v;
  Vector4 r;
  r.x = p.x * m->_11 + p.y * m->_21 + p.z * m->_31 + p.w * m->_41;
  r.y = p.x * m->_12 + p.y * m->_22 + p.z * m->_32 + p.w * m->_42;
  r.z = p.x * m->_13 + p.y * m->_23 + p.z * m->_33 + p.w * m->_43;
  r.w = p.x * m->_14 + p.y * m->_24 + p.z * m->_34 + p.w * m->_44;
  *out = r;
  return out;
}

Vector4* Vec3Transform(Vector4* out, const Vector3* v, const Matrix* m) {
  const Vector4 p{v->x, v->y, v->z, 1.0f};
  return Vec4Transform(out, &p, m);
}

// For a matrix whose fourth column is (0, 0, 0, 1), w stays 1 and the division changes nothing. It
// matters for projections, where w carries the view depth.
Vector3* Vec3TransformCoord(Vector3* out, const Vector3* v, const Matrix* m) {
  Vector4 r;
  Vec3Transform(&r, v, m);
  // A point at w = 0 has no finite image; keep the undivided value rather than inf.
  const float inv = r.w != 0.0f ? 1.0f / r.w : 1.0f;
  *out = {r.x * inv, r.y * inv, r.z * inv};
  return out;
}

Vector3* Vec3TransformNormal(Vector3* out, const Vector3* v, const Matrix* m) {
  // The copy is needed because out is written one component at a time: with out equal to v, the y
  // line would otherwise read the new x. The result is not rescaled, so a scaling matrix changes
  // its length.
  const Vector3 p = *v;
  out->x = p.x * m->_11 + p.y * m->_21 + p.z * m->_31;
  out->y = p.x * m->_12 + p.y * m->_22 + p.z * m->_32;
  out->z = p.x * m->_13 + p.y * m->_23 + p.z * m->_33;
  return out;
}

// ---- Matrices --------------------------------------------------------------

Matrix* MatrixIdentity(Matrix* out) {
  *out = Identity();
  return out;
}

// The comparison is exact, so a product that should be the identity but carries rounding error
// gives false, as does any NaN. A -0 entry still counts as 0.
bool MatrixIsIdentity(const Matrix* m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m->m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b) {
  // The product goes to a local because each entry of a and b is read for several results.
  // MatrixRotationYawPitchRoll depends on this when it passes z as both out and a.
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                  a->m[i][3] * b->m[3][j];
  *out = r;
  return out;
}

Matrix* MatrixTranspose(Matrix* out, const Matrix* m) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
  *out = r;
  return out;
}

namespace {

// Cofactor expansion in double; returns the adjugate (transposed cofactors) and
// the determinant.
double Adjugate(const Matrix& src, double adj[4][4]) {
  double a[16];
  for (int i = 0; i < 16; ++i) a[i] = src.m[i / 4][i % 4];
  // s0..s5 are the 2x2 determinants of rows 1 and 2, and c0..c5 those of rows 3 and 4, over the
  // column pairs 12, 13, 14, 23, 24, 34 in that order. The determinant pairs each s with the c of
  // the two remaining columns, hence s0 with c5. The signs and index order below belong together;
  // changing one breaks both the determinant and the inverse.
  double s0 = a[0] * a[5] - a[4] * a[1];
  double s1 = a[0] * a[6] - a[4] * a[2];
  double s2 = a[0] * a[7] - a[4] * a[3];
  double s3 = a[1] * a[6] - a[5] * a[2];
  double s4 = a[1] * a[7] - a[5] * a[3];
  double s5 = a[2] * a[7] - a[6] * a[3];
  double c5 = a[10] * a[15] - a[14] * a[11];
  double c4 = a[9] * a[15] - a[13] * a[11];
  double c3 = a[9] * a[14] - a[13] * a[10];
  double c2 = a[8] * a[15] - a[12] * a[11];
  double c1 = a[8] * a[14] - a[12] * a[10];
  double c0 = a[8] * a[13] - a[12] * a[9];
  double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  adj[0][0] = a[5] * c5 - a[6] * c4 + a[7] * c3;
  adj[0][1] = -a[1] * c5 + a[2] * c4 - a[3] * c3;
  adj[0][2] = a[13] * s5 - a[14] * s4 + a[15] * s3;
  adj[0][3] = -a[9] * s5 + a[10] * s4 - a[11] * s3;
  adj[1][0] = -a[4] * c5 + a[6] * c2 - a[7] * c1;
  adj[1][1] = a[0] * c5 - a[2] * c2 + a[3] * c1;
  adj[1][2] = -a[12] * s5 + a[14] * s2 - a[15] * s1;
  adj[1][3] = a[8] * s5 - a[10] * s2 + a[11] * s1;
  adj[2][0] = a[4] * c4 - a[5] * c2 + a[7] * c0;
  adj[2][1] = -a[0] * c4 + a[1] * c2 - a[3] * c0;
  adj[2][2] = a[12] * s4 - a[13] * s2 + a[15] * s0;
  adj[2][3] = -a[8] * s4 + a[9] * s2 - a[11] * s0;
  adj[3][0] = -a[4] * c3 + a[5] * c1 - a[6] * c0;
  adj[3][1] = a[0] * c3 - a[1] * c1 + a[2] * c0;
  adj[3][2] = -a[12] * s3 + a[13] * s1 - a[14] * s0;
  adj[3][3] = a[8] * s3 - a[9] * s1 + a[10] * s0;
  return det;
}

}  // namespace

float MatrixDeterminant(const Matrix* m) {
  double adj[4][4];
  return static_cast<float>(Adjugate(*m, adj));
}

Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix* m) {
  double adj[4][4];
  const double det = Adjugate(*m, adj);
  // Stored before the singularity test, so the caller receives the determinant even when the
  // function returns null.
  if (determinant != nullptr) *determinant = static_cast<float>(det);
  // Singular when the determinant vanishes against the size of the entries
  // (rounding leaves a tiny non-zero value for rank-deficient float input).
  double scale = 1.0;
  // The product of the row lengths is the largest value |det| can reach (Hadamard's bound), which
  // makes the test relative. A diagonal matrix of 0.001, 0.001, 0.001, 1 has det 1e-9 and scale
  // 1e-9, a ratio of 1, and is inverted although its determinant is tiny.
  for (const auto& row : m->m) {
    double n = 0.0;
    for (float v : row) n += static_cast<double>(v) * v;
    scale *= std::sqrt(n);
  }
  if (!std::isfinite(det) || det == 0.0 || std::fabs(det) <= 1e-12 * scale) return nullptr;
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = static_cast<float>(adj[i][j] / det);
  *out = r;
  return out;
}

Matrix* MatrixTranslation(Matrix* out, float x, float y, float z) {
  Matrix r = Identity();
  r._41 = x;
  r._42 = y;
  r._43 = z;
  *out = r;
  return out;
}

Matrix* MatrixScaling(Matrix* out, float sx, float sy, float sz) {
  Matrix r = Identity();
  r._11 = sx;
  r._22 = sy;
  r._33 = sz;
  *out = r;
  return out;
}

Matrix* MatrixRotationX(Matrix* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix r = Identity();
  r._22 = c;
  r._23 = s;
  r._32 = -s;
  r._33 = c;
  *out = r;
  return out;
}

Matrix* MatrixRotationY(Matrix* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix r = Identity();
  r._11 = c;
  // The minus sign is in the upper row here, unlike X and Z, because the turn runs from z to x:
  // row 3, (s, 0, c), is the image of +z and reaches +x at 90 degrees.
  r._13 = -s;
  r._31 = s;
  r._33 = c;
  *out = r;
  return out;
}

Matrix* MatrixRotationZ(Matrix* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix r = Identity();
  r._11 = c;
  r._12 = s;
  r._21 = -s;
  r._22 = c;
  *out = r;
  return out;
}

// Rodrigues' formula, laid out for row vectors. For axis (0, 0, 1) at 90 degrees, t = 1, c = 0 and
// s = 1, giving _12 = 1 and _21 = -1 as in MatrixRotationZ.
Matrix* MatrixRotationAxis(Matrix* out, const Vector3* axis, float angle) {
  const Vector3 a = Normalized(*axis);
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  Matrix r = Identity();
  r._11 = t * a.x * a.x + c;
  r._12 = t * a.x * a.y + s * a.z;
  r._13 = t * a.x * a.z - s * a.y;
  r._21 = t * a.x * a.y - s * a.z;
  r._22 = t * a.y * a.y + c;
  r._23 = t * a.y * a.z + s * a.x;
  r._31 = t * a.x * a.z + s * a.y;
  r._32 = t * a.y * a.z - s * a.x;
  r._33 = t * a.z * a.z + c;
  *out = r;
  return out;
}

Matrix* MatrixRotationYawPitchRoll(Matrix* out, float yaw, float pitch, float roll) {
  Matrix z, x, y;
  MatrixRotationZ(&z, roll);
  MatrixRotationX(&x, pitch);
  MatrixRotationY(&y, yaw);
  MatrixMultiply(&z, &z, &x);
  return MatrixMultiply(out, &z, &y);
}

// The formula assumes a unit quaternion and does not normalize; other lengths generally give a
// matrix that is no pure rotation. The zero quaternion gives the identity.
Matrix* MatrixRotationQuaternion(Matrix* out, const Quaternion* q) {
  const float x = q->x, y = q->y, z = q->z, w = q->w;
  Matrix r = Identity();
  r._11 = 1.0f - 2.0f * (y * y + z * z);
  r._12 = 2.0f * (x * y + z * w);
  r._13 = 2.0f * (x * z - y * w);
  r._21 = 2.0f * (x * y - z * w);
  r._22 = 1.0f - 2.0f * (x * x + z * z);
  r._23 = 2.0f * (y * z + x * w);
  r._31 = 2.0f * (x * z + y * w);
  r._32 = 2.0f * (y * z - x * w);
  r._33 = 1.0f - 2.0f * (x * x + y * y);
  *out = r;
  return out;
}

Matrix* MatrixLookAtLH(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up) {
  const Vector3 e = *eye;
  const Vector3 z = Normalized(Sub(*at, e));
  const Vector3 x = Normalized(Cross(*up, z));
  // Needs no normalizing, since z and x are already perpendicular unit vectors. If up is parallel
  // to the view direction and the cross product is zero, x and y are both zero and the matrix is
  // singular.
  const Vector3 y = Cross(z, x);
  Matrix r = Identity();
  r._11 = x.x; r._12 = y.x; r._13 = z.x;
  r._21 = x.y; r._22 = y.y; r._23 = z.y;
  r._31 = x.z; r._32 = y.z; r._33 = z.z;
  // Row 4 moves the eye to the origin. With eye (0, 0, -5) looking at the origin, _43 = 5, so the
  // origin ends up at view depth 5.
  r._41 = -Dot(x, e);
  r._42 = -Dot(y, e);
  r._43 = -Dot(z, e);
  *out = r;
  return out;
}

Matrix* MatrixPerspectiveFovLH(Matrix* out, float fovY, float aspect, float zn, float zf) {
  const float ys = 1.0f / std::tan(fovY * 0.5f);
  const float xs = ys / aspect;
  Matrix r = Zero();
  r._11 = xs;
  r._22 = ys;
  r._33 = zf / (zf - zn);
  r._34 = 1.0f;
  r._43 = -zn * zf / (zf - zn);
  *out = r;
  return out;
}

// ---- Planes ----------------------------------------------------------------

float PlaneDotCoord(const Plane* p, const Vector3* v) {
  return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}

float PlaneDotNormal(const Plane* p, const Vector3* v) {
  return p->a * v->x + p->b * v->y + p->c * v->z;
}

Plane* PlaneNormalize(Plane* out, const Plane* p) {
  const float len = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
  if (len == 0.0f) {
    *out = {0.0f, 0.0f, 0.0f, 0.0f};
  } else {
    const float inv = 1.0f / len;
    *out = {p->a * inv, p->b * inv, p->c * inv, p->d * inv};
  }
  return out;
}

// Picks d so that PlaneDotCoord is 0 at point. The normal is kept at its given length, so
// PlaneDotCoord is a true distance only for a unit normal.
Plane* PlaneFromPointNormal(Plane* out, const Vector3* point, const Vector3* normal) {
  const Vector3 n = *normal;
  const float d = -Dot(*point, n);
  *out = {n.x, n.y, n.z, d};
  return out;
}

// The order of the points sets the facing: (0,0,0), (1,0,0), (0,1,0) give normal (0, 0, 1), and
// swapping the last two flips it. Points whose cross product is zero give the zero plane.
Plane* PlaneFromPoints(Plane* out, const Vector3* p1, const Vector3* p2, const Vector3* p3) {
  const Vector3 n = Normalized(Cross(Sub(*p2, *p1), Sub(*p3, *p1)));
  return PlaneFromPointNormal(out, p1, &n);
}

Vector3* PlaneIntersectLine(Vector3* out, const Plane* p, const Vector3* v1, const Vector3* v2) {
  const Vector3 a = *v1;
  const Vector3 dir = Sub(*v2, a);
  const float denom = PlaneDotNormal(p, &dir);
  // Also taken when v1 and v2 coincide, since dir is then zero. The test is exact, so a nearly
  // parallel line still yields a point, possibly very far away.
  if (denom == 0.0f) return nullptr;
  // t is 0 at v1 and 1 at v2. For the plane y = 0 with v1 at y = 2 and v2 at y = 1, denom = -1 and
  // t = 2, a hit beyond v2.
  const float t = -PlaneDotCoord(p, &a) / denom;
  *out = {a.x + t * dir.x, a.y + t * dir.y, a.z + t * dir.z};
  return out;
}

// ---- Quaternions -----------------------------------------------------------

Quaternion* QuaternionIdentity(Quaternion* out) {
  *out = {0.0f, 0.0f, 0.0f, 1.0f};
  return out;
}

// This is the inverse rotation for a unit quaternion. In general its product with q is (0, 0, 0,
// squared length of q).
Quaternion* QuaternionConjugate(Quaternion* out, const Quaternion* q) {
  *out = {-q->x, -q->y, -q->z, q->w};
  return out;
}

float QuaternionLength(const Quaternion* q) {
  return std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
}

Quaternion* QuaternionNormalize(Quaternion* out, const Quaternion* q) {
  const float len = QuaternionLength(q);
  if (len == 0.0f) {
    *out = {0.0f, 0.0f, 0.0f, 0.0f};
  } else {
    const float inv = 1.0f / len;
    *out = {q->x * inv, q->y * inv, q->z * inv, q->w * inv};
  }
  return out;
}

Quaternion* QuaternionMultiply(Quaternion* out, const Quaternion* q1, const Quaternion* q2) {
  // Hamilton product q2 * q1.
  const Quaternion a = *q2, b = *q1;
  Quaternion r;
  r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  r.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
  r.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
  r.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
  *out = r;
  return out;
}

Quaternion* QuaternionRotationAxis(Quaternion* out, const Vector3* axis, float angle) {
  const Vector3 a = Normalized(*axis);
  // The half angle is used because MatrixRotationQuaternion doubles the products: 2 * sin(angle/2)
  // * cos(angle/2) is sin(angle). At 90 degrees about z, z and w are both about 0.7071 and _12
  // becomes 1.
  const float s = std::sin(angle * 0.5f);
  *out = {a.x * s, a.y * s, a.z * s, std::cos(angle * 0.5f)};
  return out;
}

}  // namespace gfxx
