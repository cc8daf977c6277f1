#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "gfxx_load/fake_device.h"
#include "gfxx_load/picture_files.h"
#include "platform/gfxx/gfxx.h"

namespace {

using pictures::Gradient;
using pictures::MakeTga;
using pictures::Tga;

// Powers of two round up, so 100 x 50 becomes 128 x 64, and square-only then takes the larger
// side. The size limit applies to each side alone: 1000 x 100 becomes 256 x 100. Level counts of 0
// and 20 both end as the full chain, which for 64 x 16 is 64, 32, 16, 8, 4, 2, 1, or 7 levels;
// without the mipmap capability 1 is left.
TEST(TextureRequirements, AdjustsToWhatTheDeviceAccepts) {
  const struct {
    std::uint32_t textureCaps, maxSize, w, h, levels;
    std::uint32_t wantW, wantH, wantLevels;
  } cases[] = {
      {gfx::TextureCapsMipMap, 4096, 100, 50, 1, 100, 50, 1},
      {gfx::TextureCapsMipMap | gfx::TextureCapsPow2, 4096, 100, 50, 1, 128, 64, 1},
      {gfx::TextureCapsPow2 | gfx::TextureCapsSquareOnly, 4096, 100, 50, 1, 128, 128, 1},
      {gfx::TextureCapsMipMap, 256, 1000, 100, 1, 256, 100, 1},
      {gfx::TextureCapsMipMap, 4096, 0, 0, 1, 1, 1, 1},
      {gfx::TextureCapsMipMap, 4096, 64, 16, 0, 64, 16, 7},
      {gfx::TextureCapsMipMap, 4096, 64, 16, 20, 64, 16, 7},
      {0, 4096, 64, 16, 0, 64, 16, 1},
  };
  for (const auto& c : cases) {
    fake::Device device;
    device.caps.textureCaps = c.textureCaps;
    device.caps.maxTextureWidth = device.caps.maxTextureHeight = c.maxSize;
    // The call changes its arguments in place, so it gets copies and the table row stays intact
    // for the messages.
    std::uint32_t w = c.w, h = c.h, levels = c.levels;
    gfx::Format format = gfx::Format::R5G6B5;
    ASSERT_EQ(gfxx::CheckTextureRequirements(&device, &w, &h, &levels, 0, &format,
                                             gfx::Pool::Managed),
              os::kOk);
    EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h;
    EXPECT_EQ(levels, c.wantLevels) << c.w << "x" << c.h;
    EXPECT_EQ(format, gfx::Format::R5G6B5);
  }
}

TEST(ImageDecode, TgaFormsAllGiveTheSamePicture) {
  const std::uint32_t w = 5, h = 3;
  // Pixels 3 to 11 will share one colour. Written top-down with packets over rows, this gives a
  // literal packet of 4 (pixels 0 to 3), a repeat packet of 8 (4 to 11, header 0x87) that crosses
  // two row ends, and a literal packet of 3.
  auto picture = Gradient(w, h, 0x80);
  // One colour from the end of the first row to the start of the last: runs over rows.
  for (std::size_t i : {3, 4, 5, 6, 7, 8, 9, 10, 11}) picture[i] = 0x80123456u;
  const struct {
    const char* label;
    Tga tga;
    // Sixteen-bit files keep the top 5 bits of each colour, hence 0xF8 per channel: 0x123456 is
    // compared as 0x103050. Masks without the top byte leave alpha to the separate check below.
    std::uint32_t mask;  // bits that survive the depth
    // The 16-bit file has its top bit set, because alpha 0x80 reaches the threshold of 128 in
    // PutPixel, yet it is still expected to report no alpha.
    bool alpha;
  } cases[] = {
      {"24 bottom-up", {2, 24, false}, 0x00FFFFFF, false},
      {"24 top-down", {2, 24, true}, 0x00FFFFFF, false},
      {"32 bottom-up", {2, 32, false}, 0xFFFFFFFF, true},
      {"32 run-length", {2, 32, true, 0, 0, true}, 0xFFFFFFFF, true},
      {"24 run-length with id and colour map", {2, 24, false, 7, 4, true}, 0x00FFFFFF, false},
      {"16 top-down", {2, 16, true}, 0x00F8F8F8, false},
      {"32 right-to-left", {2, 32, false, 0, 0, false, true}, 0xFFFFFFFF, true},
      {"32 run-length top-down, packets over rows", {2, 32, true, 0, 0, true, false, true}, 0xFFFFFFFF, true},
      {"24 run-length right-to-left, packets over rows", {2, 24, false, 0, 0, true, true, true}, 0x00FFFFFF, false},
  };
  for (const auto& c : cases) {
    const auto file = MakeTga(c.tga, w, h, picture);
    gfxx::Image image;
    ASSERT_EQ(gfxx::DecodeImage(file.data(), file.size(), &image), os::kOk) << c.label;
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    EXPECT_EQ(image.hasAlpha, c.alpha) << c.label;
    for (std::size_t i = 0; i < picture.size(); ++i) {
      ASSERT_EQ(image.pixels[i] & c.mask, picture[i] & c.mask) << c.label << " pixel " << i;
      // The source alpha is 0x80, so 0xFF here shows that the decoder filled in opaque itself.
      if (!c.alpha) {
        ASSERT_EQ(image.pixels[i] >> 24, 0xFFu) << c.label;
      }
    }
  }
}

// A last run-length packet that claims more pixels than the picture has left gives those
// pixels and stops there, whether it repeats one value or carries its pixels.
TEST(ImageDecode, ATgaPacketPastThePicturesEndEndsWithIt) {
  const std::uint32_t colours[4] = {0x80102030u, 0xFF405060u, 0x01708090u, 0xFFA0B0C0u};
  auto header = [] {
    std::vector<std::uint8_t> v(18, 0);
    v[2] = 10;  // run-length true colour
    v[12] = v[14] = 2;
    v[16] = 32;
    v[17] = 0x28;  // top-down, 8 alpha bits
    return v;
  };
  auto put = [](std::vector<std::uint8_t>& v, std::uint32_t argb) {
    for (int b = 0; b < 4; ++b) v.push_back(static_cast<std::uint8_t>(argb >> (8 * b)));
  };
  std::vector<std::uint8_t> run = header();
  run.push_back(0x80);  // one pixel, then a run of 128 for the three left
  put(run, colours[0]);
  run.push_back(0xFF);
  put(run, colours[1]);
  std::vector<std::uint8_t> raw = header();
  raw.push_back(0x7F);  // 128 pixels, of which the file holds the picture's four
  for (std::uint32_t c : colours) put(raw, c);
  const struct {
    const char* label;
    const std::vector<std::uint8_t>& file;
    std::vector<std::uint32_t> pixels;
  } cases[] = {{"run", run, {colours[0], colours[1], colours[1], colours[1]}},
               {"raw", raw, {colours[0], colours[1], colours[2], colours[3]}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Exactly the file's bytes on the heap, so a read past them is caught by the sanitizers.
    const std::vector<std::uint8_t> file(c.file.begin(), c.file.end());
    gfxx::Image image;
    ASSERT_EQ(gfxx::DecodeImage(file.data(), file.size(), &image), os::kOk);
    EXPECT_EQ(image.pixels, c.pixels);
  }
}

TEST(ImageDecode, GreyTgaPngAndBmp) {
  const auto picture = Gradient(4, 2, 0x40);
  {
    const auto file = MakeTga({3, 8, true}, 4, 2, picture);
    gfxx::Image image;
    ASSERT_EQ(gfxx::DecodeImage(file.data(), file.size(), &image), os::kOk);
    // The writer stores only the blue byte as grey. Pixel 5 is x = 1, y = 1, so its blue is 7 + 11
    // = 0x12 and the decoded pixel must be 0xFF121212.
    const std::uint32_t b = picture[5] & 0xFF;
    EXPECT_EQ(image.pixels[5], 0xFF000000u | (b << 16) | (b << 8) | b);
  }
  {
    const auto file = pictures::MakePng(4, 2, picture);
    gfxx::Image image;
    ASSERT_EQ(gfxx::DecodeImage(file.data(), file.size(), &image), os::kOk);
    EXPECT_TRUE(image.hasAlpha);
    EXPECT_EQ(image.pixels, picture);
  }
  {
    // 2 x 2, 24 bits, bottom-up rows padded to 8 bytes.
    std::vector<std::uint8_t> bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                     2,   0,   0,  0, 2, 0, 0, 0, 1, 0, 24, 0};
    // The bytes listed end with the bit depth; the rest of the 14 + 40 byte header is zero, which
    // includes the compression field, so the rows are plain.
    bmp.resize(54, 0);
    const std::uint8_t rows[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    bmp.insert(bmp.end(), rows, rows + 16);
    gfxx::Image image;
    ASSERT_EQ(gfxx::DecodeImage(bmp.data(), bmp.size(), &image), os::kOk);
    // BMP stores blue, green, red, so the bytes 7, 8, 9 read as 0x090807.
    EXPECT_EQ(image.pixels[0], 0xFF090807u);  // top row is the second stored row
    EXPECT_EQ(image.pixels[3], 0xFF060504u);
  }
}

TEST(ImageDecode, BrokenPicturesFailWithoutReadingPastTheData) {
  const auto picture = Gradient(8, 8);
  const auto tga = MakeTga({2, 32, false, 0, 0, true}, 8, 8, picture);
  const auto png = pictures::MakePng(8, 8, picture);
  const auto jpg = pictures::MakeJpeg(8, 8, picture);
  for (const auto* file : {&tga, &png, &jpg}) {
    // A PNG without its end chunk or a JPEG without its last rows still decodes; the
    // pixel data itself cut in half does not.
    for (std::size_t cut : {std::size_t{0}, std::size_t{10}, file->size() / 2}) {
      // Exactly `cut` bytes on the heap, so a read past them is caught by the sanitizers.
      std::vector<std::uint8_t> part(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(cut));
      gfxx::Image image;
      // With a cut of 0 the vector is empty and data() may be null, which must also end in an
      // error. Ten bytes stop inside the 18-byte TGA header.
      const os::Result r = gfxx::DecodeImage(part.data(), part.size(), &image);
      EXPECT_LT(r, 0) << "cut at " << cut;
      EXPECT_TRUE(image.pixels.empty());
    }
  }
  // The byte dropped is the alpha of the last pixel in the last literal packet, so the bounds
  // check has to cover whole pixels inside a packet.
  std::vector<std::uint8_t> lastByteMissing(tga.begin(), tga.end() - 1);
  gfxx::Image cut;
  EXPECT_LT(gfxx::DecodeImage(lastByteMissing.data(), lastByteMissing.size(), &cut), 0);
  // A TGA whose header claims more than the file holds.
  auto big = MakeTga({2, 24, false}, 8, 8, picture);
  // Byte 12 is the low byte of the width. The header now asks for 200 x 8 x 3 = 4800 bytes where
  // 192 follow.
  big[12] = 200;
  gfxx::Image image;
  EXPECT_LT(gfxx::DecodeImage(big.data(), big.size(), &image), 0);
}

TEST(TextureFromFile, MakesAFullChainAndStretchesToTheSizeTheDeviceNeeds) {
  std::filesystem::create_directories("textures");
  const auto picture = Gradient(3, 3);
  ASSERT_TRUE(pictures::WriteFile("textures/grad.tga", MakeTga({2, 24, false}, 3, 3, picture)));
  fake::Device device;
  gfx::Texture* t = nullptr;
  ASSERT_EQ(gfxx::CreateTextureFromFile(&device, "textures\\grad.tga", &t), os::kOk);
  auto* tex = static_cast<fake::Texture*>(t);
  EXPECT_EQ(tex->format, gfx::Format::A8R8G8B8);
  EXPECT_EQ(tex->pool, gfx::Pool::Managed);
  // A side of 3 halves to 1, so the full chain is 3 x 3 and 1 x 1.
  ASSERT_EQ(tex->levels.size(), 2u);
  EXPECT_EQ(tex->levels[0].width, 3u);
  // The 24-bit file drops alpha, but Gradient defaults to 0xFF, so the whole pixel can be
  // compared.
  EXPECT_EQ(tex->Texel32(2, 1), picture[1 * 3 + 2]);
  t->Release();

  device.caps.textureCaps |= gfx::TextureCapsPow2;
  ASSERT_EQ(gfxx::CreateTextureFromFile(&device, "textures\\grad.tga", &t), os::kOk);
  tex = static_cast<fake::Texture*>(t);
  EXPECT_EQ(tex->levels[0].width, 4u);
  EXPECT_EQ(tex->levels[0].height, 4u);
  // Corners of the picture land on the corners of the texture.
  EXPECT_EQ(tex->Texel32(0, 0), picture[0]);
  EXPECT_EQ(tex->Texel32(3, 3), picture[8]);
  t->Release();

  // The variable t still holds the released texture, so the null check below proves that a failed
  // call clears it.
  EXPECT_EQ(gfxx::CreateTextureFromFile(&device, "textures\\none.tga", &t), gfx::kNotFound);
  EXPECT_EQ(t, nullptr);
}

// A prefetched picture serves its next decode once; a file changed or created after the
// prefetch, and any later decode, read the file as it is then.
TEST(ImagePrefetch, ServesTheNextDecodeOfAnUnchangedFileOnce) {
  std::filesystem::create_directories("prefetch");
  const auto first = Gradient(5, 4), second = Gradient(4, 4);
  std::vector<std::uint32_t> inverted = first;
  // Only the colours change, so both files have the same length and size alone can't tell them
  // apart.
  for (std::uint32_t& p : inverted) p ^= 0x00FFFFFFu;
  const auto firstFile = MakeTga({2, 32, false}, 5, 4, first);
  const auto invertedFile = MakeTga({2, 32, false}, 5, 4, inverted);
  ASSERT_TRUE(pictures::WriteFile("prefetch/kept.tga", firstFile));
  ASSERT_TRUE(pictures::WriteFile("prefetch/changed.tga", firstFile));
  ASSERT_TRUE(pictures::WriteFile("prefetch/last.tga", MakeTga({2, 32, false}, 4, 4, second)));
  // A file left by an earlier run would be prefetched and spoil the created-later case.
  std::filesystem::remove("prefetch/late.tga");
  gfxx::PrefetchImageFiles(
      {"prefetch\\kept.tga", "prefetch\\changed.tga", "prefetch\\late.tga", "prefetch\\last.tga"});
  gfxx::Image image;
  // The last one waits for the prefetch to end.
  ASSERT_EQ(gfxx::DecodeImageFile("prefetch\\last.tga", &image), os::kOk);
  EXPECT_EQ(image.pixels, second);

  // Rewritten with its size and write time kept, it still looks unchanged: the prefetched
  // picture shows, once.
  const auto written = std::filesystem::last_write_time("prefetch/kept.tga");
  // Safe to rewrite only after the decode of last.tga; earlier, the prefetch might have read the
  // new contents.
  ASSERT_TRUE(pictures::WriteFile("prefetch/kept.tga", invertedFile));
  std::filesystem::last_write_time("prefetch/kept.tga", written);
  ASSERT_EQ(gfxx::DecodeImageFile("prefetch\\kept.tga", &image), os::kOk);
  EXPECT_EQ(image.pixels, first);
  ASSERT_EQ(gfxx::DecodeImageFile("prefetch\\kept.tga", &image), os::kOk);
  EXPECT_EQ(image.pixels, inverted);

  // Same size, a later write time: read again.
  ASSERT_TRUE(pictures::WriteFile("prefetch/changed.tga", invertedFile));
  // The time is set by hand because two writes this close together could carry the same time
  // stamp.
  std::filesystem::last_write_time("prefetch/changed.tga", written + std::chrono::seconds(1));
  ASSERT_EQ(gfxx::DecodeImageFile("prefetch\\changed.tga", &image), os::kOk);
  EXPECT_EQ(image.pixels, inverted);

  // The prefetch found no such file, and that result must not be remembered as a failure.
  ASSERT_TRUE(pictures::WriteFile("prefetch/late.tga", MakeTga({2, 32, false}, 4, 4, second)));
  ASSERT_EQ(gfxx::DecodeImageFile("prefetch\\late.tga", &image), os::kOk);
  EXPECT_EQ(image.pixels, second);
}

// What nobody took is freed by the drop: the next decode reads the file, even one that
// looks unchanged since the prefetch.
TEST(ImagePrefetch, ADropFreesWhatWasNotTaken) {
  std::filesystem::create_directories("prefetch");
  const auto first = Gradient(5, 4);
  std::vector<std::uint32_t> inverted = first;
  for (std::uint32_t& p : inverted) p ^= 0x00FFFFFFu;
  for (const char* name : {"prefetch/taken.tga", "prefetch/untaken.tga"})
    ASSERT_TRUE(pictures::WriteFile(name, MakeTga({2, 32, false}, 5, 4, first)));
  gfxx::PrefetchImageFiles({"prefetch\\taken.tga", "prefetch\\untaken.tga"});
  gfxx::Image image;
  ASSERT_EQ(gfxx::DecodeImageFile("prefetch\\taken.tga", &image), os::kOk);
  EXPECT_EQ(image.pixels, first);
  gfxx::DropPrefetchedImages();

  const auto written = std::filesystem::last_write_time("prefetch/untaken.tga");
  ASSERT_TRUE(pictures::WriteFile("prefetch/untaken.tga", MakeTga({2, 32, false}, 5, 4, inverted)));
  std::filesystem::last_write_time("prefetch/untaken.tga", written);
  os::Result result = os::kFail;
  EXPECT_FALSE(gfxx::TakePrefetchedImage("prefetch\\untaken.tga", &image, &result));
  ASSERT_EQ(gfxx::DecodeImageFile("prefetch\\untaken.tga", &image), os::kOk);
  EXPECT_EQ(image.pixels, inverted);
}

// A second list while the first may still run, a name listed twice, and a name spelled
// another way that finds the same file: each file is decoded ahead once and serves its next
// decode once, under any of its spellings.
TEST(ImagePrefetch, ASecondListAndAnotherSpellingServeEachFileOnce) {
  std::filesystem::create_directories("prefetch_again");
  const auto first = Gradient(5, 4);
  std::vector<std::uint32_t> inverted = first;
  for (std::uint32_t& p : inverted) p ^= 0x00FFFFFFu;
  const auto firstFile = MakeTga({2, 32, false}, 5, 4, first);
  const auto invertedFile = MakeTga({2, 32, false}, 5, 4, inverted);
  for (const char* f : {"prefetch_again/a.tga", "prefetch_again/b.tga", "prefetch_again/end1.tga",
                        "prefetch_again/end2.tga"})
    ASSERT_TRUE(pictures::WriteFile(f, firstFile));
  gfxx::PrefetchImageFiles({"prefetch_again\\a.tga", "prefetch_again\\a.tga", "prefetch_again\\end1.tga"});
  gfxx::PrefetchImageFiles({"prefetch_again\\a.tga", "PREFETCH_AGAIN\\B.TGA", "prefetch_again\\end2.tga"});
  gfxx::Image image;
  // Each list's last file waits for that list to be done.
  for (const char* f : {"prefetch_again\\end1.tga", "prefetch_again\\end2.tga"}) {
    ASSERT_EQ(gfxx::DecodeImageFile(f, &image), os::kOk);
    EXPECT_EQ(image.pixels, first);
  }
  // Rewritten with their size and write time kept, they still look unchanged: the prefetched
  // pictures show, once.
  for (const char* f : {"prefetch_again/a.tga", "prefetch_again/b.tga"}) {
    const auto written = std::filesystem::last_write_time(f);
    ASSERT_TRUE(pictures::WriteFile(f, invertedFile));
    std::filesystem::last_write_time(f, written);
  }
  for (const char* f : {"prefetch_again\\a.tga", "prefetch_again\\b.tga"}) {
    SCOPED_TRACE(f);
    ASSERT_EQ(gfxx::DecodeImageFile(f, &image), os::kOk);
    EXPECT_EQ(image.pixels, first);
    ASSERT_EQ(gfxx::DecodeImageFile(f, &image), os::kOk);
    EXPECT_EQ(image.pixels, inverted);
  }
}

}  // namespace
