/*
 * Feeds text meshes held in strings to the parser and checks the vertices, indices, bounding box
 * and debug text that result. Parse calls ParseTextMeshText directly, and only the last test goes
 * through ParseTextMeshFile. The parser stores positions, faces, texture coordinates and normals
 * in the MeshObject and answers 1 for success and 0 for failure. A failed parse writes one line
 * ending in the mesh name, while an unreadable file writes nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "media/mesh_object.h"
#include "media/text_mesh_reader.h"
#include "media_fixtures.h"

namespace {

using media_fixtures::DebugCapture;

// The path is not opened; it is the name that the expected messages end with.
std::int32_t Parse(MeshObject* m, const std::string& text) {
  return ParseTextMeshText(m, text.c_str(), text.size(), "xdata\\t.x");
}

// The plain example: one triangle with one normal for every corner.
const std::string kPlain =
    "Mesh {\n3;\n0;0;0;,\n1;0;0;,\n0;1;0;;\n1;\n3;0,1,2;;\n"
    "MeshTextureCoords {\n3;\n0;0;,\n1;0;,\n0;1;;\n}\n"
    "MeshNormals {\n1;\n0;0;1;;\n1;\n3;0,0,0;;\n}\n}\n";

TEST(TextReader, ReadsThePlainTriangleIntoAllThreeLevels) {
  // The same with Windows line ends.
  std::string crlf;
  for (char c : kPlain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The casts give both pointers the type const std::string*; without them the list would mix two
  // types and not compile.
  for (const std::string* text : {static_cast<const std::string*>(&kPlain), static_cast<const std::string*>(&crlf)}) {
    DebugCapture debug;
    MeshObject m(EmptyMeshName);
    ASSERT_EQ(Parse(&m, *text), 1);
    EXPECT_EQ(debug.text, "");
    const float uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    // The text describes one mesh, and each of the three detail levels must get its own full set
    // of vertices and indices.
    for (int level = 0; level < 3; ++level) {
      ASSERT_EQ(m.vertexCount[level], 3);
      ASSERT_EQ(m.indexCount[level], 3);
      for (int i = 0; i < 3; ++i) {
        const MeshVertex& v = m.vertices[level][i];
        EXPECT_EQ(m.indices[level][i], i);
        // All three corners name normal 0, so each vertex gets the same 0, 0, 1.
        EXPECT_FLOAT_EQ(v.nz, 1.0f);
        EXPECT_FLOAT_EQ(v.tu, uv[i][0]);
        EXPECT_FLOAT_EQ(v.tv, uv[i][1]);
      }
    }
    EXPECT_FLOAT_EQ(m.vertices[0][1].x, 1.0f);
    EXPECT_FLOAT_EQ(m.boxMin.x, 0.0f);
    EXPECT_FLOAT_EQ(m.boxMin.y, 0.0f);
    EXPECT_FLOAT_EQ(m.boxMax.x, 1.0f);
    EXPECT_FLOAT_EQ(m.boxMax.y, 1.0f);
    EXPECT_FLOAT_EQ(m.boxMax.z, 0.0f);
  }
}

// Where the marker starts is what counts. At offset 50 it begins on the 51st byte and still
// selects the LWS2X dialect, which needs a Header that this text lacks, so parsing fails. At
// offset 60 it is ignored and the text is read as a plain mesh.
TEST(TextReader, DialectMarkerCountsOnlyInTheFirstFiftyOneBytes) {
  struct Case {
    std::size_t offset;
    std::int32_t result;
    const char* message;
  };
  for (const Case& c : {Case{60, 1, ""}, Case{10, 0, "Failed to find Header in xdata\\t.x\n"},
                        Case{50, 0, "Failed to find Header in xdata\\t.x\n"}}) {
    std::string text = std::string(c.offset, ' ') + "LWS2X\n" + kPlain;
    DebugCapture debug;
    MeshObject m(EmptyMeshName);
    EXPECT_EQ(Parse(&m, text), c.result) << c.offset;
    EXPECT_EQ(debug.text, c.message) << c.offset;
  }
}

TEST(TextReader, NumbersFacesAndNormalsFollowTheScan) {
  // A signed and exponent vertex, a quad face read as a triangle, a vertex named by no face.
  const std::string text =
      "Mesh {\n5;\n-1.5;2;3e1;,\n1;0;0;,\n0;1;0;,\n1;1;0;,\n7;7;7;;\n2;\n4;0,1,2,3;,\n3;1,2;;\n"
      "MeshTextureCoords {\n5;\n0;0;,\n1;0;,\n0;1;,\n1;1;,\n0;0;;\n}\n"
      "MeshNormals {\n2;\n0;1;0;,\n1;0;0;;\n2;\n3;0,0,0;,\n3;1,1,1;;\n}\n}\n";
  DebugCapture debug;
  MeshObject m(EmptyMeshName);
  ASSERT_EQ(Parse(&m, text), 1);
  // One warning for two faces: the first has corner count 4, and the second is read with count 3.
  EXPECT_EQ(debug.text, "Warning: non triangle in xdata\\t.x\n");
  EXPECT_FLOAT_EQ(m.vertices[0][0].x, -1.5f);
  EXPECT_FLOAT_EQ(m.vertices[0][0].y, 2.0f);
  EXPECT_FLOAT_EQ(m.vertices[0][0].z, 30.0f);
  // Each face stores three indices whatever its corner count says, so two faces give 6.
  ASSERT_EQ(m.indexCount[0], 6);
  // The quad gives 0, 1, 2; the scan goes on from its fourth index: the 3 becomes the
  // next face's corner count, the empty text before the ',' index 0, then 3 and 1.
  const std::uint16_t want[6] = {0, 1, 2, 0, 3, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.indices[0][i], want[i]) << i;
  // Vertex 2 is named only by the first face; 0 ends with the normal of the last face.
  EXPECT_FLOAT_EQ(m.vertices[0][2].ny, 1.0f);
  // Vertex 0 is in both triangles, (0, 1, 2) and (0, 3, 1). The first gives it normal 0, 1, 0 and
  // the second overwrites that with 1, 0, 0; normals are not averaged.
  EXPECT_FLOAT_EQ(m.vertices[0][0].nx, 1.0f);
  EXPECT_FLOAT_EQ(m.vertices[0][3].nx, 1.0f);
  // Vertex 4 is in no face.
  EXPECT_FLOAT_EQ(m.vertices[0][4].nz, -1.0f);
  // Both limits come from vertex 0, whose text is -1.5;2;3e1, so the sign and the exponent must
  // survive into the box as well.
  EXPECT_FLOAT_EQ(m.boxMin.x, -1.5f);
  EXPECT_FLOAT_EQ(m.boxMax.z, 30.0f);
}

// Both markers lie near the start of the text, LWS2X at offset 17 and PolyTrans at offset 20. Each
// text has the word Header twice, first in a template and then as the real section. The PolyTrans
// text also puts a comment after each count, which the reader must skip before the numbers.
TEST(TextReader, OtherDialectsFindTheirSections) {
  const std::string lws =
      "xof 0302txt 0032 LWS2X\ntemplate Header {}\nHeader { 1; 0; 1; }\n"
      "Mesh object {\n 3;\n    0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n    3;0,1,2;;\n"
      "MeshTextureCoords {\n     3;\n0.25;0.5;,\n 1;0;,\n 0;1;;\n}\n"
      "MeshNormals {\n 1;\n 0;0;1;;\n 1;\n 3;0,0,0;;\n}\n}\n";
  const std::string poly =
      "xof 0302txt 0032\n// PolyTrans export\ntemplate Header {}\nHeader { 1; 0; 1; }\n"
      "Mesh m {\n 3; // vertices\n 0;0;0;,\n 2;0;0;,\n 0;2;0;;\n 1; // faces\n 3;0,1,2;;\n"
      "MeshTextureCoords {\n 3; // texture coords\n 0.5;0.5;,\n 1;0;,\n 0;1;;\n}\n"
      "MeshNormals {\n 1; // normals\n 0;0;1;;\n 1; // faces\n 3;0,0,0;;\n}\n}\n";
  for (const std::string* text : {&lws, &poly}) {
    DebugCapture debug;
    MeshObject m(EmptyMeshName);
    ASSERT_EQ(Parse(&m, *text), 1) << debug.text;
    EXPECT_EQ(m.vertexCount[0], 3);
    EXPECT_EQ(m.indexCount[0], 3);
    // The two triangles differ in size, so this also shows that the positions came from the right
    // text.
    EXPECT_FLOAT_EQ(m.vertices[0][2].y, text == &lws ? 1.0f : 2.0f);
    EXPECT_FLOAT_EQ(m.vertices[0][0].tv, 0.5f);
    EXPECT_FLOAT_EQ(m.vertices[0][1].nz, 1.0f);
  }
}

TEST(TextReader, FailuresGiveTheirMessageAndLeaveConsistentArrays) {
  const std::string noNormals = "Mesh {\n3;\n0;0;0;,\n1;0;0;,\n0;1;0;;\n1;\n3;0,1,2;;\n"
                                "MeshTextureCoords {\n3;\n0;0;,\n1;0;,\n0;1;;\n}\n}\n";
  // The cases follow the parser's path: finding the sections, checking indices, reading numbers,
  // then sizing the arrays. "Mesh 3;" shows that the word alone is not enough without a brace. The
  // face count 4000000000 is above the signed 32-bit limit of 2147483647, and the vertex count
  // 99999999 is far more than so short a text can hold; both must be refused before any array of
  // that size is filled.
  const struct {
    const char* label;
    std::string text;
    const char* message;
  } cases[] = {
      {"no mesh", "Header { }", "Failed to find Mesh in"},
      {"no brace", "Mesh 3;", "Failed to find Mesh in"},
      {"no coordinates", "Mesh {\n3;\n0;0;0;,\n1;0;0;,\n0;1;0;;\n1;\n3;0,1,2;;\n}", "Failed to find Coords in"},
      {"no normals", noNormals, "Failed to find normals in"},
      {"one Header", "PolyTrans\nHeader { }\nMesh {\n", "Failed to find 2nd Header in"},
      {"index past the vertices", [] {
         std::string t = kPlain;
         // The replacement has the same length and changes only the last index: 3 is one past the
         // valid range 0 to 2.
         t.replace(t.find("3;0,1,2;;"), 9, "3;0,1,3;;");
         return t;
       }(), "Vertex index out of range in"},
      {"normal index past the normals", [] {
         std::string t = kPlain;
         // The mesh has a single normal, so 0 is the only valid index and 5 must be refused.
         t.replace(t.find("3;0,0,0;;"), 9, "3;0,0,5;;");
         return t;
       }(), "Normal index out of range in"},
      {"text ends in the positions", "Mesh {\n2;\nMeshTextureCoords {\n2;\n0;0;,\n1", "Failed to read vertex in"},
      {"vertex count beyond the text", "Mesh {\n99999999;\n0;0;0;;", "Failed malloc of D3DVERTEX in"},
      {"huge face count", [] {
         std::string t = kPlain;
         t.replace(t.find("\n1;\n3;0,1,2"), 3, "\n4000000000;");
         return t;
       }(), "Failed malloc of INDICIES in"},
      {"overlong token", "Mesh {\n3;\n" + std::string(400, '1') + ";0;0;,\nMeshTextureCoords {\n3;\n",
       "Failed to read vertex in"},
  };
  for (const auto& c : cases) {
    DebugCapture debug;
    MeshObject m(EmptyMeshName);
    EXPECT_EQ(Parse(&m, c.text), 0) << c.label;
    EXPECT_EQ(debug.text, std::string(c.message) + " xdata\\t.x\n") << c.label;
    for (int l = 0; l < 3; ++l) {
      // A failed parse may leave indices behind, but a count above 0 must come with an array, and
      // each stored index must stay below that level's vertex count. Code that walks a half-read
      // mesh then stays inside its arrays.
      if (m.indexCount[l] > 0) {
        ASSERT_NE(m.indices[l], nullptr) << c.label;
        for (int i = 0; i < m.indexCount[l]; ++i)
          ASSERT_LT(m.indices[l][i], m.vertexCount[l]) << c.label;
      }
    }
  }
}

// The missing section is noticed only after positions and faces are stored. Filled arrays
// therefore do not mean success, and callers have to look at the return value.
TEST(TextReader, NoNormalsFailsAfterTheArraysWereMade) {
  const std::string text = "Mesh {\n3;\n0;0;0;,\n1;0;0;,\n0;1;0;;\n1;\n3;0,1,2;;\n"
                           "MeshTextureCoords {\n3;\n0;0;,\n1;0;,\n0;1;;\n}\n}\n";
  DebugCapture debug;
  MeshObject m(EmptyMeshName);
  EXPECT_EQ(Parse(&m, text), 0);
  EXPECT_EQ(m.vertexCount[0], 3);
  EXPECT_NE(m.vertices[0], nullptr);
  EXPECT_EQ(m.indexCount[0], 3);
  EXPECT_NE(m.indices[0], nullptr);
}

TEST(TextReader, UnreadableFileFailsSilently) {
  DebugCapture debug;
  MeshObject m(EmptyMeshName);
  // With no message written, the 0 is the only sign of failure the caller gets.
  EXPECT_EQ(m.ParseTextMeshFile("xdata\\missing.x"), 0);
  EXPECT_EQ(debug.text, "");
}

}  // namespace
