// Writes the game's whole run folder: texts, lists, fonts, pictures, meshes, shaders, sounds.
//   contentgen --out DIR --content DIR --fonts DIR [--preview FILE.png] [--stamp FILE]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "art.h"
#include "fonts.h"
#include "meshes.h"
#include "sounds.h"
#include "writers.h"

namespace cg {
namespace {

// Binary mode keeps the bytes as stored, line ends included; the callers that split lines strip
// the carriage return themselves.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Valid ids run from 0 to 411, and LanguageFile writes one line for each of them.
constexpr int kTextCount = 412;

// Room the screens leave for a text (pixels in the given font); 0 = no width rule.
struct TextRule {
  int id;
  AtlasFont font;
  int maxWidth;
};
// Each id here must also stand in kRequired, because CheckTexts looks it up with at() after
// checking only that list.
const TextRule kRules[] = {
    {280, AtlasFont::Large, 315}, {281, AtlasFont::Large, 270}, {282, AtlasFont::Large, 170},
    {283, AtlasFont::Large, 170}, {284, AtlasFont::Large, 130}, {289, AtlasFont::Large, 170},
    {292, AtlasFont::Large, 700}, {404, AtlasFont::Large, 480}, {294, AtlasFont::Large, 260},
    {295, AtlasFont::Large, 135}, {296, AtlasFont::Large, 135}, {297, AtlasFont::Large, 140},
    {300, AtlasFont::Large, 160}, {302, AtlasFont::Large, 160}, {303, AtlasFont::Large, 150},
    {304, AtlasFont::Large, 160}, {305, AtlasFont::Large, 160}, {306, AtlasFont::Large, 160},
    {307, AtlasFont::Large, 160}, {340, AtlasFont::Large, 500}, {342, AtlasFont::Large, 500},
    {403, AtlasFont::Large, 500}, {343, AtlasFont::Large, 500}, {393, AtlasFont::Large, 680},
    {394, AtlasFont::Medium, 680}, {395, AtlasFont::Medium, 680}, {396, AtlasFont::Medium, 680},
    {397, AtlasFont::Medium, 680}, {398, AtlasFont::Large, 680}, {400, AtlasFont::Medium, 680},
    {401, AtlasFont::Large, 680}, {402, AtlasFont::Medium, 680}, {405, AtlasFont::Large, 760},
    {406, AtlasFont::Large, 760}, {407, AtlasFont::Large, 760}, {408, AtlasFont::Large, 760},
    {409, AtlasFont::Large, 760}, {410, AtlasFont::Large, 760}, {411, AtlasFont::Large, 180},
};
// Besides the ids with a width rule, this must keep 293 and 384 to 390, which CheckTexts also
// reads without a further presence test.
const int kRequired[] = {74,  75,  280, 281, 282, 283, 284, 289, 292, 293, 404, 294, 295,
                         296, 297, 300, 302, 303, 304, 305, 306, 307, 340, 342, 343, 384,
                         385, 386, 387, 388, 389, 390, 393, 394, 395, 396, 397, 398, 400,
                         401, 402, 403, 405, 406, 407, 408, 409, 410, 411};

// Reads "id \"text\"" lines (UTF-8) and returns the CP437 texts by id.
std::map<int, std::string> ReadTexts(const std::string& path) {
  std::map<int, std::string> texts;
  std::istringstream in(ReadAll(path));
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Takes the first and last quote of the line. In 75 "OK" they are at 3 and 6, so the body has
    // 6 - 3 - 1 = 2 characters. Equal positions mean a single quote.
    size_t q0 = line.find('"'), q1 = line.rfind('"');
    if (q0 == std::string::npos || q1 == q0) throw std::runtime_error(path + ":" + std::to_string(lineNo) + ": no quoted text");
    int id = std::atoi(line.c_str());
    std::string body = line.substr(q0 + 1, q1 - q0 - 1);
    // LanguageFile wraps texts in quotes without escaping, so a quote inside would end the text
    // early.
    if (body.find('"') != std::string::npos) throw std::runtime_error(path + ": quote inside text " + std::to_string(id));
    std::string cp;
    if (!Utf8ToCp437(body, &cp)) throw std::runtime_error(path + ": text " + std::to_string(id) + " has a character the fonts cannot draw");
    if (id < 0 || id >= kTextCount) throw std::runtime_error(path + ": id out of range");
    // When an id occurs twice, the later line wins.
    texts[id] = cp;
  }
  return texts;
}

void CheckTexts(const std::string& name, const std::map<int, std::string>& texts) {
  // Must come first: the checks below use at(), which would otherwise throw an error naming
  // neither the language nor the text.
  for (int id : kRequired)
    if (!texts.count(id) || texts.at(id).empty()) throw std::runtime_error(name + ": text " + std::to_string(id) + " missing");
  for (const TextRule& r : kRules) {
    int w = TextWidth(r.font, texts.at(r.id));
    if (w > r.maxWidth)
      throw std::runtime_error(name + ": text " + std::to_string(r.id) + " is " + std::to_string(w) + " px, room for " + std::to_string(r.maxWidth));
  }
  // The progress label: one %d, "%%" for a literal percent, and room for 100 dots after it.
  const std::string& fmt = texts.at(293);
  int conversions = 0;
  for (size_t i = 0; i < fmt.size(); ++i)
    if (fmt[i] == '%') {
      // Skipping the second percent sign matters: in "%%d" the d is plain text, not part of a
      // conversion.
      if (i + 1 < fmt.size() && fmt[i + 1] == '%') { ++i; continue; }
      if (i + 1 < fmt.size() && fmt[i + 1] == 'd') { ++conversions; ++i; continue; }
      throw std::runtime_error(name + ": text 293 has a stray %");
    }
  // The text is used as a printf format with a single integer, so any other number of conversions
  // would not match the arguments.
  if (conversions != 1) throw std::runtime_error(name + ": text 293 needs exactly one %d");
  char shown[256];
  // 100 stands for the widest case, as it has the most digits a percentage can reach.
  std::snprintf(shown, sizeof shown, fmt.c_str(), 100);
  if (TextWidth(AtlasFont::Large, shown) + 100 * Advance(AtlasFont::Large, '.') > 785)
    throw std::runtime_error(name + ": text 293 is too wide at 100%");
  // Sizes count code-page bytes, so an accented letter is one character here, not two as in UTF-8.
  for (int id = 384; id <= 390; ++id)
    if (texts.at(id).size() > 31) throw std::runtime_error(name + ": text " + std::to_string(id) + " longer than 31");
}

std::string LanguageFile(const std::map<int, std::string>& texts) {
  std::string s;
  char label[16];
  for (int id = 0; id < kTextCount; ++id) {
    std::snprintf(label, sizeof label, "SID%04d", id);
    // Ids without a text still get a line with empty quotes, for example SID0007 "", so the
    // numbering has no gaps.
    auto it = texts.find(id);
    s += std::string(label) + " \"" + (it == texts.end() ? "" : it->second) + "\"\r\n";
  }
  return s;
}

// One name per line, every line (the last too) ended by CR LF.
std::string CrlfList(const std::string& text) {
  std::string out, line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    // Sources with either kind of line end give the same list, and blank lines are dropped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    out += line + "\r\n";
  }
  return out;
}

// Every picture on one sheet: large ones in double cells first, then the rest, each over a
// checkerboard that shows its transparency, labelled with its name and size.
void WriteContactSheet(const std::string& path, const std::vector<Output::Shown>& pics, Face& label) {
  const int cellW = 268, cellH = 214, cols = 6;
  // Holds a pointer into the picture list, which must therefore stay unchanged until the sheet is
  // drawn.
  struct Place {
    const Output::Shown* pic;
    int x, y, span;
  };
  std::vector<Place> places;
  int row = 0, col = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Output::Shown& p : pics) {
      // A 512 x 256 picture exceeds 268 x 214 and so gets a block of two by two cells in the first
      // pass.
      bool big = p.img.w > cellW || p.img.h > cellH;
      if (big != (pass == 0)) continue;
      int span = big ? 2 : 1;
      // Wraps before a picture would cross the right edge. In the first pass columns go 0, 2, 4,
      // so three large pictures fill a band two rows high.
      if (col + span > cols) {
        col = 0;
        row += pass == 0 ? 2 : 1;
      }
      places.push_back({&p, col * cellW, row * cellH, span});
      col += span;
    }
    // Closes a part-filled row, so small pictures start below the large ones and row ends up as
    // the height of the sheet in cells.
    if (col > 0) {
      row += pass == 0 ? 2 : 1;
      col = 0;
    }
  }
  Image sheet(cols * cellW, row * cellH, Rgb(26, 28, 34));
  for (const Place& pl : places) {
    const Image& p = pl.pic->img;
    int cx = pl.x, cy = pl.y, cw = cellW * pl.span, ch = cellH * pl.span;
    // Leaves 6 pixels on either side, and 34 in height for the top margin and the caption.
    int boxW = cw - 12, boxH = ch - 34;
    float scale = std::min(static_cast<float>(boxW) / p.w, static_cast<float>(boxH) / p.h);
    // Enlargement uses whole factors up to 8 so that source pixels stay equally large; shrinking
    // stays fractional. A 32 x 32 picture has room for 5.625 times and is drawn at 5, as 160 x
    // 160.
    if (scale >= 1) scale = std::min(8.0f, std::floor(scale));
    // At least one pixel each way keeps a very long, thin picture from vanishing when shrunk.
    int dw = std::max(1, static_cast<int>(p.w * scale)), dh = std::max(1, static_cast<int>(p.h * scale));
    int ox = cx + (cw - dw) / 2, oy = cy + 6 + (boxH - dh) / 2;
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        bool check = ((x / 8) + (y / 8)) % 2;
        // Set directly rather than blended, so the picture is later composed over an opaque
        // background.
        sheet.At(ox + x, oy + y) = check ? Rgb(70, 30, 70) : Rgb(40, 16, 40);
        // Box-filtered sample of the picture.
        float x0 = x / scale, x1 = (x + 1) / scale, y0 = y / scale, y1 = (y + 1) / scale;
        // Sums colour multiplied by alpha, so transparent source pixels add no tint.
        Color acc{0, 0, 0, 0};
        float n = 0;
        // Covers the source rows under this sheet pixel, and at least one. At scale 0.5, row 3
        // averages source rows 6 and 7; at scale 5, row 7 reads only row 1.
        for (int sy = static_cast<int>(y0); sy < std::max(static_cast<int>(y0) + 1, static_cast<int>(std::ceil(y1))); ++sy)
          for (int sx = static_cast<int>(x0); sx < std::max(static_cast<int>(x0) + 1, static_cast<int>(std::ceil(x1))); ++sx) {
            // Rounding in the scale can push the range past the last row or column, so the index
            // is held inside the picture.
            const Color& c = p.At(std::min(sx, p.w - 1), std::min(sy, p.h - 1));
            acc.r += c.r * c.a;
            acc.g += c.g * c.a;
            acc.b += c.b * c.a;
            acc.a += c.a;
            n += 1;
          }
        // Colour is divided by the summed alpha and alpha by the sample count, giving the straight
        // colour Blend expects. A fully transparent area is skipped, which avoids dividing by zero
        // and leaves the checkerboard visible.
        if (acc.a > 0) sheet.Blend(ox + x, oy + y, Color{acc.r / acc.a, acc.g / acc.a, acc.b / acc.a, acc.a / n}, 1);
      }
    int base = 0;
    char caption[300];
    std::snprintf(caption, sizeof caption, "%s  %dx%d", pl.pic->name.c_str(), p.w, p.h);
    Mask m = label.RenderLine(Utf8ToUtf32(caption), 12, &base);
    // The width limit cuts a long name short before it runs into the next cell.
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w && x < cw - 8; ++x)
        sheet.Blend(cx + 6 + x, cy + ch - 22 + y, Rgb(220, 224, 232), m.Get(x, y));
  }
  if (!WritePng(path, sheet)) throw std::runtime_error("cannot write " + path);
}

int Run(int argc, char** argv) {
  std::string outDir, contentDir, fontDir = "/usr/share/fonts/truetype/dejavu", preview, stamp;
  // Options are read as name and value pairs, in any order; a repeated option keeps its last
  // value.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--out") outDir = argv[i + 1];
    else if (a == "--content") contentDir = argv[i + 1];
    else if (a == "--fonts") fontDir = argv[i + 1];
    else if (a == "--preview") preview = argv[i + 1];
    else if (a == "--stamp") stamp = argv[i + 1];
    else throw std::runtime_error("unknown option " + a);
  }
  if (outDir.empty() || contentDir.empty()) {
    // Missing folders return 2, while a failure thrown during the work ends in main with 1.
    std::fprintf(stderr, "usage: contentgen --out DIR --content DIR [--fonts DIR] [--preview FILE.png] [--stamp FILE]\n");
    return 2;
  }
  Output out(outDir);
  // Fonts passes on plain pointers to these faces, so they must outlive WritePictures; being
  // locals of Run, they do.
  Face bold(fontDir + "/DejaVuSans-Bold.ttf");
  Face condensed(fontDir + "/DejaVuSansCondensed-Bold.ttf");
  Face regular(fontDir + "/DejaVuSans.ttf");

  // Texts.
  auto english = ReadTexts(contentDir + "/text/english.txt");
  auto french = ReadTexts(contentDir + "/text/french.txt");
  auto german = ReadTexts(contentDir + "/text/german.txt");
  // All three languages are read and checked before the first text is written, so a bad
  // translation leaves no half-updated set of language files.
  CheckTexts("english", english);
  CheckTexts("french", french);
  CheckTexts("german", german);
  out.WriteText("english.txt", LanguageFile(english));
  out.WriteText("usa.txt", LanguageFile(english));
  out.WriteText("french.txt", LanguageFile(french));
  out.WriteText("german.txt", LanguageFile(german));
  // Always rewritten: the build checks this file's time to know the folder is up to date.
  out.WriteText("lang.txt", "english.txt\r\n", true);

  // Lists.
  for (const char* name : {"e_mesh", "e_tex", "pNames", "rNames", "hNames", "jNames"})
    out.WriteText(std::string("level\\") + name + ".txt", CrlfList(ReadAll(contentDir + "/lists/" + name + ".txt")));

  // Shaders: copied as they are; each must end with a line feed.
  for (const char* name : {"membrane", "stand", "halo1", "morph", "fishm"}) {
    std::string src = ReadAll(contentDir + "/shaders/" + name + ".nvv");
    // The empty test must come first, as back() on an empty string is undefined.
    if (src.empty() || src.back() != '\n') src += '\n';
    out.WriteText(std::string("shader\\") + name + ".nvv", src);
  }

  // Of the marker files a normal run has only wincurs.dat, so that a window shows the
  // pointer; the others (window, debug, dev, level2) are for players and developers
  // to drop in.
  out.MakeFolder("saves");
  out.MakeFolder("dat");
  out.WriteBytes("dat\\wincurs.dat", {});

  out.WriteTga("interface\\Font1E.tga", MakeAtlas(bold, AtlasFont::Large));
  out.WriteTga("interface\\Font1F.tga", MakeAtlas(bold, AtlasFont::Medium));
  out.WriteTga("interface\\Font1G.tga", MakeAtlas(bold, AtlasFont::Small));
  WritePictures(out, Fonts{&bold, &condensed});
  WriteMeshes(out);
  WriteSounds(out);

  // Placed after the drawing steps, since the sheet is built from the pictures the output holds by
  // then.
  if (!preview.empty()) WriteContactSheet(preview, out.Pictures(), regular);
  // The stamp is written after the other outputs: an exception in any earlier step skips it, so an
  // old stamp keeps its time.
  if (!stamp.empty()) {
    std::ofstream s(stamp, std::ios::trunc);
    s << out.FilesWritten() << " files\n";
  }
  std::printf("contentgen: %d files in %s\n", out.FilesWritten(), outDir.c_str());
  return 0;
}

}  // namespace
}  // namespace cg

int main(int argc, char** argv) {
  // Errors in the steps are reported by exception, so this one handler turns them into a message
  // and a failing exit code.
  try {
    return cg::Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "contentgen: %s\n", e.what());
    return 1;
  }
}
