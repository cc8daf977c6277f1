// The media pool: lookup by name with the alternative texture set, entry access, release
// and the upload of the detail-level arrays into managed buffers.
#include <cstdio>
#include <cstring>

#include "app/game_app.h"
#include "app/options_record.h"
#include "app/util.h"
#include "media/mesh_object.h"

// Finds media pool entries by name, uploads their vertex and index arrays into device buffers,
// refills them after a device change and ties them to scene objects. An entry is known by its
// index in Application.meshPool; the index MeshPoolSize means not found, and GetPoolEntry turns it
// into null. The buffer uploads all end in UploadMeshPart, to which the scene-object variants add
// the switch to buffer rendering. meshPoolCount is shared with LoadMeshFile, which takes it as the
// index of the entry being loaded.
std::int32_t FindPoolEntryByName(char* name) {
  if (name == nullptr) return MeshPoolSize;
  // Index 7 of "textures\sold1.tga" is the 's', so the name becomes "texture2\sold1.tga". The
  // length test keeps the write inside the string, and callers must pass a writable buffer, not a
  // literal.
  if (Options.textureSet == 1 && std::strncmp(name, "tex", 3) == 0 && std::strlen(name) >= 8)
    name[7] = '2';
  for (std::int32_t i = 0; i < MeshPoolSize; ++i) {
    const MeshObject* entry = Application.meshPool[i];
    if (entry != nullptr && std::strcmp(entry->name, name) == 0) return i;
  }
  return MeshPoolSize;
}

MeshObject* GetPoolEntry(std::int32_t index) {
  if (index < 0 || index >= MeshPoolSize) return nullptr;
  return Application.meshPool[index];
}

std::int32_t BuildMeshBuffers(std::int32_t index, std::int32_t distance) {
  const std::int32_t level = distance == 0 ? 2 : distance == 1 ? 1 : 0;
  // The upload is forced, so buffers already present are made again. Its result is dropped, and a
  // level without vertices simply gets no buffers.
  Application.UploadMeshPart(index, 1, level);
  return 1;
}

os::Result GameApp::ReleaseMeshPool() {
  for (MeshObject* entry : meshPool)
    if (entry != nullptr) {
      // Destroy empties the entry but keeps the object in its slot and its load record. The record
      // is cleared separately, or ReloadPoolEntries would load a released entry again.
      entry->Destroy();
      entry->loadedBy = PoolLoad::None;
    }
  meshPoolCount = 0;
  return 0;
}

void ReloadPoolEntries() {
  GameApp& app = Application;
  const std::int32_t filled = app.meshPoolCount;
  for (std::int32_t i = 0; i < MeshPoolSize; ++i) {
    MeshObject* entry = app.meshPool[i];
    if (entry == nullptr || entry->loadedBy == PoolLoad::None) continue;
    // The loader overwrites the name it is given, and a mesh builds its buffers in the
    // entry at the fill index.
    char file[MeshNameSize];
    std::snprintf(file, sizeof file, "%s", entry->name);
    // Points the fill index at this entry for the length of the load, or LoadMeshFile would build
    // the buffers of another entry. The true count is put back after the loop.
    app.meshPoolCount = i;
    const os::Result hr = entry->loadedBy == PoolLoad::MeshFile
                              ? entry->LoadMeshFile(app.device, file)
                              : entry->LoadTexturedQuad(app.device, file);
    // A failed load leaves loadedBy at None, so a later reload skips this entry. The loop still
    // goes on to the next one.
    if (hr < 0) WriteDebugMessageArg("Media pool entry not loaded again:", file);
    entry->CreateDeviceCopy(app.device);
  }
  app.meshPoolCount = filled;
}

os::Result GameApp::UploadMeshPart(std::int32_t index, std::uint8_t force, std::int32_t level) {
  MeshObject* m = GetPoolEntry(index);
  if (m == nullptr || level < 0 || level >= MeshDetailLevels) return os::kFail;
  const std::int32_t vertexTotal = m->vertexCount[level];
  const std::int32_t indexTotal = m->indexCount[level];
  if (vertexTotal <= 0) return os::kFail;
  if (m->vertexBuffers[level] != nullptr) {
    // Without force, an existing vertex buffer counts as already uploaded and nothing is touched.
    // With force, it is released first so that the new one does not leak it.
    if (!force) return 0;
    m->vertexBuffers[level]->Release();
    m->vertexBuffers[level] = nullptr;
  }
  // Counts and arrays left behind by a failed read are not uploaded.
  if (m->vertices[level] == nullptr || device == nullptr) return os::kFail;
  // 24 vertices of 32 bytes need 768 bytes; further down, 36 indices of 2 bytes need 72.
  const std::uint32_t vertexBytes = static_cast<std::uint32_t>(vertexTotal) * sizeof(MeshVertex);
  gfx::VertexBuffer* vb = nullptr;
  if (device->CreateVertexBuffer(vertexBytes, gfx::UsageWriteOnly, MeshVertexFvf,
                                 gfx::Pool::Managed, &vb) < 0 || vb == nullptr)
    return os::kFail;
  m->vertexBuffers[level] = vb;
  void* data = nullptr;
  if (vb->Lock(0, 0, &data, 0) >= 0 && data != nullptr) {
    std::memcpy(data, m->vertices[level], vertexBytes);
    vb->Unlock();
  }
  if (m->indexBuffers[level] != nullptr) {
    m->indexBuffers[level]->Release();
    m->indexBuffers[level] = nullptr;
  }
  if (indexTotal <= 0 || m->indices[level] == nullptr) return os::kFail;
  const std::uint32_t indexBytes = static_cast<std::uint32_t>(indexTotal) * 2;
  gfx::IndexBuffer* ib = nullptr;
  if (device->CreateIndexBuffer(indexBytes, gfx::UsageWriteOnly, gfx::Format::Index16,
                                gfx::Pool::Managed, &ib) < 0 || ib == nullptr)
    return os::kFail;
  m->indexBuffers[level] = ib;
  data = nullptr;
  if (ib->Lock(0, 0, &data, 0) >= 0 && data != nullptr) {
    std::memcpy(data, m->indices[level], indexBytes);
    ib->Unlock();
  }
  return 0;
}

os::Result GameApp::UploadMesh(std::int32_t index, std::uint8_t force) {
  return UploadMeshPart(index, force, 0);
}

os::Result GameApp::UploadSceneObjectMesh(std::int32_t sceneIndex, std::uint8_t force) {
  return UploadSceneObjectMeshPart(sceneIndex, force, 0);
}

os::Result GameApp::UploadSceneObjectMeshPart(std::int32_t sceneIndex, std::uint8_t force,
                                              std::int32_t level) {
  if (sceneIndex < 0 || sceneIndex >= SceneObjectCount) return os::kFail;
  SceneObject& object = sceneObjects[sceneIndex];
  const os::Result r = UploadMeshPart(object.meshIndex, force, level);
  // The object is switched to buffer rendering only when the upload succeeded or the buffers were
  // already there; otherwise its renderType stays as it was.
  if (r != os::kFail) object.renderType = RenderBuffers;
  return r;
}

// Takes the first free scene object and returns its index, or SceneObjectCount when all are in
// use. A kind other than 0 or 1 still claims the slot but gets no mesh or texture, and a name not
// in the pool leaves the matching index unchanged.
std::int32_t GameApp::PlaceUnit(std::int32_t kind) {
  // Writable arrays rather than literals, because FindPoolEntryByName may change a character in
  // the name it is given.
  static char soldierMesh[] = "xdata\\sold1.x";
  static char soldierTexture[] = "textures\\sold1.tga";
  static char headquartersMesh[] = "xdata\\hq.x";
  static char headquartersTexture[] = "textures\\hq.tga";
  std::int32_t index = 0;
  while (index < SceneObjectCount && sceneObjects[index].inUse != 0) ++index;
  if (index == SceneObjectCount) return SceneObjectCount;
  SceneObject& object = sceneObjects[index];
  object.inUse = 1;
  char* meshName = kind == 0 ? soldierMesh : kind == 1 ? headquartersMesh : nullptr;
  char* textureName = kind == 0 ? soldierTexture : kind == 1 ? headquartersTexture : nullptr;
  if (meshName != nullptr) {
    const std::int32_t m = FindPoolEntryByName(meshName);
    if (m != MeshPoolSize) {
      object.meshIndex = m;
      // The flag sits on the pool entry, so every object that shares this mesh sees it.
      meshPool[m]->unitFlag = kind == 1 ? 1 : 0;
    }
  }
  if (textureName != nullptr) {
    const std::int32_t t = FindPoolEntryByName(textureName);
    if (t != MeshPoolSize) object.textureIndex = t;
  }
  return index;
}
