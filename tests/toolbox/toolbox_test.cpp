/*
 * Exercises the toolbox helpers by comparing their results with values worked out by hand or
 * rebuilt through gfxx. The filler, cube face, cursor, trackball and camera tests are plain
 * arithmetic and need no device or window, so mouse messages are handed straight to the trackball.
 * The texture and shader tests share a fixture that opens an offscreen device for each test,
 * builds 2x2 textures, and reads the texels back through a lock. Some of those tests first write
 * small shader or bitmap files to the working directory, which the media loaders then have to find
 * by bare name.
 */
#include "app/toolbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/gfx/gfx.h"
#include "platform/gfxx/gfxx.h"
#include "platform/os/os.h"

namespace {

using gfx::Matrix;
using gfx::Quaternion;
using gfx::Vector3;

// Tolerance for values that went through square roots, trigonometry or matrix products. Values
// that should merely be copied or cleared are compared exactly instead.
constexpr float kEps = 1e-4f;

// EXPECT, not ASSERT, so one run prints the row and column of each element that differs.
void ExpectMatrixNear(const Matrix& a, const Matrix& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], kEps) << r << "," << c;
}

// Takes v as a point with w = 1, so a translation in m moves it as well as a rotation.
Vector3 Transform(const Vector3& v, const Matrix& m) {
  Vector3 out;
  gfxx::Vec3TransformCoord(&out, &v, &m);
  return out;
}

// Packs a client position the way mouse messages carry it, x in the low 16 bits and y in the high
// ones: Pos(150, 50) is 0x00320096. x must not be negative, because its sign bits would overwrite
// y.
os::LParam Pos(int x, int y) { return static_cast<os::LParam>((y << 16) | x); }

TEST(Fillers, MaterialAndLightClearEverythingElse) {
  gfx::Material material;
  // Filling with 0x7F turns each float into about 3.4e38, so a field the filler leaves alone shows
  // up in the checks below. Zeroed memory would hide it.
  std::memset(static_cast<void*>(&material), 0x7F, sizeof material);
  EXPECT_EQ(FillMaterial(&material, 0.1f, 0.2f, 0.3f, 0.4f), &material);
  for (const gfx::ColorValue& c : {material.diffuse, material.ambient}) {
    EXPECT_FLOAT_EQ(c.r, 0.1f);
    EXPECT_FLOAT_EQ(c.g, 0.2f);
    EXPECT_FLOAT_EQ(c.b, 0.3f);
    EXPECT_FLOAT_EQ(c.a, 0.4f);
  }
  for (const gfx::ColorValue& c : {material.specular, material.emissive}) {
    // One sum covers four fields: components left over from the fill are all huge and positive, so
    // they cannot cancel to zero.
    EXPECT_EQ(c.r + c.g + c.b + c.a, 0.0f);
  }
  EXPECT_EQ(material.power, 0.0f);

  gfx::Light light;
  std::memset(static_cast<void*>(&light), 0x7F, sizeof light);
  // The position (0, 3, 4) has length 5, so the direction should come out as that vector made unit
  // length: (0, 0.6, 0.8).
  FillLight(&light, gfx::LightPoint, 0.0f, 3.0f, 4.0f);
  EXPECT_EQ(light.type, gfx::LightPoint);
  EXPECT_EQ(light.diffuse.r, 1.0f);
  EXPECT_EQ(light.diffuse.g, 1.0f);
  EXPECT_EQ(light.diffuse.b, 1.0f);
  EXPECT_EQ(light.diffuse.a, 0.0f);
  EXPECT_EQ(light.position.y, 3.0f);
  EXPECT_EQ(light.position.z, 4.0f);
  EXPECT_NEAR(light.direction.x, 0.0f, kEps);
  EXPECT_NEAR(light.direction.y, 0.6f, kEps);
  EXPECT_NEAR(light.direction.z, 0.8f, kEps);
  EXPECT_EQ(light.range, 1000.0f);
  EXPECT_EQ(light.specular.r + light.ambient.g + light.falloff + light.attenuation0 +
                light.attenuation1 + light.attenuation2 + light.theta + light.phi,
            0.0f);
}

TEST(CubeFaceView, EachFaceLooksDownItsAxis) {
  // Indexed by face number: +x, -x, +y, -y, +z, -z. The view is left-handed and looks down its own
  // +z, so a point one unit along the face's axis must land on (0, 0, 1).
  const Vector3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (std::uint32_t face = 0; face < 6; ++face) {
    Matrix view;
    ASSERT_EQ(MakeCubeFaceView(&view, face), &view);
    const Vector3 ahead = Transform(axes[face], view);
    EXPECT_NEAR(ahead.x, 0.0f, kEps) << face;
    EXPECT_NEAR(ahead.y, 0.0f, kEps) << face;
    EXPECT_NEAR(ahead.z, 1.0f, kEps) << face;
  }
  // +y face: its up is -z, so -z lands on the view's +y.
  Matrix view;
  const Vector3 up = Transform({0, 0, -1}, *MakeCubeFaceView(&view, 2));
  EXPECT_NEAR(up.y, 1.0f, kEps);
}

TEST(CursorQuaternion, CentreIsIdentityAndSpherePointsTurnOntoTheAxis) {
  // Starts from a quaternion that is not the identity, so all four components have to be written.
  // Pixel 50 of 100 maps to 50 * 2 / 100 - 1 = 0 on both axes, which is why exact comparison works
  // here.
  Quaternion q{1, 2, 3, 4};
  QuaternionFromClientPoint(&q, 50, 50, 100, 100, 1.0f);
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 0.0f);
  EXPECT_EQ(q.z, 0.0f);
  EXPECT_EQ(q.w, 1.0f);

  // Points inside the sphere part: the rotation carries the sphere point onto (0, 0, r).
  struct Case {
    int x, y;
    float r;
  };
  // Each pixel maps to -1..1 on both axes, with y still growing down the screen: (60, 50) gives
  // (0.2, 0), and with r = 1 the sphere height is sqrt(1 - 0.04), about 0.98. New cases must keep
  // sx * sx + sy * sy below r * r, or the square root is NaN.
  for (const Case& c : {Case{60, 50, 1.0f}, Case{50, 30, 1.0f}, Case{30, 70, 1.0f},
                        Case{80, 60, 2.0f}}) {
    const float sx = c.x * 2.0f / 100 - 1, sy = c.y * 2.0f / 100 - 1;
    const Vector3 p{sx, sy, std::sqrt(c.r * c.r - sx * sx - sy * sy)};
    QuaternionFromClientPoint(&q, c.x, c.y, 100, 100, c.r);
    EXPECT_NEAR(gfxx::QuaternionLength(&q), 1.0f, kEps);
    Matrix m;
    gfxx::MatrixRotationQuaternion(&m, &q);
    // A rotation keeps length, and p has length r, so a correct turn leaves nothing in x and y and
    // exactly r in z.
    const Vector3 turned = Transform(p, m);
    EXPECT_NEAR(turned.x, 0.0f, kEps) << c.x << "," << c.y;
    EXPECT_NEAR(turned.y, 0.0f, kEps) << c.x << "," << c.y;
    EXPECT_NEAR(turned.z, c.r, kEps) << c.x << "," << c.y;
  }

  // A corner lies on the hyperbolic sheet: still a unit rotation about an axis in x-y.
  QuaternionFromClientPoint(&q, 0, 0, 100, 100, 1.0f);
  EXPECT_NEAR(gfxx::QuaternionLength(&q), 1.0f, kEps);
  EXPECT_NEAR(q.z, 0.0f, kEps);
  EXPECT_LT(q.w, 1.0f);

  // No window: no area, no rotation.
  QuaternionFromCursor(&q, nullptr, 1.0f);
  EXPECT_EQ(q.w, 1.0f);
}

TEST(TrackballTest, PointOnSphereCentreAndRim) {
  Trackball ball;
  ball.SetArea(200, 100, 1.0f);
  Vector3 p;
  ball.PointOnSphere(&p, 100, 50);
  EXPECT_NEAR(p.x, 0.0f, kEps);
  EXPECT_NEAR(p.y, 0.0f, kEps);
  EXPECT_NEAR(p.z, 1.0f, kEps);
  // Far outside the area the point is pulled back to the rim: z becomes 0 while the length stays
  // 1.
  ball.PointOnSphere(&p, 1000, 50);
  EXPECT_EQ(p.z, 0.0f);
  EXPECT_NEAR(gfxx::Vec3Length(&p), 1.0f, kEps);
  EXPECT_GT(p.x, 0.0f);
  // Screen y grows downwards but the ball's y grows upwards, so the sign flips here, unlike in the
  // cursor quaternion cases. x is at the centre, which leaves (0, 1, 0).
  ball.PointOnSphere(&p, 100, -1000);  // above the area: +y
  EXPECT_NEAR(p.y, 1.0f, kEps);
}

TEST(TrackballTest, DragTurnsTheFrontTowardsTheMouse) {
  struct Case {
    int x, y;           // where the mouse moves from the centre (100, 100)
    float fx, fy;       // signs the front (0, 0, 1) turns towards
  };
  for (const Case& c : {Case{150, 100, 1, 0}, Case{50, 100, -1, 0}, Case{100, 50, 0, 1},
                        Case{100, 150, 0, -1}}) {
    // A new ball for each case, so the rotation starts as the identity and the first move can be
    // judged alone.
    Trackball ball;
    ball.SetArea(200, 200, 1.0f);
    // Pressing the button anchors the drag at the centre, and the move that follows is measured
    // from there.
    EXPECT_EQ(ball.OnMouseMessage(nullptr, os::WM_LBUTTONDOWN, os::MK_LBUTTON, Pos(100, 100)), 1);
    EXPECT_EQ(ball.dragging, 1);
    EXPECT_EQ(ball.OnMouseMessage(nullptr, os::WM_MOUSEMOVE, os::MK_LBUTTON, Pos(c.x, c.y)), 1);
    const Vector3 front = Transform({0, 0, 1}, ball.rotation);
    EXPECT_NEAR(gfxx::Vec3Length(&front), 1.0f, kEps);
    // Each pair of checks compares two truth values, so it also proves the absence of a turn. For
    // the move to (100, 50), fx is 0, so front.x must be neither above kEps nor below -kEps.
    EXPECT_EQ(front.x > kEps, c.fx > 0) << c.x << "," << c.y;
    EXPECT_EQ(front.x < -kEps, c.fx < 0) << c.x << "," << c.y;
    EXPECT_EQ(front.y > kEps, c.fy > 0) << c.x << "," << c.y;
    EXPECT_EQ(front.y < -kEps, c.fy < 0) << c.x << "," << c.y;
    // Starting from the identity, the accumulated rotation equals the first step. Both drag
    // quaternions must be back at w = 1 once the move is folded in, ready for the next one.
    ExpectMatrixNear(ball.rotationStep, ball.rotation);
    EXPECT_EQ(ball.dragRotation.w, 1.0f);
    EXPECT_EQ(ball.startRotation.w, 1.0f);

    // A second step folds into the first: twice as far round.
    const Matrix first = ball.rotation;
    // Repeats the same offset from the new position: 150 goes on to 200, and 50 to 0. Neither goes
    // negative, as Pos requires.
    const int nx = c.x + (c.x - 100), ny = c.y + (c.y - 100);
    ball.OnMouseMessage(nullptr, os::WM_MOUSEMOVE, os::MK_LBUTTON, Pos(nx, ny));
    Matrix expected;
    // Vectors are rows here, so the earlier rotation stands on the left and the new step is
    // applied after it.
    gfxx::MatrixMultiply(&expected, &first, &ball.rotationStep);
    ExpectMatrixNear(ball.rotation, expected);

    EXPECT_EQ(ball.OnMouseMessage(nullptr, os::WM_LBUTTONUP, 0, Pos(nx, ny)), 1);
    EXPECT_EQ(ball.dragging, 0);
  }
}

TEST(TrackballTest, PanAndZoomAndIgnoredMessages) {
  Trackball ball;
  ball.SetArea(200, 100, 1.0f);
  ball.SetPanScale(1.0f);
  EXPECT_EQ(ball.OnMouseMessage(nullptr, os::WM_RBUTTONDOWN, os::MK_RBUTTON, Pos(150, 50)), 1);
  // The mouse goes 100 pixels left, half of the 200 pixel width, which at pan scale 1 gives -1 in
  // x. Its y does not change, so _42 stays 0.
  ball.OnMouseMessage(nullptr, os::WM_MOUSEMOVE, os::MK_RBUTTON, Pos(50, 50));
  EXPECT_NEAR(ball.translation._41, -1.0f, kEps);
  EXPECT_NEAR(ball.translation._42, 0.0f, kEps);

  // Middle button from the last position (50, 50) up by 10 pixels: dy 0.1, z 0.5.
  ball.OnMouseMessage(nullptr, os::WM_MOUSEMOVE, os::MK_MBUTTON, Pos(50, 40));
  EXPECT_NEAR(ball.translation._41, -1.0f, kEps);
  EXPECT_NEAR(ball.translation._43, 0.5f, kEps);

  // A move with no button changes nothing but is still handled.
  const Matrix before = ball.translation;
  EXPECT_EQ(ball.OnMouseMessage(nullptr, os::WM_MOUSEMOVE, 0, Pos(0, 0)), 1);
  ExpectMatrixNear(ball.translation, before);
  EXPECT_TRUE(gfxx::MatrixIsIdentity(&ball.rotation));
  // A result of 0 tells the caller that the ball did not take the message.
  for (std::uint32_t m : {os::WM_RBUTTONUP, os::WM_MOUSEWHEEL, os::WM_LBUTTONDBLCLK})
    EXPECT_EQ(ball.OnMouseMessage(nullptr, m, 0, 0), 0) << m;
}

TEST(ViewCameraTest, MatricesFollowLookAtAndPerspective) {
  ViewCamera camera;
  Matrix expected;
  const Vector3 eye0{0, 0, 0}, at0{0, 0, 1}, up0{0, 1, 0};
  ExpectMatrixNear(camera.view, *gfxx::MatrixLookAtLH(&expected, &eye0, &at0, &up0));
  ExpectMatrixNear(camera.projection,
                   *gfxx::MatrixPerspectiveFovLH(&expected, 3.14159265f / 4, 1.0f, 1.0f, 1000.0f));

  // at - eye is (3, 0, 4) with length 5, so the view direction is (0.6, 0, 0.8). Crossed with up
  // (0, 1, 0) that gives (-0.8, 0, 0.6) for the side.
  const Vector3 eye{1, 2, -3}, at{4, 2, 1}, up{0, 1, 0};
  camera.LookFrom(eye, at, up);
  ExpectMatrixNear(camera.view, *gfxx::MatrixLookAtLH(&expected, &eye, &at, &up));
  EXPECT_NEAR(camera.viewDirection.x, 0.6f, kEps);
  EXPECT_NEAR(camera.viewDirection.z, 0.8f, kEps);
  // viewDirection x up, left-handed cross product as written.
  EXPECT_NEAR(camera.sideDirection.x, -0.8f, kEps);
  EXPECT_NEAR(camera.sideDirection.z, 0.6f, kEps);
  // The billboard undoes the view's turn but not its move.
  Matrix product;
  gfxx::MatrixMultiply(&product, &camera.billboard, &camera.view);
  // Compares the 3x3 turn only. The eye is away from the origin, so the fourth row of the product
  // still holds the view's move.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, kEps);
  EXPECT_EQ(camera.billboard._41, 0.0f);
  EXPECT_EQ(camera.billboard._42, 0.0f);
  EXPECT_EQ(camera.billboard._43, 0.0f);

  camera.SetLens(1.0f, 1.5f, 2.0f, 50.0f);
  ExpectMatrixNear(camera.projection,
                   *gfxx::MatrixPerspectiveFovLH(&expected, 1.0f, 1.5f, 2.0f, 50.0f));
  EXPECT_EQ(camera.farDistance, 50.0f);
}

// Gives each test its own 64x64 offscreen device. Tests release the textures they create before
// TearDown releases the device.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(gfx::CreateOffscreenDevice(64, 64, &dev), gfx::kOk); }
  void TearDown() override {
    // TearDown also runs after a fatal failure in SetUp, when dev may still be null.
    if (dev != nullptr) dev->Release();
  }

  // Takes four tightly packed texels and copies them row by row, because the locked pitch can be
  // wider than two texels. Returns null if creation failed, otherwise a texture the caller must
  // release. The checks are EXPECT since ASSERT needs a function returning void.
  gfx::Texture* MakeTexture(gfx::Format format, const void* texels, int bytesPerTexel) {
    gfx::Texture* t = nullptr;
    EXPECT_EQ(dev->CreateTexture(2, 2, 1, 0, format, gfx::Pool::Managed, &t), gfx::kOk);
    if (t == nullptr) return nullptr;
    gfx::LockedRect lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::kOk);
    for (int y = 0; y < 2; ++y)
      std::memcpy(static_cast<char*>(lr.bits) + y * lr.pitch,
                  static_cast<const char*>(texels) + y * 2 * bytesPerTexel, 2 * bytesPerTexel);
    t->UnlockRect(0);
    return t;
  }

  // T must have the size of one texel and out must hold four. A failed ASSERT leaves only this
  // function, so the calling test carries on.
  template <typename T>
  void ReadTexels(gfx::Texture* t, T* out) {
    gfx::LockedRect lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::kOk);
    for (int y = 0; y < 2; ++y)
      std::memcpy(out + y * 2, static_cast<char*>(lr.bits) + y * lr.pitch, 2 * sizeof(T));
    t->UnlockRect(0);
  }

  gfx::Device* dev = nullptr;
};

TEST_F(DeviceTest, ColourKeyClearsOnlyMatchingTexels) {
  // Two texels equal the key, one differs only in alpha and one only in the lowest blue bit. In
  // this format all 32 bits have to match.
  const std::uint32_t wide[4] = {0xFF00FF00u, 0x0000FF00u, 0xFF00FF01u, 0xFF00FF00u};
  gfx::Texture* t = MakeTexture(gfx::Format::A8R8G8B8, wide, 4);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(ApplyColourKey(t, 0xFF00FF00u), gfx::kOk);
  std::uint32_t got[4];
  ReadTexels(t, got);
  EXPECT_EQ(got[0], 0u);
  EXPECT_EQ(got[1], 0x0000FF00u);
  EXPECT_EQ(got[2], 0xFF00FF01u);
  EXPECT_EQ(got[3], 0u);
  t->Release();

  // 16-bit formats narrow the key's colour bytes and force full alpha.
  struct Case {
    gfx::Format format;
    std::uint16_t key;
  };
  // The key passed below is pure green with zero alpha. Green 0xFF narrows to 0x00F0 in four bits
  // and 0x03E0 in five, and full alpha makes these 0xF0F0 and 0x83E0. Masking with 0x0FFF drops
  // the alpha from the second texel, so it must not match.
  for (const Case& c : {Case{gfx::Format::A4R4G4B4, 0xF0F0}, Case{gfx::Format::A1R5G5B5, 0x83E0}}) {
    const std::uint16_t narrow[4] = {c.key, static_cast<std::uint16_t>(c.key & 0x0FFF), 0x1234,
                                     c.key};
    t = MakeTexture(c.format, narrow, 2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(ApplyColourKey(t, 0x0000FF00u), gfx::kOk);
    std::uint16_t got16[4];
    ReadTexels(t, got16);
    EXPECT_EQ(got16[0], 0);
    EXPECT_EQ(got16[1], narrow[1]);
    EXPECT_EQ(got16[2], 0x1234);
    EXPECT_EQ(got16[3], 0);
    t->Release();
  }

  const std::uint16_t plain[4] = {0x07E0, 0x07E0, 0x07E0, 0x07E0};
  t = MakeTexture(gfx::Format::R5G6B5, plain, 2);
  ASSERT_NE(t, nullptr);
  // R5G6B5 has no alpha to clear, so the call must fail and leave the texels alone, although
  // 0x07E0 is the same green as the key.
  EXPECT_EQ(ApplyColourKey(t, 0xFF00FF00u), gfx::kFail);
  std::uint16_t same[4];
  ReadTexels(t, same);
  for (std::uint16_t v : same) EXPECT_EQ(v, 0x07E0);
  t->Release();
}

TEST_F(DeviceTest, MissingMediaFilesFail) {
  gfx::Texture* t = nullptr;
  EXPECT_TRUE(os::Failed(LoadMediaTexture(dev, "no_such_texture.bmp", &t, gfx::Format::A8R8G8B8)));
  EXPECT_EQ(t, nullptr);
  // A recognisable value, to show that a failed load leaves the caller's handle untouched.
  std::uint32_t handle = 0xABCD;
  const std::uint32_t declaration[1] = {0xFFFFFFFFu};
  EXPECT_TRUE(os::Failed(AssembleShaderFromMediaFile(dev, "no_such_shader.vsh", declaration,
                                                     &handle)));
  EXPECT_EQ(handle, 0xABCDu);
}

TEST_F(DeviceTest, ShaderFromMediaFileBecomesAVertexShader) {
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the loader opens it.
  std::ofstream("tiny.vsh") << "vs.1.1\nmov oPos, v0\n";
  const std::uint32_t declaration[] = {gfx::DeclStream(0), gfx::DeclReg(0, gfx::DeclFloat3),
                                       gfx::DeclEnd()};
  std::uint32_t handle = 0;
  ASSERT_EQ(AssembleShaderFromMediaFile(dev, "tiny.vsh", declaration, &handle), gfx::kOk);
  EXPECT_EQ(handle & 1u, 1u);
  EXPECT_EQ(dev->DeleteVertexShader(handle), gfx::kOk);

  // Text that does not assemble gives the assembler's failure, and no shader.
  std::ofstream("broken.vsh") << "vs.1.1\nnot_an_instruction r0\n";
  handle = 0;
  EXPECT_TRUE(os::Failed(AssembleShaderFromMediaFile(dev, "broken.vsh", declaration, &handle)));
  EXPECT_EQ(handle, 0u);
}

// A 2x2 24-bit bitmap: top row red, green; bottom row blue, white.
void WriteTinyBitmap(const char* name) {
  // 54 bytes of headers, then two rows. Two pixels of three bytes make 6, padded to 8 because
  // bitmap rows are multiples of four bytes. The zeroed rest includes the compression field, where
  // 0 means uncompressed.
  unsigned char file[54 + 16] = {'B', 'M'};
  // Stores the lowest byte first, as the bitmap format demands, whatever the byte order of the
  // host.
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  put32(2, sizeof file);
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  // A positive height means the rows are stored bottom first, hence the order of the pixel data
  // below.
  put32(22, 2);
  // Planes and bits per pixel are 16-bit fields, but both values fit in the low byte and the high
  // byte is already zero.
  file[26] = 1;
  file[28] = 24;
  put32(34, 16);
  const unsigned char rows[16] = {255, 0, 0, 255, 255, 255, 0, 0,  // bottom: blue, white (BGR)
                                  0, 0, 255, 0, 255, 0, 0, 0};     // top: red, green
  std::memcpy(file + 54, rows, sizeof rows);
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(file), sizeof file);
}

TEST_F(DeviceTest, MediaTextureTakesTheAskedFormat) {
  WriteTinyBitmap("tiny.bmp");
  struct Case {
    gfx::Format asked, made;
  };
  // Unknown leaves the choice to the loader, which is expected to widen the 24-bit file to
  // A8R8G8B8.
  for (const Case& c : {Case{gfx::Format::A8R8G8B8, gfx::Format::A8R8G8B8},
                        Case{gfx::Format::Unknown, gfx::Format::A8R8G8B8},
                        Case{gfx::Format::A4R4G4B4, gfx::Format::A4R4G4B4},
                        Case{gfx::Format::R5G6B5, gfx::Format::R5G6B5}}) {
    gfx::Texture* t = nullptr;
    ASSERT_EQ(LoadMediaTexture(dev, "tiny.bmp", &t, c.asked), gfx::kOk);
    ASSERT_NE(t, nullptr);
    gfx::SurfaceDesc desc;
    ASSERT_EQ(t->GetLevelDesc(0, &desc), gfx::kOk);
    EXPECT_EQ(desc.format, c.made);
    EXPECT_EQ(desc.width, 2u);
    // The full mip chain of a 2x2 texture: 2x2, then 1x1.
    EXPECT_EQ(t->GetLevelCount(), 2u);
    if (c.made == gfx::Format::A8R8G8B8) {
      std::uint32_t got[4];
      ReadTexels(t, got);
      // Red first shows that the bottom-up rows were turned over. The file has no alpha, so it
      // must be filled in as 0xFF.
      EXPECT_EQ(got[0], 0xFFFF0000u);
      EXPECT_EQ(got[3], 0xFFFFFFFFu);
    } else {
      std::uint16_t got[4];
      ReadTexels(t, got);
      const bool fourBits = c.made == gfx::Format::A4R4G4B4;
      // With four bits each, opaque red is alpha 0xF000 plus red 0x0F00. In R5G6B5 it is 31 << 11,
      // which is 0xF800.
      EXPECT_EQ(got[0], fourBits ? 0xFF00 : 0xF800);  // red
      EXPECT_EQ(got[1], fourBits ? 0xF0F0 : 0x07E0);  // green
      EXPECT_EQ(got[2], fourBits ? 0xF00F : 0x001F);  // blue
    }
    t->Release();
  }
}

}  // namespace
