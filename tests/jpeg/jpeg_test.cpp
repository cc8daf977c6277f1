#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "gfxx_load/picture_files.h"
#include "platform/jpeg/jpeg.h"

namespace {

using pictures::MakeJpeg;

// Flat colour blocks, so the decoded bytes can be compared after lossy coding.
std::vector<std::uint32_t> Blocks(std::uint32_t w, std::uint32_t h) {
  // The quadrants are red and green above, blue and white below, so swapped channels, flipped rows
  // or mirrored columns all show.
  std::vector<std::uint32_t> p(w * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      p[y * w + x] = (y < h / 2) ? (x < w / 2 ? 0xFFFF0000u : 0xFF00FF00u)
                                 : (x < w / 2 ? 0xFF0000FFu : 0xFFFFFFFFu);
  return p;
}

// Blue comes first in the output but sits in the low byte of argb: 0xFFFF0000 is expected as about
// 0, 0, 255. Alpha is ignored.
void ExpectNear(const std::uint8_t* bgr, std::uint32_t argb, const char* where) {
  EXPECT_NEAR(bgr[0], argb & 0xFF, 6) << where;
  EXPECT_NEAR(bgr[1], (argb >> 8) & 0xFF, 6) << where;
  EXPECT_NEAR(bgr[2], (argb >> 16) & 0xFF, 6) << where;
}

TEST(Jpeg, ReadsParametersThenBlueGreenRedRowsTopFirst) {
  const std::uint32_t w = 32, h = 16;
  const auto pixels = Blocks(w, h);
  std::filesystem::create_directories("interface");
  ASSERT_TRUE(pictures::WriteFile("interface/blocks.jpg", MakeJpeg(w, h, pixels)));
  jpeg::Params params;
  ASSERT_EQ(jpeg::ReadParams("interface\\blocks.jpg", &params), 0);
  EXPECT_EQ(params.width, 32);
  EXPECT_EQ(params.height, 16);
  EXPECT_EQ(params.channels, 3);
  std::vector<std::uint8_t> bgr(w * h * 3);
  ASSERT_EQ(jpeg::ReadImageBgr("interface\\blocks.jpg", params, bgr.data(), bgr.size()), 0);
  // The samples keep away from the colour borders, where lossy coding blends neighbours. Column 2
  // of row 2 is pixel 66, so its blue byte is at 198.
  ExpectNear(&bgr[(2 * w + 2) * 3], pixels[2 * w + 2], "top left");
  ExpectNear(&bgr[(2 * w + 29) * 3], pixels[2 * w + 29], "top right");
  ExpectNear(&bgr[(13 * w + 2) * 3], pixels[13 * w + 2], "bottom left");
  ExpectNear(&bgr[(13 * w + 29) * 3], pixels[13 * w + 29], "bottom right");
}

TEST(Jpeg, GreyComesOutAsThreeEqualBytes) {
  std::vector<std::uint32_t> pixels(16 * 8, 0x80);
  const auto file = MakeJpeg(16, 8, pixels, 1);
  jpeg::Params params;
  ASSERT_EQ(jpeg::ReadParamsFromMemory(file.data(), file.size(), &params), 0);
  EXPECT_EQ(params.channels, 1);
  // The buffer needs three bytes a pixel even for a one-channel file: 384 here, not 128.
  std::vector<std::uint8_t> bgr(16 * 8 * 3);
  ASSERT_EQ(jpeg::ReadImageBgrFromMemory(file.data(), file.size(), params, bgr.data(), bgr.size()), 0);
  for (std::size_t i = 0; i < 16 * 8; ++i) {
    EXPECT_NEAR(bgr[i * 3], 0x80, 2);
    EXPECT_EQ(bgr[i * 3], bgr[i * 3 + 1]);
    EXPECT_EQ(bgr[i * 3], bgr[i * 3 + 2]);
  }
}

TEST(Jpeg, RefusesWhatLibjpegRejectsAndBuffersThatDoNotFit) {
  const auto file = MakeJpeg(16, 16, Blocks(16, 16));
  jpeg::Params params;
  ASSERT_EQ(jpeg::ReadParamsFromMemory(file.data(), file.size(), &params), 0);
  std::vector<std::uint8_t> bgr(16 * 16 * 3);

  // Not a JPEG, the header cut, and a missing file.
  const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  jpeg::Params none;
  EXPECT_NE(jpeg::ReadParamsFromMemory(text.data(), text.size(), &none), 0);
  const std::vector<std::uint8_t> head(file.begin(), file.begin() + 100);
  EXPECT_NE(jpeg::ReadParamsFromMemory(head.data(), head.size(), &none), 0);
  EXPECT_NE(jpeg::ReadParams("interface\\absent.jpg", &none), 0);

  // A buffer one byte short, and parameters that no longer match the file.
  EXPECT_NE(jpeg::ReadImageBgrFromMemory(file.data(), file.size(), params, bgr.data(), bgr.size() - 1), 0);
  jpeg::Params wrong = params;
  // Width 8 would need 384 bytes and the buffer has 768, so the refusal must come from the
  // mismatch and not from lack of room.
  wrong.width = 8;
  EXPECT_NE(jpeg::ReadImageBgrFromMemory(file.data(), file.size(), wrong, bgr.data(), bgr.size()), 0);
  wrong = params;
  wrong.channels = 4;
  EXPECT_NE(jpeg::ReadImageBgrFromMemory(file.data(), file.size(), wrong, bgr.data(), bgr.size()), 0);

  // Bytes inside the entropy-coded data broken: libjpeg either warns (decoded) or fails,
  // and never writes past the buffer.
  auto broken = file;
  // The last two bytes, where a JPEG has its end marker, are left alone.
  for (std::size_t i = broken.size() / 2; i < broken.size() - 2; ++i) broken[i] = 0xFF;
  // The reader is told of 768 bytes; the 16 behind them must keep 0xAB.
  std::vector<std::uint8_t> guarded(bgr.size() + 16, 0xAB);
  jpeg::ReadImageBgrFromMemory(broken.data(), broken.size(), params, guarded.data(), bgr.size());
  for (std::size_t i = bgr.size(); i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 0xAB);
}

// A picture read ahead serves the next read of its file, parameters then rows, as the file
// would; once, and only while the file is unchanged. The rest read the file as it is then.
TEST(JpegPrefetch, ServesTheNextReadOfAnUnchangedFileOnce) {
  std::filesystem::create_directories("ahead");
  auto first = MakeJpeg(32, 16, Blocks(32, 16));
  std::vector<std::uint32_t> other = Blocks(32, 16);
  for (std::uint32_t& p : other) p ^= 0x00FFFFFFu;
  auto second = MakeJpeg(32, 16, other);
  // Bytes after the end marker are ignored: both files the same size.
  const std::size_t size = std::max(first.size(), second.size());
  first.resize(size, 0);
  second.resize(size, 0);
  for (const char* name : {"ahead/kept.jpg", "ahead/changed.jpg", "ahead/dropped.jpg", "ahead/last.jpg"})
    ASSERT_TRUE(pictures::WriteFile(name, first));
  ASSERT_TRUE(pictures::WriteFile("ahead/broken.jpg", {'h', 'e', 'l', 'l', 'o'}));
  jpeg::PrefetchImages({"ahead\\kept.jpg", "ahead\\changed.jpg", "ahead\\broken.jpg", "ahead\\dropped.jpg",
                        "ahead\\last.jpg"});
  auto read = [](const char* file, std::vector<std::uint8_t>* bgr) {
    jpeg::Params params;
    if (jpeg::ReadParams(file, &params) != 0) return false;
    bgr->assign(static_cast<std::size_t>(params.width) * params.height * 3, 0);
    return jpeg::ReadImageBgr(file, params, bgr->data(), bgr->size()) == 0;
  };
  std::vector<std::uint8_t> plain(32 * 16 * 3), inverted(32 * 16 * 3), got;
  jpeg::Params params;
  ASSERT_EQ(jpeg::ReadParamsFromMemory(first.data(), first.size(), &params), 0);
  ASSERT_EQ(jpeg::ReadImageBgrFromMemory(first.data(), first.size(), params, plain.data(), plain.size()), 0);
  ASSERT_EQ(jpeg::ReadImageBgrFromMemory(second.data(), second.size(), params, inverted.data(), inverted.size()), 0);

  // The last one waits for the reads ahead to end.
  ASSERT_TRUE(read("ahead\\last.jpg", &got));
  EXPECT_EQ(got, plain);

  // Rewritten with its size and write time kept, it still looks unchanged: the picture
  // read ahead shows, once.
  const auto written = std::filesystem::last_write_time("ahead/kept.jpg");
  ASSERT_TRUE(pictures::WriteFile("ahead/kept.jpg", second));
  std::filesystem::last_write_time("ahead/kept.jpg", written);
  ASSERT_TRUE(read("ahead\\kept.jpg", &got));
  EXPECT_EQ(got, plain);
  ASSERT_TRUE(read("ahead\\kept.jpg", &got));
  EXPECT_EQ(got, inverted);

  // A later write time: read again.
  ASSERT_TRUE(pictures::WriteFile("ahead/changed.jpg", second));
  std::filesystem::last_write_time("ahead/changed.jpg", written + std::chrono::seconds(1));
  ASSERT_TRUE(read("ahead\\changed.jpg", &got));
  EXPECT_EQ(got, inverted);

  // A broken file fails the same way read ahead.
  jpeg::Params none;
  EXPECT_NE(jpeg::ReadParams("ahead\\broken.jpg", &none), 0);

  // Dropped before its read: the file as it is then.
  jpeg::DropPrefetchedImages();
  ASSERT_TRUE(pictures::WriteFile("ahead/dropped.jpg", second));
  std::filesystem::last_write_time("ahead/dropped.jpg", written);
  ASSERT_TRUE(read("ahead\\dropped.jpg", &got));
  EXPECT_EQ(got, inverted);
}

// A grey picture one block wide whose frame header claims `height` rows: with one component
// that is ceil(height / 8) blocks, each of which a complete file codes in at least one bit.
TEST(Jpeg, RefusesAHeaderThatClaimsMoreBlocksThanTheFileHasBits) {
  auto file = MakeJpeg(8, 64, std::vector<std::uint32_t>(8 * 64, 0x80), 1);
  std::size_t sof = 0;
  for (std::size_t i = 2; i + 8 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      sof = i;
      break;
    }
  ASSERT_GT(sof, 0u) << "no baseline frame header";
  auto claim = [&](std::uint32_t rows) {
    auto v = file;
    v[sof + 5] = static_cast<std::uint8_t>(rows >> 8);
    v[sof + 6] = static_cast<std::uint8_t>(rows);
    return v;
  };
  const std::uint32_t most = static_cast<std::uint32_t>(file.size()) * 8 * 8;  // rows of 8 x size * 8 blocks
  ASSERT_LT(most + 8, 65536u);
  jpeg::Params params;
  const auto at = claim(most), past = claim(most + 8);
  EXPECT_EQ(jpeg::ReadParamsFromMemory(at.data(), at.size(), &params), 0);
  EXPECT_EQ(params.height, static_cast<std::int32_t>(most));
  EXPECT_NE(jpeg::ReadParamsFromMemory(past.data(), past.size(), &params), 0);

  // A file cut short within that still decodes; the rows it lacks come out grey.
  const auto picture = Blocks(64, 64);
  const auto whole = MakeJpeg(64, 64, picture);
  const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + whole.size() * 3 / 4);
  ASSERT_EQ(jpeg::ReadParamsFromMemory(cut.data(), cut.size(), &params), 0);
  std::vector<std::uint8_t> bgr(64 * 64 * 3);
  EXPECT_EQ(jpeg::ReadImageBgrFromMemory(cut.data(), cut.size(), params, bgr.data(), bgr.size()), 0);
  ExpectNear(&bgr[(2 * 64 + 2) * 3], picture[2 * 64 + 2], "top left of a file cut short");
}

}  // namespace
