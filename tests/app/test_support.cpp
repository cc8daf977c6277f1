/*
 * Gives the app tests a known starting state and controlled surroundings. A listener added during
 * static initialisation restores Application, the options and the screen globals after each test,
 * and ScratchFolder moves the process into a new working folder. The two recorders route message
 * boxes and debug text through hooks that are plain functions, so the recorded data lives in
 * globals and the recorder objects only refer to it. Start empties that data and installs the
 * hook; Stop removes the hook but keeps the data for checking.
 */
#include "test_support.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/app_framework.h"
#include "app/game_app.h"
#include "app/screens.h"
#include "game/options.h"
#include "media/mesh_object.h"
#include "scene/shadow_volume.h"

namespace test {

namespace {

std::vector<std::string> BoxTexts;
std::vector<BoxIcon> BoxIcons;
std::string DebugText;

void RecordBox(const char* text, const char*, os::MessageBoxIcon icon) {
  BoxTexts.emplace_back(text);
  // An icon that is neither error nor warning counts as Information.
  BoxIcons.push_back(icon == os::MessageBoxError     ? BoxIcon::Error
                     : icon == os::MessageBoxWarning ? BoxIcon::Warning
                                                     : BoxIcon::Information);
}

// Texts are joined with no separator, so one search can span several calls.
void RecordDebug(const char* text) { DebugText += text; }

// Puts the global application back as the program started it after every test, so that
// the tests pass in one process in any order.
class ApplicationReset : public ::testing::EmptyTestEventListener {
  // Saved once before the first test, so each reset returns to the program's start values and not
  // to what the previous test left.
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    options_ = Options;
    screen_ = CurrentScreen;
  }
  // Runs after the test's own TearDown, so it has the last word on these globals.
  void OnTestEnd(const ::testing::TestInfo&) override {
    GameApp& app = Application;
    app.ReleaseAllSprites();
    // Only the in-use mark is cleared; the other fields of a scene object keep their values.
    for (SceneObject& object : app.sceneObjects) object.inUse = 0;
    for (MeshObject* entry : app.meshPool) {
      entry->Destroy();
      std::snprintf(entry->name, sizeof entry->name, "%s", EmptyMeshName);
      for (std::int32_t& count : entry->vertexCount) count = 0;
    }
    app.meshPoolCount = 0;
    delete app.shadowVolume;
    // Set to null so that the next reset does not delete the same buffer twice.
    app.shadowVolume = nullptr;
    // The framework's settings as GameApp's constructor leaves them.
    app.adapterCount = 0;
    app.currentAdapter = 0;
    app.windowed = 0;
    app.active = 0;
    app.readyToDraw = 0;
    app.presentation = gfx::PresentSettings{};
    app.savedWindowStyle = 0;
    app.wantDepthBuffer = 1;
    app.depthBitsWanted = 16;
    app.stencilBitsWanted = 0;
    app.depthFormat = gfx::Format::Unknown;
    app.hasStencil = 0;
    ActiveApp = &app;
    Options = options_;
    CurrentScreen = screen_;
    ScreenInputCallback = nullptr;
    ScreenUpdateCallback = nullptr;
    ScreenRenderCallback = nullptr;
  }
  OptionsBlock options_{};
  std::int32_t screen_ = 0;
};

// The initialiser runs before main, in time for OnTestProgramStart. The listener list takes
// ownership of the object.
[[maybe_unused]] const bool ResetInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ApplicationReset);
  return true;
}();

}  // namespace

ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  previous_ = std::filesystem::current_path().string();
  // The process id keeps parallel test runs apart, and the counter separates helpers within one
  // run, as in scratch_812_0 and scratch_812_1. A leftover folder of the same name is removed
  // first.
  path_ = previous_ + "/scratch_" + std::to_string(::getpid()) + "_" +
          std::to_string(counter++);
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  std::filesystem::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  // Leaves the folder before deleting it, as the process should not stand in a removed directory.
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  // The error-code form does not throw on a failed removal, which would end the program from a
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

// The name is relative to the current folder: "a\\b.txt" makes folder a and writes a/b.txt. An
// existing file is overwritten.
void ScratchFolder::Write(const std::string& name, const std::string& content) {
  std::string host = name;
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  const std::filesystem::path p(host);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
}

// Binds to the shared globals, so two recorders see the same lists and starting one empties both.
MessageBoxRecorder::MessageBoxRecorder() : texts(BoxTexts), icons(BoxIcons) {}

void MessageBoxRecorder::Start() {
  BoxTexts.clear();
  BoxIcons.clear();
  os::SetMessageBoxHook(RecordBox);
}

void MessageBoxRecorder::Stop() { os::SetMessageBoxHook(nullptr); }

DebugCapture::DebugCapture() : text(DebugText) {}

void DebugCapture::Start() {
  DebugText.clear();
  os::SetDebugSink(RecordDebug);
}

void DebugCapture::Stop() { os::SetDebugSink(nullptr); }

bool DrainMessages() {
  bool quit = false;
  os::Message msg;
  while (os::PeekMessage(&msg, true)) {
    // Goes on after WM_QUIT, so the queue is empty on return and a second call no longer reports
    // that quit.
    if (msg.message == os::WM_QUIT) quit = true;
  }
  return quit;
}

void SleepMilliseconds(unsigned ms) { os::SleepMilliseconds(ms); }

os::Window* MakeWindow() {
  return os::CreateMainWindow("test window", WindowStyleWindowed, 800, 600, ForwardWindowMessage,
                              0);
}

}  // namespace test
