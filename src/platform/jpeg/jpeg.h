// jpeg: the JPEG library's two-step read, over libjpeg-turbo.
//
// Stands in for the JPEG library the picture loader was written against: first the
// parameters (width, height, channel count), then the whole image as rows of B, G, R
// bytes, top row first, no padding. Grey pictures come out as three equal bytes.
//
// Promises: a broken, truncated or unsupported file gives a nonzero result and never
// crashes, reads outside its input or writes past the caller's buffer; the library's own
// warnings and errors go nowhere. A header that claims more 8 x 8 blocks than the file has
// bits of Huffman code (32 a byte under arithmetic coding) fails at the parameters, before
// anyone allocates for the picture; a file cut short after that decodes, its missing rows
// grey. Nothing is kept between calls but the pictures a prefetch read ahead, each until its
// own read.
//
// Does not: write JPEG files, scale, crop or decode to anything but 8-bit B, G, R;
// pictures of other than 1 or 3 channels (CMYK) fail in the image read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jpeg {

struct Params {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t channels = 0;
};

// 0 on success. The file name is a program name (backslashes allowed), relative to the
// current folder.
std::int32_t ReadParams(const char* file, Params* params);
// 0 on success: width x height x 3 bytes into bgr, which holds `bytes` bytes. The
// picture must still have the size ReadParams gave.
std::int32_t ReadImageBgr(const char* file, const Params& params, std::uint8_t* bgr,
                          std::size_t bytes);

// Starts reading picture files (program names) ahead on a worker and returns at once. The
// next ReadParams of each, and the ReadImageBgr after it, take the picture from there
// (waiting for it if it is not ready) with the results the file gives, as long as the file
// is unchanged since; any other read reads the file.
void PrefetchImages(const std::vector<std::string>& files);
// Waits for the reads under way and frees what was not taken.
void DropPrefetchedImages();

// The same on a file already in memory.
std::int32_t ReadParamsFromMemory(const std::uint8_t* data, std::size_t size, Params* params);
std::int32_t ReadImageBgrFromMemory(const std::uint8_t* data, std::size_t size,
                                    const Params& params, std::uint8_t* bgr, std::size_t bytes);

}  // namespace jpeg
