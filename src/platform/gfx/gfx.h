// gfx: the graphics system and the rendering device the program draws through.
//
// Stands in for the Direct3D 8 object and device. It keeps Direct3D's conventions at the
// interface: row-vector left-handed matrices, clip depth 0..w, clockwise front faces,
// pre-transformed vertices in pixels with pixel centres on whole coordinates (a quad from
// 9.5 to 89.5 covers pixels 10 to 89), and the numbers the program stores and compares
// (formats, render-state and stage-state numbers, FVF bits, result codes).
//
// Promises: the full Direct3D 8 state vector with its defaults, applied to OpenGL 2.1
// (compatibility) lazily at draw time; state blocks; managed resources that survive Reset;
// device loss modelled (full screen minimised: lost; restored: not reset) plus a test switch;
// a back buffer that is always an off-screen framebuffer presented by a scaled,
// aspect-keeping blit; presents paced to the display's refresh even where the driver does
// not wait; counters and a back-buffer read-back for tests and benchmarks.
// A refused call says why in one debug line, written once per distinct line however often
// the call is repeated.
//
// Draw path: consecutive non-indexed draws with the same state and vertex source reach GL
// as one draw (one range, or a multi-draw), in their order, so the pixels are those of the
// separate draws. Dynamic default-pool vertex buffers of up to 64 KB stay in memory and are
// streamed through one GL buffer at draw time (a discard lock costs no GL allocation).
// Released default-pool buffers and deleted state blocks are kept and handed out again.
//
// Held exactly, on every path (pre-transformed, fixed function, vertex programs):
// - Coverage: a pixel is covered when its centre is inside, a centre on an edge only for a
//   top or left edge, a shared edge drawn once. The back buffer is stored with row 0 at the
//   top, so window y runs as Direct3D's screen y and GL's tie rule, which takes the edges
//   that come first in window rows, is Direct3D's; the present blit turns the picture
//   upright and the read-back returns rows as stored. This needs no extension, so there is
//   no fallback; GL leaves ties to the driver, and one that broke them the other way would
//   move edges lying exactly on pixel centres by a row (llvmpipe, where this is tested, does
//   not).
// - Pixel centres: vertex programs get the half-pixel shift from a program parameter the
//   device writes on every context (no viewport-array feature is needed).
// - Textures: 16-bit formats keep every bit (stored in 8-bit formats); an n-bit field v shows
//   as round(v * 255 / (2^n - 1)).
// - Lights: point and spot lights honour their range, attenuation factors and the spot
//   cone's theta, phi and falloff (those draws light in a vertex program; directional-only
//   draws stay on GL's fixed lighting, which computes the same).
// - Fog: pre-transformed vertices take the factor from the specular alpha (vertex fog);
//   under a vertex shader table fog measures the position's w and overrides oFog.
// - Shader constants: c[a0.x + n] for every n to 95.
// Not held: table fog on pre-transformed vertices is not drawn (they carry no eye depth
// here); without ARB vertex programs, point and spot lights fall back to GL's own spot model
// and no range, and pre-transformed vertices draw unfogged.
//
// Does not: change display modes (full screen is a desktop-size full-screen window), offer
// pixel shaders, volume or cube textures, or patches. System and Device are abstract so the
// program's tests can fake them; OpenSystem() makes the real one.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/types.h"
#include "platform/os/types.h"

namespace gfx {

using os::Result;

// ---- Result codes ------------------------------------------------------------------------

constexpr Result kOk = os::kOk;
constexpr Result kFail = os::kFail;
constexpr Result kInvalidArg = os::kInvalidArg;
constexpr Result kOutOfMemory = os::kOutOfMemory;
constexpr Result kNotImplemented = os::kNotImplemented;
constexpr Result kOutOfVideoMemory = static_cast<Result>(0x8876017Cu);
constexpr Result kWasStillDrawing = static_cast<Result>(0x8876021Cu);
constexpr Result kDriverInternalError = static_cast<Result>(0x88760827u);
constexpr Result kInvalidDevice = static_cast<Result>(0x88760865u);
constexpr Result kNotFound = static_cast<Result>(0x88760866u);
constexpr Result kMoreData = static_cast<Result>(0x88760867u);
constexpr Result kDeviceLost = static_cast<Result>(0x88760868u);
constexpr Result kDeviceNotReset = static_cast<Result>(0x88760869u);
constexpr Result kNotAvailable = static_cast<Result>(0x8876086Au);
constexpr Result kInvalidCall = static_cast<Result>(0x8876086Cu);

// ---- Formats, kinds, pools ---------------------------------------------------------------

enum class Format : std::uint32_t {
  Unknown = 0,
  R8G8B8 = 20,
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  R5G6B5 = 23,
  X1R5G5B5 = 24,
  A1R5G5B5 = 25,
  A4R4G4B4 = 26,
  R3G3B2 = 27,
  A8 = 28,
  A8R3G3B2 = 29,
  X4R4G4B4 = 30,
  A8P8 = 40,
  P8 = 41,
  L8 = 50,
  A8L8 = 51,
  A4L4 = 52,
  D16Lockable = 70,
  D32 = 71,
  D15S1 = 73,
  D24S8 = 75,
  D24X8 = 77,
  D24X4S4 = 79,
  D16 = 80,
  VertexData = 100,
  Index16 = 101,
  Index32 = 102,
};

enum class DeviceType : std::uint32_t { Hal = 1, Ref = 2, Sw = 3 };

enum class Pool : std::uint32_t { Default = 0, Managed = 1, SystemMem = 2 };

enum class ResourceType : std::uint32_t {
  Surface = 1,
  Volume = 2,
  Texture = 3,
  VolumeTexture = 4,
  CubeTexture = 5,
  VertexBuffer = 6,
  IndexBuffer = 7,
};

// 0 = none, 2..16 = that many samples.
using MultiSampleType = std::uint32_t;
constexpr MultiSampleType kMultiSampleNone = 0;

enum class SwapEffect : std::uint32_t { Discard = 1, Flip = 2, Copy = 3, CopyVsync = 4 };

enum class BackBufferType : std::uint32_t { Mono = 0, Left = 1, Right = 2 };

// Usage bits.
constexpr std::uint32_t UsageRenderTarget = 0x1;
constexpr std::uint32_t UsageDepthStencil = 0x2;
constexpr std::uint32_t UsageWriteOnly = 0x8;
constexpr std::uint32_t UsageSoftwareProcessing = 0x10;
constexpr std::uint32_t UsageDoNotClip = 0x20;
constexpr std::uint32_t UsagePoints = 0x40;
constexpr std::uint32_t UsageDynamic = 0x200;

// Lock flags.
constexpr std::uint32_t LockReadOnly = 0x10;
constexpr std::uint32_t LockNoSysLock = 0x800;
constexpr std::uint32_t LockNoOverwrite = 0x1000;
constexpr std::uint32_t LockDiscard = 0x2000;

// Clear flags.
constexpr std::uint32_t ClearTarget = 0x1;
constexpr std::uint32_t ClearZBuffer = 0x2;
constexpr std::uint32_t ClearStencil = 0x4;

// Behaviour flags of CreateDevice.
constexpr std::uint32_t CreateFpuPreserve = 0x2;
constexpr std::uint32_t CreateMultithreaded = 0x4;
constexpr std::uint32_t CreatePureDevice = 0x10;
constexpr std::uint32_t CreateSoftwareVertexProcessing = 0x20;
constexpr std::uint32_t CreateHardwareVertexProcessing = 0x40;
constexpr std::uint32_t CreateMixedVertexProcessing = 0x80;

// Presentation intervals.
constexpr std::uint32_t PresentIntervalDefault = 0;
constexpr std::uint32_t PresentIntervalOne = 1;
constexpr std::uint32_t PresentIntervalTwo = 2;
constexpr std::uint32_t PresentIntervalImmediate = 0x80000000u;

// ---- Caps bits ---------------------------------------------------------------------------

constexpr std::uint32_t Caps2FullScreenGamma = 0x00020000;
constexpr std::uint32_t Caps2CanRenderWindowed = 0x00080000;

constexpr std::uint32_t DevCapsExecuteSystemMemory = 0x00000010;
constexpr std::uint32_t DevCapsTlVertexSystemMemory = 0x00000040;
constexpr std::uint32_t DevCapsTextureVideoMemory = 0x00000200;
constexpr std::uint32_t DevCapsDrawPrimTlVertex = 0x00000400;
constexpr std::uint32_t DevCapsCanRenderAfterFlip = 0x00000800;
constexpr std::uint32_t DevCapsDrawPrimitives2 = 0x00002000;
constexpr std::uint32_t DevCapsDrawPrimitives2Ex = 0x00008000;
constexpr std::uint32_t DevCapsHwTransformAndLight = 0x00010000;
constexpr std::uint32_t DevCapsHwRasterization = 0x00080000;
constexpr std::uint32_t DevCapsPureDevice = 0x00100000;

// Comparison caps (ZCmpCaps, AlphaCmpCaps).
constexpr std::uint32_t CmpCapsNever = 0x01;
constexpr std::uint32_t CmpCapsLess = 0x02;
constexpr std::uint32_t CmpCapsEqual = 0x04;
constexpr std::uint32_t CmpCapsLessEqual = 0x08;
constexpr std::uint32_t CmpCapsGreater = 0x10;
constexpr std::uint32_t CmpCapsNotEqual = 0x20;
constexpr std::uint32_t CmpCapsGreaterEqual = 0x40;
constexpr std::uint32_t CmpCapsAlways = 0x80;

constexpr std::uint32_t RasterCapsDither = 0x00000001;
constexpr std::uint32_t RasterCapsZTest = 0x00000010;
constexpr std::uint32_t RasterCapsFogVertex = 0x00000080;
constexpr std::uint32_t RasterCapsFogTable = 0x00000100;
constexpr std::uint32_t RasterCapsZBias = 0x00004000;
constexpr std::uint32_t RasterCapsFogRange = 0x00010000;
constexpr std::uint32_t RasterCapsWFog = 0x00100000;
constexpr std::uint32_t RasterCapsZFog = 0x00200000;

constexpr std::uint32_t StencilCapsKeep = 0x01;
constexpr std::uint32_t StencilCapsZero = 0x02;
constexpr std::uint32_t StencilCapsReplace = 0x04;
constexpr std::uint32_t StencilCapsIncrSat = 0x08;
constexpr std::uint32_t StencilCapsDecrSat = 0x10;
constexpr std::uint32_t StencilCapsInvert = 0x20;
constexpr std::uint32_t StencilCapsIncr = 0x40;
constexpr std::uint32_t StencilCapsDecr = 0x80;

constexpr std::uint32_t TextureCapsPerspective = 0x01;
constexpr std::uint32_t TextureCapsPow2 = 0x02;
constexpr std::uint32_t TextureCapsAlpha = 0x04;
constexpr std::uint32_t TextureCapsSquareOnly = 0x20;
constexpr std::uint32_t TextureCapsMipMap = 0x4000;

constexpr std::uint32_t ShadeCapsColorGouraudRgb = 0x00000008;
constexpr std::uint32_t ShadeCapsSpecularGouraudRgb = 0x00000200;
constexpr std::uint32_t ShadeCapsAlphaGouraudBlend = 0x00004000;
constexpr std::uint32_t ShadeCapsFogGouraud = 0x00080000;

constexpr std::uint32_t VertexProcessingCapsTexGen = 0x01;
constexpr std::uint32_t VertexProcessingCapsMaterialSource7 = 0x02;
constexpr std::uint32_t VertexProcessingCapsDirectionalLights = 0x08;
constexpr std::uint32_t VertexProcessingCapsPositionalLights = 0x10;
constexpr std::uint32_t VertexProcessingCapsLocalViewer = 0x20;

// Shader versions as the caps report them.
constexpr std::uint32_t VertexShaderVersion(std::uint32_t major, std::uint32_t minor) {
  return 0xFFFE0000u | (major << 8) | minor;
}
constexpr std::uint32_t PixelShaderVersion(std::uint32_t major, std::uint32_t minor) {
  return 0xFFFF0000u | (major << 8) | minor;
}

// ---- Render states -----------------------------------------------------------------------

enum class RenderState : std::uint32_t {
  ZEnable = 7,
  FillMode = 8,
  ShadeMode = 9,
  LinePattern = 10,
  ZWriteEnable = 14,
  AlphaTestEnable = 15,
  LastPixel = 16,
  SrcBlend = 19,
  DestBlend = 20,
  CullMode = 22,
  ZFunc = 23,
  AlphaRef = 24,
  AlphaFunc = 25,
  DitherEnable = 26,
  AlphaBlendEnable = 27,
  FogEnable = 28,
  SpecularEnable = 29,
  ZVisible = 30,
  FogColor = 34,
  FogTableMode = 35,
  FogStart = 36,  // float bits
  FogEnd = 37,    // float bits
  FogDensity = 38,  // float bits
  EdgeAntialias = 40,
  ZBias = 47,
  RangeFogEnable = 48,
  StencilEnable = 52,
  StencilFail = 53,
  StencilZFail = 54,
  StencilPass = 55,
  StencilFunc = 56,
  StencilRef = 57,
  StencilMask = 58,
  StencilWriteMask = 59,
  TextureFactor = 60,
  Wrap0 = 128,
  Wrap1 = 129,
  Wrap2 = 130,
  Wrap3 = 131,
  Wrap4 = 132,
  Wrap5 = 133,
  Wrap6 = 134,
  Wrap7 = 135,
  Clipping = 136,
  Lighting = 137,
  Ambient = 139,
  FogVertexMode = 140,
  ColorVertex = 141,
  LocalViewer = 142,
  NormalizeNormals = 143,
  DiffuseMaterialSource = 145,
  SpecularMaterialSource = 146,
  AmbientMaterialSource = 147,
  EmissiveMaterialSource = 148,
  VertexBlend = 151,
  ClipPlaneEnable = 152,
  SoftwareVertexProcessing = 153,
  PointSize = 154,     // float bits
  PointSizeMin = 155,  // float bits
  PointSpriteEnable = 156,
  PointScaleEnable = 157,
  PointScaleA = 158,
  PointScaleB = 159,
  PointScaleC = 160,
  MultiSampleAntialias = 161,
  MultiSampleMask = 162,
  PatchEdgeStyle = 163,
  PatchSegments = 164,
  DebugMonitorToken = 165,
  PointSizeMax = 166,
  IndexedVertexBlendEnable = 167,
  ColorWriteEnable = 168,
  TweenFactor = 170,
  BlendOp = 171,
  PositionOrder = 172,
  NormalOrder = 173,
};
constexpr std::uint32_t kRenderStateLimit = 174;  // highest number + 1

// Values of the render states.
enum ZBufferType : std::uint32_t { ZbFalse = 0, ZbTrue = 1, ZbUseW = 2 };
enum FillMode : std::uint32_t { FillPoint = 1, FillWireframe = 2, FillSolid = 3 };
enum ShadeMode : std::uint32_t { ShadeFlat = 1, ShadeGouraud = 2, ShadePhong = 3 };
enum Blend : std::uint32_t {
  BlendZero = 1,
  BlendOne = 2,
  BlendSrcColor = 3,
  BlendInvSrcColor = 4,
  BlendSrcAlpha = 5,
  BlendInvSrcAlpha = 6,
  BlendDestAlpha = 7,
  BlendInvDestAlpha = 8,
  BlendDestColor = 9,
  BlendInvDestColor = 10,
  BlendSrcAlphaSat = 11,
  BlendBothSrcAlpha = 12,
  BlendBothInvSrcAlpha = 13,
};
enum BlendOperation : std::uint32_t {
  BlendOpAdd = 1,
  BlendOpSubtract = 2,
  BlendOpRevSubtract = 3,
  BlendOpMin = 4,
  BlendOpMax = 5,
};
// CullCcw culls triangles that run counter-clockwise on screen (y down).
enum Cull : std::uint32_t { CullNone = 1, CullCw = 2, CullCcw = 3 };
enum Cmp : std::uint32_t {
  CmpNever = 1,
  CmpLess = 2,
  CmpEqual = 3,
  CmpLessEqual = 4,
  CmpGreater = 5,
  CmpNotEqual = 6,
  CmpGreaterEqual = 7,
  CmpAlways = 8,
};
enum FogMode : std::uint32_t { FogNone = 0, FogExp = 1, FogExp2 = 2, FogLinear = 3 };
enum StencilOp : std::uint32_t {
  StencilOpKeep = 1,
  StencilOpZero = 2,
  StencilOpReplace = 3,
  StencilOpIncrSat = 4,
  StencilOpDecrSat = 5,
  StencilOpInvert = 6,
  StencilOpIncr = 7,  // wraps
  StencilOpDecr = 8,  // wraps
};
enum MaterialColorSource : std::uint32_t {
  McsMaterial = 0,
  McsColor1 = 1,
  McsColor2 = 2,
};
enum VertexBlendFlags : std::uint32_t { VbfDisable = 0, VbfTweening = 255 };
constexpr std::uint32_t ColorWriteRed = 1, ColorWriteGreen = 2, ColorWriteBlue = 4,
                        ColorWriteAlpha = 8;

// Float render states (fog start, end, density, point sizes) travel as bit patterns.
inline std::uint32_t FloatBits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
inline float BitsFloat(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// ---- Texture stage states ----------------------------------------------------------------

constexpr std::uint32_t kMaxTextureStages = 8;

enum class StageState : std::uint32_t {
  ColorOp = 1,
  ColorArg1 = 2,
  ColorArg2 = 3,
  AlphaOp = 4,
  AlphaArg1 = 5,
  AlphaArg2 = 6,
  BumpEnvMat00 = 7,
  BumpEnvMat01 = 8,
  BumpEnvMat10 = 9,
  BumpEnvMat11 = 10,
  TexCoordIndex = 11,
  AddressU = 13,
  AddressV = 14,
  BorderColor = 15,
  MagFilter = 16,
  MinFilter = 17,
  MipFilter = 18,
  MipMapLodBias = 19,
  MaxMipLevel = 20,
  MaxAnisotropy = 21,
  BumpEnvLScale = 22,
  BumpEnvLOffset = 23,
  TextureTransformFlags = 24,
  AddressW = 25,
  ColorArg0 = 26,
  AlphaArg0 = 27,
  ResultArg = 28,
};
constexpr std::uint32_t kStageStateLimit = 29;  // highest number + 1

enum TextureOp : std::uint32_t {
  TopDisable = 1,
  TopSelectArg1 = 2,
  TopSelectArg2 = 3,
  TopModulate = 4,
  TopModulate2x = 5,
  TopModulate4x = 6,
  TopAdd = 7,
  TopAddSigned = 8,
  TopAddSigned2x = 9,
  TopSubtract = 10,
  TopAddSmooth = 11,
  TopBlendDiffuseAlpha = 12,
  TopBlendTextureAlpha = 13,
  TopBlendFactorAlpha = 14,
  TopBlendTextureAlphaPm = 15,
  TopBlendCurrentAlpha = 16,
  TopPremodulate = 17,
  TopModulateAlphaAddColor = 18,
  TopModulateColorAddAlpha = 19,
  TopModulateInvAlphaAddColor = 20,
  TopModulateInvColorAddAlpha = 21,
  TopBumpEnvMap = 22,
  TopBumpEnvMapLuminance = 23,
  TopDotProduct3 = 24,
  TopMultiplyAdd = 25,
  TopLerp = 26,
};

// Texture arguments: one selector plus modifier bits.
constexpr std::uint32_t TaSelectMask = 0x0F;
constexpr std::uint32_t TaDiffuse = 0x00;
constexpr std::uint32_t TaCurrent = 0x01;
constexpr std::uint32_t TaTexture = 0x02;
constexpr std::uint32_t TaTFactor = 0x03;
constexpr std::uint32_t TaSpecular = 0x04;
constexpr std::uint32_t TaTemp = 0x05;
constexpr std::uint32_t TaComplement = 0x10;
constexpr std::uint32_t TaAlphaReplicate = 0x20;

enum TextureAddress : std::uint32_t {
  TaddressWrap = 1,
  TaddressMirror = 2,
  TaddressClamp = 3,
  TaddressBorder = 4,
  TaddressMirrorOnce = 5,
};
enum TextureFilter : std::uint32_t {
  TexfNone = 0,
  TexfPoint = 1,
  TexfLinear = 2,
  TexfAnisotropic = 3,
  TexfFlatCubic = 4,
  TexfGaussianCubic = 5,
};
enum TextureTransformFlags : std::uint32_t {
  TtffDisable = 0,
  TtffCount1 = 1,
  TtffCount2 = 2,
  TtffCount3 = 3,
  TtffCount4 = 4,
  TtffProjected = 256,
};
// Upper half of TexCoordIndex: generated coordinates.
constexpr std::uint32_t TciPassThru = 0x00000;
constexpr std::uint32_t TciCameraSpaceNormal = 0x10000;
constexpr std::uint32_t TciCameraSpacePosition = 0x20000;
constexpr std::uint32_t TciCameraSpaceReflectionVector = 0x30000;

// ---- Transforms, primitives, vertex formats ----------------------------------------------

enum class TransformType : std::uint32_t {
  View = 2,
  Projection = 3,
  Texture0 = 16,
  Texture1 = 17,
  Texture2 = 18,
  Texture3 = 19,
  Texture4 = 20,
  Texture5 = 21,
  Texture6 = 22,
  Texture7 = 23,
  World = 256,
  World1 = 257,
  World2 = 258,
  World3 = 259,
};
constexpr TransformType WorldMatrix(std::uint32_t index) {
  return static_cast<TransformType>(256 + index);
}

enum class PrimitiveType : std::uint32_t {
  PointList = 1,
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5,
  TriangleFan = 6,
};

// Flexible vertex format bits.
constexpr std::uint32_t FvfReserved0 = 0x001;
constexpr std::uint32_t FvfPositionMask = 0x00E;
constexpr std::uint32_t FvfXyz = 0x002;
constexpr std::uint32_t FvfXyzRhw = 0x004;
constexpr std::uint32_t FvfXyzB1 = 0x006;
constexpr std::uint32_t FvfXyzB2 = 0x008;
constexpr std::uint32_t FvfXyzB3 = 0x00A;
constexpr std::uint32_t FvfXyzB4 = 0x00C;
constexpr std::uint32_t FvfXyzB5 = 0x00E;
constexpr std::uint32_t FvfNormal = 0x010;
constexpr std::uint32_t FvfPSize = 0x020;
constexpr std::uint32_t FvfDiffuse = 0x040;
constexpr std::uint32_t FvfSpecular = 0x080;
constexpr std::uint32_t FvfTexCountMask = 0xF00;
constexpr std::uint32_t FvfTexCountShift = 8;
constexpr std::uint32_t FvfTex0 = 0x000;
constexpr std::uint32_t FvfTex1 = 0x100;
constexpr std::uint32_t FvfTex2 = 0x200;
constexpr std::uint32_t FvfTex3 = 0x300;
constexpr std::uint32_t FvfTex4 = 0x400;
constexpr std::uint32_t FvfTex5 = 0x500;
constexpr std::uint32_t FvfTex6 = 0x600;
constexpr std::uint32_t FvfTex7 = 0x700;
constexpr std::uint32_t FvfTex8 = 0x800;
// Size of texture set i (default two floats): FvfTexCoordSize1(i) etc.
constexpr std::uint32_t FvfTexCoordSize1(std::uint32_t i) { return 3u << (i * 2 + 16); }
constexpr std::uint32_t FvfTexCoordSize2(std::uint32_t) { return 0u; }
constexpr std::uint32_t FvfTexCoordSize3(std::uint32_t i) { return 1u << (i * 2 + 16); }
constexpr std::uint32_t FvfTexCoordSize4(std::uint32_t i) { return 2u << (i * 2 + 16); }

// Bytes per vertex of a flexible vertex format; 0 for an invalid one.
std::uint32_t FvfStride(std::uint32_t fvf);

// ---- Vertex shader declarations ----------------------------------------------------------

// Declaration tokens, as arrays of u32 ending with DeclEnd().
enum DeclType : std::uint32_t {
  DeclFloat1 = 0,
  DeclFloat2 = 1,
  DeclFloat3 = 2,
  DeclFloat4 = 3,
  DeclColor = 4,  // u32 ARGB read as (r, g, b, a) in 0..1
  DeclUByte4 = 5,
  DeclShort2 = 6,
  DeclShort4 = 7,
};
constexpr std::uint32_t DeclStream(std::uint32_t stream) { return (1u << 29) | stream; }
constexpr std::uint32_t DeclReg(std::uint32_t reg, DeclType type) {
  return (2u << 29) | (static_cast<std::uint32_t>(type) << 16) | reg;
}
constexpr std::uint32_t DeclSkip(std::uint32_t dwords) {
  return (2u << 29) | (1u << 28) | (dwords << 16);
}
// Followed by count * 4 float bit patterns loaded into c[address...] at creation.
constexpr std::uint32_t DeclConst(std::uint32_t address, std::uint32_t count) {
  return (4u << 29) | (count << 25) | address;
}
constexpr std::uint32_t DeclNop() { return 0; }
constexpr std::uint32_t DeclEnd() { return 0xFFFFFFFFu; }

constexpr std::uint32_t kMaxVertexShaderConstants = 96;  // c0..c95
constexpr std::uint32_t kMaxVertexInputs = 16;           // v0..v15
constexpr std::uint32_t kMaxStreams = 16;

// ---- Records -----------------------------------------------------------------------------

struct DisplayMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refreshRate = 0;
  Format format = Format::Unknown;
};

struct AdapterInfo {
  char driver[512] = {};
  char description[512] = {};
  std::uint32_t vendorId = 0;
  std::uint32_t deviceId = 0;
  std::uint32_t subSysId = 0;
  std::uint32_t revision = 0;
};

struct Caps {
  DeviceType deviceType = DeviceType::Hal;
  std::uint32_t adapterOrdinal = 0;
  std::uint32_t caps = 0;
  std::uint32_t caps2 = 0;
  std::uint32_t caps3 = 0;
  std::uint32_t presentationIntervals = 0;
  std::uint32_t cursorCaps = 0;
  std::uint32_t devCaps = 0;
  std::uint32_t primitiveMiscCaps = 0;
  std::uint32_t rasterCaps = 0;
  std::uint32_t zCmpCaps = 0;
  std::uint32_t srcBlendCaps = 0;
  std::uint32_t destBlendCaps = 0;
  std::uint32_t alphaCmpCaps = 0;
  std::uint32_t shadeCaps = 0;
  std::uint32_t textureCaps = 0;
  std::uint32_t textureFilterCaps = 0;
  std::uint32_t textureAddressCaps = 0;
  std::uint32_t lineCaps = 0;
  std::uint32_t maxTextureWidth = 0;
  std::uint32_t maxTextureHeight = 0;
  std::uint32_t maxTextureRepeat = 0;
  std::uint32_t maxTextureAspectRatio = 0;
  std::uint32_t maxAnisotropy = 0;
  float maxVertexW = 0;
  std::uint32_t stencilCaps = 0;
  std::uint32_t fvfCaps = 0;  // low 16 bits: texture coordinate sets
  std::uint32_t textureOpCaps = 0;
  std::uint32_t maxTextureBlendStages = 0;
  std::uint32_t maxSimultaneousTextures = 0;
  std::uint32_t vertexProcessingCaps = 0;
  std::uint32_t maxActiveLights = 0;
  std::uint32_t maxUserClipPlanes = 0;
  std::uint32_t maxVertexBlendMatrices = 0;
  std::uint32_t maxVertexBlendMatrixIndex = 0;
  float maxPointSize = 0;
  std::uint32_t maxPrimitiveCount = 0;
  std::uint32_t maxVertexIndex = 0;
  std::uint32_t maxStreams = 0;
  std::uint32_t maxStreamStride = 0;
  std::uint32_t vertexShaderVersion = 0;
  std::uint32_t maxVertexShaderConst = 0;
  std::uint32_t pixelShaderVersion = 0;
  float maxPixelShaderValue = 0;
};

struct PresentSettings {
  std::uint32_t backBufferWidth = 0;
  std::uint32_t backBufferHeight = 0;
  Format backBufferFormat = Format::Unknown;
  std::uint32_t backBufferCount = 0;
  MultiSampleType multiSampleType = kMultiSampleNone;
  SwapEffect swapEffect = SwapEffect::Discard;
  os::Window* deviceWindow = nullptr;
  bool windowed = false;
  bool enableAutoDepthStencil = false;
  Format autoDepthStencilFormat = Format::Unknown;
  std::uint32_t flags = 0;
  std::uint32_t fullScreenRefreshRate = 0;
  std::uint32_t presentationInterval = PresentIntervalDefault;
};

struct SurfaceDesc {
  Format format = Format::Unknown;
  ResourceType type = ResourceType::Surface;
  std::uint32_t usage = 0;
  Pool pool = Pool::Default;
  std::uint32_t size = 0;
  MultiSampleType multiSampleType = kMultiSampleNone;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct LockedRect {
  std::int32_t pitch = 0;
  void* bits = nullptr;
};

struct VertexBufferDesc {
  Format format = Format::VertexData;
  ResourceType type = ResourceType::VertexBuffer;
  std::uint32_t usage = 0;
  Pool pool = Pool::Default;
  std::uint32_t size = 0;
  std::uint32_t fvf = 0;
};

struct IndexBufferDesc {
  Format format = Format::Index16;
  ResourceType type = ResourceType::IndexBuffer;
  std::uint32_t usage = 0;
  Pool pool = Pool::Default;
  std::uint32_t size = 0;
};

// What the device has done since creation or the last ResetCounters().
struct Counters {
  std::uint64_t drawCalls = 0;      // draw calls made on the device
  std::uint64_t glDraws = 0;        // draws handed to GL once consecutive alike ones merge
  std::uint64_t triangles = 0;      // triangles submitted (lines and points not counted)
  std::uint64_t textureBinds = 0;   // texture objects bound to GL at draw time
  std::uint64_t stateChanges = 0;   // GL state changes made at draw time
  std::uint64_t presents = 0;
  std::uint64_t framesDrawn = 0;  // presented frames whose commands reached GL
  std::uint64_t swaps = 0;        // presents that put the back buffer in the window
  std::uint64_t clears = 0;
  std::uint64_t programsCompiled = 0;  // vertex programs handed to the driver's compiler
  std::uint64_t textureBytesSent = 0;  // texel bytes handed to GL
};

// ---- Objects -----------------------------------------------------------------------------

// Reference counted like COM objects: created with one reference; Release returns the count
// left and destroys the object at zero.
class Unknown {
 public:
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  virtual ~Unknown() = default;
};

class Surface : public Unknown {
 public:
  virtual Result GetDesc(SurfaceDesc* desc) = 0;
  // rect null = whole surface.
  virtual Result LockRect(LockedRect* locked, const os::Rect* rect, std::uint32_t flags) = 0;
  virtual Result UnlockRect() = 0;
};

class Texture : public Unknown {
 public:
  virtual std::uint32_t GetLevelCount() = 0;
  virtual Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) = 0;
  // rect null = whole level.
  virtual Result LockRect(std::uint32_t level, LockedRect* locked, const os::Rect* rect,
                          std::uint32_t flags) = 0;
  virtual Result UnlockRect(std::uint32_t level) = 0;
};

class VertexBuffer : public Unknown {
 public:
  // size 0 = from offset to the end.
  virtual Result Lock(std::uint32_t offset, std::uint32_t size, void** data,
                      std::uint32_t flags) = 0;
  virtual Result Unlock() = 0;
  virtual Result GetDesc(VertexBufferDesc* desc) = 0;

  template <class T>
  Result Lock(std::uint32_t offset, std::uint32_t size, T** data, std::uint32_t flags) {
    return Lock(offset, size, reinterpret_cast<void**>(data), flags);
  }
};

class IndexBuffer : public Unknown {
 public:
  virtual Result Lock(std::uint32_t offset, std::uint32_t size, void** data,
                      std::uint32_t flags) = 0;
  virtual Result Unlock() = 0;
  virtual Result GetDesc(IndexBufferDesc* desc) = 0;

  template <class T>
  Result Lock(std::uint32_t offset, std::uint32_t size, T** data, std::uint32_t flags) {
    return Lock(offset, size, reinterpret_cast<void**>(data), flags);
  }
};

class Device : public Unknown {
 public:
  // Release returns the references left; when the last one goes, the number of children
  // (textures, buffers, surfaces) the program still holds, which stay usable without GL.

  // -- lifetime and presentation
  // kOk, kDeviceLost (full screen minimised, or forced), kDeviceNotReset (then Reset).
  virtual Result TestCooperativeLevel() = 0;
  virtual Result GetDeviceCaps(Caps* caps) = 0;
  virtual Result GetDisplayMode(DisplayMode* mode) = 0;
  // Window or desktop full screen and the back-buffer size from the settings (0 x 0 in a
  // window: the window's size, written back). Managed resources keep their contents; fails
  // with kInvalidCall while default-pool resources still exist. All states go back to their
  // defaults and bindings are dropped; state blocks and vertex shaders stay.
  virtual Result Reset(PresentSettings* settings) = 0;
  // The whole back buffer to the window; all arguments must be null.
  virtual Result Present(const os::Rect* source = nullptr, const os::Rect* dest = nullptr,
                         os::Window* destWindow = nullptr, const void* dirtyRegion = nullptr) = 0;
  virtual Result GetBackBuffer(std::uint32_t index, BackBufferType type, Surface** surface) = 0;
  virtual Result SetCursorProperties(std::uint32_t hotX, std::uint32_t hotY, Surface* image) = 0;
  // Returns the previous visibility.
  virtual bool ShowCursor(bool show) = 0;

  // -- resources
  virtual Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                               std::uint32_t usage, Format format, Pool pool,
                               Texture** texture) = 0;
  virtual Result CreateVertexBuffer(std::uint32_t length, std::uint32_t usage,
                                    std::uint32_t fvf, Pool pool, VertexBuffer** buffer) = 0;
  virtual Result CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format,
                                   Pool pool, IndexBuffer** buffer) = 0;
  virtual Result CreateImageSurface(std::uint32_t width, std::uint32_t height, Format format,
                                    Surface** surface) = 0;

  // -- frame
  virtual Result BeginScene() = 0;
  virtual Result EndScene() = 0;
  // rects null (count 0) = the whole viewport.
  virtual Result Clear(std::uint32_t count, const os::Rect* rects, std::uint32_t flags,
                       std::uint32_t color, float z, std::uint32_t stencil) = 0;
  virtual Result SetViewport(const Viewport* viewport) = 0;
  virtual Result GetViewport(Viewport* viewport) = 0;
  virtual Result SetTransform(TransformType type, const Matrix* matrix) = 0;
  virtual Result GetTransform(TransformType type, Matrix* matrix) = 0;
  virtual Result MultiplyTransform(TransformType type, const Matrix* matrix) = 0;

  // -- states
  virtual Result SetRenderState(RenderState state, std::uint32_t value) = 0;
  virtual Result GetRenderState(RenderState state, std::uint32_t* value) = 0;
  virtual Result SetTextureStageState(std::uint32_t stage, StageState type,
                                      std::uint32_t value) = 0;
  virtual Result GetTextureStageState(std::uint32_t stage, StageState type,
                                      std::uint32_t* value) = 0;
  // The device holds a reference while the texture is set. An enabled stage with no texture
  // reads opaque white for its texture argument.
  virtual Result SetTexture(std::uint32_t stage, Texture* texture) = 0;
  // Adds a reference to the texture handed out (null when none).
  virtual Result GetTexture(std::uint32_t stage, Texture** texture) = 0;
  virtual Result SetMaterial(const Material* material) = 0;
  virtual Result GetMaterial(Material* material) = 0;
  virtual Result SetLight(std::uint32_t index, const Light* light) = 0;
  virtual Result GetLight(std::uint32_t index, Light* light) = 0;
  // Enabling an index never set gives it the default light (white directional along +z).
  virtual Result LightEnable(std::uint32_t index, bool enable) = 0;
  virtual Result GetLightEnable(std::uint32_t index, bool* enable) = 0;

  // -- state blocks: between Begin and End the Set* calls are recorded, not applied.
  virtual Result BeginStateBlock() = 0;
  virtual Result EndStateBlock(std::uint32_t* token) = 0;  // token is never 0
  virtual Result ApplyStateBlock(std::uint32_t token) = 0;
  virtual Result CaptureStateBlock(std::uint32_t token) = 0;
  virtual Result DeleteStateBlock(std::uint32_t token) = 0;

  // -- vertex input and drawing
  virtual Result SetStreamSource(std::uint32_t stream, VertexBuffer* buffer,
                                 std::uint32_t stride) = 0;
  virtual Result GetStreamSource(std::uint32_t stream, VertexBuffer** buffer,
                                 std::uint32_t* stride) = 0;
  virtual Result SetIndices(IndexBuffer* indices, std::uint32_t baseVertexIndex) = 0;
  virtual Result GetIndices(IndexBuffer** indices, std::uint32_t* baseVertexIndex) = 0;
  virtual Result DrawPrimitive(PrimitiveType type, std::uint32_t startVertex,
                               std::uint32_t primitiveCount) = 0;
  virtual Result DrawIndexedPrimitive(PrimitiveType type, std::uint32_t minIndex,
                                      std::uint32_t numVertices, std::uint32_t startIndex,
                                      std::uint32_t primitiveCount) = 0;
  // From caller memory; afterwards stream 0 (and, for the indexed form, the indices) are unset.
  virtual Result DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount,
                                 const void* vertexData, std::uint32_t stride) = 0;
  virtual Result DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex,
                                        std::uint32_t numVertices, std::uint32_t primitiveCount,
                                        const void* indexData, Format indexFormat,
                                        const void* vertexData, std::uint32_t stride) = 0;

  // -- vertex shaders. A handle is either a flexible vertex format (bit 0 clear: fixed
  // function) or a handle from CreateVertexShader (bit 0 set).
  // function null = fixed-function processing with the declaration's inputs.
  virtual Result CreateVertexShader(const std::uint32_t* declaration,
                                    const std::uint32_t* function, std::uint32_t* handle,
                                    std::uint32_t usage) = 0;
  virtual Result SetVertexShader(std::uint32_t handle) = 0;
  virtual Result GetVertexShader(std::uint32_t* handle) = 0;
  virtual Result DeleteVertexShader(std::uint32_t handle) = 0;
  // count registers of four floats from c[reg]; registers are shared by every shader.
  virtual Result SetVertexShaderConstant(std::uint32_t reg, const void* data,
                                         std::uint32_t count) = 0;
  virtual Result GetVertexShaderConstant(std::uint32_t reg, void* data,
                                         std::uint32_t count) = 0;
  // Pixel shaders are not offered: always kNotAvailable.
  virtual Result CreatePixelShader(const std::uint32_t* function, std::uint32_t* handle) = 0;

  // -- for tests and benchmarks (not Direct3D); fakes may leave the defaults.
  virtual Counters GetCounters() { return {}; }
  virtual void ResetCounters() {}
  // The back buffer as 0xAARRGGBB pixels, top row first.
  virtual Result ReadBackBuffer(std::vector<std::uint32_t>* pixels, std::uint32_t* width,
                                std::uint32_t* height) {
    (void)pixels, (void)width, (void)height;
    return kNotAvailable;
  }
  // lost true: TestCooperativeLevel reports kDeviceLost until called with false, after
  // which it reports kDeviceNotReset until a successful Reset.
  virtual void SimulateLoss(bool lost) { (void)lost; }
};

class System : public Unknown {
 public:
  virtual std::uint32_t GetAdapterCount() = 0;
  virtual Result GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags,
                                      AdapterInfo* info) = 0;
  virtual std::uint32_t GetAdapterModeCount(std::uint32_t adapter) = 0;
  virtual Result EnumAdapterModes(std::uint32_t adapter, std::uint32_t mode,
                                  DisplayMode* out) = 0;
  virtual Result GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode* mode) = 0;
  virtual Result CheckDeviceType(std::uint32_t adapter, DeviceType type, Format displayFormat,
                                 Format backBufferFormat, bool windowed) = 0;
  virtual Result CheckDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat,
                                   std::uint32_t usage, ResourceType resourceType,
                                   Format checkFormat) = 0;
  virtual Result CheckDeviceMultiSampleType(std::uint32_t adapter, DeviceType type,
                                            Format surfaceFormat, bool windowed,
                                            MultiSampleType multiSampleType) = 0;
  virtual Result CheckDepthStencilMatch(std::uint32_t adapter, DeviceType type,
                                        Format adapterFormat, Format renderTargetFormat,
                                        Format depthStencilFormat) = 0;
  // A device type not offered: kNotAvailable and zeroed caps. The hardware kind is always
  // offered; the reference kind only when the OpenGL driver is Mesa's software rasteriser,
  // on which both kinds then run the same way.
  virtual Result GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps* caps) = 0;
  // One device at a time, on focusWindow (or settings->deviceWindow when set).
  virtual Result CreateDevice(std::uint32_t adapter, DeviceType type, os::Window* focusWindow,
                              std::uint32_t behaviorFlags, PresentSettings* settings,
                              Device** device) = 0;
};

// The OpenGL system, or null when no OpenGL 2.1 context can be had. The first one learns the
// driver from a context on a hidden window; the main window made next is that window, and
// the first device on it keeps that context, so start-up opens one window and one context.
System* OpenSystem();

// For tests and benchmarks: a windowed hardware device on a hidden window of its own (the
// probe's while no main window took it), with a width x height X8R8G8B8 back buffer and
// D24S8 depth/stencil.
Result CreateOffscreenDevice(std::uint32_t width, std::uint32_t height, Device** device);

// ---- Switches for tests and benchmarks ----------------------------------------------------

// Present waits for the vertical blank unless this is turned off (process-wide). Where the
// driver refuses or ignores the swap interval, the device waits itself so that presents come
// no faster than the display's refresh rate (60 Hz when unknown); off, nothing waits.
void SetVsyncEnabled(bool enabled);
// Lowers the maximum texture size the caps report and CreateTexture accepts; 0 = the
// driver's own.
void SetMaxTextureSizeLimit(std::uint32_t size);

}  // namespace gfx
