// The four name lists read at the logo screen.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "game/name_lists.h"
#include "screens_fixture.h"

namespace {

using screenstest::WriteFile;

// The four lists are globals, so each test starts from known bytes: list P all zero, the others
// filled with a letter of their own. A read that never reached a list leaves its letter standing
// in the first byte.
class NameListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all("level");
    std::memset(NameListP, 0, sizeof NameListP);
    std::memset(NameListR, 'r', sizeof NameListR);
    std::memset(NameListH, 'h', sizeof NameListH);
    std::memset(NameListJ, 'j', sizeof NameListJ);
  }
  // Removing the folder here as well keeps these names from any test that runs later in the same
  // directory.
  void TearDown() override { std::filesystem::remove_all("level"); }
};

TEST_F(NameListsTest, NamesAreCutToTheirWidthAndEmptyLinesSkipped) {
  // Line ends come as CR LF, as a bare LF and as LF before CR, with empty lines between. None of
  // them may yield a name, so exactly three remain.
  WriteFile("level\\pNames.txt", "Abcdefghijkl\r\n\r\n\nBo\n\rCy");
  WriteFile("level\\rNames.txt", "\r\nRanger\r\n");
  WriteFile("level\\hNames.txt", "Hal\r\n");
  WriteFile("level\\jNames.txt", std::string(60, 'J') + "\r\n");
  ASSERT_EQ(LoadNameLists(), 1);
  EXPECT_EQ(NameCountP, 3);
  EXPECT_STREQ(NameListP[0], "Abcdefghi");  // width 10: nine characters and the zero
  EXPECT_STREQ(NameListP[1], "Bo");
  EXPECT_STREQ(NameListP[2], "Cy");  // the last name counts without a line end
  EXPECT_STREQ(NameListP[3], "");
  EXPECT_EQ(NameCountR, 1);
  EXPECT_STREQ(NameListR[0], "Ranger");
  EXPECT_STREQ(NameListH[0], "Hal");
  EXPECT_EQ(std::string(NameListJ[0]), std::string(39, 'J'));
}

// A list of width w keeps names of up to w - 1 characters whole and cuts longer ones there.
TEST_F(NameListsTest, NamesAtTheWidthOfTheirList) {
  WriteFile("level\\pNames.txt", "12345678\r\n123456789\r\n1234567890\r\n");
  WriteFile("level\\rNames.txt", "R\r\n");
  WriteFile("level\\hNames.txt", "H\r\n");
  // The same edge for the widest list: 39 characters fit whole, and the fortieth gives way to the
  // closing zero.
  WriteFile("level\\jNames.txt", std::string(39, 'a') + "\r\n" + std::string(40, 'b') + "\r\n");
  ASSERT_EQ(LoadNameLists(), 1);
  EXPECT_STREQ(NameListP[0], "12345678");
  EXPECT_STREQ(NameListP[1], "123456789");
  EXPECT_STREQ(NameListP[2], "123456789");
  EXPECT_STREQ(NameListJ[0], std::string(39, 'a').c_str());
  EXPECT_STREQ(NameListJ[1], std::string(39, 'b').c_str());
}

TEST_F(NameListsTest, MissingListStopsTheReadAndLeavesTheRestAlone) {
  WriteFile("level\\pNames.txt", "Ace\r\nVega\r\n");
  // The hNames file exists, but the missing rNames comes before it in the read. The fill letter h
  // surviving below, where a read would leave a capital H, shows that the read stopped there.
  WriteFile("level\\hNames.txt", "Hal\r\n");
  EXPECT_EQ(LoadNameLists(), 0);
  EXPECT_STREQ(NameListP[1], "Vega");
  EXPECT_EQ(NameListR[0][0], 'r');
  EXPECT_EQ(NameListH[0][0], 'h');
  EXPECT_EQ(NameListJ[0][0], 'j');
}

TEST_F(NameListsTest, AFullListStopsTakingNames) {
  std::string many;
  // Twenty names more than fit, numbered from N0, so the last one kept is N99.
  for (int i = 0; i < NameListCapacity + 20; ++i) many += "N" + std::to_string(i) + "\r\n";
  // One row beyond the capacity handed to SplitNames holds a marker, which a write past the end
  // would destroy.
  char slots[NameListCapacity + 1][NameWidthP] = {};
  std::strcpy(slots[NameListCapacity], "guard");
  EXPECT_EQ(SplitNames(many.data(), static_cast<std::uint32_t>(many.size()), &slots[0][0],
                       NameWidthP, NameListCapacity),
            NameListCapacity);
  EXPECT_STREQ(slots[NameListCapacity - 1], "N99");
  EXPECT_STREQ(slots[NameListCapacity], "guard");
}

TEST_F(NameListsTest, TheGameListsAllRead) {
  for (const char* f : {"level\\pNames.txt", "level\\rNames.txt", "level\\hNames.txt",
                        "level\\jNames.txt"})
    screenstest::CopyFromGame(f);
  ASSERT_EQ(LoadNameLists(), 1);
  EXPECT_GT(NameCountP, 0);
  EXPECT_GT(NameCountJ, 0);
}

}  // namespace
