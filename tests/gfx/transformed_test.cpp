// The transformed path: lighting, fog, and a vertex shader against the fixed pipeline.
#include <cmath>
#include <cstring>

#include "fixture.h"
#include "platform/gfxx/gfxx.h"

namespace {

using namespace gfxtest;
using gfx::RenderState;
using gfx::StageState;
using gfx::Vector3;

// The tests share one camera helper, which leaves its matrices in members so that a test can
// rebuild the same transform for a vertex shader.
class Transformed : public DeviceTest {
 protected:
  // Looks from (0, 0, eyeZ) at the origin with y up, so with a negative eyeZ larger z is farther
  // away and +x is to the right. The eye distance of a point is z - eyeZ. Call it before reading
  // view or proj, which are zero until then.
  void Camera(float eyeZ = -5) {
    Vector3 eye{0, 0, eyeZ}, at{0, 0, 0}, up{0, 1, 0};
    gfxx::MatrixLookAtLH(&view, &eye, &at, &up);
    gfxx::MatrixPerspectiveFovLH(&proj, 3.14159265f / 4, 1.0f, 1.0f, 100.0f);
    ASSERT_EQ(dev->SetTransform(gfx::TransformType::View, &view), gfx::kOk);
    ASSERT_EQ(dev->SetTransform(gfx::TransformType::Projection, &proj), gfx::kOk);
  }
  gfx::Matrix view{}, proj{};
};

// A unit cube (corners at +-1) with clockwise outside faces, 24 vertices, 36 indices.
void BuildCube(std::vector<MeshVertex>* verts, std::vector<std::uint16_t>* idx) {
  // Each face gets its own four vertices, because the faces meeting at a corner need different
  // normals and texture coordinates there.
  const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vector3& n : normals) {
    // The up vector must not be parallel to the normal, or the cross product below would be zero
    // and the face would collapse. The two y faces therefore use z.
    Vector3 w = std::fabs(n.y) > 0.5f ? Vector3{0, 0, 1} : Vector3{0, 1, 0};
    Vector3 r;
    // n x w points right as seen from outside the face. For n = (0, 0, -1) and w = (0, 1, 0) it
    // gives (1, 0, 0). Swapping the operands would mirror the face and reverse its winding.
    gfxx::Vec3Cross(&r, &n, &w);
    auto corner = [&](float a, float b, float u, float v) {
      verts->push_back({n.x + a * r.x + b * w.x, n.y + a * r.y + b * w.y, n.z + a * r.z + b * w.z,
                        n.x, n.y, n.z, u, v});
    };
    // Taken before the four corners are pushed, so it is the index of this face's first vertex.
    auto base = static_cast<std::uint16_t>(verts->size());
    corner(-1, 1, 0, 0);
    corner(1, 1, 1, 0);
    corner(-1, -1, 0, 1);
    corner(1, -1, 1, 1);
    // The corners are top left, top right, bottom left and bottom right, so 0, 1, 2 and 1, 3, 2
    // both run clockwise from outside. The second triangle is not 1, 2, 3, which would be culled
    // as a back face.
    for (int i : {0, 1, 2, 1, 3, 2}) idx->push_back(static_cast<std::uint16_t>(base + i));
  }
}

TEST_F(Transformed, LitTexturedIndexedCubeIsBrightOnTheSideFacingTheLight) {
  std::vector<MeshVertex> verts;
  std::vector<std::uint16_t> idx;
  BuildCube(&verts, &idx);
  gfx::VertexBuffer* vb = nullptr;
  gfx::IndexBuffer* ib = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(static_cast<std::uint32_t>(verts.size() * sizeof(MeshVertex)),
                                    gfx::UsageWriteOnly, kMeshFvf, gfx::Pool::Managed, &vb),
            gfx::kOk);
  ASSERT_EQ(dev->CreateIndexBuffer(static_cast<std::uint32_t>(idx.size() * 2), gfx::UsageWriteOnly,
                                   gfx::Format::Index16, gfx::Pool::Managed, &ib),
            gfx::kOk);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &p, 0), gfx::kOk);
  std::memcpy(p, verts.data(), verts.size() * sizeof(MeshVertex));
  vb->Unlock();
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), gfx::kOk);
  std::memcpy(p, idx.data(), idx.size() * 2);
  ib->Unlock();
  gfx::Texture* tex = MakeTexture(1, 1, {0xFF808080u});

  Begin();
  Camera();
  gfx::Matrix world;
  gfxx::MatrixRotationY(&world, 3.14159265f / 4);
  dev->SetTransform(gfx::TransformType::World, &world);
  gfx::Material mat{};
  mat.diffuse = {1, 1, 1, 1};
  mat.ambient = {1, 1, 1, 1};
  dev->SetMaterial(&mat);
  gfx::Light sun{};
  sun.type = gfx::LightDirectional;
  sun.diffuse = {1, 1, 1, 1};
  sun.direction = {-2, 0, 0};  // not normalised: the pipeline does it
  dev->SetLight(0, &sun);
  dev->LightEnable(0, true);
  dev->SetRenderState(RenderState::Ambient, 0xFF404040u);
  dev->SetTexture(0, tex);
  dev->SetVertexShader(kMeshFvf);
  dev->SetStreamSource(0, vb, sizeof(MeshVertex));
  dev->SetIndices(ib, 0);
  ASSERT_EQ(dev->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 24, 0, 12), gfx::kOk);
  End();

  auto px = Read();
  // After a 45-degree turn the +x face looks towards the camera's right and the light.
  const std::uint32_t right = At(px, 80, 64), left = At(px, 48, 64);
  // The right face's normal turns to (0.71, 0, -0.71), and its dot product with the direction to
  // the light is sqrt(0.5). With ambient 0x40 / 0xFF, about 0.25, and texture 0x80 that gives
  // about 122. The left face's normal is (-0.71, 0, -0.71), away from the light, so only ambient
  // remains: 32. Without normalising, the light's length of 2 would double the diffuse term.
  const double expectRight = (0.25 + std::sqrt(0.5)) * 0x80, expectLeft = 0.25 * 0x80;
  EXPECT_NEAR(static_cast<double>(right & 0xFF), expectRight, 4) << std::hex << right;
  EXPECT_NEAR(static_cast<double>(left & 0xFF), expectLeft, 3) << std::hex << left;
  EXPECT_EQ(At(px, 2, 2), 0u);
  // Only two faces are in view, yet all 12 triangles are expected, so the counter must include
  // those that get culled.
  EXPECT_EQ(dev->GetCounters().triangles, 12u);

  // Unbind first: the checks below expect the test's own reference to be the last one, which a
  // binding still held by the device could prevent.
  dev->SetTexture(0, nullptr);
  dev->SetStreamSource(0, nullptr, 0);
  dev->SetIndices(nullptr, 0);
  EXPECT_EQ(tex->Release(), 0u);
  EXPECT_EQ(vb->Release(), 0u);
  EXPECT_EQ(ib->Release(), 0u);
}

// A square facing the camera at depth z, unlit, in one colour.
void Square(gfx::Device* dev, float z, std::uint32_t color) {
  // The layout must match the format set below, position and then colour, as the draw takes its
  // stride from this struct. The corner order makes the strip clockwise for a camera on the -z
  // side.
  struct V {
    float x, y, z;
    std::uint32_t c;
  } v[4] = {{-1, 1, z, color}, {1, 1, z, color}, {-1, -1, z, color}, {1, -1, z, color}};
  dev->SetVertexShader(gfx::FvfXyz | gfx::FvfDiffuse);
  ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, v, sizeof v[0]), gfx::kOk);
}

TEST_F(Transformed, LinearFogBlendsByEyeDistance) {
  Begin();
  Camera(-10);
  Untextured();
  dev->SetRenderState(RenderState::Lighting, 0);
  dev->SetRenderState(RenderState::FogEnable, 1);
  dev->SetRenderState(RenderState::FogColor, 0x0000FF);
  dev->SetRenderState(RenderState::FogTableMode, gfx::FogLinear);
  // Render states carry 32-bit integers, so the float distances are passed as their bit patterns.
  dev->SetRenderState(RenderState::FogStart, gfx::FloatBits(5));
  dev->SetRenderState(RenderState::FogEnd, gfx::FloatBits(15));
  gfx::Matrix left, right;
  gfxx::MatrixTranslation(&left, -1.5f, 0, 0);
  gfxx::MatrixTranslation(&right, 1.5f, 0, 0);
  dev->SetTransform(gfx::TransformType::World, &left);
  Square(dev, 0, 0xFFFF0000u);  // eye distance 10: half fogged
  dev->SetTransform(gfx::TransformType::World, &right);
  Square(dev, -6, 0xFFFF0000u);  // eye distance 4: before the start, clear
  End();
  auto px = Read();
  std::uint32_t half = At(px, 40, 64), clear = At(px, 96, 64);
  // The factor is (15 - 10) / (15 - 5) = 0.5, an even mix of red and blue. Depth-buffer values,
  // which stay within 0..1, would lie before the fog start of 5 and leave the square pure red.
  EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), 0x80, 3) << std::hex << half;
  EXPECT_NEAR(static_cast<int>(half & 0xFF), 0x7F, 3) << std::hex << half;
  // At distance 4 the formula gives 1.1, which has to be clamped to 1 for the colour to stay
  // exact.
  EXPECT_EQ(clear, 0xFF0000u);

  // Fog enabled with both modes off draws without fog.
  Begin();
  // This pass does not call Camera again, so it needs the view and projection of the first pass to
  // persist. Only the table mode is switched off, as the test never sets a vertex fog mode.
  dev->SetRenderState(RenderState::FogTableMode, gfx::FogNone);
  dev->SetTransform(gfx::TransformType::World, &left);
  Square(dev, 0, 0xFFFF0000u);
  End();
  EXPECT_EQ(At(Read(), 40, 64), 0xFF0000u);
}

TEST_F(Transformed, AssembledShaderPlacesATriangleWhereTheFixedPathDoes) {
  const char source[] =
      "vs.1.1\n"
      "; position by the transposed world-view-projection in c0..c3\n"
      "m4x4 oPos, v0, c0\n"
      "mov oD0, c4\n";
  gfxx::Buffer* code = nullptr;
  gfxx::Buffer* errors = nullptr;
  // The length leaves out the terminating zero of the string.
  ASSERT_EQ(gfxx::AssembleVertexShader(source, sizeof source - 1, 0, nullptr, &code, &errors),
            gfx::kOk);
  const std::uint32_t decl[] = {gfx::DeclStream(0), gfx::DeclReg(0, gfx::DeclFloat3),
                                gfx::DeclEnd()};
  std::uint32_t handle = 0;
  ASSERT_EQ(dev->CreateVertexShader(decl, static_cast<const std::uint32_t*>(code->GetBufferPointer()),
                                    &handle, 0),
            gfx::kOk);
  // The bytecode is released before the first draw, so the device has to keep what it needs from
  // it.
  code->Release();
  EXPECT_EQ(handle & 1, 1u);

  const float tri[9] = {-1.3f, 0.7f, 0.5f, 1.1f, 0.9f, 0.5f, -0.2f, -1.4f, 0.5f};
  gfx::Matrix world;
  gfxx::MatrixRotationZ(&world, 0.3f);
  // Draws the same triangle by either path and returns the pixels. The shader ignores the World
  // transform set here and gets its matrix through constants instead.
  auto draw = [&](bool shader, std::vector<std::uint32_t>* out) {
    Begin();
    Camera();
    dev->SetTransform(gfx::TransformType::World, &world);
    Untextured();
    dev->SetRenderState(RenderState::Lighting, 0);
    if (shader) {
      gfx::Matrix wv, wvp, t;
      // Row vectors are multiplied from the left, so the order is world, view, projection. Camera
      // must have run by now to fill view and proj.
      gfxx::MatrixMultiply(&wv, &world, &view);
      gfxx::MatrixMultiply(&wvp, &wv, &proj);
      // m4x4 takes the dot product of the position with each constant register, so each register
      // must hold a column of the matrix.
      gfxx::MatrixTranspose(&t, &wvp);
      const float white[4] = {1, 1, 1, 1};
      ASSERT_EQ(dev->SetVertexShaderConstant(0, &t, 4), gfx::kOk);
      // White matches what the fixed path gives a vertex without a colour when lighting is off, so
      // the images can be compared by colour too.
      ASSERT_EQ(dev->SetVertexShaderConstant(4, white, 1), gfx::kOk);
      ASSERT_EQ(dev->SetVertexShader(handle), gfx::kOk);
    } else {
      ASSERT_EQ(dev->SetVertexShader(gfx::FvfXyz), gfx::kOk);
    }
    ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 1, tri, 12), gfx::kOk);
    End();
    *out = Read();
  };
  std::vector<std::uint32_t> fixed, shaded;
  draw(false, &fixed);
  draw(true, &shaded);
  int lit = 0, differ = 0;
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    lit += (fixed[i] & 0xFFFFFF) != 0;
    differ += (fixed[i] & 0xFFFFFF) != (shaded[i] & 0xFFFFFF);
  }
  // Two blank images would also be equal, so this makes sure that the triangle was drawn.
  EXPECT_GT(lit, 500);
  EXPECT_EQ(differ, 0);
  // Selects the fixed path first, so the shader is not current when it is deleted. Afterwards its
  // handle must be refused.
  ASSERT_EQ(dev->SetVertexShader(gfx::FvfXyz), gfx::kOk);
  EXPECT_EQ(dev->DeleteVertexShader(handle), gfx::kOk);
  EXPECT_EQ(dev->SetVertexShader(handle), gfx::kInvalidCall);
}

}  // namespace

namespace {

using namespace gfxtest;

// Two streams, texture coordinates and the fog factor written by the shader.
TEST_F(Transformed, ShaderReadsTwoStreamsAndWritesTextureCoordinatesAndFog) {
  const char source[] =
      "vs.1.1\n"
      "mov oPos, v0\n"
      "mov oT0, v3\n"
      "mov oD0, c1\n"
      "mov oFog, c0.x\n";
  // Register 3 is fed from stream 1 after skipping one float. The 9s in the data sit in the
  // skipped slot, so reading from the wrong offset would give u = 9 and spoil the colours.
  const std::uint32_t decl[] = {gfx::DeclStream(0), gfx::DeclReg(0, gfx::DeclFloat3),
                                gfx::DeclStream(1), gfx::DeclSkip(1),
                                gfx::DeclReg(3, gfx::DeclFloat2), gfx::DeclEnd()};
  std::uint32_t handle = 0;
  // A failed assertion inside a helper only leaves the helper. The wrapper ends the test here
  // before an unset handle is used.
  ASSERT_NO_FATAL_FAILURE(MakeShader(source, decl, &handle));
  // Clip-space positions covering the left half of the target; u runs 0..1 left to right.
  const float pos[12] = {-1, 1, 0.5f, 0, 1, 0.5f, -1, -1, 0.5f, 0, -1, 0.5f};
  const float uv[12] = {9, 0, 0, 9, 1, 0, 9, 0, 1, 9, 1, 1};  // a skipped float, then u, v
  gfx::VertexBuffer* vb[2] = {};
  for (int s = 0; s < 2; ++s) {
    // Four vertices of 12 bytes in each stream. The format code is 0 because the shader
    // declaration describes the layout.
    ASSERT_EQ(dev->CreateVertexBuffer(48, gfx::UsageWriteOnly, 0, gfx::Pool::Managed, &vb[s]),
              gfx::kOk);
    void* p = nullptr;
    vb[s]->Lock(0, 0, &p, 0);
    std::memcpy(p, s == 0 ? pos : uv, 48);
    vb[s]->Unlock();
  }
  gfx::Texture* tex = MakeTexture(2, 1, {0xFFFF0000u, 0xFF00FF00u});
  Begin();
  dev->SetTexture(0, tex);
  dev->SetTextureStageState(0, StageState::ColorOp, gfx::TopModulate);
  // No fog mode is set in this test: the blend factor comes from oFog, where 1 would mean no fog
  // and 0 only fog colour.
  dev->SetRenderState(RenderState::FogEnable, 1);
  dev->SetRenderState(RenderState::FogColor, 0x0000FF);
  const float fog[4] = {0.25f, 0, 0, 0}, white[4] = {1, 1, 1, 1};
  dev->SetVertexShaderConstant(0, fog, 1);
  dev->SetVertexShaderConstant(1, white, 1);
  dev->SetVertexShader(handle);
  dev->SetStreamSource(0, vb[0], 12);
  dev->SetStreamSource(1, vb[1], 12);
  ASSERT_EQ(dev->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2), gfx::kOk);
  End();
  auto px = Read();
  // factor 0.25: a quarter texture colour, three quarters fog colour.
  const std::uint32_t a = At(px, 10, 64), b = At(px, 54, 64);
  EXPECT_NEAR(static_cast<int>((a >> 16) & 0xFF), 0x40, 3) << std::hex << a;
  EXPECT_NEAR(static_cast<int>(a & 0xFF), 0xBF, 3) << std::hex << a;
  EXPECT_NEAR(static_cast<int>((b >> 8) & 0xFF), 0x40, 3) << std::hex << b;
  // The quad ends at clip x = 0, the middle of the target, so this pixel keeps the clear colour.
  EXPECT_EQ(At(px, 100, 64), 0u);
  dev->SetTexture(0, nullptr);
  dev->SetStreamSource(0, nullptr, 0);
  dev->SetStreamSource(1, nullptr, 0);
  dev->SetVertexShader(gfx::FvfXyz);
  dev->DeleteVertexShader(handle);
  tex->Release();
  vb[0]->Release();
  vb[1]->Release();
}

}  // namespace

namespace {

using namespace gfxtest;

// The position arrives in v2 and v0 is not declared, so this fails if the pipeline takes v0 for
// the position instead of following the declaration and oPos.
TEST_F(Transformed, ShaderWhoseDeclarationHasNoV0StillDraws) {
  const std::uint32_t decl[] = {gfx::DeclStream(0), gfx::DeclReg(2, gfx::DeclFloat3),
                                gfx::DeclEnd()};
  std::uint32_t handle = 0;
  ASSERT_NO_FATAL_FAILURE(MakeShader("vs.1.1\nmov oPos, v2\nmov oD0, c0\n", decl, &handle));
  const float tri[9] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f};
  const float red[4] = {1, 0, 0, 1};
  Begin();
  Untextured();
  dev->SetVertexShaderConstant(0, red, 1);
  dev->SetVertexShader(handle);
  // The user-memory draw supplies stream 0, the one the declaration reads, and the stride of 12 is
  // the three floats of v2.
  ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 1, tri, 12), gfx::kOk);
  End();
  EXPECT_EQ(At(Read(), 10, 10), 0xFF0000u);
  dev->SetVertexShader(gfx::FvfXyz);
  dev->DeleteVertexShader(handle);
}

}  // namespace
