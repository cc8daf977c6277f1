/*
 * Builds small meshes in the application's mesh pool, writes them with WriteMeshAsText and checks
 * the resulting text, both by exact comparison and by reading it back. Pool entry 0 is the source
 * and entry 1 receives the parsed copy, so the two never share arrays. A last test moves vertices
 * in place with TransformMeshVertices. The files written go to relative paths in the working
 * directory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/game_app.h"
#include "media/mesh_object.h"
#include "media_fixtures.h"
#include "platform/gfxx/gfxx.h"

namespace {

using media_fixtures::PoolTest;

std::string ReadAll(const char* path) {
  // Binary mode keeps line ends as they are on disk, so the exact comparison sees what the writer
  // really wrote.
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Level 0 of pool entry `index` as a mesh with `n` vertices and the given indices.
void FillLevelZero(int index, const std::vector<MeshVertex>& v, const std::vector<std::uint16_t>& idx) {
  MeshObject* m = Application.meshPool[index];
  m->Destroy();
  m->vertexCount[0] = static_cast<std::int32_t>(v.size());
  // One spare element keeps the request above zero bytes: for an empty vector calloc(0) could
  // return null, which would look like a level without arrays.
  m->vertices[0] = static_cast<MeshVertex*>(std::calloc(v.size() + 1, sizeof(MeshVertex)));
  std::copy(v.begin(), v.end(), m->vertices[0]);
  m->indexCount[0] = static_cast<std::int32_t>(idx.size());
  m->indices[0] = static_cast<std::uint16_t*>(std::calloc(idx.size() + 1, 2));
  std::copy(idx.begin(), idx.end(), m->indices[0]);
}

class Writer : public PoolTest {};

TEST_F(Writer, OneTriangleGivesTheFixedText) {
  FillLevelZero(0,
                {MeshVertex({0, 0, 0}, {0, 0, -1}, 0, 1), MeshVertex({1, 0, 0}, {0, 0, -1}, 1, 1),
                 MeshVertex({0, 1, 0}, {0, 1, 0}, 0, 0)},
                {0, 1, 2});
  ASSERT_EQ(WriteMeshAsText("tri.x", 0), 1);
  // Elements end in ";," and the last one in ";;". The face count is the index count over three,
  // here 3 / 3 = 1, and the same face list is written again for the normals.
  const std::string want =
      "xof 0302txt 0032\nHeader {\n 1;\n 0;\n 1;\n}\nMesh {\n"
      " 3;\n"
      "0.000000;0.000000;0.000000;,\n1.000000;0.000000;0.000000;,\n0.000000;1.000000;0.000000;;\n \n"
      " 1;\n"
      "3;0,1,2;;\n"
      "MeshMaterialList {\n 1;\n 1;\n"
      " 0;;\nMaterial {\n 1.000000;1.000000;1.000000;1.000000;;\n6.000000;\n"
      " 0.500000;0.500000;0.500000;;\n 0.023529;0.023529;0.023529;;\n }\n}\n \n"
      "MeshNormals {\n 3;\n"
      "0.000000;0.000000;-1.000000;,\n0.000000;0.000000;-1.000000;,\n0.000000;1.000000;0.000000;;\n \n"
      " 1;\n3;0,1,2;;\n}\n"
      "MeshTextureCoords {\n 3;\n0.000000;1.000000;,\n1.000000;1.000000;,\n0.000000;0.000000;;\n}\n"
      "}\n";
  EXPECT_EQ(ReadAll("tri.x"), want);
}

TEST_F(Writer, WrittenFileReadsBackThroughBothReaders) {
  std::vector<MeshVertex> v;
  std::vector<std::uint16_t> idx;
  for (int i = 0; i < 12; ++i) {
    const float a = static_cast<float>(i);
    v.push_back(MeshVertex({a * 0.5f, -a, a * a / 7.0f}, {0.0f, 0.6f, 0.8f}, a / 12.0f, 1.0f - a / 24.0f));
  }
  // Face f uses vertices f, f + 1 and f + 2, so the last is 9, 10, 11: ten faces give 30 indices
  // and use all 12 vertices.
  for (int f = 0; f < 10; ++f) idx.insert(idx.end(), {std::uint16_t(f), std::uint16_t(f + 1), std::uint16_t(f + 2)});
  FillLevelZero(0, v, idx);
  ASSERT_EQ(WriteMeshAsText("round.x", 0), 1);

  MeshObject* back = Application.meshPool[1];
  ASSERT_EQ(back->ParseTextMeshFile("round.x"), 1);
  ASSERT_EQ(back->vertexCount[0], 12);
  ASSERT_EQ(back->indexCount[0], 30);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(back->indices[0][i], idx[i]);
  for (int i = 0; i < 12; ++i) {
    const MeshVertex& a = v[i];
    const MeshVertex& b = back->vertices[0][i];
    // The text carries six decimals, so a value such as 1 / 7 comes back rounded and exact
    // equality would fail.
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.z, b.z, 1e-6);
    EXPECT_NEAR(a.ny, b.ny, 1e-6);
    EXPECT_NEAR(a.tu, b.tu, 1e-6);
    EXPECT_NEAR(a.tv, b.tv, 1e-6);
  }

  // The platform loader reads the same faces, with the fixed material.
  std::vector<gfxx::XMaterial> materials;
  gfxx::Mesh* mesh = nullptr;
  ASSERT_EQ(gfxx::LoadMeshFromX("round.x", gfxx::MeshSystemMem, nullptr, &materials, &mesh), os::kOk);
  EXPECT_EQ(mesh->GetFVF(), MeshVertexFvf);
  EXPECT_EQ(mesh->GetNumVertices(), 12u);
  EXPECT_EQ(mesh->GetNumFaces(), 10u);
  ASSERT_EQ(materials.size(), 1u);
  EXPECT_FLOAT_EQ(materials[0].material.power, 6.0f);
  EXPECT_NEAR(materials[0].material.emissive.r, 0.023529f, 1e-6);
  void* p = nullptr;
  mesh->LockVertexBuffer(0, &p);
  const MeshVertex* loaded = static_cast<const MeshVertex*>(p);
  for (int i = 0; i < 12; ++i) {
    EXPECT_NEAR(loaded[i].y, v[i].y, 1e-6);
    EXPECT_NEAR(loaded[i].tu, v[i].tu, 1e-6);
  }
  mesh->Release();
}

TEST_F(Writer, EmptyLevelWritesCountsOnly) {
  Application.meshPool[0]->Destroy();
  Application.meshPool[0]->vertexCount[0] = 5;  // counts without arrays
  Application.meshPool[0]->indexCount[0] = 9;
  ASSERT_EQ(WriteMeshAsText("empty.x", 0), 1);
  const std::string text = ReadAll("empty.x");
  // The stored counts are 5 and 9, but with no arrays behind them the writer must put 0 for both
  // and still report success.
  EXPECT_NE(text.find("Mesh {\n 0;\n 0;\n"), std::string::npos);
  // The folder does not exist, so the file cannot be created and the result is 0.
  EXPECT_EQ(WriteMeshAsText("no_such_folder/x.x", 0), 0);
}

TEST_F(Writer, TransformMovesOnlyLevelZeroPositions) {
  FillLevelZero(0, {MeshVertex({1, 1, 1}, {0, 1, 0}, 0.5f, 0.5f)}, {0, 0, 0});
  gfx::Matrix t;
  gfxx::MatrixTranslation(&t, 1, 2, 3);
  EXPECT_EQ(TransformMeshVertices(0, &t), 1);
  const MeshVertex& v = Application.meshPool[0]->vertices[0][0];
  EXPECT_FLOAT_EQ(v.x, 2.0f);
  EXPECT_FLOAT_EQ(v.y, 3.0f);
  EXPECT_FLOAT_EQ(v.z, 4.0f);
  // The normal is a direction and must ignore the translation; moved like a position, ny would
  // become 1 + 2 = 3.
  EXPECT_FLOAT_EQ(v.ny, 1.0f);
}

}  // namespace
