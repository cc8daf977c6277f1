// Bitmap fonts: atlas loading, the glyph grid, the advance tables and immediate drawing.
#include "overlay/bitmap_font.h"

#include <cstring>

#include "app/util.h"
#include "overlay/font_advances.h"
#include "overlay/sprite.h"
#include "platform/gfxx/texture.h"

namespace {

// Loads a glyph atlas, maps character codes to its cells and draws text as screen quads, moving
// the pen by advance tables built at compile time. Load comes first, since it sets the device and
// atlas that OnDeviceRestored uses to create the vertex buffer and state blocks; until that buffer
// exists DrawString draws nothing. OnDeviceLost gives up the buffer and blocks but keeps atlas and
// device, so a restore can follow. After OnDeviceDestroyed a new Load is needed.
constexpr auto BuildTables() {
  // The struct is there because a function cannot return a plain array.
  struct Tables {
    std::int32_t t[3][255];
  } out{};
  // Codes outside 32..168 keep the zero they were initialised with, so code 200 is drawn but does
  // not move the pen.
  for (int c = 32; c <= 168; ++c) {
    out.t[0][c] = LargeAdvances[c - 32];
    out.t[1][c] = MediumAdvances[c - 32];
    out.t[2][c] = SmallAdvances[c - 32];
  }
  return out;
}
constexpr auto Built = BuildTables();

constexpr std::uint32_t FontBufferBytes = TextVertexCount * ScreenVertexStride;

}  // namespace

const std::int32_t (&GlyphAdvanceTables)[3][255] = Built.t;

std::int32_t GetGlyphAdvance(std::int32_t fontType, std::uint8_t c) {
  // The tables end at code 254, so 255 would index past them.
  if (c == 255) return 0;
  const int table = (fontType == FontMedium || fontType == FontSmall) ? fontType : FontLarge;
  return GlyphAdvanceTables[table][c];
}

BitmapFont::BitmapFont()
    : fileName{}, device(nullptr), atlas(nullptr), vertexBuffer(nullptr), capsRef(nullptr),
      atlasWidth(1024), atlasHeight(256), scale(1.0f), glyphs{}, fontType(FontLarge),
      savedBlock(0), drawBlock(0), textColour(0xFFFFFF00u), shadowColour(0xFF191900u),
      shadowOffsetX(2.0f), shadowOffsetY(2.0f), drawFlags(0) {}

// The order matters: OnDeviceLost still needs the device pointer that OnDeviceDestroyed clears.
BitmapFont::~BitmapFont() {
  OnDeviceLost();
  OnDeviceDestroyed();
}

os::Result BitmapFont::Load(gfx::Device* dev, const gfx::Caps* caps, const char* atlasFile,
                            std::int32_t type) {
  device = dev;
  capsRef = caps;
  std::strncpy(fileName, atlasFile != nullptr ? atlasFile : "", FontFileNameSize - 1);
  // strncpy writes no closing zero when the name fills the space.
  fileName[FontFileNameSize - 1] = '\0';
  fontType = static_cast<FontType>(type);
  scale = 1.0f;
  const bool narrow = (type == FontMedium || type == FontSmall);
  atlasWidth = narrow ? 512 : 1024;
  atlasHeight = 256;
  const float cellW = narrow ? 24.0f : 32.0f;
  const float cellH = narrow ? 16.0f : 24.0f;
  // Texture coordinates are fractions of the nominal size, even when the atlas is narrowed below.
  // With a 512 texel limit a large cell stays 32/1024 wide in u, and DrawString multiplies that by
  // 512 to get 16 pixels.
  const float nominalW = static_cast<float>(atlasWidth);
  const float nominalH = 256.0f;
  if (dev == nullptr) return gfx::kFail;

  gfx::Caps actual;
  if (dev->GetDeviceCaps(&actual) == gfx::kOk &&
      actual.maxTextureWidth < static_cast<std::uint32_t>(atlasWidth)) {
    scale = static_cast<float>(actual.maxTextureWidth) / static_cast<float>(atlasWidth);
    atlasWidth = static_cast<std::int32_t>(actual.maxTextureWidth);
    // The atlas height stays 256: glyphs are drawn narrower only, as the advances keep
    // their pixel values.
    WriteDebugMessage("Font Texture too large for card");
  }

  if (atlas != nullptr) atlas->Release();
  atlas = nullptr;
  char path[MaxPath];
  ResolveMediaPath(path, fileName);
  const os::Result hr = gfxx::CreateTextureFromFile(dev, path, &atlas);
  if (hr != gfx::kOk) {
    atlas = nullptr;
    WriteDebugMessageArg("Font atlas could not be loaded:", fileName);
    return hr;
  }
  // The grid is counted from code 0, not 32. In the large font 'A' (65) is column 5, row 3, so u0
  // is 5 * 32 / 1024 = 0.15625 and v0 is 3 * 24 / 256 = 0.28125.
  for (int c = 32; c <= 254; ++c) {
    GlyphRect& g = glyphs[c - 32];
    g.u0 = static_cast<float>(c % GlyphGridColumns) * cellW / nominalW;
    g.v0 = static_cast<float>(c / GlyphGridColumns) * cellH / nominalH;
    g.u1 = g.u0 + cellW / nominalW;
    g.v1 = g.v0 + cellH / nominalH;
  }
  return gfx::kOk;
}

os::Result BitmapFont::OnDeviceRestored() {
  if (device == nullptr) return gfx::kFail;
  // Drops the objects of an earlier restore first, so that calling this twice does not leak them.
  if (vertexBuffer != nullptr) OnDeviceLost();
  return CreateOverlayDeviceObjects(device, atlas, FontBufferBytes, &vertexBuffer, &savedBlock,
                                    &drawBlock);
}

os::Result BitmapFont::OnDeviceLost() {
  ReleaseOverlayDeviceObjects(device, &vertexBuffer, &savedBlock, &drawBlock);
  return gfx::kOk;
}

os::Result BitmapFont::OnDeviceDestroyed() {
  if (atlas != nullptr) atlas->Release();
  atlas = nullptr;
  device = nullptr;
  return gfx::kOk;
}

os::Result BitmapFont::DrawString(float x, float y, std::uint32_t colour, const char* text,
                                  std::uint32_t flags) {
  if (device == nullptr) return gfx::kFail;
  if (vertexBuffer == nullptr || text == nullptr) return gfx::kOk;
  // The caller's state has to be captured before drawBlock overwrites it; it is put back at the
  // end.
  device->CaptureStateBlock(savedBlock);
  device->ApplyStateBlock(drawBlock);
  device->SetVertexShader(ScreenVertexFvf);
  device->SetStreamSource(0, vertexBuffer, ScreenVertexStride);
  if (flags & FontFlagLinear) {
    device->SetTextureStageState(0, gfx::StageState::MinFilter, gfx::TexfLinear);
    device->SetTextureStageState(0, gfx::StageState::MagFilter, gfx::TexfLinear);
  }
  const float lineStart = x;
  GlyphBatch<ScreenVertex> batch(device, vertexBuffer, TextVertexCount);
  // Read as unsigned, because codes above 127 could be negative as plain char and would then fail
  // the c < 32 test.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    const unsigned char c = *p;
    if (c == '\n') {
      x = lineStart;
      y += LineHeight();
      continue;
    }
    // Other control characters, tab and carriage return included, take no space. Code 255 has no
    // cell rectangle.
    if (c < 32 || c == 255) continue;
    const GlyphRect& g = Glyph(c);
    const float w = (g.u1 - g.u0) * static_cast<float>(atlasWidth);
    const float h = (g.v1 - g.v0) * static_cast<float>(atlasHeight);
    ScreenVertex* v = batch.Next();
    // Leaves the loop but not the function, so the batch is still finished and the saved state
    // restored.
    if (v == nullptr) break;
    WriteScreenQuad(v, x, y, OverlayDepth, w, h, g.u0, g.v0, g.u1, g.v1, colour);
    // The step comes from the table, not from w, so neighbouring cells may overlap.
    x += static_cast<float>(GetGlyphAdvance(fontType, c));
  }
  batch.Finish();
  device->ApplyStateBlock(savedBlock);
  return gfx::kOk;
}

os::Result BitmapFont::DrawStringDefault(float x, float y, const char* text) {
  return DrawString(x, y, textColour, text, drawFlags);
}

os::Result BitmapFont::DrawStringShadowed(float x, float y, const char* text) {
  // Drawn first so that the text lies on top of it; its result is not reported.
  DrawString(x + shadowOffsetX, y + shadowOffsetY, shadowColour, text, drawFlags);
  return DrawString(x, y, textColour, text, drawFlags);
}
