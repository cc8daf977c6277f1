// The application object on an offscreen device with hand-made pool meshes, a camera
// looking down +z from the origin, and the scene globals put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/game_app.h"
#include "app/screens.h"
#include "game/options.h"
#include "media/mesh_object.h"
#include "platform/gfx/gfx.h"
#include "platform/gfxx/math.h"
#include "platform/gfxx/mesh.h"
#include "scene/blend_lights.h"
#include "scene/camera.h"
#include "scene/scene_object.h"
#include "scene/scene_renderer.h"

namespace scenetest {

// The normal defaults to -z and both texture coordinates are 0, so a test that only cares about
// positions can leave them out.
inline MeshVertex V(float x, float y, float z, float nx = 0, float ny = 0, float nz = -1) {
  return MeshVertex(gfx::Vector3{x, y, z}, gfx::Vector3{nx, ny, nz}, 0.0f, 0.0f);
}

// A cube of side 2 about the origin: 8 corners, 12 triangles (36 indices).
inline std::vector<MeshVertex> CubeVertices(float h = 1.0f) {
  std::vector<MeshVertex> v;
  // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is binary 101
  // and lands at (h, -h, h).
  for (int i = 0; i < 8; ++i)
    v.push_back(V(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
  return v;
}

// The numbers refer to the corner order of CubeVertices. Corners 0 and 7 are used three times and
// the others five times, so opposite corners balance and the index-weighted mesh centre is the
// origin. Another triangulation could shift that centre, which the world matrix subtracts, and so
// break the expected positions.
inline std::vector<std::uint16_t> CubeIndices() {
  return {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
          2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
}

class SceneTest : public ::testing::Test {
 protected:
  static constexpr int kW = 800, kH = 600;

  // A derived SetUp has to call this one first, because AddMesh and Create work on the device and
  // the cleared globals prepared here.
  void SetUp() override {
    gfx::SetVsyncEnabled(false);
    // A failed assertion ends SetUp and skips the test body, but TearDown still runs, which is why
    // it checks dev for null.
    ASSERT_EQ(gfx::CreateOffscreenDevice(kW, kH, &dev), gfx::kOk);
    Application.device = dev;
    ASSERT_EQ(dev->GetDeviceCaps(&Application.caps), gfx::kOk);
    Application.objectsDrawn = 0;
    Application.polygonsDrawn = 0;
    Application.hasSecondTextureStage = 0;
    Application.shadowVolume = nullptr;
    Application.framesPerSecond = 60.0f;
    // Whole records are overwritten, so tags, flags and cached matrices of an earlier test cannot
    // leak into this one.
    for (SceneObject& o : Application.sceneObjects) o = SceneObject{};
    Options = OptionsBlock{};
    ScreenReady = 1;
    CurrentBlendMode = BlendOff;
    FogEnabled = 0;
    ShaderLightingOn = 0;
    DrawDistance = 300.0f;
    ObjectScanLimit = 1200;
    VisibleList.count = 0;
    DrawList.count = 0;
    // An eye position far from the origin makes the first frame count as a camera move, so the
    // visible list is built from scratch.
    PreviousCameraEye = gfx::Vector3{12345, 0, 0};
    LookFrom(gfx::Vector3{0, 0, 0}, gfx::Vector3{0, 0, 1});
  }

  void TearDown() override {
    // The pool always holds an entry per index: put back empty ones.
    for (int i = 0; i < MeshPoolSize; ++i) {
      // Entries that still carry the empty name are kept; the others are replaced before the
      // device is released, since they may hold buffers made from it.
      if (std::strcmp(Application.meshPool[i]->name, EmptyMeshName) == 0) continue;
      delete Application.meshPool[i];
      Application.meshPool[i] = new MeshObject(EmptyMeshName);
    }
    for (SceneObject& o : Application.sceneObjects) o.inUse = 0;
    Application.device = nullptr;
    if (dev != nullptr) dev->Release();
    dev = nullptr;
  }

  // Camera and the view and projection the frame step would compute.
  void LookFrom(gfx::Vector3 eye, gfx::Vector3 target) {
    CameraEye = eye;
    CameraTarget = target;
    // Up is fixed at +y, so the line from eye to target must not run straight up or down, where
    // the look-at axes collapse to zero.
    CameraUp = gfx::Vector3{0, 1, 0};
    gfxx::MatrixLookAtLH(&Application.viewMatrix, &CameraEye, &CameraTarget, &CameraUp);
    // The aspect 4/3 matches the 800 by 600 target, and the near distance 1 is the depth at which
    // the renderer test expects the near plane.
    gfxx::MatrixPerspectiveFovLH(&Application.projectionMatrix, 0.75f, 4.0f / 3.0f, 1.0f,
                                 5000.0f);
    dev->SetTransform(gfx::TransformType::View, &Application.viewMatrix);
    dev->SetTransform(gfx::TransformType::Projection, &Application.projectionMatrix);
  }

  // Pool entry `index` named `name` holding level-0 arrays; optionally its level-0
  // buffers and a device copy with one material (and texture).
  MeshObject* AddMesh(int index, const char* name, const std::vector<MeshVertex>& vertices,
                      const std::vector<std::uint16_t>& indices, bool buffers = false,
                      bool deviceCopy = false, gfx::Texture* texture = nullptr) {
    auto* m = new MeshObject(name);
    std::strncpy(m->name, name, MeshNameSize - 1);
    // The pool owns its entries, so a MeshObject pointer obtained earlier for this index dangles
    // after this line.
    delete Application.meshPool[index];
    Application.meshPool[index] = m;
    m->vertexCount[0] = static_cast<std::int32_t>(vertices.size());
    m->indexCount[0] = static_cast<std::int32_t>(indices.size());
    // Empty lists allocate nothing, which lets a texture-only entry be added by name alone.
    if (!vertices.empty()) {
      m->vertices[0] = static_cast<MeshVertex*>(std::malloc(vertices.size() * sizeof(MeshVertex)));
      std::memcpy(m->vertices[0], vertices.data(), vertices.size() * sizeof(MeshVertex));
    }
    if (!indices.empty()) {
      m->indices[0] = static_cast<std::uint16_t*>(std::malloc(indices.size() * 2));
      std::memcpy(m->indices[0], indices.data(), indices.size() * 2);
    }
    // The upload receives only the index, so the entry must already be in the pool with its arrays
    // filled. Objects created from such a mesh get RenderBuffers instead of RenderMesh.
    if (buffers) {
      EXPECT_EQ(Application.UploadMeshPart(index, 1, 0), 0);
      m->buffersBuilt = 1;
    }
    if (deviceCopy) {
      std::vector<std::uint8_t> bytes(vertices.size() * sizeof(MeshVertex));
      std::memcpy(bytes.data(), vertices.data(), bytes.size());
      gfxx::Mesh* mesh = nullptr;
      // Each triangle gets attribute 0, giving a single subset that matches the one material set
      // below.
      EXPECT_EQ(gfxx::Mesh::Create(gfxx::MeshSystemMem, MeshVertexFvf, dev, bytes, indices,
                                   std::vector<std::uint32_t>(indices.size() / 3, 0), &mesh),
                0);
      m->systemMesh = mesh;
      EXPECT_EQ(m->CreateDeviceCopy(dev), 0);
      m->materialCount = 1;
      m->materials = new gfx::Material[1];
      m->materials[0].diffuse = m->materials[0].ambient = gfx::ColorValue{1, 1, 1, 1};
      m->textures = new gfx::Texture*[1]{texture};
    }
    return m;
  }

  std::int32_t Create(const char* mesh, const char* texture, gfx::Vector3 p,
                      gfx::Vector3 angles = {}, float scale = 1.0f) {
    // CreateSceneObject may rewrite the texture name in place, so literals are copied into
    // writable buffers. The rewritten name is lost here; a test that needs it must call
    // CreateSceneObject directly.
    char meshName[MaxName];
    char textureName[MaxName];
    std::strncpy(meshName, mesh, MaxName - 1);
    meshName[MaxName - 1] = '\0';
    std::strncpy(textureName, texture, MaxName - 1);
    textureName[MaxName - 1] = '\0';
    return CreateSceneObject(meshName, textureName, p.x, p.y, p.z, angles.x, angles.y, angles.z,
                             scale);
  }

  // The reference belongs to the slot, not to the object: after a delete, a later Create can fill
  // the same record. The index is not range-checked.
  static SceneObject& Obj(std::int32_t i) { return Application.sceneObjects[i]; }

  // Returns a copy, so a list saved from one frame can be compared with the next after DrawList
  // has been refilled.
  static std::vector<std::int32_t> Queued() {
    return std::vector<std::int32_t>(DrawList.entries, DrawList.entries + DrawList.count);
  }

  void Frame() {
    const gfx::Viewport whole{0, 0, kW, kH, 0.0f, 1.0f};
    dev->SetViewport(&whole);
    dev->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, 0xFF000000u, 1.0f, 0);
    dev->BeginScene();
    Application.DrawScene();
    dev->EndScene();
  }

  static constexpr int MaxName = 260;
  gfx::Device* dev = nullptr;
};

// The tolerance is absolute. Near 100 adjacent floats already lie about 7.6e-6 apart, so matrices
// with large translations need a wider tol.
inline void ExpectMatrixNear(const gfx::Matrix& a, const gfx::Matrix& b, float tol = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << r << "," << c;
}

}  // namespace scenetest
