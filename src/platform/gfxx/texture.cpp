/*
 * Turns picture files into 0xAARRGGBB pixels, and those into managed textures with mipmaps.
 * DecodeImage picks a decoder from the leading bytes, and the decoders bound both sides of the
 * picture before they allocate its pixels. CreateTextureFromFile runs the whole path: decode, ask
 * CheckTextureRequirements for a size the device takes, resample if that differs, then fill the
 * levels, each made from the one before. DecodeImageFile asks the prefetch first and falls back to
 * DecodeImageFileNow, which the prefetch worker calls as well, so the decoders keep their working
 * data in arguments and locals.
 */
#include "platform/gfxx/texture.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "platform/jpeg/file_read.h"
#include "platform/jpeg/jpeg.h"

namespace gfxx {
namespace {

// Doubles from 1 until v is reached: 200 gives 256, 256 stays, 0 gives 1. The bound at 2^31 ends
// the loop for larger v; one more shift would make p 0 and the loop endless.
std::uint32_t NextPowerOfTwo(std::uint32_t v) {
  std::uint32_t p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

// Counts levels down to 1 x 1, the shorter side waiting at 1: 8 x 2 goes on to 4 x 1, 2 x 1 and 1
// x 1, so 4 levels.
std::uint32_t ChainLength(std::uint32_t w, std::uint32_t h) {
  std::uint32_t n = 1;
  while (w > 1 || h > 1) {
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
    ++n;
  }
  return n;
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
  // The top byte is widened to unsigned before its shift, since as an int a value of 128 or more
  // would reach the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// With both sides at most 16384, a picture has at most 2^28 pixels and 2^30 bytes, so neither
// count overflows 32 bits.
bool SizeOk(std::uint32_t w, std::uint32_t h) {
  return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide;
}

// Repeats the top bits in the low ones so that both ends of the range are reached: 31 gives 248 |
// 7 = 255, 16 gives 128 | 4 = 132, 0 stays 0.
std::uint32_t Expand5(std::uint32_t v) { return (v << 3) | (v >> 2); }

// Opaque pixel from blue, green, red bytes.
std::uint32_t Bgr24(const std::uint8_t* p) { return 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0]; }

// ---- TGA: types 1, 2, 3 and their run-length forms 9, 10, 11 --------------------------

os::Result DecodeTga(const std::uint8_t* d, std::size_t size, Image* out) {
  if (size < 18) return os::kFail;
  const std::uint32_t idLength = d[0], mapType = d[1], type = d[2];
  const std::uint32_t mapFirst = Le16(d + 3), mapLength = Le16(d + 5), mapBits = d[7];
  const std::uint32_t w = Le16(d + 12), h = Le16(d + 14), depth = d[16], desc = d[17];
  // Bit 3 marks the run-length form; without it 9, 10 and 11 become 1, 2 and 3 and share the pixel
  // conversion.
  const std::uint32_t base = type & ~8u;
  if (base != 1 && base != 2 && base != 3) return os::kFail;
  if (!SizeOk(w, h)) return os::kFail;
  // The id field lies between the header and the colour map. Its length comes from the file, so
  // pos may already be past size and has to be tested before it is used.
  std::size_t pos = 18 + idLength;
  const std::uint32_t mapBytes = (mapBits + 7) / 8;
  std::vector<std::uint32_t> palette;
  // A true-colour or grey file may carry a map too; it is read all the same, because the pixels
  // start behind it.
  if (mapType != 0) {
    if (pos + static_cast<std::size_t>(mapLength) * mapBytes > size) return os::kFail;
    palette.resize(mapLength);
    for (std::uint32_t i = 0; i < mapLength; ++i) {
      const std::uint8_t* p = d + pos + i * mapBytes;
      if (mapBytes == 2) {
        const std::uint32_t v = Le16(p);
        palette[i] = 0xFF000000u | (Expand5((v >> 10) & 31) << 16) |
                     (Expand5((v >> 5) & 31) << 8) | Expand5(v & 31);
      } else if (mapBytes == 3) {
        palette[i] = Bgr24(p);
      } else if (mapBytes == 4) {
        palette[i] = Le32(p);
      } else {
        // Entries of another width become opaque black without being read, though their bytes are
        // still stepped over below.
        palette[i] = 0xFF000000u;
      }
    }
    pos += static_cast<std::size_t>(mapLength) * mapBytes;
  }
  if (base == 1 && palette.empty()) return os::kFail;
  const std::uint32_t bytes = (depth + 7) / 8;
  if (bytes < 1 || bytes > 4) return os::kFail;
  if (base == 2 && bytes < 2) return os::kFail;
  const bool alpha16 = (desc & 0x0F) != 0;  // attribute bits announced
  // 32-bit pixels count as having alpha whatever the descriptor says; 16-bit ones only when it
  // announces attribute bits. For mapped pictures the width of the map entries decides.
  out->hasAlpha = (base == 2 && (bytes == 4 || (bytes == 2 && alpha16))) ||
                  (base == 3 && bytes == 2) || (base == 1 && mapBytes == 4);

  // Turns one stored pixel into 0xAARRGGBB. It does no bounds test on the file data, so callers
  // must make sure that `bytes` bytes are there.
  auto convert = [&](const std::uint8_t* p) -> std::uint32_t {
    if (base == 1) {
      std::uint32_t i = bytes == 1 ? p[0] : Le16(p);
      // The map's first entry stands for index mapFirst: with mapFirst 16, index 20 reads
      // palette[4]. The min keeps a smaller index from wrapping round; it lands on entry 0.
      // Indices beyond the map give opaque black.
      i -= std::min(i, mapFirst);
      return i < palette.size() ? palette[i] : 0xFF000000u;
    }
    if (base == 3) {
      const std::uint32_t a = bytes >= 2 ? p[1] : 255;
      return (a << 24) | (p[0] << 16) | (p[0] << 8) | p[0];
    }
    switch (bytes) {
      case 2: {
        const std::uint32_t v = Le16(p);
        // Without announced attribute bits the top bit is ignored and the pixel is opaque;
        // otherwise it switches alpha between 255 and 0.
        const std::uint32_t a = alpha16 ? ((v & 0x8000) ? 255 : 0) : 255;
        return (a << 24) | (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) |
               Expand5(v & 31);
      }
      case 3: return Bgr24(p);
      default: return Le32(p);
    }
  };

  const std::size_t total = static_cast<std::size_t>(w) * h;
  // Raw pixels must all be there; a run-length packet covers at most 128 of them.
  if (pos > size) return os::kFail;
  // Tested ahead of the allocation, so a short file cannot ask for a huge picture: 100 bytes of
  // packets allow at most 12800 pixels. For packets it is only an upper bound, and the loop below
  // still checks each one.
  if ((type & 8) == 0 ? (size - pos) / bytes < total : (size - pos) * 128 < total) return os::kFail;
  out->width = w;
  out->height = h;
  out->pixels.assign(total, 0);
  const bool topDown = (desc & 0x20) != 0;
  const bool rightToLeft = (desc & 0x10) != 0;
  // Pixels come in file order: rows bottom-up unless top-down, each left to right unless
  // right to left. Indices rather than pointers: they step one row or pixel past the ends.
  std::uint32_t* const pixels = out->pixels.data();
  const std::ptrdiff_t rowStep = topDown ? static_cast<std::ptrdiff_t>(w) : -static_cast<std::ptrdiff_t>(w);
  const std::ptrdiff_t step = rightToLeft ? -1 : 1;
  // Index of the first pixel in the file. For a 4 x 3 picture stored bottom-up and left to right
  // it is 2 * 4 = 8, and the rows start at 8, 4 and 0; the last step leaves -4, which is not used.
  std::ptrdiff_t row = (topDown ? 0 : static_cast<std::ptrdiff_t>(h - 1) * w) + (rightToLeft ? w - 1 : 0);
  if ((type & 8) == 0) {
    // Converts the whole picture and moves the shared `row` along, so it can run only once. The
    // size test above already covers its reads.
    auto rows = [&](auto pixel) {
      const std::uint8_t* p = d + pos;
      for (std::uint32_t sy = 0; sy < h; ++sy, row += rowStep) {
        std::ptrdiff_t at = row;
        for (std::uint32_t sx = 0; sx < w; ++sx, at += step, p += bytes) pixels[at] = pixel(p);
      }
    };
    // The common true-colour depths without the per-pixel choice of form.
    if (base == 2 && bytes == 4) rows(Le32);
    else if (base == 2 && bytes == 3) rows(Bgr24);
    else rows(convert);
    return os::kOk;
  }
  std::ptrdiff_t at = row;
  std::uint32_t left = w;  // pixels still to come in the current row
  // Stores one pixel and moves on, changing rows by itself, so a packet may run across the end of
  // a row.
  auto put = [&](std::uint32_t value) {
    pixels[at] = value;
    at += step;
    if (--left == 0) {
      row += rowStep;
      at = row;
      left = w;
    }
  };
  std::size_t n = 0;
  while (n < total) {
    // Failing from here on leaves a partly filled picture in *out, which DecodeImage resets.
    if (pos >= size) return os::kFail;
    const std::uint8_t head = d[pos++];
    // The low 7 bits hold the count less one: 0x83 is a run of 4. Cutting it to the pixels still
    // missing keeps an overlong last packet from writing past the picture.
    const std::size_t count = std::min<std::size_t>((head & 0x7F) + 1, total - n);
    // With the high bit set, one stored pixel is repeated count times; otherwise count separate
    // pixels follow.
    if (head & 0x80) {
      if (size - pos < bytes) return os::kFail;
      const std::uint32_t v = convert(d + pos);
      pos += bytes;
      for (std::size_t i = 0; i < count; ++i) put(v);
    } else {
      if ((size - pos) / bytes < count) return os::kFail;
      for (std::size_t i = 0; i < count; ++i, pos += bytes) put(convert(d + pos));
    }
    n += count;
  }
  return os::kOk;
}

// ---- BMP: uncompressed 8, 24 and 32 bits ------------------------------------------------

os::Result DecodeBmp(const std::uint8_t* d, std::size_t size, Image* out) {
  // 54 bytes are the 14-byte file header and the smallest info header taken here, 40 bytes, so the
  // fixed fields read below lie inside the block.
  if (size < 54 || d[0] != 'B' || d[1] != 'M') return os::kFail;
  const std::uint32_t offset = Le32(d + 10);
  const std::uint32_t header = Le32(d + 14);
  if (header < 40 || 14 + static_cast<std::size_t>(header) > size) return os::kFail;
  const std::int32_t w = static_cast<std::int32_t>(Le32(d + 18));
  std::int32_t h = static_cast<std::int32_t>(Le32(d + 22));
  const std::uint32_t bits = Le16(d + 28), compression = Le32(d + 30);
  const bool topDown = h < 0;
  // INT32_MIN has no positive counterpart, so it must be refused before h is negated.
  if (h == INT32_MIN || w <= 0) return os::kFail;
  if (topDown) h = -h;
  if (!SizeOk(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h))) return os::kFail;
  // Compression 3 passes only with 32 bits per pixel and is then read in the same way as 0.
  if (compression != 0 && !(compression == 3 && bits == 32)) return os::kFail;
  if (bits != 8 && bits != 24 && bits != 32) return os::kFail;
  std::vector<std::uint32_t> palette;
  if (bits == 8) {
    std::uint32_t colours = Le32(d + 46);
    // A count of 0 stands for the full 256, and a larger one is cut to that, as a pixel byte can
    // pick no more.
    if (colours == 0 || colours > 256) colours = 256;
    const std::size_t at = 14 + header;
    if (at + colours * 4 > size) return os::kFail;
    // The palette has 256 entries whatever the file stores, the rest opaque black, so any pixel
    // byte is a valid index.
    palette.resize(256, 0xFF000000u);
    for (std::uint32_t i = 0; i < colours; ++i) palette[i] = 0xFF000000u | (Le32(d + at + i * 4) & 0xFFFFFF);
  }
  // Rows are padded to 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 units,
  // so 16 bytes for 15 used.
  const std::size_t stride = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
  // Subtracting and dividing instead of adding and multiplying rules out overflow; stride is at
  // least 4, because w is above 0.
  if (offset > size || (size - offset) / stride < static_cast<std::size_t>(h)) return os::kFail;
  out->width = static_cast<std::uint32_t>(w);
  out->height = static_cast<std::uint32_t>(h);
  // The fourth byte of 32-bit pixels is masked off below and replaced by 255.
  out->hasAlpha = false;
  out->pixels.resize(static_cast<std::size_t>(w) * h);
  for (std::int32_t y = 0; y < h; ++y) {
    // Output starts with the top row, so a bottom-up file is read from its last row: with h 3, y 0
    // takes stored row 2.
    const std::uint8_t* row = d + offset + stride * static_cast<std::size_t>(topDown ? y : h - 1 - y);
    std::uint32_t* dst = &out->pixels[static_cast<std::size_t>(y) * w];
    for (std::int32_t x = 0; x < w; ++x) {
      if (bits == 8) dst[x] = palette[row[x]];
      else if (bits == 24) dst[x] = 0xFF000000u | (row[x * 3 + 2] << 16) | (row[x * 3 + 1] << 8) | row[x * 3];
      else dst[x] = 0xFF000000u | (Le32(row + x * 4) & 0xFFFFFF);
    }
  }
  return os::kOk;
}

// ---- PNG through libpng -----------------------------------------------------------------

struct PngSource {
  const std::uint8_t* data;
  std::size_t size;
  // Bytes already handed to libpng. It stays at or below size, which keeps the subtraction in
  // PngRead from wrapping.
  std::size_t pos;
};

void PngRead(png_structp png, png_bytep out, png_size_t count) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  // libpng takes a return from this callback to mean that all count bytes were delivered, so short
  // data has to leave through png_error.
  if (s->size - s->pos < count) png_error(png, "truncated");
  std::memcpy(out, s->data + s->pos, count);
  s->pos += count;
}
// An error handler must not return to libpng; this one drops the message and jumps to the setjmp
// in DecodePng.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

os::Result DecodePng(const std::uint8_t* d, std::size_t size, Image* out) {
  if (size < 8 || png_sig_cmp(d, 0, 8) != 0) return os::kFail;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (png == nullptr) return os::kFail;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return os::kFail;
  }
  // libpng keeps a pointer to src, so it has to outlive the read struct.
  PngSource src{d, size, 0};
  std::vector<png_bytep> rows;
  // Everything touched after setjmp lives in `out` or in libpng's own structures.
  if (setjmp(png_jmpbuf(png))) {
    // Errors raised by libpng, by PngRead and by the checks below all arrive here, so both
    // structures are freed in one place.
    png_destroy_read_struct(&png, &info, nullptr);
    out->pixels.clear();
    return os::kFail;
  }
  png_set_read_fn(png, &src, PngRead);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (!SizeOk(w, h)) png_error(png, "size");
  // Deflate expands at most about 1032 to 1; a picture larger than that is not in the file.
  if (static_cast<std::uint64_t>(w) * h > static_cast<std::uint64_t>(size) * 1032 * 8) png_error(png, "size");
  const int colour = png_get_color_type(png, info);
  // Asked before png_read_update_info, which rewrites info to describe the converted rows. A tRNS
  // chunk gives transparency to pictures without an alpha channel.
  out->hasAlpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
  // The transforms bring the PNG forms to four bytes, blue, green, red, alpha: palettes, low grey
  // depths and tRNS are expanded, 16-bit channels cut to 8, grey spread over three channels, red
  // and blue swapped, and 0xFF added where there is no alpha. On a little-endian machine those
  // bytes read as 0xAARRGGBB.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Each row pointer below has room for w * 4 bytes, so a longer row would be written over its
  // neighbour.
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4) png_error(png, "layout");
  out->width = w;
  out->height = h;
  out->pixels.assign(static_cast<std::size_t>(w) * h, 0);
  // The pointers lead straight into out->pixels, so libpng decodes in place; pixels must not be
  // resized until png_read_image is done.
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y)
    rows[y] = reinterpret_cast<png_bytep>(&out->pixels[static_cast<std::size_t>(y) * w]);
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return os::kOk;
}

// Reads the parameters first to learn the size, decodes into a packed 3-byte buffer, then widens
// each pixel with alpha 255.
os::Result DecodeJpeg(const std::uint8_t* d, std::size_t size, Image* out) {
  jpeg::Params p;
  if (jpeg::ReadParamsFromMemory(d, size, &p) != 0) return os::kFail;
  // Must come before the buffer is sized. A negative side would become a huge unsigned one and
  // fail here as well.
  if (!SizeOk(static_cast<std::uint32_t>(p.width), static_cast<std::uint32_t>(p.height)))
    return os::kFail;
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(p.width) * p.height * 3);
  if (jpeg::ReadImageBgrFromMemory(d, size, p, bgr.data(), bgr.size()) != 0) return os::kFail;
  out->width = static_cast<std::uint32_t>(p.width);
  out->height = static_cast<std::uint32_t>(p.height);
  out->hasAlpha = false;
  out->pixels.resize(static_cast<std::size_t>(p.width) * p.height);
  for (std::size_t i = 0; i < out->pixels.size(); ++i)
    out->pixels[i] = 0xFF000000u | (bgr[i * 3 + 2] << 16) | (bgr[i * 3 + 1] << 8) | bgr[i * 3];
  return os::kOk;
}

// Source columns (or rows) [first, first + count) that output column i covers: the box
// [i * from / to, (i + 1) * from / to), at least one wide.
struct Span {
  std::uint32_t first, count;
};

// Neighbouring boxes meet without gap or overlap when shrinking: 5 to 2 gives [0, 2) and [2, 5).
// When growing, boxes would be empty and are widened to one: 2 to 4 reads columns 0, 0, 1, 1. The
// 64-bit products keep i * from from overflowing.
std::vector<Span> Spans(std::uint32_t from, std::uint32_t to) {
  std::vector<Span> spans(to);
  for (std::uint32_t i = 0; i < to; ++i) {
    const auto a = static_cast<std::uint32_t>(static_cast<std::uint64_t>(i) * from / to);
    const auto b = static_cast<std::uint32_t>(static_cast<std::uint64_t>(i + 1) * from / to);
    spans[i] = {a, std::max(b, a + 1) - a};
  }
  return spans;
}

// Blocks up to this many pixels take 32-bit channel sums and a division by multiplication:
// for s < 256 n, s / n == s * ceil(2^55 / n) >> 55 (the error s * (n - 1) / 2^55 stays
// below 1 while 256 n^2 <= 2^55), and the product stays below 2^64. Larger blocks, only
// from shrinking huge pictures, take 64-bit sums and divisions.
constexpr std::uint64_t kMaxFastBlock = 1u << 23;
constexpr int kReciprocalShift = 55;

// Rounds up on purpose: with the reciprocal of 3 rounded down, 6 / 3 would fall just short of 2
// and be cut to 1.
std::uint64_t Reciprocal(std::uint64_t n) { return ((std::uint64_t{1} << kReciprocalShift) + n - 1) / n; }

// Rounded mean of each channel over a block of n pixels.
std::uint32_t BlockMean(const Image& src, const Span& rows, const Span& cols, std::uint64_t reciprocal) {
  const std::uint64_t n = static_cast<std::uint64_t>(rows.count) * cols.count;
  // A single pixel is returned unchanged, so the reciprocal is not needed and may be 0.
  if (n == 1) return src.pixels[static_cast<std::size_t>(rows.first) * src.width + cols.first];
  if (n > kMaxFastBlock) {
    std::uint64_t sum[4] = {};
    for (std::uint32_t sy = rows.first; sy < rows.first + rows.count; ++sy)
      for (std::uint32_t sx = cols.first; sx < cols.first + cols.count; ++sx) {
        const std::uint32_t p = src.pixels[static_cast<std::size_t>(sy) * src.width + sx];
        for (int c = 0; c < 4; ++c) sum[c] += (p >> (c * 8)) & 0xFF;
      }
    std::uint32_t v = 0;
    for (int c = 0; c < 4; ++c) v |= static_cast<std::uint32_t>((sum[c] + n / 2) / n) << (c * 8);
    return v;
  }
  // 32 bits are enough: 2^23 pixels of 255 plus half the block stay below 2^31.
  std::uint32_t b = 0, g = 0, r = 0, a = 0;
  for (std::uint32_t sy = rows.first; sy < rows.first + rows.count; ++sy) {
    const std::uint32_t* row = &src.pixels[static_cast<std::size_t>(sy) * src.width + cols.first];
    for (std::uint32_t sx = 0; sx < cols.count; ++sx) {
      const std::uint32_t p = row[sx];
      b += p & 0xFF;
      g += (p >> 8) & 0xFF;
      r += (p >> 16) & 0xFF;
      a += p >> 24;
    }
  }
  // Adding half the block before dividing rounds to nearest: a sum of 10 over 4 pixels gives (10 +
  // 2) / 4 = 3.
  const std::uint32_t half = static_cast<std::uint32_t>(n / 2);
  auto mean = [&](std::uint32_t sum) {
    return static_cast<std::uint32_t>(((sum + half) * reciprocal) >> kReciprocalShift);
  };
  return mean(b) | (mean(g) << 8) | (mean(r) << 16) | (mean(a) << 24);
}

// out[x] = the rounded mean of the 2 x 2 block at column 2x of rows `top` and `bottom`:
// (sum + 2) / 4 per channel. Two pixels side by side are read as one 64-bit word and their
// channels summed two at a time in 16-bit lanes.
void HalveRow(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t* out, std::uint32_t count) {
  constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFull;
  constexpr std::uint32_t kRound = 0x00020002u;
  for (std::uint32_t x = 0; x < count; ++x) {
    std::uint64_t a, b;
    // memcpy because a pixel pair need not sit on an 8-byte boundary.
    std::memcpy(&a, top + 2 * x, 8);
    std::memcpy(&b, bottom + 2 * x, 8);
    // `even` holds blue and red of both pixels, `odd` green and alpha. Four bytes and the rounding
    // 2 come to at most 1022, so no 16-bit lane carries into the next.
    const std::uint64_t even = (a & kLanes) + (b & kLanes), odd = ((a >> 8) & kLanes) + ((b >> 8) & kLanes);
    // Adding the upper and lower halves joins the left and right columns, whichever half holds
    // which.
    const std::uint32_t e = static_cast<std::uint32_t>(even) + static_cast<std::uint32_t>(even >> 32) + kRound;
    const std::uint32_t o = static_cast<std::uint32_t>(odd) + static_cast<std::uint32_t>(odd >> 32) + kRound;
    // The shift pushes two bits of the upper lane into the top of the lower one; the mask clears
    // them. For 1, 2, 3 and 5 the lane holds 13, giving 3, the same as BlockMean.
    out[x] = ((e >> 2) & 0x00FF00FFu) | (((o >> 2) & 0x00FF00FFu) << 8);
  }
}

}  // namespace

// Cuts columns and rows into boxes separately, then fills each output row from the left: HalveRow
// where the boxes are 2 x 2, BlockMean for the rest.
void ResampleImage(const Image& src, std::uint32_t w, std::uint32_t h, std::vector<std::uint32_t>* out) {
  // Must return before Spans, whose boxes are at least one wide and would point at pixels that an
  // empty picture lacks.
  if (src.width == 0 || src.height == 0) {
    out->assign(static_cast<std::size_t>(w) * h, 0);
    return;
  }
  out->resize(static_cast<std::size_t>(w) * h);
  if (w == 0 || h == 0) return;
  const std::vector<Span> cols = Spans(src.width, w), rows = Spans(src.height, h);
  std::uint32_t minCols = cols[0].count, maxCols = cols[0].count;
  for (const Span& c : cols) {
    minCols = std::min(minCols, c.count);
    maxCols = std::max(maxCols, c.count);
  }
  // Leading output columns whose box is exactly columns 2x and 2x + 1.
  std::uint32_t pairs = 0;
  while (pairs < w && cols[pairs].first == 2 * pairs && cols[pairs].count == 2) ++pairs;
  // One entry for each box width from minCols to maxCols. Widths within a picture differ by at
  // most 1, so there are one or two; they are refilled for each row, as n depends on the row count
  // too.
  std::vector<std::uint64_t> reciprocals(maxCols - minCols + 1);
  for (std::uint32_t y = 0; y < h; ++y) {
    const Span& r = rows[y];
    std::uint32_t* dst = out->data() + static_cast<std::size_t>(y) * w;
    std::uint32_t x = 0;
    // Halving 7 columns to 3 gives boxes 2, 2 and 3 wide: HalveRow makes the first two pixels and
    // BlockMean the last.
    if (r.count == 2 && pairs > 0) {
      const std::uint32_t* top = &src.pixels[static_cast<std::size_t>(r.first) * src.width];
      HalveRow(top, top + src.width, dst, pairs);
      x = pairs;
    }
    if (x == w) continue;
    for (std::uint32_t c = minCols; c <= maxCols; ++c) {
      const std::uint64_t n = static_cast<std::uint64_t>(r.count) * c;
      // The 0 is a filler for sizes where BlockMean does not multiply: it copies single pixels and
      // divides blocks above kMaxFastBlock.
      reciprocals[c - minCols] = n > 1 && n <= kMaxFastBlock ? Reciprocal(n) : 0;
    }
    for (; x < w; ++x) dst[x] = BlockMean(src, r, cols[x], reciprocals[cols[x].count - minCols]);
  }
}

os::Result CheckTextureRequirements(gfx::Device* device, std::uint32_t* width,
                                    std::uint32_t* height, std::uint32_t* levels,
                                    std::uint32_t usage, gfx::Format* format, gfx::Pool pool) {
  (void)usage;
  (void)pool;
  if (device == nullptr) return os::kInvalidArg;
  gfx::Caps caps;
  if (device->GetDeviceCaps(&caps) < 0) return os::kFail;
  std::uint32_t w = width != nullptr && *width != 0 ? *width : 1;
  std::uint32_t h = height != nullptr && *height != 0 ? *height : 1;
  // The order matters: round up, make square by the larger side, clamp, then square again by the
  // smaller side, as unequal maxima can undo the square. With both flags and maxima of 512 x 256,
  // a wanted 300 x 200 goes through 512 x 256 and 512 x 512 to 256 x 256.
  if (caps.textureCaps & gfx::TextureCapsPow2) {
    w = NextPowerOfTwo(w);
    h = NextPowerOfTwo(h);
  }
  if (caps.textureCaps & gfx::TextureCapsSquareOnly) w = h = std::max(w, h);
  if (caps.maxTextureWidth != 0) w = std::min(w, caps.maxTextureWidth);
  if (caps.maxTextureHeight != 0) h = std::min(h, caps.maxTextureHeight);
  if (caps.textureCaps & gfx::TextureCapsSquareOnly) w = h = std::min(w, h);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  if (levels != nullptr) {
    // Counted from the adjusted size, not the wanted one: 256 x 256 has 9 levels.
    const std::uint32_t chain = (caps.textureCaps & gfx::TextureCapsMipMap) ? ChainLength(w, h) : 1;
    *levels = (*levels == 0) ? chain : std::min(*levels, chain);
  }
  if (format != nullptr && *format == gfx::Format::Unknown) *format = gfx::Format::A8R8G8B8;
  return os::kOk;
}

os::Result DecodeImage(const std::uint8_t* data, std::size_t size, Image* out) {
  if (data == nullptr || out == nullptr) return os::kInvalidArg;
  *out = Image{};
  os::Result r = os::kFail;
  // Formats with a signature are tried first. DecodeTga tests for none, so it gets whatever is
  // left and has to reject foreign data by its header fields.
  if (size >= 8 && png_sig_cmp(data, 0, 8) == 0) r = DecodePng(data, size, out);
  else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) r = DecodeJpeg(data, size, out);
  else if (size >= 2 && data[0] == 'B' && data[1] == 'M') r = DecodeBmp(data, size, out);
  else r = DecodeTga(data, size, out);
  // A decoder may have set sizes, hasAlpha or pixels before it failed; callers get an empty
  // picture instead.
  if (r < 0) *out = Image{};
  return r;
}

os::Result DecodeImageFile(const char* file, Image* out) {
  if (out == nullptr) return os::kInvalidArg;
  os::Result r = os::kFail;
  // A prefetched failure is returned as it is, without trying the file again.
  if (file != nullptr && TakePrefetchedImage(file, out, &r)) return r;
  return DecodeImageFileNow(file, out);
}

os::Result DecodeImageFileNow(const char* file, Image* out) {
  if (out == nullptr) return os::kInvalidArg;
  std::vector<std::uint8_t> data;
  if (!jpeg::ReadWholeFile(file, &data)) return gfx::kNotFound;
  return DecodeImage(data.data(), data.size(), out);
}

os::Result CreateTextureFromFile(gfx::Device* device, const char* file, gfx::Texture** out) {
  if (out == nullptr) return os::kInvalidArg;
  *out = nullptr;
  if (device == nullptr) return os::kInvalidArg;
  Image image;
  const os::Result r = DecodeImageFile(file, &image);
  if (r < 0) return r;
  // Levels of 0 asks for the full chain; all three values may come back changed.
  std::uint32_t w = image.width, h = image.height, levels = 0;
  gfx::Format format = gfx::Format::A8R8G8B8;
  if (CheckTextureRequirements(device, &w, &h, &levels, 0, &format, gfx::Pool::Managed) < 0)
    return os::kFail;
  gfx::Texture* texture = nullptr;
  if (device->CreateTexture(w, h, levels, 0, format, gfx::Pool::Managed, &texture) < 0 ||
      texture == nullptr)
    return os::kFail;
  // Each level is made from the one before it; two buffers take turns.
  std::vector<std::uint32_t> spare;
  Image level;
  if (w != image.width || h != image.height) {
    ResampleImage(image, w, h, &level.pixels);
    level.width = w;
    level.height = h;
    // The full-size pixels are no longer needed, so their storage serves as the target for the
    // next level.
    spare = std::move(image.pixels);
  } else {
    level = std::move(image);
  }
  // The loop follows the number of levels the texture reports, since each of them needs its
  // pixels.
  const std::uint32_t count = texture->GetLevelCount();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i > 0) {
      // Halves in the same way as ChainLength, so sizes and level count agree: 5 x 1, 2 x 1, 1 x
      // 1.
      const std::uint32_t nw = std::max(1u, level.width / 2), nh = std::max(1u, level.height / 2);
      ResampleImage(level, nw, nh, &spare);
      // ResampleImage must not write into its own source, so it fills spare and the swap makes
      // that the source of the next level.
      std::swap(level.pixels, spare);
      level.width = nw;
      level.height = nh;
    }
    gfx::LockedRect locked;
    if (texture->LockRect(i, &locked, nullptr, 0) < 0 || locked.bits == nullptr) {
      // *out is still null here, so the caller has nothing to release.
      texture->Release();
      return os::kFail;
    }
    const std::size_t rowBytes = level.width * std::size_t{4};
    auto* bits = static_cast<std::uint8_t*>(locked.bits);
    // A level 100 pixels wide has rows of 400 bytes. With a pitch of 400 it goes over in one copy;
    // with 512, row 2 starts at byte 1024 and the padding is left alone.
    if (static_cast<std::size_t>(locked.pitch) == rowBytes) {
      std::memcpy(bits, level.pixels.data(), rowBytes * level.height);
    } else {
      for (std::uint32_t y = 0; y < level.height; ++y)
        std::memcpy(bits + static_cast<std::size_t>(y) * locked.pitch,
                    &level.pixels[static_cast<std::size_t>(y) * level.width], rowBytes);
    }
    texture->UnlockRect(i);
  }
  *out = texture;
  return os::kOk;
}

}  // namespace gfxx
