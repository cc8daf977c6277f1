// Textures: the device's size requirements, and textures made from picture files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"

namespace gfxx {

// Adjusts a wanted texture to what the device accepts: sizes of 0 become 1, powers of two
// when the device needs them, square when it needs that, clamped to its maxima; levels 0
// means the full chain, others are cut to it (1 without mipmaps). The formats the device
// offers stay as asked. Any argument may be null.
os::Result CheckTextureRequirements(gfx::Device* device, std::uint32_t* width,
                                    std::uint32_t* height, std::uint32_t* levels,
                                    std::uint32_t usage, gfx::Format* format, gfx::Pool pool);

// A decoded picture: 0xAARRGGBB pixels, top row first.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool hasAlpha = false;
  std::vector<std::uint32_t> pixels;
};

constexpr std::uint32_t kMaxImageSide = 16384;

// TGA (colour-mapped, true colour, grey; raw or run-length), JPEG, PNG and BMP, told apart
// by their content. kFail for anything else or broken data; never reads outside the block.
os::Result DecodeImage(const std::uint8_t* data, std::size_t size, Image* out);
// A picture file (program name): taken from a prefetch of it when there is one.
os::Result DecodeImageFile(const char* file, Image* out);
os::Result DecodeImageFileNow(const char* file, Image* out);  // always reads the file

// Starts decoding picture files (program names) on a thread of its own and returns at once.
// The next DecodeImageFile of each takes the picture from there, waiting for it if it is not
// ready yet, so a file is read as it was at the prefetch; later ones read the file again.
void PrefetchImageFiles(const std::vector<std::string>& files);
// The prefetched picture and its decode result, once; false when the file was not prefetched.
// A taken picture is the caller's; once every prefetched one was taken, decodes no longer
// look for them.
bool TakePrefetchedImage(const char* file, Image* out, os::Result* result);
// Waits for the prefetches under way and frees the pictures nobody took: later decodes read
// their files and look for no prefetch.
void DropPrefetchedImages();

// Resamples src to w x h into *out (not src's own pixels). Output pixel (x, y) is the
// rounded mean of each channel over the source box [x * sw / w, (x + 1) * sw / w) by
// [y * sh / h, (y + 1) * sh / h) (integer division), each side at least one pixel wide:
// a box filter going down, nearest going up. An empty src gives transparent black.
void ResampleImage(const Image& src, std::uint32_t w, std::uint32_t h, std::vector<std::uint32_t>* out);

// A managed A8R8G8B8 texture with a full mipmap chain from a picture file (program name,
// backslashes allowed). The picture always spans texture coordinates 0..1: resampled when
// the device needs another size. gfx::kNotFound when the file is missing, kFail when it
// cannot be decoded or the texture cannot be made.
os::Result CreateTextureFromFile(gfx::Device* device, const char* file, gfx::Texture** out);

}  // namespace gfxx
