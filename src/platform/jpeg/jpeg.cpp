#include "platform/jpeg/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "platform/jpeg/file_read.h"

namespace jpeg {
namespace {

struct ErrorTrap {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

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
  if (bytes / row < static_cast<std::size_t>(params.height)) return 1;

  Decoder d;
  Prepare(&d);
  if (setjmp(d.trap.jump)) {
    jpeg_destroy_decompress(&d.info);
    return 1;
  }
  jpeg_create_decompress(&d.info);
  jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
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

std::int32_t ReadParams(const char* file, Params* params) {
  std::vector<std::uint8_t> data;
  if (!ReadWholeFile(file, &data)) return 1;
  return ReadParamsFromMemory(data.data(), data.size(), params);
}

std::int32_t ReadImageBgr(const char* file, const Params& params, std::uint8_t* bgr,
                          std::size_t bytes) {
  std::vector<std::uint8_t> data;
  if (!ReadWholeFile(file, &data)) return 1;
  return ReadImageBgrFromMemory(data.data(), data.size(), params, bgr, bytes);
}

}  // namespace jpeg
