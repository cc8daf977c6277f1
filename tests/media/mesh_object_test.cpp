/*
 * Loads .x files and pictures into pool entries on the in-memory device and checks what each kind
 * of load leaves in the MeshObject. A load fills the system mesh, materials, textures and level
 * buffers; the device copy is a separate step that the caller makes afterwards, and binding and
 * drawing fail without it. The tests write their own input files and cast device objects to the
 * fake types to read formats and sizes. PoolTest empties the pool around each test and checks that
 * no device object is left alive.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "gfxx_load/picture_files.h"
#include "media_fixtures.h"
#include "platform/gfxx/gfxx.h"

namespace {

using media_fixtures::PoolTest;
using media_fixtures::QuadText;
using media_fixtures::WriteText;

class MeshEntry : public PoolTest {
 protected:
  // Gives the entry at the current count, the next free one when the pool is filled in order.
  // Loading does not move the count here, so repeated calls return the same entry until a test
  // changes it.
  MeshObject* Entry() { return Application.meshPool[Application.meshPoolCount]; }
};

TEST_F(MeshEntry, LoadMeshFileKeepsOneMaterialAndBuildsEveryLevel) {
  // The three materials differ in diffuse red, which is 0, 1 and 2, so the value kept tells which
  // one was taken.
  WriteText("xdata/three.x", QuadText(1.0f, 3));
  Application.meshPoolCount = 5;
  MeshObject* m = Entry();
  ASSERT_EQ(m->LoadMeshFile(device, "xdata\\three.x"), 0);
  EXPECT_STREQ(m->name, "xdata\\three.x");
  EXPECT_EQ(m->kind, MeshKindParsed);
  EXPECT_EQ(m->materialCount, 1u);
  ASSERT_NE(m->materials, nullptr);
  EXPECT_FLOAT_EQ(m->materials[0].diffuse.r, 0.0f);  // the first of the three
  // The file gives no ambient colour; the loader copies it from diffuse, green 0.5 and blue 0.25.
  EXPECT_FLOAT_EQ(m->materials[0].ambient.g, m->materials[0].diffuse.g);
  EXPECT_FLOAT_EQ(m->materials[0].ambient.b, 0.25f);
  ASSERT_NE(m->textures, nullptr);
  EXPECT_EQ(m->textures[0], nullptr);  // textures come from other entries
  ASSERT_NE(m->systemMesh, nullptr);
  EXPECT_EQ(m->systemMesh->GetFVF(), MeshVertexFvf);
  EXPECT_EQ(m->buffersBuilt, 1);
  // The file holds a single mesh, and each detail level still gets the full quad of 4 vertices and
  // 6 indices with its own buffers.
  for (int l = 0; l < MeshDetailLevels; ++l) {
    EXPECT_EQ(m->vertexCount[l], 4);
    EXPECT_EQ(m->indexCount[l], 6);
    EXPECT_NE(m->vertexBuffers[l], nullptr);
    EXPECT_NE(m->indexBuffers[l], nullptr);
  }
  EXPECT_EQ(m->deviceMesh, nullptr);  // made by the caller
}

TEST_F(MeshEntry, FailedLoadsReturnTheLoaderErrorAndKeepTheName) {
  MeshObject* m = Entry();
  // A marker name, to show that a failed load leaves the old name in place.
  std::snprintf(m->name, MeshNameSize, "%s", "kept");
  EXPECT_LT(m->LoadMeshFile(device, "xdata\\absent.x"), 0);
  EXPECT_LT(m->LoadTexturedQuad(device, "textures\\a.tga"), 0);  // no xdata\dummy.x
  EXPECT_STREQ(m->name, "kept");
  EXPECT_EQ(m->systemMesh, nullptr);
  WriteText("xdata/binary.x", "xof 0302bin 0032\x01\x02\x03");
  EXPECT_LT(m->LoadMeshFile(device, "xdata\\binary.x"), 0);
}

TEST_F(MeshEntry, TextReadFailureUploadsOnlyCompleteArrays) {
  // The .x loader takes the file, the text reader does not (no normals section).
  WriteText("xdata/plain.x",
            "xof 0302txt 0032\nMesh {\n3;\n0;0;0;,\n1;0;0;,\n0;1;0;;\n1;\n3;0,1,2;;\n"
            "MeshTextureCoords {\n3;\n0;0;,\n1;0;,\n0;1;;\n}\n}\n");
  MeshObject* m = Entry();
  // The load reports success although the text reader gave up, so a caller cannot take 0 to mean
  // that all level buffers exist.
  EXPECT_EQ(m->LoadMeshFile(device, "xdata\\plain.x"), 0);
  EXPECT_EQ(m->vertexCount[0], 3);
  // Whatever was made matches its counts.
  for (int l = 0; l < MeshDetailLevels; ++l) {
    // A buffer may be missing here, but one that exists must have its full size: one triangle is 3
    // indices of 2 bytes, 6 bytes.
    if (m->indexBuffers[l] != nullptr) {
      EXPECT_EQ(static_cast<fake::IndexBuffer*>(m->indexBuffers[l])->data.size(), 6u);
    }
  }
}

TEST_F(MeshEntry, TexturedQuadUsesTheOwnLoaderThenTheFallback) {
  WriteText("xdata/dummy.x", QuadText());
  std::filesystem::create_directories("textures");
  const auto picture = pictures::Gradient(100, 50);
  // Both files hold the same 100 by 50 picture. The own loader takes the 24-bit colour one; the
  // 8-bit grey one is left to the fallback.
  pictures::WriteFile("textures/own.tga", pictures::MakeTga({2, 24, false}, 100, 50, picture));
  pictures::WriteFile("textures/grey.tga", pictures::MakeTga({3, 8, false}, 100, 50, picture));
  // Makes the device ask for power-of-two textures, so the width of 100 has to be rounded up.
  device->caps.textureCaps |= gfx::TextureCapsPow2;

  MeshObject* m = Entry();
  ASSERT_EQ(m->LoadTexturedQuad(device, "textures\\own.tga"), 0);
  EXPECT_EQ(m->kind, MeshKindTexture);
  EXPECT_STREQ(m->name, "textures\\own.tga");
  EXPECT_EQ(m->ownLoaderTexture, 1);
  EXPECT_EQ(m->textureWidth, 128);
  // The picture fills only part of the wider texture: 100 / 128 = 0.78125. Texture coordinates
  // have to be scaled by this to leave out the unused part.
  EXPECT_FLOAT_EQ(m->uScale, 0.78125f);
  ASSERT_NE(m->textures[0], nullptr);
  // The texture format also tells the two paths apart: R5G6B5 from the own loader for 24-bit
  // pictures, A8R8G8B8 from the fallback.
  EXPECT_EQ(static_cast<fake::Texture*>(m->textures[0])->format, gfx::Format::R5G6B5);

  MeshObject* grey = Application.meshPool[1];
  ASSERT_EQ(grey->LoadTexturedQuad(device, "textures\\grey.tga"), 0);
  EXPECT_EQ(grey->ownLoaderTexture, 0);
  ASSERT_NE(grey->textures[0], nullptr);
  EXPECT_EQ(static_cast<fake::Texture*>(grey->textures[0])->format, gfx::Format::A8R8G8B8);

  MeshObject* none = Application.meshPool[2];
  // A missing picture is not an error: the load returns 0 and leaves textures[0] null, so success
  // does not promise a texture.
  EXPECT_EQ(none->LoadTexturedQuad(device, "textures\\absent.tga"), 0);
  EXPECT_EQ(none->textures[0], nullptr);
  EXPECT_EQ(none->BindTextureOf(device, none), os::kFail);  // no device copy yet

  // A quad file without a material gives no texture array.
  WriteText("xdata/dummy.x", "xof 0302txt 0032\nMesh {\n3;\n0;0;0;,\n1;0;0;,\n0;1;0;;\n1;\n3;0,1,2;;\n}\n");
  // The picture exists, so the failure comes from the quad file: without a material there is no
  // array to put the texture in.
  EXPECT_EQ(Application.meshPool[3]->LoadTexturedQuad(device, "textures\\own.tga"), -1);
}

TEST_F(MeshEntry, DeviceCopyFollowsLossAndGatesTheBinders) {
  WriteText("xdata/q.x", QuadText());
  MeshObject* m = Entry();
  MeshObject* other = Application.meshPool[1];
  // Builds the texture array by hand, so this entry has a texture but neither a mesh nor a device
  // copy. Destroying the entry has to free it, or the live object check in TearDown fails.
  other->textures = new gfx::Texture*[1];
  device->CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &other->textures[0]);
  ASSERT_EQ(m->LoadMeshFile(device, "xdata\\q.x"), 0);
  EXPECT_EQ(m->CreateDeviceCopy(nullptr), os::kFail);
  ASSERT_EQ(m->CreateDeviceCopy(device), 0);
  // If the first copy were dropped without a release, TearDown would find its objects still alive.
  ASSERT_EQ(m->CreateDeviceCopy(device), 0);  // a second call replaces the first copy
  // The device copy that matters is that of the entry being called, not that of the entry whose
  // texture is bound: other has none.
  EXPECT_EQ(m->BindTextureOf(device, other), 0);
  EXPECT_EQ(device->boundTexture, other->textures[0]);
  EXPECT_EQ(m->BindMaterial(device), 0);
  EXPECT_EQ(m->DrawSubsetZero(), 0);
  EXPECT_EQ(device->draws.size(), 1u);

  EXPECT_EQ(m->ReleaseDeviceCopy(), 0);
  // Cleared so that a bind which fails but still sets the texture would be seen; the material
  // counter and the draw count serve the same purpose.
  device->boundTexture = nullptr;
  const int materials = device->setMaterialCount;
  EXPECT_EQ(m->BindTextureOf(device, other), os::kFail);
  EXPECT_EQ(m->BindMaterial(device), os::kFail);
  EXPECT_EQ(m->DrawSubsetZero(), os::kFail);
  EXPECT_EQ(device->boundTexture, nullptr);
  EXPECT_EQ(device->setMaterialCount, materials);
  EXPECT_EQ(device->draws.size(), 1u);

  // Restored after the reset; the managed level buffers were never touched.
  EXPECT_EQ(m->CreateDeviceCopy(device), 0);
  EXPECT_NE(m->vertexBuffers[0], nullptr);
  EXPECT_EQ(m->Destroy(), 0);
  EXPECT_EQ(m->deviceMesh, nullptr);
  EXPECT_EQ(m->vertexBuffers[0], nullptr);
  EXPECT_EQ(m->Destroy(), 0);  // empty: nothing to do
  // Destroy also freed the system mesh, so there is nothing left to make a copy from. After a mere
  // ReleaseDeviceCopy the same call succeeds.
  EXPECT_EQ(m->CreateDeviceCopy(device), os::kFail);
}

// The first flag of Draw asks for the opaque materials and the second for the blended ones. Alpha
// 1 is drawn under the first flag and 0.5 under the second, and with both set the material is
// still drawn once, not twice.
TEST_F(MeshEntry, DrawPutsEachMaterialIntoOnePassByItsAlpha) {
  for (const float alpha : {0.5f, 1.0f}) {
    WriteText("xdata/q.x", QuadText(alpha));
    MeshObject* m = Application.meshPool[0];
    // The same entry is used for both alphas, so the mesh of the previous round is freed before
    // the next load.
    m->Destroy();
    ASSERT_EQ(m->LoadMeshFile(device, "xdata\\q.x"), 0);
    ASSERT_EQ(m->CreateDeviceCopy(device), 0);
    device->draws.clear();
    EXPECT_EQ(m->Draw(device, 1, 0), 0);
    EXPECT_EQ(device->draws.size(), alpha == 1.0f ? 1u : 0u) << alpha;
    device->draws.clear();
    EXPECT_EQ(m->Draw(device, 0, 1), 0);
    EXPECT_EQ(device->draws.size(), alpha == 1.0f ? 0u : 1u) << alpha;
    device->draws.clear();
    EXPECT_EQ(m->Draw(device, 1, 1), 0);
    ASSERT_EQ(device->draws.size(), 1u) << alpha;
    EXPECT_FLOAT_EQ(device->draws[0].materialAlpha, alpha);
  }
  Application.meshPool[0]->ReleaseDeviceCopy();
  EXPECT_EQ(Application.meshPool[0]->Draw(device, 1, 1), os::kFail);
}

TEST_F(MeshEntry, MaterialTexturesAndReplacement) {
  WriteText("xdata/q.x", QuadText());
  std::filesystem::create_directories("textures");
  // The material written by QuadText names this file, so the load below finds its texture by
  // itself.
  pictures::WriteFile("textures/q0.tga", pictures::MakeTga({2, 24, false}, 4, 4, pictures::Gradient(4, 4)));
  MeshObject* m = Entry();
  ASSERT_EQ(m->LoadWithMaterials(device, "xdata\\q.x"), 0);
  EXPECT_EQ(m->kind, MeshKindD3DX);
  // This load does not store the path as the entry's name, unlike LoadMeshFile.
  EXPECT_STREQ(m->name, EmptyMeshName);
  ASSERT_NE(m->textures[0], nullptr);
  // A null file name removes the texture and counts as success.
  EXPECT_EQ(m->ReplaceTexture(device, nullptr), 0);
  EXPECT_EQ(m->textures[0], nullptr);
  EXPECT_EQ(m->ReplaceTexture(device, "textures\\q0.tga"), 0);
  EXPECT_NE(m->textures[0], nullptr);
  // The replacement does not go through the own loader, even for a 24-bit picture that it could
  // read.
  EXPECT_EQ(m->ownLoaderTexture, 0);
  // Replaces the format of the system mesh; any device copy is the caller's to rebuild. A null
  // device is refused.
  EXPECT_EQ(m->ChangeVertexFormat(device, gfx::FvfXyz | gfx::FvfNormal), 0);
  EXPECT_EQ(m->systemMesh->GetFVF(), static_cast<std::uint32_t>(gfx::FvfXyz | gfx::FvfNormal));
  EXPECT_EQ(m->ChangeVertexFormat(nullptr, gfx::FvfXyz), os::kFail);
}

}  // namespace
