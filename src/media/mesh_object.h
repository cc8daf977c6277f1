// Mesh objects and the media pool: every mesh and picture the game draws lives in one
// of the 1000 entries of GameApp::meshPool, filled in order and found again by the
// file name it was loaded from.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

namespace gfxx {
class Mesh;
struct XDataObject;
}  // namespace gfxx

// Position, normal and one texture pair: flexible vertex format 0x112, 32 bytes.
struct MeshVertex {
  float x, y, z;
  float nx, ny, nz;
  float tu, tv;

  MeshVertex() = default;
  MeshVertex(const gfx::Vector3& position, const gfx::Vector3& normal, float u, float v)
      : x(position.x), y(position.y), z(position.z),
        nx(normal.x), ny(normal.y), nz(normal.z), tu(u), tv(v) {}
};
static_assert(sizeof(MeshVertex) == 32);

constexpr std::uint32_t MeshVertexFvf = 0x112;

enum MeshKind : std::int32_t {
  MeshKindD3DX = 0,     // mesh, materials and textures from the .x loader alone
  MeshKindParsed = 1,   // .x mesh read again by the text reader, with detail-level buffers
  MeshKindTexture = 2,  // a picture on the quad of QuadMeshFile
};

// The quad every pool picture is drawn on.
inline constexpr char QuadMeshFile[] = "xdata\\dummy.x";

// The pool loader that last filled an entry, so that a device made again can be given the
// same entries: set when LoadMeshFile or LoadTexturedQuad succeeds, kept by Destroy (the
// device going takes the contents, not the record), dropped by the pool's release.
enum class PoolLoad : std::uint8_t { None, MeshFile, TexturedQuad };

constexpr int MeshDetailLevels = 3;
constexpr int MeshNameSize = 512;

class MeshObject {
 public:
  explicit MeshObject(const char* initialName);
  virtual ~MeshObject();

  MeshObject(const MeshObject&) = delete;
  MeshObject& operator=(const MeshObject&) = delete;

  // Loading (the .x loader, the text reader and the detail-level buffers).
  os::Result LoadMeshFile(gfx::Device* device, const char* file);
  os::Result LoadTexturedQuad(gfx::Device* device, const char* picture);
  os::Result LoadWithMaterials(gfx::Device* device, const char* file);
  os::Result LoadFromFileData(gfx::Device* device, const gfxx::XDataObject* data);
  os::Result ReplaceTexture(gfx::Device* device, const char* picture);
  os::Result ChangeVertexFormat(gfx::Device* device, std::uint32_t fvf);

  // The program's own text .x reader: 1 on success, 0 on failure.
  std::int32_t ParseTextMeshFile(const char* file);

  // Picture loaders: 0 on success, 1 on failure.
  std::int32_t LoadTgaIntoBuffer(gfx::Device* device, const char* file);
  std::int32_t LoadTga16IntoBuffer(gfx::Device* device, const char* file);
  std::int32_t ReloadTgaIntoBuffer(gfx::Device* device, const char* file);

  // Device copy and release.
  os::Result CreateDeviceCopy(gfx::Device* device);
  os::Result ReleaseDeviceCopy();
  os::Result Destroy();
  gfxx::Mesh* GetSystemMesh() { return systemMesh; }

  // Drawing.
  os::Result Draw(gfx::Device* device, std::int32_t opaquePass, std::int32_t alphaPass);
  os::Result DrawTextured(gfx::Device* device);
  os::Result DrawWithTextureOf(gfx::Device* device, MeshObject* other);
  os::Result BindTextureOf(gfx::Device* device, MeshObject* other);
  os::Result BindMaterial(gfx::Device* device);
  os::Result DrawSubsetZero();

  char name[MeshNameSize];
  gfxx::Mesh* systemMesh;
  gfxx::Mesh* deviceMesh;
  std::uint32_t materialCount;
  gfx::Material* materials;
  gfx::Texture** textures;
  std::int32_t useMaterials;
  std::int32_t unitFlag;
  std::int32_t ownLoaderTexture;
  std::int32_t textureWidth;
  std::int32_t textureHeight;
  std::int32_t textureLevels;
  gfx::Format textureFormat;
  float uScale;
  float vScale;
  MeshKind kind;
  std::int32_t vertexCount[MeshDetailLevels];
  MeshVertex* vertices[MeshDetailLevels];
  std::int32_t indexCount[MeshDetailLevels];
  std::uint16_t* indices[MeshDetailLevels];
  gfx::Vector3 boxMin;
  gfx::Vector3 boxMax;
  std::int32_t buffersBuilt;
  gfx::VertexBuffer* vertexBuffers[MeshDetailLevels];
  gfx::IndexBuffer* indexBuffers[MeshDetailLevels];
  PoolLoad loadedBy;
};

// The name every pool entry has until a loader stores its file name.
constexpr const char* EmptyMeshName = "CD3DFile_Mesh";

// Pool index of the entry named `name`, or 1000. With the alternative texture set on,
// a "tex..." name of 8 or more characters gets '2' at character 7, in the caller's buffer.
std::int32_t FindPoolEntryByName(char* name);
// The entry at index 0..999.
MeshObject* GetPoolEntry(std::int32_t index);
// After the device was destroyed and made again: every entry with a load on record is
// loaded again from its file name, by the same loader, into the same entry, and gets its
// device copy. The fill count is kept.
void ReloadPoolEntries();
// Builds the buffers of level 2 (distance 0), level 1 (distance 1) or level 0; always 1.
std::int32_t BuildMeshBuffers(std::int32_t index, std::int32_t distance);

// Level 0 of a pool entry as a text .x file: 1 when written, 0 when it cannot be created.
std::int32_t WriteMeshAsText(const char* file, std::int32_t index);
// Moves the level-0 positions of a pool entry through a matrix; always 1.
std::int32_t TransformMeshVertices(std::int32_t index, const gfx::Matrix* matrix);
