/*
 * Feeds small text .x documents to the mesh loader and checks what comes back: vertices, indices,
 * attribute table, materials and refusals. A test hands a document body to Load, which parses it
 * and builds a mesh in system memory. The test then reads the mesh through the copies made by
 * Vertices and Indices, or locks the buffer itself where a vertex is not 32 bytes. The device
 * tests also clone or draw, and compare the draws and live objects that a fake device records. A
 * mesh that loads is owned by the test, which releases it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfxx_load/fake_device.h"
#include "platform/gfxx/gfxx.h"

namespace {

// Laid out as vertex format 0x112 is in the buffer: position, normal, one coordinate pair, 8
// floats or 32 bytes. The field order must not change, because buffer bytes are copied straight
// over it.
struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
};

// Returns null and a negative result when parsing or building fails. On success the caller must
// release the mesh. materials may be null when a test does not look at them.
gfxx::Mesh* Load(const std::string& body, std::vector<gfxx::XMaterial>* materials,
                 os::Result* result, gfx::Device* device = nullptr) {
  // The header says text format with 32-bit floats, so the bodies in the tests start at their
  // first object.
  const std::string text = "xof 0302txt 0032\n" + body;
  // The document is freed on return, so the mesh and materials have to stand without it.
  std::unique_ptr<gfxx::XFileDocument> doc;
  os::Result r =
      gfxx::XFileDocument::Parse(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), &doc);
  gfxx::Mesh* mesh = nullptr;
  // After a failed parse there is no document to build from; the parse error is kept and mesh
  // stays null.
  if (r >= 0) r = gfxx::LoadMeshFromDocument(*doc, gfxx::MeshSystemMem, device, materials, &mesh);
  *result = r;
  return mesh;
}

// Only for meshes with a 32-byte stride. A smaller stride, such as 12 for bare positions, would
// make the copy run past the end of the buffer.
std::vector<Vertex> Vertices(gfxx::Mesh* m) {
  void* p = nullptr;
  m->LockVertexBuffer(0, &p);
  std::vector<Vertex> v(m->GetNumVertices());
  std::memcpy(v.data(), p, v.size() * sizeof(Vertex));
  m->UnlockVertexBuffer();
  return v;
}

// Three 16-bit indices a face, in the mesh's face order, so face f has its corners at 3f, 3f + 1
// and 3f + 2.
std::vector<std::uint16_t> Indices(gfxx::Mesh* m) {
  void* p = nullptr;
  m->LockIndexBuffer(0, &p);
  std::vector<std::uint16_t> i(m->GetNumFaces() * 3);
  std::memcpy(i.data(), p, i.size() * 2);
  m->UnlockIndexBuffer();
  return i;
}

// A quad and a triangle; corner normals differ at vertex 0, materials inline and by reference.
const char kQuadAndTriangle[] =
    "Material Blue { 0;0;1;0.5;; 8; 1;1;1;; 0.1;0.2;0.3;; }\n"
    "Mesh Shape {\n"
    " 5; 0;0;0;, 0;1;0;, 1;1;0;, 1;0;0;, 2;0;0;;\n"
    " 2; 4;0,1,2,3;, 3;0,3,4;;\n"
    " MeshNormals { 2; 0;0;-1;, 0;1;0;; 2; 4;0,0,0,0;, 3;1,0,0;; }\n"
    " MeshTextureCoords { 5; 0;1;, 0;0;, 1;0;, 1;1;, 2;1;; }\n"
    " MeshMaterialList { 2; 2; 1, 0;;\n"
    "  Material { 1;0;0;1;; 4; 0.5;0.5;0.5;; 0;0;0;; TextureFilename { \"textures\\\\red.tga\"; } }\n"
    "  { Blue }\n"
    " }\n"
    "}\n";

TEST(MeshLoad, ReadsPositionsNormalsCoordinatesAndMaterials) {
  std::vector<gfxx::XMaterial> materials;
  os::Result r;
  gfxx::Mesh* m = Load(kQuadAndTriangle, &materials, &r);
  ASSERT_EQ(r, os::kOk);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetFVF(), 0x112u);
  EXPECT_EQ(m->GetVertexStride(), 32u);
  // The quad fans into two triangles; vertex 0 is split by its second normal.
  EXPECT_EQ(m->GetNumFaces(), 3u);
  // Five positions, plus a second copy of vertex 0. Vertex 3 is also in both faces but has normal
  // 0 in each, so it stays shared.
  EXPECT_EQ(m->GetNumVertices(), 6u);

  ASSERT_EQ(materials.size(), 2u);
  EXPECT_FLOAT_EQ(materials[0].material.diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(materials[0].material.power, 4.0f);
  // The file gives specular three numbers and no alpha; the loader fills in 1.
  EXPECT_FLOAT_EQ(materials[0].material.specular.a, 1.0f);
  EXPECT_TRUE(materials[0].hasTextureFile);
  // The document text holds two backslashes and both are expected back: the string is not
  // unescaped.
  EXPECT_EQ(materials[0].textureFile, "textures\\\\red.tga");
  EXPECT_FLOAT_EQ(materials[1].material.diffuse.a, 0.5f);
  EXPECT_FLOAT_EQ(materials[1].material.emissive.g, 0.2f);
  EXPECT_FALSE(materials[1].hasTextureFile);

  // Faces sorted by material: the triangle (material 0) first, then the quad's two.
  const auto& attributes = m->GetFaceAttributes();
  // The file lists material 1 for the quad and 0 for the triangle, so sorting swaps the faces'
  // order.
  EXPECT_EQ(attributes, (std::vector<std::uint32_t>{0, 1, 1}));
  ASSERT_EQ(m->GetAttributeTable().size(), 2u);
  EXPECT_EQ(m->GetAttributeTable()[1].faceStart, 1u);
  EXPECT_EQ(m->GetAttributeTable()[1].faceCount, 2u);

  const auto v = Vertices(m);
  const auto idx = Indices(m);
  // First face: the triangle 0, 3, 4 with vertex 0 carrying normal (0, 1, 0).
  const Vertex& corner0 = v[idx[0]];
  EXPECT_FLOAT_EQ(corner0.ny, 1.0f);
  EXPECT_FLOAT_EQ(v[idx[2]].x, 2.0f);
  EXPECT_FLOAT_EQ(v[idx[2]].u, 2.0f);
  // Quad corners keep normal (0, 0, -1) and their texture coordinates.
  const Vertex& quad0 = v[idx[3]];
  EXPECT_FLOAT_EQ(quad0.x, 0.0f);
  EXPECT_FLOAT_EQ(quad0.nz, -1.0f);
  EXPECT_FLOAT_EQ(quad0.v, 1.0f);
  m->Release();
}

// The bad token must be taken as one number. Were it split or skipped, the values after it would
// shift and the other normals would come out wrong too.
TEST(MeshLoad, ANaNWrittenByAnOldExporterCostsOneNormalValue) {
  std::vector<gfxx::XMaterial> materials;
  os::Result r;
  gfxx::Mesh* m = Load(
      "Mesh Tri {\n"
      " 3; 0;0;0;, 0;1;0;, 1;0;0;;\n"
      " 1; 3;0,1,2;;\n"
      " MeshNormals { 3;\n"
      "  1.#QNAN0;0.600000;-0.800000;,\n"
      "  0.000000;0.600000;-0.800000;,\n"
      "  0.000000;0.600000;-0.800000;;\n"
      "  1; 3;2,1,0;;\n"
      " }\n"
      " MeshTextureCoords { 3; 0;0;, 0;1;, 1;0;; }\n"
      "}\n",
      &materials, &r);
  ASSERT_EQ(r, os::kOk);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->GetFVF(), 0x112u);
  // The file's normals, corner by corner, not ones made from the faces; the NaN is 0.
  const auto v = Vertices(m);
  const auto idx = Indices(m);
  ASSERT_EQ(idx.size(), 3u);
  for (int corner = 0; corner < 3; ++corner) {
    SCOPED_TRACE(corner);
    EXPECT_FLOAT_EQ(v[idx[corner]].nx, 0.0f);
    // The triangle lies in the plane z = 0, so a normal made from it would have y = 0; 0.6 can
    // only come from the file.
    EXPECT_FLOAT_EQ(v[idx[corner]].ny, 0.6f);
    EXPECT_FLOAT_EQ(v[idx[corner]].nz, -0.8f);
  }
  m->Release();
}

TEST(MeshLoad, MergesMeshesOfNestedFramesWithTheirTransforms) {
  const char body[] =
      "Frame A { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }\n"
      "  Frame B { FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,5,0,1;; }\n"
      "    Mesh { 3; 1;0;0;, 0;1;0;, 0;0;1;; 1; 3;0,1,2;; } } }\n"
      "Mesh { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; }\n";
  std::vector<gfxx::XMaterial> materials;
  os::Result r;
  gfxx::Mesh* m = Load(body, &materials, &r);
  ASSERT_EQ(r, os::kOk);
  EXPECT_EQ(m->GetFVF(), static_cast<std::uint32_t>(gfx::FvfXyz));
  EXPECT_EQ(m->GetNumFaces(), 2u);
  EXPECT_TRUE(materials.empty());
  void* p = nullptr;
  m->LockVertexBuffer(0, &p);
  const float* f = static_cast<const float*>(p);
  // (1, 0, 0) scaled by 2 and moved by (0, 5, 0), then by (10, 0, 0).
  EXPECT_FLOAT_EQ(f[0], 12.0f);
  EXPECT_FLOAT_EQ(f[1], 5.0f);
  EXPECT_FLOAT_EQ(f[2], 0.0f);
  // The top-level mesh is not moved.
  EXPECT_FLOAT_EQ(f[9], 0.0f);
  m->Release();
}

TEST(MeshLoad, RefusesBrokenMeshes) {
  const struct {
    const char* label;
    std::string body;
  } cases[] = {
      {"index past the vertex count", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,3;; }"},
      {"negative vertex count", "Mesh { -3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }"},
      {"vertex count past the data", "Mesh { 4000000000; 0;0;0;; 1; 3;0,1,2;; }"},
      {"face count past the data", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 99999; 3;0,1,2;; }"},
      {"corner count past the data", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 70000;0,1,2;; }"},
      {"fractional count", "Mesh { 2.5; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }"},
      {"string for a number", "Mesh { 3; \"a\";0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }"},
      {"no mesh", "Header { 1; 0; 1; } Frame F { }"},
      {"no faces", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 0;; }"},
  };
  for (const auto& c : cases) {
    // Starts with one entry, so that the check for an empty list shows that a failed load clears
    // it.
    std::vector<gfxx::XMaterial> materials(1);
    os::Result r;
    gfxx::Mesh* m = Load(c.body, &materials, &r);
    EXPECT_LT(r, 0) << c.label;
    EXPECT_EQ(m, nullptr) << c.label;
    EXPECT_TRUE(materials.empty()) << c.label;
  }
}

// A mesh of the given positions whose faces use the first `used` of them, three a triangle.
std::string PositionsMesh(int positions, int used) {
  std::string body = "Mesh { " + std::to_string(positions) + ";\n";
  for (int i = 0; i < positions; ++i) body += std::to_string(i) + ";0;0;" + (i + 1 < positions ? ",\n" : ";\n");
  const int triangles = used / 3;
  body += std::to_string(triangles) + ";\n";
  for (int t = 0; t < triangles; ++t)
    body += "3;" + std::to_string(t * 3) + "," + std::to_string(t * 3 + 1) + "," +
            std::to_string(t * 3 + 2) + (t + 1 < triangles ? ";,\n" : ";;\n");
  return body + "}\n";
}

// The limit is on the count: 65535 vertices load, with 65534 the highest index, while 65536 are
// refused although index 65535 would still fit 16 bits.
TEST(MeshLoad, RefusesMoreVerticesThanSixteenBitIndices) {
  const struct {
    const char* label;
    int positions, used;
    bool loads;
  } cases[] = {
      {"the most 16-bit indices reach", 65535, 65535, true},
      {"more made than they reach", 65538, 65538, false},
      // Refused from the stated count alone, before the positions are read.
      {"more stated than they reach, three used", 65536, 3, false},
  };
  for (const auto& c : cases) {
    os::Result r;
    gfxx::Mesh* m = Load(PositionsMesh(c.positions, c.used), nullptr, &r);
    EXPECT_EQ(r >= 0, c.loads) << c.label;
    EXPECT_EQ(m != nullptr, c.loads) << c.label;
    if (m != nullptr) m->Release();
  }
}

TEST(MeshLoad, MissingFileMakesNothing) {
  std::vector<gfxx::XMaterial> materials;
  gfxx::Mesh* m = nullptr;
  EXPECT_LT(gfxx::LoadMeshFromX("xdata\\absent.x", gfxx::MeshSystemMem, nullptr, &materials, &m), 0);
  EXPECT_EQ(m, nullptr);
}

TEST(MeshDevice, DeviceCopyDrawsOneRangePerAttributeAndFreesItsBuffers) {
  fake::Device device;
  // Counted before the load, so the later total of two also shows that the system memory mesh made
  // no device objects.
  const int liveBefore = fake::liveObjects;
  os::Result r;
  gfxx::Mesh* m = Load(kQuadAndTriangle, nullptr, &r, &device);
  ASSERT_EQ(r, os::kOk);
  EXPECT_EQ(m->DrawSubset(0), gfx::kInvalidCall);  // system memory: nothing to draw from
  gfxx::Mesh* copy = nullptr;
  ASSERT_EQ(m->CloneMeshFVF(gfxx::MeshOnDevice, m->GetFVF(), &device, &copy), os::kOk);
  EXPECT_EQ(fake::liveObjects, liveBefore + 2);  // its vertex and index buffers
  EXPECT_EQ(copy->DrawSubset(1), os::kOk);
  EXPECT_EQ(copy->DrawSubset(7), os::kOk);  // no such attribute: nothing drawn
  ASSERT_EQ(device.draws.size(), 1u);
  // Attribute 1 starts at face 1, hence index 1 * 3, and covers the quad's two triangles.
  EXPECT_EQ(device.draws[0].startIndex, 3u);
  EXPECT_EQ(device.draws[0].primitives, 2u);
  copy->Release();
  m->Release();
  EXPECT_EQ(fake::liveObjects, liveBefore);
}

TEST(MeshDevice, CloneToAnotherFormatKeepsMatchingElements) {
  os::Result r;
  gfxx::Mesh* m = Load(kQuadAndTriangle, nullptr, &r);
  ASSERT_EQ(r, os::kOk);
  gfxx::Mesh* positions = nullptr;
  ASSERT_EQ(m->CloneMeshFVF(gfxx::MeshSystemMem, gfx::FvfXyz | gfx::FvfTex1, nullptr, &positions), os::kOk);
  // 12 bytes of position and 8 of coordinates. Without the normal, u moves from float 6 to float
  // 3, and vertices keep their order.
  EXPECT_EQ(positions->GetVertexStride(), 20u);
  const auto before = Vertices(m);
  void* p = nullptr;
  positions->LockVertexBuffer(0, &p);
  const float* f = static_cast<const float*>(p);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_FLOAT_EQ(f[i * 5], before[i].x);
    EXPECT_FLOAT_EQ(f[i * 5 + 3], before[i].u);
  }
  positions->Release();
  m->Release();
}

// The file's normal (1, 0, 0) must be replaced. The edges (0, 1, 0) and (1, 0, 0) from the first
// corner have the cross product (0, 0, -1).
TEST(MeshDevice, ComputeNormalsFacesTheViewerOfAClockwiseTriangle) {
  os::Result r;
  gfxx::Mesh* m = Load("Mesh { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;;"
                       " MeshNormals { 1; 1;0;0;; 1; 3;0,0,0;; } }",
                       nullptr, &r);
  ASSERT_EQ(r, os::kOk);
  ASSERT_EQ(gfxx::ComputeNormals(m), os::kOk);
  // With no texture coordinates the stride is 24, too short for Vertices; each vertex is copied
  // into a zeroed Vertex, whose u and v stay 0.
  for (const Vertex& v : [&] {
         std::vector<Vertex> out;
         void* p = nullptr;
         m->LockVertexBuffer(0, &p);
         for (std::uint32_t i = 0; i < m->GetNumVertices(); ++i) {
           Vertex x{};
           std::memcpy(&x, static_cast<std::uint8_t*>(p) + i * 24, 24);
           out.push_back(x);
         }
         return out;
       }()) {
    EXPECT_FLOAT_EQ(v.nx, 0.0f);
    EXPECT_FLOAT_EQ(v.nz, -1.0f);
  }
  m->Release();
}

}  // namespace
