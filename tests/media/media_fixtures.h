// Shared pieces of the media tests: a debug-output capture, a pool reset around each test
// with an in-memory device, and small .x files written by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/game_app.h"
#include "game/options.h"
#include "gfxx_load/fake_device.h"
#include "media/mesh_object.h"
#include "platform/os/os.h"

namespace media_fixtures {

// Collects everything written to the debug output while it lives.
class DebugCapture {
 public:
  DebugCapture() {
    current = this;
    os::SetDebugSink(&DebugCapture::Sink);
  }
  ~DebugCapture() {
    os::SetDebugSink(nullptr);
    current = nullptr;
  }
  std::string text;

 private:
  static void Sink(const char* s) {
    if (current != nullptr) current->text += s;
  }
  static inline DebugCapture* current = nullptr;
};

inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// A quad in the plain dialect with one material of the given alpha (and a texture name).
inline std::string QuadText(float alpha = 1.0f, int materials = 1) {
  std::string mats;
  char buffer[160];
  for (int i = 0; i < materials; ++i) {
    std::snprintf(buffer, sizeof buffer,
                  "Material {\n %d;0.5;0.25;%g;;\n 3;\n 1;1;1;;\n 0;0;0;;\n"
                  " TextureFilename { \"textures\\\\q%d.tga\"; }\n}\n",
                  i, alpha, i);
    mats += buffer;
  }
  return "xof 0302txt 0032\n"
         "Mesh {\n4;\n-1;-1;0;,\n-1;1;0;,\n1;1;0;,\n1;-1;0;;\n2;\n3;0,1,2;,\n3;0,2,3;;\n"
         "MeshMaterialList {\n" + std::to_string(materials) + ";\n2;\n0,\n0;;\n" + mats + "}\n"
         "MeshNormals {\n1;\n0;0;-1;;\n2;\n3;0,0,0;,\n3;0,0,0;;\n}\n"
         "MeshTextureCoords {\n4;\n0;1;,\n0;0;,\n1;0;,\n1;1;;\n}\n}\n";
}

// A folder of the test's own under the current one, current while it lives, so tests
// that run at the same time never share the files they write.
class ScratchFolder {
 public:
  ScratchFolder() : previous_(std::filesystem::current_path()) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path path =
        previous_ / "scratch" / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    std::filesystem::current_path(path);
  }
  ~ScratchFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// Every test starts with an empty pool on an in-memory device and the default options.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch = std::make_unique<ScratchFolder>();
    device = new fake::Device;
    Application.device = device;
    for (MeshObject*& entry : Application.meshPool) {
      if (entry == nullptr) entry = new MeshObject(EmptyMeshName);
      entry->Destroy();
      std::snprintf(entry->name, sizeof entry->name, "%s", EmptyMeshName);
      for (int l = 0; l < MeshDetailLevels; ++l) entry->vertexCount[l] = entry->indexCount[l] = 0;
      entry->buffersBuilt = 0;
    }
    Application.meshPoolCount = 0;
    Options.textureSet = 0;
    liveAtStart = fake::liveObjects;
  }
  void TearDown() override {
    for (MeshObject* entry : Application.meshPool) entry->Destroy();
    Application.meshPoolCount = 0;
    Application.device = nullptr;
    EXPECT_EQ(fake::liveObjects, liveAtStart) << "objects left alive";
    device->Release();
    Options.textureSet = 0;
    scratch.reset();
  }
  std::unique_ptr<ScratchFolder> scratch;
  fake::Device* device = nullptr;
  int liveAtStart = 0;
};

}  // namespace media_fixtures
