// The options record and saves\quarvend.opt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/game_app.h"
#include "game/options.h"
#include "screens_fixture.h"

namespace {

using screenstest::ReadWholeFile;
using screenstest::WriteFile;

// Checks how the global Options record travels to and from its file, comparing whole files with
// bytes built by hand and whole records field by field. The file is the record's ten 32-bit
// values, low byte first, with no header and no range check. InitOptions sets defaults and then
// lays the file over them; LoadOptions alone starts from whatever Options already holds, so the
// tests set Options first.
constexpr char kFile[] = "saves/quarvend.opt";

// Shifting the value as unsigned gives negative numbers their two's complement bytes: -5 becomes
// FB FF FF FF.
std::string Bytes(std::initializer_list<std::int32_t> values) {
  std::string out;
  for (std::int32_t v : values)
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * b)) & 0xFF));
  return out;
}

OptionsBlock Defaults() { return {1, 1, 1, 1, 0, 2, 100, 0, 0, 1}; }

// Walks both records as ten 32-bit values in a row starting at musicOn, so the count here must
// follow the record if a field is added.
void ExpectOptions(const OptionsBlock& want) {
  const std::int32_t* w = &want.musicOn;
  const std::int32_t* g = &Options.musicOn;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(g[i], w[i]) << "field " << i;
}

class OptionsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all("saves");
    // InitOptions turns shadowsOn off when the depth format is D16, so each case starts from the
    // format that keeps the plain defaults.
    Application.depthFormat = gfx::Format::D24S8;
  }
  void TearDown() override { std::filesystem::remove_all("saves"); }
};

TEST_F(OptionsFileTest, SaveWritesFortyLittleEndianBytesAndLoadReadsThemBack) {
  std::filesystem::create_directories("saves");
  WriteFile(kFile, std::string(100, 'z'));  // a longer old file
  Options = {0, 1, 1, 1, 2, 2, 37, 1, -5, 0};
  ASSERT_EQ(SaveOptions(), 1);
  EXPECT_EQ(ReadWholeFile(kFile), Bytes({0, 1, 1, 1, 2, 2, 37, 1, -5, 0}));
  EXPECT_FALSE(std::filesystem::exists("saves/quarvend.opt.new"));

  // Options still holds the saved values; without this a load that did nothing would pass.
  Options = Defaults();
  ASSERT_EQ(LoadOptions(), 1);
  ExpectOptions({0, 1, 1, 1, 2, 2, 37, 1, -5, 0});
}

TEST_F(OptionsFileTest, InitGivesDefaultsThenTheFile) {
  Options = {};
  InitOptions();
  ExpectOptions(Defaults());

  Application.depthFormat = gfx::Format::D16;
  InitOptions();
  OptionsBlock noShadows = Defaults();
  noShadows.shadowsOn = 0;
  ExpectOptions(noShadows);

  WriteFile(kFile, Bytes({2, 0, 1, 1, 0, 2, 55, 0, 0, 1}));
  Application.depthFormat = gfx::Format::D24S8;
  InitOptions();
  ExpectOptions({2, 0, 1, 1, 0, 2, 55, 0, 0, 1});
}

// Whatever the file holds is laid over the record byte for byte, up to 40 bytes.
TEST_F(OptionsFileTest, BadFilesReplaceOnlyWhatTheyCover) {
  struct Case {
    const char* what;
    std::string content;
    OptionsBlock want;
  };
  // A short file changes just the bytes it has. Twenty bytes cover fields 0 to 4 and leave 2, 100,
  // 0, 0, 1 behind them. Twenty-two bytes also put 05 00 over the low half of field 5, turning 2
  // into 5; the explicit length 2 keeps that zero byte in the string. Even an empty file counts as
  // loaded.
  const Case cases[] = {
      {"twenty bytes", Bytes({0, 0, 0, 7, 1}), {0, 0, 0, 7, 1, 2, 100, 0, 0, 1}},
      {"a field cut in half", Bytes({0, 0, 0, 0, 0}) + std::string("\x05\x00", 2),
       {0, 0, 0, 0, 0, 5, 100, 0, 0, 1}},
      {"empty", "", Defaults()},
      {"longer than forty", Bytes({0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 77, 77}),
       {0, 0, 0, 0, 0, 0, 9, 0, 0, 0}},
      {"values out of range", Bytes({-1, 9, 9, 9, 9, 9, 5000, 9, 9, 9}),
       {-1, 9, 9, 9, 9, 9, 5000, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(kFile, c.content);
    Options = Defaults();
    EXPECT_EQ(LoadOptions(), 1);
    ExpectOptions(c.want);
  }
}

TEST_F(OptionsFileTest, MissingFileOrFolderLeavesEverythingAsItWas) {
  Options = {0, 0, 0, 0, 0, 0, 3, 0, 0, 0};
  EXPECT_EQ(LoadOptions(), 0);
  ExpectOptions({0, 0, 0, 0, 0, 0, 3, 0, 0, 0});
  EXPECT_EQ(SaveOptions(), 0);  // no saves folder: nothing is created
  EXPECT_FALSE(std::filesystem::exists("saves"));

  std::filesystem::create_directories("saves");
  EXPECT_EQ(LoadOptions(), 0);  // a folder but no file
}

TEST_F(OptionsFileTest, FailedSaveKeepsTheGoodFile) {
  const std::string good = Bytes({1, 0, 1, 1, 0, 2, 42, 0, 0, 1});
  WriteFile(kFile, good);
  // Something in the way of the file written before the swap.
  std::filesystem::create_directories("saves/quarvend.opt.new");
  // The defaults differ from the good file in soundOn and volume, so a partly or wrongly swapped
  // file would show.
  Options = Defaults();
  EXPECT_EQ(SaveOptions(), 0);
  EXPECT_EQ(ReadWholeFile(kFile), good);
}

}  // namespace
