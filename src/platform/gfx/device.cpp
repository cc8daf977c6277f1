// The device: lifetime, presentation, reset and loss, the state vector and state blocks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "platform/gfx/gl_device.h"
#include "platform/os/native.h"

namespace gfx::gl {

namespace {

// The memset clears all sixteen terms first, so only the diagonal has to be written.
// SetDefaultState puts this matrix in each transform slot.
Matrix IdentityMatrix() {
  Matrix m;
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Computes a times b into a separate matrix, so an operand is never overwritten while it is still
// being read. Order matters: with row vectors, the transform in a takes effect before the one in
// b.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// Gate for SetRenderState and GetRenderState, which index state_.rs with the number and make no
// other range check. A number added here must therefore fit that array; the largest now is 173.
// Gaps such as 11 or 144 are refused.
bool KnownRenderState(std::uint32_t s) {
  switch (s) {
    case 7: case 8: case 9: case 10: case 14: case 15: case 16: case 19: case 20: case 22:
    case 23: case 24: case 25: case 26: case 27: case 28: case 29: case 30: case 34: case 35:
    case 36: case 37: case 38: case 40: case 47: case 48: case 52: case 53: case 54: case 55:
    case 56: case 57: case 58: case 59: case 60: case 128: case 129: case 130: case 131:
    case 132: case 133: case 134: case 135: case 136: case 137: case 139: case 140: case 141:
    case 142: case 143: case 145: case 146: case 147: case 148: case 151: case 152: case 153:
    case 154: case 155: case 156: case 157: case 158: case 159: case 160: case 161: case 162:
    case 163: case 164: case 165: case 166: case 167: case 168: case 170: case 171: case 172:
    case 173:
      return true;
    default:
      return false;
  }
}

// Plays the same part for a stage's row of state_.tss: 0, 12 and anything from kStageStateLimit up
// are refused before they can be used as an index.
bool KnownStageState(std::uint32_t t) { return t >= 1 && t < kStageStateLimit && t != 12; }

// LightAt grows the light list to index + 1 slots, so this cap bounds its memory: index 4095 makes
// at most 4096 slots, and index 4096 is refused.
constexpr std::uint32_t kMaxLightIndex = 4096;

// The device's own class behind an interface pointer, else null. The classes are final, so
// comparing the exact type is enough and costs less than a cast through the hierarchy.
template <class Own, class Interface>
Own* OwnObject(Interface* object) {
  // The null test has to come first, because typeid of a dereferenced null pointer throws. A
  // foreign implementation of the interface gives null too, so callers tell "none passed" from
  // "not ours" by looking at the original pointer as well.
  return object && typeid(*object) == typeid(Own) ? static_cast<Own*>(object) : nullptr;
}

// A white directional light along +z. It stands in for lights that were never set: DoSetLight and
// DoLightEnable fill new slots with it, and CaptureStateBlock uses it for an index that has no
// slot.
Light DefaultLight() {
  Light l;
  l.type = LightDirectional;
  l.diffuse = {1, 1, 1, 0};
  l.direction = {0, 0, 1};
  return l;
}

}  // namespace

// Packs the sparse transform numbers into 14 dense slots: 2 and 3 become 0 and 1, 16 to 23 become
// 2 to 9, 256 to 259 become 10 to 13. So 17 gives slot 3 and 257 gives slot 11. Anything else
// gives -1, which callers must test before indexing. State blocks and the frame log hold slots,
// not the original numbers.
int TransformSlot(TransformType type) {
  auto t = static_cast<std::uint32_t>(type);
  if (t == 2) return 0;
  if (t == 3) return 1;
  if (t >= 16 && t <= 23) return static_cast<int>(2 + t - 16);
  if (t >= 256 && t <= 259) return static_cast<int>(10 + t - 256);
  return -1;
}

// ---- lifetime -------------------------------------------------------------------------------

GLDevice::GLDevice(GLSystem* system, DeviceType type, std::uint32_t adapter,
                   os::Window* osWindow, SDL_Window* window, bool ownsWindow,
                   std::uint32_t behaviour)
    : system_(system),
      type_(type),
      adapter_(adapter),
      osWindow_(osWindow),
      window_(window),
      ownsWindow_(ownsWindow),
      behaviour_(behaviour) {}

// GL names can only be deleted while their context is current, so MakeCurrent comes first and the
// context goes after all of them, with the window it belongs to last. The tests on each handle
// skip what Init did not get as far as making.
GLDevice::~GLDevice() {
  if (windowId_) WatchWindow(false);
  if (context_) {
    MakeCurrent();
    DestroyTargets();
    if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
    if (stream_) glDeleteBuffers(kStreamStores, streamStores_.data());
    if (preTransformedFog_.program) glDeleteProgramsARB(1, &preTransformedFog_.program);
    for (auto& [key, vs] : lightingPrograms_)
      if (vs.program) glDeleteProgramsARB(1, &vs.program);
    SDL_GL_DeleteContext(context_);
  }
  if (ownsWindow_ && window_) SDL_DestroyWindow(window_);
  if (system_) system_->DeviceGone(this);
}

// Checks the settings and fills in defaults in place. Init passes the caller's own struct, so the
// caller sees the filled-in values; Reset passes a copy and writes it back only once the checks
// have succeeded.
static Result CheckSettings(PresentSettings* s, SDL_Window* window) {
  if (s->multiSampleType != kMultiSampleNone) {
    Debug("gfx: multisampled back buffers are not offered");
    return kInvalidCall;
  }
  // Only a windowed device may leave the format open. A full-screen request with an unknown format
  // falls through to the refusal below.
  if (s->backBufferFormat == Format::Unknown && s->windowed)
    s->backBufferFormat = Format::X8R8G8B8;
  if (s->backBufferFormat != Format::X8R8G8B8 && s->backBufferFormat != Format::A8R8G8B8) {
    Debug("gfx: back-buffer format %u not offered", static_cast<unsigned>(s->backBufferFormat));
    return kInvalidCall;
  }
  if (s->enableAutoDepthStencil && !IsDepthFormat(s->autoDepthStencilFormat)) {
    Debug("gfx: depth format %u not offered", static_cast<unsigned>(s->autoDepthStencilFormat));
    return kInvalidCall;
  }
  // Each missing dimension is taken from the window on its own: width 0 and height 480 on an
  // 800x600 window give 800x480. A full-screen request with a zero size is not filled in and fails
  // the size check below.
  if (s->windowed && (s->backBufferWidth == 0 || s->backBufferHeight == 0)) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (s->backBufferWidth == 0) s->backBufferWidth = static_cast<std::uint32_t>(w > 0 ? w : 1);
    if (s->backBufferHeight == 0) s->backBufferHeight = static_cast<std::uint32_t>(h > 0 ? h : 1);
  }
  // The back buffer is a texture, made in CreateTargets, so the driver's largest texture size is
  // the limit in both directions.
  std::uint32_t limit = static_cast<std::uint32_t>(Driver().maxTextureSize);
  if (s->backBufferWidth == 0 || s->backBufferHeight == 0 || s->backBufferWidth > limit ||
      s->backBufferHeight > limit) {
    Debug("gfx: back-buffer size %ux%u not offered", s->backBufferWidth, s->backBufferHeight);
    return kInvalidCall;
  }
  // At least one back buffer is counted, so that GetBackBuffer accepts index 0.
  if (s->backBufferCount == 0) s->backBufferCount = 1;
  return kOk;
}

// Each step rests on the ones before it: the settings are checked before the window is touched,
// the context needs the window, and the textures, stream stores and targets need the context. The
// default state takes its viewport and depth test from the checked settings. A failure returns at
// once and leaves what was already made to the destructor.
Result GLDevice::Init(PresentSettings* settings) {
  Result r = CheckSettings(settings, window_);
  if (r < 0) return r;
  settings_ = *settings;
  r = ApplyWindowState(settings_);
  if (r < 0) return r;

  context_ = TakeProbeContext(window_);
  if (!context_) {
    // Drawing here uses glBegin, the matrix stacks and assembly programs, which a core profile
    // does not have. So a 2.1 context is asked for, with no profile bits. This path runs only when
    // TakeProbeContext gave no context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    context_ = SDL_GL_CreateContext(window_);
  }
  if (!context_) {
    Debug("gfx: no OpenGL context on the window: %s", SDL_GetError());
    return kNotAvailable;
  }
  MakeCurrent();

  // Rows in memory are tightly packed. With GL's default alignment of 4, a row of three 16-bit
  // pixels, 6 bytes, would be read as 8 and each later row would be shifted.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Front faces run clockwise on screen; window rows run down it, so GL sees them anticlockwise.
  glFrontFace(GL_CCW);
  // Flat shading then takes its colour from a primitive's first vertex. DrawStripsAsTriangles
  // orders its indices by the same driver flag, so the two must change together.
  if (Driver().provokingVertex) glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);

  glGenTextures(1, &whiteTexture_);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  // With all bits set, the one pixel is opaque white in any channel order.
  const std::uint32_t white = 0xFFFFFFFFu;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  InitStream();

  r = CreateTargets();
  if (r < 0) return r;
  SetDefaultState();
  ApplySwapInterval();
  WatchWindow(true);
  StartFrameLog();
  return kOk;
}

// Returns the references left or, when the last one goes, the number of child objects still alive.
// A non-zero result therefore does not prove that the device still exists.
std::uint32_t GLDevice::Release() {
  if (refs_ == 0) return 0;
  if (--refs_ > 0) return refs_;
  // The program's last reference: drop everything the device itself holds.
  released_ = true;
  // Logging and deferral end before anything is dropped. The released_ flag, already set, makes
  // Recycle refuse buffers and ReleaseBlock delete blocks, so nothing dropped below goes back onto
  // a spare list.
  deferring_ = logging_ = false;
  MakeCurrent();
  // Recorded and finished blocks hold references to textures and buffers. They go before the
  // children are counted, or objects held only by a block would be reported as left alive.
  if (recording_) {
    ReleaseBlock(recording_);
    recording_ = nullptr;
  }
  for (StateBlock*& b : blocks_)
    if (b) {
      ReleaseBlock(b);
      b = nullptr;
    }
  DropSpareBlocks();
  for (VertexShader*& s : shaders_)
    if (s) {
      if (s->program) glDeleteProgramsARB(1, &s->program);
      delete s;
      s = nullptr;
    }
  DropSparePrograms();
  if (presentProgram_) glDeleteProgramsARB(1, &presentProgram_);
  // The device's own bindings go next and then the spare buffers, so that the children left are
  // those something outside the device still holds.
  ReleaseStateRefs(&state_);
  DropSpares();
  // Kept in a local because it is returned after "delete this", when no member may be read.
  auto live = static_cast<std::uint32_t>(children_.size());
  if (live > 0) {
    Debug("gfx: device released with %u objects still alive", live);
    // Survivors are orphaned while the device still exists, since they outlive it. The set is
    // cleared only after the loop has finished walking it.
    for (Child* c : children_) {
      Debug("gfx: %s left alive", c->kind());
      c->Orphan();
    }
    children_.clear();
  }
  delete this;
  return live;
}

void GLDevice::RemoveChild(Child* child) { children_.erase(child); }

// Each slot is emptied before its object is released. A last Release can run a destructor that
// comes back into the device, and it must not find a pointer to the dying object there.
void GLDevice::ReleaseStateRefs(DeviceState* s) {
  for (auto& t : s->textures)
    if (t) {
      GLTexture* tex = t;
      t = nullptr;
      tex->Release();
    }
  for (auto& st : s->streams)
    if (st.buffer) {
      GLVertexBuffer* b = st.buffer;
      st.buffer = nullptr;
      b->Release();
    }
  if (s->indices) {
    GLIndexBuffer* ib = s->indices;
    s->indices = nullptr;
    ib->Release();
  }
}

// Puts the state vector back to its starting values, for Init and Reset. It writes the arrays
// directly instead of through the setters, so nothing is logged. States not listed stay at the
// zero from the fill. The new version numbers and the invalidated cache stop later draws from
// relying on what GL was last told.
void GLDevice::SetDefaultState() {
  ReleaseStateRefs(&state_);
  StateChanged();
  DeviceState& s = state_;
  s.rs.fill(0);
  auto rs = [&](RenderState st, std::uint32_t v) { s.rs[static_cast<std::uint32_t>(st)] = v; };
  // The depth test starts on only when the device makes its own depth buffer.
  rs(RenderState::ZEnable, settings_.enableAutoDepthStencil ? ZbTrue : ZbFalse);
  rs(RenderState::FillMode, FillSolid);
  rs(RenderState::ShadeMode, ShadeGouraud);
  rs(RenderState::ZWriteEnable, 1);
  rs(RenderState::LastPixel, 1);
  rs(RenderState::SrcBlend, BlendOne);
  rs(RenderState::DestBlend, BlendZero);
  rs(RenderState::CullMode, CullCcw);
  rs(RenderState::ZFunc, CmpLessEqual);
  rs(RenderState::AlphaFunc, CmpAlways);
  // Float states share the integer array as raw bits, so 1.0f is stored as 0x3F800000 and not as
  // 1. Whoever reads them has to convert them back.
  rs(RenderState::FogStart, FloatBits(0.0f));
  rs(RenderState::FogEnd, FloatBits(1.0f));
  rs(RenderState::FogDensity, FloatBits(1.0f));
  rs(RenderState::StencilFail, StencilOpKeep);
  rs(RenderState::StencilZFail, StencilOpKeep);
  rs(RenderState::StencilPass, StencilOpKeep);
  rs(RenderState::StencilFunc, CmpAlways);
  rs(RenderState::StencilMask, 0xFFFFFFFFu);
  rs(RenderState::StencilWriteMask, 0xFFFFFFFFu);
  rs(RenderState::TextureFactor, 0xFFFFFFFFu);
  rs(RenderState::Clipping, 1);
  rs(RenderState::Lighting, 1);
  rs(RenderState::ColorVertex, 1);
  rs(RenderState::LocalViewer, 1);
  rs(RenderState::DiffuseMaterialSource, McsColor1);
  rs(RenderState::SpecularMaterialSource, McsColor2);
  rs(RenderState::AmbientMaterialSource, McsMaterial);
  rs(RenderState::EmissiveMaterialSource, McsMaterial);
  rs(RenderState::PointSize, FloatBits(1.0f));
  rs(RenderState::PointSizeMin, FloatBits(0.0f));
  rs(RenderState::PointScaleA, FloatBits(1.0f));
  rs(RenderState::MultiSampleAntialias, 1);
  rs(RenderState::MultiSampleMask, 0xFFFFFFFFu);
  rs(RenderState::PatchSegments, FloatBits(1.0f));
  rs(RenderState::PointSizeMax, FloatBits(64.0f));
  rs(RenderState::ColorWriteEnable, 0xF);
  rs(RenderState::BlendOp, BlendOpAdd);
  rs(RenderState::PositionOrder, 3);  // cubic
  rs(RenderState::NormalOrder, 1);    // linear

  for (std::uint32_t i = 0; i < kMaxTextureStages; ++i) {
    auto& t = s.tss[i];
    t.fill(0);
    auto ts = [&](StageState st, std::uint32_t v) { t[static_cast<std::uint32_t>(st)] = v; };
    // Only stage 0 starts active, multiplying its texture with the current colour; the later
    // stages are disabled. Each stage starts on the coordinate set of its own number.
    ts(StageState::ColorOp, i == 0 ? TopModulate : TopDisable);
    ts(StageState::ColorArg1, TaTexture);
    ts(StageState::ColorArg2, TaCurrent);
    ts(StageState::AlphaOp, i == 0 ? TopSelectArg1 : TopDisable);
    ts(StageState::AlphaArg1, TaTexture);
    ts(StageState::AlphaArg2, TaCurrent);
    ts(StageState::TexCoordIndex, i);
    ts(StageState::AddressU, TaddressWrap);
    ts(StageState::AddressV, TaddressWrap);
    ts(StageState::AddressW, TaddressWrap);
    ts(StageState::MagFilter, TexfPoint);
    ts(StageState::MinFilter, TexfPoint);
    ts(StageState::MipFilter, TexfNone);
    ts(StageState::MaxAnisotropy, 1);
    ts(StageState::ColorArg0, TaCurrent);
    ts(StageState::AlphaArg0, TaCurrent);
    ts(StageState::ResultArg, TaCurrent);
  }
  for (auto& m : s.transforms) m = IdentityMatrix();
  // Each slot gets a number not handed out before, so anything that remembered an older version
  // sees the matrix as changed, even if it was the identity already.
  for (std::uint64_t& v : transformVersion_) v = ++versionCounter_;
  s.viewport = Viewport{0, 0, settings_.backBufferWidth, settings_.backBufferHeight, 0, 1};
  s.material = Material();
  // The list and enabledLights_ are reset together: the counter must equal the number of slots
  // whose enabled flag is set, because DoLightEnable only moves it by one.
  s.lights.clear();
  enabledLights_ = 0;
  lightsVersion_ = ++versionCounter_;
  materialVersion_ = ++versionCounter_;
  s.baseVertex = 0;
  s.shader = 0;
  cache_.Invalidate();
}

// Two cases. For a window of the program's, its style decides between framed and full screen, and
// a disagreement with the windowed flag is only logged. For a bare SDL window the flag decides,
// and a refused change is an error.
Result GLDevice::ApplyWindowState(const PresentSettings& settings) {
  if (osWindow_) {
    // The program's window: os applies the style word it was given (framed or full screen).
    os::ApplyWindowStyleNow(osWindow_);
    if (os::IsFullscreenPresented(osWindow_) == settings.windowed)
      Debug("gfx: the window style and the windowed flag of the present settings differ");
    // No drawable is -1 wide, so the next ReportMapping is bound to see a difference and send the
    // mapping again.
    shownDrawableW_ = -1;
    return kOk;
  }
  // Desktop full screen keeps the display's own mode; Present scales the back buffer to it.
  // Comparing only the full-screen bits avoids a call to SDL when the window is in the wanted
  // state already.
  Uint32 want = settings.windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
  Uint32 now = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (now != want && SDL_SetWindowFullscreen(window_, want) != 0) {
    Debug("gfx: window state not changed: %s", SDL_GetError());
    return kInvalidCall;
  }
  return kOk;
}

// The program draws into a framebuffer object, never straight into the window. Colour is a
// texture, because DrawBackBufferTo samples it; depth is a renderbuffer, as nothing here samples
// it. Old targets are destroyed first, so Reset can call this again. After a failure the new names
// stay in the members for DestroyTargets to free.
Result GLDevice::CreateTargets() {
  DestroyTargets();
  auto w = static_cast<GLsizei>(settings_.backBufferWidth);
  auto h = static_cast<GLsizei>(settings_.backBufferHeight);
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glGenTextures(1, &colorTex_);
  glBindTexture(GL_TEXTURE_2D, colorTex_);
  // A format without alpha gets a texture without alpha, so blending reads destination alpha as 1.
  glTexImage2D(GL_TEXTURE_2D, 0, settings_.backBufferFormat == Format::A8R8G8B8 ? GL_RGBA8 : GL_RGB8,
               w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  colorFilter_ = GL_NEAREST;
  glBindTexture(GL_TEXTURE_2D, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex_, 0);
  depthFormat_ = settings_.enableAutoDepthStencil ? settings_.autoDepthStencilFormat
                                                  : Format::Unknown;
  if (depthFormat_ != Format::Unknown) {
    glGenRenderbuffers(1, &depthRb_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
    // Starts from the packed depth and stencil format and replaces it for the three depth-only
    // ones. Only the packed format is attached as stencil too, which matches Clear accepting a
    // stencil clear for D24S8 alone.
    GLenum internal = GL_DEPTH24_STENCIL8;
    if (depthFormat_ == Format::D16) internal = GL_DEPTH_COMPONENT16;
    if (depthFormat_ == Format::D24X8) internal = GL_DEPTH_COMPONENT24;
    if (depthFormat_ == Format::D32) internal = GL_DEPTH_COMPONENT32;
    glRenderbufferStorage(GL_RENDERBUFFER, internal, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
    if (internal == GL_DEPTH24_STENCIL8)
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Debug("gfx: back-buffer framebuffer incomplete");
    return kOutOfVideoMemory;
  }
  // glClear obeys the scissor box and the write masks, so they are opened first; otherwise parts
  // of the new targets would keep undefined contents. These calls go past cache_, which is why it
  // is invalidated afterwards.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFFFFFFFFu);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  cache_.Invalidate();
  return kOk;
}

// Leaves all three names at zero, so a second call does nothing.
void GLDevice::DestroyTargets() {
  if (fbo_) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo_);
  }
  if (colorTex_) glDeleteTextures(1, &colorTex_);
  if (depthRb_) glDeleteRenderbuffers(1, &depthRb_);
  fbo_ = colorTex_ = depthRb_ = 0;
}

// Present calls this for each frame it shows, so a change of the vsync setting takes effect
// without a Reset. The early return keeps the driver and the pacer undisturbed while the wanted
// interval stays the same.
void GLDevice::ApplySwapInterval() {
  std::uint32_t want = 1;
  if (!VsyncEnabled() || settings_.presentationInterval == PresentIntervalImmediate) want = 0;
  if (want == shownInterval_) return;
  shownInterval_ = want;
  bool refused = false;
  if (want == 0) {
    // Interval -1 is adaptive sync, in which a late swap is shown at once instead of waiting for
    // the next refresh. Drivers without it refuse, and plain interval 1 is tried. Only when both
    // fail does the pacer hear that vsync was refused.
    SDL_GL_SetSwapInterval(0);
  } else if (SDL_GL_SetSwapInterval(-1) != 0) {
    refused = SDL_GL_SetSwapInterval(1) != 0;
  }
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  // A rate of 0 tells the pacer that the display or its mode could not be found.
  const int refresh =
      display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
  pacer_.Restart(want != 0, refresh, refused);
}

// ---- presentation, loss and reset ------------------------------------------------------------

BlitRect FitBackBuffer(std::uint32_t bw, std::uint32_t bh, int dw, int dh) {
  BlitRect r;
  // An empty back buffer or drawable gives the default rectangle, which also avoids dividing by
  // zero below.
  if (bw == 0 || bh == 0 || dw <= 0 || dh <= 0) return r;
  // The smaller ratio fits the whole picture in and keeps its shape. For 640x480 in 1920x1080 the
  // ratios are 3 and 2.25, so the picture is 1440x1080 at x 240, y 0, with bars at the sides.
  const double scale = std::min(dw / static_cast<double>(bw), dh / static_cast<double>(bh));
  r.width = std::max(1, static_cast<int>(std::lround(bw * scale)));
  r.height = std::max(1, static_cast<int>(std::lround(bh * scale)));
  r.x = (dw - r.width) / 2;
  r.y = (dh - r.height) / 2;
  // At a whole factor each pixel becomes an equal block, so nearest sampling is exact: 640x480 in
  // 1280x960 has scale 2. At 2.25 blocks would differ in size, and linear filtering is used. The
  // tolerance absorbs rounding in the division.
  r.nearest = std::fabs(scale - std::round(scale)) < 1e-9;
  return r;
}

// This poll moves the loss state along. A minimised full-screen window is lost; once restored it
// becomes "not reset", and stays so until a Reset succeeds. Minimising a windowed device loses
// nothing. A simulated loss hides the rest until SimulateLoss ends it.
Result GLDevice::TestCooperativeLevel() {
  if (forcedLost_) return kDeviceLost;
  if (FullScreen()) {
    bool minimised = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
    if (minimised) {
      lost_ = true;
      return kDeviceLost;
    }
    if (lost_) {
      lost_ = false;
      notReset_ = true;
    }
  }
  return notReset_ ? kDeviceNotReset : kOk;
}

// Ending a simulated loss leads to "not reset", as a real one does, so the program still has to
// call Reset. Ending one that was never begun changes nothing.
void GLDevice::SimulateLoss(bool lost) {
  if (lost) {
    forcedLost_ = true;
  } else if (forcedLost_) {
    forcedLost_ = false;
    notReset_ = true;
  }
}

Result GLDevice::GetDeviceCaps(Caps* caps) {
  if (!caps) return kInvalidCall;
  FillCaps(type_, adapter_, caps);
  return kOk;
}

Result GLDevice::GetDisplayMode(DisplayMode* mode) {
  if (!mode) return kInvalidCall;
  Result r = system_->GetAdapterDisplayMode(adapter_, mode);
  // In full screen the desktop keeps its own mode, so the program is told the mode it asked for,
  // taken from the back buffer.
  if (r >= 0 && FullScreen()) {
    mode->width = settings_.backBufferWidth;
    mode->height = settings_.backBufferHeight;
    mode->format = settings_.backBufferFormat;
  }
  return r;
}

// Settles the pending frame, gives up the device's bindings, refuses while a default-pool object
// lives, and only then applies the new settings. The loss flags are cleared near the end, so after
// a refusal TestCooperativeLevel still answers as before. The bindings are gone even when the call
// is refused.
Result GLDevice::Reset(PresentSettings* settings) {
  if (!settings) return kInvalidCall;
  SettleFrame();
  // The state changes below are not logged: this frame is nobody's picture.
  log_.whole = shown_.whole = false;
  deferNext_ = false;
  MakeCurrent();
  // The device's own bindings (streams, indices, textures) go with the reset; only the
  // program's references keep a default-pool object alive.
  ReleaseStateRefs(&state_);
  // Recycle keeps only default-pool buffers. They are the device's own, so they go before the
  // count below, which is meant for what the program still holds.
  DropSpares();
  // References held by state blocks count here too: a default-pool texture recorded in a block
  // stays alive until that block is deleted.
  std::uint32_t defaultPool = 0;
  for (Child* c : children_)
    if (c->pool() == Pool::Default) {
      ++defaultPool;
      Debug("gfx: a default-pool %s is still alive", c->kind());
    }
  if (defaultPool > 0) {
    Debug("gfx: Reset refused: %u default-pool objects must be released first", defaultPool);
    return kInvalidCall;
  }
  // Works on a copy, so refused settings leave both the caller's struct and settings_ unchanged.
  PresentSettings next = *settings;
  Result r = CheckSettings(&next, window_);
  if (r < 0) return r;
  // An unfinished recording is thrown away. Finished blocks stay, and their tokens remain valid
  // after the reset.
  if (recording_) {
    ReleaseBlock(recording_);
    recording_ = nullptr;
  }
  // Only settings that shape the targets force new ones. A change of, say, the presentation
  // interval alone keeps the textures.
  bool rebuild = next.backBufferWidth != settings_.backBufferWidth ||
                 next.backBufferHeight != settings_.backBufferHeight ||
                 next.backBufferFormat != settings_.backBufferFormat ||
                 next.enableAutoDepthStencil != settings_.enableAutoDepthStencil ||
                 next.autoDepthStencilFormat != settings_.autoDepthStencilFormat;
  settings_ = next;
  *settings = next;
  r = ApplyWindowState(settings_);
  if (r < 0) return r;
  if (rebuild) {
    r = CreateTargets();
    if (r < 0) return r;
  }
  SetDefaultState();
  inScene_ = false;
  lost_ = notReset_ = forcedLost_ = false;
  // ApplySwapInterval never asks for this value, so its early return cannot apply: the interval is
  // set again and the pacer restarts with the refresh rate of the display the window is on now.
  shownInterval_ = 0xFFFFFFFFu;
  ApplySwapInterval();
  windowStale_ = true;
  StartFrameLog();
  return kOk;
}

// Shows the frame, or only waits when it equals the one on screen. The rectangle, window and
// region arguments are ignored: the whole back buffer always goes to the device's own window.
// While lost, the frame's commands still run, so state set in it is not missing later.
Result GLDevice::Present(const os::Rect*, const os::Rect*, os::Window*, const void*) {
  if (forcedLost_ || lost_ || notReset_) {
    // Nothing is shown: the frame's commands take effect all the same.
    SettleFrame();
    // What the window shows is no longer known to match the log, so the next frame must not be
    // taken as a repeat.
    shown_.whole = false;
    deferNext_ = false;
    StartFrameLog();
    return kDeviceLost;
  }
  if (inScene_) {
    Debug("gfx: Present inside BeginScene");
    return kInvalidCall;
  }
  // A frame equal to the one shown, from the same start, gives the same picture.
  const bool same = FrameIsShown();
  if (!same) SettleFrame();
  // Counts as drawn only a frame that had draws and whose commands were really run, not left
  // deferred.
  const bool drawn = log_.drew && !frameDeferred_;
  MakeCurrent();
  ApplySwapInterval();
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  // Read and cleared in one atomic step, so a mark set by the window watch at the same moment is
  // not lost.
  const bool stale = windowStale_.exchange(false);
  // A repeated frame is swapped all the same when the window was marked stale or its drawable
  // changed size, because the picture there must then be drawn again.
  const bool swap = !same || stale || dw != swappedWidth_ || dh != swappedHeight_;
  if (drawn) ++counters_.framesDrawn;
  if (swap) {
    if (dw > 0 && dh > 0) {
      const BlitRect r = FitBackBuffer(settings_.backBufferWidth, settings_.backBufferHeight, dw, dh);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
      glDisable(GL_SCISSOR_TEST);
      // GL was called directly, so the cache is told by hand. Were it left at 1, the next partial
      // clear would believe the scissor test was still on and would not enable it.
      cache_.scissor = 0;
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      cache_.colorWrite = 0xF;
      // The window is blacked out only where the picture leaves bars. When the picture covers it
      // all, the quad overwrites each pixel and the clear would be wasted.
      if (r.width != dw || r.height != dh) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      DrawBackBufferTo(r);
      // Later draws must go to the back buffer again, not to the window.
      glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
      ReportMapping(r, dw, dh);
    }
    if (pacer_.pacing()) {
      // Let the driver render while we wait.
      glFlush();
      WaitUntil(pacer_.SwapNotBefore());
    }
    // The pacer gets the time on both sides of the swap, so it can tell how long the swap itself
    // blocked.
    const double swapStart = PacerNow();
    SDL_GL_SwapWindow(window_);
    pacer_.Swapped(swapStart, PacerNow());
    swappedWidth_ = dw;
    swappedHeight_ = dh;
    ++counters_.swaps;
  } else {
    // Nothing new to show: the window keeps its picture, and the frame still takes a refresh.
    const double until = pacer_.IdleUntil(PacerNow());
    SleepUntil(until);
    pacer_.Idled(until);
  }
  ++counters_.presents;
  // An empty frame leaves the back buffer as it was: the frame shown stays the reference.
  if (!same && log_.drew) std::swap(shown_, log_);
  // After a repeat the next frame may well repeat too, so its commands are held back until it is
  // known to differ. After a changed frame they run as they arrive.
  deferNext_ = same;
  StartFrameLog();
  return kOk;
}

// Draws the back buffer upright into rectangle r of the window's framebuffer. A textured
// quad rather than glBlitFramebuffer: for a flipped copy, software drivers build a whole blit
// pipeline, tens of milliseconds at the first present. Every state the quad touches is pushed
// and popped, so the device's state cache stays true.
void GLDevice::DrawBackBufferTo(const BlitRect& r) {
  const GLint filter = r.nearest ? GL_NEAREST : GL_LINEAR;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, colorTex_);
  // The filter belongs to the texture object, so it lasts from one present to the next.
  // colorFilter_ remembers it and saves the calls; CreateTargets sets it back to nearest along
  // with each new texture.
  if (filter != colorFilter_) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    colorFilter_ = filter;
  }
  const auto units = std::min<std::uint32_t>(kMaxTextureStages, static_cast<std::uint32_t>(Driver().maxTextureUnits));
  // Textures left enabled on the other units would be mixed into the picture by the fixed path, so
  // only unit 0 stays on.
  for (std::uint32_t u = 1; u < units; ++u) {
    glActiveTexture(GL_TEXTURE0 + u);
    glDisable(GL_TEXTURE_2D);
  }
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // The same as the replace above, but a lone texture fetch is what a software driver
  // rasterises cheapest: about 0.05 of a core less than the fixed path at an idle menu.
  if (GLuint program = PresentProgram()) {
    glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, program);
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
  }
  // An enabled vertex program would replace the fixed transform, and the identity matrices below
  // would have no effect.
  if (Driver().vertexProgram) glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_COLOR_SUM);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DITHER);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glViewport(r.x, r.y, r.width, r.height);
  // glPushAttrib saves the matrix mode but not the matrices, so each stack is pushed and popped
  // separately. With identity matrices, corners at -1 and 1 fill exactly the viewport set above.
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // Row 0 of the back buffer is the picture's top: it goes to the top of the window.
  glBegin(GL_TRIANGLE_STRIP);
  glTexCoord2f(0, 1);
  glVertex2f(-1, -1);
  glTexCoord2f(1, 1);
  glVertex2f(1, -1);
  glTexCoord2f(0, 0);
  glVertex2f(-1, 1);
  glTexCoord2f(1, 0);
  glVertex2f(1, 1);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glPopAttrib();
}

// Builds the program at first use and keeps it. A refusal is remembered, so a driver that rejects
// the text is not asked again at each present; the result is then 0 and the caller stays on the
// fixed path.
GLuint GLDevice::PresentProgram() {
  if (presentProgram_ != 0 || presentProgramRefused_ || !Driver().fragmentProgram) return presentProgram_;
  static const char kText[] = "!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], 2D;\nEND\n";
  glGenProgramsARB(1, &presentProgram_);
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, presentProgram_);
  // The length leaves out the terminating zero, which is not part of the program text.
  glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, sizeof kText - 1, kText);
  GLint position = -1;
  glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
  // GL reports -1 for an accepted program, otherwise the position of the error in the text.
  if (position >= 0) {
    Debug("gfx: the present's fragment program was refused; the fixed path draws it");
    glDeleteProgramsARB(1, &presentProgram_);
    presentProgram_ = 0;
    presentProgramRefused_ = true;
  }
  return presentProgram_;
}

// Tells the os layer where the picture lies in the window. It sends this only when the rectangle
// or the drawable size has changed, so calling it at each swap is cheap.
void GLDevice::ReportMapping(const BlitRect& r, int dw, int dh) {
  if (!osWindow_) return;
  if (dw == shownDrawableW_ && dh == shownDrawableH_ && r.x == shownRect_.x &&
      r.y == shownRect_.y && r.width == shownRect_.width && r.height == shownRect_.height)
    return;
  shownRect_ = r;
  shownDrawableW_ = dw;
  shownDrawableH_ = dh;
  os::PresentMapping m;
  m.backBufferWidth = static_cast<int>(settings_.backBufferWidth);
  m.backBufferHeight = static_cast<int>(settings_.backBufferHeight);
  m.drawableWidth = dw;
  m.drawableHeight = dh;
  // GL's rectangle counts rows from the bottom; the mapping counts them from the top.
  m.destX = r.x;
  // The bars above and below can differ by a row, so y cannot be used as it is: a 480-row picture
  // in a 481-row drawable has r.y 0 from the bottom and destY 1 from the top.
  m.destY = dh - (r.y + r.height);
  m.destWidth = r.width;
  m.destHeight = r.height;
  os::SetPresentMapping(osWindow_, m);
}

Result GLDevice::GetBackBuffer(std::uint32_t index, BackBufferType type, Surface** surface) {
  if (!surface) return kInvalidCall;
  *surface = nullptr;
  // There is one colour texture behind all the counted buffers, so an accepted index changes
  // nothing in the surface made below. Each call makes a new surface object.
  if (index >= settings_.backBufferCount || type != BackBufferType::Mono) return kInvalidCall;
  *surface = new GLSurface(this, settings_.backBufferWidth, settings_.backBufferHeight,
                           settings_.backBufferFormat, true, 4);
  return kOk;
}

Result GLDevice::SetCursorProperties(std::uint32_t, std::uint32_t, Surface* image) {
  // No device cursor: the system cursor is used in both states.
  if (!image) return kInvalidCall;
  return kOk;
}

// Only keeps the flag and returns the former one; the system cursor is not touched.
bool GLDevice::ShowCursor(bool show) {
  bool was = cursorShown_;
  cursorShown_ = show;
  return was;
}

Result GLDevice::ReadBackBuffer(std::vector<std::uint32_t>* pixels, std::uint32_t* width,
                                std::uint32_t* height) {
  if (!pixels) return kInvalidCall;
  // Commands still held back have to run first, or the pixels would miss part of the current
  // frame.
  SettleFrame();
  MakeCurrent();
  const std::uint32_t w = settings_.backBufferWidth, h = settings_.backBufferHeight;
  pixels->resize(static_cast<std::size_t>(w) * h);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  // Rows come back top first: the back buffer is stored that way.
  glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, pixels->data());
  // Without alpha in the format the top byte has no meaning, so it is set to opaque: 0x00123456 is
  // returned as 0xFF123456.
  if (settings_.backBufferFormat != Format::A8R8G8B8)
    for (std::uint32_t& p : *pixels) p |= 0xFF000000u;
  if (width) *width = w;
  if (height) *height = h;
  return kOk;
}

// ---- frame -------------------------------------------------------------------------------

Result GLDevice::BeginScene() {
  if (inScene_) return kInvalidCall;
  inScene_ = true;
  return kOk;
}

Result GLDevice::EndScene() {
  if (!inScene_) return kInvalidCall;
  inScene_ = false;
  // MakeCurrent also sends the pending batch, so the scene's merged draws reach GL here.
  MakeCurrent();
  return kOk;
}

// Checks the request, records it in the frame log, and runs it at once unless the frame is
// deferred. Flags outside the three known ones are refused, as is a rectangle count without
// rectangles.
Result GLDevice::Clear(std::uint32_t count, const os::Rect* rects, std::uint32_t flags,
                       std::uint32_t color, float z, std::uint32_t stencil) {
  if ((flags & ~(ClearTarget | ClearZBuffer | ClearStencil)) != 0 || (count > 0 && !rects))
    return kInvalidCall;
  if ((flags & ClearZBuffer) && depthFormat_ == Format::Unknown) {
    Debug("gfx: Clear of a depth buffer the device does not have");
    return kInvalidCall;
  }
  if ((flags & ClearStencil) && depthFormat_ != Format::D24S8) {
    Debug("gfx: Clear of a stencil buffer the device does not have");
    return kInvalidCall;
  }
  if (flags == 0) return kOk;
  ++counters_.clears;
  const Viewport& v = state_.viewport;
  const bool fullView = v.x == 0 && v.y == 0 && v.width == settings_.backBufferWidth &&
                        v.height == settings_.backBufferHeight;
  // Says whether the clear covers the entire back buffer. One rectangle must cover it alone: two
  // halves that cover it together do not count, which is the cautious answer.
  bool whole = fullView && count == 0;
  for (std::uint32_t i = 0; i < count && fullView; ++i)
    whole = whole || (rects[i].left <= 0 && rects[i].top <= 0 &&
                      rects[i].right >= static_cast<std::int32_t>(v.width) &&
                      rects[i].bottom >= static_cast<std::int32_t>(v.height));
  NoteClear(flags, whole);
  if (logging_) {
    // Five fixed words, then four for each rectangle, so two rectangles make 13 words. The depth
    // is copied as bits to keep its exact value.
    std::vector<std::uint32_t> w(5 + 4ull * count);
    w[0] = flags;
    w[1] = color;
    std::memcpy(&w[2], &z, 4);
    w[3] = stencil;
    w[4] = count;
    if (count > 0) std::memcpy(&w[5], rects, sizeof(os::Rect) * count);
    Log(LogOp::Clear, w.data(), static_cast<std::uint32_t>(w.size()));
  }
  if (!deferring_) RunClear(count, rects, flags, color, z, stencil);
  return kOk;
}

// Does the GL work of a clear. MakeCurrent sends the pending batch first, so draws made before the
// clear also land before it. The viewport is read when this runs, not when Clear was called.
void GLDevice::RunClear(std::uint32_t count, const os::Rect* rects, std::uint32_t flags,
                        std::uint32_t color, float z, std::uint32_t stencil) {
  MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  GLbitfield bits = 0;
  if (flags & ClearTarget) {
    bits |= GL_COLOR_BUFFER_BIT;
    // glClear obeys the write masks, so each buffer's mask is opened first, and the cache is
    // updated to match or marked invalid. Otherwise a mask left by an earlier draw would limit the
    // clear.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    cache_.colorWrite = 0xF;
    // The colour is packed with alpha on top, then red, green and blue: 0x80FF0000 clears to full
    // red with alpha 128/255.
    glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                 (color & 0xFF) / 255.0f, ((color >> 24) & 0xFF) / 255.0f);
  }
  if (flags & ClearZBuffer) {
    bits |= GL_DEPTH_BUFFER_BIT;
    glDepthMask(GL_TRUE);
    cache_.depthMask = 1;
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
  }
  if (flags & ClearStencil) {
    bits |= GL_STENCIL_BUFFER_BIT;
    glStencilMask(0xFFFFFFFFu);
    cache_.stencilMaskValid = false;
    glClearStencil(static_cast<GLint>(stencil & 0xFF));
  }
  const Viewport& v = state_.viewport;
  os::Rect vp{static_cast<std::int32_t>(v.x), static_cast<std::int32_t>(v.y),
              static_cast<std::int32_t>(v.x + v.width), static_cast<std::int32_t>(v.y + v.height)};
  const auto bw = static_cast<std::int32_t>(settings_.backBufferWidth);
  const auto bh = static_cast<std::int32_t>(settings_.backBufferHeight);
  // Cuts the rectangle to the viewport and skips it if nothing is left. With a 320x240 viewport at
  // the origin, 300,200 to 400,300 clears 20x40 pixels. The top is passed to glScissor unflipped,
  // because the back buffer stores its top row first.
  auto clearRect = [&](const os::Rect& r) {
    std::int32_t l = std::max(r.left, vp.left), t = std::max(r.top, vp.top);
    std::int32_t rr = std::min(r.right, vp.right), b = std::min(r.bottom, vp.bottom);
    if (rr <= l || b <= t) return;
    // The whole back buffer unscissored: drivers clear that without drawing it.
    const bool whole = l == 0 && t == 0 && rr == bw && b == bh;
    if (cache_.scissor != (whole ? 0 : 1)) {
      if (whole)
        glDisable(GL_SCISSOR_TEST);
      else
        glEnable(GL_SCISSOR_TEST);
      cache_.scissor = whole ? 0 : 1;
    }
    if (!whole) glScissor(l, t, rr - l, b - t);
    glClear(bits);
  };
  if (count == 0) {
    clearRect(vp);
  } else {
    for (std::uint32_t i = 0; i < count; ++i) clearRect(rects[i]);
  }
  // No real box matches this one, so the next draw that needs the scissor has to set it anew.
  cache_.scissorBox = {-1, -1, -1, -1};
}

// ---- state setters ----------------------------------------------------------------------------

template <class V, class K>
static void Upsert(std::vector<std::pair<K, V>>& list, K key, const V& value) {
  // Keeps one entry per key, and the last value wins: setting a state twice while recording leaves
  // one entry, applied once. The search is linear.
  for (auto& e : list)
    if (e.first == key) {
      e.second = value;
      return;
    }
  list.emplace_back(key, value);
}

Result GLDevice::SetViewport(const Viewport* v) {
  if (!v) return kInvalidCall;
  // The sums are made in 64 bits. In 32 bits, x 4294967295 with width 2 would wrap to 1 and pass
  // as inside the back buffer.
  if (v->width == 0 || v->height == 0 ||
      static_cast<std::uint64_t>(v->x) + v->width > settings_.backBufferWidth ||
      static_cast<std::uint64_t>(v->y) + v->height > settings_.backBufferHeight) {
    Debug("gfx: viewport %u,%u %ux%u outside the %ux%u back buffer", v->x, v->y, v->width,
          v->height, settings_.backBufferWidth, settings_.backBufferHeight);
    return kInvalidCall;
  }
  // While a block is being recorded, a setter writes to the block only and leaves the current
  // state alone. The other setters follow the same pattern: check, then record or call the DoSet
  // method.
  if (recording_) {
    recording_->viewport = *v;
    return kOk;
  }
  DoSetViewport(*v);
  return kOk;
}

// The DoSet methods change the current state and log it. The public setters and ApplyStateBlock
// both go through them, so the two routes leave the same record. They expect checked arguments.
void GLDevice::DoSetViewport(const Viewport& v) {
  StateChanged();
  state_.viewport = v;
  state_.viewport.minZ = std::clamp(v.minZ, 0.0f, 1.0f);
  state_.viewport.maxZ = std::clamp(v.maxZ, 0.0f, 1.0f);
  // Logged after the clamp, so the record holds the values in effect.
  if (logging_) Log(LogOp::Viewport, reinterpret_cast<const std::uint32_t*>(&state_.viewport), 6);
}

Result GLDevice::GetViewport(Viewport* v) {
  if (!v) return kInvalidCall;
  *v = state_.viewport;
  return kOk;
}

Result GLDevice::SetTransform(TransformType type, const Matrix* m) {
  int slot = TransformSlot(type);
  if (!m || slot < 0) {
    if (slot < 0) Debug("gfx: unknown transform %u", static_cast<unsigned>(type));
    return kInvalidCall;
  }
  if (recording_) {
    Upsert(recording_->transforms, static_cast<std::uint32_t>(slot), *m);
    return kOk;
  }
  DoSetTransform(slot, *m);
  return kOk;
}

void GLDevice::DoSetTransform(int slot, const Matrix& m) {
  state_.transforms[static_cast<std::size_t>(slot)] = m;
  // A new version is given even when the matrix is equal: comparing sixteen floats is left to
  // StateMatchesBatch.
  transformVersion_[slot] = ++versionCounter_;
  StateChanged();
  if (logging_) {
    std::uint32_t w[17];
    w[0] = static_cast<std::uint32_t>(slot);
    std::memcpy(&w[1], &m, sizeof m);
    Log(LogOp::Transform, w, 17);
  }
}

Result GLDevice::GetTransform(TransformType type, Matrix* m) {
  int slot = TransformSlot(type);
  if (!m || slot < 0) return kInvalidCall;
  *m = state_.transforms[static_cast<std::size_t>(slot)];
  return kOk;
}

Result GLDevice::MultiplyTransform(TransformType type, const Matrix* m) {
  int slot = TransformSlot(type);
  if (!m || slot < 0) return kInvalidCall;
  // The given matrix goes on the left, so with row vectors it applies before the current one. The
  // product always uses the current matrix, even while recording, when only the result goes into
  // the block.
  Matrix r = Multiply(*m, state_.transforms[static_cast<std::size_t>(slot)]);
  return SetTransform(type, &r);
}

Result GLDevice::SetRenderState(RenderState state, std::uint32_t value) {
  auto s = static_cast<std::uint32_t>(state);
  if (!KnownRenderState(s)) {
    Debug("gfx: unknown render state %u", s);
    return kInvalidCall;
  }
  if (recording_) {
    Upsert(recording_->rs, s, value);
    return kOk;
  }
  DoSetRenderState(s, value);
  return kOk;
}

void GLDevice::DoSetRenderState(std::uint32_t s, std::uint32_t value) {
  // Repeating a value costs nothing further: no log record, and no dirty mark that would make
  // JoinBatch compare the whole state at the next draw.
  if (state_.rs[s] == value) return;
  state_.rs[s] = value;
  StateChanged();
  if (logging_) {
    const std::uint32_t w[2] = {s, value};
    Log(LogOp::RenderState, w, 2);
  }
}

Result GLDevice::GetRenderState(RenderState state, std::uint32_t* value) {
  auto s = static_cast<std::uint32_t>(state);
  if (!value || !KnownRenderState(s)) return kInvalidCall;
  *value = state_.rs[s];
  return kOk;
}

Result GLDevice::SetTextureStageState(std::uint32_t stage, StageState type, std::uint32_t value) {
  auto t = static_cast<std::uint32_t>(type);
  if (stage >= kMaxTextureStages || !KnownStageState(t)) {
    Debug("gfx: unknown texture stage state %u on stage %u", t, stage);
    return kInvalidCall;
  }
  if (recording_) {
    for (auto& e : recording_->tss)
      if (e.stage == stage && e.type == t) {
        e.value = value;
        return kOk;
      }
    recording_->tss.push_back({stage, t, value});
    return kOk;
  }
  DoSetStageState(stage, t, value);
  return kOk;
}

void GLDevice::DoSetStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
  if (state_.tss[stage][type] == value) return;
  state_.tss[stage][type] = value;
  StateChanged();
  if (logging_) {
    // Stage and type share a word: stage 2 with type 5 gives 0x205. Types must stay below 256 for
    // this to be unambiguous.
    const std::uint32_t w[2] = {stage << 8 | type, value};
    Log(LogOp::StageState, w, 2);
  }
}

Result GLDevice::GetTextureStageState(std::uint32_t stage, StageState type,
                                      std::uint32_t* value) {
  auto t = static_cast<std::uint32_t>(type);
  if (!value || stage >= kMaxTextureStages || !KnownStageState(t)) return kInvalidCall;
  *value = state_.tss[stage][t];
  return kOk;
}

Result GLDevice::SetTexture(std::uint32_t stage, Texture* texture) {
  if (stage >= kMaxTextureStages) return kInvalidCall;
  auto* tex = OwnObject<GLTexture>(texture);
  if (texture && (!tex || tex->device() != this)) {
    Debug("gfx: SetTexture with a texture of another device");
    return kInvalidCall;
  }
  if (recording_) {
    for (auto& e : recording_->textures)
      if (e.first == stage) {
        // The new reference is taken before the old one is dropped. If both are the same texture,
        // its count never touches zero in between.
        if (tex) tex->AddRef();
        if (e.second) e.second->Release();
        e.second = tex;
        return kOk;
      }
    if (tex) tex->AddRef();
    recording_->textures.emplace_back(stage, tex);
    return kOk;
  }
  DoSetTexture(stage, tex);
  return kOk;
}

// The old texture is released last, when the slot already names the new one, because that Release
// may destroy it.
void GLDevice::DoSetTexture(std::uint32_t stage, GLTexture* tex) {
  GLTexture*& slot = state_.textures[stage];
  if (slot == tex) return;
  if (tex) tex->AddRef();
  GLTexture* old = slot;
  slot = tex;
  StateChanged();
  if (tex) tex->namedInFrame = tex->readInFrame = frameSerial_;
  // The record includes content() beside the texture, so the same texture with a different content
  // value makes a different record.
  if (logging_) LogObject(LogOp::Texture, stage, 0, tex, tex ? tex->content() : 0);
  if (old) old->Release();
}

Result GLDevice::GetTexture(std::uint32_t stage, Texture** texture) {
  if (!texture || stage >= kMaxTextureStages) return kInvalidCall;
  GLTexture* t = state_.textures[stage];
  // The caller gets a reference of its own and has to release it. An empty stage gives null and
  // kOk.
  if (t) t->AddRef();
  *texture = t;
  return kOk;
}

Result GLDevice::SetMaterial(const Material* material) {
  if (!material) return kInvalidCall;
  if (recording_) {
    recording_->material = *material;
    return kOk;
  }
  DoSetMaterial(*material);
  return kOk;
}

void GLDevice::DoSetMaterial(const Material& m) {
  state_.material = m;
  materialVersion_ = ++versionCounter_;
  StateChanged();
  if (logging_) Log(LogOp::Material, reinterpret_cast<const std::uint32_t*>(&m), 17);
}

Result GLDevice::GetMaterial(Material* material) {
  if (!material) return kInvalidCall;
  *material = state_.material;
  return kOk;
}

// With create set, the list grows to index + 1. Growing can move the slots, so a returned pointer
// is good only until the next growth. New slots are not given a default light here; the callers do
// that.
LightSlot* GLDevice::LightAt(std::uint32_t index, bool create) {
  if (index >= state_.lights.size()) {
    if (!create) return nullptr;
    state_.lights.resize(index + 1);
  }
  return &state_.lights[index];
}

Result GLDevice::SetLight(std::uint32_t index, const Light* light) {
  if (!light || index >= kMaxLightIndex) return kInvalidCall;
  if (light->type != LightPoint && light->type != LightSpot && light->type != LightDirectional) {
    Debug("gfx: unknown light type %u", static_cast<unsigned>(light->type));
    return kInvalidCall;
  }
  if (recording_) {
    Upsert(recording_->lights, index, *light);
    return kOk;
  }
  DoSetLight(index, *light);
  return kOk;
}

void GLDevice::DoSetLight(std::uint32_t index, const Light& l) {
  std::size_t before = state_.lights.size();
  LightSlot* slot = LightAt(index, true);
  // Fills the gap below the new index; the last slot is left out because it is written next. With
  // one light present, setting light 3 makes slots 1 to 3, and 1 and 2 get the default.
  for (std::size_t i = before; i < index; ++i) state_.lights[i].light = DefaultLight();
  slot->light = l;
  lightsVersion_ = ++versionCounter_;
  if (logging_) {
    std::uint32_t w[1 + sizeof(Light) / 4];
    w[0] = index;
    std::memcpy(&w[1], &l, sizeof l);
    Log(LogOp::Light, w, 1 + sizeof(Light) / 4);
  }
}

Result GLDevice::GetLight(std::uint32_t index, Light* light) {
  if (!light) return kInvalidCall;
  LightSlot* slot = LightAt(index, false);
  if (!slot) return kInvalidCall;
  *light = slot->light;
  return kOk;
}

Result GLDevice::LightEnable(std::uint32_t index, bool enable) {
  if (index >= kMaxLightIndex) return kInvalidCall;
  if (recording_) {
    Upsert(recording_->lightEnables, index, enable);
    return kOk;
  }
  return DoLightEnable(index, enable);
}

Result GLDevice::DoLightEnable(std::uint32_t index, bool enable) {
  std::size_t before = state_.lights.size();
  LightSlot* slot = LightAt(index, true);
  // Here the slot at index is filled too, so enabling a light that was never set gives the default
  // one. Slots that existed before are not touched.
  for (std::size_t i = before; i <= index; ++i) state_.lights[i].light = DefaultLight();
  // Only a real change moves the counter, so enabling a light twice counts it once.
  if (slot->enabled != enable) {
    slot->enabled = enable;
    enabledLights_ = enable ? enabledLights_ + 1 : enabledLights_ - 1;
    lightsVersion_ = ++versionCounter_;
  }
  if (logging_) {
    const std::uint32_t w[2] = {index, enable ? 1u : 0u};
    Log(LogOp::LightEnable, w, 2);
  }
  return kOk;
}

Result GLDevice::GetLightEnable(std::uint32_t index, bool* enable) {
  if (!enable) return kInvalidCall;
  LightSlot* slot = LightAt(index, false);
  if (!slot) return kInvalidCall;
  *enable = slot->enabled;
  return kOk;
}

Result GLDevice::SetStreamSource(std::uint32_t stream, VertexBuffer* buffer,
                                 std::uint32_t stride) {
  if (stream >= kMaxStreams) return kInvalidCall;
  auto* vb = OwnObject<GLVertexBuffer>(buffer);
  if (buffer && (!vb || vb->device() != this)) return kInvalidCall;
  if (recording_) {
    for (auto& e : recording_->streams)
      if (e.stream == stream) {
        if (vb) vb->AddRef();
        if (e.buffer) e.buffer->Release();
        e.buffer = vb;
        e.stride = stride;
        return kOk;
      }
    if (vb) vb->AddRef();
    recording_->streams.push_back({stream, vb, stride});
    return kOk;
  }
  DoSetStream(stream, vb, stride);
  return kOk;
}

// Does not mark the state dirty: JoinBatch compares the buffer and stride of each draw itself.
void GLDevice::DoSetStream(std::uint32_t stream, GLVertexBuffer* vb, std::uint32_t stride) {
  StreamBinding& s = state_.streams[stream];
  if (s.buffer == vb && s.stride == stride) return;
  if (vb) vb->AddRef();
  GLVertexBuffer* old = s.buffer;
  s.buffer = vb;
  s.stride = stride;
  if (vb) vb->namedInFrame = frameSerial_;
  if (logging_) LogObject(LogOp::Stream, stream, stride, vb, vb ? vb->identity() : 0);
  if (old) old->Release();
}

Result GLDevice::GetStreamSource(std::uint32_t stream, VertexBuffer** buffer,
                                 std::uint32_t* stride) {
  if (!buffer || !stride || stream >= kMaxStreams) return kInvalidCall;
  const StreamBinding& s = state_.streams[stream];
  if (s.buffer) s.buffer->AddRef();
  *buffer = s.buffer;
  *stride = s.stride;
  return kOk;
}

Result GLDevice::SetIndices(IndexBuffer* indices, std::uint32_t base) {
  auto* ib = OwnObject<GLIndexBuffer>(indices);
  if (indices && (!ib || ib->device() != this)) return kInvalidCall;
  if (recording_) {
    if (ib) ib->AddRef();
    if (recording_->indices) recording_->indices->Release();
    recording_->hasIndices = true;
    recording_->indices = ib;
    recording_->baseVertex = base;
    return kOk;
  }
  DoSetIndices(ib, base);
  return kOk;
}

// Has no early return for an unchanged buffer. Taking the new reference before dropping the old
// one makes binding the same buffer again harmless.
void GLDevice::DoSetIndices(GLIndexBuffer* ib, std::uint32_t base) {
  if (ib) ib->AddRef();
  GLIndexBuffer* old = state_.indices;
  state_.indices = ib;
  state_.baseVertex = base;
  if (ib) ib->namedInFrame = frameSerial_;
  if (logging_) LogObject(LogOp::Indices, base, 0, ib, ib ? ib->identity() : 0);
  if (old) old->Release();
}

Result GLDevice::GetIndices(IndexBuffer** indices, std::uint32_t* base) {
  if (!indices || !base) return kInvalidCall;
  if (state_.indices) state_.indices->AddRef();
  *indices = state_.indices;
  *base = state_.baseVertex;
  return kOk;
}

// ---- state blocks ---------------------------------------------------------------------------

Result GLDevice::BeginStateBlock() {
  // Recordings do not nest: a second begin before EndStateBlock is refused and the first goes on.
  if (recording_) return kInvalidCall;
  recording_ = NewBlock();
  return kOk;
}

Result GLDevice::EndStateBlock(std::uint32_t* token) {
  if (!token) return kInvalidCall;
  *token = 0;
  if (!recording_) return kInvalidCall;
  // The lowest free token, searched from the lowest one that may be free.
  std::size_t i = firstFreeBlock_;
  while (i < blocks_.size() && blocks_[i]) ++i;
  if (i == blocks_.size()) blocks_.push_back(nullptr);
  // A token is the index plus one, which leaves 0 to mean "no block".
  blocks_[i] = recording_;
  recording_ = nullptr;
  // Every slot below firstFreeBlock_ is in use. With tokens 1 to 3 taken and 2 deleted, the next
  // block gets token 2, and the search after that starts at index 2, passes token 3 and gives
  // token 4.
  firstFreeBlock_ = i + 1;
  *token = static_cast<std::uint32_t>(i + 1);
  return kOk;
}

// Replays the recorded entries through the DoSet methods. An entry with a null texture or buffer
// unbinds that slot, while a slot without an entry keeps what it has. Refused while recording.
Result GLDevice::ApplyStateBlock(std::uint32_t token) {
  if (recording_ || token == 0 || token > blocks_.size() || !blocks_[token - 1]) {
    Debug("gfx: ApplyStateBlock with unknown block %u", token);
    return kInvalidCall;
  }
  const StateBlock& b = *blocks_[token - 1];
  for (const auto& e : b.rs) DoSetRenderState(e.first, e.second);
  for (const auto& e : b.tss) DoSetStageState(e.stage, e.type, e.value);
  for (const auto& e : b.textures) DoSetTexture(e.first, e.second);
  for (const auto& e : b.transforms) DoSetTransform(static_cast<int>(e.first), e.second);
  if (b.viewport) DoSetViewport(*b.viewport);
  if (b.material) DoSetMaterial(*b.material);
  for (const auto& e : b.lights) DoSetLight(e.first, e.second);
  for (const auto& e : b.lightEnables) DoLightEnable(e.first, e.second);
  for (const auto& e : b.streams) DoSetStream(e.stream, e.buffer, e.stride);
  if (b.hasIndices) DoSetIndices(b.indices, b.baseVertex);
  if (b.shader) DoSetShader(*b.shader);
  for (const auto& e : b.constants) DoSetConstant(e.first, e.second.data());
  return kOk;
}

// Refreshes the values of the entries the block already has and adds none: a block recorded with
// two render states captures just those two. What a block covers is fixed by its recording.
Result GLDevice::CaptureStateBlock(std::uint32_t token) {
  if (recording_ || token == 0 || token > blocks_.size() || !blocks_[token - 1]) {
    Debug("gfx: CaptureStateBlock with unknown block %u", token);
    return kInvalidCall;
  }
  StateBlock& b = *blocks_[token - 1];
  for (auto& e : b.rs) e.second = state_.rs[e.first];
  for (auto& e : b.tss) e.value = state_.tss[e.stage][e.type];
  for (auto& e : b.textures) {
    GLTexture* now = state_.textures[e.first];
    if (now) now->AddRef();
    if (e.second) e.second->Release();
    e.second = now;
  }
  for (auto& e : b.transforms) e.second = state_.transforms[e.first];
  if (b.viewport) b.viewport = state_.viewport;
  if (b.material) b.material = state_.material;
  for (auto& e : b.lights) {
    // Looks the light up without creating it, so a capture does not grow the light list. A missing
    // light is captured as the default one, and below as disabled.
    LightSlot* slot = LightAt(e.first, false);
    e.second = slot ? slot->light : DefaultLight();
  }
  for (auto& e : b.lightEnables) {
    LightSlot* slot = LightAt(e.first, false);
    e.second = slot && slot->enabled;
  }
  for (auto& e : b.streams) {
    const StreamBinding& now = state_.streams[e.stream];
    if (now.buffer) now.buffer->AddRef();
    if (e.buffer) e.buffer->Release();
    e.buffer = now.buffer;
    e.stride = now.stride;
  }
  if (b.hasIndices) {
    if (state_.indices) state_.indices->AddRef();
    if (b.indices) b.indices->Release();
    b.indices = state_.indices;
    b.baseVertex = state_.baseVertex;
  }
  if (b.shader) b.shader = state_.shader;
  for (auto& e : b.constants)
    std::memcpy(e.second.data(), state_.constants[e.first].data(), sizeof(float) * 4);
  return kOk;
}

Result GLDevice::DeleteStateBlock(std::uint32_t token) {
  if (recording_ || token == 0 || token > blocks_.size() || !blocks_[token - 1]) {
    Debug("gfx: DeleteStateBlock with unknown block %u", token);
    return kInvalidCall;
  }
  // Drops the block's references and may keep the emptied object for NewBlock. The token is free
  // at once and can be handed out again by the next EndStateBlock.
  ReleaseBlock(blocks_[token - 1]);
  blocks_[token - 1] = nullptr;
  // Lowered if needed, so that the search in EndStateBlock cannot start above the slot just freed.
  firstFreeBlock_ = std::min<std::size_t>(firstFreeBlock_, token - 1);
  return kOk;
}

}  // namespace gfx::gl
