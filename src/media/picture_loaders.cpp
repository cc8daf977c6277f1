// Picture loaders: TGA (the program's own decoding) and JPEG into a new texture of the
// size the device needs, the picture in the top-left corner.
#include "media/picture_loaders.h"

#include <cstring>
#include <new>
#include <vector>

#include "app/util.h"
#include "media/mesh_object.h"
#include "platform/gfxx/gfxx.h"
#include "platform/jpeg/jpeg.h"
#include "platform/os/os.h"

namespace {

// Decodes TGA and JPEG pictures into managed textures and stores the results in mesh objects. A
// load reads the file, checks that it can hold the picture and that the device can take it, then
// makes and locks a texture, writes the texels and unlocks it. A reload decodes into the texture
// already there. PictureTexture carries the size, format and scale between these steps, and the
// MeshObject methods copy it from and back to the entry. Results are 0 for success and 1 for
// failure, while the helpers that return bool use true for success.
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Depths below 24, such as 15 and 16, take 2 bytes, and anything above 24 takes 4.
std::uint32_t TgaBytesPerPixel(std::uint8_t depth) { return depth < 24 ? 2 : depth == 24 ? 3 : 4; }

void ReleaseTexture(PictureTexture* out) {
  if (out->texture != nullptr) out->texture->Release();
  out->texture = nullptr;
}

// Records the wanted texture, lets the device adjust it, makes it and locks level 0.
bool MakeLockedTexture(gfx::Device* device, std::uint32_t width, std::uint32_t height,
                       gfx::Format format, PictureTexture* out, gfx::LockedRect* locked) {
  // The wanted size and format are stored in out before the first check, so they are set even when
  // no texture is made. On success the texture is returned locked, and the caller must unlock it.
  std::uint32_t w = width, h = height, levels = 1;
  gfx::Format f = format;
  out->width = static_cast<std::int32_t>(w);
  out->height = static_cast<std::int32_t>(h);
  out->levels = 1;
  out->format = f;
  if (device == nullptr) return false;
  if (gfxx::CheckTextureRequirements(device, &w, &h, &levels, 0, &f, gfx::Pool::Managed) < 0)
    return false;
  // The device may have enlarged the texture, so from here on out holds the texture's size, not
  // the picture's.
  out->width = static_cast<std::int32_t>(w);
  out->height = static_cast<std::int32_t>(h);
  out->levels = static_cast<std::int32_t>(levels);
  out->format = f;
  // Texels are written in the format asked for; a device that wants another cannot be served.
  if (f != format) return false;
  if (device->CreateTexture(w, h, levels, 0, f, gfx::Pool::Managed, &out->texture) < 0 ||
      out->texture == nullptr) {
    out->texture = nullptr;
    return false;
  }
  if (out->texture->LockRect(0, locked, nullptr, gfx::LockNoSysLock) < 0 ||
      locked->bits == nullptr) {
    // A texture that cannot be locked is released at once, so a false return leaves no texture in
    // out.
    ReleaseTexture(out);
    return false;
  }
  // The part of the texture the picture covers: 300 x 200 in a 512 x 256 texture gives about 0.586
  // and 0.781.
  out->uScale = static_cast<float>(width) / static_cast<float>(w);
  out->vScale = static_cast<float>(height) / static_cast<float>(h);
  return true;
}

// Whether the largest texture the device allows for the picture holds all of it. Asked before
// anything is allocated for the picture, since a larger one fails anyway.
bool FitsDevice(gfx::Device* device, std::uint32_t width, std::uint32_t height) {
  // The query changes w and h to what the device would use; a result smaller than the picture
  // means it would not fit.
  std::uint32_t w = width, h = height;
  return device != nullptr &&
         gfxx::CheckTextureRequirements(device, &w, &h, nullptr, 0, nullptr, gfx::Pool::Managed) >= 0 &&
         w >= width && h >= height;
}

std::int32_t LoadJpeg(gfx::Device* device, const char* file, PictureTexture* out) {
  jpeg::Params params;
  // Only the size is read at first, so an unusable picture is turned down before memory is taken
  // for its pixels.
  if (jpeg::ReadParams(file, &params) != 0) return 1;
  if (params.width <= 0 || params.height <= 0) return 1;
  if (!FitsDevice(device, static_cast<std::uint32_t>(params.width),
                  static_cast<std::uint32_t>(params.height)))
    return 1;
  // Three bytes per pixel, so 640 x 480 needs 921600. The first factor is widened so that the
  // product is formed in size_t.
  const std::size_t bytes = static_cast<std::size_t>(params.width) * params.height * 3;
  std::vector<std::uint8_t> bgr;
  try {
    bgr.resize(bytes);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  if (jpeg::ReadImageBgr(file, params, bgr.data(), bgr.size()) != 0) return 1;
  gfx::LockedRect locked;
  const std::uint32_t w = static_cast<std::uint32_t>(params.width);
  const std::uint32_t h = static_cast<std::uint32_t>(params.height);
  if (!MakeLockedTexture(device, w, h, gfx::Format::R5G6B5, out, &locked)) return 1;
  // The earlier check did not name a format, while the real texture was made for R5G6B5, so its
  // final size is compared again before rows are written.
  if (w > static_cast<std::uint32_t>(out->width) || h > static_cast<std::uint32_t>(out->height)) {
    out->texture->UnlockRect(0);
    ReleaseTexture(out);
    return 1;
  }
  for (std::uint32_t y = 0; y < h; ++y) {
    // Rows are stepped by the pitch in bytes, which can be larger than the texel data of one row.
    auto* row = reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(locked.bits) +
                                                 static_cast<std::ptrdiff_t>(y) * locked.pitch);
    const std::uint8_t* src = bgr.data() + static_cast<std::size_t>(y) * w * 3;
    for (std::uint32_t x = 0; x < w; ++x)
      row[x] = PixelPack565(src[x * 3], src[x * 3 + 1], src[x * 3 + 2]);
  }
  out->texture->UnlockRect(0);
  out->ownLoaderTexture = 1;
  return 0;
}

// The whole file in one zero-filled block. The messages are the loader's own.
os::MemBlock* ReadPicture(const char* file, std::size_t* size) {
  os::File* f = os::OpenForRead(file);
  if (f == nullptr) return nullptr;
  const std::int64_t length = os::FileSize(f);
  // Sizes above 0x7FFFFFFF are refused, so the cast to 32 bits below cannot lose anything.
  if (length < 0 || length > 0x7FFFFFFF) {
    os::Close(f);
    return nullptr;
  }
  const std::uint32_t bytes = static_cast<std::uint32_t>(length);
  os::MemBlock* block = os::AllocZeroed(bytes);
  if (block == nullptr) {
    os::Close(f);
    return nullptr;
  }
  if (os::BlockSize(block) < bytes) {
    WriteDebugMessage("LOAD_TGA_INTO_BUFFER : Allocated memory not large enough.");
    os::Free(block);
    os::Close(f);
    return nullptr;
  }
  char* data = os::Lock(block);
  // An empty file skips the read and is returned with size 0; ReadTgaHeader then rejects it.
  const std::uint32_t read = bytes > 0 ? os::ReadBytes(f, data, bytes) : 0;
  os::Close(f);
  // A short read counts as failure, so the decoder is not run on the zero bytes left at the end of
  // the block.
  if (read < bytes) {
    WriteDebugMessage("LOAD_TGA_INTO_BUFFER : Not enough bytes read.");
    os::Unlock(block);
    os::Free(block);
    return nullptr;
  }
  *size = bytes;
  return block;
}

// Frees the file block when the loader is done with it.
struct BlockHolder {
  // Null when ReadPicture failed. The destructor accepts that, but callers must test it before
  // calling data(). The pointer from data() is good only while the holder lives.
  os::MemBlock* block;
  ~BlockHolder() {
    if (block != nullptr) {
      os::Unlock(block);
      os::Free(block);
    }
  }
  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(os::Lock(block)); }
};

}  // namespace

// Builds the fields byte by byte, low byte first, so neither struct padding nor the odd offsets 3
// and 5 matter. On false the header is left untouched.
bool ReadTgaHeader(const std::uint8_t* file, std::size_t size, TgaHeader* header) {
  if (file == nullptr || header == nullptr || size < TgaHeaderSize) return false;
  header->idLength = file[0];
  header->colourMapType = file[1];
  header->imageType = file[2];
  header->colourMapFirst = Le16(file + 3);
  header->colourMapLength = Le16(file + 5);
  header->colourMapEntryBits = file[7];
  header->xOrigin = Le16(file + 8);
  header->yOrigin = Le16(file + 10);
  header->width = Le16(file + 12);
  header->height = Le16(file + 14);
  header->pixelDepth = file[16];
  header->descriptor = file[17];
  return true;
}

bool TgaFileHoldsPicture(const TgaHeader& header, std::size_t size) {
  // Only true-colour pictures are taken: type 2 is uncompressed, type 10 run-length encoded.
  if (header.imageType != 2 && header.imageType != 10) return false;
  const std::size_t pos = TgaPixelOffset(header);
  if (pos > size) return false;
  const std::uint64_t bytes = size - pos;
  const std::uint64_t bpp = TgaBytesPerPixel(header.pixelDepth);
  // Dividing the bytes at hand, instead of multiplying up the need, keeps the test free of
  // overflow. A 64 x 64 picture at 24 bits needs 12288 bytes after the offset.
  if (header.imageType == 2)
    return bytes / bpp >= static_cast<std::uint64_t>(header.width) * header.height;
  // A packet is a head byte and at least one pixel, and fills at most 128 pixels of one row.
  const std::uint64_t packetsPerRow = (header.width + 127u) / 128u;
  // This is only a lower bound. A row of 300 pixels needs (300 + 127) / 128 = 3 packets, so 200
  // rows at 24 bits need at least 600 packets of 4 bytes, 2400 bytes. DecodeTgaPixels still checks
  // each packet.
  return bytes / (1 + bpp) >= packetsPerRow * header.height;
}

std::size_t TgaPixelOffset(const TgaHeader& header) {
  // The pixels follow the header, the id text and any colour map. With the standard 18-byte
  // header, a 10-byte id and 256 map entries of 24 bits, they start at 18 + 10 + 768 = 796. Entry
  // bits are rounded up to whole bytes, so 15 bits take 2.
  std::size_t offset = TgaHeaderSize + header.idLength;
  if (header.colourMapType != 0)
    offset += static_cast<std::size_t>(header.colourMapLength) * ((header.colourMapEntryBits + 7) / 8);
  return offset;
}

gfx::Format TgaTextureFormat(const TgaHeader& header) {
  // Must agree with TgaBytesPerPixel: the depths that give 4 bytes per pixel are the ones that get
  // the 32-bit format, or DecodeTgaPixels refuses them.
  return header.pixelDepth > 24 ? gfx::Format::A8R8G8B8 : gfx::Format::R5G6B5;
}

// Writes the picture into the top-left corner of locked texels and leaves the rest alone. The
// checks up front cover format, size, pitch and pixel offset; the data itself is checked while
// reading, so false can come after some rows have been written.
bool DecodeTgaPixels(const std::uint8_t* file, std::size_t size, void* bits, std::int32_t pitch,
                     std::uint32_t texWidth, std::uint32_t texHeight, gfx::Format format) {
  TgaHeader h;
  if (!ReadTgaHeader(file, size, &h) || bits == nullptr) return false;
  if (h.imageType != 2 && h.imageType != 10) return false;
  const std::uint32_t bpp = TgaBytesPerPixel(h.pixelDepth);
  if (format != (bpp == 4 ? gfx::Format::A8R8G8B8 : gfx::Format::R5G6B5)) return false;
  const std::uint32_t width = h.width, height = h.height;
  if (width > texWidth || height > texHeight) return false;
  const std::uint32_t texelBytes = bpp == 4 ? 4 : 2;
  // The pitch must hold a full picture row; the product is compared in 64 bits, and a negative
  // pitch is refused.
  if (pitch < 0 || static_cast<std::uint64_t>(pitch) < static_cast<std::uint64_t>(width) * texelBytes)
    return false;
  std::size_t pos = TgaPixelOffset(h);
  // From here pos never passes size, so the subtractions size - pos below cannot wrap.
  if (pos > size) return false;
  // Descriptor bit 0x20 means the first row in the file is the top one. Without it rows run from
  // the bottom up, so in a picture 4 rows high the first file row goes to y = 3.
  const bool topDown = (h.descriptor & 0x20) != 0;

  auto store = [&](std::uint8_t* row, std::uint32_t x, const std::uint8_t* p) {
    if (bpp == 2) {
      const std::uint16_t t = RepackTga16(Le16(p));
      // Copied as bytes, so the write needs no aligned row address.
      std::memcpy(row + x * 2, &t, 2);
    } else if (bpp == 3) {
      const std::uint16_t t = PixelPack565(p[0], p[1], p[2]);
      std::memcpy(row + x * 2, &t, 2);
    } else {
      std::memcpy(row + x * 4, p, 4);  // B, G, R, A is 0xAARRGGBB in memory
    }
  };

  for (std::uint32_t r = 0; r < height; ++r) {
    const std::uint32_t y = topDown ? r : height - 1 - r;
    std::uint8_t* row = static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(y) * pitch;
    if (h.imageType == 2) {
      // Checks a whole row at once, so the pixel loop needs no test of its own.
      if ((size - pos) / bpp < width) return false;
      for (std::uint32_t x = 0; x < width; ++x, pos += bpp) store(row, x, file + pos);
      continue;
    }
    // Run-length packets until the row is full; a packet reaching past the row is cut.
    std::uint32_t x = 0;
    while (x < width) {
      if (pos >= size) return false;
      const std::uint8_t head = file[pos++];
      // The low seven bits hold the count less one: head 0x83 is a run of 4 pixels sharing one
      // stored value, head 0x02 is 3 pixels stored one after another.
      const std::uint32_t count = (head & 0x7Fu) + 1;
      if (head & 0x80) {
        if (size - pos < bpp) return false;
        for (std::uint32_t i = 0; i < count && x < width; ++i) store(row, x++, file + pos);
        // A run moves on by a single pixel value, however many texels it filled or however many
        // were cut at the row end.
        pos += bpp;
      } else {
        if ((size - pos) / bpp < count) return false;
        // All count pixels are stepped over, even those past the row end that are not stored, or
        // the next head byte would be read from the middle of pixel data.
        for (std::uint32_t i = 0; i < count; ++i, pos += bpp)
          if (x < width) store(row, x++, file + pos);
      }
    }
  }
  return true;
}

std::int32_t LoadPictureIntoTexture(gfx::Device* device, const char* file, PictureLoadMode mode,
                                    PictureTexture* out) {
  if (out == nullptr) return 1;
  out->ownLoaderTexture = 0;
  // Any pointer already in out is dropped without a release, so the caller must release an old
  // texture first, as LoadIntoEntry does.
  out->texture = nullptr;
  if (file == nullptr) return 1;
  // JPEG is recognised by ".jpg" in lower case anywhere in the path, and only in this mode; every
  // other name is read as TGA.
  if (mode == PictureLoadAll && std::strstr(file, ".jpg") != nullptr)
    return LoadJpeg(device, file, out);

  std::size_t size = 0;
  const BlockHolder file_block{ReadPicture(file, &size)};
  if (file_block.block == nullptr) return 1;
  const std::uint8_t* data = file_block.data();
  TgaHeader header;
  if (!ReadTgaHeader(data, size, &header)) return 1;
  // The 16-bit mode always makes an R5G6B5 texture, which cannot take 4-byte pixels.
  if (mode == PictureLoadTga16 && header.pixelDepth > 24) return 1;
  // Both checks come before the texture is made, so a header claiming more than the file or the
  // device can hold costs no texture memory.
  if (!TgaFileHoldsPicture(header, size) || !FitsDevice(device, header.width, header.height))
    return 1;
  const gfx::Format format = mode == PictureLoadTga16 ? gfx::Format::R5G6B5 : TgaTextureFormat(header);
  gfx::LockedRect locked;
  if (!MakeLockedTexture(device, header.width, header.height, format, out, &locked)) return 1;
  const bool ok = DecodeTgaPixels(data, size, locked.bits, locked.pitch,
                                  static_cast<std::uint32_t>(out->width),
                                  static_cast<std::uint32_t>(out->height), format);
  // Unlocked before the result is looked at, because the failure path releases the texture.
  out->texture->UnlockRect(0);
  if (!ok) {
    ReleaseTexture(out);
    return 1;
  }
  out->ownLoaderTexture = 1;
  return 0;
}

// Keeps the texture object and overwrites its texels, so pointers to it stay valid. The picture
// has to suit the existing size and format; nothing is converted or made anew.
std::int32_t ReloadPictureIntoTexture(gfx::Device* device, const char* file, PictureTexture* out) {
  (void)device;
  if (out == nullptr) return 1;
  out->ownLoaderTexture = 0;
  if (file == nullptr || out->texture == nullptr) return 1;
  std::size_t size = 0;
  const BlockHolder file_block{ReadPicture(file, &size)};
  if (file_block.block == nullptr) return 1;
  const std::uint8_t* data = file_block.data();
  TgaHeader header;
  if (!ReadTgaHeader(data, size, &header) || !TgaFileHoldsPicture(header, size)) return 1;
  gfx::SurfaceDesc desc;
  // The format and limits for decoding come from the texture itself, not from the values kept in
  // out.
  if (out->texture->GetLevelDesc(0, &desc) < 0) return 1;
  out->width = header.width;
  out->height = header.height;
  out->levels = 1;
  out->format = desc.format;
  out->uScale = 1;
  out->vScale = 1;
  gfx::LockedRect locked;
  if (out->texture->LockRect(0, &locked, nullptr, gfx::LockNoSysLock) < 0 || locked.bits == nullptr)
    return 1;
  // The picture must fit the texture and its pixel size must match the texture's format.
  const bool ok = DecodeTgaPixels(data, size, locked.bits, locked.pitch, desc.width,
                                  desc.height, desc.format);
  out->texture->UnlockRect(0);
  // Unlike a first load, a failure keeps the texture, which may by then hold some rows of the new
  // picture.
  if (!ok) return 1;
  out->ownLoaderTexture = 1;
  return 0;
}

// ---- The MeshObject variants ------------------------------------------------------------

static std::int32_t StoreResult(MeshObject* m, const PictureTexture& t, std::int32_t result) {
  // Runs after failures too, so ownLoaderTexture becomes 0 then. The texture pointer is not
  // copied; each caller looks after textures[0]. The result is passed through unchanged.
  m->ownLoaderTexture = t.ownLoaderTexture;
  m->textureWidth = t.width;
  m->textureHeight = t.height;
  m->textureLevels = t.levels;
  m->textureFormat = t.format;
  m->uScale = t.uScale;
  m->vScale = t.vScale;
  return result;
}

// Fields the loader does not reach keep the entry's values.
static PictureTexture FromEntry(const MeshObject* m) {
  // The texture pointer is left out on purpose: a first load sets it to null, and a reload puts it
  // in itself.
  PictureTexture t;
  t.width = m->textureWidth;
  t.height = m->textureHeight;
  t.levels = m->textureLevels;
  t.format = m->textureFormat;
  t.uScale = m->uScale;
  t.vScale = m->vScale;
  return t;
}

static std::int32_t LoadIntoEntry(MeshObject* m, gfx::Device* device, const char* file,
                                  PictureLoadMode mode) {
  m->ownLoaderTexture = 0;
  // The texture array comes from LoadSystemMesh, so a mesh with a material must have been loaded
  // into the entry first.
  if (m->textures == nullptr) return 1;
  if (m->textures[0] != nullptr) {
    // The old texture goes before the new one is tried, so after a failed load the slot is empty
    // and does not show the earlier picture.
    m->textures[0]->Release();
    m->textures[0] = nullptr;
  }
  PictureTexture t = FromEntry(m);
  const std::int32_t r = LoadPictureIntoTexture(device, file, mode, &t);
  m->textures[0] = t.texture;
  return StoreResult(m, t, r);
}

std::int32_t MeshObject::LoadTgaIntoBuffer(gfx::Device* device, const char* file) {
  return LoadIntoEntry(this, device, file, PictureLoadAll);
}

// Same path as LoadTgaIntoBuffer, but ".jpg" names get no special treatment and pictures deeper
// than 24 bits are refused.
std::int32_t MeshObject::LoadTga16IntoBuffer(gfx::Device* device, const char* file) {
  return LoadIntoEntry(this, device, file, PictureLoadTga16);
}

std::int32_t MeshObject::ReloadTgaIntoBuffer(gfx::Device* device, const char* file) {
  ownLoaderTexture = 0;
  if (textures == nullptr || textures[0] == nullptr) return 1;
  PictureTexture t = FromEntry(this);
  // Lends the entry's texture to the reload, which neither releases nor replaces it, so
  // textures[0] needs no update afterwards.
  t.texture = textures[0];
  const std::int32_t r = ReloadPictureIntoTexture(device, file, &t);
  return StoreResult(this, t, r);
}
