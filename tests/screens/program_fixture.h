// The whole program on the offscreen device in a window: a run folder of its own linked to
// the generated content, the program's Open and StartGame, and a clock that moves only when
// the test moves it.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/clock.h"
#include "app/game_app.h"
#include "app/screens.h"
#include "app/text_table.h"
#include "game/credits.h"
#include "game/game_screen.h"
#include "game/main_menu.h"
#include "game/options_screen.h"
#include "media/mesh_object.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "platform/gfx/gfx.h"
#include "platform/os/os.h"
#include "scene/shadow_volume.h"
#include "screen_input.h"

namespace programtest {

inline constexpr float kTick = 0.04f;  // 25 frames a second

// The clock's time source, moved on by the test alone.
inline std::int64_t FakeMicroseconds = 0;
inline bool FakeFrequency(std::int64_t* ticks) {
  *ticks = 1000000;
  return true;
}
inline std::int64_t FakeCounter() { return FakeMicroseconds; }
inline std::uint32_t FakeMilliseconds() { return static_cast<std::uint32_t>(FakeMicroseconds / 1000); }
inline const ClockSources FakeClock = {FakeFrequency, FakeCounter, FakeMilliseconds};

inline std::vector<std::string> Boxes;
inline void RecordBox(const char* text, const char*, os::MessageBoxIcon) { Boxes.emplace_back(text); }

class ProgramTest : public ::testing::Test, protected screenstest::ScreenInput {
 protected:
  static void SetUpTestSuite() {
    ClearTextResources();
    LoadTextResourceAs(LanguageEnglish, QUARVEND_GAME_DIR "/english.txt");
  }

  void SetUp() override {
    const std::filesystem::path game(QUARVEND_GAME_DIR);
    if (!std::filesystem::exists(game / "level" / "e_tex.txt")) GTEST_SKIP() << "no run folder";
    // A run folder of our own: the content linked in, a window marker, empty saves.
    home_ = std::filesystem::current_path();
    scratch_ = home_ / ("program_" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_ / "dat");
    std::filesystem::create_directories(scratch_ / "saves");
    for (const auto& entry : std::filesystem::directory_iterator(game)) {
      const std::string name = entry.path().filename().string();
      if (name != "dat" && name != "saves")
        std::filesystem::create_symlink(entry.path(), scratch_ / name);
    }
    std::ofstream(scratch_ / "dat" / "window.dat") << "";
    std::filesystem::current_path(scratch_);

    Boxes.clear();
    os::SetMessageBoxHook(RecordBox);
    FakeMicroseconds = 0;
    SetClockSources(&FakeClock);
    gfx::SetVsyncEnabled(false);
    GameStartedBefore = 0;
    MainMenuHoverButton = 0;
    OptionsHoverButton = 0;
    CreditsHoverButton = 0;
    Game = GameState{};
    Game.peopleOnStation = 3;
    Game.hoverButton = SpriteCount;

    ASSERT_EQ(Application.Open(nullptr), 0);
    ASSERT_EQ(Application.windowed, 1);
    opened_ = true;
    ASSERT_EQ(Application.StartGame(), 0);
  }

  void TearDown() override {
    if (opened_) {
      GoToScreen(0);
      ScreenReady = 0;
      Application.ReleaseMeshPool();
      Application.meshPoolCount = 0;
      Application.OnDeviceLost();
      Application.OnDeviceDestroyed();
      delete Application.shadowVolume;  // made by every Open
      Application.shadowVolume = nullptr;
      Application.device->Release();
      Application.device = nullptr;
      Application.direct3d->Release();
      Application.direct3d = nullptr;
      os::DestroyWindow(Application.mainWindow);
      Application.mainWindow = Application.focusWindow = nullptr;
      Application.active = Application.readyToDraw = 0;
      os::Message m;
      while (os::PeekMessage(&m, true)) {
      }
      GameStartedBefore = 0;
      Game = GameState{};
      Game.peopleOnStation = 3;
      Game.hoverButton = SpriteCount;
      PictureTextureWidth = PictureTextureHeight = 256;
      TextColourScheme = {};
      SavedColourScheme = {};
    }
    SetClockSources(nullptr);
    os::SetMessageBoxHook(nullptr);
    if (!home_.empty()) {
      std::filesystem::current_path(home_);
      std::error_code ignored;
      std::filesystem::remove_all(scratch_, ignored);
    }
  }

  // Frame steps of the real loop, each kTick long unless given.
  static void Steps(int count, float seconds = kTick) {
    for (int i = 0; i < count; ++i) {
      FakeMicroseconds += static_cast<std::int64_t>(seconds * 1e6f);
      ASSERT_EQ(Application.StepFrame(), 0);
    }
  }
  // What the next present would show, drawn without moving the game on.
  static std::vector<std::uint32_t> Frame() {
    EXPECT_EQ(Application.OnDraw(), 0);
    std::vector<std::uint32_t> px;
    std::uint32_t w = 0, h = 0;
    EXPECT_EQ(Application.device->ReadBackBuffer(&px, &w, &h), gfx::kOk);
    return px;
  }
  // Pixels that differ, outside the rectangle given (the software cursor's).
  static int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                       SpriteBounds skip = {0, 0, 0, 0}) {
    if (a.size() != b.size() || a.size() != 800u * 600u) return -1;
    int n = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        if (skip.left <= x && x < skip.right && skip.top <= y && y < skip.bottom) continue;
        const std::size_t i = static_cast<std::size_t>(y) * 800 + x;
        n += a[i] != b[i];
      }
    return n;
  }
  static void AltEnter() {
    os::SendMessage(Application.mainWindow, os::WM_COMMAND, AppCommandToggleFullscreen, 0);
  }

  std::filesystem::path home_;
  std::filesystem::path scratch_;
  bool opened_ = false;
};

}  // namespace programtest
