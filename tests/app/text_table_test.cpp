// The language text table: choosing the language, reading a language file,
// looking texts up and the fixed-width global arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/text_table.h"
#include "test_support.h"

namespace {

// The text table, pool, language flags and used-id list are globals, so SetUp empties them before
// each test. Debug capture starts after that, and a test sees only the output of its own loads.
class TextTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(TextTable, 0, sizeof TextTable);
    std::memset(LanguageFlags, 0, sizeof LanguageFlags);
    UsedTextIdCount = 0;
    ClearTextResources();
    debug.Start();
  }
  void TearDown() override { debug.Stop(); }

  // Writes the file and loads it as English whatever its name. It does not clear first, so a
  // second call in one test adds to the texts already there.
  void Load(const std::string& content, const char* name = "english.txt") {
    folder.Write(name, content);
    LoadTextResourceAs(LanguageEnglish, name);
  }

  // As a member, the folder stays current through SetUp, the test body and TearDown, so bare file
  // names resolve inside it.
  test::ScratchFolder folder;
  test::DebugCapture debug;
};

// An id is the position of the quoted text in the file, not the number in its label: SID7 comes
// second and gets id 1. The last line has no line break and must still count.
TEST_F(TextTableTest, IdsCountQuotedTextsWhateverTheLabels) {
  Load("SID0 \"A\"\nSID7 \"B\"\r\nSID3 \"C\"");
  EXPECT_EQ(TextCount, 3);
  EXPECT_STREQ(GetText(0), "A");
  EXPECT_STREQ(GetText(1), "B");
  EXPECT_STREQ(GetText(2), "C");
  EXPECT_EQ(FindTextIndex(1), 1);
  // TextTableSize is the not-found answer, one past the last valid index.
  EXPECT_EQ(FindTextIndex(3), TextTableSize);
}

TEST_F(TextTableTest, EscapesAndLineBreaksInsideQuotes) {
  Load("T0 \"x\\ty\"\n"
       "T1 \"two\nlines\"\n"
       "T2 \"a\\nb\\rc\"\n"
       "T3 \"back\\\\n\"\n"
       "T4 \"keep \\q as is\"\n");
  EXPECT_STREQ(GetText(0), "x\ty");
  EXPECT_STREQ(GetText(1), "two\nlines");
  EXPECT_STREQ(GetText(2), "a\nb\rc");
  // The file holds two backslashes and an n. The first backslash starts no known escape and stays;
  // the second joins the n to make a line feed.
  EXPECT_STREQ(GetText(3), "back\\\n");
  EXPECT_STREQ(GetText(4), "keep \\q as is");
}

// Clearing leaves the whole pool zero, also past an escape that moved the cursor back and
// when the pool filled; a smaller file loaded next shows nothing of the larger one.
TEST_F(TextTableTest, ClearingEmptiesEverythingALoadWrote) {
  auto poolIsZero = [] {
    for (std::size_t i = 0; i < sizeof TextPool; ++i)
      if (TextPool[i] != 0) return false;
    return true;
  };
  // An escape is two characters in the file but one in the text, so the write position steps back
  // and a stray byte can remain beyond the text's end. Clearing by the final position alone would
  // miss it.
  Load("T0 \"" + std::string(5000, 'a') + "\\n\"\nT1 \"tail\\t\"\n");
  EXPECT_EQ(TextCount, 2);
  ClearTextResources();
  EXPECT_TRUE(poolIsZero());
  Load("L \"" + std::string(TextPoolSize + 10, 'x') + "\"\n");
  ClearTextResources();
  EXPECT_TRUE(poolIsZero());
  Load("S \"b\"\n");
  EXPECT_STREQ(GetText(0), "b");
  // The text b fills bytes 0 and 1 with its letter and zero byte, so byte 2 would be the first to
  // show a remnant of the long text.
  EXPECT_EQ(TextPool[2], 0);
}

TEST_F(TextTableTest, UnknownIdsGiveTheEmptyString) {
  Load("A \"one\"\nB \"two\"\n");
  // Two texts are loaded, so 2 is the first id past the end; the others cover negative ids and ids
  // far beyond the loaded count.
  for (TextId id : {-1, 2, 411, 9999, 10000, 123456}) {
    EXPECT_STREQ(GetText(id), "") << id;
  }
  // Only found texts are recorded as used.
  EXPECT_EQ(UsedTextIdCount, 0);
  // A repeated lookup is recorded once, and the list keeps the order of first use: 1, then 0.
  GetText(1);
  GetText(1);
  GetText(0);
  ASSERT_EQ(UsedTextIdCount, 2);
  EXPECT_EQ(UsedTextIds[0], 1);
  EXPECT_EQ(UsedTextIds[1], 0);
}

TEST_F(TextTableTest, ResultBuffersAreSharedPerFunction) {
  Load("A \"one\"\nB \"two\"\n");
  char* first = GetText(0);
  char* second = GetText(1);
  // Both calls return the same buffer, so the pointer from the first now reads two. A caller that
  // needs a text beyond the next GetText must copy it.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "two");
  EXPECT_STREQ(GetText2(0), "one");
  EXPECT_STREQ(GetText(1), "two");
}

TEST_F(TextTableTest, MalformedFiles) {
  struct Case {
    const char* name;
    const char* content;
    std::vector<const char*> texts;
  };
  // In the first case the open quote runs on to the next quote, on the second line, giving open, a
  // line feed, B and a space. The x after it falls in the ignored rest of that line, so there is
  // no second text.
  const Case cases[] = {
      {"unterminated quote runs to the end", "A \"open\nB \"x\"\n", {"open\nB "}},
      {"rest of the line after the quote is ignored", "A \"one\" trailing words\nB \"two\"",
       {"one", "two"}},
      {"more quotes than lines are not taken", "A \"one\" \"extra\"\n", {"one"}},
      {"no quotes at all", "A B C\nD E F\n", {}},
      {"blank line is counted with the next", "A \"one\"\n\nB \"two\"\nC \"three\"\n",
       {"one", "two", "three"}},
      {"lines without labels throw the count off", "A \"one\"\n\"two\"\n\"three\"\n",
       {"one", "two"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loads append, so without this reset the counts of earlier cases would add up.
    std::memset(TextTable, 0, sizeof TextTable);
    ClearTextResources();
    Load(c.content);
    ASSERT_EQ(TextCount, static_cast<std::int32_t>(c.texts.size()));
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_STREQ(GetText(static_cast<TextId>(i)), c.texts[i]);
    }
  }
}

// Neither file may produce even the opening line of the load report.
TEST_F(TextTableTest, MissingOrEmptyFileLoadsNothingAndReportsNothing) {
  LoadTextResourceAs(LanguageEnglish, "absent.txt");
  folder.Write("empty.txt", "");
  LoadTextResourceAs(LanguageEnglish, "empty.txt");
  EXPECT_EQ(TextCount, 0);
  EXPECT_STREQ(GetText(0), "");
  EXPECT_EQ(debug.text.find("Loading Text Resource"), std::string::npos);
}

TEST_F(TextTableTest, LoadIsReportedWithTheFileNameAndCount) {
  folder.Write("german.txt", "A \"eins\"\nB \"zwei\"\n");
  LoadLanguageText(LanguageGerman);
  EXPECT_NE(debug.text.find("\n\nLoading Text Resource < german.txt >.\n"), std::string::npos);
  EXPECT_NE(debug.text.find("Loading Text Resource - Complete.\nResource Strings Loaded : 2\n\n"),
            std::string::npos);
  EXPECT_NE(debug.text.find("Global Text Overruns : 0\n\n"), std::string::npos);
  EXPECT_EQ(LanguageFlags[3], 1);
  EXPECT_EQ(LanguageFlags[0], 0);
}

// The first file takes id 0 and the second continues with 1 and 2, even though its labels start
// again at A.
TEST_F(TextTableTest, SecondLoadAppendsAfterTheFirst) {
  Load("A \"one\"\n");
  Load("A \"two\"\nB \"three\"\n", "more.txt");
  EXPECT_EQ(TextCount, 3);
  EXPECT_STREQ(GetText(0), "one");
  EXPECT_STREQ(GetText(2), "three");
}

TEST_F(TextTableTest, OversizedInputStaysInsideTheTable) {
  std::string big;
  // Fifty texts more than the table holds; the surplus is dropped and the last id still has its
  // own text.
  for (int i = 0; i < TextTableSize + 50; ++i) big += "L \"t" + std::to_string(i) + "\"\n";
  Load(big);
  EXPECT_EQ(TextCount, TextTableSize);
  EXPECT_STREQ(GetText(TextTableSize - 1), ("t" + std::to_string(TextTableSize - 1)).c_str());
  // The used-id list keeps its first 9999 ids.
  UsedTextIdCount = 0;
  // The count was zeroed because the lookup above had already recorded an id. Going up from 0 puts
  // each id at its own index, until the list is full one entry before the table ends.
  for (TextId id = 0; id < TextTableSize; ++id) GetText(id);
  EXPECT_EQ(UsedTextIdCount, UsedTextIdCapacity);
  EXPECT_EQ(UsedTextIds[UsedTextIdCapacity - 1], UsedTextIdCapacity - 1);

  // One text longer than the whole pool is cut at the pool's end.
  std::memset(TextTable, 0, sizeof TextTable);
  ClearTextResources();
  Load("L \"" + std::string(TextPoolSize + 10, 'x') + "\"\n");
  EXPECT_EQ(TextCount, 1);
  EXPECT_STREQ(GetText(1), "");
}

TEST_F(TextTableTest, GlobalArraysCutTextsToTheirSlotWidth) {
  std::string file;
  // Empty texts use up ids 0 to 383, so the next text gets id 384, the first one copied to the
  // global arrays.
  for (int i = 0; i < 384; ++i) file += "L \"\"\n";
  const std::string fits(31, 'a');
  const std::string tooLong(32, 'b');
  file += "L \"" + fits + "\"\nL \"" + tooLong + "\"\n";
  for (int i = 386; i <= 390; ++i) file += "L \"s" + std::to_string(i) + "\"\n";
  Load(file);
  // Drops the load report, so the searches below see only what the array copy writes.
  debug.text.clear();
  LoadGlobalTextArrays();
  EXPECT_EQ(std::string(GlobalTextArrayA[0]), fits);
  // A slot holds 31 characters and a zero byte. The 32-character text loses its last letter and
  // counts as the one overrun, while the log line quotes it in full.
  EXPECT_EQ(std::string(GlobalTextArrayA[1]), tooLong.substr(0, 31));
  EXPECT_STREQ(GlobalTextArrayB[4], "s390");
  EXPECT_EQ(GlobalTextOverruns, 1);
  EXPECT_NE(debug.text.find("SID000385 " + tooLong + " - TOO LONG.\n"), std::string::npos);
  EXPECT_EQ(debug.text.find("SID000384"), std::string::npos);

  char narrow[3][4] = {};
  CopyTextsToArray(386, &narrow[0][0], 0, 3);  // no room at all: nothing written
  EXPECT_STREQ(narrow[0], "");
}

TEST_F(TextTableTest, LanguageChoiceFromLangTxt) {
  struct Case {
    const char* name;
    const char* lang;  // null: no lang.txt
    std::vector<const char*> present;
    LanguageId expected;
  };
  // The word ends at a dot or a line feed, and must match a language name exactly. With french and
  // a carriage return the word keeps the return, matches nothing and gives English. A matching
  // word also needs its language file to be present.
  const Case cases[] = {
      {"no lang.txt", nullptr, {"french.txt"}, LanguageEnglish},
      {"file name", "french.txt", {"french.txt"}, LanguageFrench},
      {"word and dot", "french.", {"french.txt"}, LanguageFrench},
      {"word and line feed", "german\nrest", {"german.txt"}, LanguageGerman},
      {"carriage return stays in the word", "french\r\n", {"french.txt"}, LanguageEnglish},
      {"usa", "usa.txt\r\n", {"usa.txt"}, LanguageUsa},
      {"named file missing", "german.txt", {}, LanguageEnglish},
      {"case matters", "French.txt", {"french.txt"}, LanguageEnglish},
      {"unknown language", "klingon.txt", {"klingon.txt"}, LanguageEnglish},
      {"empty lang.txt", "", {"english.txt"}, LanguageEnglish},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so language files written by an earlier case cannot satisfy a
    // later one.
    test::ScratchFolder scratch;
    // Null writes no lang.txt, while an empty string writes an empty one; the two are separate
    // cases.
    if (c.lang != nullptr) scratch.Write("lang.txt", c.lang);
    for (const char* name : c.present) scratch.Write(name, "A \"x\"\n");
    EXPECT_EQ(ReadLanguageChoice(), c.expected);
  }
}

}  // namespace
