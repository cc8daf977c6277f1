// Meshes: indexed triangle lists with one attribute (material index) per face, loaded
// from text .x files, kept in system memory or copied to the device, drawn per attribute.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfxx/xfile.h"

namespace gfxx {

// Mesh options: vertex and index data in system memory, or copied to the device.
constexpr std::uint32_t MeshSystemMem = 0x110;
constexpr std::uint32_t MeshOnDevice = 0;

// Largest mesh: 16-bit indices. A Mesh object stating more positions is refused before
// any of its arrays is read.
constexpr std::uint32_t kMaxMeshVertices = 65535;

struct XMaterial {
  gfx::Material material;  // diffuse = face colour, specular and emissive with alpha 1, ambient 0
  std::string textureFile;
  bool hasTextureFile = false;
};

// A contiguous run of faces with one attribute.
struct AttributeRange {
  std::uint32_t attributeId = 0;
  std::uint32_t faceStart = 0;
  std::uint32_t faceCount = 0;
  std::uint32_t vertexStart = 0;
  std::uint32_t vertexCount = 0;
};

class Mesh {
 public:
  std::uint32_t AddRef() { return ++refs_; }
  std::uint32_t Release();

  std::uint32_t GetFVF() const { return fvf_; }
  std::uint32_t GetOptions() const { return options_; }
  std::uint32_t GetNumVertices() const { return vertexCount_; }
  std::uint32_t GetNumFaces() const { return static_cast<std::uint32_t>(indices_.size() / 3); }
  std::uint32_t GetVertexStride() const { return stride_; }
  const std::vector<AttributeRange>& GetAttributeTable() const { return ranges_; }
  const std::vector<std::uint32_t>& GetFaceAttributes() const { return attributes_; }

  // A copy in another vertex format: matching elements copied, missing ones zero. Options
  // MeshOnDevice makes default-pool device buffers (gone on device loss with the mesh).
  os::Result CloneMeshFVF(std::uint32_t options, std::uint32_t fvf, gfx::Device* device,
                          Mesh** out) const;
  // Draws the faces of one attribute with the current transforms and states.
  os::Result DrawSubset(std::uint32_t attributeId);

  // The vertex data (stride GetVertexStride()) and 3 16-bit indices per face. Unlocking
  // a device mesh writes the data to its buffers again.
  os::Result LockVertexBuffer(std::uint32_t flags, void** data);
  os::Result UnlockVertexBuffer();
  os::Result LockIndexBuffer(std::uint32_t flags, void** data);
  os::Result UnlockIndexBuffer();

  // Builds a mesh from vertex data in the given format; faces are sorted by attribute.
  static os::Result Create(std::uint32_t options, std::uint32_t fvf, gfx::Device* device,
                           std::vector<std::uint8_t> vertexData,
                           std::vector<std::uint16_t> indices,
                           std::vector<std::uint32_t> faceAttributes, Mesh** out);

  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

 private:
  Mesh() = default;
  ~Mesh();
  os::Result Upload();
  void BuildRanges();

  std::uint32_t refs_ = 1;
  std::uint32_t options_ = MeshSystemMem;
  std::uint32_t fvf_ = 0;
  std::uint32_t stride_ = 0;
  std::uint32_t vertexCount_ = 0;
  std::vector<std::uint8_t> vertices_;
  std::vector<std::uint16_t> indices_;
  std::vector<std::uint32_t> attributes_;
  std::vector<AttributeRange> ranges_;
  gfx::Device* device_ = nullptr;
  gfx::VertexBuffer* vertexBuffer_ = nullptr;
  gfx::IndexBuffer* indexBuffer_ = nullptr;
};

// Every mesh of the file merged into one, frame transforms applied, polygons fanned into
// triangles, vertices split where a position has several normals. Materials come from the
// mesh material lists (inline or referenced); none gives an empty list. Missing or
// unreadable files and files without a mesh fail and make nothing.
os::Result LoadMeshFromX(const char* file, std::uint32_t options, gfx::Device* device,
                         std::vector<XMaterial>* materials, Mesh** out);
// The same for one Mesh object of a document.
os::Result LoadMeshFromXof(const XDataObject* mesh, std::uint32_t options, gfx::Device* device,
                           std::vector<XMaterial>* materials, Mesh** out);
// The same from a document already parsed.
os::Result LoadMeshFromDocument(const XFileDocument& document, std::uint32_t options,
                                gfx::Device* device, std::vector<XMaterial>* materials,
                                Mesh** out);

// Vertex normals from the area-weighted normals of the faces around each vertex.
os::Result ComputeNormals(Mesh* mesh);

}  // namespace gfxx
