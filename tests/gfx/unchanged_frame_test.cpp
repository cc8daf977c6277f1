// A frame equal to the one shown is neither drawn nor swapped; a frame that differs in
// anything is, and gives the picture it gives drawn at once.
#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/gfx/gl_device.h"

namespace {

using namespace gfxtest;
using gfx::RenderState;
using gfx::StageState;

// What a frame of the scene is drawn with; each field is one kind of change.
struct Scene {
  std::uint32_t clear = 0xFF102030u;
  std::uint32_t factor = 0xFF00C000u;          // a render state: the texture factor
  float constant[4] = {1.0f, 0.0f, 0.5f, 1.0f};  // a shader constant: the colour it writes
  gfx::ColorValue light = {1.0f, 0.5f, 0.25f, 0.0f};
};

class UnchangedFrame : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A textured quad at (8, 8)-(40, 40) from a vertex buffer.
    ASSERT_EQ(dev->CreateVertexBuffer(4 * sizeof(ScreenVertex), gfx::UsageWriteOnly, kScreenFvf,
                                      gfx::Pool::Managed, &quad_),
              gfx::kOk);
    ScreenVertex* v = nullptr;
    ASSERT_EQ(quad_->Lock(0, 0, reinterpret_cast<void**>(&v), 0), gfx::kOk);
    v[0] = {8, 8, 0.5f, 1, 0xFFFFFFFFu, 0, 0};
    v[1] = {40, 8, 0.5f, 1, 0xFFFFFFFFu, 1, 0};
    v[2] = {8, 40, 0.5f, 1, 0xFFFFFFFFu, 0, 1};
    v[3] = {40, 40, 0.5f, 1, 0xFFFFFFFFu, 1, 1};
    quad_->Unlock();
    std::vector<std::uint32_t> texels(16);
    for (std::uint32_t i = 0; i < 16; ++i) texels[i] = 0xFF000000u | (i * 0x0F0F0F);
    texture_ = MakeTexture(4, 4, texels);
    const std::uint32_t decl[] = {gfx::DeclStream(0), gfx::DeclReg(0, gfx::DeclFloat4),
                                  gfx::DeclEnd()};
    MakeShader("vs.1.1\nmov oPos, v0\nmov oD0, c4\n", decl, &shader_);
  }
  void TearDown() override {
    if (dev) {
      dev->SetTexture(0, nullptr);
      dev->SetStreamSource(0, nullptr, 0);
      dev->SetVertexShader(gfx::FvfXyz);
      dev->DeleteVertexShader(shader_);
      if (texture_) texture_->Release();
      if (quad_) quad_->Release();
    }
    DeviceTest::TearDown();
  }

  void Draw(const Scene& s) {
    Begin(s.clear);
    dev->SetRenderState(RenderState::Lighting, 0);
    dev->SetRenderState(RenderState::CullMode, gfx::CullNone);
    dev->SetTextureStageState(0, StageState::ColorOp, gfx::TopSelectArg1);
    dev->SetTextureStageState(0, StageState::ColorArg1, gfx::TaTexture);
    dev->SetTexture(0, texture_);
    dev->SetVertexShader(kScreenFvf);
    dev->SetStreamSource(0, quad_, sizeof(ScreenVertex));
    dev->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
    dev->SetTexture(0, nullptr);
    // The texture factor's colour at (48, 8)-(80, 40).
    dev->SetRenderState(RenderState::TextureFactor, s.factor);
    dev->SetTextureStageState(0, StageState::ColorArg1, gfx::TaTFactor);
    Quad(48, 8, 80, 40, 0xFFFFFFFFu);
    // The shader's colour at the top right, in clip space.
    const float clip[4][4] = {
        {0.4f, 0.9f, 0.5f, 1}, {0.9f, 0.9f, 0.5f, 1}, {0.4f, 0.4f, 0.5f, 1}, {0.9f, 0.4f, 0.5f, 1}};
    dev->SetTextureStageState(0, StageState::ColorArg1, gfx::TaDiffuse);
    dev->SetVertexShaderConstant(4, s.constant, 1);
    dev->SetVertexShader(shader_);
    dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, clip, sizeof clip[0]);
    // A quad lit by one directional light at the bottom left, its colour the light's.
    const gfx::Matrix id = Identity();
    dev->SetTransform(gfx::TransformType::World, &id);
    dev->SetTransform(gfx::TransformType::View, &id);
    dev->SetTransform(gfx::TransformType::Projection, &id);
    dev->SetRenderState(RenderState::Lighting, 1);
    dev->SetRenderState(RenderState::Ambient, 0);
    gfx::Material white;
    white.diffuse = {1, 1, 1, 1};
    dev->SetMaterial(&white);
    gfx::Light l;
    l.type = gfx::LightDirectional;
    l.diffuse = s.light;
    l.direction = {0, 0, 1};
    dev->SetLight(0, &l);
    dev->LightEnable(0, true);
    struct V {
      float x, y, z, nx, ny, nz;
    } lit[4] = {{-0.9f, -0.4f, 0.5f, 0, 0, -1}, {-0.4f, -0.4f, 0.5f, 0, 0, -1},
                {-0.9f, -0.9f, 0.5f, 0, 0, -1}, {-0.4f, -0.9f, 0.5f, 0, 0, -1}};
    dev->SetVertexShader(gfx::FvfXyz | gfx::FvfNormal);
    dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, lit, sizeof lit[0]);
    dev->LightEnable(0, false);
    End();
  }

  void Frame(const Scene& s) {
    Draw(s);
    ASSERT_EQ(dev->Present(), gfx::kOk);
  }

  // Presents the scene until a frame is not drawn: a frame equal to the one shown is drawn
  // once, to be found so; the next waits and is left undrawn.
  void Settle(const Scene& s) {
    for (int i = 0; i < 6; ++i) {
      const std::uint64_t drawn = Count().framesDrawn;
      Frame(s);
      if (Count().framesDrawn == drawn) return;
    }
    ADD_FAILURE() << "every frame was drawn";
  }

  gfx::Counters Count() { return dev->GetCounters(); }

  gfx::VertexBuffer* quad_ = nullptr;
  gfx::Texture* texture_ = nullptr;
  std::uint32_t shader_ = 0;
  gfx::PresentSettings settings_ = [] {
    gfx::PresentSettings p;
    p.windowed = true;
    p.backBufferWidth = kWidth;
    p.backBufferHeight = kHeight;
    p.backBufferFormat = gfx::Format::X8R8G8B8;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = gfx::Format::D24S8;
    return p;
  }();
};

TEST_F(UnchangedFrame, EqualFramesAreNeitherDrawnNorSwappedAndTheBackBufferKeepsThePicture) {
  Scene s;
  Frame(s);
  const auto first = Read();
  // The first frame began from the device's defaults, the second from the first's state; the
  // third is equal to the second and is drawn once, to be found so.
  Frame(s);
  Frame(s);
  const gfx::Counters before = Count();
  EXPECT_EQ(before.framesDrawn, 3u);
  EXPECT_EQ(before.swaps, 2u);
  for (int i = 0; i < 4; ++i) Frame(s);
  const gfx::Counters after = Count();
  EXPECT_EQ(after.presents, before.presents + 4);
  EXPECT_EQ(after.framesDrawn, before.framesDrawn);
  EXPECT_EQ(after.swaps, before.swaps);
  EXPECT_EQ(after.drawCalls, before.drawCalls + 4 * 4);
  EXPECT_EQ(Read(), first);
}

TEST_F(UnchangedFrame, AFrameThatDiffersInOneThingIsDrawnAsItWouldBeAtOnce) {
  struct Case {
    const char* what;
    std::function<void(Scene&)> change;
  };
  const Case cases[] = {
      {"one vertex",
       [&](Scene&) {
         ScreenVertex* v = nullptr;
         ASSERT_EQ(quad_->Lock(0, 0, reinterpret_cast<void**>(&v), 0), gfx::kOk);
         v[3].x = v[3].x == 40 ? 46 : 40;
         quad_->Unlock();
       }},
      {"one texel",
       [&](Scene&) {
         gfx::LockedRect r;
         const os::Rect one{1, 1, 2, 2};
         ASSERT_EQ(texture_->LockRect(0, &r, &one, 0), gfx::kOk);
         auto* t = static_cast<std::uint32_t*>(r.bits);
         *t = *t == 0xFFFF00FFu ? 0xFF4B4B4Bu : 0xFFFF00FFu;
         texture_->UnlockRect(0);
       }},
      {"one render state", [](Scene& s) { s.factor = 0xFF00C001u; }},
      {"one shader constant", [](Scene& s) { s.constant[1] = 0.5f; }},
      {"one light value", [](Scene& s) { s.light.g = 0.75f; }},
      {"the clear colour", [](Scene& s) { s.clear = 0xFF102031u; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    Settle(s);
    const auto shown = Read();
    const gfx::Counters before = Count();
    c.change(s);
    Frame(s);
    const gfx::Counters after = Count();
    EXPECT_EQ(after.framesDrawn, before.framesDrawn + 1);
    EXPECT_EQ(after.swaps, before.swaps + 1);
    const auto changed = Read();
    EXPECT_NE(changed, shown);
    // The same frame drawn as it comes, after one that differs from it.
    Scene other = s;
    other.clear ^= 0x00FFFFFFu;
    Frame(other);
    Frame(s);
    EXPECT_EQ(Read(), changed);
    // Objects back as they were for the next case.
    c.change(s);
  }
}

TEST_F(UnchangedFrame, VerticesWrittenAgainTheSameLeaveTheFrameUnchanged) {
  // The text pattern: a dynamic buffer locked with discard and filled every frame.
  gfx::VertexBuffer* text = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(64 * sizeof(ColorVertex), gfx::UsageDynamic | gfx::UsageWriteOnly,
                                    kColorFvf, gfx::Pool::Default, &text),
            gfx::kOk);
  auto frame = [&](float x) {
    ColorVertex* v = nullptr;
    ASSERT_EQ(text->Lock(0, 0, reinterpret_cast<void**>(&v), gfx::LockDiscard), gfx::kOk);
    v[0] = {x, 50, 0.5f, 1, 0xFFFF8000u};
    v[1] = {x + 30, 50, 0.5f, 1, 0xFFFF8000u};
    v[2] = {x, 90, 0.5f, 1, 0xFFFF8000u};
    text->Unlock();
    Begin();
    Untextured();
    dev->SetVertexShader(kColorFvf);
    dev->SetStreamSource(0, text, sizeof(ColorVertex));
    dev->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 1);
    End();
    ASSERT_EQ(dev->Present(), gfx::kOk);
  };
  for (int i = 0; i < 4; ++i) frame(10);
  const gfx::Counters before = Count();
  for (int i = 0; i < 3; ++i) frame(10);
  EXPECT_EQ(Count().framesDrawn, before.framesDrawn);
  frame(11);
  EXPECT_EQ(Count().framesDrawn, before.framesDrawn + 1);
  dev->SetStreamSource(0, nullptr, 0);
  text->Release();
}

TEST_F(UnchangedFrame, AFrameDrawnOverTheOneBeforeIsDrawnEveryTime) {
  // No clear: each frame adds to what the one before left.
  auto frame = [&] {
    ASSERT_EQ(dev->BeginScene(), gfx::kOk);
    Untextured();
    dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev->SetRenderState(RenderState::SrcBlend, gfx::BlendOne);
    dev->SetRenderState(RenderState::DestBlend, gfx::BlendOne);
    Quad(0, 0, kWidth, kHeight, 0xFF101010u);
    End();
    ASSERT_EQ(dev->Present(), gfx::kOk);
  };
  Begin();
  End();
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(Count().framesDrawn, 5u);
  EXPECT_EQ(At(Read(), 64, 64), 0x505050u);
}

TEST_F(UnchangedFrame, AReadBackInAWaitingFrameGivesWhatItDrewSoFar) {
  Scene s;
  Settle(s);
  Begin(s.clear);
  End();
  for (std::uint32_t p : Read()) ASSERT_EQ(p & 0xFFFFFF, s.clear & 0xFFFFFF);
  ASSERT_EQ(dev->Present(), gfx::kOk);
}

TEST_F(UnchangedFrame, TexturesWrittenOrReleasedInAWaitingFrameKeepWhatWasDrawnWithThem) {
  gfx::Texture* red = nullptr;
  gfx::Texture* blue = MakeTexture(1, 1, {0xFF0000FFu});
  // Red on the left, blue on the right, no texture left set.
  auto draw = [&] {
    Begin();
    dev->SetTextureStageState(0, StageState::ColorOp, gfx::TopSelectArg1);
    dev->SetTextureStageState(0, StageState::ColorArg1, gfx::TaTexture);
    dev->SetVertexShader(kScreenFvf);
    ScreenVertex a[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0}, {64, 0, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                         {0, 64, 0.5f, 1, 0xFFFFFFFFu, 0, 1}, {64, 64, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
    dev->SetTexture(0, red);
    dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, a, sizeof a[0]);
    for (auto& v : a) v.x += 64;
    dev->SetTexture(0, blue);
    dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, a, sizeof a[0]);
    dev->SetTexture(0, nullptr);
  };
  auto shown = [&] {
    draw();
    End();
    ASSERT_EQ(dev->Present(), gfx::kOk);
  };
  auto check = [&](std::uint32_t left, std::uint32_t right) {
    const auto px = Read();
    EXPECT_EQ(At(px, 32, 32), left);
    EXPECT_EQ(At(px, 96, 32), right);
  };
  // Released: the frame is drawn before the texture goes.
  red = MakeTexture(1, 1, {0xFFFF0000u});
  for (int i = 0; i < 4; ++i) shown();
  draw();
  EXPECT_EQ(red->Release(), 0u);
  Untextured();
  Quad(0, 100, 10, 110, 0xFFFFFFFFu);  // differs from here on: the frame is drawn after all
  End();
  ASSERT_EQ(dev->Present(), gfx::kOk);
  check(0xFF0000u, 0x0000FFu);
  dev->SetTextureStageState(0, StageState::ColorArg1, gfx::TaTexture);
  // Written: the draws before the lock keep the old texel; the next frame has the new one.
  red = MakeTexture(1, 1, {0xFFFF0000u});
  for (int i = 0; i < 4; ++i) shown();
  draw();
  gfx::LockedRect r;
  ASSERT_EQ(blue->LockRect(0, &r, nullptr, 0), gfx::kOk);
  *static_cast<std::uint32_t*>(r.bits) = 0xFF00FF00u;
  blue->UnlockRect(0);
  End();
  ASSERT_EQ(dev->Present(), gfx::kOk);
  check(0xFF0000u, 0x0000FFu);
  shown();
  check(0xFF0000u, 0x00FF00u);
  red->Release();
  blue->Release();
}

TEST_F(UnchangedFrame, ATextureLeftSetAndWrittenBetweenFramesShowsItsNewTexels) {
  gfx::Texture* t = MakeTexture(1, 1, {0xFFFF0000u});
  auto frame = [&] {
    Begin();
    dev->SetTextureStageState(0, StageState::ColorOp, gfx::TopSelectArg1);
    dev->SetTextureStageState(0, StageState::ColorArg1, gfx::TaTexture);
    dev->SetTexture(0, t);
    dev->SetVertexShader(kScreenFvf);
    const ScreenVertex a[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0}, {64, 0, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                               {0, 64, 0.5f, 1, 0xFFFFFFFFu, 0, 1}, {64, 64, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
    dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, a, sizeof a[0]);
    End();
    ASSERT_EQ(dev->Present(), gfx::kOk);
  };
  for (int i = 0; i < 4; ++i) frame();
  gfx::LockedRect r;
  ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), gfx::kOk);
  *static_cast<std::uint32_t*>(r.bits) = 0xFF00FF00u;
  t->UnlockRect(0);
  const gfx::Counters before = Count();
  frame();
  EXPECT_EQ(Count().swaps, before.swaps + 1);
  EXPECT_EQ(At(Read(), 32, 32), 0x00FF00u);
  dev->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(UnchangedFrame, AResetOrAWindowEventShowsTheNextFrameAgain) {
  Scene s;
  Settle(s);
  gfx::Counters before = Count();
  // Exposed: the picture goes to the window again; nothing is drawn for it.
  auto* window = static_cast<gfx::gl::GLDevice*>(dev)->window();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  e.window.windowID = SDL_GetWindowID(window);
  SDL_PushEvent(&e);
  SDL_FlushEvent(SDL_WINDOWEVENT);
  Frame(s);
  gfx::Counters after = Count();
  EXPECT_EQ(after.framesDrawn, before.framesDrawn);
  EXPECT_EQ(after.swaps, before.swaps + 1);
  Frame(s);
  EXPECT_EQ(Count().swaps, after.swaps);
  // Exposed while nothing is drawn, as a paused program repaints: the picture held goes again.
  SDL_PushEvent(&e);
  SDL_FlushEvent(SDL_WINDOWEVENT);
  ASSERT_EQ(dev->Present(), gfx::kOk);
  EXPECT_EQ(Count().swaps, after.swaps + 1);
  EXPECT_EQ(Count().framesDrawn, after.framesDrawn);

  // Reset to a new back buffer: the first frame after it is drawn, even one that leaves the
  // state as a reset does.
  ASSERT_EQ(dev->Reset(&settings_), gfx::kOk);
  auto clearOnly = [&] {
    Begin(0xFF405060u);
    End();
    ASSERT_EQ(dev->Present(), gfx::kOk);
  };
  for (int i = 0; i < 3; ++i) clearOnly();
  gfx::PresentSettings p = settings_;
  p.backBufferFormat = gfx::Format::A8R8G8B8;
  ASSERT_EQ(dev->Reset(&p), gfx::kOk);
  before = Count();
  clearOnly();
  after = Count();
  EXPECT_EQ(after.framesDrawn, before.framesDrawn + 1);
  EXPECT_EQ(after.swaps, before.swaps + 1);
  EXPECT_EQ(At(Read(), 64, 64), 0x405060u);
}

}  // namespace
