// Runs the generator into a scratch folder and reads every file back with the game's readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/text_table.h"
#include "art.h"
#include "fonts.h"
#include "media/mesh_object.h"
#include "media/picture_loaders.h"
#include "media/text_mesh_reader.h"
#include "platform/gfxx/vs_assembler.h"
#include "platform/gfxx/xfile.h"
#include "platform/jpeg/jpeg.h"
#include "platform/music/midi_reader.h"
#include "music/sound_fixtures.h"
#include "platform/music/music.h"
#include "platform/music/wav_reader.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Runs the generator through the shell and returns the folder name. The old folder is removed
// first, so a file left by an earlier run cannot stand in for one the generator no longer writes.
// A non-zero exit is a non-fatal failure: the name still comes back and later reads find files
// missing.
std::string Generate(const std::string& folder, const std::string& preview = "") {
  fs::remove_all(folder);
  std::string cmd = std::string(CONTENTGEN_EXE) + " --out " + folder + " --content " +
                    QUARVEND_SOURCE_DIR "/content --fonts " DEJAVU_DIR;
  if (!preview.empty()) cmd += " --preview " + preview;
  cmd += " > /dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return folder;
}

// Each test process writes its own folders (CTest may run several at once) and removes them.
std::string Scratch(const char* tag) {
  // The path is absolute because LoadWithGame changes the current folder for a while, and
  // RunFolder's name has to stay valid whatever the current folder is.
  return fs::absolute(std::string(tag) + "_" + std::to_string(::getpid())).string();
}

// Holds the paths to delete when the process ends. A path is added before it is written, so a
// failed run leaves nothing behind either.
struct Cleanup {
  std::vector<std::string> folders;
  ~Cleanup() {
    std::error_code ec;
    // The overload with an error code does not throw for a file system error, which matters in a
    // destructor. It removes plain files as well as folders, so the preview sheet can be in the
    // list too.
    for (const std::string& f : folders) fs::remove_all(f, ec);
  }
};
// A function-local static: built at the first call and destroyed at normal process exit, after the
// tests have run.
Cleanup& Folders() {
  static Cleanup c;
  return c;
}

// Runs the generator once per process, at first use; later calls return the same folder. Tests
// share its files and must therefore only read them.
const std::string& RunFolder() {
  static const std::string folder = [] {
    Folders().folders.push_back(Scratch("run_a"));
    return Generate(Folders().folders.back());
  }();
  return folder;
}

// Turns a name as the game writes it into a host path: "textures\\hq.tga" becomes the run folder
// followed by "/textures/hq.tga".
std::string HostPath(const std::string& name) {
  std::string p = RunFolder() + "/";
  for (char c : name) p += c == '\\' ? '/' : c;
  return p;
}

// A missing or unreadable file gives an empty vector and no failure of its own, so callers rely on
// the reader that follows, or on a check for empty.
Bytes Read(const std::string& name) {
  std::ifstream in(HostPath(name), std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// ------------------------------------------------------------------ pictures

enum Kind { Sprite, Opaque, Jpeg };
// What one generated picture must be. Sprite and Opaque pictures are read as 32-bit TGA and differ
// in the alpha they must have; Jpeg pictures have three channels and no alpha check.
struct Picture {
  const char* name;
  int w, h;
  Kind kind;
  bool powerOfTwo;
};

const Picture kPictures[] = {
    {"interface\\Font1E.tga", 1024, 256, Sprite, true},
    {"interface\\Font1F.tga", 512, 256, Sprite, true},
    {"interface\\Font1G.tga", 512, 256, Sprite, true},
    {"interface\\cursor.tga", 32, 32, Sprite, true},
    {"interface\\cursor2.tga", 32, 32, Sprite, true},
    {"interface\\conf.tga", 512, 256, Sprite, true},
    {"interface\\controls.tga", 256, 256, Sprite, true},
    {"interface\\plain.jpg", 800, 600, Jpeg, false},
    {"interface\\loading.jpg", 800, 600, Jpeg, false},
    {"interface\\title.jpg", 800, 600, Jpeg, false},
    {"interface\\logo.jpg", 213, 110, Jpeg, false},
    {"textures\\blocktex.jpg", 512, 512, Jpeg, true},
    {"textures\\star1.tga", 8, 8, Sprite, false},
    {"textures\\star2.tga", 8, 8, Sprite, false},
    {"textures\\star3.tga", 8, 8, Sprite, false},
    {"textures\\land.tga", 480, 32, Sprite, false},
    {"textures\\earth.tga", 96, 99, Sprite, false},
    {"textures\\many1.tga", 16, 16, Sprite, false},
    {"textures\\many2.tga", 16, 16, Sprite, false},
    {"textures\\many3.tga", 16, 16, Sprite, false},
    {"textures\\lburner.tga", 12, 14, Sprite, false},
    {"textures\\bburner.tga", 32, 32, Sprite, false},
    {"textures\\rburner.tga", 12, 14, Sprite, false},
    {"textures\\platform.tga", 60, 16, Sprite, false},
    {"textures\\station.tga", 103, 42, Sprite, false},
    {"textures\\lander.tga", 32, 32, Sprite, false},
    {"textures\\lander1.tga", 32, 32, Sprite, false},
    {"textures\\lander2.tga", 32, 32, Sprite, false},
    {"textures\\lander3.tga", 32, 32, Sprite, false},
    {"textures\\lander4.tga", 32, 32, Sprite, false},
    {"textures\\lander5.tga", 32, 32, Sprite, false},
    {"textures\\lander6.tga", 32, 32, Sprite, false},
    {"textures\\clander1.tga", 32, 32, Sprite, false},
    {"textures\\clander2.tga", 32, 32, Sprite, false},
    {"textures\\clander3.tga", 32, 32, Sprite, false},
    {"textures\\clander4.tga", 32, 32, Sprite, false},
    {"textures\\clander5.tga", 32, 32, Sprite, false},
    {"textures\\clander6.tga", 32, 32, Sprite, false},
    {"textures\\clander7.tga", 32, 32, Sprite, false},
    {"textures\\clander8.tga", 32, 32, Sprite, false},
    {"textures\\aster1.tga", 40, 40, Sprite, false},
    {"textures\\aster2.tga", 40, 40, Sprite, false},
    {"textures\\aster3.tga", 40, 40, Sprite, false},
    {"textures\\aster4.tga", 40, 40, Sprite, false},
    {"textures\\aster5.tga", 40, 40, Sprite, false},
    {"textures\\black.tga", 32, 32, Opaque, true},
    {"textures\\altitude.tga", 135, 20, Sprite, false},
    {"textures\\fuel.tga", 71, 20, Sprite, false},
    {"textures\\velocity.tga", 130, 20, Sprite, false},
    {"textures\\landed.tga", 110, 20, Sprite, false},
    {"textures\\rank.tga", 80, 20, Sprite, false},
    {"textures\\rank1.tga", 250, 20, Sprite, false},
    {"textures\\rank2.tga", 140, 20, Sprite, false},
    {"textures\\rank3.tga", 155, 20, Sprite, false},
    {"textures\\rank4.tga", 207, 20, Sprite, false},
    {"textures\\rank5.tga", 185, 20, Sprite, false},
    {"textures\\rank6.tga", 170, 20, Sprite, false},
    {"textures\\rank7.tga", 177, 20, Sprite, false},
    {"textures\\success.tga", 385, 20, Sprite, false},
    {"textures\\promote.tga", 390, 20, Sprite, false},
    {"textures\\congrats.tga", 450, 20, Sprite, false},
    {"textures\\failure.tga", 375, 20, Sprite, false},
    {"textures\\nextm.tga", 314, 33, Sprite, false},
    {"textures\\docking.tga", 120, 50, Sprite, false},
    {"textures\\evac.tga", 170, 50, Sprite, false},
    {"textures\\3.tga", 113, 32, Sprite, false},
    {"textures\\2.tga", 113, 32, Sprite, false},
    {"textures\\1.tga", 113, 32, Sprite, false},
    {"textures\\go.tga", 113, 32, Sprite, false},
    {"textures\\startgme.tga", 70, 66, Sprite, false},
    {"textures\\exit.tga", 95, 49, Sprite, false},
    {"textures\\sold1.tga", 64, 64, Opaque, true},
    {"textures\\hq.tga", 64, 64, Opaque, true},
};

// Texels as the game's own TGA loader gives them (A8R8G8B8, upright).
struct Texels {
  int w = 0, h = 0;
  std::vector<std::uint32_t> argb;
  // Row-major lookup of the top byte of A8R8G8B8. The cast comes before the multiplication so that
  // the index is computed in size_t. Nothing checks the range: x and y must lie inside the
  // picture.
  std::uint8_t Alpha(int x, int y) const { return argb[static_cast<size_t>(y) * w + x] >> 24; }
};

// Texels as the game's own TGA loader decodes them.
Texels LoadTga(const std::string& name) {
  Texels t;
  Bytes file = Read(name);
  TgaHeader header{};
  // An empty buffer from a missing file should end here too: the result keeps width and height 0,
  // which callers test before they touch texels.
  if (!ReadTgaHeader(file.data(), file.size(), &header)) {
    ADD_FAILURE() << name << ": no TGA header";
    return t;
  }
  EXPECT_EQ(header.imageType, 2) << name;
  EXPECT_EQ(header.pixelDepth, 32) << name;
  EXPECT_EQ(TgaTextureFormat(header), gfx::Format::A8R8G8B8) << name;
  t.w = header.width;
  t.h = header.height;
  // The buffer is sized from the file's own header, not from the expected table, so a picture of
  // the wrong size is still decoded and then reported by the caller's size check.
  t.argb.assign(static_cast<size_t>(t.w) * t.h, 0);
  // The row pitch is in bytes: four per texel, so a 60 texel wide picture has rows of 240 bytes.
  if (!DecodeTgaPixels(file.data(), file.size(), t.argb.data(), t.w * 4, static_cast<std::uint32_t>(t.w),
                       static_cast<std::uint32_t>(t.h), gfx::Format::A8R8G8B8)) {
    ADD_FAILURE() << name << ": the game's loader refuses it";
    t.w = t.h = 0;
  }
  return t;
}

// A power of two has a single bit set, and v - 1 flips that bit and those below: 256 & 255 is 0,
// while 96 & 95 is 64. Zero would pass the bit test, hence v > 0.
bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

TEST(ContentPictures, EveryPictureHasItsSizeFormatAndAlpha) {
  for (const Picture& p : kPictures) {
    SCOPED_TRACE(p.name);
    if (p.kind == Jpeg) {
      Bytes file = Read(p.name);
      jpeg::Params params;
      // Fatal, because the parameters are needed to decode the image below.
      ASSERT_EQ(jpeg::ReadParamsFromMemory(file.data(), file.size(), &params), 0);
      EXPECT_EQ(params.width, p.w);
      EXPECT_EQ(params.height, p.h);
      EXPECT_EQ(params.channels, 3);
      // Tightly packed, three bytes per pixel without row padding: 800 x 600 needs 1,440,000
      // bytes. The size comes from the table, so the decode also fails to fit if the file were
      // larger.
      std::vector<std::uint8_t> bgr(static_cast<size_t>(p.w) * p.h * 3);
      EXPECT_EQ(jpeg::ReadImageBgrFromMemory(file.data(), file.size(), params, bgr.data(), bgr.size()), 0);
    } else {
      Texels t = LoadTga(p.name);
      ASSERT_EQ(t.w, p.w);
      ASSERT_EQ(t.h, p.h);
      int clear = 0, solid = 0;
      // Only the two ends of the alpha range are counted; the soft edge texels between them fall
      // in neither count.
      for (std::uint32_t v : t.argb) {
        clear += (v >> 24) == 0;
        solid += (v >> 24) == 255;
      }
      if (p.kind == Opaque) {
        // Every texel has to be fully solid, so one soft or clear texel fails an Opaque picture.
        EXPECT_EQ(solid, p.w * p.h);
      } else {
        EXPECT_GT(clear, 0) << "a sprite needs a transparent surround";
        EXPECT_GT(solid + clear, 0);
        EXPECT_LT(clear, p.w * p.h) << "empty picture";
      }
    }
    if (p.powerOfTwo) {
      // Tests the table's sizes, which stand for the file's because they were compared above.
      EXPECT_TRUE(PowerOfTwo(p.w) && PowerOfTwo(p.h));
    }
  }
}

// Texels the game places on screen by position: transparent (0) or drawn (1).
struct Probe {
  const char* name;
  int x0, y0, x1, y1;  // inclusive rectangle
  bool drawn;
};
// Each rectangle must be uniform: all drawn or all clear. Strips that may be mixed, such as
// rounded corners or the ragged rows of the ground, are left out between the rectangles. For
// land.tga rows 0 to 6 are clear and 11 to 31 drawn, with 7 to 10 unchecked.
const Probe kProbes[] = {
    // Slider bar and knob where the options screen takes them; nothing around them.
    {"interface\\controls.tga", 4, 134, 167, 141, true},
    {"interface\\controls.tga", 123, 230, 131, 251, true},
    {"interface\\controls.tga", 0, 143, 255, 227, false},
    {"interface\\controls.tga", 0, 0, 255, 120, false},
    // The box fills texels 0..400 x 0..231 (its corners are rounded); the rest is unused.
    {"interface\\conf.tga", 20, 20, 380, 211, true},
    {"interface\\conf.tga", 402, 0, 511, 255, false},
    {"interface\\conf.tga", 0, 233, 511, 255, false},
    // Hot spots are the top-left texel.
    {"interface\\cursor.tga", 0, 0, 0, 0, true},
    {"interface\\cursor2.tga", 1, 0, 1, 0, true},
    // Ground surface at row 9, sky above.
    {"textures\\land.tga", 0, 0, 479, 6, false},
    {"textures\\land.tga", 0, 11, 479, 31, true},
    // Pad deck at row 4.
    {"textures\\platform.tga", 0, 4, 59, 5, true},
    {"textures\\platform.tga", 10, 0, 50, 2, false},
    // Station: towers to the top row, open deck between x 22 and 76 down to row 11.
    {"textures\\station.tga", 0, 0, 21, 0, true},
    {"textures\\station.tga", 77, 0, 102, 0, true},
    {"textures\\station.tga", 22, 0, 76, 10, false},
    {"textures\\station.tga", 22, 11, 76, 12, true},
    // Feet on the bottom row.
    {"textures\\lander.tga", 2, 31, 5, 31, true},
    {"textures\\lander.tga", 26, 31, 29, 31, true},
    {"textures\\many1.tga", 6, 15, 6, 15, true},
    // The main flame starts at the top edge, under the lander.
    {"textures\\bburner.tga", 14, 0, 17, 2, true},
    {"textures\\black.tga", 0, 0, 31, 31, true},
};

TEST(ContentPictures, PlacedTexelsAreWhereTheScreensExpectThem) {
  for (const Probe& p : kProbes) {
    Texels t = LoadTga(p.name);
    ASSERT_GT(t.w, 0) << p.name;
    for (int y = p.y0; y <= p.y1; ++y)
      for (int x = p.x0; x <= p.x1; ++x) {
        // Alpha below 8 of 255 counts as clear, so a faint anti-aliased fringe does not make a
        // texel drawn. InkRows and the ink tests further down use the same limit.
        bool drawn = t.Alpha(x, y) >= 8;
        // Fatal, so a misplaced picture reports its first wrong texel instead of thousands.
        ASSERT_EQ(drawn, p.drawn) << p.name << " at " << x << "," << y;
      }
  }
}

// Both ends are included: a stem ending in "star" with 1 and 3 gives star1.tga, star2.tga and
// star3.tga.
std::vector<std::string> Numbered(const std::string& stem, int first, int last) {
  std::vector<std::string> names;
  for (int i = first; i <= last; ++i) names.push_back(stem + std::to_string(i) + ".tga");
  return names;
}

TEST(ContentPictures, LookAndFrameSeriesAreDistinct) {
  std::vector<std::string> looks = Numbered("textures\\lander", 1, 6);
  // The first look has no number in its name, so Numbered cannot produce it; it is compared with
  // the six numbered ones.
  looks.insert(looks.begin(), "textures\\lander.tga");
  const std::vector<std::vector<std::string>> series = {
      looks, Numbered("textures\\clander", 1, 8), Numbered("textures\\aster", 1, 5),
      Numbered("textures\\many", 1, 3), Numbered("textures\\star", 1, 3)};
  for (const auto& names : series) {
    // Holds the texels of the frames seen so far. Inserting an equal vector reports false, which
    // catches any repeat in the series and not just neighbours. It starts empty for each series,
    // so pictures of different series may be alike.
    std::set<std::vector<std::uint32_t>> seen;
    for (const std::string& name : names)
      EXPECT_TRUE(seen.insert(LoadTga(name).argb).second) << name << " repeats an earlier frame";
  }
}

// Rows [first, last] that carry ink (alpha 8 and more), or {h, -1} for none.
std::pair<int, int> InkRows(const Texels& t) {
  // These starting values make the first inked texel set both ends, and are returned as they are
  // when there is none.
  int first = t.h, last = -1;
  for (int y = 0; y < t.h; ++y)
    for (int x = 0; x < t.w; ++x)
      if (t.Alpha(x, y) >= 8) {
        first = std::min(first, y);
        last = std::max(last, y);
      }
  return {first, last};
}

TEST(ContentPictures, RankNamesRiseWithEachLanding) {
  // Seniority of the words a rank name may hold; unknown words rank nothing.
  const std::map<std::string, int> seniority = {{"CADET", 1},     {"JUNIOR", 2},    {"SENIOR", 3},
                                                {"LIEUTENANT", 4}, {"CAPTAIN", 5},   {"COMMANDER", 6},
                                                {"MISSION", 7},    {"ADMIRAL", 8}};
  // The rank of a text is that of its most senior known word: "SENIOR LIEUTENANT" gives the larger
  // of 3 and 4, so 4. A text without any known word gives 0.
  auto rankOf = [&](const std::string& name) {
    int best = 0;
    std::string word;
    // The added space ends the last word, which would otherwise never be looked up.
    for (char c : name + " ") {
      if (c != ' ') {
        word += c;
        continue;
      }
      if (seniority.count(word)) best = std::max(best, seniority.at(word));
      word.clear();
    }
    return best;
  };
  // Level 0 shows rank7, level 6 rank1.
  int previous = 0;
  // Each level must rank strictly above the one before. As previous starts at 0, a first name
  // without a known word fails as well.
  for (int level = 0; level <= 6; ++level) {
    const std::string picture = "rank" + std::to_string(7 - level);
    const auto it = std::find_if(cg::Captions().begin(), cg::Captions().end(),
                                 [&](const cg::CaptionPicture& c) { return picture == c.name; });
    // Fatal, since the iterator is dereferenced right after.
    ASSERT_NE(it, cg::Captions().end()) << picture;
    SCOPED_TRACE(it->text);
    EXPECT_GT(rankOf(it->text), previous) << "level " << level << " is no promotion";
    previous = rankOf(it->text);
  }
}

TEST(ContentPictures, CaptionsKeepAMarginAndThePanelsPicturesDoNotTouch) {
  for (const cg::CaptionPicture& c : cg::Captions()) {
    SCOPED_TRACE(c.name);
    const Texels t = LoadTga(std::string("textures\\") + c.name + ".tga");
    const auto [first, last] = InkRows(t);
    // The top and bottom rows must be clear. In a picture 20 rows high the ink lies within rows 1
    // to 18 and its last row is at least 6 below its first. A picture without ink gives {20, -1},
    // passes the two margin checks and fails the third with -21.
    EXPECT_GE(first, 1);
    EXPECT_LE(last, t.h - 2);
    EXPECT_GE(last - first, t.h / 3) << "the text is not shrunk to nothing";
  }
  // The panel's pictures where the game screen places them, top to bottom: each
  // picture's ink ends at least two rows above the next one's.
  const struct {
    const char* name;
    int y;
  } panel[] = {{"altitude", 174}, {"fuel", 194}, {"velocity", 214}, {"landed", 244}, {"rank", 264},
               {"rank1", 279},    {"rank2", 279}, {"rank3", 279},    {"rank4", 279}, {"rank5", 279},
               {"rank6", 279},    {"rank7", 279}};
  // Compares each picture with all those placed lower, not only the next entry, because the last
  // seven share one position and each of them must clear the pictures above.
  for (size_t i = 0; i + 1 < std::size(panel); ++i) {
    // Screen row of the last ink: the picture's place plus its own last inked row.
    const int above = panel[i].y + InkRows(LoadTga(std::string("textures\\") + panel[i].name + ".tga")).second;
    for (size_t j = i + 1; j < std::size(panel); ++j) {
      if (panel[j].y == panel[i].y) continue;  // the rank pictures take turns in one place
      SCOPED_TRACE(std::string(panel[i].name) + " over " + panel[j].name);
      const int below = panel[j].y + InkRows(LoadTga(std::string("textures\\") + panel[j].name + ".tga")).first;
      // The difference less one is the number of empty rows between the inks. If altitude's ink
      // ended at its row 18 and fuel's began at row 1, they would sit at 192 and 195 on screen,
      // leaving rows 193 and 194, which just passes.
      EXPECT_GE(below - above - 1, 2);
    }
  }
}

// Goes through all nine pairings of the three frames, since two people side by side need not be in
// the same frame.
TEST(ContentPictures, TwoPeopleNinePixelsApartReadAsTwo) {
  // The station's left tower holds people at 2 and 11 px, each in any waving frame.
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) {
      SCOPED_TRACE(std::to_string(a) + " beside " + std::to_string(b));
      const Texels left = LoadTga("textures\\many" + std::to_string(a) + ".tga");
      const Texels right = LoadTga("textures\\many" + std::to_string(b) + ".tga");
      // A column outside the picture counts as clear, because the tested screen columns reach past
      // the left picture's edge and start before the right one's.
      auto inked = [](const Texels& t, int x) {
        if (x < 0 || x >= t.w) return false;
        for (int y = 0; y < t.h; ++y)
          if (t.Alpha(x, y) >= 8) return true;
        return false;
      };
      int clear = 0;
      // The pictures are 16 wide and start at 2 and 11, so their centres are at 10 and 19. Columns
      // 10 to 18 are tried, and at least one must be free of ink from both; column 10, for
      // instance, is column 8 of the left picture and lies before the right one.
      for (int x = 2 + 8; x < 11 + 8; ++x)  // between the two pictures' centres
        if (!inked(left, x - 2) && !inked(right, x - 11)) ++clear;
      EXPECT_GE(clear, 1);
    }
}

// ------------------------------------------------------------------ fonts

TEST(ContentFonts, GlyphsStayInsideTheirCellsAndAdvances) {
  // Walks each atlas cell by cell and checks glyphs against the advances the generator itself
  // reports, then looks for ink that belongs to no cell.
  const struct {
    const char* name;
    cg::AtlasFont font;
  } atlases[] = {{"interface\\Font1E.tga", cg::AtlasFont::Large},
                 {"interface\\Font1F.tga", cg::AtlasFont::Medium},
                 {"interface\\Font1G.tga", cg::AtlasFont::Small}};
  for (const auto& a : atlases) {
    SCOPED_TRACE(a.name);
    Texels t = LoadTga(a.name);
    cg::AtlasLayout L = cg::LayoutOf(a.font);
    ASSERT_EQ(t.w, L.width);
    ASSERT_EQ(t.h, L.height);
    std::set<int> alphas;
    // Marks the texels that lie in some cell, so the last loop can find ink in the unused strips
    // at the right and bottom.
    std::vector<bool> owned(t.argb.size(), false);
    for (int code = 0; code <= 255; ++code) {
      // Cells run 20 to a row from code 0: code 65 is in column 5 of row 3.
      int cx = (code % 20) * L.cellW, cy = (code / 20) * L.cellH;
      // The atlas may be too short for all 256 codes; those whose row starts below it have no cell
      // to check.
      if (cy >= L.height) continue;
      int advance = cg::Advance(a.font, static_cast<unsigned char>(code));
      int ink = 0;
      // Rows are clamped because the last row of cells may be cut off by the picture's edge.
      // Columns are not: 20 cell widths have to fit the atlas width.
      for (int y = cy; y < std::min(cy + L.cellH, L.height); ++y)
        for (int x = cx; x < cx + L.cellW; ++x) {
          owned[static_cast<size_t>(y) * t.w + x] = true;
          std::uint32_t v = t.argb[static_cast<size_t>(y) * t.w + x];
          std::uint8_t alpha = v >> 24;
          alphas.insert(alpha);
          if (!alpha) continue;
          ++ink;
          EXPECT_EQ(v & 0xFFFFFF, 0xFFFFFFu) << "glyph texels are white";
          // Ink may reach the column numbered like the advance but not go beyond it: with an
          // advance of 10, columns 0 to 10 are allowed.
          EXPECT_LE(x - cx, advance) << "code " << code << " inks past its advance";
        }
      // Three groups: codes up to 32 and above 168 must be empty, 33 to 126 must have ink, and 127
      // to 168 may have either.
      bool drawable = code > 32 && code <= 168;
      if (!drawable) {
        EXPECT_EQ(ink, 0) << "code " << code << " must stay empty";
      } else if (code < 127) {
        EXPECT_GT(ink, 0) << "code " << code << " has no glyph";
      }
    }
    // Runs after all cells have been marked, since a texel is stray only if no cell covers it.
    for (size_t i = 0; i < owned.size(); ++i)
      if (!owned[i]) {
        ASSERT_EQ(t.argb[i] >> 24, 0u) << "ink outside every cell";
      }
    EXPECT_TRUE(alphas.count(0) && alphas.count(255));
    // More than 100 different alpha values can come only from graded edges; a plain on-off glyph
    // would give two.
    EXPECT_GT(alphas.size(), 100u) << "glyph edges are anti-aliased";
  }
}

TEST(ContentFonts, NarrowOneStandsAsTallAsTheOtherDigitsWithinItsAdvance) {
  const cg::AtlasLayout L = cg::LayoutOf(cg::AtlasFont::Medium);
  const Texels t = LoadTga("interface\\Font1F.tga");
  struct Ink {
    // The starting values lie outside the cell, so the first inked texel replaces them and a cell
    // without ink stays recognisable.
    int top = 99, bottom = -1, right = -1, widest = 0;
  };
  auto ink = [&](unsigned char code) {
    Ink k;
    const int cx = (code % 20) * L.cellW, cy = (code / 20) * L.cellH;
    for (int y = 0; y < L.cellH; ++y) {
      int solid = 0;
      for (int x = 0; x < L.cellW; ++x) {
        if (t.Alpha(cx + x, cy + y) >= 8) {
          k.top = std::min(k.top, y);
          k.bottom = std::max(k.bottom, y);
          k.right = std::max(k.right, x);
        }
        // Much stricter than the ink limit: only strong texels count toward the stem, so a blurred
        // thin line cannot pass as a wide one.
        if (t.Alpha(cx + x, cy + y) >= 160) ++solid;
      }
      // Only this single row is measured. The foot or flag of a 1 is wider than its stem and would
      // hide a thin one.
      if (y == L.baseline - 6) k.widest = solid;  // the stem, half way up
    }
    return k;
  };
  const Ink one = ink('1'), zero = ink('0');
  EXPECT_NEAR(one.top, zero.top, 1);  // the round 0 overshoots by a row
  EXPECT_NEAR(one.bottom, zero.bottom, 1);
  // Columns count from 0, so the advance's last column is advance - 1; ink up to advance - 2
  // leaves it empty and keeps the next character apart.
  EXPECT_LE(one.right, cg::Advance(cg::AtlasFont::Medium, '1') - 2) << "its advance's last column stays clear";
  EXPECT_GE(one.widest, 2) << "a stem as strong as the other digits'";
}

// ------------------------------------------------------------------ texts

// The texts of one language file as the game's text table loads them (ids 0 .. count-1).
std::vector<std::string> LoadWithGame(const char* file) {
  // The parser gets a bare file name, so the run folder is made current for the load and the
  // former one restored afterwards.
  fs::path previous = fs::current_path();
  fs::current_path(RunFolder());
  // The text table is global; without this, texts of the language loaded before could fill ids the
  // new file lacks.
  ClearTextResources();
  ParseTextResource(file);
  std::vector<std::string> texts;
  // FindTextIndex returns TextTableSize for an unknown id, which ends the loop at the first gap. A
  // file that has ids 0 to 411 but lacks 100 would give only 100 texts, so the caller's size check
  // also proves that there are no gaps. Each text is copied, as the table is cleared for the next
  // file.
  for (TextId id = 0; FindTextIndex(id) != TextTableSize; ++id) texts.emplace_back(GetText(id));
  fs::current_path(previous);
  return texts;
}

TEST(ContentTexts, FourLanguagesCarryEveryTextTheScreensAsk) {
  const int kRequested[] = {74,  75,  280, 281, 282, 283, 284, 289, 292, 293, 404, 294, 295, 296, 297, 300, 302,
                            303, 304, 305, 306, 307, 340, 342, 343, 403, 384, 385, 386, 387, 388, 389, 390, 393,
                            394, 395, 396, 397, 398, 400, 401, 402, 405, 406, 407, 408, 409, 410, 411};
  // Widths in pixels of the fonts the screens draw them with.
  const struct {
    int id;
    cg::AtlasFont font;
    int room;
  } kRoom[] = {{281, cg::AtlasFont::Large, 270}, {283, cg::AtlasFont::Large, 170}, {284, cg::AtlasFont::Large, 130},
               {295, cg::AtlasFont::Large, 135}, {296, cg::AtlasFont::Large, 135}, {297, cg::AtlasFont::Large, 140},
               {303, cg::AtlasFont::Large, 150}, {411, cg::AtlasFont::Large, 180}, {404, cg::AtlasFont::Large, 480},
               {396, cg::AtlasFont::Medium, 680}};
  for (const char* file : {"english.txt", "usa.txt", "french.txt", "german.txt"}) {
    SCOPED_TRACE(file);
    std::vector<std::string> texts = LoadWithGame(file);
    // Fatal because the ids below index the vector directly; the highest of them is 411.
    ASSERT_EQ(texts.size(), 412u);
    for (int id : kRequested) EXPECT_FALSE(texts[id].empty()) << "text " << id;
    // The bounds match the atlas check: 32 is the blank and 168 the last code that may carry a
    // glyph.
    for (const std::string& t : texts)
      for (unsigned char c : t) EXPECT_TRUE(c >= 32 && c <= 168) << "byte " << int(c) << " in " << t;
    // The width is measured with the advances of the font named in the row, so a longer
    // translation fails here before it runs out of its place on screen.
    for (const auto& r : kRoom) EXPECT_LE(cg::TextWidth(r.font, texts[r.id]), r.room) << "text " << r.id;
    for (int id = 384; id <= 390; ++id) EXPECT_LE(texts[id].size(), 31u);
    // The progress label formats one number.
    char shown[256];
    // The text itself is the format string. One that holds "%d%%" prints "100%".
    std::snprintf(shown, sizeof shown, texts[293].c_str(), 100);
    EXPECT_NE(std::string(shown).find("100"), std::string::npos);
    // The number and the literal percent sign take one and two '%' characters, three in all. A
    // single '%' in place of the pair would give two.
    EXPECT_EQ(std::count(texts[293].begin(), texts[293].end(), '%'), 3) << "one %d and one %%";
  }
  EXPECT_EQ(Read("french.txt") == Read("english.txt"), false);
  Bytes lang = Read("lang.txt");
  // Compared byte for byte, including the carriage return and line feed at the end.
  EXPECT_EQ(std::string(lang.begin(), lang.end()), "english.txt\r\n");
}

// ------------------------------------------------------------------ lists

std::vector<std::string> AssetNames(const Bytes& file) {
  // A name ends at a carriage return; line feeds and further returns are skipped.
  std::vector<std::string> names;
  std::string cur;
  // "a\r\nb\r\n" gives "a" and "b", and an empty line adds nothing. A last name without its return
  // is not added to the result but reported after the loop.
  for (std::uint8_t c : file) {
    if (c == '\r') {
      if (!cur.empty()) names.push_back(cur);
      cur.clear();
    } else if (c != '\n') {
      cur += static_cast<char>(c);
    }
  }
  EXPECT_TRUE(cur.empty()) << "last name without its carriage return: " << cur;
  return names;
}

TEST(ContentLists, AssetListsNameEveryPoolFileAndEveryLookup) {
  std::vector<std::string> meshes = AssetNames(Read("level\\e_mesh.txt"));
  std::vector<std::string> pictures = AssetNames(Read("level\\e_tex.txt"));
  ASSERT_FALSE(meshes.empty());
  for (const std::string& m : meshes) {
    // The last letter separates the lists: a mesh name ends in x and a picture name must not, so
    // an entry put in the wrong list is found.
    EXPECT_EQ(m.back(), 'x') << m;
    EXPECT_TRUE(fs::is_regular_file(HostPath(m))) << m;
  }
  std::set<std::string> listed;
  for (const std::string& p : pictures) {
    EXPECT_NE(p.back(), 'x') << p;
    EXPECT_TRUE(fs::is_regular_file(HostPath(p))) << p;
    // Insertion reports false for a name already present, so this finds duplicates while it
    // collects the names for the lookup below.
    EXPECT_TRUE(listed.insert(p).second) << p << " listed twice";
  }
  // Every picture the game screen shows or looks up by name.
  std::vector<std::string> wanted = {"textures\\star1.tga", "textures\\star2.tga", "textures\\star3.tga",
                                     "textures\\land.tga", "textures\\earth.tga", "textures\\lburner.tga",
                                     "textures\\bburner.tga", "textures\\rburner.tga", "textures\\platform.tga",
                                     "textures\\station.tga", "textures\\lander.tga", "textures\\black.tga",
                                     "textures\\altitude.tga", "textures\\fuel.tga", "textures\\velocity.tga",
                                     "textures\\landed.tga", "textures\\rank.tga", "textures\\success.tga",
                                     "textures\\promote.tga", "textures\\congrats.tga", "textures\\failure.tga",
                                     "textures\\nextm.tga", "textures\\docking.tga", "textures\\evac.tga",
                                     "textures\\3.tga", "textures\\2.tga", "textures\\1.tga", "textures\\go.tga",
                                     "textures\\startgme.tga", "textures\\exit.tga", "interface\\logo.jpg"};
  // The numbered series are added by loop; lander.tga and rank.tga, which carry no number, are in
  // the fixed list above.
  for (int i = 1; i <= 3; ++i) wanted.push_back("textures\\many" + std::to_string(i) + ".tga");
  for (int i = 1; i <= 6; ++i) wanted.push_back("textures\\lander" + std::to_string(i) + ".tga");
  for (int i = 1; i <= 7; ++i) wanted.push_back("textures\\rank" + std::to_string(i) + ".tga");
  for (int i = 1; i <= 8; ++i) wanted.push_back("textures\\clander" + std::to_string(i) + ".tga");
  for (int i = 1; i <= 5; ++i) wanted.push_back("textures\\aster" + std::to_string(i) + ".tga");
  for (const std::string& w : wanted) EXPECT_TRUE(listed.count(w)) << w << " is not in e_tex.txt";
}

TEST(ContentLists, NameListsFitTheirSlots) {
  const struct {
    const char* file;
    size_t width;
  } lists[] = {{"level\\pNames.txt", 10}, {"level\\rNames.txt", 20}, {"level\\hNames.txt", 18}, {"level\\jNames.txt", 40}};
  for (const auto& l : lists) {
    std::vector<std::string> names = AssetNames(Read(l.file));
    EXPECT_GE(names.size(), 4u) << l.file;
    // Strictly less, so a width of 10 admits names of up to 9 characters and leaves one byte for a
    // closing zero.
    for (const std::string& n : names) EXPECT_LT(n.size(), l.width) << l.file << ": " << n;
  }
}

// ------------------------------------------------------------------ meshes

struct MeshExpect {
  const char* name;
  int vertices, triangles;
  float extent;  // half size of the box around the origin, 0 = not checked
};
const MeshExpect kMeshes[] = {{"xdata\\bvendra.x", 24, 12, 50},
                              {"xdata\\bscoria.x", 24, 12, 50},
                              {"xdata\\dummy.x", 4, 2, 0.5f},
                              {"xdata\\sold1.x", 96, 48, 0},
                              {"xdata\\hq.x", 72, 36, 0}};

// Reads each mesh twice, with the platform's document parser and with the program's keyword
// reader, because a file can satisfy one and not the other. The material is checked through the
// first, geometry, winding and texture coordinates through the second.
TEST(ContentMeshes, BothReadersAcceptEveryMeshWithOneWhiteMaterial) {
  for (const MeshExpect& e : kMeshes) {
    SCOPED_TRACE(e.name);
    Bytes file = Read(e.name);
    ASSERT_FALSE(file.empty());
    // Platform document: one mesh with exactly one white material.
    std::unique_ptr<gfxx::XFileDocument> doc;
    ASSERT_EQ(gfxx::XFileDocument::Parse(file.data(), file.size(), &doc), os::kOk);
    const gfxx::XDataObject* mesh = nullptr;
    for (const gfxx::XDataObject* o : doc->TopLevel())
      if (o->type == gfxx::XTemplate::Mesh) mesh = o;
    ASSERT_NE(mesh, nullptr);
    int materialLists = 0;
    for (const gfxx::XChild& c : mesh->children) {
      // A child may carry no object, so the pointer is tested before its type is read.
      if (!c.object || c.object->type != gfxx::XTemplate::MeshMaterialList) continue;
      ++materialLists;
      ASSERT_EQ(c.object->children.size(), 1u);
      const gfxx::XDataObject* material = c.object->children[0].object;
      ASSERT_NE(material, nullptr);
      float rgba[4];
      ASSERT_TRUE(material->GetFloats(rgba, 4));
      // With components of at most 1, the sum reaches 4 only when red, green, blue and alpha are
      // all 1. These values are exact in a float, so plain equality works.
      EXPECT_EQ(rgba[0] + rgba[1] + rgba[2] + rgba[3], 4.0f);
    }
    EXPECT_EQ(materialLists, 1);

    // The program's own keyword reader.
    std::string text(file.begin(), file.end());
    MeshObject m("contentgen test");
    ASSERT_EQ(ParseTextMeshText(&m, text.c_str(), text.size(), e.name), 1);
    ASSERT_EQ(m.vertexCount[0], e.vertices);
    // Three indices per triangle: 12 triangles need 36.
    ASSERT_EQ(m.indexCount[0], e.triangles * 3);
    // Only x and y are compared, and exact extents are asked just where the table gives one.
    if (e.extent > 0) {
      EXPECT_FLOAT_EQ(m.boxMin.x, -e.extent);
      EXPECT_FLOAT_EQ(m.boxMax.x, e.extent);
      EXPECT_FLOAT_EQ(m.boxMin.y, -e.extent);
      EXPECT_FLOAT_EQ(m.boxMax.y, e.extent);
    }
    // Front faces wind clockwise seen from outside: the corner normals point the way the
    // winding does in left-handed coordinates.
    for (int t = 0; t < e.triangles; ++t) {
      const MeshVertex& a = m.vertices[0][m.indices[0][t * 3]];
      const MeshVertex& b = m.vertices[0][m.indices[0][t * 3 + 1]];
      const MeshVertex& c = m.vertices[0][m.indices[0][t * 3 + 2]];
      float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
      float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
      float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      // The dot product with the first corner's normal must be positive. A triangle without area
      // gives 0 and fails too.
      EXPECT_GT(nx * a.nx + ny * a.ny + nz * a.nz, 0) << "triangle " << t;
      for (const MeshVertex* v : {&a, &b, &c}) {
        // Texture coordinates stay within one copy of the picture, so the result does not depend
        // on how the sampler treats values outside 0 to 1.
        EXPECT_GE(v->tu, 0.0f);
        EXPECT_LE(v->tu, 1.0f);
        EXPECT_GE(v->tv, 0.0f);
        EXPECT_LE(v->tv, 1.0f);
      }
    }
  }
}

// ------------------------------------------------------------------ shaders

TEST(ContentShaders, EveryEffectAssemblesWithoutItsLastByte) {
  // The assembler is given one byte less than the file holds, so the byte left out must carry no
  // code. The test first requires it to be a line feed and then assembles the rest.
  for (const char* name : {"shader\\membrane.nvv", "shader\\stand.nvv", "shader\\halo1.nvv", "shader\\morph.nvv",
                           "shader\\fishm.nvv"}) {
    Bytes file = Read(name);
    ASSERT_FALSE(file.empty()) << name;
    EXPECT_EQ(file.back(), '\n') << name;
    gfxx::Buffer* compiled = nullptr;
    gfxx::Buffer* errors = nullptr;
    os::Result r = gfxx::AssembleVertexShader(reinterpret_cast<const char*>(file.data()), file.size() - 1, 0,
                                              nullptr, &compiled, &errors);
    EXPECT_EQ(r, os::kOk) << name << ": "
                          << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    // Either buffer may be null depending on the outcome; those that were returned are released
    // here.
    if (compiled) compiled->Release();
    if (errors) errors->Release();
  }
}

// ------------------------------------------------------------------ sounds

struct SoundExpect {
  const char* name;
  double minSeconds, maxSeconds;
  float minPeak, maxPeak;
};
const SoundExpect kSounds[] = {
    {"wav\\bleep.wav", 0.2, 0.5, 0.3f, 0.9f},  {"wav\\backg.wav", 6.0, 8.5, 0.15f, 0.6f},
    {"wav\\boing.wav", 0.4, 0.8, 0.3f, 0.9f},  {"wav\\crash.wav", 1.0, 2.0, 0.5f, 1.0f},
    {"wav\\tdown.wav", 0.2, 0.5, 0.3f, 0.9f},  {"wav\\thrust.wav", 0.85, 1.2, 0.4f, 0.95f},
    {"wav\\thrustb.wav", 0.85, 1.2, 0.4f, 0.95f},
};

TEST(ContentSounds, EffectsHaveTheirLengthsLevelsAndDiffer) {
  std::vector<std::vector<float>> all;
  for (const SoundExpect& e : kSounds) {
    SCOPED_TRACE(e.name);
    Bytes file = Read(e.name);
    music::PcmData pcm;
    std::string why;
    // The reader can accept a file and still fill in a remark, so success alone is not enough: the
    // empty text checked next shows that nothing had to be repaired.
    ASSERT_TRUE(music::ReadWav(file.data(), file.size(), &pcm, &why)) << why;
    EXPECT_EQ(why, "") << "nothing to mend";
    EXPECT_EQ(pcm.rate, 22050u);
    EXPECT_EQ(pcm.channels, 1u);
    // In the plain 44 byte WAV header this is the low byte of the bits per sample field.
    EXPECT_EQ(file[34], 16) << "16-bit samples";
    // Frames divided by the rate: at 22050 Hz the shortest allowed bleep of 0.2 seconds is 4410
    // frames.
    double seconds = static_cast<double>(pcm.frames) / pcm.rate;
    EXPECT_GE(seconds, e.minSeconds);
    EXPECT_LE(seconds, e.maxSeconds);
    float peak = 0;
    for (float s : pcm.samples) peak = std::max(peak, std::fabs(s));
    EXPECT_GE(peak, e.minPeak);
    EXPECT_LE(peak, e.maxPeak);
    // Compared with each effect before it, so no two files may hold the same samples.
    for (const auto& other : all) EXPECT_NE(other, pcm.samples);
    all.push_back(pcm.samples);
  }
  // The background loops without a click: it starts at rest and its end runs into its start.
  Bytes hum = Read("wav\\backg.wav");
  music::PcmData pcm;
  std::string why;
  ASSERT_TRUE(music::ReadWav(hum.data(), hum.size(), &pcm, &why));
  EXPECT_NEAR(pcm.samples.front(), 0.0f, 0.01f);
  // At the loop point the last sample is followed by the first, so this is the jump heard there.
  // It may be twice the sound's own first step plus 0.002: with a first step of 0.001, up to 0.004
  // passes.
  float step = pcm.samples.front() - pcm.samples.back();
  float typical = std::fabs(pcm.samples[1] - pcm.samples[0]);
  EXPECT_LE(std::fabs(step), typical * 2 + 0.002f);
}

// The game's mix, rendered: every sound on one path at full volume, the hum looped
// as the primary segment, effects as secondaries.
class GameMix : fixtures::ManualMix {
 public:
  static constexpr std::uint32_t kRate = 48000;
  // Names such as "wav\\thrust.wav" are looked up from the generated run folder.
  GameMix() : ManualMix(kRate) { loader->SetSearchDirectory(RunFolder().c_str(), false); }
  ~GameMix() {
    // Playback ends before the references are given back. This body runs before the base class is
    // destroyed, so perf is still usable here.
    perf->Stop(nullptr, 0, 0);
    for (music::Segment* s : segments_) s->Release();
  }
  // The returned pointer is borrowed: the reference belongs to segments_ and is released by the
  // destructor, so callers must not release it. The segment is downloaded to the path before it
  // can be played.
  music::Segment* Load(const char* name) {
    music::Segment* s = nullptr;
    EXPECT_EQ(loader->LoadObjectFromFile(name, &s), music::kOk) << name;
    if (!s) return nullptr;
    s->Download(path);
    segments_.push_back(s);
    return s;
  }
  void Loop(music::Segment* s) {
    // The repeat count is set before the play, so that the started segment loops from the outset.
    s->SetRepeats(music::RepeatInfinite);
    perf->PlaySegmentEx(s, music::PlayDefault, 0, path);
  }
  void Play(music::Segment* s) { perf->PlaySegmentEx(s, music::PlaySecondary, 0, path); }
  // Appends the next frames of the left side.
  void Render(double seconds, std::vector<float>* left) {
    // Two floats per frame, left then right: 0.04 seconds are 1920 frames and 3840 floats.
    // Rounding keeps a product that falls just below a whole number from losing a frame.
    std::vector<float> out(2 * static_cast<size_t>(std::lround(seconds * kRate)));
    perf->Render(out.data(), static_cast<std::uint32_t>(out.size() / 2));
    // Emptied after each render; a notification may carry a segment reference, which has to be
    // released here.
    music::Notification n;
    while (perf->GetNotification(&n) == music::kOk)
      if (n.segment) n.segment->Release();
    for (size_t i = 0; i < out.size(); i += 2) left->push_back(out[i]);
  }

 private:
  std::vector<music::Segment*> segments_;
};

// Root mean square over a stretch given in seconds, with the end excluded. At 48000 Hz a stretch
// of 20 ms is 960 samples. The range must not be empty and must lie within what was rendered,
// since neither is checked.
double RmsOf(const std::vector<float>& s, double from, double to) {
  const size_t a = static_cast<size_t>(from * GameMix::kRate), b = static_cast<size_t>(to * GameMix::kRate);
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(b - a));
}

TEST(ContentSounds, BurnsCarryOverTheHumAndAHeldKeyBurnsWithoutAGap) {
  for (const char* name : {"wav\\thrust.wav", "wav\\thrustb.wav"}) {
    SCOPED_TRACE(name);
    // One key-down over the hum at its loudest (it swells and fades over its loop):
    // the mix rises by 6 dB and more while the burn lasts.
    std::vector<float> hum, burn, alone;
    {
      // Each rendering gets a mix of its own, so no sound from one measurement runs on into the
      // next.
      GameMix mix;
      mix.Loop(mix.Load("wav\\backg.wav"));
      mix.Render(8.0, &hum);
    }
    // Slides a window of 0.7 seconds over the hum in steps of 0.05 and keeps the start of the
    // loudest. The burn is then measured there, where it is hardest to hear.
    double loudest = 0, at = 0;
    for (double t = 0; t + 0.7 <= 8.0; t += 0.05)
      if (RmsOf(hum, t, t + 0.7) > loudest) {
        loudest = RmsOf(hum, t, t + 0.7);
        at = t;
      }
    // A silent hum would make the comparison below pass for nothing.
    ASSERT_GT(loudest, 0.05);
    {
      GameMix mix;
      music::Segment* engine = mix.Load(name);
      mix.Loop(mix.Load("wav\\backg.wav"));
      // The hum plays alone up to the loudest place, so the same times in both recordings hold the
      // same part of the loop.
      mix.Render(at, &burn);
      mix.Play(engine);
      mix.Render(0.7, &burn);
    }
    // The first 0.05 seconds are left out while the burn rises. For amplitudes 20 * log10 gives
    // decibels, and 6 dB means the mix is about twice as strong as the hum alone.
    EXPECT_GE(20 * std::log10(RmsOf(burn, at + 0.05, at + 0.7) / RmsOf(hum, at + 0.05, at + 0.7)), 6.0);

    // A held key: the desktop's first repeat after its delay, then 25 a second, the
    // burn restarted at each. Alone, so that a gap would show: no 20 ms stretch falls
    // 6 dB below the single burn until the key is let go.
    {
      GameMix mix;
      mix.Play(mix.Load(name));
      mix.Render(0.7, &alone);
    }
    // The reference level: one burn without restarts, measured over the same stretch as above.
    const double single = RmsOf(alone, 0.05, 0.7);
    // The burns last at least 0.85 seconds by the table above, so even at the longest delay the
    // first one has not yet ended when the repeats begin.
    for (const double delay : {0.5, 0.66, 0.7}) {
      SCOPED_TRACE(delay);
      GameMix mix;
      music::Segment* engine = mix.Load(name);
      std::vector<float> held;
      mix.Play(engine);
      mix.Render(delay, &held);
      // One sample is kept per frame, so this runs to 2 seconds. Each pass restarts the burn and
      // renders 0.04 seconds, which makes the 25 restarts a second.
      while (held.size() < 2 * GameMix::kRate) {
        mix.Play(engine);
        mix.Render(0.04, &held);
      }
      // Starts at 0.02 because the first stretch holds the rise from rest. Half the amplitude is
      // about 6 dB down.
      for (double t = 0.02; t + 0.02 <= 2.0; t += 0.02)
        ASSERT_GE(RmsOf(held, t, t + 0.02), single / 2) << "at " << t;
    }

    // Each burn rises from rest and falls back to it, so a restart cannot click.
    Bytes file = Read(name);
    music::PcmData pcm;
    std::string why;
    ASSERT_TRUE(music::ReadWav(file.data(), file.size(), &pcm, &why));
    const std::vector<float>& s = pcm.samples;
    // The 0.0 makes the sum a double; an integer or float start value would set the type of the
    // whole sum.
    const double full = std::sqrt(std::inner_product(s.begin(), s.end(), s.begin(), 0.0) / double(s.size()));
    EXPECT_LE(std::fabs(s.front()), 0.002f);
    EXPECT_LE(std::fabs(s.back()), 0.002f);
    // Integer division: 22050 / 500 gives 44 samples, just under 2 ms.
    const size_t twoMs = pcm.rate / 500;
    double rise = 0, fall = 0;
    for (size_t i = 0; i < twoMs; ++i) {
      rise += double(s[i]) * s[i];
      // Counts back from the last sample, so both sums cover the same number of samples.
      fall += double(s[s.size() - 1 - i]) * s[s.size() - 1 - i];
    }
    // A tenth of the whole burn's level is 20 dB down, so the edges must be nearly still and not
    // merely start and end with one quiet sample.
    EXPECT_LE(std::sqrt(rise / double(twoMs)), 0.1 * full);
    EXPECT_LE(std::sqrt(fall / double(twoMs)), 0.1 * full);
  }
}

TEST(ContentSounds, TunesAreGeneralMidiAtOneHundredBeatsPerMinute) {
  const struct {
    const char* name;
    double minSeconds, maxSeconds;
  } tunes[] = {{"wav\\vdctitle.mid", 10, 13}, {"wav\\qvstart.mid", 30, 45}, {"wav\\qvsucc.mid", 2.5, 6}};
  for (const auto& t : tunes) {
    SCOPED_TRACE(t.name);
    Bytes file = Read(t.name);
    music::MidiSong song;
    std::string why;
    ASSERT_TRUE(music::ReadMidi(file.data(), file.size(), &song, &why)) << why;
    EXPECT_EQ(why, "") << "nothing read leniently";
    EXPECT_EQ(song.ticksPerQuarter, 480u);
    ASSERT_FALSE(song.tempo.empty());
    // The tempo must be set at the very start; until the first tempo event a MIDI file plays at
    // the standard's 120 beats per minute.
    EXPECT_EQ(song.tempo.front().tick, 0u);
    double seconds = song.SecondsAt(song.lengthTicks);
    // 480 ticks are one quarter note here, and at 100 beats per minute a beat lasts 60 / 100 = 0.6
    // seconds.
    EXPECT_NEAR(song.SecondsAt(static_cast<std::uint64_t>(480)), 0.6, 1e-6);
    EXPECT_GE(seconds, t.minSeconds);
    EXPECT_LE(seconds, t.maxSeconds);
    int programs = 0, notes = 0;
    for (const music::MidiEvent& ev : song.events) {
      // The high half of the status byte is the kind of event and the low half the channel: 0xC0
      // to 0xCF select an instrument.
      if ((ev.status & 0xF0) == 0xC0) ++programs;
      // A note-on with velocity 0 means note-off in MIDI, so it is not counted as a note.
      if ((ev.status & 0xF0) == 0x90 && ev.data2 > 0) ++notes;
    }
    EXPECT_GE(programs, 2);
    EXPECT_GE(notes, 8);
  }
}

// ------------------------------------------------------------------ run folder as a whole

std::map<std::string, Bytes> Tree(const std::string& root) {
  std::map<std::string, Bytes> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    if (e.is_directory()) {
      // Folders are entered with a trailing slash and no bytes; otherwise an empty one, or one
      // missing from the other tree, would go unnoticed.
      files[rel + "/"] = {};
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    files[rel] = Bytes((std::istreambuf_iterator<char>(in)), {});
  }
  return files;
}

TEST(ContentRunFolder, HoldsWhatANormalRunNeedsAndNoCheatMarkers) {
  EXPECT_TRUE(fs::is_directory(HostPath("saves")));
  // The saves folder must exist, but without an options file from an earlier run in it.
  EXPECT_FALSE(fs::exists(HostPath("saves\\quarvend.opt")));
  // The pointer marker ships, empty, so that a windowed run shows the mouse.
  ASSERT_TRUE(fs::is_regular_file(HostPath("dat\\wincurs.dat")));
  EXPECT_EQ(fs::file_size(HostPath("dat\\wincurs.dat")), 0u);
  for (const char* marker : {"dat\\level2.dat", "dat\\window.dat", "dat\\debug.dat", "dat\\dev.dat"})
    EXPECT_FALSE(fs::exists(HostPath(marker))) << marker;
}

TEST(ContentRunFolder, TwoRunsWriteIdenticalBytes) {
  std::map<std::string, Bytes> a = Tree(RunFolder());
  Folders().folders.push_back(Scratch("run_b"));
  // The sheet's name extends the second folder's, which puts it beside that folder and out of the
  // tree that is compared.
  std::string sheet = Folders().folders.back() + "_sheet.png";
  Folders().folders.push_back(sheet);
  // The sheet was added to the list last, so the second folder is now the last entry but one.
  std::map<std::string, Bytes> b = Tree(Generate(Folders().folders[Folders().folders.size() - 2], sheet));
  // Equal counts, together with every name of the first tree being found in the second, mean that
  // both hold the same names.
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : a) {
    ASSERT_TRUE(b.count(name)) << name;
    EXPECT_TRUE(b[name] == bytes) << name << " differs between runs";
  }
  // The review sheet asked for on the second run is a PNG and changes nothing in the folder.
  std::ifstream in(sheet, std::ios::binary);
  Bytes png((std::istreambuf_iterator<char>(in)), {});
  // Makes the byte ranges read below valid.
  ASSERT_GT(png.size(), 24u);
  // A PNG opens with an 8 byte signature that has "PNG" at bytes 1 to 3. The first chunk follows
  // with a 4 byte length, which puts its type, IHDR, at bytes 12 to 15.
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
}

}  // namespace
