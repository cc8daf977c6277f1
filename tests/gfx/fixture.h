// A real device on a hidden window of the offscreen driver, and small vertex helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfxx/gfxx.h"

namespace gfxtest {

// Member order and size have to match kScreenFvf: position with rhw, then the diffuse colour, then
// one texture coordinate pair. A draw reads raw memory by that code, so a moved member would be
// read as another.
struct ScreenVertex {  // 0x144
  float x, y, z, rhw;
  std::uint32_t color;
  float u, v;
};
constexpr std::uint32_t kScreenFvf = gfx::FvfXyzRhw | gfx::FvfDiffuse | gfx::FvfTex1;

struct ColorVertex {  // 0x44
  float x, y, z, rhw;
  std::uint32_t color;
};
constexpr std::uint32_t kColorFvf = gfx::FvfXyzRhw | gfx::FvfDiffuse;

struct MeshVertex {  // 0x112
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
constexpr std::uint32_t kMeshFvf = gfx::FvfXyz | gfx::FvfNormal | gfx::FvfTex1;

// The braces zero every element first, so only the diagonal needs writing.
inline gfx::Matrix Identity() {
  gfx::Matrix m{};
  m._11 = m._22 = m._33 = m._44 = 1;
  return m;
}

// googletest builds a new fixture object per test, so render states, lights and shaders set in one
// test don't reach the next; cases looped inside one test do share them.
class DeviceTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kWidth = 128, kHeight = 128;

  void SetUp() override {
    gfx::SetVsyncEnabled(false);
    ASSERT_EQ(gfx::CreateOffscreenDevice(kWidth, kHeight, &dev), gfx::kOk);
    ASSERT_NE(dev, nullptr);
  }
  // googletest runs this even after a fatal failure in SetUp, hence the null check. The count must
  // come back as 0, so a test has to release its textures itself.
  void TearDown() override {
    if (dev) {
      EXPECT_EQ(dev->Release(), 0u) << "objects left alive";
    }
  }

  std::vector<std::uint32_t> Read() {
    std::vector<std::uint32_t> px;
    std::uint32_t w = 0, h = 0;
    EXPECT_EQ(dev->ReadBackBuffer(&px, &w, &h), gfx::kOk);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    return px;
  }
  // Rows are kWidth pixels long, so (20, 20) is index 20 * 128 + 20 = 2580. The mask drops alpha,
  // leaving red, green and blue to compare.
  static std::uint32_t At(const std::vector<std::uint32_t>& px, int x, int y) {
    return px[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] & 0xFFFFFF;
  }

  void Begin(std::uint32_t clear = 0xFF000000u) {
    ASSERT_EQ(dev->Clear(0, nullptr, gfx::ClearTarget | gfx::ClearZBuffer | gfx::ClearStencil,
                         clear, 1.0f, 0),
              gfx::kOk);
    ASSERT_EQ(dev->BeginScene(), gfx::kOk);
  }
  void End() { ASSERT_EQ(dev->EndScene(), gfx::kOk); }

  // A pre-transformed quad from (x0, y0) to (x1, y1), clockwise on screen unless flipped.
  void Quad(float x0, float y0, float x1, float y1, std::uint32_t color, float z = 0.5f) {
    // Strip order is top left, top right, bottom left, bottom right, which makes four vertices two
    // triangles.
    ColorVertex v[4] = {{x0, y0, z, 1, color}, {x1, y0, z, 1, color}, {x0, y1, z, 1, color},
                        {x1, y1, z, 1, color}};
    ASSERT_EQ(dev->SetVertexShader(kColorFvf), gfx::kOk);
    ASSERT_EQ(dev->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, v, sizeof v[0]),
              gfx::kOk);
  }

  void Untextured() {
    dev->SetTextureStageState(0, gfx::StageState::ColorOp, gfx::TopSelectArg1);
    dev->SetTextureStageState(0, gfx::StageState::ColorArg1, gfx::TaDiffuse);
    dev->SetTextureStageState(0, gfx::StageState::AlphaOp, gfx::TopSelectArg1);
    dev->SetTextureStageState(0, gfx::StageState::AlphaArg1, gfx::TaDiffuse);
  }

  gfx::Texture* MakeTexture(std::uint32_t w, std::uint32_t h, const std::vector<std::uint32_t>& argb,
                            gfx::Pool pool = gfx::Pool::Managed) {
    gfx::Texture* t = nullptr;
    EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, gfx::Format::A8R8G8B8, pool, &t), gfx::kOk);
    if (!t) return nullptr;
    gfx::LockedRect r;
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), gfx::kOk);
    // The pitch is in bytes and may exceed w * 4, so the target row steps by pitch / 4 while the
    // source row steps by w. argb must hold w * h values.
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        static_cast<std::uint32_t*>(r.bits)[y * (r.pitch / 4) + x] = argb[y * w + x];
    EXPECT_EQ(t->UnlockRect(0), gfx::kOk);
    return t;
  }

  // Assembles vertex shader `source` and creates it for declaration `decl`; its handle in
  // *handle.
  void MakeShader(std::string_view source, const std::uint32_t* decl, std::uint32_t* handle) {
    gfxx::Buffer* code = nullptr;
    ASSERT_EQ(gfxx::AssembleVertexShader(source.data(), source.size(), 0, nullptr, &code, nullptr),
              gfx::kOk);
    // The result is kept and checked only after code is released, since a failing ASSERT returns
    // at once and would leak the buffer.
    const gfx::Result made =
        dev->CreateVertexShader(decl, static_cast<const std::uint32_t*>(code->GetBufferPointer()),
                                handle, 0);
    code->Release();
    ASSERT_EQ(made, gfx::kOk);
  }

  gfx::Device* dev = nullptr;
};

}  // namespace gfxtest
