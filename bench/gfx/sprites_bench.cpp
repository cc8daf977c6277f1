// Cost of screen quads through the device: 2000 textured quads a frame with a texture
// change every tenth quad, against a plain clear-and-present frame on the same device and
// against plain batched OpenGL drawing the same quads (one vertex buffer, one draw per
// texture run). Run with SDL_VIDEODRIVER=offscreen for a headless measurement.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../gl_reference.h"
#include "platform/gfx/gfx.h"

namespace {

using ScreenVertex = glref::Vertex;
// Position with rhw, packed colour and one texture coordinate pair take 16 + 4 + 8 bytes, the
// 28-byte layout of glref::Vertex, so the same vertex array serves both sides.
constexpr std::uint32_t kFvf = gfx::FvfXyzRhw | gfx::FvfDiffuse | gfx::FvfTex1;
// 2000 quads in runs of ten make 200 texture runs a frame, 25 for each of the eight textures. The
// 8000 vertices have to stay within the 16-bit indices of glref::QuadIndices.
constexpr int kQuads = 2000, kRun = 10, kTextures = 8, kWarmFrames = 5;

// Every frame differs from the one before in the clear's lowest bit, as frames in flight
// do: an unchanged frame would not be drawn at all.
std::uint32_t ClearColour(int frame) { return 0xFF203040u ^ static_cast<std::uint32_t>(frame & 1); }

// Alpha is fixed at 255 and the sum cannot carry into it: the largest, 7 * 0x1F2F3F + 1023, is
// 14,307,000, below 2^24.
std::uint32_t Texel(int t, int i) {
  return 0xFF000000u | static_cast<std::uint32_t>(t * 0x1F2F3F + i);
}

std::vector<ScreenVertex> QuadVertices() {
  std::vector<ScreenVertex> v(kQuads * 4);
  for (int q = 0; q < kQuads; ++q) {
    // Steps of 37 and 53 scatter the quads and the moduli bound them: quad 21 gets x = 777 % 760 -
    // 0.5 = 16.5 and y = 1113 % 560 - 0.5 = 552.5. No right edge passes 790.5 and no bottom edge
    // 590.5, inside the 800x600 target.
    float x = static_cast<float>((q * 37) % 760) - 0.5f, y = static_cast<float>((q * 53) % 560) - 0.5f;
    // Strip order: top left, top right, bottom left, bottom right. The reference's index list
    // relies on it too. White vertex colour leaves a texel unchanged when the two are multiplied.
    v[q * 4 + 0] = {x, y, 0, 1, 0xFFFFFFFFu, 0, 0};
    v[q * 4 + 1] = {x + 32, y, 0, 1, 0xFFFFFFFFu, 1, 0};
    v[q * 4 + 2] = {x, y + 32, 0, 1, 0xFFFFFFFFu, 0, 1};
    v[q * 4 + 3] = {x + 32, y + 32, 0, 1, 0xFFFFFFFFu, 1, 1};
  }
  return v;
}

struct Rig {
  gfx::Device* dev = nullptr;
  gfx::VertexBuffer* quads = nullptr;
  std::vector<gfx::Texture*> textures;
  std::uint32_t block = 0, saved = 0;
  int frame = 0;

  bool Open() {
    gfx::SetVsyncEnabled(false);
    if (gfx::CreateOffscreenDevice(800, 600, &dev) < 0) return false;
    for (int t = 0; t < kTextures; ++t) {
      gfx::Texture* tex = nullptr;
      if (dev->CreateTexture(32, 32, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &tex) < 0)
        return false;
      gfx::LockedRect r;
      tex->LockRect(0, &r, nullptr, 0);
      for (int i = 0; i < 32 * 32; ++i)
        static_cast<std::uint32_t*>(r.bits)[i] = Texel(t, i);
      tex->UnlockRect(0);
      textures.push_back(tex);
    }
    if (dev->CreateVertexBuffer(kQuads * 4 * sizeof(ScreenVertex), gfx::UsageWriteOnly, kFvf,
                                gfx::Pool::Managed, &quads) < 0)
      return false;
    ScreenVertex* v = nullptr;
    quads->Lock(0, 0, &v, 0);
    const std::vector<ScreenVertex> made = QuadVertices();
    std::copy(made.begin(), made.end(), v);
    quads->Unlock();
    // The overlay's drawing block: blending, alpha test at 8, no depth, point filtering.
    for (std::uint32_t* token : {&saved, &block}) {
      // Both tokens record the same list of states, so a capture into saved covers what applying
      // block overwrites. The values recorded here for saved are replaced by the first capture.
      dev->BeginStateBlock();
      dev->SetTexture(0, textures[0]);
      dev->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
      dev->SetRenderState(gfx::RenderState::SrcBlend, gfx::BlendSrcAlpha);
      dev->SetRenderState(gfx::RenderState::DestBlend, gfx::BlendInvSrcAlpha);
      dev->SetRenderState(gfx::RenderState::AlphaTestEnable, 1);
      dev->SetRenderState(gfx::RenderState::AlphaRef, 8);
      dev->SetRenderState(gfx::RenderState::AlphaFunc, gfx::CmpGreaterEqual);
      dev->SetRenderState(gfx::RenderState::ZEnable, gfx::ZbFalse);
      dev->SetTextureStageState(0, gfx::StageState::ColorOp, gfx::TopModulate);
      dev->SetTextureStageState(0, gfx::StageState::ColorArg2, gfx::TaDiffuse);
      dev->SetTextureStageState(0, gfx::StageState::AlphaOp, gfx::TopModulate);
      dev->SetTextureStageState(0, gfx::StageState::AlphaArg2, gfx::TaDiffuse);
      dev->SetTextureStageState(1, gfx::StageState::ColorOp, gfx::TopDisable);
      dev->EndStateBlock(token);
    }
    // Warm-up always takes the path without blocks, and callers reset the counters after Open, so
    // these frames enter no result.
    for (int f = 0; f < kWarmFrames; ++f) Frame(false);
    return true;
  }

  // Each quad a draw of its own, the texture changing every tenth quad. With blocks, every
  // quad also captures and applies a state block before and after, as a sprite does.
  void Frame(bool blocks) {
    gfx::Device* d = dev;
    d->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, ClearColour(frame++), 1, 0);
    d->BeginScene();
    if (!blocks) d->ApplyStateBlock(block);
    d->SetVertexShader(kFvf);
    d->SetStreamSource(0, quads, sizeof(ScreenVertex));
    for (int q = 0; q < kQuads; ++q) {
      if (blocks) {
        d->CaptureStateBlock(saved);
        d->ApplyStateBlock(block);
      }
      d->SetTexture(0, textures[static_cast<std::size_t>(q / kRun) % textures.size()]);
      d->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, static_cast<std::uint32_t>(q * 4), 2);
      if (blocks) d->ApplyStateBlock(saved);
    }
    d->EndScene();
    d->Present();
  }
  ~Rig() {
    if (!dev) return;
    if (block) dev->DeleteStateBlock(block);
    if (saved) dev->DeleteStateBlock(saved);
    dev->SetTexture(0, nullptr);
    dev->SetStreamSource(0, nullptr, 0);
    for (auto* t : textures) t->Release();
    if (quads) quads->Release();
    dev->Release();
  }
};

void Report(benchmark::State& state, Rig& rig) {
  gfx::Counters c = rig.dev->GetCounters();
  const double frames = static_cast<double>(c.presents);
  // Presents since ResetCounters stand for the frame count. As a rate, the counter is divided by
  // the benchmark's elapsed time, which is wall time under UseRealTime.
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["draws/frame"] = frames > 0 ? static_cast<double>(c.drawCalls) / frames : 0;
  state.counters["binds/frame"] = frames > 0 ? static_cast<double>(c.textureBinds) / frames : 0;
  state.counters["changes/frame"] = frames > 0 ? static_cast<double>(c.stateChanges) / frames : 0;
}

void BM_ClearAndPresent(benchmark::State& state) {
  Rig rig;
  if (!rig.Open()) {
    state.SkipWithError("no device");
    return;
  }
  rig.dev->ResetCounters();
  for (auto _ : state) {
    rig.dev->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, ClearColour(rig.frame++), 1,
                   0);
    rig.dev->BeginScene();
    rig.dev->EndScene();
    rig.dev->Present();
  }
  Report(state, rig);
}
BENCHMARK(BM_ClearAndPresent)->Unit(benchmark::kMillisecond)->UseRealTime();

void Quads(benchmark::State& state, bool blocks) {
  Rig rig;
  if (!rig.Open()) {
    state.SkipWithError("no device");
    return;
  }
  rig.dev->ResetCounters();
  for (auto _ : state) rig.Frame(blocks);
  Report(state, rig);
}

// The same quads, textures and states in plain OpenGL: the vertices in one buffer, each
// texture run of ten quads one indexed draw.
struct Reference {
  glref::Frame gl;
  std::vector<GLuint> textures;
  int frame = 0;

  bool Open() {
    if (!gl.Open(800, 600)) return false;
    std::vector<std::uint32_t> texels(32 * 32);
    for (int t = 0; t < kTextures; ++t) {
      for (int i = 0; i < 32 * 32; ++i) texels[static_cast<std::size_t>(i)] = Texel(t, i);
      textures.push_back(gl.Texture(32, 32, texels.data()));
    }
    const std::vector<ScreenVertex> v = QuadVertices();
    const std::vector<std::uint16_t> idx = glref::QuadIndices(kQuads);
    const GLuint vb = gl.Buffer(GL_ARRAY_BUFFER, v.size() * sizeof v[0], v.data(), GL_STATIC_DRAW);
    // Buffer leaves the index buffer bound, and UseVertices sets the array pointers once; both
    // stay in the context, so Frame need not repeat them.
    gl.Buffer(GL_ELEMENT_ARRAY_BUFFER, idx.size() * 2, idx.data(), GL_STATIC_DRAW);
    glref::Frame::UseVertices(vb);
    for (int f = 0; f < kWarmFrames; ++f) Frame();
    return true;
  }

  void Frame() {
    gl.Begin(ClearColour(frame++));
    for (int run = 0; run < kQuads / kRun; ++run) {
      glBindTexture(GL_TEXTURE_2D, textures[static_cast<std::size_t>(run) % textures.size()]);
      glDrawElements(GL_TRIANGLES, kRun * 6, GL_UNSIGNED_SHORT,
                     reinterpret_cast<const void*>(static_cast<std::uintptr_t>(run) * kRun * 12));
    }
    gl.Present();
  }
};

void BM_Quads2000(benchmark::State& state) { Quads(state, false); }
void BM_Quads2000WithStateBlocks(benchmark::State& state) { Quads(state, true); }
BENCHMARK(BM_Quads2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Quads2000WithStateBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Quads2000Reference(benchmark::State& state) {
  Reference ref;
  if (!ref.Open()) {
    state.SkipWithError("no GL context");
    return;
  }
  // No Report here, since its counters come from the gfx device; the time column is the result.
  for (auto _ : state) ref.Frame();
}
BENCHMARK(BM_Quads2000Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames of the device and of the reference in turn: both times and their ratio.
void BM_Quads2000VsReference(benchmark::State& state) {
  Rig rig;
  Reference ref;
  if (!rig.Open() || !ref.Open()) {
    state.SkipWithError("no device or no GL context");
    return;
  }
  // The device side runs without state blocks to match the reference. One iteration is 16 frames
  // of each side, so the time column covers 32 frames and the counters give the time a frame.
  glref::Pair(state, [&] { rig.Frame(false); }, [&] { ref.Frame(); });
}
BENCHMARK(BM_Quads2000VsReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
