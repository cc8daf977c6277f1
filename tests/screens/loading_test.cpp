// The loading screen: the asset lists into the media pool with nested frames, the
// progress label and the hand-over to the game.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/text_table.h"
#include "game/loading_screen.h"
#include "game/options.h"
#include "media/mesh_object.h"
#include "screens_fixture.h"

namespace {

using screenstest::CopyFromGame;
using screenstest::WriteFile;

std::vector<std::uint32_t> Pauses;
void RecordPause(std::uint32_t ms) { Pauses.push_back(ms); }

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
    Pauses.clear();
    os::SetSleepHook(RecordPause);
  }
  void TearDown() override {
    os::SetSleepHook(nullptr);
    ScreensTest::TearDown();
  }

  // The loading screen from its build to the end of the load pass.
  void RunLoadingScreen() {
    Application.loadGo = 0;
    Application.loadDone = 0;
    GoToScreen(ScreenLoading);
    LoadingWaitTimer = 0.0f;
    ScreenUpdateCallback(1.0f);
    ScreenUpdateCallback(0.99f);
    EXPECT_EQ(Application.loadGo, 0);  // still showing the picture
    ScreenUpdateCallback(0.01f);       // two seconds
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
  EXPECT_EQ(Pauses, std::vector<std::uint32_t>(6, 10));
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
      {"a name one too long", nullptr, std::string(260, 'n') + "\r\n"},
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

  // The longest name the format has still counts.
  WriteFile("level\\e_tex.txt", std::string(259, 'n') + "\r\n");
  Application.loadTotal = 0;
  EXPECT_EQ(Application.LoadAssetList("level\\e_tex.txt", 1), 0);
  EXPECT_EQ(Application.loadTotal, 2);
}

// The pool takes 1000 files; a list naming more loads the first 1000 and reports the rest.
TEST_F(LoadingTest, ListsFillThePoolToItsLastEntryAndNoFurther) {
  CopyFromGame("xdata\\dummy.x");  // the quad a picture is shown on
  overlaytest::WriteSolidTga("a.tga", 4, 4, 0xFFFF0000u);
  WriteFile("level\\e_mesh.txt", "");
  for (int names : {1000, 1001}) {
    SCOPED_TRACE(names);
    std::string list;
    for (int i = 0; i < names; ++i) list += "a.tga\r\n";
    WriteFile("level\\e_tex.txt", list);
    static std::string debug;
    debug.clear();
    os::SetDebugSink([](const char* text) { debug += text; });
    RunLoadingScreen();
    os::SetDebugSink(nullptr);
    EXPECT_EQ(Application.meshPoolCount, MeshPoolSize);
    EXPECT_EQ(PoolName(MeshPoolSize - 1), "a.tga");
    EXPECT_EQ(Application.loadProgress, 2 * MeshPoolSize);
    EXPECT_EQ(Application.loadDone, 1);
    EXPECT_EQ(debug.find("Media pool full") != std::string::npos, names > MeshPoolSize) << debug.substr(0, 500);
    Application.ReleaseMeshPool();
  }
}

TEST_F(LoadingTest, ProgressLabel) {
  struct Case {
    std::int32_t done, total;
    int percent;
  };
  // Cut towards zero: 66.7, 99.5 and 99.95 percent show 66 and 99.
  const Case cases[] = {{3, 20, 15},    {0, 20, 0},       {19, 20, 95},  {1, 3, 33},
                        {2, 3, 66},     {199, 200, 99},   {1999, 2000, 99},
                        {20, 20, 100},  {25, 20, 100},    {0, 0, 100}};
  char text[ProgressTextSize];
  for (const Case& c : cases) {
    FormatLoadingProgress(text, c.done, c.total);
    EXPECT_EQ(std::string(text), "Loading " + std::to_string(c.percent) + "% " +
                                     std::string(static_cast<std::size_t>(c.percent), '.'))
        << c.done << "/" << c.total;
  }
}

TEST_F(LoadingTest, HandOverComesAfterTheSameTimeAtAnyFrameRate) {
  // The delay of 10 goes down by half the frame factor: at 25 frames a second on the frame
  // that brings it to 0, 20 frames or 0.8 seconds.
  const struct {
    float fps, factor;
    int frames;
  } rates[] = {{25, 1.0f, 20}, {100, 0.25f, 80}, {10, 2.5f, 8}};
  for (const auto& rate : rates) {
    const float fps = rate.fps;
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
    FrameFactor = rate.factor;
    int frames = 0;
    while (CurrentScreen == ScreenLoading && frames < 1000) {
      ScreenUpdateCallback(1.0f / fps);
      ++frames;
    }
    EXPECT_EQ(CurrentScreen, ScreenGame);
    EXPECT_EQ(HandOverDone, 1);
    EXPECT_EQ(Application.cursorSprites[0]->visible, 1);
    EXPECT_EQ(frames, rate.frames);
  }
  Application.cursorSprites[0]->visible = 0;
}

}  // namespace
