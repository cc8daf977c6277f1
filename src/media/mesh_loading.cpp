// Mesh objects: loading through the .x loader and the text reader, and texture
// replacement.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/game_app.h"
#include "app/util.h"
#include "media/mesh_arrays.h"
#include "media/mesh_object.h"
#include "platform/gfxx/gfxx.h"

namespace {

// Fills mesh objects from .x files, file data objects and pictures, and swaps their textures or
// vertex format. The loaders share LoadSystemMesh, which replaces the system mesh and material
// arrays only once the new mesh has been read; each loader then sets the kind and adds what that
// kind needs. loadedBy is cleared at the start of a load and set again only by the two pool
// loaders on success. None of them makes the device copy, so CreateDeviceCopy has to follow before
// drawing.
constexpr int PathSize = 260;

// Cuts the name to MeshNameSize - 1 characters and stores an empty string for null. The source
// must not overlap dest, so an entry's own name has to be copied before it is passed to a loader.
void StoreName(char* dest, const char* source) {
  std::snprintf(dest, MeshNameSize, "%s", source != nullptr ? source : "");
}

// The media-path-resolved form of a program file name.
void Resolve(char* out, const char* file) {
  char copy[PathSize];
  std::snprintf(copy, sizeof copy, "%s", file != nullptr ? file : "");
  ResolveMediaPath(out, copy);
}

}  // namespace

// Drops the material and texture arrays of an earlier load.
static void ReleaseMaterialArrays(MeshObject* m) {
  // Must run before materialCount is reset, because MeshTextureSlots derives the array length from
  // it.
  if (m->textures != nullptr) {
    for (std::uint32_t i = 0; i < MeshTextureSlots(m); ++i)
      if (m->textures[i] != nullptr) m->textures[i]->Release();
    delete[] m->textures;
    m->textures = nullptr;
  }
  delete[] m->materials;
  m->materials = nullptr;
  m->materialCount = 0;
}

// Loads the resolved file into the system mesh and keeps at most the first material;
// with textureNames, material textures are made from the files they name.
static os::Result LoadSystemMesh(MeshObject* m, gfx::Device* device, const char* resolved,
                                 const gfxx::XDataObject* data, bool textureNames) {
  std::vector<gfxx::XMaterial> list;
  gfxx::Mesh* loaded = nullptr;
  const os::Result r =
      data != nullptr
          ? gfxx::LoadMeshFromXof(data, gfxx::MeshSystemMem, device, &list, &loaded)
          : gfxx::LoadMeshFromX(resolved, gfxx::MeshSystemMem, device, &list, &loaded);
  // Leaving here keeps the earlier mesh, materials and textures of the object intact.
  if (r < 0) return r;
  if (m->systemMesh != nullptr) m->systemMesh->Release();
  m->systemMesh = loaded;
  ReleaseMaterialArrays(m);
  // A file with five materials keeps one; a file with none leaves both arrays null, which
  // LoadTexturedQuad later reports as failure.
  m->materialCount = std::min<std::uint32_t>(static_cast<std::uint32_t>(list.size()), 1);
  if (m->materialCount > 0) {
    m->materials = new gfx::Material[1];
    m->materials[0] = list[0].material;
    // The .x format carries no ambient colour, so the diffuse colour is used for it.
    m->materials[0].ambient = m->materials[0].diffuse;
    m->textures = new gfx::Texture*[1]{nullptr};
    if (textureNames && list[0].hasTextureFile) {
      char path[PathSize];
      Resolve(path, list[0].textureFile.c_str());
      // A missing texture file does not fail the load; the slot just stays empty.
      if (gfxx::CreateTextureFromFile(device, path, &m->textures[0]) < 0)
        m->textures[0] = nullptr;
    }
  }
  return 0;
}

// The object must be the pool entry at meshPoolCount, since the uploads below go by that index and
// not by this pointer. The count is not advanced here.
os::Result MeshObject::LoadMeshFile(gfx::Device* device, const char* file) {
  buffersBuilt = 0;
  loadedBy = PoolLoad::None;
  char path[PathSize];
  Resolve(path, file);
  const os::Result r = LoadSystemMesh(this, device, path, nullptr, false);
  if (r < 0) return r;
  kind = MeshKindParsed;
  StoreName(name, file);
  // The result is not checked: when no arrays were read, the uploads below fail quietly and the
  // load still returns 0 with the system mesh in place.
  ParseTextMeshFile(file);
  const std::int32_t self = Application.meshPoolCount;
  Application.UploadMeshPart(self, 1, 0);
  // Distances 0 and 1 build levels 2 and 1; level 0 was uploaded just before.
  BuildMeshBuffers(self, 0);
  BuildMeshBuffers(self, 1);
  buffersBuilt = 1;
  loadedBy = PoolLoad::MeshFile;
  return 0;
}

os::Result MeshObject::LoadTexturedQuad(gfx::Device* device, const char* picture) {
  loadedBy = PoolLoad::None;
  char path[PathSize];
  Resolve(path, QuadMeshFile);
  const os::Result r = LoadSystemMesh(this, device, path, nullptr, false);
  if (r < 0) return r;
  kind = MeshKindTexture;
  StoreName(name, picture);
  // The slot exists only when the quad file has a material. The program's own picture loader is
  // tried first and the library loader second; if both fail, the slot is null and the load still
  // succeeds.
  if (textures != nullptr) {
    if (LoadTgaIntoBuffer(device, picture) != 0) {
      ownLoaderTexture = 0;
      textures[0] = nullptr;
      Resolve(path, picture);
      if (gfxx::CreateTextureFromFile(device, path, &textures[0]) < 0) textures[0] = nullptr;
    }
  }
  if (textures == nullptr) return -1;
  loadedBy = PoolLoad::TexturedQuad;
  return 0;
}

// Stores neither a name nor a load record, so ReloadPoolEntries does not bring such a mesh back.
os::Result MeshObject::LoadWithMaterials(gfx::Device* device, const char* file) {
  loadedBy = PoolLoad::None;
  char path[PathSize];
  Resolve(path, file);
  const os::Result r = LoadSystemMesh(this, device, path, nullptr, true);
  if (r < 0) return r;
  kind = MeshKindD3DX;
  return 0;
}

os::Result MeshObject::LoadFromFileData(gfx::Device* device, const gfxx::XDataObject* data) {
  if (data == nullptr) return os::kInvalidArg;
  loadedBy = PoolLoad::None;
  // The path may be null because LoadSystemMesh ignores it when data is given.
  const os::Result r = LoadSystemMesh(this, device, nullptr, data, true);
  if (r < 0) return r;
  kind = MeshKindD3DX;
  return 0;
}

os::Result MeshObject::ReplaceTexture(gfx::Device* device, const char* picture) {
  if (textures != nullptr) {
    for (std::uint32_t i = 0; i < MeshTextureSlots(this); ++i)
      if (textures[i] != nullptr) textures[i]->Release();
    delete[] textures;
  }
  // At least one slot, even without materials, so textures[0] can be used below. The slots start
  // as null, and a null picture leaves them all that way.
  const std::uint32_t slots = MeshTextureSlots(this);
  textures = new gfx::Texture*[slots]();
  if (picture == nullptr) return 0;
  ownLoaderTexture = 0;
  char path[PathSize];
  Resolve(path, picture);
  if (gfxx::CreateTextureFromFile(device, path, &textures[0]) < 0) textures[0] = nullptr;
  return 0;
}

os::Result MeshObject::ChangeVertexFormat(gfx::Device* device, std::uint32_t fvf) {
  if (device == nullptr) return os::kFail;
  gfxx::Mesh* newSystem = nullptr;
  gfxx::Mesh* newDevice = nullptr;
  // Both clones are made before either old mesh is released, so a failure leaves the object with
  // the meshes it had.
  if (systemMesh != nullptr &&
      systemMesh->CloneMeshFVF(gfxx::MeshSystemMem, fvf, device, &newSystem) < 0)
    return os::kFail;
  if (deviceMesh != nullptr &&
      deviceMesh->CloneMeshFVF(gfxx::MeshOnDevice, fvf, device, &newDevice) < 0) {
    // The system clone is not yet owned by the object and would leak here.
    if (newSystem != nullptr) newSystem->Release();
    return os::kFail;
  }
  if (systemMesh != nullptr) {
    systemMesh->Release();
    systemMesh = newSystem;
    gfxx::ComputeNormals(systemMesh);
  }
  if (deviceMesh != nullptr) {
    deviceMesh->Release();
    deviceMesh = newDevice;
    gfxx::ComputeNormals(deviceMesh);
  }
  return 0;
}

