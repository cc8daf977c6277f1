// Merged draws, the stream arena for vertices kept in memory, and recycled buffers and state
// blocks.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/gl_device.h"

namespace gfx::gl {

namespace {

// The stream is a ring of stores, each appended to until full; then the next batch starts
// the next store from its beginning. An upload never lands on bytes a draw of the last
// frames may still read, so the driver has no reason to wait, and no store is made again:
// a new one is zeroed by software drivers, which cost as much as the vertices written.
constexpr std::uint32_t kStreamBytes = 1u << 20;       // a store's largest size
constexpr std::uint32_t kStreamStartBytes = 256u << 10;  // its first: grown as the ring turns
constexpr std::size_t kMaxSpareBuffers = 64;
constexpr std::uint32_t kMaxSpareBytes = 8u << 20;
constexpr std::size_t kMaxSpareBlocks = 256;

// Modes whose adjacent ranges draw the same as one longer range.
bool Separable(GLenum mode) {
  // Strips and fans are left out: joining two of them end to end would add primitives across the
  // seam.
  return mode == GL_POINTS || mode == GL_LINES || mode == GL_TRIANGLES;
}

}  // namespace

void GLDevice::CurrentContext() {
  if (context_ && SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
}

// Direct GL work goes through here rather than CurrentContext, so that draws still waiting in the
// batch reach GL before the caller changes state or reads pixels.
void GLDevice::MakeCurrent() {
  CurrentContext();
  FlushDraws();
}

void GLDevice::InitStream() {
  baseVertex_ =
      epoxy_gl_version() >= 32 || epoxy_has_gl_extension("GL_ARB_draw_elements_base_vertex");
  glGenBuffers(kStreamStores, streamStores_.data());
  stream_ = streamStores_[0];
  BindArrayBuffer(stream_);
  streamBytes_ = storeBytes_[0] = kStreamStartBytes;
  glBufferData(GL_ARRAY_BUFFER, streamBytes_, nullptr, GL_STREAM_DRAW);
  streamUsed_ = 0;
  batch_.firsts.reserve(256);
  batch_.counts.reserve(256);
  spareVertexBuffers_.reserve(kMaxSpareBuffers);
  spareIndexBuffers_.reserve(kMaxSpareBuffers);
  spareBlocks_.reserve(kMaxSpareBlocks);
}

// ---- array set-up cache -----------------------------------------------------------------------

std::uint32_t GLDevice::TexSets() const {
  std::uint32_t sets = 0;
  const std::uint32_t units = std::min<std::uint32_t>(
      kMaxTextureStages, static_cast<std::uint32_t>(Driver().maxTextureUnits));
  for (std::uint32_t u = 0; u < units; ++u) {
    // Each unit takes four bits, and 0xF marks a unit that is off or has an index of 8 or more.
    // With unit 0 on set 0 and unit 1 off, the low byte is 0xF0.
    std::uint32_t set = 0xF;
    if (cache_.units[u].enabled == 1) {
      const std::uint32_t s =
          state_.tss[u][static_cast<std::uint32_t>(StageState::TexCoordIndex)] & 0xFFFF;
      if (s < 8) set = s;
    }
    sets |= set << (4 * u);
  }
  return sets;
}

bool GLDevice::SameArrays(const VertexLayout& layout, bool program,
                          const DrawSource& source) const {
  if (!arraysValid_ || arrays_.layout != &layout || arrays_.layoutId != state_.shader ||
      arrays_.program != program)
    return false;
  if (!program && arrays_.texSets != TexSets()) return false;
  for (std::uint32_t mask = layout.streamMask; mask != 0; mask &= mask - 1) {
    const auto s = static_cast<std::uint32_t>(__builtin_ctz(mask));
    if (arrays_.source.streamBuffer[s] != source.streamBuffer[s] ||
        arrays_.source.streamBase[s] != source.streamBase[s] ||
        arrays_.source.streamStride[s] != source.streamStride[s])
      return false;
  }
  return true;
}

// ---- merging ------------------------------------------------------------------------------------

bool GLDevice::StateMatchesBatch() {
  const DrawStateKey& k = batchState_;
  // The cheap comparisons come first. The byte comparisons may call equal values different, such
  // as 0.0 and -0.0, which costs a merge but never a wrong picture.
  return k.shader == state_.shader && k.lightsVersion == lightsVersion_ && k.rs == state_.rs &&
         k.textures == state_.textures && k.tss == state_.tss &&
         std::memcmp(&k.viewport, &state_.viewport, sizeof k.viewport) == 0 &&
         std::memcmp(&k.material, &state_.material, sizeof k.material) == 0 &&
         std::memcmp(k.transforms.data(), state_.transforms.data(), sizeof k.transforms) == 0;
}

bool GLDevice::JoinBatch(const VertexLayout& layout, const VertexShader* shader, GLenum mode,
                         const DrawSource& source, std::uint32_t firstVertex,
                         std::uint32_t count) {
  Batch& b = batch_;
  if (!b.active || b.mode != mode || b.layout != &layout || b.layoutId != state_.shader ||
      b.shader != shader)
    return false;
  const bool copied = source.streamBuffer[0] == 0;
  if (copied != b.copied || source.streamStride[0] != b.stride) return false;
  if (copied) {
    // Copied vertices join when they follow the batch's own in the log's bytes.
    if (source.streamBase[0] != DrawData(b.dataEnd)) return false;
    const std::uint64_t end = static_cast<std::uint64_t>(b.streamBase) * b.stride +
                              (b.dataEnd - b.dataBegin) + static_cast<std::uint64_t>(count) * b.stride;
    if (end > streamBytes_) return false;
  } else if (source.streamBuffer[0] != b.buffer || source.streamBase[0] != nullptr) {
    return false;
  }
  if (shader && !shader->fixedFunction && constantsDirtyLo_ < constantsDirtyHi_) return false;
  if (stateDirty_) {
    if (!StateMatchesBatch()) return false;
    stateDirty_ = false;
  }
  AppendToBatch(source, firstVertex, count);
  return true;
}

bool GLDevice::StartBatch(const VertexLayout& layout, const VertexShader* shader, GLenum mode,
                          const DrawSource& source, std::uint32_t firstVertex,
                          std::uint32_t count) {
  Batch& b = batch_;
  const std::uint32_t stride = source.streamStride[0];
  b.copied = source.streamBuffer[0] == 0;
  DrawSource from = source;
  if (b.copied) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * stride;
    if (bytes > kStreamBytes) return false;
    std::uint64_t start = (streamUsed_ + stride - 1) / stride * stride;
    if (start + bytes > streamBytes_) {
      // The next store; a small one grows, so a first frame allocates little.
      std::uint64_t grown = streamBytes_;
      while (grown < kStreamBytes && (grown == streamBytes_ || grown < bytes)) grown *= 2;
      const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(grown, kStreamBytes));
      store_ = (store_ + 1) % kStreamStores;
      stream_ = streamStores_[store_];
      BindArrayBuffer(stream_);
      if (storeBytes_[store_] < want) {
        glBufferData(GL_ARRAY_BUFFER, want, nullptr, GL_STREAM_DRAW);
        storeBytes_[store_] = want;
      }
      streamBytes_ = storeBytes_[store_];
      streamUsed_ = 0;
      start = 0;
    }
    b.streamBase = static_cast<std::uint32_t>(start / stride);
    b.dataBegin = b.dataEnd = static_cast<std::uint32_t>(source.streamBase[0] - DrawData(0));
    from.streamBuffer[0] = stream_;
    from.streamBase[0] = nullptr;
  }
  const bool program = shader && !shader->fixedFunction;
  SetupArrays(layout, program, from);
  b.active = true;
  b.mode = mode;
  b.layout = &layout;
  b.layoutId = state_.shader;
  b.shader = shader;
  b.buffer = from.streamBuffer[0];
  b.stride = stride;
  DrawStateKey& k = batchState_;
  k.rs = state_.rs;
  k.tss = state_.tss;
  k.textures = state_.textures;
  k.transforms = state_.transforms;
  k.viewport = state_.viewport;
  k.material = state_.material;
  k.lightsVersion = lightsVersion_;
  k.shader = state_.shader;
  stateDirty_ = false;
  AppendToBatch(source, firstVertex, count);
  return true;
}

void GLDevice::AppendToBatch(const DrawSource& source, std::uint32_t firstVertex,
                             std::uint32_t count) {
  Batch& b = batch_;
  GLint first = static_cast<GLint>(firstVertex);
  if (b.copied) {
    // The vertices are in the log's bytes already, from the batch's first on.
    (void)source;
    first = static_cast<GLint>(b.streamBase + (b.dataEnd - b.dataBegin) / b.stride);
    b.dataEnd += count * b.stride;
  }
  if (!b.firsts.empty() && Separable(b.mode) && b.firsts.back() + b.counts.back() == first) {
    b.counts.back() += static_cast<GLsizei>(count);
    return;
  }
  b.firsts.push_back(first);
  b.counts.push_back(static_cast<GLsizei>(count));
}

void GLDevice::FlushDraws() {
  Batch& b = batch_;
  if (!b.active) return;
  b.active = false;
  if (b.copied && b.dataEnd > b.dataBegin) {
    const auto offset = static_cast<GLintptr>(b.streamBase) * b.stride;
    const auto size = static_cast<GLsizeiptr>(b.dataEnd - b.dataBegin);
    BindArrayBuffer(stream_);
    glBufferSubData(GL_ARRAY_BUFFER, offset, size, DrawData(b.dataBegin));
    streamUsed_ = static_cast<std::uint32_t>(offset + size);
  }
  if (b.firsts.size() == 1)
    glDrawArrays(b.mode, b.firsts[0], b.counts[0]);
  else if (b.mode == GL_TRIANGLE_STRIP)
    DrawStripsAsTriangles();
  else
    glMultiDrawArrays(b.mode, b.firsts.data(), b.counts.data(),
                      static_cast<GLsizei>(b.firsts.size()));
  ++counters_.glDraws;
  b.firsts.clear();
  b.counts.clear();
  static const bool check = std::getenv("QUARVEND_GL_CHECK") != nullptr;
  if (check)
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
      Debug("gfx: GL error 0x%04X after a merged draw", e);
}

// Strips as one list of their triangles: a driver takes each range of a multi-draw as a
// draw of its own, which for a run of quads costs more than the quads. Each triangle keeps
// the strip's vertex order where the provoking vertex leads it, so it is drawn the same.
namespace {

// The triangles of the strips (first, count) as indices: odd triangles swap two vertices,
// keeping the winding, so that the provoking vertex stays where the strip has it.
template <class Index>
void StripTriangles(const std::vector<GLint>& firsts, const std::vector<GLsizei>& counts,
                    bool firstLeads, Index* out) {
  for (std::size_t s = 0; s < firsts.size(); ++s) {
    const auto f = static_cast<Index>(firsts[s]);
    for (GLsizei k = 0; k + 2 < counts[s]; ++k, out += 3) {
      const auto v = static_cast<Index>(f + k);
      const bool odd = (k & 1) != 0;
      out[0] = static_cast<Index>(odd && !firstLeads ? v + 1 : v);
      out[1] = static_cast<Index>(odd ? (firstLeads ? v + 2 : v) : v + 1);
      out[2] = static_cast<Index>(odd && firstLeads ? v + 1 : v + 2);
    }
  }
}

}  // namespace

void GLDevice::DrawStripsAsTriangles() {
  const Batch& b = batch_;
  GLint lo = b.firsts[0], hi = 0;
  std::size_t triangles = 0;
  for (std::size_t s = 0; s < b.firsts.size(); ++s) {
    lo = std::min(lo, b.firsts[s]);
    hi = std::max(hi, b.firsts[s] + b.counts[s] - 1);
    if (b.counts[s] > 2) triangles += static_cast<std::size_t>(b.counts[s] - 2);
  }
  BindElementBuffer(0);
  const auto n = static_cast<GLsizei>(3 * triangles);
  const bool firstLeads = Driver().provokingVertex;
  // Two bytes an index where they fit: what the driver copies is halved.
  if (hi < 0x10000) {
    shortIndices_.resize(3 * triangles);
    StripTriangles(b.firsts, b.counts, firstLeads, shortIndices_.data());
    glDrawRangeElements(GL_TRIANGLES, static_cast<GLuint>(lo), static_cast<GLuint>(hi), n,
                        GL_UNSIGNED_SHORT, shortIndices_.data());
  } else {
    stripIndices_.resize(3 * triangles);
    StripTriangles(b.firsts, b.counts, firstLeads, stripIndices_.data());
    glDrawRangeElements(GL_TRIANGLES, static_cast<GLuint>(lo), static_cast<GLuint>(hi), n,
                        GL_UNSIGNED_INT, stripIndices_.data());
  }
}

// ---- recycling ----------------------------------------------------------------------------------

namespace {

template <class Buffer>
bool Keep(std::vector<Buffer*>& spares, std::uint32_t& spareBytes, Buffer* buffer) {
  // Refusal leaves the buffer with the caller. The byte total is shared by the vertex and index
  // lists, while the count limit holds for each list.
  if (buffer->pool() != Pool::Default || spares.size() >= kMaxSpareBuffers ||
      spareBytes + buffer->length() > kMaxSpareBytes)
    return false;
  spares.push_back(buffer);
  spareBytes += buffer->length();
  return true;
}

template <class Buffer, class Alike>
Buffer* TakeSpare(std::vector<Buffer*>& spares, std::uint32_t& spareBytes, Alike alike) {
  for (std::size_t i = 0; i < spares.size(); ++i) {
    Buffer* b = spares[i];
    if (!alike(*b)) continue;
    // The last entry fills the gap, so taking one moves no others; order in the list has no
    // meaning.
    spares[i] = spares.back();
    spares.pop_back();
    spareBytes -= b->length();
    b->Revive();
    // Contents of the former owner are wiped before the buffer is handed out as new.
    b->ClearContents();
    return b;
  }
  return nullptr;
}

}  // namespace

bool GLDevice::Recycle(GLVertexBuffer* buffer) {
  // Once the device is being released nothing may be kept, or the lists would fill again while
  // they are emptied.
  return !released_ && Keep(spareVertexBuffers_, spareBytes_, buffer);
}

bool GLDevice::Recycle(GLIndexBuffer* buffer) {
  return !released_ && Keep(spareIndexBuffers_, spareBytes_, buffer);
}

GLVertexBuffer* GLDevice::SpareVertexBuffer(std::uint32_t length, std::uint32_t usage,
                                            std::uint32_t fvf) {
  return TakeSpare(spareVertexBuffers_, spareBytes_, [&](const GLVertexBuffer& b) {
    return b.length() == length && b.usage() == usage && b.fvf() == fvf;
  });
}

GLIndexBuffer* GLDevice::SpareIndexBuffer(std::uint32_t length, std::uint32_t usage,
                                          Format format) {
  return TakeSpare(spareIndexBuffers_, spareBytes_, [&](const GLIndexBuffer& b) {
    return b.length() == length && b.usage() == usage && b.format() == format;
  });
}

void GLDevice::DropSpares() {
  // Taken out of the lists first: a buffer's destructor may come back into the device.
  std::vector<GLVertexBuffer*> vertices;
  std::vector<GLIndexBuffer*> indices;
  vertices.swap(spareVertexBuffers_);
  indices.swap(spareIndexBuffers_);
  spareBytes_ = 0;
  for (GLVertexBuffer* b : vertices) delete b;
  for (GLIndexBuffer* b : indices) delete b;
  // The swap gave the room away with the old lists, so it is reserved again for use after a Reset.
  spareVertexBuffers_.reserve(kMaxSpareBuffers);
  spareIndexBuffers_.reserve(kMaxSpareBuffers);
}

StateBlock* GLDevice::NewBlock() {
  if (spareBlocks_.empty()) return new StateBlock();
  StateBlock* b = spareBlocks_.back();
  spareBlocks_.pop_back();
  return b;
}

void GLDevice::ReleaseBlock(StateBlock* b) {
  // A block owns one reference to each texture and buffer it names; they are given back before the
  // entries go.
  for (auto& t : b->textures)
    if (t.second) t.second->Release();
  for (auto& s : b->streams)
    if (s.buffer) s.buffer->Release();
  if (b->indices) b->indices->Release();
  if (released_ || spareBlocks_.size() >= kMaxSpareBlocks) {
    delete b;
    return;
  }
  // Emptied but keeping its room, so the next block recorded in it allocates nothing.
  b->rs.clear();
  b->tss.clear();
  b->textures.clear();
  b->transforms.clear();
  b->viewport.reset();
  b->material.reset();
  b->lights.clear();
  b->lightEnables.clear();
  b->streams.clear();
  b->hasIndices = false;
  b->indices = nullptr;
  b->baseVertex = 0;
  b->shader.reset();
  b->constants.clear();
  spareBlocks_.push_back(b);
}

void GLDevice::DropSpareBlocks() {
  // Spare blocks were emptied by ReleaseBlock, so they hold no references to give back.
  for (StateBlock* b : spareBlocks_) delete b;
  spareBlocks_.clear();
}

}  // namespace gfx::gl
