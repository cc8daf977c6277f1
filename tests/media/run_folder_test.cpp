// Every mesh and picture the content generator wrote loads through the game's own paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "media_fixtures.h"
#include "platform/gfxx/gfxx.h"

namespace {

using media_fixtures::PoolTest;

// Runs the loaders from inside the generated folder, because names such as xdata\dummy.x are
// relative to the current directory.
class RunFolder : public PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    // Saved before the possible skip: TearDown also runs for a skipped test and needs a path to
    // return to.
    previous = std::filesystem::current_path();
    if (!std::filesystem::exists(std::filesystem::path(QUARVEND_GAME_DIR) / "xdata" / "dummy.x"))
      GTEST_SKIP() << "no generated run folder";
    std::filesystem::current_path(QUARVEND_GAME_DIR);
  }
  void TearDown() override {
    std::filesystem::current_path(previous);
    PoolTest::TearDown();
  }
  // Program names of the files in one folder with one of the extensions.
  std::vector<std::string> Names(const char* folder, std::initializer_list<const char*> extensions) {
    std::vector<std::string> names;
    // Extensions must match exactly, case included.
    for (const auto& e : std::filesystem::directory_iterator(folder))
      for (const char* ext : extensions)
        if (e.path().extension() == ext) names.push_back(std::string(folder) + "\\" + e.path().filename().string());
    // Directory iteration has no fixed order; sorting gives each mesh the same pool entry on every
    // run.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::filesystem::path previous;
};

TEST_F(RunFolder, EveryMeshReadsThroughBothReaders) {
  for (const std::string& name : Names("xdata", {".x"})) {
    media_fixtures::DebugCapture debug;
    // Each mesh takes the next entry and stays loaded, as the count goes up only after all its
    // checks.
    MeshObject* m = Application.meshPool[Application.meshPoolCount];
    // This one call fills both systemMesh and the level arrays, which the checks below look at
    // separately.
    ASSERT_EQ(m->LoadMeshFile(device, name.c_str()), 0) << name;
    EXPECT_EQ(debug.text, "") << name;
    EXPECT_EQ(m->materialCount, 1u) << name;
    EXPECT_EQ(m->systemMesh != nullptr && m->systemMesh->GetFVF() == MeshVertexFvf, true) << name;
    EXPECT_GT(m->vertexCount[0], 0) << name;
    EXPECT_NE(m->indexBuffers[0], nullptr) << name;
    EXPECT_EQ(m->CreateDeviceCopy(device), 0) << name;
    ++Application.meshPoolCount;
  }
}

TEST_F(RunFolder, EveryPictureTakesTheOwnLoader) {
  for (const char* folder : {"textures", "interface"}) {
    for (const std::string& name : Names(folder, {".tga", ".jpg"})) {
      media_fixtures::DebugCapture debug;
      MeshObject* m = Application.meshPool[0];
      // Entry 0 serves every picture, so it is emptied first; otherwise the texture check could
      // pass on the previous file's result.
      m->Destroy();
      ASSERT_EQ(m->LoadTexturedQuad(device, name.c_str()), 0) << name;
      EXPECT_EQ(m->ownLoaderTexture, 1) << name;
      EXPECT_NE(m->textures[0], nullptr) << name;
      EXPECT_EQ(debug.text, "") << name;
    }
  }
}

}  // namespace
