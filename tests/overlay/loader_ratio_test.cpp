// The picture loader's ratios in a sprite's quad, on a device that wants power-of-two
// textures: an 80 x 20 picture lands in the corner of a 128 x 32 texture, so the quad must
// take only that corner while keeping the picture's size.
#include <gtest/gtest.h>

#include <cstring>

#include "app/game_app.h"
#include "gfxx_load/fake_device.h"
#include "media/mesh_object.h"
#include "overlay/sprite.h"
#include "overlay_fixture.h"

namespace {

constexpr SourceRect Source = {0, 20, 80, 0};

class LoaderRatioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = new fake::Device;
    device->caps.textureCaps |= gfx::TextureCapsPow2;
    caps = device->caps;
    // 32-bit TGA: the own loader takes it; an 8-bit grey one only the library loader does.
    overlaytest::WriteSolidTga("own.tga", 80, 20, 0xFFFF0000u);
    const std::uint8_t grey[18] = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 80, 0, 20, 0, 8, 0};
    std::FILE* f = std::fopen("grey.tga", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(grey, 1, sizeof grey, f);
    for (int i = 0; i < 80 * 20; ++i) std::fputc(0x80, f);
    std::fclose(f);
  }
  void TearDown() override {
    sprite.Release();
    entry.Destroy();
    device->Release();
  }
  // The quad's first two vertices: left-bottom and left-top; the third: right-bottom.
  void Corners(ScreenVertex* v) {
    auto* vb = static_cast<fake::VertexBuffer*>(sprite.vertexBuffer);
    ASSERT_NE(vb, nullptr);
    std::memcpy(v, vb->data.data(), 3 * sizeof(ScreenVertex));
  }
  fake::Device* device = nullptr;
  gfx::Caps caps{};
  Sprite sprite;
  MeshObject entry{"own.tga"};
};

TEST_F(LoaderRatioTest, OwnLoaderTexturesAreCutToThePicture) {
  struct Case {
    const char* label;
    const char* file;
    std::uint8_t fromPool;
    float u1, v1;
  };
  const Case cases[] = {
      {"own texture, own loader", "own.tga", 0, 0.625f, 0.625f},
      {"pool entry, own loader", "own.tga", 1, 0.625f, 0.625f},
      {"own texture, library loader", "grey.tga", 0, 1.0f, 1.0f},
  };
  entry.materialCount = 1;
  entry.textures = new gfx::Texture*[1]{nullptr};
  ASSERT_EQ(entry.LoadTgaIntoBuffer(device, "own.tga"), 0);
  ASSERT_FLOAT_EQ(entry.uScale, 0.625f);
  Application.meshPool[7]->Destroy();
  MeshObject* saved = Application.meshPool[7];
  Application.meshPool[7] = &entry;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(sprite.InitFromImage(device, &caps, c.file, c.fromPool, Source, 80, 20, 0, 1), 0);
    EXPECT_EQ(sprite.ownLoaderTexture, c.fromPool ? 0 : c.u1 != 1.0f);
    ASSERT_EQ(sprite.PlaceAt(10, 20), gfx::kOk);
    ScreenVertex v[3];
    Corners(v);
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[1].v, 0.0f);
    EXPECT_FLOAT_EQ(v[2].u, c.u1);
    EXPECT_FLOAT_EQ(v[0].v, c.v1);
    // The picture's own size either way.
    EXPECT_FLOAT_EQ(v[0].x, 9.5f);
    EXPECT_FLOAT_EQ(v[2].x, 89.5f);
    EXPECT_FLOAT_EQ(v[1].y, 19.5f);
    EXPECT_FLOAT_EQ(v[0].y, 39.5f);
    EXPECT_EQ(sprite.bounds.right, 90);
    EXPECT_EQ(sprite.bounds.bottom, 40);
  }
  Application.meshPool[7] = saved;
}

}  // namespace
