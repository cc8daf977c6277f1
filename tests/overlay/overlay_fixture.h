// The game's application object on a real offscreen device, picture files written on the
// spot, and back-buffer helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "overlay/bitmap_font.h"
#include "overlay/fade.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "platform/gfx/gfx.h"
#include "platform/os/os.h"

namespace overlaytest {

// Gives the overlay tests an offscreen device behind the global Application and lets them judge
// results by back-buffer pixels. The TGA writers put pictures and glyph atlases on disk for the
// loaders; a test then fills slots, calls DrawPass and checks what Read returns with At or Find.
// Application, the colour schemes and the picture texture size are globals that outlive a test, so
// SetUp resets them and TearDown takes sprites, fonts and the fade quad off the device before
// releasing it.
constexpr std::uint32_t kClear = 0xFF000000u;

// An uncompressed 32-bit TGA, rows stored bottom first. pixels: 0xAARRGGBB, top row first.
inline void WriteTga(const char* name, int w, int h, const std::vector<std::uint32_t>& pixels) {
  std::FILE* f = std::fopen(name, "wb");
  // A failed assertion leaves only this helper; the calling test goes on without the file.
  ASSERT_NE(f, nullptr);
  // Type 2 is uncompressed true colour and sizes are little-endian, so a width of 800 (0x320) is
  // stored as 0x20, 0x03. The last byte, 8, means eight alpha bits with the origin at the bottom
  // left, which is why the rows go out in reverse.
  const std::uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   static_cast<std::uint8_t>(w & 0xFF),
                                   static_cast<std::uint8_t>(w >> 8),
                                   static_cast<std::uint8_t>(h & 0xFF),
                                   static_cast<std::uint8_t>(h >> 8), 32, 8};
  std::fwrite(header, 1, sizeof header, f);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      // pixels must hold at least w * h entries, as nothing here checks its size.
      const std::uint32_t p = pixels[static_cast<std::size_t>(y) * w + x];
      const std::uint8_t bgra[4] = {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                    static_cast<std::uint8_t>(p >> 16),
                                    static_cast<std::uint8_t>(p >> 24)};
      std::fwrite(bgra, 1, 4, f);
    }
  }
  std::fclose(f);
}

inline void WriteSolidTga(const char* name, int w, int h, std::uint32_t argb) {
  WriteTga(name, w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, argb));
}

// A glyph atlas of the given size whose every cell holds an opaque white 4 x 4 block at its
// top-left corner; everything else is transparent.
inline void WriteBlockAtlas(const char* name, int w, int h, int cellW, int cellH) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h, 0);
  // A cell cut off by the edge still gets its block if the block fits: with 24-pixel cells in a
  // 512-wide atlas the last one starts at 504 and its block ends at 508.
  for (int cy = 0; cy + 4 <= h; cy += cellH)
    for (int cx = 0; cx + 4 <= w; cx += cellW)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) px[static_cast<std::size_t>(cy + y) * w + cx + x] = 0xFFFFFFFFu;
  WriteTga(name, w, h, px);
}

struct Box {
  // An empty box keeps left and top huge and right and bottom at -1, so the first pixel found
  // replaces all four. Check count before trusting the edges.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right, bottom exclusive
  int count = 0;
};

class OverlayTest : public ::testing::Test {
 protected:
  static constexpr int kW = 800, kH = 600;

  void SetUp() override {
    gfx::SetVsyncEnabled(false);
    ASSERT_EQ(gfx::CreateOffscreenDevice(kW, kH, &dev), gfx::kOk);
    Application.device = dev;
    ASSERT_EQ(dev->GetDeviceCaps(&Application.caps), gfx::kOk);
    Application.windowed = 1;
    Application.objectsDrawn = 0;
    Application.polygonsDrawn = 0;
    // Black on black until a test picks a preset; without this the scheme of the previous test
    // would leak in.
    TextColourScheme = {};
    SavedColourScheme = {};
    PictureTextureWidth = 256;
    PictureTextureHeight = 256;
  }

  void TearDown() override {
    // Whatever still holds a device object has to let go before the Release below, which expects
    // the reference count to reach 0. A new kind of device object in Application needs its own
    // release here.
    Application.ReleaseAllSprites();
    for (Sprite* s : Application.cursorSprites) s->Release();
    for (BitmapFont* f : Application.fonts) {
      f->OnDeviceLost();
      f->OnDeviceDestroyed();
    }
    ReleaseFadeQuad();
    FadeTime = 0;
    Application.device = nullptr;
    if (dev != nullptr) {
      EXPECT_EQ(dev->Release(), 0u) << "device objects left alive";
    }
    dev = nullptr;
  }

  // Loads the three fonts from block atlases.
  void LoadBlockFonts() {
    WriteBlockAtlas("large.tga", 1024, 256, 32, 24);
    WriteBlockAtlas("medium.tga", 512, 256, 24, 16);
    const char* files[3] = {"large.tga", "medium.tga", "medium.tga"};
    // The second and third fonts share one atlas file but are loaded separately. OnDeviceRestored
    // follows Load before a label is laid out.
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(Application.fonts[i]->Load(dev, &Application.caps, files[i], i), gfx::kOk);
      ASSERT_EQ(Application.fonts[i]->OnDeviceRestored(), gfx::kOk);
    }
  }

  void Begin(std::uint32_t clear = kClear) {
    dev->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, clear, 1.0f, 0);
    ASSERT_EQ(dev->BeginScene(), gfx::kOk);
  }
  void End() { ASSERT_EQ(dev->EndScene(), gfx::kOk); }

  // One frame of the sprite pass.
  void DrawPass(std::uint32_t clear = kClear) {
    Begin(clear);
    Application.DrawScreenSprites();
    End();
  }

  std::vector<std::uint32_t> Read() {
    std::vector<std::uint32_t> px;
    std::uint32_t w = 0, h = 0;
    EXPECT_EQ(dev->ReadBackBuffer(&px, &w, &h), gfx::kOk);
    // At and Find index rows with kW, so another width would make them read the wrong pixels.
    EXPECT_EQ(w, static_cast<std::uint32_t>(kW));
    return px;
  }
  static std::uint32_t At(const std::vector<std::uint32_t>& px, int x, int y) {
    // Drops the alpha byte, so colours are compared as 0xRRGGBB.
    return px[static_cast<std::size_t>(y) * kW + x] & 0xFFFFFF;
  }
  // Bounding box and count of the pixels of exactly that colour (RGB).
  static Box Find(const std::vector<std::uint32_t>& px, std::uint32_t rgb) {
    Box b;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (At(px, x, y) == (rgb & 0xFFFFFF)) {
          b.left = std::min(b.left, x);
          b.top = std::min(b.top, y);
          b.right = std::max(b.right, x + 1);
          b.bottom = std::max(b.bottom, y + 1);
          ++b.count;
        }
    return b;
  }

  gfx::Device* dev = nullptr;
};

}  // namespace overlaytest
