// The 3D pass over a field of 1200 small cubes: a camera that moves every frame (full
// visibility pass) against one that stands still (the stored list replayed), and the
// frustum test alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/game_app.h"
#include "app/screens.h"
#include "media/mesh_object.h"
#include "platform/gfx/gfx.h"
#include "platform/gfxx/math.h"
#include "scene/camera.h"
#include "scene/scene_object.h"
#include "scene/scene_renderer.h"

namespace {

// The grid loop in Field lays these out as 30 rows of 40, so x runs from -120 to 114 and z from 5
// to 237.
constexpr int kObjects = 1200;

// Sets up the shared Application state that each benchmark draws from and takes it down again in
// the destructor. A benchmark must check dev for null before it uses the scene.
struct Field {
  gfx::Device* dev = nullptr;

  Field() {
    // Vertical sync is off so that the display's refresh rate cannot set the pace of the timed
    // frames.
    gfx::SetVsyncEnabled(false);
    if (gfx::CreateOffscreenDevice(800, 600, &dev) != gfx::kOk) return;
    Application.device = dev;
    dev->GetDeviceCaps(&Application.caps);
    auto* m = new MeshObject("cube.x");
    std::strcpy(m->name, "cube.x");
    Application.meshPool[0] = m;
    // The bits of a corner's number give its signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner
    // 5 is binary 101, so it is (1, -1, 1).
    const float c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                           {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    const std::uint16_t idx[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                   2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    // The counts and both arrays are filled before UploadMeshPart runs on this entry.
    m->vertexCount[0] = 8;
    m->indexCount[0] = 36;
    m->vertices[0] = static_cast<MeshVertex*>(std::malloc(8 * sizeof(MeshVertex)));
    m->indices[0] = static_cast<std::uint16_t*>(std::malloc(sizeof idx));
    for (int i = 0; i < 8; ++i)
      m->vertices[0][i] = MeshVertex(gfx::Vector3{c[i][0], c[i][1], c[i][2]},
                                     gfx::Vector3{0, 0, -1}, 0, 0);
    std::memcpy(m->indices[0], idx, sizeof idx);
    Application.UploadMeshPart(0, 1, 0);
    m->buffersBuilt = 1;
    // The integer division picks the row before the cast to float: i = 41 is column 1 of row 1, at
    // x = -114 and z = 13.
    for (int i = 0; i < kObjects; ++i) {
      char mesh[] = "cube.x";
      char texture[] = "";
      // A grid ahead of the camera; about half lies inside the frustum.
      CreateSceneObject(mesh, texture, static_cast<float>(i % 40) * 6 - 120, 0,
                        static_cast<float>(i / 40) * 8 + 5, 0, 0, 0, 1);
    }
    ScreenReady = 1;
    CameraEye = gfx::Vector3{0, 10, -20};
    CameraTarget = gfx::Vector3{0, 0, 100};
    SetCamera();
  }

  void SetCamera() {
    gfxx::MatrixLookAtLH(&Application.viewMatrix, &CameraEye, &CameraTarget, &CameraUp);
    // The aspect ratio matches the 800 x 600 device, and the far plane at 5000 lies well behind
    // the last row.
    gfxx::MatrixPerspectiveFovLH(&Application.projectionMatrix, 0.75f, 4.0f / 3.0f, 1, 5000);
  }

  void Frame() {
    dev->BeginScene();
    Application.DrawScene();
    dev->EndScene();
  }

  ~Field() {
    // The objects are given up first, then the mesh they were created from, and the device last,
    // so the mesh is deleted while the device still exists.
    for (SceneObject& o : Application.sceneObjects) o.inUse = 0;
    delete Application.meshPool[0];
    Application.meshPool[0] = nullptr;
    Application.device = nullptr;
    if (dev != nullptr) dev->Release();
  }
};

void BM_MovingCamera(benchmark::State& state) {
  Field field;
  if (field.dev == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  float step = 0.0f;
  for (auto _ : state) {
    // The step flips between 0.01 and 0, so the eye differs from the previous frame in each
    // iteration without drifting away from the field.
    step = step == 0.0f ? 0.01f : 0.0f;
    CameraEye.x = step;
    field.SetCamera();
    field.Frame();
  }
  state.counters["queued"] = DrawList.count;
}
BENCHMARK(BM_MovingCamera)->Unit(benchmark::kMicrosecond);

void BM_StillCamera(benchmark::State& state) {
  Field field;
  if (field.dev == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  // This frame is drawn outside the timing, so the full visibility pass for the new camera is not
  // counted among the replayed frames.
  field.Frame();
  for (auto _ : state) field.Frame();
  state.counters["queued"] = DrawList.count;
}
BENCHMARK(BM_StillCamera)->Unit(benchmark::kMicrosecond);

void BM_FrustumTest(benchmark::State& state) {
  Field field;
  if (field.dev == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    // The planes are rebuilt inside the loop, so the time covers one frustum build plus 1200
    // object tests.
    BuildFrustum();
    for (int i = 0; i < kObjects; ++i) CullSceneObject(i);
    benchmark::DoNotOptimize(Application.sceneObjects[kObjects - 1].visible);
  }
}
BENCHMARK(BM_FrustumTest)->Unit(benchmark::kMicrosecond);

}  // namespace
