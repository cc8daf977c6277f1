// A graphics device that does nothing: every setting and drawing call succeeds without
// effect, every creation fails with kNotAvailable, every query hands back zeros (identity
// for transforms). Test fakes derive from it and override only what their tests look at.
// It never frees itself; a fake that is handed out by pointer counts its own references.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/gfx/gfx.h"

namespace fake {

// Holds no state: what a Set call receives is dropped, and the matching Get still hands back its
// default. A fake that needs a value to survive has to override both halves of the pair. Result
// pointers are written without a null check, so callers must pass valid ones.
class NullDevice : public gfx::Device {
 public:
  // Both counts stay at 1, so code that releases in a loop until it reads 0 would not finish with
  // this device.
  std::uint32_t AddRef() override { return 1; }
  std::uint32_t Release() override { return 1; }

  // The device never counts as lost, so code under test does not enter its recovery path unless a
  // fake overrides this.
  os::Result TestCooperativeLevel() override { return gfx::kOk; }
  // Code that looks for a feature in the caps finds none and takes its plainest path; a fake has
  // to fill in what its test needs.
  os::Result GetDeviceCaps(gfx::Caps* caps) override {
    *caps = gfx::Caps{};
    return gfx::kOk;
  }
  os::Result GetDisplayMode(gfx::DisplayMode* mode) override {
    *mode = gfx::DisplayMode{};
    return gfx::kOk;
  }
  os::Result Reset(gfx::PresentSettings*) override { return gfx::kOk; }
  os::Result Present(const os::Rect*, const os::Rect*, os::Window*, const void*) override {
    return gfx::kOk;
  }
  // The pointer is cleared as well as the failure returned, so a caller that checks either one
  // sees that there is no surface. The Create calls below keep to the same rule.
  os::Result GetBackBuffer(std::uint32_t, gfx::BackBufferType, gfx::Surface** surface) override {
    *surface = nullptr;
    return gfx::kNotAvailable;
  }
  // Reports failure although it creates nothing, so callers take their path for a missing hardware
  // cursor.
  os::Result SetCursorProperties(std::uint32_t, std::uint32_t, gfx::Surface*) override {
    return gfx::kNotAvailable;
  }
  // The answer is false even after a call with true, since the request is not remembered.
  bool ShowCursor(bool) override { return false; }

  os::Result CreateTexture(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, gfx::Format,
                           gfx::Pool, gfx::Texture** texture) override {
    *texture = nullptr;
    return gfx::kNotAvailable;
  }
  os::Result CreateVertexBuffer(std::uint32_t, std::uint32_t, std::uint32_t, gfx::Pool,
                                gfx::VertexBuffer** buffer) override {
    *buffer = nullptr;
    return gfx::kNotAvailable;
  }
  os::Result CreateIndexBuffer(std::uint32_t, std::uint32_t, gfx::Format, gfx::Pool,
                               gfx::IndexBuffer** buffer) override {
    *buffer = nullptr;
    return gfx::kNotAvailable;
  }
  os::Result CreateImageSurface(std::uint32_t, std::uint32_t, gfx::Format,
                                gfx::Surface** surface) override {
    *surface = nullptr;
    return gfx::kNotAvailable;
  }

  // Scene calls need not be paired or in order; a test that cares about nesting has to track it in
  // its own override.
  os::Result BeginScene() override { return gfx::kOk; }
  os::Result EndScene() override { return gfx::kOk; }
  os::Result Clear(std::uint32_t, const os::Rect*, std::uint32_t, std::uint32_t, float,
                   std::uint32_t) override {
    return gfx::kOk;
  }
  os::Result SetViewport(const gfx::Viewport*) override { return gfx::kOk; }
  os::Result GetViewport(gfx::Viewport* viewport) override {
    *viewport = gfx::Viewport{};
    return gfx::kOk;
  }
  os::Result SetTransform(gfx::TransformType, const gfx::Matrix*) override { return gfx::kOk; }
  os::Result GetTransform(gfx::TransformType, gfx::Matrix* matrix) override {
    *matrix = gfx::Matrix{};
    // Clearing alone would leave a zero matrix, which sends every point to the origin and has no
    // inverse. Ones on the diagonal make it the identity.
    for (int i = 0; i < 4; ++i) matrix->m[i][i] = 1.0f;
    return gfx::kOk;
  }
  // Nothing accumulates: GetTransform still returns the identity after any number of these calls.
  os::Result MultiplyTransform(gfx::TransformType, const gfx::Matrix*) override { return gfx::kOk; }

  os::Result SetRenderState(gfx::RenderState, std::uint32_t) override { return gfx::kOk; }
  os::Result GetRenderState(gfx::RenderState, std::uint32_t* value) override {
    *value = 0;
    return gfx::kOk;
  }
  os::Result SetTextureStageState(std::uint32_t, gfx::StageState, std::uint32_t) override {
    return gfx::kOk;
  }
  os::Result GetTextureStageState(std::uint32_t, gfx::StageState, std::uint32_t* value) override {
    *value = 0;
    return gfx::kOk;
  }
  os::Result SetTexture(std::uint32_t, gfx::Texture*) override { return gfx::kOk; }
  // Success with a null texture means that nothing is bound. No reference is handed out, so the
  // caller has none to release.
  os::Result GetTexture(std::uint32_t, gfx::Texture** texture) override {
    *texture = nullptr;
    return gfx::kOk;
  }
  os::Result SetMaterial(const gfx::Material*) override { return gfx::kOk; }
  os::Result GetMaterial(gfx::Material* material) override {
    *material = gfx::Material{};
    return gfx::kOk;
  }
  os::Result SetLight(std::uint32_t, const gfx::Light*) override { return gfx::kOk; }
  os::Result GetLight(std::uint32_t, gfx::Light* light) override {
    *light = gfx::Light{};
    return gfx::kOk;
  }
  os::Result LightEnable(std::uint32_t, bool) override { return gfx::kOk; }
  os::Result GetLightEnable(std::uint32_t, bool* enable) override {
    *enable = false;
    return gfx::kOk;
  }

  os::Result BeginStateBlock() override { return gfx::kOk; }
  // The token is 1 rather than 0, so callers that take 0 for no block accept it. Each recorded
  // block gets this same token, so tokens cannot tell two blocks apart.
  os::Result EndStateBlock(std::uint32_t* token) override {
    *token = 1;
    return gfx::kOk;
  }
  os::Result ApplyStateBlock(std::uint32_t) override { return gfx::kOk; }
  os::Result CaptureStateBlock(std::uint32_t) override { return gfx::kOk; }
  os::Result DeleteStateBlock(std::uint32_t) override { return gfx::kOk; }

  os::Result SetStreamSource(std::uint32_t, gfx::VertexBuffer*, std::uint32_t) override {
    return gfx::kOk;
  }
  // Stride is cleared together with the buffer, so a caller that saves and later restores the
  // stream gets a matching empty pair.
  os::Result GetStreamSource(std::uint32_t, gfx::VertexBuffer** buffer,
                             std::uint32_t* stride) override {
    *buffer = nullptr;
    *stride = 0;
    return gfx::kOk;
  }
  os::Result SetIndices(gfx::IndexBuffer*, std::uint32_t) override { return gfx::kOk; }
  os::Result GetIndices(gfx::IndexBuffer** indices, std::uint32_t* baseVertexIndex) override {
    *indices = nullptr;
    *baseVertexIndex = 0;
    return gfx::kOk;
  }
  os::Result DrawPrimitive(gfx::PrimitiveType, std::uint32_t, std::uint32_t) override {
    return gfx::kOk;
  }
  os::Result DrawIndexedPrimitive(gfx::PrimitiveType, std::uint32_t, std::uint32_t, std::uint32_t,
                                  std::uint32_t) override {
    return gfx::kOk;
  }
  os::Result DrawPrimitiveUP(gfx::PrimitiveType, std::uint32_t, const void*,
                             std::uint32_t) override {
    return gfx::kOk;
  }
  os::Result DrawIndexedPrimitiveUP(gfx::PrimitiveType, std::uint32_t, std::uint32_t,
                                    std::uint32_t, const void*, gfx::Format, const void*,
                                    std::uint32_t) override {
    return gfx::kOk;
  }

  // A handle of 0 comes with the failure, so a caller that stores it without checking the result
  // does not keep an uninitialised value.
  os::Result CreateVertexShader(const std::uint32_t*, const std::uint32_t*, std::uint32_t* handle,
                                std::uint32_t) override {
    *handle = 0;
    return gfx::kNotAvailable;
  }
  os::Result SetVertexShader(std::uint32_t) override { return gfx::kOk; }
  os::Result GetVertexShader(std::uint32_t* handle) override {
    *handle = 0;
    return gfx::kOk;
  }
  os::Result DeleteVertexShader(std::uint32_t) override { return gfx::kOk; }
  os::Result SetVertexShaderConstant(std::uint32_t, const void*, std::uint32_t) override {
    return gfx::kOk;
  }
  os::Result GetVertexShaderConstant(std::uint32_t, void* data, std::uint32_t count) override {
    // A shader constant is four floats, so count is in groups of 16 bytes: a count of 2 clears 32
    // bytes, and data must have room for them. Zero bytes read back as 0.0f.
    std::memset(data, 0, count * 4 * sizeof(float));
    return gfx::kOk;
  }
  os::Result CreatePixelShader(const std::uint32_t*, std::uint32_t* handle) override {
    *handle = 0;
    return gfx::kNotAvailable;
  }
};

}  // namespace fake
