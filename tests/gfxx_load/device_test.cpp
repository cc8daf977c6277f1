// Meshes and textures from files on the real OpenGL device.
#include <gtest/gtest.h>

#include <filesystem>

#include "gfxx_load/picture_files.h"
#include "platform/gfxx/gfxx.h"

namespace {

// With identity transforms, corners at plus and minus 0.5 cover the middle half of the 64 by 64
// target, about pixels 16 to 48 each way. Both faces use material 0, so one DrawSubset(0) draws
// the whole quad.
const char kQuad[] =
    "xof 0302txt 0032\n"
    "Mesh quad { 4; -0.5;0.5;0;, 0.5;0.5;0;, 0.5;-0.5;0;, -0.5;-0.5;0;;\n"
    " 2; 3;0,1,2;, 3;0,2,3;;\n"
    " MeshNormals { 1; 0;0;-1;; 2; 3;0,0,0;, 3;0,0,0;; }\n"
    " MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; }\n"
    " MeshMaterialList { 1; 2; 0, 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }\n";

class RealDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx::SetVsyncEnabled(false);
    ASSERT_EQ(gfx::CreateOffscreenDevice(64, 64, &device), gfx::kOk);
  }
  // TearDown runs even when SetUp fails, hence the null test. A count other than 0 means the test
  // left an object holding the device.
  void TearDown() override {
    if (device != nullptr) {
      EXPECT_EQ(device->Release(), 0u) << "objects left alive";
    }
  }
  gfx::Device* device = nullptr;
};

// The test writes both files itself, loads the mesh into system memory, clones it to the device
// and draws the clone, then reads the pixels back.
TEST_F(RealDevice, DeviceCopyOfAFileMeshDrawsWithATextureFromAFile) {
  std::filesystem::create_directories("xdata");
  std::FILE* f = std::fopen("xdata/quad.x", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(kQuad, f);
  std::fclose(f);
  std::filesystem::create_directories("textures");
  ASSERT_TRUE(pictures::WriteFile("textures/green.tga",
                                  pictures::MakeTga({2, 24, false}, 2, 2, std::vector<std::uint32_t>(4, 0xFF00C000))));

  std::vector<gfxx::XMaterial> materials;
  gfxx::Mesh* system = nullptr;
  // The file was written with a forward slash and is opened with a backslash, so the loader has to
  // accept either separator.
  ASSERT_EQ(gfxx::LoadMeshFromX("xdata\\quad.x", gfxx::MeshSystemMem, device, &materials, &system), gfx::kOk);
  gfxx::Mesh* copy = nullptr;
  ASSERT_EQ(system->CloneMeshFVF(gfxx::MeshOnDevice, system->GetFVF(), device, &copy), gfx::kOk);
  gfx::Texture* texture = nullptr;
  ASSERT_EQ(gfxx::CreateTextureFromFile(device, "textures\\green.tga", &texture), gfx::kOk);

  gfx::Matrix identity;
  gfxx::MatrixIdentity(&identity);
  device->SetTransform(gfx::TransformType::World, &identity);
  device->SetTransform(gfx::TransformType::View, &identity);
  device->SetTransform(gfx::TransformType::Projection, &identity);
  // Without lighting or depth test the texture alone decides the colour. Its four texels are
  // equal, so filtering can't change the value read back.
  device->SetRenderState(gfx::RenderState::Lighting, 0);
  device->SetRenderState(gfx::RenderState::ZEnable, 0);
  device->SetTexture(0, texture);
  device->SetMaterial(&materials[0].material);
  ASSERT_EQ(device->Clear(0, nullptr, gfx::ClearTarget, 0xFF000000u, 1.0f, 0), gfx::kOk);
  ASSERT_EQ(device->BeginScene(), gfx::kOk);
  EXPECT_EQ(copy->DrawSubset(0), gfx::kOk);
  ASSERT_EQ(device->EndScene(), gfx::kOk);

  std::vector<std::uint32_t> px;
  std::uint32_t w = 0, h = 0;
  ASSERT_EQ(device->ReadBackBuffer(&px, &w, &h), gfx::kOk);
  // Pixels are stored row by row, so the index is y * 64 + x. The mask drops the top byte and
  // compares colour only.
  EXPECT_EQ(px[32 * 64 + 32] & 0xFFFFFF, 0x00C000u);  // inside the quad
  EXPECT_EQ(px[2 * 64 + 2] & 0xFFFFFF, 0u);           // outside it

  // The texture is unbound and everything is released here so that the device's count can reach 0
  // in TearDown.
  device->SetTexture(0, nullptr);
  texture->Release();
  copy->Release();
  system->Release();
}

}  // namespace
