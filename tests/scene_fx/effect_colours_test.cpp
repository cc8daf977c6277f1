// The five shipped effect shaders colour pixels by their effect's formula, and moving the object,
// the eye and the lights by one translation leaves every colour as it was.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fx_support.h"
#include "platform/gfxx/gfxx.h"
#include "scene/blend_lights.h"
#include "scene/camera.h"
#include "scene/shader_effects.h"

namespace {

using fxtest::DeviceTest;
using gfx::Vector3;

struct Colour {
  float r, g, b;
};

Vector3 Add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Scale(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Unit(Vector3 a) { return Scale(a, 1.0f / std::sqrt(Dot(a, a))); }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// One vertex as the effect sees it, in world space.
struct Shaded {
  Vector3 position;  // where it is drawn
  Colour colour;
};

class EffectColours : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    for (const char* name : {"membrane.nvv", "stand.nvv", "halo1.nvv", "morph.nvv", "fishm.nvv"}) {
      const std::string text = fxtest::ReadFile(std::string(QUARVEND_GAME_DIR) + "/shader/" + name);
      ASSERT_FALSE(text.empty()) << name;
      fxtest::WriteFile(std::string("shader/") + name, text);
    }
    ASSERT_EQ(LoadVertexShaders(), 1);
    InitSceneLights();
    // Pose A: a square facing up; pose B: the same square with tilted normals.
    fxtest::MakeSquare(3.0f, 0.0f, &poseA, &indices);
    poseB = poseA;
    const Vector3 tilts[4] = {{0.6f, 0.8f, 0}, {0, 0.8f, 0.6f}, {-0.6f, 0.8f, 0}, {0, 0.6f, -0.8f}};
    for (int k = 0; k < 4; ++k) {
      poseB[k].nx = tilts[k].x;
      poseB[k].ny = tilts[k].y;
      poseB[k].nz = tilts[k].z;
      poseB[k].y = 0.5f * static_cast<float>(k);
    }
    PutMesh(0, 0, poseA, indices);
    PutMesh(1, 0, poseB, indices);
    object = &Application.sceneObjects[0];
    object->inUse = 1;
    object->meshIndex = 0;
    object->detailLevel = 0;
    object->currentAnimation = 0;
    object->morphWeight[0] = 0.3f;
    FishWeight = 0.7f;
  }
  void TearDown() override {
    DeleteVertexShaders();
    DeviceTest::TearDown();
  }

  // The whole scene moved by t: the object (turned about y), the eye, its target and light 1.
  void Place(Vector3 t, Vector3 sunDirection) {
    gfx::Matrix turn, move;
    gfxx::MatrixRotationY(&turn, 0.6f);
    gfxx::MatrixTranslation(&move, 2.0f + t.x, 0.5f + t.y, 1.0f + t.z);
    gfxx::MatrixMultiply(&object->world, &turn, &move);
    CameraEye = Add({-1.0f, 9.0f, -3.0f}, t);
    CameraTarget = Add({2.0f, 0.0f, 1.0f}, t);
    const Vector3 up{0.0f, 0.0f, 1.0f};
    gfxx::MatrixLookAtLH(&Application.viewMatrix, &CameraEye, &CameraTarget, &up);
    gfxx::MatrixPerspectiveFovLH(&Application.projectionMatrix, 0.9f,
                                 static_cast<float>(fxtest::kWidth) / fxtest::kHeight, 1.0f, 500.0f);
    SceneLights[0].direction = sunDirection;
    SceneLights[0].diffuse = {0.3f, 0.2f, 0.1f, 1.0f};
    SceneLights[1].position = Add({4.0f, 2.0f, 0.0f}, t);
    SceneLights[1].diffuse = {0.1f, 0.3f, 0.2f, 1.0f};
    SceneLights[1].range = 9.0f;
    LightUsed[1] = 1;
  }

  // The object's vertex k of a pose in world space, and its normal.
  void World(const MeshVertex& v, Vector3* p, Vector3* n) const {
    const Vector3 op{v.x, v.y, v.z}, on{v.nx, v.ny, v.nz};
    gfxx::Vec3TransformCoord(p, &op, &object->world);
    gfxx::Vec3TransformNormal(n, &on, &object->world);
  }

  // The effect's formula at each vertex.
  std::vector<Shaded> Expected(RenderType type) const {
    const Vector3 toSun = Scale(Unit(SceneLights[0].direction), -1.0f);
    const gfx::ColorValue& sun = SceneLights[0].diffuse;
    std::vector<Shaded> out;
    for (std::size_t k = 0; k < poseA.size(); ++k) {
      Vector3 p, n;
      World(poseA[k], &p, &n);
      if (type == RenderMorph || type == RenderFish) {
        // Poses blended by (w, 1 - w): stream 0 is pose A, stream 1 pose B.
        const float w = type == RenderMorph ? object->morphWeight[0] : FishWeight;
        Vector3 pb, nb;
        World(poseB[k], &pb, &nb);
        p = Add(Scale(p, w), Scale(pb, 1 - w));
        n = Unit(Add(Scale(n, w), Scale(nb, 1 - w)));
      }
      const float sunLit = std::max(0.0f, Dot(n, toSun));
      Shaded s{p, {}};
      switch (type) {
        case RenderMembrane: {
          // Brighter where the skin turns away from the viewer, plus half the sun.
          const float away = 1 - std::max(0.0f, Dot(n, Unit(Sub(CameraEye, p))));
          const float v = Clamp01(0.5f * (away + 0.5f * sunLit));
          s.colour = {v, v, v};
          break;
        }
        case RenderHalo: {
          // The shell 0.2 out along the normal, fading as it turns to the silhouette.
          s.position = Add(p, Scale(n, 0.2f));
          const float facing = std::max(0.0f, Dot(n, Unit(Sub(CameraEye, s.position))));
          const float v = Clamp01(facing * facing * (0.5f * sunLit + 0.5f));
          s.colour = {v, v, v};
          break;
        }
        case RenderStand: {
          // Ambient one half, the sun, and light 1 fading linearly to nothing at its range.
          const gfx::Light& l = SceneLights[1];
          const Vector3 toLight = Sub(l.position, p);
          const float d = std::sqrt(Dot(toLight, toLight));
          const float lit = std::max(0.0f, Dot(n, Unit(toLight))) * std::max(0.0f, 1 - d / l.range);
          s.colour = {Clamp01(0.5f + sunLit * sun.r + lit * l.diffuse.r),
                      Clamp01(0.5f + sunLit * sun.g + lit * l.diffuse.g),
                      Clamp01(0.5f + sunLit * sun.b + lit * l.diffuse.b)};
          break;
        }
        case RenderMorph: {
          const float v = Clamp01(0.917f + sunLit);
          s.colour = {v, v, v};
          break;
        }
        default:  // fish: ambient one half and the sun
          s.colour = {Clamp01(0.5f + sunLit * sun.r), Clamp01(0.5f + sunLit * sun.g),
                      Clamp01(0.5f + sunLit * sun.b)};
          break;
      }
      out.push_back(s);
    }
    return out;
  }

  // Draws the object with the effect's constants and program, the vertex colour shown as is.
  std::vector<std::uint32_t> Draw(RenderType type) {
    object->renderType = type;
    device->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, 0xFF000000u, 1.0f, 0);
    device->BeginScene();
    PrepareShaderFrame();
    ShaderLights[0] = 1;
    ShaderLights[1] = 0;
    ShaderLights[2] = 0;
    switch (type) {
      case RenderMembrane: SetMembraneConstants(object); break;
      case RenderHalo: SetHaloConstants(object); break;
      case RenderMorph: SetMorphConstants(object); break;
      case RenderFish: SetFishConstants(object); break;
      default: SetStandConstants(object); break;
    }
    device->SetRenderState(gfx::RenderState::CullMode, gfx::CullNone);
    device->SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
    device->SetRenderState(gfx::RenderState::ZWriteEnable, 1);
    device->SetRenderState(gfx::RenderState::FogEnable, 0);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(0, gfx::StageState::ColorOp, gfx::TopSelectArg1);
    device->SetTextureStageState(0, gfx::StageState::ColorArg1, gfx::TaDiffuse);
    device->SetTextureStageState(1, gfx::StageState::ColorOp, gfx::TopDisable);
    EXPECT_EQ(device->SetVertexShader(ShaderTable[type]), gfx::kOk);
    MeshObject* a = Application.meshPool[0];
    MeshObject* b = Application.meshPool[1];
    device->SetStreamSource(0, a->vertexBuffers[0], sizeof(MeshVertex));
    device->SetStreamSource(1, b->vertexBuffers[0], sizeof(MeshVertex));
    device->SetIndices(a->indexBuffers[0], 0);
    EXPECT_EQ(device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 4, 0, 2), gfx::kOk);
    device->EndScene();
    device->SetStreamSource(1, nullptr, 0);
    return ReadPixels();
  }

  // Compares a few pixels inside each triangle with the vertex formula interpolated there
  // (perspective-correct, as the rasteriser interpolates colours).
  void Check(RenderType type, const std::string& what) {
    SCOPED_TRACE(what);
    const std::vector<Shaded> want = Expected(type);
    const std::vector<std::uint32_t> pixels = Draw(type);
    gfx::Matrix vp;
    gfxx::MatrixMultiply(&vp, &Application.viewMatrix, &Application.projectionMatrix);
    struct Screen {
      float x, y, invW;
    };
    std::vector<Screen> screen;
    for (const Shaded& s : want) {
      gfx::Vector4 c;
      gfxx::Vec3Transform(&c, &s.position, &vp);
      screen.push_back({(c.x / c.w + 1) * 0.5f * fxtest::kWidth,
                        (1 - c.y / c.w) * 0.5f * fxtest::kHeight, 1 / c.w});
    }
    int checked = 0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
      const std::uint16_t i[3] = {indices[t], indices[t + 1], indices[t + 2]};
      // Points a third of the way from the centre towards each corner, and the centre.
      for (int corner = -1; corner < 3; ++corner) {
        float gx = 0, gy = 0;
        for (int k = 0; k < 3; ++k) {
          const float wk = corner < 0 ? 1.0f / 3 : (k == corner ? 5.0f / 9 : 2.0f / 9);
          gx += wk * screen[i[k]].x;
          gy += wk * screen[i[k]].y;
        }
        const int px = static_cast<int>(std::lround(gx)), py = static_cast<int>(std::lround(gy));
        // Screen-space barycentrics of the pixel centre, then perspective-correct weights.
        const Screen &a = screen[i[0]], &b = screen[i[1]], &c = screen[i[2]];
        const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        const float fx = static_cast<float>(px), fy = static_cast<float>(py);
        float l[3] = {((b.x - fx) * (c.y - fy) - (c.x - fx) * (b.y - fy)) / area,
                      ((c.x - fx) * (a.y - fy) - (a.x - fx) * (c.y - fy)) / area, 0};
        l[2] = 1 - l[0] - l[1];
        float sum = 0;
        for (int k = 0; k < 3; ++k) sum += l[k] * screen[i[k]].invW;
        Colour expect{0, 0, 0};
        for (int k = 0; k < 3; ++k) {
          const float wk = l[k] * screen[i[k]].invW / sum;
          expect.r += wk * want[i[k]].colour.r;
          expect.g += wk * want[i[k]].colour.g;
          expect.b += wk * want[i[k]].colour.b;
        }
        const std::uint32_t got = Pixel(pixels, px, py);
        const float channels[3][2] = {{fxtest::Red(got) / 255.0f, expect.r},
                                      {fxtest::Green(got) / 255.0f, expect.g},
                                      {fxtest::Blue(got) / 255.0f, expect.b}};
        for (const auto& ch : channels)
          EXPECT_NEAR(ch[0], ch[1], 3.0f / 255) << "pixel " << px << "," << py;
        ++checked;
      }
    }
    EXPECT_EQ(checked, 8);
  }

  std::vector<MeshVertex> poseA, poseB;
  std::vector<std::uint16_t> indices;
  SceneObject* object = nullptr;
};

TEST_F(EffectColours, EachEffectMatchesItsFormulaAndKeepsItUnderACommonTranslation) {
  struct Case {
    RenderType type;
    const char* name;
    Vector3 sun;  // the sun's direction
  };
  // The morph's ambient is 0.917: a sun low over the square keeps its colour below white.
  const Case cases[] = {{RenderMembrane, "membrane", {0.3f, -1.0f, 0.4f}},
                        {RenderStand, "stand", {0.3f, -1.0f, 0.4f}},
                        {RenderHalo, "halo", {0.3f, -1.0f, 0.4f}},
                        {RenderMorph, "morph", {1.0f, -0.04f, 0.2f}},
                        {RenderFish, "fish", {0.3f, -1.0f, 0.4f}}};
  const Vector3 moves[] = {{0, 0, 0}, {37.0f, -12.0f, 58.0f}};
  for (const Case& c : cases)
    for (const Vector3& t : moves) {
      Place(t, c.sun);
      Check(c.type, std::string(c.name) + (t.x == 0 ? " in place" : " moved"));
    }
}

}  // namespace
