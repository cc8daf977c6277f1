// Per-frame cost of the sprite pass with the game screen's load: 500 star sprites and 40
// pictures from the media pool, and 4 labels bound and laid out again every frame, against
// a clear-and-present frame on the same device. Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "media/mesh_object.h"
#include "overlay/bitmap_font.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "platform/gfx/gfx.h"

namespace {

constexpr int kStars = 500, kPictures = 40, kLabels = 4, kPictureTextures = 8;

void WriteTga(const std::string& name, int w, int h, std::uint32_t inside, int cellW = 0,
              int cellH = 0) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) return;
  const std::uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                                   static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8),
                                   32, 8};
  std::fwrite(header, 1, sizeof header, f);
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = inside;
      if (cellW > 0) p = (x % cellW < 12 && y % cellH < 12) ? 0xFFFFFFFFu : 0;
      const std::uint8_t bgra[4] = {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                    static_cast<std::uint8_t>(p >> 16),
                                    static_cast<std::uint8_t>(p >> 24)};
      std::fwrite(bgra, 1, 4, f);
    }
  std::fclose(f);
}

struct Rig {
  gfx::Device* dev = nullptr;
  std::string folder;
  std::vector<int> poolEntries;

  bool Open() {
    gfx::SetVsyncEnabled(false);
    if (gfx::CreateOffscreenDevice(800, 600, &dev) < 0) return false;
    Application.device = dev;
    dev->GetDeviceCaps(&Application.caps);
    Application.windowed = 1;
    char pattern[] = "/tmp/quarvend_overlay_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    folder = pattern;

    WriteTga(folder + "/font1.tga", 1024, 256, 0, 32, 24);
    WriteTga(folder + "/font2.tga", 512, 256, 0, 24, 16);
    for (int i = 0; i < FontCount; ++i) {
      const std::string atlas = folder + (i == FontLarge ? "/font1.tga" : "/font2.tga");
      Application.fonts[i]->Load(dev, &Application.caps, atlas.c_str(), i);
      Application.fonts[i]->OnDeviceRestored();
    }
    // Media-pool entries: the star and the picture textures.
    for (int t = 0; t <= kPictureTextures; ++t) {
      const std::string file = folder + "/tex" + std::to_string(t) + ".tga";
      WriteTga(file, t == 0 ? 4 : 64, t == 0 ? 4 : 64, 0xFF000000u | (0x203040u * (t + 1)));
      MeshObject* entry = Application.meshPool[t];
      std::snprintf(entry->name, sizeof entry->name, "%s", file.c_str());
      entry->materialCount = 1;
      entry->textures = new gfx::Texture*[1]{nullptr};
      if (entry->LoadTgaIntoBuffer(dev, file.c_str()) != 0) return false;
      poolEntries.push_back(t);
    }
    UseCustomColours(255, 255, 255, 0, 0, 0);
    PictureTextureWidth = 4;
    PictureTextureHeight = 4;
    const std::string star = folder + "/tex0.tga";
    for (int s = 0; s < kStars; ++s) {
      ShowPicture(100 + s, static_cast<float>((s * 37) % 800), static_cast<float>((s * 53) % 600),
                  4, 4, star.c_str(), MakeSourceRect(0, 0, 4, 4), PlaceFromPool);
    }
    PictureTextureWidth = 64;
    PictureTextureHeight = 64;
    for (int p = 0; p < kPictures; ++p) {
      const std::string file = folder + "/tex" + std::to_string(1 + p % kPictureTextures) + ".tga";
      ShowPicture(700 + p, static_cast<float>((p * 97) % 740), static_cast<float>((p * 61) % 540),
                  64, 64, file.c_str(), MakeSourceRect(0, 0, 64, 64), PlaceFromPool);
    }
    return true;
  }

  void Frame(int n) {
    dev->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, 0xFF000000u, 1, 0);
    dev->BeginScene();
    char text[32];
    for (int l = 0; l < kLabels; ++l) {
      std::snprintf(text, sizeof text, "SCORE %d", n + l * 1000);
      ShowLabel(1900 + l, 10, 10.0f + 30 * l, FontMedium, text, 0);
    }
    Application.objectsDrawn = 0;
    Application.polygonsDrawn = 0;
    Application.DrawScreenSprites();
    dev->EndScene();
    dev->Present();
  }

  ~Rig() {
    if (dev == nullptr) return;
    Application.ReleaseAllSprites();
    for (BitmapFont* f : Application.fonts) {
      f->OnDeviceLost();
      f->OnDeviceDestroyed();
    }
    for (int t : poolEntries) {
      Application.meshPool[t]->Destroy();
      std::snprintf(Application.meshPool[t]->name, MeshNameSize, "%s", EmptyMeshName);
    }
    Application.device = nullptr;
    dev->SetTexture(0, nullptr);
    dev->Release();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

void Report(benchmark::State& state, gfx::Device* dev) {
  const gfx::Counters c = dev->GetCounters();
  const double frames = static_cast<double>(c.presents);
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["draws/frame"] = frames > 0 ? static_cast<double>(c.drawCalls) / frames : 0;
  state.counters["binds/frame"] = frames > 0 ? static_cast<double>(c.textureBinds) / frames : 0;
}

void BM_ClearAndPresent(benchmark::State& state) {
  Rig rig;
  if (!rig.Open()) {
    state.SkipWithError("no device");
    return;
  }
  rig.dev->ResetCounters();
  for (auto _ : state) {
    rig.dev->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, 0xFF000000u, 1, 0);
    rig.dev->BeginScene();
    rig.dev->EndScene();
    rig.dev->Present();
  }
  Report(state, rig.dev);
}
BENCHMARK(BM_ClearAndPresent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GameScreenSpritePass(benchmark::State& state) {
  Rig rig;
  if (!rig.Open()) {
    state.SkipWithError("no device");
    return;
  }
  rig.dev->ResetCounters();
  int n = 0;
  for (auto _ : state) rig.Frame(n++);
  Report(state, rig.dev);
  state.counters["sprites/frame"] = Application.objectsDrawn;
}
BENCHMARK(BM_GameScreenSpritePass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
