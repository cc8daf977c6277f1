// Drawing: the state vector is handed to GL at each draw, only where it changed.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/gl_device.h"
#include "platform/gfx/vs_translate.h"

namespace gfx::gl {

namespace {

// A value outside the named comparisons falls through to GL_ALWAYS, so an unknown setting lets
// every fragment pass instead of hiding the geometry.
GLenum CmpToGl(std::uint32_t c) {
  switch (c) {
    case CmpNever: return GL_NEVER;
    case CmpLess: return GL_LESS;
    case CmpEqual: return GL_EQUAL;
    case CmpLessEqual: return GL_LEQUAL;
    case CmpGreater: return GL_GREATER;
    case CmpNotEqual: return GL_NOTEQUAL;
    case CmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// BlendBothSrcAlpha and BlendBothInvSrcAlpha have no case here and would come out as GL_ONE.
// ApplyRasterState replaces both factors itself when the source blend is one of these two.
GLenum BlendToGl(std::uint32_t b) {
  switch (b) {
    case BlendZero: return GL_ZERO;
    case BlendOne: return GL_ONE;
    case BlendSrcColor: return GL_SRC_COLOR;
    case BlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case BlendSrcAlpha: return GL_SRC_ALPHA;
    case BlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendDestAlpha: return GL_DST_ALPHA;
    case BlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case BlendDestColor: return GL_DST_COLOR;
    case BlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case BlendSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

// The saturating operations map to GL_INCR and GL_DECR, which clamp, while the plain ones map to
// the wrapping forms. On an 8-bit stencil value of 255, IncrSat stays at 255 and Incr goes to 0.
GLenum StencilOpToGl(std::uint32_t o) {
  switch (o) {
    case StencilOpZero: return GL_ZERO;
    case StencilOpReplace: return GL_REPLACE;
    case StencilOpIncrSat: return GL_INCR;
    case StencilOpDecrSat: return GL_DECR;
    case StencilOpInvert: return GL_INVERT;
    case StencilOpIncr: return GL_INCR_WRAP;
    case StencilOpDecr: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum WrapToGl(std::uint32_t a) {
  switch (a) {
    case TaddressMirror: return GL_MIRRORED_REPEAT;
    case TaddressClamp: return GL_CLAMP_TO_EDGE;
    case TaddressBorder: return GL_CLAMP_TO_BORDER;
    case TaddressMirrorOnce:
      // The fallback looks the same for coordinates from -1 to 1. Beyond that it goes on repeating
      // mirrored copies where the extension would hold the edge texel.
      return Driver().mirrorClamp ? GL_MIRROR_CLAMP_TO_EDGE_EXT : GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

GLenum PrimitiveToGl(PrimitiveType t) {
  switch (t) {
    case PrimitiveType::PointList: return GL_POINTS;
    case PrimitiveType::LineList: return GL_LINES;
    case PrimitiveType::LineStrip: return GL_LINE_STRIP;
    case PrimitiveType::TriangleList: return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
  }
  // Reached only by a value outside the enum. DrawPrimitive and its siblings refuse such a type
  // earlier, when VertexCount gives them 0.
  return GL_TRIANGLES;
}

// Vertices used by primitiveCount primitives; 0 for an unknown type.
std::uint64_t VertexCount(PrimitiveType t, std::uint64_t n) {
  // The 64-bit count keeps the largest request from wrapping: 4294967295 triangles in a list need
  // 12884901885 vertices. A strip or fan of 0 primitives still yields 2 (a line strip 1), so
  // callers must test for zero primitives themselves.
  switch (t) {
    case PrimitiveType::PointList: return n;
    case PrimitiveType::LineList: return 2 * n;
    case PrimitiveType::LineStrip: return n + 1;
    case PrimitiveType::TriangleList: return 3 * n;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return n + 2;
  }
  return 0;
}

// Hands back the error code so that a draw call can log the type and leave in one statement.
Result UnknownPrimitive(PrimitiveType t) {
  Debug("gfx: draw with unknown primitive type %u", static_cast<unsigned>(t));
  return kInvalidCall;
}

// Used to decide whether a call adds to the triangle counter. Lists, strips and fans are alike
// there, because one primitive is one triangle in each.
bool IsTriangles(PrimitiveType t) {
  return t == PrimitiveType::TriangleList || t == PrimitiveType::TriangleStrip ||
         t == PrimitiveType::TriangleFan;
}

// The input is packed as ARGB and the output is in GL's order of red, green, blue, alpha.
// 0x80FF0000 becomes 1, 0, 0 and about 0.502.
void ArgbToFloats(std::uint32_t c, float out[4]) {
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// Plain matrix product for row vectors: a acts on the vertex first, then b. The result can go to
// glLoadMatrixf unchanged, because GL reads the same sixteen floats as columns and multiplies from
// the other side.
Matrix Mul(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
  return r;
}

// Returns the first element that feeds the given register, or null when the layout has none. The
// pointer refers into the layout, so it lasts no longer than the element list.
const VertexElement* FindElement(const VertexLayout& layout, std::uint8_t reg) {
  for (const auto& e : layout.elements)
    if (e.reg == reg) return &e;
  return nullptr;
}

// Folds two values into one cache key, and nests to fold more. The order of the arguments matters,
// and equal inputs give equal keys, so a version that moves on normally changes the key and forces
// a reload.
std::uint64_t Mix(std::uint64_t a, std::uint64_t b) { return a * 0x9E3779B97F4A7C15ull ^ b; }

}  // namespace

// ---- bookkeeping ----------------------------------------------------------------------------

void GLDevice::BindArrayBuffer(GLuint name) {
  // The remembered name stands for GL's own binding. A bind that bypasses this method without
  // updating boundArrayBuffer_ would make a later call skip work it needed.
  if (boundArrayBuffer_ != name) {
    glBindBuffer(GL_ARRAY_BUFFER, name);
    boundArrayBuffer_ = name;
  }
}

// Keeps the same kind of record for the index binding. Name 0 matters here: with no element buffer
// bound, GL takes the index pointer of a draw as a memory address and not as an offset.
void GLDevice::BindElementBuffer(GLuint name) {
  if (boundElementBuffer_ != name) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    boundElementBuffer_ = name;
  }
}

// The name passed in is not used. Every unit's record is overwritten with a marker, so the next
// ApplyStages binds again on each active unit, whichever unit was disturbed.
void GLDevice::NoteTextureBound(GLuint) {
  for (auto& u : cache_.units) u.texture = 0xFFFFFFFFu;
}

// One bit stands for each array: 0 to 3 are position, normal, colour and secondary colour, 4 and
// up are the texture coordinates of unit bit - 4, and 16 and up are generic attribute bit - 16.
// Bit 5 is therefore unit 1 and bit 18 is attribute 2.
void GLDevice::EnableArray(int bit, bool on) {
  const std::uint32_t mask = 1u << bit;
  if (((enabledArrays_ & mask) != 0) == on) return;
  // The test above has shown that the bit differs from the wanted value, so flipping it is enough
  // to record the change.
  enabledArrays_ ^= mask;
  GLenum array = 0;
  if (bit >= 16) {
    if (on)
      glEnableVertexAttribArrayARB(static_cast<GLuint>(bit - 16));
    else
      glDisableVertexAttribArrayARB(static_cast<GLuint>(bit - 16));
    return;
  }
  if (bit >= 4) {
    // The texture coordinate array belongs to whichever client unit is selected, so the unit has
    // to be chosen before the enable or disable below.
    glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + bit - 4));
    array = GL_TEXTURE_COORD_ARRAY;
  } else {
    static constexpr GLenum kArrays[4] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY,
                                          GL_SECONDARY_COLOR_ARRAY};
    array = kArrays[bit];
  }
  if (on)
    glEnableClientState(array);
  else
    glDisableClientState(array);
}

// ---- validation -----------------------------------------------------------------------------

Result GLDevice::ValidateDraw(const char* what, const VertexLayout** layout,
                              const VertexShader** shader) {
  // The two state checks come first so that a refused call leaves the cached layout untouched and
  // does not ask for a program. The out parameters are fit for use only when the result is not an
  // error.
  if (recording_) {
    Debug("gfx: %s while recording a state block", what);
    return kInvalidCall;
  }
  if (!inScene_) {
    Debug("gfx: %s outside BeginScene and EndScene", what);
    return kInvalidCall;
  }
  return ResolveLayout(what, layout, shader);
}

// Turns the current shader handle into a layout and, for odd handles, a shader. The layout pointer
// refers to storage owned by the shader or the device, so callers borrow it for the length of the
// draw.
Result GLDevice::ResolveLayout(const char* what, const VertexLayout** layout,
                               const VertexShader** shader) {
  const std::uint32_t handle = state_.shader;
  *shader = nullptr;
  // The low bit separates the two meanings of the handle: odd is a created vertex shader, even is
  // a vertex format code.
  if (handle & 1) {
    // Handle 3 gives slot 0 and handle 5 gives slot 1. Handle 1 would give -1, which wraps to
    // 0xFFFFFFFF and is caught by the range check below.
    std::uint32_t index = (handle >> 1) - 1;
    if (index >= shaders_.size() || !shaders_[index]) {
      Debug("gfx: %s with a deleted vertex shader", what);
      return kInvalidCall;
    }
    // A fixed-function shader supplies only its layout, so it needs no program. For the others the
    // draw is refused unless ReadyProgram succeeds.
    if (!shaders_[index]->fixedFunction && !ReadyProgram(shaders_[index])) return kInvalidCall;
    *shader = shaders_[index];
    *layout = &shaders_[index]->layout;
    return kOk;
  }
  // The decoded layout is kept while the format code stays the same. A failed decode leaves the
  // flag false, so the same bad code is tried again on the next draw. Different codes reuse the
  // one fvfLayout_ object, so its address alone does not identify a format.
  if (!fvfLayoutValid_ || layoutFvf_ != handle) {
    fvfLayoutValid_ = LayoutFromFvf(handle, &fvfLayout_);
    layoutFvf_ = handle;
  }
  if (!fvfLayoutValid_) {
    Debug("gfx: %s with no vertex format set (0x%X)", what, handle);
    return kInvalidCall;
  }
  *layout = &fvfLayout_;
  return kOk;
}

// Checks that each stream the layout reads has a buffer long enough for the vertex range.
// vertexCount must be at least 1, since the range's end is found by subtracting one; the callers
// return on zero primitives before coming here.
Result GLDevice::CheckStreams(const VertexLayout& layout, std::uint64_t firstVertex,
                              std::uint64_t vertexCount, const char* what) {
  // Clearing the lowest set bit on each pass visits only the streams in use, in ascending order. A
  // mask of 0x5 gives streams 0 and 2.
  for (std::uint32_t mask = layout.streamMask; mask != 0; mask &= mask - 1) {
    const auto stream = static_cast<std::uint32_t>(__builtin_ctz(mask));
    const StreamBinding& s = state_.streams[stream];
    if (!s.buffer || s.stride == 0) {
      Debug("gfx: %s with no vertex buffer on stream %u", what, stream);
      return kInvalidCall;
    }
    // The last vertex is measured by the layout's extent and not by the full stride, so a buffer
    // may end right after the last element read. First vertex 10, 3 vertices, stride 32 and extent
    // 24 need 12 * 32 + 24 = 408 bytes.
    std::uint64_t end = (firstVertex + vertexCount - 1) * s.stride + layout.extent[stream];
    if (end > s.buffer->length()) {
      Debug("gfx: %s reads %llu bytes of a %u-byte vertex buffer", what,
            static_cast<unsigned long long>(end), s.buffer->length());
      return kInvalidCall;
    }
  }
  return kOk;
}

// ---- what a draw writes to the frame log ---------------------------------------------------

inline std::uint32_t GLDevice::CopyDrawData(const void* data, std::size_t bytes) {
  // The result is an offset into this list, not a pointer, so it can be written to the log as one
  // word and turned back into an address by DrawData.
  GrowList<std::uint8_t>& b = log_.bytes;
  // Not logging, the bytes only stage vertices for the batch waiting to go.
  if (!logging_ && !batch_.active) b.clear();
  // Four-byte aligned, the padding zero so that equal frames have equal bytes.
  const std::size_t pad = (4 - (b.size() & 3)) & 3;
  // The padding goes in front of the new data. With 5 bytes present it is 3, placing the data at
  // 8; with 8 present it is 0.
  std::uint8_t* to = b.Grow(pad + bytes);
  std::memset(to, 0, pad);
  std::memcpy(to + pad, data, bytes);
  // Counted back from the end of the list, which skips the padding without needing the old size.
  return static_cast<std::uint32_t>(b.size() - bytes);
}

// Writes two words per buffer, streams in ascending order and the index buffer last, and returns
// the number of words. Two streams with indices make 6. The caller's array must have room for that
// many.
inline std::uint32_t GLDevice::LogKeys(std::uint32_t* out, const VertexLayout& layout, bool indices) {
  std::uint32_t n = 0;
  auto put = [&](Child* c) {
    // The 64-bit key is copied bytewise into two 32-bit words, because out + n need not be aligned
    // for a 64-bit store.
    const std::uint64_t key = c->content();
    std::memcpy(out + n, &key, sizeof key);
    n += 2;
    // Marks the buffer as read in the current frame, a side effect that happens only for buffers
    // logged by key.
    c->readInFrame = frameSerial_;
  };
  for (std::uint32_t mask = layout.streamMask; mask != 0; mask &= mask - 1)
    put(state_.streams[__builtin_ctz(mask)].buffer);
  if (indices) put(state_.indices);
  return n;
}

inline void GLDevice::NoteDraw() {
  // The size limits are tested before the present draw adds anything, so the log may pass a limit
  // by one draw before it is stopped.
  if (logging_ && (log_.words.size() > kMaxLogWords || log_.bytes.size() > kMaxLogBytes))
    StopFrameLog();
  log_.drew = true;
  // Once set, the flag is never taken back here, so the remaining draws of the frame skip the
  // tests below.
  if (log_.readsBefore) return;
  const auto& rs = state_.rs;
  // Depth and stencil count as read only when the format has them and the state uses them. With
  // colour cleared, depth testing on and depth not cleared, the frame is marked as depending on
  // earlier contents.
  const bool depth = depthFormat_ != Format::Unknown &&
                     rs[static_cast<std::uint32_t>(RenderState::ZEnable)] != ZbFalse;
  const bool stencil = depthFormat_ == Format::D24S8 &&
                       rs[static_cast<std::uint32_t>(RenderState::StencilEnable)] != 0;
  // Colour a draw leaves alone shows the frame before unless it was cleared.
  if (!(log_.cleared & ClearTarget) || (depth && !(log_.cleared & ClearZBuffer)) ||
      (stencil && !(log_.cleared & ClearStencil)))
    log_.readsBefore = true;
}

// ---- draw calls -------------------------------------------------------------------------------
// Each call is checked, written to the frame log and, unless the frame waits there, run.

void GLDevice::CountDraw(PrimitiveType type, std::uint32_t primitiveCount) {
  // Callers run this before they copy or log the draw, because NoteDraw may stop the frame log and
  // they test logging_ afterwards. This counter holds the calls requested; glDraws, raised in
  // Draw, counts those handed to GL there, and batching can make it smaller.
  ++counters_.drawCalls;
  if (IsTriangles(type)) counters_.triangles += primitiveCount;
  NoteDraw();
}

Result GLDevice::DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                               std::uint32_t primitiveCount) {
  const VertexLayout* layout;
  const VertexShader* shader;
  Result r = ValidateDraw("DrawPrimitive", &layout, &shader);
  if (r < 0) return r;
  std::uint64_t count = VertexCount(type, primitiveCount);
  // A point list of 0 primitives also counts 0 vertices, so the primitive count is needed to tell
  // an unknown type from an empty draw. An unknown type with no primitives is accepted as a draw
  // of nothing.
  if (count == 0 && primitiveCount > 0) return UnknownPrimitive(type);
  // Must come before CheckStreams, whose range arithmetic needs at least one vertex.
  if (primitiveCount == 0) return kOk;
  r = CheckStreams(*layout, startVertex, count, "DrawPrimitive");
  if (r < 0) return r;
  CountDraw(type, primitiveCount);
  // A lone streamed buffer is drawn from a copy of its vertices, as caller vertices are.
  const StreamBinding& s0 = state_.streams[0];
  // kNoData means that the vertices are read from the bound streams; another value is the offset
  // of a copy made by CopyDrawData.
  std::uint32_t data = kNoData;
  if (layout->streamMask == 1 && s0.buffer->streamed())
    data = CopyDrawData(s0.buffer->shadow() + static_cast<std::size_t>(startVertex) * s0.stride,
                        static_cast<std::size_t>(count) * s0.stride);
  if (logging_) {
    // Four header words, then room for a two-word key on each possible stream.
    std::uint32_t w[4 + 2 * kMaxStreams];
    w[0] = static_cast<std::uint32_t>(type);
    w[1] = startVertex;
    w[2] = primitiveCount;
    w[3] = data;
    // A draw with copied vertices carries its data by offset, so no buffer keys are logged for it.
    const std::uint32_t keys = data == kNoData ? LogKeys(w + 4, *layout, false) : 0;
    Log(LogOp::Draw, w, 4 + keys);
  }
  // While deferring, the call ends with the log entry. RunDraw takes only what that entry and the
  // state vector provide, so it does not depend on the caller's stack.
  if (!deferring_) RunDraw(*layout, shader, type, startVertex, primitiveCount, data);
  return kOk;
}

void GLDevice::RunDraw(const VertexLayout& layout, const VertexShader* shader,
                       PrimitiveType type, std::uint32_t startVertex,
                       std::uint32_t primitiveCount, std::uint32_t data) {
  // Only the layout's streams are read.
  DrawSource src;
  // The copy begins at the first vertex wanted, so startVertex drops to 0; leaving it would skip
  // those vertices a second time. Buffer name 0 makes GL read streamBase as a memory address.
  if (data != kNoData) {
    src.streamBuffer[0] = 0;
    src.streamStride[0] = state_.streams[0].stride;
    src.streamBase[0] = DrawData(data);
    startVertex = 0;
  } else {
    for (std::uint32_t mask = layout.streamMask; mask != 0; mask &= mask - 1) {
      const auto s = static_cast<std::uint32_t>(__builtin_ctz(mask));
      const GLVertexBuffer* vb = state_.streams[s].buffer;
      // Streamed buffers are read from memory, like caller vertices.
      src.streamBuffer[s] = vb->streamed() ? 0 : vb->name();
      src.streamStride[s] = state_.streams[s].stride;
      src.streamBase[s] = vb->streamed() ? vb->shadow() : nullptr;
    }
  }
  // The trailing arguments describe indices and are ignored, since indexed is false.
  Draw(layout, shader, type, primitiveCount, src, startVertex, false, 0, nullptr, 0, 0, 0);
}

Result GLDevice::DrawIndexedPrimitive(PrimitiveType type, std::uint32_t minIndex,
                                      std::uint32_t numVertices, std::uint32_t startIndex,
                                      std::uint32_t primitiveCount) {
  const VertexLayout* layout;
  const VertexShader* shader;
  Result r = ValidateDraw("DrawIndexedPrimitive", &layout, &shader);
  if (r < 0) return r;
  std::uint64_t count = VertexCount(type, primitiveCount);
  if (count == 0 && primitiveCount > 0) return UnknownPrimitive(type);
  if (primitiveCount == 0) return kOk;
  GLIndexBuffer* ib = state_.indices;
  if (!ib) {
    Debug("gfx: DrawIndexedPrimitive with no index buffer");
    return kInvalidCall;
  }
  const std::uint32_t isize = ib->indexSize();
  // Widened to 64 bits before the sum so that a huge startIndex cannot wrap past the check. Start
  // 10 with 30 two-byte indices needs 80 bytes.
  if ((static_cast<std::uint64_t>(startIndex) + count) * isize > ib->length()) {
    Debug("gfx: DrawIndexedPrimitive reads past the index buffer");
    return kInvalidCall;
  }
  // The indices actually used decide which vertices are read.
  std::uint32_t lo = 0xFFFFFFFFu, hi = 0;
  // The scan reads the buffer's copy in memory, so GL is not asked for data. The caller's minIndex
  // and numVertices play no part in the result.
  const std::uint8_t* p = ib->shadow() + static_cast<std::size_t>(startIndex) * isize;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint32_t v;
    if (isize == 2) {
      std::uint16_t s;
      // memcpy reads the index without assuming that the address is aligned for the type.
      std::memcpy(&s, p + i * 2, 2);
      v = s;
    } else {
      std::memcpy(&v, p + i * 4, 4);
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // The base vertex shifts the range but not its size. Base 100 with indices from 4 to 9 checks 6
  // vertices starting at 104.
  r = CheckStreams(*layout, static_cast<std::uint64_t>(state_.baseVertex) + lo, hi - lo + 1ull,
                   "DrawIndexedPrimitive");
  if (r < 0) return r;
  (void)minIndex;
  (void)numVertices;
  CountDraw(type, primitiveCount);
  if (logging_) {
    // Five header words, then keys for up to kMaxStreams vertex buffers and the index buffer. lo
    // and hi are logged so that running the entry later needs no second scan of the indices.
    std::uint32_t w[5 + 2 * (kMaxStreams + 1)];
    w[0] = static_cast<std::uint32_t>(type);
    w[1] = startIndex;
    w[2] = primitiveCount;
    w[3] = lo;
    w[4] = hi;
    Log(LogOp::DrawIndexed, w, 5 + LogKeys(w + 5, *layout, true));
  }
  if (!deferring_) RunDrawIndexed(*layout, shader, type, startIndex, primitiveCount, lo, hi);
  return kOk;
}

void GLDevice::RunDrawIndexed(const VertexLayout& layout, const VertexShader* shader,
                              PrimitiveType type, std::uint32_t startIndex,
                              std::uint32_t primitiveCount, std::uint32_t lo, std::uint32_t hi) {
  const GLIndexBuffer* ib = state_.indices;
  const std::uint32_t isize = ib->indexSize();
  // The base vertex goes to GL with the draw where it can, so the arrays stay as they are.
  bool glBase = baseVertex_;
  // One streamed buffer bound to any stream switches GL's base vertex off for the whole draw, even
  // if the layout does not read that stream. The base is then worked into each stream's start
  // instead.
  for (const auto& st : state_.streams)
    if (st.buffer && st.buffer->streamed()) glBase = false;
  DrawSource src{};
  for (std::uint32_t s = 0; s < kMaxStreams; ++s) {
    const GLVertexBuffer* vb = state_.streams[s].buffer;
    if (!vb) continue;
    const std::uint32_t stride = state_.streams[s].stride;
    src.streamBuffer[s] = vb->streamed() ? 0 : vb->name();
    src.streamStride[s] = stride;
    // The base vertex must be applied once only: either GL adds it, and the skip is 0, or it is
    // turned into bytes here. Base 100 with a stride of 32 skips 3200 bytes.
    const std::uintptr_t skip =
        glBase && !vb->streamed() ? 0 : static_cast<std::uintptr_t>(state_.baseVertex) * stride;
    // A bound buffer's base is an offset into it, formed as an integer.
    src.streamBase[s] = vb->streamed() ? vb->shadow() + skip
                                       : reinterpret_cast<const std::uint8_t*>(skip);
  }
  // The first index is passed as a byte offset into the bound index buffer: index 10 of two bytes
  // is offset 20. lo and hi stay as the raw index values, because GL's range is stated before the
  // base vertex is added.
  Draw(layout, shader, type, primitiveCount, src, glBase ? state_.baseVertex : 0, true,
       ib->name(),
       reinterpret_cast<const void*>(static_cast<std::uintptr_t>(startIndex) * isize),
       isize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, lo, hi);
}

Result GLDevice::DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount,
                                 const void* vertexData, std::uint32_t stride) {
  const VertexLayout* layout;
  const VertexShader* shader;
  Result r = ValidateDraw("DrawPrimitiveUP", &layout, &shader);
  if (r < 0) return r;
  // The caller's array can feed stream 0 only, so a layout that reads another stream, or none, is
  // refused.
  if (!vertexData || stride == 0 || layout->streamMask != 1) {
    Debug("gfx: DrawPrimitiveUP needs vertex data, a stride and one stream");
    return kInvalidCall;
  }
  std::uint64_t count = VertexCount(type, primitiveCount);
  if (count == 0 && primitiveCount > 0) return UnknownPrimitive(type);
  if (primitiveCount > 0) {
    // Comes before the copy, since it can end the frame log and CopyDrawData treats its list
    // differently when not logging.
    CountDraw(type, primitiveCount);
    const std::uint32_t data = CopyDrawData(vertexData, static_cast<std::size_t>(count) * stride);
    if (logging_) {
      const std::uint32_t w[4] = {static_cast<std::uint32_t>(type), primitiveCount, stride, data};
      Log(LogOp::DrawUP, w, 4);
    }
    if (!deferring_) RunDrawUP(*layout, shader, type, primitiveCount, stride, data);
  }
  // A finished user-memory draw leaves stream 0 unset, also when it had no primitives. The
  // refusals above return earlier and leave the stream as it was.
  DoSetStream(0, nullptr, 0);
  return kOk;
}

void GLDevice::RunDrawUP(const VertexLayout& layout, const VertexShader* shader,
                         PrimitiveType type, std::uint32_t primitiveCount, std::uint32_t stride,
                         std::uint32_t data) {
  // Only stream 0 is filled, which is enough because DrawPrimitiveUP lets through only layouts
  // whose stream mask is 1.
  DrawSource src;
  src.streamBuffer[0] = 0;
  src.streamStride[0] = stride;
  src.streamBase[0] = DrawData(data);
  Draw(layout, shader, type, primitiveCount, src, 0, false, 0, nullptr, 0, 0, 0);
}

Result GLDevice::DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex,
                                        std::uint32_t numVertices, std::uint32_t primitiveCount,
                                        const void* indexData, Format indexFormat,
                                        const void* vertexData, std::uint32_t stride) {
  const VertexLayout* layout;
  const VertexShader* shader;
  Result r = ValidateDraw("DrawIndexedPrimitiveUP", &layout, &shader);
  if (r < 0) return r;
  // The arguments are checked before the primitive count is looked at, so bad pointers or formats
  // are refused even for an empty draw.
  if (!vertexData || !indexData || stride == 0 || layout->streamMask != 1 ||
      (indexFormat != Format::Index16 && indexFormat != Format::Index32)) {
    Debug("gfx: DrawIndexedPrimitiveUP needs vertices, indices, a stride and one stream");
    return kInvalidCall;
  }
  std::uint64_t count = VertexCount(type, primitiveCount);
  if (count == 0 && primitiveCount > 0) return UnknownPrimitive(type);
  if (primitiveCount > 0) {
    // Caller memory cannot be checked; indices must stay in the range given.
    const bool wide = indexFormat == Format::Index32;
    const auto* bytes = static_cast<const std::uint8_t*>(indexData);
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint32_t v;
      if (wide) {
        std::memcpy(&v, bytes + i * 4, 4);
      } else {
        std::uint16_t s;
        std::memcpy(&s, bytes + i * 2, 2);
        v = s;
      }
      // The accepted range is half open: minIndex 10 with 4 vertices allows 10 to 13. The sum is
      // made in 64 bits so that it cannot wrap, and numVertices of 0 rejects every index.
      if (v < minIndex || v >= static_cast<std::uint64_t>(minIndex) + numVertices) {
        Debug("gfx: DrawIndexedPrimitiveUP index %u outside %u..%u", v, minIndex,
              minIndex + numVertices - 1);
        // A bad index still resets stream 0 and the index buffer, as a successful call does,
        // unlike the argument checks further up.
        DoSetStream(0, nullptr, 0);
        DoSetIndices(nullptr, 0);
        return kInvalidCall;
      }
    }
    CountDraw(type, primitiveCount);
    const std::uint32_t indices =
        CopyDrawData(indexData, static_cast<std::size_t>(count) * (wide ? 4 : 2));
    const std::uint32_t vertices =
        CopyDrawData(static_cast<const std::uint8_t*>(vertexData) +
                         static_cast<std::size_t>(minIndex) * stride,
                     static_cast<std::size_t>(numVertices) * stride);
    if (logging_) {
      const std::uint32_t w[8] = {static_cast<std::uint32_t>(type), minIndex, numVertices,
                                  primitiveCount, wide ? 1u : 0u, stride, indices, vertices};
      Log(LogOp::DrawIndexedUP, w, 8);
    }
    if (!deferring_)
      RunDrawIndexedUP(*layout, shader, type, minIndex, numVertices, primitiveCount, wide, stride,
                       indices, vertices);
  }
  // Both bindings are dropped after the draw has run or been logged, and also for zero primitives.
  DoSetStream(0, nullptr, 0);
  DoSetIndices(nullptr, 0);
  return kOk;
}

void GLDevice::RunDrawIndexedUP(const VertexLayout& layout, const VertexShader* shader,
                                PrimitiveType type, std::uint32_t minIndex,
                                std::uint32_t numVertices, std::uint32_t primitiveCount,
                                bool wide, std::uint32_t stride, std::uint32_t indices,
                                std::uint32_t vertices) {
  // Zero-filled, so the buffer name of stream 0 is 0 and the base set below is taken as a memory
  // address.
  DrawSource src{};
  src.streamStride[0] = stride;
  // The copy starts at vertex minIndex; GL reads no vertex below it.
  src.streamBase[0] = reinterpret_cast<const std::uint8_t*>(
      reinterpret_cast<std::uintptr_t>(DrawData(vertices)) -
      static_cast<std::uintptr_t>(minIndex) * stride);
  // The highest index is inclusive: minIndex 10 with 4 vertices gives 13. Index buffer 0 makes the
  // index pointer a memory address too.
  Draw(layout, shader, type, primitiveCount, src, 0, true, 0, DrawData(indices),
       wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, minIndex, minIndex + numVertices - 1);
}

// Common end of the draw paths: it tries to join the waiting batch, otherwise brings GL's state up
// to date and then starts a batch or draws. For indexed draws firstVertex is the base vertex, and
// for the others the first vertex to draw.
void GLDevice::Draw(const VertexLayout& layout, const VertexShader* shader, PrimitiveType type,
                    std::uint32_t primitiveCount, const DrawSource& source,
                    std::uint32_t firstVertex, bool indexed, GLuint indexBuffer,
                    const void* indexPointer, GLenum indexType, std::uint32_t minIndex,
                    std::uint32_t maxIndex) {
  const GLenum mode = PrimitiveToGl(type);
  const auto count = static_cast<GLsizei>(VertexCount(type, primitiveCount));
  // Only unindexed draws from a single stream are candidates; the others go straight to GL.
  const bool mergeable = !indexed && layout.streamMask == 1;
  // Joining the batch waiting makes no GL call.
  if (mergeable && JoinBatch(layout, shader, mode, source, firstVertex,
                             static_cast<std::uint32_t>(count)))
    return;
  // The waiting vertices belong to the state GL holds now, so they are flushed before the calls
  // below change it.
  CurrentContext();
  FlushDraws();

  // A fixed-function shader object provides a layout only and is handled like a plain vertex
  // format from here on.
  const bool program = shader && !shader->fixedFunction;
  const bool rhw = !program && layout.rhw;
  const auto& rs = state_.rs;
  // Pre-transformed vertices and shaders bypass fixed-function lighting whatever the Lighting
  // state says.
  const bool lit = !program && !rhw && rs[static_cast<int>(RenderState::Lighting)] != 0;
  // Pre-transformed vertices carry their fog factor in the specular alpha (vertex fog).
  const VertexShader* fogProgram =
      rhw && rs[static_cast<int>(RenderState::FogEnable)] != 0 &&
              rs[static_cast<int>(RenderState::FogTableMode)] == FogNone
          ? PreTransformedFogShader()
          : nullptr;
  ApplyRasterState(rhw);
  // The order matters twice. ApplyLighting may leave the bare view matrix loaded and mark the
  // model-view key stale, so ApplyTransforms has to follow it. SetupArrays reads which texture
  // units are enabled, so ApplyStages has to come before it.
  ApplyLighting(lit, rhw, program, layout);
  ApplyTransforms(rhw, program);
  ApplyFog(rhw, program, program ? shader->writesFog : fogProgram != nullptr);
  ApplyStages(program);
  // Point and spot lights get their range and cone from a lighting program.
  const VertexShader* lightProgram = lit ? LightingShader() : nullptr;
  // At most one of the two built-in programs is present, since the fog program needs
  // pre-transformed vertices and lighting excludes them. A null argument means that no program is
  // wanted.
  ApplyProgram(program ? shader : fogProgram ? fogProgram : lightProgram);
  if (fogProgram) {
    // The flag is 1 only when specular is enabled and the layout really has a specular colour.
    // Local parameters belong to the bound program, so this must stay after ApplyProgram.
    const float s = rs[static_cast<int>(RenderState::SpecularEnable)] != 0 &&
                            FindElement(layout, InSpecular)
                        ? 1.0f
                        : 0.0f;
    if (cache_.preTransformedSpecular != s) {
      glProgramLocalParameter4fARB(GL_VERTEX_PROGRAM_ARB, 0, s, s, s, 0);
      cache_.preTransformedSpecular = s;
    }
  }
  // The state is already in GL when a batch starts, so later draws can join without touching it. A
  // draw taken by the batch leaves here without being counted in glDraws.
  if (mergeable && StartBatch(layout, shader, mode, source, firstVertex,
                              static_cast<std::uint32_t>(count)))
    return;
  SetupArrays(layout, program, source);

  if (indexed) {
    BindElementBuffer(indexBuffer);
    // A zero base takes the plain call, so the base vertex entry point is used only when there is
    // something to add.
    if (firstVertex != 0)
      glDrawRangeElementsBaseVertex(mode, minIndex, maxIndex, count, indexType,
                                    const_cast<void*>(indexPointer),
                                    static_cast<GLint>(firstVertex));
    else
      glDrawRangeElements(mode, minIndex, maxIndex, count, indexType, indexPointer);
  } else {
    glDrawArrays(mode, static_cast<GLint>(firstVertex), count);
  }
  ++counters_.glDraws;
  // The variable is read once, the first time a draw gets this far; changing it later has no
  // effect. GL can hold more than one error, hence the loop until none is left.
  static const bool check = std::getenv("QUARVEND_GL_CHECK") != nullptr;
  if (check)
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
      Debug("gfx: GL error 0x%04X after a draw", e);
}

// ---- raster state -----------------------------------------------------------------------------

void GLDevice::ApplyRasterState(bool rhw) {
  (void)rhw;
  // Each group below compares the wanted value with cache_ and calls GL only on a difference. The
  // cache must therefore be updated together with each GL call, or later draws would skip changes
  // they need.
  const auto& rs = state_.rs;
  auto R = [&](RenderState s) { return rs[static_cast<std::uint32_t>(s)]; };
  GlCache& c = cache_;
  // The cached switch is an int, so a value other than 0 or 1 matches neither state and forces the
  // call.
  auto cap = [&](int& cached, GLenum what, bool on) {
    if (cached != static_cast<int>(on)) {
      if (on)
        glEnable(what);
      else
        glDisable(what);
      cached = on;
      ++counters_.stateChanges;
    }
  };

  // Without a depth buffer the test stays off, whatever ZEnable says.
  const bool depth = R(RenderState::ZEnable) != ZbFalse && depthFormat_ != Format::Unknown;
  cap(c.depthTest, GL_DEPTH_TEST, depth);
  // The function is brought up to date only while the test is on. A change made while it is off is
  // picked up by the comparison on the first draw that enables it.
  if (depth) {
    GLenum f = CmpToGl(R(RenderState::ZFunc));
    if (c.depthFunc != f) {
      glDepthFunc(f);
      c.depthFunc = f;
      ++counters_.stateChanges;
    }
  }
  // Sent whether or not the depth test is on, because glClear obeys the depth mask as well.
  int mask = R(RenderState::ZWriteEnable) != 0;
  if (c.depthMask != mask) {
    glDepthMask(mask ? GL_TRUE : GL_FALSE);
    c.depthMask = mask;
    ++counters_.stateChanges;
  }
  // Only the low eight bits count. The offset is negative, so a larger bias pulls the surface
  // towards the viewer: 8 gives a factor of -2 and 8 units of -1.
  const float bias = static_cast<float>(R(RenderState::ZBias) & 0xFF);
  cap(c.offsetFill, GL_POLYGON_OFFSET_FILL, bias != 0);
  if (bias != 0 && c.offsetUnits != bias) {
    glPolygonOffset(-bias * 0.25f, -bias);
    c.offsetUnits = bias;
    ++counters_.stateChanges;
  }

  const bool blend = R(RenderState::AlphaBlendEnable) != 0;
  cap(c.blend, GL_BLEND, blend);
  if (blend) {
    std::uint32_t sb = R(RenderState::SrcBlend), db = R(RenderState::DestBlend);
    GLenum src = BlendToGl(sb), dst = BlendToGl(db);
    // The two combined modes set both factors and override the destination blend state, which
    // BlendToGl has translated for nothing in that case.
    if (sb == BlendBothSrcAlpha) src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
    if (sb == BlendBothInvSrcAlpha) src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
    if (c.blendSrc != src || c.blendDst != dst) {
      glBlendFunc(src, dst);
      c.blendSrc = src;
      c.blendDst = dst;
      ++counters_.stateChanges;
    }
    // Addition stands for BlendOpAdd and for values not listed.
    GLenum eq = GL_FUNC_ADD;
    switch (R(RenderState::BlendOp)) {
      case BlendOpSubtract: eq = GL_FUNC_SUBTRACT; break;
      case BlendOpRevSubtract: eq = GL_FUNC_REVERSE_SUBTRACT; break;
      case BlendOpMin: eq = GL_MIN; break;
      case BlendOpMax: eq = GL_MAX; break;
      default: break;
    }
    if (c.blendEq != eq) {
      glBlendEquation(eq);
      c.blendEq = eq;
      ++counters_.stateChanges;
    }
  }

  const bool alphaTest = R(RenderState::AlphaTestEnable) != 0;
  cap(c.alphaTest, GL_ALPHA_TEST, alphaTest);
  if (alphaTest) {
    GLenum f = CmpToGl(R(RenderState::AlphaFunc));
    // The reference is an 8-bit value scaled to 0..1, so 128 becomes about 0.502.
    float ref = (R(RenderState::AlphaRef) & 0xFF) / 255.0f;
    if (c.alphaFunc != f || c.alphaRef != ref) {
      glAlphaFunc(f, ref);
      c.alphaFunc = f;
      c.alphaRef = ref;
      ++counters_.stateChanges;
    }
  }

  // The image is stored upside down for GL, which reverses the winding: a triangle clockwise on
  // the screen is counter-clockwise to GL and so faces front by GL's default. That is why CullCw
  // removes GL_FRONT. A value other than the two turns culling off.
  const std::uint32_t cull = R(RenderState::CullMode);
  cap(c.cullEnable, GL_CULL_FACE, cull == CullCw || cull == CullCcw);
  if (cull == CullCw || cull == CullCcw) {
    GLenum face = cull == CullCw ? GL_FRONT : GL_BACK;
    if (c.cullFace != face) {
      glCullFace(face);
      c.cullFace = face;
      ++counters_.stateChanges;
    }
  }
  // Anything but points or wireframe is drawn filled.
  GLenum fill = GL_FILL;
  if (R(RenderState::FillMode) == FillPoint) fill = GL_POINT;
  if (R(RenderState::FillMode) == FillWireframe) fill = GL_LINE;
  if (c.polygonMode != fill) {
    glPolygonMode(GL_FRONT_AND_BACK, fill);
    c.polygonMode = fill;
    ++counters_.stateChanges;
  }
  GLenum shade = R(RenderState::ShadeMode) == ShadeFlat ? GL_FLAT : GL_SMOOTH;
  if (c.shadeModel != shade) {
    glShadeModel(shade);
    c.shadeModel = shade;
    ++counters_.stateChanges;
  }
  cap(c.dither, GL_DITHER, R(RenderState::DitherEnable) != 0);

  // Only D24S8 carries stencil bits, so with another depth format the test is kept off.
  const bool stencil = R(RenderState::StencilEnable) != 0 && depthFormat_ == Format::D24S8;
  cap(c.stencilTest, GL_STENCIL_TEST, stencil);
  if (stencil) {
    GLenum f = CmpToGl(R(RenderState::StencilFunc));
    std::uint32_t ref = R(RenderState::StencilRef), m = R(RenderState::StencilMask);
    GLenum sf = StencilOpToGl(R(RenderState::StencilFail));
    GLenum sz = StencilOpToGl(R(RenderState::StencilZFail));
    GLenum sp = StencilOpToGl(R(RenderState::StencilPass));
    // The seven values are sent together when one differs. A separate valid flag is used because a
    // reference or mask may take any 32-bit value, leaving none to mean unset.
    if (!c.stencilValid || c.stencilFunc != f || c.stencilRef != ref || c.stencilMask != m ||
        c.stencilFail != sf || c.stencilZFail != sz || c.stencilPass != sp) {
      glStencilFunc(f, static_cast<GLint>(ref & 0xFF), m);
      glStencilOp(sf, sz, sp);
      c.stencilFunc = f;
      c.stencilRef = ref;
      c.stencilMask = m;
      c.stencilFail = sf;
      c.stencilZFail = sz;
      c.stencilPass = sp;
      c.stencilValid = true;
      ++counters_.stateChanges;
    }
  }
  std::uint32_t wm = R(RenderState::StencilWriteMask);
  // Kept outside the stencil test's block, since the write mask also governs stencil clears.
  if (!c.stencilMaskValid || c.stencilWriteMask != wm) {
    glStencilMask(wm);
    c.stencilWriteMask = wm;
    c.stencilMaskValid = true;
    ++counters_.stateChanges;
  }
  std::uint32_t cw = R(RenderState::ColorWriteEnable) & 0xF;
  if (c.colorWrite != cw) {
    glColorMask((cw & ColorWriteRed) != 0, (cw & ColorWriteGreen) != 0,
                (cw & ColorWriteBlue) != 0, (cw & ColorWriteAlpha) != 0);
    c.colorWrite = cw;
    ++counters_.stateChanges;
  }
  // The state holds the bits of a float. The size is limited to 1..64 before the comparison, so
  // two settings beyond the same limit cause no change.
  float ps = std::clamp(BitsFloat(R(RenderState::PointSize)), 1.0f, 64.0f);
  if (c.pointSize != ps) {
    glPointSize(ps);
    c.pointSize = ps;
    ++counters_.stateChanges;
  }
}

// ---- transforms and viewport ------------------------------------------------------------------

void GLDevice::ApplyTransforms(bool rhw, bool program) {
  GlCache& c = cache_;
  const Viewport& v = state_.viewport;
  const auto bw = static_cast<int>(settings_.backBufferWidth);
  const auto bh = static_cast<int>(settings_.backBufferHeight);
  // Window rows run down the screen (the back buffer is stored upside down for GL).
  std::array<int, 4> vp;
  // Pre-transformed positions are pixels of the whole back buffer, so the viewport covers it and
  // the scissor below does the clipping. In the other case y goes to GL unflipped, since the
  // stored rows already run downwards.
  if (rhw)
    vp = {0, 0, bw, bh};
  else
    vp = {static_cast<int>(v.x), static_cast<int>(v.y), static_cast<int>(v.width),
          static_cast<int>(v.height)};
  if (c.viewport != vp) {
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    c.viewport = vp;
    ++counters_.stateChanges;
  }
  if (program) {
    // Direct3D's pixel centres for vertex programs: x and y move by half a pixel, in clip units.
    const std::array<float, 2> offset{1.0f / static_cast<float>(vp[2]),
                                      1.0f / static_cast<float>(vp[3])};
    // Clip space spans 2 units, so with a width of 640 one pixel is 2/640 and half a pixel is
    // 1/640. The offset depends only on the viewport size and is refreshed only for vertex
    // programs.
    if (c.pixelOffset != offset) {
      const float p[4] = {offset[0], offset[1], 0, 0};
      glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, kPixelOffsetParameter, p);
      c.pixelOffset = offset;
      ++counters_.stateChanges;
    }
  }
  // Pre-transformed depth is final already, so it gets the full range and not the viewport's minZ
  // and maxZ.
  float zn = rhw ? 0.0f : v.minZ, zf = rhw ? 1.0f : v.maxZ;
  if (c.depthNear != zn || c.depthFar != zf) {
    glDepthRange(zn, zf);
    c.depthNear = zn;
    c.depthFar = zf;
    ++counters_.stateChanges;
  }
  // Pre-transformed vertices are only clipped to the viewport; one that is the whole back
  // buffer needs no scissor, which software drivers would apply to each triangle.
  const bool wholeView = v.x == 0 && v.y == 0 && static_cast<int>(v.width) == bw &&
                         static_cast<int>(v.height) == bh;
  int scissor = rhw && !wholeView ? 1 : 0;
  if (c.scissor != scissor) {
    if (scissor)
      glEnable(GL_SCISSOR_TEST);
    else
      glDisable(GL_SCISSOR_TEST);
    c.scissor = scissor;
    ++counters_.stateChanges;
  }
  // The box is sent only while the scissor is on; the cached one is compared again the next time
  // it is enabled.
  if (scissor) {
    std::array<int, 4> box{static_cast<int>(v.x), static_cast<int>(v.y),
                           static_cast<int>(v.width), static_cast<int>(v.height)};
    if (c.scissorBox != box) {
      glScissor(box[0], box[1], box[2], box[3]);
      c.scissorBox = box;
      ++counters_.stateChanges;
    }
  }
  // The fixed-function matrices are left alone under a vertex program, and their keys still
  // describe what GL holds.
  if (program) return;

  if (rhw) {
    // Bit 63 marks the keys of pre-transformed draws, and the keys further down have it cleared,
    // so switching between the two kinds reloads the matrices.
    const std::uint64_t key2 = (1ull << 63) | (static_cast<std::uint64_t>(bw) << 20) |
                               static_cast<std::uint64_t>(bh);
    if (c.projectionKey != key2) {
      // With a width of 640, pixel x = 0 maps to 1/640 - 1, the centre of the first column, and x
      // = 639 maps to 1 - 1/640, the centre of the last. Depth 0..1 becomes -1..1.
      const float W = static_cast<float>(bw), H = static_cast<float>(bh);
      // Pixel x, y (centres on whole numbers) and depth z to clip space; rows stay rows.
      const float m[16] = {2 / W, 0, 0, 0, 0, 2 / H, 0, 0, 0, 0, 2, 0, 1 / W - 1, 1 / H - 1, -1, 1};
      glMatrixMode(GL_PROJECTION);
      glLoadMatrixf(m);
      c.projectionKey = key2;
      ++counters_.stateChanges;
    }
    // The positions need no model-view step, so the matrix is the identity. It shares the
    // projection's key but has its own comparison, because lighting can invalidate it alone.
    if (c.modelViewKey != key2) {
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      c.modelViewKey = key2;
      ++counters_.stateChanges;
    }
    return;
  }

  // Only the viewport's size enters the key, since the matrix uses width and height for its
  // half-pixel shift but not the position.
  const std::uint64_t projKey =
      Mix(Mix(transformVersion_[1], v.width), v.height) & ~(1ull << 63);
  if (c.projectionKey != projKey) {
    // Fz * P * Zr: eye space flipped to GL's handedness, y down the window rows, depth 0..w
    // to -w..w and the half-pixel shift of Direct3D's pixel centres.
    Matrix p = state_.transforms[1];
    // Negating the third row undoes the sign change made to eye-space z in the model-view matrix
    // below. The two flips belong together: with only one of them, depth would be projected from
    // the wrong side.
    for (int j = 0; j < 4; ++j) p.m[2][j] = -p.m[2][j];
    Matrix zr;
    std::memset(&zr, 0, sizeof zr);
    zr._11 = 1;
    zr._22 = -1;
    // With the -1 in _43, depth becomes 2z - w: for w = 5, z = 0 gives -5 and z = 5 gives 5. The
    // shifts in _41 and _42 are multiplied by w as well, so they are still half a pixel after the
    // perspective divide.
    zr._33 = 2;
    zr._41 = 1.0f / static_cast<float>(v.width);
    zr._42 = 1.0f / static_cast<float>(v.height);
    zr._43 = -1;
    zr._44 = 1;
    Matrix m = Mul(p, zr);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&m.m[0][0]);
    c.projectionKey = projKey;
    ++counters_.stateChanges;
  }
  // The key has bit 63 cleared, so it can equal neither a pre-transformed key nor the ~0 that
  // ApplyLighting stores after loading the view matrix.
  const std::uint64_t mvKey = Mix(transformVersion_[10], transformVersion_[0]) & ~(1ull << 63);
  if (c.modelViewKey != mvKey) {
    // transforms[10] acts on the vertex first and transforms[0], the view, second.
    Matrix m = Mul(state_.transforms[10], state_.transforms[0]);
    // Negates the third column, which flips the z that comes out and gives GL's eye space, looking
    // down negative z.
    for (int i = 0; i < 4; ++i) m.m[i][2] = -m.m[i][2];
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&m.m[0][0]);
    c.modelViewKey = mvKey;
    ++counters_.stateChanges;
  }
}

// ---- lighting -------------------------------------------------------------------------------

void GLDevice::ApplyLighting(bool enabled, bool rhw, bool program, const VertexLayout& layout) {
  (void)rhw;
  GlCache& c = cache_;
  const auto& rs = state_.rs;
  auto R = [&](RenderState s) { return rs[static_cast<std::uint32_t>(s)]; };
  auto cap = [&](int& cached, GLenum what, bool on) {
    if (cached != static_cast<int>(on)) {
      if (on)
        glEnable(what);
      else
        glDisable(what);
      cached = on;
      ++counters_.stateChanges;
    }
  };
  cap(c.lighting, GL_LIGHTING, enabled);
  const bool specular = R(RenderState::SpecularEnable) != 0;
  // Unlit vertices add their specular colour when specular is on.
  // Shaders add oD1 under the same switch.
  const bool sum = specular && (program || enabled || FindElement(layout, InSpecular));
  int sep = sum ? 1 : 0;
  // One cached flag covers two GL switches: the separate specular colour serves lit vertices, and
  // the colour sum serves unlit ones and shaders.
  if (c.separateSpecular != sep) {
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, sep ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
    if (sep)
      glEnable(GL_COLOR_SUM);
    else
      glDisable(GL_COLOR_SUM);
    c.separateSpecular = sep;
    ++counters_.stateChanges;
  }
  // Unlit draws stop after turning colour tracking off. The other lighting values keep their
  // cached records and are compared again on the next lit draw.
  if (!enabled) {
    cap(c.colorMaterial, GL_COLOR_MATERIAL, false);
    return;
  }
  cap(c.normalize, GL_NORMALIZE, R(RenderState::NormalizeNormals) != 0);
  int local = R(RenderState::LocalViewer) != 0;
  if (c.localViewer != local) {
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, local);
    c.localViewer = local;
    ++counters_.stateChanges;
  }
  std::uint32_t ambient = R(RenderState::Ambient);
  if (c.ambient != ambient) {
    float a[4];
    ArgbToFloats(ambient, a);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, a);
    c.ambient = ambient;
    ++counters_.stateChanges;
  }

  // Vertex colours standing in for material colours.
  GLenum track = 0;
  // Tracking needs both the ColorVertex state and a diffuse colour in the layout. GL follows one
  // setting at a time, so diffuse and ambient are combined when both ask for it, and emission is
  // followed only if neither does.
  if (R(RenderState::ColorVertex) && FindElement(layout, InDiffuse)) {
    const bool d = R(RenderState::DiffuseMaterialSource) == McsColor1;
    const bool a = R(RenderState::AmbientMaterialSource) == McsColor1;
    const bool e = R(RenderState::EmissiveMaterialSource) == McsColor1;
    if (d && a)
      track = GL_AMBIENT_AND_DIFFUSE;
    else if (d)
      track = GL_DIFFUSE;
    else if (a)
      track = GL_AMBIENT;
    else if (e)
      track = GL_EMISSION;
  }
  // The mode is set before tracking is enabled, because enabling copies the current colour at once
  // into whichever material value is selected.
  if (track != 0 && c.colorMaterialMode != track) {
    glColorMaterial(GL_FRONT_AND_BACK, track);
    c.colorMaterialMode = track;
    ++counters_.stateChanges;
  }
  if (c.colorMaterial != static_cast<int>(track != 0)) {
    cap(c.colorMaterial, GL_COLOR_MATERIAL, track != 0);
    c.materialKey = ~0ull;  // tracking overwrote the material
  }
  // The specular switch and the tracking mode are part of the key, since both change which
  // material values GL should hold even when the material itself is the same.
  const std::uint64_t matKey = Mix(Mix(materialVersion_, specular), track);
  if (c.materialKey != matKey) {
    const Material& m = state_.material;
    // With specular off the material's specular colour is sent as black, which removes highlights
    // without touching the lights.
    const float shine[4] = {specular ? m.specular.r : 0, specular ? m.specular.g : 0,
                           specular ? m.specular.b : 0, specular ? m.specular.a : 0};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.ambient.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.diffuse.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shine);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.emissive.r);
    // GL rejects a shininess outside 0..128, so the power is clamped.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.power, 0.0f, 128.0f));
    c.materialKey = matKey;
    ++counters_.stateChanges;
  }

  // GL transforms light positions and directions by the model-view matrix at the moment they are
  // set, so a camera change requires sending them again even if no light changed.
  const std::uint64_t lightsKey = Mix(lightsVersion_, transformVersion_[0]);
  if (c.lightsKey == lightsKey) return;
  c.lightsKey = lightsKey;
  ++counters_.stateChanges;
  // Lights live in world space: specify them under the view matrix (flipped like the rest).
  Matrix view = state_.transforms[0];
  for (int i = 0; i < 4; ++i) view.m[i][2] = -view.m[i][2];
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(&view.m[0][0]);
  // The view alone is now loaded. This value makes ApplyTransforms put the combined matrix back
  // before anything is drawn.
  c.modelViewKey = ~0ull;
  const int maxLights = std::min(Driver().maxLights, static_cast<int>(kMaxFixedLights));
  int used = 0;
  // Collects two bits of type per GL light and is filled before Draw asks for LightingShader.
  // Types 3 and 1 on lights 0 and 1 give 3 | (1 << 2) = 7.
  lightTypes_ = 0;
  for (const LightSlot& slot : state_.lights) {
    if (!slot.enabled) continue;
    if (used >= maxLights) {
      Debug("gfx: more than %d lights enabled; the rest are ignored", maxLights);
      break;
    }
    const Light& l = slot.light;
    // Enabled slots are packed into GL lights from 0 upwards, so slots 2 and 5 become GL lights 0
    // and 1.
    const GLenum id = static_cast<GLenum>(GL_LIGHT0 + used);
    glEnable(id);
    lightTypes_ |= (static_cast<std::uint32_t>(l.type) & 3) << (2 * used);
    if (l.type != LightDirectional) SetLightParameters(static_cast<std::uint32_t>(used), l);
    glLightfv(id, GL_DIFFUSE, &l.diffuse.r);
    glLightfv(id, GL_SPECULAR, &l.specular.r);
    glLightfv(id, GL_AMBIENT, &l.ambient.r);
    if (l.type == LightDirectional) {
      // A fourth component of 0 makes the light directional. GL wants the vector towards the
      // light, so the direction it travels in is negated.
      const float pos[4] = {-l.direction.x, -l.direction.y, -l.direction.z, 0};
      glLightfv(id, GL_POSITION, pos);
      // A cutoff of 180 means no cone. It has to be set each time because the same GL light may
      // have been a spot before.
      glLightf(id, GL_SPOT_CUTOFF, 180.0f);
      glLightf(id, GL_CONSTANT_ATTENUATION, 1);
      glLightf(id, GL_LINEAR_ATTENUATION, 0);
      glLightf(id, GL_QUADRATIC_ATTENUATION, 0);
    } else {
      const float pos[4] = {l.position.x, l.position.y, l.position.z, 1};
      glLightfv(id, GL_POSITION, pos);
      float a0 = l.attenuation0, a1 = l.attenuation1, a2 = l.attenuation2;
      // GL divides by the attenuation sum, so three zeros are replaced by a constant 1, meaning no
      // falloff.
      if (a0 == 0 && a1 == 0 && a2 == 0) a0 = 1;
      glLightf(id, GL_CONSTANT_ATTENUATION, a0);
      glLightf(id, GL_LINEAR_ATTENUATION, a1);
      glLightf(id, GL_QUADRATIC_ATTENUATION, a2);
      if (l.type == LightSpot) {
        const float dir[3] = {l.direction.x, l.direction.y, l.direction.z};
        glLightfv(id, GL_SPOT_DIRECTION, dir);
        // phi is the full cone angle in radians, while GL wants half of it in degrees: 1.5708
        // gives 45. Apart from the special 180, GL accepts only 0 to 90.
        float cutoff = std::clamp(l.phi * 0.5f * 57.29578f, 0.0f, 90.0f);
        glLightf(id, GL_SPOT_CUTOFF, cutoff);
        glLightf(id, GL_SPOT_EXPONENT, std::clamp(l.falloff, 0.0f, 128.0f));
      } else {
        glLightf(id, GL_SPOT_CUTOFF, 180.0f);
      }
    }
    ++used;
  }
  // Switches off lights left on by an earlier, longer list.
  for (int i = used; i < maxLights; ++i) glDisable(static_cast<GLenum>(GL_LIGHT0 + i));
}

// ---- fog ----------------------------------------------------------------------------------------

void GLDevice::ApplyFog(bool rhw, bool program, bool programFog) {
  GlCache& c = cache_;
  const auto& rs = state_.rs;
  auto R = [&](RenderState s) { return rs[static_cast<std::uint32_t>(s)]; };
  const std::uint32_t table = R(RenderState::FogTableMode);
  const std::uint32_t vertex = R(RenderState::FogVertexMode);
  // Stays false for pre-transformed vertices unless a program supplies the fog. Otherwise shaders
  // need table fog, and fixed-function vertices need table or vertex fog.
  bool on = false;
  if (R(RenderState::FogEnable)) {
    if (programFog)
      on = true;
    else if (program)
      on = table != FogNone;
    else if (!rhw)
      on = table != FogNone || vertex != FogNone;
  }
  // Shaders measure table fog by their position's w.
  const float select = program && on && table != FogNone ? 1.0f : 0.0f;
  // Only vertex programs read this parameter, so fixed-function draws leave both it and its record
  // alone.
  if (program && c.tableFogSelect != select) {
    const float p[4] = {select, 0, 0, 0};
    glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, kTableFogParameter, p);
    c.tableFogSelect = select;
    ++counters_.stateChanges;
  }
  if (c.fog != static_cast<int>(on)) {
    if (on)
      glEnable(GL_FOG);
    else
      glDisable(GL_FOG);
    c.fog = on;
    ++counters_.stateChanges;
  }
  // With fog off its settings have no effect, so updating them waits until it is on again.
  if (!on) return;
  GLenum mode;
  float start, end, density = BitsFloat(R(RenderState::FogDensity));
  if (programFog && select == 0) {
    // The program carries the factor itself: f = fog coordinate.
    mode = GL_LINEAR;
    // GL's linear fog is (end - c) / (end - start). With start 1 and end 0 this is (0 - c) / -1 =
    // c, so a fog coordinate of 0.25 is used as the factor 0.25.
    start = 1;
    end = 0;
  } else {
    // Table fog takes precedence when both modes are set. A mode other than the two exponential
    // ones is drawn as linear.
    std::uint32_t m = table != FogNone ? table : vertex;
    mode = m == FogExp ? GL_EXP : m == FogExp2 ? GL_EXP2 : GL_LINEAR;
    start = BitsFloat(R(RenderState::FogStart));
    end = BitsFloat(R(RenderState::FogEnd));
  }
  if (c.fogMode != mode || c.fogStart != start || c.fogEnd != end || c.fogDensity != density) {
    glFogi(GL_FOG_MODE, static_cast<GLint>(mode));
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
    glFogf(GL_FOG_DENSITY, density);
    c.fogMode = mode;
    c.fogStart = start;
    c.fogEnd = end;
    c.fogDensity = density;
    ++counters_.stateChanges;
  }
  const std::uint32_t color = R(RenderState::FogColor);
  if (c.fogColor != color) {
    float f[4];
    ArgbToFloats(color, f);
    f[3] = 1;
    glFogfv(GL_FOG_COLOR, f);
    c.fogColor = color;
    ++counters_.stateChanges;
  }
  // The nicest hint asks GL for fog per pixel, which is what table fog means; vertex fog can do
  // with the cheaper form.
  GLenum hint = table != FogNone ? GL_NICEST : GL_FASTEST;
  if (c.fogHint != hint) {
    glHint(GL_FOG_HINT, hint);
    c.fogHint = hint;
    ++counters_.stateChanges;
  }
  if (Driver().fogDistance) {
    // Distance from the eye is used only for fixed-function vertex fog with range fog on. The
    // other cases measure depth along the view axis.
    GLenum dist = (!program && table == FogNone && R(RenderState::RangeFogEnable))
                      ? GL_EYE_RADIAL_NV
                      : GL_EYE_PLANE_ABSOLUTE_NV;
    if (c.fogDistance != dist) {
      glFogi(GL_FOG_DISTANCE_MODE_NV, static_cast<GLint>(dist));
      c.fogDistance = dist;
      ++counters_.stateChanges;
    }
  }
}

// ---- texture stages -----------------------------------------------------------------------------

namespace {

// One combiner input: where the value comes from, and which part of it is used, colour or alpha,
// plain or inverted.
struct Operand {
  GLenum source, operand;
};

// The low bits of the argument choose the source and two flag bits modify it. In the colour
// channel, TaTexture with TaComplement gives GL_TEXTURE with GL_ONE_MINUS_SRC_COLOR.
Operand MapArg(std::uint32_t arg, bool alpha) {
  Operand o{GL_PREVIOUS, alpha ? GLenum(GL_SRC_ALPHA) : GLenum(GL_SRC_COLOR)};
  switch (arg & TaSelectMask) {
    case TaDiffuse: o.source = GL_PRIMARY_COLOR; break;
    case TaCurrent: o.source = GL_PREVIOUS; break;
    case TaTexture: o.source = GL_TEXTURE; break;
    case TaTFactor: o.source = GL_CONSTANT; break;
    case TaSpecular: o.source = GL_PRIMARY_COLOR; break;
    default: o.source = GL_PREVIOUS; break;
  }
  const bool complement = (arg & TaComplement) != 0;
  // The alpha combiner accepts only alpha operands, so the replicate flag makes a difference in
  // the colour channel alone.
  if (alpha || (arg & TaAlphaReplicate))
    o.operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
  else
    o.operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
  return o;
}

// One channel (colour or alpha) of a stage's combiner.
void SetCombiner(bool alpha, std::uint32_t op, std::uint32_t arg0, std::uint32_t arg1,
                 std::uint32_t arg2) {
  // The calls below act on the active texture unit, so the caller must have selected it first.
  const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
  const GLenum src[3] = {alpha ? GLenum(GL_SRC0_ALPHA) : GLenum(GL_SRC0_RGB),
                         alpha ? GLenum(GL_SRC1_ALPHA) : GLenum(GL_SRC1_RGB),
                         alpha ? GLenum(GL_SRC2_ALPHA) : GLenum(GL_SRC2_RGB)};
  const GLenum opnd[3] = {alpha ? GLenum(GL_OPERAND0_ALPHA) : GLenum(GL_OPERAND0_RGB),
                          alpha ? GLenum(GL_OPERAND1_ALPHA) : GLenum(GL_OPERAND1_RGB),
                          alpha ? GLenum(GL_OPERAND2_ALPHA) : GLenum(GL_OPERAND2_RGB)};
  const GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
  GLenum mode = GL_MODULATE;
  // The arguments are placed as 1, 2, 0 because GL's interpolation uses its third input as the
  // weight: in0 * in2 + in1 * (1 - in2). Argument 0 is that weight for TopLerp, and the blend
  // operations overwrite the slot.
  Operand a[3] = {MapArg(arg1, alpha), MapArg(arg2, alpha), MapArg(arg0, alpha)};
  float s = 1;
  switch (op) {
    case TopDisable:  // alpha disabled under an enabled colour op: pass the current value
      mode = GL_REPLACE;
      a[0] = MapArg(TaCurrent, alpha);
      break;
    case TopSelectArg1: mode = GL_REPLACE; break;
    case TopSelectArg2:
      mode = GL_REPLACE;
      a[0] = a[1];
      break;
    case TopModulate: break;
    // The scale is applied after the multiplication, and GL clamps the result: 0.5 * 0.5 * 2 gives
    // 0.5.
    case TopModulate2x: s = 2; break;
    case TopModulate4x: s = 4; break;
    case TopAdd: mode = GL_ADD; break;
    case TopAddSigned: mode = GL_ADD_SIGNED; break;
    case TopAddSigned2x:
      mode = GL_ADD_SIGNED;
      s = 2;
      break;
    case TopSubtract: mode = GL_SUBTRACT; break;
    case TopBlendDiffuseAlpha:
    case TopBlendTextureAlpha:
    case TopBlendFactorAlpha:
    case TopBlendCurrentAlpha: {
      mode = GL_INTERPOLATE;
      const std::uint32_t sel = op == TopBlendDiffuseAlpha   ? TaDiffuse
                                : op == TopBlendTextureAlpha ? TaTexture
                                : op == TopBlendFactorAlpha  ? TaTFactor
                                                             : TaCurrent;
      // The weight is the alpha of the chosen source in the colour channel too, hence the fixed
      // true.
      a[2] = MapArg(sel, true);
      break;
    }
    case TopDotProduct3:
      // GL's alpha combiner has no dot product mode, so that channel multiplies instead.
      mode = alpha ? GL_MODULATE : GL_DOT3_RGBA;
      break;
    case TopLerp:
      mode = GL_INTERPOLATE;
      break;
    // Operations without a case keep the preset modulate mode and leave a message. ApplyStages
    // calls here only when a stage changes, which limits the repeats.
    default:
      Debug("gfx: texture op %u is drawn as modulate", op);
      break;
  }
  glTexEnvi(GL_TEXTURE_ENV, combine, static_cast<GLint>(mode));
  // All three inputs are written even if the mode uses fewer, so nothing from the previous
  // operation stays behind.
  for (int i = 0; i < 3; ++i) {
    glTexEnvi(GL_TEXTURE_ENV, src[i], static_cast<GLint>(a[i].source));
    glTexEnvi(GL_TEXTURE_ENV, opnd[i], static_cast<GLint>(a[i].operand));
  }
  glTexEnvf(GL_TEXTURE_ENV, scale, s);
}

}  // namespace

void GLDevice::ApplyStages(bool program) {
  GlCache& c = cache_;
  const std::uint32_t units =
      std::min<std::uint32_t>(kMaxTextureStages, static_cast<std::uint32_t>(Driver().maxTextureUnits));
  std::uint32_t active = 0;
  // The first stage whose colour operation is disabled ends the chain. If stage 1 is disabled,
  // stage 2 is off as well, whatever it contains.
  while (active < units &&
         state_.tss[active][static_cast<std::uint32_t>(StageState::ColorOp)] != TopDisable)
    ++active;
  // Selects a unit only when something is about to change on it, so an unchanged stage costs no GL
  // call.
  auto select = [&](std::uint32_t unit) {
    if (c.activeTexture != static_cast<int>(unit)) {
      glActiveTexture(GL_TEXTURE0 + unit);
      c.activeTexture = static_cast<int>(unit);
    }
  };
  for (std::uint32_t u = 0; u < units; ++u) {
    GlCache::Unit& cu = c.units[u];
    const bool on = u < active;
    // Units past the active ones go through this test too, which turns off those left on by an
    // earlier draw.
    if (cu.enabled != static_cast<int>(on)) {
      select(u);
      if (on)
        glEnable(GL_TEXTURE_2D);
      else
        glDisable(GL_TEXTURE_2D);
      cu.enabled = on;
      ++counters_.stateChanges;
    }
    if (!on) continue;
    const auto& t = state_.tss[u];
    auto T = [&](StageState s) { return t[static_cast<std::uint32_t>(s)]; };
    GLTexture* tex = state_.textures[u];
    // A stage without a usable texture samples the white one, so multiplying by it leaves the
    // other argument unchanged.
    const GLuint name = tex && tex->name() ? tex->name() : whiteTexture_;
    // Outstanding levels are sent only when the texture is about to be drawn with. The unit is
    // selected first, and the record afterwards treats the texture as bound there, so the bind
    // below is skipped.
    if (tex && tex->name() && tex->HasUnsentLevels()) {
      select(u);
      tex->SendUnsentLevels();
      cu.texture = tex->name();
    }
    if (cu.texture != name) {
      select(u);
      glBindTexture(GL_TEXTURE_2D, name);
      cu.texture = name;
      ++counters_.textureBinds;
    }
    if (tex && tex->name()) {
      // These settings belong to the GL texture object and not to the unit, so their record lives
      // in the texture and follows it from stage to stage.
      GLTexture::Sampler& s = tex->sampler;
      const GLint wrapS = static_cast<GLint>(WrapToGl(T(StageState::AddressU)));
      const GLint wrapT = static_cast<GLint>(WrapToGl(T(StageState::AddressV)));
      // Filters from TexfLinear upwards count as linear, and the lower ones as nearest.
      const bool mag = T(StageState::MagFilter) >= TexfLinear;
      const bool min = T(StageState::MinFilter) >= TexfLinear;
      // A texture with one level ignores the mip filter, because GL treats a texture as incomplete
      // when a mipmap filter asks for levels it lacks.
      const std::uint32_t mip = tex->GetLevelCount() > 1 ? T(StageState::MipFilter) : TexfNone;
      GLint minFilter;
      if (mip == TexfNone)
        minFilter = min ? GL_LINEAR : GL_NEAREST;
      else if (mip == TexfPoint)
        minFilter = min ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
      else
        minFilter = min ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
      const GLint magFilter = mag ? GL_LINEAR : GL_NEAREST;
      // Held to the last level that exists: a setting of 5 on a texture with 4 levels gives 3.
      const GLint base = static_cast<GLint>(
          std::min(T(StageState::MaxMipLevel), tex->GetLevelCount() - 1));
      // Kept and compared as raw bits, and turned into a float only when sent.
      const std::uint32_t bias = T(StageState::MipMapLodBias);
      const std::uint32_t border = T(StageState::BorderColor);
      if (s.wrapS != wrapS || s.wrapT != wrapT || s.minFilter != minFilter ||
          s.magFilter != magFilter || s.baseLevel != base || s.lodBias != bias ||
          s.border != border) {
        // The texture may have been bound by an earlier draw, so its unit need not be the active
        // one now.
        select(u);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, base);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, BitsFloat(bias));
        float b[4];
        ArgbToFloats(border, b);
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, b);
        s.wrapS = wrapS;
        s.wrapT = wrapT;
        s.minFilter = minFilter;
        s.magFilter = magFilter;
        s.baseLevel = base;
        s.lodBias = bias;
        s.border = border;
        ++counters_.stateChanges;
      }
    }
    const std::uint32_t factor = state_.rs[static_cast<std::uint32_t>(RenderState::TextureFactor)];
    // The texture factor is compared for each unit because GL keeps a separate constant colour per
    // unit.
    if (cu.colorOp != T(StageState::ColorOp) || cu.colorArg1 != T(StageState::ColorArg1) ||
        cu.colorArg2 != T(StageState::ColorArg2) || cu.colorArg0 != T(StageState::ColorArg0) ||
        cu.alphaOp != T(StageState::AlphaOp) || cu.alphaArg1 != T(StageState::AlphaArg1) ||
        cu.alphaArg2 != T(StageState::AlphaArg2) || cu.alphaArg0 != T(StageState::AlphaArg0) ||
        cu.factor != factor) {
      select(u);
      // A recorded operation of 0 marks a unit not set up yet, so the combine mode is sent just
      // then. It has to be on for the combiner settings to take effect.
      if (cu.colorOp == 0) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      SetCombiner(false, T(StageState::ColorOp), T(StageState::ColorArg0),
                  T(StageState::ColorArg1), T(StageState::ColorArg2));
      SetCombiner(true, T(StageState::AlphaOp), T(StageState::AlphaArg0),
                  T(StageState::AlphaArg1), T(StageState::AlphaArg2));
      float f[4];
      ArgbToFloats(factor, f);
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, f);
      cu.colorOp = T(StageState::ColorOp);
      cu.colorArg1 = T(StageState::ColorArg1);
      cu.colorArg2 = T(StageState::ColorArg2);
      cu.colorArg0 = T(StageState::ColorArg0);
      cu.alphaOp = T(StageState::AlphaOp);
      cu.alphaArg1 = T(StageState::AlphaArg1);
      cu.alphaArg2 = T(StageState::AlphaArg2);
      cu.alphaArg0 = T(StageState::AlphaArg0);
      cu.factor = factor;
      ++counters_.stateChanges;
    }
    // A vertex program writes its own texture coordinates, so the texture matrix is not brought up
    // to date for it.
    if (program) continue;
    // Texture transform: 2D coordinates go in as (u, v, 1) so the third row translates.
    const std::uint32_t flags = T(StageState::TextureTransformFlags);
    // A disabled transform has the key 0. The low bit is forced on for the others so that their
    // key can never be 0 and be taken for the identity.
    const std::uint64_t mkey =
        flags == TtffDisable ? 0 : Mix(transformVersion_[2 + u], flags) | 1;
    if (cu.matrixKey != mkey) {
      select(u);
      glMatrixMode(GL_TEXTURE);
      if (flags == TtffDisable) {
        glLoadIdentity();
      } else {
        const Matrix& t3 = state_.transforms[2 + u];
        // GL extends the coordinates to (u, v, 0, 1), so the third row of the 3 by 3 transform is
        // put in the fourth place, where the 1 multiplies it. A _31 of 0.25 shifts u by 0.25.
        const float g[16] = {t3._11, t3._12, 0, 0, t3._21, t3._22, 0, 0,
                             0,      0,      0, 0, t3._31, t3._32, 0, 1};
        glLoadMatrixf(g);
      }
      glMatrixMode(GL_MODELVIEW);
      cu.matrixKey = mkey;
      ++counters_.stateChanges;
    }
  }
}

// ---- vertex arrays ------------------------------------------------------------------------------

void GLDevice::SetupArrays(const VertexLayout& layout, bool program, const DrawSource& src) {
  // When layout, streams and coordinate sets match the last setup, the pointers still hold and the
  // whole method is skipped.
  if (SameArrays(layout, program, src)) return;
  arrays_.layout = &layout;
  // The handle is kept next to the pointer because each vertex format is decoded into the same
  // fvfLayout_ object, so two formats can share one address.
  arrays_.layoutId = state_.shader;
  arrays_.program = program;
  // Which coordinate set feeds which unit matters only to the fixed-function path, so programs
  // record 0.
  arrays_.texSets = program ? 0 : TexSets();
  // Copies only the streams that the layout reads, since the callers may leave the rest of the
  // source unset.
  for (std::uint32_t mask = layout.streamMask; mask != 0; mask &= mask - 1) {
    const auto s = static_cast<std::uint32_t>(__builtin_ctz(mask));
    arrays_.source.streamBase[s] = src.streamBase[s];
    arrays_.source.streamBuffer[s] = src.streamBuffer[s];
    arrays_.source.streamStride[s] = src.streamStride[s];
  }
  arraysValid_ = true;
  auto pointer = [&](const VertexElement& e) {
    // GL records the array buffer bound at the time a pointer is set. The bind happens while the
    // arguments are evaluated, hence before the gl*Pointer call that uses the result.
    BindArrayBuffer(src.streamBuffer[e.stream]);
    // With a buffer bound the base is an offset into it, often null: add as integers.
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(src.streamBase[e.stream]) +
                                         e.offset);
  };
  auto stride = [&](const VertexElement& e) {
    return static_cast<GLsizei>(src.streamStride[e.stream]);
  };
  if (program) {
    // The fixed-function arrays are turned off before generic attributes are set, so that the two
    // kinds do not feed the same draw.
    for (int b = 0; b < 16; ++b) EnableArray(b, false);
    std::uint32_t used = 0;
    for (const auto& e : layout.elements) {
      const GLuint reg = e.reg;
      GLint size = 4;
      GLenum type = GL_FLOAT;
      GLboolean norm = GL_FALSE;
      switch (e.type) {
        case DeclFloat1: size = 1; break;
        case DeclFloat2: size = 2; break;
        case DeclFloat3: size = 3; break;
        case DeclFloat4: size = 4; break;
        case DeclColor:
          // GL_BGRA in place of a size makes GL reorder the bytes of a packed ARGB colour as it
          // reads them. Normalising maps 255 to 1.
          size = GL_BGRA;
          type = GL_UNSIGNED_BYTE;
          norm = GL_TRUE;
          break;
        // Not normalised, so a byte of 200 reaches the shader as 200.0, which suits values used as
        // indices.
        case DeclUByte4: type = GL_UNSIGNED_BYTE; break;
        case DeclShort2:
          size = 2;
          type = GL_SHORT;
          break;
        case DeclShort4: type = GL_SHORT; break;
      }
      glVertexAttribPointerARB(reg, size, type, norm, stride(e), pointer(e));
      used |= 1u << reg;
      // Attribute 0 is what makes GL run the vertices; a shader without v0 never reads it,
      // so it may carry any declared input.
      if (!(used & 1) && &e == &layout.elements.back()) {
        glVertexAttribPointerARB(0, size, type, norm, stride(e), pointer(e));
        used |= 1;
      }
    }
    // Goes through all 16 attributes so that those enabled for another layout are turned off. With
    // registers 0 and 3 used, the mask is 0x9.
    for (GLuint r = 0; r < 16; ++r) EnableArray(static_cast<int>(16 + r), (used >> r) & 1);
    return;
  }
  // Generic attributes go off first, since attribute 0 would take the place of the vertex
  // position.
  for (int b = 16; b < 32; ++b) EnableArray(b, false);
  const VertexElement* pos = FindElement(layout, InPosition);
  if (pos) {
    // Three components are read for pre-transformed vertices as well; GL fills in w = 1, which the
    // pixel matrix in ApplyTransforms counts on.
    glVertexPointer(3, GL_FLOAT, stride(*pos), pointer(*pos));
    EnableArray(0, true);
  } else {
    EnableArray(0, false);
  }
  if (const VertexElement* n = FindElement(layout, InNormal)) {
    glNormalPointer(GL_FLOAT, stride(*n), pointer(*n));
    EnableArray(1, true);
  } else {
    EnableArray(1, false);
    // Without the array GL uses the current normal, which may be left undefined by a draw that had
    // the array enabled, so a fixed value is set.
    glNormal3f(0, 0, 0);
  }
  if (const VertexElement* d = FindElement(layout, InDiffuse)) {
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride(*d), pointer(*d));
    EnableArray(2, true);
  } else {
    EnableArray(2, false);
    // Vertices without a diffuse colour count as opaque white, so a texture multiplied by it keeps
    // its own colour.
    glColor4f(1, 1, 1, 1);
  }
  if (const VertexElement* s = FindElement(layout, InSpecular)) {
    glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride(*s), pointer(*s));
    EnableArray(3, true);
  } else {
    EnableArray(3, false);
    // Black adds nothing when the specular colour is summed in.
    glSecondaryColor3f(0, 0, 0);
  }
  const std::uint32_t units =
      std::min<std::uint32_t>(kMaxTextureStages, static_cast<std::uint32_t>(Driver().maxTextureUnits));
  for (std::uint32_t u = 0; u < units; ++u) {
    // Relies on ApplyStages having run for this draw, since that is where the unit's record is
    // set.
    const bool on = cache_.units[u].enabled == 1;
    const VertexElement* e = nullptr;
    if (on) {
      // The low 16 bits name the coordinate set and the upper ones are masked off. Two units may
      // name the same set and then read the same data.
      std::uint32_t set = state_.tss[u][static_cast<std::uint32_t>(StageState::TexCoordIndex)] & 0xFFFF;
      if (set < 8) e = FindElement(layout, static_cast<std::uint8_t>(InTex0 + set));
    }
    if (e) {
      // The pointer call applies to the selected client unit. EnableArray cannot be relied on for
      // that, as it returns early when the array is already on.
      glClientActiveTexture(GL_TEXTURE0 + u);
      GLint size = e->type == DeclFloat1 ? 1 : e->type == DeclFloat3 ? 3 : e->type == DeclFloat4 ? 4 : 2;
      glTexCoordPointer(size, GL_FLOAT, stride(*e), pointer(*e));
      EnableArray(static_cast<int>(4 + u), true);
    } else {
      EnableArray(static_cast<int>(4 + u), false);
      // An enabled unit without coordinates samples one fixed point, (0, 0), instead of whatever
      // value was current before.
      if (on) glMultiTexCoord4f(GL_TEXTURE0 + u, 0, 0, 0, 1);
    }
  }
}

}  // namespace gfx::gl
