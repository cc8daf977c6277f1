// The pool on the real device: device copies must be gone before a reset, the managed
// level buffers and textures live through it and still draw afterwards; the game's device
// hooks release and rebuild the copies, empty the pool with the device, and shutdown
// deletes every pool.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/game_app.h"
#include "audio/audio_manager.h"
#include "gfxx_load/picture_files.h"
#include "media/mesh_object.h"
#include "media_fixtures.h"
#include "overlay/bitmap_font.h"
#include "overlay/sprite.h"
#include "platform/gfxx/gfxx.h"
#include "scene/shadow_volume.h"

namespace {

using media_fixtures::QuadText;
using media_fixtures::WriteText;

class PoolOnDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch = std::make_unique<media_fixtures::ScratchFolder>();
    gfx::SetVsyncEnabled(false);
    ASSERT_EQ(gfx::CreateOffscreenDevice(64, 64, &device), gfx::kOk);
    Application.device = device;
    Application.backBuffer.width = 64;
    Application.backBuffer.height = 64;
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
  gfx::Result Reset() {
    gfx::PresentSettings ps;
    ps.backBufferWidth = 64;
    ps.backBufferHeight = 64;
    ps.backBufferFormat = gfx::Format::X8R8G8B8;
    ps.windowed = true;
    ps.enableAutoDepthStencil = true;
    ps.autoDepthStencilFormat = gfx::Format::D24S8;
    return device->Reset(&ps);
  }
  // The game's hooks on the same pool: a parsed mesh in entry 0 and a picture quad in
  // entry 1, each with its device copy.
  void FillPool() {
    WriteText("xdata/dummy.x", QuadText());
    WriteText("xdata/quad.x", QuadText());
    ASSERT_EQ(Application.meshPool[0]->LoadMeshFile(device, "xdata\\quad.x"), 0);
    ASSERT_EQ(Application.meshPool[1]->LoadTexturedQuad(device, "textures\\none.tga"), 0);
    Application.meshPoolCount = 2;
    for (MeshObject* entry : {Application.meshPool[0], Application.meshPool[1]}) {
      ASSERT_EQ(entry->CreateDeviceCopy(device), 0);
      ASSERT_NE(entry->deviceMesh, nullptr);
    }
  }
  // xdata\quad.x (and the picture quad's xdata\dummy.x), and a 4 x 4 blue textures\blue.tga.
  static void WriteQuadAndBluePicture() {
  WriteText("xdata/dummy.x", QuadText());
  WriteText("xdata/quad.x", QuadText());
  std::filesystem::create_directories("textures");
  ASSERT_TRUE(pictures::WriteFile("textures/blue.tga", pictures::MakeTga({2, 32, true}, 4, 4,
                                                                          std::vector<std::uint32_t>(16, 0xFF0000E0))));
  }
  std::unique_ptr<media_fixtures::ScratchFolder> scratch;
  gfx::Device* device = nullptr;
};

TEST_F(PoolOnDevice, SurvivesAResetAndDrawsFromItsLevelBuffers) {
  WriteQuadAndBluePicture();
  MeshObject* mesh = Application.meshPool[0];
  ASSERT_EQ(mesh->LoadMeshFile(device, "xdata\\quad.x"), 0);
  Application.meshPoolCount = 1;
  MeshObject* picture = Application.meshPool[1];
  ASSERT_EQ(picture->LoadTexturedQuad(device, "textures\\blue.tga"), 0);
  Application.meshPoolCount = 2;
  ASSERT_EQ(picture->ownLoaderTexture, 1);
  for (MeshObject* entry : Application.meshPool) entry->CreateDeviceCopy(device);
  ASSERT_NE(mesh->deviceMesh, nullptr);

  // Device loss: a reset is refused while a device copy lives.
  EXPECT_EQ(Reset(), gfx::kInvalidCall);
  for (MeshObject* entry : Application.meshPool) entry->ReleaseDeviceCopy();
  ASSERT_EQ(Reset(), gfx::kOk);
  for (MeshObject* entry : Application.meshPool) entry->CreateDeviceCopy(device);

  // The scene's fixed-function draw of a pool mesh from its level-0 buffers.
  gfx::Matrix m;
  gfxx::MatrixScaling(&m, 0.5f, 0.5f, 1.0f);
  device->SetTransform(gfx::TransformType::World, &m);
  gfxx::MatrixIdentity(&m);
  device->SetTransform(gfx::TransformType::View, &m);
  device->SetTransform(gfx::TransformType::Projection, &m);
  device->SetRenderState(gfx::RenderState::Lighting, 0);
  device->SetRenderState(gfx::RenderState::ZEnable, 0);
  ASSERT_EQ(device->Clear(0, nullptr, gfx::ClearTarget, 0xFF000000u, 1.0f, 0), gfx::kOk);
  ASSERT_EQ(device->BeginScene(), gfx::kOk);
  EXPECT_EQ(mesh->BindTextureOf(device, picture), 0);
  EXPECT_EQ(mesh->BindMaterial(device), 0);
  device->SetVertexShader(MeshVertexFvf);
  device->SetStreamSource(0, mesh->vertexBuffers[0], sizeof(MeshVertex));
  device->SetIndices(mesh->indexBuffers[0], 0);
  EXPECT_EQ(device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, mesh->vertexCount[0], 0,
                                         mesh->indexCount[0] / 3),
            gfx::kOk);
  ASSERT_EQ(device->EndScene(), gfx::kOk);
  std::vector<std::uint32_t> px;
  std::uint32_t w = 0, h = 0;
  ASSERT_EQ(device->ReadBackBuffer(&px, &w, &h), gfx::kOk);
  EXPECT_EQ(px[32 * 64 + 32] & 0xFFFFFF, 0x0000E0u);
  EXPECT_EQ(px[4 * 64 + 4] & 0xFFFFFF, 0u);
  device->SetTexture(0, nullptr);
  device->SetStreamSource(0, nullptr, 0);
  device->SetIndices(nullptr, 0);
}

TEST_F(PoolOnDevice, LostDeviceReleasesEveryDeviceCopySoTheResetIsTaken) {
  FillPool();
  ASSERT_EQ(Reset(), gfx::kInvalidCall);  // the copies hold default-pool buffers

  EXPECT_EQ(Application.OnDeviceLost(), 0);
  for (const MeshObject* entry : Application.meshPool) EXPECT_EQ(entry->deviceMesh, nullptr);
  ASSERT_EQ(Reset(), gfx::kOk);

  // The copies are rebuilt from the system meshes, without reading the files again.
  EXPECT_EQ(Application.OnDeviceRestored(), 0);
  EXPECT_NE(Application.meshPool[0]->deviceMesh, nullptr);
  EXPECT_NE(Application.meshPool[1]->deviceMesh, nullptr);
  EXPECT_EQ(Application.meshPool[2]->deviceMesh, nullptr);  // an empty entry gets none

  // Twice round: a restore must not leave a second copy behind.
  Application.OnDeviceLost();
  // A leftover copy would still own default-pool buffers, and this reset would be refused like the
  // first one.
  EXPECT_EQ(Reset(), gfx::kOk);
}

// Where loss drops the device copies alone, destruction also frees the system meshes, textures,
// vertex arrays and level buffers. The MeshObject entries themselves stay allocated, as the loop
// below reads them.
TEST_F(PoolOnDevice, DestroyedDeviceEmptiesThePool) {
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

// A device destroyed and made again: the entries the pool's loaders filled come back in
// the same entries from the same files, with their level buffers, textures and device
// copies, and so again after a second time; once the pool is released, nothing comes back.
TEST_F(PoolOnDevice, ADeviceMadeAgainGetsTheSameEntriesBack) {
  WriteQuadAndBluePicture();
  MeshObject* mesh = Application.meshPool[0];
  MeshObject* picture = Application.meshPool[1];
  ASSERT_EQ(mesh->LoadMeshFile(device, "xdata\\quad.x"), 0);
  Application.meshPoolCount = 1;
  ASSERT_EQ(picture->LoadTexturedQuad(device, "textures\\blue.tga"), 0);
  Application.meshPoolCount = 2;
  for (MeshObject* entry : Application.meshPool) entry->CreateDeviceCopy(device);
  const std::int32_t vertices = mesh->vertexCount[0];
  ASSERT_GT(vertices, 0);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the first device made again" : "the second");
    Application.OnDeviceLost();
    Application.OnDeviceDestroyed();
    ASSERT_EQ(mesh->systemMesh, nullptr);
    ASSERT_EQ(device->Release(), 0u);
    device = nullptr;
    ASSERT_EQ(gfx::CreateOffscreenDevice(64, 64, &device), gfx::kOk);
    Application.device = device;

    ReloadPoolEntries();
    EXPECT_EQ(Application.meshPoolCount, 2);
    EXPECT_STREQ(mesh->name, "xdata\\quad.x");
    EXPECT_EQ(mesh->kind, MeshKindParsed);
    EXPECT_NE(mesh->systemMesh, nullptr);
    EXPECT_NE(mesh->deviceMesh, nullptr);
    EXPECT_EQ(mesh->vertexCount[0], vertices);
    for (int level = 0; level < MeshDetailLevels; ++level) {
      EXPECT_NE(mesh->vertexBuffers[level], nullptr) << "level " << level;
      EXPECT_NE(mesh->indexBuffers[level], nullptr) << "level " << level;
    }
    EXPECT_STREQ(picture->name, "textures\\blue.tga");
    EXPECT_EQ(picture->kind, MeshKindTexture);
    EXPECT_NE(picture->deviceMesh, nullptr);
    ASSERT_NE(picture->textures, nullptr);
    EXPECT_NE(picture->textures[0], nullptr);
    EXPECT_EQ(picture->ownLoaderTexture, 1);
    for (int i = 2; i < MeshPoolSize; ++i) EXPECT_EQ(Application.meshPool[i]->systemMesh, nullptr) << i;
  }

  // Released with the logo screen: nothing is on record any more.
  Application.ReleaseMeshPool();
  ReloadPoolEntries();
  EXPECT_EQ(mesh->systemMesh, nullptr);
  EXPECT_EQ(picture->textures, nullptr);
}

// Uses no fixture and an in-memory device. It takes the global pools apart, so it must rebuild
// them before it ends; the checks after OnShutdown are EXPECTs, which let a failed one still reach
// that rebuilding.
TEST(GameShutdownTest, DeletesEveryPoolAndReleasesTheSceneBuffers) {
  auto* fakeDevice = new fake::Device;
  gfx::VertexBuffer* shadow = nullptr;
  gfx::VertexBuffer* spare = nullptr;
  ASSERT_EQ(fakeDevice->CreateVertexBuffer(16, 0, 0, gfx::Pool::Managed, &shadow), gfx::kOk);
  ASSERT_EQ(fakeDevice->CreateVertexBuffer(16, 0, 0, gfx::Pool::Managed, &spare), gfx::kOk);
  // Counted after both buffers exist, so that releasing exactly these two shows as a drop of 2.
  const int liveBefore = fake::liveObjects;
  // Two far-apart slots and two different buffer fields, so a walk that stops early or skips one
  // field is noticed.
  Application.sceneObjects[9999].shadowBuffer = shadow;
  Application.sceneObjects[0].spareBuffer = spare;
  // Makes sure shutdown has a volume to delete, and remembers whether there was one before, so
  // that the end of the test restores the same state.
  const bool hadVolume = Application.shadowVolume != nullptr;
  if (!hadVolume) Application.shadowVolume = new ShadowVolumeBuffer();

  EXPECT_EQ(Application.OnShutdown(), 0);
  for (const BitmapFont* font : Application.fonts) EXPECT_EQ(font, nullptr);
  for (const Sprite* sprite : Application.sprites) EXPECT_EQ(sprite, nullptr);
  for (const Sprite* sprite : Application.cursorSprites) EXPECT_EQ(sprite, nullptr);
  // Shutdown deletes the entries and nulls the slots, unlike OnDeviceDestroyed, which only empties
  // them.
  for (const MeshObject* entry : Application.meshPool) EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(Application.sceneObjects[9999].shadowBuffer, nullptr);
  EXPECT_EQ(Application.sceneObjects[0].spareBuffer, nullptr);
  EXPECT_EQ(fake::liveObjects, liveBefore - 2);
  EXPECT_EQ(Application.shadowVolume, nullptr);
  EXPECT_EQ(AudioPerformance, nullptr);

  // Give the later tests their pools and their sounds back.
  for (MeshObject*& entry : Application.meshPool) entry = new MeshObject(EmptyMeshName);
  // The loop variable is a reference to the pointer, so the new object lands in the slot itself.
  for (BitmapFont*& font : Application.fonts) font = new BitmapFont();
  for (Sprite*& sprite : Application.sprites) sprite = new Sprite();
  for (Sprite*& sprite : Application.cursorSprites) sprite = new Sprite();
  if (hadVolume) Application.shadowVolume = new ShadowVolumeBuffer();
  // Shutdown left AudioPerformance null, so the audio is started again before the sounds are
  // loaded.
  StartAudio();
  LoadSounds();
  fakeDevice->Release();
}

}  // namespace
