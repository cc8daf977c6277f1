// Per-frame cost of the sprite pass with the game screen's load: 500 star sprites and 40
// pictures from the media pool, and 4 labels bound and laid out again every frame, against
// a clear-and-present frame on the same device and against plain batched OpenGL drawing the
// same quads (the pictures in one buffer, the labels rewritten into a second each frame,
// one draw per texture run). Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../gl_reference.h"
#include "app/game_app.h"
#include "media/mesh_object.h"
#include "overlay/bitmap_font.h"
#include "overlay/slots.h"
#include "overlay/sprite.h"
#include "platform/gfx/gfx.h"

namespace {

// Two renderers are fed from the same small set of position, colour and label functions, so both
// draw identical quads and their times can be compared. Rig drives the program's own path through
// the global Application and the device, while Reference redraws the scene with direct GL calls in
// a context of its own. Reference reads glyph rectangles from a font that Rig has loaded, so Rig
// must be opened first and outlive it. Both draw a few warm-up frames in Open, before a benchmark
// loop starts timing.
constexpr int kStars = 500, kPictures = 40, kLabels = 4, kPictureTextures = 8;
constexpr int kWarmFrames = 5;

// The product can carry into the top byte (t = 8 gives 0x121B240), but the OR forces alpha to
// 0xFF, so the result stays opaque: 0xFF21B240. For t = 1 it is 0xFF406080.
std::uint32_t PictureColour(int t) { return 0xFF000000u | (0x203040u * (t + 1)); }
float StarX(int s) { return static_cast<float>((s * 37) % 800); }
float StarY(int s) { return static_cast<float>((s * 53) % 600); }
float PictureX(int p) { return static_cast<float>((p * 97) % 740); }
float PictureY(int p) { return static_cast<float>((p * 61) % 540); }
// Texture 0 is the star, so pictures cycle through 1 to 8. Neighbouring pictures never share a
// texture, which makes every picture a texture run of its own.
int PictureTexture(int p) { return 1 + p % kPictureTextures; }

// The frame number is part of the text, so a label differs from one frame to the next: n = 5, l =
// 2 gives "SCORE 2005". Taking the array by reference keeps sizeof at 32 rather than the size of a
// pointer.
void Label(int n, int l, char (&text)[32]) { std::snprintf(text, sizeof text, "SCORE %d", n + l * 1000); }

// Texels of the atlases: a 12 x 12 opaque block at the top left of every cell.
std::uint32_t AtlasTexel(int x, int y, int cellW, int cellH) {
  return (x % cellW < 12 && y % cellH < 12) ? 0xFFFFFFFFu : 0;
}

// A cellW above 0 selects the atlas pattern and ignores inside; cellH must then be non-zero too,
// since AtlasTexel takes a remainder by it.
void WriteTga(const std::string& name, int w, int h, std::uint32_t inside, int cellW = 0,
              int cellH = 0) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) return;
  const std::uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                                   static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8),
                                   32, 8};
  std::fwrite(header, 1, sizeof header, f);
  // Rows go out bottom first, the order a TGA has unless its header marks it top-down.
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = inside;
      if (cellW > 0) p = AtlasTexel(x, y, cellW, cellH);
      // Shifting out the low byte first gives blue, green, red, alpha on any host: 0xFF406080 is
      // written as 80 60 40 FF.
      const std::uint8_t bgra[4] = {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                    static_cast<std::uint8_t>(p >> 16),
                                    static_cast<std::uint8_t>(p >> 24)};
      std::fwrite(bgra, 1, 4, f);
    }
  std::fclose(f);
}

// Owns the device, the scratch folder and the pool entries it fills. It works through the global
// Application, so only one may be alive at a time.
struct Rig {
  gfx::Device* dev = nullptr;
  std::string folder;
  std::vector<int> poolEntries;

  bool Open() {
    // With vsync on, Present could wait for the display, and the frame time would measure the
    // refresh interval.
    gfx::SetVsyncEnabled(false);
    if (gfx::CreateOffscreenDevice(800, 600, &dev) < 0) return false;
    Application.device = dev;
    dev->GetDeviceCaps(&Application.caps);
    Application.windowed = 1;
    char pattern[] = "/tmp/quarvend_overlay_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    folder = pattern;

    WriteTga(folder + "/font1.tga", 1024, 256, 0, 32, 24);
    // Reference::Open builds the same 512 x 256 atlas with 24 x 16 cells in memory; the two must
    // be changed together.
    WriteTga(folder + "/font2.tga", 512, 256, 0, 24, 16);
    for (int i = 0; i < FontCount; ++i) {
      const std::string atlas = folder + (i == FontLarge ? "/font1.tga" : "/font2.tga");
      Application.fonts[i]->Load(dev, &Application.caps, atlas.c_str(), i);
      Application.fonts[i]->OnDeviceRestored();
    }
    // Media-pool entries: the star and the picture textures.
    for (int t = 0; t <= kPictureTextures; ++t) {
      const std::string file = folder + "/tex" + std::to_string(t) + ".tga";
      WriteTga(file, t == 0 ? 4 : 64, t == 0 ? 4 : 64, PictureColour(t));
      MeshObject* entry = Application.meshPool[t];
      // The entry is named by its full path, the same string that ShowPicture receives below
      // together with PlaceFromPool.
      std::snprintf(entry->name, sizeof entry->name, "%s", file.c_str());
      entry->materialCount = 1;
      entry->textures = new gfx::Texture*[1]{nullptr};
      if (entry->LoadTgaIntoBuffer(dev, file.c_str()) != 0) return false;
      poolEntries.push_back(t);
    }
    UseCustomColours(255, 255, 255, 0, 0, 0);
    PictureTextureWidth = 4;
    PictureTextureHeight = 4;
    const std::string star = folder + "/tex0.tga";
    for (int s = 0; s < kStars; ++s) {
      // Stars use numbers 100 to 599, pictures 700 to 739 and labels 1900 to 1903. More than 600
      // stars would run into the pictures' range.
      ShowPicture(100 + s, StarX(s), StarY(s), 4, 4, star.c_str(), MakeSourceRect(0, 0, 4, 4),
                  PlaceFromPool);
    }
    PictureTextureWidth = 64;
    PictureTextureHeight = 64;
    for (int p = 0; p < kPictures; ++p) {
      const std::string file = folder + "/tex" + std::to_string(PictureTexture(p)) + ".tga";
      ShowPicture(700 + p, PictureX(p), PictureY(p), 64, 64, file.c_str(),
                  MakeSourceRect(0, 0, 64, 64), PlaceFromPool);
    }
    for (int f = 0; f < kWarmFrames; ++f) Frame(f);
    return true;
  }

  // Only the labels are submitted again here; stars and pictures were shown once in Open.
  void Frame(int n) {
    dev->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, 0xFF000000u, 1, 0);
    dev->BeginScene();
    char text[32];
    for (int l = 0; l < kLabels; ++l) {
      Label(n, l, text);
      ShowLabel(1900 + l, 10, 10.0f + 30 * l, FontMedium, text, 0);
    }
    // Cleared every frame, so after a run objectsDrawn holds the last frame's count, and the
    // benchmark can report it without dividing.
    Application.objectsDrawn = 0;
    Application.polygonsDrawn = 0;
    Application.DrawScreenSprites();
    dev->EndScene();
    dev->Present();
  }

  // Everything made on the device is let go before the device itself. The early return leaves no
  // folder behind, because Open creates the folder only after the device.
  ~Rig() {
    if (dev == nullptr) return;
    Application.ReleaseAllSprites();
    for (BitmapFont* f : Application.fonts) {
      f->OnDeviceLost();
      f->OnDeviceDestroyed();
    }
    for (int t : poolEntries) {
      Application.meshPool[t]->Destroy();
      // The pool outlives this object, so the name must not keep pointing at a file in the folder
      // removed below.
      std::snprintf(Application.meshPool[t]->name, MeshNameSize, "%s", EmptyMeshName);
    }
    Application.device = nullptr;
    dev->SetTexture(0, nullptr);
    dev->Release();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

// The same frame in plain OpenGL: stars and pictures in one static buffer, the labels laid
// out with the medium font's glyphs and advances into a dynamic buffer each frame.
struct Reference {
  // Owns the textures and buffers behind the plain GLuint names below and deletes them in its
  // destructor, so Reference needs none.
  glref::Frame gl;
  GLuint star = 0, atlas = 0;
  std::vector<GLuint> pictures;
  GLuint fixedQuads = 0, labels = 0;
  std::vector<glref::Vertex> text;
  const BitmapFont* font = nullptr;

  // Appends two triangles that share the top-left to bottom-right edge. The draw calls count on
  // exactly six vertices a quad.
  static void Quad(std::vector<glref::Vertex>* out, float x, float y, float w, float h,
                   float u0, float v0, float u1, float v1, std::uint32_t colour) {
    // All edges move by half a pixel, so x = 10 and w = 4 span 9.5 to 13.5; the size is unchanged.
    const float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
    for (const auto& c : {std::array<float, 4>{l, b, u0, v1}, {l, t, u0, v0}, {r, b, u1, v1},
                          {r, t, u1, v0}, {r, b, u1, v1}, {l, t, u0, v0}})
      out->push_back({c[0], c[1], OverlayDepth, 1.0f, colour, c[2], c[3]});
  }

  bool Open(const BitmapFont* medium) {
    font = medium;
    if (!gl.Open(800, 600)) return false;
    std::vector<std::uint32_t> texels(64 * 64);
    for (int t = 0; t <= kPictureTextures; ++t) {
      const int size = t == 0 ? 4 : 64;
      std::fill(texels.begin(), texels.end(), PictureColour(t));
      const GLuint made = gl.Texture(size, size, texels.data());
      if (t == 0)
        star = made;
      else
        pictures.push_back(made);
    }
    std::vector<std::uint32_t> cells(512 * 256);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 512; ++x) cells[static_cast<std::size_t>(y) * 512 + x] = AtlasTexel(x, y, 24, 16);
    atlas = gl.Texture(512, 256, cells.data());
    std::vector<glref::Vertex> fixed;
    // Stars come first and pictures follow in order, so picture p starts at vertex (500 + p) * 6.
    // Frame depends on this layout.
    for (int s = 0; s < kStars; ++s) Quad(&fixed, StarX(s), StarY(s), 4, 4, 0, 0, 1, 1, 0xFFFFFFFFu);
    for (int p = 0; p < kPictures; ++p)
      Quad(&fixed, PictureX(p), PictureY(p), 64, 64, 0, 0, 1, 1, 0xFFFFFFFFu);
    fixedQuads =
        gl.Buffer(GL_ARRAY_BUFFER, fixed.size() * sizeof fixed[0], fixed.data(), GL_STATIC_DRAW);
    // Room for 7200 vertices, or 1200 glyphs. Four labels of at most 31 characters need 744; an
    // upload larger than the buffer would be a GL error and change nothing.
    labels = gl.Buffer(GL_ARRAY_BUFFER, 4 * 300 * 6 * sizeof(glref::Vertex), nullptr,
                       GL_DYNAMIC_DRAW);
    text.reserve(4 * 300 * 6);
    for (int f = 0; f < kWarmFrames; ++f) Frame(f);
    return true;
  }

  void Frame(int n) {
    text.clear();
    char label[32];
    for (int l = 0; l < kLabels; ++l) {
      Label(n, l, label);
      float x = 10, y = 10.0f + 30 * l;
      for (const unsigned char* p = reinterpret_cast<const unsigned char*>(label); *p; ++p) {
        const GlyphRect& g = font->Glyph(*p);
        // Glyph rectangles are fractions of the atlas, so multiplying by its size draws one texel
        // per pixel: a span of 12/512 becomes 12 pixels wide.
        Quad(&text, x, y, (g.u1 - g.u0) * static_cast<float>(font->atlasWidth),
             (g.v1 - g.v0) * static_cast<float>(font->atlasHeight), g.u0, g.v0, g.u1, g.v1,
             0xFFFFFFFFu);
        x += static_cast<float>(GetGlyphAdvance(FontMedium, *p));
      }
    }
    // Begin makes this context current and so must precede the other GL calls; in the paired run
    // the device's context was the last one used.
    gl.Begin(0xFF000000u);
    glBindBuffer(GL_ARRAY_BUFFER, labels);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(text.size() * sizeof text[0]),
                    text.data());
    glref::Frame::UseVertices(fixedQuads);
    glBindTexture(GL_TEXTURE_2D, star);
    glDrawArrays(GL_TRIANGLES, 0, kStars * 6);
    for (int p = 0; p < kPictures; ++p) {
      glBindTexture(GL_TEXTURE_2D, pictures[static_cast<std::size_t>(PictureTexture(p) - 1)]);
      // Picture 1 starts at vertex 3006. One draw per picture is needed because the texture
      // changes each time.
      glDrawArrays(GL_TRIANGLES, (kStars + p) * 6, 6);
    }
    glref::Frame::UseVertices(labels);
    glBindTexture(GL_TEXTURE_2D, atlas);
    // All labels share the atlas and go in one draw. Frame 0 has 7 + 3 * 10 characters, spaces
    // included, hence 222 vertices.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(text.size()));
    gl.Present();
  }
};

// Frames are the presents counted since ResetCounters, which callers run after Open so that the
// warm-up frames are left out. With no presents the averages are 0 instead of a division by zero.
void Report(benchmark::State& state, gfx::Device* dev) {
  const gfx::Counters c = dev->GetCounters();
  const double frames = static_cast<double>(c.presents);
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["draws/frame"] = frames > 0 ? static_cast<double>(c.drawCalls) / frames : 0;
  state.counters["binds/frame"] = frames > 0 ? static_cast<double>(c.textureBinds) / frames : 0;
}

// The baseline for the sprite pass: the same loaded Rig, but without labels or DrawScreenSprites.
void BM_ClearAndPresent(benchmark::State& state) {
  Rig rig;
  if (!rig.Open()) {
    state.SkipWithError("no device");
    return;
  }
  rig.dev->ResetCounters();
  // The clear's lowest bit changes every frame: an unchanged frame would not be drawn at all.
  std::uint32_t n = 0;
  for (auto _ : state) {
    rig.dev->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, 0xFF000000u | (n++ & 1), 1,
                   0);
    rig.dev->BeginScene();
    rig.dev->EndScene();
    rig.dev->Present();
  }
  Report(state, rig.dev);
}
BENCHMARK(BM_ClearAndPresent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GameScreenSpritePass(benchmark::State& state) {
  Rig rig;
  if (!rig.Open()) {
    state.SkipWithError("no device");
    return;
  }
  rig.dev->ResetCounters();
  int n = 0;
  for (auto _ : state) rig.Frame(n++);
  Report(state, rig.dev);
  state.counters["sprites/frame"] = Application.objectsDrawn;
}
BENCHMARK(BM_GameScreenSpritePass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GameScreenSpritePassReference(benchmark::State& state) {
  Rig rig;  // the medium font's glyphs
  Reference ref;
  // The short circuit matters: ref.Open draws warm-up frames with the medium font's glyphs, which
  // exist only once rig.Open has succeeded.
  if (!rig.Open() || !ref.Open(Application.fonts[FontMedium])) {
    state.SkipWithError("no device or no GL context");
    return;
  }
  int n = 0;
  for (auto _ : state) ref.Frame(n++);
}
BENCHMARK(BM_GameScreenSpritePassReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames of the device and of the reference in turn: both times and their ratio.
void BM_GameScreenSpritePassVsReference(benchmark::State& state) {
  Rig rig;
  Reference ref;
  if (!rig.Open() || !ref.Open(Application.fonts[FontMedium])) {
    state.SkipWithError("no device or no GL context");
    return;
  }
  int n = 0, m = 0;
  // One iteration is 16 frames of each side, so the benchmark's own time covers 32 frames; the
  // per-frame figures are in Pair's counters. Separate frame numbers give both sides the same
  // label texts in each round.
  glref::Pair(state, [&] { rig.Frame(n++); }, [&] { ref.Frame(m++); });
}
BENCHMARK(BM_GameScreenSpritePassVsReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
