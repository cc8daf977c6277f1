// The OpenGL implementation behind gfx::System and gfx::Device (internal to gfx).
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/pacer.h"

namespace gfx::gl {

// printf-style line to the debug output.
void Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What the probe context told us about the driver.
struct DriverInfo {
  std::string renderer;
  std::string version;
  bool software = false;  // Mesa's software rasteriser: the reference kind is offered
  bool vertexProgram = false;
  bool fogDistance = false;
  bool provokingVertex = false;
  bool mirrorClamp = false;
  bool textureStorage = false;  // glTexStorage2D
  bool fragmentProgram = false;  // GL_ARB_fragment_program
  GLint maxTextureSize = 2048;
  GLint maxTextureUnits = 8;
  GLint maxLights = 8;
};

bool ProbeDriver(DriverInfo* info);
// The probe's context when it was made on this window (once), else null.
SDL_GLContext TakeProbeContext(SDL_Window* window);
// Deletes the probe's context and its window when no device took them.
void DropProbeContext();

// Where the back buffer lands in a drawable of dw x dh: the largest centred rectangle with
// the back buffer's aspect; nearest filtering at whole-number scales.
struct BlitRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool nearest = true;
};
BlitRect FitBackBuffer(std::uint32_t bw, std::uint32_t bh, int dw, int dh);
const DriverInfo& Driver();
std::uint32_t MaxTextureSize();
bool VsyncEnabled();
void FillCaps(DeviceType type, std::uint32_t adapter, Caps* caps);

// GL formats for a texture format; false when not offered.
struct TexelFormat {
  GLint internalFormat;
  GLenum format;
  GLenum type;
  std::uint32_t bytesPerPixel;
};
bool TexelFormatOf(Format format, TexelFormat* out);

// ARB program lines that pass each unit's texture coordinates through its texture matrix, as
// the fixed path does.
std::string FixedTextureCoordinates();
bool IsDepthFormat(Format format);

class GLDevice;

// Names for what an object holds, never reused in the process: a frame's log compares these
// instead of pointers, which a later object may have again.
std::uint64_t NewContentKey();

// Common part of every device child: its own count and a link to the device.
class Child {
 public:
  explicit Child(GLDevice* device, Pool pool);
  virtual ~Child();
  GLDevice* device() const { return device_; }
  Pool pool() const { return pool_; }
  // The device is gone (released with children alive): drop GL objects without GL calls.
  virtual void Orphan() { device_ = nullptr; }
  virtual const char* kind() const = 0;

  // The object itself, and what it holds now (a new key at each write).
  std::uint64_t identity() const { return identity_; }
  std::uint64_t content() const { return content_; }
  // Frame log: the frame whose waiting commands name this object, and read what it holds.
  std::uint64_t namedInFrame = 0, readInFrame = 0;

 protected:
  // Before the contents change or the last reference goes, commands still waiting in the
  // frame log for this object reach GL.
  void BeforeWrite();
  void BeforeLastRelease();
  void Changed() { content_ = NewContentKey(); }
  // A recycled object is a new one to the frame log.
  void Renew() { identity_ = content_ = NewContentKey(); }

  GLDevice* device_;
  Pool pool_;
  std::uint64_t identity_ = NewContentKey();
  std::uint64_t content_ = identity_;
};

class GLTexture final : public Texture, public Child {
 public:
  GLTexture(GLDevice* device, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
            std::uint32_t usage, Format format, Pool pool, const TexelFormat& tf);
  ~GLTexture() override;

  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override;
  std::uint32_t GetLevelCount() override { return static_cast<std::uint32_t>(levels_.size()); }
  Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) override;
  Result LockRect(std::uint32_t level, LockedRect* locked, const os::Rect* rect,
                  std::uint32_t flags) override;
  Result UnlockRect(std::uint32_t level) override;
  void Orphan() override;

  GLuint name() const { return name_; }
  const char* kind() const override { return "texture"; }
  // Levels never written since creation reach GL only before the texture is first drawn
  // with: their zeros are not uploaded twice. Leaves the texture bound on the active unit.
  bool HasUnsentLevels() const { return unsentLevels_ != 0; }
  void SendUnsentLevels();


  // Sampler state last given to this texture object (-1 = unknown).
  struct Sampler {
    GLint wrapS = -1, wrapT = -1, minFilter = -1, magFilter = -1, baseLevel = -1;
    std::uint32_t lodBias = 0xFFFFFFFFu, border = 0x12345678u;
  } sampler;

 private:
  struct Level {
    std::uint32_t width, height, pitch;
    std::vector<std::uint8_t> data;  // while locked, or always where the copy is kept
    bool locked = false;
    os::Rect lockRect;
    bool readOnly = false;
    bool sent = false;  // GL holds this level's pixels
  };
  void SendLevel(std::uint32_t level, const os::Rect& r);
  // Fills the level's data with what it holds: GL's pixels once it has them, else zeros.
  bool LoadLevel(std::uint32_t level);
  void DropLevel(std::uint32_t level);
  std::uint32_t refs_ = 1;
  // A copy of the pixels beside GL's, only where GL's would not give back every bit a lock
  // wrote (the X bits) or the pool is system memory; otherwise a level's data lives while
  // it is locked.
  bool keepCopy_ = true;
  std::uint32_t unsentLevels_ = 0;
  std::uint32_t usage_;
  Format format_;
  TexelFormat tf_;
  std::vector<Level> levels_;
  GLuint name_ = 0;
};

class GLBuffer : public Child {
 public:
  GLBuffer(GLDevice* device, GLenum target, std::uint32_t length, std::uint32_t usage,
           Pool pool);
  ~GLBuffer() override;
  Result LockImpl(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags,
                  const char* what);
  Result UnlockImpl(const char* what);
  void Orphan() override;

  GLuint name() const { return name_; }
  std::uint32_t length() const { return length_; }
  std::uint32_t usage() const { return usage_; }
  const std::uint8_t* shadow() const {
    if (zeroPending_) ZeroShadow();
    return shadow_.data();
  }
  // Small dynamic vertex data lives only in memory; draws copy it into the device's stream.
  bool streamed() const { return streamed_; }
  // Contents back to zero for a recycled buffer (no new GL store).
  void ClearContents();

 protected:
  bool streamed_ = false;
  void ZeroShadow() const;
  GLenum target_;
  std::uint32_t length_;
  std::uint32_t usage_;
  // A recycled streamed buffer is zeroed when next read, or locked without discard: after
  // a discard its contents are undefined anyway, and text buffers are filled that way.
  mutable std::vector<std::uint8_t> shadow_;
  mutable bool zeroPending_ = false;
  GLuint name_ = 0;
  bool locked_ = false;
  bool discard_ = false;
  std::uint32_t lockOffset_ = 0, lockSize_ = 0;
};

class GLVertexBuffer final : public VertexBuffer, public GLBuffer {
 public:
  GLVertexBuffer(GLDevice* device, std::uint32_t length, std::uint32_t usage, std::uint32_t fvf,
                 Pool pool);
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override;
  Result Lock(std::uint32_t offset, std::uint32_t size, void** data,
              std::uint32_t flags) override {
    return LockImpl(offset, size, data, flags, "vertex buffer");
  }
  Result Unlock() override { return UnlockImpl("vertex buffer"); }
  Result GetDesc(VertexBufferDesc* desc) override;
  using VertexBuffer::Lock;
  const char* kind() const override { return "vertex buffer"; }
  std::uint32_t fvf() const { return fvf_; }
  void Revive() { refs_ = 1; }

 private:
  std::uint32_t refs_ = 1;
  std::uint32_t fvf_;
};

class GLIndexBuffer final : public IndexBuffer, public GLBuffer {
 public:
  GLIndexBuffer(GLDevice* device, std::uint32_t length, std::uint32_t usage, Format format,
                Pool pool);
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override;
  Result Lock(std::uint32_t offset, std::uint32_t size, void** data,
              std::uint32_t flags) override {
    return LockImpl(offset, size, data, flags, "index buffer");
  }
  Result Unlock() override { return UnlockImpl("index buffer"); }
  Result GetDesc(IndexBufferDesc* desc) override;
  using IndexBuffer::Lock;
  const char* kind() const override { return "index buffer"; }
  Format format() const { return format_; }
  std::uint32_t indexSize() const { return format_ == Format::Index32 ? 4 : 2; }
  void Revive() { refs_ = 1; }

 private:
  std::uint32_t refs_ = 1;
  Format format_;
};

// Image surfaces (system memory) and the back buffer's description.
class GLSurface final : public Surface, public Child {
 public:
  GLSurface(GLDevice* device, std::uint32_t width, std::uint32_t height, Format format,
            bool backBuffer, std::uint32_t bytesPerPixel);
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override;
  Result GetDesc(SurfaceDesc* desc) override;
  Result LockRect(LockedRect* locked, const os::Rect* rect, std::uint32_t flags) override;
  Result UnlockRect() override;
  const char* kind() const override { return backBuffer_ ? "back-buffer surface" : "surface"; }

 private:
  std::uint32_t refs_ = 1;
  std::uint32_t width_, height_;
  Format format_;
  bool backBuffer_;
  std::uint32_t bpp_;
  std::vector<std::uint8_t> data_;
  bool locked_ = false;
};

// One vertex input: where it comes from and what it feeds.
struct VertexElement {
  std::uint8_t stream;
  std::uint8_t reg;  // v register (shaders) or fixed-function input (see Input below)
  DeclType type;
  std::uint16_t offset;
};

// Fixed-function inputs, numbered as declarations name them.
enum Input : std::uint8_t {
  InPosition = 0,
  InBlendWeight = 1,
  InBlendIndices = 2,
  InNormal = 3,
  InPSize = 4,
  InDiffuse = 5,
  InSpecular = 6,
  InTex0 = 7,  // .. InTex0 + 7
};

struct VertexLayout {
  std::vector<VertexElement> elements;
  bool rhw = false;  // positions are pre-transformed (x, y, z, rhw)
  std::uint16_t streamMask = 0;
  std::array<std::uint16_t, kMaxStreams> extent{};  // bytes of a vertex read from each stream
};
bool LayoutFromFvf(std::uint32_t fvf, VertexLayout* out);
std::uint32_t DeclTypeSize(DeclType type);

constexpr std::uint32_t kMaxFixedLights = 8;

struct VertexShader {
  VertexLayout layout;
  bool fixedFunction = false;  // declaration only
  GLuint program = 0;       // compiled at the shader's first draw
  bool refused = false;     // the driver refused programText
  std::string programText;  // what program is compiled from
  bool writesFog = false;
  bool writesPointSize = false;
  std::vector<std::pair<std::uint32_t, std::array<float, 4>>> declConstants;
};

constexpr std::uint32_t kTransformSlots = 14;  // view, projection, texture 0-7, world 0-3
int TransformSlot(TransformType type);

struct LightSlot {
  Light light;
  bool enabled = false;
};

struct StreamBinding {
  GLVertexBuffer* buffer = nullptr;
  std::uint32_t stride = 0;
};

// The Direct3D state vector. Pointers hold references.
struct DeviceState {
  std::array<std::uint32_t, kRenderStateLimit> rs{};
  std::array<std::array<std::uint32_t, kStageStateLimit>, kMaxTextureStages> tss{};
  std::array<GLTexture*, kMaxTextureStages> textures{};
  std::array<Matrix, kTransformSlots> transforms{};
  Viewport viewport;
  Material material;
  std::vector<LightSlot> lights;
  std::array<StreamBinding, kMaxStreams> streams{};
  GLIndexBuffer* indices = nullptr;
  std::uint32_t baseVertex = 0;
  std::uint32_t shader = 0;
  std::array<std::array<float, 4>, kMaxVertexShaderConstants> constants{};
};

// A recorded set of Set* calls.
struct StateBlock {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rs;
  struct Stage {
    std::uint32_t stage, type, value;
  };
  std::vector<Stage> tss;
  std::vector<std::pair<std::uint32_t, GLTexture*>> textures;
  std::vector<std::pair<std::uint32_t, Matrix>> transforms;
  std::optional<Viewport> viewport;
  std::optional<Material> material;
  std::vector<std::pair<std::uint32_t, Light>> lights;
  std::vector<std::pair<std::uint32_t, bool>> lightEnables;
  struct Stream {
    std::uint32_t stream;
    GLVertexBuffer* buffer;
    std::uint32_t stride;
  };
  std::vector<Stream> streams;
  bool hasIndices = false;
  GLIndexBuffer* indices = nullptr;
  std::uint32_t baseVertex = 0;
  std::optional<std::uint32_t> shader;
  std::vector<std::pair<std::uint32_t, std::array<float, 4>>> constants;
};

// Last values handed to GL, so draws only send differences.
struct GlCache {
  void Invalidate() { *this = GlCache(); }
  int depthTest = -1, depthMask = -1, cullEnable = -1, blend = -1, alphaTest = -1;
  int stencilTest = -1, dither = -1, lighting = -1, fog = -1, normalize = -1, offsetFill = -1;
  int scissor = -1, colorMaterial = -1, localViewer = -1, separateSpecular = -1;
  int vertexProgram = -1, programPointSize = -1;
  GLenum depthFunc = 0, cullFace = 0, polygonMode = 0, shadeModel = 0;
  GLenum blendSrc = 0, blendDst = 0, blendEq = 0, alphaFunc = 0;
  float alphaRef = -1, offsetUnits = 1e30f, pointSize = -1;
  GLenum stencilFunc = 0, stencilFail = 0, stencilZFail = 0, stencilPass = 0;
  std::uint32_t stencilRef = 0xFFFFFFFFu, stencilMask = 0, stencilWriteMask = 0;
  bool stencilValid = false, stencilMaskValid = false;
  std::uint32_t colorWrite = 0xFFFFFFFFu;
  std::array<int, 4> viewport{-1, -1, -1, -1};
  float depthNear = -1, depthFar = -1;
  std::array<int, 4> scissorBox{-1, -1, -1, -1};
  std::array<float, 2> pixelOffset{-1, -1};
  float tableFogSelect = -1, preTransformedSpecular = -1;
  std::uint64_t projectionKey = ~0ull, modelViewKey = ~0ull, lightsKey = ~0ull;
  std::uint64_t materialKey = ~0ull;
  std::uint32_t ambient = 0x12345678u;
  GLenum colorMaterialMode = 0;
  // fog
  GLenum fogMode = 0;
  float fogStart = 1e30f, fogEnd = 1e30f, fogDensity = -1;
  std::uint32_t fogColor = 0x12345678u;
  GLenum fogHint = 0, fogDistance = 0;
  // texture units
  struct Unit {
    int enabled = -1;
    GLuint texture = 0xFFFFFFFFu;
    std::uint32_t colorOp = 0, colorArg1 = 0xFFFF, colorArg2 = 0xFFFF, colorArg0 = 0xFFFF;
    std::uint32_t alphaOp = 0, alphaArg1 = 0xFFFF, alphaArg2 = 0xFFFF, alphaArg0 = 0xFFFF;
    std::uint32_t factor = 0x12345678u;
    std::uint64_t matrixKey = ~0ull;
  };
  std::array<Unit, kMaxTextureStages> units{};
  GLuint program = 0xFFFFFFFFu;
  int activeTexture = -1;
};

// Values appended without being cleared first; the room is kept when emptied.
template <class T>
class GrowList {
 public:
  std::size_t size() const { return size_; }
  const T* data() const { return data_.get(); }
  T& operator[](std::size_t i) { return data_[i]; }
  void clear() { size_ = 0; }
  // Room for n more values at the end, returned.
  T* Grow(std::size_t n) {
    if (size_ + n > capacity_) Reserve(size_ + n);
    T* at = data_.get() + size_;
    size_ += n;
    return at;
  }
  void push_back(T v) { *Grow(1) = v; }

 private:
  void Reserve(std::size_t n) {
    const std::size_t capacity = std::max<std::size_t>({n, 2 * capacity_, 4096});
    auto grown = std::make_unique_for_overwrite<T[]>(capacity);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_ * sizeof(T));
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  std::unique_ptr<T[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};
using WordList = GrowList<std::uint32_t>;

// A frame as the program asked for it: the state it began in, then each state change,
// clear and draw in order, with the vertices and indices it drew from memory. Objects are
// named by their keys, so two frames with equal logs draw the same picture.
struct FrameLog {
  WordList words;
  GrowList<std::uint8_t> bytes;
  bool whole = false;          // nothing of the frame is missing from it
  bool drew = false;           // it cleared or drew
  bool readsBefore = false;    // its picture depends on what the back buffer held before it
  std::uint32_t cleared = 0;   // buffers cleared whole before its first draw (Clear flags)
  void Restart() {
    words.clear();
    bytes.clear();
    whole = true;
    drew = readsBefore = false;
    cleared = 0;
  }
  bool SameAs(const FrameLog& o) const {
    return whole && o.whole && words.size() == o.words.size() &&
           bytes.size() == o.bytes.size() &&
           std::memcmp(words.data(), o.words.data(), words.size() * 4) == 0 &&
           std::memcmp(bytes.data(), o.bytes.data(), bytes.size()) == 0;
  }
};

enum class LogOp : std::uint8_t {
  Start,  // the state the frame began in
  RenderState,
  StageState,
  Texture,
  TextureWritten,
  Transform,
  Viewport,
  Material,
  Light,
  LightEnable,
  Stream,
  Indices,
  Shader,
  Constant,
  Clear,
  Draw,
  DrawIndexed,
  DrawUP,
  DrawIndexedUP,
};

class GLSystem;

class GLDevice final : public Device {
 public:
  // osWindow null: a window of gfx's own (tests), whose state gfx sets directly.
  GLDevice(GLSystem* system, DeviceType type, std::uint32_t adapter, os::Window* osWindow,
           SDL_Window* window, bool ownsWindow, std::uint32_t behaviour);
  ~GLDevice() override;
  Result Init(PresentSettings* settings);
  // Tests run indexed draws without GL's base-vertex path, as on drivers that lack it.
  void UseGlBaseVertex(bool use) { baseVertex_ = baseVertex_ && use; }

  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override;

  Result TestCooperativeLevel() override;
  Result GetDeviceCaps(Caps* caps) override;
  Result GetDisplayMode(DisplayMode* mode) override;
  Result Reset(PresentSettings* settings) override;
  Result Present(const os::Rect* source, const os::Rect* dest, os::Window* destWindow,
                 const void* dirtyRegion) override;
  Result GetBackBuffer(std::uint32_t index, BackBufferType type, Surface** surface) override;
  Result SetCursorProperties(std::uint32_t hotX, std::uint32_t hotY, Surface* image) override;
  bool ShowCursor(bool show) override;

  Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                       std::uint32_t usage, Format format, Pool pool,
                       Texture** texture) override;
  Result CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf,
                            Pool pool, VertexBuffer** buffer) override;
  Result CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                           IndexBuffer** buffer) override;
  Result CreateImageSurface(std::uint32_t width, std::uint32_t height, Format format,
                            Surface** surface) override;

  Result BeginScene() override;
  Result EndScene() override;
  Result Clear(std::uint32_t count, const os::Rect* rects, std::uint32_t flags,
               std::uint32_t color, float z, std::uint32_t stencil) override;
  Result SetViewport(const Viewport* viewport) override;
  Result GetViewport(Viewport* viewport) override;
  Result SetTransform(TransformType type, const Matrix* matrix) override;
  Result GetTransform(TransformType type, Matrix* matrix) override;
  Result MultiplyTransform(TransformType type, const Matrix* matrix) override;

  Result SetRenderState(RenderState state, std::uint32_t value) override;
  Result GetRenderState(RenderState state, std::uint32_t* value) override;
  Result SetTextureStageState(std::uint32_t stage, StageState type,
                              std::uint32_t value) override;
  Result GetTextureStageState(std::uint32_t stage, StageState type,
                              std::uint32_t* value) override;
  Result SetTexture(std::uint32_t stage, Texture* texture) override;
  Result GetTexture(std::uint32_t stage, Texture** texture) override;
  Result SetMaterial(const Material* material) override;
  Result GetMaterial(Material* material) override;
  Result SetLight(std::uint32_t index, const Light* light) override;
  Result GetLight(std::uint32_t index, Light* light) override;
  Result LightEnable(std::uint32_t index, bool enable) override;
  Result GetLightEnable(std::uint32_t index, bool* enable) override;

  Result BeginStateBlock() override;
  Result EndStateBlock(std::uint32_t* token) override;
  Result ApplyStateBlock(std::uint32_t token) override;
  Result CaptureStateBlock(std::uint32_t token) override;
  Result DeleteStateBlock(std::uint32_t token) override;

  Result SetStreamSource(std::uint32_t stream, VertexBuffer* buffer,
                         std::uint32_t stride) override;
  Result GetStreamSource(std::uint32_t stream, VertexBuffer** buffer,
                         std::uint32_t* stride) override;
  Result SetIndices(IndexBuffer* indices, std::uint32_t baseVertexIndex) override;
  Result GetIndices(IndexBuffer** indices, std::uint32_t* baseVertexIndex) override;
  Result DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                       std::uint32_t primitiveCount) override;
  Result DrawIndexedPrimitive(PrimitiveType type, std::uint32_t minIndex,
                              std::uint32_t numVertices, std::uint32_t startIndex,
                              std::uint32_t primitiveCount) override;
  Result DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount,
                         const void* vertexData, std::uint32_t stride) override;
  Result DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex,
                                std::uint32_t numVertices, std::uint32_t primitiveCount,
                                const void* indexData, Format indexFormat,
                                const void* vertexData, std::uint32_t stride) override;

  Result CreateVertexShader(const std::uint32_t* declaration, const std::uint32_t* function,
                            std::uint32_t* handle, std::uint32_t usage) override;
  Result SetVertexShader(std::uint32_t handle) override;
  Result GetVertexShader(std::uint32_t* handle) override;
  Result DeleteVertexShader(std::uint32_t handle) override;
  Result SetVertexShaderConstant(std::uint32_t reg, const void* data,
                                 std::uint32_t count) override;
  Result GetVertexShaderConstant(std::uint32_t reg, void* data, std::uint32_t count) override;
  Result CreatePixelShader(const std::uint32_t* function, std::uint32_t* handle) override;

  Counters GetCounters() override { return counters_; }
  void ResetCounters() override { counters_ = Counters(); }
  Result ReadBackBuffer(std::vector<std::uint32_t>* pixels, std::uint32_t* width,
                        std::uint32_t* height) override;
  void SimulateLoss(bool lost) override;

  SDL_Window* window() const { return window_; }

  // Used by the children.
  void AddChild(Child* child) { children_.insert(child); }
  void RemoveChild(Child* child);
  // Makes the context current and sends merged draws still waiting, so GL work that follows
  // (uploads, deletions, clears, presents) comes after them.
  void MakeCurrent();
  void FlushDraws();
  GLuint whiteTexture() const { return whiteTexture_; }
  Counters& counters() { return counters_; }
  void BufferBindingChanged() {
    boundArrayBuffer_ = 0xFFFFFFFFu;
    boundElementBuffer_ = 0xFFFFFFFFu;
    arraysValid_ = false;
  }
  // A default-pool buffer whose last reference is gone, kept for the next one made with the
  // same description; false: the caller deletes it.
  bool Recycle(GLVertexBuffer* buffer);
  bool Recycle(GLIndexBuffer* buffer);
  void BindArrayBuffer(GLuint name);
  void BindElementBuffer(GLuint name);
  void NoteTextureBound(GLuint name);
  // An object is about to change or go: waiting commands that need it are drawn first.
  void BeforeObjectWrite(const Child* child) {
    if (deferring_ && child->readInFrame == frameSerial_) SettleFrame();
  }
  void BeforeObjectGoes(const Child* child) {
    if (deferring_ && child->namedInFrame == frameSerial_) SettleFrame();
  }
  // A texture's key is logged when it is set: a write while it is named in the frame is
  // logged too, so the frame is not taken for one drawn with the old texels.
  void TextureWritten(const Child* texture);

 private:
  void SetDefaultState();
  void ReleaseStateRefs(DeviceState* state);
  Result ApplyWindowState(const PresentSettings& settings);
  Result CreateTargets();
  void DestroyTargets();
  void ApplySwapInterval();
  void ReportMapping(const BlitRect& r, int dw, int dh);
  void DrawBackBufferTo(const BlitRect& r);
  GLuint PresentProgram();  // 0: the fixed path draws the present
  bool FullScreen() const { return !settings_.windowed; }

  // Shared by the public setters and state-block apply (recording handled by callers).
  void DoSetRenderState(std::uint32_t state, std::uint32_t value);
  void DoSetStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value);
  void DoSetTexture(std::uint32_t stage, GLTexture* texture);
  void DoSetTransform(int slot, const Matrix& m);
  void DoSetViewport(const Viewport& v);
  void DoSetMaterial(const Material& m);
  void DoSetLight(std::uint32_t index, const Light& l);
  Result DoLightEnable(std::uint32_t index, bool enable);
  void DoSetStream(std::uint32_t stream, GLVertexBuffer* buffer, std::uint32_t stride);
  void DoSetIndices(GLIndexBuffer* indices, std::uint32_t base);
  void DoSetShader(std::uint32_t handle);
  void DoSetConstant(std::uint32_t reg, const float* v);
  LightSlot* LightAt(std::uint32_t index, bool create);
  void ReleaseBlock(StateBlock* block);

  // Drawing (draw.cpp).
  struct DrawSource {
    const std::uint8_t* streamBase[kMaxStreams];  // pointer or buffer offset per stream
    GLuint streamBuffer[kMaxStreams];
    std::uint32_t streamStride[kMaxStreams];
  };
  void Draw(const VertexLayout& layout, const VertexShader* shader, PrimitiveType type,
            std::uint32_t primitiveCount, const DrawSource& source, std::uint32_t firstVertex,
            bool indexed, GLuint indexBuffer, const void* indexPointer, GLenum indexType,
            std::uint32_t minIndex, std::uint32_t maxIndex);
  Result ValidateDraw(const char* what, const VertexLayout** layout, const VertexShader** shader);
  Result CheckStreams(const VertexLayout& layout, std::uint64_t firstVertex,
                      std::uint64_t vertexCount, const char* what);
  void ApplyRasterState(bool rhw);
  void ApplyTransforms(bool rhw, bool program);
  void ApplyLighting(bool enabled, bool rhw, bool program, const VertexLayout& layout);
  // programFog: the factor comes from the program's fog coordinate (a shader's oFog, or the
  // specular alpha of pre-transformed vertices).
  void ApplyFog(bool rhw, bool program, bool programFog);
  void ApplyStages(bool program);
  void ApplyProgram(const VertexShader* shader);
  // ARB program text to a program object; 0 with a debug line when the driver rejects it.
  GLuint CompileProgram(const std::string& text);
  // The shader's program for a draw; false when the driver refuses it (said once).
  bool ReadyProgram(VertexShader* shader);
  GLuint TakeSpareProgram(const std::string& text);  // 0: none kept
  void KeepSpareProgram(std::string text, GLuint program);
  void DropSparePrograms();
  // The program that draws pre-transformed vertices with their specular alpha as the fog
  // factor; null without vertex programs.
  const VertexShader* PreTransformedFogShader();
  // The program that lights as Direct3D does when a point or spot light is on (ranges and
  // cones); null when only directional lights are on or without vertex programs.
  const VertexShader* LightingShader();
  void SetLightParameters(std::uint32_t index, const Light& light);
  void SetupArrays(const VertexLayout& layout, bool program, const DrawSource& source);
  void EnableArray(int bit, bool on);
  void FlushConstants();

  // Merging (batch.cpp): consecutive non-indexed draws with the same state and source go to
  // GL as one draw (one range, or a multi-draw), in order.
  void CurrentContext();
  bool JoinBatch(const VertexLayout& layout, const VertexShader* shader, GLenum mode,
                 const DrawSource& source, std::uint32_t firstVertex, std::uint32_t count);
  bool StartBatch(const VertexLayout& layout, const VertexShader* shader, GLenum mode,
                  const DrawSource& source, std::uint32_t firstVertex, std::uint32_t count);
  void AppendToBatch(const DrawSource& source, std::uint32_t firstVertex, std::uint32_t count);
  void DrawStripsAsTriangles();
  std::vector<std::uint32_t> stripIndices_;
  std::vector<std::uint16_t> shortIndices_;
  bool StateMatchesBatch();
  void InitStream();
  GLVertexBuffer* SpareVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf);
  GLIndexBuffer* SpareIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format);
  void DropSpares();
  StateBlock* NewBlock();
  void DropSpareBlocks();
  void StateChanged() { stateDirty_ = true; }

  // The frame log (frame_log.cpp). Each frame's commands are written to log_; a frame that
  // follows one equal to the frame shown waits there (deferring_) and reaches GL only when
  // it turns out to differ, or when something needs its picture.
  void StartFrameLog();
  void SettleFrame();
  void StopFrameLog();
  void Replay();
  void ApplyLoggedStart(const std::uint32_t* w);
  void Log(LogOp op, const std::uint32_t* payload, std::uint32_t words) {
    std::uint32_t* w = log_.words.Grow(1 + words);
    w[0] = static_cast<std::uint32_t>(op) | words << 8;
    std::memcpy(w + 1, payload, words * 4ull);
  }
  void LogObject(LogOp op, std::uint32_t a, std::uint32_t b, const void* object,
                 std::uint64_t key) {
    std::uint32_t* w = log_.words.Grow(7);
    w[0] = static_cast<std::uint32_t>(op) | 6u << 8;
    w[1] = a;
    w[2] = b;
    const std::uint64_t v[2] = {reinterpret_cast<std::uintptr_t>(object), key};
    std::memcpy(w + 3, v, sizeof v);
  }
  // Memory vertices or indices of a draw, copied where the log and the stream read them.
  std::uint32_t CopyDrawData(const void* data, std::size_t bytes);
  const std::uint8_t* DrawData(std::uint32_t at) const { return log_.bytes.data() + at; }
  std::uint32_t LogKeys(std::uint32_t* out, const VertexLayout& layout, bool indices);
  void NoteDraw();
  void NoteClear(std::uint32_t flags, bool whole);
  // Whether the frame now ending draws the picture the window shows.
  bool FrameIsShown() const;
  void WatchWindow(bool on);
  static int WindowEvent(void* device, SDL_Event* event);
  static constexpr std::uint32_t kNoData = 0xFFFFFFFFu;
  // Past these sizes a frame is drawn as it comes and never compared.
  static constexpr std::size_t kMaxLogWords = 4u << 20;
  static constexpr std::size_t kMaxLogBytes = 16u << 20;

  FrameLog log_;    // this frame
  FrameLog shown_;  // the frame the back buffer and the window hold
  bool logging_ = false;
  bool deferring_ = false;
  bool deferNext_ = false;  // the frame just presented was equal to the one shown
  bool frameDeferred_ = false;  // none of this frame has reached GL
  std::uint32_t windowId_ = 0;
  std::size_t startWords_ = 0;  // the log's start state: no command yet past it
  std::uint64_t frameSerial_ = 1;
  std::atomic<bool> windowStale_{true};  // the window's picture was lost or moved
  int swappedWidth_ = -1, swappedHeight_ = -1;

  // Draw bodies, after validation; also what a replay runs.
  void RunDraw(const VertexLayout& layout, const VertexShader* shader, PrimitiveType type,
               std::uint32_t startVertex, std::uint32_t primitiveCount, std::uint32_t data);
  void RunDrawIndexed(const VertexLayout& layout, const VertexShader* shader,
                      PrimitiveType type, std::uint32_t startIndex,
                      std::uint32_t primitiveCount, std::uint32_t lo, std::uint32_t hi);
  void RunDrawUP(const VertexLayout& layout, const VertexShader* shader, PrimitiveType type,
                 std::uint32_t primitiveCount, std::uint32_t stride, std::uint32_t data);
  void RunDrawIndexedUP(const VertexLayout& layout, const VertexShader* shader,
                        PrimitiveType type, std::uint32_t minIndex, std::uint32_t numVertices,
                        std::uint32_t primitiveCount, bool wide, std::uint32_t stride,
                        std::uint32_t indices, std::uint32_t vertices);
  void RunClear(std::uint32_t count, const os::Rect* rects, std::uint32_t flags,
                std::uint32_t color, float z, std::uint32_t stencil);
  Result ResolveLayout(const char* what, const VertexLayout** layout, const VertexShader** shader);
  void CountDraw(PrimitiveType type, std::uint32_t primitiveCount);

  // What the array set-up was last made from.
  struct ArraysKey {
    const VertexLayout* layout = nullptr;
    std::uint32_t layoutId = 0;
    bool program = false;
    std::uint32_t texSets = 0;  // 4 bits a unit: coordinate set, 0xF when the unit is off
    DrawSource source{};
  };
  bool SameArrays(const VertexLayout& layout, bool program, const DrawSource& source) const;
  std::uint32_t TexSets() const;
  ArraysKey arrays_;
  bool arraysValid_ = false;

  // The state a pending batch was drawn with.
  struct DrawStateKey {
    std::array<std::uint32_t, kRenderStateLimit> rs;
    std::array<std::array<std::uint32_t, kStageStateLimit>, kMaxTextureStages> tss;
    std::array<GLTexture*, kMaxTextureStages> textures;
    std::array<Matrix, kTransformSlots> transforms;
    Viewport viewport;
    Material material;
    std::uint64_t lightsVersion;
    std::uint32_t shader;
  };
  struct Batch {
    bool active = false;
    bool copied = false;  // vertices copied into the stream (memory sources)
    GLenum mode = 0;
    const VertexLayout* layout = nullptr;
    std::uint32_t layoutId = 0;
    const VertexShader* shader = nullptr;
    GLuint buffer = 0;
    std::uint32_t stride = 0;
    std::uint32_t streamBase = 0;  // first stream vertex of the batch
    std::uint32_t dataBegin = 0, dataEnd = 0;  // its copied vertices in the log's bytes
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
  };
  Batch batch_;
  DrawStateKey batchState_{};
  bool stateDirty_ = true;
  static constexpr std::size_t kStreamStores = 3;
  std::array<GLuint, kStreamStores> streamStores_{};  // the arena memory-sourced vertices go to
  std::array<std::uint32_t, kStreamStores> storeBytes_{};
  std::size_t store_ = 0;
  GLuint stream_ = 0;              // the store being written
  std::uint32_t streamBytes_ = 0;  // its size
  std::uint32_t streamUsed_ = 0;   // bytes of the current store already written
  bool baseVertex_ = false;
  std::vector<GLVertexBuffer*> spareVertexBuffers_;
  std::vector<GLIndexBuffer*> spareIndexBuffers_;
  std::vector<StateBlock*> spareBlocks_;
  // Programs of deleted vertex shaders by their text, newest last: a device reset deletes
  // and re-creates the same shaders, and the driver's compile is what costs.
  std::vector<std::pair<std::string, GLuint>> sparePrograms_;
  std::uint32_t spareBytes_ = 0;

  GLSystem* system_;
  DeviceType type_;
  std::uint32_t adapter_;
  os::Window* osWindow_;
  SDL_Window* window_;
  BlitRect shownRect_;
  int shownDrawableW_ = -1, shownDrawableH_ = -1;
  bool ownsWindow_;
  std::uint32_t behaviour_;
  SDL_GLContext context_ = nullptr;
  std::uint32_t refs_ = 1;
  bool released_ = false;  // the program's last reference is gone

  PresentSettings settings_;
  Format depthFormat_ = Format::Unknown;
  // The back buffer's colour is a texture, so a present can draw it as one quad.
  GLuint fbo_ = 0, colorTex_ = 0, depthRb_ = 0;
  GLint colorFilter_ = 0;
  GLuint presentProgram_ = 0;
  bool presentProgramRefused_ = false;
  GLuint whiteTexture_ = 0;
  bool inScene_ = false;
  bool lost_ = false, notReset_ = false, forcedLost_ = false;
  bool cursorShown_ = false;
  std::uint32_t shownInterval_ = 0xFFFFFFFFu;
  PresentPacer pacer_;

  DeviceState state_;
  std::uint64_t transformVersion_[kTransformSlots] = {};
  std::uint64_t lightsVersion_ = 1, materialVersion_ = 1, versionCounter_ = 1;
  std::uint32_t constantsDirtyLo_ = 0, constantsDirtyHi_ = 0;  // registers [lo, hi)
  std::uint32_t enabledLights_ = 0;

  StateBlock* recording_ = nullptr;
  std::vector<StateBlock*> blocks_;  // token = index + 1; null = free
  std::size_t firstFreeBlock_ = 0;   // no free token below it
  std::vector<VertexShader*> shaders_;  // handle = (index + 1) << 1 | 1
  VertexShader preTransformedFog_;
  bool preTransformedFogRejected_ = false;
  std::unordered_map<std::uint32_t, VertexShader> lightingPrograms_;
  std::uint32_t lightTypes_ = 0;  // 2 bits per GL light: 0 off, else its LightType

  std::unordered_set<Child*> children_;
  GlCache cache_;
  GLuint boundArrayBuffer_ = 0xFFFFFFFFu, boundElementBuffer_ = 0xFFFFFFFFu;
  std::uint32_t enabledArrays_ = 0;  // bit mask of client arrays / attributes on
  std::uint32_t layoutFvf_ = 0xFFFFFFFFu;
  VertexLayout fvfLayout_;
  bool fvfLayoutValid_ = false;
  Counters counters_;
};

class GLSystem final : public System {
 public:
  GLSystem();
  ~GLSystem() override;
  bool Init();

  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override;
  std::uint32_t GetAdapterCount() override;
  Result GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags,
                              AdapterInfo* info) override;
  std::uint32_t GetAdapterModeCount(std::uint32_t adapter) override;
  Result EnumAdapterModes(std::uint32_t adapter, std::uint32_t mode, DisplayMode* out) override;
  Result GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode* mode) override;
  Result CheckDeviceType(std::uint32_t adapter, DeviceType type, Format displayFormat,
                         Format backBufferFormat, bool windowed) override;
  Result CheckDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat,
                           std::uint32_t usage, ResourceType resourceType,
                           Format checkFormat) override;
  Result CheckDeviceMultiSampleType(std::uint32_t adapter, DeviceType type, Format surfaceFormat,
                                    bool windowed, MultiSampleType multiSampleType) override;
  Result CheckDepthStencilMatch(std::uint32_t adapter, DeviceType type, Format adapterFormat,
                                Format renderTargetFormat, Format depthStencilFormat) override;
  Result GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps* caps) override;
  Result CreateDevice(std::uint32_t adapter, DeviceType type, os::Window* focusWindow,
                      std::uint32_t behaviorFlags, PresentSettings* settings,
                      Device** device) override;

  // Also used for the test-only off-screen device.
  Result CreateDeviceOn(std::uint32_t adapter, DeviceType type, os::Window* osWindow,
                        SDL_Window* window, bool ownsWindow, std::uint32_t behaviorFlags, PresentSettings* settings,
                        Device** device);
  void DeviceGone(GLDevice* device);
  bool TypeOffered(DeviceType type) const;

 private:
  struct Adapter {
    int display;
    std::string name;
    DisplayMode desktop;
    std::vector<DisplayMode> modes;
  };
  void Enumerate();
  bool ValidAdapter(std::uint32_t adapter) const { return adapter < adapters_.size(); }

  std::uint32_t refs_ = 1;
  std::vector<Adapter> adapters_;
  GLDevice* device_ = nullptr;
};

}  // namespace gfx::gl
