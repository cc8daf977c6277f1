// The program's own reader of text .x meshes: a forward scan for keywords and numbers
// with three dialects, filling the three detail levels of a pool entry.
#include "media/text_mesh_reader.h"

#include <cstdlib>
#include <cstring>

#include "app/util.h"
#include "media/mesh_object.h"
#include "platform/os/os.h"

namespace {

// Turns the text of a .x mesh into vertex and index arrays by moving cursors forward through it,
// without parsing the file's grammar. The block loaded by ParseTextMeshFile goes to
// ParseTextMeshText, where p walks the vertices and then the faces, tc walks the texture
// coordinates beside the vertices, and n walks the normals beside the faces. Each cursor must pass
// a list's count before the list is read, and the dialects differ mainly in how that is done.
// Level 0 is filled and checked first, then copied to the other levels. A failure part way can
// leave the mesh partly filled.
enum Dialect { DialectPlain, DialectLws2x, DialectPolyTrans };

constexpr std::size_t TokenSize = 260;

// Bounds the cursor moves by both the end pointer and a zero byte, so a zero inside the text ends
// the scan just as it ends strstr and strchr.
struct Scanner {
  const char* end;  // the terminating zero byte

  bool IsDigit(char c) const { return c >= '0' && c <= '9'; }

  // Advances to '-' or a digit; stops on the zero byte.
  const char* SkipToNumber(const char* p) const {
    while (p < end && *p != '\0' && *p != '-' && !IsDigit(*p)) ++p;
    return p;
  }
  const char* SkipToDigit(const char* p) const {
    while (p < end && *p != '\0' && !IsDigit(*p)) ++p;
    return p;
  }
  // Moves on by n characters, never past the zero byte.
  const char* Advance(const char* p, std::size_t n) const {
    const std::size_t left = static_cast<std::size_t>(end - p);
    return p + (n < left ? n : left);
  }
  // Copies the characters up to the next terminator into token; p is left on the
  // terminator. False when the text ends first or the token does not fit.
  bool Token(const char** p, char* token, bool commaEnds) const {
    const char* q = *p;
    std::size_t n = 0;
    while (q < end && *q != '\0' && *q != ';' && !(commaEnds && *q == ',')) {
      // Keeps one place for the closing zero, so the longest token is 259 characters.
      if (n + 1 >= TokenSize) return false;
      token[n++] = *q++;
    }
    // A number that runs into the end of the text is refused even though its characters were
    // collected; the caller's cursor has not moved then.
    if (q >= end || *q == '\0') return false;
    token[n] = '\0';
    *p = q;
    return true;
  }
};

// strtol in base 10 kept to 32 bits, as the counts and indices are stored.
long ToLong(const char* token) {
  // long may be wider than 32 bits, so the limits are applied by hand to give the same result on
  // each platform.
  long v = std::strtol(token, nullptr, 10);
  if (v > 0x7FFFFFFFL) v = 0x7FFFFFFFL;
  if (v < -0x7FFFFFFFL) v = -0x7FFFFFFFL;
  return v;
}

void Fail(const char* message, const char* fileName) { WriteDebugMessageArg(message, fileName); }

}  // namespace

std::int32_t ParseTextMeshText(MeshObject* mesh, const char* text, std::size_t size,
                               const char* fileName) {
  if (mesh == nullptr || text == nullptr) return 0;
  const Scanner s{text + size};
  char token[TokenSize];
  const char* name = fileName != nullptr ? fileName : "";

  // On failure, indices must never name vertices the arrays do not hold.
  auto failed = [&](const char* message) -> std::int32_t {
    if (message != nullptr) Fail(message, name);
    // With no vertices even index 0 is out of range, so the index counts are cleared. With
    // vertices present the counts may stay: an unread face holds zeros from calloc, which name
    // vertex 0. A failure before the old arrays are freed leaves a loaded mesh as it was.
    if (mesh->vertexCount[0] <= 0)
      for (int l = 0; l < MeshDetailLevels; ++l) mesh->indexCount[l] = 0;
    return 0;
  };

  // Dialect.
  Dialect dialect = DialectPlain;
  // The tag may start at offsets 0 to 50 only; i + 5 <= size keeps the comparison inside a short
  // text.
  for (std::size_t i = 0; i <= 50 && i + 5 <= size; ++i) {
    if (std::memcmp(text + i, "LWS2X", 5) == 0) {
      dialect = DialectLws2x;
      break;
    }
  }
  if (dialect == DialectPlain && std::strstr(text, "PolyTrans") != nullptr)
    dialect = DialectPolyTrans;

  const char* p = text;
  if (dialect != DialectPlain) {
    const char* first = std::strstr(text, "Header");
    if (first == nullptr) return failed("Failed to find Header in");
    // Starting one character on stops the first match from being found again. Any "Mesh " before
    // the second Header is thereby passed over.
    const char* second = std::strstr(first + 1, "Header");
    if (second == nullptr) return failed("Failed to find 2nd Header in");
    p = second;
  }

  // The trailing space keeps MeshNormals and MeshTextureCoords from matching.
  p = std::strstr(p, "Mesh ");
  if (p == nullptr) return failed("Failed to find Mesh in");
  // Going to the brace first means digits in a mesh name are not taken for the count: "Mesh Box01
  // { 8;" gives 8, not 01.
  p = std::strchr(p, '{');
  if (p == nullptr) return failed("Failed to find Mesh in");

  // Vertex count; the cursor stays on its ';'.
  p = s.SkipToDigit(p);
  if (!s.Token(&p, token, false)) return failed("Failed to find Mesh in");
  const long vertices = ToLong(token);
  // Every vertex takes at least one character of text, so a larger count cannot be real.
  const bool vertexCountOk = vertices >= 0 && static_cast<std::size_t>(vertices) <= size;

  // New vertex arrays; the old index arrays go with the old vertices.
  for (int l = 0; l < MeshDetailLevels; ++l) {
    std::free(mesh->vertices[l]);
    mesh->vertices[l] = nullptr;
    std::free(mesh->indices[l]);
    mesh->indices[l] = nullptr;
    mesh->indexCount[l] = 0;
    mesh->vertexCount[l] = 0;
  }
  for (int l = 0; l < MeshDetailLevels; ++l) {
    if (!vertexCountOk) return failed("Failed malloc of D3DVERTEX in");
    // The extra element keeps the request above zero bytes, because calloc may return null for an
    // empty one and that would look like a failure.
    mesh->vertices[l] = static_cast<MeshVertex*>(
        std::calloc(static_cast<std::size_t>(vertices) + 1, sizeof(MeshVertex)));
    if (mesh->vertices[l] == nullptr) return failed("Failed malloc of D3DVERTEX in");
    // Set only after the allocation succeeded, so a count never promises more than its array
    // holds.
    mesh->vertexCount[l] = static_cast<std::int32_t>(vertices);
  }
  const std::int32_t vertexCount = static_cast<std::int32_t>(vertices);
  MeshVertex* v0 = mesh->vertices[0];

  // Cursor moves after the vertex count, and the texture-coordinate cursor.
  const char* tc = nullptr;
  if (dialect == DialectLws2x) {
    p = s.Advance(p, 4);
    tc = std::strstr(p, "MeshTextureCoords");
    // The keyword has 17 characters, so this lands 11 past its end. The next digit or minus sign
    // found from there is read as the first u.
    if (tc != nullptr) tc = s.Advance(tc, 28);
  } else if (dialect == DialectPolyTrans) {
    p = std::strstr(p, "vertices");
    if (p == nullptr) return failed("Failed to find vertices in");
    tc = std::strstr(p, "texture coords");
  } else {
    tc = std::strstr(p, "MeshTextureCoords");
    // Stepping to the ';' that closes the count keeps the count from being read as the first u.
    if (tc != nullptr) tc = std::strchr(tc, ';');
  }
  if (tc == nullptr) return failed("Failed to find Coords in");

  for (std::int32_t i = 0; i < vertexCount; ++i) {
    float xyz[3], uv[2];
    // Passes the separators left by the previous vertex. In "1.0;2.0;3.0;," the three tokens end
    // at their semicolons, and the comma is skipped here on the next round.
    p = s.SkipToNumber(p);
    for (float& c : xyz) {
      if (!s.Token(&p, token, false)) return failed("Failed to read vertex in");
      c = static_cast<float>(std::atof(token));
      ++p;
    }
    tc = s.SkipToNumber(tc);
    for (float& c : uv) {
      if (!s.Token(&tc, token, false)) return failed("Failed to read Coords in");
      c = static_cast<float>(std::atof(token));
      ++tc;
    }
    // The normal is a default; the face loop replaces it for each corner that gets a normal, and
    // vertices used by no face keep it.
    v0[i] = MeshVertex({xyz[0], xyz[1], xyz[2]}, {0.0f, 0.0f, -1.0f}, uv[0], uv[1]);
  }

  // Face count; the cursor stays on its ';'.
  p = s.SkipToDigit(p);
  if (!s.Token(&p, token, false)) return failed("Failed to read faces in");
  const long faces = ToLong(token);
  const bool faceCountOk = faces >= 0 && static_cast<std::size_t>(faces) <= size;
  for (int l = 0; l < MeshDetailLevels; ++l) {
    if (!faceCountOk) return failed("Failed malloc of INDICIES in");
    mesh->indices[l] = static_cast<std::uint16_t*>(
        std::calloc(static_cast<std::size_t>(faces) * 3 + 1, sizeof(std::uint16_t)));
    if (mesh->indices[l] == nullptr) return failed("Failed malloc of INDICIES in");
    mesh->indexCount[l] = static_cast<std::int32_t>(faces * 3);
  }
  const std::int32_t faceCount = static_cast<std::int32_t>(faces);

  if (dialect == DialectLws2x) {
    p = s.Advance(p, 4);
  } else if (dialect == DialectPolyTrans) {
    p = std::strstr(p, "faces");
    if (p == nullptr) return failed("Failed to find faces in");
  }
  // Matched literally, with one space before the brace. Normals are required: a mesh without them
  // fails here.
  const char* n = std::strstr(p, "MeshNormals {");
  if (n == nullptr) return failed("Failed to find normals in");

  // Normal table.
  n = s.SkipToNumber(n);
  if (!s.Token(&n, token, false)) return failed("Failed to read normals in");
  ++n;
  const std::uint16_t normalCount = static_cast<std::uint16_t>(std::atoi(token));
  float* normals = static_cast<float*>(std::calloc(static_cast<std::size_t>(normalCount) * 3 + 3,
                                                   sizeof(float)));
  if (normals == nullptr) return failed("Failed malloc of normals in");
  // From here on the table is owned by this function, so failures must leave through this lambda
  // to free it.
  auto failedWithTable = [&](const char* message) {
    std::free(normals);
    return failed(message);
  };
  if (dialect == DialectPolyTrans) {
    n = std::strchr(n, 's');
    if (n == nullptr) return failedWithTable("Failed to read normals in");
  }
  n = s.SkipToNumber(n);
  for (std::uint32_t k = 0; k < normalCount; ++k) {
    for (int c = 0; c < 3; ++c) {
      if (!s.Token(&n, token, false)) return failedWithTable("Failed to read normals in");
      normals[k * 3 + c] = static_cast<float>(std::atof(token));
      ++n;
    }
    n = s.SkipToNumber(n);
  }
  // After the table, n stands at the next number, the count of normal faces. Moving beyond it lets
  // the loop below start with the first face. If the character is not found, n is null and the
  // default normals stay.
  n = (dialect == DialectPolyTrans) ? std::strchr(n, 's') : std::strchr(n, ';');

  // Faces, with the normals of their corners.
  std::uint16_t* i0 = mesh->indices[0];
  for (std::int32_t f = 0; f < faceCount; ++f) {
    std::uint16_t face[4];
    p = s.SkipToNumber(p);
    // Commas end tokens here too: "3;0,1,2;" yields 3, 0, 1 and 2, the corner count followed by
    // the three indices.
    for (std::uint16_t& value : face) {
      if (!s.Token(&p, token, true)) return failedWithTable("Failed to read faces in");
      value = static_cast<std::uint16_t>(ToLong(token));
      ++p;
    }
    // This only warns. Four numbers are taken per face whatever the count says, so the scan stays
    // in step only with triangles.
    if (face[0] != 3) WriteDebugMessageArg("Warning: non triangle in", name);
    // Checked before the indices are stored, as they also address v0 when the normals are written
    // below.
    for (int k = 1; k < 4; ++k)
      if (face[k] >= vertexCount) return failedWithTable("Vertex index out of range in");
    i0[f * 3] = face[1];
    i0[f * 3 + 1] = face[2];
    i0[f * 3 + 2] = face[3];
    if (n != nullptr) {
      std::uint16_t normalFace[4];
      n = s.SkipToNumber(n);
      for (std::uint16_t& value : normalFace) {
        if (!s.Token(&n, token, true)) return failedWithTable("Failed to read normals in");
        value = static_cast<std::uint16_t>(ToLong(token));
        ++n;
      }
      if (normalFace[0] != 3) WriteDebugMessageArg("Warning: non triangle n in", name);
      for (int k = 0; k < 3; ++k) {
        const std::uint16_t ni = normalFace[k + 1];
        if (ni >= normalCount) return failedWithTable("Normal index out of range in");
        // Normals belong to vertices, not corners: when faces share a vertex, the last face read
        // decides its normal.
        MeshVertex& v = v0[face[k + 1]];
        v.nx = normals[ni * 3];
        v.ny = normals[ni * 3 + 1];
        v.nz = normals[ni * 3 + 2];
      }
    }
  }
  std::free(normals);

  // Box of the level-0 positions together with the origin.
  mesh->boxMin = {0, 0, 0};
  mesh->boxMax = {0, 0, 0};
  // Since the box starts at the origin, a mesh spanning x from 2 to 5 gets boxMin.x 0 and boxMax.x
  // 5.
  for (std::int32_t i = 0; i < vertexCount; ++i) {
    const MeshVertex& v = v0[i];
    if (v.x < mesh->boxMin.x) mesh->boxMin.x = v.x;
    if (v.x > mesh->boxMax.x) mesh->boxMax.x = v.x;
    if (v.y < mesh->boxMin.y) mesh->boxMin.y = v.y;
    if (v.y > mesh->boxMax.y) mesh->boxMax.y = v.y;
    if (v.z < mesh->boxMin.z) mesh->boxMin.z = v.z;
    if (v.z > mesh->boxMax.z) mesh->boxMax.z = v.z;
  }

  // The levels get equal contents but separate arrays, each freed on its own at the next load.
  for (int l = 1; l < MeshDetailLevels; ++l) {
    std::memcpy(mesh->vertices[l], v0, static_cast<std::size_t>(vertexCount) * sizeof(MeshVertex));
    std::memcpy(mesh->indices[l], i0, static_cast<std::size_t>(faceCount) * 3 * sizeof(std::uint16_t));
  }
  return 1;
}

// The numbers are copied out during the parse, so the text can be released as soon as it returns,
// whatever the result.
std::int32_t MeshObject::ParseTextMeshFile(const char* file) {
  std::uint32_t size = 0;
  os::MemBlock* block = ReadFileToMemory(file, &size);
  if (block == nullptr) return 0;
  const char* text = os::Lock(block);
  if (text == nullptr) {
    os::Free(block);
    return 0;
  }
  // The block holds the file and one zero byte after it.
  const std::int32_t result = ParseTextMeshText(this, text, size, file);
  os::Unlock(block);
  os::Free(block);
  return result;
}
