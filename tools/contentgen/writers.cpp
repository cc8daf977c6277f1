/*
 * Turns images and sample lists into TGA, JPEG, PNG and WAV data and puts files on disk. Text, TGA
 * and JPEG output all end in WriteBytes, which maps the name to a path under the root, creates its
 * folder, compares with the old content and counts the file. EncodeTga and EncodeWav only build
 * bytes in memory. WritePng takes its path as given and bypasses the root, the comparison, the
 * count and the picture list.
 */
#include "writers.h"

#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace cg {

// With root "out", "textures\\land.tga" becomes "out/textures/land.tga".
std::string Output::PathOf(const std::string& name) const {
  std::string p = root_ + "/";
  for (char c : name) p += (c == '\\') ? '/' : c;
  return p;
}

void Output::MakeFolder(const std::string& name) const {
  std::filesystem::create_directories(PathOf(name));
}

void Output::WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes, bool always) {
  std::filesystem::path p = PathOf(name);
  std::filesystem::create_directories(p.parent_path());
  // Unchanged files keep their time stamps so that nothing downstream rebuilds.
  if (!always) {
    // A file that does not exist yet fails to open here and falls through to the write.
    std::ifstream in(p, std::ios::binary);
    if (in) {
      std::vector<std::uint8_t> old((std::istreambuf_iterator<char>(in)), {});
      if (old == bytes) {
        // Unchanged files count too, so FilesWritten can exceed the number of real disk writes.
        ++files_;
        return;
      }
    }
  }
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one test covers opening and
  // writing.
  if (!out) throw std::runtime_error("cannot write " + p.string());
  ++files_;
}

void Output::WriteText(const std::string& name, const std::string& text, bool always) {
  WriteBytes(name, std::vector<std::uint8_t>(text.begin(), text.end()), always);
}

std::vector<std::uint8_t> EncodeTga(const Image& img) {
  std::vector<std::uint8_t> b(18, 0);
  b[2] = 2;  // uncompressed true colour
  // Sizes are stored low byte first in 16 bits, so 300 becomes 0x2C, 0x01 and neither side may
  // exceed 65535.
  b[12] = img.w & 0xFF;
  b[13] = (img.w >> 8) & 0xFF;
  b[14] = img.h & 0xFF;
  b[15] = (img.h >> 8) & 0xFF;
  b[16] = 32;
  b[17] = 0x28;  // top-down, 8 alpha bits
  b.reserve(18 + img.px.size() * 4);
  for (const Color& c : img.px) {
    // The test below uses the rounded byte, so a tiny alpha that converts to 0 also loses its
    // colour.
    std::uint8_t a = ToByte(c.a);
    // Fully transparent texels carry black so that filtering never picks up stray colour.
    if (a == 0) {
      b.insert(b.end(), {0, 0, 0, 0});
      continue;
    }
    b.push_back(ToByte(c.b));
    b.push_back(ToByte(c.g));
    b.push_back(ToByte(c.r));
    b.push_back(a);
  }
  return b;
}

void Output::WriteTga(const std::string& name, const Image& img) {
  WriteBytes(name, EncodeTga(img));
  // Reached only if WriteBytes did not throw; the kept copy still has its alpha.
  pictures_.push_back({name, img});
}

void Output::WriteJpeg(const std::string& name, const Image& img) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  // Starting from a null buffer, libjpeg allocates and grows the memory itself, and the caller
  // must free it.
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  cinfo.image_width = static_cast<JDIMENSION>(img.w);
  cinfo.image_height = static_cast<JDIMENSION>(img.h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space set above and would overwrite a quality chosen
  // earlier.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.optimize_coding = FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(img.w) * 3);
  Image shown(img.w, img.h);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const Color& c = img.At(x, y);
      // Multiplying by alpha composites on black: red 0.8 at alpha 0.5 is stored as 0.4.
      row[x * 3 + 0] = ToByte(c.r * c.a);
      row[x * 3 + 1] = ToByte(c.g * c.a);
      row[x * 3 + 2] = ToByte(c.b * c.a);
      shown.At(x, y) = Color{c.r * c.a, c.g * c.a, c.b * c.a, 1};
    }
    JSAMPROW rp = row.data();
    jpeg_write_scanlines(&cinfo, &rp, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The pointer and size are final only after jpeg_finish_compress, and the copy must precede the
  // free.
  std::vector<std::uint8_t> bytes(mem, mem + memSize);
  jpeg_destroy_compress(&cinfo);
  free(mem);
  WriteBytes(name, bytes);
  pictures_.push_back({name, shown});
}

bool WritePng(const std::string& path, const Image& img) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Errors in the libpng calls below jump back here and become a false return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(img.w), static_cast<png_uint_32>(img.h), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(img.w) * 3);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const Color& c = img.At(x, y);
      // Alpha is dropped, not multiplied in as for JPEG: red 0.8 at alpha 0.5 stays 0.8.
      row[x * 3 + 0] = ToByte(c.r);
      row[x * 3 + 1] = ToByte(c.g);
      row[x * 3 + 2] = ToByte(c.b);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

// Low byte first, as RIFF requires: 0x01020304 is appended as 04 03 02 01.
static void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
static void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}

std::vector<std::uint8_t> EncodeWav(const std::vector<float>& samples, int rate) {
  std::vector<std::uint8_t> b;
  std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first 8 bytes of the 44-byte header: 100 samples give data
  // 200, this field 236 and a 244-byte file.
  Put32(b, 36 + data);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, static_cast<std::uint32_t>(rate));
  // Bytes per second, at two bytes per mono sample: a rate of 44100 gives 88200.
  Put32(b, static_cast<std::uint32_t>(rate * 2));
  Put16(b, 2);
  Put16(b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, data);
  for (float s : samples) {
    // Clamping first keeps loud samples from wrapping around in 16 bits. The scale is symmetric,
    // so -1 gives -32767 and 0.5 rounds to 16384.
    long v = std::lround(std::fmax(-1.0f, std::fmin(1.0f, s)) * 32767.0f);
    Put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
  }
  return b;
}

}  // namespace cg
