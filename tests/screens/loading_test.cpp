// The loading screen: the asset lists into the media pool with nested frames, the
// progress label and the hand-over to the game.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/errors.h"
#include "app/text_table.h"
#include "game/loading_screen.h"
#include "game/options.h"
#include "media/mesh_object.h"
#include "screens_fixture.h"

namespace {

using screenstest::CopyFromGame;
using screenstest::WriteFile;

class LoadingTest : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    Options.textureSet = 0;
    Application.loadTotal = 0;
    Application.loadProgress = 0;
    Application.loadDone = 0;
    Application.loadGo = 0;
    HandOverDelay = 10.0f;
    HandOverDone = 0;
    FrameFactor = 1.0f;
  }

  // The loading screen from its build to the end of the load pass.
  void RunLoadingScreen() {
    Application.loadGo = 0;
    Application.loadDone = 0;
    GoToScreen(ScreenLoading);
    LoadingWaitTimer = 0.0f;
    ScreenUpdateCallback(1.0f);
    EXPECT_EQ(Application.loadGo, 0);  // still showing the picture
    ScreenUpdateCallback(1.0f);
  }

  static std::string PoolName(int i) { return Application.meshPool[i]->name; }
};

TEST_F(LoadingTest, ListsFillThePoolInOrderWithFramesBetweenFiles) {
  CopyFromGame("xdata\\dummy.x");
  overlaytest::WriteSolidTga("a.tga", 8, 8, 0xFFFF0000u);
  overlaytest::WriteSolidTga("b.tga", 8, 8, 0xFF00FF00u);
  WriteFile("level\\e_mesh.txt", "xdata\\dummy.x\r\n");
  // A mesh that fails, an empty line, and a last name without a carriage return.
  WriteFile("level\\e_tex.txt", "a.tga\r\nmissing.x\r\nb.tga\r\n\r\nlast.tga\n");

  static std::string debug;
  debug.clear();
  os::SetDebugSink([](const char* text) { debug += text; });
  RunLoadingScreen();
  os::SetDebugSink(nullptr);
  // Text 74 names the failed mesh (the frames' own lines may come and go around it).
  EXPECT_NE(debug.find(std::string(GetText(74)) + " missing.x\n"), std::string::npos) << debug;

  EXPECT_EQ(Application.loadTotal, 8);
  EXPECT_EQ(Application.meshPoolCount, 3);
  EXPECT_EQ(PoolName(0), "xdata\\dummy.x");
  EXPECT_EQ(PoolName(1), "a.tga");
  EXPECT_EQ(PoolName(2), "b.tga");  // the failed mesh took no entry
  EXPECT_EQ(PoolName(3), EmptyMeshName);
  for (int i = 0; i < 3; ++i) EXPECT_NE(Application.meshPool[i]->deviceMesh, nullptr);
  EXPECT_EQ(Application.loadProgress, 6);  // three files and three device copies
  EXPECT_EQ(Application.loadDone, 1);
  // Written by the last nested frame, after the last device copy.
  EXPECT_EQ(LabelText(1), "Loading 75% " + std::string(75, '.'));
  EXPECT_EQ(Application.sprites[1]->interactive, 0);
  EXPECT_EQ(ScreenUpdateCallback, UpdateLoadingProgress);
}

TEST_F(LoadingTest, AlternativeTexturesChangeOnlyPictureNames) {
  CopyFromGame("xdata\\dummy.x");
  std::filesystem::create_directories("texture2");
  overlaytest::WriteSolidTga("texture2/a.tga", 4, 4, 0xFFFFFFFFu);
  WriteFile("level\\e_mesh.txt", "");
  WriteFile("level\\e_tex.txt", "textures\\a.tga\r\n");
  Options.textureSet = 1;
  RunLoadingScreen();
  ASSERT_EQ(Application.meshPoolCount, 1);
  EXPECT_EQ(PoolName(0), "texture2\\a.tga");
}

TEST_F(LoadingTest, UnusableListsStillEndTheLoading) {
  CopyFromGame("xdata\\dummy.x");
  struct Case {
    const char* what;
    const char* meshList;  // null: no file
    std::string textureList;
  };
  const Case cases[] = {
      {"no lists", nullptr, ""},
      {"line feeds only", "xdata\\dummy.x\nxdata\\dummy.x\n", "a.tga\n"},
      {"a name too long", nullptr, std::string(300, 'n') + "\r\n"},
      {"a zero byte ends the list", "\0xdata\\dummy.x\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("level");
    if (c.meshList != nullptr)
      WriteFile("level\\e_mesh.txt", std::string(c.meshList, std::strlen(c.meshList + 1) + 1));
    if (!c.textureList.empty()) WriteFile("level\\e_tex.txt", c.textureList);
    RunLoadingScreen();
    EXPECT_EQ(Application.loadTotal, 0);
    EXPECT_EQ(Application.meshPoolCount, 0);
    EXPECT_EQ(Application.loadDone, 1);
  }
  EXPECT_EQ(Application.LoadAssetList("level\\nothing.txt", 1), AppErrorLoadMedia);
}

TEST_F(LoadingTest, ProgressLabel) {
  struct Case {
    std::int32_t done, total;
    int percent;
  };
  const Case cases[] = {{3, 20, 15}, {0, 20, 0}, {19, 20, 95}, {1, 3, 33},
                        {25, 20, 100}, {0, 0, 100}};
  char text[ProgressTextSize];
  for (const Case& c : cases) {
    FormatLoadingProgress(text, c.done, c.total);
    EXPECT_EQ(std::string(text), "Loading " + std::to_string(c.percent) + "% " +
                                     std::string(static_cast<std::size_t>(c.percent), '.'))
        << c.done << "/" << c.total;
  }
}

TEST_F(LoadingTest, HandOverComesAfterTheSameTimeAtAnyFrameRate) {
  for (float fps : {25.0f, 100.0f, 10.0f}) {
    SCOPED_TRACE(fps);
    Application.cursorSprites[0]->visible = 1;
    GoToScreen(ScreenLoading);
    EXPECT_EQ(Application.cursorSprites[0]->visible, 0);  // hidden while the pool fills
    SetUpdateCallback(UpdateLoadingProgress);
    Application.loadDone = 0;
    HandOverDone = 0;
    ScreenUpdateCallback(1.0f / fps);
    EXPECT_EQ(Application.cursorSprites[0]->visible, 0);  // and while the files load
    Application.loadDone = 1;
    HandOverDelay = 10.0f;
    HandOverDone = 0;
    FrameFactor = (1.0f / fps) / 0.04f;
    int frames = 0;
    while (CurrentScreen == ScreenLoading && frames < 1000) {
      ScreenUpdateCallback(1.0f / fps);
      ++frames;
    }
    EXPECT_EQ(CurrentScreen, ScreenGame);
    EXPECT_EQ(HandOverDone, 1);
    EXPECT_EQ(Application.cursorSprites[0]->visible, 1);
    EXPECT_NEAR(frames / fps, 0.8f, 1.5f / fps);
  }
  Application.cursorSprites[0]->visible = 0;
}

}  // namespace
