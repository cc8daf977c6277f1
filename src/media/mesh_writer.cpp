// Level 0 of a pool mesh written as a text .x file, and moved through a matrix.
#include <cstdio>
#include <string>

#include "app/util.h"
#include "media/mesh_object.h"
#include "platform/os/os.h"

namespace {

// "%f;%f;%f;" lines: ",\n" after every element but the last, ";\n" after the last.
void WriteTriples(std::FILE* f, const MeshVertex* v, std::int32_t count, bool normals,
                  const char* afterLast) {
  for (std::int32_t i = 0; i < count; ++i) {
    const float a = normals ? v[i].nx : v[i].x;
    const float b = normals ? v[i].ny : v[i].y;
    const float c = normals ? v[i].nz : v[i].z;
    std::fprintf(f, i + 1 < count ? "%f;%f;%f;,\n" : "%f;%f;%f;;\n", a, b, c);
  }
  // An empty list gets no closing text either.
  if (count > 0) std::fputs(afterLast, f);
}

// Face i uses indices 3i to 3i+2, so face 2 reads entries 6, 7 and 8.
void WriteFaces(std::FILE* f, const std::uint16_t* indices, std::int32_t faces) {
  for (std::int32_t i = 0; i < faces; ++i)
    std::fprintf(f, i + 1 < faces ? "3;%d,%d,%d;,\n" : "3;%d,%d,%d;;\n", indices[i * 3],
                 indices[i * 3 + 1], indices[i * 3 + 2]);
}

}  // namespace

// Writes the system-side arrays, not the uploaded buffers, and replaces an existing file of that
// name. Each section states its element count first, so the counts must match the lines that
// follow.
std::int32_t WriteMeshAsText(const char* file, std::int32_t index) {
  const MeshObject* m = GetPoolEntry(index);
  if (m == nullptr || file == nullptr) return 0;
  const std::string path = os::ToHostPath(file);
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return 0;
  // A missing array counts as empty, which keeps the loops below from touching a null pointer.
  const std::int32_t vertexCount = m->vertices[0] != nullptr && m->vertexCount[0] > 0 ? m->vertexCount[0] : 0;
  // Only whole triangles are written: 8 indices give 2 faces and the last two are dropped.
  const std::int32_t faces = m->indices[0] != nullptr && m->indexCount[0] > 0 ? m->indexCount[0] / 3 : 0;
  const MeshVertex* v = m->vertices[0];

  std::fputs("xof 0302txt 0032\nHeader {\n 1;\n 0;\n 1;\n}\nMesh {\n", f);
  std::fprintf(f, " %d;\n", vertexCount);
  WriteTriples(f, v, vertexCount, false, " \n");
  std::fprintf(f, " %d;\n", faces);
  WriteFaces(f, m->indices[0], faces);
  std::fprintf(f, "MeshMaterialList {\n 1;\n %d;\n", faces);
  // Each face uses material 0. For 5 faces this loop writes four entries, and the fixed text below
  // supplies the fifth with its closing separator.
  for (std::int32_t i = 0; i + 1 < faces; ++i) std::fputs(" 0,\n", f);
  // The material is a fixed one; the entry's own material and texture name are not written.
  std::fputs(
      " 0;;\nMaterial {\n 1.000000;1.000000;1.000000;1.000000;;\n6.000000;\n"
      " 0.500000;0.500000;0.500000;;\n 0.023529;0.023529;0.023529;;\n }\n}\n \n",
      f);
  std::fprintf(f, "MeshNormals {\n %d;\n", vertexCount);
  WriteTriples(f, v, vertexCount, true, " \n");
  std::fprintf(f, " %d;\n", faces);
  // There is one normal per vertex in the same order, so the position faces serve as normal faces
  // too.
  WriteFaces(f, m->indices[0], faces);
  std::fputs("}\n", f);
  std::fprintf(f, "MeshTextureCoords {\n %d;\n", vertexCount);
  for (std::int32_t i = 0; i < vertexCount; ++i)
    std::fprintf(f, i + 1 < vertexCount ? "%f;%f;,\n" : "%f;%f;;\n", v[i].tu, v[i].tv);
  std::fputs("}\n}\n", f);
  std::fclose(f);
  return 1;
}

// Changes positions in the system-side array only. Normals and the stored box stay as they were,
// and an existing vertex buffer shows the old positions until UploadMeshPart runs with force.
std::int32_t TransformMeshVertices(std::int32_t index, const gfx::Matrix* matrix) {
  MeshObject* m = GetPoolEntry(index);
  if (m == nullptr || matrix == nullptr || m->vertices[0] == nullptr) return 1;
  for (std::int32_t i = 0; i < m->vertexCount[0]; ++i) {
    MeshVertex& v = m->vertices[0][i];
    gfx::Vector3 p{v.x, v.y, v.z};
    gfx::Vector3 out = p;
    TransformPoint(&out, &p, matrix);
    v.x = out.x;
    v.y = out.y;
    v.z = out.z;
  }
  return 1;
}
