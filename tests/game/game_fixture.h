// The lander screen on a real offscreen device, its pictures loaded into the media pool
// from the run folder's texture list the way the loading screen does it, and the sound
// recorder in place of the audio manager.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/screens.h"
#include "audio/audio_manager.h"
#include "common/sound_recorder.h"
#include "game/game_screen.h"
#include "game/options.h"
#include "media/mesh_object.h"
#include "overlay/bitmap_font.h"
#include "overlay/fade.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "platform/gfx/gfx.h"
#include "platform/music/music.h"
#include "platform/os/os.h"

namespace gametest {

using namespace soundrec;

// Grows across calls until SetUpScreen clears it, which happens just before CaptureDebug is
// installed as the sink, so a test reads only text sent since its own setup.
inline std::string DebugText;
inline void CaptureDebug(const char* text) { DebugText += text; }

class GameScreenTest : public ::testing::Test {
 protected:
  static constexpr int kW = 800, kH = 600;

  // loadPictures false leaves the pool empty: every lookup misses.
  void SetUpScreen(bool loadPictures) {
    // Recorded before the skip below, because TearDown still runs after a skip and uses a
    // non-empty home to return to the starting folder.
    home = std::filesystem::current_path();
    if (!std::filesystem::exists(std::filesystem::path(QUARVEND_GAME_DIR) / "level" / "e_tex.txt"))
      GTEST_SKIP() << "no generated run folder";

    gfx::SetVsyncEnabled(false);
    ASSERT_EQ(gfx::CreateOffscreenDevice(kW, kH, &dev), gfx::kOk);
    Application.device = dev;
    ASSERT_EQ(dev->GetDeviceCaps(&Application.caps), gfx::kOk);
    Application.windowed = 1;
    TextColourScheme = {};
    PictureTextureWidth = 256;
    PictureTextureHeight = 256;
    Options.textureSet = 0;

    // The font paths and the texture list are relative, so the run folder must be current before
    // any of them is opened.
    std::filesystem::current_path(QUARVEND_GAME_DIR);
    const char* fonts[3] = {"interface\\Font1E.tga", "interface\\Font1F.tga", "interface\\Font1G.tga"};
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(Application.fonts[i]->Load(dev, &Application.caps, fonts[i], i), gfx::kOk);
      ASSERT_EQ(Application.fonts[i]->OnDeviceRestored(), gfx::kOk);
    }
    // The pool is global and outlives a test, so each entry is emptied and given the empty name;
    // otherwise a lookup could still find a picture of an earlier test.
    for (MeshObject* m : Application.meshPool) {
      m->Destroy();
      std::snprintf(m->name, sizeof m->name, "%s", EmptyMeshName);
    }
    Application.meshPoolCount = 0;
    if (loadPictures) {
      std::ifstream list("level/e_tex.txt");
      std::string name;
      while (std::getline(list, name)) {
        while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
        if (name.empty()) continue;
        MeshObject* m = Application.meshPool[Application.meshPoolCount];
        // The count is raised only after a successful load, so it is both the next free index and
        // the number of pictures loaded. A failed load ends the setup with the count still
        // correct.
        ASSERT_EQ(m->LoadTexturedQuad(dev, name.c_str()), 0) << name;
        ++Application.meshPoolCount;
      }
    }
    // The test body runs in a folder of its own (marker files).
    scratch = home / ("game_" + std::to_string(::getpid()));
    // The process id in the name keeps test processes running side by side apart; a folder left by
    // an earlier run with the same id is emptied here.
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(scratch);

    InstallSoundRecorder();
    Options.musicOn = 1;
    Options.soundOn = 1;
    Options.volume = 100;

    DebugText.clear();
    os::SetDebugSink(CaptureDebug);

    // The record must be reset before EnterGameScreen, which fills in picture indices, stars and
    // the pad; resetting afterwards would wipe them. The sound recorder is already in place, so
    // sounds made on entry are recorded too.
    ResetGameState();
    ScreenReady = 1;
    EnterGameScreen();
  }

  void SetUp() override { SetUpScreen(true); }

  void TearDown() override {
    os::SetDebugSink(nullptr);
    RemoveSoundRecorder();
    // Still null when setup skipped or device creation failed. Otherwise sprites, fonts, pool
    // pictures and the fade quad let go of their device objects before the device itself is
    // released.
    if (dev != nullptr) {
      Application.ReleaseAllSprites();
      for (BitmapFont* f : Application.fonts) {
        f->OnDeviceLost();
        f->OnDeviceDestroyed();
      }
      for (MeshObject* m : Application.meshPool) m->Destroy();
      Application.meshPoolCount = 0;
      ReleaseFadeQuad();
      Application.device = nullptr;
      dev->Release();
      dev = nullptr;
    }
    if (!home.empty()) {
      // Leaves the scratch folder before deleting it. The error_code overload keeps a failed
      // delete from throwing out of TearDown.
      std::filesystem::current_path(home);
      std::error_code ignored;
      std::filesystem::remove_all(scratch, ignored);
    }
  }

  // The record as at program start.
  static void ResetGameState() {
    Game = GameState{};
    Game.peopleOnStation = 3;
    // SpriteCount is one past the last slot and stands for no button hovered yet.
    Game.hoverButton = SpriteCount;
  }

  // The handler gets only the message number as an argument, so the globals must be set before the
  // call for it to see the key.
  static void Message(std::uint32_t message, std::uint32_t param = 0) {
    LastMessage = message;
    MessageParam = param;
    HandleGameScreenMessage(static_cast<std::int32_t>(message));
  }
  static void KeyDown(std::uint32_t key) { Message(os::WM_KEYDOWN, key); }
  static void KeyUp(std::uint32_t key) { Message(os::WM_KEYUP, key); }
  static void ClickAt(int x, int y) {
    MouseX = x;
    MouseY = y;
    Message(os::WM_LBUTTONUP);
  }
  // The centre of the start button, whose bounds are 490 to 560 across and 520 to 586 down.
  static void ClickStart() { ClickAt(525, 553); }
  static void Frame(float dt) { UpdateGameScreen(dt); }
  static void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }
  // Start button, then the four countdown steps.
  static void StartFlying() {
    ClickStart();
    Frames(4, 1.0f);
    ASSERT_EQ(Game.controlsOn, 1);
  }
  // Straight into a running round of a stage, lander at rest where given.
  static void Flying(std::int32_t stage, float x, float y) {
    Game.stage = stage;
    Game.level = stage == MissionTouchdown ? 0 : 6;
    Game.round = RoundRunning;
    Game.controlsOn = 1;
    Game.countdownOn = 0;
    Game.lander = {x, y, 300.0f, 0.0f, 0.0f};
    // Where the last frame would have drawn them (the contact tests read the sprites).
    MoveSlot(LanderSlot, x, y < 267.0f ? 160.0f : y - 107.0f);
    MoveSlot(StationSlot, -300.0f, -300.0f);
  }

  static Sprite* S(std::int32_t slot) { return Application.sprites[slot]; }
  static bool Visible(std::int32_t slot) { return S(slot)->visible != 0; }
  static std::int32_t PictureOf(std::int32_t slot) { return S(slot)->poolIndex; }
  static std::int32_t Pool(const char* name) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", name);
    return FindPoolEntryByName(buffer);
  }

  std::vector<std::uint32_t> Render() {
    dev->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, 0xFF000000u, 1.0f, 0);
    EXPECT_EQ(dev->BeginScene(), gfx::kOk);
    Application.DrawScreenSprites();
    EXPECT_EQ(dev->EndScene(), gfx::kOk);
    std::vector<std::uint32_t> px;
    std::uint32_t w = 0, h = 0;
    EXPECT_EQ(dev->ReadBackBuffer(&px, &w, &h), gfx::kOk);
    return px;
  }
  // Pixels in the rectangle whose colour is close to (r, g, b).
  static int CountNear(const std::vector<std::uint32_t>& px, int x0, int y0, int x1, int y1,
                       int r, int g, int b) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t p = px[static_cast<std::size_t>(y) * kW + x];
        const int pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
        // Each comparison adds 0 or 1. A channel may differ by at most 39, and the right and
        // bottom edges of the rectangle are excluded.
        n += std::abs(pr - r) < 40 && std::abs(pg - g) < 40 && std::abs(pb - b) < 40;
      }
    return n;
  }

  gfx::Device* dev = nullptr;
  std::filesystem::path home;
  std::filesystem::path scratch;
};

}  // namespace gametest
