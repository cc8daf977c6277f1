// Device children: textures, vertex and index buffers, surfaces.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gfx/gl_device.h"

namespace gfx::gl {

namespace {
// The 256 MiB ceiling on one vertex or index buffer. A longer request is refused as out of video
// memory, before any allocation is tried.
constexpr std::uint32_t kMaxBufferBytes = 256u << 20;
// Dynamic default-pool vertex buffers up to this size have no GL store of their own.
constexpr std::uint32_t kMaxStreamedBytes = 64u << 10;
}  // namespace

// Registration happens while only the base part exists, so AddChild receives a child whose derived
// members are not built yet. If a derived constructor then throws, ~Child still runs and takes the
// child off the device again.
Child::Child(GLDevice* device, Pool pool) : device_(device), pool_(pool) {
  if (device_) device_->AddChild(this);
}

// Runs after the derived destructor, which may still need device_ to make the context current and
// delete its GL name.
Child::~Child() {
  if (device_) device_->RemoveChild(this);
}

// Keys count up from 1 and 0 is never handed out. The counter is a plain static, so callers must
// stay on one thread.
std::uint64_t NewContentKey() {
  static std::uint64_t last = 0;
  return ++last;
}

// Tells the device before the contents change. The lock methods call it ahead of handing out a
// writable pointer, and ClearContents calls it ahead of zeroing.
void Child::BeforeWrite() {
  if (device_) device_->BeforeObjectWrite(this);
}

// Called by Release while the count is still 1, so the device sees the object whole and with its
// contents in place.
void Child::BeforeLastRelease() {
  if (device_) device_->BeforeObjectGoes(this);
}

// ---- textures ------------------------------------------------------------------------------

namespace {

// GL's storage (texel_format) gives back every bit of these through its own read; the X
// formats it stores without their unused bits.
bool GLGivesBackEveryBit(Format format) {
  switch (format) {
    case Format::X8R8G8B8:
    case Format::X1R5G5B5:
    case Format::X4R4G4B4:
      return false;
    default:
      return true;
  }
}

}  // namespace

// Levels are allocated before any GL name is made, so a bad_alloc there leaves no GL texture
// behind. Until a level is sent, GL's storage for it is undefined; the level's sent flag records
// which side holds valid pixels.
GLTexture::GLTexture(GLDevice* device, std::uint32_t width, std::uint32_t height,
                     std::uint32_t levels, std::uint32_t usage, Format format, Pool pool,
                     const TexelFormat& tf)
    : Child(device, pool), usage_(usage), format_(format), tf_(tf) {
  // Otherwise the CPU copy exists only around locks and uploads, and LoadLevel reads the level
  // back from GL. That would lose the unused bits of an X format, so those textures hold their
  // copy for good.
  keepCopy_ = pool == Pool::SystemMem || !GLGivesBackEveryBit(format);
  for (std::uint32_t i = 0; i < levels; ++i) {
    Level l;
    // Each side halves per level but stops at 1: a 64x16 texture has 2x1 at level 5, where 16 >> 5
    // would give 0.
    l.width = std::max(1u, width >> i);
    l.height = std::max(1u, height >> i);
    l.pitch = l.width * tf.bytesPerPixel;
    if (keepCopy_) l.data.assign(static_cast<std::size_t>(l.pitch) * l.height, 0);
    levels_.push_back(std::move(l));
  }
  device->MakeCurrent();
  glGenTextures(1, &name_);
  glBindTexture(GL_TEXTURE_2D, name_);
  device->NoteTextureBound(0xFFFFFFFFu);
  // GL's default maximum level is far above a short chain, and a mipmapped filter would then treat
  // the texture as incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  // Storage only: each level's pixels go once, at its first unlock or first draw.
  if (Driver().textureStorage) {
    glTexStorage2D(GL_TEXTURE_2D, static_cast<GLsizei>(levels), tf.internalFormat,
                   static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  } else {
    for (std::uint32_t i = 0; i < levels; ++i)
      glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), tf.internalFormat,
                   static_cast<GLsizei>(levels_[i].width), static_cast<GLsizei>(levels_[i].height),
                   0, tf.format, tf.type, nullptr);
  }
  // Kept in step with the sent flags: a level's first writing unlock takes one off, and
  // SendUnsentLevels sets it to zero.
  unsentLevels_ = levels;
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Uploads the rectangle r of one level from the CPU copy. The caller must have the context
// current, this texture bound and the level loaded. With 4-byte texels in a 64-wide level the
// pitch is 256, so a rectangle at left 8, top 4 starts at byte 4 * 256 + 8 * 4 = 1056.
void GLTexture::SendLevel(std::uint32_t level, const os::Rect& r) {
  Level& l = levels_[level];
  // Rows of a partial rectangle lie a full level width apart in memory, so GL is told the width in
  // texels. The setting is context-wide and must go back to 0, or later uploads would step by the
  // wrong row length.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(l.width));
  glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), r.left, r.top, r.right - r.left,
                  r.bottom - r.top, tf_.format, tf_.type,
                  l.data.data() + static_cast<std::size_t>(r.top) * l.pitch +
                      static_cast<std::size_t>(r.left) * tf_.bytesPerPixel);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (device_)
    device_->counters().textureBytesSent +=
        static_cast<std::uint64_t>(r.right - r.left) * (r.bottom - r.top) * tf_.bytesPerPixel;
}

// Gives GL every level it has not had yet. It neither makes the context current nor tells the
// device about its bind, and it leaves this texture bound, so the caller has to account for all
// three.
void GLTexture::SendUnsentLevels() {
  if (!device_ || !name_) return;
  glBindTexture(GL_TEXTURE_2D, name_);
  for (std::uint32_t i = 0; i < levels_.size(); ++i) {
    Level& l = levels_[i];
    if (l.sent) continue;
    // Never written: zeros, from a buffer that goes again where no copy is kept.
    if (!LoadLevel(i)) continue;
    SendLevel(i, {0, 0, static_cast<std::int32_t>(l.width), static_cast<std::int32_t>(l.height)});
    l.sent = true;
    // A locked level's buffer must stay, because the application still holds a pointer into it.
    // Its unlock then finds the level sent, uploads only the locked rectangle and drops the
    // buffer.
    if (!l.locked) DropLevel(i);
  }
  unsentLevels_ = 0;
}

// Makes sure the level's pixels are in CPU memory. A full-sized buffer counts as loaded; otherwise
// it is filled with zeros and, if GL has the level, overwritten by a read back. For an unsent
// level no GL call is made and the zeros are the contents. Returns false when memory runs out.
bool GLTexture::LoadLevel(std::uint32_t level) {
  Level& l = levels_[level];
  const std::size_t bytes = static_cast<std::size_t>(l.pitch) * l.height;
  if (l.data.size() == bytes) return true;
  try {
    l.data.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    Debug("gfx: no memory to lock a %ux%u texture level", l.width, l.height);
    return false;
  }
  if (l.sent && device_ && name_) {
    device_->MakeCurrent();
    glBindTexture(GL_TEXTURE_2D, name_);
    device_->NoteTextureBound(0xFFFFFFFFu);
    glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), tf_.format, tf_.type, l.data.data());
  }
  return true;
}

// Swapping with an empty vector releases the memory, which clear() would not. The size of 0 is
// also what makes LoadLevel fetch the level again.
void GLTexture::DropLevel(std::uint32_t level) {
  if (keepCopy_) return;
  std::vector<std::uint8_t>().swap(levels_[level].data);
}

GLTexture::~GLTexture() {
  if (device_ && name_) {
    device_->MakeCurrent();
    glDeleteTextures(1, &name_);
    device_->NoteTextureBound(0xFFFFFFFFu);
  }
}

void GLTexture::Orphan() {
  // The device goes while the texture stays: its pixels are read back while GL still has
  // them, so that later locks show them as before.
  if (device_ && name_)
    for (std::uint32_t i = 0; i < levels_.size(); ++i) LoadLevel(i);
  // From here the copies are the only pixels left, so DropLevel must no longer free them.
  keepCopy_ = true;
  // With no name, the destructor and later unlocks stay away from GL.
  name_ = 0;
  Child::Orphan();
}

// The count is kept in a local because the object may be gone by the time it is returned.
std::uint32_t GLTexture::Release() {
  if (refs_ == 1) BeforeLastRelease();
  std::uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

Result GLTexture::GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) {
  if (!desc || level >= levels_.size()) return kInvalidCall;
  desc->format = format_;
  desc->type = ResourceType::Surface;
  desc->usage = usage_;
  desc->pool = pool_;
  desc->size = levels_[level].pitch * levels_[level].height;
  desc->multiSampleType = kMultiSampleNone;
  desc->width = levels_[level].width;
  desc->height = levels_[level].height;
  return kOk;
}

// Hands out a pointer into the level's CPU copy, loading it first if it was dropped. Each level
// has its own lock, so different levels can be locked at once, but one level only once. The pitch
// is that of the whole level even for a partial rectangle.
Result GLTexture::LockRect(std::uint32_t level, LockedRect* locked, const os::Rect* rect,
                           std::uint32_t flags) {
  if (!locked || level >= levels_.size()) return kInvalidCall;
  Level& l = levels_[level];
  if (l.locked) {
    Debug("gfx: texture level %u is already locked", level);
    return kInvalidCall;
  }
  os::Rect r{0, 0, static_cast<std::int32_t>(l.width), static_cast<std::int32_t>(l.height)};
  if (rect) {
    // Right and bottom are exclusive, so a rectangle may reach 64 in a 64-wide level, while an
    // empty one such as left 64, right 64 is refused.
    if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
        rect->left >= rect->right || rect->top >= rect->bottom) {
      Debug("gfx: texture lock outside level %u", level);
      return kInvalidCall;
    }
    r = *rect;
  }
  // Comes before the lock is recorded, so a failed load leaves the level unlocked and the device
  // is not told of a write.
  if (!LoadLevel(level)) return kOutOfMemory;
  if ((flags & LockReadOnly) == 0) BeforeWrite();
  l.locked = true;
  l.lockRect = r;
  l.readOnly = (flags & LockReadOnly) != 0;
  locked->pitch = static_cast<std::int32_t>(l.pitch);
  locked->bits = l.data.data() + static_cast<std::size_t>(r.top) * l.pitch +
                 static_cast<std::size_t>(r.left) * tf_.bytesPerPixel;
  return kOk;
}

// A read-only unlock uploads nothing. A writing one sends the locked rectangle, or the whole level
// the first time, and then frees the CPU copy unless the texture keeps it.
Result GLTexture::UnlockRect(std::uint32_t level) {
  if (level >= levels_.size() || !levels_[level].locked) return kInvalidCall;
  Level& l = levels_[level];
  l.locked = false;
  if (l.readOnly) {
    // The buffer goes only when GL holds the level, as LoadLevel can then fetch it again.
    if (l.sent) DropLevel(level);
    return kOk;
  }
  Changed();
  if (device_) device_->TextureWritten(this);
  // After Orphan there is nowhere to send the pixels. keepCopy_ is set by then, so DropLevel
  // leaves them in place.
  if (!device_ || !name_) {
    if (l.sent) DropLevel(level);
    return kOk;
  }
  device_->MakeCurrent();
  glBindTexture(GL_TEXTURE_2D, name_);
  device_->NoteTextureBound(0xFFFFFFFFu);
  // A level GL has never had goes whole, so the rest of it holds what the copy holds.
  if (!l.sent) {
    SendLevel(level, {0, 0, static_cast<std::int32_t>(l.width), static_cast<std::int32_t>(l.height)});
    l.sent = true;
    --unsentLevels_;
  } else {
    SendLevel(level, l.lockRect);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  DropLevel(level);
  return kOk;
}

// ---- buffers ----------------------------------------------------------------------------------

GLBuffer::GLBuffer(GLDevice* device, GLenum target, std::uint32_t length, std::uint32_t usage,
                   Pool pool)
    : Child(device, pool), target_(target), length_(length), usage_(usage) {
  shadow_.assign(length, 0);
  // A streamed buffer keeps name_ at 0, and the other methods skip their GL work on that. The size
  // limit is inclusive: a dynamic default-pool vertex buffer of exactly 65536 bytes is streamed,
  // one of 65537 gets a store.
  streamed_ = target == GL_ARRAY_BUFFER && (usage & UsageDynamic) != 0 &&
              pool == Pool::Default && length <= kMaxStreamedBytes;
  if (streamed_) return;
  device->MakeCurrent();
  glGenBuffers(1, &name_);
  if (target == GL_ARRAY_BUFFER)
    device->BindArrayBuffer(name_);
  else
    device->BindElementBuffer(name_);
  glBufferData(target, length, shadow_.data(),
               (usage & UsageDynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
}

GLBuffer::~GLBuffer() {
  if (device_ && name_) {
    device_->MakeCurrent();
    glDeleteBuffers(1, &name_);
    device_->BufferBindingChanged();
  }
}

void GLBuffer::Orphan() {
  name_ = 0;
  Child::Orphan();
}

// Const so that code which only reads the buffer can also carry out a postponed clear.
void GLBuffer::ZeroShadow() const {
  std::fill(shadow_.begin(), shadow_.end(), std::uint8_t{0});
  zeroPending_ = false;
}

// Brings the buffer back to the zeroed, unlocked state of a new one, keeping its GL store.
void GLBuffer::ClearContents() {
  BeforeWrite();
  Renew();
  locked_ = false;
  discard_ = false;
  if (streamed_) {
    // Zeroing is postponed, since a discarding lock would make it wasted work. LockImpl settles it
    // at the next lock.
    zeroPending_ = true;
    return;
  }
  ZeroShadow();
  if (!device_ || !name_) return;
  device_->MakeCurrent();
  if (target_ == GL_ARRAY_BUFFER)
    device_->BindArrayBuffer(name_);
  else
    device_->BindElementBuffer(name_);
  glBufferSubData(target_, 0, length_, shadow_.data());
}

// Shared by both buffer kinds; `what` only names the kind in messages. The output pointer is
// nulled first, so each later failure leaves it null.
Result GLBuffer::LockImpl(std::uint32_t offset, std::uint32_t size, void** data,
                          std::uint32_t flags, const char* what) {
  if (!data) return kInvalidCall;
  *data = nullptr;
  if (locked_) {
    Debug("gfx: %s is already locked", what);
    return kInvalidCall;
  }
  // Size 0 means everything from the offset on: offset 60 in a 100-byte buffer locks 40 bytes. An
  // offset equal to the length is accepted and locks nothing.
  if (size == 0) {
    if (offset > length_) {
      Debug("gfx: %s lock at %u beyond its %u bytes", what, offset, length_);
      return kInvalidCall;
    }
    size = length_ - offset;
  }
  // Added in 64 bits, because in 32 bits an offset of 0xFFFFFFF0 plus a size of 0x20 would wrap to
  // 0x10 and pass.
  if (static_cast<std::uint64_t>(offset) + size > length_) {
    Debug("gfx: %s lock of %u bytes at %u outside its %u bytes", what, size, offset, length_);
    return kInvalidCall;
  }
  if ((flags & LockReadOnly) == 0) BeforeWrite();
  locked_ = true;
  // Discard counts only for dynamic buffers; on others the flag is ignored and just the locked
  // range is uploaded.
  discard_ = (flags & LockDiscard) != 0 && (usage_ & UsageDynamic) != 0;
  // A discarding lock promises nothing about the old contents, so the pending clear can be
  // forgotten. Any other lock may read the bytes and must see zeros.
  if (zeroPending_) {
    if (discard_)
      zeroPending_ = false;
    else
      ZeroShadow();
  }
  lockOffset_ = offset;
  lockSize_ = size;
  // A size of 0 is how UnlockImpl recognises a lock that wrote nothing, so it neither marks a
  // change nor uploads.
  if (flags & LockReadOnly) lockSize_ = 0;
  *data = shadow_.data() + offset;
  return kOk;
}

Result GLBuffer::UnlockImpl(const char* what) {
  if (!locked_) {
    Debug("gfx: %s is not locked", what);
    return kInvalidCall;
  }
  locked_ = false;
  if (lockSize_ != 0) Changed();
  // Orphaned and streamed buffers stop here: the written bytes are already in the shadow, and
  // there is no GL store to update.
  if (!device_ || !name_ || lockSize_ == 0) return kOk;
  device_->MakeCurrent();
  if (target_ == GL_ARRAY_BUFFER)
    device_->BindArrayBuffer(name_);
  else
    device_->BindElementBuffer(name_);
  if (discard_) {
    // A fresh store: draws already made from the old contents are not disturbed.
    glBufferData(target_, length_, nullptr, GL_DYNAMIC_DRAW);
    // The new store starts undefined, so the whole shadow goes, including bytes outside the locked
    // range.
    glBufferSubData(target_, 0, length_, shadow_.data());
  } else {
    glBufferSubData(target_, lockOffset_, lockSize_, shadow_.data() + lockOffset_);
  }
  return kOk;
}

GLVertexBuffer::GLVertexBuffer(GLDevice* device, std::uint32_t length, std::uint32_t usage,
                               std::uint32_t fvf, Pool pool)
    : GLBuffer(device, GL_ARRAY_BUFFER, length, usage, pool), fvf_(fvf) {}

// At zero the device may take the buffer for reuse instead of having it deleted, which is why the
// object can outlive its last reference. Without a device it is always deleted.
std::uint32_t GLVertexBuffer::Release() {
  if (refs_ == 1) BeforeLastRelease();
  std::uint32_t left = --refs_;
  if (left == 0 && !(device_ && device_->Recycle(this))) delete this;
  return left;
}

Result GLVertexBuffer::GetDesc(VertexBufferDesc* desc) {
  if (!desc) return kInvalidCall;
  desc->format = Format::VertexData;
  desc->type = ResourceType::VertexBuffer;
  desc->usage = usage_;
  desc->pool = pool_;
  desc->size = length_;
  desc->fvf = fvf_;
  return kOk;
}

GLIndexBuffer::GLIndexBuffer(GLDevice* device, std::uint32_t length, std::uint32_t usage,
                             Format format, Pool pool)
    : GLBuffer(device, GL_ELEMENT_ARRAY_BUFFER, length, usage, pool), format_(format) {}

std::uint32_t GLIndexBuffer::Release() {
  if (refs_ == 1) BeforeLastRelease();
  std::uint32_t left = --refs_;
  if (left == 0 && !(device_ && device_->Recycle(this))) delete this;
  return left;
}

Result GLIndexBuffer::GetDesc(IndexBufferDesc* desc) {
  if (!desc) return kInvalidCall;
  desc->format = format_;
  desc->type = ResourceType::IndexBuffer;
  desc->usage = usage_;
  desc->pool = pool_;
  desc->size = length_;
  return kOk;
}

// ---- surfaces -------------------------------------------------------------------------------

GLSurface::GLSurface(GLDevice* device, std::uint32_t width, std::uint32_t height, Format format,
                     bool backBuffer, std::uint32_t bytesPerPixel)
    : Child(device, backBuffer ? Pool::Default : Pool::SystemMem),
      width_(width),
      height_(height),
      format_(format),
      backBuffer_(backBuffer),
      bpp_(bytesPerPixel) {
  // The back buffer has no CPU pixels, which is why LockRect must refuse it before touching data_.
  if (!backBuffer) data_.assign(static_cast<std::size_t>(width) * height * bytesPerPixel, 0);
}

std::uint32_t GLSurface::Release() {
  std::uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

Result GLSurface::GetDesc(SurfaceDesc* desc) {
  if (!desc) return kInvalidCall;
  desc->format = format_;
  desc->type = ResourceType::Surface;
  desc->usage = backBuffer_ ? UsageRenderTarget : 0;
  desc->pool = pool_;
  desc->size = width_ * height_ * bpp_;
  desc->multiSampleType = kMultiSampleNone;
  desc->width = width_;
  desc->height = height_;
  return kOk;
}

// Locks point straight into data_ and the flags are ignored, so a read-only lock behaves like any
// other. One lock covers the whole surface, whatever its rectangle.
Result GLSurface::LockRect(LockedRect* locked, const os::Rect* rect, std::uint32_t) {
  if (!locked) return kInvalidCall;
  if (backBuffer_) {
    Debug("gfx: the back buffer cannot be locked");
    return kInvalidCall;
  }
  if (locked_) return kInvalidCall;
  os::Rect r{0, 0, static_cast<std::int32_t>(width_), static_cast<std::int32_t>(height_)};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return kInvalidCall;
    r = *rect;
  }
  locked_ = true;
  locked->pitch = static_cast<std::int32_t>(width_ * bpp_);
  locked->bits = data_.data() + static_cast<std::size_t>(r.top) * width_ * bpp_ +
                 static_cast<std::size_t>(r.left) * bpp_;
  return kOk;
}

// Nothing to copy or upload: the caller wrote directly into the surface's own memory.
Result GLSurface::UnlockRect() {
  if (!locked_) return kInvalidCall;
  locked_ = false;
  return kOk;
}

// ---- creation on the device -------------------------------------------------------------------

Result GLDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                               std::uint32_t usage, Format format, Pool pool,
                               Texture** texture) {
  if (!texture) return kInvalidCall;
  *texture = nullptr;
  TexelFormat tf;
  if (!TexelFormatOf(format, &tf)) {
    Debug("gfx: CreateTexture with unknown format %u", static_cast<unsigned>(format));
    return kInvalidCall;
  }
  const std::uint32_t limit = MaxTextureSize();
  if (width == 0 || height == 0 || width > limit || height > limit) {
    Debug("gfx: CreateTexture %ux%u outside 1..%u", width, height, limit);
    return kInvalidCall;
  }
  if (usage & (UsageRenderTarget | UsageDepthStencil)) {
    Debug("gfx: render-target textures are not offered");
    return kInvalidCall;
  }
  if (pool != Pool::Default && pool != Pool::Managed && pool != Pool::SystemMem)
    return kInvalidCall;
  // Counts the levels down to 1x1 from the longer side: 64x16 goes 64, 32, 16, 8, 4, 2, 1, so 7. A
  // request for 0 levels, or for more than that, gets the full chain.
  std::uint32_t full = 1;
  for (std::uint32_t s = std::max(width, height); s > 1; s >>= 1) ++full;
  if (levels == 0 || levels > full) levels = full;
  try {
    *texture = new GLTexture(this, width, height, levels, usage, format, pool, tf);
  } catch (const std::bad_alloc&) {
    Debug("gfx: no memory for a %ux%u texture", width, height);
    return kOutOfMemory;
  }
  return kOk;
}

Result GLDevice::CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf,
                                    Pool pool, VertexBuffer** buffer) {
  if (!buffer) return kInvalidCall;
  *buffer = nullptr;
  if (length == 0) {
    Debug("gfx: CreateVertexBuffer of 0 bytes");
    return kInvalidCall;
  }
  // Format 0 means the buffer declares no vertex layout, so only a nonzero one has to give a valid
  // stride.
  if (fvf != 0 && FvfStride(fvf) == 0) {
    Debug("gfx: CreateVertexBuffer with invalid vertex format 0x%X", fvf);
    return kInvalidCall;
  }
  if (pool != Pool::Default && pool != Pool::Managed && pool != Pool::SystemMem)
    return kInvalidCall;
  if (length > kMaxBufferBytes) {
    Debug("gfx: CreateVertexBuffer of %u bytes is too large", length);
    return kOutOfVideoMemory;
  }
  // Only default-pool requests may be met with a spare buffer. A null result means none was found,
  // and a new one is made.
  if (pool == Pool::Default) {
    *buffer = SpareVertexBuffer(length, usage, fvf);
    if (*buffer) return kOk;
  }
  try {
    *buffer = new GLVertexBuffer(this, length, usage, fvf, pool);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return kOk;
}

Result GLDevice::CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format,
                                   Pool pool, IndexBuffer** buffer) {
  if (!buffer) return kInvalidCall;
  *buffer = nullptr;
  if (length == 0 || (format != Format::Index16 && format != Format::Index32)) {
    Debug("gfx: CreateIndexBuffer of %u bytes in format %u", length,
          static_cast<unsigned>(format));
    return kInvalidCall;
  }
  if (pool != Pool::Default && pool != Pool::Managed && pool != Pool::SystemMem)
    return kInvalidCall;
  if (length > kMaxBufferBytes) {
    Debug("gfx: CreateIndexBuffer of %u bytes is too large", length);
    return kOutOfVideoMemory;
  }
  if (pool == Pool::Default) {
    *buffer = SpareIndexBuffer(length, usage, format);
    if (*buffer) return kOk;
  }
  try {
    *buffer = new GLIndexBuffer(this, length, usage, format, pool);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return kOk;
}

Result GLDevice::CreateImageSurface(std::uint32_t width, std::uint32_t height, Format format,
                                    Surface** surface) {
  if (!surface) return kInvalidCall;
  *surface = nullptr;
  TexelFormat tf;
  // The limit is fixed rather than taken from GL, as image surfaces live in system memory. At 4
  // bytes a texel the largest takes 16384 * 16384 * 4 = 2^30 bytes, which still fits the 32-bit
  // size that GetDesc reports.
  if (width == 0 || height == 0 || width > 16384 || height > 16384 ||
      !TexelFormatOf(format, &tf))
    return kInvalidCall;
  try {
    *surface = new GLSurface(this, width, height, format, false, tf.bytesPerPixel);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return kOk;
}

}  // namespace gfx::gl
