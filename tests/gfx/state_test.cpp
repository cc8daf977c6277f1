// State blocks, reset and loss, object lifetime, and bad input.
#include <cstring>
#include <string>

#include "fixture.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfxx/gfxx.h"

namespace {

using namespace gfxtest;
using gfx::RenderState;
using gfx::StageState;

using States = DeviceTest;

// The overlay's block: stage-0 texture, then render and stage states.
void RecordOverlayStates(gfx::Device* dev, gfx::Texture* tex) {
  // While a state block is being recorded these calls only go into the block, and the block takes
  // its own reference to the texture. Outside a recording the same calls would change the device
  // at once.
  dev->SetTexture(0, tex);
  dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
  dev->SetRenderState(RenderState::SrcBlend, gfx::BlendSrcAlpha);
  dev->SetRenderState(RenderState::DestBlend, gfx::BlendInvSrcAlpha);
  dev->SetRenderState(RenderState::AlphaTestEnable, 1);
  dev->SetRenderState(RenderState::AlphaRef, 8);
  dev->SetRenderState(RenderState::AlphaFunc, gfx::CmpGreaterEqual);
  dev->SetRenderState(RenderState::FillMode, gfx::FillSolid);
  dev->SetRenderState(RenderState::CullMode, gfx::CullCcw);
  dev->SetRenderState(RenderState::ZEnable, gfx::ZbFalse);
  dev->SetRenderState(RenderState::StencilEnable, 0);
  dev->SetRenderState(RenderState::Clipping, 1);
  dev->SetRenderState(RenderState::EdgeAntialias, 0);
  dev->SetRenderState(RenderState::ClipPlaneEnable, 0);
  dev->SetRenderState(RenderState::VertexBlend, gfx::VbfDisable);
  dev->SetRenderState(RenderState::IndexedVertexBlendEnable, 0);
  dev->SetRenderState(RenderState::FogEnable, 0);
  dev->SetTextureStageState(0, StageState::ColorOp, gfx::TopModulate);
  dev->SetTextureStageState(0, StageState::ColorArg1, gfx::TaTexture);
  dev->SetTextureStageState(0, StageState::ColorArg2, gfx::TaDiffuse);
  dev->SetTextureStageState(0, StageState::AlphaOp, gfx::TopModulate);
  dev->SetTextureStageState(0, StageState::AlphaArg1, gfx::TaTexture);
  dev->SetTextureStageState(0, StageState::AlphaArg2, gfx::TaDiffuse);
  dev->SetTextureStageState(0, StageState::MinFilter, gfx::TexfPoint);
  dev->SetTextureStageState(0, StageState::MagFilter, gfx::TexfPoint);
  dev->SetTextureStageState(0, StageState::MipFilter, gfx::TexfNone);
  dev->SetTextureStageState(0, StageState::TexCoordIndex, 0);
  dev->SetTextureStageState(0, StageState::TextureTransformFlags, gfx::TtffDisable);
  // Disabling stage 1 ends the chain, so stage 0 alone decides the colour whatever the caller had
  // set up in stage 1.
  dev->SetTextureStageState(1, StageState::ColorOp, gfx::TopDisable);
  dev->SetTextureStageState(1, StageState::AlphaOp, gfx::TopDisable);
}

std::uint32_t Rs(gfx::Device* dev, RenderState s) {
  // A value no caller here expects, so a getter that reports success without writing still fails
  // the comparison.
  std::uint32_t v = 0xDEADBEEFu;
  EXPECT_EQ(dev->GetRenderState(s, &v), gfx::kOk);
  return v;
}

TEST_F(States, BlocksRecordWithoutApplyingAndApplyRestoresWhatTheyRecorded) {
  gfx::Texture* tex = MakeTexture(1, 1, {0xFF00FF00u});
  // Both blocks record the same list of states. The values recorded in `saved` do not matter,
  // because the capture further down replaces them; the recording only fixes which states that
  // block covers.
  ASSERT_EQ(dev->BeginStateBlock(), gfx::kOk);
  RecordOverlayStates(dev, tex);
  std::uint32_t saved = 0, draw = 0;
  ASSERT_EQ(dev->EndStateBlock(&saved), gfx::kOk);
  ASSERT_EQ(dev->BeginStateBlock(), gfx::kOk);
  RecordOverlayStates(dev, tex);
  ASSERT_EQ(dev->EndStateBlock(&draw), gfx::kOk);
  EXPECT_NE(saved, 0u);
  EXPECT_NE(draw, 0u);
  EXPECT_NE(saved, draw);
  // Nothing was applied while recording.
  EXPECT_EQ(Rs(dev, RenderState::AlphaBlendEnable), 0u);
  EXPECT_EQ(Rs(dev, RenderState::ZEnable), static_cast<std::uint32_t>(gfx::ZbTrue));
  // Starts as a non-null dummy, so the null check below passes only if GetTexture really writes
  // null for an empty stage.
  gfx::Texture* bound = reinterpret_cast<gfx::Texture*>(1);
  ASSERT_EQ(dev->GetTexture(0, &bound), gfx::kOk);
  EXPECT_EQ(bound, nullptr);
  // The blocks keep the texture alive.
  EXPECT_EQ(tex->Release(), 2u);

  // The caller's states: captured into `saved`, replaced by `draw`, then restored.
  dev->SetRenderState(RenderState::CullMode, gfx::CullNone);
  dev->SetRenderState(RenderState::AlphaRef, 0x55);
  dev->SetTextureStageState(0, StageState::ColorArg2, gfx::TaCurrent);
  // Set after the recordings and absent from both blocks, so neither capture nor apply may touch
  // it; it must still read 0 at the end.
  dev->SetRenderState(RenderState::Lighting, 0);  // not in the blocks
  // The capture must come before `draw` is applied. It rereads the device for each state the block
  // lists, so the other way round it would save the overlay's values and restore nothing.
  ASSERT_EQ(dev->CaptureStateBlock(saved), gfx::kOk);
  ASSERT_EQ(dev->ApplyStateBlock(draw), gfx::kOk);
  EXPECT_EQ(Rs(dev, RenderState::CullMode), static_cast<std::uint32_t>(gfx::CullCcw));
  EXPECT_EQ(Rs(dev, RenderState::AlphaRef), 8u);
  ASSERT_EQ(dev->GetTexture(0, &bound), gfx::kOk);
  EXPECT_EQ(bound, tex);
  // GetTexture hands out a new reference, which has to be returned or the texture outlives the
  // test.
  bound->Release();

  Begin();
  dev->SetVertexShader(kScreenFvf);
  // The block's stage multiplies the green texel by white diffuse, giving pure green. The texel's
  // alpha of 0xFF passes the block's test of at least 8.
  ScreenVertex v[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0}, {64, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                       {0, 64, 0, 1, 0xFFFFFFFFu, 0, 1}, {64, 64, 0, 1, 0xFFFFFFFFu, 1, 1}};
  ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, v, sizeof v[0]), gfx::kOk);
  End();
  EXPECT_EQ(At(Read(), 10, 10), 0x00FF00u);

  // Brings back the captured values: the caller's CullNone and 0x55, and the defaults for the
  // states the caller had not changed.
  ASSERT_EQ(dev->ApplyStateBlock(saved), gfx::kOk);
  EXPECT_EQ(Rs(dev, RenderState::CullMode), static_cast<std::uint32_t>(gfx::CullNone));
  EXPECT_EQ(Rs(dev, RenderState::AlphaRef), 0x55u);
  EXPECT_EQ(Rs(dev, RenderState::AlphaBlendEnable), 0u);
  EXPECT_EQ(Rs(dev, RenderState::ZEnable), static_cast<std::uint32_t>(gfx::ZbTrue));
  EXPECT_EQ(Rs(dev, RenderState::Lighting), 0u);
  std::uint32_t arg = 0;
  dev->GetTextureStageState(0, StageState::ColorArg2, &arg);
  EXPECT_EQ(arg, gfx::TaCurrent);
  // An empty texture stage is captured as a value too, so applying the block unbinds the overlay's
  // texture.
  ASSERT_EQ(dev->GetTexture(0, &bound), gfx::kOk);
  EXPECT_EQ(bound, nullptr);

  // The test gave up its own reference earlier, so from here on `tex` may no longer exist and must
  // not be used.
  EXPECT_EQ(dev->DeleteStateBlock(saved), gfx::kOk);
  EXPECT_EQ(dev->DeleteStateBlock(draw), gfx::kOk);
  // A deleted token has to be refused, not quietly ignored.
  EXPECT_EQ(dev->ApplyStateBlock(draw), gfx::kInvalidCall);
}

TEST_F(States, ResetKeepsManagedTexelsRefusesLiveDefaultPoolAndRestoresDefaults) {
  gfx::Texture* tex = MakeTexture(2, 1, {0xFFFF0000u, 0xFF0000FFu});
  gfx::VertexBuffer* dyn = nullptr;
  // A live buffer in the default pool is what blocks the first reset; the managed texture above
  // does not.
  ASSERT_EQ(dev->CreateVertexBuffer(64, gfx::UsageDynamic | gfx::UsageWriteOnly, 0,
                                    gfx::Pool::Default, &dyn),
            gfx::kOk);
  // Any value other than the default will do: it lets the check after the reset see that the
  // default came back.
  dev->SetRenderState(RenderState::CullMode, gfx::CullNone);
  gfx::PresentSettings ps;
  ps.backBufferWidth = 64;
  ps.backBufferHeight = 32;
  ps.backBufferFormat = gfx::Format::X8R8G8B8;
  ps.windowed = true;
  ps.enableAutoDepthStencil = true;
  ps.autoDepthStencilFormat = gfx::Format::D16;
  // The same settings succeed two lines later, so the live buffer is the only reason for this
  // refusal.
  EXPECT_EQ(dev->Reset(&ps), gfx::kInvalidCall);
  EXPECT_EQ(dyn->Release(), 0u);
  ASSERT_EQ(dev->Reset(&ps), gfx::kOk);
  EXPECT_EQ(Rs(dev, RenderState::CullMode), static_cast<std::uint32_t>(gfx::CullCcw));
  gfx::Viewport vp;
  // The reset also makes the viewport cover the new back buffer.
  dev->GetViewport(&vp);
  EXPECT_EQ(vp.width, 64u);
  EXPECT_EQ(vp.height, 32u);
  // D16 has no stencil.
  EXPECT_EQ(dev->Clear(0, nullptr, gfx::ClearStencil, 0, 1, 0), gfx::kInvalidCall);

  // The clear is spelled out without the stencil flag, which this D16 depth buffer would refuse.
  ASSERT_EQ(dev->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer, 0, 1, 0), gfx::kOk);
  ASSERT_EQ(dev->BeginScene(), gfx::kOk);
  // The texture is bound without being filled again, so the draw shows that its texels survived
  // the reset.
  dev->SetTexture(0, tex);
  dev->SetVertexShader(kScreenFvf);
  ScreenVertex v[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0}, {64, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                       {0, 32, 0, 1, 0xFFFFFFFFu, 0, 1}, {64, 32, 0, 1, 0xFFFFFFFFu, 1, 1}};
  ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, v, sizeof v[0]), gfx::kOk);
  End();
  // Read directly, with the size returned, because the back buffer no longer has the fixture's
  // dimensions.
  std::vector<std::uint32_t> px;
  std::uint32_t w = 0, h = 0;
  ASSERT_EQ(dev->ReadBackBuffer(&px, &w, &h), gfx::kOk);
  ASSERT_EQ(w, 64u);
  ASSERT_EQ(h, 32u);
  // Row 16 of a 64-pixel-wide image. Column 10 has u = 10 / 64 = 0.16, the red texel; column 50
  // has 0.78, the blue one.
  EXPECT_EQ(px[16 * 64 + 10] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(px[16 * 64 + 50] & 0xFFFFFF, 0x0000FFu);
  gfx::LockedRect r;
  ASSERT_EQ(tex->LockRect(0, &r, nullptr, gfx::LockReadOnly), gfx::kOk);
  // Index 1 is the second texel of the first row. The full value is compared, alpha included,
  // which the screen checks mask off.
  EXPECT_EQ(static_cast<std::uint32_t*>(r.bits)[1], 0xFF0000FFu);
  tex->UnlockRect(0);
  dev->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(States, ForcedLossReportsLostThenNotResetUntilReset) {
  EXPECT_EQ(dev->TestCooperativeLevel(), gfx::kOk);
  // While the loss lasts, a reset is not yet possible; the two error codes let a caller tell
  // waiting from the moment to reset.
  dev->SimulateLoss(true);
  EXPECT_EQ(dev->TestCooperativeLevel(), gfx::kDeviceLost);
  EXPECT_EQ(dev->Present(), gfx::kDeviceLost);
  // The end of the loss does not bring the device back by itself: it stays unusable until a reset
  // succeeds.
  dev->SimulateLoss(false);
  EXPECT_EQ(dev->TestCooperativeLevel(), gfx::kDeviceNotReset);
  gfx::PresentSettings ps;
  ps.backBufferWidth = kWidth;
  ps.backBufferHeight = kHeight;
  ps.backBufferFormat = gfx::Format::X8R8G8B8;
  ps.windowed = true;
  ps.enableAutoDepthStencil = true;
  ps.autoDepthStencilFormat = gfx::Format::D24S8;
  ASSERT_EQ(dev->Reset(&ps), gfx::kOk);
  EXPECT_EQ(dev->TestCooperativeLevel(), gfx::kOk);
  EXPECT_EQ(dev->Present(), gfx::kOk);
}

TEST_F(States, ReleasingTheDeviceReportsLiveChildrenAndLeavesThemUsable) {
  gfx::Texture* tex = MakeTexture(1, 1, {0xFFFFFFFFu});
  gfx::VertexBuffer* vb = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(64, 0, 0, gfx::Pool::Managed, &vb), gfx::kOk);
  gfx::Texture* bound = MakeTexture(1, 1, {0xFFFFFFFFu});
  dev->SetTexture(1, bound);
  EXPECT_EQ(bound->Release(), 1u);  // the device's binding is all that is left
  // Counts `tex` and `vb`, which the test still holds. The bound texture is not counted, since the
  // device's binding was its last reference and goes with the device.
  EXPECT_EQ(dev->Release(), 2u);
  // The device is gone, so the fixture's pointer is cleared to keep later code from using or
  // releasing it again.
  dev = nullptr;
  void* p = nullptr;
  // A managed buffer must still lock, unlock and release when there is no device behind it.
  EXPECT_EQ(vb->Lock(0, 0, &p, 0), gfx::kOk);
  EXPECT_EQ(vb->Unlock(), gfx::kOk);
  EXPECT_EQ(vb->Release(), 0u);
  EXPECT_EQ(tex->Release(), 0u);
}

TEST_F(States, BadInputFailsWithoutHarm) {
  using R = gfx::Result;
  // 999 is past every valid number, while 11 falls in a gap between valid ones, so comparing with
  // the highest number alone would not be enough. Stage state 12 below is such a gap as well.
  EXPECT_EQ(dev->SetRenderState(static_cast<RenderState>(999), 0), gfx::kInvalidCall);
  EXPECT_EQ(dev->SetRenderState(static_cast<RenderState>(11), 0), gfx::kInvalidCall);
  // Stages run from 0 to 7, so 8 is the first one out of range.
  EXPECT_EQ(dev->SetTextureStageState(8, StageState::ColorOp, gfx::TopModulate),
            gfx::kInvalidCall);
  EXPECT_EQ(dev->SetTextureStageState(0, static_cast<StageState>(12), 0), gfx::kInvalidCall);
  gfx::Texture* t = nullptr;
  // The first value is no format at all. The other two are real formats that cannot be created as
  // textures here, so the check has to go by use and not only by whether the number is known.
  for (gfx::Format f : {static_cast<gfx::Format>(999), gfx::Format::P8, gfx::Format::D24S8})
    EXPECT_EQ(dev->CreateTexture(4, 4, 1, 0, f, gfx::Pool::Managed, &t), gfx::kInvalidCall);
  EXPECT_EQ(dev->CreateTexture(0, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t),
            gfx::kInvalidCall);
  // The limit is set through a free function and not on this device, so it has to be put back to 0
  // below or it would go on refusing textures in later tests.
  gfx::SetMaxTextureSizeLimit(64);
  EXPECT_EQ(dev->CreateTexture(128, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t),
            gfx::kInvalidCall);
  gfx::SetMaxTextureSizeLimit(0);
  // One check covers all the failed calls above: none may leave a pointer behind.
  EXPECT_EQ(t, nullptr);

  gfx::VertexBuffer* vb = nullptr;
  gfx::IndexBuffer* ib = nullptr;
  EXPECT_EQ(dev->CreateVertexBuffer(0, 0, 0, gfx::Pool::Managed, &vb), gfx::kInvalidCall);
  // Only an index format will do for an index buffer, even where the size would suit.
  EXPECT_EQ(dev->CreateIndexBuffer(8, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &ib),
            gfx::kInvalidCall);
  ASSERT_EQ(dev->CreateVertexBuffer(64, 0, 0, gfx::Pool::Managed, &vb), gfx::kOk);
  void* p = nullptr;
  // The buffer has 64 bytes and offset plus size may reach 64 but not pass it: 60 + 8 = 68 fails,
  // 32 + 32 = 64 is allowed. An offset of 64 with size 0 is still accepted, 65 is not.
  struct {
    std::uint32_t offset, size;
    R expect;
  } locks[] = {{60, 8, gfx::kInvalidCall}, {65, 0, gfx::kInvalidCall}, {0, 65, gfx::kInvalidCall},
               {64, 0, gfx::kOk}, {32, 32, gfx::kOk}};
  for (const auto& l : locks) {
    EXPECT_EQ(vb->Lock(l.offset, l.size, &p, 0), l.expect) << l.offset << "+" << l.size;
    // Only a lock that succeeded is undone. This also leaves the buffer unlocked for the next
    // case, which a lock still open would make fail.
    if (l.expect == gfx::kOk) {
      EXPECT_EQ(vb->Unlock(), gfx::kOk);
    }
  }
  // Every lock above has been closed, so there is nothing left to unlock.
  EXPECT_EQ(vb->Unlock(), gfx::kInvalidCall);
  ASSERT_EQ(vb->Lock(0, 0, &p, 0), gfx::kOk);
  // Locks do not nest. The refused call leaves the first lock open, and the single unlock below
  // closes it.
  EXPECT_EQ(vb->Lock(0, 0, &p, 0), gfx::kInvalidCall);
  vb->Unlock();

  ASSERT_EQ(dev->BeginScene(), gfx::kOk);
  dev->SetVertexShader(kColorFvf);
  EXPECT_EQ(dev->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 1), gfx::kInvalidCall)
      << "no stream set";
  // A vertex takes 20 bytes, so the buffer holds vertices 0 to 2 with 4 bytes left over. A
  // triangle from vertex 0 fits; one from vertex 1 would need vertex 3 and is refused.
  dev->SetStreamSource(0, vb, sizeof(ColorVertex));  // 64 bytes: three vertices
  EXPECT_EQ(dev->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 1), gfx::kOk);
  EXPECT_EQ(dev->DrawPrimitive(gfx::PrimitiveType::TriangleList, 1, 1), gfx::kInvalidCall);
  EXPECT_EQ(dev->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 3, 0, 1),
            gfx::kInvalidCall)
      << "no indices";
  // Six bytes hold exactly the three indices written below.
  ASSERT_EQ(dev->CreateIndexBuffer(6, 0, gfx::Format::Index16, gfx::Pool::Managed, &ib), gfx::kOk);
  std::uint16_t* idx = nullptr;
  ASSERT_EQ(ib->Lock(0, 0, &idx, 0), gfx::kOk);
  idx[0] = 0;
  idx[1] = 1;
  idx[2] = 7;  // past the buffer's vertices
  ib->Unlock();
  dev->SetIndices(ib, 0);
  // The call declares vertices 0 to 2, which do fit, so the refusal must come from the index
  // values themselves and not from the declared range.
  EXPECT_EQ(dev->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 3, 0, 1),
            gfx::kInvalidCall);
  EXPECT_EQ(dev->DrawPrimitive(static_cast<gfx::PrimitiveType>(9), 0, 1), gfx::kInvalidCall);
  // Handle 0 selects no shader or vertex format, so the next draw is refused although its stream
  // is still set.
  dev->SetVertexShader(0);
  EXPECT_EQ(dev->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 1), gfx::kInvalidCall);
  dev->EndScene();
  // The device lets go of both buffers here, so that the two releases below give up the last
  // references.
  dev->SetStreamSource(0, nullptr, 0);
  dev->SetIndices(nullptr, 0);
  vb->Release();
  ib->Release();

  const std::uint32_t decl[] = {gfx::DeclStream(0), gfx::DeclReg(0, gfx::DeclFloat3),
                                gfx::DeclEnd()};
  const std::uint32_t badDecl[] = {gfx::DeclStream(0), 0xC0000000u, gfx::DeclEnd()};
  const std::uint32_t noVersion[] = {0x12345678u, 0x0000FFFFu};
  // Starts at a nonzero value so that the check below proves that a failed creation writes 0,
  // leaving no stale handle for the caller to use.
  std::uint32_t h = 7;
  EXPECT_EQ(dev->CreateVertexShader(decl, noVersion, &h, 0), gfx::kInvalidCall);
  EXPECT_EQ(h, 0u);
  // The declaration is checked even when there is no shader code to go with it.
  EXPECT_EQ(dev->CreateVertexShader(badDecl, nullptr, &h, 0), gfx::kInvalidCall);
  EXPECT_EQ(dev->CreateVertexShader(nullptr, noVersion, &h, 0), gfx::kInvalidCall);
  // Pixel shaders get a different answer from bad arguments, so a caller can tell an unsupported
  // feature from a wrong call.
  EXPECT_EQ(dev->CreatePixelShader(noVersion, &h), gfx::kNotAvailable);
  // No creation returned this handle, so it must not become the current shader.
  EXPECT_EQ(dev->SetVertexShader(0x10001), gfx::kInvalidCall);
  EXPECT_EQ(dev->DeleteVertexShader(3), gfx::kInvalidCall);
  // Eight floats make two registers of four. Written from 95 they would fill 95 and 96, but the
  // last constant register is 95, so the whole call is refused.
  const float four[8] = {};
  EXPECT_EQ(dev->SetVertexShaderConstant(95, four, 2), gfx::kInvalidCall);

  std::uint32_t token = 0;
  // No recording was begun, so there is nothing to end.
  EXPECT_EQ(dev->EndStateBlock(&token), gfx::kInvalidCall);
  EXPECT_EQ(dev->ApplyStateBlock(999), gfx::kInvalidCall);
  // Zero is never a block's token, so a caller can use it to mean none.
  EXPECT_EQ(dev->CaptureStateBlock(0), gfx::kInvalidCall);
  EXPECT_EQ(dev->DeleteStateBlock(0), gfx::kInvalidCall);
  // The rest of the light is zeroed, so its type is the one field set to something out of range.
  gfx::Light odd{};
  odd.type = static_cast<gfx::LightType>(7);
  EXPECT_EQ(dev->SetLight(0, &odd), gfx::kInvalidCall);
  EXPECT_EQ(dev->SetTransform(static_cast<gfx::TransformType>(5), nullptr), gfx::kInvalidCall);
}

}  // namespace

namespace {

using namespace gfxtest;

TEST_F(DeviceTest, ResetSwitchesToDesktopFullScreenAndBack) {
  // Resets keep this window and only change its state, so the pointer is taken once and used
  // throughout.
  SDL_Window* window = static_cast<gfx::gl::GLDevice*>(dev)->window();
  gfx::PresentSettings ps;
  // The back buffer may differ from the display's size: desktop full screen stretches the window
  // over the screen and leaves the display mode alone.
  ps.backBufferWidth = 800;
  ps.backBufferHeight = 600;
  ps.backBufferFormat = gfx::Format::X8R8G8B8;
  ps.windowed = false;
  ps.enableAutoDepthStencil = true;
  ps.autoDepthStencilFormat = gfx::Format::D24S8;
  ASSERT_EQ(dev->Reset(&ps), gfx::kOk);
  // The constant combines two bits, so this holds if either is set; the opposite check at the end
  // needs both to be clear.
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  EXPECT_EQ(dev->TestCooperativeLevel(), gfx::kOk);
  EXPECT_EQ(dev->Present(), gfx::kOk);
  // Minimised full screen loses the device (only where the video driver can minimise).
  SDL_MinimizeWindow(window);
  // SDL takes in window changes through its event queue, so the events are pumped before the flags
  // are read.
  SDL_PumpEvents();
  // Some video drivers, such as those without a screen, ignore the request to minimise. The loss
  // is then not checked, and the test goes straight on to the windowed reset.
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) {
    EXPECT_EQ(dev->TestCooperativeLevel(), gfx::kDeviceLost);
    SDL_RestoreWindow(window);
    SDL_PumpEvents();
    // Restoring the window ends the loss but leaves the device waiting for a reset, just as a
    // simulated loss does.
    EXPECT_EQ(dev->TestCooperativeLevel(), gfx::kDeviceNotReset);
    ASSERT_EQ(dev->Reset(&ps), gfx::kOk);
    EXPECT_EQ(dev->TestCooperativeLevel(), gfx::kOk);
  }
  ps.windowed = true;
  // Zero asks for the window's size, and the reset writes the size it chose back into the
  // settings, which the last check reads.
  ps.backBufferWidth = 0;  // the window's size
  ps.backBufferHeight = 0;
  ASSERT_EQ(dev->Reset(&ps), gfx::kOk);
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  EXPECT_GT(ps.backBufferWidth, 0u);
}

}  // namespace

namespace {

using namespace gfxtest;

// A shader deleted and created again, as a device reset does, reuses its compiled program
// and still draws as it did; a different shader is compiled, at its first draw.
TEST_F(DeviceTest, AShaderCreatedAgainReusesItsProgram) {
  // The two differ only in the swizzle. With c4 = (1, 0, 0, 1) the first gives red; .zxyw picks
  // (0, 1, 0, 1) and gives green, so the colour on screen tells which program ran.
  const std::string sources[2] = {"vs.1.1\nmov oPos, v0\nmov oD0, c4\n",
                                  "vs.1.1\nmov oPos, v0\nmov oD0, c4.zxyw\n"};
  const std::uint32_t decl[] = {gfx::DeclStream(0), gfx::DeclReg(0, gfx::DeclFloat3), gfx::DeclEnd()};
  // Assembled once and kept to the end, since each creation reads the same code again and must
  // present identical text.
  gfxx::Buffer* code[2] = {nullptr, nullptr};
  for (int k = 0; k < 2; ++k)
    ASSERT_EQ(gfxx::AssembleVertexShader(sources[k].data(), sources[k].size(), 0, nullptr, &code[k], nullptr),
              gfx::kOk);
  auto create = [&](int k) {
    std::uint32_t h = 0;
    // An EXPECT and not an ASSERT, because a lambda that returns a value cannot use the form that
    // returns early.
    EXPECT_EQ(dev->CreateVertexShader(decl, static_cast<const std::uint32_t*>(code[k]->GetBufferPointer()), &h, 0),
              gfx::kOk);
    return h;
  };
  auto draw = [&](std::uint32_t shader) {
    Begin();
    Untextured();
    const float red[4] = {1, 0, 0, 1};
    EXPECT_EQ(dev->SetVertexShaderConstant(4, red, 1), gfx::kOk);
    EXPECT_EQ(dev->SetVertexShader(shader), gfx::kOk);
    // The shader passes positions straight through, so these are clip-space corners that fill the
    // viewport. Each vertex is three floats, hence the stride of 12; the missing w is taken as 1.
    const float quad[12] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f, 1, -1, 0.5f};
    EXPECT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad, 12), gfx::kOk);
    End();
    // Selects a plain vertex format again so that the shader is no longer current when the test
    // deletes it.
    dev->SetVertexShader(gfx::FvfXyz);
    return At(Read(), 64, 64);
  };
  auto compiled = [&] { return dev->GetCounters().programsCompiled; };

  // A program is compiled at its shader's first draw, not at the shader's creation.
  const std::uint64_t before = compiled();
  // Two creations leave the counter alone; the first draw of each then adds one, and drawing `a` a
  // second time adds nothing.
  std::uint32_t a = create(0), b = create(1);
  EXPECT_EQ(compiled(), before);
  EXPECT_EQ(draw(a), 0xFF0000u);
  EXPECT_EQ(draw(b), 0x00FF00u);
  EXPECT_EQ(compiled(), before + 2);
  EXPECT_EQ(draw(a), 0xFF0000u);
  EXPECT_EQ(compiled(), before + 2);
  // With both shaders deleted their programs stay behind. The counter stands still through the new
  // creations and the draws after them, so those programs are being used again.
  ASSERT_EQ(dev->DeleteVertexShader(a), gfx::kOk);
  ASSERT_EQ(dev->DeleteVertexShader(b), gfx::kOk);
  a = create(0);
  EXPECT_EQ(compiled(), before + 2);
  EXPECT_EQ(draw(a), 0xFF0000u);
  b = create(1);
  EXPECT_EQ(compiled(), before + 2);
  EXPECT_EQ(draw(b), 0x00FF00u);
  // One program serves one live shader: a second shader of the same text gets its own.
  const std::uint32_t again = create(0);
  EXPECT_EQ(draw(again), 0xFF0000u);
  EXPECT_EQ(compiled(), before + 3);
  for (std::uint32_t h : {a, b, again}) EXPECT_EQ(dev->DeleteVertexShader(h), gfx::kOk);
  for (gfxx::Buffer* c : code) c->Release();
}

}  // namespace

namespace {

using namespace gfxtest;

// Texels reach GL once: a level at its first unlock, whole, or at the first draw when it was
// never written; until written it holds zeros.
TEST_F(DeviceTest, TextureLevelsGoToGLOnceAndStartAsZeros) {
  auto sent = [&] { return dev->GetCounters().textureBytesSent; };
  auto make = [&](std::uint32_t levels) {
    gfx::Texture* t = nullptr;
    // A level count of 0 asks for the whole chain: 16, 8, 4, 2 and 1, which is five levels.
    EXPECT_EQ(dev->CreateTexture(16, 16, levels, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t), gfx::kOk);
    return t;
  };
  // Draws the texture's level 0 over the screen, point sampled, colour and alpha as stored.
  auto draw = [&](gfx::Texture* t) {
    // The screen is cleared to white, so black afterwards must come from zero texels and not from
    // a draw that did nothing.
    Begin(0xFFFFFFFFu);
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, gfx::StageState::MinFilter, gfx::TexfPoint);
    dev->SetTextureStageState(0, gfx::StageState::MagFilter, gfx::TexfPoint);
    dev->SetTextureStageState(0, gfx::StageState::MipFilter, gfx::TexfNone);
    dev->SetTextureStageState(0, gfx::StageState::ColorOp, gfx::TopSelectArg1);
    dev->SetTextureStageState(0, gfx::StageState::ColorArg1, gfx::TaTexture);
    dev->SetVertexShader(kScreenFvf);
    const float s = static_cast<float>(kWidth);
    ScreenVertex q[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0}, {s - 0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                         {-0.5f, s - 0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 1}, {s - 0.5f, s - 0.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
    EXPECT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, q, sizeof q[0]), gfx::kOk);
    End();
    // Unbinding leaves the caller with the only reference, so its Release frees the texture.
    dev->SetTexture(0, nullptr);
    return Read();
  };
  // Four bytes for each of the 341 texels in the five levels, 1364 bytes in all.
  constexpr std::uint64_t kChain = 4 * (256 + 64 + 16 + 4 + 1);

  // Every level written once, whole: each goes once.
  std::uint64_t before = sent();
  gfx::Texture* full = make(0);
  ASSERT_EQ(full->GetLevelCount(), 5u);
  // Creation alone sends nothing; the bytes go at the first unlock or the first draw.
  EXPECT_EQ(sent(), before);
  for (std::uint32_t i = 0; i < 5; ++i) {
    gfx::LockedRect lr;
    ASSERT_EQ(full->LockRect(i, &lr, nullptr, 0), gfx::kOk);
    const std::uint32_t side = 16 >> i;
    // Rows are reached by the pitch, which need not equal the row's own width in bytes.
    for (std::uint32_t y = 0; y < side; ++y)
      for (std::uint32_t x = 0; x < side; ++x)
        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch)[x] = 0xFF204080u;
    ASSERT_EQ(full->UnlockRect(i), gfx::kOk);
  }
  // Read before any draw, so the unlocks themselves must have sent the data; the draw that follows
  // adds nothing.
  EXPECT_EQ(sent() - before, kChain);
  EXPECT_EQ(At(draw(full), 64, 64), 0x204080u);
  EXPECT_EQ(sent() - before, kChain);
  full->Release();

  // Never written: sent at its first draw, as zeros.
  before = sent();
  gfx::Texture* blank = make(0);
  EXPECT_EQ(At(draw(blank), 64, 64), 0x000000u);
  // The whole chain is sent although the draw samples only level 0 with mipmapping off; the second
  // draw sends nothing more.
  EXPECT_EQ(sent() - before, kChain);
  draw(blank);
  EXPECT_EQ(sent() - before, kChain);
  blank->Release();

  // A first unlock of part of a level sends all of it; a later one sends its rectangle.
  before = sent();
  gfx::Texture* part = make(1);
  // Right and bottom are exclusive, so this is texels 4 to 7 each way, 16 of them.
  const os::Rect rect{4, 4, 8, 8};
  for (int pass = 0; pass < 2; ++pass) {
    gfx::LockedRect lr;
    ASSERT_EQ(part->LockRect(0, &lr, &rect, 0), gfx::kOk);
    // A locked rectangle's bits point at its own top-left texel, so the loops start from 0 and not
    // from 4.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch)[x] =
            pass ? 0xFF00FF00u : 0xFFFF0000u;
    ASSERT_EQ(part->UnlockRect(0), gfx::kOk);
    // The first pass sends the full level, 16 * 16 * 4 = 1024 bytes, since the texels outside the
    // rectangle have to reach GL as zeros. The second adds only 4 * 4 * 4 = 64, making 1088.
    EXPECT_EQ(sent() - before, pass ? 16u * 16 * 4 + 4 * 4 * 4 : 16u * 16 * 4);
  }
  const auto px = draw(part);
  // Each texel covers 8 by 8 pixels, so the + 4 aims at its middle: pixel 52 is in texel 6, pixel
  // 20 in texel 2. Green shows the second write, and black the zeros sent with the first.
  EXPECT_EQ(At(px, 6 * 8 + 4, 6 * 8 + 4), 0x00FF00u);  // texel (6, 6): inside
  EXPECT_EQ(At(px, 2 * 8 + 4, 2 * 8 + 4), 0x000000u);  // texel (2, 2): outside
  part->Release();
}

// A lock gives back every byte written, in every format, after GL has the texels, after a
// reset, and after the device went with the texture still alive.
TEST_F(DeviceTest, ALockGivesBackWhatWasWrittenInEveryFormat) {
  struct Case {
    gfx::Format format;
    std::uint32_t bytes;
  };
  const Case cases[] = {{gfx::Format::A8R8G8B8, 4}, {gfx::Format::X8R8G8B8, 4}, {gfx::Format::R8G8B8, 3},
                        {gfx::Format::R5G6B5, 2},   {gfx::Format::X1R5G5B5, 2}, {gfx::Format::A1R5G5B5, 2},
                        {gfx::Format::A4R4G4B4, 2}, {gfx::Format::X4R4G4B4, 2}, {gfx::Format::R3G3B2, 1},
                        {gfx::Format::A8, 1},       {gfx::Format::L8, 1},       {gfx::Format::A8L8, 2}};
  std::uint32_t seed = 7;
  // A fixed seed gives the same bytes on each run, so a failure can be repeated. Noise also fills
  // bits that a format does not show, such as the top bit of X1R5G5B5, and those must come back
  // too.
  auto noise = [&seed] { return static_cast<std::uint8_t>((seed = seed * 214013u + 2531011u) >> 16); };
  // Writes noise into each level (a rectangle of level 0 written again after its first
  // unlock), and returns what every level should hold.
  auto fill = [&](gfx::Texture* t, std::uint32_t bytes) {
    std::vector<std::vector<std::uint8_t>> want;
    for (std::uint32_t i = 0; i < t->GetLevelCount(); ++i) {
      const std::uint32_t side = 8 >> i;
      // The expected copy is packed without padding, so its rows are side * bytes apart while the
      // locked rows are a pitch apart.
      want.emplace_back(side * side * bytes);
      for (std::uint8_t& b : want.back()) b = noise();
      gfx::LockedRect lr;
      EXPECT_EQ(t->LockRect(i, &lr, nullptr, 0), gfx::kOk);
      for (std::uint32_t y = 0; y < side; ++y)
        std::memcpy(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch, &want.back()[y * side * bytes], side * bytes);
      EXPECT_EQ(t->UnlockRect(i), gfx::kOk);
    }
    // Three texels wide and two high, starting at column 2, row 1. Written after the level's first
    // unlock, it takes the path for partial updates.
    const os::Rect rect{2, 1, 5, 3};
    gfx::LockedRect lr;
    EXPECT_EQ(t->LockRect(0, &lr, &rect, 0), gfx::kOk);
    for (int y = 0; y < 2; ++y)
      for (std::uint32_t x = 0; x < 3 * bytes; ++x) {
        // Drawn once and stored twice, because a second call would give a different byte.
        const std::uint8_t b = noise();
        static_cast<std::uint8_t*>(lr.bits)[y * lr.pitch + x] = b;
        // Turns a place in the rectangle into one in the packed level. With 4 bytes a texel, y = 1
        // and x = 0 give ((1 + 1) * 8 + 2) * 4 = 72, the start of texel (2, 2).
        want[0][((1 + y) * 8 + 2) * bytes + x] = b;
      }
    EXPECT_EQ(t->UnlockRect(0), gfx::kOk);
    return want;
  };
  auto expectHolds = [](gfx::Texture* t, const std::vector<std::vector<std::uint8_t>>& want, std::uint32_t bytes,
                        const char* when) {
    for (std::uint32_t i = 0; i < want.size(); ++i) {
      const std::uint32_t side = 8 >> i;
      gfx::LockedRect lr;
      // A failed ASSERT leaves only this lambda. The test records the failure and goes on with its
      // next step.
      ASSERT_EQ(t->LockRect(i, &lr, nullptr, gfx::LockReadOnly), gfx::kOk) << when;
      for (std::uint32_t y = 0; y < side; ++y)
        ASSERT_EQ(std::memcmp(static_cast<const std::uint8_t*>(lr.bits) + y * lr.pitch, &want[i][y * side * bytes],
                              side * bytes),
                  0)
            << when << ", level " << i << ", row " << y;
      ASSERT_EQ(t->UnlockRect(i), gfx::kOk);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    gfx::Texture* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 8, 2, 0, c.format, gfx::Pool::Managed, &t), gfx::kOk);
    // The expected bytes are made once and compared twice, before and after the reset, so both
    // checks are against what was written and not against an earlier read.
    const auto want = fill(t, c.bytes);
    expectHolds(t, want, c.bytes, "written");
    gfx::PresentSettings ps;
    ps.windowed = true;
    ps.backBufferWidth = kWidth;
    ps.backBufferHeight = kHeight;
    ps.backBufferFormat = gfx::Format::X8R8G8B8;
    // The texture stays alive across this reset, which is allowed because it is in the managed
    // pool.
    ASSERT_EQ(dev->Reset(&ps), gfx::kOk);
    expectHolds(t, want, c.bytes, "after a reset");
    t->Release();

    // The last check destroys its device, so it uses a separate one and leaves the fixture's
    // device for the next format.
    gfx::Device* other = nullptr;
    ASSERT_EQ(gfx::CreateOffscreenDevice(16, 16, &other), gfx::kOk);
    ASSERT_EQ(other->CreateTexture(8, 8, 2, 0, c.format, gfx::Pool::Managed, &t), gfx::kOk);
    const auto kept = fill(t, c.bytes);
    EXPECT_EQ(other->Release(), 1u);  // the texture stays
    // No device is left to ask, so the bytes have to come from what the texture itself keeps.
    expectHolds(t, kept, c.bytes, "after its device went");
    t->Release();
  }
}

}  // namespace
