// The per-object shadow-volume build and the vertex-frame load.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/game_app.h"
#include "media/mesh_object.h"
#include "platform/gfx/gfx.h"
#include "scene/shadow_volume.h"
#include "scene/vertex_frames.h"

namespace {

// A bumpy grid of side x side quads as level 0 of pool entry `index`.
void PutGrid(std::int32_t index, int side) {
  // The pool entry must already hold an object: it is emptied and refilled here, not created.
  MeshObject* m = Application.meshPool[index];
  m->Destroy();
  // A row of quads needs one more vertex than it has quads. Side 24 gives 25 x 25 = 625 vertices
  // and 24 x 24 x 6 = 3456 indices.
  const int n = side + 1;
  m->vertexCount[0] = n * n;
  m->indexCount[0] = side * side * 6;
  m->vertices[0] = static_cast<MeshVertex*>(std::malloc(sizeof(MeshVertex) * n * n));
  // Each index takes 2 bytes, so vertex numbers must stay below 65536. Side 64, the largest used
  // here, needs 65 x 65 = 4225.
  m->indices[0] = static_cast<std::uint16_t*>(std::malloc(2 * side * side * 6));
  for (int z = 0; z < n; ++z) {
    for (int x = 0; x < n; ++x) {
      m->vertices[0][z * n + x] = MeshVertex(
          {float(x), std::sin(x * 0.7f) * std::cos(z * 0.5f), float(z)}, {0, 1, 0}, 0, 0);
    }
  }
  int k = 0;
  for (int z = 0; z < side; ++z) {
    for (int x = 0; x < side; ++x) {
      // Corner b lies one row beyond a, and the quad becomes the triangles a, b, b+1 and a, b+1,
      // a+1. With side 8, x = 2 and z = 1, a is 11 and b is 20, giving 11, 20, 21 and 11, 21, 12.
      const auto a = static_cast<std::uint16_t>(z * n + x);
      const auto b = static_cast<std::uint16_t>(a + n);
      for (std::uint16_t i : {a, b, std::uint16_t(b + 1), a, std::uint16_t(b + 1),
                              std::uint16_t(a + 1)}) {
        m->indices[0][k++] = i;
      }
    }
  }
}

void BM_BuildVolumeFromPart(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  PutGrid(20, side);
  auto* volume = new ShadowVolumeBuffer();
  // Every face of the grid counts as lit for this light.
  const gfx::Vector3 light{500.0f, -500.0f, -500.0f};
  for (auto _ : state) {
    // The reset comes before each build and is part of the measured time.
    volume->Reset();
    volume->BuildFromPart(20, 0, Application.meshPool[20]->vertices[0], light);
    benchmark::DoNotOptimize(volume->count);
  }
  state.counters["faces"] = side * side * 2;
  state.counters["positions"] = volume->count;
  delete volume;
  Application.meshPool[20]->Destroy();
}
// These sides give 128, 1152, 1682 and 8192 faces.
BENCHMARK(BM_BuildVolumeFromPart)->Arg(8)->Arg(24)->Arg(29)->Arg(64);

void BM_LoadVertexFrames(benchmark::State& state) {
  gfx::Device* device = nullptr;
  if (os::Failed(gfx::CreateOffscreenDevice(64, 64, &device))) {
    state.SkipWithError("no offscreen device");
    return;
  }
  Application.device = device;
  const int side = 24;
  PutGrid(21, side);
  // The file must describe the same number of vertices as the grid just put in entry 21, here 625.
  const std::uint32_t vertices = (side + 1) * (side + 1);
  const std::uint32_t frames = static_cast<std::uint32_t>(state.range(0));
  std::string file;
  auto u32 = [&](std::uint32_t v) {
    // Writes the lowest byte first whatever the host's byte order: 625 becomes 71 02 00 00 in
    // hexadecimal.
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(v >> (8 * i)));
  };
  u32(7), u32(vertices), u32(0), u32(frames);
  for (std::uint32_t f = 0; f < frames; ++f) u32(10);
  u32(0);
  // Each vertex takes 12 zero bytes per frame. With the words before them, one frame makes a file
  // of 7524 bytes and 100 frames one of 750420.
  file.append(static_cast<std::size_t>(vertices) * frames * 12, '\0');
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the first load opens it.
  std::ofstream("bench_frames.vfr", std::ios::binary) << file;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LoadVertexFrames("bench_frames.vfr", 21, 0));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file.size()));
  // The loaded frames are freed before the mesh they were loaded for, and both go before the
  // device is released.
  FreeAllVertexFrames();
  Application.meshPool[21]->Destroy();
  Application.device = nullptr;
  device->Release();
  std::remove("bench_frames.vfr");
}
BENCHMARK(BM_LoadVertexFrames)->Arg(1)->Arg(100);

}  // namespace
