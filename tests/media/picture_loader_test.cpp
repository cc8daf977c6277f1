/*
 * Sends picture files through the loaders of one pool entry on an in-memory device and checks the
 * texels, the recorded sizes and ratios, and what a refusal leaves behind. A test builds picture
 * bytes, Load writes them below the scratch folder and calls the loader, and the texture ends up
 * in slot 0 of the entry, where Texture() reads it back. The loaders return 0 for success and 1
 * for failure. Expected texels are worked out from the same pixel array the file was made from, so
 * a swapped channel or row shows as a mismatch.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "gfxx_load/picture_files.h"
#include "media/picture_loaders.h"
#include "media_fixtures.h"

namespace {

using media_fixtures::DebugCapture;
using media_fixtures::PoolTest;
using pictures::Gradient;
using pictures::MakeTga;
using pictures::Tga;

// Each test gets a new device and one entry with a single texture slot; several loads within a
// test go to that same slot.
class Pictures : public PoolTest {
 protected:
  // The base SetUp has to run first: it makes the scratch folder current, so the relative
  // "textures" folder lands inside it, and it makes sure pool entry 0 exists.
  void SetUp() override {
    PoolTest::SetUp();
    std::filesystem::create_directories("textures");
    entry = Application.meshPool[0];
    // The loaders store their result in slot 0 of this array, so it must be there before the first
    // load. The null lets a test tell a refused picture from a loaded one.
    entry->textures = new gfx::Texture*[1]{nullptr};
  }
  // Loads a picture file written from `data`; the texture (or null) stays in the entry.
  std::int32_t Load(const std::vector<std::uint8_t>& data, const char* name = "textures\\p.tga") {
    // The file is written under a name with forward slashes while the loader gets the name with
    // backslashes, so the separator handling of the loader is exercised too.
    std::string path = name;
    for (char& c : path) if (c == '\\') c = '/';
    pictures::WriteFile(path, data);
    return entry->LoadTgaIntoBuffer(device, name);
  }
  // The cast holds because the device is a fake::Device. Check the load result first: the slot is
  // null after a refused picture.
  fake::Texture* Texture() { return static_cast<fake::Texture*>(entry->textures[0]); }
  MeshObject* entry = nullptr;
};

TEST_F(Pictures, RatiosOnAPowerOfTwoDeviceAndBothRowOrdersAlike) {
  // With this capability set the sides round up to powers of two, 100 x 50 to 128 x 64, and the
  // ratios give the part the picture covers: 100 / 128 = 50 / 64 = 0.78125.
  device->caps.textureCaps |= gfx::TextureCapsPow2;
  const auto picture = Gradient(100, 50);
  std::vector<std::uint16_t> first;
  for (bool topDown : {false, true}) {
    ASSERT_EQ(Load(MakeTga({2, 24, topDown}, 100, 50, picture)), 0);
    EXPECT_EQ(entry->ownLoaderTexture, 1);
    EXPECT_EQ(entry->textureWidth, 128);
    EXPECT_EQ(entry->textureHeight, 64);
    EXPECT_EQ(entry->textureLevels, 1);
    EXPECT_EQ(entry->textureFormat, gfx::Format::R5G6B5);
    EXPECT_FLOAT_EQ(entry->uScale, 0.78125f);
    EXPECT_FLOAT_EQ(entry->vScale, 0.78125f);
    fake::Texture* t = Texture();
    EXPECT_EQ(t->pool, gfx::Pool::Managed);
    EXPECT_EQ(t->lastLockFlags, gfx::LockNoSysLock);
    std::vector<std::uint16_t> texels;
    for (std::uint32_t y = 0; y < 64; ++y)
      for (std::uint32_t x = 0; x < 128; ++x) texels.push_back(t->Texel16(x, y));
    // Top-left texel is the picture's top-left pixel; nothing right of or below it is written.
    const std::uint32_t p = picture[0];
    // Source pixels hold blue in the low byte, and PixelPack565 takes blue, green, red in that
    // order.
    EXPECT_EQ(texels[0], PixelPack565(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF));
    const std::uint32_t q = picture[49 * 100 + 99];
    EXPECT_EQ(t->Texel16(99, 49), PixelPack565(q & 0xFF, (q >> 8) & 0xFF, (q >> 16) & 0xFF));
    EXPECT_EQ(t->Texel16(100, 0), 0);
    EXPECT_EQ(t->Texel16(0, 50), 0);
    // The bottom-up pass keeps its texels and the top-down pass is compared with them, padding
    // included.
    if (first.empty()) first = texels;
    else EXPECT_EQ(texels, first);
  }
}

TEST_F(Pictures, TexelPacking) {
  // Green fills the upper five of its six bits, so white is 31 << 11 | 31 << 6 | 31 = 0xFFDF, not
  // 0xFFFF. The value 8 becomes 1 in each field: 0x0800 + 0x0040 + 0x0001 = 0x0841. A 16-bit pixel
  // loses its top attribute bit, which is why 0x8000 turns into 0.
  const struct {
    const char* label;
    std::uint8_t depth;
    std::uint32_t pixel;  // for 16 bits: the raw stored value
    std::uint32_t texel;
  } cases[] = {
      {"24-bit white", 24, 0xFFFFFFFF, 0xFFDF},
      {"24-bit 8, 8, 8", 24, 0xFF080808, 0x0841},
      {"16-bit white", 16, 0x7FFF, 0xFFDF},
      {"16-bit attribute only", 16, 0x8000, 0},
      {"32-bit", 32, 0x80402010, 0x80402010},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load(MakeTga({2, c.depth, true}, 1, 1, {c.pixel})), 0) << c.label;
    if (c.depth == 32) {
      EXPECT_EQ(Texture()->format, gfx::Format::A8R8G8B8);
      EXPECT_EQ(Texture()->Texel32(0, 0), c.texel) << c.label;
    } else {
      EXPECT_EQ(Texture()->Texel16(0, 0), c.texel) << c.label;
    }
  }
  EXPECT_EQ(PixelPack565(255, 255, 255), 0xFFDF);
  EXPECT_EQ(RepackTga16(0x7FFF), 0xFFDF);
}

TEST_F(Pictures, RunLengthPicturesDecodeToTheSameTexels) {
  const auto picture = Gradient(9, 4, 0x7F);
  ASSERT_EQ(Load(MakeTga({2, 32, false}, 9, 4, picture)), 0);
  std::vector<std::uint32_t> raw;
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 9; ++x) raw.push_back(Texture()->Texel32(x, y));
  // The uncompressed load is checked against the source first, so a failure further down points at
  // the packet decoding.
  EXPECT_EQ(raw, picture);
  ASSERT_EQ(Load(MakeTga({2, 32, false, 3, 2, true}, 9, 4, picture)), 0);
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 9; ++x) EXPECT_EQ(Texture()->Texel32(x, y), picture[y * 9 + x]);

  // One repeated pixel: exactly width x height equal texels.
  const std::vector<std::uint32_t> flat(6 * 5, 0xC0112233);
  ASSERT_EQ(Load(MakeTga({2, 32, true, 0, 0, true}, 6, 5, flat)), 0);
  for (std::uint32_t y = 0; y < 5; ++y)
    for (std::uint32_t x = 0; x < 6; ++x) EXPECT_EQ(Texture()->Texel32(x, y), 0xC0112233u);
}

TEST_F(Pictures, RefusedPicturesLeaveNoTextureBehind) {
  const auto picture = Gradient(8, 8);
  auto truncated = MakeTga({2, 24, false}, 8, 8, picture);
  truncated.resize(truncated.size() - 5);
  auto rleShort = MakeTga({2, 24, false, 0, 0, true}, 8, 8, picture);
  rleShort.resize(rleShort.size() / 2);
  auto tooBig = MakeTga({2, 24, false}, 8, 8, picture);
  // Byte 12 is the low byte of the width. The header now asks for 255 x 8 x 3 = 6120 bytes of
  // pixels where the file holds 192.
  tooBig[12] = 0xFF;  // width 255 in a file for 8
  // A header alone that claims the largest picture a TGA can name.
  std::vector<std::uint8_t> claims(18, 0);
  claims[2] = 2;
  claims[12] = claims[13] = claims[14] = claims[15] = 0xFF;
  claims[16] = 32;
  // The entry with false is not checked for an early refusal: half of its packets is still more
  // than the least an 8 x 8 run-length picture can take, so the shortage can come to light during
  // decoding.
  const struct {
    const char* label;
    std::vector<std::uint8_t> data;
    bool beforeTexture;  // refused before a texture is made
  } cases[] = {
      {"grey", MakeTga({3, 8, false}, 8, 8, picture), true},
      {"run-length grey", MakeTga({3, 8, false, 0, 0, true}, 8, 8, picture), true},
      {"colour-mapped", [&] {
         auto v = MakeTga({2, 24, false, 0, 2}, 8, 8, picture);
         v[2] = 1;
         return v;
       }(), true},
      {"pixels cut short", truncated, true},
      {"packets cut short", rleShort, false},
      {"size larger than the file", tooBig, true},
      {"header only", std::vector<std::uint8_t>(truncated.begin(), truncated.begin() + 18), true},
      {"header of 65535 x 65535", claims, true},
      {"shorter than a header", std::vector<std::uint8_t>(truncated.begin(), truncated.begin() + 10), true},
  };
  for (const auto& c : cases) {
    const int texturesBefore = fake::liveObjects;
    const int made = device->texturesMade;
    DebugCapture debug;
    EXPECT_EQ(Load(c.data), 1) << c.label;
    EXPECT_EQ(entry->ownLoaderTexture, 0) << c.label;
    EXPECT_EQ(entry->textures[0], nullptr) << c.label;
    // The live object count must return to its value before the load, so a texture made and then
    // given up has to be released.
    EXPECT_EQ(fake::liveObjects, texturesBefore) << c.label;
    if (c.beforeTexture) {
      EXPECT_EQ(device->texturesMade, made) << c.label;
    }
    EXPECT_EQ(debug.text, "") << c.label;
  }
  // The fewest bytes a run-length picture can take: two rows of 129 pixels, a packet of 128
  // and one of 1 each. One byte less cannot hold the picture.
  std::vector<std::uint8_t> runs = MakeTga({2, 24, true}, 0, 0, {});
  runs[2] = 10;
  runs[12] = 129;
  runs[14] = 2;
  // A packet head with the top bit set repeats one pixel, and its low seven bits hold the count
  // less one: 0xFF gives 128 pixels and 0x80 gives 1, together one row of 129.
  for (int row = 0; row < 2; ++row)
    for (const std::uint8_t head : {0xFF, 0x80}) runs.insert(runs.end(), {head, 0x10, 0x20, 0x30});
  ASSERT_EQ(Load(runs), 0);
  // Column 128 of row 1 is the very last pixel, the one written by the final one-pixel packet.
  EXPECT_EQ(Texture()->Texel16(128, 1), PixelPack565(0x10, 0x20, 0x30));
  runs.pop_back();
  const int made = device->texturesMade;
  EXPECT_EQ(Load(runs), 1);
  EXPECT_EQ(device->texturesMade, made) << "a run-length picture one byte short made a texture";
  // A picture larger than the device allows.
  device->caps.maxTextureWidth = 4;
  EXPECT_EQ(Load(MakeTga({2, 24, false}, 8, 8, picture)), 1);
  EXPECT_EQ(entry->textures[0], nullptr);
  // A device that refuses textures.
  device->caps.maxTextureWidth = 4096;
  device->failTextures = true;
  EXPECT_EQ(Load(MakeTga({2, 24, false}, 8, 8, picture)), 1);
  device->failTextures = false;
  // A missing file: silent.
  DebugCapture debug;
  EXPECT_EQ(entry->LoadTgaIntoBuffer(device, "textures\\absent.tga"), 1);
  EXPECT_EQ(debug.text, "");
}

TEST_F(Pictures, JpegPathTakesOnlyLowerCaseNames) {
  const auto picture = Gradient(24, 8);
  const auto jpg = pictures::MakeJpeg(24, 8, picture);
  ASSERT_EQ(Load(jpg, "textures\\photo.jpg"), 0);
  EXPECT_EQ(entry->ownLoaderTexture, 1);
  EXPECT_EQ(Texture()->format, gfx::Format::R5G6B5);
  // The power-of-two capability is not set here, so the width stays 24 and is not rounded to 32.
  EXPECT_EQ(entry->textureWidth, 24);
  // Grey JPEG.
  ASSERT_EQ(Load(pictures::MakeJpeg(8, 8, std::vector<std::uint32_t>(64, 0xFF), 1), "textures\\grey.jpg"), 0);
  EXPECT_EQ(Texture()->Texel16(3, 3), PixelPack565(255, 255, 255));
  // Capitals take the TGA path and fail there without a message.
  DebugCapture debug;
  // The bytes are a valid JPEG; the capitals in the name alone send them to the other decoder.
  EXPECT_EQ(Load(jpg, "textures\\PHOTO.JPG"), 1);
  EXPECT_EQ(debug.text, "");
  EXPECT_EQ(entry->textures[0], nullptr);
  // Something libjpeg rejects.
  EXPECT_EQ(Load({0xFF, 0xD8, 0xFF, 0x00, 0x01, 0x02}, "textures\\bad.jpg"), 1);
  EXPECT_EQ(entry->textures[0], nullptr);
}

// Solid 8 x 8 blocks survive JPEG coding within a few levels, so each block's texel shows
// which field each channel landed in and which stored row came first.
TEST_F(Pictures, JpegChannelsAndRowsLandWhereTheyBelong) {
  // The value 0xF0 shifted right by three is 30, so a lit channel should read 29 to 31 and a dark
  // one 0 or 1.
  const std::uint32_t blocks[2][3] = {{0xFFF00000, 0xFF00F000, 0xFF0000F0},
                                      {0xFF0000F0, 0xFFF0F0F0, 0xFFF00000}};
  std::vector<std::uint32_t> picture(24 * 16);
  for (std::uint32_t y = 0; y < 16; ++y)
    for (std::uint32_t x = 0; x < 24; ++x) picture[y * 24 + x] = blocks[y / 8][x / 8];
  ASSERT_EQ(Load(pictures::MakeJpeg(24, 16, picture), "textures\blocks.jpg"), 0);
  for (std::uint32_t by = 0; by < 2; ++by) {
    for (std::uint32_t bx = 0; bx < 3; ++bx) {
      const std::uint32_t want = blocks[by][bx];
      // Samples the middle of each block, for example (12, 4) for the second block of the first
      // row, away from the edges where coding blurs neighbours.
      const std::uint16_t texel = Texture()->Texel16(bx * 8 + 4, by * 8 + 4);
      const int fields[3][2] = {{texel >> 11, static_cast<int>((want >> 16) & 0xFF) >> 3},
                                {(texel >> 6) & 0x1F, static_cast<int>((want >> 8) & 0xFF) >> 3},
                                {texel & 0x1F, static_cast<int>(want & 0xFF) >> 3}};
      for (const auto& f : fields) EXPECT_NEAR(f[0], f[1], 1) << std::hex << want;
      EXPECT_EQ(texel & 0x20, 0) << std::hex << want;
    }
  }
}

TEST_F(Pictures, OtherVariants) {
  const auto picture = Gradient(4, 4, 0x80);
  pictures::WriteFile("textures/deep.tga", MakeTga({2, 32, true}, 4, 4, picture));
  pictures::WriteFile("textures/flat.tga", MakeTga({2, 24, true}, 4, 4, picture));
  // Only up to 24 bits, never JPEG.
  EXPECT_EQ(entry->LoadTga16IntoBuffer(device, "textures\\deep.tga"), 1);
  EXPECT_EQ(entry->textures[0], nullptr);
  ASSERT_EQ(entry->LoadTga16IntoBuffer(device, "textures\\flat.tga"), 0);
  EXPECT_EQ(Texture()->format, gfx::Format::R5G6B5);
  // Taken after the first successful load, so the reload below can be shown to make no texture of
  // its own.
  const int made = device->texturesMade;
  // Reload writes into the existing texture; ratios come out as 1.
  ASSERT_EQ(entry->ReloadTgaIntoBuffer(device, "textures\\flat.tga"), 0);
  EXPECT_EQ(device->texturesMade, made);
  EXPECT_FLOAT_EQ(entry->uScale, 1.0f);
  EXPECT_EQ(entry->textureFormat, gfx::Format::R5G6B5);
  // A 32-bit picture does not fit a 16-bit texture.
  EXPECT_EQ(entry->ReloadTgaIntoBuffer(device, "textures\\deep.tga"), 1);
}

}  // namespace
