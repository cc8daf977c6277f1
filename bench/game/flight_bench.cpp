// The real game screen's frame in flight on the offscreen device: the frame step (the
// lander hovering on its engine, the display laid out again) and the application's draw
// (clear, the sprite pass, present), with the generated run folder's pictures and fonts.
// The CPU column is the main thread's time a frame. Run with SDL_VIDEODRIVER=offscreen
// after a build has generated build/game.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/game_app.h"
#include "app/screens.h"
#include "game/game_screen.h"
#include "game/options.h"
#include "media/mesh_object.h"
#include "overlay/bitmap_font.h"
#include "overlay/fade.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "platform/gfx/gfx.h"

namespace {

constexpr int kWarmFrames = 10;
constexpr float kTick = 0.04f;

struct Rig {
  gfx::Device* dev = nullptr;
  std::filesystem::path home;

  bool Open() {
    if (!std::filesystem::exists(std::filesystem::path(QUARVEND_GAME_DIR) / "level" / "e_tex.txt"))
      return false;
    home = std::filesystem::current_path();
    gfx::SetVsyncEnabled(false);
    if (gfx::CreateOffscreenDevice(800, 600, &dev) < 0) return false;
    Application.device = dev;
    dev->GetDeviceCaps(&Application.caps);
    Application.windowed = 1;
    Application.backBuffer.width = 800;
    Application.backBuffer.height = 600;
    PictureTextureWidth = 256;
    PictureTextureHeight = 256;
    std::filesystem::current_path(QUARVEND_GAME_DIR);
    const char* fonts[3] = {"interface\\Font1E.tga", "interface\\Font1F.tga",
                            "interface\\Font1G.tga"};
    for (int i = 0; i < 3; ++i) {
      if (Application.fonts[i]->Load(dev, &Application.caps, fonts[i], i) != gfx::kOk) return false;
      Application.fonts[i]->OnDeviceRestored();
    }
    std::ifstream list("level/e_tex.txt");
    std::string name;
    Application.meshPoolCount = 0;
    while (std::getline(list, name)) {
      while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
      if (name.empty()) continue;
      MeshObject* m = Application.meshPool[Application.meshPoolCount];
      if (m->LoadTexturedQuad(dev, name.c_str()) != 0) return false;
      ++Application.meshPoolCount;
    }
    Options.soundOn = 0;
    Options.musicOn = 0;
    Game = GameState{};
    Game.peopleOnStation = 3;
    Game.hoverButton = SpriteCount;
    ScreenReady = 1;
    EnterGameScreen();
    Game.stage = MissionTouchdown;
    Game.level = 0;
    Game.round = RoundRunning;
    Game.controlsOn = 1;
    Game.countdownOn = 0;
    Game.lander = {224.0f, 400.0f, 300.0f, 0.0f, 0.0f};
    for (int f = 0; f < kWarmFrames; ++f) Frame();
    return true;
  }

  // Hovers round y = 400 (rows downwards) with the engine and a side jet in turn, fuel topped up.
  void Frame() {
    Game.engineOn = Game.lander.y > 400.0f ? 1 : 0;
    Game.sideJet = (static_cast<int>(Game.lander.y) / 8) % 2 == 0 ? SideJetLeft : SideJetRight;
    Game.lander.fuel = 300.0f;
    Game.lander.x = 224.0f;
    UpdateGameScreen(kTick);
    Application.OnDraw();
    dev->Present();
  }

  ~Rig() {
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
    }
    if (!home.empty()) std::filesystem::current_path(home);
  }
};

void BM_GameScreenInFlight(benchmark::State& state) {
  Rig rig;
  if (!rig.Open()) {
    state.SkipWithError("no device or no generated run folder");
    return;
  }
  rig.dev->ResetCounters();
  for (auto _ : state) rig.Frame();
  const gfx::Counters c = rig.dev->GetCounters();
  const double frames = static_cast<double>(c.presents);
  state.counters["draws/frame"] = frames > 0 ? static_cast<double>(c.drawCalls) / frames : 0;
  state.counters["gl_draws/frame"] = frames > 0 ? static_cast<double>(c.glDraws) / frames : 0;
  // Frames in flight differ from the one before: each is drawn.
  state.counters["drawn/frame"] = frames > 0 ? static_cast<double>(c.framesDrawn) / frames : 0;
  state.counters["sprites/frame"] = Application.objectsDrawn;
  state.counters["round"] = Game.round;
}
BENCHMARK(BM_GameScreenInFlight)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
