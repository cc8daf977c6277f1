// Cost of screen quads through the device: 2000 textured quads a frame with a texture
// change every tenth quad, against a plain clear-and-present frame on the same device.
// Run with SDL_VIDEODRIVER=offscreen for a headless measurement.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gfx/gfx.h"

namespace {

struct ScreenVertex {
  float x, y, z, rhw;
  std::uint32_t color;
  float u, v;
};
constexpr std::uint32_t kFvf = gfx::FvfXyzRhw | gfx::FvfDiffuse | gfx::FvfTex1;
constexpr int kQuads = 2000;

struct Rig {
  gfx::Device* dev = nullptr;
  gfx::VertexBuffer* quads = nullptr;
  std::vector<gfx::Texture*> textures;
  std::uint32_t block = 0, saved = 0;

  bool Open() {
    gfx::SetVsyncEnabled(false);
    if (gfx::CreateOffscreenDevice(800, 600, &dev) < 0) return false;
    for (int t = 0; t < 8; ++t) {
      gfx::Texture* tex = nullptr;
      if (dev->CreateTexture(32, 32, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &tex) < 0)
        return false;
      gfx::LockedRect r;
      tex->LockRect(0, &r, nullptr, 0);
      for (int i = 0; i < 32 * 32; ++i)
        static_cast<std::uint32_t*>(r.bits)[i] = 0xFF000000u | static_cast<std::uint32_t>(t * 0x1F2F3F + i);
      tex->UnlockRect(0);
      textures.push_back(tex);
    }
    if (dev->CreateVertexBuffer(kQuads * 4 * sizeof(ScreenVertex), gfx::UsageWriteOnly, kFvf,
                                gfx::Pool::Managed, &quads) < 0)
      return false;
    ScreenVertex* v = nullptr;
    quads->Lock(0, 0, &v, 0);
    for (int q = 0; q < kQuads; ++q) {
      float x = static_cast<float>((q * 37) % 760) - 0.5f, y = static_cast<float>((q * 53) % 560) - 0.5f;
      v[q * 4 + 0] = {x, y, 0, 1, 0xFFFFFFFFu, 0, 0};
      v[q * 4 + 1] = {x + 32, y, 0, 1, 0xFFFFFFFFu, 1, 0};
      v[q * 4 + 2] = {x, y + 32, 0, 1, 0xFFFFFFFFu, 0, 1};
      v[q * 4 + 3] = {x + 32, y + 32, 0, 1, 0xFFFFFFFFu, 1, 1};
    }
    quads->Unlock();
    // The overlay's drawing block: blending, alpha test at 8, no depth, point filtering.
    for (std::uint32_t* token : {&saved, &block}) {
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
    return true;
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
    rig.dev->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, 0xFF203040u, 1, 0);
    rig.dev->BeginScene();
    rig.dev->EndScene();
    rig.dev->Present();
  }
  Report(state, rig);
}
BENCHMARK(BM_ClearAndPresent)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each quad a draw of its own, the texture changing every tenth quad. With blocks, every
// quad also captures and applies a state block before and after, as a sprite does.
void Quads(benchmark::State& state, bool blocks) {
  Rig rig;
  if (!rig.Open()) {
    state.SkipWithError("no device");
    return;
  }
  rig.dev->ResetCounters();
  for (auto _ : state) {
    gfx::Device* d = rig.dev;
    d->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, 0xFF203040u, 1, 0);
    d->BeginScene();
    if (!blocks) d->ApplyStateBlock(rig.block);
    d->SetVertexShader(kFvf);
    d->SetStreamSource(0, rig.quads, sizeof(ScreenVertex));
    for (int q = 0; q < kQuads; ++q) {
      if (blocks) {
        d->CaptureStateBlock(rig.saved);
        d->ApplyStateBlock(rig.block);
      }
      d->SetTexture(0, rig.textures[static_cast<std::size_t>(q / 10) % rig.textures.size()]);
      d->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, static_cast<std::uint32_t>(q * 4), 2);
      if (blocks) d->ApplyStateBlock(rig.saved);
    }
    d->EndScene();
    d->Present();
  }
  Report(state, rig);
}

void BM_Quads2000(benchmark::State& state) { Quads(state, false); }
void BM_Quads2000WithStateBlocks(benchmark::State& state) { Quads(state, true); }
BENCHMARK(BM_Quads2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Quads2000WithStateBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
