// Resampling and the mipmap chain against a plain box filter kept here: every pixel the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gfxx_load/fake_device.h"
#include "gfxx_load/picture_files.h"
#include "platform/gfxx/gfxx.h"

namespace {

// Per output pixel and channel: the rounded mean over the source box, 64-bit throughout.
std::vector<std::uint32_t> PlainResample(const gfxx::Image& src, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    // Output row y covers source rows y0 up to but not including y1. Shrinking 5 rows to 2 gives
    // the ranges 0-1 and 2-4, so neighbouring boxes meet without gap or overlap and odd sizes need
    // no special case.
    const std::uint64_t y0 = std::uint64_t{y} * src.height / h;
    // When enlarging, both divisions can give the same row, so the box is widened to at least one.
    // Going from 3 rows to 4, the source rows used are 0, 0, 1, 2.
    const std::uint64_t y1 = std::max(std::uint64_t{y + 1} * src.height / h, y0 + 1);
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint64_t x0 = std::uint64_t{x} * src.width / w;
      const std::uint64_t x1 = std::max(std::uint64_t{x + 1} * src.width / w, x0 + 1);
      const std::uint64_t n = (y1 - y0) * (x1 - x0);
      std::uint32_t v = 0;
      for (int c = 0; c < 4; ++c) {
        std::uint64_t sum = 0;
        for (std::uint64_t sy = y0; sy < y1; ++sy)
          for (std::uint64_t sx = x0; sx < x1; ++sx) sum += (src.pixels[sy * src.width + sx] >> (c * 8)) & 0xFF;
        // Adding n / 2 rounds halves up: a sum of 10 over 4 pixels gives 12 / 4 = 3. The mean
        // stays at or below 255, so a channel can't spill into its neighbour.
        v |= static_cast<std::uint32_t>((sum + n / 2) / n) << (c * 8);
      }
      out[std::size_t{y} * w + x] = v;
    }
  }
  return out;
}

// Pseudo-random pixels, alpha included, that depend only on the seed, so a failure can be
// repeated. The state must not be 0, because the shifts and xors would then give 0 for the whole
// picture; the + 1 keeps seed 0 clear of that.
gfxx::Image Noise(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  gfxx::Image image;
  image.width = w;
  image.height = h;
  image.pixels.resize(static_cast<std::size_t>(w) * h);
  std::uint32_t s = seed * 2654435761u + 1;
  for (auto& p : image.pixels) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    p = s;
  }
  return image;
}

gfxx::Image Filled(std::uint32_t w, std::uint32_t h, std::uint32_t value) {
  gfxx::Image image;
  image.width = w;
  image.height = h;
  image.pixels.assign(static_cast<std::size_t>(w) * h, value);
  return image;
}

// The first differing pixel, or "" when all match.
std::string FirstDifference(const std::vector<std::uint32_t>& got, const std::vector<std::uint32_t>& want,
                            std::uint32_t w) {
  // Comparing sizes first keeps the indexing below within both vectors. After that, index 7 in a
  // picture 3 wide is reported as pixel 1,2.
  if (got.size() != want.size()) return "size " + std::to_string(got.size()) + " not " + std::to_string(want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "pixel " + std::to_string(i % w) + "," + std::to_string(i / w) + ": " + std::to_string(got[i]) +
             " not " + std::to_string(want[i]);
  return "";
}

TEST(ResampleImage, MatchesThePlainBoxFilter) {
  const struct {
    std::uint32_t sw, sh, w, h;
  } sizes[] = {
      // halving, as every mipmap level: even, odd, one pixel wide or high
      {8, 8, 4, 4}, {64, 16, 32, 8}, {7, 5, 3, 2}, {9, 3, 4, 1}, {3, 3, 1, 1}, {2, 2, 1, 1},
      {1, 8, 1, 4}, {1, 7, 1, 3}, {8, 1, 4, 1}, {5, 1, 2, 1}, {2, 1, 1, 1}, {1, 2, 1, 1}, {1, 1, 1, 1},
      {6, 7, 3, 3}, {7, 6, 3, 3},
      // other downscaling, whole and fractional ratios
      {12, 12, 4, 3}, {10, 10, 3, 7}, {1000, 3, 7, 2}, {300, 200, 256, 128}, {5, 2, 2, 1},
      // upscaling, mixed, the same size, non-power-of-two to power-of-two
      {3, 3, 4, 4}, {5, 3, 8, 4}, {1, 1, 4, 4}, {6, 3, 3, 8}, {300, 200, 256, 256}, {5, 5, 5, 5},
      {100, 50, 128, 64}, {640, 480, 1024, 512}, {37, 12, 64, 16}, {1, 9, 4, 16},
  };
  // The mean of equal values is that value, so a flat picture must keep its colour at any size.
  // White tests the top of the range, and 0x01020304 has a different byte in each channel, so
  // mixed-up channels would show.
  const std::uint32_t fills[] = {0xFFFFFFFFu, 0xFF00FF00u, 0x01020304u};
  std::vector<std::uint32_t> got;
  for (const auto& s : sizes) {
    std::vector<gfxx::Image> pictures = {Noise(s.sw, s.sh, s.sw * 131 + s.sh)};
    for (std::uint32_t f : fills) pictures.push_back(Filled(s.sw, s.sh, f));
    for (const gfxx::Image& src : pictures) {
      got.assign(3, 0xDEADBEEFu);  // a buffer that held something else
      gfxx::ResampleImage(src, s.w, s.h, &got);
      EXPECT_EQ(FirstDifference(got, PlainResample(src, s.w, s.h), s.w), "")
          << s.sw << "x" << s.sh << " to " << s.w << "x" << s.h << ", first source pixel " << src.pixels[0];
    }
  }
}

TEST(ResampleImage, EmptyPictureGivesTransparentBlack) {
  std::vector<std::uint32_t> got(9, 0xDEADBEEFu);
  gfxx::ResampleImage(gfxx::Image{}, 2, 3, &got);
  // The expected pixels are written out because PlainResample needs a source with at least one
  // pixel: it widens an empty box to one and would read it.
  EXPECT_EQ(got, std::vector<std::uint32_t>(6, 0));
}

// Boxes of more than 2^24 white pixels: channel sums past 32 bits.
TEST(ResampleImage, HugeBoxesKeepTheirWholeSums) {
  // A channel at 255 just fits 32 bits at 16,843,009 pixels, since 255 x 16,843,009 = 2^32 - 1. A
  // sum that wrapped beyond that would no longer average to white.
  const gfxx::Image white = Filled(gfxx::kMaxImageSide, 1100, 0xFFFFFFFFu);
  std::vector<std::uint32_t> got;
  gfxx::ResampleImage(white, 1, 1, &got);
  EXPECT_EQ(got, std::vector<std::uint32_t>{0xFFFFFFFFu});
  const gfxx::Image mixed = Noise(gfxx::kMaxImageSide, 600, 7);
  gfxx::ResampleImage(mixed, 2, 1, &got);
  EXPECT_EQ(FirstDifference(got, PlainResample(mixed, 2, 1), 2), "");
}

// Every texture level is the box-filtered level before it, from the picture or from its
// stretch to the size the device needs, whatever the row pitch.
TEST(TextureFromFile, EveryLevelIsTheLevelBeforeHalved) {
  std::filesystem::create_directories("textures");
  const struct {
    std::uint32_t w, h, caps, padding;
  } cases[] = {
      {37, 12, gfx::TextureCapsMipMap, 8},
      {37, 12, gfx::TextureCapsMipMap, 0},
      {37, 12, gfx::TextureCapsMipMap | gfx::TextureCapsPow2, 8},
      {64, 16, gfx::TextureCapsMipMap, 0},
      {5, 40, gfx::TextureCapsMipMap | gfx::TextureCapsPow2 | gfx::TextureCapsSquareOnly, 4},
  };
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.w) + "x" + std::to_string(c.h) + " caps " +
                              std::to_string(c.caps) + " padding " + std::to_string(c.padding);
    const gfxx::Image picture = Noise(c.w, c.h, c.caps + c.padding);
    // Depth 32 keeps the random alpha, so all four channels are compared through the whole chain.
    ASSERT_TRUE(pictures::WriteFile("textures/noise.tga", pictures::MakeTga({2, 32, true}, c.w, c.h, picture.pixels)));
    fake::Device device;
    device.caps.textureCaps = c.caps;
    device.rowPadding = c.padding;
    gfx::Texture* t = nullptr;
    ASSERT_EQ(gfxx::CreateTextureFromFile(&device, "textures\\noise.tga", &t), os::kOk) << label;
    const auto* tex = static_cast<fake::Texture*>(t);
    // The reference is carried from level to level because rounding at each step matters. A row 1,
    // 0, 0, 0 halves to 1, 0 and then to 1, while averaging all four at once gives 0.
    gfxx::Image want = picture;
    for (std::size_t i = 0; i < tex->levels.size(); ++i) {
      const fake::Texture::Level& level = tex->levels[i];
      // Level 0 matches the picture's size unless the device needed another one, and then the
      // picture is stretched first. Later levels shrink the previous reference.
      if (level.width != want.width || level.height != want.height) {
        want.pixels = PlainResample(want, level.width, level.height);
        want.width = level.width;
        want.height = level.height;
      }
      std::vector<std::uint32_t> got;
      for (std::uint32_t y = 0; y < level.height; ++y)
        for (std::uint32_t x = 0; x < level.width; ++x) got.push_back(tex->Texel32(x, y, static_cast<std::uint32_t>(i)));
      EXPECT_EQ(FirstDifference(got, want.pixels, want.width), "") << label << ", level " << i;
    }
    // The product is 1 only for a 1 x 1 level, so this fails if the chain stops early.
    EXPECT_EQ(tex->levels.back().width * tex->levels.back().height, 1u) << label;
    t->Release();
  }
}

}  // namespace
