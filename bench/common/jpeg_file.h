// A JPEG file read whole with libjpeg, as rows of R, G, B bytes: for the plain reference
// programs, which draw what the game draws without any of its code.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

inline bool ReadJpegRgb(const char* name, std::vector<std::uint8_t>* rgb, int* width, int* height) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  *width = static_cast<int>(info.output_width);
  *height = static_cast<int>(info.output_height);
  rgb->resize(static_cast<std::size_t>(*width) * *height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rgb->data() + static_cast<std::size_t>(info.output_scanline) * *width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return true;
}
