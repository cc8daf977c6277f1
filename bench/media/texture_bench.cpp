// A font picture as the game loads it at start-up: interface/Font1E.tga from the run folder
// (1024 x 256, 32 bits, top-down), or a generated picture of the same size and kind when
// the run folder has none. The whole CreateTextureFromFile on an off-screen device (read,
// decode, mipmap chain, upload), and the decode alone. Run with SDL_VIDEODRIVER=offscreen
// for a headless measurement; the CPU time is the main thread's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfxx/gfxx.h"

namespace {

constexpr std::uint32_t kFontWidth = 1024, kFontHeight = 256;

// Cells of 32 x 24 with a blocky glyph in each, opaque white on transparent black.
std::vector<std::uint8_t> MakeFontTga() {
  std::vector<std::uint8_t> v(18, 0);
  v[2] = 2;
  v[12] = kFontWidth & 0xFF;
  v[13] = kFontWidth >> 8;
  v[14] = kFontHeight & 0xFF;
  v[15] = kFontHeight >> 8;
  v[16] = 32;
  v[17] = 0x28;
  for (std::uint32_t y = 0; y < kFontHeight; ++y)
    for (std::uint32_t x = 0; x < kFontWidth; ++x) {
      const std::uint32_t cell = (y / 24) * 32 + x / 32, cx = x % 32, cy = y % 24;
      const bool ink = cx >= 4 && cx < 28 && cy >= 3 && cy < 21 && ((cell * 2654435761u) >> (cx / 4 + cy / 3 * 6) & 1);
      const std::uint8_t c = ink ? 0xFF : 0, a = ink ? 0xFF : 0;
      v.insert(v.end(), {c, c, c, a});
    }
  return v;
}

const std::string& FontFile() {
  static const std::string path = [] {
    const std::filesystem::path real = std::filesystem::path(QUARVEND_GAME_DIR) / "interface" / "Font1E.tga";
    if (std::filesystem::exists(real)) return real.string();
    const std::string made = (std::filesystem::temp_directory_path() / "quarvend_bench_font.tga").string();
    const std::vector<std::uint8_t> data = MakeFontTga();
    if (std::FILE* f = std::fopen(made.c_str(), "wb")) {
      std::fwrite(data.data(), 1, data.size(), f);
      std::fclose(f);
    }
    std::fprintf(stderr, "no run folder font: using a generated picture\n");
    return made;
  }();
  return path;
}

gfx::Device* OffscreenDevice() {
  static gfx::Device* device = [] {
    gfx::SetVsyncEnabled(false);
    gfx::Device* d = nullptr;
    return gfx::CreateOffscreenDevice(640, 480, &d) < 0 ? nullptr : d;
  }();
  return device;
}

void FontTextureFromFile(benchmark::State& state) {
  gfx::Device* device = OffscreenDevice();
  if (device == nullptr) {
    state.SkipWithError("no off-screen device");
    return;
  }
  const std::string& file = FontFile();
  for (auto _ : state) {
    gfx::Texture* texture = nullptr;
    if (gfxx::CreateTextureFromFile(device, file.c_str(), &texture) < 0) {
      state.SkipWithError("the font did not load");
      break;
    }
    texture->Release();
  }
}
BENCHMARK(FontTextureFromFile)->Unit(benchmark::kMillisecond);

void FontDecode(benchmark::State& state) {
  const std::string& file = FontFile();
  for (auto _ : state) {
    gfxx::Image image;
    if (gfxx::DecodeImageFile(file.c_str(), &image) < 0) {
      state.SkipWithError("the font did not decode");
      break;
    }
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(FontDecode)->Unit(benchmark::kMillisecond);

}  // namespace
