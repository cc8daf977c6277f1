// The graphics system: driver probe, adapters, modes, caps and format checks.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/gfx/gl_device.h"

#include "platform/os/native.h"
#include "platform/os/os.h"

namespace gfx {

namespace gl {

// Answers what the graphics driver and displays can do, and hands out the single device that
// draws. GLSystem::Init probes the driver once per process into g_driver, then lists the displays;
// the caps, format and type checks answer from those two sources without further GL calls. The
// probe's context and hidden window are kept for the first device: TakeProbeContext passes the
// context on, and DropProbeContext frees it if nobody took it. CreateDevice and
// CreateOffscreenDevice meet in CreateDeviceOn, where a live device holds a reference on the
// system until DeviceGone. FVF codes are turned into vertex layouts here too.
void Debug(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // The size passed is two short of the buffer, so even a cut-off text of 1021 characters leaves
  // room for the newline and the new terminator at indexes 1021 and 1022.
  int n = std::vsnprintf(line, sizeof line - 2, format, args);
  va_end(args);
  if (n < 0) return;
  std::size_t len = std::strlen(line);
  if (len == 0 || line[len - 1] != '\n') {
    line[len] = '\n';
    line[len + 1] = 0;
  }
  // A refused call is usually made again every frame: its line is written once.
  os::DebugOutputOnce(line);
}

namespace {

// Filled by the first successful Init and kept for the life of the process, so later systems reuse
// it. Before that it holds defaults, and caps or checks read from it mean nothing.
DriverInfo g_driver;
// Stays false after a failed probe, so the next Init tries again.
bool g_probed = false;
bool g_vsync = true;
// 0 means no limit beyond the driver's own.
std::uint32_t g_textureLimit = 0;

bool HasExtension(const char* name) { return epoxy_has_gl_extension(name); }

}  // namespace

namespace {

// The probe's context, kept for the first device: its hidden window goes to the os layer,
// which makes it the main window, so start-up opens one window and one context.
SDL_GLContext g_probeContext = nullptr;
SDL_Window* g_probeWindow = nullptr;

}  // namespace

// Needs SDL video to be up. On failure both the window and the context are gone and info is
// untouched; on success both stay alive in the globals above.
bool ProbeDriver(DriverInfo* info) {
  SDL_Window* window = SDL_CreateWindow("gfx probe", 0, 0, 16, 16,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    Debug("gfx: no OpenGL window: %s", SDL_GetError());
    return false;
  }
  // These attributes are read when a context is created, so they have to be set before
  // SDL_GL_CreateContext. A profile mask of 0 asks for no particular profile, which leaves the
  // fixed-function calls usable.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    Debug("gfx: no OpenGL context: %s", SDL_GetError());
    SDL_DestroyWindow(window);
    return false;
  }
  // epoxy reports the version as major * 10 + minor, so 21 is 2.1. Framebuffer objects are core
  // from 3.0; a 2.1 driver passes only with the extension. Both queries need a current context,
  // which SDL_GL_CreateContext has just provided.
  bool ok = epoxy_gl_version() >= 21 &&
            (epoxy_gl_version() >= 30 || HasExtension("GL_ARB_framebuffer_object"));
  if (ok) {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // glGetString may return null, and a std::string must not be built from a null pointer.
    info->renderer = renderer ? renderer : "";
    info->version = version ? version : "";
    // Known software renderers are told apart by name. The flag decides in TypeOffered whether the
    // Ref device type is offered.
    info->software = info->renderer.find("llvmpipe") != std::string::npos ||
                     info->renderer.find("softpipe") != std::string::npos ||
                     info->renderer.find("Software Rasterizer") != std::string::npos;
    info->vertexProgram = HasExtension("GL_ARB_vertex_program");
    info->fogDistance = HasExtension("GL_NV_fog_distance");
    // A feature that became core in some version is accepted by version or by extension, since a
    // newer driver need not list the old extension name.
    info->provokingVertex = epoxy_gl_version() >= 32 || HasExtension("GL_EXT_provoking_vertex");
    info->textureStorage = epoxy_gl_version() >= 42 || HasExtension("GL_ARB_texture_storage");
    info->fragmentProgram = HasExtension("GL_ARB_fragment_program");
    info->mirrorClamp = HasExtension("GL_EXT_texture_mirror_clamp") ||
                        HasExtension("GL_ATI_texture_mirror_once");
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &info->maxTextureSize);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &info->maxTextureUnits);
    glGetIntegerv(GL_MAX_LIGHTS, &info->maxLights);
  } else {
    Debug("gfx: OpenGL 2.1 with framebuffer objects is needed");
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    return false;
  }
  g_probeContext = context;
  g_probeWindow = window;
  os::OfferSpareWindow(window);
  return true;
}

// Gives the context away at most once, and only for the window it was made with; otherwise the
// result is null. After a successful call the caller owns the context and DropProbeContext has
// nothing left to do.
SDL_GLContext TakeProbeContext(SDL_Window* window) {
  if (g_probeContext == nullptr || window != g_probeWindow) return nullptr;
  SDL_GLContext context = g_probeContext;
  g_probeContext = nullptr;
  g_probeWindow = nullptr;
  return context;
}

void DropProbeContext() {
  if (g_probeContext == nullptr) return;
  // Null here means the window was claimed by someone else, so only the context is deleted and the
  // window is left to its new owner. The reclaim also stops the os layer from handing out a window
  // that is about to be destroyed.
  SDL_Window* unclaimed = os::ReclaimSpareWindow();
  SDL_GL_DeleteContext(g_probeContext);
  if (unclaimed != nullptr) SDL_DestroyWindow(unclaimed);
  g_probeContext = nullptr;
  g_probeWindow = nullptr;
}

const DriverInfo& Driver() { return g_driver; }

// The smaller of the driver's size and the limit: with a driver size of 16384, a limit of 2048
// gives 2048, while a limit of 32768 or 0 gives 16384.
std::uint32_t MaxTextureSize() {
  auto size = static_cast<std::uint32_t>(g_driver.maxTextureSize);
  if (g_textureLimit != 0 && g_textureLimit < size) size = g_textureLimit;
  return size;
}

bool VsyncEnabled() { return g_vsync; }

// Overwrites all of *caps with a mix of fixed claims and values from g_driver, so the probe must
// have succeeded first. Adapter and type are only recorded; GetDeviceCaps checks them beforehand.
void FillCaps(DeviceType type, std::uint32_t adapter, Caps* caps) {
  const DriverInfo& d = g_driver;
  *caps = Caps();
  caps->deviceType = type;
  caps->adapterOrdinal = adapter;
  caps->caps2 = Caps2CanRenderWindowed;
  caps->presentationIntervals = PresentIntervalOne | PresentIntervalImmediate;
  caps->devCaps = DevCapsExecuteSystemMemory | DevCapsTlVertexSystemMemory |
                  DevCapsTextureVideoMemory | DevCapsDrawPrimTlVertex |
                  DevCapsCanRenderAfterFlip | DevCapsDrawPrimitives2 |
                  DevCapsDrawPrimitives2Ex | DevCapsHwTransformAndLight |
                  DevCapsHwRasterization | DevCapsPureDevice;
  caps->primitiveMiscCaps = 0x2 /* mask z */ | 0x10 /* cull none */ | 0x20 /* cull cw */ |
                            0x40 /* cull ccw */ | 0x80 /* colour write */;
  // Range fog is claimed only where GL_NV_fog_distance exists.
  caps->rasterCaps = RasterCapsDither | RasterCapsZTest | RasterCapsFogVertex |
                     RasterCapsFogTable | RasterCapsZBias | RasterCapsWFog |
                     0x2000 /* mip lod bias */ | (d.fogDistance ? RasterCapsFogRange : 0);
  caps->zCmpCaps = 0xFF;
  caps->alphaCmpCaps = 0xFF;
  caps->srcBlendCaps = 0x1FFF;
  caps->destBlendCaps = 0x1FFF;
  caps->shadeCaps = ShadeCapsColorGouraudRgb | ShadeCapsSpecularGouraudRgb |
                    ShadeCapsAlphaGouraudBlend | ShadeCapsFogGouraud;
  caps->textureCaps = TextureCapsPerspective | TextureCapsAlpha | TextureCapsMipMap;
  caps->textureFilterCaps = 0x03030300;  // point and linear for min, mag and mip
  caps->textureAddressCaps = 0x1F | (d.mirrorClamp ? 0x20 : 0);
  caps->lineCaps = 0x1F;
  caps->maxTextureWidth = MaxTextureSize();
  caps->maxTextureHeight = MaxTextureSize();
  caps->maxTextureRepeat = 8192;
  caps->maxTextureAspectRatio = MaxTextureSize();
  caps->maxAnisotropy = 1;
  caps->maxVertexW = 1e10f;
  caps->stencilCaps = 0xFF;
  caps->fvfCaps = 8;
  // Ops the stage combiner implements.
  caps->textureOpCaps = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 |
                        0x800 | 0x1000 | 0x2000 | 0x8000 | 0x800000 | 0x2000000;
  std::uint32_t units = static_cast<std::uint32_t>(d.maxTextureUnits);
  // Drivers may report more units than the device has stages: the lower number is the one a caller
  // can use.
  if (units > kMaxTextureStages) units = kMaxTextureStages;
  caps->maxTextureBlendStages = units;
  caps->maxSimultaneousTextures = units;
  caps->vertexProcessingCaps = VertexProcessingCapsDirectionalLights |
                               VertexProcessingCapsPositionalLights |
                               VertexProcessingCapsLocalViewer |
                               VertexProcessingCapsMaterialSource7;
  std::uint32_t lights = static_cast<std::uint32_t>(d.maxLights);
  caps->maxActiveLights = lights > 8 ? 8 : lights;
  caps->maxPointSize = 64.0f;
  caps->maxPrimitiveCount = 0xFFFFF;
  caps->maxVertexIndex = 0xFFFFFF;
  caps->maxStreams = kMaxStreams;
  caps->maxStreamStride = 1024;
  // Version and constant count go together: without GL_ARB_vertex_program both are 0, so a caller
  // that tests either one sees no vertex shaders.
  caps->vertexShaderVersion = d.vertexProgram ? VertexShaderVersion(1, 1) : 0;
  caps->maxVertexShaderConst = d.vertexProgram ? kMaxVertexShaderConstants : 0;
  // Stays 0 even when the probe found fragment programs, so callers are told there are no pixel
  // shaders.
  caps->pixelShaderVersion = 0;
}

// Internal formats keep every bit of the Direct3D format: GL may store the unsized-looking 16-bit
// ones (GL_RGB5, GL_RGBA4, ...) with fewer bits, so those go to 8-bit formats. The driver widens
// each 5- or 6-bit field: Mesa's software rasteriser repeats the field's top bits below it
// ((v << 3) | (v >> 2) for five bits), at most one level from round(v * 255 / (2^n - 1)).
// R5G6B5 too: GL_RGB565 would be as exact, but Mesa's software rasteriser samples it at a tenth
// more cost per textured pixel.
bool TexelFormatOf(Format format, TexelFormat* out) {
  switch (format) {
    // The packed _REV type reads each texel as one 32-bit word with alpha in the top byte, which
    // is the Direct3D layout whatever the machine's byte order.
    case Format::A8R8G8B8:
      *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4};
      return true;
    // Same transfer as A8R8G8B8, but the internal format has no alpha: the undefined X byte is
    // dropped and sampling gives alpha 1. The other X formats rely on this too.
    case Format::X8R8G8B8:
      *out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4};
      return true;
    case Format::R8G8B8:
      *out = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3};
      return true;
    // Example of the widening: red 16 becomes (16 << 3) | (16 >> 2) = 132, which is also the
    // rounded exact value; red 3 becomes 24 where rounding gives 25.
    case Format::R5G6B5:
      *out = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
      return true;
    case Format::X1R5G5B5:
      *out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
      return true;
    case Format::A1R5G5B5:
      *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
      return true;
    case Format::A4R4G4B4:
      *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2};
      return true;
    case Format::X4R4G4B4:
      *out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2};
      return true;
    case Format::R3G3B2:
      *out = {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, 1};
      return true;
    case Format::A8:
      *out = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 1};
      return true;
    case Format::L8:
      *out = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1};
      return true;
    case Format::A8L8:
      *out = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2};
      return true;
    default:
      return false;
  }
}

bool IsDepthFormat(Format format) {
  return format == Format::D16 || format == Format::D24S8 || format == Format::D24X8 ||
         format == Format::D32;
}

std::uint32_t DeclTypeSize(DeclType type) {
  switch (type) {
    case DeclFloat1: return 4;
    case DeclFloat2: return 8;
    case DeclFloat3: return 12;
    case DeclFloat4: return 16;
    case DeclColor: return 4;
    case DeclUByte4: return 4;
    case DeclShort2: return 4;
    case DeclShort4: return 8;
  }
  return 0;
}

// Walks the FVF bits in the fixed order in which Direct3D lays out a vertex, all in stream 0. On
// false, *out may hold a partly built layout and must not be used.
bool LayoutFromFvf(std::uint32_t fvf, VertexLayout* out) {
  *out = VertexLayout();
  if (fvf & FvfReserved0) return false;
  std::uint16_t offset = 0;
  // Each call places its element at the running offset and then moves the offset on, so the order
  // of the add calls is the memory layout. Reordering them would shift every later field.
  auto add = [&](std::uint8_t input, DeclType type) {
    out->elements.push_back({0, input, type, offset});
    offset = static_cast<std::uint16_t>(offset + DeclTypeSize(type));
    out->extent[0] = offset;
  };
  std::uint32_t position = fvf & FvfPositionMask;
  if (position == FvfXyzRhw) {
    out->rhw = true;
    add(InPosition, DeclFloat4);
  } else if (position != 0) {
    add(InPosition, DeclFloat3);
    if (position >= FvfXyzB1) {
      // Position codes step by 2 per blend weight: a code two above FvfXyzB1 gives 2 / 2 + 1 = 2
      // weights. Weights get no element, only space, so a normal that follows starts at 12 + 8 =
      // 20.
      std::uint32_t weights = (position - FvfXyzB1) / 2 + 1;  // 1..5 floats
      offset = static_cast<std::uint16_t>(offset + 4 * weights);
    }
  }
  if (fvf & FvfNormal) add(InNormal, DeclFloat3);
  if (fvf & FvfPSize) add(InPSize, DeclFloat1);
  if (fvf & FvfDiffuse) add(InDiffuse, DeclColor);
  if (fvf & FvfSpecular) add(InSpecular, DeclColor);
  std::uint32_t sets = (fvf & FvfTexCountMask) >> FvfTexCountShift;
  // Each set has a two-bit size code from bit 16 up, so eight sets use up the 32 bits. A ninth
  // would shift by 32, which is undefined.
  if (sets > 8) return false;
  for (std::uint32_t i = 0; i < sets; ++i) {
    std::uint32_t size = (fvf >> (16 + 2 * i)) & 3;
    // Indexed by the size code, which doesn't count upwards in floats: 0 means two floats, 1
    // three, 2 four and 3 one. A set with no size bits is therefore an ordinary (u, v) pair.
    static constexpr DeclType kTypes[4] = {DeclFloat2, DeclFloat3, DeclFloat4, DeclFloat1};
    add(static_cast<std::uint8_t>(InTex0 + i), kTypes[size]);
  }
  if (out->elements.empty()) return false;
  out->streamMask = 1;
  return true;
}

}  // namespace gl

// Returns 0 for a code that LayoutFromFvf refuses. Position, diffuse and one two-float texture set
// end at 12, 16 and 24, so the stride is 24.
std::uint32_t FvfStride(std::uint32_t fvf) {
  gl::VertexLayout layout;
  if (!gl::LayoutFromFvf(fvf, &layout)) return 0;
  std::uint32_t stride = 0;
  for (const auto& e : layout.elements) {
    std::uint32_t end = e.offset + gl::DeclTypeSize(e.type);
    if (end > stride) stride = end;
  }
  return stride;
}

void SetVsyncEnabled(bool enabled) { gl::g_vsync = enabled; }

// Read whenever MaxTextureSize is called: caps filled earlier keep the old size.
void SetMaxTextureSizeLimit(std::uint32_t size) { gl::g_textureLimit = size; }

namespace gl {

GLSystem::GLSystem() {}

GLSystem::~GLSystem() {
  // The probe's context and window belong to SDL video, so they have to go before the subsystem is
  // shut down.
  DropProbeContext();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// False means the system is unusable and should be released, as OpenSystem does. Having no display
// at all counts as failure.
bool GLSystem::Init() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Debug("gfx: no video: %s", SDL_GetError());
    return false;
  }
  if (!g_probed) {
    if (!ProbeDriver(&g_driver)) return false;
    g_probed = true;
  }
  Enumerate();
  return !adapters_.empty();
}

void GLSystem::Enumerate() {
  adapters_.clear();
  // Negative on error, in which case the loop doesn't run, the list stays empty and Init fails.
  int displays = SDL_GetNumVideoDisplays();
  for (int i = 0; i < displays; ++i) {
    Adapter a;
    a.display = i;
    const char* name = SDL_GetDisplayName(i);
    a.name = name ? name : "Display";
    SDL_DisplayMode desktop;
    a.desktop.format = Format::X8R8G8B8;
    if (SDL_GetDesktopDisplayMode(i, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
      a.desktop.width = static_cast<std::uint32_t>(desktop.w);
      a.desktop.height = static_cast<std::uint32_t>(desktop.h);
      a.desktop.refreshRate = static_cast<std::uint32_t>(desktop.refresh_rate);
    } else {
      a.desktop.width = 1024;
      a.desktop.height = 768;
    }
    int count = SDL_GetNumDisplayModes(i);
    bool have800 = false;
    for (int m = 0; m < count; ++m) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(i, m, &mode) != 0 || mode.w <= 0 || mode.h <= 0) continue;
      DisplayMode d{static_cast<std::uint32_t>(mode.w), static_cast<std::uint32_t>(mode.h),
                    static_cast<std::uint32_t>(mode.refresh_rate), Format::X8R8G8B8};
      // SDL can list one size and rate several times with different pixel formats. All modes are
      // reported here as X8R8G8B8, so those entries would look identical to the caller.
      bool duplicate = false;
      for (const auto& e : a.modes)
        duplicate |= e.width == d.width && e.height == d.height && e.refreshRate == d.refreshRate;
      if (duplicate) continue;
      if (d.width == 800 && d.height == 600) have800 = true;
      a.modes.push_back(d);
    }
    // Also covers a failed mode count, which is negative and skips the loop: a listed adapter has
    // at least one mode.
    if (a.modes.empty()) a.modes.push_back(a.desktop);
    // 800x600 is offered on any desktop large enough to hold it, with refresh rate 0 as no real
    // rate is known. It goes at the end, so the list isn't sorted by size. A 1024x600 desktop gets
    // it, a 640x480 one doesn't.
    if (!have800 && a.desktop.width >= 800 && a.desktop.height >= 600)
      a.modes.push_back({800, 600, 0, a.desktop.format});
    adapters_.push_back(std::move(a));
  }
}

// May delete the system, so no member may be touched after a call that can drop the last
// reference.
std::uint32_t GLSystem::Release() {
  std::uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

std::uint32_t GLSystem::GetAdapterCount() {
  return static_cast<std::uint32_t>(adapters_.size());
}

// Texts too long for the fixed arrays are cut off and still terminated by snprintf.
Result GLSystem::GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t, AdapterInfo* info) {
  if (!info || !ValidAdapter(adapter)) return kInvalidCall;
  *info = AdapterInfo();
  std::snprintf(info->description, sizeof info->description, "%s (%s)",
                adapters_[adapter].name.c_str(), g_driver.renderer.c_str());
  std::snprintf(info->driver, sizeof info->driver, "OpenGL %s", g_driver.version.c_str());
  return kOk;
}

std::uint32_t GLSystem::GetAdapterModeCount(std::uint32_t adapter) {
  return ValidAdapter(adapter) ? static_cast<std::uint32_t>(adapters_[adapter].modes.size()) : 0;
}

Result GLSystem::EnumAdapterModes(std::uint32_t adapter, std::uint32_t mode, DisplayMode* out) {
  if (!out || !ValidAdapter(adapter) || mode >= adapters_[adapter].modes.size())
    return kInvalidCall;
  *out = adapters_[adapter].modes[mode];
  return kOk;
}

Result GLSystem::GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode* mode) {
  if (!mode || !ValidAdapter(adapter)) return kInvalidCall;
  *mode = adapters_[adapter].desktop;
  return kOk;
}

// Hal is offered on every driver, Ref only when the driver itself renders in software, for example
// llvmpipe.
bool GLSystem::TypeOffered(DeviceType type) const {
  return type == DeviceType::Hal || (type == DeviceType::Ref && g_driver.software);
}

// A bad adapter is kInvalidCall, a valid question with the answer no is kNotAvailable; the other
// Check methods keep this split.
Result GLSystem::CheckDeviceType(std::uint32_t adapter, DeviceType type, Format displayFormat,
                                 Format backBufferFormat, bool windowed) {
  if (!ValidAdapter(adapter)) return kInvalidCall;
  if (!TypeOffered(type)) return kNotAvailable;
  if (displayFormat != Format::X8R8G8B8) return kNotAvailable;
  if (backBufferFormat == Format::X8R8G8B8) return kOk;
  // A back buffer with alpha is accepted in a window only; full screen must match the display
  // format exactly.
  if (backBufferFormat == Format::A8R8G8B8 && windowed) return kOk;
  return kNotAvailable;
}

Result GLSystem::CheckDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat,
                                   std::uint32_t usage, ResourceType resourceType,
                                   Format checkFormat) {
  if (!ValidAdapter(adapter)) return kInvalidCall;
  if (!TypeOffered(type) || adapterFormat != Format::X8R8G8B8) return kNotAvailable;
  // Usage is tested before the plain texture case, and depth first: with both usage flags set,
  // only a depth format on a surface passes.
  if (usage & UsageDepthStencil)
    return resourceType == ResourceType::Surface && IsDepthFormat(checkFormat) ? kOk
                                                                               : kNotAvailable;
  if (usage & UsageRenderTarget)
    return checkFormat == Format::X8R8G8B8 || checkFormat == Format::A8R8G8B8 ? kOk
                                                                              : kNotAvailable;
  TexelFormat tf;
  if (resourceType == ResourceType::Texture || resourceType == ResourceType::Surface)
    return TexelFormatOf(checkFormat, &tf) ? kOk : kNotAvailable;
  return kNotAvailable;
}

Result GLSystem::CheckDeviceMultiSampleType(std::uint32_t adapter, DeviceType type, Format,
                                            bool, MultiSampleType multiSampleType) {
  if (!ValidAdapter(adapter)) return kInvalidCall;
  if (!TypeOffered(type)) return kNotAvailable;
  // The back buffer is never multisampled.
  return multiSampleType == kMultiSampleNone ? kOk : kNotAvailable;
}

Result GLSystem::CheckDepthStencilMatch(std::uint32_t adapter, DeviceType type,
                                        Format adapterFormat, Format renderTargetFormat,
                                        Format depthStencilFormat) {
  if (!ValidAdapter(adapter)) return kInvalidCall;
  if (!TypeOffered(type) || adapterFormat != Format::X8R8G8B8) return kNotAvailable;
  if (renderTargetFormat != Format::X8R8G8B8 && renderTargetFormat != Format::A8R8G8B8)
    return kNotAvailable;
  return IsDepthFormat(depthStencilFormat) ? kOk : kNotAvailable;
}

Result GLSystem::GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps* caps) {
  if (!caps) return kInvalidCall;
  // The caps are cleared on this path too, so a caller that ignores the result reads no
  // capabilities rather than stale memory.
  if (!ValidAdapter(adapter) || !TypeOffered(type)) {
    *caps = Caps();
    caps->deviceType = type;
    return kNotAvailable;
  }
  FillCaps(type, adapter, caps);
  return kOk;
}

Result GLSystem::CreateDevice(std::uint32_t adapter, DeviceType type, os::Window* focusWindow,
                              std::uint32_t behaviorFlags, PresentSettings* settings,
                              Device** device) {
  if (!settings || !device) return kInvalidCall;
  *device = nullptr;
  // The window in the settings wins over the focus window, which serves only when the settings
  // name none.
  os::Window* target = settings->deviceWindow ? settings->deviceWindow : focusWindow;
  SDL_Window* window = nullptr;
  if (target) window = os::NativeWindow(target);
  if (!window) {
    Debug("gfx: CreateDevice without a window");
    return kInvalidCall;
  }
  // False for ownsWindow: the window belongs to the caller, and a refusal must not destroy it.
  return CreateDeviceOn(adapter, type, target, window, false, behaviorFlags, settings, device);
}

Result GLSystem::CreateDeviceOn(std::uint32_t adapter, DeviceType type, os::Window* osWindow,
                                SDL_Window* window, bool ownsWindow, std::uint32_t behaviorFlags,
                                PresentSettings* settings, Device** device) {
  *device = nullptr;
  // For refusals before a device exists: an owned window has no other holder yet and would leak.
  // Once GLDevice is built it has been given the ownsWindow flag, so later failures don't come
  // through here.
  auto fail = [&](Result r) {
    if (ownsWindow) SDL_DestroyWindow(window);
    return r;
  };
  if (!ValidAdapter(adapter)) return fail(kInvalidCall);
  if (!TypeOffered(type)) return fail(kNotAvailable);
  if (device_) {
    Debug("gfx: only one device at a time");
    return fail(kInvalidCall);
  }
  // SDL can create a context only on a window made with the OpenGL flag, so this is refused early
  // with a clear message.
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
    Debug("gfx: the window was not made for OpenGL");
    return fail(kInvalidCall);
  }
  auto* d = new GLDevice(this, type, adapter, osWindow, window, ownsWindow, behaviorFlags);
  Result r = d->Init(settings);
  if (r < 0) {
    d->Release();
    return r;
  }
  // Recorded and referenced only after Init succeeds. A device that failed Init is unknown to
  // DeviceGone, which then drops no reference that was never taken.
  device_ = d;
  AddRef();
  *device = d;
  return kOk;
}

void GLSystem::DeviceGone(GLDevice* device) {
  if (device_ == device) {
    // Cleared before Release, which may delete this system. A new device can be created from here
    // on if the system survives.
    device_ = nullptr;
    Release();
  }
}

}  // namespace gl

// The caller owns the returned reference. Null means that video, the probe or the display list
// failed.
System* OpenSystem() {
  auto* s = new gl::GLSystem();
  if (!s->Init()) {
    s->Release();
    return nullptr;
  }
  return s;
}

Result CreateOffscreenDevice(std::uint32_t width, std::uint32_t height, Device** device) {
  if (!device || width == 0 || height == 0) return kInvalidCall;
  *device = nullptr;
  System* system = OpenSystem();
  if (!system) return kNotAvailable;
  auto* gs = static_cast<gl::GLSystem*>(system);
  // When this call ran the probe, its hidden window is normally still spare and is resized for
  // use. A later system doesn't probe again, so a window may have to be made here.
  SDL_Window* window = os::ReclaimSpareWindow();
  if (window != nullptr)
    SDL_SetWindowSize(window, static_cast<int>(width), static_cast<int>(height));
  else
    window = SDL_CreateWindow("gfx", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              static_cast<int>(width), static_cast<int>(height),
                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    gl::Debug("gfx: no window: %s", SDL_GetError());
    system->Release();
    return kNotAvailable;
  }
  PresentSettings settings;
  settings.backBufferWidth = width;
  settings.backBufferHeight = height;
  settings.backBufferFormat = Format::X8R8G8B8;
  settings.backBufferCount = 1;
  settings.swapEffect = SwapEffect::Discard;
  settings.windowed = true;
  settings.enableAutoDepthStencil = true;
  settings.autoDepthStencilFormat = Format::D24S8;
  // Passing true hands the window over: CreateDeviceOn or the device deals with it on failure, so
  // nothing is destroyed here.
  Result r = gs->CreateDeviceOn(0, DeviceType::Hal, nullptr, window, true,
                                CreateHardwareVertexProcessing,
                                &settings, device);
  system->Release();  // the device keeps the system alive
  return r;
}

}  // namespace gfx
