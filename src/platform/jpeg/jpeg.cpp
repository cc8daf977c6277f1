#include "platform/jpeg/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/jpeg/file_read.h"
#include "platform/os/prefetch.h"

namespace jpeg {
namespace {

// base must stay the first member: OnError casts the jpeg_error_mgr pointer held by libjpeg back
// to the whole trap.
struct ErrorTrap {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg does not allow error_exit to return, so this jumps to the setjmp in the running pass.
void OnError(j_common_ptr info) {
  ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(info->err);
  std::longjmp(trap->jump, 1);
}

void OnMessage(j_common_ptr) {}

// The decompressor with its error trap; every libjpeg call below runs under setjmp.
struct Decoder {
  jpeg_decompress_struct info;
  ErrorTrap trap;
};

// Must run before jpeg_create_decompress, which can already report errors through info.err.
void Prepare(Decoder* d) {
  d->info.err = jpeg_std_error(&d->trap.base);
  d->trap.base.error_exit = OnError;
  d->trap.base.output_message = OnMessage;
}

}  // namespace

std::int32_t ReadParamsFromMemory(const std::uint8_t* data, std::size_t size, Params* params) {
  if (data == nullptr || params == nullptr || size == 0) return 1;
  Decoder d;
  Prepare(&d);
  if (setjmp(d.trap.jump)) {
    jpeg_destroy_decompress(&d.info);
    return 1;
  }
  jpeg_create_decompress(&d.info);
  jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&d.info);
    return 1;
  }
  // Each 8 x 8 block of a complete image costs at least one bit of Huffman code (its DC
  // difference). Arithmetic coding has no such floor; 32 blocks a byte is far beyond what
  // real files reach. A header that claims more blocks belongs to a file cut short or made up.
  std::uint64_t blocks = 0;
  for (int c = 0; c < d.info.num_components; ++c)
    blocks += static_cast<std::uint64_t>(d.info.comp_info[c].width_in_blocks) *
              d.info.comp_info[c].height_in_blocks;
  const std::uint64_t blocksPerByte = d.info.arith_code ? 32 : 8;
  const bool holds = blocks <= static_cast<std::uint64_t>(size) * blocksPerByte;
  params->width = static_cast<std::int32_t>(d.info.image_width);
  params->height = static_cast<std::int32_t>(d.info.image_height);
  params->channels = d.info.num_components;
  jpeg_destroy_decompress(&d.info);
  return holds ? 0 : 1;
}

std::int32_t ReadImageBgrFromMemory(const std::uint8_t* data, std::size_t size,
                                    const Params& params, std::uint8_t* bgr, std::size_t bytes) {
  if (data == nullptr || bgr == nullptr || size == 0) return 1;
  if (params.width <= 0 || params.height <= 0) return 1;
  if (params.channels != 1 && params.channels != 3) return 1;
  const std::size_t row = static_cast<std::size_t>(params.width) * 3;
  if (row / 3 != static_cast<std::size_t>(params.width)) return 1;
  // Dividing avoids an overflow in row * height: at width 2 and height 3 a row is 6 bytes, so 17
  // bytes hold 2 rows and fail, while 18 hold 3 and pass.
  if (bytes / row < static_cast<std::size_t>(params.height)) return 1;

  Decoder d;
  Prepare(&d);
  if (setjmp(d.trap.jump)) {
    jpeg_destroy_decompress(&d.info);
    return 1;
  }
  jpeg_create_decompress(&d.info);
  jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
  // The buffer check above relied on params, so a picture of another size or channel count must
  // stop before any row is written.
  if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK ||
      d.info.image_width != static_cast<JDIMENSION>(params.width) ||
      d.info.image_height != static_cast<JDIMENSION>(params.height) ||
      d.info.num_components != params.channels) {
    jpeg_destroy_decompress(&d.info);
    return 1;
  }
  d.info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d.info);
  if (d.info.output_components != 3 ||
      d.info.output_width != static_cast<JDIMENSION>(params.width)) {
    jpeg_destroy_decompress(&d.info);
    return 1;
  }
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW rowPointer = bgr + row * d.info.output_scanline;
    if (jpeg_read_scanlines(&d.info, &rowPointer, 1) != 1) break;
  }
  // A file cut short ends in a warning, not an error: the missing rows stay grey.
  jpeg_finish_decompress(&d.info);
  jpeg_destroy_decompress(&d.info);
  return 0;
}

namespace {

// A picture read ahead, and the one its ReadParams took, kept for the ReadImageBgr after it.
struct Prefetched {
  std::int32_t paramsResult = 1;
  Params params;
  std::int32_t imageResult = 1;
  std::vector<std::uint8_t> bgr;
};

std::int32_t ReadParamsNow(const char* file, Params* params) {
  std::vector<std::uint8_t> data;
  if (!ReadWholeFile(file, &data)) return 1;
  return ReadParamsFromMemory(data.data(), data.size(), params);
}

struct Prefetch {
  os::FilePrefetch files{[](const std::string& path) -> std::shared_ptr<void> {
    std::vector<std::uint8_t> data;
    if (!ReadWholeFile(path.c_str(), &data)) return nullptr;
    auto p = std::make_shared<Prefetched>();
    p->paramsResult = ReadParamsFromMemory(data.data(), data.size(), &p->params);
    if (p->paramsResult != 0 || p->params.width <= 0 || p->params.height <= 0) return p;
    try {
      p->bgr.resize(static_cast<std::size_t>(p->params.width) * p->params.height * 3);
    } catch (const std::bad_alloc&) {
      return nullptr;  // read at its use, which refuses it in its own way
    }
    p->imageResult = ReadImageBgrFromMemory(data.data(), data.size(), p->params, p->bgr.data(), p->bgr.size());
    if (p->imageResult != 0) p->bgr = {};
    return p;
  }};
  std::mutex mutex;
  std::string takenFile;  // host path of `taken`
  std::shared_ptr<Prefetched> taken;
};

Prefetch& ThePrefetch() {
  static Prefetch prefetch;
  return prefetch;
}

}  // namespace

void PrefetchImages(const std::vector<std::string>& files) { ThePrefetch().files.Start(files); }

void DropPrefetchedImages() {
  Prefetch& p = ThePrefetch();
  p.files.Drop();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.taken.reset();
  p.takenFile.clear();
}

std::int32_t ReadParams(const char* file, Params* params) {
  Prefetch& p = ThePrefetch();
  if (auto value = std::static_pointer_cast<Prefetched>(p.files.Take(file))) {
    std::lock_guard<std::mutex> lock(p.mutex);
    *params = value->params;
    const std::int32_t result = value->paramsResult;
    p.takenFile = os::ToHostPath(file);
    p.taken = std::move(value);
    return result;
  }
  return ReadParamsNow(file, params);
}

std::int32_t ReadImageBgr(const char* file, const Params& params, std::uint8_t* bgr,
                          std::size_t bytes) {
  Prefetch& p = ThePrefetch();
  std::shared_ptr<Prefetched> value;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.taken && p.takenFile == os::ToHostPath(file)) {
      value = std::move(p.taken);
      p.takenFile.clear();
    }
  }
  // The picture read ahead serves the read its parameters were taken for, as the file
  // would: the same size, or the read of the file itself.
  if (value && value->params.width == params.width && value->params.height == params.height &&
      value->params.channels == params.channels) {
    if (value->imageResult != 0) return value->imageResult;
    if (bgr == nullptr || bytes < value->bgr.size()) return 1;
    std::memcpy(bgr, value->bgr.data(), value->bgr.size());
    return 0;
  }
  std::vector<std::uint8_t> data;
  if (!ReadWholeFile(file, &data)) return 1;
  return ReadImageBgrFromMemory(data.data(), data.size(), params, bgr, bytes);
}

}  // namespace jpeg
