/*
 * Gives graphics tests a small offscreen device and ways to feed and inspect it. DeviceTest
 * publishes the device through the global Application, so engine code under test draws to it, and
 * undoes this in TearDown. Geometry goes from MakeBox or MakeSquare through PutMesh into pool
 * entries. LookDownFrom has to set the camera before Project can tell where a point lands, and
 * ReadPixels then fetches the drawn frame. The mesh pool, scene objects and shadow volume outlive
 * a single test, so what a test fills must be emptied again.
 */
#include "fx_support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gfxx/gfxx.h"
#include "scene/blend_lights.h"
#include "scene/camera.h"
#include "scene/shadow_volume.h"

namespace fxtest {

// The counters and the cached blend mode are globals that an earlier test may have changed, so
// they are set to match the fresh device. The shadow volume buffer is created once and kept, so a
// test must Reset it before building.
void DeviceTest::SetUp() {
  ASSERT_TRUE(os::Succeeded(gfx::CreateOffscreenDevice(kWidth, kHeight, &device)));
  Application.device = device;
  device->GetDeviceCaps(&Application.caps);
  Application.backBuffer.width = kWidth;
  Application.backBuffer.height = kHeight;
  Application.objectsDrawn = 0;
  Application.polygonsDrawn = 0;
  gfx::Viewport viewport;
  viewport.width = kWidth;
  viewport.height = kHeight;
  device->SetViewport(&viewport);
  CurrentBlendMode = BlendOff;
  if (Application.shadowVolume == nullptr) Application.shadowVolume = new ShadowVolumeBuffer();
}

// Meshes and shadow buffers hold device resources, so they go before the device. An entry is
// listed once per PutMesh call, so Destroy may run repeatedly on the same one. GoogleTest runs
// this even after a failed SetUp, hence the null check on device.
void DeviceTest::TearDown() {
  for (std::int32_t index : usedEntries) Application.meshPool[index]->Destroy();
  for (SceneObject& o : Application.sceneObjects) {
    if (o.shadowBuffer != nullptr) o.shadowBuffer->Release();
    o = SceneObject{};
  }
  Application.device = nullptr;
  if (device != nullptr) device->Release();
}

void DeviceTest::PutMesh(std::int32_t index, std::int32_t level,
                         const std::vector<MeshVertex>& vertices,
                         const std::vector<std::uint16_t>& indices) {
  MeshObject* m = Application.meshPool[index];
  // Noted before anything can fail, so that a half-filled entry is destroyed too. A failing ASSERT
  // below leaves only this method, and the calling test goes on.
  usedEntries.push_back(index);
  m->vertexCount[level] = static_cast<std::int32_t>(vertices.size());
  m->indexCount[level] = static_cast<std::int32_t>(indices.size());
  const std::size_t vBytes = vertices.size() * sizeof(MeshVertex);
  const std::size_t iBytes = indices.size() * sizeof(std::uint16_t);
  // The data is kept twice: shadow volumes are built from this system-memory copy, while drawing
  // uses the device buffers.
  m->vertices[level] = static_cast<MeshVertex*>(std::malloc(vBytes));
  std::memcpy(m->vertices[level], vertices.data(), vBytes);
  m->indices[level] = static_cast<std::uint16_t*>(std::malloc(iBytes));
  std::memcpy(m->indices[level], indices.data(), iBytes);
  ASSERT_TRUE(os::Succeeded(device->CreateVertexBuffer(static_cast<std::uint32_t>(vBytes),
                                                       gfx::UsageWriteOnly, MeshVertexFvf,
                                                       gfx::Pool::Managed,
                                                       &m->vertexBuffers[level])));
  void* data = nullptr;
  m->vertexBuffers[level]->Lock(0, 0, &data, 0);
  std::memcpy(data, vertices.data(), vBytes);
  m->vertexBuffers[level]->Unlock();
  ASSERT_TRUE(os::Succeeded(device->CreateIndexBuffer(static_cast<std::uint32_t>(iBytes),
                                                      gfx::UsageWriteOnly, gfx::Format::Index16,
                                                      gfx::Pool::Managed,
                                                      &m->indexBuffers[level])));
  m->indexBuffers[level]->Lock(0, 0, &data, 0);
  std::memcpy(data, indices.data(), iBytes);
  m->indexBuffers[level]->Unlock();
}

std::vector<std::uint32_t> DeviceTest::ReadPixels() {
  std::vector<std::uint32_t> pixels;
  std::uint32_t w = 0, h = 0;
  EXPECT_TRUE(os::Succeeded(device->ReadBackBuffer(&pixels, &w, &h)));
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(h, kHeight);
  // Pixel does no bounds check, so after a failed read the result is still brought to 160 x 120 =
  // 19200 entries.
  pixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
  return pixels;
}

// View is applied before projection, and Vec3TransformCoord divides by w. The range -1 to 1 is
// then scaled to pixels, with y turned over because row 0 is the top; the origin under
// LookDownFrom gives (80, 60).
void DeviceTest::Project(float x, float y, float z, int* sx, int* sy) const {
  gfx::Matrix vp;
  gfxx::MatrixMultiply(&vp, &Application.viewMatrix, &Application.projectionMatrix);
  const gfx::Vector3 p{x, y, z};
  gfx::Vector3 c;
  gfxx::Vec3TransformCoord(&c, &p, &vp);
  *sx = static_cast<int>((c.x + 1.0f) * 0.5f * kWidth);
  *sy = static_cast<int>((1.0f - c.y) * 0.5f * kHeight);
}

// Up is +z because the view runs along y, and an up vector parallel to it would give no usable
// matrix. Application and the device get the same matrices, so Project agrees with what is drawn.
void DeviceTest::LookDownFrom(float height) {
  CameraEye = {0.0f, height, 0.0f};
  CameraTarget = {0.0f, 0.0f, 0.0f};
  const gfx::Vector3 up{0.0f, 0.0f, 1.0f};
  gfxx::MatrixLookAtLH(&Application.viewMatrix, &CameraEye, &CameraTarget, &up);
  gfxx::MatrixPerspectiveFovLH(&Application.projectionMatrix, 0.9f,
                               static_cast<float>(kWidth) / kHeight, 1.0f, 5000.0f);
  device->SetTransform(gfx::TransformType::View, &Application.viewMatrix);
  device->SetTransform(gfx::TransformType::Projection, &Application.projectionMatrix);
}

// Faces share no corners because each has its own normal: 24 vertices and 36 indices. lo must be
// below hi on each axis, since swapping one axis reverses the winding.
void MakeBox(gfx::Vector3 lo, gfx::Vector3 hi, std::vector<MeshVertex>* vertices,
             std::vector<std::uint16_t>* indices) {
  // Each face: four corners in clockwise order seen from outside, and its normal.
  struct Face {
    gfx::Vector3 n;
    gfx::Vector3 c[4];
  };
  const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
  const Face faces[6] = {
      {{0, 0, -1}, {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}},
      {{0, 0, 1}, {{x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}}},
      {{-1, 0, 0}, {{x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}}},
      {{1, 0, 0}, {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}},
      {{0, 1, 0}, {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}},
      {{0, -1, 0}, {{x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}}},
  };
  vertices->clear();
  indices->clear();
  for (const Face& f : faces) {
    const auto base = static_cast<std::uint16_t>(vertices->size());
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i) vertices->emplace_back(f.c[i], f.n, uv[i][0], uv[i][1]);
    for (int i : {0, 1, 2, 0, 2, 3}) indices->push_back(static_cast<std::uint16_t>(base + i));
  }
}

void MakeSquare(float half, float height, std::vector<MeshVertex>* vertices,
                std::vector<std::uint16_t>* indices) {
  const gfx::Vector3 up{0, 1, 0};
  *vertices = {
      MeshVertex({-half, height, -half}, up, 0, 1),
      MeshVertex({-half, height, half}, up, 0, 0),
      MeshVertex({half, height, half}, up, 1, 0),
      MeshVertex({half, height, -half}, up, 1, 1),
  };
  *indices = {0, 1, 2, 0, 2, 3};
}

std::uint8_t Red(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 16); }
std::uint8_t Green(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 8); }
std::uint8_t Blue(std::uint32_t c) { return static_cast<std::uint8_t>(c); }

void WriteFile(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path(name);
  // A bare name such as square.vfr has no parent, and an empty path cannot be created as a folder.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace fxtest
