// The pool on the real device: device copies must be gone before a reset, the managed
// level buffers and textures live through it and still draw afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "gfxx_load/picture_files.h"
#include "media_fixtures.h"
#include "platform/gfxx/gfxx.h"

namespace {

using media_fixtures::QuadText;
using media_fixtures::WriteText;

class PoolOnDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch = std::make_unique<media_fixtures::ScratchFolder>();
    gfx::SetVsyncEnabled(false);
    ASSERT_EQ(gfx::CreateOffscreenDevice(64, 64, &device), gfx::kOk);
    Application.device = device;
    Application.meshPoolCount = 0;
  }
  void TearDown() override {
    Application.ReleaseMeshPool();
    Application.device = nullptr;
    if (device != nullptr) {
      EXPECT_EQ(device->Release(), 0u) << "objects left alive";
    }
    scratch.reset();
  }
  gfx::Result Reset() {
    gfx::PresentSettings ps;
    ps.backBufferWidth = 64;
    ps.backBufferHeight = 64;
    ps.backBufferFormat = gfx::Format::X8R8G8B8;
    ps.windowed = true;
    ps.enableAutoDepthStencil = true;
    ps.autoDepthStencilFormat = gfx::Format::D24S8;
    return device->Reset(&ps);
  }
  std::unique_ptr<media_fixtures::ScratchFolder> scratch;
  gfx::Device* device = nullptr;
};

TEST_F(PoolOnDevice, SurvivesAResetAndDrawsFromItsLevelBuffers) {
  WriteText("xdata/dummy.x", QuadText());
  WriteText("xdata/quad.x", QuadText());
  std::filesystem::create_directories("textures");
  ASSERT_TRUE(pictures::WriteFile("textures/blue.tga", pictures::MakeTga({2, 32, true}, 4, 4,
                                                                          std::vector<std::uint32_t>(16, 0xFF0000E0))));
  MeshObject* mesh = Application.meshPool[0];
  ASSERT_EQ(mesh->LoadMeshFile(device, "xdata\\quad.x"), 0);
  Application.meshPoolCount = 1;
  MeshObject* picture = Application.meshPool[1];
  ASSERT_EQ(picture->LoadTexturedQuad(device, "textures\\blue.tga"), 0);
  Application.meshPoolCount = 2;
  ASSERT_EQ(picture->ownLoaderTexture, 1);
  for (MeshObject* entry : Application.meshPool) entry->CreateDeviceCopy(device);
  ASSERT_NE(mesh->deviceMesh, nullptr);

  // Device loss: a reset is refused while a device copy lives.
  EXPECT_EQ(Reset(), gfx::kInvalidCall);
  for (MeshObject* entry : Application.meshPool) entry->ReleaseDeviceCopy();
  ASSERT_EQ(Reset(), gfx::kOk);
  for (MeshObject* entry : Application.meshPool) entry->CreateDeviceCopy(device);

  // The scene's fixed-function draw of a pool mesh from its level-0 buffers.
  gfx::Matrix m;
  gfxx::MatrixScaling(&m, 0.5f, 0.5f, 1.0f);
  device->SetTransform(gfx::TransformType::World, &m);
  gfxx::MatrixIdentity(&m);
  device->SetTransform(gfx::TransformType::View, &m);
  device->SetTransform(gfx::TransformType::Projection, &m);
  device->SetRenderState(gfx::RenderState::Lighting, 0);
  device->SetRenderState(gfx::RenderState::ZEnable, 0);
  ASSERT_EQ(device->Clear(0, nullptr, gfx::ClearTarget, 0xFF000000u, 1.0f, 0), gfx::kOk);
  ASSERT_EQ(device->BeginScene(), gfx::kOk);
  EXPECT_EQ(mesh->BindTextureOf(device, picture), 0);
  EXPECT_EQ(mesh->BindMaterial(device), 0);
  device->SetVertexShader(MeshVertexFvf);
  device->SetStreamSource(0, mesh->vertexBuffers[0], sizeof(MeshVertex));
  device->SetIndices(mesh->indexBuffers[0], 0);
  EXPECT_EQ(device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, mesh->vertexCount[0], 0,
                                         mesh->indexCount[0] / 3),
            gfx::kOk);
  ASSERT_EQ(device->EndScene(), gfx::kOk);
  std::vector<std::uint32_t> px;
  std::uint32_t w = 0, h = 0;
  ASSERT_EQ(device->ReadBackBuffer(&px, &w, &h), gfx::kOk);
  EXPECT_EQ(px[32 * 64 + 32] & 0xFFFFFF, 0x0000E0u);
  EXPECT_EQ(px[4 * 64 + 4] & 0xFFFFFF, 0u);
  device->SetTexture(0, nullptr);
  device->SetStreamSource(0, nullptr, 0);
  device->SetIndices(nullptr, 0);
}

}  // namespace
