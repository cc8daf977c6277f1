// Mesh objects: construction, device copies, release and the drawing operations of the
// scene pass and the frame tree.
#include "media/mesh_object.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "media/mesh_arrays.h"
#include "platform/gfxx/gfxx.h"

// Holds the life cycle and drawing of a mesh object. The system mesh is the lasting source;
// CreateDeviceCopy clones it into deviceMesh, which the drawing and binding methods require and
// without which they return kFail. ReleaseDeviceCopy drops only that clone, so it can be made
// again, while Destroy drops the contents too. Drawing either goes through Draw, with its opaque
// and alpha passes, or uses subset 0 with the first material and a texture that may come from
// another mesh.
MeshObject::MeshObject(const char* initialName)
    : systemMesh(nullptr),
      deviceMesh(nullptr),
      materialCount(0),
      materials(nullptr),
      textures(nullptr),
      useMaterials(1),
      unitFlag(0),
      ownLoaderTexture(0),
      textureWidth(0),
      textureHeight(0),
      textureLevels(0),
      textureFormat(gfx::Format::Unknown),
      uScale(0),
      vScale(0),
      kind(MeshKindD3DX),
      vertexCount{0, 0, 0},
      vertices{nullptr, nullptr, nullptr},
      indexCount{0, 0, 0},
      indices{nullptr, nullptr, nullptr},
      boxMin{},
      boxMax{},
      buffersBuilt(0),
      vertexBuffers{nullptr, nullptr, nullptr},
      indexBuffers{nullptr, nullptr, nullptr},
      loadedBy(PoolLoad::None) {
  std::snprintf(name, sizeof name, "%s", initialName != nullptr ? initialName : "");
}

// Destroy sets each pointer it frees to null, so running it again here after an explicit call does
// no harm.
MeshObject::~MeshObject() { Destroy(); }

// A texture array has one element even when materialCount is 0, so loops over it must use this
// count and not materialCount.
std::uint32_t MeshTextureSlots(const MeshObject* m) {
  return std::max<std::uint32_t>(m->materialCount, 1);
}

os::Result MeshObject::CreateDeviceCopy(gfx::Device* device) {
  if (device == nullptr || systemMesh == nullptr) return os::kFail;
  // A copy made earlier would otherwise be lost with its default-pool buffers.
  ReleaseDeviceCopy();
  gfxx::Mesh* copy = nullptr;
  // The clone keeps the vertex format of the system mesh. If cloning fails, the object has no
  // device copy, since the earlier one is already gone.
  if (systemMesh->CloneMeshFVF(gfxx::MeshOnDevice, systemMesh->GetFVF(), device, &copy) < 0)
    return os::kFail;
  deviceMesh = copy;
  return 0;
}

os::Result MeshObject::ReleaseDeviceCopy() {
  if (deviceMesh != nullptr) {
    deviceMesh->Release();
    deviceMesh = nullptr;
  }
  return 0;
}

os::Result MeshObject::Destroy() {
  ReleaseDeviceCopy();
  if (textures != nullptr) {
    // Relies on materialCount still being that of the array, which is why the count is reset only
    // at the end.
    for (std::uint32_t i = 0; i < MeshTextureSlots(this); ++i) {
      if (textures[i] != nullptr) textures[i]->Release();
      textures[i] = nullptr;
    }
    delete[] textures;
    textures = nullptr;
  }
  delete[] materials;
  materials = nullptr;
  if (systemMesh != nullptr) {
    systemMesh->Release();
    systemMesh = nullptr;
  }
  for (int l = 0; l < MeshDetailLevels; ++l) {
    // The vertex and index arrays are released with free, so whoever fills them must allocate with
    // malloc, not new. Their counts are left as they were, so test the pointers and not the
    // counts.
    std::free(vertices[l]);
    vertices[l] = nullptr;
    std::free(indices[l]);
    indices[l] = nullptr;
    if (vertexBuffers[l] != nullptr) vertexBuffers[l]->Release();
    vertexBuffers[l] = nullptr;
    if (indexBuffers[l] != nullptr) indexBuffers[l]->Release();
    indexBuffers[l] = nullptr;
  }
  materialCount = 0;
  return 0;
}

// With useMaterials set, a material with diffuse alpha 0.5 is skipped in the opaque pass and drawn
// in the alpha pass. With it clear, the opaque pass draws every subset with whatever material and
// texture the device has, and the alpha pass draws nothing.
os::Result MeshObject::Draw(gfx::Device* device, std::int32_t opaquePass, std::int32_t alphaPass) {
  if (deviceMesh == nullptr || device == nullptr) return os::kFail;
  auto texture = [&](std::uint32_t i) { return textures != nullptr ? textures[i] : nullptr; };
  if (opaquePass) {
    for (std::uint32_t i = 0; i < materialCount; ++i) {
      if (useMaterials) {
        if (materials[i].diffuse.a < 1.0f) continue;
        device->SetMaterial(&materials[i]);
        device->SetTexture(0, texture(i));
      }
      deviceMesh->DrawSubset(i);
    }
  }
  if (alphaPass && useMaterials) {
    for (std::uint32_t i = 0; i < materialCount; ++i) {
      if (materials[i].diffuse.a == 1.0f) continue;
      device->SetMaterial(&materials[i]);
      device->SetTexture(0, texture(i));
      deviceMesh->DrawSubset(i);
    }
  }
  return 0;
}

// Gives null for a null mesh or one without textures, so the callers then bind no texture.
static gfx::Texture* TextureZero(const MeshObject* m) {
  return m != nullptr && m->textures != nullptr ? m->textures[0] : nullptr;
}

os::Result MeshObject::DrawTextured(gfx::Device* device) {
  if (deviceMesh == nullptr || device == nullptr) return os::kFail;
  // Without materials, the material already set on the device stays in effect.
  if (materials != nullptr) device->SetMaterial(&materials[0]);
  device->SetTexture(0, TextureZero(this));
  deviceMesh->DrawSubset(0);
  return 0;
}

// Uses this mesh's shape and material with the first texture of the other, so one quad can show
// many pictures.
os::Result MeshObject::DrawWithTextureOf(gfx::Device* device, MeshObject* other) {
  if (deviceMesh == nullptr || device == nullptr) return os::kFail;
  if (materials != nullptr) device->SetMaterial(&materials[0]);
  device->SetTexture(0, TextureZero(other));
  deviceMesh->DrawSubset(0);
  return 0;
}

os::Result MeshObject::BindTextureOf(gfx::Device* device, MeshObject* other) {
  // This mesh needs its device copy even though only a texture is set; the other mesh needs none.
  if (deviceMesh == nullptr || device == nullptr) return os::kFail;
  device->SetTexture(0, TextureZero(other));
  return 0;
}

os::Result MeshObject::BindMaterial(gfx::Device* device) {
  if (deviceMesh == nullptr || device == nullptr) return os::kFail;
  if (materials != nullptr) device->SetMaterial(&materials[0]);
  return 0;
}

// Together with BindMaterial and BindTextureOf this does the work of DrawWithTextureOf in steps,
// so repeated draws need not set the same state again. The caller must have bound both first.
os::Result MeshObject::DrawSubsetZero() {
  if (deviceMesh == nullptr) return os::kFail;
  deviceMesh->DrawSubset(0);
  return 0;
}
