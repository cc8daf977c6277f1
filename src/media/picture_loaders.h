// Picture loaders: a TGA or JPEG file into a new texture of the size the device needs,
// the picture in its top-left corner, with the picture-to-texture ratios recorded. The
// MeshObject and Sprite variants share the work below and differ only in whose fields
// they fill. Failures print "LOAD_TGA_INTO_BUFFER : ..." lines and return 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gfx/gfx.h"

// The 18-byte header at the start of a TGA file (little-endian values).
struct TgaHeader {
  std::uint8_t idLength;
  std::uint8_t colourMapType;
  std::uint8_t imageType;
  std::uint16_t colourMapFirst;
  std::uint16_t colourMapLength;
  std::uint8_t colourMapEntryBits;
  std::uint16_t xOrigin;
  std::uint16_t yOrigin;
  std::uint16_t width;
  std::uint16_t height;
  std::uint8_t pixelDepth;
  std::uint8_t descriptor;
};

constexpr std::size_t TgaHeaderSize = 18;

// 16-bit texel from an 8-bit B, G, R triple: green keeps five bits (bits 6-10), bit 5 is 0.
constexpr std::uint16_t PixelPack565(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 3) << 6) | (b >> 3));
}
// A stored 2-byte TGA pixel (x1r5g5b5) repacked the same way; the attribute bit is dropped.
constexpr std::uint16_t RepackTga16(std::uint16_t p) {
  return static_cast<std::uint16_t>(((p & 0x7C00) << 1) | ((p & 0x03E0) << 1) | (p & 0x001F));
}

// Reads the header; false when the block is shorter than 18 bytes.
bool ReadTgaHeader(const std::uint8_t* file, std::size_t size, TgaHeader* header);
// Whether a file block of `size` bytes can hold the picture its header claims: an image type
// the loaders decode (2 or 10) and at least the bytes of every pixel, or for run-length
// pictures of the fewest packets that fill every row. The loaders ask before they make a
// texture, so a header that claims more than its file holds costs no more than the file.
bool TgaFileHoldsPicture(const TgaHeader& header, std::size_t size);
// Offset of the pixel data: header, id bytes, then the colour map when there is one.
std::size_t TgaPixelOffset(const TgaHeader& header);
// Texture format the loader asks for: A8R8G8B8 above 24 bits, else R5G6B5.
gfx::Format TgaTextureFormat(const TgaHeader& header);

// Decodes the pixels of a TGA file block (types 2 and 10) into texels of the given format
// (R5G6B5 or A8R8G8B8, the one TgaTextureFormat chose) at `bits`, `pitch` bytes per row,
// upright in rows 0..height-1. Never reads outside the block nor writes outside
// texWidth x texHeight; false for other image types, a picture larger than the texture,
// a format the pixels cannot be written in, or pixel data that ends early.
bool DecodeTgaPixels(const std::uint8_t* file, std::size_t size, void* bits, std::int32_t pitch,
                     std::uint32_t texWidth, std::uint32_t texHeight, gfx::Format format);

// What a loader leaves in its owner.
struct PictureTexture {
  std::int32_t ownLoaderTexture = 0;
  std::int32_t width = 0;   // texture size after the device's requirements
  std::int32_t height = 0;
  std::int32_t levels = 0;
  gfx::Format format = gfx::Format::Unknown;
  float uScale = 0;  // picture width / texture width
  float vScale = 0;
  gfx::Texture* texture = nullptr;
};

enum PictureLoadMode : std::int32_t {
  PictureLoadAll = 0,     // JPEG and TGA of 16, 24 and 32 bits
  PictureLoadTga16 = 1,   // TGA of 16 and 24 bits only, into R5G6B5
};

// Makes a new texture from the picture. 0 on success; 1 on failure, with out->texture null
// and nothing left allocated. out->ownLoaderTexture is 0 from the start and 1 on success.
std::int32_t LoadPictureIntoTexture(gfx::Device* device, const char* file, PictureLoadMode mode,
                                    PictureTexture* out);
// Writes a TGA picture into out->texture (which must exist) without making a texture;
// records the picture size as the texture size, 1 level and level 0's format.
std::int32_t ReloadPictureIntoTexture(gfx::Device* device, const char* file,
                                      PictureTexture* out);
