/*
 * Checks the mesh pool of the application: finding entries by name, releasing them, uploading
 * their vertex and index buffers, and linking scene objects to them. The tests fill entries
 * directly through Name and GiveLevels, then call the pool functions and look at the entries and
 * the fake buffers. The base fixture empties the pool before each test but leaves the scene
 * objects alone, so a test that depends on those sets them itself.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "media_fixtures.h"

namespace {

using media_fixtures::PoolTest;

class Pool : public PoolTest {
 protected:
  // Cuts a name that does not fit and ends it with a zero, so the entry stays a valid string.
  void Name(int index, const char* name) {
    std::snprintf(Application.meshPool[index]->name, MeshNameSize, "%s", name);
  }
  // Level arrays of `vertices` zeroed vertices and one triangle per level.
  void GiveLevels(int index, int vertices) {
    // The arrays replace whatever pointers the entry had without freeing them, so call this once
    // per entry in a test. The indices are zero, which is in range for any count above zero.
    MeshObject* m = Application.meshPool[index];
    for (int l = 0; l < MeshDetailLevels; ++l) {
      m->vertexCount[l] = vertices;
      m->vertices[l] = static_cast<MeshVertex*>(std::calloc(vertices + 1, sizeof(MeshVertex)));
      m->indexCount[l] = 3;
      m->indices[l] = static_cast<std::uint16_t*>(std::calloc(3, 2));
    }
  }
};

TEST_F(Pool, LookupFindsTheFirstEqualNameAndRewritesForTheSecondTextureSet) {
  Name(3, "textures\\sold1.tga");
  Name(4, "texture2\\sold1.tga");
  Name(5, "xdata\\hq.x");
  Name(6, "xdata\\hq.x");
  // A result of 1000, the pool size, means not found. With the second set, "textures" at the start
  // becomes "texture2" even when nothing matches. Entries 5 and 6 share a name and the lower one
  // wins; the last row finds entry 0 because it still has the name given to empty entries.
  const struct {
    int textureSet;
    const char* name;
    int want;
    const char* after;
  } cases[] = {
      {0, "textures\\sold1.tga", 3, "textures\\sold1.tga"},
      {1, "textures\\sold1.tga", 4, "texture2\\sold1.tga"},
      {1, "Textures\\sold1.tga", 1000, "Textures\\sold1.tga"},  // capital T: not rewritten
      {1, "texture", 1000, "texture"},                          // shorter than 8
      {1, "textures", 1000, "texture2"},                        // 8 is long enough
      {1, "xdata\\hq.x", 5, "xdata\\hq.x"},
      {0, "XDATA\\HQ.X", 1000, "XDATA\\HQ.X"},                  // exact comparison
      {0, "CD3DFile_Mesh", 0, "CD3DFile_Mesh"},
  };
  for (const auto& c : cases) {
    Options.textureSet = c.textureSet;
    // The lookup may rewrite its argument, so it gets a writable copy and not the literal.
    char name[64];
    std::snprintf(name, sizeof name, "%s", c.name);
    EXPECT_EQ(FindPoolEntryByName(name), c.want) << c.name;
    EXPECT_STREQ(name, c.after) << c.name;
  }
}

TEST_F(Pool, RewrittenNameStaysAfterTheOptionIsTurnedOff) {
  static char gameName[] = "textures\\many1.tga";
  Name(7, "texture2\\many1.tga");
  Options.textureSet = 1;
  // This call edits gameName itself. The second lookup therefore matches entry 7 with the option
  // off, as nothing turns the text back.
  EXPECT_EQ(FindPoolEntryByName(gameName), 7);
  Options.textureSet = 0;
  EXPECT_EQ(FindPoolEntryByName(gameName), 7);
  EXPECT_STREQ(gameName, "texture2\\many1.tga");
}

TEST_F(Pool, ReleasedEntriesKeepTheirNamesButNothingElse) {
  Name(0, "xdata\\a.x");
  GiveLevels(0, 3);
  Application.meshPoolCount = 1;
  EXPECT_EQ(Application.ReleaseMeshPool(), 0);
  EXPECT_EQ(Application.meshPoolCount, 0);
  char name[] = "xdata\\a.x";
  EXPECT_EQ(FindPoolEntryByName(name), 0);
  EXPECT_EQ(Application.meshPool[0]->vertices[0], nullptr);
  // The count outlives the array, so test the pointer and not the count before reading vertices of
  // a released entry.
  EXPECT_EQ(Application.meshPool[0]->vertexCount[0], 3);
  EXPECT_EQ(GetPoolEntry(999), Application.meshPool[999]);
}

// The lookup and the entry access reach the pool's last entry and stop at its end.
TEST_F(Pool, LastEntryIsFoundAndNothingPastIt) {
  Name(999, "xdata\\last.x");
  char name[] = "xdata\\last.x";
  EXPECT_EQ(FindPoolEntryByName(name), 999);
  char missing[] = "xdata\\none.x";
  EXPECT_EQ(FindPoolEntryByName(missing), MeshPoolSize);
  EXPECT_EQ(GetPoolEntry(0), Application.meshPool[0]);
  EXPECT_EQ(GetPoolEntry(999), Application.meshPool[999]);
  EXPECT_EQ(GetPoolEntry(1000), nullptr);
  EXPECT_EQ(GetPoolEntry(-1), nullptr);
}

TEST_F(Pool, UploadRebuildsOnlyWhenForced) {
  GiveLevels(2, 4);
  MeshObject* m = Application.meshPool[2];
  // The arguments are the pool index, the force flag and the detail level.
  ASSERT_EQ(Application.UploadMeshPart(2, 0, 1), 0);
  ASSERT_NE(m->vertexBuffers[1], nullptr);
  ASSERT_NE(m->indexBuffers[1], nullptr);
  auto* vb = static_cast<fake::VertexBuffer*>(m->vertexBuffers[1]);
  // A vertex takes 32 bytes: eight floats for position, normal and texture coordinates.
  EXPECT_EQ(vb->data.size(), 4u * 32u);
  EXPECT_EQ(vb->fvf, 0x112u);
  EXPECT_EQ(vb->pool, gfx::Pool::Managed);
  EXPECT_EQ(vb->usage, gfx::UsageWriteOnly);
  EXPECT_EQ(m->indexBuffers[1]->Release(), 0u);  // the index buffer goes missing
  m->indexBuffers[1] = nullptr;

  // An existing vertex buffer is enough for an unforced upload to report success without doing
  // anything, even though the index buffer is gone.
  EXPECT_EQ(Application.UploadMeshPart(2, 0, 1), 0);
  EXPECT_EQ(m->vertexBuffers[1], vb);
  EXPECT_EQ(m->indexBuffers[1], nullptr);

  EXPECT_EQ(Application.UploadMeshPart(2, 1, 1), 0);
  EXPECT_NE(m->indexBuffers[1], nullptr);

  // No vertices on a level: E_FAIL and nothing made.
  Application.meshPool[3]->vertexCount[0] = 0;
  EXPECT_EQ(Application.UploadMeshPart(3, 1, 0), os::kFail);
  EXPECT_EQ(Application.meshPool[3]->vertexBuffers[0], nullptr);
  // Out of the table: refused.
  EXPECT_EQ(Application.UploadMeshPart(1000, 1, 0), os::kFail);
}

TEST_F(Pool, FailedIndexBufferKeepsTheNewVertexBuffer) {
  GiveLevels(0, 3);
  device->failIndexBuffers = true;
  EXPECT_EQ(Application.UploadMeshPart(0, 1, 0), os::kFail);
  // The vertex buffer is made first and is kept when the second step fails. By the rule in the
  // test above, a later upload has to be forced to get the index buffer.
  EXPECT_NE(Application.meshPool[0]->vertexBuffers[0], nullptr);
  EXPECT_EQ(Application.meshPool[0]->indexBuffers[0], nullptr);
}

TEST_F(Pool, BuildMeshBuffersPicksTheLevelFromTheDistance) {
  // Greater distance values pick lower level numbers: 0 gives level 2, 1 gives level 1 and 7 gives
  // level 0. Each case has its own entry (10, 11, 17), so buffers of an earlier case cannot
  // satisfy a later one.
  for (const auto& [distance, level] : {std::pair{0, 2}, std::pair{1, 1}, std::pair{7, 0}}) {
    GiveLevels(10 + distance, 3);
    EXPECT_EQ(BuildMeshBuffers(10 + distance, distance), 1);
    for (int l = 0; l < MeshDetailLevels; ++l)
      EXPECT_EQ(Application.meshPool[10 + distance]->vertexBuffers[l] != nullptr, l == level)
          << "distance " << distance << " level " << l;
  }
  EXPECT_EQ(BuildMeshBuffers(20, 0), 1);  // nothing to build: still 1
}

TEST_F(Pool, SceneObjectUploadSetsTheRenderType) {
  GiveLevels(4, 3);
  SceneObject& o = Application.sceneObjects[17];
  o.meshIndex = 4;
  o.renderType = RenderMesh;
  EXPECT_EQ(Application.UploadSceneObjectMeshPart(17, 1, 1), 0);
  EXPECT_EQ(o.renderType, RenderBuffers);
  o.meshIndex = 5;  // an empty entry
  o.renderType = RenderMesh;
  // A failed upload must leave the render type alone, or the object would be drawn from buffers
  // that were not built.
  EXPECT_EQ(Application.UploadSceneObjectMesh(17, 1), os::kFail);
  EXPECT_EQ(o.renderType, RenderMesh);
}

TEST_F(Pool, PlaceUnitTakesAFreeObjectAndFindsItsMeshAndTexture) {
  for (auto& o : Application.sceneObjects) o.inUse = 0;
  Application.sceneObjects[0].inUse = 1;
  Name(8, "xdata\\hq.x");
  Name(9, "textures\\hq.tga");
  SceneObject& o = Application.sceneObjects[1];
  // Starting from -1 proves that PlaceUnit wrote both indices.
  o.meshIndex = o.textureIndex = -1;
  EXPECT_EQ(Application.PlaceUnit(1), 1);
  EXPECT_EQ(o.inUse, 1);
  EXPECT_EQ(o.meshIndex, 8);
  EXPECT_EQ(o.textureIndex, 9);
  EXPECT_EQ(Application.meshPool[8]->unitFlag, 1);
  EXPECT_EQ(Application.PlaceUnit(5), 2);  // names nothing, finds nothing
  for (auto& o2 : Application.sceneObjects) o2.inUse = 1;
  // With no free object the result is 10000 and not an index, so callers must compare before using
  // it.
  EXPECT_EQ(Application.PlaceUnit(0), 10000);
  // The scene objects are global and the fixture does not reset them, so they are freed here for
  // the tests that follow.
  for (auto& o2 : Application.sceneObjects) o2.inUse = 0;
}

}  // namespace
