// The game's device hooks on the real offscreen device: what they release before a reset
// (the device refuses a reset while any default-pool object lives), what they give up
// when the device goes, and what shutdown deletes.
#include <gtest/gtest.h>

#include <memory>

#include "app/game_app.h"
#include "audio/audio_manager.h"
#include "media_fixtures.h"
#include "media/mesh_object.h"
#include "overlay/bitmap_font.h"
#include "overlay/sprite.h"
#include "platform/gfx/gfx.h"
#include "scene/shadow_volume.h"

namespace {

constexpr std::uint32_t Side = 64;

gfx::PresentSettings ResetSettings() {
  gfx::PresentSettings ps;
  ps.backBufferWidth = Side;
  ps.backBufferHeight = Side;
  ps.backBufferFormat = gfx::Format::X8R8G8B8;
  ps.windowed = true;
  ps.enableAutoDepthStencil = true;
  ps.autoDepthStencilFormat = gfx::Format::D24S8;
  return ps;
}

class DeviceHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch = std::make_unique<media_fixtures::ScratchFolder>();
    gfx::SetVsyncEnabled(false);
    ASSERT_EQ(gfx::CreateOffscreenDevice(Side, Side, &device), gfx::kOk);
    Application.device = device;
    Application.backBuffer.width = Side;
    Application.backBuffer.height = Side;
    Application.meshPoolCount = 0;
  }
  void TearDown() override {
    Application.ReleaseMeshPool();
    for (Sprite* sprite : Application.sprites) sprite->Release();
    Application.device = nullptr;
    if (device != nullptr) {
      EXPECT_EQ(device->Release(), 0u) << "objects left alive";
    }
    scratch.reset();
  }
  // A parsed mesh in entry 0 and a picture quad in entry 1, each with its device copy.
  void FillPool() {
    media_fixtures::WriteText("xdata/dummy.x", media_fixtures::QuadText());
    media_fixtures::WriteText("xdata/quad.x", media_fixtures::QuadText());
    ASSERT_EQ(Application.meshPool[0]->LoadMeshFile(device, "xdata\\quad.x"), 0);
    ASSERT_EQ(Application.meshPool[1]->LoadTexturedQuad(device, "textures\\none.tga"), 0);
    Application.meshPoolCount = 2;
    for (MeshObject* entry : {Application.meshPool[0], Application.meshPool[1]}) {
      ASSERT_EQ(entry->CreateDeviceCopy(device), 0);
      ASSERT_NE(entry->deviceMesh, nullptr);
    }
  }
  std::unique_ptr<media_fixtures::ScratchFolder> scratch;
  gfx::Device* device = nullptr;
};

TEST_F(DeviceHooksTest, LostDeviceReleasesEveryDeviceCopySoTheResetIsTaken) {
  FillPool();
  gfx::PresentSettings ps = ResetSettings();
  ASSERT_EQ(device->Reset(&ps), gfx::kInvalidCall);  // the copies hold default-pool buffers

  EXPECT_EQ(Application.OnDeviceLost(), 0);
  for (const MeshObject* entry : Application.meshPool) EXPECT_EQ(entry->deviceMesh, nullptr);
  ps = ResetSettings();
  ASSERT_EQ(device->Reset(&ps), gfx::kOk);

  EXPECT_EQ(Application.OnDeviceRestored(), 0);
  EXPECT_NE(Application.meshPool[0]->deviceMesh, nullptr);
  EXPECT_NE(Application.meshPool[1]->deviceMesh, nullptr);
  EXPECT_EQ(Application.meshPool[2]->deviceMesh, nullptr);  // an empty entry gets none

  // Twice round: a restore must not leave a second copy behind.
  Application.OnDeviceLost();
  ps = ResetSettings();
  EXPECT_EQ(device->Reset(&ps), gfx::kOk);
}

TEST_F(DeviceHooksTest, DestroyedDeviceEmptiesThePool) {
  FillPool();
  Application.OnDeviceLost();
  EXPECT_EQ(Application.OnDeviceDestroyed(), 0);
  for (const MeshObject* entry : Application.meshPool) {
    EXPECT_EQ(entry->systemMesh, nullptr);
    EXPECT_EQ(entry->textures, nullptr);
    EXPECT_EQ(entry->materialCount, 0u);
    for (int level = 0; level < MeshDetailLevels; ++level) {
      EXPECT_EQ(entry->vertices[level], nullptr);
      EXPECT_EQ(entry->vertexBuffers[level], nullptr);
      EXPECT_EQ(entry->indexBuffers[level], nullptr);
    }
  }
  // Nothing of the pool holds on to the device: TearDown's Release finds no object left.
}

TEST(GameShutdownTest, DeletesEveryPoolAndReleasesTheSceneBuffers) {
  auto* fakeDevice = new fake::Device;
  gfx::VertexBuffer* shadow = nullptr;
  gfx::VertexBuffer* spare = nullptr;
  ASSERT_EQ(fakeDevice->CreateVertexBuffer(16, 0, 0, gfx::Pool::Managed, &shadow), gfx::kOk);
  ASSERT_EQ(fakeDevice->CreateVertexBuffer(16, 0, 0, gfx::Pool::Managed, &spare), gfx::kOk);
  const int liveBefore = fake::liveObjects;
  Application.sceneObjects[9999].shadowBuffer = shadow;
  Application.sceneObjects[0].spareBuffer = spare;
  const bool hadVolume = Application.shadowVolume != nullptr;
  if (!hadVolume) Application.shadowVolume = new ShadowVolumeBuffer();

  EXPECT_EQ(Application.OnShutdown(), 0);
  for (const BitmapFont* font : Application.fonts) EXPECT_EQ(font, nullptr);
  for (const Sprite* sprite : Application.sprites) EXPECT_EQ(sprite, nullptr);
  for (const Sprite* sprite : Application.cursorSprites) EXPECT_EQ(sprite, nullptr);
  for (const MeshObject* entry : Application.meshPool) EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(Application.sceneObjects[9999].shadowBuffer, nullptr);
  EXPECT_EQ(Application.sceneObjects[0].spareBuffer, nullptr);
  EXPECT_EQ(fake::liveObjects, liveBefore - 2);
  EXPECT_EQ(Application.shadowVolume, nullptr);
  EXPECT_EQ(AudioPerformance, nullptr);

  // Give the later tests their pools and their sounds back.
  for (MeshObject*& entry : Application.meshPool) entry = new MeshObject(EmptyMeshName);
  for (BitmapFont*& font : Application.fonts) font = new BitmapFont();
  for (Sprite*& sprite : Application.sprites) sprite = new Sprite();
  for (Sprite*& sprite : Application.cursorSprites) sprite = new Sprite();
  if (hadVolume) Application.shadowVolume = new ShadowVolumeBuffer();
  StartAudio();
  LoadSounds();
  fakeDevice->Release();
}

}  // namespace
