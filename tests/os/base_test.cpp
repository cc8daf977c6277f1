// Files, clocks, debug output, random numbers, message boxes and the driver environment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/native.h"
#include "platform/os/os.h"

namespace fs = std::filesystem;

namespace {

// Makes missing parent folders and replaces an existing file; binary mode keeps the bytes as
// given.
void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Gives each case a small tree on disk and makes it the working folder, so that the tests can use
// relative names as a game would.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CTest runs the cases of this suite at the same time in one folder: one fixture each.
    root = fs::current_path() /
           (std::string("files_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left its folder behind.
    fs::remove_all(root);
    WriteFile(root / "textures" / "lander.tga", "TGA!");
    WriteFile(root / "empty.txt", "");
    fs::create_directories(root / "adir");
    previous = fs::current_path();
    fs::current_path(root);
  }
  void TearDown() override {
    // Step out before deleting: otherwise the process would be left in a removed folder, and the
    // next current_path() would fail.
    fs::current_path(previous);
    fs::remove_all(root);
  }
  fs::path root, previous;
};

std::string ReadAll(const char* name) {
  os::File* f = os::OpenForRead(name);
  if (f == nullptr) return "<none>";
  std::string s(static_cast<std::size_t>(os::FileSize(f)), '\0');
  s.resize(os::ReadBytes(f, s.data(), static_cast<std::uint32_t>(s.size())));
  os::Close(f);
  return s;
}

}  // namespace

TEST_F(FilesTest, BackslashNamesMatchEachComponentWithoutCase) {
  // The result uses the spelling found on disk, not the one asked for.
  EXPECT_EQ(os::ToHostPath("TEXTURES\\Lander.TGA"), "textures/lander.tga");
  EXPECT_EQ(ReadAll("TEXTURES\\Lander.TGA"), "TGA!");
  EXPECT_EQ(ReadAll("textures\\lander.tga"), "TGA!");
  EXPECT_TRUE(os::FileExists("Textures\\LANDER.tga"));
  // A missing component keeps the rest as written, so new files can be created.
  EXPECT_EQ(os::ToHostPath("Saves\\quarvend.opt"), "Saves/quarvend.opt");
}

TEST_F(FilesTest, OnlyRegularFilesOpen) {
  EXPECT_EQ(os::OpenForRead("missing.txt"), nullptr);
  EXPECT_EQ(os::OpenForRead("adir"), nullptr);
  EXPECT_FALSE(os::FileExists("adir"));
  EXPECT_TRUE(os::DirectoryExists("ADIR"));
  EXPECT_EQ(os::OpenForRead(nullptr), nullptr);
  // An empty file still opens; only the missing file, the folder and the null name are refused.
  EXPECT_EQ(ReadAll("empty.txt"), "");
  EXPECT_LT(os::FileSize(nullptr), 0);
  EXPECT_EQ(os::ReadBytes(nullptr, nullptr, 4), 0u);
  EXPECT_FALSE(os::Close(nullptr));
}

TEST_F(FilesTest, WriteThenReadBack) {
  ASSERT_TRUE(os::CreateDirectory("saves"));
  EXPECT_TRUE(os::CreateDirectory("SAVES"));  // already there
  os::File* f = os::OpenForWrite("saves\\out.bin");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(os::WriteBytes(f, "abc", 3), 3u);
  EXPECT_TRUE(os::Close(f));
  // The file is found again under a different case for both the folder and the name.
  EXPECT_EQ(ReadAll("Saves\\OUT.BIN"), "abc");
  std::int64_t when = 0;
  EXPECT_TRUE(os::FileModifiedTime("saves\\out.bin", &when));
  EXPECT_GT(when, 0);
  EXPECT_FALSE(os::ExecutablePath().empty());
}

TEST(MemBlock, LockGivesTheSameZeroedBytes) {
  os::MemBlock* b = os::AllocZeroed(16);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(os::BlockSize(b), 16u);
  char* p = os::Lock(b);
  EXPECT_EQ(p, os::Lock(b));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  os::Unlock(b);
  os::Free(b);
}

TEST(Random, FollowsTheRuntimeFormula) {
  os::SeedRandom(1);
  // seed = seed * 214013 + 2531011, result (seed >> 16) & 0x7FFF
  std::uint32_t seed = 1;
  for (int i = 0; i < 5; ++i) {
    // Unsigned arithmetic wraps at 32 bits, which the formula depends on. From seed 1 the first
    // step gives 2745024, and 2745024 >> 16 is 41.
    seed = seed * 214013u + 2531011u;
    EXPECT_EQ(os::NextRandom(), static_cast<std::int32_t>((seed >> 16) & 0x7FFF));
  }
  // Seeding again restarts the sequence. The literal values check the generator without relying on
  // the formula above.
  os::SeedRandom(1);
  EXPECT_EQ(os::NextRandom(), 41);
  EXPECT_EQ(os::NextRandom(), 18467);
  EXPECT_EQ(os::NextRandom(), 6334);
}

TEST(Clock, CounterAdvancesAndMillisecondsFollow) {
  std::int64_t f = 0;
  ASSERT_TRUE(os::CounterFrequency(&f));
  EXPECT_EQ(f, 1000000000);
  const std::int64_t a = os::CounterNow();
  const std::uint32_t ma = os::MillisecondsNow();
  os::SleepMilliseconds(20);
  // The counter runs at 1000000000 per second, so 20 ms is 20 * 1000000 counts.
  EXPECT_GE(os::CounterNow() - a, 20 * 1000000);
  // The unsigned difference stays right even if the 32-bit clock wraps between the two reads. One
  // millisecond of slack is allowed.
  EXPECT_GE(os::MillisecondsNow() - ma, 19u);
}

namespace {
// The sinks and the box hook are lambdas without captures, so they hand their results back through
// these globals.
std::string g_debug;
std::string g_boxText, g_boxTitle;
}  // namespace

TEST(DebugAndBoxes, SinkCapturesAndBoxSeamReturnsAtOnce) {
  os::SetDebugSink([](const char* t) { g_debug += t; });
  os::DebugOutput("one ");
  // A null text must add nothing and not end the capture.
  os::DebugOutput(nullptr);
  os::DebugOutput("two");
  os::SetDebugSink(nullptr);
  os::DebugOutput("not captured");
  EXPECT_EQ(g_debug, "one two");

  os::SetMessageBoxHook([](const char* text, const char* title, os::MessageBoxIcon) {
    g_boxText = text;
    g_boxTitle = title;
  });
  // With the hook set the call returns without anyone to press a button.
  os::ShowMessageBox("Failed.\n\nThis sample will now exit.", "Caption", os::MessageBoxError);
  os::SetMessageBoxHook(nullptr);
  EXPECT_EQ(g_boxText, "Failed.\n\nThis sample will now exit.");
  EXPECT_EQ(g_boxTitle, "Caption");
}

TEST(DebugAndBoxes, RepeatedLineIsWrittenOncePerSink) {
  // The tests share g_debug, so text from an earlier one must go first.
  g_debug.clear();
  os::SetDebugSink([](const char* t) { g_debug += t; });
  // Six calls offer "same" five times and "other" once. "same" stays silent even after "other"
  // came between, so comparing with the last line alone wouldn't be enough.
  for (int frame = 0; frame < 3; ++frame) {
    os::DebugOutputOnce("same\n");
    os::DebugOutputOnce(frame == 1 ? "other\n" : "same\n");
  }
  // Plain DebugOutput isn't filtered, so both copies arrive.
  os::DebugOutput("plain ");
  os::DebugOutput("plain ");
  EXPECT_EQ(g_debug, "same\nother\nplain plain ");
  // A listener that comes later hears it too.
  os::SetDebugSink([](const char* t) { g_debug += t; });
  os::DebugOutputOnce("same\n");
  os::SetDebugSink(nullptr);
  EXPECT_EQ(g_debug, "same\nother\nplain plain same\n");
}

TEST(DriverEnvironment, RasteriserThreadsDefaultToTwoAndTheUsersValueWins) {
  const char* was = std::getenv("LP_NUM_THREADS");
  // Copied because setenv and unsetenv below may invalidate the pointer; afterwards `was` only
  // tells whether the variable was set.
  const std::string saved = was ? was : "";
  struct Case {
    const char* set;  // null: unset
    const char* want;
  };
  // "0" is a real choice by the user and must not be mistaken for an unset value.
  for (const Case& c : {Case{nullptr, "2"}, Case{"0", "0"}, Case{"15", "15"}}) {
    if (c.set)
      setenv("LP_NUM_THREADS", c.set, 1);
    else
      unsetenv("LP_NUM_THREADS");
    os::LimitSoftwareRasteriserThreads();
    const char* now = std::getenv("LP_NUM_THREADS");
    ASSERT_NE(now, nullptr);
    EXPECT_STREQ(now, c.want) << (c.set ? c.set : "unset");
  }
  // Puts the variable back as it was, unset included, since the rest of the process shares the
  // environment.
  if (was)
    setenv("LP_NUM_THREADS", saved.c_str(), 1);
  else
    unsetenv("LP_NUM_THREADS");
}
