#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/util.h"
#include "platform/os/os.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a fresh folder under the suite's scratch directory and names files
// relative to it, as the program does.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::current_path() / (std::string("files_") + info->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    previous_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  static void Write(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  fs::path root_;
  fs::path previous_;
};

TEST_F(FilesTest, FileExistsOnlyForRegularFiles) {
  Write("dat/window.dat", "");
  Write("textures/lander.tga", "TGA");
  fs::create_directories("dat/folder.dat");
  struct Case {
    const char* name;
    std::int32_t exists;
  } cases[] = {
      {"dat\\window.dat", 1},          // empty marker file
      {"DAT\\Window.DAT", 1},
      {"TEXTURES\\Lander.TGA", 1},
      {"textures/lander.tga", 1},
      {"dat\\debug.dat", 0},
      {"dat\\folder.dat", 0},          // a directory is not a file
      {"dat", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileExists(c.name), c.exists);
  }
  EXPECT_EQ(FileExists(nullptr), 0);
}

TEST_F(FilesTest, ReadFileToMemoryAddsAZeroByte) {
  Write("lists/ten.txt", "0123456789");
  std::uint32_t size = 99;
  os::MemBlock* block = ReadFileToMemory("LISTS\\Ten.txt", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(os::BlockSize(block), 11u);
  const char* data = os::Lock(block);
  EXPECT_EQ(std::memcmp(data, "0123456789", 10), 0);
  EXPECT_EQ(data[10], '\0');
  os::Unlock(block);
  os::Free(block);

  // The size output is optional.
  block = ReadFileToMemory("lists\\ten.txt", nullptr);
  ASSERT_NE(block, nullptr);
  os::Free(block);
}

TEST_F(FilesTest, ReadFileToMemoryRefusesWhatIsNoFileOrEmpty) {
  Write("empty.txt", "");
  fs::create_directories("folder");
  for (const char* name : {"empty.txt", "missing.txt", "folder", "nowhere\\missing.txt"}) {
    SCOPED_TRACE(name);
    std::uint32_t size = 77;
    EXPECT_EQ(ReadFileToMemory(name, &size), nullptr);
    EXPECT_EQ(size, 77u) << "the size output is written only on success";
  }
  EXPECT_EQ(ReadFileToMemory(nullptr, nullptr), nullptr);
  // The empty file still exists.
  EXPECT_EQ(FileExists("empty.txt"), 1);
}

TEST_F(FilesTest, ReadFileLockedLeavesItsResultInTheGlobals) {
  Write("lang.txt", "french.txt");
  ASSERT_EQ(ReadFileLocked("LANG.TXT"), 1);
  EXPECT_EQ(LockedFileSize, 10);
  ASSERT_NE(LockedFileData, nullptr);
  EXPECT_STREQ(LockedFileData, "french.txt");
  EXPECT_EQ(LockedFileData, os::Lock(LockedFileHandle));
  os::MemBlock* first = LockedFileHandle;

  // Failures keep the globals as they were.
  fs::create_directories("folder");
  EXPECT_EQ(ReadFileLocked("missing.txt"), 0);
  EXPECT_EQ(ReadFileLocked("folder"), 0);
  EXPECT_EQ(LockedFileHandle, first);
  EXPECT_EQ(LockedFileSize, 10);
  os::Unlock(first);
  os::Free(first);

  // An empty file is accepted: a block holding only the zero byte.
  Write("empty.txt", "");
  ASSERT_EQ(ReadFileLocked("empty.txt"), 1);
  EXPECT_EQ(LockedFileSize, 0);
  EXPECT_EQ(os::BlockSize(LockedFileHandle), 1u);
  EXPECT_EQ(LockedFileData[0], '\0');
  os::Unlock(LockedFileHandle);
  os::Free(LockedFileHandle);
}

// Checks the readers on a file this process may not read: 1 when all three treat it as
// missing.
int UnreadableIsMissing(const char* name) {
  const bool missing = FileExists(name) == 0 && ReadFileToMemory(name, nullptr) == nullptr &&
                       ReadFileLocked(name) == 0;
  return missing ? 1 : 0;
}

TEST_F(FilesTest, UnreadableFileCountsAsMissing) {
  Write("secret.txt", "hidden");
  ::chmod("secret.txt", 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(UnreadableIsMissing("secret.txt"), 1);
    return;
  }
  // Permissions do not stop root: look from a child that runs as an ordinary user.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    if (::access(".", X_OK) != 0) ::_exit(3);  // cannot even reach the folder
    ::_exit(UnreadableIsMissing("secret.txt") == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) >= 2) GTEST_SKIP() << "no ordinary user can reach the scratch folder";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "an unreadable file was read";
}

TEST_F(FilesTest, ResolveMediaPath) {
  Write("media/font.tga", "x");
  char out[MaxPath];

  EXPECT_EQ(ResolveMediaPath(out, "Media\\FONT.tga"), os::kOk);
  EXPECT_STREQ(out, "Media\\FONT.tga") << "the program's own name is kept";

  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(ResolveMediaPath(out, "media\\nothing.x"), os::kFail);
  EXPECT_STREQ(out, "media\\nothing.x") << "callers go on with the bare name";

  EXPECT_EQ(ResolveMediaPath(nullptr, "a"), os::kInvalidArg);
  EXPECT_EQ(ResolveMediaPath(out, nullptr), os::kInvalidArg);

  // A name longer than the path buffer is cut, not written past its end.
  char guarded[MaxPath + 8];
  std::memset(guarded, '#', sizeof guarded);
  const std::string longName(400, 'a');
  EXPECT_EQ(ResolveMediaPath(guarded, longName.c_str()), os::kFail);
  EXPECT_EQ(std::strlen(guarded), static_cast<std::size_t>(MaxPath - 1));
  EXPECT_EQ(guarded[MaxPath], '#');

  EXPECT_STREQ(GetSdkMediaFolder(), "");
}

}  // namespace
