// Small pictures written by the tests: TGA in every form the loaders meet, JPEG through
// libjpeg and PNG through libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace pictures {

// Pixels are given as 0xAARRGGBB, top row first.
struct Tga {
  std::uint8_t type = 2;
  std::uint8_t depth = 24;
  bool topDown = false;
  std::uint8_t idLength = 0;
  std::uint16_t mapLength = 0;  // colour-map entries (of 24 bits) to put before the pixels
  bool rle = false;             // use run-length packets (types 9, 10, 11)
  bool rightToLeft = false;
  bool packetsAcrossRows = false;  // run-length packets may run on into the next row
};

inline void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}

inline void PutPixel(std::vector<std::uint8_t>& v, std::uint32_t argb, std::uint8_t depth) {
  const std::uint8_t b = argb & 0xFF, g = (argb >> 8) & 0xFF, r = (argb >> 16) & 0xFF,
                     a = argb >> 24;
  if (depth == 8) {
    v.push_back(b);
  } else if (depth == 16) {
    Put16(v, ((a >= 128) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
  } else {
    v.push_back(b);
    v.push_back(g);
    v.push_back(r);
    if (depth == 32) v.push_back(a);
  }
}

// For 16-bit pictures a pixel below 0x10000 is written as the raw 2-byte value.
inline std::vector<std::uint8_t> MakeTga(const Tga& t, std::uint32_t w, std::uint32_t h,
                                         const std::vector<std::uint32_t>& pixels) {
  std::vector<std::uint8_t> v;
  v.push_back(t.idLength);
  v.push_back(t.mapLength ? 1 : 0);
  v.push_back(static_cast<std::uint8_t>(t.type | (t.rle ? 8 : 0)));
  Put16(v, 0);
  Put16(v, t.mapLength);
  v.push_back(t.mapLength ? 24 : 0);
  Put16(v, 0);
  Put16(v, 0);
  Put16(v, w);
  Put16(v, h);
  v.push_back(t.depth);
  v.push_back(static_cast<std::uint8_t>((t.topDown ? 0x20 : 0) | (t.rightToLeft ? 0x10 : 0) |
                                        (t.depth == 32 ? 8 : 0)));
  for (int i = 0; i < t.idLength; ++i) v.push_back('i');
  for (int i = 0; i < t.mapLength * 3; ++i) v.push_back(0x55);
  // The pixels in file order.
  std::vector<std::uint32_t> stored;
  for (std::uint32_t row = 0; row < h; ++row)
    for (std::uint32_t i = 0; i < w; ++i) {
      const std::uint32_t y = t.topDown ? row : h - 1 - row, x = t.rightToLeft ? w - 1 - i : i;
      stored.push_back(pixels[y * w + x]);
    }
  auto emit = [&](std::uint32_t p) {
    if (t.depth == 16 && p < 0x10000) Put16(v, p);
    else PutPixel(v, p, t.depth);
  };
  if (!t.rle) {
    for (std::uint32_t p : stored) emit(p);
    return v;
  }
  // Runs of equal pixels as repeat packets, the rest as literal packets, within a row
  // unless packets run across rows.
  const std::size_t stretch = t.packetsAcrossRows ? stored.size() : w;
  for (std::size_t start = 0; start < stored.size(); start += stretch) {
    const std::size_t end = start + stretch;
    std::size_t x = start;
    while (x < end) {
      std::size_t run = 1;
      while (x + run < end && run < 128 && stored[x + run] == stored[x]) ++run;
      if (run > 1) {
        v.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
        emit(stored[x]);
        x += run;
      } else {
        std::size_t n = 1;
        while (x + n < end && n < 128 && stored[x + n] != stored[x + n - 1]) ++n;
        v.push_back(static_cast<std::uint8_t>(n - 1));
        for (std::size_t i = 0; i < n; ++i) emit(stored[x + i]);
        x += n;
      }
    }
  }
  return v;
}

inline bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

// Channels 1 (grey: the blue byte of each pixel) or 3.
inline std::vector<std::uint8_t> MakeJpeg(std::uint32_t w, std::uint32_t h,
                                          const std::vector<std::uint32_t>& pixels,
                                          int channels = 3, int quality = 100) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = channels;
  c.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (channels == 3) {
    // No chroma subsampling, so flat colours come back close.
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(w * channels);
  while (c.next_scanline < h) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t p = pixels[c.next_scanline * w + x];
      if (channels == 1) {
        row[x] = p & 0xFF;
      } else {
        row[x * 3] = (p >> 16) & 0xFF;
        row[x * 3 + 1] = (p >> 8) & 0xFF;
        row[x * 3 + 2] = p & 0xFF;
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<std::uint8_t> v(out, out + size);
  std::free(out);
  return v;
}

inline void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + n);
}
inline void PngFlush(png_structp) {}

// RGBA PNG.
inline std::vector<std::uint8_t> MakePng(std::uint32_t w, std::uint32_t h,
                                         const std::vector<std::uint32_t>& pixels) {
  std::vector<std::uint8_t> v;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &v, PngWrite, PngFlush);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<std::uint8_t> row(w * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t p = pixels[y * w + x];
      row[x * 4] = (p >> 16) & 0xFF;
      row[x * 4 + 1] = (p >> 8) & 0xFF;
      row[x * 4 + 2] = p & 0xFF;
      row[x * 4 + 3] = p >> 24;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return v;
}

// A w x h picture whose pixels all differ: red from x, green from y, blue from both.
inline std::vector<std::uint32_t> Gradient(std::uint32_t w, std::uint32_t h, std::uint32_t alpha = 0xFF) {
  std::vector<std::uint32_t> p(w * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      p[y * w + x] = (alpha << 24) | (((x * 37) & 0xFF) << 16) | (((y * 53) & 0xFF) << 8) |
                     ((x * 7 + y * 11) & 0xFF);
  return p;
}

}  // namespace pictures
