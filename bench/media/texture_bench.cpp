// A font picture as the game loads it at start-up: interface/Font1E.tga from the run folder
// (1024 x 256, 32 bits, top-down), or a generated picture of the same size and kind when
// the run folder has none. The whole CreateTextureFromFile on an off-screen device (read,
// decode, mipmap chain, upload), the decode alone, and the mipmap chain alone against the
// plain box filter the resampling replaced, kept here as the yardstick. Run with
// SDL_VIDEODRIVER=offscreen for a headless measurement; the CPU time is the main thread's.
#include <benchmark/benchmark.h>

#include <algorithm>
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

const gfxx::Image& FontPicture() {
  static const gfxx::Image image = [] {
    gfxx::Image i;
    gfxx::DecodeImageFile(FontFile().c_str(), &i);
    return i;
  }();
  return image;
}

// Every level from the one before, as texture-from-file makes them.
template <class Resample>
void MipChain(benchmark::State& state, Resample resample) {
  const gfxx::Image& picture = FontPicture();
  if (picture.pixels.empty()) {
    state.SkipWithError("the font did not decode");
    return;
  }
  gfxx::Image level;
  std::vector<std::uint32_t> next;
  for (auto _ : state) {
    level = picture;
    while (level.width > 1 || level.height > 1) {
      const std::uint32_t w = std::max(1u, level.width / 2), h = std::max(1u, level.height / 2);
      resample(level, w, h, &next);
      level.pixels.swap(next);
      level.width = w;
      level.height = h;
    }
    benchmark::DoNotOptimize(level.pixels.data());
  }
}

void FontMipChain(benchmark::State& state) { MipChain(state, gfxx::ResampleImage); }
BENCHMARK(FontMipChain)->Unit(benchmark::kMillisecond);

// The box filter as it was: the box and a 64-bit division per channel for every pixel.
void PlainResample(const gfxx::Image& src, std::uint32_t w, std::uint32_t h, std::vector<std::uint32_t>* out) {
  out->assign(static_cast<std::size_t>(w) * h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint32_t y0 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(y) * src.height / h);
    std::uint32_t y1 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(y + 1) * src.height / h);
    y1 = std::max(y1, y0 + 1);
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t x0 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * src.width / w);
      std::uint32_t x1 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(x + 1) * src.width / w);
      x1 = std::max(x1, x0 + 1);
      std::uint64_t sum[4] = {};
      for (std::uint32_t sy = y0; sy < y1; ++sy)
        for (std::uint32_t sx = x0; sx < x1; ++sx) {
          const std::uint32_t p = src.pixels[static_cast<std::size_t>(sy) * src.width + sx];
          for (int c = 0; c < 4; ++c) sum[c] += (p >> (c * 8)) & 0xFF;
        }
      const std::uint64_t n = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
      std::uint32_t v = 0;
      for (int c = 0; c < 4; ++c) v |= static_cast<std::uint32_t>((sum[c] + n / 2) / n) << (c * 8);
      (*out)[static_cast<std::size_t>(y) * w + x] = v;
    }
  }
}

void FontMipChainPlain(benchmark::State& state) { MipChain(state, PlainResample); }
BENCHMARK(FontMipChainPlain)->Unit(benchmark::kMillisecond);

}  // namespace
