/*
 * Pins down the small helpers the program shares: random numbers, matrices and vectors, formatting
 * of numbers, string copies, registry access, the mouse rectangle, debug output and centring. The
 * random tests seed the runtime generator and a reference written out here alike and compare them
 * draw by draw, so an extra draw on either side breaks them. Tests that change the language flag
 * or the mouse position put the old values back, and the debug tests collect output in Captured
 * through a sink.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/screens.h"
#include "app/text_table.h"
#include "app/util.h"
#include "platform/os/os.h"

namespace {

// ---- Randomness ----

// The runtime generator, written out from its formula.
struct ReferenceRandom {
  std::uint32_t seed;
  // The seed wraps at 32 bits and bits 16 to 30 of it are the answer, 0 to 32767. Seed 12345
  // becomes 2644521496, and its upper part 40352 without the top bit gives 7584.
  std::int32_t Next() {
    seed = seed * 214013u + 2531011u;
    return static_cast<std::int32_t>((seed >> 16) & 0x7FFF);
  }
};

// Each draw r is scaled to n * r / 32768, so r = 7584 with n = 10 gives 2. 65538 is the largest n
// whose product with 32767 still fits a signed 32-bit number.
TEST(RandomBelow, FollowsTheRuntimeGenerator) {
  for (std::int32_t n : {2, 3, 10, 800, 65538}) {
    SCOPED_TRACE(n);
    os::SeedRandom(12345);
    ReferenceRandom reference{12345};
    for (int i = 0; i < 200; ++i) {
      const std::int64_t r = reference.Next();
      EXPECT_EQ(RandomBelow(n), static_cast<std::int32_t>(n * r / 32768));
    }
  }
}

// A range of one or less has a single answer, 0, and must leave the generator alone. The draw
// after these calls is still the first one of seed 7.
TEST(RandomBelow, SmallRangesDrawNothing) {
  os::SeedRandom(7);
  ReferenceRandom reference{7};
  for (std::int32_t n : {1, 0, -1, -40000}) EXPECT_EQ(RandomBelow(n), 0);
  EXPECT_EQ(os::NextRandom(), reference.Next());
}

TEST(RandomBelow, TwoSplitsTheRangeInHalves) {
  // Find seeds whose first value sits on either side of 16384 and check the halves.
  int seen[2] = {0, 0};
  for (std::uint32_t i = 0; i < 64; ++i) {
    // The multiplication wraps and spreads 64 small numbers over the whole seed range.
    const std::uint32_t seed = i * 0x9E3779B9u;
    ReferenceRandom reference{seed};
    const std::int32_t r = reference.Next();
    os::SeedRandom(seed);
    EXPECT_EQ(RandomBelow(2), r >= 16384 ? 1 : 0) << "r = " << r;
    ++seen[r >= 16384];
  }
  // Both halves must have come up, or the loop would have tested only one side of the border.
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
}

TEST(RandomBelow, HugeRangesWrapAsThirtyTwoBitsAndStayInRange) {
  // Above 65538, n * r no longer fits; the product wraps and what falls outside 0..n-1
  // becomes 0.
  for (std::int32_t n : {70000, 1000000, 0x7FFFFFFF}) {
    SCOPED_TRACE(n);
    os::SeedRandom(99);
    ReferenceRandom reference{99};
    for (int i = 0; i < 300; ++i) {
      const std::uint32_t r = static_cast<std::uint32_t>(reference.Next());
      // Multiplies as unsigned, where wrapping is defined, and then reads the result as signed.
      // For n = 70000 and r = 32767 that is -2001277296, and divided by 32768 it is -61074, so the
      // answer becomes 0.
      const std::int32_t wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) * r);
      std::int32_t want = wrapped / 32768;
      if (want < 0 || want >= n) want = 0;
      const std::int32_t got = RandomBelow(n);
      EXPECT_EQ(got, want);
      EXPECT_GE(got, 0);
      EXPECT_LT(got, n);
    }
  }
}

// ---- Matrices and vectors ----

constexpr float Pi = 3.14159265358979f;

gfx::Vector3 Apply(const gfx::Matrix& m, gfx::Vector3 p) {
  gfx::Vector3 out;
  EXPECT_EQ(TransformPoint(&out, &p, &m), os::kOk);
  return out;
}

// Compares with a small tolerance, as the sine and cosine of a rounded Pi / 2 are not exactly 1
// and 0.
void ExpectNear(gfx::Vector3 got, gfx::Vector3 want) {
  EXPECT_NEAR(got.x, want.x, 1e-5f);
  EXPECT_NEAR(got.y, want.y, 1e-5f);
  EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// Points are rows multiplied from the left. A quarter turn takes y to z about X, z to x about Y
// and x to y about Z. The last three checks see that the turn about Z leaves the other entries as
// in the identity.
TEST(Matrices, RotationsTurnAQuarterAsRowVectors) {
  gfx::Matrix m;
  MakeRotationX(&m, Pi / 2);
  ExpectNear(Apply(m, {0, 1, 0}), {0, 0, 1});
  MakeRotationY(&m, Pi / 2);
  ExpectNear(Apply(m, {0, 0, 1}), {1, 0, 0});
  MakeRotationZ(&m, Pi / 2);
  ExpectNear(Apply(m, {1, 0, 0}), {0, 1, 0});
  EXPECT_EQ(m._44, 1.0f);
  EXPECT_EQ(m._33, 1.0f);
  EXPECT_EQ(m._41, 0.0f);
}

TEST(Matrices, MultiplyTakesItsFactorsInReverse) {
  gfx::Matrix t, r, out;
  MakeTranslationMatrixXyz(&t, 10, 0, 0);
  MakeRotationZ(&r, Pi / 2);

  // (out, T, R) gives R x T: rotate first, then translate.
  MultiplyMatrices(&out, &t, &r);
  // (1, 0, 0) turns to (0, 1, 0) and is then moved by 10. In the other order it first moves to
  // (11, 0, 0) and then turns to (0, 11, 0).
  ExpectNear(Apply(out, {1, 0, 0}), {10, 1, 0});
  // The other order translates first.
  MultiplyMatrices(&out, &r, &t);
  ExpectNear(Apply(out, {1, 0, 0}), {0, 11, 0});

  // The output may be either factor.
  gfx::Matrix a = t;
  // The function returns its output pointer. The product must be complete before anything is
  // stored, or entries already replaced would be read as factors.
  EXPECT_EQ(MultiplyMatrices(&a, &a, &r), &a);
  ExpectNear(Apply(a, {1, 0, 0}), {10, 1, 0});
  gfx::Matrix b = r;
  MultiplyMatrices(&b, &t, &b);
  ExpectNear(Apply(b, {1, 0, 0}), {10, 1, 0});
}

TEST(Matrices, MultiplyIsTheFullProduct) {
  gfx::Matrix a, b, out;
  for (int i = 0; i < 16; ++i) {
    // Small whole numbers keep the float sums exact, so the results can be compared with
    // EXPECT_EQ.
    a.m[i / 4][i % 4] = static_cast<float>(i + 1);
    b.m[i / 4][i % 4] = static_cast<float>((i * 7) % 5 - 2);
  }
  MultiplyMatrices(&out, &a, &b);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float sum = 0;
      // Rows of b times columns of a: the second factor stands on the left.
      for (int k = 0; k < 4; ++k) sum += b.m[row][k] * a.m[k][col];
      EXPECT_EQ(out.m[row][col], sum) << row << "," << col;
    }
}

TEST(Matrices, TranslationFromAVector) {
  gfx::Matrix m;
  const gfx::Vector3 v{1.5f, -2, 3};
  MakeTranslationMatrix(&m, &v);
  ExpectNear(Apply(m, {1, 1, 1}), {2.5f, -1, 4});
  EXPECT_EQ(m._11, 1.0f);
  // The offsets belong in the fourth row. One in the fourth column would change w instead of
  // moving the point.
  EXPECT_EQ(m._14, 0.0f);
}

TEST(Matrices, TransformPointDividesByW) {
  gfx::Matrix m;
  MakeTranslationMatrixXyz(&m, 2, 4, 6);
  // The moved point (4, 4, 6) comes out with w = 2 and is divided to (2, 2, 3).
  m._44 = 2.0f;
  gfx::Vector3 p{2, 0, 0};
  EXPECT_EQ(TransformPoint(&p, &p, &m), os::kOk);  // in place
  ExpectNear(p, {2, 2, 3});

  // A fourth column of zeros gives w = 0: refused, out untouched.
  m._14 = m._24 = m._34 = m._44 = 0.0f;
  gfx::Vector3 out{7, 8, 9};
  const gfx::Vector3 q{1, 2, 3};
  EXPECT_EQ(TransformPoint(&out, &q, &m), os::kInvalidArg);
  EXPECT_EQ(out.x, 7.0f);
  EXPECT_EQ(out.y, 8.0f);
  EXPECT_EQ(out.z, 9.0f);
}

TEST(Vectors, LengthNormaliseDistance) {
  const gfx::Vector3 v{3, 0, 4};
  EXPECT_FLOAT_EQ(ComputeVectorLength(&v), 5.0f);
  gfx::Vector3 n;
  EXPECT_EQ(NormalizeVector(&n, &v), &n);
  ExpectNear(n, {0.6f, 0, 0.8f});
  EXPECT_FLOAT_EQ(ComputePointDistance({1, 1, 1}, {4, 5, 1}), 5.0f);

  // A zero vector stays zero instead of becoming NaN.
  const gfx::Vector3 zero{};
  NormalizeVector(&n, &zero);
  EXPECT_EQ(n.x, 0.0f);
  EXPECT_EQ(n.y, 0.0f);
  EXPECT_EQ(n.z, 0.0f);
  // 1.0009 still counts as equal to 1 and 1.002 does not, so the tolerance lies between these two
  // differences.
  EXPECT_TRUE(IsNearlyEqual(1.0f, 1.0009f));
  EXPECT_FALSE(IsNearlyEqual(1.0f, 1.002f));
}

// ---- Number formatting ----

TEST(Formatters, DigitGroupsSignsAndCurrency) {
  // The formatters treat a minus sign differently: FormatMoney puts it before the dollar sign,
  // FormatDollars behind it, and FormatThousands drops it. The smallest 32-bit number is in the
  // table because its positive value does not fit the type; it is written as a difference for the
  // same reason.
  struct Case {
    std::int32_t value;
    const char* money;
    const char* french;
    const char* dollars;
    const char* thousands;
  } cases[] = {
      {1234567, "$1,234,567", "1 234 567 $", "$1,234,567", "1,234,567"},
      {-1234567, "-$1,234,567", "- 1 234 567 $", "$-1,234,567", "1,234,567"},
      {1234, "$1,234", "1 234 $", "$1,234", "1,234"},
      {12, "$12", "12 $", "$12", "12"},
      {100, "$100", "100 $", "$100", "100"},
      {-999, "-$999", "- 999 $", "$-999", "999"},
      {123456, "$123,456", "123 456 $", "$123,456", "123,456"},
      {0, "$0", "0 $", "$0", "0"},
      {-2147483647 - 1, "-$2,147,483,648", "- 2 147 483 648 $", "$-2,147,483,648",
       "2,147,483,648"},
  };
  const std::int32_t saved = LanguageFlags[LanguageFrench];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    LanguageFlags[LanguageFrench] = 0;
    EXPECT_STREQ(FormatMoney(c.value), c.money);
    // The French flag changes FormatMoney to spaces between the groups and the dollar sign at the
    // end. The other two formatters run with the flag set as well and must still use commas.
    LanguageFlags[LanguageFrench] = 1;
    EXPECT_STREQ(FormatMoney(c.value), c.french);
    EXPECT_STREQ(FormatDollars(c.value), c.dollars);
    EXPECT_STREQ(FormatThousands(c.value), c.thousands);
  }
  LanguageFlags[LanguageFrench] = saved;
}

// ---- Strings ----

TEST(Strings, AnsiToWide) {
  wchar_t wide[8];
  // A count of -1 takes the whole string with its terminator. The byte E9 is one character and
  // becomes U+00E9.
  AnsiToWide(wide, "caf\xE9", -1);
  EXPECT_EQ(std::wstring(wide), L"caf\u00E9");

  // Count 3: two characters, the terminator at index 2, nothing written beyond.
  std::wmemset(wide, L'#', 8);
  AnsiToWide(wide, "sound.wav", 3);
  EXPECT_EQ(std::wstring(wide), L"so");
  EXPECT_EQ(wide[3], L'#');
  // A short source is terminated where it ends as well.
  std::wmemset(wide, L'#', 8);
  AnsiToWide(wide, "a", 3);
  EXPECT_EQ(wide[0], L'a');
  EXPECT_EQ(wide[1], 0);
  EXPECT_EQ(wide[2], 0);

  // A null source or a count of 0 writes nothing, not even a terminator, so the fill is still
  // there after all three calls.
  std::wmemset(wide, L'#', 8);
  AnsiToWide(wide, nullptr, 3);
  AnsiToWideChecked(wide, nullptr, 3);
  AnsiToWide(wide, "abc", 0);
  EXPECT_EQ(wide[0], L'#');
  AnsiToWideChecked(wide, "ok", -1);
  EXPECT_EQ(std::wstring(wide), L"ok");
}

TEST(Strings, WideToAnsi) {
  char narrow[8];
  WideToAnsi(narrow, L"n\u00E9\u4E2D", -1);
  // The e with accent fits one byte. The last character has no one-byte form and becomes a
  // question mark.
  EXPECT_STREQ(narrow, "n\xE9?");
  std::memset(narrow, '#', sizeof narrow);
  // The count includes the terminator: 4 leaves room for three letters, and the byte at index 4
  // keeps its fill.
  WideToAnsiChecked(narrow, L"abcdef", 4);
  EXPECT_STREQ(narrow, "abc");
  EXPECT_EQ(narrow[4], '#');
}

TEST(Strings, CopyStringIsStrcpyOrStrncpy) {
  char dest[8];
  CopyString(dest, "mesh.x", -1);
  EXPECT_STREQ(dest, "mesh.x");

  // Exactly count characters: no terminator when the source is that long.
  std::memset(dest, '#', sizeof dest);
  CopyAnsiString(dest, "abcdef", 3);
  // Four characters are read by length, since the copy of three has no zero to stop at. The fourth
  // shows that nothing was written past the count.
  EXPECT_EQ(std::string(dest, 4), "abc#");
  // A shorter source is padded with zeros up to count.
  std::memset(dest, '#', sizeof dest);
  CopyString(dest, "ab", 5);
  EXPECT_EQ(std::string(dest, 6), std::string("ab\0\0\0#", 6));

  // A null on either side makes the call do nothing, so the fill stays.
  std::memset(dest, '#', sizeof dest);
  CopyString(dest, nullptr, -1);
  CopyString(nullptr, "x", -1);
  EXPECT_EQ(dest[0], '#');
}

// ---- Registry ----

TEST(Registry, ReadersGiveDefaultsAndWritersFail) {
  char text[16] = "old";
  EXPECT_EQ(ReadRegistryString(nullptr, "Name", text, sizeof text, "default"), os::kOk);
  EXPECT_STREQ(text, "default");
  char small[4];
  // The default is cut to the buffer's size with its terminator inside: four bytes hold "def".
  ReadRegistryString(nullptr, "Name", small, sizeof small, "default");
  EXPECT_STREQ(small, "def");

  std::int32_t i = 5;
  EXPECT_EQ(ReadRegistryInt(nullptr, "Int", &i, -3), os::kOk);
  EXPECT_EQ(i, -3);
  std::uint32_t d = 5;
  EXPECT_EQ(ReadRegistryDword(nullptr, "Dword", &d, 0xFEEDu), os::kOk);
  EXPECT_EQ(d, 0xFEEDu);
  const Guid fallback{0x01020304u, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  Guid g{};
  EXPECT_EQ(ReadRegistryGuid(nullptr, "Guid", &g, &fallback), os::kOk);
  EXPECT_EQ(std::memcmp(&g, &fallback, sizeof g), 0);

  // The writers report failure for all four kinds of value, so a caller must not take a setting as
  // kept.
  EXPECT_EQ(WriteRegistryString(nullptr, "Name", "x"), os::kFail);
  EXPECT_EQ(WriteRegistryInt(nullptr, "Int", 1), os::kFail);
  EXPECT_EQ(WriteRegistryDword(nullptr, "Dword", 1), os::kFail);
  EXPECT_EQ(WriteRegistryGuid(nullptr, "Guid", fallback), os::kFail);
}

// ---- Mouse rectangle ----

TEST(MouseRect, AllFourEdgesAreInside) {
  // The rectangle runs from (10, 20) to (30, 40). All four corners count as inside, and one pixel
  // beyond any edge is outside.
  struct Case {
    std::int32_t x, y;
    bool inside;
  } cases[] = {
      {10, 20, true}, {30, 40, true}, {10, 40, true}, {30, 20, true}, {20, 30, true},
      {9, 30, false}, {31, 30, false}, {20, 19, false}, {20, 41, false},
  };
  const std::int32_t savedX = MouseX, savedY = MouseY;
  for (const Case& c : cases) {
    MouseX = c.x;
    MouseY = c.y;
    EXPECT_EQ(IsMouseInRect(10, 20, 30, 40), c.inside) << c.x << "," << c.y;
  }
  MouseX = savedX;
  MouseY = savedY;
}

// ---- Debug output ----

std::string Captured;
// Appends instead of replacing, so that a message sent in several pieces and messages following
// one another can be checked as one text.
void Capture(const char* text) { Captured += text; }

class DebugOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Captured.clear();
    os::SetDebugSink(Capture);
  }
  void TearDown() override { os::SetDebugSink(nullptr); }
};

TEST_F(DebugOutputTest, MessagesEndInALineFeed) {
  WriteDebugMessage("LOAD_TGA_INTO_BUFFER : File read error.");
  WriteDebugMessageArg("Unable to load", "sound\\engine.wav");
  EXPECT_EQ(Captured,
            "LOAD_TGA_INTO_BUFFER : File read error.\nUnable to load sound\\engine.wav\n");
}

TEST_F(DebugOutputTest, ComposedTextsAreCutToTheirBuffers) {
  const std::string longName(600, 'n');
  WriteDebugMessageArg("Unable to load", longName.c_str());
  // The whole message is 255 characters and a line feed. The words and the space take 15 of them,
  // which leaves 240 letters of the name.
  ASSERT_EQ(Captured.size(), 256u);
  EXPECT_EQ(Captured.substr(0, 15), "Unable to load ");
  EXPECT_EQ(Captured.back(), '\n');

  Captured.clear();
  DebugPrintf("%s", longName.c_str());
  // DebugPrintf has room for 511 characters and adds no line feed of its own.
  EXPECT_EQ(Captured, longName.substr(0, 511));
}

// A failure code is printed in hex and followed by an empty line, while code 0 gives only place
// and text. The code is returned in both cases, so the call can stand in a return statement.
TEST_F(DebugOutputTest, TraceNamesPlaceAndCode) {
  EXPECT_EQ(DebugTraceHr("mesh.cpp", 42, static_cast<os::Result>(0x8876017Cu), "no memory"),
            static_cast<os::Result>(0x8876017Cu));
  EXPECT_EQ(Captured, "mesh.cpp(42): no memory(hr=8876017c)\n\n");
  Captured.clear();
  EXPECT_EQ(DebugTraceHr("a.cpp", 7, 0, "fine"), 0);
  EXPECT_EQ(Captured, "a.cpp(7): fine\n");
  Captured.clear();
  DebugPrintf("%d-%s", 3, "x");
  EXPECT_EQ(Captured, "3-x");
}

}  // namespace

// ---- Window and cursor centring ----

os::LResult QuietProc(os::Window* w, std::uint32_t m, os::WParam wp, os::LParam lp) {
  return os::DefaultWindowProc(w, m, wp, lp);
}

TEST(Centring, WindowOnTheDesktopAndCursorOnTheWindow) {
  os::Window* window = os::CreateMainWindow("centre", os::WS_CAPTION, 320, 240, QuietProc, 101);
  if (window == nullptr) GTEST_SKIP() << "no window on this display";
  const os::Rect desktop = os::GetDesktopRect();
  os::Rect r = os::GetWindowRect(window);
  const std::int32_t w = r.right - r.left, h = r.bottom - r.top;
  // Moves the window to the desktop's corner first, so that centring has to move it and a call
  // that does nothing would be noticed.
  os::PlaceWindow(window, os::Rect{desktop.left, desktop.top, desktop.left + w, desktop.top + h},
                  false);

  CentreWindow(window, nullptr);
  r = os::GetWindowRect(window);
  // Half of the free space goes to the left: a window 326 wide on a desktop of 1920 starts at 797.
  // The division drops a remainder, so the test repeats the same integer formula.
  EXPECT_EQ(r.left, desktop.left + ((desktop.right - desktop.left) - w) / 2);
  EXPECT_EQ(r.top, desktop.top + ((desktop.bottom - desktop.top) - h) / 2);
  EXPECT_EQ(r.right - r.left, w) << "the size is kept";
  EXPECT_EQ(r.bottom - r.top, h);

  // Centring on itself changes nothing.
  CentreWindow(window, window);
  const os::Rect again = os::GetWindowRect(window);
  EXPECT_EQ(again.left, r.left);
  EXPECT_EQ(again.top, r.top);

  // The position is checked only when CentreCursor reports that it could place the cursor.
  if (CentreCursor(window)) {
    const os::Point p = os::GetCursorPos();
    EXPECT_EQ(p.x, r.left + w / 2);
    EXPECT_EQ(p.y, r.top + h / 2);
  }
  os::DestroyWindow(window);
}
