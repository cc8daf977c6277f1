// Reads an X window dump (xwd) of the game window and checks that it holds a
// drawn frame of at least the game's client size: not one colour (the blank class
// background, or a black window).
// Prints the frame's size and its most common colour. Given a second dump, also
// checks that both hold the same pixels.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace {

// Takes the byte at the lowest index as the most significant, so 00 00 01 02 gives 258. There is
// no bounds check: at + 3 must lie inside b. Widening before the shift keeps a high byte from
// landing in the sign bit of an int.
std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Pixels are packed as 0xRRGGBB with no row padding, so pixel (x, y) is rgb[y * width + x].
struct Frame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> rgb;  // top row first
};

// Fills out only once the checks have passed; on false it is left as it was.
bool ReadXwd(const char* file, Frame* out) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  // Covers the header fields read below, the last of which ends at byte 79.
  if (b.size() < 100) {
    std::fprintf(stderr, "xwd: %s too short (%zu bytes)\n", file, b.size());
    return false;
  }
  const std::uint32_t headerSize = Be32(b, 0);
  const std::uint32_t version = Be32(b, 4);
  const std::uint32_t format = Be32(b, 8);
  const std::uint32_t width = Be32(b, 16);
  const std::uint32_t height = Be32(b, 20);
  const std::uint32_t byteOrder = Be32(b, 28);
  const std::uint32_t bitsPerPixel = Be32(b, 44);
  const std::uint32_t bytesPerLine = Be32(b, 48);
  const std::uint32_t colours = Be32(b, 76);
  // The pixel loop steps four bytes per pixel, so no other depth can be read.
  if (version != 7 || format != 2 || bitsPerPixel != 32) {
    std::fprintf(stderr, "xwd: unexpected layout (version %u, format %u, %u bits)\n", version,
                 format, bitsPerPixel);
    return false;
  }
  // Pixels follow the header and a colour table of 12 bytes per entry: a 100-byte header with 256
  // colours puts them at 100 + 3072 = 3172.
  const std::size_t pixels = std::size_t{headerSize} + std::size_t{colours} * 12;
  if (b.size() < pixels + std::size_t{bytesPerLine} * height) {
    std::fprintf(stderr, "xwd: pixel data of %s cut short\n", file);
    return false;
  }
  out->width = width;
  out->height = height;
  out->rgb.clear();
  out->rgb.reserve(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows advance by bytesPerLine, not width * 4, which skips any padding at a row's end.
      const std::size_t at = pixels + std::size_t{y} * bytesPerLine + std::size_t{x} * 4;
      // Bytes 33 22 11 00 in the first order and 00 11 22 33 in the second both give 0x112233.
      const std::uint32_t v = byteOrder == 0
                                  ? (std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
                                     (std::uint32_t{b[at + 2]} << 16))
                                  : ((std::uint32_t{b[at + 1]} << 16) |
                                     (std::uint32_t{b[at + 2]} << 8) | b[at + 3]);
      out->rgb.push_back(v & 0xFFFFFF);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s frame.xwd [min-width min-height [same-as.xwd]]\n", argv[0]);
    return 2;
  }
  // A minimum width given without a height is ignored and both defaults apply.
  const std::uint32_t minWidth = argc > 3 ? std::stoul(argv[2]) : 800;
  const std::uint32_t minHeight = argc > 3 ? std::stoul(argv[3]) : 600;

  Frame frame;
  if (!ReadXwd(argv[1], &frame)) return 1;
  std::map<std::uint32_t, std::size_t> histogram;
  for (std::uint32_t v : frame.rgb) ++histogram[v];
  std::uint32_t common = 0;
  std::size_t commonCount = 0;
  // The map runs in rising colour order and the comparison is strict, so a tie goes to the lowest
  // colour value.
  for (const auto& [colour, count] : histogram) {
    if (count > commonCount) {
      common = colour;
      commonCount = count;
    }
  }
  // Multiplying from a double keeps width * height from wrapping in 32 bits.
  const double share =
      static_cast<double>(commonCount) / (double{1} * frame.width * frame.height);
  std::printf("frame %ux%u, %zu colours, most common %06X (%.1f%%)\n", frame.width,
              frame.height, histogram.size(), common, share * 100.0);

  if (frame.width < minWidth || frame.height < minHeight) {
    std::fprintf(stderr, "xwd: frame smaller than %ux%u\n", minWidth, minHeight);
    return 1;
  }
  // A few stray pixels don't count as a drawn frame: at 800x600, fewer than 4800 pixels of other
  // colours fail.
  if (share > 0.99) {
    std::fprintf(stderr, common == 0xFFFFFF ? "xwd: the window shows only its blank background\n"
                                            : "xwd: the window shows one colour only\n");
    return 1;
  }

  if (argc > 4) {
    Frame other;
    if (!ReadXwd(argv[4], &other)) return 1;
    // Equal dimensions make both rgb vectors the same length, which the shared index below relies
    // on.
    if (other.width != frame.width || other.height != frame.height) {
      std::fprintf(stderr, "xwd: %ux%u against %ux%u\n", frame.width, frame.height, other.width,
                   other.height);
      return 1;
    }
    std::size_t differ = 0;
    for (std::size_t i = 0; i < frame.rgb.size(); ++i) differ += frame.rgb[i] != other.rgb[i];
    std::printf("%zu pixels differ from %s\n", differ, argv[4]);
    // There is no tolerance: a single differing pixel fails the check.
    if (differ > 0) return 1;
  }
  return 0;
}
